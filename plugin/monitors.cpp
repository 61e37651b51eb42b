// Keeps a saved position where some monitor shows the window: it has no frame, so a window
// placed where no screen shows it could never be brought back.
#include <limits.h>

#include "instance.h"
#include "system.h"

typedef HMONITOR(WINAPI* MonitorFromRectFn)(LPCRECT, DWORD);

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
