// The window frame part: the only code that moves or sizes the plug-in's window. It owns the slit
// membership, the Ctrl-drag, snapping to screen and monitor edges, the topmost place, the
// translucency and the step back for full-screen windows, and decides from the window's real
// rectangle, never from a copy of it.
#pragma once

#include <windows.h>

const int SNAP_DISTANCE = 10; // an edge this close to a screen's edge lands flush against it
const UINT_PTR DRAG_TIMER = 2;

// Sets the constant opacity of a layered window from the low 8 bits of alpha; on a system without
// layered windows it does nothing and reports success.
bool setWindowAlpha(HWND window, int alpha);

class WindowFrame {
public:
    // The window is made by the coordinator; the frame takes it floating, with the host's slit if
    // it offers one.
    void attach(HWND window, HWND slit, bool layeredSupported);
    HWND window() const { return window_; }
    bool inSlit() const { return inSlit_; }
    bool layeredSupported() const { return layeredSupported_; }
    // The window's size now; false before it exists.
    bool size(int& width, int& height) const;

    // Gives the window this size where it has another one, telling the slit; true when it did.
    bool resize(int width, int height);
    // Where the system asks for another place and size at once (a new scale); in the slit only the
    // size.
    void place(int x, int y, int width, int height);
    // Puts a floating window at x, y where it stands elsewhere.
    void moveTo(int x, int y);
    // Joins the slit, which a host without one cannot: the window then stays floating.
    void joinSlit();
    // Leaves the slit for x, y.
    void leaveSlit(int x, int y);
    void setTopmost(bool topmost);
    // Layered at alpha, or not layered; a system without layered windows is left as it is.
    void setTranslucent(bool translucent, int alpha);

    // A position saved where no monitor shows a window of this size comes back to the primary screen.
    static void keepOnAMonitor(int& x, int& y, int width, int height);
    // The host's snapping knows the primary screen only: on another monitor the proposed position
    // also snaps to that monitor's edges.
    void snapToMonitorEdges(WINDOWPOS* windowPos) const;

    // The step back: a topmost window hides while a full-screen window is in front of it, and
    // comes back when it leaves, unless the host's plug-ins were hidden meanwhile.
    void stepBackFor(HWND foreground, bool alwaysOnTop);
    bool steppedBack() const { return steppedBack_; }
    void show();
    void hide();
    void startShown(HWND foreground, bool alwaysOnTop);

    // Ctrl-drag: the window moves without taking the foreground. The window hears of its start and
    // end as WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE, as the system's move loop tells them.
    LRESULT onHitTest() const;
    LRESULT onNonClientLeftButtonDown(WPARAM hitTest, LPARAM point);
    LRESULT onDragTimer();
    LRESULT onPosChanging(WINDOWPOS* windowPos, bool snap);

private:
    bool fullScreenInFront(HWND foreground) const;
    void endDrag();

    HWND window_;
    HWND slit_;
    bool inSlit_;
    bool layeredSupported_;
    bool steppedBack_;     // hidden for a full-screen window; the label still follows titles
    bool comeBackShown_;   // shown again when it comes back: the host's plug-ins would show it
    bool dragging_;        // a Ctrl press is moving the window
    POINT dragGrab_;       // where the pointer holds the window, from its top left corner
    POINT dragTarget_;     // the position the pointer last asked for, before snapping
};
