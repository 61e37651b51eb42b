// A window of another process for the focus and event tests: takes the foreground with its edit field
// focused, shows a title and raises window events about itself on request, as the system would.
#include <stdlib.h>

#include "window_helper.h"

static HWND edit;

static LRESULT CALLBACK helperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case HELPER_RAISE_EVENT:
        NotifyWinEvent(static_cast<DWORD>(wParam), window, OBJID_WINDOW, CHILDID_SELF);
        return 1;
    case HELPER_TAKE_FOREGROUND:
        SetForegroundWindow(window);
        return GetForegroundWindow() == window;
    case WM_SETFOCUS:
        SetFocus(edit);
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
    if (argc < 3) return 2;
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(strtoul(argv[1], nullptr, 10)));
    if (parent == nullptr) return 2;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = helperProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = WINDOW_HELPER_CLASS;
    if (!RegisterClassA(&windowClass)) return 2;
    // Away from where the tests put, click and drag the plug-in's window.
    HWND window = CreateWindowExA(0, WINDOW_HELPER_CLASS, argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 450, 320,
                                  200, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) return 2;
    edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 300, 150, window, nullptr,
                           windowClass.hInstance, nullptr);
    SetForegroundWindow(window);
    SetFocus(edit);

    // A test that dies leaves no window behind for the next one.
    for (;;) {
        DWORD woken = MsgWaitForMultipleObjects(1, &parent, FALSE, INFINITE, QS_ALLINPUT);
        if (woken != WAIT_OBJECT_0 + 1) break;
        MSG msg;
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
