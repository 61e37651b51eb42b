// The icon tests' fixture and the windows they show: program windows of their own class with their
// icons, one on a thread of its own that hangs, and the label's measure.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "iat_patch.h"
#include "plugin_fixture.h"
#include "window_helper.h"

const char* const RESIZING = "vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: true\n"
                             "vistrel.timerInterval: 2\n";
const char* const ICONS_ON = "vistrel.showIcon: true\n";
const char* const FIT_ON = "vistrel.fitText: true\n";
const int ICON = 16;     // the system's small icon at 96 DPI
const int ICON_ROOM = 20; // the icon and a gap of a quarter of it
const int INSET = 2;     // the test style's bevel and border

// A top-level Unicode window of its own class, as a program's window: its class may carry icons, and
// the window may set its own.
class ProgramWindow {
public:
    ProgramWindow(const wchar_t* className, const wchar_t* title, HICON classSmall, HICON classBig)
        : className_(className)
    {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = className;
        wc.hIcon = classBig;
        wc.hIconSm = classSmall;
        RegisterClassExW(&wc);
        window_ = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 320, 200, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        activate();
    }
    ~ProgramWindow()
    {
        DestroyWindow(window_);
        UnregisterClassW(className_, GetModuleHandleW(nullptr));
        pumpMessages();
    }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;
    HWND handle() const { return window_; }
    void setIcon(WPARAM which, HICON icon) { SendMessageW(window_, WM_SETICON, which, reinterpret_cast<LPARAM>(icon)); }
    void setTitle(const wchar_t* title) { SetWindowTextW(window_, title); }
    void activate()
    {
        SetForegroundWindow(window_);
        pumpMessages();
    }

private:
    const wchar_t* className_;
    HWND window_;
};

// The text's width in the label's font, as the test style draws it, or in another face.
int measured(const std::wstring& text, int fontHeight = 12, const char* face = "Tahoma");

// A window of this process on a thread of its own that answers nothing until it is let go, and then
// pumps messages until it is told to end: a hung program that comes back. It may hang again, and
// its window procedure may be a test's own. No hang outlasts HANG_LIMIT_MS.
class HangingWindow {
public:
    static const DWORD HANG_LIMIT_MS = 30000;

    HangingWindow(const wchar_t* title, HICON classSmall, HICON ownSmall, WNDPROC procedure = DefWindowProcW)
        : release_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), hung_(CreateEventA(nullptr, FALSE, FALSE, nullptr))
    {
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, title, classSmall, ownSmall, procedure, ready] {
            threadId_ = GetCurrentThreadId();
            WNDCLASSEXW wc = {};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"VistrelHangingProgram";
            wc.hIconSm = classSmall;
            RegisterClassExW(&wc);
            window_ = CreateWindowExW(0, wc.lpszClassName, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      wc.hInstance, nullptr);
            SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ownSmall));
            SetEvent(ready);
            WaitForSingleObject(release_, HANG_LIMIT_MS);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                // Retitled first, so that the new title is there to read while nothing answers.
                if (msg.hwnd == nullptr && msg.message == HANG) {
                    if (retitle_ != nullptr) SetWindowTextW(window_, retitle_);
                    SetEvent(hung_);
                    WaitForSingleObject(release_, HANG_LIMIT_MS);
                    continue;
                }
                DispatchMessageW(&msg);
            }
            DestroyWindow(window_);
            UnregisterClassW(wc.lpszClassName, wc.hInstance);
        });
        WaitForSingleObject(ready, HANG_LIMIT_MS);
        CloseHandle(ready);
    }
    ~HangingWindow()
    {
        wake();
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
        CloseHandle(hung_);
        CloseHandle(release_);
    }
    HangingWindow(const HangingWindow&) = delete;
    HangingWindow& operator=(const HangingWindow&) = delete;
    HWND handle() const { return window_; }
    void wake() { SetEvent(release_); }
    // The thread takes the title (null: keeps its own) and then answers nothing until wake(); true
    // once it is hung.
    bool hang(const wchar_t* title)
    {
        ResetEvent(release_);
        retitle_ = title;
        PostThreadMessageW(threadId_, HANG, 0, 0);
        return WaitForSingleObject(hung_, 10000) == WAIT_OBJECT_0;
    }
    // True once the thread answers again (within a bounded wait), having answered every message sent
    // to it before.
    bool answers()
    {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
    }

private:
    static const UINT HANG = WM_APP + 40;
    HANDLE release_;
    HANDLE hung_;
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<const wchar_t*> retitle_{nullptr};
    HWND window_ = nullptr;
};

// What the plug-in's GetForegroundWindow answers where a test patches it with pretendedForegroundWindow.
extern HWND pretendedForeground;
HWND WINAPI pretendedForegroundWindow();

class Icons : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        iconDraws.clear();
        drawIcon_.reset(new ImportPatch(module, "USER32.dll", "DrawIconEx", reinterpret_cast<void*>(recordDrawIconEx)));
        first_ = quarteredIcon(ICON, RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0));
        second_ = quarteredIcon(ICON, RGB(0, 255, 255), RGB(255, 0, 255), RGB(128, 64, 0), RGB(255, 255, 255));
        big_ = quarteredIcon(32, RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0));
    }

    void TearDown() override
    {
        if (running) end();
        drawIcon_.reset();
        DestroyIcon(first_);
        DestroyIcon(second_);
        DestroyIcon(big_);
        PluginFixture::TearDown();
    }

    // Paints the window afresh; the icon that paint drew, or null.
    HICON paintedIcon()
    {
        iconDraws.clear();
        shownDraw();
        return iconDraws.empty() ? nullptr : iconDraws.back().icon;
    }

    std::unique_ptr<ImportPatch> drawIcon_;
    HICON first_ = nullptr, second_ = nullptr, big_ = nullptr;
};

class FitText : public Icons {
protected:
    // A title of 30 characters, 150 pixels by 5 pixels a character, wider as drawn.
    const std::wstring editorTitle = L"README.md - Source code editor";
    // The width fit text gives a text: as drawn, with its margins and the style's insets.
    static int fittedWidth(const std::wstring& text) { return measured(text) + 2 * 3 + 2 * INSET; }
};
