// The user's focus left alone: whatever the plug-in does, and whatever the user does to its window,
// the window the user works in keeps the foreground and its keyboard focus, whether it belongs to
// another process or to the host.
#include <functional>
#include <map>
#include <string>

#include "other_process.h"
#include "plugin_fixture.h"
#include "real_input.h"

namespace {

const char USER_TITLE[] = "Letter to the bank";

// Topmost, snapping, hidden with the host's plug-ins; a fixed size, so drags land where computed.
const char* const SETTINGS =
    "vistrel.position.x: 300\n"
    "vistrel.position.y: 200\n"
    "vistrel.alwaysOnTop: true\n"
    "vistrel.snapWindow: true\n"
    "vistrel.pluginToggle: true\n"
    "vistrel.autoResize: false\n";

class Focus : public PluginFixture {
protected:
    // Starts the plug-in while user (with focus holding the keyboard focus) is in front, then runs
    // everything that used to activate the plug-in's window; after each step the user's window must
    // still be in front with its focus. Before each step the user's window is put back in front, so
    // that every step is judged on its own.
    void expectUserKeepsFocus(HWND user, const std::function<void()>& giveBack);
};

void Focus::expectUserKeepsFocus(HWND user, const std::function<void()>& giveBack)
{
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(GetForegroundWindow(), user);
    HWND focus = focusOf(user);
    ASSERT_TRUE(focus == user || IsChild(user, focus));

    auto expectKept = [user, focus](const char* step) {
        EXPECT_EQ(GetForegroundWindow(), user) << step;
        EXPECT_EQ(focusOf(user), focus) << step;
    };
    auto isTopmost = [this] { return (GetWindowLongPtrA(window(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };

    writeSettings(SETTINGS);
    ASSERT_EQ(begin(), 0);
    expectKept("begin");
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_TRUE(isTopmost());

    tick();
    expectKept("the first tick");
    EXPECT_EQ(shownLabel(), USER_TITLE) << "the first tick shows the title of the window the user is in";

    giveBack();
    host::broadcast("@DKHidePlugins");
    pumpMessages();
    ASSERT_FALSE(IsWindowVisible(window()));
    expectKept("@DKHidePlugins");

    giveBack();
    host::broadcast("@DKShowPlugins");
    pumpMessages();
    ASSERT_TRUE(IsWindowVisible(window()));
    expectKept("@DKShowPlugins");
    EXPECT_TRUE(isTopmost());

    RECT r = windowRect();
    POINT grab = {r.left + 50, r.top + 4};
    giveBack();
    ASSERT_TRUE(movePointerTo(grab));
    rightClickHere();
    EXPECT_TRUE(pumpUntil([] { return !host::lastShownMenu().menus.empty(); })) << "the menu was asked for";
    expectKept("a right click");

    // Ending 4 pixels from the left edge, the window snaps onto it, and that place is saved.
    giveBack();
    ASSERT_TRUE(movePointerTo(grab));
    {
        HeldKey ctrl(VK_CONTROL);
        captureDragFromHere(grab, {grab.x - 296, grab.y + 100});
    }
    expectKept("a Ctrl-drag");
    r = windowRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 300);
    std::map<std::string, std::string> saved = settingsValues(settingsText());
    EXPECT_EQ(saved["vistrel.position.x:"], "0");
    EXPECT_EQ(saved["vistrel.position.y:"], "300");
    EXPECT_TRUE(isTopmost());
}

}  // namespace

TEST_F(Focus, AWindowOfAnotherProcessKeepsTheForegroundAndItsKeyboardFocus)
{
    OtherProcessWindow app(USER_TITLE);
    expectUserKeepsFocus(app.handle(), [&app] { app.activate(); });
}

TEST_F(Focus, AWindowOfTheHostKeepsTheForegroundAndItsKeyboardFocus)
{
    ForegroundWindow app(USER_TITLE);
    expectUserKeepsFocus(app.handle(), [&app] { app.activate(); });
}
