// The plug-in's one instance: window, settings, style values, label and menu state.
#pragma once

#include <windows.h>

#include "duskwell_api.h"

const int TEXT_SIZE = 4096;   // texts and titles
const int PATH_SIZE = 260;    // file paths
const int FACE_SIZE = 256;    // font face names

const UINT_PTR UPDATE_TIMER = 1;
const UINT UPDATE_PERIOD_MS = 250;
const UINT_PTR DRAG_TIMER = 2;
const UINT DRAG_PERIOD_MS = 15;
const DWORD LOOK_PERIOD_MS = 1000;   // the tick looks beyond the title at most this often
const int MIN_WIDTH = 100;
const int MAX_WIDTH = 32767;  // the system makes no wider window
const int START_HEIGHT = 8;   // the window's height until its first resize
const int SNAP_DISTANCE = 10; // an edge this close to a screen's edge lands flush against it
const DWORD SETTINGS_SIZE_LIMIT = 1024 * 1024;   // a larger file is no settings file a person wrote
const int TEXT_MARGIN = 3;    // at 96 DPI: room left and right of a text the window is fitted to
const int RULE_LIMIT = 64;     // rules read from the settings file; later ones are skipped
const int RULE_TEXT_SIZE = 256; // a rule's pattern or text: at most 255 characters
const int NAME_SIZE = 256;     // a window class's name or a program's file name

enum RuleSubject { TITLE_SUBJECT, PROGRAM_SUBJECT, CLASS_SUBJECT };

struct TitleRule {
    RuleSubject subject;
    int patternLength, textLength;
    WCHAR pattern[RULE_TEXT_SIZE];   // upper-cased, as what it is matched with
    WCHAR text[RULE_TEXT_SIZE];      // empty: the window counts as one without a title
};

const int NAMED_WINDOWS = 8;   // windows whose class and program are kept: a window never changes them

struct WindowNames {
    HWND window;
    bool classKnown, programKnown;
    int classLength, programLength; // 0: the window has none the rules can use
    WCHAR className[NAME_SIZE], upperClassName[NAME_SIZE];
    WCHAR program[NAME_SIZE], upperProgram[NAME_SIZE];
};

// The rules of the settings file, the window and title the label engine last read, and the class and
// program of the last windows the rules looked at.
struct TitleRules {
    TitleRule rules[RULE_LIMIT];
    int count;
    bool byTitle;                   // a rule matches titles: only then is the title upper-cased
    bool readKnown;                 // readWindow and its title hold the last read
    HWND readWindow;
    WCHAR readWideTitle[TEXT_SIZE];
    char readTitle[TEXT_SIZE];
    WindowNames named[NAMED_WINDOWS];
    int nextNamed;                  // the entry a window not among them replaces
};

class PluginInstance {
public:
    explicit PluginInstance(HINSTANCE module);

    // Start-up after construction; false when a step failed (its message box was shown).
    bool startUp();
    // Releases the window, its registration and class: the parts of start-up that succeeded.
    void shutDown();

    // Style and painting.
    void readStyle();
    LRESULT onPaint();
    // Bevel and border, the text rectangle's distance from each edge of the window.
    int inset() const;
    HFONT createLabelFont() const;
    // The label's extent in its font, once per change of the label, the font or the scale: with
    // the font already selected into dc, or with a DC of its own.
    void measureLabel(HDC dc);
    void measureLabel();
    LRESULT onReconfigure();

    // Scale: the font, the height and the least width at the window's DPI.
    int readDpi() const;
    void scaleTo(int newDpi);
    // The font's height, or the small icon's where icons are on and it is taller, with the insets.
    int naturalHeight() const;
    // Once the window exists it may have a DPI of its own, where the screen's was read before.
    void followWindowDpi();
    LRESULT onDpiChanged(WPARAM newDpis, const RECT* suggested);

    // Settings file.
    void locateSettings();
    void readSettings();
    // A settings file over SETTINGS_SIZE_LIMIT is never read, hashed, taken as an edit or written.
    bool settingsTooLarge() const;
    // The sharing of every open for reading: an editor may write the file meanwhile, and rename or
    // delete it where the system allows that to be shared.
    DWORD readSharing() const;
    // Updates the plug-in's lines of the file to the running values, keeping every other byte. With
    // takeEdits an edit not yet read is taken first, keeping keepPosition when one is given.
    void writeSettings(bool takeEdits = false, const POINT* keepPosition = NULL);
    // Moves x and y back onto the primary screen when a window of this size there shows on no monitor.
    void keepOnAMonitor(int windowWidth, int windowHeight);
    // The host's snapping knows the primary screen only: on another monitor the proposed position
    // also snaps to that monitor's edges.
    void snapToMonitorEdges(WINDOWPOS* windowPos) const;

    // Edits of the settings file: taken before any write of the plug-in's own, and by themselves
    // once a saved file holds still.
    bool settingsEdited();
    bool isKnownSettings(DWORD length, unsigned long long hash) const;
    bool isKnownSettings(const char* text, DWORD length) const;
    bool takeUnreadEdit();
    void takeSettings(const POINT* keepPosition);
    void reloadSettings();
    void applySettings(bool wasInSlit);
    void rememberSettingsFile();
    void rememberWrittenSettings(const char* text, DWORD length);
    void watchSettingsFolder();
    void stopWatchingSettings();
    void lookAtSettingsFile();

    // Label engine.
    int labelWidth();
    // A length in pixels at 96 DPI, at the window's DPI.
    int scaled(int pixels) const;
    // The narrowest and the widest the window may be made to fit its text, at the window's DPI.
    int leastWidth() const;
    int widthLimit() const;
    bool resizeToWidth(int newWidth, int newHeight);
    LRESULT onTimer(WPARAM timerId);
    LRESULT onSetLabel(const char* text);
    void followForeground();

    // Window events: the foreground and its title followed between ticks.
    void setEventHooks();
    void removeEventHooks();
    void followWindowEvents(HWND foreground);
    void onWindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child);

    // Full-screen windows: the topmost window steps back while one is in front of it.
    bool fullScreenInFront(HWND foreground) const;
    void stepBackFor(HWND foreground);

    // Placement and pointer.
    LRESULT onHitTest();
    LRESULT onMouseActivate();
    LRESULT onNonClientLeftButtonDown(WPARAM hitTest, LPARAM point);
    LRESULT onDragTimer();
    LRESULT onPosChanging(WINDOWPOS* windowPos);
    LRESULT onPosChanged(const WINDOWPOS* windowPos);

    // The whole label on hover while it is cut.
    void createTip();
    void destroyTip();
    void updateTip(bool cut, const RECT& client);
    void relayToTip(UINT message, WPARAM wParam, LPARAM lParam);
    void hideTip();

    // Commands and context menu.
    void buildMenu();
    LRESULT onRightButtonUp();
    LRESULT onBroadcast(const char* text);

    // The program's icon beside the label: asked of the window without waiting for it.
    void takeIcon(HWND window);
    void dropIcon();
    void onIconAnswer(HWND window, ULONG_PTR request, HICON answer);
    bool iconShown() const;
    // The icon and the gap after it, where one is shown.
    int iconRoom() const;
    void drawIcon(HDC dc, RECT& textRect) const;
    // After a toggle of the icon or the width rule: the window takes its new size at once.
    void refit();

    // Takes the label from the window's title, rules applied, when it is not empty and differs, or
    // comes from another window; true when it did. A window and title read as at the last read change
    // nothing and run no rules.
    bool takeTitle(HWND window);

    // Rules that rewrite or hide titles.
    void readRules();
    void clearRules();
    void addRule(int line, bool rewrite, const char* value, DWORD length);
    void logSkippedRule(int line, const char* reason);
    void upperCase(WCHAR* text, int length) const;
    bool readAsBefore(HWND window, const WCHAR* title) const;
    bool readAsBefore(HWND window, const char* title) const;
    void rememberRead(HWND window, const WCHAR* title);
    void rememberRead(HWND window, const char* title);
    const WCHAR* titleByRules(HWND window, const WCHAR* title, int length);
    const char* titleByRules(HWND window, const char* title, int length);
    const WCHAR* matchRules(HWND window, const WCHAR* title, int length, const WCHAR* upperTitle);
    WindowNames& namesOf(HWND window);
    bool lookUpClass(WindowNames& names);
    bool lookUpProgram(WindowNames& names);
    void setLabel(const char* text);
    void repaint();
    void freeMenu();
    void freeStyleItem();

    HINSTANCE hInstance;
    HWND hwnd;
    HWND hostWnd;
    int x, y;
    int width, height;
    bool alwaysOnTop;
    bool snapWindow;
    bool transparency;
    int alpha;
    bool autoResize;
    bool pluginToggle;
    bool hidden;
    bool layeredSupported;
    bool ntFamily;   // titles are read, kept and drawn as Unicode, in wideLabel instead of label
    COLORREF colorFrom, colorTo, borderColor;
    int bevelWidth, borderWidth;
    unsigned char* styleItem;
    COLORREF textColor;
    char fontName[FACE_SIZE];
    char label[TEXT_SIZE];
    WCHAR wideLabel[TEXT_SIZE];
    int fontHeight;
    int dpi;                        // the window's dots per inch; 96 is the scale every figure is given at
    int maxWidth;                   // vistrel.maxWidth: in pixels at 96 DPI; 0 or less is no limit
    HMODULE commonControls;         // loaded for the tooltip, or NULL
    HWND tipWnd;                    // the tooltip with the whole label, or NULL
    bool tipFailed;                 // the tooltip could not be made: not tried again
    bool tipActive;                 // the label is cut, so the tooltip shows on hover
    bool tipStale;                  // the label changed since the tooltip took its text
    RECT tipRect;                   // the client area the tooltip's tool last covered
    bool showIcon;                  // the foreground window's icon is drawn before its title
    bool fitText;                   // auto-resize fits the window to the drawn text
    HWND labelWindow;               // the window the label was last taken from; NULL for a sent text
    struct {
        HICON handle;               // the icon shown, or NULL; its window's, never destroyed here
        HWND window;                // the window the answer awaited is from
        ULONG_PTR request;          // the answer awaited, or 0
        WPARAM asked;               // which of the window's icons it asks for
        bool classSmall;            // the class has a small icon, which outranks the window's big one
        bool taking;                // an answer now comes inside takeIcon, which the label's change repaints
        int size;                   // the system's small-icon size at the window's DPI
    } icon;
    struct Measure {
        bool stale;                 // the label, its font or its scale changed since it was measured
        bool ok;
        int length;                 // code units, bytes for 8-bit text
        int extent;                 // the whole label's width
        int dots;                   // the three dots' width
        int cutRoom;                // the room cutFit was found for, or -1
        int cutFit;                 // code units (bytes) that fit before the dots in cutRoom
    } measure;
    bool labelChanged;
    int countdown;
    int timerInterval;
    char settingsPath[PATH_SIZE];
    char styleFile[PATH_SIZE];
    Menu* mainMenu;
    Menu* windowMenu;
    Menu* settingsMenu;
    HWINEVENTHOOK foregroundHook;   // foreground changes, every process
    HWINEVENTHOOK nameHook;         // title changes in the followed window's process
    DWORD nameHookProcess;
    HWND followedWindow;            // the foreground window the label last followed
    // The settings file as the plug-in last wrote or read it: its length and a hash of its bytes.
    bool settingsKnown;
    DWORD knownLength;
    unsigned long long knownHash;
    bool applyingSettings;          // the window is being brought in line with settings just read
    bool tearingDown;               // endPlugin has begun: no edit is taken, nothing applied to the window
    HANDLE settingsWatch;           // change notification of the settings file's folder, or NULL
    bool settingsChanging;          // the folder changed: waiting for the file to hold still
    bool changeSeen;                // changedSize and changedTime hold the file at the last look
    DWORD changedSizeLow, changedSizeHigh;
    FILETIME changedTime;
    DWORD lastLook;                 // tick count of the last once-a-second look
    bool steppedBack;               // hidden for a full-screen window; the label still follows titles
    bool comeBackShown;             // shown again when it comes back: the host's plug-ins would show it
    TitleRules titleRules;

private:
    void runCommand(const char* word);
    void toggleSlit();
    void joinSlit();
    void leaveSlit();
    void toggleTransparency();
    void setTranslucent(bool translucent);
    void flipAndSave(bool& setting, const char* key);
    void endDrag();
    bool registered;   // HM_REGISTER was sent and not yet withdrawn
    bool dragging;     // a Ctrl press is moving the window
    POINT dragGrab;    // where the pointer holds the window, from its top left corner
    POINT dragTarget;  // the position the pointer last asked for, before snapping
};

extern PluginInstance* theInstance;
extern bool inSlit;
extern HWND slitWnd;

// Sets the constant opacity of a layered window from the low 8 bits of alpha; on a system without
// layered windows it does nothing and reports success.
bool setWindowAlpha(HWND window, int alpha);

// An answer to an icon request still on its way keeps the library loaded: it would call into it.
void keepLibraryForIconAnswers(HMODULE module);

// Builds the command list that pluginInfo(7) returns.
const char* commandList();

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The host messages the window is registered for, zero-terminated.
extern const UINT registeredMessages[];
