// Several monitors: a saved position is kept where some monitor shows the window (it has no frame,
// so a window placed where no screen shows it could never be brought back), and a moved window
// snaps to the edges of whichever monitor it is on.
#include <limits.h>

#include "instance.h"
#include "system.h"

static LONG clampToLong(long long value)
{
    return static_cast<LONG>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

// Systems without the monitor functions (Windows 95, NT 4) have the primary screen only; an
// import of those functions would keep the library from loading there, so they are looked up.
static bool overlapsAMonitor(const RECT& area)
{
    MonitorFromRectFn monitorFromRect = systemFunctionAs<MonitorFromRectFn>(MONITOR_FROM_RECT);
    if (monitorFromRect != NULL) return monitorFromRect(&area, MONITOR_DEFAULTTONULL) != NULL;
    RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT common;
    return IntersectRect(&common, &area, &primary) != FALSE;
}

void PluginInstance::keepOnAMonitor(int windowWidth, int windowHeight)
{
    // A window of no size is judged by its corner.
    if (windowWidth < 1) windowWidth = 1;
    if (windowHeight < 1) windowHeight = 1;
    RECT area = {x, y, clampToLong(static_cast<long long>(x) + windowWidth),
                 clampToLong(static_cast<long long>(y) + windowHeight)};
    if (overlapsAMonitor(area)) return;

    // Shown nowhere: back onto the primary screen, on each axis that misses it.
    if (x >= GetSystemMetrics(SM_CXSCREEN) || area.right <= 0) x = 0;
    if (y >= GetSystemMetrics(SM_CYSCREEN) || area.bottom <= 0) y = 0;
}

// Where one axis of the window lands: flush against the near edge, else the far one, when within
// the snap distance of it.
static long long snapAxis(long long position, long long size, long long low, long long high)
{
    long long toLow = position - low, toHigh = position + size - high;
    if (toLow >= -SNAP_DISTANCE && toLow <= SNAP_DISTANCE) return low;
    if (toHigh >= -SNAP_DISTANCE && toHigh <= SNAP_DISTANCE) return high - size;
    return position;
}

void PluginInstance::snapToMonitorEdges(WINDOWPOS* windowPos) const
{
    if (windowPos == NULL || (windowPos->flags & SWP_NOMOVE) != 0) return;
    MonitorFromRectFn monitorFromRect = systemFunctionAs<MonitorFromRectFn>(MONITOR_FROM_RECT);
    GetMonitorInfoFn getMonitorInfo = systemFunctionAs<GetMonitorInfoFn>(GET_MONITOR_INFO);
    // Without them there is the primary screen only, which the host's snapping knows.
    if (monitorFromRect == NULL || getMonitorInfo == NULL) return;

    long long windowWidth = windowPos->cx, windowHeight = windowPos->cy;
    RECT now;
    if ((windowPos->flags & SWP_NOSIZE) != 0) {
        if (!GetWindowRect(hwnd, &now)) return;
        windowWidth = static_cast<long long>(now.right) - now.left;
        windowHeight = static_cast<long long>(now.bottom) - now.top;
    }
    RECT area = {windowPos->x, windowPos->y, clampToLong(windowPos->x + windowWidth),
                 clampToLong(windowPos->y + windowHeight)};
    HMONITOR monitor = monitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    info.cbSize = sizeof info;
    if (monitor == NULL || !getMonitorInfo(monitor, &info) || (info.dwFlags & MONITORINFOF_PRIMARY) != 0) return;

    // The screen, not its work area, as the host's snapping does.
    const RECT& screen = info.rcMonitor;
    windowPos->x = clampToLong(snapAxis(windowPos->x, windowWidth, screen.left, screen.right));
    windowPos->y = clampToLong(snapAxis(windowPos->y, windowHeight, screen.top, screen.bottom));
}
