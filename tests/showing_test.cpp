// What the window shows, through the real DLL: the slit with the host's plug-ins hidden and with
// translucency, toggles that reach the window at once, the notices of Save and Read Settings, a
// size another program gave the window, and the tooltip's width at a new scale.
#include "plugin_fixture.h"
#include "iat_patch.h"

#include <commctrl.h>

#include <algorithm>

#ifndef WM_DPICHANGED
// Defined here only when the included headers lack it, with the value Windows gives the message
// that reports a new scale.
#define WM_DPICHANGED 0x02E0
#endif

namespace {

// Reads a fresh list from the test host on each call, so the answer is where the window is at the
// moment of asking.
bool heldBySlit(HWND w)
{
    std::vector<HWND> held = host::slitWindows();
    return std::find(held.begin(), held.end(), w) != held.end();
}

// The check of a Window menu item after a right click: 1 checked, 0 not, -1 absent.
int menuCheck(HWND w, const std::string& caption)
{
    // The right button's release makes the plug-in show its menu, which the test host records; the
    // point (10, 4) falls inside the window's 100 by 16 pixels.
    SendMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(10, 4));
    for (const host::MenuModel& menu : host::lastShownMenu().menus) {
        for (const host::MenuEntry& entry : menu.entries) {
            // Only leaf items count, so a submenu heading with the same caption is passed over;
            // the first matching leaf across all the menus gives the answer.
            if (entry.caption == caption && entry.submenu < 0) return entry.checked ? 1 : 0;
        }
    }
    // Absent, for example, for Transparency while the window sits in the slit.
    return -1;
}

int width(const RECT& r)
{
    return r.right - r.left;
}

int height(const RECT& r)
{
    return r.bottom - r.top;
}

}  // namespace

// Gives these tests their own suite name over the shared fixture.
class Showing : public PluginFixture {};

TEST_F(Showing, TheHostsPluginsShownAgainShowTheWindowInOrOutOfTheSlit)
{
    enum Change { TOGGLE_SLIT, READ_SETTINGS };
    struct Case {
        const char* name;
        bool startInSlit;
        Change change;
    };
    // Each case starts on one side of the slit and crosses to the other, by the toggle or by a
    // settings file that says the opposite, while the host's plug-ins are hidden.
    const Case cases[] = {
        {"into the slit by the toggle", false, TOGGLE_SLIT},
        {"into the slit by Read Settings", false, READ_SETTINGS},
        {"out of the slit by the toggle", true, TOGGLE_SLIT},
        {"out of the slit by Read Settings", true, READ_SETTINGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the plug-in toggle on, the window hides along with the host's plug-ins. With
        // auto-resize off, its width stays fixed. The inSlit value comes last, so each case can
        // end the text with its own value.
        const std::string settings = "vistrel.position.x: 40\nvistrel.position.y: 60\nvistrel.pluginToggle: true\n"
                                     "vistrel.autoResize: false\nvistrel.inSlit: ";
        writeSettings(settings + (c.startInSlit ? "true\n" : "false\n"));
        // The slit's handle is passed so that an inSlit of true can take effect at start-up.
        ASSERT_EQ(beginEx(host::slitWindow()), 0);
        HWND w = window();
        ForegroundWindow app("Before");
        // One tick so the label follows "Before" before the hiding starts.
        tick();
        host::broadcast("@DKHidePlugins");
        // The slit hides what it holds with the host's plug-ins.
        if (c.startInSlit) ShowWindow(w, SW_HIDE);
        ASSERT_FALSE(IsWindowVisible(w));

        if (c.change == TOGGLE_SLIT) {
            host::broadcast("@VistrelInternal ToggleSlit");
        } else {
            // Flipping only the last value is what moves the window across when Read Settings
            // runs.
            ASSERT_TRUE(writeFile(settingsPath(), settings + (c.startInSlit ? "false\n" : "true\n")));
            host::broadcast("@VistrelInternal ReadSettings");
        }
        // The move happens at once, even though the window stays hidden.
        EXPECT_EQ(heldBySlit(w), !c.startInSlit);
        EXPECT_FALSE(IsWindowVisible(w)) << "the host's plug-ins are still hidden";

        host::broadcast("@DKShowPlugins");
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_EQ(heldBySlit(w), !c.startInSlit);
        // Showing the window again takes no focus from the application in front.
        EXPECT_EQ(GetForegroundWindow(), app.handle());
        app.setTitle("After");
        // The label following the new title after the move shows the polling still runs.
        tick(6);
        EXPECT_EQ(shownLabel(), "After");
        // Each case tears the plug-in down so that the next one begins from its own settings file.
        end();
    }
}

TEST_F(Showing, OutOfTheSlitTheWindowIsTranslucentAsTheMenuAndTheFileSay)
{
    for (bool byReadSettings : {false, true}) {
        SCOPED_TRACE(byReadSettings ? "out by Read Settings" : "out by the toggle");
        const std::string settings = "vistrel.position.x: 40\nvistrel.position.y: 60\nvistrel.transparency: true\n"
                                     "vistrel.transparency.alpha: 120\nvistrel.autoResize: false\nvistrel.inSlit: ";
        // Starts in the slit, where translucency is withheld.
        writeSettings(settings + "true\n");
        ASSERT_EQ(beginEx(host::slitWindow()), 0);
        HWND w = window();
        ASSERT_TRUE(heldBySlit(w));
        EXPECT_FALSE(isLayered(w)) << "opaque in the slit";
        // While the window is in the slit, the menu offers no Transparency item at all.
        EXPECT_EQ(menuCheck(w, "Transparency"), -1);

        if (byReadSettings) {
            ASSERT_TRUE(writeFile(settingsPath(), settings + "false\n"));
            host::broadcast("@VistrelInternal ReadSettings");
        } else {
            host::broadcast("@VistrelInternal ToggleSlit");
        }
        ASSERT_FALSE(heldBySlit(w));
        // The alpha of 120 from the file is applied as soon as the window floats.
        EXPECT_EQ(windowAlpha(w), 120);
        EXPECT_EQ(menuCheck(w, "Transparency"), 1);
        // settingsValues keys each line by its name with the colon; the text still holds
        // transparency as true.
        EXPECT_EQ(settingsValues(settingsText())["vistrel.transparency:"], "true");

        // Back into the slit and out again: the same both ways.
        host::broadcast("@VistrelInternal ToggleSlit");
        ASSERT_TRUE(heldBySlit(w));
        EXPECT_FALSE(isLayered(w));
        host::broadcast("@VistrelInternal ToggleSlit");
        EXPECT_EQ(windowAlpha(w), 120);
        // The next click changes what shows.
        host::broadcast("@VistrelInternal Transparency");
        EXPECT_FALSE(isLayered(w));
        // The new value is already in the settings text, without Save Settings.
        EXPECT_EQ(settingsValues(settingsText())["vistrel.transparency:"], "false");
        end();
    }
}

TEST_F(Showing, ATogglingOfWithPluginsOrAutoResizeReachesTheWindowAtOnce)
{
    // Both toggles start off, so each test below turns one of them on.
    writeSettings("vistrel.position.x: 40\nvistrel.position.y: 60\nvistrel.pluginToggle: false\n"
                  "vistrel.autoResize: false\n");
    ASSERT_EQ(begin(), 0);
    HWND w = window();
    ForegroundWindow app(std::string(30, 'a').c_str());
    tick();
    // A 30-character title at auto-resize off leaves the least width of 100.
    ASSERT_EQ(width(windowRect()), 100);

    host::broadcast("@VistrelInternal AutoResize");
    // 30 characters at five pixels each gives 150.
    EXPECT_EQ(width(windowRect()), 150) << "the label's width, without waiting for the next title";

    host::broadcast("@DKHidePlugins");
    // With the plug-in toggle off, hiding the host's plug-ins leaves this window in view.
    ASSERT_TRUE(IsWindowVisible(w));
    host::broadcast("@VistrelInternal ToggleWithPlugins");
    EXPECT_FALSE(IsWindowVisible(w)) << "hidden with the host's plug-ins, which are hidden now";
    // Turning the toggle off again shows the window while the plug-ins are still hidden.
    host::broadcast("@VistrelInternal ToggleWithPlugins");
    EXPECT_TRUE(IsWindowVisible(w));
    host::broadcast("@VistrelInternal ToggleWithPlugins");
    // The toggle is on once more, so this show brings the window back with the plug-ins.
    host::broadcast("@DKShowPlugins");
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetForegroundWindow(), app.handle());
}

TEST_F(Showing, TheNoticesOfSaveAndReadSettingsAreDrawnAtOnceAndHeldAsASentText)
{
    struct Case {
        const char* command;
        const char* notice;
        bool autoResize;
    };
    const Case cases[] = {
        {"@VistrelInternal SaveSettings", "RC Saved!", true},
        {"@VistrelInternal SaveSettings", "RC Saved!", false},
        {"@VistrelInternal ReadSettings", "RC Reloaded!", true},
        {"@VistrelInternal ReadSettings", "RC Reloaded!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.notice) + (c.autoResize ? " at the least width" : " without auto-resize"));
        // An interval of 4 is how many ticks a sent text stays before polling resumes.
        writeSettings(std::string("vistrel.timerInterval: 4\nvistrel.autoResize: ") +
                      (c.autoResize ? "true" : "false") + "\n");
        ASSERT_EQ(begin(), 0);
        ForegroundWindow app("Inbox");
        tick();
        ASSERT_EQ(shownLabel(), "Inbox");
        RECT before = windowRect();

        host::broadcast(c.command);
        // Exactly one paint is pending, and the last drawn text is the notice itself.
        ASSERT_EQ(paintPending(), 1) << "drawn at once";
        EXPECT_EQ(drawTextCalls.back().text, c.notice);
        RECT after = windowRect();
        // The notices are 9 and 12 characters, 45 and 60 pixels, and "Inbox" is 25. All are under
        // the least width of 100, so auto-resize leaves the rectangle as it was.
        EXPECT_TRUE(EqualRect(&before, &after)) << "the least width, or the width the window has";
        // After two and after four ticks the notice still shows. The fifth tick ends the interval
        // of 4.
        tick(2);
        EXPECT_EQ(shownLabel(), c.notice);
        tick(2);
        EXPECT_EQ(shownLabel(), c.notice);
        tick();
        EXPECT_EQ(shownLabel(), "Inbox") << "the title after four ticks";
        end();
    }
}

TEST_F(Showing, ASizeAnotherProgramGaveTheWindowIsCorrectedAtTheNextTitle)
{
    for (bool autoResize : {true, false}) {
        SCOPED_TRACE(autoResize ? "auto-resize on" : "auto-resize off");
        writeSettings(std::string("vistrel.position.x: 40\nvistrel.position.y: 60\nvistrel.autoResize: ") +
                      (autoResize ? "true" : "false") + "\n");
        ASSERT_EQ(begin(), 0);
        HWND w = window();
        ForegroundWindow app(std::string(30, 'a').c_str());
        tick();
        RECT r = windowRect();
        ASSERT_EQ(width(r), autoResize ? 150 : 100);
        ASSERT_EQ(height(r), 16);

        // Another program's size: 300 by 40, with no move and no change of z-order or activation.
        SetWindowPos(w, nullptr, 0, 0, 300, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // A new title of the same length keeps the width that auto-resize asks for at 150, so only
        // the correction of the foreign size can change the rectangle.
        app.setTitle(std::string(30, 'b').c_str());
        tick();
        r = windowRect();
        // Without auto-resize the width is the window's own; the height is always the natural one.
        EXPECT_EQ(width(r), autoResize ? 150 : 300);
        EXPECT_EQ(height(r), 16);
        end();
    }
}

TEST_F(Showing, TheTooltipsWidthFollowsANewScale)
{
    // A maxWidth of 150 caps the 60-character label, which would need 300 pixels, so it is drawn
    // cut, and the tooltip carries the full text.
    writeSettings("vistrel.position.x: 40\nvistrel.position.y: 60\nvistrel.autoResize: true\nvistrel.maxWidth: 150\n");
    ASSERT_EQ(begin(), 0);
    host::sendSetLabel(std::string(60, 'x').c_str());
    ASSERT_EQ(shownDraw().format, CUT_FORMAT);
    HWND tip = tipOf(window());
    ASSERT_NE(tip, nullptr);
    // The tooltip's wrap width at the starting scale.
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), 600);

    RECT suggested = {200, 150, 425, 174};
    // wParam carries the new dots per inch in its low and high words, and lParam points at the
    // rectangle the system suggests.
    SendMessageA(window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(shownDraw().format, CUT_FORMAT);
    // 900 is the earlier 600 times one and a half, the ratio of 144 to the 96 dots per inch of an
    // unscaled display.
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), 900);
}

// Each host message moves, sizes and draws the window only for what it changed, and in the slit,
// where no full-screen window makes it step back, asks nothing of the foreground window: calls the
// plug-in makes at its imports and paints, floating and in the slit.
TEST_F(Showing, EachHostMessageRedrawsAndResizesOnlyForWhatItChanged)
{
    enum Kind { SENT, BROADCAST, HIDE_AND_SHOW, STYLE };
    struct Case {
        const char* name;
        Kind kind;
        const char* text;
        // Expected paints floating and in the slit, calls to SetWindowPos either way, and
        // HM_SLITUPDATE messages sent in the slit.
        int paints, slitPaints, setWindowPos, slitUpdates;
    };
    // The cases run in order on one instance, so each one sees what the one before left. The
    // second text has the same length as the first, so its width is unchanged. The two Auto Resize
    // broadcasts turn it off and then back on. Transparency paints only floating.
    const Case cases[] = {
        {"a sent text of a new width", SENT, "Now playing: a much, much longer title", 1, 1, 1, 1},
        {"a sent text of the same width", SENT, "Now playing: a much, much longer TITLE", 1, 1, 0, 0},
        {"the same text again", SENT, "Now playing: a much, much longer TITLE", 1, 1, 0, 0},
        {"the host's plug-ins hidden and shown", HIDE_AND_SHOW, nullptr, 1, 0, 0, 0},
        {"Snap Window To Edge", BROADCAST, "@VistrelInternal SnapWindowToEdge", 0, 0, 0, 0},
        {"Toggle With Plugins", BROADCAST, "@VistrelInternal ToggleWithPlugins", 0, 0, 0, 0},
        {"Auto Resize off", BROADCAST, "@VistrelInternal AutoResize", 0, 0, 0, 0},
        {"Auto Resize on again, at the width the window has", BROADCAST, "@VistrelInternal AutoResize", 0, 0, 0, 0},
        {"Transparency: opaque in the slit", BROADCAST, "@VistrelInternal Transparency", 1, 0, 0, 0},
        {"a junk command", BROADCAST, "@VistrelInternal NoSuchCommand", 0, 0, 0, 0},
        {"another plug-in's broadcast", BROADCAST, "@OtherPlugin Refresh", 0, 0, 0, 0},
        {"the same style again", STYLE, nullptr, 1, 1, 0, 0},
    };
    for (bool slit : {false, true}) {
        SCOPED_TRACE(slit ? "in the slit" : "floating");
        writeSettings(std::string("vistrel.autoResize: true\nvistrel.inSlit: ") + (slit ? "true" : "false") + "\n");
        ASSERT_EQ(beginEx(host::slitWindow()), 0);
        HWND w = window();
        ASSERT_EQ(heldBySlit(w), slit);
        host::sendSetLabel("Now playing: track A");
        // Takes the paint of the first label, so the first case counts from zero.
        paintPending();
        ImportCounter calls(module);
        // Proves the import table was patched; without it, every count below would read zero.
        ASSERT_TRUE(calls.active());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            host::clearCalls();
            // Counts start afresh for each case, both in the host and at the imports.
            calls.reset();
            switch (c.kind) {
            case SENT: host::sendSetLabel(c.text); break;
            case BROADCAST: host::broadcast(c.text); break;
            case HIDE_AND_SHOW:
                host::broadcast("@DKHidePlugins");
                host::broadcast("@DKShowPlugins");
                break;
            // Restyles with the style already in use.
            case STYLE: SendMessageA(w, HM_RECONFIGURE, 0, 0); break;
            }
            EXPECT_EQ(paintPending(), slit ? c.slitPaints : c.paints);
            EXPECT_EQ(calls.count("SetWindowPos"), static_cast<unsigned long long>(c.setWindowPos));
            EXPECT_EQ(calls.count("RedrawWindow") + calls.count("UpdateWindow"), 0u) << "drawn when the host asks";
            // A toggle's look for an unread edit gives the file's size too.
            EXPECT_EQ(calls.count("FindFirstFileA"), 0u);
            // A floating window never sends the slit anything.
            EXPECT_EQ(host::callsNamed("HM_SLITUPDATE").size(), slit ? static_cast<size_t>(c.slitUpdates) : 0u);
            // Only the slit moves the window here; a resize in place has nothing to snap.
            if (slit) {
                EXPECT_EQ(calls.count("GetForegroundWindow"), 0u);
            } else {
                EXPECT_TRUE(host::callsNamed("SnapWindowToEdge").empty());
            }
        }
        end();
    }
}
