// Stepping back for full-screen windows, on the real plug-in: a window of another process fills the
// screen and leaves it again, told by events, by its place changes or found by the tick, against
// what must not count and the other reasons the window shows or hides.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_monitors.h"
#include "iat_patch.h"
#include "other_process.h"
#include "plugin_fixture.h"
#include "real_input.h"

namespace {

const std::string SETTINGS =
    "vistrel.position.x: 40\n"
    "vistrel.position.y: 40\n"
    "vistrel.snapWindow: false\n"
    "vistrel.autoResize: true\n";

std::string settings(bool alwaysOnTop = true, bool pluginToggle = true, int timerInterval = 3)
{
    return SETTINGS + "vistrel.alwaysOnTop: " + (alwaysOnTop ? "true" : "false") +
           "\nvistrel.pluginToggle: " + (pluginToggle ? "true" : "false") +
           "\nvistrel.timerInterval: " + std::to_string(timerInterval) + "\n";
}

// Every call the plug-in makes to GetForegroundWindow: it makes one for each event it acts on.
int foregroundReads = 0;
HWND foregroundSeen = nullptr;  // what the last of them returned

HWND WINAPI countGetForegroundWindow()
{
    ++foregroundReads;
    foregroundSeen = GetForegroundWindow();
    return foregroundSeen;
}

// What the plug-in is told the desktop and the shell's window are, when not the real ones.
HWND posingAsDesktop = nullptr;
HWND posingAsShell = nullptr;

HWND WINAPI fakeGetDesktopWindow()
{
    return posingAsDesktop != nullptr ? posingAsDesktop : GetDesktopWindow();
}

HWND WINAPI fakeGetShellWindow()
{
    return posingAsShell != nullptr ? posingAsShell : GetShellWindow();
}

// A captionless window of the host's own process covering the screen.
class HostCoveringWindow {
public:
    explicit HostCoveringWindow(const char* title)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VistrelTestCovering";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, wc.lpszClassName, title, WS_POPUP | WS_VISIBLE, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                  wc.hInstance, nullptr);
        SetForegroundWindow(window_);
        pumpMessages();
    }
    ~HostCoveringWindow()
    {
        DestroyWindow(window_);
        UnregisterClassA("VistrelTestCovering", GetModuleHandleA(nullptr));
        pumpMessages();
    }
    HostCoveringWindow(const HostCoveringWindow&) = delete;
    HostCoveringWindow& operator=(const HostCoveringWindow&) = delete;
    HWND handle() const { return window_; }

private:
    HWND window_;
};

}  // namespace

class FullScreen : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        writeSettings(settings());
        foregroundReads = 0;
        reads_.reset(new ImportPatch(module, "USER32.dll", "GetForegroundWindow",
                                     reinterpret_cast<void*>(countGetForegroundWindow)));
        ASSERT_TRUE(reads_->active());
    }

    void TearDown() override
    {
        lookups_.reset();
        reads_.reset();
        PluginFixture::TearDown();
    }

    // Answers the plug-in's look-ups by name; before it starts, as it looks up once.
    void lookUp(std::initializer_list<LookupPatch::Answer> answers)
    {
        lookups_.reset();
        lookups_.reset(new LookupPatch(module, answers));
        ASSERT_TRUE(lookups_->active());
    }

    bool shown() const { return IsWindowVisible(window()) != FALSE; }

    // Raises one event with raiseEvent and waits, with no tick, until the plug-in has acted on it.
    ::testing::AssertionResult handled(const std::function<bool()>& raiseEvent)
    {
        int before = foregroundReads;
        if (!raiseEvent()) return ::testing::AssertionFailure() << "the event could not be raised";
        if (pumpUntil([&] { return foregroundReads > before; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the plug-in did not act on the event";
    }

    // Ticks every 50 ms, as long as two seconds of real time, until the window is shown or hidden
    // as expected.
    ::testing::AssertionResult caughtByTheTick(bool expected)
    {
        const DWORD LIMIT_MS = 2000;
        DWORD start = GetTickCount();
        for (;;) {
            tick();
            pumpMessages();
            DWORD elapsed = GetTickCount() - start;
            if (shown() == expected) return ::testing::AssertionSuccess();
            if (elapsed > LIMIT_MS) {
                return ::testing::AssertionFailure() << (expected ? "still hidden" : "still shown") << " after "
                                                     << elapsed << " ms of ticks";
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }

    // Ticks for a little over the second between two of the tick's looks; true if the window stayed
    // shown throughout.
    bool staysShownOverTicks()
    {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < 1200) {
            tick();
            pumpMessages();
            if (!shown()) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        return true;
    }

    // The label as painted now, also while the window is hidden.
    std::string paintedLabel()
    {
        size_t drawn = drawTextCalls.size();
        SendMessageA(window(), WM_PAINT, 0, 0);
        return drawTextCalls.size() > drawn ? labelShownBy(drawTextCalls.back(), window()) : std::string();
    }

    // Waits until the plug-in has followed the foreground to a window titled title: every event
    // raised before has been handled by then.
    ::testing::AssertionResult followed(const std::string& title)
    {
        if (pumpUntil([&] { return paintedLabel() == title; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "shows \"" << paintedLabel() << "\", not \"" << title << "\"";
    }

    // Brings window in front with its foreground event, as the system raises it, and waits until
    // the plug-in has acted on the event.
    // Under Wine the foreground can pass to the desktop window for a moment after another process
    // took it, so the event is raised again until the plug-in found that window in front.
    ::testing::AssertionResult bringInFront(OtherProcessWindow& window)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!window.takeForeground()) return ::testing::AssertionFailure() << "the window did not come in front";
            ::testing::AssertionResult acted = handled([&] { return window.raise(EVENT_SYSTEM_FOREGROUND); });
            if (!acted || foregroundSeen == window.handle()) return acted;
        }
        return ::testing::AssertionFailure() << "the plug-in never found the window in front";
    }

    ::testing::AssertionResult bringInFront(HWND window)
    {
        SetForegroundWindow(window);
        pumpMessages();
        return handled([&] {
            NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF);
            return GetForegroundWindow() == window;
        });
    }

    ::testing::AssertionResult placeChanged(OtherProcessWindow& window)
    {
        return handled([&] { return window.raise(EVENT_OBJECT_LOCATIONCHANGE); });
    }

    // Whether the menu a right click builds has the item checked.
    bool menuChecks(const std::string& caption)
    {
        SendMessageA(window(), WM_RBUTTONUP, 0, 0);
        for (const host::MenuModel& menu : host::lastShownMenu().menus) {
            for (const host::MenuEntry& entry : menu.entries) {
                if (entry.caption == caption) return entry.checked;
            }
        }
        ADD_FAILURE() << "no menu item " << caption;
        return false;
    }

    std::string savedAlwaysOnTop() { return settingsValues(settingsText())["vistrel.alwaysOnTop:"]; }

private:
    std::unique_ptr<ImportPatch> reads_;
    std::unique_ptr<LookupPatch> lookups_;
};

TEST_F(FullScreen, APopupCoveringTheScreenSendsTheWindowBackAtOnceAndItsLeavingBringsItBack)
{
    ForegroundWindow app("Letter to the bank");
    ASSERT_EQ(begin(), 0);
    app.activate();
    tick();
    ASSERT_TRUE(shown());
    OtherProcessWindow video("Holiday video");
    ASSERT_NE(video.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    const std::string savedBefore = settingsText();

    ASSERT_TRUE(video.setShape(SHAPE_FULL_SCREEN));
    ASSERT_TRUE(bringInFront(video));
    EXPECT_FALSE(shown());

    // Back, the label still follows titles, and Always On Top stays on in the file and the menu.
    ASSERT_TRUE(followed("Holiday video"));
    ASSERT_TRUE(video.setTitle("Chapter two"));
    ASSERT_TRUE(video.raise(EVENT_OBJECT_NAMECHANGE));
    EXPECT_TRUE(followed("Chapter two"));
    tick(3);
    EXPECT_FALSE(shown());
    EXPECT_EQ(settingsText(), savedBefore);
    EXPECT_TRUE(menuChecks("Always On Top"));

    ASSERT_TRUE(bringInFront(app.handle()));
    EXPECT_TRUE(shown());
    EXPECT_TRUE(isTopmost(window()));
    EXPECT_TRUE(followed("Letter to the bank"));
    EXPECT_EQ(settingsText(), savedBefore);
    EXPECT_TRUE(menuChecks("Always On Top"));
}

TEST_F(FullScreen, TheForegroundGoingFullScreenAndBackIsFollowedThroughItsPlaceChanges)
{
    ForegroundWindow app("Letter to the bank");
    ASSERT_EQ(begin(), 0);
    OtherProcessWindow slides("Slides");
    ASSERT_NE(slides.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    ASSERT_TRUE(bringInFront(slides));
    ASSERT_TRUE(followed("Slides"));

    ASSERT_TRUE(slides.setShape(SHAPE_FULL_SCREEN));
    // Place changes of its caret, of an element of it and of another window of its process say
    // nothing about the window itself.
    for (HelperObject about : {ABOUT_CARET, ABOUT_CHILD_ELEMENT, ABOUT_EDIT_FIELD}) {
        ASSERT_TRUE(slides.raise(EVENT_OBJECT_LOCATIONCHANGE, about));
    }
    ASSERT_TRUE(slides.setTitle("Slides, page 2"));
    ASSERT_TRUE(slides.raise(EVENT_OBJECT_NAMECHANGE));
    ASSERT_TRUE(followed("Slides, page 2"));
    EXPECT_TRUE(shown());

    ASSERT_TRUE(placeChanged(slides));
    EXPECT_FALSE(shown());
    ASSERT_TRUE(slides.setShape(SHAPE_WINDOWED));
    ASSERT_TRUE(placeChanged(slides));
    EXPECT_TRUE(shown());
    EXPECT_TRUE(isTopmost(window()));
}

TEST_F(FullScreen, TheTickFindsAWindowThatRaisesNoEventWithinTwoSeconds)
{
    const struct {
        const char* name;
        bool pluginToggle;
        std::function<void()> pause;
    } cases[] = {
        {"following titles", true, [] {}},
        {"a sent text showing", true, [] { host::sendSetLabel("Sent text"); }},
        {"the host's plug-ins hidden, the window not", false, [] { host::broadcast("@DKHidePlugins"); }},
    };
    OtherProcessWindow player("Player");
    ASSERT_NE(player.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(settings(true, c.pluginToggle, 1000));
        ASSERT_EQ(begin(), 0);
        ASSERT_TRUE(player.takeForeground());
        c.pause();
        ASSERT_TRUE(shown());

        ASSERT_TRUE(player.setShape(SHAPE_FULL_SCREEN));
        EXPECT_TRUE(caughtByTheTick(false));
        ASSERT_TRUE(player.setShape(SHAPE_WINDOWED));
        EXPECT_TRUE(caughtByTheTick(true));
        end();
    }
}

TEST_F(FullScreen, NotEveryForegroundWindowCoveringAScreenCounts)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // The real screen and one as large right of it.
    fakeMonitors = {{0, 0, width, height}, {width, 0, 2 * width, height}};
    lookUp({{"MonitorFromRect", reinterpret_cast<void*>(fakeMonitorFromRect)},
            {"GetMonitorInfoA", reinterpret_cast<void*>(fakeGetMonitorInfo)},
            {"GetShellWindow", reinterpret_cast<void*>(fakeGetShellWindow)}});
    ImportPatch desktop(module, "USER32.dll", "GetDesktopWindow", reinterpret_cast<void*>(fakeGetDesktopWindow));
    ASSERT_TRUE(desktop.active());
    ASSERT_EQ(begin(), 0);
    OtherProcessWindow other("Other process");
    ASSERT_NE(other.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;

    const struct {
        const char* name;
        HelperShape shape;
        int shift;
        HWND* posingAs;  // the window is said to be the desktop or the shell's window
    } cases[] = {
        {"a captioned window covering the screen", SHAPE_CAPTIONED_SCREEN, 0, nullptr},
        {"a popup one pixel short of it", SHAPE_ONE_PIXEL_SHORT, 0, nullptr},
        {"a full-screen window on the other monitor", SHAPE_FULL_SCREEN, width, nullptr},
        {"the desktop window", SHAPE_FULL_SCREEN, 0, &posingAsDesktop},
        {"the shell's window", SHAPE_FULL_SCREEN, 0, &posingAsShell},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(other.setShape(c.shape, c.shift));
        ASSERT_TRUE(other.setTitle(c.name));
        if (c.posingAs != nullptr) *c.posingAs = other.handle();
        ASSERT_TRUE(bringInFront(other));
        EXPECT_TRUE(shown()) << "at the event";
        ASSERT_TRUE(followed(c.name));
        EXPECT_TRUE(staysShownOverTicks());
        posingAsDesktop = posingAsShell = nullptr;
    }
    {
        SCOPED_TRACE("the host's own window covering it");
        HostCoveringWindow own("The host's own window");
        ASSERT_TRUE(bringInFront(own.handle()));
        EXPECT_TRUE(shown()) << "at the event";
        ASSERT_TRUE(followed("The host's own window"));
        EXPECT_TRUE(staysShownOverTicks());
    }

    // The same window on the other monitor counts once the plug-in's window is there too.
    ASSERT_TRUE(other.setShape(SHAPE_FULL_SCREEN, width));
    SetWindowPos(window(), nullptr, width + 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(bringInFront(other));
    EXPECT_FALSE(shown());
}

// As on Windows 95 or NT 4: the primary screen is the monitor.
TEST_F(FullScreen, WithoutTheMonitorFunctionsAWindowCoveringThePrimaryScreenCounts)
{
    lookUp({{"MonitorFromRect", nullptr}, {"GetMonitorInfoA", nullptr}});
    ForegroundWindow app("Letter to the bank");
    ASSERT_EQ(begin(), 0);
    OtherProcessWindow game("Game");
    ASSERT_NE(game.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;

    ASSERT_TRUE(game.setShape(SHAPE_ONE_PIXEL_SHORT));
    ASSERT_TRUE(bringInFront(game));
    EXPECT_TRUE(shown());
    ASSERT_TRUE(game.setShape(SHAPE_FULL_SCREEN));
    ASSERT_TRUE(placeChanged(game));
    EXPECT_FALSE(shown());
    ASSERT_TRUE(bringInFront(app.handle()));
    EXPECT_TRUE(shown());
}

TEST_F(FullScreen, StartingBehindAFullScreenWindowShowsTheWindowOnlyWhenItLeaves)
{
    ForegroundWindow app("Letter to the bank");
    OtherProcessWindow video("Holiday video");
    ASSERT_NE(video.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    ASSERT_TRUE(video.setShape(SHAPE_FULL_SCREEN));
    ASSERT_TRUE(video.takeForeground());

    ASSERT_EQ(begin(), 0);
    EXPECT_FALSE(shown());
    EXPECT_EQ(savedAlwaysOnTop(), "true");
    ASSERT_TRUE(bringInFront(app.handle()));
    EXPECT_TRUE(shown());
    EXPECT_TRUE(isTopmost(window()));
}

TEST_F(FullScreen, AlwaysOnTopOffNeverStepsBackAndTurningItOnOrOffDecidesAtOnce)
{
    writeSettings(settings(false));
    ASSERT_EQ(begin(), 0);
    OtherProcessWindow video("Holiday video");
    ASSERT_NE(video.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    ASSERT_TRUE(video.setShape(SHAPE_FULL_SCREEN));
    ASSERT_TRUE(bringInFront(video));
    EXPECT_TRUE(shown());
    EXPECT_TRUE(staysShownOverTicks());

    host::broadcast("@VistrelInternal AlwaysOnTop");
    EXPECT_FALSE(shown()) << "turned on with a full-screen window in front";
    EXPECT_EQ(savedAlwaysOnTop(), "true");
    EXPECT_TRUE(menuChecks("Always On Top"));

    host::broadcast("@VistrelInternal AlwaysOnTop");
    EXPECT_TRUE(shown()) << "turned off while stepped back";
    EXPECT_FALSE(isTopmost(window()));
    EXPECT_EQ(savedAlwaysOnTop(), "false");
    EXPECT_FALSE(menuChecks("Always On Top"));
}

TEST_F(FullScreen, TheSlitBringsTheWindowBackAndLeavingItStepsBackAgain)
{
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    OtherProcessWindow video("Holiday video");
    ASSERT_NE(video.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    ASSERT_TRUE(video.setShape(SHAPE_FULL_SCREEN));
    ASSERT_TRUE(bringInFront(video));
    EXPECT_FALSE(shown());

    host::broadcast("@VistrelInternal ToggleSlit");
    EXPECT_TRUE(shown()) << "into the slit";
    ASSERT_EQ(host::slitWindows(), std::vector<HWND>{window()});
    // Showing the window again may have activated it: the video comes back in front.
    ASSERT_TRUE(bringInFront(video));
    EXPECT_TRUE(shown());
    EXPECT_TRUE(staysShownOverTicks()) << "in the slit";

    host::broadcast("@VistrelInternal ToggleSlit");
    EXPECT_FALSE(shown()) << "out of the slit";
    EXPECT_EQ(savedAlwaysOnTop(), "true");
}

TEST_F(FullScreen, TheHostsPluginsHiddenOrShownOverAFullScreenWindow)
{
    enum Action { COMES, LEAVES, HIDE, SHOW, SEND_TEXT };
    struct Step {
        Action action;
        bool shownAfter;
    };
    const struct {
        const char* name;
        bool pluginToggle;
        std::vector<Step> steps;
    } cases[] = {
        {"shown while it is in front", true, {{COMES, false}, {HIDE, false}, {SHOW, false}, {LEAVES, true}}},
        {"hidden before it came", true, {{HIDE, false}, {COMES, false}, {SHOW, false}, {LEAVES, true}}},
        {"still hidden when it leaves", true, {{COMES, false}, {HIDE, false}, {LEAVES, false}, {SHOW, true}}},
        {"Toggle With Plugins off", false, {{HIDE, true}, {COMES, false}, {LEAVES, true}, {SHOW, true}}},
        {"a sent text showing", true, {{SEND_TEXT, true}, {COMES, false}, {LEAVES, true}}},
    };
    ForegroundWindow app("Letter to the bank");
    OtherProcessWindow video("Holiday video");
    ASSERT_NE(video.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    ASSERT_TRUE(video.setShape(SHAPE_FULL_SCREEN));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(settings(true, c.pluginToggle));
        ASSERT_EQ(begin(), 0);
        app.activate();
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++index));
            switch (step.action) {
            case COMES: ASSERT_TRUE(bringInFront(video)); break;
            case LEAVES: ASSERT_TRUE(bringInFront(app.handle())); break;
            case HIDE: host::broadcast("@DKHidePlugins"); break;
            case SHOW: host::broadcast("@DKShowPlugins"); break;
            case SEND_TEXT: host::sendSetLabel("Sent text"); break;
            }
            EXPECT_EQ(shown(), step.shownAfter);
        }
        EXPECT_EQ(savedAlwaysOnTop(), "true");
        end();
    }
}
