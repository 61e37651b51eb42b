// The label's source: the foreground window's title, read without ever waiting on a hung window,
// a text sent by the host, and the window events that tell of a new title at once.
#include "label_source.h"

#include <string.h>

#include "duskwell_api.h"
#include "system.h"
#include "text.h"

// Room for a title as the system keeps it: read into directly on an NT-family system, narrowed
// into the 8-bit title buffer elsewhere.
static WCHAR wideTitle[TEXT_SIZE];

// Whether the window last read, from the thread last reading, belongs to another thread of this
// process. Asking whose a window is costs a round trip to the system, and the foreground window
// seldom changes between two ticks; a window never changes its thread.
static HWND checkedWindow = NULL;
static DWORD checkedFromThread = 0;
static bool ownedByOtherThread = false;

// GetWindowText sends WM_GETTEXT to a window of this process and waits for its thread; when that
// is another thread, which may have stopped pumping, the system's copy of the text is read
// instead, which never waits.
static bool onOtherThreadOfThisProcess(HWND window)
{
    DWORD currentThread = GetCurrentThreadId();
    if (window != checkedWindow || currentThread != checkedFromThread) {
        DWORD process = 0;
        DWORD thread = GetWindowThreadProcessId(window, &process);
        ownedByOtherThread = process == GetCurrentProcessId() && thread != currentThread;
        checkedWindow = window;
        checkedFromThread = currentThread;
    }
    return ownedByOtherThread;
}

typedef int(WINAPI* InternalGetWindowTextFn)(HWND, LPWSTR, int);

// How long a title read may wait for another thread of this process where the system hands out no
// copy of the title: long enough for a thread that pumps to answer, short enough that a busy one
// delays a tick by a fraction of its period; the next tick asks again.
const UINT TITLE_WAIT_MS = 50;

// Where an asked window writes its title. A thread that answers only after the wait has ended still
// writes, later, into the buffer it was given: so that is the plug-in's own, never a caller's stack.
static WCHAR answeredTitle[TEXT_SIZE];

// Without the system's copy (outside the NT family) the window is asked with WM_GETTEXT, but a
// thread the system sees as hung is not sent it at all and any other is waited for at most
// TITLE_WAIT_MS. Leaves the title, cut to the buffer, in answeredTitle; false when none came in time.
static bool askForTitle(HWND window, bool wide)
{
    DWORD_PTR copied = 0;
    LPARAM buffer = reinterpret_cast<LPARAM>(answeredTitle);
    const UINT flags = SMTO_ABORTIFHUNG | SMTO_BLOCK;
    // A window procedure that answers without writing leaves no earlier title behind.
    answeredTitle[0] = L'\0';
    // wParam counts characters: TEXT_SIZE bytes of 8-bit text fit in the wide buffer too.
    LRESULT answered = wide ? SendMessageTimeoutW(window, WM_GETTEXT, TEXT_SIZE, buffer, flags, TITLE_WAIT_MS, &copied)
                            : SendMessageTimeoutA(window, WM_GETTEXT, TEXT_SIZE, buffer, flags, TITLE_WAIT_MS, &copied);
    // The window procedure's count is not trusted: the copies stop at the end, which this ensures.
    if (wide) answeredTitle[TEXT_SIZE - 1] = L'\0';
    else reinterpret_cast<char*>(answeredTitle)[TEXT_SIZE - 1] = '\0';
    return answered != 0;
}

// Reads the title of a window of another thread of this process into wideTitle without waiting on it.
static int readOtherThreadsTitle(HWND window)
{
    InternalGetWindowTextFn internalGetWindowText = systemFunctionAs<InternalGetWindowTextFn>(INTERNAL_GET_WINDOW_TEXT);
    if (internalGetWindowText != NULL) return internalGetWindowText(window, wideTitle, TEXT_SIZE);
    if (!askForTitle(window, true)) return 0;
    return static_cast<int>(copyText(wideTitle, answeredTitle));
}

// Reads a window's title, at most TEXT_SIZE - 1 characters, as 8-bit text.
static int readNarrowTitle(HWND window, char (&title)[TEXT_SIZE])
{
    if (!onOtherThreadOfThisProcess(window)) {
        // A window's own procedure answers, and may claim any length: only the buffer counts.
        int length = GetWindowTextA(window, title, TEXT_SIZE);
        title[TEXT_SIZE - 1] = '\0';
        return length >= 0 && length < TEXT_SIZE ? length : static_cast<int>(strlen(title));
    }
    if (systemFunction(INTERNAL_GET_WINDOW_TEXT) == NULL) {
        title[0] = '\0';
        if (!askForTitle(window, false)) return 0;
        return static_cast<int>(copyText(title, reinterpret_cast<const char*>(answeredTitle)));
    }

    int length = readOtherThreadsTitle(window);
    int bytes = 0;
    // A double-byte code page may need more bytes than there are characters: cut until it fits.
    while (length > 0 &&
           (bytes = WideCharToMultiByte(CP_ACP, 0, wideTitle, length, title, TEXT_SIZE - 1, NULL, NULL)) == 0) {
        length -= length / 8 + 1;
    }
    title[bytes] = '\0';
    return bytes;
}

// Reads a window's title into wideTitle, at most TEXT_SIZE - 1 code units and never half of a
// surrogate pair.
static int readWideTitle(HWND window)
{
    int length = onOtherThreadOfThisProcess(window) ? readOtherThreadsTitle(window)
                                                    : GetWindowTextW(window, wideTitle, TEXT_SIZE);
    if (length <= 0) {
        wideTitle[0] = L'\0';
        return 0;
    }
    if (length >= TEXT_SIZE - 1) length = static_cast<int>(endOnWholeCharacter(wideTitle, TEXT_SIZE - 1));
    return length;
}

const WCHAR* LabelSource::title() const
{
    return readWideTitle_;
}

const char* LabelSource::narrowTitle() const
{
    return readTitle_;
}

LabelSource::LabelSource()
    : ntFamily_(false), window_(NULL), readKnown_(false), readWindow_(NULL), titleLength_(0), countdown_(0), proc_(NULL),
      foregroundHook_(NULL), nameHook_(NULL), nameHookProcess_(0), frontHook_(NULL), frontHookProcess_(0), followed_(NULL), followMonitor_(false), judged_(false),
      judgedForeground_(NULL), front_(NULL)
{
    label_[0] = '\0';
    wideLabel_[0] = L'\0';
    readTitle_[0] = '\0';
    readWideTitle_[0] = L'\0';
}

void LabelSource::setText(const char* text)
{
    // A sent text gives way to the title at the next poll, which runs the rules again.
    readKnown_ = false;
    window_ = NULL;
    if (ntFamily_) {
        memset(wideLabel_, 0, sizeof wideLabel_);
        copyAnsiText(wideLabel_, text);
    } else {
        memset(label_, 0, sizeof label_);
        copyWholeCharacters(label_, text);
    }
}

// The title last read is length units long, NUL units among them, as the new one is.
template <typename Char>
bool LabelSource::sameUnits(const Char* title, const Char* last, int length) const
{
    return length == titleLength_ && memcmp(title, last, length * sizeof(Char)) == 0;
}

bool LabelSource::readTitle(HWND window)
{
    // The title as read, not the label, is compared: a rule's text differs from its title on every
    // tick.
    // All of its length: a title may hold a NUL, and the rules match what follows it too.
    if (ntFamily_) {
        int length = readWideTitle(window);
        if (readKnown_ && window == readWindow_ && sameUnits(wideTitle, readWideTitle_, length)) return false;
        memcpy(readWideTitle_, wideTitle, length * sizeof(WCHAR));
        readWideTitle_[length] = L'\0';
        titleLength_ = length;
    } else {
        char title[TEXT_SIZE];
        title[0] = '\0';
        int length = readNarrowTitle(window, title);
        if (readKnown_ && window == readWindow_ && sameUnits(title, readTitle_, length)) return false;
        memcpy(readTitle_, title, length);
        readTitle_[length] = '\0';
        titleLength_ = length;
    }
    readWindow_ = window;
    readKnown_ = true;
    return true;
}

// A label keeps whole characters: a wide one never half of a surrogate pair, an 8-bit one never half
// of a double-byte character.
static void copyLabel(WCHAR (&label)[TEXT_SIZE], const WCHAR* text)
{
    copyText(label, text);
}

static void copyLabel(char (&label)[TEXT_SIZE], const char* text)
{
    copyWholeCharacters(label, text);
}

// The text becomes the label unless it is empty; current becomes the window it came from.
template <typename Char>
static LabelChange offerTo(Char (&label)[TEXT_SIZE], HWND& current, HWND window, const Char* text)
{
    if (text[0] == 0) return LABEL_KEPT;
    HWND previous = current;
    current = window;
    if (sameText(text, label)) return previous == window ? LABEL_KEPT : LABEL_NEW_WINDOW;
    memset(label, 0, sizeof label);
    copyLabel(label, text);
    return LABEL_NEW_TEXT;
}

LabelChange LabelSource::offer(HWND window, const WCHAR* text)
{
    return offerTo(wideLabel_, window_, window, text);
}

LabelChange LabelSource::offer(HWND window, const char* text)
{
    return offerTo(label_, window_, window, text);
}

void LabelSource::readFollow(const char* file)
{
    const char* value = file != NULL ? ReadString(file, "vistrel.follow:", "all") : NULL;
    bool followMonitor = value != NULL && sameTextIgnoringCase(value, "monitor");
    if (followMonitor != followMonitor_) front_ = NULL;
    followMonitor_ = followMonitor;
    judged_ = false;
}

bool LabelSource::judgeAgain()
{
    judged_ = false;
    return followMonitor_;
}

// The monitor showing most of the window; NULL where the system has no monitor functions (Windows 95,
// NT 4), which makes every window one of the label's monitor.
static HMONITOR monitorOf(HWND window)
{
    MonitorFromRectFn monitorFromRect = systemFunctionAs<MonitorFromRectFn>(MONITOR_FROM_RECT);
    RECT area;
    if (monitorFromRect == NULL || !GetWindowRect(window, &area)) return NULL;
    return monitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
}

// The monitors are asked only when the foreground changes or judgeAgain says so: an unchanged tick
// stays one title read and compare.
HWND LabelSource::shownWindow(HWND foreground, HWND labelWindow)
{
    if (!followMonitor_) return foreground;
    if (!judged_ || foreground != judgedForeground_) {
        judged_ = true;
        judgedForeground_ = foreground;
        HMONITOR own = monitorOf(labelWindow);
        // The desktop spans every monitor and is in front on none: the labels keep their windows.
        if (foreground != NULL && !isDesktopWindow(foreground) && monitorOf(foreground) == own) {
            front_ = foreground;
        } else if (front_ != NULL && monitorOf(front_) != own) {
            front_ = NULL;
        }
    }
    // Closed, or hidden as a program does that closes to the notification area.
    if (front_ != NULL && front_ != foreground && !IsWindowVisible(front_)) front_ = NULL;
    return front_ != NULL ? front_ : desktopWindow();
}

bool LabelSource::countDown()
{
    if (countdown_ <= 0) return false;
    --countdown_;
    return true;
}

typedef HWINEVENTHOOK(WINAPI* SetWinEventHookFn)(DWORD, DWORD, HMODULE, WINEVENTPROC, DWORD, DWORD, DWORD);
typedef BOOL(WINAPI* UnhookWinEventFn)(HWINEVENTHOOK);

// Both functions or neither: a hook that could not be removed would call into an unloaded library.
static bool hooksAvailable()
{
    return systemFunction(SET_WIN_EVENT_HOOK) != NULL && systemFunction(UNHOOK_WIN_EVENT) != NULL;
}

static HWINEVENTHOOK setHook(DWORD firstEvent, DWORD lastEvent, DWORD process, WINEVENTPROC proc)
{
    SetWinEventHookFn setWinEventHook = systemFunctionAs<SetWinEventHookFn>(SET_WIN_EVENT_HOOK);
    return setWinEventHook(firstEvent, lastEvent, NULL, proc, process, 0, WINEVENT_OUTOFCONTEXT);
}

static void removeHook(HWINEVENTHOOK hook)
{
    if (hook != NULL) systemFunctionAs<UnhookWinEventFn>(UNHOOK_WIN_EVENT)(hook);
}

void LabelSource::setHooks(WINEVENTPROC proc)
{
    proc_ = proc;
    foregroundHook_ = hooksAvailable() ? setHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, 0, proc) : NULL;
    follow(GetForegroundWindow());
}

void LabelSource::removeHooks()
{
    removeHook(frontHook_);
    removeHook(nameHook_);
    removeHook(foregroundHook_);
    frontHook_ = NULL;
    frontHookProcess_ = 0;
    nameHook_ = NULL;
    nameHookProcess_ = 0;
    foregroundHook_ = NULL;
    followed_ = NULL;
}

// Title and place changes are heard from the foreground window's process only, so that the host is
// not woken for every title in the system; the hook moves when the foreground moves to another
// process. The two events are next to each other, so one hook hears both.
void LabelSource::follow(HWND foreground)
{
    followed_ = foreground;
    if (foregroundHook_ == NULL) return;

    DWORD process = 0;
    if (foreground != NULL) GetWindowThreadProcessId(foreground, &process);
    hearProcess(nameHook_, nameHookProcess_, process);
    hearFront();
}

// Moves a title and place hook to the process; none for process 0, which would mean every process.
void LabelSource::hearProcess(HWINEVENTHOOK& hook, DWORD& hookProcess, DWORD process)
{
    if (process == hookProcess && (hook != NULL || process == 0)) return;
    removeHook(hook);
    hook = process != 0 ? setHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_NAMECHANGE, process, proc_) : NULL;
    hookProcess = hook != NULL ? process : 0;
}

// With "monitor" the window left behind on the label's monitor keeps its label: its title and place
// changes are heard too, by a second hook where it belongs to another process than the foreground.
// Only a new foreground makes front_ a window of another process; at other times it becomes the
// foreground or none, and what a hook left behind reports is ignored until the next foreground.
void LabelSource::hearFront()
{
    DWORD process = 0;
    if (front_ != NULL && front_ != followed_) GetWindowThreadProcessId(front_, &process);
    hearProcess(frontHook_, frontHookProcess_, process != nameHookProcess_ ? process : 0);
}

WindowEvent LabelSource::classify(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child) const
{
    // Carets and parts of windows move all the time: they cost no more than this.
    if (object != OBJID_WINDOW || child != CHILDID_SELF || window == NULL) return EVENT_IGNORED;
    if (event == EVENT_OBJECT_NAMECHANGE || event == EVENT_OBJECT_LOCATIONCHANGE) {
        // Another window, or one of a process the hook has since moved away from.
        bool followed = hook == nameHook_ && window == followed_;
        bool front = window == front_ && front_ != NULL && (hook == nameHook_ || hook == frontHook_);
        if (!followed && !front) return EVENT_IGNORED;
        return event == EVENT_OBJECT_NAMECHANGE ? EVENT_TITLE : EVENT_PLACE;
    }
    if (event == EVENT_SYSTEM_FOREGROUND && hook == foregroundHook_) return EVENT_FOREGROUND;
    return EVENT_IGNORED;
}
