// The plug-in's spine through the real DLL: entry points, start-up and teardown, the label
// engine driven by timer ticks and sent texts, and the information query.
#include <algorithm>

#include "iat_patch.h"
#include "plugin_fixture.h"

namespace {

// The names of all calls the test host recorded, in order, for checks of what came first.
std::vector<std::string> callNames()
{
    std::vector<std::string> names;
    for (const host::Call& call : host::calls()) names.push_back(call.name);
    return names;
}

std::string hex(HWND w)
{
    char text[32];
    // Formats the handle as the host's recorded call arguments are compared.
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(w)));
    return text;
}

std::vector<UINT> messageBoxTypes;
int WINAPI recordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // Records the requested type, then shows the real box so that the watcher still sees it.
    messageBoxTypes.push_back(type);
    return MessageBoxA(owner, text, caption, type);
}

// The position (40, 50) is checked by the resize tests, and the interval of 3 by the sent-text
// test.
const char* const AUTO_RESIZE_SETTINGS =
    "vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: true\nvistrel.timerInterval: 3\n";

// Whether the right-click menu shows "In Slit" checked.
bool menuShowsInSlit(HWND w)
{
    // Clearing first keeps the host's record down to this menu.
    host::clearCalls();
    SendMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(10, 4));
    for (const host::MenuModel& menu : host::lastShownMenu().menus) {
        for (const host::MenuEntry& entry : menu.entries) {
            // Unlike menuCheck, the first item with the caption counts, whether or not it opens a
            // submenu.
            if (entry.caption == "In Slit") return entry.checked;
        }
    }
    ADD_FAILURE() << "no In Slit item";
    return false;
}

// The slit's procedure, replaced while a test watches what the host knew when a window joined.
WNDPROC slitProcedure = nullptr;
// One entry for each HM_SLITADD: true if the joining window was already registered for
// HM_BROADCAST at that moment.
std::vector<bool> registeredWhenJoining;

LRESULT CALLBACK watchSlitJoins(HWND slit, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == HM_SLITADD) {
        // lParam carries the handle of the window that joins.
        registeredWhenJoining.push_back(contains(host::registeredFor(HM_BROADCAST), reinterpret_cast<HWND>(lParam)));
    }
    // Forwards to the saved procedure, so the slit still takes the window in.
    return CallWindowProcA(slitProcedure, slit, message, wParam, lParam);
}

}  // namespace

using Spine = PluginFixture;

TEST_F(Spine, StartsWindowAsAToolWindowPopupRegisteredWithTheHost)
{
    ASSERT_EQ(begin(), 0);
    HWND w = window();
    ASSERT_NE(w, nullptr);

    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(module, "Vistrel", &wc));
    // The class has no style, no background brush and no cursor.
    EXPECT_EQ(wc.style, 0u);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.hCursor, nullptr);
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)), module);

    LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
    // The caption and thick frame bits are in the mask so that the check also proves they are
    // absent.
    EXPECT_EQ(style & (WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME),
              WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    LONG_PTR exStyle = GetWindowLongPtrA(w, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST) << "a new settings file asks for always on top";
    EXPECT_FALSE(exStyle & WS_EX_LAYERED);
    EXPECT_TRUE(IsWindowVisible(w));
    // The window's own text stays empty; the label is drawn, not set as text.
    EXPECT_EQ(windowText(w), "");

    // New settings: position (2, 2); auto-resize off, so the least width stays, at the natural height.
    RECT r = windowRect();
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 16);

    for (UINT message : {HM_RECONFIGURE, HM_BROADCAST, HM_SETLABEL}) {
        EXPECT_TRUE(contains(host::registeredFor(message), w)) << message;
    }
    // Exactly one call, and it passes the plug-in's window.
    auto sticky = host::callsNamed("MakeSticky");
    ASSERT_EQ(sticky.size(), 1u);
    EXPECT_EQ(sticky[0].args.at(0), hex(w));
}

TEST_F(Spine, ConstructionReadsSettingsBeforeTheStyleAndRegistersAfterCreatingTheWindow)
{
    ASSERT_EQ(begin(), 0);
    std::vector<std::string> names = callNames();
    // Gives the index of the first call with that name, or the list's size when there is none,
    // which the next line rules out for GetDKWnd.
    auto first = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(first("GetDKWnd"), static_cast<long>(names.size()));
    EXPECT_EQ(first("GetDKWnd"), 0);
    // GetDuskwellPath and ReadInt come before stylePath, and stylePath before MakeSticky.
    EXPECT_LT(first("GetDuskwellPath"), first("stylePath"));
    EXPECT_LT(first("ReadInt"), first("stylePath")) << "settings are read before the style";
    EXPECT_LT(first("stylePath"), first("MakeSticky"));
}

TEST_F(Spine, TeardownLeavesNoWindowClassOrRegistration)
{
    ASSERT_EQ(begin(), 0);
    HWND w = window();
    end();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(window(), nullptr);
    WNDCLASSA wc;
    EXPECT_FALSE(GetClassInfoA(module, "Vistrel", &wc));
    for (UINT message : {HM_RECONFIGURE, HM_BROADCAST, HM_SETLABEL}) {
        EXPECT_TRUE(host::registeredFor(message).empty()) << message;
    }
    // A floating window had no slit place to give up.
    EXPECT_TRUE(host::callsNamed("HM_SLITREMOVE").empty());

    // A second cycle in the same process starts cleanly, and endPlugin without an instance is harmless.
    ASSERT_EQ(begin(), 0);
    end();
    endPlugin();
}

TEST_F(Spine, SlitEntryFollowsTheSettingsFile)
{
    struct Case {
        const char* name;
        bool settingsInSlit;
        int how;  // 0 beginPlugin, 1 beginPluginEx, 2 beginSlitPlugin
        bool expectSlitAdd;
    };
    const Case cases[] = {
        {"Ex with slit in settings", true, 1, true},
        {"SlitPlugin with slit in settings", true, 2, true},
        {"Ex, settings say float", false, 1, false},
        {"plain begin, settings say slit", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::clearCalls();
        writeSettings(std::string("vistrel.inSlit: ") + (c.settingsInSlit ? "true" : "false") + "\n");
        registeredWhenJoining.clear();
        HWND slit = host::slitWindow();
        // Subclasses the slit only for the start-up. The old procedure is put back before any
        // assertion, so a failing one cannot return with the slit still subclassed.
        slitProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(slit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchSlitJoins)));
        int result = c.how == 0 ? begin() : c.how == 1 ? beginEx(slit) : beginSlit(slit);
        SetWindowLongPtrA(slit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(slitProcedure));
        ASSERT_EQ(result, 0);
        auto adds = host::callsNamed("HM_SLITADD");
        if (c.expectSlitAdd) {
            ASSERT_EQ(adds.size(), 1u);
            // The second argument of HM_SLITADD is the joining window.
            EXPECT_EQ(adds[0].args.at(1), hex(window()));
            EXPECT_TRUE(contains(host::slitWindows(), window()));
            // The slit is joined first, as ever: the host may lay it out by what it knows at registration.
            EXPECT_EQ(registeredWhenJoining, std::vector<bool>{false});
            std::vector<std::string> names = callNames();
            // Joining the slit comes before MakeSticky as well.
            EXPECT_LT(std::find(names.begin(), names.end(), "HM_SLITADD"), std::find(names.begin(), names.end(), "MakeSticky"));
        } else {
            // A plain begin has no slit to join, whatever the file says.
            EXPECT_TRUE(adds.empty());
            EXPECT_FALSE(contains(host::slitWindows(), window()));
        }
        end();
    }
}

TEST_F(Spine, FollowsTheForegroundTitleOnEachTick)
{
    ASSERT_EQ(begin(), 0);
    // The label shown before the first tick.
    EXPECT_EQ(shownLabel(), "statsinit");

    ForegroundWindow app("Quarterly report");
    tick();
    // Each call reports the paints queued since the one before, which is why a repeated title
    // reads zero.
    EXPECT_EQ(paintPending(), 1);
    EXPECT_EQ(shownLabel(), "Quarterly report");

    // Same title: no repaint.
    tick();
    EXPECT_EQ(paintPending(), 0);

    app.setTitle("Quarterly report (edited)");
    tick();
    EXPECT_EQ(paintPending(), 1);
    EXPECT_EQ(shownLabel(), "Quarterly report (edited)");

    // An empty title keeps the label and paints nothing.
    app.setTitle("");
    tick();
    EXPECT_EQ(paintPending(), 0);
    EXPECT_EQ(shownLabel(), "Quarterly report (edited)");

    // Other timer ids are ignored.
    app.setTitle("Other");
    // Only the plug-in's own timer id polls; id 2 leaves the new title unread.
    SendMessageA(window(), WM_TIMER, 2, 0);
    EXPECT_EQ(paintPending(), 0);
}

TEST_F(Spine, TheRealTimerPollsWithoutHelp)
{
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app("Polled by the timer");
    DWORD start = GetTickCount();
    std::string shown;
    // Pumps messages for up to three seconds, 20 milliseconds apart, so only the real timer can
    // bring the title. The unsigned subtraction keeps the limit right if the tick count wraps.
    while (GetTickCount() - start < 3000 && shown != "Polled by the timer") {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(20);
        if (!drawTextCalls.empty()) shown = drawTextCalls.back().text;
    }
    EXPECT_EQ(shown, "Polled by the timer");
}

TEST_F(Spine, SentTextStaysForTheIntervalThenPollingResumes)
{
    writeSettings(AUTO_RESIZE_SETTINGS);
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app("Editor");
    tick();
    ASSERT_EQ(shownLabel(), "Editor");

    host::sendSetLabel("Build finished");
    EXPECT_EQ(paintPending(), 1);
    EXPECT_EQ(shownLabel(), "Build finished");
    tick(3);  // timerInterval 3
    EXPECT_EQ(shownLabel(), "Build finished");
    // The fourth tick ends the interval of 3, and the title returns.
    tick();
    EXPECT_EQ(shownLabel(), "Editor");
}

TEST_F(Spine, IntervalOfZeroOrLessResumesOnTheNextTick)
{
    // Both a zero and a negative interval mean the sent text lasts until the next tick.
    for (const char* interval : {"0", "-4"}) {
        SCOPED_TRACE(interval);
        writeSettings(std::string("vistrel.timerInterval: ") + interval + "\n");
        ASSERT_EQ(begin(), 0);
        ForegroundWindow app("Editor");
        host::sendSetLabel("Sent");
        EXPECT_EQ(shownLabel(), "Sent");
        tick();
        EXPECT_EQ(shownLabel(), "Editor");
        end();
    }
}

TEST_F(Spine, TextsSentWhileHiddenAreDropped)
{
    // Not hidden with the host's plug-ins, so the frozen label stays on screen to look at.
    writeSettings("vistrel.timerInterval: 2\nvistrel.pluginToggle: false\n");
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app("Editor");
    tick();
    host::broadcast("@DKHidePlugins");
    host::sendSetLabel("Lost");
    app.setTitle("Changed while hidden");
    tick();
    // While the window is hidden, sent texts are dropped and polling is paused.
    EXPECT_EQ(shownLabel(), "Editor") << "neither the sent text nor the poll changes a hidden label";

    host::broadcast("@DKShowPlugins");
    tick();
    // After the plug-ins are shown, the next poll reads the title; the text sent while hidden does
    // not come back.
    EXPECT_EQ(shownLabel(), "Changed while hidden");
}

TEST_F(Spine, AutoResizeGivesFivePixelsPerCharacterAndAtLeastOneHundred)
{
    writeSettings(AUTO_RESIZE_SETTINGS);
    ASSERT_EQ(begin(), 0);
    struct Case {
        std::string text;
        int width;
    };
    // 9 characters give 45 pixels and 21 give 105, so the least width of 100 applies only below
    // 21. 4095 is the longest label kept. An empty text falls back to 100.
    const Case cases[] = {
        {std::string(9, 'a'), 100},
        {std::string(30, 'b'), 150},
        {std::string(21, 'c'), 105},
        {std::string(4095, 'd'), 4095 * 5},
        {"", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        host::sendSetLabel(c.text.c_str());
        RECT r = windowRect();
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, 16) << "the style's natural height";
        // Resizing keeps the left and top edges at the position the file gives.
        EXPECT_EQ(r.left, 40);
        EXPECT_EQ(r.top, 50);
    }
}

TEST_F(Spine, FirstLabelOfTwentyCharactersKeepsTheCreationSize)
{
    writeSettings(AUTO_RESIZE_SETTINGS);
    ASSERT_EQ(begin(), 0);
    host::sendSetLabel("12345678901234567890");
    RECT r = windowRect();
    // 20 characters at five pixels each is exactly the least width, so the size from creation
    // stays.
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 16);
}

TEST_F(Spine, WithoutAutoResizeTheWindowKeepsItsCreationSize)
{
    writeSettings("vistrel.autoResize: false\n");
    ASSERT_EQ(begin(), 0);
    // Neither a sent text nor a long title widens the window.
    host::sendSetLabel(std::string(60, 'x').c_str());
    ForegroundWindow app("A title long enough to ask for a much wider window than this");
    tick(10);
    RECT r = windowRect();
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 16);
}

TEST_F(Spine, InTheSlitAWidthChangeAsksTheSlitToLayOutAgain)
{
    writeSettings("vistrel.inSlit: true\nvistrel.autoResize: true\n");
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    host::clearCalls();
    host::sendSetLabel(std::string(40, 'w').c_str());
    EXPECT_EQ(host::callsNamed("HM_SLITUPDATE").size(), 1u);
    RECT r = windowRect();
    // 40 characters at five pixels each gives 200.
    EXPECT_EQ(r.right - r.left, 200);

    // The same width again changes nothing and tells nobody.
    host::clearCalls();
    // Different letters but the same length, so the width does not change.
    host::sendSetLabel(std::string(40, 'v').c_str());
    EXPECT_TRUE(host::callsNamed("HM_SLITUPDATE").empty());
}

TEST_F(Spine, PluginInfoAnswersEveryQuery)
{
    // The commands, run together with no separator between them.
    const std::string commands =
        "@VistrelInternal AlwaysOnTop@VistrelInternal SnapWindowToEdge@VistrelInternal AutoResize"
        "@VistrelInternal Transparency@VistrelInternal ToggleSlit@VistrelInternal EditSettings"
        "@VistrelInternal SaveSettings@VistrelInternal ReadSettings";
    EXPECT_STREQ(info(1), "Vistrel");
    EXPECT_STREQ(info(2), "1.02");
    EXPECT_STREQ(info(4), "2004-01-17");
    EXPECT_EQ(info(7), commands);
    EXPECT_EQ(info(7), commands) << "the same text on every call";
    // Queries 3, 5 and 6 need only a non-empty answer.
    for (int what : {3, 5, 6}) {
        ASSERT_NE(info(what), nullptr);
        EXPECT_GT(strlen(info(what)), 0u) << what;
    }
    // Any other query, negative or large included, gets the name and version.
    for (int what : {0, 8, -1, 1000}) EXPECT_STREQ(info(what), "Vistrel 1.02") << what;
}

TEST_F(Spine, FailedClassRegistrationShowsItsMessageAndLeavesNothing)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = module;
    wc.lpszClassName = "Vistrel";
    // Registers the plug-in's class name first, so that the plug-in's own registration fails.
    ASSERT_TRUE(RegisterClassA(&wc));
    // Wine leaves the topmost flag off its message boxes, so the requested type is read at the call.
    messageBoxTypes.clear();
    // Redirects the plug-in's MessageBoxA import to the recorder above for as long as the patch
    // lives.
    ImportPatch patch(module, "USER32.dll", "MessageBoxA", reinterpret_cast<void*>(recordMessageBox));
    {
        MessageBoxWatcher watcher;
        EXPECT_EQ(begin(), 1);
        auto boxes = watcher.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Error registering window class");
        EXPECT_EQ(boxes[0].caption, "Vistrel 1.02");
        // The box for this failure is owned by the host's main window.
        EXPECT_EQ(boxes[0].owner, host::mainWindow());
    }
    ASSERT_EQ(messageBoxTypes.size(), 1u);
    EXPECT_EQ(messageBoxTypes[0], static_cast<UINT>(MB_OK | MB_TOPMOST | MB_ICONERROR));
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(host::registeredFor(HM_SETLABEL).empty());
    // Removes the class the test registered, so the next begin can register its own.
    UnregisterClassA("Vistrel", module);

    // The failed start freed its instance: the next one starts.
    EXPECT_EQ(begin(), 0);
}

namespace {
HHOOK cbtHook;
LRESULT CALLBACK refuseVistrelWindows(int code, WPARAM wParam, LPARAM lParam)
{
    // Returning nonzero for HCBT_CREATEWND cancels the creation. A class given as an atom has a
    // zero high word, so it is skipped before strcmp could read it as text.
    if (code == HCBT_CREATEWND) {
        auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        const char* cls = create->lpcs->lpszClass;
        if (HIWORD(reinterpret_cast<ULONG_PTR>(cls)) != 0 && strcmp(cls, "Vistrel") == 0) return 1;
    }
    return CallNextHookEx(cbtHook, code, wParam, lParam);
}

UINT_PTR WINAPI failingSetTimer(HWND, UINT_PTR, UINT, TIMERPROC)
{
    // Zero is what SetTimer returns when it fails.
    return 0;
}
}  // namespace


TEST_F(Spine, FailedWindowCreationUnregistersTheClass)
{
    cbtHook = SetWindowsHookExA(WH_CBT, refuseVistrelWindows, nullptr, GetCurrentThreadId());
    ASSERT_NE(cbtHook, nullptr);
    {
        MessageBoxWatcher watcher;
        EXPECT_EQ(begin(), 1);
        // Unhooked as soon as begin returns, before any assertion, so no later window is refused.
        UnhookWindowsHookEx(cbtHook);
        auto boxes = watcher.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Error creating window");
        EXPECT_EQ(boxes[0].caption, "Vistrel 1.02");
        // Unlike the registration failure, this box has no owner.
        EXPECT_EQ(boxes[0].owner, nullptr);
    }
    WNDCLASSA wc;
    EXPECT_FALSE(GetClassInfoA(module, "Vistrel", &wc));
    EXPECT_TRUE(host::registeredFor(HM_SETLABEL).empty());
}

TEST_F(Spine, FailedTimerTakesDownWindowRegistrationSlitPlaceAndClass)
{
    ImportPatch patch(module, "USER32.dll", "SetTimer", reinterpret_cast<void*>(failingSetTimer));
    ASSERT_TRUE(patch.active());
    writeSettings("vistrel.inSlit: true\n");
    {
        MessageBoxWatcher watcher;
        EXPECT_EQ(beginEx(host::slitWindow()), 1);
        auto boxes = watcher.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Error creating update timer");
        // This caption carries no version.
        EXPECT_EQ(boxes[0].caption, "Vistrel");
        EXPECT_EQ(boxes[0].owner, nullptr);
    }
    auto logs = host::logLines();
    ASSERT_FALSE(logs.empty());
    // The failure is also logged, as the host's last log line.
    EXPECT_NE(logs.back().find("Could not create Vistrel update timer"), std::string::npos);
    EXPECT_EQ(window(), nullptr);
    WNDCLASSA wc;
    EXPECT_FALSE(GetClassInfoA(module, "Vistrel", &wc));
    for (UINT message : {HM_RECONFIGURE, HM_BROADCAST, HM_SETLABEL}) {
        EXPECT_TRUE(host::registeredFor(message).empty()) << message;
    }
    // The slit no longer holds the window it took in at start.
    EXPECT_TRUE(host::slitWindows().empty());
}

namespace {
void* __cdecl failingCalloc(size_t, size_t)
{
    return nullptr;
}

LPVOID WINAPI failingHeapAlloc(HANDLE, DWORD, SIZE_T)
{
    return nullptr;
}
}  // namespace

TEST_F(Spine, AllocationFailureReturnsOne)
{
    // The standalone build allocates through its own calloc, from the process heap.
    bool sharedRuntime = importsFrom(module, "msvcrt.dll");
    ImportPatch patch(module, sharedRuntime ? "msvcrt.dll" : "KERNEL32.dll", sharedRuntime ? "calloc" : "HeapAlloc",
                      sharedRuntime ? reinterpret_cast<void*>(failingCalloc) : reinterpret_cast<void*>(failingHeapAlloc));
    ASSERT_TRUE(patch.active());
    EXPECT_EQ(begin(), 1);
    EXPECT_EQ(window(), nullptr);
    // The failure comes before the plug-in makes its first call to the host.
    EXPECT_TRUE(host::calls().empty());
}

TEST_F(Spine, SecondBeginWhileRunningIsRefusedAndLeavesTheRunningInstanceAsItWas)
{
    struct Case {
        const char* name;
        bool runningInSlit;
        int how;  // the second begin: 0 beginPlugin, 1 beginPluginEx, 2 beginSlitPlugin
    };
    const Case cases[] = {
        {"floating, then plain begin", false, 0},
        {"floating, then Ex", false, 1},
        {"floating, then SlitPlugin", false, 2},
        {"in the slit, then plain begin", true, 0},
        {"in the slit, then Ex with no slit", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(std::string("vistrel.autoResize: false\nvistrel.inSlit: ") + (c.runningInSlit ? "true" : "false") + "\n");
        ASSERT_EQ(beginEx(host::slitWindow()), 0);
        HWND w = window();
        // Saving first makes the file hold the running instance's values, for the comparison after
        // the refused start.
        host::broadcast("@VistrelInternal SaveSettings");
        const std::string before = settingsText();
        host::clearCalls();
        int second = c.how == 0   ? beginPlugin(module)
                     : c.how == 1 ? beginPluginEx(module, c.runningInSlit ? nullptr : host::slitWindow())
                                  : beginSlitPlugin(module, host::slitWindow());
        EXPECT_EQ(second, 1);
        EXPECT_EQ(window(), w);
        EXPECT_TRUE(IsWindow(w));
        // The message is built only when the check fails, so front() sees a non-empty list and
        // names the first unexpected call.
        EXPECT_TRUE(host::calls().empty()) << callNames().front();
        EXPECT_EQ(contains(host::slitWindows(), w), c.runningInSlit);
        EXPECT_EQ(menuShowsInSlit(w), c.runningInSlit);
        host::broadcast("@VistrelInternal SaveSettings");
        EXPECT_EQ(settingsText(), before) << "Save Settings saves the running instance's values";

        // Leaving the slit still tells the slit that holds the window.
        host::broadcast("@VistrelInternal ToggleSlit");
        // In the slit, the toggle takes the window out. Floating, it puts the window in.
        EXPECT_EQ(host::callsNamed("HM_SLITREMOVE").size(), c.runningInSlit ? 1u : 0u);
        EXPECT_EQ(host::callsNamed("HM_SLITADD").size(), c.runningInSlit ? 0u : 1u);
        end();
    }
}

TEST_F(Spine, NullAndOversizedTextsAreSafe)
{
    writeSettings("vistrel.autoResize: true\n");
    ASSERT_EQ(begin(), 0);
    host::sendSetLabel("Before");
    // A null lParam on either message leaves the label as it was.
    SendMessageA(window(), HM_SETLABEL, 0, 0);
    SendMessageA(window(), HM_BROADCAST, 0, 0);
    EXPECT_EQ(shownLabel(), "Before");

    std::string huge(10000, 'x');
    host::sendSetLabel(huge.c_str());
    // 10000 characters are cut to the 4095 that the label keeps.
    EXPECT_TRUE(showsLabel(shownDraw(), window(), std::wstring(4095, L'x')));

    std::string longTitle(6000, 't');
    ForegroundWindow app(longTitle.c_str());
    tick(20);
    // A 6000-character title is cut to the same 4095.
    EXPECT_TRUE(showsLabel(shownDraw(), window(), std::wstring(4095, L't')));
}
