// Titles in every script through the real DLL: read and drawn as Unicode on an NT-family system,
// cut on a whole character, sized by the cells their characters take, compared with sent 8-bit
// texts in the same characters; the 8-bit path where the system reports itself as not NT.
#include <algorithm>

#include "iat_patch.h"
#include "plugin_fixture.h"

namespace {

// Auto-resize is on, so every case can check the window's width against the cells of the label it
// shows.
const char* const AUTO_RESIZE_SETTINGS =
    "vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: true\nvistrel.timerInterval: 2\n";

// Set only by the two replacements below and reset by the test just before the plug-in starts, so
// they count the plug-in's own title reads through each of its imports.
int narrowTitleReads = 0, wideTitleReads = 0;

// Put over the plug-in's GetWindowTextA import: it counts the read and then forwards it unchanged,
// so the plug-in still gets the real title.
int WINAPI countGetWindowTextA(HWND window, LPSTR text, int size)
{
    ++narrowTitleReads;
    return GetWindowTextA(window, text, size);
}

int WINAPI countGetWindowTextW(HWND window, LPWSTR text, int size)
{
    ++wideTitleReads;
    return GetWindowTextW(window, text, size);
}

}  // namespace

class Titles : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        // Return here if the base setup failed, so the check below never runs on a fixture that
        // was not set up.
        if (HasFatalFailure()) return;
        // The expected bytes, question marks and conversions in every case assume code page 1252,
        // so on another code page the test stops here instead of failing case by case.
        ASSERT_EQ(GetACP(), 1252u) << "the cases are chosen for the Western code page";
    }
};

// A character whose East Asian Width is W or F takes two cells of 5 pixels, any other one; the window
// is at least 100 pixels wide.
TEST_F(Titles, TitlesInEveryScriptAreDrawnWholeAndSizedByTheCellsTheyTake)
{
    writeSettings(AUTO_RESIZE_SETTINGS);
    ASSERT_EQ(begin(), 0);
    // The label shown at startup already goes through the wide path.
    DrawTextRecord first = shownDraw();
    EXPECT_TRUE(first.unicode);
    EXPECT_EQ(first.wide, L"statsinit");

    ForegroundWindow app(L"Start");
    const struct {
        const char* name;
        std::wstring title;
        int width;
    } cases[] = {
        {"Cyrillic", L"Привет, мир", 100},
        {"30 Cyrillic, one cell each", L"Привет, мир! Как дела сегодня?", 150},
        {"33 Greek, one cell each", L"Καλημέρα κόσμε, τι κάνεις σήμερα;", 165},
        {"CJK", L"東京 日本語", 100},
        {"12 CJK ideographs, 24 cells", L"東京都庁舎展望室天気予報", 120},
        {"25 CJK ideographs", repeated(L"東", 25), 250},
        {"Hangul syllables and spaces, 28 cells", L"안녕하세요 여러분 반갑습니다", 140},
        {"Hiragana and ideographic punctuation, 22 cells", L"こんにちは、みなさん。", 110},
        {"fullwidth Latin and ideographic space, 30 cells", L"ＦＵＬＬＷＩＤＴＨ　Ｌａｔｉｎ", 150},
        {"25 halfwidth Katakana and spaces, one cell each", L"ﾊﾝｶｸ ｶﾀｶﾅ ﾃﾞ ｶｲﾀ ﾀｲﾄﾙ ﾃﾞｽ", 125},
        {"emoji, surrogate pairs", L"Smile 😀 party 🎉", 100},
        {"emoji in pairs and in one unit take two cells, a smiley of one cell", L"Party 🎉🚀😀 done ✅⭐ and ☺ stays narrow",
         205},
        {"24 emoji between letters", repeated(L"😀a", 24), 360},
        {"all at once", L"Привет — 東京 😀", 100},
        {"ampersands", L"Save & Exit && Ωmega", 100},
        {"ampersands among Latin, CJK, an emoji and Greek, 36 cells", L"Save && Exit — 保存して終了 😀 Ωmega", 180},
        {"40 Cyrillic letters", repeated(L"Жж", 20), 200},
        {"exactly 20 cells", L"東京都の天気予報です", 100},
        {"21 cells", L"東京都の天気予報です!", 105},
    };
    // Each case sets a new title, and one tick reads it and asks for one repaint; the width is 5
    // pixels a cell and at least 100. For example, 30 Cyrillic letters give 150, 24 pairs of an
    // emoji and a letter give 72 cells and 360, 20 cells give exactly 100, and 21 give 105.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.setTitle(c.title.c_str());
        tick();
        EXPECT_EQ(paintPending(), 1);
        DrawTextRecord shown = shownDraw();
        EXPECT_TRUE(shown.unicode);
        EXPECT_TRUE(showsLabel(shown, window(), c.title));
        EXPECT_EQ(windowWidth(window()), c.width);
        // A second tick with the title unchanged must not repaint.
        tick();
        EXPECT_EQ(paintPending(), 0) << "the same title again is no change";
    }
}

TEST_F(Titles, ALongTitleIsCutAtTheLastWholeCharacter)
{
    writeSettings(AUTO_RESIZE_SETTINGS);
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app(L"Start");
    const std::wstring pair = L"😀";
    // The label keeps at most 4095 UTF-16 units and never splits a surrogate pair. With 4094 'a'
    // the pair would fill units 4095 and 4096, so it is dropped and the width is 5 × 4094. With
    // 4093 'c' the pair ends at unit 4095 and is kept, giving 4093 + 2 cells and 5 × 4095. 4095
    // ideographs are 8190 cells or 40950 pixels, which is held to 32767.
    const struct {
        const char* name;
        std::wstring title;
        std::wstring shown;
        int width;
    } cases[] = {
        {"a pair across the cut", std::wstring(4094, L'a') + pair + std::wstring(904, L'b'), std::wstring(4094, L'a'),
         5 * 4094},
        {"a pair ending at the cut, an emoji of two cells", std::wstring(4093, L'c') + pair + std::wstring(905, L'd'),
         std::wstring(4093, L'c') + pair, 5 * 4095},
        {"5,000 letters", std::wstring(5000, L'e'), std::wstring(4095, L'e'), 5 * 4095},
        {"5,000 CJK ideographs: 8,190 cells, more than the widest window", repeated(L"東", 5000),
         repeated(L"東", 4095), 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every title is 5000 units long, past the cut in each case.
        ASSERT_EQ(c.title.size(), 5000u);
        app.setTitle(c.title.c_str());
        tick();
        DrawTextRecord shown = shownDraw();
        EXPECT_TRUE(shown.unicode);
        EXPECT_TRUE(showsLabel(shown, window(), c.shown));
        EXPECT_EQ(windowWidth(window()), c.width);
        // The title writes nothing; the next write, here a move, records the window's width.
        RECT r = windowRect();
        // A 10-pixel move changes the place, so the plug-in writes the file and the width recorded
        // with it can be read back.
        SetWindowPos(window(), nullptr, r.left + 10, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(settingsValues(settingsText())["vistrel.width:"], std::to_string(c.width))
            << "the settings file records the window's width";
        tick();
        EXPECT_EQ(paintPending(), 0) << "the title, cut again the same way, equals the label";
    }
}

TEST_F(Titles, SentTextsAreReadInTheAnsiCodePage)
{
    writeSettings(AUTO_RESIZE_SETTINGS);
    ASSERT_EQ(begin(), 0);
    std::string highBytes;
    // The 128 bytes from 0x80 to 0xFF, one of each.
    for (int b = 0x80; b <= 0xFF; ++b) highBytes += static_cast<char>(b);
    const struct {
        const char* name;
        std::string sent;
        std::wstring shown;
    } cases[] = {
        {"Western letters and signs", "Caf\xE9 \x80 \x93Men\xFC\x94 \x9C \xFF", L"Café € “Menü” œ ÿ"},
        {"ampersands", "&Save && exit", L"&Save && exit"},
        {"10,000 bytes", std::string(10000, '\xE9'), std::wstring(4095, L'é')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::sendSetLabel(c.sent.c_str());
        DrawTextRecord shown = shownDraw();
        EXPECT_TRUE(shown.unicode);
        EXPECT_TRUE(showsLabel(shown, window(), c.shown));
        // The width is 5 pixels a character and at least 100: "&Save && exit" has 13 characters,
        // 65 pixels, so it gets 100, and 4095 é give 20475. Ampersands count as characters like
        // any other.
        EXPECT_EQ(windowWidth(window()), std::max<int>(100, 5 * static_cast<int>(c.shown.size())));
    }

    // Every byte from 0x80 to 0xFF is one character of the code page, and reads back as itself.
    host::sendSetLabel(highBytes.c_str());
    DrawTextRecord shown = shownDraw();
    EXPECT_TRUE(shown.unicode);
    std::wstring expected(128, L'\0');
    for (int b = 0x80; b <= 0xFF; ++b) {
        char byte = static_cast<char>(b);
        // Each byte is converted alone through the system's ANSI code page and must give exactly
        // one UTF-16 unit.
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &byte, 1, &expected[b - 0x80], 1), 1);
    }
    // No byte became a question mark, so the match below cannot come from replacement marks on
    // both sides.
    EXPECT_EQ(expected.find(L'?'), std::wstring::npos);
    EXPECT_TRUE(showsLabel(shown, window(), expected));
    // 128 characters × 5 = 640.
    EXPECT_EQ(windowWidth(window()), 640);

    // The plug-in's own status messages are drawn through the wide path as well.
    host::broadcast("@VistrelInternal SaveSettings");
    shown = shownDraw();
    EXPECT_TRUE(shown.unicode);
    EXPECT_TRUE(shown.wide == L"RC Saved!");
    host::broadcast("@VistrelInternal ReadSettings");
    shown = shownDraw();
    EXPECT_TRUE(shown.unicode);
    EXPECT_TRUE(shown.wide == L"RC Reloaded!");
}

TEST_F(Titles, ASentTextAndATitleThatReadTheSameAreTheSameLabel)
{
    // Auto-resize is off here; only the label and its repaints are checked.
    writeSettings("vistrel.timerInterval: 2\n");
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app(L"Start");
    const struct {
        const char* name;
        std::wstring title;
        std::string sent;
        bool same;
    } cases[] = {
        {"Western", L"Café — Menü", "Caf\xE9 \x97 Men\xFC", true},
        {"Cyrillic against question marks", L"Привет", "??????", false},
        {"emoji against two question marks", L"😀", "??", false},
        {"Greek against its Latin look-alike", L"Ωmega", "Omega", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.setTitle(c.title.c_str());
        tick();
        // The sent text replaces the title's label, so one repaint is pending.
        host::sendSetLabel(c.sent.c_str());
        EXPECT_EQ(paintPending(), 1);
        tick(2);
        EXPECT_EQ(paintPending(), 0) << "the sent text stays two ticks";
        tick();
        EXPECT_EQ(paintPending(), c.same ? 0 : 1);
        DrawTextRecord shown = shownDraw();
        EXPECT_TRUE(shown.unicode);
        EXPECT_TRUE(shown.wide == c.title) << shown.text;
    }
}

TEST_F(Titles, OnASystemThatIsNotNtTheEightBitPathStays)
{
    // The DLL is told the platform is VER_PLATFORM_WIN32_WINDOWS, so it should keep to the 8-bit
    // reads and draws.
    ReportedSystem version(module, VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    ImportPatch narrow(module, "USER32.dll", "GetWindowTextA", reinterpret_cast<void*>(countGetWindowTextA));
    ImportPatch wide(module, "USER32.dll", "GetWindowTextW", reinterpret_cast<void*>(countGetWindowTextW));
    ASSERT_TRUE(version.active() && narrow.active() && wide.active());
    // Reset after the patches are in and before the plug-in starts, so the counts cover only the
    // plug-in.
    narrowTitleReads = wideTitleReads = 0;
    writeSettings(AUTO_RESIZE_SETTINGS);
    ASSERT_EQ(begin(), 0);
    EXPECT_EQ(shownLabel(), "statsinit");

    ForegroundWindow app(L"Привет, мир 😀");
    tick();
    std::string highBytes;
    for (int b = 0x80; b <= 0xFF; ++b) highBytes += static_cast<char>(b);
    const struct {
        const char* name;
        std::string sent;
        std::string shown;
    } sent[] = {
        {"bytes 0x80 to 0xFF", highBytes, highBytes},
        {"10,000 bytes", std::string(10000, '\xE9'), std::string(4095, '\xE9')},
    };
    DrawTextRecord title = shownDraw();
    EXPECT_EQ(title.text.substr(0, 12), "??????, ??? ") << "the system's 8-bit copy of the title";
    EXPECT_GT(narrowTitleReads, 0);
    for (const auto& c : sent) {
        SCOPED_TRACE(c.name);
        host::sendSetLabel(c.sent.c_str());
        DrawTextRecord shown = shownDraw();
        EXPECT_FALSE(shown.unicode);
        std::wstring expected(c.shown.size(), L'\0');
        // The buffer is cut to the converted length; in 1252 each byte is one character, so the
        // length stays the same.
        expected.resize(MultiByteToWideChar(CP_ACP, 0, c.shown.data(), static_cast<int>(c.shown.size()), &expected[0],
                                            static_cast<int>(expected.size())));
        EXPECT_TRUE(showsLabel(shown, window(), expected));
        // 128 bytes give 640 and 4095 bytes give 20475, both above the 100 minimum.
        EXPECT_EQ(windowWidth(window()), 5 * static_cast<int>(c.shown.size()));
    }
    EXPECT_EQ(wideTitleReads, 0);
    // Every draw since the start, "statsinit" included, went through the 8-bit path.
    for (const DrawTextRecord& drawn : drawTextCalls) EXPECT_FALSE(drawn.unicode);
}
