// What the event tests ask of the window helper, a window of another process.
#pragma once

#include <windows.h>

const char WINDOW_HELPER_CLASS[] = "VistrelWindowHelper";
// wParam: the event the helper raises about its window (OBJID_WINDOW, CHILDID_SELF).
const UINT HELPER_RAISE_EVENT = WM_APP + 1;
// The helper makes its window the foreground window; returns whether it now is.
const UINT HELPER_TAKE_FOREGROUND = WM_APP + 2;
