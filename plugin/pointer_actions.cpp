// Clicks and the wheel: which command the user gave them, and when a press, a release, the wait for
// a double click or a turn of the wheel completes one.
#include "pointer_actions.h"

#include <string.h>

#include "duskwell_api.h"
#include "sizes.h"
#include "system.h"
#include "text.h"

static const char* const KEYS[POINTER_ACTIONS] = {
    "vistrel.click:", "vistrel.doubleClick:", "vistrel.middleClick:", "vistrel.wheelUp:", "vistrel.wheelDown:",
};

// The most actions one wheel message runs.
const int MOST_NOTCHES_AT_ONCE = 3;

PointerActions::PointerActions()
    : window_(NULL), leftPressed_(false), middlePressed_(false), secondPress_(false), waiting_(false), pressTime_(0),
      firstTime_(0), wheel_(0)
{
    firstPoint_.x = firstPoint_.y = 0;
    for (char* command : commands_) command[0] = '\0';
}

const char* PointerActions::key(PointerAction action)
{
    return KEYS[action];
}

const char* PointerActions::command(PointerAction action) const
{
    return action < POINTER_ACTIONS ? commands_[action] : "";
}

void PointerActions::read(const char* file)
{
    for (int action = 0; action < POINTER_ACTIONS; ++action) {
        commands_[action][0] = '\0';
        const char* value = file != NULL ? ReadString(file, KEYS[action], "") : NULL;
        if (value == NULL) continue;
        if (strlen(value) < POINTER_COMMAND_SIZE) {
            copyText(commands_[action], value);
            continue;
        }
        char text[PATH_SIZE + 160] = "Vistrel: ";
        appendText(text, KEYS[action]);
        appendText(text, " in ");
        appendText(text, file);
        appendText(text, " is skipped: its command is longer than 255 characters");
        Log(text, NULL);
    }
}

static bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The first word of text, or its first part in quotes, without them; returns what follows, its
// blanks skipped.
static const char* firstWord(const char* text, char (&word)[POINTER_COMMAND_SIZE])
{
    while (isBlank(*text)) ++text;
    bool quoted = *text == '"';
    if (quoted) ++text;
    size_t length = 0;
    while (text[length] != '\0' && (quoted ? text[length] != '"' : !isBlank(text[length]))) ++length;
    copyText(word, length < POINTER_COMMAND_SIZE ? length + 1 : POINTER_COMMAND_SIZE, text);
    text += length;
    if (quoted && *text == '"') ++text;
    while (isBlank(*text)) ++text;
    return text;
}

bool PointerActions::internalWord(const char* command, char (&word)[POINTER_COMMAND_SIZE])
{
    const char* rest = firstWord(command, word);
    if (!sameTextIgnoringCase(word, "@VistrelInternal")) return false;
    firstWord(rest, word);
    return true;
}

void PointerActions::splitProgram(const char* command, char (&file)[POINTER_COMMAND_SIZE],
                                  char (&arguments)[POINTER_COMMAND_SIZE])
{
    copyText(arguments, firstWord(command, file));
}

typedef BOOL(WINAPI* TrackMouseEventFn)(LPTRACKMOUSEEVENT);

// A release outside the window may reach another one, yet the window never takes the pointer: a
// capture that no release ends (as where another program is in front under Wine) would keep every
// later press from the hit test, and so from a Ctrl-drag. So a press ends when the pointer leaves.
// Windows 95 lacks the function: there a press ends only at the next release or press.
void PointerActions::watchForLeaving()
{
    TrackMouseEventFn trackMouseEvent = systemFunctionAs<TrackMouseEventFn>(TRACK_MOUSE_EVENT);
    if (trackMouseEvent == NULL) return;
    TRACKMOUSEEVENT request = {sizeof request, TME_LEAVE, window_, 0};
    trackMouseEvent(&request);
}

void PointerActions::onLeave()
{
    leftPressed_ = false;
    middlePressed_ = false;
    secondPress_ = false;
}

bool PointerActions::inside(POINT point) const
{
    RECT client;
    return GetClientRect(window_, &client) && PtInRect(&client, point);
}

void PointerActions::stopWaiting()
{
    if (waiting_) KillTimer(window_, CLICK_TIMER);
    waiting_ = false;
}

static LONG distance(LONG a, LONG b)
{
    return a > b ? a - b : b - a;
}

PointerAction PointerActions::onLeftDown(POINT point, DWORD time)
{
    PointerAction now = NO_ACTION;
    // The system's own measure of a double click: its time, and a box of its size around the first press.
    bool doubled = firstTime_ != 0 && time - firstTime_ <= GetDoubleClickTime() &&
                   2 * distance(point.x, firstPoint_.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                   2 * distance(point.y, firstPoint_.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
    if (doubled) {
        secondPress_ = true;
        firstTime_ = 0;
    } else {
        // A click held back whose second press never came is a click after all.
        if (waiting_) now = CLICK_ACTION;
        secondPress_ = false;
        firstTime_ = 0;
        firstPoint_ = point;
        // 0 marks no first press; a press at that tick counts from the next.
        pressTime_ = time != 0 ? time : 1;
    }
    stopWaiting();
    leftPressed_ = true;
    watchForLeaving();
    return now;
}

PointerAction PointerActions::onLeftUp(POINT point, WPARAM keys)
{
    if (!leftPressed_) return NO_ACTION;
    leftPressed_ = false;
    bool second = secondPress_;
    secondPress_ = false;
    if (!inside(point) || (keys & MK_CONTROL) != 0) return NO_ACTION;
    if (second) return DOUBLE_CLICK_ACTION;
    if (!set(DOUBLE_CLICK_ACTION)) return set(CLICK_ACTION) ? CLICK_ACTION : NO_ACTION;

    // This click may be the first of a double click: only a double-click action makes it wait.
    firstTime_ = pressTime_;
    if (!set(CLICK_ACTION)) return NO_ACTION;
    DWORD waited = GetTickCount() - firstTime_;
    DWORD wait = GetDoubleClickTime();
    wait = waited < wait ? wait - waited : 1;
    waiting_ = SetTimer(window_, CLICK_TIMER, wait, NULL) != 0;
    if (waiting_) return NO_ACTION;
    firstTime_ = 0;
    return CLICK_ACTION;
}

// A click that ran is no half of a double click: a press stamped within the double-click time may
// still come after the timer, message times being coarser than it.
PointerAction PointerActions::onClickTimer()
{
    bool waited = waiting_;
    stopWaiting();
    firstTime_ = 0;
    return waited ? CLICK_ACTION : NO_ACTION;
}

void PointerActions::onMiddleDown()
{
    middlePressed_ = true;
    watchForLeaving();
}

PointerAction PointerActions::onMiddleUp(POINT point, WPARAM keys)
{
    if (!middlePressed_) return NO_ACTION;
    middlePressed_ = false;
    bool click = inside(point) && (keys & MK_CONTROL) == 0 && set(MIDDLE_CLICK_ACTION);
    return click ? MIDDLE_CLICK_ACTION : NO_ACTION;
}

void PointerActions::cancel()
{
    leftPressed_ = false;
    middlePressed_ = false;
    secondPress_ = false;
    firstTime_ = 0;
    stopWaiting();
}

int PointerActions::onWheel(int delta, PointerAction& action)
{
    if ((delta > 0 && wheel_ < 0) || (delta < 0 && wheel_ > 0)) wheel_ = 0;
    wheel_ += delta;
    int notches = wheel_ / WHEEL_DELTA;
    wheel_ -= notches * WHEEL_DELTA;
    action = notches > 0 ? WHEEL_UP_ACTION : WHEEL_DOWN_ACTION;
    if (!set(action)) return 0;
    if (notches < 0) notches = -notches;
    // A fast spin comes as a few notches at once; a message claiming hundreds (any program may post
    // one) must not start a program hundreds of times.
    return notches < MOST_NOTCHES_AT_ONCE ? notches : MOST_NOTCHES_AT_ONCE;
}
