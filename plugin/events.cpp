// Window events: the system reports foreground and title changes, so the label follows them at once;
// the tick stays behind them for windows that raise no event.
#include "instance.h"

static void CALLBACK windowEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD,
                                     DWORD)
{
    // Should an event queued before the hooks were removed still come, it has nobody to tell.
    PluginInstance* instance = theInstance;
    if (instance == NULL) return;
    instance->onWindowEvent(hook, event, window, object, child);
}

// A refused hook is no failure: the tick alone still follows the foreground.
void PluginInstance::setEventHooks()
{
    foregroundHook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, NULL, windowEventProc, 0, 0,
                                     WINEVENT_OUTOFCONTEXT);
    followWindowEvents(GetForegroundWindow());
}

void PluginInstance::removeEventHooks()
{
    if (nameHook != NULL) UnhookWinEvent(nameHook);
    if (foregroundHook != NULL) UnhookWinEvent(foregroundHook);
    nameHook = NULL;
    nameHookProcess = 0;
    foregroundHook = NULL;
    followedWindow = NULL;
}

// Title changes are heard from the foreground window's process only, so that the host is not woken
// for every title in the system; the hook moves when the foreground moves to another process.
void PluginInstance::followWindowEvents(HWND foreground)
{
    followedWindow = foreground;
    if (foregroundHook == NULL) return;

    DWORD process = 0;
    if (foreground != NULL) GetWindowThreadProcessId(foreground, &process);
    if (nameHook != NULL && process == nameHookProcess) return;
    if (nameHook != NULL) UnhookWinEvent(nameHook);
    nameHook = NULL;
    nameHookProcess = 0;
    // Process 0 would mean every process.
    if (process == 0) return;
    nameHook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, NULL, windowEventProc, process, 0,
                               WINEVENT_OUTOFCONTEXT);
    if (nameHook != NULL) nameHookProcess = process;
}

void PluginInstance::onWindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child)
{
    if (object != OBJID_WINDOW || child != CHILDID_SELF || window == NULL) return;
    if (event == EVENT_OBJECT_NAMECHANGE) {
        // Another window, or one of a process the hook has since moved away from.
        if (hook != nameHook || window != followedWindow) return;
    } else if (event == EVENT_SYSTEM_FOREGROUND) {
        if (hook != foregroundHook) return;
    } else {
        return;
    }
    // A sent text counting down and hidden plug-ins leave the label alone, as on a tick.
    if (countdown > 0 || hidden) return;
    followForeground();
}
