// The label at the screen's scale: the font, the height and the least width follow the DPI the
// system gives the window. Read with the style and when the window moves to a monitor of another
// scale, never on the tick.
#include <limits.h>

#include "instance.h"
#include "system.h"

typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);
typedef HRESULT(WINAPI* GetDpiForMonitorFn)(HMONITOR, int, UINT*, UINT*);
const int EFFECTIVE_DPI = 0;   // the monitor's scale as the user set it
typedef int(WINAPI* GetSystemMetricsForDpiFn)(int, UINT);

const int BASE_FONT_HEIGHT = 12;   // at 96 DPI
const int BASE_ICON_SIZE = 16;

// The style's widths may be any number: keep the height arithmetic inside int.
static int clampToInt(long long value)
{
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The DPI of the window's monitor, on systems with a scale per monitor but none per window (Windows
// 8.1 to 10 version 1511); 0 where the system cannot tell. Its library is held for the one question.
static int monitorDpi(HWND window)
{
    MonitorFromWindowFn monitorFromWindow = systemFunctionAs<MonitorFromWindowFn>(MONITOR_FROM_WINDOW);
    HMONITOR monitor = monitorFromWindow != NULL ? monitorFromWindow(window, MONITOR_DEFAULTTONEAREST) : NULL;
    if (monitor == NULL) return 0;
    HMODULE shcore = LoadLibraryA("shcore.dll");
    if (shcore == NULL) return 0;
    GetDpiForMonitorFn getDpiForMonitor =
        reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT dpiX = 0, dpiY = 0;
    bool read = getDpiForMonitor != NULL && SUCCEEDED(getDpiForMonitor(monitor, EFFECTIVE_DPI, &dpiX, &dpiY));
    FreeLibrary(shcore);
    return read && dpiY <= INT_MAX ? static_cast<int>(dpiY) : 0;
}

// The screen's DPI, as the system gives it to a window without a DPI of its own; 0 where it cannot.
static int screenDpi()
{
    int dpi = 0;
    HDC screen = GetDC(NULL);
    if (screen != NULL) {
        dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(NULL, screen);
    }
    return dpi;
}

// The window's DPI where the system tells it per window (a host that is not DPI-aware gets 96
// there), else its monitor's; before the window exists, and on older systems, the screen's.
int PluginInstance::readDpi() const
{
    GetDpiForWindowFn getDpiForWindow = systemFunctionAs<GetDpiForWindowFn>(GET_DPI_FOR_WINDOW);
    if (hwnd != NULL && getDpiForWindow != NULL) {
        int windowDpi = static_cast<int>(getDpiForWindow(hwnd));
        if (windowDpi > 0) return windowDpi;
    }
    if (hwnd != NULL && getDpiForWindow == NULL) {
        int ownMonitorDpi = monitorDpi(hwnd);
        if (ownMonitorDpi > 0) return ownMonitorDpi;
    }
    int screen = screenDpi();
    return screen > 0 ? screen : 96;
}

// The system's small-icon size at the DPI: asked for that DPI where the system can tell, else its
// own size (at the screen's DPI) scaled.
static int smallIconSize(int dpi)
{
    GetSystemMetricsForDpiFn getSystemMetricsForDpi =
        systemFunctionAs<GetSystemMetricsForDpiFn>(GET_SYSTEM_METRICS_FOR_DPI);
    int size = getSystemMetricsForDpi != NULL ? getSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi)) : 0;
    if (size > 0) return size;
    size = GetSystemMetrics(SM_CXSMICON);
    if (size <= 0) return MulDiv(BASE_ICON_SIZE, dpi, 96);
    int screen = screenDpi();
    return screen > 0 && screen != dpi ? MulDiv(size, dpi, screen) : size;
}

void PluginInstance::scaleTo(int newDpi)
{
    dpi = newDpi;
    fontHeight = scaled(BASE_FONT_HEIGHT);
    icon.size = smallIconSize(dpi);
    measure.stale = true;
    width = leastWidth();
    height = naturalHeight();
}

int PluginInstance::naturalHeight() const
{
    int content = showIcon && icon.size > fontHeight ? icon.size : fontHeight;
    return clampToInt(content + 2LL * (static_cast<long long>(bevelWidth) + borderWidth));
}

void PluginInstance::followWindowDpi()
{
    int windowDpi = readDpi();
    if (windowDpi == dpi) return;
    scaleTo(windowDpi);
    SetWindowPos(hwnd, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT PluginInstance::onDpiChanged(WPARAM newDpis, const RECT* suggested)
{
    // Both halves carry the same DPI; the vertical one, as the screen's LOGPIXELSY.
    int newDpi = HIWORD(newDpis);
    if (newDpi <= 0 || suggested == NULL) return 0;
    scaleTo(newDpi);

    // The system's suggestion scales the old size; the label decides it where auto-resize is on.
    int newWidth = suggested->right - suggested->left;
    int newHeight = suggested->bottom - suggested->top;
    if (autoResize) {
        int fitted = labelWidth();
        int limit = widthLimit();
        if (fitted > limit) fitted = limit;
        if (fitted > width) width = fitted;
        newWidth = width;
        newHeight = height;
    }
    if (inSlit) {
        SetWindowPos(hwnd, NULL, 0, 0, newWidth, newHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageA(slitWnd, HM_SLITUPDATE, 0, 0);
    } else {
        SetWindowPos(hwnd, NULL, suggested->left, suggested->top, newWidth, newHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    repaint();
    return 0;
}
