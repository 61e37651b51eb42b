// The window frame: where the window stands and how big it is, in the slit or floating; Ctrl-drag,
// snapping to the edges of every monitor, topmost, translucency, and the step back for full-screen
// windows. The window never takes the foreground from the user's window: clicks and drags leave it
// where it is.
#include "window_frame.h"

#include <limits.h>
#include <windowsx.h>

#include "duskwell_api.h"
#include "system.h"

const UINT DRAG_PERIOD_MS = 15;

typedef BOOL(WINAPI* SetLayeredWindowAttributesFn)(HWND, COLORREF, BYTE, DWORD);

bool setWindowAlpha(HWND window, int alpha)
{
    SetLayeredWindowAttributesFn setLayeredWindowAttributes =
        systemFunctionAs<SetLayeredWindowAttributesFn>(SET_LAYERED_WINDOW_ATTRIBUTES);
    if (setLayeredWindowAttributes == NULL) return true;
    return setLayeredWindowAttributes(window, 0, static_cast<BYTE>(alpha & 0xFF), LWA_ALPHA) != FALSE;
}

WindowFrame::WindowFrame()
    : window_(NULL), slit_(NULL), inSlit_(false), layeredSupported_(false), alpha_(-1), pluginsHidden_(false),
      steppedBack_(false), showInSlit_(false), dragging_(false)
{
    dragGrab_.x = dragGrab_.y = 0;
    dragTarget_.x = dragTarget_.y = 0;
}

bool WindowFrame::size(int& width, int& height) const
{
    RECT frame;
    if (window_ == NULL || !GetWindowRect(window_, &frame)) return false;
    width = frame.right - frame.left;
    height = frame.bottom - frame.top;
    return true;
}

bool WindowFrame::resize(int width, int height, const POINT* at)
{
    RECT now;
    if (window_ == NULL || !GetWindowRect(window_, &now)) return false;
    bool sized = now.right - now.left != width || now.bottom - now.top != height;
    bool moved = at != NULL && !inSlit_ && (now.left != at->x || now.top != at->y);
    if (!sized && !moved) return false;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (moved ? 0 : SWP_NOMOVE);
    SetWindowPos(window_, NULL, moved ? at->x : 0, moved ? at->y : 0, width, height, flags);
    if (sized && inSlit_) SendMessageA(slit_, HM_SLITUPDATE, 0, 0);
    return sized;
}

void WindowFrame::moveTo(int x, int y)
{
    RECT frame;
    if (inSlit_ || !GetWindowRect(window_, &frame) || (frame.left == x && frame.top == y)) return;
    SetWindowPos(window_, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A host without a slit keeps the window floating.
void WindowFrame::joinSlit()
{
    inSlit_ = slit_ != NULL;
    showInSlit_ = inSlit_;
    if (inSlit_) SendMessageA(slit_, HM_SLITADD, 0, reinterpret_cast<LPARAM>(window_));
}

void WindowFrame::leaveSlit(int x, int y)
{
    inSlit_ = false;
    SendMessageA(slit_, HM_SLITREMOVE, 0, reinterpret_cast<LPARAM>(window_));
    SetWindowPos(window_, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowFrame::leaveSlitForGood()
{
    if (inSlit_) SendMessageA(slit_, HM_SLITREMOVE, 0, reinterpret_cast<LPARAM>(window_));
    inSlit_ = false;
}

void WindowFrame::setPluginsHidden(bool hidden)
{
    pluginsHidden_ = hidden;
    if (!hidden) showInSlit_ = true;
}

void WindowFrame::apply(const SettingsValues& values)
{
    if (window_ == NULL) return;
    if (values.inSlit && !inSlit_) joinSlit();
    else if (!values.inSlit && inSlit_) leaveSlit(values.x, values.y);
    setTopmost(values.alwaysOnTop);
    setTranslucent(values.transparency && translucencyShown(), values.alpha);
    bool back = values.alwaysOnTop && !inSlit_ && fullScreenInFront(GetForegroundWindow());
    bool cameBack = steppedBack_ && !back;
    steppedBack_ = back;
    showOrHide(values.pluginToggle, values.alwaysOnTop, cameBack);
}

void WindowFrame::setTopmost(bool topmost)
{
    bool now = (GetWindowLongPtrA(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (now == topmost) return;
    SetWindowPos(window_, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void WindowFrame::setTranslucent(bool translucent, int alpha)
{
    if (!layeredSupported_) return;
    bool layered = (GetWindowLongPtrA(window_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    if (translucent) {
        if (!layered) SetWindowLongPtrA(window_, GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TOOLWINDOW);
        if (!layered || alpha_ != (alpha & 0xFF)) setWindowAlpha(window_, alpha);
        alpha_ = alpha & 0xFF;
    } else {
        if (layered) SetWindowLongPtrA(window_, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
        alpha_ = -1;
    }
}

static LONG clampToLong(long long value)
{
    return static_cast<LONG>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

// Systems without the monitor functions (Windows 95, NT 4) have the primary screen only; an
// import of those functions would keep the library from loading there, so they are looked up.
static bool overlapsAMonitor(const RECT& area)
{
    MonitorFromRectFn monitorFromRect = systemFunctionAs<MonitorFromRectFn>(MONITOR_FROM_RECT);
    if (monitorFromRect != NULL) return monitorFromRect(&area, MONITOR_DEFAULTTONULL) != NULL;
    RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT common;
    return IntersectRect(&common, &area, &primary) != FALSE;
}

void WindowFrame::keepOnAMonitor(int& x, int& y, int windowWidth, int windowHeight)
{
    // A window of no size is judged by its corner.
    if (windowWidth < 1) windowWidth = 1;
    if (windowHeight < 1) windowHeight = 1;
    RECT area = {x, y, clampToLong(static_cast<long long>(x) + windowWidth),
                 clampToLong(static_cast<long long>(y) + windowHeight)};
    if (overlapsAMonitor(area)) return;

    // Shown nowhere: back onto the primary screen, on each axis that misses it.
    if (x >= GetSystemMetrics(SM_CXSCREEN) || area.right <= 0) x = 0;
    if (y >= GetSystemMetrics(SM_CYSCREEN) || area.bottom <= 0) y = 0;
}

// Where one axis of the window lands: flush against the near edge, else the far one, when within
// the snap distance of it.
static long long snapAxis(long long position, long long size, long long low, long long high)
{
    long long toLow = position - low, toHigh = position + size - high;
    if (toLow >= -SNAP_DISTANCE && toLow <= SNAP_DISTANCE) return low;
    if (toHigh >= -SNAP_DISTANCE && toHigh <= SNAP_DISTANCE) return high - size;
    return position;
}

void WindowFrame::snapToMonitorEdges(WINDOWPOS* windowPos) const
{
    if (windowPos == NULL || (windowPos->flags & SWP_NOMOVE) != 0) return;
    MonitorFromRectFn monitorFromRect = systemFunctionAs<MonitorFromRectFn>(MONITOR_FROM_RECT);
    GetMonitorInfoFn getMonitorInfo = systemFunctionAs<GetMonitorInfoFn>(GET_MONITOR_INFO);
    // Without them there is the primary screen only, which the host's snapping knows.
    if (monitorFromRect == NULL || getMonitorInfo == NULL) return;

    long long windowWidth = windowPos->cx, windowHeight = windowPos->cy;
    RECT now;
    if ((windowPos->flags & SWP_NOSIZE) != 0) {
        if (!GetWindowRect(window_, &now)) return;
        windowWidth = static_cast<long long>(now.right) - now.left;
        windowHeight = static_cast<long long>(now.bottom) - now.top;
    }
    RECT area = {windowPos->x, windowPos->y, clampToLong(windowPos->x + windowWidth),
                 clampToLong(windowPos->y + windowHeight)};
    HMONITOR monitor = monitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    info.cbSize = sizeof info;
    if (monitor == NULL || !getMonitorInfo(monitor, &info) || (info.dwFlags & MONITORINFOF_PRIMARY) != 0) return;

    // The screen, not its work area, as the host's snapping does.
    const RECT& screen = info.rcMonitor;
    windowPos->x = clampToLong(snapAxis(windowPos->x, windowWidth, screen.left, screen.right));
    windowPos->y = clampToLong(snapAxis(windowPos->y, windowHeight, screen.top, screen.bottom));
}

// The monitor that shows most of area, with its bounds. Systems without the monitor functions
// (Windows 95, NT 4) have the primary screen only, returned as no handle.
static HMONITOR monitorOf(const RECT& area, RECT& bounds)
{
    MonitorFromRectFn monitorFromRect = systemFunctionAs<MonitorFromRectFn>(MONITOR_FROM_RECT);
    GetMonitorInfoFn getMonitorInfo = systemFunctionAs<GetMonitorInfoFn>(GET_MONITOR_INFO);
    if (monitorFromRect != NULL && getMonitorInfo != NULL) {
        HMONITOR monitor = monitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info;
        info.cbSize = sizeof info;
        if (monitor != NULL && getMonitorInfo(monitor, &info)) {
            bounds = info.rcMonitor;
            return monitor;
        }
    }
    SetRect(&bounds, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return NULL;
}

// Cheapest tests first: most foreground windows have a caption.
bool WindowFrame::fullScreenInFront(HWND foreground) const
{
    if (foreground == NULL || !IsWindowVisible(foreground)) return false;
    if ((GetWindowLongPtrA(foreground, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) return false;
    // The desktop fills the screen without a caption, but is no full-screen program; nor is the host.
    if (leftAlone(foreground)) return false;

    RECT area, screen, own, ownScreen;
    if (!GetWindowRect(foreground, &area) || !GetWindowRect(window_, &own)) return false;
    HMONITOR monitor = monitorOf(area, screen);
    if (area.left > screen.left || area.top > screen.top || area.right < screen.right || area.bottom < screen.bottom) {
        return false;
    }
    return monitorOf(own, ownScreen) == monitor;
}

// Floating, the window hides with the host's plug-ins where Toggle With Plugins is on, and steps
// back for a full-screen window by hiding: under Wine a window shown again comes on top of the
// others a moment later whatever its place in the z-order, so a lowered window would not stay
// behind. The slit shows and hides what it holds with the host's plug-ins, so there the window is
// shown when it joins and when they show again, and otherwise left as the slit has it. Nothing of
// this is saved: alwaysOnTop stays as the user set it.
void WindowFrame::showOrHide(bool pluginToggle, bool alwaysOnTop, bool cameBack)
{
    bool shown = true;
    bool showInSlit = showInSlit_;
    showInSlit_ = false;
    if (inSlit_) {
        if (!showInSlit || pluginsHidden_) return;
    } else {
        shown = !steppedBack_ && !(pluginsHidden_ && pluginToggle);
    }
    // The window's own state: a window in a hidden slit counts as shown.
    bool visible = (GetWindowLongPtrA(window_, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown == visible) return;
    ShowWindow(window_, shown ? SW_SHOWNA : SW_HIDE);
    if (!shown) return;
    // Another topmost window (the full-screen one, often) may have come above it meanwhile.
    if (cameBack && alwaysOnTop && !inSlit_) {
        SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    InvalidateRect(window_, NULL, TRUE);
}

LRESULT WindowFrame::onHitTest() const
{
    // With Ctrl held the whole window acts as a caption, so the system drags it.
    return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0 ? HTCAPTION : HTCLIENT;
}

// Under Wine the default handling of a caption press activates the window whatever
// WM_MOUSEACTIVATE answered, and the system's move loop activates it again with each move; when
// another process has the foreground, that loop also loses the pointer (only the foreground may
// capture it there) and waits for a release that never comes. So the plug-in moves the window
// itself, without activating it: it follows the pointer until the button that pressed is up.
LRESULT WindowFrame::onNonClientLeftButtonDown(WPARAM hitTest, LPARAM point)
{
    if (hitTest != HTCAPTION) return DefWindowProcA(window_, WM_NCLBUTTONDOWN, hitTest, point);
    if (dragging_) return 0;
    RECT frame;
    if (!GetWindowRect(window_, &frame) || SetTimer(window_, DRAG_TIMER, DRAG_PERIOD_MS, NULL) == 0) return 0;
    dragging_ = true;
    dragGrab_.x = GET_X_LPARAM(point) - frame.left;
    dragGrab_.y = GET_Y_LPARAM(point) - frame.top;
    dragTarget_.x = frame.left;
    dragTarget_.y = frame.top;
    // Where the system allows it, the pointer stays with the window while the button is down.
    SetCapture(window_);
    // The window hears of the drag as the system's move loop tells it.
    SendMessageA(window_, WM_ENTERSIZEMOVE, 0, 0);
    return 0;
}

LRESULT WindowFrame::onDragTimer()
{
    if (!dragging_) return 0;
    // The asynchronous state is the physical button's; the press came from the logical left one.
    bool released = (GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000) == 0;
    POINT pointer;
    if (GetCursorPos(&pointer)) {
        POINT target = {pointer.x - dragGrab_.x, pointer.y - dragGrab_.y};
        // Compared with the last request, not the window: a snapped window stands elsewhere.
        if (target.x != dragTarget_.x || target.y != dragTarget_.y) {
            dragTarget_ = target;
            SetWindowPos(window_, NULL, target.x, target.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (released) endDrag();
    return 0;
}

void WindowFrame::endDrag()
{
    dragging_ = false;
    KillTimer(window_, DRAG_TIMER);
    if (GetCapture() == window_) ReleaseCapture();
    SendMessageA(window_, WM_EXITSIZEMOVE, 0, 0);
}

LRESULT WindowFrame::onPosChanging(WINDOWPOS* windowPos, bool snap)
{
    // Settings place the window where they say, as start-up does; snapping is for moves, and a
    // resize or re-order that keeps the place has nothing to snap.
    if (snap && (windowPos->flags & SWP_NOMOVE) == 0 && IsWindowVisible(window_)) {
        SnapWindowToEdge(windowPos, SNAP_DISTANCE, true);
        snapToMonitorEdges(windowPos);
    }
    return 0;
}

