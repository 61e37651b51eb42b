// The host's windows and state: the main window taking registrations, the slit, the records.
#include "host.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>

#include "menus.h"
#include "record.h"

namespace host {
namespace {

const char MAIN_CLASS[] = "DuskwellHost";
const char SLIT_CLASS[] = "DuskwellSlit";
// A registration list longer than this is taken as garbage and cut.
const int MAX_REGISTERED = 64;

// Holds the host's state. registered maps a message id to its windows in registration order, each
// window listed once per id. slitWindows holds the slit's windows from top to bottom. calls holds
// every recorded export call and slit message. directory, style, logFile and executeForReal
// survive stop().
struct State {
    HWND main = nullptr;
    HWND slit = nullptr;
    std::map<UINT, std::vector<HWND>> registered;
    std::vector<HWND> slitWindows;
    std::set<HWND> sticky;
    std::vector<Call> calls;
    std::vector<std::string> logLines;
    std::string logFile;
    std::string directory;
    std::string style;
    bool executeForReal = false;
};

State& state()
{
    // Built on first use and shared by every function in this file.
    static State s;
    return s;
}

void sendToRegistered(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A copy: a handler may unregister while we send.
    std::vector<HWND> targets = registeredFor(message);
    // SendMessageA is synchronous, so each target handles the message before the next one gets it,
    // in registration order.
    for (HWND target : targets) SendMessageA(target, message, wParam, lParam);
}

LRESULT onRegister(HWND window, const UINT* messages)
{
    // messages is a zero-terminated array of message ids, read for at most MAX_REGISTERED entries.
    // {HM_SETLABEL, HM_BROADCAST, 0} adds the window to two lists.
    for (int i = 0; messages && i < MAX_REGISTERED && messages[i]; ++i) {
        std::vector<HWND>& windows = state().registered[messages[i]];
        bool known = false;
        for (HWND w : windows) known = known || w == window;
        // Registering twice for the same id leaves one entry, so the window still gets one message
        // per send.
        if (!known) windows.push_back(window);
    }
    return 0;
}

LRESULT onUnregister(HWND window, const UINT* messages)
{
    for (int i = 0; messages && i < MAX_REGISTERED && messages[i]; ++i) {
        auto found = state().registered.find(messages[i]);
        if (found == state().registered.end()) continue;
        std::vector<HWND>& windows = found->second;
        // Walks backwards so that an erase never skips the next element. A list that empties stays
        // in the map as an empty vector.
        for (size_t j = windows.size(); j-- > 0;) {
            if (windows[j] == window) windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    return 0;
}

LRESULT CALLBACK mainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // wParam is the registering window and lParam its id array.
    case HM_REGISTER: return onRegister(reinterpret_cast<HWND>(wParam), reinterpret_cast<const UINT*>(lParam));
    case HM_UNREGISTER: return onUnregister(reinterpret_cast<HWND>(wParam), reinterpret_cast<const UINT*>(lParam));
    // Closing the main window ends the host's message loop.
    case WM_CLOSE: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Forgets destroyed windows, then stacks the rest in one column. The column is centred on the
// widest window, sits SLIT_MARGIN from the screen's right edge and starts a quarter of the way
// down. With padding P, windows of 100x40 and 60x20 give a slit of 100+2P by 40+20+3P, and the
// narrower window is indented 20 pixels.
void layOutSlit()
{
    State& s = state();
    std::vector<HWND> windows;
    for (HWND w : s.slitWindows) {
        if (IsWindow(w)) windows.push_back(w);
    }
    s.slitWindows = windows;

    std::vector<SIZE> sizes;
    int innerWidth = 0, height = SLIT_PADDING;
    for (HWND w : windows) {
        RECT r = {};
        GetWindowRect(w, &r);
        SIZE size = {r.right - r.left, r.bottom - r.top};
        sizes.push_back(size);
        innerWidth = std::max<int>(innerWidth, size.cx);
        height += size.cy + SLIT_PADDING;
    }
    int width = innerWidth + 2 * SLIT_PADDING;
    int left = GetSystemMetrics(SM_CXSCREEN) - SLIT_MARGIN - width;
    int top = GetSystemMetrics(SM_CYSCREEN) / 4;
    // With no windows the height would be only P, so it is raised to 2P.
    SetWindowPos(s.slit, nullptr, left, top, width, std::max(height, 2 * SLIT_PADDING),
                 SWP_NOZORDER | SWP_NOACTIVATE);

    int y = top + SLIT_PADDING;
    for (size_t i = 0; i < windows.size(); ++i) {
        int x = left + SLIT_PADDING + (innerWidth - sizes[i].cx) / 2;
        SetWindowPos(windows[i], nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        y += sizes[i].cy + SLIT_PADDING;
    }
}

void recordSlitMessage(const char* name, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(lParam);
    // Slit requests arrive as messages, not as export calls, so the owning module is read from the
    // window's instance. An invalid window records a null owner.
    HMODULE owner = IsWindow(window) ? reinterpret_cast<HMODULE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)) : nullptr;
    state().calls.push_back(Call{name, {std::to_string(wParam), handleText(window)}, owner});
}

LRESULT onSlitAdd(WPARAM wParam, LPARAM lParam)
{
    // Recorded before validation, so ignored requests still appear among the calls.
    recordSlitMessage("HM_SLITADD", wParam, lParam);
    HWND window = reinterpret_cast<HWND>(lParam);
    if (!IsWindow(window)) return 0;
    for (HWND w : state().slitWindows) {
        // A window added twice keeps its first place.
        if (w == window) return 0;
    }
    state().slitWindows.push_back(window);
    layOutSlit();
    return 0;
}

LRESULT onSlitRemove(WPARAM wParam, LPARAM lParam)
{
    recordSlitMessage("HM_SLITREMOVE", wParam, lParam);
    std::vector<HWND>& windows = state().slitWindows;
    // Removes every copy of the window. Layout runs even when nothing was removed.
    for (size_t i = windows.size(); i-- > 0;) {
        if (windows[i] == reinterpret_cast<HWND>(lParam)) windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(i));
    }
    layOutSlit();
    return 0;
}

LRESULT onSlitUpdate(WPARAM wParam, LPARAM lParam)
{
    recordSlitMessage("HM_SLITUPDATE", wParam, lParam);
    // Only re-lays out the slit, picking up windows that have changed size.
    layOutSlit();
    return 0;
}

LRESULT CALLBACK slitProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case HM_SLITADD: return onSlitAdd(wParam, lParam);
    case HM_SLITREMOVE: return onSlitRemove(wParam, lParam);
    case HM_SLITUPDATE: return onSlitUpdate(wParam, lParam);
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

void unregisterClasses(HINSTANCE module)
{
    UnregisterClassA(SLIT_CLASS, module);
    UnregisterClassA(MAIN_CLASS, module);
}

}  // namespace

bool declareDpiAware()
{
    // Looked up: the host also runs on systems older than either function.
    typedef BOOL(WINAPI * SetContextFn)(HANDLE);
    typedef BOOL(WINAPI * SetAwareFn)(void);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (user32 == nullptr) return false;
    auto setContext = reinterpret_cast<SetContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    // Per monitor, version 2, then version 1 (Windows 10 1607 and 1703 tell them apart).
    for (INT_PTR context : {-4, -3}) {
        // Tries each context in turn and stops at the first one accepted. When the function is
        // missing, every try falls through to the older call.
        if (setContext != nullptr && setContext(reinterpret_cast<HANDLE>(context))) return true;
    }
    auto setAware = reinterpret_cast<SetAwareFn>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
    // The last resort. The result is false when neither function exists or none succeeds.
    return setAware != nullptr && setAware();
}

bool start()
{
    State& s = state();
    // A second start while running changes nothing and reports success.
    if (s.main) return true;
    HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSA mainClass = {};
    mainClass.lpfnWndProc = mainProc;
    mainClass.hInstance = module;
    mainClass.lpszClassName = MAIN_CLASS;
    WNDCLASSA slitClass = {};
    slitClass.lpfnWndProc = slitProc;
    slitClass.hInstance = module;
    slitClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    slitClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    slitClass.lpszClassName = SLIT_CLASS;
    if (!RegisterClassA(&mainClass)) return false;
    if (!RegisterClassA(&slitClass)) {
        unregisterClasses(module);
        return false;
    }
    s.main = CreateWindowExA(0, MAIN_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, nullptr);
    // The slit is made only after the main window exists. Any failure destroys what was made and
    // unregisters both classes, so a later start begins from nothing.
    s.slit = s.main ? CreateWindowExA(WS_EX_TOOLWINDOW, SLIT_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      module, nullptr)
                    : nullptr;
    if (!s.slit) {
        if (s.main) DestroyWindow(s.main);
        s.main = nullptr;
        unregisterClasses(module);
        return false;
    }
    // With no windows yet, the first layout gives a 2P by 2P slit.
    layOutSlit();
    // At the bottom of the z-order, so the windows it holds are never behind it.
    SetWindowPos(s.slit, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return true;
}

void stop()
{
    State& s = state();
    // The slit is destroyed before the main window, and the classes are unregistered only after
    // both windows are gone.
    if (s.slit) DestroyWindow(s.slit);
    if (s.main) DestroyWindow(s.main);
    if (s.main || s.slit) unregisterClasses(GetModuleHandleA(nullptr));
    s.main = s.slit = nullptr;
    s.registered.clear();
    s.slitWindows.clear();
    s.sticky.clear();
    s.calls.clear();
    s.logLines.clear();
    deleteAllMenus();
}

HWND mainWindow()
{
    return state().main;
}

HWND slitWindow()
{
    return state().slit;
}

void setDirectory(const std::string& directory)
{
    state().directory = directory;
    // Adds a backslash unless the path already ends in either separator. An empty directory stays
    // empty, so directory() falls back to the executable's folder.
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') state().directory += '\\';
}

std::string directory()
{
    if (!state().directory.empty()) return state().directory;
    char path[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of 0, or of MAX_PATH (a cut-off path), yields an empty path and so an empty result.
    // "C:\\Dk\\Duskwell.exe" gives "C:\\Dk\\".
    std::string exe(path, length < MAX_PATH ? length : 0);
    size_t slash = exe.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

void setStyle(const std::string& styleFile)
{
    state().style = styleFile;
}

std::string currentStyle()
{
    return state().style;
}

void changeStyle(const std::string& styleFile)
{
    // The style is set before HM_RECONFIGURE goes out, so handlers that ask for currentStyle
    // already see the new file.
    setStyle(styleFile);
    sendToRegistered(HM_RECONFIGURE, 0, 0);
}

void sendSetLabel(const char* text)
{
    // The text pointer travels in lParam. It only needs to live through these synchronous sends.
    sendToRegistered(HM_SETLABEL, 0, reinterpret_cast<LPARAM>(text));
}

void broadcast(const char* text)
{
    sendToRegistered(HM_BROADCAST, 0, reinterpret_cast<LPARAM>(text));
}

std::vector<HWND> registeredFor(UINT message)
{
    auto found = state().registered.find(message);
    // Returns a copy, so callers may iterate while registrations change.
    return found == state().registered.end() ? std::vector<HWND>() : found->second;
}

void record(const void* returnAddress, const char* name, std::vector<std::string> args)
{
    HMODULE caller = nullptr;
    // Finds the module that contains the return address without adding a reference to it. If the
    // lookup fails, the call is still recorded, with a null caller.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(returnAddress), &caller)) {
        caller = nullptr;
    }
    state().calls.push_back(Call{name, std::move(args), caller});
}

std::string textArg(const char* text)
{
    return text ? text : "(null)";
}

std::string boolArg(bool value)
{
    return value ? "true" : "false";
}

std::string handleText(const void* handle)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    std::string digits;
    do {
        // Builds lower-case hex with no leading zeros: 0x1a2b gives "0x1a2b", and null gives
        // "0x0".
        digits.insert(digits.begin(), "0123456789abcdef"[value & 0xF]);
        value >>= 4;
    } while (value);
    return "0x" + digits;
}

std::vector<Call> calls()
{
    return state().calls;
}

std::vector<Call> callsNamed(const std::string& name)
{
    std::vector<Call> named;
    for (const Call& call : state().calls) {
        if (call.name == name) named.push_back(call);
    }
    return named;
}

void clearCalls()
{
    state().calls.clear();
}

std::vector<HWND> slitWindows()
{
    return state().slitWindows;
}

void addSticky(HWND window)
{
    // Forget destroyed windows, so that a plug-in loaded and unloaded again and again costs nothing.
    std::set<HWND>& sticky = state().sticky;
    // Erase returns the next iterator, so removing destroyed windows while walking the set skips
    // nothing.
    for (auto it = sticky.begin(); it != sticky.end();) it = IsWindow(*it) ? std::next(it) : sticky.erase(it);
    sticky.insert(window);
}

bool isSticky(HWND window)
{
    return state().sticky.count(window) > 0;
}

void setExecuteForReal(bool real)
{
    state().executeForReal = real;
}

bool executeForReal()
{
    return state().executeForReal;
}

void appendLog(const char* text, const char* more)
{
    // A null text and its more text are joined with one space. ("DKExecute could not open",
    // "a.txt") gives "DKExecute could not open a.txt".
    std::string line = text ? text : "";
    if (more) line += std::string(" ") + more;
    state().logLines.push_back(line);
    if (state().logFile.empty()) return;
    // The file is opened in append mode for each line, and every line ends in CRLF. If the file
    // cannot be opened, the line is kept in memory only.
    if (FILE* f = std::fopen(state().logFile.c_str(), "ab")) {
        std::fprintf(f, "%s\r\n", line.c_str());
        std::fclose(f);
    }
}

std::vector<std::string> logLines()
{
    return state().logLines;
}

void setLogFile(const std::string& path)
{
    state().logFile = path;
}

}  // namespace host
