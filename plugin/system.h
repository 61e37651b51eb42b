// The USER32 and KERNEL32 functions that some systems the plug-in runs on lack, looked up at run time,
// and the types they are called through.
#pragma once

#include <windows.h>

// An import of one of these would keep the library from loading on Windows 95 or NT 4.
enum SystemFunction {
    SET_LAYERED_WINDOW_ATTRIBUTES,
    MONITOR_FROM_RECT,
    GET_MONITOR_INFO,
    SET_WIN_EVENT_HOOK,
    UNHOOK_WIN_EVENT,
    INTERNAL_GET_WINDOW_TEXT,
    GET_SHELL_WINDOW,
    GET_DPI_FOR_WINDOW,
    MONITOR_FROM_WINDOW,
    GET_SYSTEM_METRICS_FOR_DPI,
    TRACK_MOUSE_EVENT,
    OPEN_PROCESS,                      // KERNEL32 from here on
    QUERY_FULL_PROCESS_IMAGE_NAME,
    GET_MODULE_HANDLE_EX,
    GET_SHORT_PATH_NAME,
    SYSTEM_FUNCTION_COUNT
};

typedef HMONITOR(WINAPI* MonitorFromRectFn)(LPCRECT, DWORD);
typedef HMONITOR(WINAPI* MonitorFromWindowFn)(HWND, DWORD);
typedef BOOL(WINAPI* GetMonitorInfoFn)(HMONITOR, LPMONITORINFO);
typedef DWORD(WINAPI* GetShortPathNameFn)(LPCWSTR, LPWSTR, DWORD);

// The function's address, looked up on first use and kept; NULL where the system lacks it.
FARPROC systemFunction(SystemFunction function);

template <typename Function>
Function systemFunctionAs(SystemFunction function)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(systemFunction(function)));
}

// A library of the system's, loaded from the system folder by its full path: a bare name is also
// looked for in the host's folder, the current one and PATH, where anybody may have put one.
// NULL where it is missing or the path does not fit.
HMODULE loadSystemLibrary(const char* name);

// The system's version as it reports it to a program without a manifest; false where it does not.
bool systemVersion(OSVERSIONINFOA& version);
// Whether that version is at least this.
bool windowsAtLeast(DWORD major, DWORD minor);

// The desktop window or the shell's: the desktop, no program's window.
bool isDesktopWindow(HWND window);
// The shell's window where there is one, else the desktop window: what is in front of no program.
HWND desktopWindow();
// A window the plug-in never acts on nor steps back for: any of the host's process, the plug-in's
// own among them, and the desktop's or the shell's, which are no program's.
bool leftAlone(HWND window);
