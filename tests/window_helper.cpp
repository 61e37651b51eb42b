// A window of another process for the event tests: shows a title and raises window events about
// itself on request, as the system would for it.
#include "window_helper.h"

// A helper whose test died quits by itself after this long.
const UINT LIFETIME_MS = 120000;

static LRESULT CALLBACK helperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case HELPER_RAISE_EVENT:
        NotifyWinEvent(static_cast<DWORD>(wParam), window, OBJID_WINDOW, CHILDID_SELF);
        return 1;
    case HELPER_TAKE_FOREGROUND:
        SetForegroundWindow(window);
        return GetForegroundWindow() == window;
    case WM_TIMER:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int main(int argc, char** argv)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = helperProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = WINDOW_HELPER_CLASS;
    if (!RegisterClassA(&windowClass)) return 1;
    HWND window = CreateWindowExA(0, WINDOW_HELPER_CLASS, argc > 1 ? argv[1] : "Window helper",
                                  WS_OVERLAPPEDWINDOW, 360, 360, 320, 200, nullptr, nullptr, windowClass.hInstance,
                                  nullptr);
    if (window == nullptr) return 1;
    // Shown without taking the foreground: only the tests decide when it comes to the front. (A
    // window shown the usual way takes the focus whenever its process gets to it, which under a
    // slow emulator can be well after the test has moved on.)
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetTimer(window, 1, LIFETIME_MS, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
