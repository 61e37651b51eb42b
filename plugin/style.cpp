// The toolbar look: reads the host's style into the instance and paints the window with it.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "instance.h"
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

void PluginInstance::readStyle()
{
    copyText(styleFile, stylePath(NULL));

    colorFrom = ReadColor(styleFile, "toolbar.color:", "#000000");
    colorTo = ReadColor(styleFile, "toolbar.colorTo:", "#FFFFFF");
    borderColor = ReadColor(styleFile, "borderColor:", "#000000");

    char itemText[TEXT_SIZE];
    copyText(itemText, ReadString(styleFile, "toolbar:", "Flat Gradient Vertical"));
    freeStyleItem();
    styleItem = static_cast<unsigned char*>(malloc(STYLE_RECORD_SIZE));
    if (styleItem != NULL) ParseItem(itemText, styleItem);

    bevelWidth = ReadInt(styleFile, "bevelWidth:", 1);
    borderWidth = ReadInt(styleFile, "borderWidth:", 1);

    copyText(fontName, ReadString(styleFile, "toolbar.font:", ""));
    if (sameTextIgnoringCase(fontName, "")) copyText(fontName, ReadString(styleFile, "*font:", "Tahoma"));

    char labelColorKey[TEXT_SIZE];
    copyText(labelColorKey, ReadString(styleFile, "toolbar.label.textColor:", "doesntexist"));
    if (sameText(labelColorKey, "doesntexist")) {
        textColor = ReadColor(styleFile, "toolbar.textColor:", "#FFFFFF");
    } else {
        textColor = ReadColor(styleFile, "toolbar.button.picColor:", "#FFFFFF");
    }

    // The font height and the natural size, at the window's DPI (the screen's before it exists).
    scaleTo(readDpi());
}

LRESULT PluginInstance::onReconfigure()
{
    freeMenu();
    readStyle();
    resizeToWidth(autoResize ? labelWidth() : width, height);
    repaint();
    return 0;
}

// The label is drawn as it is: an ampersand is no mnemonic prefix here.
const UINT LABEL_FORMAT = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
const int DOTS = 3;

// A cut label as drawn: its start, cut on a whole character, and three dots, as DT_END_ELLIPSIS
// draws them. The system's ellipsis may end inside a surrogate pair or a double-byte character.
static WCHAR cutWide[TEXT_SIZE + DOTS];
static char cutNarrow[TEXT_SIZE + DOTS];

int PluginInstance::inset() const
{
    // No window is wider than this; the bound keeps the negation in the paint defined.
    long long wanted = static_cast<long long>(bevelWidth) + borderWidth;
    return static_cast<int>(wanted > 65536 ? 65536 : (wanted < -65536 ? -65536 : wanted));
}

HFONT PluginInstance::createLabelFont() const
{
    return CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, fontName);
}

void PluginInstance::measureLabel(HDC dc)
{
    measure.stale = false;
    measure.cutRoom = -1;
    SIZE whole = {0, 0}, dots = {0, 0};
    int length = 0;
    if (ntFamily) {
        while (length < TEXT_SIZE && wideLabel[length] != L'\0') ++length;
        measure.ok = GetTextExtentPoint32W(dc, wideLabel, length, &whole) && GetTextExtentPoint32W(dc, L"...", DOTS, &dots);
    } else {
        while (length < TEXT_SIZE && label[length] != '\0') ++length;
        measure.ok = GetTextExtentPoint32A(dc, label, length, &whole) && GetTextExtentPoint32A(dc, "...", DOTS, &dots);
    }
    measure.length = length;
    measure.extent = measure.ok ? whole.cx : 0;
    measure.dots = measure.ok ? dots.cx : 0;
}

// Outside the paint: in a DC of its own, with the font the paint selects.
void PluginInstance::measureLabel()
{
    if (!measure.stale) return;
    HDC dc = CreateCompatibleDC(NULL);
    if (dc == NULL) {
        // Measured again by the paint; meanwhile the width is the least.
        measure.ok = false;
        measure.extent = 0;
        return;
    }
    HFONT font = createLabelFont();
    HGDIOBJ previousFont = font != NULL ? SelectObject(dc, font) : NULL;
    measureLabel(dc);
    if (font != NULL) {
        SelectObject(dc, previousFont);
        DeleteObject(font);
    }
    DeleteDC(dc);
}

// Where a label that does not fit is cut: the characters that fit before the dots, found once for
// each room the label is drawn in. False when the system could not tell.
static bool findCut(HDC dc, const WCHAR* wide, const char* narrow, PluginInstance::Measure& measure, int room)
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
static bool drawWide(HDC dc, const WCHAR* text, PluginInstance::Measure& measure, RECT& r)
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

static bool drawNarrow(HDC dc, const char* text, PluginInstance::Measure& measure, RECT& r)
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

LRESULT PluginInstance::onPaint()
{
    RECT client;
    GetClientRect(hwnd, &client);
    RECT r = client;
    PAINTSTRUCT ps;
    HDC windowDC = BeginPaint(hwnd, &ps);
    if (windowDC == NULL) return 0;

    HDC memoryDC = CreateCompatibleDC(NULL);
    HBITMAP bitmap = memoryDC != NULL ? CreateCompatibleBitmap(windowDC, r.right - r.left, r.bottom - r.top) : NULL;
    if (bitmap != NULL) {
        HGDIOBJ previousBitmap = SelectObject(memoryDC, bitmap);

        int type = 0, word0 = 0, word1 = 0;
        bool flag = false;
        if (styleItem != NULL) {
            type = recordInt(styleItem, ITEM_TYPE);
            word0 = recordInt(styleItem, ITEM_WORD0);
            word1 = recordInt(styleItem, ITEM_WORD1);
            flag = styleItem[ITEM_FLAG] != 0;
        }
        MakeGradient(memoryDC, r, type, colorFrom, colorTo, flag, word0, word1, bevelWidth, borderColor, borderWidth);

        InflateRect(&r, -inset(), -inset());
        drawIcon(memoryDC, r);
        SetBkMode(memoryDC, TRANSPARENT);
        SetTextColor(memoryDC, textColor);

        HFONT font = createLabelFont();
        HGDIOBJ previousFont = font != NULL ? SelectObject(memoryDC, font) : NULL;
        if (measure.stale) measureLabel(memoryDC);
        bool cut = ntFamily ? drawWide(memoryDC, wideLabel, measure, r) : drawNarrow(memoryDC, label, measure, r);
        if (font != NULL) {
            SelectObject(memoryDC, previousFont);
            DeleteObject(font);
        }
        updateTip(cut, client);

        BitBlt(windowDC, 0, 0, client.right - client.left, client.bottom - client.top, memoryDC, 0, 0, SRCCOPY);
        SelectObject(memoryDC, previousBitmap);
    }
    if (memoryDC != NULL) DeleteDC(memoryDC);
    if (bitmap != NULL) DeleteObject(bitmap);
    EndPaint(hwnd, &ps);
    return 0;
}
