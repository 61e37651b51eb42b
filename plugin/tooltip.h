// The tooltip part: the common controls' tooltip that shows the whole label on hover while the
// window shows it cut, the library it comes from, and what it last showed.
#pragma once

#include <windows.h>

// At 96 DPI: wide enough for a long title to wrap onto a few lines rather than cross the screen.
const int TIP_WIDTH = 600;

class LabelTip {
public:
    LabelTip();
    void setNtFamily(bool ntFamily) { ntFamily_ = ntFamily; }
    // The label changed: the tooltip takes its text again when next updated.
    void forgetText() { stale_ = true; }
    // From the paint, which measured the label: messages go only when the label, the window's size,
    // the tooltip's width (maxWidth, which follows the scale) or whether the label is cut changed, so
    // that an unchanged paint costs nothing more. Made when a label is first cut, so that a host
    // whose labels all fit loads nothing more.
    void update(HWND window, bool cut, const RECT& client, const WCHAR* wide, const char* narrow, int maxWidth);
    // The tooltip learns of the pointer only from the window procedure.
    void relay(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void hide();
    void destroy();

private:
    void create(HWND window, int maxWidth);

    bool ntFamily_;
    HMODULE commonControls_;   // loaded for the tooltip, or NULL
    HWND tipWnd_;              // the tooltip with the whole label, or NULL
    bool failed_;              // the tooltip could not be made: not tried again
    bool active_;              // the label is cut, so the tooltip shows on hover
    bool stale_;               // the label changed since the tooltip took its text
    RECT rect_;                // the client area the tooltip's tool last covered
    int maxWidth_;             // the widest the tooltip was last allowed to be
};
