// Commands and the context menu: every user-facing change arrives here as a command string.
#include <string.h>

#include "instance.h"
#include "text.h"
#include "version.h"

static const char COMMAND_PREFIX[] = "@VistrelInternal";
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

static void addItem(Menu* menu, const MenuCommand& item, bool checked)
{
    MakeMenuItem(menu, item.caption, item.command, checked);
}

void PluginInstance::buildMenu()
{
    freeMenu();
    mainMenu = MakeMenu("Vistrel");
    addItem(mainMenu, ABOUT, false);

    windowMenu = MakeMenu("Window");
    addItem(windowMenu, ALWAYS_ON_TOP, alwaysOnTop);
    addItem(windowMenu, SNAP, snapWindow);
    addItem(windowMenu, AUTO_RESIZE, autoResize);
    if (layeredSupported && !inSlit) addItem(windowMenu, TRANSPARENCY, transparency);
    addItem(windowMenu, IN_SLIT, inSlit);
    addItem(windowMenu, WITH_PLUGINS, pluginToggle);
    addItem(windowMenu, SHOW_ICON, showIcon);
    addItem(windowMenu, FIT_TEXT, fitText);
    MakeSubmenu(mainMenu, windowMenu, "Window");

    settingsMenu = MakeMenu("Settings");
    addItem(settingsMenu, EDIT, false);
    addItem(settingsMenu, SAVE, false);
    addItem(settingsMenu, READ, false);
    MakeSubmenu(mainMenu, settingsMenu, "Settings");
}

LRESULT PluginInstance::onRightButtonUp()
{
    buildMenu();
    ShowMenu(mainMenu);
    return 0;
}

LRESULT PluginInstance::onBroadcast(const char* text)
{
    if (text == NULL) return 0;
    char command[TEXT_SIZE];
    copyText(command, text);

    if (sameTextIgnoringCase(command, "@DKShowPlugins")) {
        hidden = false;
        if (inSlit) return 0;
        // Stepped back for a full-screen window, it shows when that window leaves.
        if (steppedBack) {
            comeBackShown = true;
            return 0;
        }
        ShowWindow(hwnd, SW_SHOWNA);
        repaint();
        return 0;
    }
    if (sameTextIgnoringCase(command, "@DKHidePlugins")) {
        hidden = true;
        if (pluginToggle && !inSlit) {
            ShowWindow(hwnd, SW_HIDE);
            comeBackShown = false;
        }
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
        runCommand(second);
    }
    return 0;
}

// Flips a setting and saves its one key through the host. An edit of the file not yet read is taken
// first; the flip is newer and stays on top of it. The host's write is the plug-in's own.
void PluginInstance::flipAndSave(bool& setting, const char* key)
{
    bool value = !setting;
    takeUnreadEdit();
    setting = value;
    if (!settingsTooLarge()) WriteBool(settingsPath, key, value);
    rememberSettingsFile();
}

void PluginInstance::runCommand(const char* word)
{
    if (sameTextIgnoringCase(word, "AlwaysOnTop")) {
        flipAndSave(alwaysOnTop, "vistrel.alwaysOnTop:");
        SetWindowPos(hwnd, alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Only a topmost window steps back for a full-screen one.
        stepBackFor(GetForegroundWindow());
    } else if (sameTextIgnoringCase(word, "SnapWindowToEdge")) {
        flipAndSave(snapWindow, "vistrel.snapWindow:");
    } else if (sameTextIgnoringCase(word, "ToggleWithPlugins")) {
        flipAndSave(pluginToggle, "vistrel.pluginToggle:");
    } else if (sameTextIgnoringCase(word, "ToggleSlit")) {
        toggleSlit();
    } else if (sameTextIgnoringCase(word, "Transparency")) {
        toggleTransparency();
    } else if (sameTextIgnoringCase(word, "AutoResize")) {
        flipAndSave(autoResize, "vistrel.autoResize:");
    } else if (sameTextIgnoringCase(word, "ShowIcon")) {
        flipAndSave(showIcon, "vistrel.showIcon:");
        if (showIcon && labelWindow != NULL) takeIcon(labelWindow);
        refit();
    } else if (sameTextIgnoringCase(word, "FitText")) {
        flipAndSave(fitText, "vistrel.fitText:");
        refit();
    } else if (sameTextIgnoringCase(word, "About")) {
        MessageBoxA(hostWnd, VISTREL_TITLE, "About " VISTREL_NAME, MB_OK | MB_ICONINFORMATION);
    } else if (sameTextIgnoringCase(word, "SaveSettings")) {
        writeSettings();
        setLabel("RC Saved!");
        if (autoResize && resizeToWidth(labelWidth(), height)) repaint();
    } else if (sameTextIgnoringCase(word, "ReadSettings")) {
        reloadSettings();
    } else if (sameTextIgnoringCase(word, "EditSettings")) {
        DKExecute(GetDesktopWindow(), NULL, settingsPath, "", NULL, 1, false);
        repaint();
    }
}

void PluginInstance::toggleSlit()
{
    bool join = !inSlit;
    takeUnreadEdit();
    if (join != inSlit) {
        if (join) joinSlit();
        else leaveSlit();
    }
    // x and y may hold the slit's place, or the slit may leave the window where it stands: then no
    // position change saves the new state, so it is saved here.
    writeSettings();
    // A window in the slit never steps back for a full-screen one; out of it, it may have to.
    stepBackFor(GetForegroundWindow());
    repaint();
}

// Without a slit window the window cannot join one: it stays floating.
void PluginInstance::joinSlit()
{
    inSlit = slitWnd != NULL;
    if (inSlit) SendMessageA(slitWnd, HM_SLITADD, 0, reinterpret_cast<LPARAM>(hwnd));
}

void PluginInstance::leaveSlit()
{
    inSlit = false;
    if (slitWnd == NULL) return;
    SendMessageA(slitWnd, HM_SLITREMOVE, 0, reinterpret_cast<LPARAM>(hwnd));
    SetWindowPos(hwnd, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PluginInstance::toggleTransparency()
{
    if (layeredSupported) {
        bool value = !transparency;
        takeUnreadEdit();
        transparency = value;
        setTranslucent(transparency);
        if (!settingsTooLarge()) WriteBool(settingsPath, "vistrel.transparency:", transparency);
        rememberSettingsFile();
    }
    repaint();
}

void PluginInstance::setTranslucent(bool translucent)
{
    if (translucent) {
        SetWindowLongPtrA(hwnd, GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TOOLWINDOW);
        setWindowAlpha(hwnd, alpha);
    } else {
        SetWindowLongPtrA(hwnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    }
}

// After the settings were read: the slit, the position, the topmost place and the translucency
// follow what was read, so that the window, the menu and the file agree. Width and height wait for
// the next resize. Position changes on the way save the file, without looking for edits:
// what was just read is the newest there is.
void PluginInstance::applySettings(bool wasInSlit)
{
    applyingSettings = true;
    if (inSlit != wasInSlit || (inSlit && slitWnd == NULL)) {
        if (inSlit) {
            joinSlit();
            // A file that asks for a slit the host does not offer is corrected, as the toggle does.
            if (!inSlit) writeSettings();
        } else {
            leaveSlit();
        }
    }
    RECT frame;
    if (!inSlit && GetWindowRect(hwnd, &frame) && (frame.left != x || frame.top != y)) {
        SetWindowPos(hwnd, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    bool topmost = (GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (topmost != alwaysOnTop) {
        SetWindowPos(hwnd, alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // In the slit translucency is left as it is, as the slit toggle leaves it.
    if (layeredSupported && !inSlit) {
        bool layered = (GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
        if (layered != transparency) setTranslucent(transparency);
        else if (transparency) setWindowAlpha(hwnd, alpha);
    }
    applyingSettings = false;
    // Always on top or the slit may have changed whether the window steps back.
    stepBackFor(GetForegroundWindow());
}

const char* commandList()
{
    static const MenuCommand* const listed[] = {&ALWAYS_ON_TOP, &SNAP, &AUTO_RESIZE, &TRANSPARENCY,
                                                &IN_SLIT,        &EDIT, &SAVE,        &READ};
    commandListBuffer[0] = '\0';
    for (const MenuCommand* item : listed) appendText(commandListBuffer, item->command);
    return commandListBuffer;
}
