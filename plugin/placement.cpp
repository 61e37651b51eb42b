// Window placement: Ctrl-drag, snapping to the screen edges, and every new position saved. The
// window never takes the foreground from the user's window: clicks and drags leave it where it is.
#include <windowsx.h>

#include "instance.h"

LRESULT PluginInstance::onHitTest()
{
    // With Ctrl held the whole window acts as a caption, so the system drags it.
    return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0 ? HTCAPTION : HTCLIENT;
}

LRESULT PluginInstance::onMouseActivate()
{
    return MA_NOACTIVATE;
}

// Under Wine the default handling of a caption press activates the window whatever
// WM_MOUSEACTIVATE answered, and the system's move loop activates it again with each move; when
// another process has the foreground, that loop also loses the pointer (only the foreground may
// capture it there) and waits for a release that never comes. So the plug-in moves the window
// itself, without activating it: it follows the pointer until the button that pressed is up.
LRESULT PluginInstance::onNonClientLeftButtonDown(WPARAM hitTest, LPARAM point)
{
    if (hitTest != HTCAPTION) return DefWindowProcA(hwnd, WM_NCLBUTTONDOWN, hitTest, point);
    if (dragging) return 0;
    hideTip();
    RECT frame;
    if (!GetWindowRect(hwnd, &frame) || SetTimer(hwnd, DRAG_TIMER, DRAG_PERIOD_MS, NULL) == 0) return 0;
    dragging = true;
    dragGrab.x = GET_X_LPARAM(point) - frame.left;
    dragGrab.y = GET_Y_LPARAM(point) - frame.top;
    dragTarget.x = frame.left;
    dragTarget.y = frame.top;
    // Where the system allows it, the pointer stays with the window while the button is down.
    SetCapture(hwnd);
    return 0;
}

LRESULT PluginInstance::onDragTimer()
{
    if (!dragging) return 0;
    // The asynchronous state is the physical button's; the press came from the logical left one.
    bool released = (GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000) == 0;
    POINT pointer;
    if (GetCursorPos(&pointer)) {
        POINT target = {pointer.x - dragGrab.x, pointer.y - dragGrab.y};
        // Compared with the last request, not the window: a snapped window stands elsewhere.
        if (target.x != dragTarget.x || target.y != dragTarget.y) {
            dragTarget = target;
            SetWindowPos(hwnd, NULL, target.x, target.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (released) endDrag();
    return 0;
}

void PluginInstance::endDrag()
{
    dragging = false;
    KillTimer(hwnd, DRAG_TIMER);
    if (GetCapture() == hwnd) ReleaseCapture();
}

LRESULT PluginInstance::onPosChanging(WINDOWPOS* windowPos)
{
    // Settings place the window where they say, as start-up does; snapping is for moves.
    if (snapWindow && IsWindowVisible(hwnd) && !applyingSettings) {
        SnapWindowToEdge(windowPos, SNAP_DISTANCE, true);
        snapToMonitorEdges(windowPos);
    }
    return 0;
}

LRESULT PluginInstance::onPosChanged(const WINDOWPOS* windowPos)
{
    bool moved = windowPos->x != x || windowPos->y != y;
    x = windowPos->x;
    y = windowPos->y;
    // An edit of the file not yet read is taken before the write. A move is newer than the edit
    // and keeps its place; a resize, re-order, show or hide takes the edit's.
    POINT now = {x, y};
    writeSettings(true, moved ? &now : NULL);
    return 0;
}
