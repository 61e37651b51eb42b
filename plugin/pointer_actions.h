// The pointer actions part: the commands the settings give a click, a double click, a middle click
// and a notch of the wheel each way; the press a release must match, the click that waits to be told
// from a double click, and the wheel's part of a notch. It answers which action a button, the timer
// or the wheel brings; the coordinator runs the command.
#pragma once

#include <windows.h>

const UINT_PTR CLICK_TIMER = 3;
const int POINTER_COMMAND_SIZE = 256;   // a command: at most 255 characters, as a rule's text

enum PointerAction {
    CLICK_ACTION,
    DOUBLE_CLICK_ACTION,
    MIDDLE_CLICK_ACTION,
    WHEEL_UP_ACTION,
    WHEEL_DOWN_ACTION,
    POINTER_ACTIONS,
    NO_ACTION = POINTER_ACTIONS,
};

class PointerActions {
public:
    PointerActions();
    void attach(HWND window) { window_ = window; }
    // The five keys through the host's reader; NULL reads none. A command too long is skipped and
    // logged with the path.
    void read(const char* file);
    const char* command(PointerAction action) const;
    static const char* key(PointerAction action);
    // The word after "@VistrelInternal" where that is the command's first word: the plug-in's own
    // command, run as a broadcast of it would be. False for a program's command.
    static bool internalWord(const char* command, char (&word)[POINTER_COMMAND_SIZE]);
    // A program's command: the file is its first word, or its first part in quotes; the arguments are
    // the rest, as they are. Nothing of it goes through a command shell.
    static void splitProgram(const char* command, char (&file)[POINTER_COMMAND_SIZE],
                             char (&arguments)[POINTER_COMMAND_SIZE]);

    // Points are in client coordinates, times the messages' own.
    PointerAction onLeftDown(POINT point, DWORD time);
    PointerAction onLeftUp(POINT point, WPARAM keys);
    void onMiddleDown();
    PointerAction onMiddleUp(POINT point, WPARAM keys);
    PointerAction onClickTimer();
    // A press that starts a drag: whatever the buttons were doing ends here.
    void cancel();
    // The pointer left the window: no press held ends in a click.
    void onLeave();
    // How many notches the turn completes, and which way; a notch begun the other way is forgotten.
    int onWheel(int delta, PointerAction& action);

private:
    bool set(PointerAction action) const { return commands_[action][0] != '\0'; }
    void watchForLeaving();
    bool inside(POINT point) const;
    void stopWaiting();

    HWND window_;
    char commands_[POINTER_ACTIONS][POINTER_COMMAND_SIZE];
    bool leftPressed_;      // a left press in the window that no release has ended yet
    bool middlePressed_;
    bool secondPress_;      // the left press held is the second of a double click
    bool waiting_;          // a click is held back until the double-click time is over
    DWORD pressTime_;       // of the left press held or last released, unless it was a second one
    POINT firstPoint_;      // where that press was
    DWORD firstTime_;       // of the click a second press may double; 0 when there is none
    int wheel_;             // the part of a notch turned so far
};
