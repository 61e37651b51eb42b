// What the tests ask of the window helper: the user's application in a process of its own, one
// titled window whose edit field holds the keyboard focus.
//   WindowHelper PARENT_PID TITLE   (it ends when its window is closed or when the test process ends)
#pragma once

#include <windows.h>

const char WINDOW_HELPER_CLASS[] = "VistrelWindowHelper";
// wParam: the event the helper raises about its window (OBJID_WINDOW, CHILDID_SELF).
const UINT HELPER_RAISE_EVENT = WM_APP + 1;
// The helper makes its window the foreground window; returns whether it now is.
const UINT HELPER_TAKE_FOREGROUND = WM_APP + 2;
