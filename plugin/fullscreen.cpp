// Full-screen windows: while another program's window fills the monitor the plug-in's window is on
// (a video, a game, a slide show), the topmost window steps back, as the system's taskbar does.
#include "instance.h"
#include "system.h"

typedef HWND(WINAPI* GetShellWindowFn)(void);

// The monitor that shows most of area, with its bounds. Systems without the monitor functions
// (Windows 95, NT 4) have the primary screen only, returned as no handle.
static HMONITOR monitorOf(const RECT& area, RECT& bounds)
{
    MonitorFromRectFn monitorFromRect = systemFunctionAs<MonitorFromRectFn>(MONITOR_FROM_RECT);
    GetMonitorInfoFn getMonitorInfo = systemFunctionAs<GetMonitorInfoFn>(GET_MONITOR_INFO);
    if (monitorFromRect != NULL && getMonitorInfo != NULL) {
        HMONITOR monitor = monitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info;
        info.cbSize = sizeof info;
        if (monitor != NULL && getMonitorInfo(monitor, &info)) {
            bounds = info.rcMonitor;
            return monitor;
        }
    }
    SetRect(&bounds, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return NULL;
}

// The desktop fills the screen without a caption, but is no full-screen program.
static bool isDesktop(HWND window)
{
    GetShellWindowFn getShellWindow = systemFunctionAs<GetShellWindowFn>(GET_SHELL_WINDOW);
    return window == GetDesktopWindow() || (getShellWindow != NULL && window == getShellWindow());
}

// Cheapest tests first: most foreground windows have a caption.
bool PluginInstance::fullScreenInFront(HWND foreground) const
{
    if (foreground == NULL || !IsWindowVisible(foreground)) return false;
    if ((GetWindowLongPtrA(foreground, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) return false;
    // The host's own windows, its desktop among them, never count.
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    if (process == GetCurrentProcessId() || isDesktop(foreground)) return false;

    RECT area, screen, own, ownScreen;
    if (!GetWindowRect(foreground, &area) || !GetWindowRect(hwnd, &own)) return false;
    HMONITOR monitor = monitorOf(area, screen);
    if (area.left > screen.left || area.top > screen.top || area.right < screen.right || area.bottom < screen.bottom) {
        return false;
    }
    return monitorOf(own, ownScreen) == monitor;
}

// Steps back by hiding: under Wine a window shown again comes on top of the others a moment later
// whatever its place in the z-order, so a lowered window would not stay behind. Nothing of this is
// saved: alwaysOnTop stays as the user set it.
void PluginInstance::stepBackFor(HWND foreground)
{
    bool back = alwaysOnTop && !inSlit && fullScreenInFront(foreground);
    if (back == steppedBack) return;
    steppedBack = back;
    if (back) {
        comeBackShown = IsWindowVisible(hwnd) != FALSE;
        ShowWindow(hwnd, SW_HIDE);
        return;
    }
    // Hidden with the host's plug-ins, before or since, it stays hidden until they show again.
    if (!comeBackShown) return;
    ShowWindow(hwnd, SW_SHOWNA);
    // Another topmost window (the full-screen one, often) may have come above it meanwhile.
    if (alwaysOnTop && !inSlit) {
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    repaint();
}
