// The toolbar look through the real DLL: style keys and their defaults, the painted pixels and
// text rectangle, restyling on the host's signal, GDI objects released by every paint, and
// style values too long or too large for the plug-in's buffers and arithmetic.
#include <limits.h>
#include <stdint.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "iat_patch.h"
#include "paint.h"
#include "plugin_fixture.h"

namespace {

// The plug-in's off-screen bitmap as it stood when the plug-in copied it to the window.
struct Blit {
    // The first seven fields repeat the plug-in's BitBlt arguments; bitmapWidth, bitmapHeight and
    // pixels describe the whole source bitmap, which can be larger than the copied rectangle.
    int x = 0, y = 0, width = 0, height = 0, sourceX = 0, sourceY = 0;
    DWORD rop = 0;
    int bitmapWidth = 0, bitmapHeight = 0;
    std::vector<COLORREF> pixels;  // top row first
    // Indexes row by row, so pixel (px, py) sits at py * bitmapWidth + px. A blit whose capture
    // failed has no pixels, so any read of it throws std::out_of_range instead of returning a
    // colour.
    COLORREF at(int px, int py) const { return pixels.at(static_cast<size_t>(py) * bitmapWidth + px); }
};
// Filled by captureBitBlt. Cleared in SetUp and again in paintOf just before the forced paint, so
// the last entry is that paint's copy.
std::vector<Blit> blits;

// Copies the source DC's whole bitmap into a 32-bit DIB, which reads back the same on any display.
void captureSource(HDC source, Blit& blit)
{
    BITMAP info = {};
    HGDIOBJ bitmap = GetCurrentObject(source, OBJ_BITMAP);
    // With no bitmap selected, or one whose description cannot be read, the blit keeps empty
    // pixels and zero sizes. captureBitBlt still records it.
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0) return;
    // Skips empty bitmaps and any over 1 << 22 (4,194,304) pixels. The product is taken in long
    // long so that sizes such as 70000 by 70000 cannot overflow int before the comparison.
    if (info.bmWidth <= 0 || info.bmHeight <= 0 || static_cast<long long>(info.bmWidth) * info.bmHeight > (1 << 22)) return;
    Picture picture = pictureOf(source, info.bmWidth, info.bmHeight);
    if (picture.pixels.empty()) return;
    blit.bitmapWidth = picture.width;
    blit.bitmapHeight = picture.height;
    for (uint32_t pixel : picture.pixels) {
        // Each 32-bit pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; RGB
        // repacks them as a COLORREF. For example, 0x00FF0000 becomes RGB(255, 0, 0), so captures
        // compare directly with RGB constants.
        blit.pixels.push_back(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
    }
}

// Takes the place of the plug-in's BitBlt import. It records the arguments and the source bitmap,
// then forwards the call unchanged, so the window still shows what the plug-in drew and the
// plug-in gets the real result.
BOOL WINAPI captureBitBlt(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop)
{
    Blit blit;
    blit.x = x, blit.y = y, blit.width = w, blit.height = h, blit.sourceX = sx, blit.sourceY = sy, blit.rop = rop;
    captureSource(source, blit);
    blits.push_back(blit);
    return BitBlt(dest, x, y, w, h, source, sx, sy, rop);
}

// The fourteen arguments of one CreateFontA call, in call order, so a test can check each one.
struct FontRecord {
    int height, width, escapement, orientation, weight;
    DWORD italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    std::string face;
};
std::vector<FontRecord> fonts;

// Records every font the plug-in asks for, then creates it for real. A null face is stored as
// "(null)" because a std::string cannot be built from a null pointer.
HFONT WINAPI recordCreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                              DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                              DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    fonts.push_back({height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet, outPrecision,
                     clipPrecision, quality, pitchAndFamily, face != nullptr ? face : "(null)"});
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, face);
}

// Each colour the plug-in passes to SetTextColor, in call order. Tests read the last one after a
// paint.
std::vector<COLORREF> textColors;

COLORREF WINAPI recordSetTextColor(HDC dc, COLORREF color)
{
    textColors.push_back(color);
    return SetTextColor(dc, color);
}

// Every GDI object the plug-in creates, and what it has selected into each DC, so that a test can
// tell a leak, a deletion of something still selected, or a deletion of something it never made.
struct GdiLedger {
    // Handles made through the tracked calls and not yet deleted. After a clean run it must be
    // empty.
    std::set<HGDIOBJ> live;
    // Only the last object of each type is kept per DC. Selecting a DC's original font back
    // replaces the plug-in's font in the entry, so that font no longer counts as selected.
    std::map<HDC, std::map<DWORD, HGDIOBJ>> selected;  // per DC: object type -> object
    // Filled from stockObjects() when tracking starts. Deleting any of these is a fault.
    std::set<HGDIOBJ> stock;
    // created and deleted count handles; fontsCreated counts CreateFontA calls alone. A failed
    // creation adds nothing to created or fontsCreated, but every delete call adds one to deleted,
    // whether it is a fault or not.
    long created = 0, deleted = 0, fontsCreated = 0;
    std::vector<std::string> faults;
};
// The track hooks dereference this without a check, so they may only run while a GdiTracking
// object exists.
GdiLedger* currentLedger = nullptr;

// The system's shared objects: the stock objects and the bitmap handed out for a request of no size.
std::set<HGDIOBJ> stockObjects()
{
    std::set<HGDIOBJ> stock;
    // STOCK_LAST is the highest stock index, so the bound is inclusive.
    for (int i = 0; i <= STOCK_LAST; ++i) stock.insert(GetStockObject(i));
    HDC screen = GetDC(nullptr);
    // If two zero-sized requests return the same handle, that handle is shared by the system
    // rather than owned by the caller, so it joins the stock set.
    HBITMAP first = CreateCompatibleBitmap(screen, 1, 0), second = CreateCompatibleBitmap(screen, 1, 0);
    ReleaseDC(nullptr, screen);
    if (first != nullptr && first == second) stock.insert(first);
    // Drops the null a failed GetStockObject or CreateCompatibleBitmap would have added.
    stock.erase(nullptr);
    return stock;
}

// Registers a non-null handle as live and counts it, then returns it unchanged. A failed creation
// passes its null straight back to the plug-in.
HGDIOBJ made(HGDIOBJ object)
{
    if (object != nullptr) {
        currentLedger->live.insert(object);
        ++currentLedger->created;
    }
    return object;
}

HDC WINAPI trackCreateCompatibleDC(HDC dc)
{
    return static_cast<HDC>(made(CreateCompatibleDC(dc)));
}

HBITMAP WINAPI trackCreateCompatibleBitmap(HDC dc, int w, int h)
{
    return static_cast<HBITMAP>(made(CreateCompatibleBitmap(dc, w, h)));
}

HFONT WINAPI trackCreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                             DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    ++currentLedger->fontsCreated;
    return static_cast<HFONT>(made(CreateFontA(height, width, escapement, orientation, weight, italic, underline,
                                               strikeOut, charSet, outPrecision, clipPrecision, quality,
                                               pitchAndFamily, face)));
}

// The selection is recorded only when SelectObject succeeded, that is when it returned the
// previous object. The key is the type of the newly selected object.
HGDIOBJ WINAPI trackSelectObject(HDC dc, HGDIOBJ object)
{
    HGDIOBJ previous = SelectObject(dc, object);
    if (previous != nullptr) currentLedger->selected[dc][GetObjectType(object)] = object;
    return previous;
}

BOOL WINAPI trackDeleteDC(HDC dc)
{
    // Deleting a DC also forgets what was selected into it, since those objects are no longer
    // selected anywhere through that DC.
    if (currentLedger->live.erase(dc) == 0) currentLedger->faults.push_back("deleted a DC it did not create");
    currentLedger->selected.erase(dc);
    // Counted even when a fault is logged, so deleted can match created only if every deletion was
    // of a live handle.
    ++currentLedger->deleted;
    BOOL ok = DeleteDC(dc);
    if (!ok) currentLedger->faults.push_back("DeleteDC failed");
    return ok;
}

BOOL WINAPI trackDeleteObject(HGDIOBJ object)
{
    // Checks every DC's selections. One object chosen into several DCs logs one fault for each.
    for (const auto& dc : currentLedger->selected) {
        for (const auto& chosen : dc.second) {
            if (chosen.second == object) currentLedger->faults.push_back("deleted an object still selected into a DC");
        }
    }
    // The ledger keeps counting after a fault, so a single run reports every problem it finds.
    if (currentLedger->stock.count(object) != 0) currentLedger->faults.push_back("deleted a stock object");
    if (currentLedger->live.erase(object) == 0) currentLedger->faults.push_back("deleted an object it did not create");
    ++currentLedger->deleted;
    BOOL ok = DeleteObject(object);
    if (!ok) currentLedger->faults.push_back("DeleteObject failed");
    return ok;
}

// Patches the plug-in's GDI imports for the ledger while it lives.
class GdiTracking {
public:
    // Installs six import patches on the plug-in module; ledger_, declared first, is built before
    // them. The global pointer is set only once the stock set is ready.
    explicit GdiTracking(HMODULE module)
        : dc_(module, "GDI32.dll", "CreateCompatibleDC", reinterpret_cast<void*>(trackCreateCompatibleDC)),
          bitmap_(module, "GDI32.dll", "CreateCompatibleBitmap", reinterpret_cast<void*>(trackCreateCompatibleBitmap)),
          font_(module, "GDI32.dll", "CreateFontA", reinterpret_cast<void*>(trackCreateFont)),
          select_(module, "GDI32.dll", "SelectObject", reinterpret_cast<void*>(trackSelectObject)),
          deleteDC_(module, "GDI32.dll", "DeleteDC", reinterpret_cast<void*>(trackDeleteDC)),
          deleteObject_(module, "GDI32.dll", "DeleteObject", reinterpret_cast<void*>(trackDeleteObject))
    {
        ledger_.stock = stockObjects();
        currentLedger = &ledger_;
    }
    ~GdiTracking() { currentLedger = nullptr; }
    // A patch that failed to install would leave some calls untracked, so tests assert this before
    // trusting any count.
    bool active() const
    {
        return dc_.active() && bitmap_.active() && font_.active() && select_.active() && deleteDC_.active() &&
               deleteObject_.active();
    }
    const GdiLedger& ledger() const { return ledger_; }

private:
    GdiLedger ledger_;
    ImportPatch dc_, bitmap_, font_, select_, deleteDC_, deleteObject_;
};

// A style naming every key the plug-in reads, each with a value told apart from its default.
std::string style(int bevelWidth, int borderWidth, const std::string& extra = "")
{
    return "toolbar: Flat Gradient Vertical\n"
           "toolbar.color: #FF0000\n"
           "toolbar.colorTo: #0000FF\n"
           "borderColor: #00FF00\n"
           "toolbar.textColor: #FFFFFF\n"
           "toolbar.font: Tahoma\n"
           "bevelWidth: " + std::to_string(bevelWidth) + "\n"
           "borderWidth: " + std::to_string(borderWidth) + "\n" + extra;
}

// Settings written before begin() so the window sizes itself to the style at the first label.
const char* const AUTO_RESIZE = "vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: true\n";

// Pixels where two captures of the same size differ: the ink one label adds over another.
struct Ink {
    std::vector<POINT> points;
    // An Ink with no points keeps left above right and top above bottom.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive bounds
    bool contains(int x, int y) const
    {
        // A linear search over all ink points.
        return std::any_of(points.begin(), points.end(), [&](const POINT& p) { return p.x == x && p.y == y; });
    }
};

// Captures of different sizes yield an empty Ink, so a size change reads as "no ink" rather than
// as a false difference.
Ink inkBetween(const Blit& blank, const Blit& written)
{
    Ink ink;
    if (blank.bitmapWidth != written.bitmapWidth || blank.bitmapHeight != written.bitmapHeight) return ink;
    for (int y = 0; y < written.bitmapHeight; ++y) {
        for (int x = 0; x < written.bitmapWidth; ++x) {
            if (blank.at(x, y) == written.at(x, y)) continue;
            ink.points.push_back({x, y});
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// The largest single-channel difference. For example, RGB(250, 255, 247) against white gives 8,
// which the colour checks accept.
int channelGap(COLORREF a, COLORREF b)
{
    return std::max({abs(GetRValue(a) - GetRValue(b)), abs(GetGValue(a) - GetGValue(b)), abs(GetBValue(a) - GetBValue(b))});
}

std::string rectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The COLORREF as a decimal number, the form the MakeGradient arguments are compared in.
std::string colorNumber(COLORREF c)
{
    return std::to_string(c);
}

}  // namespace

class Style : public PluginFixture {
protected:
    void SetUp() override
    {
        // If the base fixture failed fatally, none of the patches are installed.
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        // Captures are global, so each test starts from empty lists.
        blits.clear();
        fonts.clear();
        textColors.clear();
        // These patches stay for the whole test. The GDI leak test drops bitBlt_ itself before its
        // long loop.
        bitBlt_.reset(new ImportPatch(module, "GDI32.dll", "BitBlt", reinterpret_cast<void*>(captureBitBlt)));
        createFont_.reset(new ImportPatch(module, "GDI32.dll", "CreateFontA", reinterpret_cast<void*>(recordCreateFont)));
        setTextColor_.reset(new ImportPatch(module, "GDI32.dll", "SetTextColor", reinterpret_cast<void*>(recordSetTextColor)));
        ASSERT_TRUE(bitBlt_->active() && createFont_->active() && setTextColor_->active());
    }

    void TearDown() override
    {
        // Ends the plug-in while its imports still point at these hooks, then removes the patches
        // before the base fixture tears down.
        if (running) end();
        bitBlt_.reset();
        createFont_.reset();
        setTextColor_.reset();
        PluginFixture::TearDown();
    }

    // Starts with auto-resize on, so that the window takes the style's natural size at the first label.
    void beginResizing()
    {
        writeSettings(AUTO_RESIZE);
        // The empty label that follows makes the auto-resizing window take the style's natural
        // size.
        ASSERT_EQ(begin(), 0);
        host::sendSetLabel("");
    }

    // Shows the text and returns what the next paint copied to the window.
    Blit paintOf(const char* text)
    {
        // The label is sent before the captures are cleared, so any paint it causes is discarded.
        // InvalidateRect without erase followed by UpdateWindow makes one synchronous paint whose
        // copy is returned; if no BitBlt happened, an empty Blit comes back.
        host::sendSetLabel(text);
        blits.clear();
        InvalidateRect(window(), nullptr, FALSE);
        UpdateWindow(window());
        return blits.empty() ? Blit() : blits.back();
    }

    // Makes the title the foreground window's, lets a sent text's pause run out, and returns what
    // the next paint copied to the window.
    Blit paintOfTitle(ForegroundWindow& app, const wchar_t* title)
    {
        app.setTitle(title);
        // Advances the fixture's clock so the new title reaches the label before the forced paint.
        tick(6);
        blits.clear();
        InvalidateRect(window(), nullptr, FALSE);
        UpdateWindow(window());
        return blits.empty() ? Blit() : blits.back();
    }

    std::vector<std::string> lastGradientArgs() const
    {
        auto calls = host::callsNamed("MakeGradient");
        // With no MakeGradient call on record, eleven empty strings come back, so indexes 1 to 10
        // stay valid and the comparisons fail instead of crashing.
        return calls.empty() ? std::vector<std::string>(11) : calls.back().args;
    }

    std::unique_ptr<ImportPatch> bitBlt_, createFont_, setTextColor_;
};

TEST_F(Style, PaintShowsTheVerticalGradientBorderAndCentredTextInItsColour)
{
    useStyle(style(1, 2));
    beginResizing();
    Blit blank = paintOf("");
    Blit written = paintOf("Hello");
    ASSERT_EQ(written.bitmapWidth, 100);
    // 100 wide, and 18 high because bevel 1 plus border 2 insets each side by 3.
    ASSERT_EQ(written.bitmapHeight, 18) << "12 + 2 * (1 + 2)";
    EXPECT_EQ(written.x, 0);
    EXPECT_EQ(written.y, 0);
    EXPECT_EQ(written.width, 100);
    EXPECT_EQ(written.height, 18);
    EXPECT_EQ(written.sourceX, 0);
    EXPECT_EQ(written.sourceY, 0);
    EXPECT_EQ(written.rop, static_cast<DWORD>(SRCCOPY));

    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0), white = RGB(255, 255, 255);
    // The border is 2 pixels wide: rows 0, 1, 16 and 17 and columns 0, 1, 98 and 99 are the border
    // colour.
    for (int x = 0; x < 100; ++x) {
        for (int y : {0, 1, 16, 17}) ASSERT_EQ(written.at(x, y), green) << x << "," << y;
    }
    for (int y = 0; y < 18; ++y) {
        for (int x : {0, 1, 98, 99}) ASSERT_EQ(written.at(x, y), green) << x << "," << y;
    }
    // Away from the text: the first row inside the border is the top colour, the last the bottom
    // colour, and the rows between move from one to the other.
    for (int x : {2, 97}) {
        EXPECT_EQ(written.at(x, 2), red) << x;
        EXPECT_EQ(written.at(x, 15), blue) << x;
        for (int y = 2; y < 15; ++y) {
            // Red never rises and blue never falls from one row to the next, row 2 down to row 15.
            EXPECT_GE(GetRValue(written.at(x, y)), GetRValue(written.at(x, y + 1))) << x << "," << y;
            EXPECT_LE(GetBValue(written.at(x, y)), GetBValue(written.at(x, y + 1))) << x << "," << y;
        }
    }

    Ink ink = inkBetween(blank, written);
    ASSERT_GT(ink.points.size(), 20u) << "the label left marks";
    // All ink stays within the text rectangle, inclusive pixels 3 to 96 across and 3 to 14 down.
    EXPECT_GE(ink.left, 3);
    EXPECT_LE(ink.right, 96);
    EXPECT_GE(ink.top, 3);
    EXPECT_LE(ink.bottom, 14);
    // 49.5 is the middle of columns 0 to 99, and 8.5 the middle of rows 0 to 17; the ink's centre
    // may be off by up to 3.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 49.5, 3) << "centred across";
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 8.5, 3) << "centred down";
    long box = static_cast<long>(ink.right - ink.left + 1) * (ink.bottom - ink.top + 1);
    // Ink filling under three quarters of its bounding box means background still shows through,
    // so the label is not a solid block.
    EXPECT_LT(static_cast<long>(ink.points.size()), box * 3 / 4) << "the gradient shows between the letters";
    int closest = 255;
    // At least one ink pixel must come within 8 per channel of white. Antialiased edges are
    // blends, so only the closest pixel is checked.
    for (const POINT& p : ink.points) closest = std::min(closest, channelGap(written.at(p.x, p.y), white));
    EXPECT_LE(closest, 8) << "the text is drawn in the style's text colour";
}

// Dots sit on the baseline: in the last columns of ink, nothing rises above the lowest rows.
TEST_F(Style, ALabelWiderThanTheTextRectangleStartsAtItsLeftAndEndsInDots)
{
    useStyle(style(1, 2));
    beginResizing();
    Blit blank = paintOf("");
    // The ink of a short label that fits, kept for comparing its left edge with the cut label's.
    Ink start = inkBetween(blank, paintOf("WWWW"));
    Blit written = paintOf(std::string(20, 'W').c_str());  // 100 pixels by the width rule, far more drawn
    ASSERT_EQ(written.bitmapWidth, 100);
    Ink ink = inkBetween(blank, written);
    ASSERT_FALSE(ink.points.empty());
    // CUT_FORMAT is checked on the last DrawText call.
    EXPECT_EQ(drawTextCalls.back().format, CUT_FORMAT);
    EXPECT_EQ(ink.left, 3) << "from the text rectangle's left edge";
    EXPECT_LE(ink.right, 96);
    EXPECT_GE(ink.right, 86);
    EXPECT_LT(ink.left, start.left) << "a label that fits is centred instead";
    int dotsTop = INT_MAX;
    for (const POINT& p : ink.points) {
        // The topmost ink in the last two columns. It must lie within 2 rows of the lowest ink, as
        // dots do.
        if (p.x >= ink.right - 1) dotsTop = std::min(dotsTop, static_cast<int>(p.y));
    }
    EXPECT_GE(dotsTop, ink.bottom - 2) << "the last marks are dots, not a cut letter";
    int letterTop = INT_MAX;
    for (const POINT& p : ink.points) {
        // In the first two columns, ink rising more than 4 rows above the bottom shows a
        // full-height letter.
        if (p.x <= ink.left + 1) letterTop = std::min(letterTop, static_cast<int>(p.y));
    }
    EXPECT_LT(letterTop, ink.bottom - 4) << "the first marks are a whole letter";
}

TEST_F(Style, EachShippedStyleShowsItsBorderAndTextColour)
{
    struct Case {
        const char* file;
        COLORREF border, text;
        int height;
    };
    // Each expected border colour, text colour and natural height belongs to the shipped style
    // file of that name.
    const Case cases[] = {
        {"dusk.style", RGB(0x06, 0x08, 0x0d), RGB(0xe8, 0xee, 0xf8), 16},
        {"ember.style", RGB(0x3a, 0x10, 0x04), RGB(0x1e, 0x0b, 0x02), 22},  // names a label colour: picColor
        {"paper.style", RGB(0x8c, 0x86, 0x78), RGB(0x22, 0x22, 0x22), 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host::setStyle(std::string(SOURCE_DIR) + "/host/styles/" + c.file);
        beginResizing();
        Blit blank = paintOf("");
        Blit written = paintOf("Styled");
        ASSERT_EQ(written.bitmapHeight, c.height);
        for (int y : {0, c.height - 1}) {
            // The top and bottom rows at the left edge, the middle and the right edge must all be
            // the border colour.
            for (int x : {0, 50, 99}) EXPECT_EQ(written.at(x, y), c.border) << x << "," << y;
        }
        Ink ink = inkBetween(blank, written);
        int closest = 255;
        for (const POINT& p : ink.points) closest = std::min(closest, channelGap(written.at(p.x, p.y), c.text));
        EXPECT_LE(closest, 8);
        // Ended inside the loop so the next case starts fresh with its own style.
        end();
    }
}

TEST_F(Style, TextRectangleIsTheClientAreaLessBevelAndBorderOnEverySide)
{
    struct Case {
        int bevelWidth, borderWidth, height;
    };
    // For example, {3, 2, 22}: 12 + 2 * (3 + 2) = 22, and {0, 0, 12} has no inset at all.
    const Case cases[] = {{1, 1, 16}, {0, 0, 12}, {3, 2, 22}, {0, 4, 20}, {5, 0, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bevelWidth) + " bevel, " + std::to_string(c.borderWidth) + " border");
        useStyle(style(c.bevelWidth, c.borderWidth));
        beginResizing();
        // The logs are cleared after start-up, so the last DrawText and MakeGradient records
        // belong to this paint.
        host::clearCalls();
        drawTextCalls.clear();
        paintOf("Centred");
        RECT window = windowRect();
        EXPECT_EQ(window.right - window.left, 100);
        EXPECT_EQ(window.bottom - window.top, c.height) << "the natural height";

        ASSERT_FALSE(drawTextCalls.empty());
        const DrawTextRecord& draw = drawTextCalls.back();
        EXPECT_EQ(draw.text, "Centred");
        EXPECT_EQ(draw.format, FITTING_FORMAT);
        int inset = c.bevelWidth + c.borderWidth;
        // Bevel 3 and border 2 give an inset of 5, so the rectangle is 5,5,95,17.
        EXPECT_EQ(rectText(draw.rect), rectText({inset, inset, 100 - inset, c.height - inset}));

        std::vector<std::string> gradient = lastGradientArgs();
        // Argument 1 is the rectangle, 8 the bevel width and 10 the border width.
        EXPECT_EQ(gradient[1], rectText({0, 0, 100, c.height})) << "the whole client area gets the gradient";
        EXPECT_EQ(gradient[8], std::to_string(c.bevelWidth));
        EXPECT_EQ(gradient[10], std::to_string(c.borderWidth));
        end();
    }
}

TEST_F(Style, EachPaintMakesItsFontFromTheStyleFaceAtTheFixedHeight)
{
    useStyle("toolbar.font: Courier New\n");
    ASSERT_EQ(begin(), 0);
    // Cleared after begin() so fonts made during start-up are not counted.
    fonts.clear();
    paintOf("one");
    paintOf("two");
    // Two paints give two fonts, so the font is made again on each paint rather than kept.
    ASSERT_EQ(fonts.size(), 2u) << "one font per paint";
    const FontRecord& f = fonts.back();
    EXPECT_EQ(f.face, "Courier New");
    EXPECT_EQ(f.height, 12);
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.escapement, 0);
    EXPECT_EQ(f.orientation, 0);
    EXPECT_EQ(f.weight, 400);
    EXPECT_EQ(f.italic | f.underline | f.strikeOut, 0u);
    EXPECT_EQ(f.charSet, 1u);
    EXPECT_EQ(f.outPrecision | f.clipPrecision | f.quality | f.pitchAndFamily, 0u);
}

TEST_F(Style, StyleKeysAndTheirDefaults)
{
    // TEXT writes the case's style text; MISSING points the host at a file that does not exist;
    // DIRECTORY points it at the plug-in's folder.
    enum Source { TEXT, MISSING, DIRECTORY };
    struct Look {
        std::string face;
        COLORREF text, from, to, border;
        const char* item;  // the "toolbar:" text ParseItem is given
        int bevelWidth, borderWidth;
    };
    // What the plug-in falls back to when a key, or the whole file, is absent.
    const Look defaults = {"Tahoma", RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0),
                           "Flat Gradient Vertical", 1, 1};
    struct Case {
        const char* name;
        Source source;
        const char* text;
        Look look;
    };
    const char* const everyKey =
        "toolbar: Raised Gradient Horizontal Bevel2 Interlaced\n"
        "toolbar.color: #010203\n"
        "toolbar.colorTo: #040506\n"
        "borderColor: #070809\n"
        "bevelWidth: 3\n"
        "borderWidth: 2\n"
        "toolbar.font: Verdana\n"
        "*font: Courier New\n"
        "toolbar.textColor: #0A0B0C\n"
        "toolbar.button.picColor: #0D0E0F\n";
    // toolbar.font is chosen over *font, and toolbar.textColor is used because the style names no
    // label colour.
    Look everyKeyLook = {"Verdana", RGB(10, 11, 12), RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9),
                         "Raised Gradient Horizontal Bevel2 Interlaced", 3, 2};
    auto withFace = [&](const char* face) {
        Look look = defaults;
        look.face = face;
        return look;
    };
    auto withText = [&](COLORREF text) {
        Look look = defaults;
        look.text = text;
        return look;
    };
    const Case cases[] = {
        {"every key set", TEXT, everyKey, everyKeyLook},
        {"no toolbar.font: the *font face", TEXT, "*font: Courier New\n", withFace("Courier New")},
        {"empty toolbar.font: the *font face", TEXT, "toolbar.font:\n*font: Courier New\n", withFace("Courier New")},
        {"toolbar.font wins over *font", TEXT, "*font: Courier New\ntoolbar.font: Verdana\n", withFace("Verdana")},
        {"neither face: Tahoma", TEXT, "toolbar.color: #000000\n", defaults},
        {"no label colour: toolbar.textColor", TEXT,
         "toolbar.textColor: #112233\ntoolbar.button.picColor: #445566\n", withText(RGB(0x11, 0x22, 0x33))},
        {"a label colour: picColor, never the label colour itself", TEXT,
         "toolbar.label.textColor: #778899\ntoolbar.textColor: #112233\ntoolbar.button.picColor: #445566\n",
         withText(RGB(0x44, 0x55, 0x66))},
        {"a label colour without picColor: white", TEXT,
         "toolbar.label.textColor: #778899\ntoolbar.textColor: #112233\n", defaults},
        {"a label colour of the marker text counts as absent", TEXT,
         "toolbar.label.textColor: doesntexist\ntoolbar.textColor: #112233\ntoolbar.button.picColor: #445566\n",
         withText(RGB(0x11, 0x22, 0x33))},
        {"empty style file", TEXT, "", defaults},
        {"missing style file", MISSING, nullptr, defaults},
        {"style path names a directory", DIRECTORY, nullptr, defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.source == TEXT) useStyle(c.text);
        if (c.source == MISSING) host::setStyle(hostDir + "absent.style");
        if (c.source == DIRECTORY) host::setStyle(pluginDir);
        host::clearCalls();
        // With the log cleared just before start, exactly one ParseItem call is expected from that
        // start.
        beginResizing();
        fonts.clear();
        textColors.clear();
        paintOf("Look");

        ASSERT_FALSE(fonts.empty());
        EXPECT_EQ(fonts.back().face, c.look.face);
        ASSERT_FALSE(textColors.empty());
        EXPECT_EQ(textColors.back(), c.look.text);

        auto parsed = host::callsNamed("ParseItem");
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed[0].args[0], c.look.item);
        // The plug-in hands MakeGradient the record's fields at offsets 8, 13, 0 and 4.
        host::StyleRecord record;
        // The expected gradient, interlace and bevel values come from the host's own parser given
        // the same item text.
        host::parseItem(c.look.item, record);
        std::vector<std::string> gradient = lastGradientArgs();
        EXPECT_EQ(gradient[2], std::to_string(record.gradient));
        EXPECT_EQ(gradient[3], colorNumber(c.look.from));
        EXPECT_EQ(gradient[4], colorNumber(c.look.to));
        EXPECT_EQ(gradient[5], record.interlaced ? "true" : "false");
        EXPECT_EQ(gradient[6], std::to_string(record.bevel));
        EXPECT_EQ(gradient[7], std::to_string(record.bevelPosition));
        EXPECT_EQ(gradient[8], std::to_string(c.look.bevelWidth));
        EXPECT_EQ(gradient[9], colorNumber(c.look.border));
        EXPECT_EQ(gradient[10], std::to_string(c.look.borderWidth));
        RECT r = windowRect();
        // For example, every key set gives 12 + 2 * (3 + 2) = 22, and the defaults give 16.
        EXPECT_EQ(r.bottom - r.top, 12 + 2 * (c.look.bevelWidth + c.look.borderWidth));
        end();
    }
}

TEST_F(Style, AStyleChangeRestylesTheWholeWindowAtOnceAtItsNewNaturalHeight)
{
    useStyle(style(1, 1));
    beginResizing();
    const std::string longLabel(60, 'x');
    paintOf(longLabel.c_str());
    RECT r = windowRect();
    // Sixty characters widen the auto-resizing window to 300; its height is 12 + 2 * (1 + 1).
    ASSERT_EQ(r.right - r.left, 300);
    ASSERT_EQ(r.bottom - r.top, 16);

    std::string restyled = hostDir + "restyled.style";
    writeFile(restyled, "toolbar.color: #123456\nbevelWidth: 2\nborderWidth: 2\n");
    host::clearCalls();
    drawTextCalls.clear();
    blits.clear();
    host::changeStyle(restyled);
    // Exactly one paint must be pending after the change.
    EXPECT_EQ(paintPending(), 1) << "the style change repaints";
    r = windowRect();
    EXPECT_EQ(r.right - r.left, 300);
    // Bevel 2 and border 2 give 12 + 2 * 4 = 20 without waiting for another label.
    EXPECT_EQ(r.bottom - r.top, 20) << "the new style's natural height at once";
    std::vector<std::string> gradient = lastGradientArgs();
    EXPECT_EQ(gradient[3], colorNumber(RGB(0x12, 0x34, 0x56)));
    EXPECT_EQ(gradient[1], rectText({0, 0, 300, 20}));
    // An inset of 4 on each side of 300 by 20 gives 4,4,296,16.
    EXPECT_EQ(rectText(drawTextCalls.back().rect), rectText({4, 4, 296, 16}));
    // The whole window shows the new style.
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].width, 300);
    EXPECT_EQ(blits[0].height, 20);
    ASSERT_EQ(blits[0].bitmapWidth, 300);
    ASSERT_EQ(blits[0].bitmapHeight, 20);
    // Reads back what the window shows and compares it pixel for pixel with the single copy. Any
    // difference counts as stale, and the first stale column is reported.
    HDC dc = GetDC(window());
    Picture shown = pictureOf(dc, 300, 20);
    ReleaseDC(window(), dc);
    ASSERT_EQ(shown.pixels.size(), 300u * 20u);
    int stale = 0, firstStaleX = -1;
    for (int py = 0; py < 20; ++py) {
        for (int px = 0; px < 300; ++px) {
            uint32_t pixel = shown.pixels[static_cast<size_t>(py) * 300 + px];
            if (RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF) == blits[0].at(px, py)) continue;
            if (stale++ == 0) firstStaleX = px;
        }
    }
    EXPECT_EQ(stale, 0) << "pixels of the old style left, the first at x = " << firstStaleX;

    // Width follows the label again, 100 for a short one and 300 for the long one, while the
    // height stays at the new style's 20.
    paintOf("short");
    r = windowRect();
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 20);
    paintOf(longLabel.c_str());
    r = windowRect();
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 20);
}

TEST_F(Style, AStyleChangeDeletesTheLastBuiltMenuOnce)
{
    ASSERT_EQ(begin(), 0);
    // A right-button release makes the plug-in build its menu.
    SendMessageA(window(), WM_RBUTTONUP, 0, 0);
    int built = host::liveMenus();
    ASSERT_GT(built, 0);

    host::clearCalls();
    host::changeStyle(styleFile);
    EXPECT_EQ(host::liveMenus(), 0);
    EXPECT_EQ(host::callsNamed("DelMenu").size(), 1u);
    // A second change with no menu built since must call DelMenu no more times.
    host::changeStyle(styleFile);
    EXPECT_EQ(host::callsNamed("DelMenu").size(), 1u) << "nothing left to delete";

    SendMessageA(window(), WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(host::liveMenus(), built) << "the next right click builds a new menu";
    end();
    EXPECT_EQ(host::liveMenus(), 0);
}

// As a mnemonic prefix an ampersand would vanish and underline the next letter, and "&&" would
// draw one ampersand.
TEST_F(Style, AmpersandsAreDrawnAsTheyAre)
{
    useStyle(style(1, 1));
    beginResizing();
    Blit blank = paintOf("");
    struct Case {
        const char* text;
        const char* without;  // the text less one ampersand
    };
    // Each case pairs a text with the same text less one ampersand. A prefix reading would draw
    // the "less" text plus an underline.
    const Case cases[] = {{"AT&T", "ATT"}, {"&&", "&"}, {"Q&A", "QA"}, {"W&&W", "W&W"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ink with = inkBetween(blank, paintOf(c.text));
        EXPECT_EQ(drawTextCalls.back().text, c.text);
        Ink less = inkBetween(blank, paintOf(c.without));
        ASSERT_FALSE(with.points.empty());
        ASSERT_FALSE(less.points.empty());
        // The text with the ampersand must be at least 4 pixels wider.
        EXPECT_GE(with.right - with.left, less.right - less.left + 4) << "one ampersand wider";
        // An underline would push the ink's bottom more than 1 row below the other's.
        EXPECT_LE(with.bottom, less.bottom + 1) << "no underline";
    }
}

TEST_F(Style, TitlesInOtherScriptsAreDrawnWithTheirOwnGlyphs)
{
    useStyle(style(1, 1));
    beginResizing();
    ForegroundWindow app(L"Start");
    Blit blank = paintOf("");
    Blit latin = paintOf("PEA");
    Blit marks = paintOf("???");
    ASSERT_FALSE(inkBetween(blank, latin).points.empty());
    // Latin letters and question marks must look different, or the comparisons below would prove
    // nothing.
    ASSERT_FALSE(latin.pixels == marks.pixels);

    // Greek and Cyrillic capitals that look like Latin ones leave the Latin letters' ink.
    for (const wchar_t* title : {L"ΡΕΑ", L"РЕА"}) {
        Blit shown = paintOfTitle(app, title);
        EXPECT_TRUE(shown.pixels == latin.pixels) << "drawn as question marks: " << (shown.pixels == marks.pixels);
    }
    // Characters no font here has are drawn as the font's empty box, never as the code page's '?'
    // in place of each of their code units.
    for (const wchar_t* title : {L"東京", L"😀"}) {
        Blit shown = paintOfTitle(app, title);
        // wcslen counts UTF-16 code units, so the emoji, a surrogate pair, gives two '?', as does
        // the two-character place name.
        Blit narrowed = paintOf(std::string(wcslen(title), '?').c_str());
        Ink ink = inkBetween(blank, shown);
        EXPECT_FALSE(ink.points.empty());
        EXPECT_FALSE(shown.pixels == narrowed.pixels);
    }
}

TEST_F(Style, PaintsAndStyleChangesReleaseEveryGdiObject)
{
    std::string other = hostDir + "other.style";
    writeFile(other, style(2, 3, "toolbar.font: Courier New\n"));
    useStyle(style(1, 1));
    beginResizing();
    host::sendSetLabel("Balance");
    paintPending();

    bitBlt_.reset();  // keeping 11,000 captures would only cost time and memory
    HANDLE process = GetCurrentProcess();
    // GetGuiResources returns 0 when it fails, hence the check at the end for a nonzero first
    // count.
    DWORD before = GetGuiResources(process, GR_GDIOBJECTS);
    long paints = 0;
    {
        GdiTracking tracking(module);
        ASSERT_TRUE(tracking.active());
        HWND w = window();
        // 10,000 plain repaints, then 1,000 style changes alternating between two styles, each
        // followed by its repaint.
        for (int i = 0; i < 10000; ++i) {
            InvalidateRect(w, nullptr, FALSE);
            UpdateWindow(w);
            ++paints;
        }
        for (int i = 0; i < 1000; ++i) {
            host::changeStyle(i % 2 == 0 ? other : styleFile);
            UpdateWindow(w);
            ++paints;
        }
        const GdiLedger& l = tracking.ledger();
        EXPECT_EQ(l.fontsCreated, paints);
        // With 11,000 paints, 33,000 objects and 11,000 fonts.
        EXPECT_EQ(l.created, 3 * paints) << "a DC, a bitmap and a font per paint";
        EXPECT_EQ(l.deleted, l.created);
        EXPECT_TRUE(l.live.empty());
        // The message, and so front(), is evaluated only when the expectation fails, which is when
        // faults is non-empty.
        EXPECT_TRUE(l.faults.empty()) << l.faults.size() << " faults, first: " << l.faults.front();
    }
    host::clearCalls();
    drawTextCalls.clear();
    DWORD after = GetGuiResources(process, GR_GDIOBJECTS);
    // The process-wide count is compared only when the first reading succeeded.
    if (before != 0) {
        EXPECT_EQ(after, before) << "the process's GDI object count";
    }
}

TEST_F(Style, OverlongStyleTextsAreCutToTheirBuffers)
{
    // 300 characters, longer than the 255 the face is cut to.
    const std::string face300(300, 'F');
    struct Case {
        const char* name;
        std::string style;
    };
    const Case cases[] = {
        {"toolbar.font", "toolbar.font: " + face300 + "\n"},
        {"*font", "*font: " + face300 + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStyle(c.style);
        ASSERT_EQ(begin(), 0);
        fonts.clear();
        // The plug-in still starts and shows its first label with the over-long face.
        EXPECT_EQ(shownLabel(), "statsinit");
        ASSERT_FALSE(fonts.empty());
        EXPECT_EQ(fonts.back().face, face300.substr(0, 255));
        end();
    }

    useStyle("toolbar: Raised Gradient Horizontal " + std::string(5000, 'x') + "\n");
    host::clearCalls();
    ASSERT_EQ(begin(), 0);
    EXPECT_EQ(shownLabel(), "statsinit");
    auto parsed = host::callsNamed("ParseItem");
    ASSERT_EQ(parsed.size(), 1u);
    // The 5000-character item reaches ParseItem cut to 4095 characters.
    EXPECT_EQ(parsed[0].args[0].size(), 4095u);
    std::vector<std::string> gradient = lastGradientArgs();
    // The words at the start of the cut text still set horizontal gradient and raised bevel.
    EXPECT_EQ(gradient[2], std::to_string(host::GRADIENT_HORIZONTAL)) << "the start of the text still counts";
    EXPECT_EQ(gradient[6], std::to_string(host::BEVEL_RAISED));
    end();
}

TEST_F(Style, AnOverlongStylePathIsCutAndReadsAsMissing)
{
    // The path runs past 300 characters. It is cut to 259, so no such file exists and every
    // default applies: Tahoma, white text and height 16.
    std::string path = hostDir + std::string(300, 's') + ".style";
    host::setStyle(path);
    host::clearCalls();
    beginResizing();
    fonts.clear();
    textColors.clear();
    paintOf("Long path");

    auto reads = host::callsNamed("ReadColor");
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].args[0], path.substr(0, 259));
    ASSERT_FALSE(fonts.empty());
    EXPECT_EQ(fonts.back().face, "Tahoma");
    EXPECT_EQ(textColors.back(), RGB(255, 255, 255));
    RECT r = windowRect();
    EXPECT_EQ(r.bottom - r.top, 16);
}

TEST_F(Style, ExtremeBevelAndBorderWidthsNeitherCrashNorLeak)
{
    struct Case {
        int bevelWidth, borderWidth;
    };
    // Sums and doublings of these widths leave the int range, and the negative ones make the inset
    // negative.
    const Case cases[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {100000, 100000},
                          {-3, -3}, {-100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bevelWidth) + " bevel, " + std::to_string(c.borderWidth) + " border");
        useStyle(style(c.bevelWidth, c.borderWidth));
        // Built before begin() so the objects made at start-up, at the extreme paint and at the
        // restyle are all tracked until end().
        GdiTracking tracking(module);
        ASSERT_TRUE(tracking.active());
        beginResizing();
        paintOf("Extreme");
        // Switches back to the fixture's own style, so the extreme look is also left through a
        // style change.
        host::changeStyle(styleFile);
        UpdateWindow(window());
        end();
        EXPECT_TRUE(tracking.ledger().live.empty());
        // front() runs only when the expectation fails, that is when there is a fault to show.
        EXPECT_TRUE(tracking.ledger().faults.empty()) << tracking.ledger().faults.front();
    }
}
