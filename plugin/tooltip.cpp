// The whole label on hover: the common controls' tooltip, active only while the window shows the
// label cut.
#include "instance.h"

#include <commctrl.h>
#include <string.h>

typedef BOOL(WINAPI* InitCommonControlsExFn)(const INITCOMMONCONTROLSEX*);
typedef void(WINAPI* InitCommonControlsFn)(void);

// Wide enough for a long title to wrap onto a few lines rather than cross the screen.
const int TIP_WIDTH = 600;

// The tool is a rectangle of the window, not the window: the window procedure relays the mouse
// messages, since a subclassing tool made every tick dearer.
static void describeTool(TOOLINFOW& tool, HWND window)
{
    memset(&tool, 0, sizeof tool);
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.hwnd = window;
    tool.uId = 1;
}

void PluginInstance::createTip()
{
    // Looked up at run time: the library loads where the common controls are missing or old.
    commonControls = LoadLibraryA("COMCTL32.DLL");
    if (commonControls == NULL) return;
    InitCommonControlsExFn initEx = reinterpret_cast<InitCommonControlsExFn>(
        reinterpret_cast<void*>(GetProcAddress(commonControls, "InitCommonControlsEx")));
    if (initEx != NULL) {
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_WIN95_CLASSES};
        initEx(&classes);
    } else {
        InitCommonControlsFn init = reinterpret_cast<InitCommonControlsFn>(
            reinterpret_cast<void*>(GetProcAddress(commonControls, "InitCommonControls")));
        if (init != NULL) init();
    }
    // Owned by nothing: a tooltip owned by the window kept it from regaining topmost. Prefixes off,
    // as in the window; shown although the window is never active.
    tipWnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSA, NULL,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, NULL, NULL, hInstance, NULL);
    // The 8-bit messages outside the NT family, whose oldest common controls know no others; the
    // tool's description is laid out alike for both.
    TOOLINFOW tool;
    describeTool(tool, hwnd);
    tool.lpszText = ntFamily ? const_cast<WCHAR*>(L"") : reinterpret_cast<WCHAR*>(const_cast<char*>(""));
    if (tipWnd == NULL ||
        !SendMessageA(tipWnd, ntFamily ? TTM_ADDTOOLW : TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool))) {
        destroyTip();
        return;
    }
    SendMessageA(tipWnd, TTM_SETMAXTIPWIDTH, 0, scaled(TIP_WIDTH));
    SendMessageA(tipWnd, TTM_ACTIVATE, FALSE, 0);
    tipActive = false;
    tipStale = true;
    SetRectEmpty(&tipRect);
}

void PluginInstance::destroyTip()
{
    if (tipWnd != NULL) DestroyWindow(tipWnd);
    tipWnd = NULL;
    tipActive = false;
    if (commonControls != NULL) FreeLibrary(commonControls);
    commonControls = NULL;
}

// From the paint, which measured the label: messages go only when the label, the window's size or
// whether the label is cut changed, so that an unchanged paint costs nothing more.
void PluginInstance::updateTip(bool cut, const RECT& client)
{
    if (!cut) {
        if (tipActive) SendMessageA(tipWnd, TTM_ACTIVATE, FALSE, 0);
        tipActive = false;
        return;
    }
    // Made when a label is first cut, so that a host whose labels all fit loads nothing more.
    if (tipWnd == NULL) {
        if (tipFailed) return;
        createTip();
        tipFailed = tipWnd == NULL;
        if (tipFailed) return;
    }
    TOOLINFOW tool;
    describeTool(tool, hwnd);
    if (!EqualRect(&client, &tipRect)) {
        tipRect = client;
        tool.rect = client;
        SendMessageA(tipWnd, ntFamily ? TTM_NEWTOOLRECTW : TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    if (tipStale) {
        tipStale = false;
        // The tooltip keeps a copy of the text.
        if (ntFamily) {
            tool.lpszText = wideLabel;
            SendMessageA(tipWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        } else {
            tool.lpszText = reinterpret_cast<WCHAR*>(label);
            SendMessageA(tipWnd, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    if (!tipActive) SendMessageA(tipWnd, TTM_ACTIVATE, TRUE, 0);
    tipActive = true;
}

void PluginInstance::relayToTip(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!tipActive) return;
    MSG relayed;
    memset(&relayed, 0, sizeof relayed);
    relayed.hwnd = hwnd;
    relayed.message = message;
    relayed.wParam = wParam;
    relayed.lParam = lParam;
    relayed.time = static_cast<DWORD>(GetMessageTime());
    DWORD position = GetMessagePos();
    relayed.pt.x = static_cast<short>(LOWORD(position));
    relayed.pt.y = static_cast<short>(HIWORD(position));
    SendMessageA(tipWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void PluginInstance::hideTip()
{
    if (tipActive) SendMessageA(tipWnd, TTM_POP, 0, 0);
}
