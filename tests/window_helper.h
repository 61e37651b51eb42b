// What the tests ask of the window helper: the user's application in a process of its own, one
// titled window whose edit field holds the keyboard focus.
//   WindowHelper PARENT_PID TITLE   (it ends when its window is closed or when the test process ends)
#pragma once

#include <windows.h>

const char WINDOW_HELPER_CLASS[] = "VistrelWindowHelper";
// wParam: the event the helper raises; lParam: what about (a HelperObject).
const UINT HELPER_RAISE_EVENT = WM_APP + 1;
// The helper makes its window the foreground window; returns whether it now is.
const UINT HELPER_TAKE_FOREGROUND = WM_APP + 2;
// wParam: the shape the helper gives its window (a HelperShape), without activating it; lParam: how
// far right of its own screen a shape that covers the screen goes, in pixels. Returns 1.
const UINT HELPER_SET_SHAPE = WM_APP + 3;

// Posted: the helper's thread sleeps for wParam milliseconds, answering nothing meanwhile, as a hung
// program does.
const UINT HELPER_SLEEP = WM_APP + 4;
// The helper gives its window class (wParam HELPER_CLASS_ICONS) or its window itself (HELPER_OWN_ICON)
// a small icon filled with the colour lParam (a COLORREF). Returns 1.
const UINT HELPER_SET_ICON = WM_APP + 5;
const WPARAM HELPER_CLASS_ICONS = 0;
const WPARAM HELPER_OWN_ICON = 1;

// A square opaque icon in four colours, one to each quarter, so that a shift or a mirror shows. Shared
// by the helper and the tests; the caller destroys it.
inline HICON quarteredIcon(int size, COLORREF a, COLORREF b, COLORREF c, COLORREF d)
{
    HDC screen = GetDC(nullptr);
    HBITMAP image = CreateCompatibleBitmap(screen, size, size);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(dc, image);
    const COLORREF colors[] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        RECT quarter = {(i % 2) * size / 2, (i / 2) * size / 2, (i % 2 + 1) * size / 2, (i / 2 + 1) * size / 2};
        HBRUSH brush = CreateSolidBrush(colors[i]);
        FillRect(dc, &quarter, brush);
        DeleteObject(brush);
    }
    SelectObject(dc, mask);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);
    SelectObject(dc, previous);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ICONINFO info = {TRUE, 0, 0, mask, image};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(image);
    DeleteObject(mask);
    return icon;
}

enum HelperObject {
    ABOUT_WINDOW,         // the window itself: OBJID_WINDOW, CHILDID_SELF
    ABOUT_CARET,          // the caret in the window
    ABOUT_CHILD_ELEMENT,  // an element of the window: OBJID_WINDOW, child 1
    ABOUT_EDIT_FIELD,     // the edit field, a window of its own
};

enum HelperShape {
    SHAPE_WINDOWED,          // a captioned window of 320 x 200, as it starts
    SHAPE_FULL_SCREEN,       // a popup with no caption covering the screen
    SHAPE_CAPTIONED_SCREEN,  // a captioned window covering the screen
    SHAPE_ONE_PIXEL_SHORT,   // a popup covering the screen but its bottom row
};
