// A window of another process for the tests: the user's application, run by the window helper
// (tests/window_helper.cpp), which takes the foreground with its edit field focused as it starts.
#pragma once

#include <windows.h>

#include "window_helper.h"

// The window that has the keyboard focus in the thread of window.
HWND focusOf(HWND window);

class OtherProcessWindow {
public:
    // Starts the helper and waits, bounded, until its window is in front with its edit field
    // focused; handle() is null when no window came.
    explicit OtherProcessWindow(const char* title);
    ~OtherProcessWindow();
    OtherProcessWindow(const OtherProcessWindow&) = delete;
    OtherProcessWindow& operator=(const OtherProcessWindow&) = delete;

    HWND handle() const { return window_; }
    // Brings the window back in front from this process; true once it is, with its focus.
    bool activate();
    // The helper makes its own window the foreground window; true once it is.
    bool takeForeground();
    bool setTitle(const char* title);
    // The event is queued for the plug-in's thread by the time this returns.
    bool raise(DWORD event, HelperObject about = ABOUT_WINDOW);
    // Takes the shape without raising any event; shift moves a shape covering the screen right.
    bool setShape(HelperShape shape, int shift = 0);
    // Gives the window's class, or the window itself, a small icon of one colour.
    bool setIcon(WPARAM whose, COLORREF color);
    // The helper's thread stops answering for the time given, from when it gets to the request;
    // false when it went on answering.
    bool sleep(DWORD milliseconds);
    // Waits, pumping, until the thread answers again; false when it did not within the time.
    bool wakes(DWORD milliseconds);

private:
    bool isInFront() const;
    bool answers() const;
    bool ask(UINT message, WPARAM wParam, LPARAM lParam);

    PROCESS_INFORMATION process_ = {};
    HWND window_ = nullptr;
};
