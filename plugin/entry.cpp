// Exported entry points, construction, start-up and teardown of the instance, and the window
// procedure that dispatches every message to its handler.
#include <new>

#include <stdlib.h>
#include <string.h>

#include "instance.h"
#include "system.h"
#include "text.h"
#include "version.h"

PluginInstance* theInstance = NULL;
static unsigned endCount = 0;

unsigned pluginEnds()
{
    return endCount;
}

const UINT registeredMessages[] = {HM_RECONFIGURE, HM_BROADCAST, HM_SETLABEL, 0};

// Sent by systems with per-monitor DPI (Windows 8.1 and later) to hosts aware of it.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

static const char CLASS_NAME[] = "Vistrel";

// Events and icon answers come through the system to these; should one come after the instance has
// gone, it has nobody to tell.
static void CALLBACK windowEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD,
                                     DWORD)
{
    PluginInstance* instance = theInstance;
    if (instance != NULL) instance->onWindowEvent(hook, event, window, object, child);
}

static void iconAnswerSink(HWND window, ULONG_PTR request, HICON answer)
{
    PluginInstance* instance = theInstance;
    if (instance != NULL) instance->onIconAnswer(window, request, answer);
}

PluginInstance::PluginInstance(HINSTANCE module, HWND slit)
    : hInstance(module), hostWnd(GetDKWnd()), ntFamily(false), values(), fitAtNextTick(false), tearingDown(false),
      changing(NO_CHANGE), dragMoving(false), registered(false), lastLook(0),
      mainMenu(NULL), windowMenu(NULL), settingsMenu(NULL), settingsFile()
{
    OSVERSIONINFOA version;
    ntFamily = systemVersion(version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    frame.setLayeredSupported(ntFamily && version.dwMajorVersion > 4);
    frame.setSlit(slit);
    settingsFile.setNtFamily(ntFamily);
    rules.setNtFamily(ntFamily);
    label.setNtFamily(ntFamily);
    tip.setNtFamily(ntFamily);
    setLabel("statsinit");

    // What a settings file created now records for the values nothing has set yet:
    // the default style's natural size and the interval a sent text stays.
    values.width = MIN_WIDTH;
    values.height = 16;
    values.timerInterval = 5;

    locateSettings();
    // A file that cannot be read at start leaves nothing to keep: every key its default.
    if (!readSettings()) settingsFile.readDefaults(values);
    readStyle();
    // A saved position is judged by the size the window is made with.
    WindowFrame::keepOnAMonitor(values.x, values.y, layout.leastWidth(), layout.naturalHeight(values.showIcon));
}

void PluginInstance::release()
{
    if (frame.window() != NULL) KillTimer(frame.window(), UPDATE_TIMER);
    layout.freeStyle();
    freeMenu();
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

    // Made at its natural height: the first paint shows the whole text, whatever auto-resize says.
    values.width = layout.leastWidth();
    values.height = layout.naturalHeight(values.showIcon);
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, CLASS_NAME, NULL, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                  values.x, values.y, values.width, values.height, NULL, NULL, hInstance, NULL);
    frame.attach(window);
    if (window == NULL) {
        showStartError(NULL, "Error creating window", VISTREL_TITLE);
        UnregisterClassA(CLASS_NAME, hInstance);
        return false;
    }
    actions.attach(window);
    followWindowDpi();

    // The slit, translucency, topmost, and shown without activation: the user's window keeps the
    // keyboard focus, and the first tick reads its title. The slit is joined before the host hears
    // of the window, as ever: a host may lay out its slit, or route messages, by what it knows then.
    applyFrame();
    SendMessageA(hostWnd, HM_REGISTER, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(registeredMessages));
    registered = true;
    MakeSticky(window);
    lastLook = GetTickCount();
    InvalidateRect(window, NULL, TRUE);

    fitAtNextTick = true;
    label.startCountdown(0);
    if (SetTimer(window, UPDATE_TIMER, UPDATE_PERIOD_MS, NULL) == 0) {
        showStartError(NULL, "Error creating update timer", "Vistrel");
        Log("Could not create Vistrel update timer", NULL);
        // Nothing of the window may outlive the instance: not its slit place either.
        frame.leaveSlitForGood();
        shutDown();
        return false;
    }

    setIconAnswerSink(iconAnswerSink);
    label.setHooks(windowEventProc);
    settingsFile.watch();
    return true;
}

void PluginInstance::shutDown()
{
    tearingDown = true;
    // What the file still lacks (a place of a drag cut short, the slit's, a new scale's, a toggle or a
    // write that failed) is saved; an edit not yet read is left as it is.
    if (settingsFile.lacks(values)) writeSettings();
    settingsFile.stopWatching();
    label.removeHooks();
    tip.destroy();
    HWND window = frame.window();
    if (registered) {
        SendMessageA(hostWnd, HM_UNREGISTER, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(registeredMessages));
        registered = false;
    }
    if (window != NULL) {
        DestroyWindow(window);
        UnregisterClassA(CLASS_NAME, hInstance);
    }
}

// Releases what the instance owns beyond its window, then the instance itself.
static void freeInstance()
{
    PluginInstance* instance = theInstance;
    instance->release();
    theInstance = NULL;
    instance->~PluginInstance();
    free(instance);
}

static int begin(HINSTANCE module, HWND slit)
{
    void* memory = calloc(1, sizeof(PluginInstance));
    if (memory == NULL) return 1;
    theInstance = new (memory) PluginInstance(module, slit);

    if (!theInstance->startUp()) {
        freeInstance();
        return 1;
    }
    return 0;
}

// One instance per loaded library: a second begin would orphan the first, and the running
// instance's slit state is its own.
extern "C" int beginPlugin(HINSTANCE module)
{
    if (theInstance != NULL) return 1;
    return begin(module, NULL);
}

extern "C" int beginPluginEx(HINSTANCE module, HWND slit)
{
    if (theInstance != NULL) return 1;
    return begin(module, slit);
}

extern "C" void endPlugin(void)
{
    if (theInstance == NULL) return;
    setIconAnswerSink(NULL);
    keepLibraryForIconAnswers(theInstance->module());
    theInstance->shutDown();
    freeInstance();
    ++endCount;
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

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PluginInstance* instance = theInstance;
    if (instance == NULL) return DefWindowProcA(window, message, wParam, lParam);
    // Messages sent while CreateWindowEx runs come before its result is stored.
    if (instance->window() == NULL) instance->setWindow(window);
    // The tooltip learns of the pointer only from here.
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) instance->relayToTip(message, wParam, lParam);

    switch (message) {
    case WM_PAINT:            return instance->onPaint();
    case WM_CLOSE:            return 0;
    case WM_WINDOWPOSCHANGING: return instance->onPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_WINDOWPOSCHANGED: return instance->onPosChanged(reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_NCHITTEST:        return instance->onHitTest();
    case WM_ENTERSIZEMOVE:    return instance->onEnterSizeMove();
    case WM_EXITSIZEMOVE:     return instance->onExitSizeMove();
    case WM_MOUSEACTIVATE:    return MA_NOACTIVATE;
    case WM_NCLBUTTONDOWN:    return instance->onNonClientLeftButtonDown(wParam, lParam);
    case WM_TIMER:            return instance->onTimer(wParam);
    case WM_LBUTTONDOWN:      return instance->onLeftButtonDown(wParam, lParam);
    case WM_LBUTTONUP:        return instance->onLeftButtonUp(wParam, lParam);
    case WM_MBUTTONDOWN:      return instance->onMiddleButtonDown();
    case WM_MBUTTONUP:        return instance->onMiddleButtonUp(wParam, lParam);
    case WM_MOUSEWHEEL:       return instance->onWheel(wParam);
    case WM_MOUSELEAVE:       return instance->onMouseLeave();
    case WM_RBUTTONDOWN:      return 0;
    case WM_RBUTTONUP:        return instance->onRightButtonUp();
    case WM_DPICHANGED:       return instance->onDpiChanged(wParam, reinterpret_cast<const RECT*>(lParam));
    case HM_RECONFIGURE:      return instance->onReconfigure();
    case HM_SETLABEL:         return instance->onSetLabel(reinterpret_cast<const char*>(lParam));
    case HM_BROADCAST:        return instance->onBroadcast(reinterpret_cast<const char*>(lParam));
    default:                  return DefWindowProcA(window, message, wParam, lParam);
    }
}
