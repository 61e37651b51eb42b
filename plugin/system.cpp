// Looks up, once each, the USER32 and KERNEL32 functions that older systems lack.
#include "system.h"

#include <string.h>

#include "sizes.h"
#include "text.h"

// Three states let a missing function be asked for only once: after the first lookup it is PRESENT
// or ABSENT, the check below skips the system, and the kept address (NULL when absent) is
// returned.
enum Lookup { NOT_LOOKED_UP, ABSENT, PRESENT };

// Zero-initialised: nothing runs when the library loads.
static Lookup lookups[SYSTEM_FUNCTION_COUNT];
static FARPROC addresses[SYSTEM_FUNCTION_COUNT];

// Each enum value maps to its export's name. Any other value, SYSTEM_FUNCTION_COUNT among them,
// gives NULL, and systemFunction returns before that value can index the arrays.
static const char* functionName(SystemFunction function)
{
    switch (function) {
    case SET_LAYERED_WINDOW_ATTRIBUTES: return "SetLayeredWindowAttributes";
    case MONITOR_FROM_RECT:             return "MonitorFromRect";
    case GET_MONITOR_INFO:              return "GetMonitorInfoA";
    case SET_WIN_EVENT_HOOK:            return "SetWinEventHook";
    case UNHOOK_WIN_EVENT:              return "UnhookWinEvent";
    case INTERNAL_GET_WINDOW_TEXT:      return "InternalGetWindowText";
    case GET_SHELL_WINDOW:              return "GetShellWindow";
    case GET_DPI_FOR_WINDOW:            return "GetDpiForWindow";
    case MONITOR_FROM_WINDOW:           return "MonitorFromWindow";
    case GET_SYSTEM_METRICS_FOR_DPI:    return "GetSystemMetricsForDpi";
    case TRACK_MOUSE_EVENT:             return "TrackMouseEvent";
    case OPEN_PROCESS:                  return "OpenProcess";
    case QUERY_FULL_PROCESS_IMAGE_NAME: return "QueryFullProcessImageNameW";
    case GET_MODULE_HANDLE_EX:          return "GetModuleHandleExW";
    case GET_SHORT_PATH_NAME:           return "GetShortPathNameW";
    default:                            return NULL;
    }
}

FARPROC systemFunction(SystemFunction function)
{
    const char* name = functionName(function);
    if (name == NULL) return NULL;
    if (lookups[function] == NOT_LOOKED_UP) {
        // The enum's order picks the library: OPEN_PROCESS and every value after it are looked up
        // in KERNEL32, the earlier ones in USER32.
        HMODULE system = GetModuleHandleA(function >= OPEN_PROCESS ? "KERNEL32" : "USER32");
        addresses[function] = system != NULL ? GetProcAddress(system, name) : NULL;
        lookups[function] = addresses[function] != NULL ? PRESENT : ABSENT;
    }
    return addresses[function];
}

HMODULE loadSystemLibrary(const char* name)
{
    char path[PATH_SIZE];
    // GetSystemDirectoryA returns the length without the terminator, or a larger size needed when
    // the folder does not fit. Either way the check below refuses a path that would not fit whole;
    // for example, 19 characters plus a separator plus "x.dll" makes 25, well under PATH_SIZE.
    UINT length = GetSystemDirectoryA(path, PATH_SIZE);
    // A cut path would name another file.
    if (length == 0 || length + 1 + strlen(name) >= PATH_SIZE) return NULL;
    // The separator is added only where the folder does not already end in one, so it is never
    // doubled.
    if (path[length - 1] != '\\') appendText(path, "\\");
    appendText(path, name);
    return LoadLibraryA(path);
}

bool systemVersion(OSVERSIONINFOA& version)
{
    // GetVersionExA reads the record's size field to tell which record it was given, so the size
    // is set after zeroing.
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) != FALSE;
}

bool windowsAtLeast(DWORD major, DWORD minor)
{
    OSVERSIONINFOA version;
    if (!systemVersion(version)) return false;
    // windowsAtLeast(5, 1) is true on 6.0 because the major version is higher, and false on 5.0
    // because the minor version 0 is below 1.
    return version.dwMajorVersion > major || (version.dwMajorVersion == major && version.dwMinorVersion >= minor);
}

typedef HWND(WINAPI* GetShellWindowFn)(void);

static HWND shellWindow()
{
    GetShellWindowFn getShellWindow = systemFunctionAs<GetShellWindowFn>(GET_SHELL_WINDOW);
    return getShellWindow != NULL ? getShellWindow() : NULL;
}

bool isDesktopWindow(HWND window)
{
    return window == GetDesktopWindow() || window == shellWindow();
}

HWND desktopWindow()
{
    HWND shell = shellWindow();
    // Where GetShellWindow is missing or there is no shell window, the desktop window stands in.
    return shell != NULL ? shell : GetDesktopWindow();
}

bool leftAlone(HWND window)
{
    DWORD process = 0;
    // Only processes are compared, not threads, so every window of the host's process counts.
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId() || isDesktopWindow(window);
}
