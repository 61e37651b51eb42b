// Copies of the plug-in side by side in one host, as a user gives each monitor a label: each copy in
// a folder of its own with its own settings file, loaded and started as a plug-in of its own.
#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fake_monitors.h"
#include "iat_patch.h"
#include "other_process.h"
#include "plugin_fixture.h"
#include "real_input.h"

namespace {

// A copy of the plug-in: its folder, its library and its entry points.
struct Copy {
    std::string dir;   // ends with a backslash
    HMODULE module = nullptr;
    BeginPluginFn begin = nullptr;
    BeginPluginExFn beginSlit = nullptr;
    EndPluginFn end = nullptr;
    bool running = false;
    bool ownModule = true;   // loaded here, not by the fixture

    std::string settingsPath() const { return dir + "vistrel.rc"; }
    std::string settingsText() const { return readFile(settingsPath()); }
    // The copy's window: of class "Vistrel" and of its own module.
    HWND window() const
    {
        HWND w = nullptr;
        while ((w = FindWindowExA(nullptr, w, "Vistrel", nullptr)) != nullptr) {
            if (GetWindowLongPtrA(w, GWLP_HINSTANCE) == reinterpret_cast<LONG_PTR>(module)) return w;
        }
        return nullptr;
    }
    void tick() const { SendMessageA(window(), WM_TIMER, 1, 0); }
};

std::string placeAt(int x, int y, const std::string& more = "")
{
    return "vistrel.position.x: " + std::to_string(x) + "\nvistrel.position.y: " + std::to_string(y) +
           "\nvistrel.snapWindow: false\nvistrel.autoResize: false\n" + more;
}

// The command of a menu item in the menu the host showed last, found by its caption.
std::string menuCommand(const std::string& caption)
{
    for (const host::MenuModel& menu : host::lastShownMenu().menus) {
        for (const host::MenuEntry& entry : menu.entries) {
            if (entry.caption == caption) return entry.command;
        }
    }
    return "";
}

}  // namespace

class Copies : public PluginFixture {
protected:
    void TearDown() override
    {
        stopAll();
        for (const std::unique_ptr<Copy>& copy : copies_) {
            if (copy->ownModule && copy->module != nullptr) FreeLibrary(copy->module);
            if (copy->ownModule) removeTree(copy->dir);
        }
        copies_.clear();
        PluginFixture::TearDown();
    }

    // The first copy is the fixture's own; each further one is copied to a folder of its own. Each
    // gets its settings file and has its draws recorded.
    Copy& addCopy(const std::string& settings)
    {
        std::unique_ptr<Copy> copy(new Copy);
        if (copies_.empty()) {
            copy->dir = pluginDir;
            copy->module = module;
            copy->ownModule = false;
        } else {
            copy->dir = makeTempDirectory("vistrel-copy");
            std::string path = copy->dir + "Vistrel.dll";
            EXPECT_TRUE(CopyFileA(sourceDll.c_str(), path.c_str(), FALSE)) << "cannot copy " << sourceDll;
            copy->module = LoadLibraryA(path.c_str());
            EXPECT_NE(copy->module, nullptr) << "cannot load " << path << " error " << GetLastError();
            EXPECT_NE(copy->module, module) << "each copy is a library of its own";
            EXPECT_TRUE(recordDrawsOf(copy->module));
        }
        copy->begin = reinterpret_cast<BeginPluginFn>(reinterpret_cast<void*>(GetProcAddress(copy->module, "beginPlugin")));
        copy->beginSlit =
            reinterpret_cast<BeginPluginExFn>(reinterpret_cast<void*>(GetProcAddress(copy->module, "beginSlitPlugin")));
        copy->end = reinterpret_cast<EndPluginFn>(reinterpret_cast<void*>(GetProcAddress(copy->module, "endPlugin")));
        writeFile(copy->settingsPath(), settings);
        copies_.push_back(std::move(copy));
        return *copies_.back();
    }

    // Three copies at x 100, 400 and 700, started; more is added to each one's file.
    std::vector<Copy*> startThree(const std::string& more = "", bool slit = false)
    {
        std::vector<Copy*> started;
        for (int x : {100, 400, 700}) {
            Copy& copy = addCopy(placeAt(x, 40, more));
            EXPECT_EQ(start(copy, slit), 0);
            started.push_back(&copy);
        }
        return started;
    }

    int start(Copy& copy, bool slit = false)
    {
        int result = slit ? copy.beginSlit(copy.module, host::slitWindow()) : copy.begin(copy.module);
        copy.running = result == 0;
        pumpMessages();
        return result;
    }

    void stop(Copy& copy)
    {
        if (!copy.running) return;
        copy.end();
        copy.running = false;
        pumpMessages();
    }

    void stopAll()
    {
        for (size_t i = copies_.size(); i-- > 0;) stop(*copies_[i]);
    }

    // Ends the copy and frees its library, as a host unloading one plug-in does.
    void unload(Copy& copy)
    {
        stop(copy);
        FreeLibrary(copy.module);
        copy.module = nullptr;
        if (!copy.ownModule) module = nullptr;
    }

    void tickAll()
    {
        for (const std::unique_ptr<Copy>& copy : copies_) {
            if (copy->running) copy->tick();
        }
    }

    std::string labelOf(const Copy& copy) { return shownLabel(copy.window()); }

    // Right-clicks the copy's window and returns the command of its menu item with the caption.
    std::string menuItemOf(const Copy& copy, const std::string& caption)
    {
        SendMessageA(copy.window(), WM_RBUTTONUP, 0, 0);
        return menuCommand(caption);
    }

    std::vector<std::unique_ptr<Copy>> copies_;
};

// Three copies start side by side: each has a window, a timer and host registrations of its own, and
// reads and writes its own file only.
TEST_F(Copies, EachCopyHasItsOwnWindowTimerRegistrationAndFile)
{
    const std::vector<Copy*> all = startThree();
    ASSERT_FALSE(HasFailure());
    Copy &a = *all[0], &b = *all[1], &c = *all[2];
    const int lefts[] = {100, 400, 700};
    std::vector<HWND> windows;
    for (size_t i = 0; i < all.size(); ++i) {
        HWND w = all[i]->window();
        ASSERT_NE(w, nullptr) << "copy " << i;
        EXPECT_FALSE(contains(windows, w));
        windows.push_back(w);
        RECT r = {};
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, lefts[i]) << "copy " << i << " stands where its own file says";
        EXPECT_TRUE(IsWindowVisible(w));
        for (UINT message : {HM_RECONFIGURE, HM_BROADCAST, HM_SETLABEL}) {
            EXPECT_TRUE(contains(host::registeredFor(message), w)) << "copy " << i << ", message " << message;
        }
    }

    // The host knows who asked: every settings file a copy names is its own.
    for (size_t i = 0; i < all.size(); ++i) {
        int ownReads = 0;
        for (const host::Call& call : host::calls()) {
            if (call.caller != all[i]->module || call.args.empty()) continue;
            const std::string& file = call.args[0];
            bool settingsFile = file.find("vistrel.rc") != std::string::npos || file.find("vistrelrc") != std::string::npos;
            if (!settingsFile) continue;
            EXPECT_EQ(file, all[i]->settingsPath()) << "copy " << i << " in " << call.name;
            if (call.name == "ReadInt") ++ownReads;
        }
        EXPECT_GT(ownReads, 0) << "copy " << i << " read its file";
    }

    ForegroundWindow letter("Letter to the bank");
    tickAll();
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(labelOf(*all[i]), "Letter to the bank") << "copy " << i;

    // A move of one copy's window is written to its file alone.
    const std::string before[] = {a.settingsText(), c.settingsText()};
    SetWindowPos(b.window(), nullptr, 420, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
    EXPECT_EQ(settingsValues(b.settingsText())["vistrel.position.x:"], "420");
    EXPECT_EQ(a.settingsText(), before[0]);
    EXPECT_EQ(c.settingsText(), before[1]);

    // Each window has its own update timer (KillTimer finds one only where it was set).
    for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(KillTimer(all[i]->window(), 1)) << "copy " << i;
}

// The host sends a broadcast to every registered window: a command broadcast by a script is for every
// copy, and a copy's menu item for that copy alone, whose file alone it changes.
TEST_F(Copies, ABroadcastIsForEveryCopyAndAMenuItemForItsOwn)
{
    Copy& a = addCopy(placeAt(100, 40, "vistrel.alwaysOnTop: true\n"));
    Copy& b = addCopy(placeAt(400, 40, "vistrel.alwaysOnTop: true\n"));
    ASSERT_EQ(start(a), 0);
    ASSERT_EQ(start(b), 0);
    ASSERT_TRUE(isTopmost(a.window()) && isTopmost(b.window()));

    host::broadcast("@VistrelInternal AlwaysOnTop");
    EXPECT_FALSE(isTopmost(a.window()));
    EXPECT_FALSE(isTopmost(b.window()));
    EXPECT_EQ(settingsValues(a.settingsText())["vistrel.alwaysOnTop:"], "false");
    EXPECT_EQ(settingsValues(b.settingsText())["vistrel.alwaysOnTop:"], "false");

    std::string command = menuItemOf(b, "Always On Top");
    ASSERT_EQ(command.compare(0, 28, "@VistrelInternal AlwaysOnTop"), 0) << command;
    host::broadcast(command.c_str());
    EXPECT_TRUE(isTopmost(b.window())) << "the copy whose menu it was";
    EXPECT_FALSE(isTopmost(a.window())) << "the other copy";
    EXPECT_EQ(settingsValues(b.settingsText())["vistrel.alwaysOnTop:"], "true");
    EXPECT_EQ(settingsValues(a.settingsText())["vistrel.alwaysOnTop:"], "false");

    // Save Settings from the other copy's menu shows its notice there alone.
    tickAll();
    std::string saved = shownLabel(b.window());
    host::broadcast(menuItemOf(a, "Save Settings").c_str());
    EXPECT_EQ(labelOf(a), "RC Saved!");
    EXPECT_EQ(labelOf(b), saved);
}

// One copy unloaded from among three: its window, registrations and hooks go with it, and the others
// go on following titles, by tick and by event.
TEST_F(Copies, OneUnloadedLeavesTheOthersFollowingTitles)
{
    const std::vector<Copy*> all = startThree();
    ASSERT_FALSE(HasFailure());
    Copy &a = *all[0], &b = *all[1], &c = *all[2];
    HWND gone = b.window();
    unload(b);
    EXPECT_FALSE(IsWindow(gone));
    for (UINT message : {HM_RECONFIGURE, HM_BROADCAST, HM_SETLABEL}) {
        std::vector<HWND> registered = host::registeredFor(message);
        EXPECT_EQ(registered.size(), 2u);
        EXPECT_TRUE(contains(registered, a.window()) && contains(registered, c.window()));
    }

    ForegroundWindow letter("Letter to the bank");
    tickAll();
    EXPECT_EQ(labelOf(a), "Letter to the bank");
    EXPECT_EQ(labelOf(c), "Letter to the bank");

    // An event reaches the hooks of the copies left, and none of the one unloaded.
    letter.setTitle("Letter to the bank, second draft");
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, letter.handle(), OBJID_WINDOW, CHILDID_SELF);
    EXPECT_TRUE(pumpUntil([&] {
        return labelOf(a) == "Letter to the bank, second draft" && labelOf(c) == "Letter to the bank, second draft";
    }, 5000));

    host::broadcast("@VistrelInternal AlwaysOnTop");
    EXPECT_EQ(settingsValues(a.settingsText())["vistrel.alwaysOnTop:"], "false");
    EXPECT_EQ(settingsValues(c.settingsText())["vistrel.alwaysOnTop:"], "false");
}

// The slit holds every copy loaded into it, one below the other; one leaving it from its menu leaves
// the others in.
TEST_F(Copies, TheSlitHoldsEveryCopy)
{
    const std::vector<Copy*> all = startThree("vistrel.inSlit: true\n", true);
    ASSERT_FALSE(HasFailure());
    Copy &a = *all[0], &b = *all[1], &c = *all[2];
    EXPECT_EQ(host::slitWindows(), (std::vector<HWND>{a.window(), b.window(), c.window()}));
    RECT ra = {}, rb = {}, rc = {}, common = {};
    GetWindowRect(a.window(), &ra);
    GetWindowRect(b.window(), &rb);
    GetWindowRect(c.window(), &rc);
    EXPECT_FALSE(IntersectRect(&common, &ra, &rb) || IntersectRect(&common, &rb, &rc));
    EXPECT_TRUE(ra.top < rb.top && rb.top < rc.top);

    host::broadcast(menuItemOf(a, "In Slit").c_str());
    EXPECT_EQ(host::slitWindows(), (std::vector<HWND>{b.window(), c.window()}));
    EXPECT_EQ(settingsValues(a.settingsText())["vistrel.inSlit:"], "false");
    EXPECT_EQ(settingsValues(b.settingsText())["vistrel.inSlit:"], "true");
}

namespace {

const RECT FIRST_MONITOR = {0, 0, 1024, 768};
const RECT SECOND_MONITOR = {1024, 0, 2048, 768};

// What the plug-in is told the shell's window is: a window of the test's own, whose class a rule names.
HWND fakeShell = nullptr;

HWND WINAPI fakeGetShellWindow()
{
    return fakeShell;
}

LRESULT CALLBACK deskProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(w, m, wp, lp);
}

const char* const FOLLOW_MONITOR = "vistrel.follow: monitor\nvistrel.rewrite: class:VistrelDesk => No window\n";

}  // namespace

// Labels on two monitors, laid out as the monitor tests do: with follow: monitor each copy shows the
// window in front on its own monitor, and a copy without it the foreground wherever it is.
class FollowMonitor : public Copies {
protected:
    void SetUp() override
    {
        Copies::SetUp();
        if (HasFatalFailure()) return;
        fakeMonitors = {FIRST_MONITOR, SECOND_MONITOR};
        WNDCLASSW deskClass = {};
        deskClass.lpfnWndProc = deskProc;
        deskClass.hInstance = GetModuleHandleW(nullptr);
        deskClass.lpszClassName = L"VistrelDesk";
        RegisterClassW(&deskClass);
        fakeShell = CreateWindowExW(0, L"VistrelDesk", L"", WS_POPUP, 0, 0, 2048, 768, nullptr, nullptr,
                                    deskClass.hInstance, nullptr);
        ASSERT_NE(fakeShell, nullptr);
    }

    void TearDown() override
    {
        // The patches are taken back while the libraries are still loaded.
        stopAll();
        lookups_.clear();
        Copies::TearDown();
        DestroyWindow(fakeShell);
        fakeShell = nullptr;
        fakeMonitors.clear();
    }

    // The copy's look-ups of the monitor functions and the shell's window see the layout.
    Copy& addLaidOutCopy(const std::string& settings)
    {
        Copy& copy = addCopy(settings);
        lookups_.emplace_back(new LookupPatch(
            copy.module, {{"MonitorFromRect", reinterpret_cast<void*>(fakeMonitorFromRect)},
                          {"MonitorFromPoint", reinterpret_cast<void*>(fakeMonitorFromPoint)},
                          {"GetMonitorInfoA", reinterpret_cast<void*>(fakeGetMonitorInfo)},
                          {"GetMonitorInfoW", reinterpret_cast<void*>(fakeGetMonitorInfo)},
                          {"GetShellWindow", reinterpret_cast<void*>(fakeGetShellWindow)}}));
        EXPECT_TRUE(lookups_.back()->active());
        return copy;
    }

    // A program's window at x on the first or the second monitor, brought in front.
    std::unique_ptr<ForegroundWindow> programAt(const char* title, int x)
    {
        std::unique_ptr<ForegroundWindow> program(new ForegroundWindow(title));
        SetWindowPos(program->handle(), nullptr, x, 300, 200, 150, SWP_NOZORDER);
        program->activate();
        return program;
    }

    std::vector<std::unique_ptr<LookupPatch>> lookups_;
};

TEST_F(FollowMonitor, EachLabelShowsTheWindowInFrontOnItsMonitorUntilItClosesOrLeaves)
{
    Copy& first = addLaidOutCopy(placeAt(100, 2, FOLLOW_MONITOR));
    Copy& second = addLaidOutCopy(placeAt(1100, 2, FOLLOW_MONITOR));
    // A value it does not know follows every window, as the default does.
    Copy& everywhere = addLaidOutCopy(placeAt(400, 2, "vistrel.follow: sideways\n"));
    for (Copy* copy : {&first, &second, &everywhere}) ASSERT_EQ(start(*copy), 0);
    auto expectLabels = [&](const char* step, const char* onFirst, const char* onSecond, const char* everywhereLabel) {
        SCOPED_TRACE(step);
        EXPECT_EQ(labelOf(first), onFirst);
        EXPECT_EQ(labelOf(second), onSecond);
        EXPECT_EQ(labelOf(everywhere), everywhereLabel);
    };

    std::unique_ptr<ForegroundWindow> report = programAt("Report", 100);
    tickAll();
    expectLabels("a window in front on the first monitor", "Report", "No window", "Report");

    std::unique_ptr<ForegroundWindow> mail = programAt("Mail", 1100);
    tickAll();
    expectLabels("then one on the second", "Report", "Mail", "Mail");

    report->setTitle("Report, second draft");
    tickAll();
    expectLabels("the title of the window left behind changes", "Report, second draft", "Mail", "Mail");

    host::sendSetLabel("Build passed");
    expectLabels("a sent text", "Build passed", "Build passed", "Build passed");
    for (int i = 0; i < 6; ++i) tickAll();
    expectLabels("after the sent text", "Report, second draft", "Mail", "Mail");

    report.reset();
    tickAll();
    expectLabels("the window left behind closes", "No window", "Mail", "Mail");

    // Moved to the first monitor, the window in front is that monitor's from its next change, here
    // the place change the system tells of.
    SetWindowPos(mail->handle(), nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, mail->handle(), OBJID_WINDOW, CHILDID_SELF);
    pumpMessages();
    tickAll();
    expectLabels("the window in front moves to the first monitor", "Mail", "No window", "Mail");
}

// The window left behind on a label's monitor is heard at once, as the window in front is: its title
// changes and its moves, whether it belongs to the foreground's process or to another.
TEST_F(FollowMonitor, TheWindowLeftBehindIsHeardAtOnceFromAnyProcess)
{
    Copy& first = addLaidOutCopy(placeAt(100, 2, FOLLOW_MONITOR));
    Copy& second = addLaidOutCopy(placeAt(1100, 2, FOLLOW_MONITOR));
    for (Copy* copy : {&first, &second}) ASSERT_EQ(start(*copy), 0);
    for (bool otherProcess : {false, true}) {
        SCOPED_TRACE(otherProcess ? "a window of another process" : "a window of the foreground's process");
        std::unique_ptr<OtherProcessWindow> helper;
        std::unique_ptr<ForegroundWindow> program;
        HWND report = nullptr;
        if (otherProcess) {
            helper.reset(new OtherProcessWindow("Report"));
            report = helper->handle();
            ASSERT_NE(report, nullptr);
            SetWindowPos(report, nullptr, 100, 300, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            program = programAt("Report", 100);
            report = program->handle();
        }
        tickAll();
        ASSERT_EQ(labelOf(first), "Report");
        std::unique_ptr<ForegroundWindow> mail = programAt("Mail", 1100);
        tickAll();
        ASSERT_EQ(labelOf(first), "Report");
        ASSERT_EQ(labelOf(second), "Mail");

        // No tick from here on: only the events.
        if (otherProcess) {
            ASSERT_TRUE(helper->setTitle("Report, second draft"));
            ASSERT_TRUE(helper->raise(EVENT_OBJECT_NAMECHANGE));
        } else {
            program->setTitle("Report, second draft");
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, report, OBJID_WINDOW, CHILDID_SELF);
        }
        EXPECT_TRUE(pumpUntil([&] { return labelOf(first) == "Report, second draft"; }, 3000)) << labelOf(first);
        EXPECT_EQ(labelOf(second), "Mail");

        // Moved to the second monitor, it is no longer the first's; the second keeps the window in front.
        SetWindowPos(report, nullptr, 1300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (otherProcess) {
            ASSERT_TRUE(helper->raise(EVENT_OBJECT_LOCATIONCHANGE));
        } else {
            NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, report, OBJID_WINDOW, CHILDID_SELF);
        }
        EXPECT_TRUE(pumpUntil([&] { return labelOf(first) == "No window"; }, 3000)) << labelOf(first);
        EXPECT_EQ(labelOf(second), "Mail");
    }
}
