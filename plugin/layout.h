// The layout part: the host's toolbar style, the window's DPI and the font, the small-icon size and
// the one measurement of the label. It answers the size the window wants for a label, an icon and
// the settings, and paints the label, cut where it does not fit.
#pragma once

#include <windows.h>

#include "sizes.h"

const int MIN_WIDTH = 100;    // at 96 DPI
const int MAX_WIDTH = 32767;  // the system makes no wider window

// The label's extent in its font, once per change of the label, the font or the scale.
struct LabelMeasure {
    bool stale;
    bool ok;
    int length;                 // code units, bytes for 8-bit text
    int extent;                 // the whole label's width
    int dots;                   // the three dots' width
    int cutRoom;                // the room cutFit was found for, or -1
    int cutFit;                 // code units (bytes) that fit before the dots in cutRoom
};

// The label as the layout sees it: wide on the NT family, 8-bit elsewhere (the other is NULL).
struct LabelText {
    const WCHAR* wide;
    const char* narrow;
};

class LayoutPart {
public:
    // The default style's figures at 96 DPI until the host's style is read.
    LayoutPart();
    // Reads the host's style, then scales to the DPI of the window (of the screen while it is NULL).
    void readStyle(HWND window);
    void freeStyle();
    // The DPI the system gives the window now; 96 is the scale every figure is given at.
    static int windowDpi(HWND window);
    int dpi() const { return dpi_; }
    void scaleTo(int dpi);

    // A length in pixels at 96 DPI, at the window's DPI.
    int scaled(int pixels) const;
    // The narrowest and the widest the window may be made to fit its text.
    int leastWidth() const;
    int widthLimit(int maxWidth) const;
    // The font's height, or the small icon's where icons are on and it is taller, with the insets.
    int naturalHeight(bool icons) const;
    // The width the label wants: its cells, or with fitText its drawn extent and margins; with the
    // icon's room where one is shown. Neither limited nor at least the least width.
    int labelWidth(const LabelText& label, bool fitText, bool iconShown);
    // The label changed: measured again when next needed (a new font or scale does so itself).
    void forgetMeasure() { measure_.stale = true; }

    // Paints the style, the icon (or none) and the label; true when the label was cut.
    bool paint(HDC dc, const RECT& client, const LabelText& label, HICON icon);

private:
    int inset() const;
    int iconRoom(bool iconShown) const;
    HFONT createFont() const;
    void measure(HDC dc, const LabelText& label);
    void measure(const LabelText& label);

    COLORREF colorFrom_, colorTo_, borderColor_, textColor_;
    int bevelWidth_, borderWidth_;
    unsigned char* styleItem_;
    char fontName_[FACE_SIZE];
    char styleFile_[PATH_SIZE];
    int fontHeight_;
    int dpi_;
    int iconSize_;                // the system's small-icon size at the window's DPI
    LabelMeasure measure_;
};
