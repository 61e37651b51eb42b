// The program's icon beside the label: the foreground window's own small icon, else its class's,
// else a big one drawn small. The window is asked without waiting, so a hung window costs nothing.
#include "instance.h"

// An answer may come after the instance has gone, or after another has started in the same library:
// so the request numbers and the count of answers on their way belong to the library, not the instance.
static ULONG_PTR lastRequest = 0;
static LONG answersAwaited = 0;
static bool libraryKept = false;

static void CALLBACK iconAnswered(HWND window, UINT, ULONG_PTR request, LRESULT result)
{
    --answersAwaited;
    PluginInstance* instance = theInstance;
    if (instance == NULL) return;
    instance->onIconAnswer(window, request, reinterpret_cast<HICON>(result));
}

static void askForIcon(HWND window, WPARAM which, ULONG_PTR& request)
{
    request = ++lastRequest;
    if (request == 0) request = ++lastRequest;
    ++answersAwaited;
    // A window of this thread answers at once, inside the call; any other when it gets to it.
    if (!SendMessageCallbackA(window, WM_GETICON, which, 0, iconAnswered, request)) {
        --answersAwaited;
        request = 0;
    }
}

void PluginInstance::takeIcon(HWND window)
{
    // Read at once: the class's icons are the system's, not the window's to answer.
    HICON classSmall = reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICONSM));
    HICON classBig = reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON));
    icon.handle = classSmall != NULL ? classSmall : classBig;
    icon.classSmall = classSmall != NULL;
    icon.window = window;
    icon.asked = ICON_SMALL;
    icon.taking = true;
    askForIcon(window, ICON_SMALL, icon.request);
    icon.taking = false;
}

void PluginInstance::dropIcon()
{
    icon.handle = NULL;
    icon.window = NULL;
    icon.request = 0;
}

void PluginInstance::onIconAnswer(HWND window, ULONG_PTR request, HICON answer)
{
    if (request != icon.request || window != icon.window || request == 0) return;
    icon.request = 0;
    if (answer == NULL) {
        // The window's own small icon, made from its big one where it has no small one; then its big
        // one. A small icon of its class outranks a big one of the window.
        WPARAM next = icon.asked == ICON_SMALL && !icon.classSmall ? ICON_SMALL2
                      : icon.asked == ICON_SMALL2                  ? ICON_BIG
                                                                   : 0;
        if (next == 0) return;
        icon.asked = next;
        askForIcon(window, next, icon.request);
        return;
    }
    if (answer == icon.handle) return;
    bool wasShown = iconShown();
    icon.handle = answer;
    if (icon.taking) return;
    if (autoResize && iconShown() != wasShown) resizeToWidth(labelWidth(), height);
    repaint();
}

bool PluginInstance::iconShown() const
{
    return showIcon && icon.handle != NULL;
}

int PluginInstance::iconRoom() const
{
    return iconShown() ? icon.size + icon.size / 4 : 0;
}

// At the left of the text rectangle, centred down; the text keeps the room that is left.
void PluginInstance::drawIcon(HDC dc, RECT& textRect) const
{
    if (!iconShown()) return;
    int top = textRect.top + (textRect.bottom - textRect.top - icon.size) / 2;
    DrawIconEx(dc, textRect.left, top, icon.handle, icon.size, icon.size, 0, NULL, DI_NORMAL);
    textRect.left += iconRoom();
}

void PluginInstance::refit()
{
    resizeToWidth(labelWidth(), naturalHeight());
    repaint();
}

// The library cannot be unloaded under an answer on its way: one more reference to it is kept for
// good. A hung window may answer at any time, or never.
void keepLibraryForIconAnswers(HMODULE module)
{
    if (answersAwaited <= 0 || libraryKept) return;
    char path[PATH_SIZE];
    DWORD length = GetModuleFileNameA(module, path, PATH_SIZE);
    if (length == 0 || length >= PATH_SIZE) return;
    libraryKept = LoadLibraryA(path) != NULL;
}
