// Commands, the context menu and the pointer: every user-facing change arrives here, as a command
// string or a message, and goes to the part it is for.
#include <string.h>

#include <windowsx.h>

#include "instance.h"
#include "system.h"
#include "text.h"
#include "version.h"

static const char COMMAND_PREFIX[] = "@VistrelInternal";
// The host broadcasts a chosen menu item to every copy of the plug-in it has loaded: each copy's items
// name its window after this, and the others pass them over. A command without it is for every copy.
static const char ADDRESS_PREFIX[] = "window:";
const int ADDRESS_SIZE = 24;
static char commandListBuffer[TEXT_SIZE];

struct MenuCommand {
    const char* caption;
    const char* command;
};

static const MenuCommand ABOUT = {"About...", "@VistrelInternal About"};
static const MenuCommand ALWAYS_ON_TOP = {"Always On Top", "@VistrelInternal AlwaysOnTop"};
static const MenuCommand SNAP = {"Snap Window To Edge", "@VistrelInternal SnapWindowToEdge"};
static const MenuCommand AUTO_RESIZE = {"Auto Resize", "@VistrelInternal AutoResize"};
static const MenuCommand TRANSPARENCY = {"Transparency", "@VistrelInternal Transparency"};
static const MenuCommand IN_SLIT = {"In Slit", "@VistrelInternal ToggleSlit"};
static const MenuCommand WITH_PLUGINS = {"Toggle With Plugins", "@VistrelInternal ToggleWithPlugins"};
static const MenuCommand SHOW_ICON = {"Show Icon", "@VistrelInternal ShowIcon"};
static const MenuCommand FIT_TEXT = {"Fit Text", "@VistrelInternal FitText"};
static const MenuCommand EDIT = {"Edit Settings", "@VistrelInternal EditSettings"};
static const MenuCommand SAVE = {"Save Settings", "@VistrelInternal SaveSettings"};
static const MenuCommand READ = {"Read Settings", "@VistrelInternal ReadSettings"};

// Returns the address's length.
static size_t addressOf(HWND window, char (&address)[ADDRESS_SIZE])
{
    copyText(address, ADDRESS_PREFIX);
    // A window handle has 32 significant bits on 64-bit Windows too.
    return appendInt(address, static_cast<int>(reinterpret_cast<INT_PTR>(window)));
}

static void addItem(Menu* menu, const MenuCommand& item, bool checked, const char* address)
{
    char command[TEXT_SIZE];
    copyText(command, item.command);
    appendText(command, " ");
    appendText(command, address);
    MakeMenuItem(menu, item.caption, command, checked);
}

void PluginInstance::freeMenu()
{
    if (mainMenu != NULL) {
        DelMenu(mainMenu);
        mainMenu = NULL;
    }
}

void PluginInstance::buildMenu()
{
    freeMenu();
    char address[ADDRESS_SIZE];
    addressOf(frame.window(), address);
    mainMenu = MakeMenu("Vistrel");
    addItem(mainMenu, ABOUT, false, address);

    windowMenu = MakeMenu("Window");
    addItem(windowMenu, ALWAYS_ON_TOP, values.alwaysOnTop, address);
    addItem(windowMenu, SNAP, values.snapWindow, address);
    addItem(windowMenu, AUTO_RESIZE, values.autoResize, address);
    if (frame.translucencyShown()) addItem(windowMenu, TRANSPARENCY, values.transparency, address);
    addItem(windowMenu, IN_SLIT, frame.inSlit(), address);
    addItem(windowMenu, WITH_PLUGINS, values.pluginToggle, address);
    addItem(windowMenu, SHOW_ICON, values.showIcon, address);
    addItem(windowMenu, FIT_TEXT, values.fitText, address);
    MakeSubmenu(mainMenu, windowMenu, "Window");

    settingsMenu = MakeMenu("Settings");
    addItem(settingsMenu, EDIT, false, address);
    addItem(settingsMenu, SAVE, false, address);
    addItem(settingsMenu, READ, false, address);
    MakeSubmenu(mainMenu, settingsMenu, "Settings");
}

LRESULT PluginInstance::onRightButtonUp()
{
    buildMenu();
    ShowMenu(mainMenu);
    return 0;
}

// What follows a command's word names a window where the command came from a copy's menu.
static bool forWindow(const char* rest, HWND window)
{
    if (strncmp(rest, ADDRESS_PREFIX, sizeof ADDRESS_PREFIX - 1) != 0) return true;
    char address[ADDRESS_SIZE];
    size_t length = addressOf(window, address);
    return strncmp(rest, address, length) == 0 && (rest[length] == '\0' || rest[length] == ' ');
}

LRESULT PluginInstance::onBroadcast(const char* text)
{
    if (text == NULL) return 0;
    char command[TEXT_SIZE];
    copyText(command, text);

    if (sameTextIgnoringCase(command, "@DKShowPlugins") || sameTextIgnoringCase(command, "@DKHidePlugins")) {
        frame.setPluginsHidden(sameTextIgnoringCase(command, "@DKHidePlugins"));
        applyFrame();
        return 0;
    }
    if (IsInString(command, COMMAND_PREFIX)) {
        char first[TEXT_SIZE];
        char second[TEXT_SIZE];
        char rest[TEXT_SIZE];
        first[0] = second[0] = rest[0] = '\0';
        char* words[2] = {first, second};
        DKTokenize(command, words, 2, rest);
        // The host fills fixed buffers; make sure the word read below ends inside its own.
        second[TEXT_SIZE - 1] = '\0';
        rest[TEXT_SIZE - 1] = '\0';
        if (!forWindow(rest, frame.window())) return 0;
        runCommand(second);
    }
    return 0;
}

// Flips a setting and saves its one key through the host. An edit of the file not yet read is taken
// first; the flip is newer and stays on top of it. The host's write is the plug-in's own.
void PluginInstance::flipAndSave(bool& setting, const char* key)
{
    bool value = !setting;
    // Never in the middle of a change of the window: the write that ends the change takes the edit.
    bool overwrite = changing != NO_CHANGE || tearingDown;
    if (settingsFile.writeBool(key, value, overwrite) == SETTINGS_EDIT_UNREAD) {
        takeSettings(NULL);
        settingsFile.writeBool(key, value, true);
    }
    setting = value;
}

bool PluginInstance::runCommand(const char* word)
{
    if (sameTextIgnoringCase(word, "AlwaysOnTop")) {
        flipAndSave(values.alwaysOnTop, "vistrel.alwaysOnTop:");
        bringInLine(FRAME_CHANGED);
    } else if (sameTextIgnoringCase(word, "SnapWindowToEdge")) {
        flipAndSave(values.snapWindow, "vistrel.snapWindow:");
        bringInLine(FRAME_CHANGED);
    } else if (sameTextIgnoringCase(word, "ToggleWithPlugins")) {
        // While the host's plug-ins are hidden the window hides or shows at once.
        flipAndSave(values.pluginToggle, "vistrel.pluginToggle:");
        bringInLine(FRAME_CHANGED);
    } else if (sameTextIgnoringCase(word, "ToggleSlit")) {
        toggleSlit();
    } else if (sameTextIgnoringCase(word, "Transparency")) {
        toggleTransparency();
    } else if (sameTextIgnoringCase(word, "AutoResize")) {
        // Turned on, the window fits the label at once.
        flipAndSave(values.autoResize, "vistrel.autoResize:");
        bringInLine(FRAME_CHANGED);
    } else if (sameTextIgnoringCase(word, "ShowIcon")) {
        flipAndSave(values.showIcon, "vistrel.showIcon:");
        followIcon(label.window());
        bringInLine(VALUES_CHANGED);
    } else if (sameTextIgnoringCase(word, "FitText")) {
        flipAndSave(values.fitText, "vistrel.fitText:");
        bringInLine(FRAME_CHANGED);
    } else if (sameTextIgnoringCase(word, "About")) {
        MessageBoxA(hostWnd, VISTREL_TITLE, "About " VISTREL_NAME, MB_OK | MB_ICONINFORMATION);
    } else if (sameTextIgnoringCase(word, "SaveSettings")) {
        writeSettings();
        showNotice("RC Saved!");
    } else if (sameTextIgnoringCase(word, "ReadSettings")) {
        reloadSettings();
    } else if (sameTextIgnoringCase(word, "EditSettings")) {
        repaint();
        DKExecute(GetDesktopWindow(), NULL, settingsFile.path(), "", NULL, 1, false);
    } else if (sameTextIgnoringCase(word, "Maximize")) {
        askLabelWindow(SC_MAXIMIZE);
    } else if (sameTextIgnoringCase(word, "Minimize")) {
        askLabelWindow(SC_MINIMIZE);
    } else if (sameTextIgnoringCase(word, "Close")) {
        askLabelWindow(SC_CLOSE);
    } else {
        return false;
    }
    return true;
}

// Posted, as the window's own title bar would: the host never waits for a program that is busy or
// hung. The window is the last tick's foreground (with follow: monitor, the one the label shows), or
// the foreground now while a sent text shows; none of the host's, which may take a close as the end
// of the host.
void PluginInstance::askLabelWindow(WPARAM systemCommand)
{
    HWND target = label.countingDown() ? GetForegroundWindow() : label.shown();
    if (target == NULL || !IsWindow(target) || leftAlone(target)) return;
    if (systemCommand == SC_MAXIMIZE && IsZoomed(target)) systemCommand = SC_RESTORE;
    PostMessageA(target, WM_SYSCOMMAND, systemCommand, 0);
}

// One line in the host's log, and the click does nothing more.
static void logRunsNothing(PointerAction action, const char* word, const char* reason)
{
    char text[POINTER_COMMAND_SIZE + 96] = "Vistrel: ";
    appendText(text, PointerActions::key(action));
    appendText(text, " runs nothing: \"");
    appendText(text, word);
    appendText(text, reason);
    Log(text, NULL);
}

void PluginInstance::runAction(PointerAction action)
{
    if (action == NO_ACTION) return;
    char word[POINTER_COMMAND_SIZE];
    char arguments[POINTER_COMMAND_SIZE];
    const char* command = actions.command(action);
    if (PointerActions::internalWord(command, word)) {
        if (!runCommand(word)) logRunsNothing(action, word, "\" is no command of the plug-in");
        return;
    }
    PointerActions::splitProgram(command, word, arguments);
    if (word[0] == '\0') {
        logRunsNothing(action, command, "\" names no program");
        return;
    }
    // The host reports a program it cannot start in its own log.
    DKExecute(GetDesktopWindow(), "open", word, arguments, NULL, SW_SHOWNORMAL, false);
}

static POINT pointOf(LPARAM point)
{
    POINT p = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    return p;
}

// In the slit the press reaches no default handling, as ever; the click runs its action there too.
// What the default handling needs is read first: the action may end the plug-in.
LRESULT PluginInstance::onLeftButtonDown(WPARAM keys, LPARAM point)
{
    HWND window = frame.window();
    bool slit = frame.inSlit();
    runAction(actions.onLeftDown(pointOf(point), static_cast<DWORD>(GetMessageTime())));
    return slit ? 0 : DefWindowProcA(window, WM_LBUTTONDOWN, keys, point);
}

LRESULT PluginInstance::onLeftButtonUp(WPARAM keys, LPARAM point)
{
    runAction(actions.onLeftUp(pointOf(point), keys));
    return 0;
}

LRESULT PluginInstance::onMiddleButtonDown()
{
    actions.onMiddleDown();
    return 0;
}

LRESULT PluginInstance::onMiddleButtonUp(WPARAM keys, LPARAM point)
{
    runAction(actions.onMiddleUp(pointOf(point), keys));
    return 0;
}

LRESULT PluginInstance::onMouseLeave()
{
    actions.onLeave();
    return 0;
}

// As with clicks, a turn with Ctrl held or while the window is dragged runs nothing.
LRESULT PluginInstance::onWheel(WPARAM wheel)
{
    if (dragMoving || (GET_KEYSTATE_WPARAM(wheel) & MK_CONTROL) != 0) return 0;
    PointerAction action = NO_ACTION;
    int notches = actions.onWheel(GET_WHEEL_DELTA_WPARAM(wheel), action);
    // An action may pump messages, and the host end the plug-in meanwhile: then nothing is left to run.
    unsigned ends = pluginEnds();
    for (; notches > 0 && pluginEnds() == ends; --notches) runAction(action);
    return 0;
}

// The value first, then the window follows it: the slit joined or left, and the translucency, step
// back and visibility of the place it is in now.
void PluginInstance::toggleSlit()
{
    bool join = !frame.inSlit();
    takeUnreadEdit();
    values.inSlit = join;
    {
        // The slit's move comes nested, and is recorded as part of the change.
        ChangeScope change(changing, OWN_CHANGE);
        bringInLine(VALUES_CHANGED);
    }
    // The toggle saves its state and the place the slit gave; an edit saved meanwhile is taken first.
    writeSettings(true);
}

// In the slit the value is saved and shows once the window leaves it.
void PluginInstance::toggleTransparency()
{
    if (frame.layeredSupported()) flipAndSave(values.transparency, "vistrel.transparency:");
    // A window made layered or opaque again is drawn anew; in the slit it stays opaque.
    bringInLine(frame.inSlit() ? FRAME_CHANGED : VALUES_CHANGED);
}

void PluginInstance::relayToTip(UINT message, WPARAM wParam, LPARAM lParam)
{
    tip.relay(frame.window(), message, wParam, lParam);
}

LRESULT PluginInstance::onHitTest()
{
    return frame.onHitTest();
}

LRESULT PluginInstance::onNonClientLeftButtonDown(WPARAM hitTest, LPARAM point)
{
    if (hitTest == HTCAPTION) {
        tip.hide();
        actions.cancel();
    }
    return frame.onNonClientLeftButtonDown(hitTest, point);
}

// Settings place the window where they say, as start-up does; snapping is for moves.
LRESULT PluginInstance::onPosChanging(WINDOWPOS* windowPos)
{
    return frame.onPosChanging(windowPos, values.snapWindow && changing != SETTINGS_CHANGE);
}

// A resize, re-order, show or hide writes nothing: the size is recorded at the next write. A new
// place is saved at once, whoever moved the window, except within a change of the plug-in's own,
// which saves it itself or leaves it to the next write, and within a drag, saved at its end.
LRESULT PluginInstance::onPosChanged(const WINDOWPOS* windowPos)
{
    if (windowPos->x == values.x && windowPos->y == values.y) return 0;
    values.x = windowPos->x;
    values.y = windowPos->y;
    if (changing == NO_CHANGE && !dragMoving) savePlace();
    return 0;
}

// An edit of the file not yet read is taken before the write; the move is newer and keeps its place.
void PluginInstance::savePlace()
{
    POINT now = {values.x, values.y};
    writeSettings(true, &now);
}

LRESULT PluginInstance::onEnterSizeMove()
{
    dragMoving = true;
    return 0;
}

LRESULT PluginInstance::onExitSizeMove()
{
    dragMoving = false;
    if (changing == NO_CHANGE && settingsFile.lacks(values)) savePlace();
    return 0;
}

const char* commandList()
{
    static const MenuCommand* const listed[] = {&ALWAYS_ON_TOP, &SNAP, &AUTO_RESIZE, &TRANSPARENCY,
                                                &IN_SLIT,        &EDIT, &SAVE,        &READ};
    commandListBuffer[0] = '\0';
    for (const MenuCommand* item : listed) appendText(commandListBuffer, item->command);
    return commandListBuffer;
}
