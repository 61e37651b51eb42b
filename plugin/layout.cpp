// The layout: the host's toolbar style and the screen's scale decide the font, the insets and the
// sizes; the label is measured once per change and painted with the style, cut where it does not
// fit. Read with the style and when the window moves to a monitor of another scale, never on a tick.
#include "layout.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "duskwell_api.h"
#include "system.h"
#include "text.h"

// Offsets of the fields the host's style parser fills in its record.
const int ITEM_WORD0 = 0;
const int ITEM_WORD1 = 4;
const int ITEM_TYPE = 8;
const int ITEM_FLAG = 13;

static int recordInt(const unsigned char* record, int offset)
{
    int value;
    memcpy(&value, record + offset, sizeof value);
    return value;
}

typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);
typedef HRESULT(WINAPI* GetDpiForMonitorFn)(HMONITOR, int, UINT*, UINT*);
const int EFFECTIVE_DPI = 0;   // the monitor's scale as the user set it
typedef int(WINAPI* GetSystemMetricsForDpiFn)(int, UINT);

const int BASE_FONT_HEIGHT = 12;   // at 96 DPI
const int BASE_ICON_SIZE = 16;
const int TEXT_MARGIN = 3;          // room left and right of a text the window is fitted to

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
    // Windows 8.1 and later have the function; the library is taken from the system folder alone.
    if (!windowsAtLeast(6, 2)) return 0;
    HMODULE shcore = loadSystemLibrary("shcore.dll");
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
int LayoutPart::windowDpi(HWND window)
{
    GetDpiForWindowFn getDpiForWindow = systemFunctionAs<GetDpiForWindowFn>(GET_DPI_FOR_WINDOW);
    if (window != NULL && getDpiForWindow != NULL) {
        int ownDpi = static_cast<int>(getDpiForWindow(window));
        if (ownDpi > 0) return ownDpi;
    }
    if (window != NULL && getDpiForWindow == NULL) {
        int ownMonitorDpi = monitorDpi(window);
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

LayoutPart::LayoutPart()
    : colorFrom_(0), colorTo_(0), borderColor_(0), textColor_(0), bevelWidth_(1), borderWidth_(1), styleItem_(NULL),
      fontHeight_(BASE_FONT_HEIGHT), dpi_(96), iconSize_(BASE_ICON_SIZE)
{
    fontName_[0] = '\0';
    styleFile_[0] = '\0';
    measure_.stale = true;
    measure_.ok = false;
    measure_.length = measure_.extent = measure_.dots = 0;
    measure_.cutRoom = -1;
    measure_.cutFit = 0;
}

void LayoutPart::readStyle(HWND window)
{
    copyText(styleFile_, stylePath(NULL));

    colorFrom_ = ReadColor(styleFile_, "toolbar.color:", "#000000");
    colorTo_ = ReadColor(styleFile_, "toolbar.colorTo:", "#FFFFFF");
    borderColor_ = ReadColor(styleFile_, "borderColor:", "#000000");

    char itemText[TEXT_SIZE];
    copyText(itemText, ReadString(styleFile_, "toolbar:", "Flat Gradient Vertical"));
    freeStyle();
    styleItem_ = static_cast<unsigned char*>(malloc(STYLE_RECORD_SIZE));
    if (styleItem_ != NULL) ParseItem(itemText, styleItem_);

    bevelWidth_ = ReadInt(styleFile_, "bevelWidth:", 1);
    borderWidth_ = ReadInt(styleFile_, "borderWidth:", 1);

    copyText(fontName_, ReadString(styleFile_, "toolbar.font:", ""));
    if (sameTextIgnoringCase(fontName_, "")) copyText(fontName_, ReadString(styleFile_, "*font:", "Tahoma"));

    char labelColorKey[TEXT_SIZE];
    copyText(labelColorKey, ReadString(styleFile_, "toolbar.label.textColor:", "doesntexist"));
    if (sameText(labelColorKey, "doesntexist")) {
        textColor_ = ReadColor(styleFile_, "toolbar.textColor:", "#FFFFFF");
    } else {
        textColor_ = ReadColor(styleFile_, "toolbar.button.picColor:", "#FFFFFF");
    }

    // The font height and the natural size, at the window's DPI (the screen's before it exists).
    scaleTo(windowDpi(window));
}

void LayoutPart::freeStyle()
{
    free(styleItem_);
    styleItem_ = NULL;
}

// The label is drawn as it is: an ampersand is no mnemonic prefix here.
const UINT LABEL_FORMAT = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
const int DOTS = 3;

// A cut label as drawn: its start, cut on a whole character, and three dots, as DT_END_ELLIPSIS
// draws them. The system's ellipsis may end inside a surrogate pair or a double-byte character.
static WCHAR cutWide[TEXT_SIZE + DOTS];
static char cutNarrow[TEXT_SIZE + DOTS];

int LayoutPart::inset() const
{
    // No window is wider than this; the bound keeps the negation in the paint defined.
    long long wanted = static_cast<long long>(bevelWidth_) + borderWidth_;
    return static_cast<int>(wanted > 65536 ? 65536 : (wanted < -65536 ? -65536 : wanted));
}

HFONT LayoutPart::createFont() const
{
    return CreateFontA(fontHeight_, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, fontName_);
}

void LayoutPart::measure(HDC dc, const LabelText& label)
{
    measure_.stale = false;
    measure_.cutRoom = -1;
    SIZE whole = {0, 0}, dots = {0, 0};
    int length = 0;
    if (label.wide != NULL) {
        while (length < TEXT_SIZE && label.wide[length] != L'\0') ++length;
        measure_.ok = GetTextExtentPoint32W(dc, label.wide, length, &whole) && GetTextExtentPoint32W(dc, L"...", DOTS, &dots);
    } else {
        while (length < TEXT_SIZE && label.narrow[length] != '\0') ++length;
        measure_.ok = GetTextExtentPoint32A(dc, label.narrow, length, &whole) && GetTextExtentPoint32A(dc, "...", DOTS, &dots);
    }
    measure_.length = length;
    measure_.extent = measure_.ok ? whole.cx : 0;
    measure_.dots = measure_.ok ? dots.cx : 0;
}

// Outside the paint: in a DC of its own, with the font the paint selects.
void LayoutPart::measure(const LabelText& label)
{
    if (!measure_.stale) return;
    HDC dc = CreateCompatibleDC(NULL);
    if (dc == NULL) {
        // Measured again by the paint; meanwhile the width is the least.
        measure_.ok = false;
        measure_.extent = 0;
        return;
    }
    HFONT font = createFont();
    HGDIOBJ previousFont = font != NULL ? SelectObject(dc, font) : NULL;
    measure(dc, label);
    if (font != NULL) {
        SelectObject(dc, previousFont);
        DeleteObject(font);
    }
    DeleteDC(dc);
}

// Where a label that does not fit is cut: the characters that fit before the dots, found once for
// each room the label is drawn in. False when the system could not tell.
static bool findCut(HDC dc, const WCHAR* wide, const char* narrow, LabelMeasure& measure, int room)
{
    if (measure.cutRoom == room) return true;
    int roomBeforeDots = room > measure.dots ? room - measure.dots : 0;
    int fit = 0;
    SIZE whole = {0, 0};
    // The count that fits is in bytes for 8-bit text.
    BOOL found = wide != NULL ? GetTextExtentExPointW(dc, wide, measure.length, roomBeforeDots, &fit, NULL, &whole)
                              : GetTextExtentExPointA(dc, narrow, measure.length, roomBeforeDots, &fit, NULL, &whole);
    if (!found) return false;
    measure.cutRoom = room;
    measure.cutFit = fit;
    return true;
}

// Draws the label centred when it fits, else from the left ending in dots; true when it was cut.
// A style whose bevel and border leave no room shows no text either way.
static bool drawWide(HDC dc, const WCHAR* text, LabelMeasure& measure, RECT& r)
{
    int room = r.right - r.left;
    if (!measure.ok || measure.length == 0 || measure.extent <= room || room <= 0 || !findCut(dc, text, NULL, measure, room)) {
        DrawTextW(dc, text, measure.length, &r, LABEL_FORMAT | DT_CENTER);
        return false;
    }
    // copyText never keeps the first half of a surrogate pair.
    copyText(cutWide, static_cast<size_t>(measure.cutFit) + 1, text);
    appendText(cutWide, L"...");
    DrawTextW(dc, cutWide, -1, &r, LABEL_FORMAT | DT_LEFT | DT_END_ELLIPSIS);
    return true;
}

static bool drawNarrow(HDC dc, const char* text, LabelMeasure& measure, RECT& r)
{
    int room = r.right - r.left;
    if (!measure.ok || measure.length == 0 || measure.extent <= room || room <= 0 || !findCut(dc, NULL, text, measure, room)) {
        DrawTextA(dc, text, measure.length, &r, LABEL_FORMAT | DT_CENTER);
        return false;
    }
    copyWholeCharacters(cutNarrow, static_cast<size_t>(measure.cutFit) + 1, text);
    appendText(cutNarrow, "...");
    DrawTextA(dc, cutNarrow, -1, &r, LABEL_FORMAT | DT_LEFT | DT_END_ELLIPSIS);
    return true;
}

void LayoutPart::scaleTo(int newDpi)
{
    dpi_ = newDpi;
    fontHeight_ = scaled(BASE_FONT_HEIGHT);
    iconSize_ = smallIconSize(dpi_);
    measure_.stale = true;
}

int LayoutPart::naturalHeight(bool icons) const
{
    int content = icons && iconSize_ > fontHeight_ ? iconSize_ : fontHeight_;
    return clampToInt(content + 2LL * (static_cast<long long>(bevelWidth_) + borderWidth_));
}

int LayoutPart::labelWidth(const LabelText& label, bool fitText, bool iconShown)
{
    long long wanted = 0;
    if (fitText) {
        measure(label);
        wanted = measure_.extent + 2LL * scaled(TEXT_MARGIN) + 2LL * inset();
    } else {
        int cells = 0;
        if (label.wide != NULL) {
            cells = static_cast<int>(countCells(label.wide, TEXT_SIZE));
        } else {
            // Every byte of 8-bit text is one cell.
            while (cells < TEXT_SIZE && label.narrow[cells] != '\0') ++cells;
        }
        wanted = static_cast<long long>(cells) * static_cast<int>(fontHeight_ * 0.45);
    }
    wanted += iconRoom(iconShown);
    return wanted > MAX_WIDTH ? MAX_WIDTH : static_cast<int>(wanted);
}

int LayoutPart::scaled(int pixels) const
{
    return dpi_ == 96 ? pixels : MulDiv(pixels, dpi_, 96);
}

int LayoutPart::leastWidth() const
{
    return scaled(MIN_WIDTH);
}

int LayoutPart::widthLimit(int maxWidth) const
{
    if (maxWidth <= 0) return MAX_WIDTH;
    int limit = scaled(maxWidth < MIN_WIDTH ? MIN_WIDTH : (maxWidth > MAX_WIDTH ? MAX_WIDTH : maxWidth));
    return limit > MAX_WIDTH || limit < 0 ? MAX_WIDTH : limit;
}

int LayoutPart::iconRoom(bool iconShown) const
{
    return iconShown ? iconSize_ + iconSize_ / 4 : 0;
}

bool LayoutPart::paint(HDC windowDC, const RECT& client, const LabelText& label, HICON icon)
{
    RECT r = client;
    bool cut = false;
    HDC memoryDC = CreateCompatibleDC(NULL);
    HBITMAP bitmap = memoryDC != NULL ? CreateCompatibleBitmap(windowDC, r.right - r.left, r.bottom - r.top) : NULL;
    if (bitmap != NULL) {
        HGDIOBJ previousBitmap = SelectObject(memoryDC, bitmap);

        int type = 0, word0 = 0, word1 = 0;
        bool flag = false;
        if (styleItem_ != NULL) {
            type = recordInt(styleItem_, ITEM_TYPE);
            word0 = recordInt(styleItem_, ITEM_WORD0);
            word1 = recordInt(styleItem_, ITEM_WORD1);
            flag = styleItem_[ITEM_FLAG] != 0;
        }
        MakeGradient(memoryDC, r, type, colorFrom_, colorTo_, flag, word0, word1, bevelWidth_, borderColor_, borderWidth_);

        InflateRect(&r, -inset(), -inset());
        // The icon at the left, centred down; the text keeps the room that is left.
        if (icon != NULL) {
            int top = r.top + (r.bottom - r.top - iconSize_) / 2;
            DrawIconEx(memoryDC, r.left, top, icon, iconSize_, iconSize_, 0, NULL, DI_NORMAL);
            r.left += iconRoom(true);
        }
        SetBkMode(memoryDC, TRANSPARENT);
        SetTextColor(memoryDC, textColor_);

        HFONT font = createFont();
        HGDIOBJ previousFont = font != NULL ? SelectObject(memoryDC, font) : NULL;
        if (measure_.stale) measure(memoryDC, label);
        cut = label.wide != NULL ? drawWide(memoryDC, label.wide, measure_, r) : drawNarrow(memoryDC, label.narrow, measure_, r);
        if (font != NULL) {
            SelectObject(memoryDC, previousFont);
            DeleteObject(font);
        }

        BitBlt(windowDC, 0, 0, client.right - client.left, client.bottom - client.top, memoryDC, 0, 0, SRCCOPY);
        SelectObject(memoryDC, previousBitmap);
    }
    if (memoryDC != NULL) DeleteDC(memoryDC);
    if (bitmap != NULL) DeleteObject(bitmap);
    return cut;
}
