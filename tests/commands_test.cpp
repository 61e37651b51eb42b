// Commands and the context menu through the real window: broadcasts against their effects on
// the window, the slit, the settings file and the host's records, and the menu the host is given.
#include <map>
#include <sstream>

#include "iat_patch.h"
#include "plugin_fixture.h"
#include "version.h"

namespace {

// The on/off keys that observe() copies from the settings file. Each keeps its trailing colon
// because the parsed settings are keyed by the text up to and including the colon, as firstValues
// below also does.
const char* const SWITCH_KEYS[] = {"vistrel.alwaysOnTop:",  "vistrel.snapWindow:", "vistrel.pluginToggle:",
                                   "vistrel.transparency:", "vistrel.inSlit:",     "vistrel.autoResize:",
                                   "vistrel.showIcon:",     "vistrel.fitText:"};

// The starting file for the broadcast cases. It sets always-on-top and leaves the window opaque,
// which the loop asserts before each case. The alpha of 300 lies outside a byte, so turning
// transparency on expects 300 & 0xFF. Show-icon and fit-text are absent here, so their switches
// read as empty strings until a toggle writes them.
const char* const BASE_SETTINGS =
    "vistrel.position.x: 40\n"
    "vistrel.position.y: 60\n"
    "vistrel.alwaysOnTop: true\n"
    "vistrel.snapWindow: true\n"
    "vistrel.pluginToggle: true\n"
    "vistrel.transparency: false\n"
    "vistrel.transparency.alpha: 300\n"
    "vistrel.inSlit: false\n"
    "vistrel.autoResize: false\n"
    "vistrel.timerInterval: 5\n";

std::vector<std::string> writeBoolCalls(const std::string& expectedFile)
{
    std::vector<std::string> written;
    for (const host::Call& call : host::callsNamed("WriteBool")) {
        std::string entry = call.args.at(1) + " " + call.args.at(2);
        if (call.args.at(0) != expectedFile) entry += " in " + call.args.at(0);
        written.push_back(entry);
    }
    return written;
}

// Sends the release synchronously at client point (10, 4), so any menu it opens has been handed to
// the host before this returns and can be read through host::lastShownMenu().
void rightClick(HWND w)
{
    EXPECT_EQ(SendMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(10, 4)), 0);
}

// The menu last shown, one line per entry, submenus indented under their entry.
void describeMenu(const host::MenuTree& tree, int index, const std::string& indent, std::string& out)
{
    // Entries with a non-negative submenu index point into tree.menus and recurse four spaces
    // deeper. Their own line is indented two spaces. Leaves print "[x]" or "[ ]", the caption and
    // the command. The root title is "<Vistrel>", its entry "  Window >", the submenu title "
    // <Window>", and that submenu's items sit at six spaces, which is the indentation expectedMenu
    // writes.
    const host::MenuModel& menu = tree.menus.at(index);
    out += indent + "<" + menu.title + ">\n";
    for (const host::MenuEntry& entry : menu.entries) {
        if (entry.submenu >= 0) {
            out += indent + "  " + entry.caption + " >\n";
            describeMenu(tree, entry.submenu, indent + "    ", out);
        } else {
            out += indent + (entry.checked ? "  [x] " : "  [ ] ") + entry.caption + " = " + entry.command + "\n";
        }
    }
}

// The "key: value" lines of a settings text by key, the first of a key counting, as the host reads.
std::map<std::string, std::string> firstValues(const std::string& text)
{
    // map::insert never overwrites, so for "a: 1\na: 2" the key "a:" keeps "1". Later copies of a
    // key, as ReadSettings cases put in front of BASE_SETTINGS, are ignored.
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Drops a carriage return so files with CRLF line ends give the same values.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a colon followed by a space splits a line. The key keeps the colon and the value
        // starts after the space, and lines without ": " are skipped.
        size_t colon = line.find(": ");
        if (colon != std::string::npos) values.insert({line.substr(0, colon + 1), line.substr(colon + 2)});
    }
    return values;
}

// Gives an empty string when the host has shown no menu. Otherwise it describes from menu 0, the
// root.
std::string shownMenu()
{
    host::MenuTree tree = host::lastShownMenu();
    std::string out;
    if (!tree.menus.empty()) describeMenu(tree, 0, "", out);
    return out;
}

// The field order matches the order of the items in expectedMenu. This allows brace lists such as
// {false, false, false, -1, false, false}, with showIcon and fitText defaulting to unchecked.
struct MenuChecks {
    bool alwaysOnTop, snap, autoResize;
    int transparency;  // -1: absent from the menu
    bool inSlit, withPlugins;
    bool showIcon = false, fitText = false;
};

// Each item's command names the window whose menu it is, after its word.
std::string expectedMenu(const MenuChecks& checks, HWND w)
{
    // The handle is written in decimal after "window:". Every command therefore reads like
    // "@VistrelInternal AlwaysOnTop window:<n>", which the BROADCASTS table shows is ignored by a
    // window whose number differs.
    const std::string address = " window:" + std::to_string(static_cast<int>(reinterpret_cast<INT_PTR>(w)));
    auto item = [&address](bool checked, const char* caption, const char* word) {
        return std::string("      ") + (checked ? "[x] " : "[ ] ") + caption + " = @VistrelInternal " + word + address +
               "\n";
    };
    // About is the only leaf at the top level and is never checked. Window and Settings follow as
    // submenus.
    std::string out = "<Vistrel>\n  [ ] About... = @VistrelInternal About" + address + "\n  Window >\n    <Window>\n";
    out += item(checks.alwaysOnTop, "Always On Top", "AlwaysOnTop");
    out += item(checks.snap, "Snap Window To Edge", "SnapWindowToEdge");
    out += item(checks.autoResize, "Auto Resize", "AutoResize");
    // A value of -1 leaves the Transparency item out entirely, as when the window sits in the slit
    // or the system reports no layered windows.
    if (checks.transparency >= 0) out += item(checks.transparency == 1, "Transparency", "Transparency");
    out += item(checks.inSlit, "In Slit", "ToggleSlit");
    out += item(checks.withPlugins, "Toggle With Plugins", "ToggleWithPlugins");
    out += item(checks.showIcon, "Show Icon", "ShowIcon");
    out += item(checks.fitText, "Fit Text", "FitText");
    // The three Settings items run actions and are always expected unchecked.
    out += "  Settings >\n    <Settings>\n";
    out += item(false, "Edit Settings", "EditSettings");
    out += item(false, "Save Settings", "SaveSettings");
    out += item(false, "Read Settings", "ReadSettings");
    return out;
}

// The MessageBoxA types seen by recordMessageBox, in call order. The About test clears it before
// patching.
std::vector<UINT> messageBoxTypes;

// Installed over the plug-in module's import of MessageBoxA by ImportPatch. It records the type,
// then calls MessageBoxA itself so the box still appears and MessageBoxWatcher can report its
// caption, text and owner.
int WINAPI recordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    messageBoxTypes.push_back(type);
    return MessageBoxA(owner, text, caption, type);
}

}  // namespace

// Adds a single snapshot of everything a command may touch, so one comparison covers the window,
// the slit, the settings file and the host's calls.
class Commands : public PluginFixture {
protected:
    // Everything a command may change, in one comparable record.
    struct Observed {
        bool topmost = false, layered = false, visible = false, heldBySlit = false;
        int alpha = -1;
        int width = 0, height = 0;
        std::string label;
        std::map<std::string, std::string> switches;  // the settings file's on/off keys
        std::vector<std::string> writeBools;
        size_t slitAdds = 0, slitRemoves = 0, executes = 0, boxes = 0;
    };

    // Host call counts run from the last host::clearCalls(), while boxes counts everything the
    // watcher has seen. Tests therefore take the expected record right after clearing and compare
    // after one broadcast.
    Observed observe(MessageBoxWatcher& watcher)
    {
        Observed s;
        HWND w = window();
        s.topmost = isTopmost(w);
        s.layered = isLayered(w);
        s.alpha = windowAlpha(w);
        s.visible = IsWindowVisible(w) != FALSE;
        s.heldBySlit = contains(host::slitWindows(), w);
        RECT r = windowRect();
        s.width = r.right - r.left;
        s.height = r.bottom - r.top;
        s.label = shownLabel();
        std::map<std::string, std::string> values = settingsValues(settingsText());
        // operator[] gives an empty string for a missing key, so absent switches compare equal in
        // both snapshots instead of being left out.
        for (const char* key : SWITCH_KEYS) s.switches[key] = values[key];
        s.writeBools = writeBoolCalls(settingsPath());
        s.slitAdds = host::callsNamed("HM_SLITADD").size();
        s.slitRemoves = host::callsNamed("HM_SLITREMOVE").size();
        s.executes = host::callsNamed("DKExecute").size();
        s.boxes = watcher.boxes().size();
        return s;
    }

    // Booleans print as 1 or 0. The switches map is ordered by key, so equal records always give
    // equal text.
    static std::string describe(const Observed& s)
    {
        std::ostringstream out;
        out << "topmost " << s.topmost << ", layered " << s.layered << " alpha " << s.alpha << ", visible " << s.visible
            << ", in the slit " << s.heldBySlit << " (adds " << s.slitAdds << ", removes " << s.slitRemoves << "), size "
            << s.width << "x" << s.height << ", label \"" << s.label << "\", about boxes " << s.boxes
            << ", DKExecute calls " << s.executes << "\nWriteBool:";
        for (const std::string& call : s.writeBools) out << " [" << call << "]";
        out << "\nfile:";
        for (const auto& entry : s.switches) out << " " << entry.first << " " << entry.second;
        return out.str();
    }
};

namespace {

// The observable effect expected of a broadcast. NOTHING is for texts that must leave every
// observed field unchanged.
enum Effect {
    NOTHING, ALWAYS_ON_TOP, SNAP, WITH_PLUGINS, SLIT, TRANSPARENCY, AUTO_RESIZE, SHOW_ICON, FIT_TEXT, ABOUT, SAVE, READ,
    EDIT
};

struct BroadcastCase {
    std::string text;
    Effect effect;
};

// Read from the cases: the marker counts only when written exactly, even inside other letters
// ("@vistrelinternal" does nothing). The command is the next whitespace-separated word, matched
// whole and in any letter case, so "Always" and "AlwaysOnTopNow" do nothing. A further word
// "window:" followed by a number that is not this window's, or by no number, stops the command.
const BroadcastCase BROADCASTS[] = {
    {"@VistrelInternal AlwaysOnTop", ALWAYS_ON_TOP},
    {"@VistrelInternal alwaysontop", ALWAYS_ON_TOP},
    {"@VistrelInternal ALWAYSONTOP", ALWAYS_ON_TOP},
    {"@VistrelInternal SnapWindowToEdge", SNAP},
    {"@VistrelInternal snapWINDOWtoEdge", SNAP},
    {"@VistrelInternal ToggleWithPlugins", WITH_PLUGINS},
    {"@VistrelInternal TOGGLEWITHPLUGINS", WITH_PLUGINS},
    {"@VistrelInternal ToggleSlit", SLIT},
    {"@VistrelInternal toggleslit", SLIT},
    {"@VistrelInternal Transparency", TRANSPARENCY},
    {"@VistrelInternal tRANSPARENCY", TRANSPARENCY},
    {"@VistrelInternal AutoResize", AUTO_RESIZE},
    {"@VistrelInternal AUTORESIZE", AUTO_RESIZE},
    {"@VistrelInternal ShowIcon", SHOW_ICON},
    {"@VistrelInternal showicon", SHOW_ICON},
    {"@VistrelInternal FitText", FIT_TEXT},
    {"@VistrelInternal FITTEXT", FIT_TEXT},
    {"@VistrelInternal About", ABOUT},
    {"@VistrelInternal about", ABOUT},
    {"@VistrelInternal SaveSettings", SAVE},
    {"@VistrelInternal saveSETTINGS", SAVE},
    {"@VistrelInternal ReadSettings", READ},
    {"@VistrelInternal readsettings", READ},
    {"@VistrelInternal EditSettings", EDIT},
    {"@VistrelInternal EDITsettings", EDIT},
    // The first word is never examined; words after the second are ignored.
    {"xx@VistrelInternalyy AlwaysOnTop", ALWAYS_ON_TOP},
    {"Please AutoResize @VistrelInternal", AUTO_RESIZE},
    {"@VistrelInternal About SaveSettings EditSettings", ABOUT},
    {"@VistrelInternal    SnapWindowToEdge   now", SNAP},
    // A menu item of another copy's, which names that copy's window after the word.
    {"@VistrelInternal AlwaysOnTop window:1", NOTHING},
    {"@VistrelInternal SaveSettings window:", NOTHING},
    // Nothing to run.
    {"@VistrelInternal", NOTHING},
    {"@VistrelInternal ", NOTHING},
    {"@VistrelInternal Always", NOTHING},
    {"@VistrelInternal AlwaysOnTopNow", NOTHING},
    {"@VistrelInternal Quit", NOTHING},
    {"@VistrelInternal @VistrelInternal AlwaysOnTop", NOTHING},
    {"@vistrelinternal AlwaysOnTop", NOTHING},
    {"AlwaysOnTop", NOTHING},
    {"", NOTHING},
    {"@DKShowPlugins", NOTHING},
};

// A toggle's expected effect on the file and the host: its one key flipped and saved.
void flipSaved(std::map<std::string, std::string>& switches, std::vector<std::string>& writes, const char* key)
{
    std::string value = switches[key] == "true" ? "false" : "true";
    switches[key] = value;
    writes.push_back(std::string(key) + " " + value);
}

}  // namespace

// Each case starts from BASE_SETTINGS, begins with the slit window available and clears the host's
// calls. It then takes the observed state as the baseline, changes only what the command word
// should change, and compares after the broadcast.
TEST_F(Commands, EachBroadcastHasExactlyTheEffectOfItsCommandWord)
{
    MessageBoxWatcher watcher;
    for (const BroadcastCase& c : BROADCASTS) {
        SCOPED_TRACE("\"" + c.text + "\"");
        writeSettings(BASE_SETTINGS);
        ASSERT_EQ(beginEx(host::slitWindow()), 0);
        host::clearCalls();
        Observed expected = observe(watcher);
        // These guard the baseline that the always-on-top and transparency expectations rely on.
        ASSERT_TRUE(expected.topmost);
        ASSERT_FALSE(expected.layered);

        switch (c.effect) {
        case NOTHING: break;
        case ALWAYS_ON_TOP:
            expected.topmost = false;
            flipSaved(expected.switches, expected.writeBools, "vistrel.alwaysOnTop:");
            break;
        case SNAP: flipSaved(expected.switches, expected.writeBools, "vistrel.snapWindow:"); break;
        case WITH_PLUGINS: flipSaved(expected.switches, expected.writeBools, "vistrel.pluginToggle:"); break;
        // Joining the slit records one HM_SLITADD and saves inSlit as true, but expects no
        // WriteBool. The value reaches the file by another path than a single key write.
        case SLIT:
            expected.heldBySlit = true;
            expected.slitAdds = 1;
            expected.switches["vistrel.inSlit:"] = "true";
            break;
        case TRANSPARENCY:
            expected.layered = true;
            // 300 is 0x12C, so the opacity expected is 0x2C, that is 44.
            expected.alpha = 300 & 0xFF;
            flipSaved(expected.switches, expected.writeBools, "vistrel.transparency:");
            break;
        case AUTO_RESIZE: flipSaved(expected.switches, expected.writeBools, "vistrel.autoResize:"); break;
        case SHOW_ICON:
            flipSaved(expected.switches, expected.writeBools, "vistrel.showIcon:");
            expected.height = 20;  // the natural height with icons: the small icon's, with the insets
            break;
        case FIT_TEXT: flipSaved(expected.switches, expected.writeBools, "vistrel.fitText:"); break;
        // Only the count of boxes grows. Their content is checked in the About test.
        case ABOUT: expected.boxes += 1; break;
        case SAVE: expected.label = "RC Saved!"; break;
        case READ: expected.label = "RC Reloaded!"; break;
        case EDIT: expected.executes = 1; break;
        }

        host::broadcast(c.text.c_str());
        EXPECT_EQ(describe(observe(watcher)), describe(expected));
        // Ends the instance so the next case begins from a fresh file and window.
        end();
    }
}

TEST_F(Commands, BroadcastWithoutTextChangesNothing)
{
    MessageBoxWatcher watcher;
    writeSettings(BASE_SETTINGS);
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    host::clearCalls();
    std::string before = describe(observe(watcher));
    // A broadcast whose text pointer is zero must be answered with 0 and leave the snapshot
    // identical.
    EXPECT_EQ(SendMessageA(window(), HM_BROADCAST, 0, 0), 0);
    EXPECT_EQ(describe(observe(watcher)), before);
}

TEST_F(Commands, LongCommandTextsAreCutTo4095Characters)
{
    // The marker is 16 characters and the word 11, which the padding below subtracts.
    const std::string marker = "@VistrelInternal";
    const std::string word = "AlwaysOnTop";
    struct Case {
        const char* name;
        std::string text;
        bool runs;
    };
    // The first text is 16 + 4068 + 11 = 4095 characters, so the word's last letter is the 4095th
    // and survives the cut. One more space pushes the final "p" past the cut, leaving
    // "AlwaysOnTo", which matches nothing. Text after a complete word is cut harmlessly, but
    // letters glued onto the word keep it from matching.
    const Case cases[] = {
        {"command word ending at character 4095", marker + std::string(4095 - 16 - 11, ' ') + word, true},
        {"command word ending at character 4096", marker + std::string(4096 - 16 - 11, ' ') + word, false},
        {"command word after the cut", marker + std::string(5000, ' ') + word, false},
        {"5000 spaces after the command", marker + " " + word + std::string(5000, ' '), true},
        {"70000 letters after the command", marker + " " + word + " " + std::string(70000, 'x'), true},
        {"command word running on for 5000 letters", marker + " " + word + std::string(5000, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(BASE_SETTINGS);
        ASSERT_EQ(begin(), 0);
        host::clearCalls();
        ASSERT_TRUE(isTopmost(window()));
        host::broadcast(c.text.c_str());
        // A run turns always-on-top off and saves it with exactly one WriteBool. A text that does
        // not run leaves both untouched.
        EXPECT_EQ(isTopmost(window()), !c.runs);
        EXPECT_EQ(host::callsNamed("WriteBool").size(), c.runs ? 1u : 0u);
        // The window still answers afterwards.
        EXPECT_EQ(shownLabel(), "statsinit");
        end();
    }
}

TEST_F(Commands, TransparencyTakesTheLowByteOfAlpha)
{
    const struct {
        int alpha;
        int opacity;
    } cases[] = {{300, 44}, {256, 0}, {200, 200}, {255, 255}, {511, 255}, {-200, 56}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        writeSettings("vistrel.transparency: false\nvistrel.transparency.alpha: " + std::to_string(c.alpha) + "\n");
        ASSERT_EQ(begin(), 0);
        host::broadcast("@VistrelInternal Transparency");
        EXPECT_EQ(windowAlpha(window()), c.opacity);
        end();
    }
}

TEST_F(Commands, TransparencyOffLeavesAToolWindowInItsTopmostPlace)
{
    writeSettings("vistrel.transparency: true\nvistrel.alwaysOnTop: true\n");
    ASSERT_EQ(begin(), 0);
    HWND w = window();
    // The file gives no alpha here, and the layered window still shows 200.
    ASSERT_EQ(windowAlpha(w), 200);
    host::clearCalls();
    // Drains paints already pending, so the later count covers only the broadcast.
    paintPending();

    host::broadcast("@VistrelInternal Transparency");
    // With transparency off, nothing but the tool-window style may remain besides WS_EX_TOPMOST,
    // so the layered style is gone while the window stays topmost.
    EXPECT_EQ(GetWindowLongPtrA(w, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_TOPMOST), WS_EX_TOOLWINDOW);
    EXPECT_TRUE(isTopmost(w));
    EXPECT_EQ(writeBoolCalls(settingsPath()), std::vector<std::string>{"vistrel.transparency: false"});
    EXPECT_EQ(paintPending(), 1);

    host::broadcast("@VistrelInternal Transparency");
    // Turning it back on restores the same 200 and keeps the topmost place, again with a single
    // repaint.
    EXPECT_EQ(windowAlpha(w), 200);
    EXPECT_TRUE(isTopmost(w));
    EXPECT_EQ(paintPending(), 1);
}

TEST_F(Commands, WithoutLayeredWindowsTransparencyOnlyRepaintsAndLeavesTheMenu)
{
    const struct {
        const char* name;
        DWORD platform, major;
    } systems[] = {{"Windows 98", VER_PLATFORM_WIN32_WINDOWS, 4}, {"NT 4", VER_PLATFORM_WIN32_NT, 4}};
    for (const auto& system : systems) {
        SCOPED_TRACE(system.name);
        // Makes the plug-in see an older system that lacks layered windows, for as long as patch
        // lives.
        ReportedSystem patch(module, system.platform, system.major);
        ASSERT_TRUE(patch.active());
        // Every switch is off, so apart from the missing Transparency item the expected menu has
        // all boxes empty.
        writeSettings("vistrel.transparency: true\nvistrel.alwaysOnTop: false\nvistrel.snapWindow: false\n"
                      "vistrel.autoResize: false\nvistrel.pluginToggle: false\n");
        ASSERT_EQ(begin(), 0);
        HWND w = window();
        EXPECT_FALSE(isLayered(w)) << "the settings ask for it, the system has none";
        host::clearCalls();
        paintPending();

        host::broadcast("@VistrelInternal Transparency");
        EXPECT_FALSE(isLayered(w));
        // The toggle writes nothing and the file keeps "true". The window only repaints once.
        EXPECT_TRUE(host::callsNamed("WriteBool").empty());
        EXPECT_EQ(settingsValues(settingsText())["vistrel.transparency:"], "true");
        EXPECT_EQ(paintPending(), 1);

        rightClick(w);
        // -1: with no layered windows the menu leaves Transparency out.
        EXPECT_EQ(shownMenu(), expectedMenu({false, false, false, -1, false, false}, w));
        end();
    }
}

TEST_F(Commands, MenuListsEveryItemInOrderCheckedFromTheCurrentValues)
{
    struct Case {
        const char* name;
        const char* settings;
        MenuChecks checks;
    };
    // Each case sets the six switches. The third sits in the slit, where the Transparency item is
    // absent even though the file has transparency on.
    const Case cases[] = {
        {"mixed, floating",
         "vistrel.alwaysOnTop: true\nvistrel.snapWindow: false\nvistrel.autoResize: true\n"
         "vistrel.transparency: false\nvistrel.inSlit: false\nvistrel.pluginToggle: true\n",
         {true, false, true, 0, false, true}},
        {"the opposite, floating",
         "vistrel.alwaysOnTop: false\nvistrel.snapWindow: true\nvistrel.autoResize: false\n"
         "vistrel.transparency: true\nvistrel.inSlit: false\nvistrel.pluginToggle: false\n",
         {false, true, false, 1, false, false}},
        {"in the slit: no Transparency",
         "vistrel.alwaysOnTop: false\nvistrel.snapWindow: true\nvistrel.autoResize: false\n"
         "vistrel.transparency: true\nvistrel.inSlit: true\nvistrel.pluginToggle: true\n",
         {false, true, false, -1, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.settings);
        ASSERT_EQ(beginEx(host::slitWindow()), 0);
        rightClick(window());
        EXPECT_EQ(shownMenu(), expectedMenu(c.checks, window()));
        // One right-click hands the host exactly one menu to show.
        EXPECT_EQ(host::callsNamed("ShowMenu").size(), 1u);
        end();
        // Cleared after end() so the next case counts ShowMenu calls from zero.
        host::clearCalls();
    }
}

TEST_F(Commands, EachRightClickReplacesTheMenuAndNothingOutlivesTheStyleChangeOrUnload)
{
    writeSettings("vistrel.alwaysOnTop: true\n");
    ASSERT_EQ(begin(), 0);
    HWND w = window();
    EXPECT_EQ(host::liveMenus(), 0);
    rightClick(w);
    // Three live menus: the root plus the Window and Settings submenus.
    EXPECT_EQ(host::liveMenus(), 3);
    std::string firstMenu = host::callsNamed("ShowMenu").at(0).args.at(0);

    // The next menu shows the current values, and the previous one is gone before it is built.
    host::broadcast("@VistrelInternal AlwaysOnTop");
    host::clearCalls();
    rightClick(w);
    EXPECT_EQ(host::liveMenus(), 3);
    // The previous menu is deleted before anything else happens, and the new one is made right
    // after. The deleted handle is the one the first ShowMenu received.
    std::vector<host::Call> calls = host::calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "DelMenu");
    EXPECT_EQ(calls[0].args.at(0), firstMenu);
    EXPECT_EQ(calls[1].name, "MakeMenu");
    EXPECT_NE(shownMenu().find("[ ] Always On Top"), std::string::npos) << shownMenu();

    // A style change frees every menu, and the next right-click builds a fresh set of three.
    // Ending the instance frees them as well.
    host::changeStyle(styleFile);
    EXPECT_EQ(host::liveMenus(), 0);
    rightClick(w);
    EXPECT_EQ(host::liveMenus(), 3);
    end();
    EXPECT_EQ(host::liveMenus(), 0);
}

TEST_F(Commands, SaveSettingsSavesTheRunningValuesKeepingOtherLinesAndShowsItsNoticeAtOnce)
{
    for (bool autoResize : {true, false}) {
        SCOPED_TRACE(autoResize ? "auto-resize on" : "auto-resize off");
        writeSettings(std::string("vistrel.position.x: 40\nvistrel.position.y: 60\nvistrel.autoResize: ") +
                      (autoResize ? "true" : "false") + "\n");
        ASSERT_EQ(begin(), 0);
        // Forty 'w' letters widen the window to 200 with auto-resize on. With it off the window
        // keeps 100.
        host::sendSetLabel(std::string(40, 'w').c_str());
        RECT before = windowRect();
        ASSERT_EQ(before.right - before.left, autoResize ? 200 : 100);
        // Replaces the file behind the running plug-in with hand-written lines. Saving must keep
        // them and overwrite the position in place.
        ASSERT_TRUE(writeFile(settingsPath(), "# edited by hand\nvistrel.position.x: 7\n; why: because\n"));
        paintPending();

        host::broadcast("@VistrelInternal SaveSettings");
        const std::string text = settingsText();
        std::map<std::string, std::string> saved = settingsValues(text);
        // The "; why: because" line contains ": " and so parses as a value, next to the twelve
        // keys.
        EXPECT_EQ(saved.size(), 13u) << "the twelve keys and the comment that has a colon";
        // The x line stays where it was and takes the running value 40, while y, missing from the
        // file, is written after the kept lines.
        const std::string kept = "# edited by hand\nvistrel.position.x: 40\n; why: because\nvistrel.position.y: 60\n";
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << text;
        EXPECT_EQ(saved["vistrel.autoResize:"], autoResize ? "true" : "false");
        RECT after = windowRect();
        // The short notice shrinks the window to its least width where auto-resize is on.
        EXPECT_EQ(after.right - after.left, autoResize ? 100 : before.right - before.left);
        // The height stays 16 whatever the label, and the notice is painted once straight away.
        EXPECT_EQ(after.bottom - after.top, 16);
        EXPECT_EQ(paintPending(), 1);
        EXPECT_EQ(drawTextCalls.back().text, "RC Saved!");
        end();
    }
}

TEST_F(Commands, ReadSettingsBringsTheWindowInLineWithTheFile)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    struct Case {
        const char* name;
        std::string before, after;  // lines put in front of BASE_SETTINGS: the first of a key counts
        int x, y;                   // where the window stands after Read Settings
        bool topmost;
        int alpha;                  // -1: opaque
        bool inSlit;
    };
    // Each case begins from before + BASE_SETTINGS and then rewrites the file as after +
    // BASE_SETTINGS. Since the first occurrence of a key counts, the prefix lines are the values
    // in force. A position beyond the screen's width ends up at x 0.
    const Case cases[] = {
        {"a new position", "", "vistrel.position.x: 500\nvistrel.position.y: 70\n", 500, 70, true, -1, false},
        {"a position no monitor shows", "",
         "vistrel.position.x: " + std::to_string(screenWidth + 300) + "\nvistrel.position.y: 70\n", 0, 70, true, -1,
         false},
        {"always on top off", "", "vistrel.alwaysOnTop: false\n", 40, 60, false, -1, false},
        {"always on top on", "vistrel.alwaysOnTop: false\n", "vistrel.alwaysOnTop: true\n", 40, 60, true, -1, false},
        {"translucent", "", "vistrel.transparency: true\nvistrel.transparency.alpha: 90\n", 40, 60, true, 90, false},
        {"opaque", "vistrel.transparency: true\n", "vistrel.transparency: false\n", 40, 60, true, -1, false},
        {"into the slit", "", "vistrel.inSlit: true\n", -1, -1, true, -1, true},
        {"out of the slit", "vistrel.inSlit: true\n", "vistrel.inSlit: false\nvistrel.position.x: 80\n", 80, 60, true,
         -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.before + BASE_SETTINGS);
        ASSERT_EQ(beginEx(host::slitWindow()), 0);
        HWND w = window();
        // Keeps another window in the foreground so the test can check that reading the settings
        // never activates the plug-in's window.
        ForegroundWindow app("Editor");
        host::clearCalls();

        ASSERT_TRUE(writeFile(settingsPath(), c.after + BASE_SETTINGS));
        host::broadcast("@VistrelInternal ReadSettings");
        // Lets anything posted by the read run before the window is inspected.
        pumpMessages();
        EXPECT_EQ(shownLabel(), "RC Reloaded!");
        EXPECT_EQ(contains(host::slitWindows(), w), c.inSlit);
        // In the slit the slit decides where the window stands, so the position is checked only
        // for floating cases.
        if (!c.inSlit) {
            EXPECT_EQ(windowRect().left, c.x);
            EXPECT_EQ(windowRect().top, c.y);
        }
        EXPECT_EQ(isTopmost(w), c.topmost);
        EXPECT_EQ(windowAlpha(w), c.alpha);
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_EQ(GetForegroundWindow(), app.handle()) << "nothing activates the window";

        // The window, the menu and the file agree.
        std::map<std::string, std::string> file = firstValues(settingsText());
        EXPECT_EQ(file["vistrel.alwaysOnTop:"], c.topmost ? "true" : "false");
        EXPECT_EQ(file["vistrel.transparency:"], c.alpha >= 0 ? "true" : "false");
        EXPECT_EQ(file["vistrel.inSlit:"], c.inSlit ? "true" : "false");
        rightClick(w);
        const std::string menu = shownMenu();
        EXPECT_NE(menu.find(std::string(c.topmost ? "[x]" : "[ ]") + " Always On Top"), std::string::npos) << menu;
        EXPECT_NE(menu.find(std::string(c.inSlit ? "[x]" : "[ ]") + " In Slit"), std::string::npos) << menu;
        if (!c.inSlit) {
            // Only a floating window has a Transparency item to check.
            EXPECT_NE(menu.find(std::string(c.alpha >= 0 ? "[x]" : "[ ]") + " Transparency"), std::string::npos) << menu;
        }
        end();
    }
}

TEST_F(Commands, ReadSettingsKeepsTheNaturalHeightWhateverTheFileSays)
{
    for (bool autoResize : {true, false}) {
        SCOPED_TRACE(autoResize ? "auto-resize on" : "auto-resize off");
        const std::string autoResizeLine = std::string("vistrel.autoResize: ") + (autoResize ? "true" : "false") + "\n";
        writeSettings(autoResizeLine + BASE_SETTINGS);
        ASSERT_EQ(begin(), 0);
        host::sendSetLabel(std::string(40, 'w').c_str());
        RECT before = windowRect();
        paintPending();

        // The file now asks for height 20, but the window must keep its natural height of 16. The
        // width follows auto-resize as in the save test.
        ASSERT_TRUE(writeFile(settingsPath(), autoResizeLine + "vistrel.height: 20\n" + BASE_SETTINGS));
        host::broadcast("@VistrelInternal ReadSettings");
        RECT after = windowRect();
        // The height the file says is the size it last saved, not a size to take.
        EXPECT_EQ(after.bottom - after.top, 16);
        EXPECT_EQ(after.right - after.left, autoResize ? 100 : before.right - before.left);
        EXPECT_EQ(paintPending(), 1);
        EXPECT_EQ(drawTextCalls.back().text, "RC Reloaded!");
        end();
    }
}

TEST_F(Commands, EditSettingsHasTheHostOpenTheSettingsFile)
{
    ASSERT_EQ(begin(), 0);
    host::clearCalls();
    paintPending();
    host::broadcast("@VistrelInternal EditSettings");
    std::vector<host::Call> executes = host::callsNamed("DKExecute");
    ASSERT_EQ(executes.size(), 1u);
    // The arguments expected in order: the desktop window's handle, "(null)", the settings path,
    // an empty string, "(null)", "1" and "false".
    const std::vector<std::string> expected = {host::handleText(GetDesktopWindow()), "(null)", settingsPath(), "",
                                               "(null)", "1", "false"};
    EXPECT_EQ(executes[0].args, expected);
    EXPECT_EQ(paintPending(), 1);
}

TEST_F(Commands, AboutShowsTheVersionInABoxOwnedByTheHost)
{
    messageBoxTypes.clear();
    // Replaces the plug-in module's import so recordMessageBox sees the box type. It stays patched
    // until patch goes out of scope.
    ImportPatch patch(module, "USER32.dll", "MessageBoxA", reinterpret_cast<void*>(recordMessageBox));
    ASSERT_TRUE(patch.active());
    MessageBoxWatcher watcher;
    ASSERT_EQ(begin(), 0);
    host::broadcast("@VistrelInternal About");
    std::vector<MessageBoxWatcher::Box> boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "About Vistrel");
    EXPECT_EQ(boxes[0].text, VISTREL_TITLE);
    // The box belongs to the host's main window, not to the plug-in's own window.
    EXPECT_EQ(boxes[0].owner, host::mainWindow());
    ASSERT_EQ(messageBoxTypes.size(), 1u);
    EXPECT_EQ(messageBoxTypes[0], static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
}

TEST_F(Commands, ToggleSlitJoinsAndLeavesTheSlitWithoutActivatingTheWindow)
{
    writeSettings("vistrel.position.x: 40\nvistrel.position.y: 60\nvistrel.inSlit: false\nvistrel.autoResize: false\n");
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    HWND w = window();
    ForegroundWindow app("Editor");
    host::clearCalls();
    paintPending();

    host::broadcast("@VistrelInternal ToggleSlit");
    std::vector<host::Call> adds = host::callsNamed("HM_SLITADD");
    ASSERT_EQ(adds.size(), 1u);
    // The slit is handed the plug-in's window as the second argument of HM_SLITADD.
    EXPECT_EQ(adds[0].args.at(1), host::handleText(w));
    EXPECT_TRUE(contains(host::slitWindows(), w));
    RECT inSlit = windowRect();
    // The slit places the window in the right half of the screen, and that place is saved as
    // position.x.
    EXPECT_GT(inSlit.left, GetSystemMetrics(SM_CXSCREEN) / 2);
    std::map<std::string, std::string> saved = settingsValues(settingsText());
    EXPECT_EQ(saved["vistrel.inSlit:"], "true");
    EXPECT_EQ(saved["vistrel.position.x:"], std::to_string(inSlit.left));
    EXPECT_EQ(paintPending(), 1);

    // In the slit the window stays opaque; the setting is saved all the same.
    host::broadcast("@VistrelInternal Transparency");
    EXPECT_FALSE(isLayered(w));
    EXPECT_EQ(settingsValues(settingsText())["vistrel.transparency:"], "true");
    host::broadcast("@VistrelInternal Transparency");
    EXPECT_FALSE(isLayered(w));

    // Reading the settings puts a position back in x and y that the slit does not hold, so
    // leaving the slit visibly moves the window there.
    writeFile(settingsPath(), "vistrel.position.x: 40\nvistrel.position.y: 60\nvistrel.inSlit: true\n"
                              "vistrel.autoResize: false\n");
    host::broadcast("@VistrelInternal ReadSettings");
    host::clearCalls();
    host::broadcast("@VistrelInternal ToggleSlit");
    std::vector<host::Call> removes = host::callsNamed("HM_SLITREMOVE");
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0].args.at(1), host::handleText(w));
    EXPECT_FALSE(contains(host::slitWindows(), w));
    RECT back = windowRect();
    EXPECT_EQ(back.left, 40);
    EXPECT_EQ(back.top, 60);
    // The window returns at its former width, stays visible and does not take the foreground.
    EXPECT_EQ(back.right - back.left, inSlit.right - inSlit.left);
    EXPECT_EQ(GetForegroundWindow(), app.handle());
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(settingsValues(settingsText())["vistrel.inSlit:"], "false");
}

TEST_F(Commands, SlitStateIsSavedAlsoWhenTheWindowStaysWhereItStood)
{
    writeSettings("vistrel.position.x: 40\nvistrel.position.y: 60\nvistrel.inSlit: false\nvistrel.autoResize: false\n");
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    // Joining once stores the slit's place in position.x and position.y.
    host::broadcast("@VistrelInternal ToggleSlit");
    RECT slitPlace = windowRect();

    // From now on x and y hold the slit's place: leaving moves nothing, and joining again puts
    // the window back on the very spot, so no position change carries the new state.
    for (const char* inSlit : {"false", "true", "false"}) {
        SCOPED_TRACE(std::string("in the slit: ") + inSlit);
        host::broadcast("@VistrelInternal ToggleSlit");
        RECT r = windowRect();
        EXPECT_TRUE(EqualRect(&r, &slitPlace));
        EXPECT_EQ(settingsValues(settingsText())["vistrel.inSlit:"], inSlit);
    }
    end();
    host::clearCalls();
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    // The last toggle left the window floating, so the next start makes no HM_SLITADD even though
    // a slit window is offered.
    EXPECT_TRUE(host::callsNamed("HM_SLITADD").empty()) << "the next start floats, as the window was left";
}

TEST_F(Commands, ToggleSlitWithoutASlitWindowFloatsAndRewritesTheFile)
{
    writeSettings("vistrel.inSlit: false\nvistrel.autoResize: false\n");
    // begin() gives no slit window, so the slit cannot be joined.
    ASSERT_EQ(begin(), 0);
    HWND w = window();
    for (const char* inSlitBefore : {"false", "true"}) {
        SCOPED_TRACE(std::string("in the slit before: ") + inSlitBefore);
        // ReadSettings can claim the slit although no slit window was given.
        writeFile(settingsPath(), std::string("vistrel.inSlit: ") + inSlitBefore + "\nvistrel.autoResize: false\n");
        host::broadcast("@VistrelInternal ReadSettings");
        // After the read, the file holds only a comment without ": ". The twelve values counted
        // afterwards are therefore all written by the toggle.
        writeFile(settingsPath(), "# edited by hand\n");
        host::clearCalls();
        paintPending();

        host::broadcast("@VistrelInternal ToggleSlit");
        std::map<std::string, std::string> saved = settingsValues(settingsText());
        // The toggle rewrites all twelve keys and saves inSlit as false whichever state the read
        // claimed. It calls the slit neither way.
        EXPECT_EQ(saved.size(), 12u);
        EXPECT_EQ(saved["vistrel.inSlit:"], "false");
        EXPECT_TRUE(host::callsNamed("HM_SLITADD").empty());
        EXPECT_TRUE(host::callsNamed("HM_SLITREMOVE").empty());
        EXPECT_EQ(paintPending(), 1);
        rightClick(w);
        EXPECT_NE(shownMenu().find("[ ] In Slit"), std::string::npos) << shownMenu();
    }
}

TEST_F(Commands, ShowAndHideBroadcastsInAnyLetterCase)
{
    struct Case {
        const char* text;
        bool pluginToggle;
        bool slit;
        bool hiddenBefore;  // the host hid its plug-ins first
        bool visibleAfter;
        bool pollsAfter;    // the label follows the foreground title again
    };
    // Read from the cases: a hide hides the window only when toggling with plug-ins and not in the
    // slit, yet it stops the label following the foreground in every case. Only the exact text
    // counts, in any letter case, so an extra word, a missing letter or a leading space is
    // ignored. A matching show makes the window visible and resumes following.
    const Case cases[] = {
        {"@DKHidePlugins", true, false, false, false, false},
        {"@dkhideplugins", true, false, false, false, false},
        {"@DKHIDEPLUGINS", true, false, false, false, false},
        {"@DKHidePlugins", false, false, false, true, false},
        {"@DKHidePlugins", true, true, false, true, false},
        {"@DKHidePlugins now", true, false, false, true, true},
        {"@DKHidePlugin", true, false, false, true, true},
        {" @DKHidePlugins", true, false, false, true, true},
        {"@DKShowPlugins", true, false, true, true, true},
        {"@dkshowplugins", true, false, true, true, true},
        {"@DkShOwPlUgInS", true, false, true, true, true},
        {"@DKShowPlugins!", true, false, true, false, false},
        {"@VistrelInternal @DKShowPlugins", true, false, true, false, false},
        // In the slit the show clears the pause and shows the window the slit hid with the plug-ins.
        {"@DKShowPlugins", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.pluginToggle ? ", toggle with plug-ins" : ", stays") +
                     (c.slit ? ", in the slit" : "") + (c.hiddenBefore ? ", hidden before" : ""));
        writeSettings(std::string("vistrel.pluginToggle: ") + (c.pluginToggle ? "true" : "false") +
                      "\nvistrel.inSlit: " + (c.slit ? "true" : "false") + "\nvistrel.autoResize: false\n");
        ASSERT_EQ(beginEx(host::slitWindow()), 0);
        HWND w = window();
        ForegroundWindow app("Before");
        // A tick makes the label take the current foreground title, "Before", so a later label of
        // "After" proves it is still following.
        tick();
        if (c.hiddenBefore) {
            host::broadcast("@DKHidePlugins");
            // In the slit the hide leaves the window up, so the test hides it itself, as the slit
            // would when the plug-ins hide.
            if (c.slit) ShowWindow(w, SW_HIDE);
            ASSERT_FALSE(IsWindowVisible(w));
        }
        // Any write during the broadcast would replace this comment line, which the next check
        // compares against.
        ASSERT_TRUE(writeFile(settingsPath(), "# untouched\n"));

        host::broadcast(c.text);
        EXPECT_EQ(IsWindowVisible(w) != FALSE, c.visibleAfter);
        // Showing or hiding moves nothing, so nothing is written.
        EXPECT_EQ(settingsText(), "# untouched\n");

        // The user's window keeps the foreground through the show and the hide.
        EXPECT_EQ(GetForegroundWindow(), app.handle());
        app.setTitle("After");
        tick();
        std::string expected = c.pollsAfter ? "After" : "Before";
        if (IsWindowVisible(w)) {
            EXPECT_EQ(shownLabel(), expected);
        } else {
            // A hidden window does not paint by itself; its paint is asked for to read its label.
            size_t drawn = drawTextCalls.size();
            InvalidateRect(w, nullptr, FALSE);
            SendMessageA(w, WM_PAINT, 0, 0);
            ASSERT_GT(drawTextCalls.size(), drawn);
            EXPECT_EQ(labelShownBy(drawTextCalls.back(), w), expected);
        }
        end();
    }
}
