// The label engine: follows the foreground window's title, shows sent texts for a while,
// and fits the window's width to the text.
#include <string.h>

#include "instance.h"
#include "system.h"
#include "text.h"

int PluginInstance::labelWidth()
{
    long long wanted = 0;
    if (fitText) {
        measureLabel();
        wanted = measure.extent + 2LL * scaled(TEXT_MARGIN) + 2LL * inset();
    } else {
        int cells = 0;
        if (ntFamily) {
            cells = static_cast<int>(countCells(wideLabel, TEXT_SIZE));
        } else {
            // Every byte of 8-bit text is one cell.
            while (cells < TEXT_SIZE && label[cells] != '\0') ++cells;
        }
        wanted = static_cast<long long>(cells) * static_cast<int>(fontHeight * 0.45);
    }
    wanted += iconRoom();
    return wanted > MAX_WIDTH ? MAX_WIDTH : static_cast<int>(wanted);
}

int PluginInstance::scaled(int pixels) const
{
    return dpi == 96 ? pixels : MulDiv(pixels, dpi, 96);
}

int PluginInstance::leastWidth() const
{
    return scaled(MIN_WIDTH);
}

int PluginInstance::widthLimit() const
{
    if (maxWidth <= 0) return MAX_WIDTH;
    int limit = scaled(maxWidth < MIN_WIDTH ? MIN_WIDTH : (maxWidth > MAX_WIDTH ? MAX_WIDTH : maxWidth));
    return limit > MAX_WIDTH || limit < 0 ? MAX_WIDTH : limit;
}

bool PluginInstance::resizeToWidth(int newWidth, int newHeight)
{
    // Without auto-resize the window keeps its width but still takes its natural height.
    if (!autoResize) {
        RECT frame;
        if (!GetWindowRect(hwnd, &frame) || frame.bottom - frame.top == newHeight) return false;
        newWidth = frame.right - frame.left;
        width = newWidth;
        height = newHeight;
        SetWindowPos(hwnd, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (inSlit) SendMessageA(slitWnd, HM_SLITUPDATE, 0, 0);
        return true;
    }
    // Compared before the limit's clamp, as before the least width's: a limit at the window's first
    // width would otherwise keep the first label from giving the window its height.
    if (newWidth == width && newHeight == height) return false;
    // Clamped as the system clamps the window, so that the width saved is the window's.
    int limit = widthLimit();
    if (newWidth > limit) {
        newWidth = limit;
        // Another text beyond the limit changes nothing where the window already has the size.
        RECT frame;
        if (newWidth == width && newHeight == height && GetWindowRect(hwnd, &frame) &&
            frame.right - frame.left == width && frame.bottom - frame.top == height) {
            return false;
        }
    }

    int least = leastWidth();
    width = newWidth < least ? least : newWidth;
    height = newHeight;
    if (inSlit) {
        SetWindowPos(hwnd, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageA(slitWnd, HM_SLITUPDATE, 0, 0);
    } else {
        SetWindowPos(hwnd, NULL, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
}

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
static int readTitle(HWND window, char (&title)[TEXT_SIZE])
{
    if (!onOtherThreadOfThisProcess(window)) return GetWindowTextA(window, title, TEXT_SIZE);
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

bool PluginInstance::takeTitle(HWND window)
{
    // The title as read, not the label, is compared: a rule's text differs from its title on every
    // tick. Rules run only when the window or its title changed.
    bool sameLabel = false;
    if (ntFamily) {
        int length = readWideTitle(window);
        if (readAsBefore(window, wideTitle)) return false;
        rememberRead(window, wideTitle);
        const WCHAR* text = titleByRules(window, wideTitle, length);
        if (text[0] == L'\0') return false;
        sameLabel = sameText(text, wideLabel);
        if (!sameLabel) {
            memset(wideLabel, 0, sizeof wideLabel);
            copyText(wideLabel, text);
            tipStale = true;
            measure.stale = true;
        }
    } else {
        char title[TEXT_SIZE];
        title[0] = '\0';
        int length = readTitle(window, title);
        if (readAsBefore(window, title)) return false;
        const char* text = titleByRules(window, title, length);
        sameLabel = sameText(text, label);
        if (text[0] != '\0' && !sameLabel) setLabel(text);
        // After the label: setLabel forgets the last read.
        rememberRead(window, title);
        if (text[0] == '\0') return false;
    }
    // The same text from another window is a new label where it may bring another icon; without
    // icons it changes nothing that shows.
    if (sameLabel && (window == labelWindow || !showIcon)) {
        labelWindow = window;
        return false;
    }
    labelWindow = window;
    if (showIcon) takeIcon(window);
    else dropIcon();
    return true;
}

LRESULT PluginInstance::onTimer(WPARAM timerId)
{
    if (timerId == DRAG_TIMER) return onDragTimer();
    if (timerId != UPDATE_TIMER) return 0;
    if (countdown > 0) {
        --countdown;
    } else {
        followForeground();
    }
    // Beyond the title at most once a second, so that an unchanged tick stays one title read and
    // compare; also while a sent text counts down or the host's plug-ins are hidden. Events tell of
    // most full-screen windows at once; this finds those that raised none.
    DWORD now = GetTickCount();
    if (now - lastLook >= LOOK_PERIOD_MS) {
        lastLook = now;
        stepBackFor(GetForegroundWindow());
        lookAtSettingsFile();
    }
    return 0;
}

// What a tick does with the foreground title; window events call it too, at once.
void PluginInstance::followForeground()
{
    if (hidden) return;

    HWND foreground = GetForegroundWindow();
    if (foreground != NULL && takeTitle(foreground)) labelChanged = true;
    if (labelChanged) {
        labelChanged = false;
        if (autoResize) resizeToWidth(labelWidth(), height);
        repaint();
    }
    // After the label, so that a new foreground is shown before its title changes are listened to.
    if (foreground != followedWindow) followWindowEvents(foreground);
}

LRESULT PluginInstance::onSetLabel(const char* text)
{
    if (hidden || text == NULL) return 0;
    setLabel(text);
    if (autoResize) resizeToWidth(labelWidth(), height);
    repaint();
    countdown = timerInterval;
    return 0;
}
