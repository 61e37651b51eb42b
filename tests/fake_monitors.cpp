// A layout of monitors shown to the plug-in through its look-ups.
#include "fake_monitors.h"

std::vector<RECT> fakeMonitors;

static HMONITOR monitorHandle(size_t index)
{
    return reinterpret_cast<HMONITOR>(static_cast<INT_PTR>(index + 1));
}

HMONITOR WINAPI fakeMonitorFromRect(LPCRECT rect, DWORD flags)
{
    // Starting at size() marks "no monitor found yet".
    size_t best = fakeMonitors.size();
    long bestArea = 0;
    for (size_t i = 0; i < fakeMonitors.size(); ++i) {
        RECT common;
        if (!IntersectRect(&common, rect, &fakeMonitors[i])) continue;
        long area = (common.right - common.left) * (common.bottom - common.top);
        // The strict comparison lets the earlier monitor win a tie, so the primary is chosen over
        // an equal overlap.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best < fakeMonitors.size()) return monitorHandle(best);
    // Any flag other than MONITOR_DEFAULTTONULL, MONITOR_DEFAULTTONEAREST included, gets the
    // primary.
    return flags == MONITOR_DEFAULTTONULL ? nullptr : monitorHandle(0);
}

HMONITOR WINAPI fakeMonitorFromPoint(POINT point, DWORD flags)
{
    // The right edge is exclusive, so with monitors {0,0,w,h} and {w,0,2w,h}, point x = w lands
    // only on the second.
    RECT dot = {point.x, point.y, point.x + 1, point.y + 1};
    return fakeMonitorFromRect(&dot, flags);
}

BOOL WINAPI fakeGetMonitorInfo(HMONITOR monitor, LPMONITORINFO info)
{
    // A null handle wraps to the largest size_t and fails the bounds check.
    size_t index = static_cast<size_t>(reinterpret_cast<INT_PTR>(monitor)) - 1;
    if (index >= fakeMonitors.size() || info == nullptr) return FALSE;
    info->rcMonitor = fakeMonitors[index];
    // The work area is the whole monitor, as if there were no taskbar.
    info->rcWork = fakeMonitors[index];
    info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}
