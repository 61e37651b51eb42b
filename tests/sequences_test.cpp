// Seeded sequences of the user's operations through the real plug-in, each step checked against a
// plain model of what must then hold: the window after every step, the file at every unload. A
// failing sequence is shrunk to the steps that matter and printed with its seed, for the table of
// kept cases below.
//   VISTREL_SEQUENCE_SEED=S     runs that one seed (a replay)
//   VISTREL_SEQUENCE_SEEDS=N    runs N seeds from the first (make soak SEEDS=N)
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "iat_patch.h"
#include "plugin_fixture.h"
#include "real_input.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

enum Op {
    TITLE,          // a title of random length and script in front, through its event and the tick
    SENT_TEXT,      // the host's set-label message
    TOGGLE,         // a toggle by broadcast
    MENU_TOGGLE,    // a toggle by the command of the menu's item
    SAVE,           // Save Settings
    READ,           // Read Settings
    MOVE,           // another program moves the window
    CTRL_DRAG,      // real input
    MOVE_LOOP,      // the system's move loop: moves between its start and end
    HIDE_SHOW,      // the host hides or shows its plug-ins
    STYLE,          // a style change
    SCALE,          // a change of scale
    HAND_EDIT,      // the user edits the file; the edit is taken by Read Settings, a look or a toggle
    LOCK,           // another program holds the file locked, or lets go
    CLICK,          // real clicks and the wheel, with actions set
    RELOAD,         // unload and load again
    OPS
};
const char* const OP_NAMES[OPS] = {"TITLE", "SENT_TEXT", "TOGGLE", "MENU_TOGGLE", "SAVE", "READ", "MOVE", "CTRL_DRAG",
                                   "MOVE_LOOP", "HIDE_SHOW", "STYLE", "SCALE", "HAND_EDIT", "LOCK", "CLICK", "RELOAD"};
// The real-input steps cost most; the rest are cheap.
const int OP_WEIGHTS[OPS] = {8, 6, 16, 6, 4, 4, 6, 3, 3, 8, 3, 3, 8, 6, 6, 4};

// A step: its kind and a number its details come from, so that a step dropped while shrinking leaves
// the others as they were.
struct Step {
    Op op;
    unsigned arg;
};

std::vector<Step> stepsOf(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::discrete_distribution<int> pick(std::begin(OP_WEIGHTS), std::end(OP_WEIGHTS));
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        Op op = static_cast<Op>(pick(random));
        steps.push_back({op, static_cast<unsigned>(random())});
    }
    return steps;
}

std::string describe(const std::vector<Step>& steps)
{
    std::ostringstream out;
    for (const Step& step : steps) out << "{" << OP_NAMES[step.op] << ", " << step.arg << "u}, ";
    return out.str();
}

// The toggles the user can flip, the key each saves and the menu's caption.
enum Toggle { ON_TOP, SNAP, WITH_PLUGINS, SLIT, TRANSLUCENT, AUTO_RESIZE, FIT_TEXT, SHOW_ICON, TOGGLES };
const char* const TOGGLE_WORDS[TOGGLES] = {"AlwaysOnTop",  "SnapWindowToEdge", "ToggleWithPlugins", "ToggleSlit",
                                           "Transparency", "AutoResize",       "FitText",           "ShowIcon"};
const char* const TOGGLE_KEYS[TOGGLES] = {"vistrel.alwaysOnTop:",  "vistrel.snapWindow:",   "vistrel.pluginToggle:",
                                          "vistrel.inSlit:",       "vistrel.transparency:", "vistrel.autoResize:",
                                          "vistrel.fitText:",      "vistrel.showIcon:"};
// What a value the readers do not understand reads as.
const bool TOGGLE_DEFAULTS[TOGGLES] = {true, true, true, false, false, true, false, false};

// The clicks' and the wheel's actions: the plug-in's own words, lines of the user's the plug-in never writes.
const char* const ACTION_LINES =
    "vistrel.click: @VistrelInternal AlwaysOnTop\n"
    "vistrel.doubleClick: @VistrelInternal AutoResize\n"
    "vistrel.middleClick: @VistrelInternal ToggleWithPlugins\n"
    "vistrel.wheelUp: @VistrelInternal Transparency\n"
    "vistrel.wheelDown: @VistrelInternal SnapWindowToEdge\n";

// What must hold: the values the user chose, the host's plug-ins hidden or not, the file locked, the
// scale, and the user's own lines in the file, each with its ending.
struct Model {
    bool on[TOGGLES] = {true, false, true, false, false, true, false, false};
    int alpha = 200;
    bool hidden = false;
    bool locked = false;
    int dpi = 96;
    std::vector<std::string> userLines;

    // Translucent out of the slit only.
    int expectedAlpha() const { return on[TRANSLUCENT] && !on[SLIT] ? (alpha & 0xFF) : -1; }
    // In the slit the slit shows the window, and shows it again when the plug-ins show.
    bool visibleKnown() const { return !(on[SLIT] && hidden); }
    bool visible() const { return on[SLIT] || !(hidden && on[WITH_PLUGINS]); }
};

std::string startFile()
{
    return std::string("# by hand: kept as it is\r\n") +
           "vistrel.position.x: 200\nvistrel.position.y: 160\nvistrel.snapWindow: false\n"
           "vistrel.autoResize: true\n" + ACTION_LINES + "; the end: of the file\n";
}

// How the host's reader takes a truth value: true or false in any case, else the default.
bool readsAs(const std::string& text, const std::string& key, bool fallback)
{
    std::string value = settingsValues(text)[key];
    if (lstrcmpiA(value.c_str(), "true") == 0) return true;
    if (lstrcmpiA(value.c_str(), "false") == 0) return false;
    return fallback;
}

// How the host's reader takes a whole number; any other text reads as the default.
int numberIn(const std::string& text, const std::string& key, int fallback)
{
    std::string value = settingsValues(text)[key];
    char* end = nullptr;
    long number = strtol(value.c_str(), &end, 10);
    return value.empty() || *end != '\0' ? fallback : static_cast<int>(number);
}

// The line of key with its value replaced, or added at the end where the file has none.
std::string withValue(const std::string& text, const std::string& key, const std::string& value)
{
    size_t at = text.compare(0, key.size(), key) == 0 ? 0 : text.find("\n" + key);
    if (at == std::string::npos) return text + key + " " + value + "\n";
    if (at != 0) ++at;
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    return text.substr(0, at) + key + " " + value + text.substr(end);
}

FILETIME writeTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

bool shownOnAMonitor(HWND w)
{
    RECT r = {};
    GetWindowRect(w, &r);
    return MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr;
}

// A title of random length and script: Latin with ampersands, Greek, Cyrillic, CJK.
std::wstring randomTitle(std::mt19937& random)
{
    size_t length = random() % 4 == 0 ? 60 + random() % 300 : random() % 40;
    std::wstring text;
    while (text.size() < length) {
        unsigned pick = random() % 8;
        if (pick < 3) text += static_cast<wchar_t>(L'a' + random() % 26);
        else if (pick < 4) text += L'&';
        else if (pick < 5) text += static_cast<wchar_t>(0x391 + random() % 25);
        else if (pick < 6) text += static_cast<wchar_t>(0x410 + random() % 64);
        else text += static_cast<wchar_t>(0x4E00 + random() % 0x5000);
    }
    return text;
}

// The scale the plug-in's look-up of GetDpiForWindow reports: under Wine every window has the system's.
UINT windowScale = 96;

UINT WINAPI answerWindowDpi(HWND)
{
    return windowScale;
}

const char* const STYLES[] = {
    DEFAULT_TEST_STYLE,
    "toolbar: Raised Gradient Diagonal Bevel2\ntoolbar.color: #203040\nbevelWidth: 3\nborderWidth: 2\n"
    "toolbar.font: Tahoma\n",
    "toolbar: Sunken Solid\ntoolbar.color: #a0b0c0\nbevelWidth: 0\nborderWidth: 0\n",
};

unsigned envNumber(const char* name, unsigned fallback)
{
    const char* text = getenv(name);
    return text != nullptr && text[0] != '\0' ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : fallback;
}

class Sequences : public PluginFixture, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override
    {
        if (running) end();
        dpiLookUp.reset();
        PluginFixture::TearDown();
    }
    // Runs the steps from a fresh start; returns the first thing that did not hold, or nothing.
    std::string run(const std::vector<Step>& steps);
    // Drops steps while the run still fails; returns the shortest failing sequence found.
    std::vector<Step> shrink(std::vector<Step> steps, const std::string& kind);
    // Runs a seed; on a failure records it, shrunk, with its seed and steps.
    void runSeed(unsigned seed, int count);


private:
    void start();
    void finish();
    void perform(const Step& step);
    void flip(Toggle toggle, bool byMenu);
    bool windowMatches(std::string* why = nullptr);
    void expectWindow(const char* after);
    void expectNoWriteDuring(const std::function<void()>& change, const char* what);
    void unloadAndCheckFile();
    void clickWith(unsigned arg);
    void handEdit(unsigned arg);
    void fail(const std::string& why)
    {
        if (failure.empty()) failure = why;
    }

    Model model;
    std::unique_ptr<LookupPatch> dpiLookUp;   // set before the plug-in first looks, kept for the test
    std::string failure;
    HANDLE lock = INVALID_HANDLE_VALUE;
    ForegroundWindow* app = nullptr;
    int stepIndex = 0;
    std::string said;          // what the step did, for the printed steps
    std::string trace;
    int edits = 0;
};

void Sequences::start()
{
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    tick();
    expectWindow("start");
}

std::string Sequences::run(const std::vector<Step>& steps)
{
    failure.clear();
    model = Model();
    windowScale = 96;
    if (dpiLookUp == nullptr) dpiLookUp.reset(new LookupPatch(module, {{"GetDpiForWindow", reinterpret_cast<void*>(answerWindowDpi)}}));
    edits = 0;
    trace.clear();
    model.userLines = {"# by hand: kept as it is\r\n", ACTION_LINES, "; the end: of the file\n"};
    DeleteFileA(settingsPath().c_str());
    writeSettings(startFile());
    useStyle(DEFAULT_TEST_STYLE);
    ForegroundWindow front(L"Sequences");
    app = &front;
    start();
    for (stepIndex = 0; stepIndex < static_cast<int>(steps.size()) && failure.empty(); ++stepIndex) {
        said.clear();
        perform(steps[stepIndex]);
        trace += std::string("  ") + OP_NAMES[steps[stepIndex].op] + " " + said + "\n";
        if (failure.empty()) expectWindow(OP_NAMES[steps[stepIndex].op]);
    }
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    lock = INVALID_HANDLE_VALUE;
    model.locked = false;
    if (failure.empty()) {
        unloadAndCheckFile();
    } else if (running) {
        end();
    }
    app = nullptr;
    return failure;
}

bool Sequences::windowMatches(std::string* why)
{
    HWND w = window();
    std::ostringstream out;
    if (w == nullptr) {
        out << "no window";
    } else {
        if (model.visibleKnown() && (IsWindowVisible(w) != FALSE) != model.visible()) {
            out << "visible " << (IsWindowVisible(w) != FALSE) << ", the model says " << model.visible() << "; ";
        }
        if (isTopmost(w) != model.on[ON_TOP]) out << "topmost " << isTopmost(w) << "; ";
        if (windowAlpha(w) != model.expectedAlpha()) {
            out << "alpha " << windowAlpha(w) << ", the model says " << model.expectedAlpha() << "; ";
        }
        bool slit = contains(host::slitWindows(), w);
        if (slit != model.on[SLIT]) out << "in the slit " << slit << "; ";
        if (!shownOnAMonitor(w)) out << "on no monitor; ";
        if (windowWidth(w) < MulDiv(100, model.dpi, 96)) out << "width " << windowWidth(w) << "; ";
    }
    if (why != nullptr) *why = out.str();
    return out.str().empty();
}

void Sequences::expectWindow(const char* after)
{
    std::string why;
    if (!windowMatches(&why)) fail(std::string("after ") + after + ": " + why);
}

// A change the plug-in makes to its own window (a new width) writes nothing.
void Sequences::expectNoWriteDuring(const std::function<void()>& change, const char* what)
{
    std::string before = settingsText();
    FILETIME time = writeTime(settingsPath());
    size_t toggles = host::callsNamed("WriteBool").size();
    change();
    FILETIME after = writeTime(settingsPath());
    std::string now = settingsText();
    if (now != before || CompareFileTime(&time, &after) != 0 || host::callsNamed("WriteBool").size() != toggles) {
        fail(std::string("the file was written for ") + what + (now != before ? ":\n" + before + "became\n" + now : ""));
    }
}

void Sequences::unloadAndCheckFile()
{
    RECT place = windowRect();
    end();
    std::string text = settingsText();
    std::ostringstream out;
    for (int t = 0; t < TOGGLES; ++t) {
        if (readsAs(text, TOGGLE_KEYS[t], TOGGLE_DEFAULTS[t]) != model.on[t]) {
            out << TOGGLE_KEYS[t] << " " << !model.on[t] << " in the file; ";
        }
    }
    if (numberIn(text, "vistrel.transparency.alpha:", 200) != model.alpha) out << "alpha " << model.alpha << " not saved; ";
    int x = numberIn(text, "vistrel.position.x:", 2), y = numberIn(text, "vistrel.position.y:", 2);
    if (!model.on[SLIT] && (x != place.left || y != place.top)) {
        out << "place " << place.left << ", " << place.top << " saved as " << x << ", " << y << "; ";
    }
    size_t at = 0;
    for (const std::string& line : model.userLines) {
        size_t found = text.find(line, at);
        if (found == std::string::npos || (found != 0 && text[found - 1] != '\n')) {
            out << "the user's line " << line.substr(0, line.find_first_of("\r\n")) << " lost; ";
            break;
        }
        at = found + line.size();
    }
    if (!out.str().empty()) fail("at unload the file holds: " + out.str() + "\n" + text);
}

void Sequences::flip(Toggle toggle, bool byMenu)
{
    std::string command = std::string("@VistrelInternal ") + TOGGLE_WORDS[toggle];
    if (byMenu) {
        SendMessageA(window(), WM_RBUTTONUP, 0, 0);
        for (const host::MenuModel& menu : host::lastShownMenu().menus) {
            for (const host::MenuEntry& entry : menu.entries) {
                // The item's command may name the window after the word.
                std::string word = entry.command.substr(0, entry.command.find(' ', command.size()));
                if (lstrcmpiA(word.c_str(), command.c_str()) == 0) command = entry.command;
            }
        }
    }
    host::broadcast(command.c_str());
    pumpMessages();
    model.on[toggle] = !model.on[toggle];
    said = std::string(TOGGLE_WORDS[toggle]) + (model.locked ? " (file locked)" : "");
}

// The plug-in's own write after the edit below is newer than the edit: the edit is looked at by itself
// (about two seconds of ticks), taken by Read Settings, or taken before a toggle.
void Sequences::handEdit(unsigned arg)
{
    if (model.locked) return;
    std::mt19937 random(arg);
    // The notice of an edit taken before is over, so that the next one tells of this edit.
    tick(6);
    std::string text = settingsText();
    // However it is taken, an edit changes what it changed: what a lock kept from the file stays.
    bool changed[TOGGLES] = {};
    bool values[TOGGLES];
    for (int t = 0; t < TOGGLES; ++t) values[t] = readsAs(text, TOGGLE_KEYS[t], TOGGLE_DEFAULTS[t]);
    for (int t = 0; t < TOGGLES; ++t) {
        if (t == SLIT || random() % 3 != 0) continue;
        bool value = random() % 2 != 0;
        // A value the readers do not understand reads as the default.
        bool understood = random() % 5 != 0;
        if (!understood) value = TOGGLE_DEFAULTS[t];
        text = withValue(text, TOGGLE_KEYS[t], understood ? (value ? "True" : "false") : "yes");
        changed[t] = values[t] != value;
        values[t] = value;
    }
    int alphas[] = {120, 200, 255};
    int alpha = alphas[random() % 3];
    text = withValue(text, "vistrel.transparency.alpha:", std::to_string(alpha));
    std::string note = "# edit " + std::to_string(++edits) + "\n";
    text += note;
    model.userLines.push_back(note);
    writeFile(settingsPath(), text);
    unsigned how = random() % 3;
    said = how == 0 ? "taken by Read Settings:" : how == 1 ? "taken by itself:" : "taken by AlwaysOnTop:";
    for (int t = 0; t < TOGGLES; ++t) {
        if (changed[t]) said += std::string(" ") + TOGGLE_KEYS[t] + (values[t] ? " true" : " false");
    }
    said += " alpha " + std::to_string(alpha);
    bool onTopBefore = model.on[ON_TOP];
    for (int t = 0; t < TOGGLES; ++t) {
        if (changed[t]) model.on[t] = values[t];
    }
    if (how == 0) {
        host::broadcast("@VistrelInternal ReadSettings");
    } else if (how == 1) {
        // Read through the host's readers, as the look takes it; the window may be hidden meanwhile.
        HWND w = window();
        size_t reads = host::callsNamed("ReadBool").size();
        if (!pumpUntil([&] {
                SendMessageA(w, WM_TIMER, 1, 0);
                return host::callsNamed("ReadBool").size() > reads;
            }, 8000)) {
            fail("the edit was not taken by itself");
        }
    } else {
        // The toggle is the opposite of what the menu showed, and newer than the edit.
        host::broadcast("@VistrelInternal AlwaysOnTop");
        model.on[ON_TOP] = !onTopBefore;
    }
    model.alpha = alpha;
    pumpMessages();
}

// A click, double click, middle click or notch of the wheel on the window, or a notch with Ctrl held,
// which runs nothing.
void Sequences::clickWith(unsigned arg)
{
    HWND w = window();
    if (!IsWindowVisible(w)) return;
    RECT r = windowRect();
    POINT spot = {r.left + 30, r.top + 4};
    if (!movePointerTo(spot)) {
        fail("the pointer did not come to the window");
        return;
    }
    auto press = [](DWORD down, DWORD up) {
        POINT here = {};
        sendMouse(down, here, false);
        sendMouse(up, here, false);
    };
    unsigned kind = (arg >> 4) % 6;
    const char* const kinds[] = {"click", "double click", "middle click", "wheel up", "wheel down", "wheel with Ctrl"};
    said = kinds[kind];
    if (kind == 0 && arg % 2 != 0) said += " and a click right after it ran";
    switch (kind) {
    case 0: press(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP); model.on[ON_TOP] = !model.on[ON_TOP]; break;
    case 1:
        press(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        press(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        model.on[AUTO_RESIZE] = !model.on[AUTO_RESIZE];
        break;
    case 2:
        press(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
        model.on[WITH_PLUGINS] = !model.on[WITH_PLUGINS];
        break;
    case 3: turnWheel(WHEEL_DELTA); model.on[TRANSLUCENT] = !model.on[TRANSLUCENT]; break;
    case 4: turnWheel(-WHEEL_DELTA); model.on[SNAP] = !model.on[SNAP]; break;
    case 5: {
        HeldKey ctrl(VK_CONTROL);
        turnWheel(arg % 2 ? WHEEL_DELTA : -WHEEL_DELTA);
        break;
    }
    }
    // What the click runs; a click runs once the double-click time is over.
    pumpUntil([this] { return windowMatches(); }, 3000);
    if (kind == 0 && arg % 2 != 0) {
        // Right after the wait ran out, a second click is a click of its own.
        press(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        model.on[ON_TOP] = !model.on[ON_TOP];
        pumpUntil([this] { return windowMatches(); }, 3000);
    }
    // Long enough for a click held back by mistake, or a second action, to have run.
    pumpFor(GetDoubleClickTime() + 200);
}

void Sequences::perform(const Step& step)
{
    std::mt19937 random(step.arg);
    HWND w = window();
    switch (step.op) {
    case TITLE: {
        std::wstring title = randomTitle(random);
        expectNoWriteDuring([&] {
            app->setTitle(title.c_str());
            app->activate();
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, app->handle(), OBJID_WINDOW, CHILDID_SELF);
            pumpMessages();
            tick(1 + random() % 6);
        }, "a title");
        break;
    }
    case SENT_TEXT: {
        std::string text(random() % 200, 'x');
        for (char& c : text) c = static_cast<char>('a' + random() % 26);
        expectNoWriteDuring([&] { host::sendSetLabel(text.c_str()); }, "a sent text");
        break;
    }
    case TOGGLE: flip(static_cast<Toggle>(random() % TOGGLES), false); break;
    case MENU_TOGGLE: flip(static_cast<Toggle>(random() % TOGGLES), true); break;
    case SAVE: host::broadcast("@VistrelInternal SaveSettings"); break;
    case READ:
        // The file holds the running values but what a lock kept from it, which stays: nothing changes.
        host::broadcast("@VistrelInternal ReadSettings");
        break;
    case MOVE:
        if (model.on[SLIT]) break;
        SetWindowPos(w, nullptr, 20 + random() % 600, 20 + random() % 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        pumpMessages();
        break;
    case CTRL_DRAG: {
        if (model.on[SLIT] || !IsWindowVisible(w)) break;
        RECT r = windowRect();
        POINT from = {r.left + 30, r.top + 4};
        POINT to = {static_cast<LONG>(40 + random() % 500), static_cast<LONG>(20 + random() % 200)};
        if (!movePointerTo(from)) {
            fail("the pointer did not come to the window");
            break;
        }
        {
            HeldKey ctrl(VK_CONTROL);
            captureDragFromHere(from, to);
        }
        pumpMessages();
        break;
    }
    case MOVE_LOOP:
        if (model.on[SLIT]) break;
        SendMessageA(w, WM_ENTERSIZEMOVE, 0, 0);
        for (int i = 0; i < 3; ++i) {
            SetWindowPos(w, nullptr, 20 + random() % 600, 20 + random() % 200, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        SendMessageA(w, WM_EXITSIZEMOVE, 0, 0);
        pumpMessages();
        break;
    case HIDE_SHOW:
        model.hidden = random() % 2 == 0;
        host::broadcast(model.hidden ? "@DKHidePlugins" : "@DKShowPlugins");
        said = model.hidden ? "hide" : "show";
        pumpMessages();
        break;
    case STYLE:
        expectNoWriteDuring([&] {
            useStyle(STYLES[random() % 3]);
            host::changeStyle(styleFile);
            pumpMessages();
        }, "a style change");
        break;
    case SCALE: {
        const int dpis[] = {96, 120, 144};
        int dpi = dpis[random() % 3];
        RECT r = windowRect();
        RECT suggested = {r.left, r.top, r.left + MulDiv(r.right - r.left, dpi, model.dpi) + 1,
                          r.top + MulDiv(r.bottom - r.top, dpi, model.dpi) + 1};
        model.dpi = dpi;
        windowScale = dpi;
        said = std::to_string(dpi) + " DPI";
        expectNoWriteDuring([&] {
            SendMessageA(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
            pumpMessages();
        }, "a change of scale");
        break;
    }
    case HAND_EDIT: handEdit(step.arg); break;
    case LOCK:
        if (lock == INVALID_HANDLE_VALUE) {
            lock = CreateFileA(settingsPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            model.locked = lock != INVALID_HANDLE_VALUE;
            said = "locked";
        } else {
            CloseHandle(lock);
            lock = INVALID_HANDLE_VALUE;
            model.locked = false;
            said = "let go";
        }
        break;
    case CLICK: clickWith(step.arg); break;
    case RELOAD: {
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        lock = INVALID_HANDLE_VALUE;
        model.locked = false;
        unloadAndCheckFile();
        if (!failure.empty()) break;
        model.hidden = false;
        start();
        break;
    }
    case OPS: break;
    }
}

// Within a time limit, so that the test's own limit never cuts the report short: the best found by
// then is printed.
// What a failure is about, without the step it followed or its numbers: a shrunk run must fail the
// same way, not drift to another fault.
std::string failureKind(const std::string& why)
{
    std::string kind = why.compare(0, 6, "after ") == 0 ? why.substr(why.find(": ") + 2) : why;
    return kind.substr(0, kind.find_first_of("0123456789;\n"));
}

bool sameFailure(const std::string& why, const std::string& kind)
{
    return !why.empty() && failureKind(why) == kind;
}

std::vector<Step> Sequences::shrink(std::vector<Step> steps, const std::string& kind)
{
    DWORD start = GetTickCount();
    DWORD limit = 1000 * envNumber("VISTREL_SHRINK_SECONDS", 50);
    for (size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at + chunk <= steps.size();) {
            if (GetTickCount() - start > limit) return steps;
            std::vector<Step> fewer(steps);
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(at),
                        fewer.begin() + static_cast<std::ptrdiff_t>(at + chunk));
            if (sameFailure(run(fewer), kind)) {
                steps = fewer;
            } else {
                at += chunk;
            }
        }
    }
    return steps;
}

void Sequences::runSeed(unsigned seed, int count)
{
    std::vector<Step> steps = stepsOf(seed, count);
    std::string why = run(steps);
    if (why.empty()) return;
    // The steps after the one that failed play no part.
    if (stepIndex < static_cast<int>(steps.size())) steps.resize(stepIndex);
    ADD_FAILURE() << "seed " << seed << " fails at step " << steps.size() << ": " << why;
    std::vector<Step> shrunk = shrink(steps, failureKind(why));
    std::string shrunkWhy = run(shrunk);
    ADD_FAILURE() << "seed " << seed << " shrunk to " << shrunk.size() << " steps: "
                  << (shrunkWhy.empty() ? "(passes alone)" : shrunkWhy) << "\n" << trace << "  {\"...\", " << seed
                  << "u, {" << describe(shrunk) << "}},";
}

struct KeptCase {
    const char* what;
    unsigned seed;
    std::vector<Step> steps;
};

// Sequences the model once found failing, shrunk; each must hold now.
const KeptCase KEPT_CASES[] = {
    {"a start and an unload", 0u, {}},
    {"in the slit a new scale writes nothing: the slit's new layout follows the plug-in's own size", 100001u,
     {{TOGGLE, 661351556u}, {SCALE, 1891409718u}}},
    // Faults of earlier reviews, put back in a scratch build and found by the seeds.
    {"a toggle the host could not write under a lock is saved at unload", 2u,
     {{LOCK, 2212505681u}, {TOGGLE, 1853440609u}}},
    {"the slit joined while the plug-ins were hidden shows the window when they show again", 6u,
     {{MENU_TOGGLE, 462381904u}, {HIDE_SHOW, 3110968197u}, {TOGGLE, 3545890600u}, {TOGGLE, 1314007984u},
      {HIDE_SHOW, 3155662997u}}},
    // Found through Read Settings of an edit, which no longer leaves a slit joined under a lock.
    {"the window that leaves the slit is translucent again", 6u,
     {{TOGGLE, 1731972634u}, {TOGGLE, 3484196683u}, {TOGGLE, 3484196683u}}},
    // Found in the code before the fixes of the fourth review.
    {"a notch of the wheel with Ctrl held runs nothing", 1u, {{CLICK, 1792310487u}}},
    {"the slit joined under a lock stays through an edit taken", 3u,
     {{LOCK, 1666323861u}, {TOGGLE, 3484196683u}, {LOCK, 2869617137u}, {HAND_EDIT, 1399331101u}}},
    {"a toggle made under a lock stays through an edit taken by itself", 100012u,
     {{LOCK, 3783621479u}, {TOGGLE, 48009976u}, {LOCK, 3162071068u}, {HAND_EDIT, 3499933238u}}},
    {"the slit left under a lock is saved at unload", 0u, {{TOGGLE, 3484196683u}, {LOCK, 1u}, {TOGGLE, 3484196683u}}},
};

const int STEPS_PER_SEED = 50;

}  // namespace

// The kept cases, then the seeds in two halves, so that each part stays within the test's time limit
// on a loaded machine.
enum Part { KEPT, SEEDS_A, SEEDS_B };

// Four seeds a half on x64 (about a minute); under qemu-user, where every step costs several times
// more, one a half on the 32-bit library with the shared runtime, and one in all on the standalone one.
unsigned seedsEachHalf(int part)
{
#ifdef _WIN64
    (void)part;
    return shortRuns() ? 1 : 4;
#else
    return shortRuns() && part == SEEDS_B ? 0 : 1;
#endif
}

TEST_P(Sequences, StepsMatchTheModel)
{
    if (GetParam() == KEPT) {
        for (const KeptCase& c : KEPT_CASES) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(run(c.steps), "") << "seed " << c.seed << ": " << describe(c.steps);
        }
        return;
    }
    unsigned one = envNumber("VISTREL_SEQUENCE_SEED", 0);
    unsigned many = envNumber("VISTREL_SEQUENCE_SEEDS", 0);
    if (one != 0) {
        if (GetParam() == SEEDS_A) runSeed(one, STEPS_PER_SEED);
        return;
    }
    unsigned first = GetParam() == SEEDS_A ? 1 : 100001;
    unsigned count = many != 0 ? (many + 1) / 2 : seedsEachHalf(GetParam());
    for (unsigned seed = first; seed < first + count; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        runSeed(seed, STEPS_PER_SEED);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Sequences, ::testing::Values(KEPT, SEEDS_A, SEEDS_B),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == KEPT ? "KeptCases" : info.param == SEEDS_A ? "SeedsA" : "SeedsB");
                         });
