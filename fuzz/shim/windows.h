// What the plug-in's pure files take from the system, for a native build under the sanitizers: the
// types as Windows defines them, and the few functions those files call, answered by shim.cpp as
// the system answers on the machines the tests run on.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The code keeps UTF-16 in wchar_t, as Windows does; the build passes -fshort-wchar for it. The
// C library still has 32-bit wide characters: nothing here may call its wide functions or use
// std::wstring, whose library half was built for the other width.
static_assert(sizeof(wchar_t) == 2, "build with -fshort-wchar: the plug-in's wchar_t is UTF-16");
static_assert(static_cast<wchar_t>(-1) > 0, "wchar_t is unsigned, as on Windows");

#define WINAPI
#define CALLBACK
#define __declspec(x)
#define FALSE 0
#define TRUE 1

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
typedef void* HANDLE;
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HMONITOR__* HMONITOR;
typedef struct HINSTANCE__* HMODULE;
typedef LONG_PTR(WINAPI* FARPROC)();

typedef struct tagRECT {
    LONG left, top, right, bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT {
    LONG x, y;
} POINT;
typedef struct tagMONITORINFO {
    DWORD cbSize;
    RECT rcMonitor, rcWork;
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;
typedef struct tagWINDOWPOS {
    HWND hwnd, hwndInsertAfter;
    int x, y, cx, cy;
    UINT flags;
} WINDOWPOS;
typedef struct tagTRACKMOUSEEVENT {
    DWORD cbSize, dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;
typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
    char szCSDVersion[128];
} OSVERSIONINFOA;

#define CP_ACP 0
#define CP_UTF8 65001
#define TME_LEAVE 0x00000002
#define MK_CONTROL 0x0008
#define WHEEL_DELTA 120
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR units, int unitCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR units, int unitCount, LPSTR bytes, int byteCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
BOOL IsDBCSLeadByte(BYTE byte);
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharUpperBuffA(LPSTR text, DWORD length);

DWORD GetWindowThreadProcessId(HWND window, LPDWORD process);
DWORD GetCurrentProcessId(void);
int GetClassNameW(HWND window, LPWSTR name, int size);
int GetClassNameA(HWND window, LPSTR name, int size);
BOOL CloseHandle(HANDLE handle);
HMODULE GetModuleHandleA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
UINT GetSystemDirectoryA(LPSTR path, UINT size);
HMODULE LoadLibraryA(LPCSTR path);
BOOL GetVersionExA(OSVERSIONINFOA* version);
HWND GetDesktopWindow(void);

UINT GetDoubleClickTime(void);
int GetSystemMetrics(int index);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL PtInRect(const RECT* rect, POINT point);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, void* proc);
BOOL KillTimer(HWND window, UINT_PTR id);
DWORD GetTickCount(void);
