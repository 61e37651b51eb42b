// Clicks and the wheel through the real window and real input: nothing without keys; with keys, the
// plug-in's own commands, the followed window's title-bar buttons and programs opened through the
// host; the double-click, drag and release rules; bad commands logged.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iat_patch.h"
#include "other_process.h"
#include "plugin_fixture.h"
#include "real_input.h"

namespace {

// Topmost, so that a maximised window never covers it; not snapping, so that it stays where put.
const char* const BASE_SETTINGS =
    "vistrel.position.x: 40\n"
    "vistrel.position.y: 40\n"
    "vistrel.alwaysOnTop: true\n"
    "vistrel.snapWindow: false\n"
    "vistrel.autoResize: false\n";

// Long enough for a click held back for a double click to have run.
void settle()
{
    pumpFor(GetDoubleClickTime() + 400);
}

enum class Gesture { Click, DoubleClick, MiddleClick, WheelUp, WheelDown };

struct Execute {
    std::string verb, file, arguments, directory, show, noErrorMessages;
};

std::vector<Execute> executes()
{
    std::vector<Execute> found;
    for (const host::Call& call : host::callsNamed("DKExecute")) {
        found.push_back({call.args[1], call.args[2], call.args[3], call.args[4], call.args[5], call.args[6]});
    }
    return found;
}

// Programs each gesture opened, by file name.
std::vector<std::string> openedFiles()
{
    std::vector<std::string> files;
    for (const Execute& e : executes()) files.push_back(e.file);
    return files;
}

// The wait for a second click cannot be timed.
UINT_PTR WINAPI noClickTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    return id == 3 ? 0 : SetTimer(window, id, elapse, proc);
}

// The host ends the plug-in while it opens the program, as a host call that pumps messages lets it.
EndPluginFn endWhileOpening = nullptr;
int opensWhileEnding = 0;

bool __cdecl openAndEnd(HWND, const char*, const char*, const char*, const char*, int, bool)
{
    ++opensWhileEnding;
    if (endWhileOpening != nullptr) endWhileOpening();
    endWhileOpening = nullptr;
    return true;
}

std::vector<std::string> vistrelLogLines()
{
    std::vector<std::string> found;
    for (const std::string& line : host::logLines()) {
        if (line.find("Vistrel:") == 0) found.push_back(line);
    }
    return found;
}

class Clicks : public PluginFixture {
protected:
    void startWith(const std::string& keys)
    {
        writeSettings(BASE_SETTINGS + keys);
        ASSERT_EQ(begin(), 0);
        // The first tick follows the window in front.
        tick();
        ASSERT_TRUE(movePointerTo(spot()));
    }
    POINT spot() const
    {
        RECT r = windowRect();
        return {r.left + 30, r.top + 4};
    }
    // Real input where the pointer stands, then time for the plug-in to take it in.
    void perform(Gesture gesture)
    {
        POINT here = {};
        switch (gesture) {
        case Gesture::Click:
            sendMouse(MOUSEEVENTF_LEFTDOWN, here, false);
            sendMouse(MOUSEEVENTF_LEFTUP, here, false);
            break;
        case Gesture::DoubleClick:
            for (int i = 0; i < 2; ++i) {
                sendMouse(MOUSEEVENTF_LEFTDOWN, here, false);
                sendMouse(MOUSEEVENTF_LEFTUP, here, false);
            }
            break;
        case Gesture::MiddleClick:
            sendMouse(MOUSEEVENTF_MIDDLEDOWN, here, false);
            sendMouse(MOUSEEVENTF_MIDDLEUP, here, false);
            break;
        case Gesture::WheelUp: turnWheel(WHEEL_DELTA); break;
        case Gesture::WheelDown: turnWheel(-WHEEL_DELTA); break;
        }
        settle();
    }
};

}  // namespace

TEST_F(Clicks, WithoutKeysNoClickOrTurnOfTheWheelDoesAnything)
{
    ForegroundWindow app("Letter to the bank");
    startWith("");
    std::string before = settingsText();
    host::clearCalls();
    for (Gesture gesture :
         {Gesture::Click, Gesture::DoubleClick, Gesture::MiddleClick, Gesture::WheelUp, Gesture::WheelDown}) {
        SCOPED_TRACE(static_cast<int>(gesture));
        perform(gesture);
        EXPECT_TRUE(executes().empty());
        EXPECT_TRUE(vistrelLogLines().empty());
        EXPECT_TRUE(isTopmost(window()));
        EXPECT_FALSE(IsZoomed(app.handle()));
        EXPECT_FALSE(IsIconic(app.handle()));
        EXPECT_EQ(GetForegroundWindow(), app.handle()) << "the window never takes the focus";
        EXPECT_TRUE(host::lastShownMenu().menus.empty());
    }
    EXPECT_EQ(settingsText(), before);
}

TEST_F(Clicks, EachKeyRunsItsCommand)
{
    struct Case {
        const char* name;
        const char* key;
        Gesture gesture;
        std::function<bool(HWND app, HWND plugin)> done;
        Execute executed;  // verb empty: nothing opened
    };
    const Case cases[] = {
        {"the plug-in's own command", "vistrel.click: @VistrelInternal AlwaysOnTop\n", Gesture::Click,
         [](HWND, HWND plugin) { return !isTopmost(plugin); }, {}},
        {"its word in any letter case", "vistrel.middleClick: @vistrelinternal alwaysontop\n", Gesture::MiddleClick,
         [](HWND, HWND plugin) { return !isTopmost(plugin); }, {}},
        {"the window followed maximised", "vistrel.doubleClick: @VistrelInternal Maximize\n", Gesture::DoubleClick,
         [](HWND app, HWND) { return IsZoomed(app) != FALSE; }, {}},
        {"the window followed minimised", "vistrel.middleClick: @VistrelInternal Minimize\n", Gesture::MiddleClick,
         [](HWND app, HWND) { return IsIconic(app) != FALSE; }, {}},
        {"a program with arguments", "vistrel.wheelUp: notepad.exe C:\\notes\\todo.txt\n", Gesture::WheelUp,
         [](HWND, HWND) { return executes().size() == 1; },
         {"open", "notepad.exe", "C:\\notes\\todo.txt", "(null)", "1", "false"}},
        {"a quoted program", "vistrel.wheelDown: \"C:\\Program Files\\Viewer\\view.exe\" --page \"two words\"\n",
         Gesture::WheelDown, [](HWND, HWND) { return executes().size() == 1; },
         {"open", "C:\\Program Files\\Viewer\\view.exe", "--page \"two words\"", "(null)", "1", "false"}},
        {"an address", "vistrel.click: https://example.org/a?b=c&d\n", Gesture::Click,
         [](HWND, HWND) { return executes().size() == 1; },
         {"open", "https://example.org/a?b=c&d", "", "(null)", "1", "false"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window actions leave the host's windows alone: the user's program is another process.
        OtherProcessWindow app("Letter to the bank");
        ASSERT_NE(app.handle(), nullptr);
        startWith(c.key);
        host::clearCalls();
        perform(c.gesture);
        EXPECT_TRUE(pumpUntil([&] { return c.done(app.handle(), window()); }, 3000));
        std::vector<Execute> opened = executes();
        if (c.executed.verb.empty()) {
            EXPECT_TRUE(opened.empty());
        } else if (opened.size() == 1) {
            EXPECT_EQ(opened[0].verb, c.executed.verb);
            EXPECT_EQ(opened[0].file, c.executed.file);
            EXPECT_EQ(opened[0].arguments, c.executed.arguments);
            EXPECT_EQ(opened[0].directory, c.executed.directory);
            EXPECT_EQ(opened[0].show, c.executed.show);
            EXPECT_EQ(opened[0].noErrorMessages, c.executed.noErrorMessages);
        }
        EXPECT_TRUE(vistrelLogLines().empty());
        EXPECT_TRUE(host::lastShownMenu().menus.empty());
        end();
    }
}

TEST_F(Clicks, MaximizeRestoresAMaximisedWindowAndActsOnTheWindowTheLabelFollows)
{
    OtherProcessWindow app("Letter to the bank");
    ASSERT_NE(app.handle(), nullptr);
    startWith("vistrel.click: @VistrelInternal Maximize\n");
    perform(Gesture::Click);
    ASSERT_TRUE(pumpUntil([&] { return IsZoomed(app.handle()) != FALSE; }, 3000));
    perform(Gesture::Click);
    EXPECT_TRUE(pumpUntil([&] { return !IsZoomed(app.handle()) && !IsIconic(app.handle()); }, 3000));

    // Another window in front that no tick has seen yet: the label still follows the first.
    OtherProcessWindow other("Shopping list");
    ASSERT_NE(other.handle(), nullptr);
    ASSERT_EQ(GetForegroundWindow(), other.handle());
    host::broadcast("@VistrelInternal Maximize");
    pumpMessages();
    EXPECT_TRUE(pumpUntil([&] { return IsZoomed(app.handle()) != FALSE; }, 3000)) << "from a broadcast too";
    EXPECT_FALSE(IsZoomed(other.handle()));

    // While a sent text shows, the window in front is the one.
    host::sendSetLabel("Mail for you");
    ASSERT_TRUE(other.activate());
    host::broadcast("@VistrelInternal Minimize");
    pumpMessages();
    EXPECT_TRUE(pumpUntil([&] { return IsIconic(other.handle()) != FALSE; }, 3000));
    EXPECT_FALSE(IsIconic(app.handle()));

    EXPECT_EQ(std::string(info(7)).find("Maximize"), std::string::npos) << "the command list stays as it is";
}

// The host's windows (its desktop, its dialogs) are the host's: a close there may end it.
TEST_F(Clicks, NoWindowOfTheHostIsAskedAnything)
{
    for (const char* command : {"Close", "Minimize", "Maximize"}) {
        SCOPED_TRACE(command);
        ForegroundWindow hosts("Host's desktop");
        startWith(std::string("vistrel.click: @VistrelInternal ") + command + "\n");
        perform(Gesture::Click);
        pumpFor(300);
        EXPECT_TRUE(IsWindow(hosts.handle()));
        EXPECT_FALSE(IsIconic(hosts.handle()));
        EXPECT_FALSE(IsZoomed(hosts.handle()));
        end();
    }
}

TEST_F(Clicks, ThePlugInsOwnWindowAndAWindowThatIsGoneAreNeverAskedAnything)
{
    HWND gone = nullptr;
    {
        ForegroundWindow app("Closed soon");
        gone = app.handle();
        startWith("vistrel.click: @VistrelInternal Close\n");
    }
    ASSERT_FALSE(IsWindow(gone));
    ForegroundWindow other("Shopping list");
    perform(Gesture::Click);
    host::broadcast("@VistrelInternal Minimize");
    pumpFor(300);
    EXPECT_TRUE(IsWindow(other.handle()));
    EXPECT_FALSE(IsIconic(other.handle()));

    // The plug-in's window in front (as a test can make it): it stays.
    SetForegroundWindow(window());
    tick();
    perform(Gesture::Click);
    host::broadcast("@VistrelInternal Minimize");
    pumpFor(300);
    EXPECT_TRUE(IsWindow(window()));
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_FALSE(IsIconic(window()));
}

// A program that answers nothing is asked to close all the same; the host does not wait for it.
TEST_F(Clicks, CloseAsksAWindowOfAnotherProcessWithoutWaitingForIt)
{
    OtherProcessWindow app("Unsaved draft");
    ASSERT_NE(app.handle(), nullptr);
    startWith("vistrel.middleClick: @VistrelInternal Close\n");
    ASSERT_TRUE(app.activate());
    tick();
    ASSERT_TRUE(movePointerTo(spot()));
    ASSERT_TRUE(app.sleep(4000));
    POINT here = {};
    sendMouse(MOUSEEVENTF_MIDDLEDOWN, here, false);
    sendMouse(MOUSEEVENTF_MIDDLEUP, here, false);
    pumpFor(500);
    EXPECT_TRUE(IsWindow(app.handle())) << "the click was taken while the program still slept";
    EXPECT_FALSE(app.wakes(0));
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(app.handle()); }, 15000)) << "closed once it woke";
}

TEST_F(Clicks, ADoubleClickRunsOnlyItsOwnActionAndAClickWaitsOnlyForOne)
{
    ForegroundWindow app("Letter to the bank");
    startWith("vistrel.click: @VistrelInternal AlwaysOnTop\n"
              "vistrel.doubleClick: viewer.exe\n");
    host::clearCalls();
    perform(Gesture::DoubleClick);
    EXPECT_EQ(executes().size(), 1u);
    EXPECT_TRUE(isTopmost(window())) << "no click ran beside the double click";
    perform(Gesture::Click);
    EXPECT_FALSE(isTopmost(window())) << "a lone click runs once the double-click time is over";
    EXPECT_EQ(executes().size(), 1u);
    end();

    // Told by the messages themselves: a click runs at its release unless a double click may follow.
    for (bool doubleSet : {false, true}) {
        SCOPED_TRACE(doubleSet ? "a double-click action set" : "none set");
        startWith(std::string("vistrel.click: @VistrelInternal AlwaysOnTop\n") +
                  (doubleSet ? "vistrel.doubleClick: viewer.exe\n" : ""));
        HWND w = window();
        SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 4));
        SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(30, 4));
        EXPECT_EQ(isTopmost(w), doubleSet);
        EXPECT_TRUE(pumpUntil([w] { return !isTopmost(w); }, 3000));
        end();
    }
}

// A click that ran is over: a press after it, stamped within the double-click time of the first
// (message times are coarse), is a new click, whether the wait ran out or could not be timed.
TEST_F(Clicks, AClickThatRanIsNoHalfOfADoubleClick)
{
    for (bool timed : {true, false}) {
        SCOPED_TRACE(timed ? "the wait ran out" : "no wait could be timed");
        startWith("vistrel.click: click.exe\nvistrel.doubleClick: double.exe\n");
        HWND w = window();
        std::unique_ptr<ImportPatch> untimed;
        if (!timed) untimed.reset(new ImportPatch(module, "USER32.dll", "SetTimer", reinterpret_cast<void*>(noClickTimer)));
        host::clearCalls();
        // Sent, not posted: both presses carry the time of the last message taken, the same one.
        for (int click = 0; click < 2; ++click) {
            SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 4));
            SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(30, 4));
            if (timed) SendMessageA(w, WM_TIMER, 3, 0);
        }
        settle();
        EXPECT_EQ(openedFiles(), (std::vector<std::string>{"click.exe", "click.exe"}));
        end();
    }
}

// As with clicks: a turn with Ctrl held, or while the window is dragged, runs nothing.
TEST_F(Clicks, TheWheelRunsNothingWithCtrlOrInADrag)
{
    ForegroundWindow app("Letter to the bank");
    startWith("vistrel.wheelUp: up.exe\n");
    HWND w = window();
    const LPARAM at = MAKELPARAM(spot().x, spot().y);
    host::clearCalls();
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), at);
    SendMessageA(w, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), at);
    SendMessageA(w, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_TRUE(executes().empty());
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), at);
    EXPECT_EQ(openedFiles(), std::vector<std::string>{"up.exe"}) << "after the drag the wheel runs again";
}

// The host may end the plug-in within an action (a host call pumping messages); the turn's other
// notches are then nobody's to run.
TEST_F(Clicks, AnActionThatEndsThePlugInIsTheLastItRuns)
{
    ForegroundWindow app("Letter to the bank");
    startWith("vistrel.wheelUp: up.exe\n");
    HWND w = window();
    ImportPatch opening(module, "Duskwell.exe", "DKExecute", reinterpret_cast<void*>(openAndEnd));
    ASSERT_TRUE(opening.active());
    opensWhileEnding = 0;
    endWhileOpening = endPlugin;
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 3 * WHEEL_DELTA), MAKELPARAM(spot().x, spot().y));
    running = false;
    EXPECT_EQ(opensWhileEnding, 1);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Clicks, ACtrlDragOrAReleaseOutsideRunsNothing)
{
    ForegroundWindow app("Letter to the bank");
    startWith("vistrel.click: viewer.exe\n"
              "vistrel.middleClick: viewer.exe\n");
    host::clearCalls();
    POINT grab = spot();
    {
        HeldKey ctrl(VK_CONTROL);
        captureDragFromHere(grab, {grab.x + 150, grab.y + 120});
    }
    settle();
    EXPECT_EQ(windowRect().left, 190) << "the window was dragged";
    EXPECT_TRUE(executes().empty());

    // Pressed on the window and released beside it, then pressed beside it and released on it.
    grab = spot();
    const POINT beside = {grab.x + 200, grab.y + 200};
    for (bool middle : {false, true}) {
        SCOPED_TRACE(middle ? "middle button" : "left button");
        DWORD down = middle ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_LEFTDOWN;
        DWORD up = middle ? MOUSEEVENTF_MIDDLEUP : MOUSEEVENTF_LEFTUP;
        ASSERT_TRUE(movePointerTo(grab));
        sendMouse(down, grab, false);
        pumpFor(100);
        ASSERT_TRUE(movePointerTo(beside));
        pumpFor(200);
        sendMouse(up, beside, false);
        pumpFor(100);
        sendMouse(down, beside, false);
        pumpFor(100);
        ASSERT_TRUE(movePointerTo(grab));
        pumpFor(200);
        sendMouse(up, grab, false);
        settle();
        EXPECT_TRUE(executes().empty());
    }
    EXPECT_EQ(windowRect().left, 190) << "a drag without Ctrl moves nothing";

    // With Ctrl held the window answers as its caption: a middle click there is no click of its own.
    ASSERT_TRUE(movePointerTo(grab));
    {
        HeldKey ctrl(VK_CONTROL);
        perform(Gesture::MiddleClick);
    }
    EXPECT_TRUE(executes().empty());
    EXPECT_EQ(GetForegroundWindow(), app.handle());
}

TEST_F(Clicks, AClickInTheSlitRunsItsAction)
{
    writeSettings(std::string(BASE_SETTINGS) + "vistrel.inSlit: true\nvistrel.click: viewer.exe\n");
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    ASSERT_FALSE(host::slitWindows().empty());
    ASSERT_TRUE(movePointerTo(spot()));
    host::clearCalls();
    perform(Gesture::Click);
    EXPECT_EQ(executes().size(), 1u);
}

TEST_F(Clicks, TheWheelRunsOneActionPerNotch)
{
    struct Case {
        const char* name;
        std::vector<int> deltas;
        size_t up, down;
    };
    const Case cases[] = {
        {"one notch", {WHEEL_DELTA}, 1, 0},
        {"two notches at once", {-2 * WHEEL_DELTA}, 0, 2},
        {"thirds of a notch add up", {40, 40, 40, 40}, 1, 0},
        {"half a notch turned back is forgotten", {60, -120, 60}, 0, 1},
        // One message may claim any number; a spin runs a few actions, never a hundred programs.
        {"a hundred notches at once", {100 * WHEEL_DELTA}, 3, 0},
    };
    // The wheel reaches the window under the pointer while a program of another process has the focus.
    OtherProcessWindow app("Letter to the bank");
    ASSERT_NE(app.handle(), nullptr);
    startWith("vistrel.wheelUp: up.exe\nvistrel.wheelDown: down.exe\n");
    ASSERT_TRUE(app.activate());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::clearCalls();
        for (int delta : c.deltas) turnWheel(delta);
        settle();
        size_t up = 0, down = 0;
        for (const Execute& e : executes()) (e.file == "up.exe" ? up : down)++;
        EXPECT_EQ(up, c.up);
        EXPECT_EQ(down, c.down);
        EXPECT_EQ(GetForegroundWindow(), app.handle());
    }
}

TEST_F(Clicks, KeysAreReadAgainAndLeftAloneByTheWrites)
{
    ForegroundWindow app("Letter to the bank");
    startWith("");
    perform(Gesture::Click);
    EXPECT_TRUE(executes().empty());

    const std::string keys = "vistrel.click: viewer.exe  --page 2\nvistrel.wheelUp: @VistrelInternal Minimize\n";
    writeSettings(BASE_SETTINGS + keys);
    host::broadcast("@VistrelInternal ReadSettings");
    host::clearCalls();
    perform(Gesture::Click);
    std::vector<Execute> opened = executes();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].file, "viewer.exe");
    EXPECT_EQ(opened[0].arguments, "--page 2");

    // An edit taken before a write of the plug-in's own; the writes keep the lines as the user wrote them.
    const std::string edited = "vistrel.click: editor.exe\nvistrel.wheelUp: @VistrelInternal Minimize\n";
    writeSettings("# by hand\n" + std::string(BASE_SETTINGS) + edited);
    host::broadcast("@VistrelInternal SnapWindowToEdge");
    host::broadcast("@VistrelInternal SaveSettings");
    EXPECT_NE(settingsText().find(edited), std::string::npos);
    host::clearCalls();
    perform(Gesture::Click);
    opened = executes();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].file, "editor.exe");
    EXPECT_EQ(opened[0].arguments, "");
}

TEST_F(Clicks, AnUnknownWordOrACommandTooLongIsOneLogLine)
{
    const std::string fits(255 - 4, 'a');
    const std::string tooLong(256 - 4, 'b');
    ForegroundWindow app("Letter to the bank");
    startWith("vistrel.click: @VistrelInternal Frobnicate\n"
              "vistrel.middleClick: " + fits + ".exe\n"
              "vistrel.wheelUp: " + tooLong + ".exe\n"
              "vistrel.doubleClick: @VistrelInternal\n");
    std::vector<std::string> lines = vistrelLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Vistrel: vistrel.wheelUp: in " + settingsPath() +
                            " is skipped: its command is longer than 255 characters");

    host::clearCalls();
    perform(Gesture::Click);
    perform(Gesture::WheelUp);
    perform(Gesture::MiddleClick);
    lines = vistrelLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Vistrel: vistrel.click: runs nothing: \"Frobnicate\" is no command of the plug-in");
    std::vector<Execute> opened = executes();
    ASSERT_EQ(opened.size(), 1u) << "the command of 255 characters runs; the longer one was skipped";
    EXPECT_EQ(opened[0].file, fits + ".exe");
    EXPECT_TRUE(isTopmost(window()));

    perform(Gesture::DoubleClick);
    lines = vistrelLogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Vistrel: vistrel.doubleClick: runs nothing: \"\" is no command of the plug-in");

    // A program that cannot be started: the host's own log line, and nothing more.
    writeSettings(std::string(BASE_SETTINGS) + "vistrel.click: Z:\\no\\such\\program.exe\n");
    host::broadcast("@VistrelInternal ReadSettings");
    size_t before = host::logLines().size();
    {
        MessageBoxWatcher boxes;
        host::setExecuteForReal(true);
        perform(Gesture::Click);
        host::setExecuteForReal(false);
    }
    lines = host::logLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back().find("DKExecute could not open"), 0u);
}
