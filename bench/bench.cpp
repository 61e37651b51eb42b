// Benchmark: the plug-in's tick and paint and each message of the host's against the same work
// done bare, side by side in one process, a seeded storm of host messages, its start and stop times,
// its memory over many cycles and the size of the libraries; and the calls each message makes
// through the plug-in's imports.
// It is itself the host (Duskwell.exe), so the plug-in's imports bind to the stand-in host.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "iat_patch.h"
#include "duskwell_api.h"
#include "host.h"
#include "wildcard.h"

namespace {

typedef int(__cdecl* BeginPluginFn)(HINSTANCE);
typedef int(__cdecl* BeginPluginExFn)(HINSTANCE, HWND);
typedef void(__cdecl* EndPluginFn)(void);

const int RUNS = 15;
const char STYLE[] =
    "toolbar: Flat Gradient Vertical\n"
    "toolbar.color: #102030\n"
    "toolbar.colorTo: #405060\n"
    "toolbar.textColor: #F0E0D0\n"
    "borderColor: #000000\n"
    "bevelWidth: 1\n"
    "borderWidth: 1\n"
    "toolbar.font: Tahoma\n";
const char FOREGROUND_TITLE[] = "Quarterly report.docx - Word processor";

double seconds()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long long fileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

HWND createWindow(const char* className, WNDPROC procedure, const char* title, DWORD exStyle, DWORD style, int width,
                  int height)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(exStyle, className, title, style, 400, 300, width, height, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

// A foreground window of this thread that answers WM_GETTEXT from a string, so that changing its
// title between two ticks costs next to nothing.
std::string sourceTitle;

LRESULT CALLBACK titleSourceProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(sourceTitle.size());
    if (message == WM_GETTEXT && wParam > 0) {
        size_t n = std::min(sourceTitle.size(), static_cast<size_t>(wParam) - 1);
        memcpy(reinterpret_cast<char*>(lParam), sourceTitle.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

// The bare floor: a plain window doing the plug-in's work with nothing around it. Its tick reads
// the foreground title as Unicode, as the plug-in does on an NT-family system, and compares it
// with the last one; on a change it copies the title, resizes when asked to and invalidates; its
// paint draws the same gradient, text and copy. With looks on, its
// tick also looks once a second whether the foreground window is full screen and at the change
// notification of the settings folder (floorLook below).
struct Floor {
    HWND window = nullptr;
    wchar_t label[4096] = L"";
    bool resize = false;
    bool looks = true;
    HANDLE watch = INVALID_HANDLE_VALUE;
    DWORD lastLook = 0;
    std::string settingsPath;
    unsigned char item[STYLE_RECORD_SIZE] = {};
    int width = 100, height = 16;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_CENTER;   // the plug-in's for a label that fits
    bool fitText = false;      // widths from the text measured in the label's font
    HICON icon = nullptr;      // drawn before the text, at the small-icon size, when set
    // The host's messages, bare.
    HWND slit = nullptr;       // the slit the floor sits in, or none
    bool hidden = false;       // the host's plug-ins are hidden
    bool alwaysOnTop = true, snapWindow = true, pluginToggle = true, autoResize = true, transparency = false;
    int x = 400, y = 300;
    int bevelWidth = 1, borderWidth = 1;
    COLORREF colorFrom = 0, colorTo = 0, borderColor = 0, textColor = 0;
    char fontName[256] = "";
    Menu* menu = nullptr;
    int countdown = 0;         // ticks a sent text still stays
    bool keepsEdits = false;   // a toggle reads the file before and after the host writes its key
    bool hostMessages = false;   // a new place is saved, as the plug-in saves it
};
Floor floorState;

const int FLOOR_ICON = 16;

// The width the floor gives a title: 5 pixels a character or, with fit text, the text measured in
// the label's font, with 3 pixels of margin and the bevel and border on each side, and the icon and
// its gap; at least 100.
int floorWidthOf(const wchar_t* title, size_t length)
{
    if (!floorState.fitText) return std::max<int>(100, static_cast<int>(length) * 5);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32W(dc, title, static_cast<int>(length), &size);
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    int icon = floorState.icon != nullptr ? FLOOR_ICON + FLOOR_ICON / 4 : 0;
    return std::max<int>(100, size.cx + 2 * 3 + 2 * 2 + icon);
}

void floorResize(HWND w, int width, int height);

// One change's work, bare: the foreground's title read and compared and, when it changed, the new
// width, the resize, and the invalidation that brings one paint. A resize writes no settings, as
// the plug-in's own resizes write none.
void floorFollow(HWND w, bool resize)
{
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) return;
    wchar_t title[4096];
    if (GetWindowTextW(foreground, title, 4096) > 0 && wcscmp(title, floorState.label) != 0) {
        memset(floorState.label, 0, sizeof floorState.label);
        size_t n = wcslen(title);
        memcpy(floorState.label, title, n * sizeof title[0]);
        if (resize) floorResize(w, floorWidthOf(title, n), floorState.height);
        InvalidateRect(w, nullptr, TRUE);
    }
}

// Whether the foreground window is full screen, bare, with the plug-in's tests in its order. The
// plug-in looks its monitor functions up.
bool floorSteppedBack = false;

HMONITOR floorMonitorOf(const RECT& area, RECT& bounds)
{
    HMONITOR monitor = MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info)) return nullptr;
    bounds = info.rcMonitor;
    return monitor;
}

bool floorFullScreenInFront(HWND w)
{
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr || !IsWindowVisible(foreground)) return false;
    if ((GetWindowLongPtrA(foreground, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    if (process == GetCurrentProcessId() || foreground == GetDesktopWindow() || foreground == GetShellWindow()) {
        return false;
    }
    RECT area, own, screen = {}, ownScreen = {};
    if (!GetWindowRect(foreground, &area) || !GetWindowRect(w, &own)) return false;
    HMONITOR monitor = floorMonitorOf(area, screen);
    if (area.left > screen.left || area.top > screen.top || area.right < screen.right || area.bottom < screen.bottom) {
        return false;
    }
    return floorMonitorOf(own, ownScreen) == monitor;
}

// What the plug-in's tick adds once a second by real time, bare: whether the foreground window is
// full screen, and the settings folder's change notification, polled without waiting.
void floorLook(HWND w)
{
    DWORD now = GetTickCount();
    if (now - floorState.lastLook < 1000) return;
    floorState.lastLook = now;
    bool back = floorFullScreenInFront(w);
    if (back != floorSteppedBack) {
        floorSteppedBack = back;
        ShowWindow(w, back ? SW_HIDE : SW_SHOWNA);
    }
    if (WaitForSingleObject(floorState.watch, 0) == WAIT_OBJECT_0) FindNextChangeNotification(floorState.watch);
}

LRESULT floorTick(HWND w)
{
    // A sent text stays for its ticks; while the host's plug-ins are hidden the label waits.
    if (floorState.countdown > 0) --floorState.countdown;
    else if (!floorState.hidden) floorFollow(w, floorState.resize && floorState.autoResize);
    if (floorState.looks) floorLook(w);
    return 0;
}

int itemInt(int offset)
{
    int value;
    memcpy(&value, floorState.item + offset, sizeof value);
    return value;
}

LRESULT floorPaint(HWND w)
{
    RECT r;
    GetClientRect(w, &r);
    PAINTSTRUCT ps;
    HDC windowDC = BeginPaint(w, &ps);
    HDC memoryDC = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDC, r.right - r.left, r.bottom - r.top);
    HGDIOBJ previousBitmap = SelectObject(memoryDC, bitmap);
    MakeGradient(memoryDC, r, itemInt(8), RGB(0x10, 0x20, 0x30), RGB(0x40, 0x50, 0x60), floorState.item[13] != 0,
                 itemInt(0), itemInt(4), 1, RGB(0, 0, 0), 1);
    InflateRect(&r, -2, -2);
    if (floorState.icon != nullptr) {
        DrawIconEx(memoryDC, r.left, r.top + (r.bottom - r.top - FLOOR_ICON) / 2, floorState.icon, FLOOR_ICON, FLOOR_ICON,
                   0, nullptr, DI_NORMAL);
        r.left += FLOOR_ICON + FLOOR_ICON / 4;
    }
    SetBkMode(memoryDC, TRANSPARENT);
    SetTextColor(memoryDC, RGB(0xF0, 0xE0, 0xD0));
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ previousFont = SelectObject(memoryDC, font);
    DrawTextW(memoryDC, floorState.label, -1, &r, floorState.format);
    SelectObject(memoryDC, previousFont);
    DeleteObject(font);
    BitBlt(windowDC, 0, 0, floorState.width, floorState.height, memoryDC, 0, 0, SRCCOPY);
    SelectObject(memoryDC, previousBitmap);
    DeleteDC(memoryDC);
    DeleteObject(bitmap);
    EndPaint(w, &ps);
    return 0;
}

// The floor's answer to the host's messages: the plain work each message asks for, bare, with what
// the plug-in does beyond it for the user (the notice drawn at once, the natural height applied at
// once) and without the writes it no longer makes (a resize, a re-order, a show).

// Gives the floor's window a new width where it has another, telling the slit it sits in.
void floorResize(HWND w, int width, int height)
{
    if (width == floorState.width && height == floorState.height) return;
    floorState.width = width;
    floorState.height = height;
    if (floorState.slit != nullptr) {
        SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageA(floorState.slit, HM_SLITUPDATE, 0, 0);
    } else {
        SetWindowPos(w, nullptr, floorState.x, floorState.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void floorShowText(HWND w, const char* text)
{
    memset(floorState.label, 0, sizeof floorState.label);
    MultiByteToWideChar(CP_ACP, 0, text, -1, floorState.label, 4095);
    if (floorState.autoResize) {
        floorResize(w, floorWidthOf(floorState.label, wcslen(floorState.label)), floorState.height);
    }
    InvalidateRect(w, nullptr, TRUE);
    floorState.countdown = 5;
}

LRESULT floorSetLabel(HWND w, const char* text)
{
    if (floorState.hidden || text == nullptr) return 0;
    floorShowText(w, text);
    return 0;
}

// The whole settings file, written as the plug-in's first write creates it.
void floorWriteSettings()
{
    char text[1024];
    int n = std::snprintf(text, sizeof text,
                          "vistrel.position.x: %d\nvistrel.position.y: %d\nvistrel.alwaysOnTop: %s\n"
                          "vistrel.snapWindow: %s\nvistrel.pluginToggle: %s\nvistrel.transparency: %s\r\n"
                          "vistrel.transparency.alpha: 200\r\nvistrel.inSlit: %s\r\nvistrel.autoResize: %s\r\n"
                          "vistrel.timerInterval: 5\nvistrel.width: %d\r\nvistrel.height: %d\r\n",
                          floorState.x, floorState.y, floorState.alwaysOnTop ? "true" : "false",
                          floorState.snapWindow ? "true" : "false", floorState.pluginToggle ? "true" : "false",
                          floorState.transparency ? "true" : "false", floorState.slit != nullptr ? "true" : "false",
                          floorState.autoResize ? "true" : "false", floorState.width, floorState.height);
    HANDLE file = CreateFileA(floorState.settingsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(n), &written, nullptr);
    CloseHandle(file);
}

void floorReadSettings()
{
    const char* file = floorState.settingsPath.c_str();
    floorState.x = ReadInt(file, "vistrel.position.x:", 2);
    floorState.y = ReadInt(file, "vistrel.position.y:", 2);
    floorState.transparency = ReadBool(file, "vistrel.transparency:", false);
    ReadInt(file, "vistrel.transparency.alpha:", 200);
    ReadInt(file, "vistrel.width:", 10);
    ReadInt(file, "vistrel.height:", 70);
    floorState.alwaysOnTop = ReadBool(file, "vistrel.alwaysOnTop:", true);
    floorState.autoResize = ReadBool(file, "vistrel.autoResize:", true);
    floorState.snapWindow = ReadBool(file, "vistrel.snapWindow:", true);
    floorState.pluginToggle = ReadBool(file, "vistrel.pluginToggle:", true);
    ReadBool(file, "vistrel.inSlit:", false);
    ReadInt(file, "vistrel.timerInterval:", 5);
}

// The whole file read, as the plug-in reads it to learn whether it was edited and what it holds.
void floorReadWhole()
{
    HANDLE file = CreateFileA(floorState.settingsPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char bytes[65536];
    DWORD read = 0;
    ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
}

void floorFlip(bool& setting, const char* key)
{
    setting = !setting;
    // Where the floor keeps an edit of the file as the plug-in does: read before the host's write,
    // so that an edit not yet taken is not overwritten, and after it, so that the write is known.
    if (floorState.keepsEdits) floorReadWhole();
    WriteBool(floorState.settingsPath.c_str(), key, setting);
    if (floorState.keepsEdits) floorReadWhole();
}

// About and In Slit are never sent to the floor: the one shows a message box, the other is the run's.
void floorCommand(HWND w, const char* word)
{
    if (_stricmp(word, "AlwaysOnTop") == 0) {
        floorFlip(floorState.alwaysOnTop, "vistrel.alwaysOnTop:");
        SetWindowPos(w, floorState.alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else if (_stricmp(word, "SnapWindowToEdge") == 0) {
        floorFlip(floorState.snapWindow, "vistrel.snapWindow:");
    } else if (_stricmp(word, "ToggleWithPlugins") == 0) {
        floorFlip(floorState.pluginToggle, "vistrel.pluginToggle:");
    } else if (_stricmp(word, "Transparency") == 0) {
        floorFlip(floorState.transparency, "vistrel.transparency:");
        if (floorState.slit != nullptr) return;
        SetWindowLongPtrA(w, GWL_EXSTYLE, floorState.transparency ? WS_EX_LAYERED | WS_EX_TOOLWINDOW : WS_EX_TOOLWINDOW);
        if (floorState.transparency) SetLayeredWindowAttributes(w, 0, 200, LWA_ALPHA);
        InvalidateRect(w, nullptr, TRUE);
    } else if (_stricmp(word, "AutoResize") == 0) {
        floorFlip(floorState.autoResize, "vistrel.autoResize:");
    } else if (_stricmp(word, "SaveSettings") == 0) {
        floorWriteSettings();
        floorShowText(w, "RC Saved!");
    } else if (_stricmp(word, "ReadSettings") == 0) {
        floorReadSettings();
        floorShowText(w, "RC Reloaded!");
    } else if (_stricmp(word, "EditSettings") == 0) {
        DKExecute(GetDesktopWindow(), nullptr, floorState.settingsPath.c_str(), "", nullptr, 1, false);
        InvalidateRect(w, nullptr, TRUE);
    }
}

LRESULT floorBroadcast(HWND w, const char* text)
{
    char command[4096];
    std::snprintf(command, sizeof command, "%s", text);
    if (_stricmp(command, "@DKShowPlugins") == 0) {
        floorState.hidden = false;
        if (floorState.slit == nullptr) {
            ShowWindow(w, SW_SHOWNA);
            InvalidateRect(w, nullptr, TRUE);
        }
        return 0;
    }
    if (_stricmp(command, "@DKHidePlugins") == 0) {
        floorState.hidden = true;
        if (floorState.pluginToggle && floorState.slit == nullptr) ShowWindow(w, SW_HIDE);
        return 0;
    }
    if (!IsInString(command, "@VistrelInternal")) return 0;
    char first[4096], second[4096], rest[4096];
    char* words[2] = {first, second};
    DKTokenize(command, words, 2, rest);
    floorCommand(w, second);
    return 0;
}

// The style as the host's readers give it; the natural height reaches the window at once.
LRESULT floorReconfigure(HWND w)
{
    if (floorState.menu != nullptr) {
        DelMenu(floorState.menu);
        floorState.menu = nullptr;
    }
    char style[MAX_PATH];
    std::snprintf(style, sizeof style, "%s", stylePath(nullptr));
    floorState.colorFrom = ReadColor(style, "toolbar.color:", "#000000");
    floorState.colorTo = ReadColor(style, "toolbar.colorTo:", "#FFFFFF");
    floorState.borderColor = ReadColor(style, "borderColor:", "#000000");
    char item[4096];
    std::snprintf(item, sizeof item, "%s", ReadString(style, "toolbar:", "Flat Gradient Vertical"));
    ParseItem(item, floorState.item);
    floorState.bevelWidth = ReadInt(style, "bevelWidth:", 1);
    floorState.borderWidth = ReadInt(style, "borderWidth:", 1);
    std::snprintf(floorState.fontName, sizeof floorState.fontName, "%s", ReadString(style, "toolbar.font:", ""));
    if (floorState.fontName[0] == '\0') {
        std::snprintf(floorState.fontName, sizeof floorState.fontName, "%s", ReadString(style, "*font:", "Tahoma"));
    }
    char labelColor[4096];
    std::snprintf(labelColor, sizeof labelColor, "%s", ReadString(style, "toolbar.label.textColor:", "doesntexist"));
    floorState.textColor = strcmp(labelColor, "doesntexist") == 0 ? ReadColor(style, "toolbar.textColor:", "#FFFFFF")
                                                                 : ReadColor(style, "toolbar.button.picColor:", "#FFFFFF");
    floorResize(w, floorState.width, 12 + 2 * (floorState.bevelWidth + floorState.borderWidth));
    InvalidateRect(w, nullptr, TRUE);
    return 0;
}

// The context menu, built as the plug-in builds it; the host shows it.
LRESULT floorRightButtonUp()
{
    if (floorState.menu != nullptr) DelMenu(floorState.menu);
    floorState.menu = MakeMenu("Vistrel");
    MakeMenuItem(floorState.menu, "About...", "@VistrelInternal About", false);
    Menu* window = MakeMenu("Window");
    MakeMenuItem(window, "Always On Top", "@VistrelInternal AlwaysOnTop", floorState.alwaysOnTop);
    MakeMenuItem(window, "Snap Window To Edge", "@VistrelInternal SnapWindowToEdge", floorState.snapWindow);
    MakeMenuItem(window, "Auto Resize", "@VistrelInternal AutoResize", floorState.autoResize);
    if (floorState.slit == nullptr) MakeMenuItem(window, "Transparency", "@VistrelInternal Transparency", false);
    MakeMenuItem(window, "In Slit", "@VistrelInternal ToggleSlit", floorState.slit != nullptr);
    MakeMenuItem(window, "Toggle With Plugins", "@VistrelInternal ToggleWithPlugins", floorState.pluginToggle);
    MakeSubmenu(floorState.menu, window, "Window");
    Menu* settings = MakeMenu("Settings");
    MakeMenuItem(settings, "Edit Settings", "@VistrelInternal EditSettings", false);
    MakeMenuItem(settings, "Save Settings", "@VistrelInternal SaveSettings", false);
    MakeMenuItem(settings, "Read Settings", "@VistrelInternal ReadSettings", false);
    MakeSubmenu(floorState.menu, settings, "Settings");
    ShowMenu(floorState.menu);
    return 0;
}

// A new place is saved; a resize, a re-order or a show writes nothing.
LRESULT floorPositionChanged(const WINDOWPOS* windowPos)
{
    if (windowPos->x == floorState.x && windowPos->y == floorState.y) return 0;
    floorState.x = windowPos->x;
    floorState.y = windowPos->y;
    floorWriteSettings();
    return 0;
}

// The floors handle their position messages as the plug-in's window must: the host's snap on every
// change, no default handling (so no separate move and size messages).
LRESULT floorPositionChanging(HWND w, LPARAM lParam)
{
    if (floorState.snapWindow && IsWindowVisible(w)) {
        SnapWindowToEdge(reinterpret_cast<WINDOWPOS*>(lParam), 10, true);
    }
    return 0;
}

LRESULT CALLBACK floorProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER: return floorTick(w);
    case WM_PAINT: return floorPaint(w);
    case WM_WINDOWPOSCHANGING: return floorPositionChanging(w, lParam);
    case WM_WINDOWPOSCHANGED: return floorState.hostMessages ? floorPositionChanged(reinterpret_cast<WINDOWPOS*>(lParam)) : 0;
    case WM_RBUTTONUP: return floorRightButtonUp();
    case HM_SETLABEL: return floorSetLabel(w, reinterpret_cast<const char*>(lParam));
    case HM_BROADCAST: return floorBroadcast(w, reinterpret_cast<const char*>(lParam));
    case HM_RECONFIGURE: return floorReconfigure(w);
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

// The window the floor's hooks follow (the foreground), and what the bare ignoring callback saw.
HWND floorFollowed = nullptr;
int bareCallbacks = 0;

HWND eventFloorWindow = nullptr;

LRESULT CALLBACK eventFloorProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: return floorPaint(w);
    case WM_WINDOWPOSCHANGING: return floorPositionChanging(w, lParam);
    case WM_WINDOWPOSCHANGED: return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

// One event's work, bare: one title read and compare, the new width, the resize, and the
// invalidation that brings one paint.
void CALLBACK floorEventProc(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (object != OBJID_WINDOW || child != CHILDID_SELF) return;
    if (event == EVENT_OBJECT_NAMECHANGE && window != floorFollowed) return;
    floorFollow(eventFloorWindow, true);
}

// The least an ignored event can cost: its delivery and one comparison of the window handle.
void CALLBACK bareIgnoringProc(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD)
{
    if (window != floorFollowed) return;
    ++bareCallbacks;
}

// The floor's hooks, set as the plug-in sets its own: the foreground everywhere, title changes in
// the foreground's process.
struct FloorHooks {
    HWINEVENTHOOK foreground = nullptr, name = nullptr;
    void set(WINEVENTPROC procedure)
    {
        foreground = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, procedure, 0, 0,
                                     WINEVENT_OUTOFCONTEXT);
        name = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, procedure,
                               GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }
    void remove()
    {
        if (foreground != nullptr) UnhookWinEvent(foreground);
        if (name != nullptr) UnhookWinEvent(name);
        foreground = name = nullptr;
    }
};

// The other process's side: one plain window with a fixed title, kept until the benchmark ends.
int runForegroundProcess(const char* title)
{
    HWND w = createWindow("VistrelBenchForeground", DefWindowProcA, title, 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 200);
    if (w == nullptr) return 1;
    SetForegroundWindow(w);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

struct ForegroundProcess {
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
};

ForegroundProcess startForegroundProcess()
{
    ForegroundProcess child;
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string commandLine = std::string("\"") + exe + "\" --foreground \"" + FOREGROUND_TITLE + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child.process)) {
        return child;
    }
    WaitForInputIdle(child.process.hProcess, 5000);
    for (int i = 0; i < 200 && child.window == nullptr; ++i) {
        child.window = FindWindowA("VistrelBenchForeground", FOREGROUND_TITLE);
        if (child.window == nullptr) Sleep(10);
    }
    return child;
}

void stopForegroundProcess(ForegroundProcess& child)
{
    if (child.process.hProcess == nullptr) return;
    if (child.window != nullptr) PostMessageA(child.window, WM_CLOSE, 0, 0);
    if (child.window != nullptr) PostThreadMessageA(child.process.dwThreadId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(child.process.hProcess, 5000) == WAIT_TIMEOUT) TerminateProcess(child.process.hProcess, 0);
    CloseHandle(child.process.hThread);
    CloseHandle(child.process.hProcess);
}

bool makeForeground(HWND w)
{
    for (int i = 0; i < 100; ++i) {
        SetForegroundWindow(w);
        pump();
        if (GetForegroundWindow() == w) return true;
        Sleep(10);
    }
    return false;
}

struct Comparison {
    double plugin, floor, ratio;
};

// Times both sides in alternating order, run after run; each figure is the median over the runs,
// the ratio the median of the per-run ratios.
Comparison compare(int iterations, const std::function<void()>& pluginStep, const std::function<void()>& floorStep)
{
    std::vector<double> plugin, floor, ratio;
    for (int run = 0; run < RUNS; ++run) {
        double p = 0, f = 0;
        for (int side = 0; side < 2; ++side) {
            bool pluginSide = (side == 0) == (run % 2 == 0);
            const std::function<void()>& step = pluginSide ? pluginStep : floorStep;
            double start = seconds();
            for (int i = 0; i < iterations; ++i) step();
            double each = (seconds() - start) / iterations * 1e6;
            (pluginSide ? p : f) = each;
        }
        plugin.push_back(p);
        floor.push_back(f);
        ratio.push_back(p / f);
    }
    return {median(plugin), median(floor), median(ratio)};
}

void printComparison(const char* what, const Comparison& c, const char* target)
{
    std::printf("%-52s %9.2f us %9.2f us %7.3f   %s\n", what, c.plugin, c.floor, c.ratio, target);
}

// One step timed on two sides that cannot run at once, alternating which goes first run by run:
// prepare readies a side (untimed), then the step runs a few times untimed and then timed. Each
// figure is the median over the runs, the ratio the median of the per-run ratios.
Comparison alternateSides(int iterations, int warmUps, const std::function<void(bool first)>& prepare,
                          const std::function<void()>& step)
{
    std::vector<double> first, second, ratio;
    for (int run = 0; run < RUNS; ++run) {
        double each[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            bool firstSide = (side == 0) == (run % 2 == 0);
            prepare(firstSide);
            for (int i = 0; i < warmUps; ++i) step();
            double start = seconds();
            for (int i = 0; i < iterations; ++i) step();
            each[firstSide ? 0 : 1] = (seconds() - start) / iterations * 1e6;
        }
        first.push_back(each[0]);
        second.push_back(each[1]);
        ratio.push_back(each[0] / each[1]);
    }
    return {median(first), median(second), median(ratio)};
}

// A paint of the plug-in's window against a paint of the floor's, each of its window as it stands.
void paintRow(const char* what, HWND pluginWindow)
{
    auto paint = [](HWND w) {
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
    };
    printComparison(what, compare(200, [&] { paint(pluginWindow); }, [&] { paint(floorState.window); }), "<= 1.10");
}

// The paint of a title cut to a limited width: the plug-in measures it, cuts it on a whole
// character and adds the dots itself; the floor leaves the dots to DrawText, with the same flags.
void cutTitleRow(const std::string& settingsPath, HWND pluginWindow)
{
    const char title[] = "Quarterly report - final version with the board's comments, the auditors' notes and the "
                         "appendix.docx - Word processor";
    writeFile(settingsPath, "vistrel.position.x: 100\nvistrel.position.y: 100\nvistrel.autoResize: true\n"
                            "vistrel.alwaysOnTop: true\nvistrel.width: 100\nvistrel.height: 16\nvistrel.maxWidth: 300\n");
    sourceTitle = title;
    host::broadcast("@VistrelInternal ReadSettings");
    for (int i = 0; i < 8; ++i) SendMessageA(pluginWindow, WM_TIMER, 1, 0);
    pump();
    RECT r = {};
    GetWindowRect(pluginWindow, &r);
    if (r.right - r.left != 300) std::printf("(the plug-in's window is %ld pixels wide, not 300)\n", r.right - r.left);

    Floor saved = floorState;
    floorState.width = 300;
    floorState.format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT | DT_END_ELLIPSIS;
    MultiByteToWideChar(CP_ACP, 0, title, -1, floorState.label, 4096);
    SetWindowPos(floorState.window, nullptr, 0, 0, 300, floorState.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    paintRow("Paint of a title cut to maxWidth", pluginWindow);
    floorState.width = saved.width;
    floorState.format = saved.format;
    SetWindowPos(floorState.window, nullptr, 0, 0, saved.width, floorState.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    sourceTitle = FOREGROUND_TITLE;
}

// The paint of a label with the program's icon before it: the floor draws the same icon with
// DrawIconEx and the same text, in a window of the plug-in's size.
void iconPaintRow(HWND pluginWindow, HICON icon)
{
    RECT r = {};
    GetWindowRect(pluginWindow, &r);
    Floor saved = floorState;
    floorState.width = r.right - r.left;
    floorState.height = r.bottom - r.top;
    floorState.icon = icon;
    MultiByteToWideChar(CP_ACP, 0, sourceTitle.c_str(), -1, floorState.label, 4096);
    SetWindowPos(floorState.window, nullptr, 0, 0, floorState.width, floorState.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    paintRow("Paint with the program's icon", pluginWindow);
    floorState.width = saved.width;
    floorState.height = saved.height;
    floorState.icon = saved.icon;
    SetWindowPos(floorState.window, nullptr, 0, 0, saved.width, saved.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives the plug-in new settings through Read Settings and lets the notice's pause run out. The
// height read is the floor's, which Read Settings gives the window at its next resize.
void readPluginSettings(const std::string& settingsPath, HWND pluginWindow, const std::string& extra)
{
    writeFile(settingsPath, "vistrel.position.x: 100\nvistrel.position.y: 100\nvistrel.autoResize: true\n"
                            "vistrel.alwaysOnTop: true\nvistrel.width: 100\nvistrel.height: 16\n" + extra);
    host::broadcast("@VistrelInternal ReadSettings");
    for (int i = 0; i < 8; ++i) SendMessageA(pluginWindow, WM_TIMER, 1, 0);
    pump();
}

// Event rows. The plug-in's hooks and the floor's would both hear every event, so only one side
// listens at a time: the plug-in runs during its own blocks and is ended (untimed) for the floor's.
struct EventBench {
    HMODULE module;
    BeginPluginFn beginPlugin;
    EndPluginFn endPlugin;
    HWND source;   // the foreground window, on this thread, whose title changes
    FloorHooks hooks;
    bool pluginRunning;

    void listen(bool pluginSide, WINEVENTPROC floorProcedure)
    {
        hooks.remove();
        if (pluginSide && !pluginRunning) beginPlugin(module);
        if (!pluginSide && pluginRunning) endPlugin();
        pluginRunning = pluginSide;
        // Showing the plug-in's window activated it: the source goes back to the foreground, and
        // the event the system would raise for that is raised here (Wine raises none).
        makeForeground(source);
        if (!pluginSide) hooks.set(floorProcedure);
        NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, source, OBJID_WINDOW, CHILDID_SELF);
        floorFollowed = source;
        pump();
    }
};

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(fraction * static_cast<double>(values.size()) + 0.999999);
    return values[std::min(values.size(), std::max<size_t>(rank, 1)) - 1];
}

// From the event raised to the label painted: the median and the 99th percentile of 200 title
// changes on each side, in blocks of 20 that alternate between the sides; each figure the median
// over the runs. Every change alternates two lengths, so every change resizes.
void eventLatencyRows(EventBench& bench, const char* medianRow, const char* tailRow)
{
    const int CHANGES = 200, BLOCK = 20;
    const std::string titles[] = {"Quarterly report - draft A.docx", "Quarterly report - final version B.docx"};
    std::vector<double> pluginMedians, floorMedians, pluginTails, floorTails, medianRatios, tailRatios;
    int flip = 0, missed = 0;
    auto change = [&](HWND shown) {
        const std::string& title = titles[++flip % 2];
        sourceTitle = title;
        double start = seconds();
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, bench.source, OBJID_WINDOW, CHILDID_SELF);
        pump();
        double took = (seconds() - start) * 1e3;
        // Untimed: the side did the work, its window has the new title's width.
        RECT r;
        GetWindowRect(shown, &r);
        std::wstring wide(title.begin(), title.end());
        if (r.right - r.left != floorWidthOf(wide.c_str(), wide.size())) ++missed;
        return took;
    };
    for (int run = 0; run < RUNS; ++run) {
        std::vector<double> plugin, floor;
        for (int block = 0; block < 2 * CHANGES / BLOCK; ++block) {
            bool pluginSide = (block % 2 == 0) == (run % 2 == 0);
            bench.listen(pluginSide, floorEventProc);
            HWND shown = pluginSide ? FindWindowA("Vistrel", nullptr) : eventFloorWindow;
            change(shown);
            change(shown);
            for (int i = 0; i < BLOCK; ++i) (pluginSide ? plugin : floor).push_back(change(shown));
        }
        pluginMedians.push_back(median(plugin));
        floorMedians.push_back(median(floor));
        pluginTails.push_back(percentile(plugin, 0.99));
        floorTails.push_back(percentile(floor, 0.99));
        medianRatios.push_back(pluginMedians.back() / floorMedians.back());
        tailRatios.push_back(pluginTails.back() / floorTails.back());
    }
    bench.listen(true, nullptr);
    if (missed > 0) std::printf("(%d of the changes were not shown at once)\n", missed);
    double pluginMedian = median(pluginMedians), floorMedian = median(floorMedians);
    double pluginTail = median(pluginTails), floorTail = median(floorTails);
    std::printf("%-52s %9.2f ms %9.2f ms %7.3f   %s\n", medianRow, pluginMedian, floorMedian, median(medianRatios),
                "<= 1.10");
    std::printf("%-52s %9.2f ms %9.2f ms %7.3f   %s\n", tailRow, pluginTail, floorTail, median(tailRatios), "<= 1.50");
    if (floorState.fitText) return;
    // With the tick alone a change waits for the next tick, uniformly 0 to 250 ms, then costs what
    // the floor's work costs.
    double period = 250.0;
    std::printf("%-52s %9.2f ms\n", "Tick alone: change to paint, median (expected)", period * 0.5 + floorMedian);
    std::printf("%-52s %9.2f ms\n", "Tick alone: change to paint, 99th pct. (expected)", period * 0.99 + floorTail);
}

// An event about another window of the foreground's process, which the plug-in ignores.
void ignoredEventRow(EventBench& bench, HWND otherWindow)
{
    auto step = [&] {
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, otherWindow, OBJID_WINDOW, CHILDID_SELF);
        pump();
    };
    Comparison c = alternateSides(1000, 1, [&](bool pluginSide) { bench.listen(pluginSide, bareIgnoringProc); }, step);
    bench.listen(true, nullptr);
    printComparison("Ignored event (another window of the process)", c, "<= 1.10");
}

// A private copy of one shipped plug-in, so its settings file lives beside it and not in dist/,
// loaded into this process, which is the stand-in host.
struct BenchPlugin {
    std::string work, dll;
    HMODULE module = nullptr;
    BeginPluginFn beginPlugin = nullptr;
    BeginPluginExFn beginPluginEx = nullptr;
    EndPluginFn endPlugin = nullptr;
};

bool loadBenchPlugin(const std::string& dist, const char* arch, const char* settings, BenchPlugin& plugin)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    plugin.work = std::string(temp) + "vistrel-bench-" + arch + "-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(plugin.work.c_str(), nullptr);
    plugin.dll = plugin.work + "Vistrel.dll";
    std::string source = dist + arch + "\\Vistrel.dll";
    if (!CopyFileA(source.c_str(), plugin.dll.c_str(), FALSE)) {
        std::fprintf(stderr, "cannot copy %s\n", source.c_str());
        return false;
    }
    writeFile(plugin.work + "vistrel.rc", settings);
    writeFile(plugin.work + "bench.style", STYLE);
    host::start();
    host::setDirectory(plugin.work);
    host::setStyle(plugin.work + "bench.style");
    plugin.module = LoadLibraryA(plugin.dll.c_str());
    if (plugin.module == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", plugin.dll.c_str());
        return false;
    }
    plugin.beginPlugin =
        reinterpret_cast<BeginPluginFn>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "beginPlugin")));
    plugin.beginPluginEx =
        reinterpret_cast<BeginPluginExFn>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "beginPluginEx")));
    plugin.endPlugin = reinterpret_cast<EndPluginFn>(reinterpret_cast<void*>(GetProcAddress(plugin.module, "endPlugin")));
    return true;
}

void unloadBenchPlugin(BenchPlugin& plugin)
{
    FreeLibrary(plugin.module);
    host::stop();
    DeleteFileA((plugin.work + "vistrel.rc").c_str());
    DeleteFileA((plugin.work + "bench.style").c_str());
    DeleteFileA(plugin.dll.c_str());
    RemoveDirectoryA(plugin.work.c_str());
}

// The plug-in against itself: a title change that gives the window a new width, against one that
// keeps it, each with its paint. The difference is the resize, and no settings write.
void newWidthAgainstSameWidthRow(HWND pluginWindow, const std::function<void()>& pluginTick)
{
    const std::string same[] = {"Quarterly report - draft A.docx", "Quarterly report - draft B.docx"};
    const std::string wider[] = {"Quarterly report - draft A.docx", "Quarterly report - final version B.docx"};
    const std::string* titles = same;
    int flip = 0;
    Comparison c = alternateSides(
        200, 4, [&](bool newWidth) { titles = newWidth ? wider : same; },
        [&] {
            sourceTitle = titles[++flip % 2];
            pluginTick();
            UpdateWindow(pluginWindow);
        });
    std::printf("%-52s %9.2f us %9.2f us %7.3f   %s\n", "Title change + paint, new width / same width", c.plugin,
                c.floor, c.ratio, "<= 1.10");
}

// The host messages a plug-in is sent, each one step with its paint, as the rows and the call counts
// drive them: the same text or command through SendMessage to the plug-in's window and the floor's.
struct HostStep {
    const char* what;
    std::function<void(HWND)> step;
};

void sendText(HWND w, const char* text)
{
    SendMessageA(w, HM_SETLABEL, 0, reinterpret_cast<LPARAM>(text));
    UpdateWindow(w);
}

void sendBroadcast(HWND w, const char* text)
{
    SendMessageA(w, HM_BROADCAST, 0, reinterpret_cast<LPARAM>(text));
    UpdateWindow(w);
}

// The plug-in's whole-file writes, counted at its WriteFile import, and the host's one-key writes.
int pluginFileWrites = 0;

BOOL WINAPI countPluginWrite(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped)
{
    ++pluginFileWrites;
    return WriteFile(file, data, length, written, overlapped);
}

const char NARROW_TEXTS[2][40] = {"Now playing: track A", "Now playing: track B"};
const char WIDE_TEXTS[2][48] = {"Now playing: a short one", "Now playing: a much, much longer title"};

std::string widerStyle()
{
    std::string wider = STYLE;
    wider.replace(wider.find("bevelWidth: 1"), 13, "bevelWidth: 3");
    return wider;
}

// The floor takes the host's messages from here on, from the style the plug-in has, in the slit
// or floating as given.
void readyFloorForHostMessages(HWND slit)
{
    HWND w = floorState.window;
    floorState.hostMessages = true;
    floorState.hidden = false;
    if (slit != nullptr && floorState.slit == nullptr) {
        floorState.slit = slit;
        SendMessageA(slit, HM_SLITADD, 0, reinterpret_cast<LPARAM>(w));
    } else if (slit == nullptr && floorState.slit != nullptr) {
        SendMessageA(floorState.slit, HM_SLITREMOVE, 0, reinterpret_cast<LPARAM>(w));
        floorState.slit = nullptr;
        SetWindowPos(w, nullptr, floorState.x, floorState.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    floorReconfigure(w);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    RECT r = {};
    GetWindowRect(w, &r);
    floorState.width = r.right - r.left;
    floorState.height = r.bottom - r.top;
    floorState.x = r.left;
    floorState.y = r.top;
    pump();
}

// Each host message against its floor: a sent text of a new width and of the same width, the
// toggles, Save Settings, a junk command and another plug-in's broadcast, the host's plug-ins hidden
// and shown again, and a style change, each with its paint; floating, then both windows in the slit.
void hostMessageRows(const std::string& work, HWND pluginWindow)
{
    const std::string stylePath = work + "bench.style";
    const std::string styles[] = {STYLE, widerStyle()};
    struct Row {
        const char* what;
        std::function<void(HWND, int)> step;   // the window, and a count that alternates the texts
        const char* target;
        int iterations;                          // fewer where a step writes a file or resizes
    };
    const Row rows[] = {
        {"Sent text + paint, new width", [](HWND w, int n) { sendText(w, WIDE_TEXTS[n % 2]); }, "<= 1.15", 20},
        {"Sent text + paint, same width", [](HWND w, int n) { sendText(w, NARROW_TEXTS[n % 2]); }, "<= 1.15", 100},
        {"Toggle Snap Window To Edge", [](HWND w, int) { sendBroadcast(w, "@VistrelInternal SnapWindowToEdge"); },
         "<= 1.15", 10},
        {"Toggle Always On Top", [](HWND w, int) { sendBroadcast(w, "@VistrelInternal AlwaysOnTop"); }, "<= 1.15", 10},
        {"Save Settings + paint", [](HWND w, int) { sendBroadcast(w, "@VistrelInternal SaveSettings"); }, "<= 1.15", 20},
        {"Junk command", [](HWND w, int) { sendBroadcast(w, "@VistrelInternal NoSuchCommand"); }, "<= 1.15", 200},
        {"Another plug-in's broadcast", [](HWND w, int) { sendBroadcast(w, "@OtherPlugin Refresh"); }, "<= 1.15", 200},
        {"@DKHidePlugins then @DKShowPlugins + paint",
         [](HWND w, int) {
             sendBroadcast(w, "@DKHidePlugins");
             sendBroadcast(w, "@DKShowPlugins");
         },
         "<= 1.15", 50},
        {"Style change + paint (bevel 1 / 3)",
         [&](HWND w, int n) {
             writeFile(stylePath, styles[n % 2]);
             SendMessageA(w, HM_RECONFIGURE, 0, 0);
             UpdateWindow(w);
         },
         "<= 1.15", 20},
    };
    floorState.keepsEdits = true;
    for (int slit = 0; slit < 2; ++slit) {
        if (slit == 1) {
            sendBroadcast(pluginWindow, "@VistrelInternal ToggleSlit");
            std::printf("  in the slit, both windows:\n");
        }
        readyFloorForHostMessages(slit == 1 ? host::slitWindow() : nullptr);
        for (const Row& row : rows) {
            int pluginCount = 0, floorCount = 0;
            auto pluginStep = [&] { row.step(pluginWindow, ++pluginCount); };
            auto floorStep = [&] { row.step(floorState.window, ++floorCount); };
            for (int i = 0; i < 4; ++i) {
                pluginStep();
                floorStep();
            }
            printComparison(row.what, compare(row.iterations, pluginStep, floorStep), row.target);
        }
        writeFile(stylePath, STYLE);
        SendMessageA(pluginWindow, HM_RECONFIGURE, 0, 0);
    }
    sendBroadcast(pluginWindow, "@VistrelInternal ToggleSlit");
    readyFloorForHostMessages(nullptr);
    floorState.keepsEdits = false;
    pump();
}

// The kinds of step a storm is made of, and each one's share in a thousand.
enum StormKind { STORM_TITLE, STORM_TICK, STORM_TEXT, STORM_COMMAND, STORM_STYLE, STORM_MOVE, STORM_REORDER,
                 STORM_RIGHT_CLICK, STORM_KINDS };
const char* const STORM_KIND_NAMES[STORM_KINDS] = {"titles", "unchanged ticks", "sent texts", "broadcasts",
                                                   "style changes", "moves", "re-orders", "right clicks"};
const unsigned STORM_SHARES[STORM_KINDS] = {250, 150, 180, 220, 50, 50, 50, 50};

// Every command the menu sends but About (a message box) and In Slit (the run decides the slit), the
// host's own two, a junk command and another plug-in's broadcast.
const char* const STORM_BROADCASTS[] = {
    "@VistrelInternal AlwaysOnTop",  "@VistrelInternal SnapWindowToEdge", "@VistrelInternal ToggleWithPlugins",
    "@VistrelInternal AutoResize",   "@VistrelInternal Transparency",     "@VistrelInternal SaveSettings",
    "@VistrelInternal ReadSettings", "@VistrelInternal EditSettings",     "@DKHidePlugins",
    "@DKShowPlugins",                "@VistrelInternal NoSuchCommand",    "@OtherPlugin Refresh"};

// One seeded run of host messages to one window, each followed by its paint; the same seed gives
// both sides the same steps. Returns the seconds it took and counts each kind.
double stormRun(HWND w, unsigned int seed, int steps, const std::string& stylePath, int (&kinds)[STORM_KINDS],
                double (&kindSeconds)[STORM_KINDS])
{
    const std::string styles[] = {STYLE, widerStyle()};
    auto next = [&seed](unsigned int range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    double start = seconds();
    for (int i = 0; i < steps; ++i) {
        unsigned int pick = next(1000), kind = 0;
        while (kind + 1 < STORM_KINDS && pick >= STORM_SHARES[kind]) pick -= STORM_SHARES[kind++];
        ++kinds[kind];
        double stepStart = seconds();
        switch (kind) {
        case STORM_TITLE:
            sourceTitle = std::string(1 + next(90), static_cast<char>('a' + next(26)));
            SendMessageA(w, WM_TIMER, 1, 0);
            break;
        case STORM_TICK: SendMessageA(w, WM_TIMER, 1, 0); break;
        case STORM_TEXT: {
            std::string text(1 + next(90), static_cast<char>('A' + next(26)));
            SendMessageA(w, HM_SETLABEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
            break;
        }
        case STORM_COMMAND:
            SendMessageA(w, HM_BROADCAST, 0,
                         reinterpret_cast<LPARAM>(STORM_BROADCASTS[next(sizeof STORM_BROADCASTS / sizeof *STORM_BROADCASTS)]));
            break;
        case STORM_STYLE:
            writeFile(stylePath, styles[next(2)]);
            SendMessageA(w, HM_RECONFIGURE, 0, 0);
            break;
        case STORM_MOVE:
            SetWindowPos(w, nullptr, 200 + static_cast<int>(next(400)), 150 + static_cast<int>(next(300)), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        case STORM_REORDER:
            SetWindowPos(w, next(2) ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            break;
        default: SendMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(5, 5)); break;
        }
        UpdateWindow(w);
        kindSeconds[kind] += seconds() - stepStart;
    }
    return seconds() - start;
}

// The storm the plug-in meets on a busy desktop: three seeded runs of 3,000 host messages (the
// third with both windows in the slit), each run once on the plug-in and once on the floor, which
// does the plain work each message asks for, bare. The plug-in's writes are counted: its whole-file
// writes at its WriteFile import, its one-key writes at the host.
void hostMessageStormRow(HMODULE module, const std::string& work, HWND pluginWindow, HWND source)
{
    const int STEPS = 3000;
    const unsigned int SEEDS[] = {20040117, 1103515245, 271828183};
    const std::string stylePath = work + "bench.style";
    makeForeground(source);
    pump();
    void* original = patchImport(module, "KERNEL32.dll", "WriteFile", reinterpret_cast<void*>(countPluginWrite));
    pluginFileWrites = 0;
    size_t keyWrites = 0;
    double pluginTotal = 0, floorTotal = 0;
    int kinds[STORM_KINDS] = {};
    double kindSeconds[2][STORM_KINDS] = {};   // the plug-in's, the floor's
    for (int run = 0; run < 3; ++run) {
        bool slit = run == 2;
        if (slit) sendBroadcast(pluginWindow, "@VistrelInternal ToggleSlit");
        readyFloorForHostMessages(slit ? host::slitWindow() : nullptr);
        for (int side = 0; side < 2; ++side) {
            bool pluginSide = (side == 0) == (run % 2 == 0);
            int counted[STORM_KINDS] = {};
            host::clearCalls();
            double took = stormRun(pluginSide ? pluginWindow : floorState.window, SEEDS[run], STEPS, stylePath, counted,
                                   kindSeconds[pluginSide ? 0 : 1]);
            // Left as they were found: shown, the default style.
            sendBroadcast(pluginSide ? pluginWindow : floorState.window, "@DKShowPlugins");
            writeFile(stylePath, STYLE);
            SendMessageA(pluginSide ? pluginWindow : floorState.window, HM_RECONFIGURE, 0, 0);
            pump();
            if (pluginSide) {
                keyWrites += host::callsNamed("WriteBool").size();
                pluginTotal += took;
                for (int k = 0; k < STORM_KINDS; ++k) kinds[k] += counted[k];
            } else {
                floorTotal += took;
            }
            std::printf("  run %d%s, %s: %.0f ms\n", run + 1, slit ? " (in the slit)" : "",
                        pluginSide ? "plug-in" : "floor", took * 1e3);
        }
        if (slit) sendBroadcast(pluginWindow, "@VistrelInternal ToggleSlit");
    }
    patchImport(module, "KERNEL32.dll", "WriteFile", original);
    readyFloorForHostMessages(nullptr);
    std::printf("%-52s %9.0f ms %9.0f ms %7.3f   %s\n", "Seeded storm, 3 x 3,000 host messages + paints",
                pluginTotal * 1e3, floorTotal * 1e3, pluginTotal / floorTotal, "<= 1.25");
    std::printf("  seeds %u, %u, %u (the last with both windows in the slit); each kind: steps, plug-in / floor ms\n",
                SEEDS[0], SEEDS[1], SEEDS[2]);
    for (int k = 0; k < STORM_KINDS; ++k) {
        std::printf("    %-16s %5d  %7.0f / %7.0f\n", STORM_KIND_NAMES[k], kinds[k], kindSeconds[0][k] * 1e3,
                    kindSeconds[1][k] * 1e3);
    }
    std::printf("  the plug-in's writes: %d whole-file, %zu one-key\n", pluginFileWrites, keyWrites);
    readPluginSettings(work + "vistrel.rc", pluginWindow, "");
}

// The unchanged tick against its floor, which looks once a second beyond the title as the plug-in
// does, and against the bare floor, which reads and compares the title alone.
void unchangedTickRows(const char* what, int iterations, const std::function<void()>& pluginTick,
                       const std::function<void()>& floorTick)
{
    printComparison(what, compare(iterations, pluginTick, floorTick), "<= 1.10");
    floorState.looks = false;
    printComparison("  against the bare floor (title read and compare only)", compare(iterations, pluginTick, floorTick),
                    "");
    floorState.looks = true;
}

// The unchanged tick with the foreground window in another process, against its floors.
void unchangedTickInAnotherProcess(const char* what, int iterations, const std::function<void()>& pluginTick,
                                   const std::function<void()>& floorTick)
{
    ForegroundProcess child = startForegroundProcess();
    if (child.window != nullptr && makeForeground(child.window)) {
        pluginTick();
        floorTick();
        pump();
        unchangedTickRows(what, iterations, pluginTick, floorTick);
    } else {
        std::printf("%-52s (no foreground window of another process)\n", what);
    }
    stopForegroundProcess(child);
}

// The floor watches the folder its settings file is in, as the plug-in watches its own.
void watchFloorFolder(const std::string& folder)
{
    std::string named = folder.substr(0, folder.size() - 1);
    floorState.watch = FindFirstChangeNotificationA(
        named.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
}

void stopWatchingFloorFolder()
{
    if (floorState.watch != INVALID_HANDLE_VALUE) FindCloseChangeNotification(floorState.watch);
    floorState.watch = INVALID_HANDLE_VALUE;
}

// From an editor's save of the settings file to the plug-in's window standing where the saved file
// puts it, with the plug-in's own 250 ms timer running; the saves come at every phase of its
// once-a-second look.
void saveToWindowRow(const std::string& settingsPath, HWND pluginWindow)
{
    const int SAVES = 20;
    std::vector<double> waits;
    for (int save = 0; save < SAVES; ++save) {
        double phase = seconds() + (save * 137 % 1000) / 1000.0;
        while (seconds() < phase) {
            pump();
            Sleep(5);
        }
        int x = save % 2 ? 140 : 120;
        writeFile(settingsPath, "vistrel.position.x: " + std::to_string(x) +
                                    "\nvistrel.position.y: 100\nvistrel.autoResize: true\nvistrel.alwaysOnTop: false\n");
        double start = seconds();
        RECT r = {};
        while (GetWindowRect(pluginWindow, &r) && r.left != x && seconds() - start < 10) {
            pump();
            Sleep(5);
        }
        waits.push_back((seconds() - start) * 1e3);
    }
    std::printf("%-52s %9.0f ms (median) %6.0f ms (max of %d)\n", "Saved settings file to window following it",
                median(waits), *std::max_element(waits.begin(), waits.end()), SAVES);
}

// Rules rows. 32 rules that match none of the bench's windows, ten of them by program and ten by
// class, so that a change runs them all and looks the program up.
std::string noMatchingRules()
{
    std::string rules;
    for (int i = 0; i < 10; ++i) rules += "vistrel.rewrite: program:nothing" + std::to_string(i) + ".exe => P $0\n";
    for (int i = 0; i < 10; ++i) rules += "vistrel.rewrite: class:NoSuchClass" + std::to_string(i) + "* => C\n";
    for (int i = 0; i < 6; ++i) rules += "vistrel.rewrite: * - Browser " + std::to_string(i) + " => $1\n";
    for (int i = 0; i < 6; ++i) rules += "vistrel.ignore: Launcher " + std::to_string(i) + "*\n";
    return rules;
}

void useBenchSettings(const std::string& settingsPath, const std::string& content, HWND pluginWindow)
{
    writeFile(settingsPath, content);
    host::broadcast("@VistrelInternal ReadSettings");
    for (int i = 0; i < 4; ++i) SendMessageA(pluginWindow, WM_TIMER, 1, 0);
    pump();
}

// The unchanged tick with 32 rules against the bare floor; then the plug-in against itself: a
// foreground change between two windows of the host's thread, with the 32 rules and without any,
// alternating run by run.
void rulesRows(const std::string& settingsPath, HWND pluginWindow, HWND source,
               const std::function<void()>& pluginTick, const std::function<void()>& floorTick)
{
    const std::string base = "vistrel.position.x: 100\nvistrel.position.y: 100\nvistrel.autoResize: true\n"
                             "vistrel.alwaysOnTop: true\n";
    const std::string withRules = base + noMatchingRules();
    useBenchSettings(settingsPath, withRules, pluginWindow);
    makeForeground(source);
    pluginTick();
    floorTick();
    pump();
    floorState.looks = false;
    printComparison("Unchanged tick with 32 rules, against the bare floor", compare(2000, pluginTick, floorTick),
                    "<= 1.10");
    floorState.looks = true;

    HWND other = createWindow("VistrelBenchOtherTitle", DefWindowProcA, "Quarterly report - draft B.docx", 0,
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 200);
    sourceTitle = "Quarterly report - draft A.docx";
    int flip = 0;
    auto change = [&] {
        SetForegroundWindow(++flip % 2 ? other : source);
        pluginTick();
        UpdateWindow(pluginWindow);
    };
    Comparison c = alternateSides(
        200, 4, [&](bool rules) { useBenchSettings(settingsPath, rules ? withRules : base, pluginWindow); }, change);
    printComparison("Foreground change + paint, 32 rules (against none)", c, "<= 1.25");
    makeForeground(source);
    DestroyWindow(other);
    sourceTitle = FOREGROUND_TITLE;
    useBenchSettings(settingsPath, base, pluginWindow);
}

// The dearest match a rule can ask for, timed alone, beside one read of a title as long as any.
void worstMatchRows(HWND source)
{
    std::wstring stars;
    for (int i = 0; i < 127; ++i) stars += L"*a";
    const struct {
        const char* what;
        std::wstring pattern, text;
    } cases[] = {
        {"Match: (*a) x 127 + *, 4,095 a", stars + L"*", std::wstring(4095, L'a')},
        {"Match: (*a) x 127 + b, 4,095 a (no match)", stars + L"b", std::wstring(4095, L'a')},
        {"Match: * + 253 a + b, 4,095 a (no match, dearest)", L"*" + std::wstring(253, L'a') + L"b",
         std::wstring(4095, L'a')},
    };
    std::string longTitle(4095, 'a');
    sourceTitle = longTitle;
    wchar_t title[4096];
    const int READS = 2000;
    double start = seconds();
    for (int i = 0; i < READS; ++i) GetWindowTextW(source, title, 4096);
    double read = (seconds() - start) / READS * 1e6;
    sourceTitle = FOREGROUND_TITLE;
    for (const auto& c : cases) {
        WildcardCaptures captures;
        std::vector<double> times;
        for (int run = 0; run < RUNS; ++run) {
            const int MATCHES = 20;
            double begin = seconds();
            for (int i = 0; i < MATCHES; ++i) {
                matchWildcards(c.pattern.data(), c.pattern.size(), c.text.data(), c.text.size(), captures);
            }
            times.push_back((seconds() - begin) / MATCHES * 1e6);
        }
        std::printf("%-52s %9.2f us %9.2f us (one read of a 4,095-character title)\n", c.what, median(times), read);
    }
}

// The 32-bit build of this program runs one row, under the 32-bit Wine: the unchanged tick of the
// shipped x86 library against its floor, with the foreground window in another process.
int runX86Rows(const std::string& dist)
{
    BenchPlugin plugin;
    if (!loadBenchPlugin(dist, "x86", "vistrel.position.x: 100\nvistrel.position.y: 100\nvistrel.alwaysOnTop: true\n",
                         plugin)) {
        return 1;
    }
    plugin.beginPlugin(plugin.module);
    pump();
    HWND pluginWindow = FindWindowA("Vistrel", nullptr);
    floorState.settingsPath = plugin.work + "floor.rc";
    watchFloorFolder(plugin.work);
    floorState.window = createWindow("VistrelBenchFloor", floorProc, "", WS_EX_TOOLWINDOW, WS_POPUP, 100, 16);
    ShowWindow(floorState.window, SW_SHOWNOACTIVATE);
    unchangedTickInAnotherProcess("x86 DLL, 32-bit Wine: unchanged tick, other process", 1000,
                                  [&] { SendMessageA(pluginWindow, WM_TIMER, 1, 0); },
                                  [&] { SendMessageA(floorState.window, WM_TIMER, 1, 0); });
    plugin.endPlugin();
    DestroyWindow(floorState.window);
    pump();
    stopWatchingFloorFolder();
    unloadBenchPlugin(plugin);
    return 0;
}

// Every call the plug-in makes through its imports for one step of each path, counted at the
// imports (the functions it looks up at run time are not among them): where each host message's
// time goes. Each step runs a few times first, so that it is counted as it runs in a long session,
// and ends in UpdateWindow, so that a paint it asked for is counted with it.
void callCountRows(HMODULE module, HWND pluginWindow, bool inSlit, const std::string& stylePath)
{
    std::string wider = STYLE;
    wider.replace(wider.find("bevelWidth: 1"), 13, "bevelWidth: 3");
    int flip = 0;
    const HostStep steps[] = {
        {"unchanged tick", [](HWND w) { SendMessageA(w, WM_TIMER, 1, 0); }},
        {"sent text, new width + paint",
         [&](HWND w) { sendText(w, ++flip % 2 ? "Now playing: a short one" : "Now playing: a much, much longer title"); }},
        {"sent text, same width + paint",
         [&](HWND w) { sendText(w, ++flip % 2 ? "Now playing: track A" : "Now playing: track B"); }},
        {"toggle Snap Window To Edge",
         [](HWND w) { sendBroadcast(w, "@VistrelInternal SnapWindowToEdge"); }},
        {"toggle Always On Top", [](HWND w) { sendBroadcast(w, "@VistrelInternal AlwaysOnTop"); }},
        {"Save Settings + paint", [](HWND w) { sendBroadcast(w, "@VistrelInternal SaveSettings"); }},
        {"junk command", [](HWND w) { sendBroadcast(w, "@VistrelInternal NoSuchCommand"); }},
        {"another plug-in's broadcast", [](HWND w) { sendBroadcast(w, "@OtherPlugin Refresh"); }},
        {"@DKHidePlugins, @DKShowPlugins + paint",
         [](HWND w) {
             sendBroadcast(w, "@DKHidePlugins");
             sendBroadcast(w, "@DKShowPlugins");
         }},
        {"style change (bevel 1 / 3) + paint",
         [&](HWND w) {
             writeFile(stylePath, ++flip % 2 ? wider : std::string(STYLE));
             SendMessageA(w, HM_RECONFIGURE, 0, 0);
             UpdateWindow(w);
         }},
        {"same style again + paint",
         [&](HWND w) {
             SendMessageA(w, HM_RECONFIGURE, 0, 0);
             UpdateWindow(w);
         }},
    };
    std::printf("\nCalls through the plug-in's imports, one step, %s:\n", inSlit ? "in the slit" : "floating");
    ImportCounter counter(module);
    for (const HostStep& s : steps) {
        for (int i = 0; i < 4; ++i) s.step(pluginWindow);
        pump();
        counter.reset();
        s.step(pluginWindow);
        unsigned long long total = 0;
        std::string list;
        for (const auto& called : counter.counts()) {
            total += called.second;
            list += " " + called.first.substr(called.first.find('!') + 1) + "×" + std::to_string(called.second);
        }
        std::printf("  %-40s %3llu:%s\n", s.what, total, list.c_str());
        pump();
    }
    writeFile(stylePath, STYLE);
    SendMessageA(pluginWindow, HM_RECONFIGURE, 0, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--foreground") == 0) return runForegroundProcess(argv[2]);
    // "--storm" runs the storm row alone, so that two builds can be timed back to back.
    bool stormOnly = argc == 3 && strcmp(argv[2], "--storm") == 0;
    // "--messages" runs the host messages' rows and the storm alone.
    bool messagesOnly = argc == 3 && strcmp(argv[2], "--messages") == 0;
    stormOnly = stormOnly || messagesOnly;
    // "--calls" prints the calls each host message makes through the plug-in's imports.
    bool callsOnly = argc == 3 && strcmp(argv[2], "--calls") == 0;
    if (argc != 2 && !stormOnly && !callsOnly) {
        std::fprintf(stderr, "usage: Duskwell.exe DIST_DIR [--storm | --messages | --calls]   (the directory holding x86/ and x64/)\n");
        return 2;
    }
    std::string dist = argv[1];
    if (!dist.empty() && dist.back() != '\\' && dist.back() != '/') dist += '\\';
    if (sizeof(void*) == 4) return runX86Rows(dist);

    BenchPlugin plugin;
    if (!loadBenchPlugin(dist, "x64",
                         "vistrel.position.x: 100\nvistrel.position.y: 100\nvistrel.autoResize: true\n"
                         "vistrel.alwaysOnTop: true\n",
                         plugin)) {
        return 1;
    }
    HMODULE module = plugin.module;
    BeginPluginFn beginPlugin = plugin.beginPlugin;
    BeginPluginExFn beginPluginEx = plugin.beginPluginEx;
    EndPluginFn endPlugin = plugin.endPlugin;
    ParseItem("Flat Gradient Vertical", floorState.item);
    floorState.settingsPath = plugin.work + "floor.rc";
    watchFloorFolder(plugin.work);
    // The rows run alone, with the slit offered as the host offers it.
    if (callsOnly || stormOnly) {
        beginPluginEx(module, host::slitWindow());
        pump();
        HWND source = createWindow("VistrelBenchTitle", titleSourceProc, "", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 200);
        sourceTitle = FOREGROUND_TITLE;
        makeForeground(source);
        HWND pluginWindow = FindWindowA("Vistrel", nullptr);
        if (callsOnly) {
            callCountRows(module, pluginWindow, false, plugin.work + "bench.style");
            sendBroadcast(pluginWindow, "@VistrelInternal ToggleSlit");
            callCountRows(module, pluginWindow, true, plugin.work + "bench.style");
        } else {
            floorState.window = createWindow("VistrelBenchFloor", floorProc, "", WS_EX_TOOLWINDOW, WS_POPUP, 100, 16);
            floorState.resize = true;
            ParseItem("Flat Gradient Vertical", floorState.item);
            if (messagesOnly) hostMessageRows(plugin.work, pluginWindow);
            hostMessageStormRow(module, plugin.work, pluginWindow, source);
            DestroyWindow(floorState.window);
        }
        endPlugin();
        DestroyWindow(source);
        pump();
        stopWatchingFloorFolder();
        unloadBenchPlugin(plugin);
        return 0;
    }

    std::printf("Vistrel benchmark: 64-bit plug-in under Wine; each figure the median of %d runs,\n", RUNS);
    std::printf("plug-in and floor timed alternately in the same process, both reached through SendMessage.\n\n");
    std::printf("%-52s %12s %12s %7s   %s\n", "", "plug-in", "floor", "ratio", "target");

    // Memory over begin/end cycles, counted from the first. The stand-in host's call records are
    // emptied after every cycle, so that their vector keeps one cycle's room and only what the
    // cycles leave is counted. The floor makes, shows, paints and destroys a bare window of its
    // own class as often.
    auto bareCycle = [] {
        HWND w = createWindow("VistrelBenchCycle", floorProc, "", WS_EX_TOOLWINDOW, WS_POPUP, 100, 16);
        ShowWindow(w, SW_SHOW);
        UpdateWindow(w);
        pump();
        DestroyWindow(w);
        UnregisterClassA("VistrelBenchCycle", GetModuleHandleA(nullptr));
        pump();
    };
    auto pluginCycle = [&] {
        beginPlugin(module);
        pump();
        endPlugin();
        pump();
    };
    auto growth = [](const std::function<void()>& cycle, SIZE_T& afterOne, SIZE_T& afterThousand) {
        cycle();
        host::clearCalls();
        afterOne = privateBytes();
        for (int i = 1; i < 1000; ++i) {
            cycle();
            host::clearCalls();
        }
        host::clearCalls();
        afterThousand = privateBytes();
    };
    SIZE_T bareOne, bareThousand, pluginOne, pluginThousand;
    growth(bareCycle, bareOne, bareThousand);
    growth(pluginCycle, pluginOne, pluginThousand);

    // Ticks: the plug-in window and the floor window get the same WM_TIMER through SendMessage.
    beginPlugin(module);
    pump();
    HWND pluginWindow = FindWindowA("Vistrel", nullptr);
    floorState.window = createWindow("VistrelBenchFloor", floorProc, "", WS_EX_TOOLWINDOW, WS_POPUP, 100, 16);
    ShowWindow(floorState.window, SW_SHOWNOACTIVATE);
    auto pluginTick = [&] { SendMessageA(pluginWindow, WM_TIMER, 1, 0); };
    auto floorTickStep = [&] { SendMessageA(floorState.window, WM_TIMER, 1, 0); };

    unchangedTickInAnotherProcess("Unchanged tick, foreground in another process", 2000, pluginTick, floorTickStep);

    HWND source = createWindow("VistrelBenchTitle", titleSourceProc, "", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 200);
    sourceTitle = FOREGROUND_TITLE;
    makeForeground(source);
    pluginTick();
    floorTickStep();
    pump();
    unchangedTickRows("Unchanged tick, foreground on the host's thread", 2000, pluginTick, floorTickStep);
    // Following the window in front on the label's monitor: the monitors are asked when the foreground
    // changes and once a second, so the tick stays the floor's title read and compare.
    readPluginSettings(plugin.work + "vistrel.rc", pluginWindow, "vistrel.follow: monitor\n");
    makeForeground(source);
    pluginTick();
    floorTickStep();
    pump();
    unchangedTickRows("Unchanged tick, follow: monitor", 2000, pluginTick, floorTickStep);
    readPluginSettings(plugin.work + "vistrel.rc", pluginWindow, "");

    // Changed ticks: the title alternates every tick and the paint follows at once. Titles of one
    // length keep the auto-sized width; titles of two lengths resize the window on every tick.
    auto changedTicks = [&](const char* what, const std::string& a, const std::string& b, const char* target) {
        floorState.resize = true;
        int flip = 0;
        auto pluginStep = [&] {
            sourceTitle = ++flip % 2 ? a : b;
            pluginTick();
            UpdateWindow(pluginWindow);
        };
        auto floorStep = [&] {
            sourceTitle = ++flip % 2 ? a : b;
            floorTickStep();
            UpdateWindow(floorState.window);
        };
        for (int i = 0; i < 4; ++i) {
            pluginStep();
            floorStep();
        }
        printComparison(what, compare(200, pluginStep, floorStep), target);
    };
    changedTicks("Changed tick + paint, auto-resize, same width", "Quarterly report - draft A.docx",
                 "Quarterly report - draft B.docx", "<= 1.15");
    changedTicks("Changed tick + paint, auto-resize, new width *", "Quarterly report - draft A.docx",
                 "Quarterly report - final version B.docx", "<= 1.15");
    newWidthAgainstSameWidthRow(pluginWindow, pluginTick);

    cutTitleRow(plugin.work + "vistrel.rc", pluginWindow);
    rulesRows(plugin.work + "vistrel.rc", pluginWindow, source, pluginTick, floorTickStep);
    worstMatchRows(source);

    // Fit text: the floor measures each new title in the label's font for its width.
    std::printf("\n");
    readPluginSettings(plugin.work + "vistrel.rc", pluginWindow, "vistrel.fitText: true\n");
    floorState.fitText = true;
    changedTicks("Changed tick + paint, fit text, new width *", "Quarterly report - draft A.docx",
                 "Quarterly report - final version B.docx", "<= 1.15");
    // The program's icon as well: the title's window has one of its own.
    HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
    SendMessageA(source, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    sourceTitle = FOREGROUND_TITLE;
    readPluginSettings(plugin.work + "vistrel.rc", pluginWindow, "vistrel.showIcon: true\nvistrel.fitText: true\n");
    floorTickStep();
    pump();
    unchangedTickRows("Unchanged tick, icon and fit text on", 2000, pluginTick, floorTickStep);
    iconPaintRow(pluginWindow, icon);
    SendMessageA(source, WM_SETICON, ICON_SMALL, 0);
    floorState.fitText = false;
    readPluginSettings(plugin.work + "vistrel.rc", pluginWindow, "");

    EventBench events = {module, beginPlugin, endPlugin, source, FloorHooks(), true};
    eventFloorWindow = createWindow("VistrelBenchEventFloor", eventFloorProc, "", WS_EX_TOOLWINDOW, WS_POPUP, 100, 16);
    ShowWindow(eventFloorWindow, SW_SHOWNOACTIVATE);
    HWND other = createWindow("VistrelBenchOther", DefWindowProcA, "Another window", 0, WS_OVERLAPPEDWINDOW, 320, 200);
    std::printf("\n");
    eventLatencyRows(events, "Title change event to paint, median *", "Title change event to paint, 99th percentile *");
    // Fit text on: the plug-in reads its file at every start of its blocks.
    readPluginSettings(plugin.work + "vistrel.rc", FindWindowA("Vistrel", nullptr), "vistrel.fitText: true\n");
    floorState.fitText = true;
    eventLatencyRows(events, "  the same with fit text, median *", "  the same with fit text, 99th percentile *");
    floorState.fitText = false;
    readPluginSettings(plugin.work + "vistrel.rc", FindWindowA("Vistrel", nullptr), "");
    ignoredEventRow(events, other);
    DestroyWindow(other);
    DestroyWindow(eventFloorWindow);
    pluginWindow = FindWindowA("Vistrel", nullptr);
    std::printf("\n");
    saveToWindowRow(plugin.work + "vistrel.rc", pluginWindow);
    // The host's messages, with the slit offered as the host offers it.
    endPlugin();
    pump();
    beginPluginEx(module, host::slitWindow());
    pump();
    pluginWindow = FindWindowA("Vistrel", nullptr);
    std::printf("\n");
    hostMessageRows(plugin.work, pluginWindow);
    hostMessageStormRow(module, plugin.work, pluginWindow, source);
    endPlugin();
    pump();
    DestroyWindow(source);
    DestroyWindow(floorState.window);
    pump();

    // Start and stop.
    std::vector<double> starts, stops;
    for (int run = 0; run < RUNS; ++run) {
        double start = seconds();
        beginPlugin(module);
        UpdateWindow(FindWindowA("Vistrel", nullptr));
        starts.push_back((seconds() - start) * 1e6);
        pump();
        start = seconds();
        endPlugin();
        stops.push_back((seconds() - start) * 1e6);
        pump();
    }
    std::printf("\n%-52s %9.0f us\n", "beginPlugin to first paint", median(starts));
    std::printf("%-52s %9.0f us\n", "endPlugin", median(stops));
    std::printf("%-52s %9.0f KiB %9.0f KiB\n", "Private bytes after 1 begin/end cycle", pluginOne / 1024.0,
                bareOne / 1024.0);
    std::printf("%-52s %9.0f KiB %9.0f KiB\n", "Private bytes after 1,000 begin/end cycles", pluginThousand / 1024.0,
                bareThousand / 1024.0);
    std::printf("%-52s %+9.0f KiB %+9.0f KiB\n", "  growth over the last 999 cycles",
                (static_cast<double>(pluginThousand) - static_cast<double>(pluginOne)) / 1024.0,
                (static_cast<double>(bareThousand) - static_cast<double>(bareOne)) / 1024.0);
    std::printf("\n");
    const struct {
        const char* name;
        const char* path;
        bool limited;
    } libraries[] = {
        {"x86 Vistrel.dll (shared C runtime)", "x86\\Vistrel.dll", true},
        {"x86 standalone Vistrel.dll", "x86\\standalone\\Vistrel.dll", true},
        {"x64 Vistrel.dll (test build)", "x64\\Vistrel.dll", false},
    };
    for (const auto& library : libraries) {
        long long size = fileSize(dist + library.path);
        if (size < 0) {
            std::printf("%-52s missing\n", library.name);
        } else {
            std::printf("%-52s %9lld bytes  %s\n", library.name, size, library.limited ? "<= 16384" : "");
        }
    }
    std::printf("\n* Both sides resize their window, which the host snaps as it must for the plug-in's; neither\n"
                "  writes a settings file for a resize.\n");

    stopWatchingFloorFolder();
    DeleteFileA(floorState.settingsPath.c_str());
    unloadBenchPlugin(plugin);
    return 0;
}
