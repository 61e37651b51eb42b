// The user's application in a process of its own, for the focus tests: one titled window whose edit
// field holds the keyboard focus. It ends when its window is closed or when the test process ends.
//   focus_helper PARENT_PID TITLE
#include <windows.h>

#include <stdlib.h>

static HWND edit;

static LRESULT CALLBACK appWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS: SetFocus(edit); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(strtoul(argv[1], nullptr, 10)));
    if (parent == nullptr) return 2;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = appWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VistrelFocusApp";
    RegisterClassA(&windowClass);
    // Away from where the tests put, click and drag the plug-in's window.
    HWND window = CreateWindowExA(0, "VistrelFocusApp", argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 450, 320, 200,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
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
