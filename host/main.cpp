// Duskwell.exe: loads the plug-ins named on its command line into the stand-in host, each as a
// plug-in of its own, and runs them until the host is closed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "demo.h"
#include "fake_monitors.h"
#include "host.h"
#include "iat_patch.h"

namespace {

// Each plug-in must export endPlugin. With --slit it also needs beginSlitPlugin, which is handed
// the slit window; otherwise it needs beginPlugin. A begin function returning anything but 0
// counts as a failed start.
typedef int (*BeginPlugin)(HINSTANCE);
typedef int (*BeginSlitPlugin)(HINSTANCE, HWND);
typedef void (*EndPlugin)();

// Identifiers of the two timers set on the main window. Each timer's callback kills it on its
// first tick, so both fire only once.
const UINT_PTR QUIT_TIMER = 0x5101;
const UINT_PTR WINDOW_FILE_TIMER = 0x5102;
const char DEFAULT_STYLE[] = "dusk";

struct Options {
    bool slit = false;
    bool dpiAware = false;
    std::string style;
    std::string demoDir;
    std::string windowFile;
    int quitAfterSeconds = 0;
    int monitors = 1;
    std::string label;   // sent to the plug-ins once they have started
    std::vector<std::string> plugins;
};
// A global because onWindowFileTimer gets no context of its own; run() sets it before it sets that
// timer.
std::string windowFile;

const char USAGE[] =
    "usage: Duskwell.exe [--slit] [--dpi-aware] [--style FILE] [--demo OUTDIR] [--label TEXT]\n"
    "                    [--quit-after SECONDS] [--window-file FILE] [--monitors N] PLUGIN.dll [PLUGIN.dll...]\n"
    "  --dpi-aware  run as a host that draws at the screen's scale, not one the system scales\n"
    "  --monitors N tell the plug-ins the screen is N monitors side by side (a virtual display has one)\n";

// Anything not starting with "--" is a plug-in path. A value option given as the last argument has
// hasValue false, so it drops to the final else and fails. atoi turns "--monitors x" into 0, which
// the check below rejects. A --quit-after of 0 or less sets no timer.
bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--slit") options.slit = true;
        else if (arg == "--dpi-aware") options.dpiAware = true;
        else if (arg == "--style" && hasValue) options.style = argv[++i];
        else if (arg == "--demo" && hasValue) options.demoDir = argv[++i];
        else if (arg == "--window-file" && hasValue) options.windowFile = argv[++i];
        else if (arg == "--label" && hasValue) options.label = argv[++i];
        else if (arg == "--quit-after" && hasValue) options.quitAfterSeconds = std::atoi(argv[++i]);
        else if (arg == "--monitors" && hasValue) options.monitors = std::atoi(argv[++i]);
        else if (arg.compare(0, 2, "--") != 0) options.plugins.push_back(arg);
        else return false;
    }
    return !options.plugins.empty() && options.monitors >= 1;
}

// FormatMessage ends its text with a line break, which is trimmed here. When the system has no
// text for the code, the result is just "error N".
std::string describeError(DWORD code)
{
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

void CALLBACK onQuitTimer(HWND window, UINT, UINT_PTR id, DWORD)
{
    KillTimer(window, id);
    // EndMenu comes before PostQuitMessage, so the quit is not held up by an open popup menu.
    EndMenu();  // a popup menu open now would otherwise hold the loop
    PostQuitMessage(0);
}

void CALLBACK onWindowFileTimer(HWND window, UINT, UINT_PTR id, DWORD)
{
    KillTimer(window, id);
    // The file is written once, a second after the loop starts, so the plug-in windows exist by
    // then.
    if (!demo::writeWindowRect(windowFile)) std::fprintf(stderr, "Duskwell: no plug-in window to describe\n");
}

template <typename Function>
Function entryPoint(HMODULE module, const char* name)
{
    // Through void*: FARPROC has no parameters, so a direct cast draws a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads the plug-in from its full path, so DLLs beside it are found too.
HMODULE loadPlugin(const std::string& path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // GetFullPathNameA returns the size it would need when the buffer is too small, so a result of
    // MAX_PATH or more means no usable full path. In that case the plain load is used instead.
    if (length == 0 || length >= MAX_PATH) return LoadLibraryA(path.c_str());
    return LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// In every path the monitors patch is reset before its module is freed. It was made for that
// module.
struct Plugin {
    HMODULE module;
    EndPlugin end;
    std::unique_ptr<LookupPatch> monitors;   // its look-ups of the monitor functions, where laid out
};

// The screen as that many monitors side by side, the first the primary.
void splitScreen(int monitors)
{
    // Integer division keeps neighbouring monitors edge to edge. For example, 1920 pixels split 3
    // ways gives 0-640, 640-1280 and 1280-1920. run() calls this only for more than one monitor,
    // so with one monitor fakeMonitors stays empty and no patch is made.
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    fakeMonitors.clear();
    for (int i = 0; i < monitors; ++i) fakeMonitors.push_back({width * i / monitors, 0, width * (i + 1) / monitors, height});
}

// Loads and starts one plug-in, its monitors laid out where fakeMonitors holds any; false, with
// nothing of it left, where that fails.
bool startPlugin(const std::string& path, bool slit, Plugin& plugin)
{
    HMODULE module = loadPlugin(path);
    if (!module) {
        std::fprintf(stderr, "Duskwell: cannot load %s: %s\n", path.c_str(), describeError(GetLastError()).c_str());
        return false;
    }
    auto begin = entryPoint<BeginPlugin>(module, "beginPlugin");
    auto beginSlit = entryPoint<BeginSlitPlugin>(module, "beginSlitPlugin");
    auto end = entryPoint<EndPlugin>(module, "endPlugin");
    // The checks run in a fixed order: endPlugin first, then the begin function the mode needs. A
    // slit-mode plug-in with only beginSlitPlugin passes, and so does a normal plug-in without it.
    const char* missing = !end ? "endPlugin" : slit && !beginSlit ? "beginSlitPlugin" : !begin ? "beginPlugin" : nullptr;
    if (missing) {
        std::fprintf(stderr, "Duskwell: %s does not export %s\n", path.c_str(), missing);
        FreeLibrary(module);
        return false;
    }
    std::unique_ptr<LookupPatch> monitors;
    // The patch is made before the begin call, so the look-ups the plug-in makes while starting
    // already see the split screen. Both the A and W forms of GetMonitorInfo go to the one fake.
    if (!fakeMonitors.empty()) {
        monitors.reset(new LookupPatch(module, {{"MonitorFromRect", reinterpret_cast<void*>(fakeMonitorFromRect)},
                                                {"MonitorFromPoint", reinterpret_cast<void*>(fakeMonitorFromPoint)},
                                                {"GetMonitorInfoA", reinterpret_cast<void*>(fakeGetMonitorInfo)},
                                                {"GetMonitorInfoW", reinterpret_cast<void*>(fakeGetMonitorInfo)}}));
    }
    int started = slit ? beginSlit(module, host::slitWindow()) : begin(module);
    if (started != 0) {
        std::fprintf(stderr, "Duskwell: %s failed to start (returned %d)\n", path.c_str(), started);
        // A failed start gets no endPlugin call. Only the patch and the module are released.
        monitors.reset();
        FreeLibrary(module);
        return false;
    }
    plugin.module = module;
    plugin.end = end;
    plugin.monitors = std::move(monitors);
    return true;
}

// Ends and frees the plug-ins, the last started first.
void endPlugins(std::vector<Plugin>& plugins)
{
    // i-- > 0 walks backwards and stops cleanly on an empty vector, where an unsigned i >= 0 test
    // would never end.
    for (size_t i = plugins.size(); i-- > 0;) {
        plugins[i].end();
        plugins[i].monitors.reset();
        FreeLibrary(plugins[i].module);
    }
    plugins.clear();
}

int run(const Options& options)
{
    // Set before any plug-in starts, so a plug-in reading the style at start-up sees this one. The
    // default is styles\dusk.style under the host directory.
    host::setStyle(options.style.empty() ? host::directory() + "styles\\" + DEFAULT_STYLE + ".style" : options.style);
    // The demo turns on real menus and shell execution; the tests' defaults only record them.
    host::setInteractiveMenus(true);
    host::setExecuteForReal(true);

    if (options.monitors > 1) splitScreen(options.monitors);
    std::vector<Plugin> plugins;
    for (const std::string& path : options.plugins) {
        Plugin plugin = {};
        // One failed plug-in ends those already started and exits before the message loop.
        if (!startPlugin(path, options.slit, plugin)) {
            endPlugins(plugins);
            return 1;
        }
        plugins.push_back(std::move(plugin));
    }

    // Sent only after every plug-in has started, so that each window registered for the message
    // receives the label.
    if (!options.label.empty()) host::sendSetLabel(options.label.c_str());
    bool ok = true;
    HWND main = host::mainWindow();
    if (!options.demoDir.empty()) {
        bool started = options.monitors > 1 ? demo::startMonitors(options.demoDir) : demo::start(options.demoDir);
        if (!started) {
            std::fprintf(stderr, "Duskwell: cannot start the demo\n");
            ok = false;
            // A failed demo start posts a quit, so the loop below ends at once. The plug-ins are
            // still ended, and the exit status becomes 1.
            PostQuitMessage(0);
        }
    }
    if (options.quitAfterSeconds > 0) SetTimer(main, QUIT_TIMER, options.quitAfterSeconds * 1000u, onQuitTimer);
    if (!options.windowFile.empty()) {
        windowFile = options.windowFile;
        SetTimer(main, WINDOW_FILE_TIMER, 1000, onWindowFileTimer);
    }

    MSG message;
    // GetMessageA returns -1 on error, so the > 0 test ends the loop on error as well as on
    // WM_QUIT.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }

    endPlugins(plugins);
    // demo::finish runs after the plug-ins have ended, and its failure also turns the status to 1.
    if (!options.demoDir.empty() && !demo::finish()) ok = false;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // The full-screen sample is checked before option parsing and runs without the host windows.
    if (demo::isFullScreenSample(argc, argv)) return demo::runFullScreenSample(argv[2]);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Before any window: the awareness is the process's, settled before it draws.
    if (options.dpiAware && !host::declareDpiAware()) std::fprintf(stderr, "Duskwell: the system refused DPI awareness\n");
    // Runs after the DPI declaration, since the host windows must be created with the awareness
    // already settled.
    if (!host::start()) {
        std::fprintf(stderr, "Duskwell: cannot create the host windows: %s\n", describeError(GetLastError()).c_str());
        return 1;
    }
    int status = run(options);
    // host::stop comes after run() has ended and freed every plug-in, so no plug-in outlives the
    // host windows.
    host::stop();
    return status;
}
