// Window events: the system reports foreground, title and place changes, so the label and the
// step back for full-screen windows follow them at once; the tick stays behind them for windows
// that raise no event.
#include "instance.h"
#include "system.h"

typedef HWINEVENTHOOK(WINAPI* SetWinEventHookFn)(DWORD, DWORD, HMODULE, WINEVENTPROC, DWORD, DWORD, DWORD);
typedef BOOL(WINAPI* UnhookWinEventFn)(HWINEVENTHOOK);

static void CALLBACK windowEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD,
                                     DWORD)
{
    // Should an event queued before the hooks were removed still come, it has nobody to tell.
    PluginInstance* instance = theInstance;
    if (instance == NULL) return;
    instance->onWindowEvent(hook, event, window, object, child);
}

// Both functions or neither: a hook that could not be removed would call into an unloaded library.
static bool hooksAvailable()
{
    return systemFunction(SET_WIN_EVENT_HOOK) != NULL && systemFunction(UNHOOK_WIN_EVENT) != NULL;
}

static HWINEVENTHOOK setHook(DWORD firstEvent, DWORD lastEvent, DWORD process)
{
    SetWinEventHookFn setWinEventHook = systemFunctionAs<SetWinEventHookFn>(SET_WIN_EVENT_HOOK);
    return setWinEventHook(firstEvent, lastEvent, NULL, windowEventProc, process, 0, WINEVENT_OUTOFCONTEXT);
}

static void removeHook(HWINEVENTHOOK hook)
{
    if (hook != NULL) systemFunctionAs<UnhookWinEventFn>(UNHOOK_WIN_EVENT)(hook);
}

// A refused hook is no failure, nor a system without window events (Windows 95): the tick
// alone still follows the foreground.
void PluginInstance::setEventHooks()
{
    foregroundHook = hooksAvailable() ? setHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, 0) : NULL;
    followWindowEvents(GetForegroundWindow());
}

void PluginInstance::removeEventHooks()
{
    removeHook(nameHook);
    removeHook(foregroundHook);
    nameHook = NULL;
    nameHookProcess = 0;
    foregroundHook = NULL;
    followedWindow = NULL;
}

// Title and place changes are heard from the foreground window's process only, so that the host is
// not woken for every title in the system; the hook moves when the foreground moves to another
// process. The two events are next to each other, so one hook hears both.
void PluginInstance::followWindowEvents(HWND foreground)
{
    followedWindow = foreground;
    if (foregroundHook == NULL) return;

    DWORD process = 0;
    if (foreground != NULL) GetWindowThreadProcessId(foreground, &process);
    if (nameHook != NULL && process == nameHookProcess) return;
    removeHook(nameHook);
    nameHook = NULL;
    nameHookProcess = 0;
    // Process 0 would mean every process.
    if (process == 0) return;
    nameHook = setHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_NAMECHANGE, process);
    if (nameHook != NULL) nameHookProcess = process;
}

void PluginInstance::onWindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child)
{
    // Carets and parts of windows move all the time: they cost no more than this.
    if (object != OBJID_WINDOW || child != CHILDID_SELF || window == NULL) return;
    if (event == EVENT_OBJECT_NAMECHANGE || event == EVENT_OBJECT_LOCATIONCHANGE) {
        // Another window, or one of a process the hook has since moved away from.
        if (hook != nameHook || window != followedWindow) return;
    } else if (event == EVENT_SYSTEM_FOREGROUND) {
        if (hook != foregroundHook) return;
    } else {
        return;
    }
    // A sent text counting down and hidden plug-ins leave the label alone, as on a tick.
    bool paused = countdown > 0 || hidden;
    if (event == EVENT_OBJECT_NAMECHANGE) {
        if (!paused) followForeground();
        return;
    }
    HWND foreground = GetForegroundWindow();
    stepBackFor(foreground);
    if (event == EVENT_OBJECT_LOCATIONCHANGE) return;
    if (!paused) {
        followForeground();
    } else if (foreground != followedWindow) {
        // The new foreground's place changes are listened to all the same.
        followWindowEvents(foreground);
    }
}
