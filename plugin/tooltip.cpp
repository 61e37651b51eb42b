// The whole label on hover: the common controls' tooltip, active only while the window shows the
// label cut.
#include "tooltip.h"

#include <commctrl.h>
#include <string.h>

#include "system.h"

typedef BOOL(WINAPI* InitCommonControlsExFn)(const INITCOMMONCONTROLSEX*);
typedef void(WINAPI* InitCommonControlsFn)(void);

// The tool is a rectangle of the window, not the window: the window procedure relays the mouse
// messages, since a subclassing tool made every tick dearer.
static void describeTool(TOOLINFOW& tool, HWND window)
{
    memset(&tool, 0, sizeof tool);
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.hwnd = window;
    tool.uId = 1;
}

LabelTip::LabelTip()
    : ntFamily_(false), commonControls_(NULL), tipWnd_(NULL), failed_(false), active_(false), stale_(true), maxWidth_(0)
{
    SetRectEmpty(&rect_);
}

void LabelTip::create(HWND window, int maxWidth)
{
    // Looked up at run time: the plug-in loads where the common controls are missing or old.
    commonControls_ = loadSystemLibrary("COMCTL32.DLL");
    if (commonControls_ == NULL) return;
    InitCommonControlsExFn initEx = reinterpret_cast<InitCommonControlsExFn>(
        reinterpret_cast<void*>(GetProcAddress(commonControls_, "InitCommonControlsEx")));
    if (initEx != NULL) {
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_WIN95_CLASSES};
        initEx(&classes);
    } else {
        InitCommonControlsFn init = reinterpret_cast<InitCommonControlsFn>(
            reinterpret_cast<void*>(GetProcAddress(commonControls_, "InitCommonControls")));
        if (init != NULL) init();
    }
    // Owned by nothing: a tooltip owned by the window kept it from regaining topmost. Prefixes off,
    // as in the window; shown although the window is never active.
    tipWnd_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSA, NULL,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, NULL, NULL, NULL, NULL);
    // The 8-bit messages outside the NT family, whose oldest common controls know no others; the
    // tool's description is laid out alike for both.
    TOOLINFOW tool;
    describeTool(tool, window);
    tool.lpszText = ntFamily_ ? const_cast<WCHAR*>(L"") : reinterpret_cast<WCHAR*>(const_cast<char*>(""));
    if (tipWnd_ == NULL ||
        !SendMessageA(tipWnd_, ntFamily_ ? TTM_ADDTOOLW : TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool))) {
        destroy();
        return;
    }
    SendMessageA(tipWnd_, TTM_SETMAXTIPWIDTH, 0, maxWidth);
    maxWidth_ = maxWidth;
    SendMessageA(tipWnd_, TTM_ACTIVATE, FALSE, 0);
    active_ = false;
    stale_ = true;
    SetRectEmpty(&rect_);
}

void LabelTip::destroy()
{
    if (tipWnd_ != NULL) DestroyWindow(tipWnd_);
    tipWnd_ = NULL;
    active_ = false;
    if (commonControls_ != NULL) FreeLibrary(commonControls_);
    commonControls_ = NULL;
}

void LabelTip::update(HWND window, bool cut, const RECT& client, const WCHAR* wide, const char* narrow, int maxWidth)
{
    if (!cut) {
        if (active_) SendMessageA(tipWnd_, TTM_ACTIVATE, FALSE, 0);
        active_ = false;
        return;
    }
    if (tipWnd_ == NULL) {
        if (failed_) return;
        create(window, maxWidth);
        failed_ = tipWnd_ == NULL;
        if (failed_) return;
    }
    if (maxWidth != maxWidth_) {
        SendMessageA(tipWnd_, TTM_SETMAXTIPWIDTH, 0, maxWidth);
        maxWidth_ = maxWidth;
    }
    TOOLINFOW tool;
    describeTool(tool, window);
    if (!EqualRect(&client, &rect_)) {
        rect_ = client;
        tool.rect = client;
        SendMessageA(tipWnd_, ntFamily_ ? TTM_NEWTOOLRECTW : TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    if (stale_) {
        stale_ = false;
        // The tooltip keeps a copy of the text.
        if (wide != NULL) {
            tool.lpszText = const_cast<WCHAR*>(wide);
            SendMessageA(tipWnd_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        } else {
            tool.lpszText = reinterpret_cast<WCHAR*>(const_cast<char*>(narrow));
            SendMessageA(tipWnd_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    if (!active_) SendMessageA(tipWnd_, TTM_ACTIVATE, TRUE, 0);
    active_ = true;
}

void LabelTip::relay(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!active_) return;
    MSG relayed;
    memset(&relayed, 0, sizeof relayed);
    relayed.hwnd = window;
    relayed.message = message;
    relayed.wParam = wParam;
    relayed.lParam = lParam;
    relayed.time = static_cast<DWORD>(GetMessageTime());
    DWORD position = GetMessagePos();
    relayed.pt.x = static_cast<short>(LOWORD(position));
    relayed.pt.y = static_cast<short>(HIWORD(position));
    SendMessageA(tipWnd_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void LabelTip::hide()
{
    if (active_) SendMessageA(tipWnd_, TTM_POP, 0, 0);
}
