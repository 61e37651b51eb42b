// Exported entry points, construction, start-up and teardown of the instance, and the
// window procedure that dispatches every message to its handler.
#include <new>

#include <stdlib.h>
#include <string.h>

#include "instance.h"
#include "system.h"
#include "text.h"
#include "version.h"

PluginInstance* theInstance = NULL;
bool inSlit = false;
HWND slitWnd = NULL;

const UINT registeredMessages[] = {HM_RECONFIGURE, HM_BROADCAST, HM_SETLABEL, 0};

// Sent by systems with per-monitor DPI (Windows 8.1 and later) to hosts aware of it.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

static const char CLASS_NAME[] = "Vistrel";

PluginInstance::PluginInstance(HINSTANCE module)
{
    // Everything starts zeroed (the memory is cleared before construction); these are the
    // values that matter before the settings and the style are read.
    hInstance = module;
    hostWnd = GetDKWnd();

    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    ntFamily = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    layeredSupported = ntFamily && version.dwMajorVersion > 4;

    styleItem = NULL;
    mainMenu = NULL;
    dpi = 96;
    setLabel("statsinit");

    // What a settings file created now records for the values nothing has set yet:
    // the default style's natural size and the interval a sent text stays.
    width = MIN_WIDTH;
    height = 16;
    timerInterval = 5;

    locateSettings();
    readSettings();
    readStyle();
}

void PluginInstance::setLabel(const char* text)
{
    tipStale = true;
    // A sent text gives way to the title at the next poll, which runs the rules again.
    titleRules.readKnown = false;
    measure.stale = true;
    labelWindow = NULL;
    dropIcon();
    if (ntFamily) {
        memset(wideLabel, 0, sizeof wideLabel);
        copyAnsiText(wideLabel, text);
    } else {
        memset(label, 0, sizeof label);
        copyWholeCharacters(label, text);
    }
}

void PluginInstance::repaint()
{
    InvalidateRect(hwnd, NULL, TRUE);
}

void PluginInstance::freeMenu()
{
    if (mainMenu != NULL) {
        DelMenu(mainMenu);
        mainMenu = NULL;
    }
}

void PluginInstance::freeStyleItem()
{
    free(styleItem);
    styleItem = NULL;
}

static void showStartError(HWND owner, const char* text, const char* caption)
{
    MessageBoxA(owner, text, caption, MB_OK | MB_TOPMOST | MB_ICONERROR);
}

bool PluginInstance::startUp()
{
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = hInstance;
    windowClass.lpszClassName = CLASS_NAME;
    if (!RegisterClassA(&windowClass)) {
        showStartError(hostWnd, "Error registering window class", VISTREL_TITLE);
        return false;
    }

    hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, CLASS_NAME, NULL, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                           x, y, width, height, NULL, NULL, hInstance, NULL);
    if (hwnd == NULL) {
        showStartError(NULL, "Error creating window", VISTREL_TITLE);
        UnregisterClassA(CLASS_NAME, hInstance);
        return false;
    }
    followWindowDpi();

    if (inSlit && slitWnd != NULL) {
        SendMessageA(slitWnd, HM_SLITADD, 0, reinterpret_cast<LPARAM>(hwnd));
    } else {
        inSlit = false;
    }

    if (layeredSupported && !inSlit && transparency) setTranslucent(true);

    SendMessageA(hostWnd, HM_REGISTER, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(registeredMessages));
    registered = true;
    MakeSticky(hwnd);

    if (alwaysOnTop) {
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Shown without activation: the user's window keeps the keyboard focus, and the first tick
    // reads its title. Not shown at all while a full-screen window is in front.
    steppedBack = alwaysOnTop && !inSlit && fullScreenInFront(GetForegroundWindow());
    comeBackShown = true;
    lastLook = GetTickCount();
    if (!steppedBack) ShowWindow(hwnd, SW_SHOWNA);
    InvalidateRect(hwnd, NULL, TRUE);

    labelChanged = true;
    countdown = 0;
    if (SetTimer(hwnd, UPDATE_TIMER, UPDATE_PERIOD_MS, NULL) == 0) {
        showStartError(NULL, "Error creating update timer", "Vistrel");
        Log("Could not create Vistrel update timer", NULL);
        // Nothing of the window may outlive the instance: not its slit place either.
        if (inSlit) SendMessageA(slitWnd, HM_SLITREMOVE, 0, reinterpret_cast<LPARAM>(hwnd));
        shutDown();
        return false;
    }

    hidden = false;
    setEventHooks();
    watchSettingsFolder();
    return true;
}

void PluginInstance::shutDown()
{
    tearingDown = true;
    stopWatchingSettings();
    removeEventHooks();
    destroyTip();
    if (registered) {
        SendMessageA(hostWnd, HM_UNREGISTER, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(registeredMessages));
        registered = false;
    }
    if (hwnd != NULL) {
        DestroyWindow(hwnd);
        UnregisterClassA(CLASS_NAME, hInstance);
    }
}

// Releases what the instance owns beyond its window, then the instance itself.
static void freeInstance()
{
    PluginInstance* instance = theInstance;
    if (instance->hwnd != NULL) KillTimer(instance->hwnd, UPDATE_TIMER);
    instance->freeStyleItem();
    instance->freeMenu();
    theInstance = NULL;
    instance->~PluginInstance();
    free(instance);
    inSlit = false;
    slitWnd = NULL;
}

extern "C" int beginPlugin(HINSTANCE module)
{
    // One instance per loaded library: a second begin would orphan the first.
    if (theInstance != NULL) return 1;

    void* memory = calloc(1, sizeof(PluginInstance));
    if (memory == NULL) {
        inSlit = false;
        slitWnd = NULL;
        return 1;
    }
    theInstance = new (memory) PluginInstance(module);

    if (!theInstance->startUp()) {
        freeInstance();
        return 1;
    }
    return 0;
}

extern "C" int beginPluginEx(HINSTANCE module, HWND slit)
{
    // The running instance's slit state is its own.
    if (theInstance != NULL) return 1;
    inSlit = true;
    slitWnd = slit;
    return beginPlugin(module);
}

extern "C" void endPlugin(void)
{
    if (theInstance == NULL) return;
    keepLibraryForIconAnswers(theInstance->hInstance);
    theInstance->shutDown();
    freeInstance();
}

extern "C" const char* pluginInfo(int what)
{
    switch (what) {
    case 1: return VISTREL_NAME;
    case 2: return VISTREL_VERSION;
    case 3: return VISTREL_AUTHORS;
    case 4: return "2004-01-17";
    case 5: return "https://vistrel.example.org/";
    case 6: return "developers@vistrel.example.org";
    case 7: return commandList();
    default: return VISTREL_TITLE;
    }
}

typedef BOOL(WINAPI* SetLayeredWindowAttributesFn)(HWND, COLORREF, BYTE, DWORD);

bool setWindowAlpha(HWND window, int alpha)
{
    SetLayeredWindowAttributesFn setLayeredWindowAttributes =
        systemFunctionAs<SetLayeredWindowAttributesFn>(SET_LAYERED_WINDOW_ATTRIBUTES);
    if (setLayeredWindowAttributes == NULL) return true;
    return setLayeredWindowAttributes(window, 0, static_cast<BYTE>(alpha & 0xFF), LWA_ALPHA) != FALSE;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PluginInstance* instance = theInstance;
    if (instance == NULL) return DefWindowProcA(window, message, wParam, lParam);
    // Messages sent while CreateWindowEx runs come before its result is stored.
    if (instance->hwnd == NULL) instance->hwnd = window;
    // The tooltip learns of the pointer only from here.
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) instance->relayToTip(message, wParam, lParam);

    switch (message) {
    case WM_PAINT:            return instance->onPaint();
    case WM_CLOSE:            return 0;
    case WM_WINDOWPOSCHANGING: return instance->onPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_WINDOWPOSCHANGED: return instance->onPosChanged(reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_NCHITTEST:        return instance->onHitTest();
    case WM_MOUSEACTIVATE:    return instance->onMouseActivate();
    case WM_NCLBUTTONDOWN:    return instance->onNonClientLeftButtonDown(wParam, lParam);
    case WM_TIMER:            return instance->onTimer(wParam);
    case WM_LBUTTONDOWN:      return inSlit ? 0 : DefWindowProcA(window, message, wParam, lParam);
    case WM_LBUTTONUP:        return 0;
    case WM_RBUTTONDOWN:      return 0;
    case WM_RBUTTONUP:        return instance->onRightButtonUp();
    case WM_DPICHANGED:       return instance->onDpiChanged(wParam, reinterpret_cast<const RECT*>(lParam));
    case HM_RECONFIGURE:      return instance->onReconfigure();
    case HM_SETLABEL:         return instance->onSetLabel(reinterpret_cast<const char*>(lParam));
    case HM_BROADCAST:        return instance->onBroadcast(reinterpret_cast<const char*>(lParam));
    default:                  return DefWindowProcA(window, message, wParam, lParam);
    }
}
