// A window of another process for the focus, event and full-screen tests: takes the foreground with
// its edit field focused, shows a title, changes its shape and raises window events about itself on
// request, as the system would.
#include <stdlib.h>

#include "window_helper.h"

// Created by main before the message loop, then used by the window procedure to pass on the focus
// and to raise events about the edit field.
static HWND edit;

// 320 × 200 at 700,450; both the start and SHAPE_WINDOWED use it.
const RECT WINDOWED_PLACE = {700, 450, 1020, 650};

static void raiseEvent(HWND window, DWORD event, LPARAM about)
{
    // ABOUT_EDIT_FIELD names the edit window instead of the helper window; ABOUT_WINDOW and any
    // value not listed fall to the default.
    switch (about) {
    case ABOUT_CARET: NotifyWinEvent(event, window, OBJID_CARET, CHILDID_SELF); break;
    case ABOUT_CHILD_ELEMENT: NotifyWinEvent(event, window, OBJID_WINDOW, 1); break;
    case ABOUT_EDIT_FIELD: NotifyWinEvent(event, edit, OBJID_WINDOW, CHILDID_SELF); break;
    default: NotifyWinEvent(event, window, OBJID_WINDOW, CHILDID_SELF); break;
    }
}

static void setShape(HWND window, WPARAM shape, LPARAM shift)
{
    bool captioned = shape == SHAPE_WINDOWED || shape == SHAPE_CAPTIONED_SCREEN;
    // Captioned shapes get WS_OVERLAPPEDWINDOW and the others WS_POPUP; the whole style is
    // replaced, so the previous shape leaves nothing behind.
    SetWindowLongPtrA(window, GWL_STYLE, WS_VISIBLE | WS_CLIPCHILDREN | (captioned ? WS_OVERLAPPEDWINDOW : WS_POPUP));
    RECT place = WINDOWED_PLACE;
    if (shape != SHAPE_WINDOWED) {
        int left = static_cast<int>(shift);
        // For example, on a 1920 × 1080 screen with shift 0, SHAPE_FULL_SCREEN covers 0,0 to
        // 1920,1080, while SHAPE_ONE_PIXEL_SHORT stops at 1079.
        int bottom = GetSystemMetrics(SM_CYSCREEN) - (shape == SHAPE_ONE_PIXEL_SHORT ? 1 : 0);
        SetRect(&place, left, 0, left + GetSystemMetrics(SM_CXSCREEN), bottom);
    }
    // SWP_FRAMECHANGED makes the system apply the frame of the style just set.
    SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

static void setIcon(HWND window, WPARAM whose, COLORREF color)
{
    // All four quarters get the same colour, so the icon is one plain colour.
    HICON icon = quarteredIcon(16, color, color, color, color);
    if (whose == HELPER_OWN_ICON) {
        SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    } else {
        // Class icons are set both small and large; the window's own icon is set only as
        // ICON_SMALL.
        SetClassLongPtrA(window, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(icon));
        SetClassLongPtrA(window, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
    }
}

static LRESULT CALLBACK helperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case HELPER_RAISE_EVENT:
        raiseEvent(window, static_cast<DWORD>(wParam), lParam);
        return 1;
    case HELPER_SET_SHAPE:
        setShape(window, wParam, lParam);
        return 1;
    case HELPER_SLEEP:
        Sleep(static_cast<DWORD>(wParam));
        return 1;
    case HELPER_SET_ICON:
        setIcon(window, wParam, static_cast<COLORREF>(lParam));
        return 1;
    case HELPER_TAKE_FOREGROUND:
        SetForegroundWindow(window);
        // SetForegroundWindow can be refused, so the reply reports the real state and not the
        // attempt.
        return GetForegroundWindow() == window;
    case WM_SETFOCUS:
        // Whenever the window gains the focus it passes it on, so activating the window keeps the
        // edit field focused.
        SetFocus(edit);
        return 0;
    case WM_DESTROY:
        // Ends the loop in main, which then returns 0.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int main(int argc, char** argv)
{
    // Any setup failure returns 2; argv[1] is read as a decimal process id.
    if (argc < 3) return 2;
    // SYNCHRONIZE is all that is needed to wait on the parent.
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(strtoul(argv[1], nullptr, 10)));
    if (parent == nullptr) return 2;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = helperProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = WINDOW_HELPER_CLASS;
    if (!RegisterClassA(&windowClass)) return 2;
    // Away from where the tests put, click and drag the plug-in's window.
    HWND window = CreateWindowExA(0, WINDOW_HELPER_CLASS, argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  WINDOWED_PLACE.left, WINDOWED_PLACE.top, WINDOWED_PLACE.right - WINDOWED_PLACE.left,
                                  WINDOWED_PLACE.bottom - WINDOWED_PLACE.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window == nullptr) return 2;
    edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 300, 150, window, nullptr,
                           windowClass.hInstance, nullptr);
    SetForegroundWindow(window);
    SetFocus(edit);

    // A test that dies leaves no window behind for the next one.
    for (;;) {
        // Wakes with WAIT_OBJECT_0 when the parent ends and with WAIT_OBJECT_0 + 1 when input
        // arrives; any result other than input, including a failure, leaves the loop.
        DWORD woken = MsgWaitForMultipleObjects(1, &parent, FALSE, INFINITE, QS_ALLINPUT);
        if (woken != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        // The whole queue is drained on each wake, because the wait reports only input that
        // arrived since the last check.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                CloseHandle(parent);
                return 0;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    CloseHandle(parent);
    return 0;
}
