// A window of another process for the tests.
#include "other_process.h"

#include <string>

#include "plugin_fixture.h"
#include "real_input.h"
#include "window_helper.h"

HWND focusOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

OtherProcessWindow::OtherProcessWindow(const char* title)
{
    std::string command = std::string("\"") + WINDOW_HELPER_EXE + "\" " + std::to_string(GetCurrentProcessId()) +
                          " \"" + title + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
        return;
    }
    // The helper takes the foreground as it starts; under a slow emulator that can come well after
    // its window exists, so the test goes on only once it has.
    HWND found = nullptr;
    pumpUntil([&] {
        found = FindWindowA(WINDOW_HELPER_CLASS, title);
        DWORD owner = 0;
        if (found != nullptr) GetWindowThreadProcessId(found, &owner);
        if (owner != process_.dwProcessId) return false;
        window_ = found;
        return isInFront();
    }, 30000);
}

OtherProcessWindow::~OtherProcessWindow()
{
    if (process_.hProcess == nullptr) return;
    if (window_ != nullptr) PostMessageA(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    pumpMessages();
}

bool OtherProcessWindow::activate()
{
    // A window of another process that was just shown or maximised may take the foreground back
    // after this process asked for it (its thread activates it when it gets there): ask again.
    DWORD asked = GetTickCount();
    SetForegroundWindow(window_);
    return pumpUntil([&] {
        if (isInFront()) return true;
        if (GetForegroundWindow() != window_ && GetTickCount() - asked >= 200) {
            asked = GetTickCount();
            SetForegroundWindow(window_);
        }
        return false;
    });
}

bool OtherProcessWindow::takeForeground()
{
    return pumpUntil([this] { return ask(HELPER_TAKE_FOREGROUND, 0, 0) && GetForegroundWindow() == window_; });
}

bool OtherProcessWindow::setTitle(const char* title)
{
    return ask(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
}

bool OtherProcessWindow::raise(DWORD event, HelperObject about)
{
    return ask(HELPER_RAISE_EVENT, event, about);
}

bool OtherProcessWindow::setShape(HelperShape shape, int shift)
{
    return ask(HELPER_SET_SHAPE, shape, shift);
}

bool OtherProcessWindow::setIcon(WPARAM whose, COLORREF color)
{
    return ask(HELPER_SET_ICON, whose, static_cast<LPARAM>(color));
}

bool OtherProcessWindow::sleep(DWORD milliseconds)
{
    if (!PostMessageA(window_, HELPER_SLEEP, milliseconds, 0)) return false;
    return pumpUntil([this] { return !answers(); });
}

bool OtherProcessWindow::wakes(DWORD milliseconds)
{
    return pumpUntil([this] { return answers(); }, milliseconds);
}

bool OtherProcessWindow::answers() const
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, 50, &answer) != 0;
}

// In front with its edit field focused: the application has finished taking the focus.
bool OtherProcessWindow::isInFront() const
{
    HWND edit = FindWindowExA(window_, nullptr, "EDIT", nullptr);
    return edit != nullptr && GetForegroundWindow() == window_ && focusOf(window_) == edit;
}

bool OtherProcessWindow::ask(UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window_, message, wParam, lParam, SMTO_NORMAL, 10000, &result) != 0 && result != 0;
}
