// A layout of monitors shown to the plug-in by answering its look-ups of the monitor functions,
// since the virtual display cannot arrange its screens.
#pragma once

#include <windows.h>

#include <vector>

// The monitors of the layout, the primary first; a handle is its index plus one.
extern std::vector<RECT> fakeMonitors;

// The monitor that shares most of rect; none, or the primary, where no monitor shares any of it.
HMONITOR WINAPI fakeMonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR WINAPI fakeMonitorFromPoint(POINT point, DWORD flags);
BOOL WINAPI fakeGetMonitorInfo(HMONITOR monitor, LPMONITORINFO info);
