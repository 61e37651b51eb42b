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

// The change of its own window the plug-in is making. Within any, the position changes that come
// nested in it are recorded, but write nothing and take no edit. Applying settings just read also
// puts the window where they say, unsnapped, and its writes overwrite an unread edit: what was just
// read is the newest there is.
enum ChangeKind { NO_CHANGE, OWN_CHANGE, SETTINGS_CHANGE };

// Holds a kind of change while it lives. Nests: a change within another keeps the stronger kind.
class ChangeScope {
public:
    ChangeScope(ChangeKind& kind, ChangeKind now) : kind_(kind), was_(kind)
    {
        if (now > kind_) kind_ = now;
    }
    ~ChangeScope() { kind_ = was_; }

    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    ChangeKind& kind_;
    ChangeKind was_;
};

// What brought the window out of line: the label or the scale (its size and paint follow), the
// values (what the frame shows too), or values that change nothing drawn (what the frame shows, and
// the label drawn again only where the size changed: it is centred or cut in the window's room).
enum LineUp { LABEL_CHANGED, VALUES_CHANGED, FRAME_CHANGED };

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

    // The one entry that brings the window in line with the values and the label: what the frame
    // shows where the values changed, then the size, then a repaint.
    void bringInLine(LineUp change);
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
    // Settings read from the file reach the window: the place, the icon, then the one entry; what
    // had to be corrected (a slit the host lacks, a place no monitor shows) is saved.
    void applySettings(const SettingsValues& before);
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
    bool tearingDown;               // endPlugin has begun: no edit is taken, nothing applied to the window
    ChangeKind changing;            // the change of its window the plug-in is making (see ChangeScope)
    bool dragMoving;                // a drag is moving the window: its place waits for the end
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
// How many times the plug-in has ended: an action that may pump messages, in which the host may
// end it, is followed by nothing of the instance unless this stayed the same.
unsigned pluginEnds();

// Builds the command list that pluginInfo(7) returns.
const char* commandList();

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The host messages the window is registered for, zero-terminated.
extern const UINT registeredMessages[];
