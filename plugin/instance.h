// The plug-in's one instance: the coordinator. It owns the parts, asks them and acts on their
// answers; the few values that belong to no part are its own. Who moves the window (the frame),
// who writes the file (the settings file) and who decides the label (the label source with the
// rules) can be told from here.
#pragma once

#include <windows.h>

#include "duskwell_api.h"
#include "label_source.h"
#include "layout.h"
#include "pointer_actions.h"
#include "program_icon.h"
#include "settings_file.h"
#include "settings_values.h"
#include "sizes.h"
#include "title_rules.h"
#include "tooltip.h"
#include "window_frame.h"

const UINT_PTR UPDATE_TIMER = 1;
const UINT UPDATE_PERIOD_MS = 250;
const DWORD LOOK_PERIOD_MS = 1000;   // the tick looks beyond the title at most this often

// While it lives the plug-in is changing its own window: the position changes that come nested in
// the change are recorded, but write nothing and take no edit. Nests.
class OwnChange {
public:
    explicit OwnChange(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~OwnChange() { flag_ = was_; }

    OwnChange(const OwnChange&) = delete;
    OwnChange& operator=(const OwnChange&) = delete;

private:
    bool& flag_;
    bool was_;
};

class PluginInstance {
public:
    // slit: the host's slit window, or NULL where it offers none.
    PluginInstance(HINSTANCE module, HWND slit);

    // Start-up after construction; false when a step failed (its message box was shown).
    bool startUp();
    // Releases the window, its registration and class: the parts of start-up that succeeded.
    void shutDown();
    // What the instance holds beyond its window.
    void release();
    HINSTANCE module() const { return hInstance; }
    HWND window() const { return frame.window(); }
    void setWindow(HWND window) { frame.attach(window); }
    bool inSlit() const { return frame.inSlit(); }

    // Style and painting.
    void readStyle();
    LRESULT onPaint();
    LRESULT onReconfigure();
    LRESULT onDpiChanged(WPARAM newDpis, const RECT* suggested);

    // Settings: found, read and written by the settings file part; applied to the window here.
    void locateSettings();
    // False where the file is there but cannot be read: then nothing changed.
    bool readSettings();
    // Updates the plug-in's lines of the file to the running values, keeping every other byte. With
    // takeEdits an edit not yet read is taken first, keeping keepPosition when one is given.
    void writeSettings(bool takeEdits = false, const POINT* keepPosition = NULL);

    // The one apply path: the slit, the place, topmost, translucency, the icon and the size follow
    // the values, compared with those before.
    void applySettings(const SettingsValues& before);
    // The one sizing path, for the label, the icon, the settings and the scale: auto-resize decides
    // the width, else the window keeps its own, or takes ownWidth where a new scale gives one; the
    // natural height holds always. At a new scale the system may suggest a place too. True when the
    // window changed size.
    bool resizeToWidth(int ownWidth = 0, const POINT* at = NULL);
    // The width auto-resize gives the label now: within the limit, at least the least width.
    int wantedWidth();

    // Ticks, titles and events.
    LRESULT onTimer(WPARAM timerId);
    LRESULT onSetLabel(const char* text);
    void followForeground();
    void onWindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child);
    void onIconAnswer(HWND window, ULONG_PTR request, HICON answer);

    // Pointer and placement.
    void relayToTip(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onHitTest();
    LRESULT onNonClientLeftButtonDown(WPARAM hitTest, LPARAM point);
    LRESULT onPosChanging(WINDOWPOS* windowPos);
    LRESULT onPosChanged(const WINDOWPOS* windowPos);
    // A drag, the frame's own or the system's move loop: its place is saved once, at its end.
    LRESULT onEnterSizeMove();
    LRESULT onExitSizeMove();
    // Clicks and the wheel run the commands the settings give them.
    LRESULT onLeftButtonDown(WPARAM keys, LPARAM point);
    LRESULT onLeftButtonUp(WPARAM keys, LPARAM point);
    LRESULT onMiddleButtonDown();
    LRESULT onMiddleButtonUp(WPARAM keys, LPARAM point);
    LRESULT onMouseLeave();
    LRESULT onWheel(WPARAM wheel);

    // Commands and context menu.
    void buildMenu();
    LRESULT onRightButtonUp();
    LRESULT onBroadcast(const char* text);

private:
    // False for a word that is no command of the plug-in's.
    bool runCommand(const char* word);
    void runAction(PointerAction action);
    // Asks the window whose title the label follows to do what its title bar's buttons do.
    void askLabelWindow(WPARAM systemCommand);
    void toggleSlit();
    void toggleTransparency();
    void flipAndSave(bool& setting, const char* key);
    void freeMenu();
    void setLabel(const char* text);
    // A sent text, drawn at once and held for timerInterval ticks.
    void showHeld(const char* text);
    // A notice of the plug-in's own ("RC Saved!"), held as a sent text is so that it can be read.
    void showNotice(const char* text);
    void labelTextChanged();
    // The frame shows what the values say; a host without a slit keeps the window floating.
    void applyFrame();
    // A toggle's change reaches the window: what the frame shows, the size, a repaint.
    void applyValues();
    // The same for a toggle that changes nothing drawn but perhaps the size (the label is centred
    // or cut in the window's room): the label is drawn again only at a new size.
    void applyWithoutRedraw();
    bool takeTitle(HWND window);
    void followIcon(HWND window);
    bool iconShown() const;
    LabelText labelText() const;
    void repaint();
    // Settings read from the file (Read Settings, an edit taken) and applied; a change in progress
    // keeps its new position.
    bool takeSettings(const POINT* keepPosition);
    bool takeUnreadEdit();
    // Saves a new place of the window, taking an edit not yet read first.
    void savePlace();
    // Read Settings: false when the file could not be read, and nothing changed.
    bool reloadSettings();
    void lookAtSettingsFile();
    void followWindowDpi();

    HINSTANCE hInstance;
    HWND hostWnd;
    bool ntFamily;                  // titles are read, kept and drawn as Unicode
    SettingsValues values;          // inSlit among them is the setting; the frame says where the window is
    bool fitAtNextTick;             // the first tick fits the window and repaints, whatever the title
    bool applyingSettings;          // settings just read are being applied: a write overwrites an unread edit
    bool placingFromSettings;       // the window is being put where settings just read say: no snapping
    bool tearingDown;               // endPlugin has begun: no edit is taken, nothing applied to the window
    bool makingChange;              // the plug-in is changing its window itself (see OwnChange)
    bool dragMoving;                // a drag is moving the window: its place waits for the end
    bool placeUnsaved;              // the window stands where the file does not say yet
    bool registered;                // HM_REGISTER was sent and not yet withdrawn
    DWORD lastLook;                 // tick count of the last once-a-second look
    Menu* mainMenu;
    Menu* windowMenu;
    Menu* settingsMenu;

    SettingsFile settingsFile;
    TitleRules rules;
    LabelSource label;
    ProgramIcon icon;
    LayoutPart layout;
    WindowFrame frame;
    LabelTip tip;
    PointerActions actions;
};

extern PluginInstance* theInstance;

// Builds the command list that pluginInfo(7) returns.
const char* commandList();

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The host messages the window is registered for, zero-terminated.
extern const UINT registeredMessages[];
