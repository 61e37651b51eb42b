// The program's icon beside the label: the foreground window's own small icon, else its class's,
// else a big one drawn small. The window is asked without waiting, so a hung window costs nothing.
#include "program_icon.h"

#include "sizes.h"
#include "system.h"

// An answer may come after the instance has gone, or after another has started in the same library:
// so the request numbers, the count of answers on their way and where they go belong to the
// library, not the instance.
static ULONG_PTR lastRequest = 0;
static LONG answersAwaited = 0;
static bool libraryKept = false;
static IconAnswerSink answerSink = NULL;

void setIconAnswerSink(IconAnswerSink sink)
{
    answerSink = sink;
}

static void CALLBACK iconAnswered(HWND window, UINT, ULONG_PTR request, LRESULT result)
{
    --answersAwaited;
    if (answerSink != NULL) answerSink(window, request, reinterpret_cast<HICON>(result));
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

ProgramIcon::ProgramIcon()
    : handle_(NULL), window_(NULL), request_(0), asked_(ICON_SMALL), classIcon_(NULL), classSmall_(false), taking_(false)
{
}

bool ProgramIcon::follow(HWND window)
{
    HICON before = handle_;
    // Read at once: the class's icons are the system's, not the window's to answer.
    HICON classSmall = reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICONSM));
    HICON classBig = reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON));
    classIcon_ = classSmall != NULL ? classSmall : classBig;
    classSmall_ = classSmall != NULL;
    // Many programs set their icon only by message: the same window asked again keeps the one it
    // gave, so that a title change neither shows it without its icon nor resizes the window.
    if (window != window_ || handle_ == NULL) handle_ = classIcon_;
    window_ = window;
    asked_ = ICON_SMALL;
    taking_ = true;
    askForIcon(window, ICON_SMALL, request_);
    taking_ = false;
    return handle_ != before;
}

bool ProgramIcon::drop()
{
    bool shown = handle_ != NULL;
    handle_ = NULL;
    window_ = NULL;
    request_ = 0;
    return shown;
}

bool ProgramIcon::answer(HWND window, ULONG_PTR request, HICON icon)
{
    // Only the answer awaited counts: one meant for an earlier request or window is late.
    if (request == 0 || request != request_ || window != window_) return false;
    request_ = 0;
    HICON before = handle_;
    if (icon != NULL) {
        handle_ = icon;
    } else {
        // The window's own small icon, made from its big one where it has no small one; then its big
        // one. A small icon of its class outranks a big one of the window.
        WPARAM next = asked_ == ICON_SMALL && !classSmall_ ? ICON_SMALL2 : asked_ == ICON_SMALL2 ? ICON_BIG : 0;
        if (next != 0) {
            asked_ = next;
            askForIcon(window, next, request_);
            return false;
        }
        // The window has none of its own (any more): its class's.
        handle_ = classIcon_;
    }
    return !taking_ && handle_ != before;
}

bool ProgramIcon::dropIfGone()
{
    if (window_ == NULL || IsWindow(window_)) return false;
    return drop();
}

// Where the system can tell, the library is pinned by an address inside it, whatever its path;
// elsewhere it is loaded again by its path.
typedef BOOL(WINAPI* GetModuleHandleExWFn)(DWORD, LPCWSTR, HMODULE*);

void keepLibraryForIconAnswers(HMODULE module)
{
    if (answersAwaited <= 0 || libraryKept) return;
    GetModuleHandleExWFn getModuleHandleEx = systemFunctionAs<GetModuleHandleExWFn>(GET_MODULE_HANDLE_EX);
    if (getModuleHandleEx != NULL) {
        HMODULE pinned = NULL;
        libraryKept = getModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                        reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(iconAnswered)),
                                        &pinned) != FALSE;
        return;
    }
    char path[PATH_SIZE];
    DWORD length = GetModuleFileNameA(module, path, PATH_SIZE);
    if (length == 0 || length >= PATH_SIZE) return;
    libraryKept = LoadLibraryA(path) != NULL;
}
