// Window events on the real plug-in: raised with NotifyWinEvent as the system would raise them, and
// seen through what the plug-in paints, the titles it reads and the hooks it sets, with no tick.
#include <windows.h>

#include <functional>
#include <memory>
#include <set>

#include "iat_patch.h"
#include "other_process.h"
#include "plugin_fixture.h"
#include "real_input.h"

namespace {

// Every title read the plug-in makes, whichever of the system's functions it reads with.
int titleReads = 0;

int WINAPI countGetWindowTextA(HWND window, LPSTR text, int size)
{
    ++titleReads;
    return GetWindowTextA(window, text, size);
}

int WINAPI countGetWindowTextW(HWND window, LPWSTR text, int size)
{
    ++titleReads;
    return GetWindowTextW(window, text, size);
}

int WINAPI countInternalGetWindowText(HWND window, LPWSTR text, int size)
{
    ++titleReads;
    return InternalGetWindowText(window, text, size);
}

// The hooks the plug-in sets and removes; refuseHooks makes the system say no.
struct HookTally {
    std::set<HWINEVENTHOOK> alive;
    int set = 0;
    int refused = 0;
    int failedRemovals = 0;
    bool refuseHooks = false;
};
HookTally hooks;

HWINEVENTHOOK WINAPI countSetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE module, WINEVENTPROC procedure,
                                          DWORD process, DWORD thread, DWORD flags)
{
    if (hooks.refuseHooks) {
        ++hooks.refused;
        return nullptr;
    }
    HWINEVENTHOOK hook = SetWinEventHook(eventMin, eventMax, module, procedure, process, thread, flags);
    if (hook != nullptr) {
        ++hooks.set;
        hooks.alive.insert(hook);
    }
    return hook;
}

BOOL WINAPI countUnhookWinEvent(HWINEVENTHOOK hook)
{
    BOOL ok = UnhookWinEvent(hook);
    if (hooks.alive.erase(hook) == 0 || !ok) ++hooks.failedRemovals;
    return ok;
}

UINT_PTR WINAPI failingSetTimer(HWND, UINT_PTR, UINT, TIMERPROC)
{
    return 0;
}

void raise(DWORD event, HWND window, LONG object = OBJID_WINDOW, LONG child = CHILDID_SELF)
{
    NotifyWinEvent(event, window, object, child);
}

std::string lastDrawn()
{
    return drawTextCalls.empty() ? std::string() : labelShownBy(drawTextCalls.back(), FindWindowA("Vistrel", nullptr));
}

}  // namespace

class WindowEvents : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        titleReads = 0;
        hooks = HookTally();
        // The plug-in reads titles with one of these, depending on the build and the window; the last
        // and the hooks it looks up, as older systems lack them.
        const struct {
            const char* function;
            void* replacement;
        } reads[] = {
            {"GetWindowTextA", reinterpret_cast<void*>(countGetWindowTextA)},
            {"GetWindowTextW", reinterpret_cast<void*>(countGetWindowTextW)},
        };
        int patched = 0;
        for (const auto& read : reads) {
            if (patchImport(module, "USER32.dll", read.function, read.replacement) != nullptr) ++patched;
        }
        ASSERT_GT(patched, 0);
        lookUp({{"InternalGetWindowText", reinterpret_cast<void*>(countInternalGetWindowText)},
                {"SetWinEventHook", reinterpret_cast<void*>(countSetWinEventHook)},
                {"UnhookWinEvent", reinterpret_cast<void*>(countUnhookWinEvent)}});
        writeSettings("vistrel.autoResize: true\nvistrel.timerInterval: 3\n");
    }

    void TearDown() override
    {
        stopLookUps();
        PluginFixture::TearDown();
    }

    // Gives the module its own GetProcAddress back: before the library is freed.
    void stopLookUps() { lookups_.reset(); }

    // Answers the plug-in's look-ups by name from now on; before it starts, as it looks up once.
    void lookUp(std::initializer_list<LookupPatch::Answer> answers)
    {
        lookups_.reset();
        lookups_.reset(new LookupPatch(module, answers));
        ASSERT_TRUE(lookups_->active());
    }

    // Starts the plug-in, then brings app to the foreground (showing the plug-in's window activated
    // it) and shows its title through one tick.
    void startFollowing(ForegroundWindow& app, const char* title)
    {
        ASSERT_EQ(begin(), 0);
        app.activate();
        tick();
        ASSERT_EQ(shownLabel(), title);
        pumpMessages();
    }

    // Raises a genuine title change of app and waits until the plug-in shows it: everything queued
    // before it has then been handled too.
    ::testing::AssertionResult shownAtOnce(ForegroundWindow& app, const char* title)
    {
        app.setTitle(title);
        raise(EVENT_OBJECT_NAMECHANGE, app.handle());
        if (pumpUntil([&] { return lastDrawn() == title; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "still showing \"" << lastDrawn() << "\", not \"" << title << "\"";
    }

private:
    std::unique_ptr<LookupPatch> lookups_;
};

TEST_F(WindowEvents, ForegroundAndTitleChangesAreShownWithNoTick)
{
    ForegroundWindow first("First window");
    startFollowing(first, "First window");

    const std::string secondTitle = "Second window, a longer title";
    ForegroundWindow second(secondTitle.c_str());
    raise(EVENT_SYSTEM_FOREGROUND, second.handle());
    ASSERT_TRUE(pumpUntil([&] { return lastDrawn() == secondTitle; }));
    EXPECT_EQ(windowWidth(window()), static_cast<int>(secondTitle.size()) * 5);

    const std::string renamed = "Second window, renamed to something longer";
    size_t draws = drawTextCalls.size();
    ASSERT_TRUE(shownAtOnce(second, renamed.c_str()));
    const int width = static_cast<int>(renamed.size()) * 5;
    EXPECT_EQ(windowWidth(window()), width);
    EXPECT_EQ(drawTextCalls.size(), draws + 1) << "one paint for one change";
    // The next write, here a move, records the width.
    SetWindowPos(window(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(settingsValues(settingsText())["vistrel.width:"], std::to_string(width))
        << settingsText();

    // Back to the first window, whose title is the same as before: shown again, also at once.
    first.activate();
    raise(EVENT_SYSTEM_FOREGROUND, first.handle());
    EXPECT_TRUE(pumpUntil([&] { return lastDrawn() == "First window"; }));
}

TEST_F(WindowEvents, EventsChangeNothingWhileASentTextCountsDownOrThePluginsAreHidden)
{
    const struct {
        const char* name;
        std::function<void(HWND)> pause;
        std::function<void(HWND)> resume;
        const char* shownMeanwhile;
    } cases[] = {
        {"sent text", [](HWND w) { SendMessageA(w, HM_SETLABEL, 0, reinterpret_cast<LPARAM>("Sent text")); },
         // timerInterval 3: three ticks count it down, the poll would come on the fourth.
         [](HWND w) { for (int i = 0; i < 3; ++i) SendMessageA(w, WM_TIMER, 1, 0); }, "Sent text"},
        {"hidden", [](HWND) { host::broadcast("@DKHidePlugins"); }, [](HWND) { host::broadcast("@DKShowPlugins"); },
         "Before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForegroundWindow app("Before");
        startFollowing(app, "Before");

        c.pause(window());
        pumpMessages();
        titleReads = 0;
        size_t draws = drawTextCalls.size();
        app.setTitle("Renamed meanwhile");
        raise(EVENT_OBJECT_NAMECHANGE, app.handle());
        raise(EVENT_SYSTEM_FOREGROUND, app.handle());
        pumpMessages();
        EXPECT_EQ(titleReads, 0);
        EXPECT_EQ(drawTextCalls.size(), draws);

        c.resume(window());
        // Showing the plug-in's window again activated it: the user goes back to the app.
        app.activate();
        EXPECT_EQ(shownLabel(), c.shownMeanwhile) << "no tick has polled yet";
        EXPECT_TRUE(shownAtOnce(app, "Renamed once more"));
        end();
    }
}

TEST_F(WindowEvents, EventsAboutOtherWindowsChildObjectsOrOtherProcessesReadNoTitle)
{
    ForegroundWindow app("Foreground app");
    OtherProcessWindow other("Window of another process");
    ASSERT_NE(other.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    ForegroundWindow background("Background window");
    startFollowing(app, "Foreground app");

    const struct {
        const char* name;
        std::function<void()> raiseIgnored;
    } cases[] = {
        {"another window of the process", [&] { raise(EVENT_OBJECT_NAMECHANGE, background.handle()); }},
        {"the client area", [&] { raise(EVENT_OBJECT_NAMECHANGE, app.handle(), OBJID_CLIENT); }},
        {"a child of the window", [&] { raise(EVENT_OBJECT_NAMECHANGE, app.handle(), OBJID_WINDOW, 1); }},
        {"foreground, client area", [&] { raise(EVENT_SYSTEM_FOREGROUND, app.handle(), OBJID_CLIENT); }},
        {"foreground, a child", [&] { raise(EVENT_SYSTEM_FOREGROUND, app.handle(), OBJID_WINDOW, 2); }},
        {"another process", [&] {
             ASSERT_TRUE(other.setTitle("Another process, renamed"));
             ASSERT_TRUE(other.raise(EVENT_OBJECT_NAMECHANGE));
         }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed = "Changed before the event, round " + std::to_string(++round);
        app.setTitle(changed.c_str());
        titleReads = 0;
        size_t draws = drawTextCalls.size();
        c.raiseIgnored();
        pumpMessages();
        EXPECT_EQ(titleReads, 0);
        EXPECT_EQ(drawTextCalls.size(), draws);

        // A genuine event after it is handled, so the ignored one has been delivered by then.
        ASSERT_TRUE(shownAtOnce(app, ("Genuine change " + std::to_string(round)).c_str()));
        EXPECT_EQ(titleReads, 1);
    }
}

TEST_F(WindowEvents, TitleChangesAreFollowedIntoTheProcessTheForegroundMovedTo)
{
    ForegroundWindow app("Window of the host's process");
    OtherProcessWindow other("Window of another process");
    ASSERT_NE(other.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    startFollowing(app, "Window of the host's process");

    ASSERT_TRUE(other.takeForeground());
    ASSERT_TRUE(other.raise(EVENT_SYSTEM_FOREGROUND));
    ASSERT_TRUE(pumpUntil([&] { return lastDrawn() == "Window of another process"; }));

    ASSERT_TRUE(other.setTitle("Other process, renamed"));
    ASSERT_TRUE(other.raise(EVENT_OBJECT_NAMECHANGE));
    ASSERT_TRUE(pumpUntil([&] { return lastDrawn() == "Other process, renamed"; }));

    // The window left behind raises a change: it is no longer the foreground.
    titleReads = 0;
    app.setTitle("Left behind, renamed");
    raise(EVENT_OBJECT_NAMECHANGE, app.handle());
    ASSERT_TRUE(other.setTitle("Other process, renamed again"));
    ASSERT_TRUE(other.raise(EVENT_OBJECT_NAMECHANGE));
    ASSERT_TRUE(pumpUntil([&] { return lastDrawn() == "Other process, renamed again"; }));
    EXPECT_EQ(titleReads, 1);

    // And back: the other process's changes are no longer listened to.
    app.activate();
    raise(EVENT_SYSTEM_FOREGROUND, app.handle());
    ASSERT_TRUE(pumpUntil([&] { return lastDrawn() == "Left behind, renamed"; }));
    titleReads = 0;
    ASSERT_TRUE(other.setTitle("Other process in the background"));
    ASSERT_TRUE(other.raise(EVENT_OBJECT_NAMECHANGE));
    ASSERT_TRUE(shownAtOnce(app, "Host's process again"));
    EXPECT_EQ(titleReads, 1);
}

TEST_F(WindowEvents, AStormOfEventsPaintsOncePerRealChange)
{
    ForegroundWindow app("Storm");
    startFollowing(app, "Storm");
    const std::string settingsBefore = settingsText();

    size_t draws = drawTextCalls.size();
    for (int i = 0; i < 200; ++i) raise(i % 2 ? EVENT_OBJECT_NAMECHANGE : EVENT_SYSTEM_FOREGROUND, app.handle());
    pumpMessages();
    ASSERT_TRUE(shownAtOnce(app, "Storm, first change"));
    EXPECT_EQ(drawTextCalls.size(), draws + 1);

    std::vector<std::string> titles;
    for (int change = 0; change < 10; ++change) {
        titles.push_back("Storm change " + std::string(change + 1, '*'));
        app.setTitle(titles.back().c_str());
        for (int i = 0; i < 20; ++i) raise(EVENT_OBJECT_NAMECHANGE, app.handle());
        ASSERT_TRUE(pumpUntil([&] { return lastDrawn() == titles.back(); }));
    }
    // One paint per title, each showing it whole or its start and the dots.
    ASSERT_EQ(drawTextCalls.size(), draws + 1 + titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        const DrawTextRecord& drawn = drawTextCalls[draws + 1 + i];
        bool cut = drawn.format == CUT_FORMAT && drawn.text.size() >= 3;
        std::string start = cut ? drawn.text.substr(0, drawn.text.size() - 3) : drawn.text;
        EXPECT_EQ(start, cut ? titles[i].substr(0, start.size()) : titles[i]) << drawn.text;
    }
    EXPECT_EQ(settingsText(), settingsBefore) << "the widths of the titles write nothing";
}

TEST_F(WindowEvents, HooksAreSetAndRemovedInBalanceOverCyclesAndFailedStarts)
{
    ForegroundWindow app("Cycling");
    OtherProcessWindow other("Window of another process");
    ASSERT_NE(other.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(begin(), 0);
        EXPECT_EQ(hooks.alive.size(), 2u) << "the foreground's and its process's title changes";
        app.activate();
        if (cycle % 2 == 1) {
            // The title hook moves to the other process and back.
            ASSERT_TRUE(other.takeForeground());
            ASSERT_TRUE(other.raise(EVENT_SYSTEM_FOREGROUND));
            ASSERT_TRUE(pumpUntil([&] { return lastDrawn() == "Window of another process"; }));
            EXPECT_EQ(hooks.alive.size(), 2u);
            app.activate();
            raise(EVENT_SYSTEM_FOREGROUND, app.handle());
            ASSERT_TRUE(pumpUntil([&] { return lastDrawn() == "Cycling"; }));
        }
        end();
        EXPECT_TRUE(hooks.alive.empty());
    }
    EXPECT_GE(hooks.set, 30);
    EXPECT_EQ(hooks.failedRemovals, 0);

    // Start-ups that fail leave no hook behind.
    ImportPatch failingTimer(module, "USER32.dll", "SetTimer", reinterpret_cast<void*>(failingSetTimer));
    MessageBoxWatcher watcher;
    EXPECT_EQ(beginPlugin(module), 1);
    pumpMessages();
    EXPECT_TRUE(hooks.alive.empty());
    EXPECT_EQ(hooks.failedRemovals, 0);
}

TEST_F(WindowEvents, AnEventQueuedAcrossEndPluginOrUnloadingIsHarmless)
{
    ForegroundWindow app("Queued");
    startFollowing(app, "Queued");
    ASSERT_TRUE(shownAtOnce(app, "Queued, followed at once"));

    app.setTitle("Queued when the plug-in ended");
    raise(EVENT_OBJECT_NAMECHANGE, app.handle());
    raise(EVENT_SYSTEM_FOREGROUND, app.handle());
    titleReads = 0;
    endPlugin();
    running = false;
    pumpMessages();
    EXPECT_EQ(titleReads, 0);
    EXPECT_EQ(window(), nullptr);

    ASSERT_EQ(begin(), 0);
    app.activate();
    app.setTitle("Queued when the library was freed");
    raise(EVENT_OBJECT_NAMECHANGE, app.handle());
    raise(EVENT_SYSTEM_FOREGROUND, app.handle());
    endPlugin();
    running = false;
    stopLookUps();
    ASSERT_TRUE(FreeLibrary(module));
    module = nullptr;
    // Were the freed library's callback still called, this would crash the test process.
    pumpMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    pumpMessages();
    EXPECT_EQ(GetModuleHandleA(dllPath.c_str()), nullptr);
}

// Without hooks the tick alone follows the foreground, and nothing says so.
class WindowEventsMissing : public WindowEvents {
protected:
    void expectTicksAlone()
    {
        ForegroundWindow app("Ticks alone");
        MessageBoxWatcher watcher;
        startFollowing(app, "Ticks alone");

        app.setTitle("Changed, and raised");
        raise(EVENT_OBJECT_NAMECHANGE, app.handle());
        raise(EVENT_SYSTEM_FOREGROUND, app.handle());
        pumpMessages();
        EXPECT_EQ(shownLabel(), "Ticks alone");
        tick();
        EXPECT_EQ(shownLabel(), "Changed, and raised");

        ForegroundWindow second("Another foreground");
        tick();
        EXPECT_EQ(shownLabel(), "Another foreground");

        end();
        EXPECT_EQ(hooks.failedRemovals, 0) << "nothing to remove";
        EXPECT_TRUE(watcher.boxes().empty());
    }
};

TEST_F(WindowEventsMissing, ARefusedHookLeavesTheTickAloneAndShowsNoMessage)
{
    hooks.refuseHooks = true;
    expectTicksAlone();
    EXPECT_GT(hooks.refused, 0);
}

// As on Windows 95, where the library must load all the same.
TEST_F(WindowEventsMissing, OnASystemWithoutWindowEventsTheTickIsAlone)
{
    // The library must load where these do not exist, so it may not import them.
    for (const char* function : {"SetWinEventHook", "UnhookWinEvent", "InternalGetWindowText"}) {
        ImportPatch imported(module, "USER32.dll", function, reinterpret_cast<void*>(countUnhookWinEvent));
        EXPECT_FALSE(imported.active()) << function;
    }
    lookUp({{"InternalGetWindowText", reinterpret_cast<void*>(countInternalGetWindowText)},
            {"SetWinEventHook", nullptr},
            {"UnhookWinEvent", nullptr}});
    expectTicksAlone();
    EXPECT_EQ(hooks.refused + hooks.set, 0) << "no hook was asked for";
}
