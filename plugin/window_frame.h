// The window frame part: the only code that moves, sizes, shows or hides the plug-in's window. It
// owns the slit and the window's membership of it, whether the host's plug-ins are hidden, the
// Ctrl-drag, snapping to screen and monitor edges, the topmost place, the translucency and the step
// back for full-screen windows, and decides from the window's real rectangle, never from a copy of it.
#pragma once

#include <windows.h>

#include "settings_values.h"

const int SNAP_DISTANCE = 10; // an edge this close to a screen's edge lands flush against it
const UINT_PTR DRAG_TIMER = 2;

// Sets the constant opacity of a layered window from the low 8 bits of alpha; on a system without
// layered windows it does nothing and reports success.
bool setWindowAlpha(HWND window, int alpha);

class WindowFrame {
public:
    WindowFrame();
    // On the NT family from version 5 on; elsewhere no translucency is ever applied.
    void setLayeredSupported(bool supported) { layeredSupported_ = supported; }
    // The host's slit, or NULL where it offers none.
    void setSlit(HWND slit) { slit_ = slit; }
    // The window is made by the coordinator; the frame takes it floating and hidden.
    void attach(HWND window) { window_ = window; }
    HWND window() const { return window_; }
    bool inSlit() const { return inSlit_; }
    bool layeredSupported() const { return layeredSupported_; }
    // Translucency shows where the system offers it and out of the slit: in it the window is opaque,
    // as it starts there. The menu offers it where it shows.
    bool translucencyShown() const { return layeredSupported_ && !inSlit_; }
    // The host has hidden its plug-ins: the label waits, and the window hides where the values say so.
    void setPluginsHidden(bool hidden);
    bool pluginsHidden() const { return pluginsHidden_; }
    // The window's size now; false before it exists.
    bool size(int& width, int& height) const;

    // What the window shows, from the values: in the slit or floating, topmost, translucent, and
    // visible or not. The one function every path calls; it changes only what differs, and asks for
    // the foreground window only where a full-screen one could make the window step back. A host
    // without a slit keeps the window floating, whatever the values ask.
    void apply(const SettingsValues& values);

    // Gives the window this size where it has another one, telling the slit; at a new scale also
    // the place the system suggests, which the slit overrides. True when the size changed.
    bool resize(int width, int height, const POINT* at = NULL);
    // Puts a floating window at x, y where it stands elsewhere.
    void moveTo(int x, int y);
    // A failed start leaves nothing in the slit.
    void leaveSlitForGood();

    // A position saved where no monitor shows a window of this size comes back to the primary screen.
    static void keepOnAMonitor(int& x, int& y, int width, int height);
    // The host's snapping knows the primary screen only: on another monitor the proposed position
    // also snaps to that monitor's edges.
    void snapToMonitorEdges(WINDOWPOS* windowPos) const;

    // Ctrl-drag: the window moves without taking the foreground. The window hears of its start and
    // end as WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE, as the system's move loop tells them.
    LRESULT onHitTest() const;
    LRESULT onNonClientLeftButtonDown(WPARAM hitTest, LPARAM point);
    LRESULT onDragTimer();
    LRESULT onPosChanging(WINDOWPOS* windowPos, bool snap);

private:
    void joinSlit();
    void leaveSlit(int x, int y);
    void setTopmost(bool topmost);
    void setTranslucent(bool translucent, int alpha);
    void showOrHide(bool pluginToggle, bool alwaysOnTop, bool cameBack);
    bool fullScreenInFront(HWND foreground) const;
    void endDrag();

    HWND window_;
    HWND slit_;
    bool inSlit_;
    bool layeredSupported_;
    int alpha_;            // the opacity last given to the layered window, or -1
    bool pluginsHidden_;   // the host's plug-ins are hidden
    bool steppedBack_;     // hidden for a full-screen window; the label still follows titles
    bool showInSlit_;      // in the slit the window is shown at the next apply: it joined, or the plug-ins showed
    bool dragging_;        // a Ctrl press is moving the window
    POINT dragGrab_;       // where the pointer holds the window, from its top left corner
    POINT dragTarget_;     // the position the pointer last asked for, before snapping
};
