// Long labels through the real DLL: the optional width limit, the cut label's start and dots on
// whole characters, the tooltip with the whole label, and sent texts cut on a whole character of a
// double-byte code page.
#include <algorithm>

#include "iat_patch.h"
#include "plugin_fixture.h"
#include "real_input.h"

namespace {

std::string limitLine(int limit)
{
    return "vistrel.maxWidth: " + std::to_string(limit) + "\n";
}

// A double-byte code page in place of the Western one Wine runs with: bytes 0x81-0x9F and
// 0xE0-0xFC lead a character of two bytes, which reads as its second byte; a lead byte with no
// second one reads as the code page's default character.
const wchar_t DEFAULT_CHARACTER = 0x30FB;

BOOL WINAPI doubleByteLead(BYTE b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

int WINAPI doubleByteToWide(UINT, DWORD, LPCSTR text, int bytes, LPWSTR wide, int room)
{
    if (bytes < 0) bytes = static_cast<int>(strlen(text)) + 1;
    int units = 0;
    for (int i = 0; i < bytes; ++i) {
        wchar_t c = static_cast<unsigned char>(text[i]);
        if (doubleByteLead(static_cast<BYTE>(text[i]))) {
            c = i + 1 < bytes ? static_cast<unsigned char>(text[i + 1]) : DEFAULT_CHARACTER;
            ++i;
        }
        if (room > 0) {
            if (units >= room) return 0;
            wide[units] = c;
        }
        ++units;
    }
    return units;
}

// A pair of bytes "\x82i" is one character of the double-byte code page.
std::string doubleBytes(int characters)
{
    std::string text;
    for (int i = 0; i < characters; ++i) text += "\x82i";
    return text;
}

bool isHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// The plug-in's tooltip, shown.
bool tipShown(HWND window)
{
    HWND tip = tipOf(window);
    return tip != nullptr && IsWindowVisible(tip);
}

}  // namespace

class LongLabels : public PluginFixture {};

TEST_F(LongLabels, TheWidthFollowsTheTextUpToTheLimitWhenAutoResizeIsOn)
{
    const std::wstring latin = std::wstring(100, L'x');   // 100 cells: 500 pixels
    const std::wstring cjk = repeated(L"東", 60);          // 120 cells: 600 pixels
    const struct {
        const char* name;
        std::string key;
        bool autoResize;
        int latinWidth, cjkWidth;
    } cases[] = {
        {"no key", "", true, 500, 600},
        {"0 is no limit", limitLine(0), true, 500, 600},
        {"a negative limit is none", limitLine(-5), true, 500, 600},
        {"below the least width: 100", limitLine(50), true, 100, 100},
        {"300", limitLine(300), true, 300, 300},
        {"beyond the text: the text's width", limitLine(550), true, 500, 550},
        {"auto-resize off: the key does nothing", limitLine(300), false, 100, 100},
        {"auto-resize off, below the least width", limitLine(50), false, 100, 100},
    };
    ForegroundWindow app(L"Start");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(std::string("vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: ") +
                      (c.autoResize ? "true\n" : "false\n") + c.key);
        ASSERT_EQ(begin(), 0);
        app.setTitle(latin.c_str());
        tick();
        EXPECT_EQ(windowWidth(window()), c.latinWidth);
        EXPECT_TRUE(showsLabel(shownDraw(), window(), latin));
        app.setTitle(cjk.c_str());
        tick();
        EXPECT_EQ(windowWidth(window()), c.cjkWidth);
        EXPECT_TRUE(showsLabel(shownDraw(), window(), cjk));
        app.setTitle(L"Short");
        tick();
        EXPECT_EQ(windowWidth(window()), 100);
        end();
    }
}

TEST_F(LongLabels, ReadSettingsAndAnEditTakenByItselfChangeTheLimit)
{
    const std::string base = "vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: true\n"
                             "vistrel.timerInterval: 1\n";
    writeSettings(base + limitLine(300));
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app(std::wstring(100, L'x').c_str());
    tick();
    ASSERT_EQ(windowWidth(window()), 300);

    // The plug-in's own rewrites keep no key it does not know: each step writes the key afresh.
    writeSettings(base + limitLine(200));
    host::broadcast("@VistrelInternal ReadSettings");
    tick(3);
    EXPECT_EQ(windowWidth(window()), 200) << "Read Settings";

    // Let the folder change of the plug-in's own writes pass, then edit the file as a user would.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 2600) {
        tick();
        pumpMessages();
        Sleep(20);
    }
    writeSettings(base + limitLine(400));
    start = GetTickCount();
    while (windowWidth(window()) != 400 && GetTickCount() - start < 6000) {
        tick();
        pumpMessages();
        Sleep(20);
    }
    EXPECT_EQ(windowWidth(window()), 400) << "an edit taken by itself";
    writeSettings(base + limitLine(0));
    host::broadcast("@VistrelInternal ReadSettings");
    tick(3);
    EXPECT_EQ(windowWidth(window()), 500) << "no limit again";
}

TEST_F(LongLabels, InTheSlitTheLimitedWidthAsksForOneLayout)
{
    writeSettings("vistrel.inSlit: true\nvistrel.autoResize: true\n" + limitLine(200));
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    host::clearCalls();
    host::sendSetLabel(std::string(60, 'w').c_str());
    EXPECT_EQ(windowWidth(window()), 200);
    EXPECT_EQ(host::callsNamed("HM_SLITUPDATE").size(), 1u);

    host::clearCalls();
    host::sendSetLabel(std::string(80, 'v').c_str());
    EXPECT_EQ(windowWidth(window()), 200);
    EXPECT_TRUE(host::callsNamed("HM_SLITUPDATE").empty()) << "the width did not change";
}

// Several limits, so that the room before the dots ends at many places within the pairs.
TEST_F(LongLabels, TheDotsNeverFollowHalfASurrogatePairOrADoubleByteCharacter)
{
    const std::wstring title = L"x" + repeated(L"\U0001D400", 60);
    ForegroundWindow app(L"Start");
    for (int limit = 100; limit < 116; ++limit) {
        SCOPED_TRACE(limit);
        writeSettings("vistrel.autoResize: true\n" + limitLine(limit));
        ASSERT_EQ(begin(), 0);
        app.setTitle(title.c_str());
        tick();
        DrawTextRecord shown = shownDraw();
        EXPECT_TRUE(showsLabel(shown, window(), title));
        ASSERT_GE(shown.wide.size(), 4u);
        EXPECT_FALSE(isHighSurrogate(shown.wide[shown.wide.size() - 4])) << "the start ends on a whole character";
        end();
    }

    ReportedSystem version(module, VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    ImportPatch lead(module, "KERNEL32.dll", "IsDBCSLeadByte", reinterpret_cast<void*>(doubleByteLead));
    ASSERT_TRUE(version.active() && lead.active());
    const std::string sent = "x" + doubleBytes(60);
    for (int limit = 100; limit < 108; ++limit) {
        SCOPED_TRACE(limit);
        writeSettings("vistrel.autoResize: true\n" + limitLine(limit));
        ASSERT_EQ(begin(), 0);
        host::sendSetLabel(sent.c_str());
        DrawTextRecord shown = shownDraw();
        EXPECT_FALSE(shown.unicode);
        EXPECT_EQ(shown.format, CUT_FORMAT);
        ASSERT_GE(shown.text.size(), 4u);
        std::string start = shown.text.substr(0, shown.text.size() - 3);
        EXPECT_EQ(shown.text.substr(start.size()), "...");
        EXPECT_EQ(start, sent.substr(0, start.size()));
        EXPECT_EQ(start.size() % 2, 1u) << "the start ends on a whole character";
        end();
    }
}

TEST_F(LongLabels, ASentTextTooLongForTheBufferIsCutOnAWholeDoubleByteCharacter)
{
    ImportPatch lead(module, "KERNEL32.dll", "IsDBCSLeadByte", reinterpret_cast<void*>(doubleByteLead));
    ImportPatch convert(module, "KERNEL32.dll", "MultiByteToWideChar", reinterpret_cast<void*>(doubleByteToWide));
    // A build that never asks which bytes lead keeps the Western answer, and fails below.
    ASSERT_TRUE(convert.active());
    const std::string sent = doubleBytes(2500);   // 5,000 bytes: the 4,095 the buffer holds end in a lead byte
    const struct {
        const char* name;
        std::string prefix;
        size_t characters;
    } cases[] = {
        {"a lead byte at the cut", "", 2047},
        {"a whole character at the cut", "a", 2047},
    };
    writeSettings("vistrel.autoResize: true\n");
    ASSERT_EQ(begin(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::sendSetLabel((c.prefix + sent).c_str());
        DrawTextRecord shown = shownDraw();
        EXPECT_TRUE(shown.unicode);
        std::wstring expected = std::wstring(c.prefix.begin(), c.prefix.end()) + std::wstring(c.characters, L'i');
        EXPECT_TRUE(showsLabel(shown, window(), expected));
        EXPECT_EQ(shown.wide.find(DEFAULT_CHARACTER), std::wstring::npos);
        EXPECT_EQ(windowWidth(window()), 5 * static_cast<int>(expected.size()));
    }
    end();

    // The 8-bit path keeps the bytes themselves.
    ReportedSystem version(module, VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    ASSERT_TRUE(version.active());
    ASSERT_EQ(begin(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::sendSetLabel((c.prefix + sent).c_str());
        DrawTextRecord shown = shownDraw();
        EXPECT_FALSE(shown.unicode);
        EXPECT_EQ(shown.format, FITTING_FORMAT);
        EXPECT_EQ(shown.text, c.prefix + doubleBytes(static_cast<int>(c.characters)));
        EXPECT_EQ(windowWidth(window()), 5 * static_cast<int>(c.prefix.size() + 2 * c.characters));
    }
}

// With real pointer input over the window: the tooltip comes over a cut label only, follows it,
// goes when it fits, and neither takes the focus nor stands in the way of a right click or a
// Ctrl-drag.
TEST_F(LongLabels, TheTooltipShowsTheWholeLabelWhileItIsCut)
{
    const std::wstring first = L"Quarterly report & summary - final version for the board meeting.docx - Word";
    const std::wstring second = L"Budget 2027 & forecast - second draft with the comments of every department.xlsx";
    writeSettings("vistrel.position.x: 300\nvistrel.position.y: 200\nvistrel.autoResize: true\n"
                  "vistrel.alwaysOnTop: true\nvistrel.snapWindow: true\n" + limitLine(150));
    ForegroundWindow app(first.c_str());
    ASSERT_EQ(begin(), 0);
    tick();
    ASSERT_EQ(shownDraw().format, CUT_FORMAT);
    HWND user = app.handle();
    ASSERT_EQ(GetForegroundWindow(), user);

    RECT r = windowRect();
    POINT over = {r.left + 75, r.top + (r.bottom - r.top) / 2};
    ASSERT_TRUE(movePointerTo({over.x - 20, over.y}));
    ASSERT_TRUE(movePointerTo(over));
    EXPECT_TRUE(pumpUntil([&] { return tipShown(window()); }, 4000)) << "the tooltip over a cut label";
    EXPECT_TRUE(tipText(window()) == first);
    EXPECT_EQ(GetForegroundWindow(), user) << "the tooltip takes no focus";
    EXPECT_EQ(GetFocus(), user);

    app.setTitle(second.c_str());
    tick();
    EXPECT_TRUE(showsLabel(shownDraw(), window(), second)) << "the tooltip follows the label";

    app.setTitle(L"Inbox");
    tick();
    EXPECT_EQ(shownDraw().format, FITTING_FORMAT);
    EXPECT_TRUE(pumpUntil([&] { return !tipShown(window()); }, 1000)) << "the tooltip goes when the label fits";
    ASSERT_TRUE(movePointerTo({over.x + 20, over.y}));
    ASSERT_TRUE(movePointerTo(over));
    EXPECT_FALSE(pumpUntil([&] { return tipShown(window()); }, 1500)) << "no tooltip over a label that fits";

    // A right click brings the menu as ever.
    app.setTitle(first.c_str());
    tick();
    UpdateWindow(window());
    ASSERT_TRUE(movePointerTo({over.x - 20, over.y}));
    ASSERT_TRUE(movePointerTo(over));
    EXPECT_TRUE(pumpUntil([&] { return tipShown(window()); }, 4000));
    host::clearCalls();
    rightClickHere();
    EXPECT_TRUE(pumpUntil([] { return !host::lastShownMenu().menus.empty(); })) << "the menu was asked for";
    EXPECT_EQ(GetForegroundWindow(), user);

    // A Ctrl-drag moves the window, the tooltip out of its way; ending 4 pixels from the screen's
    // left edge, the window snaps onto it.
    app.activate();
    ASSERT_TRUE(movePointerTo({over.x - 20, over.y}));
    ASSERT_TRUE(movePointerTo(over));
    EXPECT_TRUE(pumpUntil([&] { return tipShown(window()); }, 4000));
    {
        HeldKey ctrl(VK_CONTROL);
        captureDragFromHere(over, {over.x - 296, over.y + 100});
    }
    r = windowRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 300);
    EXPECT_FALSE(tipShown(window()));
    EXPECT_EQ(GetForegroundWindow(), user);
    EXPECT_EQ(GetFocus(), user);
}
