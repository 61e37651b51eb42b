// Shared test fixture.
#include "plugin_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "files.h"
#include "iat_patch.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>

// The style text that SetUp writes to the host's style file through useStyle before every test.
// Each line is a "key: value" pair, the same shape that settingsValues splits apart.
const char* const DEFAULT_TEST_STYLE =
    "toolbar: Flat Gradient Vertical\n"
    "toolbar.color: #102030\n"
    "toolbar.colorTo: #405060\n"
    "toolbar.textColor: #F0E0D0\n"
    "borderColor: #000000\n"
    "bevelWidth: 1\n"
    "borderWidth: 1\n"
    "toolbar.font: Tahoma\n";

// Holds every DrawTextA and DrawTextW call the loaded plug-in makes, appended by the patched
// imports. bindPlugin clears it, and the paint helpers compare its size before and after a paint
// to tell whether any text was drawn.
std::vector<DrawTextRecord> drawTextCalls;

// Holds the icon draws gathered by recordDrawIconEx, in call order; nothing in this file clears
// it.
std::vector<IconDraw> iconDraws;

// Stands in for DrawIconEx: records the icon, position and size, then forwards every argument to
// the real call, so the icon is still drawn and the caller gets the real result.
BOOL WINAPI recordDrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH brush,
                             UINT flags)
{
    iconDraws.push_back({icon, x, y, width, height});
    return DrawIconEx(dc, x, y, icon, width, height, step, brush, flags);
}

// Concatenates text the given number of times; a count of zero or less gives an empty string.
std::wstring repeated(const std::wstring& text, int times)
{
    std::wstring out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

bool contains(const std::vector<HWND>& windows, HWND w)
{
    return std::find(windows.begin(), windows.end(), w) != windows.end();
}

int windowWidth(HWND window)
{
    // The zeroed rect makes a failed GetWindowRect give width 0.
    RECT r = {};
    GetWindowRect(window, &r);
    return r.right - r.left;
}

bool isTopmost(HWND window)
{
    return (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool isLayered(HWND window)
{
    return (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

// Returns the constant alpha, 0 to 255, set on a layered window. It returns -1 when the window is
// not layered, the query fails or LWA_ALPHA is not among the flags.
int windowAlpha(HWND window)
{
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    if (!isLayered(window) || !GetLayeredWindowAttributes(window, &key, &alpha, &flags) || !(flags & LWA_ALPHA)) {
        return -1;
    }
    return alpha;
}

// Copies the top-left width by height area of source into a 32-bit DIB section and returns its
// pixels. If the DIB cannot be created, a default Picture with no pixels comes back.
Picture pictureOf(HDC source, int width, int height)
{
    Picture picture;
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so pixels[y * width + x] is row y counted from the
    // top.
    header.bmiHeader.biHeight = -height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (copy == nullptr) return picture;
    HDC copyDC = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(copyDC, copy);
    BitBlt(copyDC, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // Pending GDI work is flushed so the BitBlt has reached the DIB memory before it is read
    // through bits.
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    picture.width = width;
    picture.height = height;
    // Copies width times height values, for example 6 for a 3 by 2 area.
    picture.pixels.assign(p, p + static_cast<size_t>(width) * height);
    // The old bitmap is selected back before deleting, because GDI does not delete a bitmap still
    // selected into a DC.
    SelectObject(copyDC, previous);
    DeleteDC(copyDC);
    DeleteObject(copy);
    return picture;
}

// Converts using the ANSI code page. The buffer starts with one wide character per input byte, and
// the conversion never yields more UTF-16 units than input bytes. The string is then cut to the
// count actually written, so a failed conversion gives an empty string.
std::wstring wideFromAnsi(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    int n = text.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                                   static_cast<int>(wide.size()));
    wide.resize(n);
    return wide;
}

// Asks for the needed size first, then converts into a buffer of exactly that size. With null
// default-character arguments, characters that have no ANSI form become the system's default
// character.
std::string ansiFromWide(const std::wstring& wide)
{
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n, nullptr, nullptr);
    return text;
}

// The rect is copied before the real DrawText runs, so the record keeps the rectangle as passed
// in, even when a flag such as DT_CALCRECT makes DrawText change it.
static void keepRecord(DrawTextRecord drawn, LPRECT rect, UINT format)
{
    drawn.format = format;
    if (rect != nullptr) drawn.rect = *rect;
    drawTextCalls.push_back(drawn);
}

// A negative count means a null-terminated string, as DrawTextA treats it. The wide form is filled
// in as well, so tests can compare either form whichever API the plug-in called.
static int WINAPI recordDrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format)
{
    DrawTextRecord drawn;
    if (text != nullptr) drawn.text = count < 0 ? std::string(text) : std::string(text, count);
    drawn.wide = wideFromAnsi(drawn.text);
    keepRecord(drawn, rect, format);
    return DrawTextA(dc, text, count, rect, format);
}

// Works like recordDrawText for DrawTextW: it marks the record as unicode and derives the ANSI
// form from the wide text.
static int WINAPI recordDrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    DrawTextRecord drawn;
    drawn.unicode = true;
    if (text != nullptr) drawn.wide = count < 0 ? std::wstring(text) : std::wstring(text, count);
    drawn.text = ansiFromWide(drawn.wide);
    keepRecord(drawn, rect, format);
    return DrawTextW(dc, text, count, rect, format);
}

// Whether w is a window of the given process and window class.
static bool isWindowOf(HWND w, DWORD process, const char* className)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    char cls[64] = "";
    GetClassNameA(w, cls, sizeof cls);
    return owner == process && strcmp(cls, className) == 0;
}

// The state that findTip receives through EnumWindows' LPARAM: the window whose tooltip is sought,
// and the tooltip that answers, which stays null until one does.
struct TipSearch {
    HWND tool;
    HWND found;
};

// Identifies the tool by its owner window and uId 1, the identity that both the tooltip search and
// the text query use. cbSize is the version-1 size of the structure.
static TOOLINFOW toolOf(HWND window)
{
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.hwnd = window;
    tool.uId = 1;
    return tool;
}

// Only tooltip-class windows of this process are asked. TTM_GETTOOLINFOW returns nonzero when the
// tooltip knows that tool, and returning FALSE stops EnumWindows at the first match.
static BOOL CALLBACK findTip(HWND w, LPARAM param)
{
    auto* search = reinterpret_cast<TipSearch*>(param);
    if (!isWindowOf(w, GetCurrentProcessId(), TOOLTIPS_CLASSA)) return TRUE;
    TOOLINFOW tool = toolOf(search->tool);
    if (SendMessageW(w, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

// EnumWindows visits top-level windows only. A null window skips the search and gives null.
HWND tipOf(HWND window)
{
    TipSearch search = {window, nullptr};
    if (window != nullptr) EnumWindows(findTip, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Returns "<no tooltip>" when no tooltip knows the window. Otherwise the static 8192-character
// buffer is cleared and handed to TTM_GETTEXTW, whose wParam gives the buffer size in characters.
std::wstring tipText(HWND window)
{
    HWND tip = tipOf(window);
    if (tip == nullptr) return L"<no tooltip>";
    static wchar_t text[8192];
    text[0] = L'\0';
    TOOLINFOW tool = toolOf(window);
    tool.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(&tool));
    return text;
}

// Wine's tooltip hands out at most this many characters of a tool's text.
const size_t TIP_TEXT_HANDED_OUT = 1023;

// Passes when the recorded draw shows label. With FITTING_FORMAT the drawn text must equal label.
// With CUT_FORMAT it must be a proper prefix of label followed by "...", and the window's tooltip
// must hold the whole label. Any other format fails. Failure messages quote at most 60 characters
// of the drawn text.
testing::AssertionResult showsLabel(const DrawTextRecord& drawn, HWND window, const std::wstring& label)
{
    std::string shown = drawn.text.size() > 60 ? drawn.text.substr(0, 60) + "..." : drawn.text;
    if (drawn.format == FITTING_FORMAT) {
        if (drawn.wide == label) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "drawn whole as " << shown;
    }
    if (drawn.format != CUT_FORMAT) return testing::AssertionFailure() << "drawn with flags " << drawn.format;
    const std::wstring dots = L"...";
    // For example, "Hel..." leaves the start "Hel". That passes for the label "Hello" but fails
    // for the label "Hel", because a cut must drop at least one character.
    if (drawn.wide.size() < dots.size() || drawn.wide.compare(drawn.wide.size() - 3, 3, dots) != 0) {
        return testing::AssertionFailure() << "cut without dots: " << shown;
    }
    std::wstring start = drawn.wide.substr(0, drawn.wide.size() - 3);
    if (start.size() >= label.size() || label.compare(0, start.size(), start) != 0) {
        return testing::AssertionFailure() << "cut, but the label does not start with " << shown;
    }
    std::wstring tip = tipText(window);
    // The tooltip counts as whole when it equals label. It also counts when it is exactly
    // TIP_TEXT_HANDED_OUT characters long and starts a longer label, so a 2000-character label
    // passes with a 1023-character tooltip.
    bool whole = tip == label ||
                 (tip.size() == TIP_TEXT_HANDED_OUT && label.size() > tip.size() && label.compare(0, tip.size(), tip) == 0);
    if (!whole) return testing::AssertionFailure() << "cut, and the tooltip holds " << tip.size() << " other characters";
    return testing::AssertionSuccess();
}

// A draw in any format other than CUT_FORMAT is taken at face value. For a cut draw, the tooltip
// text is taken as the label and checked with showsLabel; the result is that full label in ANSI,
// or a marker string when the check fails.
std::string labelShownBy(const DrawTextRecord& drawn, HWND window)
{
    if (drawn.format != CUT_FORMAT) return drawn.text;
    std::wstring whole = tipText(window);
    if (!showsLabel(drawn, window, whole)) return "<cut, and the tooltip holds another text>";
    return ansiFromWide(whole);
}

// Returns the log lines from index from onward that begin with the rule prefix. Passing an earlier
// log size limits the result to lines written since then, and a from past the end gives an empty
// list.
std::vector<std::string> ruleLogLinesSince(size_t from)
{
    std::vector<std::string> lines = host::logLines();
    std::vector<std::string> found;
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find("Vistrel: the rule on line ") == 0) found.push_back(lines[i]);
    }
    return found;
}

const char* testedDll()
{
    // Computed once, on the first call; the static string keeps the returned pointer valid. For
    // example, the path "/tmp/x.dll" becomes "Z:/tmp/x.dll".
    static const std::string path = [] {
        const char* named = getenv("VISTREL_TEST_DLL");
        if (named == nullptr || named[0] == '\0') return std::string(VISTREL_DLL);
        // Wine shows the Unix file system as drive Z:.
        return named[0] == '/' ? std::string("Z:") + named : std::string(named);
    }();
    return path.c_str();
}

bool shortRuns()
{
    const char* shortRuns = getenv("VISTREL_SHORT_RUNS");
    // Any non-empty value other than "0" turns short runs on.
    return shortRuns != nullptr && shortRuns[0] != '\0' && strcmp(shortRuns, "0") != 0;
}

// Splits text on '\n' and drops a trailing '\r' from each line. Each key keeps its colon, so
// "toolbar.color: #102030" maps "toolbar.color:" to "#102030". Lines without ": " are skipped, and
// a repeated key keeps its last value.
std::map<std::string, std::string> settingsValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(": ");
        if (colon != std::string::npos) values[line.substr(0, colon + 1)] = line.substr(colon + 2);
        start = end + 1;
    }
    return values;
}

// Names take the form temp, then prefix-pid-counter, then a trailing backslash. The static counter
// gives each call in a process a new name, and a name that already exists moves on to the next
// number. Any other failure returns the name with no directory created.
std::string makeTempDirectory(const char* prefix)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static unsigned counter = 0;
    for (;;) {
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%s%s-%lu-%u\\", temp, prefix, GetCurrentProcessId(), ++counter);
        if (CreateDirectoryA(name, nullptr)) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return name;
    }
}

// Deletes depth first and ignores failures. Attributes are reset to normal first so that read-only
// entries can be deleted too.
void removeTree(const std::string& directory)
{
    std::string base = directory;
    if (!base.empty() && base.back() != '\\') base += '\\';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((base + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = base + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(base.c_str());
}

std::wstring extended(const std::string& path)
{
    return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

// Appends directories named with 'd' until path reaches length. Each name is 60 characters while
// more than 62 remain; otherwise it is room - 1, so the name plus its backslash ends exactly at
// length. For example, going from 100 to 230 adds 61, 61, then 8 characters. A path that is
// already long enough comes back unchanged, and creation failures are ignored.
std::string makeDirectoryOfLength(std::string path, size_t length)
{
    while (path.size() < length) {
        size_t room = length - path.size();
        size_t name = room > 62 ? 60 : room - 1;
        path += std::string(name, 'd') + "\\";
        CreateDirectoryW(extended(path).c_str(), nullptr);
    }
    return path;
}

void removeLongTree(const std::wstring& extendedDirectory)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((extendedDirectory + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeLongTree(extendedDirectory + name + L"\\");
            } else {
                DeleteFileW((extendedDirectory + name).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(extendedDirectory.c_str());
}

void removeLongTree(const std::string& directory)
{
    removeLongTree(extended(directory));
}

static bool isPluginWindow(HWND window)
{
    char cls[16] = "";
    return window != nullptr && GetClassNameA(window, cls, sizeof cls) > 0 && strcmp(cls, "Vistrel") == 0;
}

// Drains this thread's queue without blocking. Timer id 1 of the plug-in's window is dropped, so
// the plug-in's periodic work happens only when a test calls tick.
void pumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Only the plug-in's tick: the system's controls number their timers from 1 too.
        if (msg.message == WM_TIMER && msg.wParam == 1 && isPluginWindow(msg.hwnd)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

static LRESULT CALLBACK plainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(w, m, wp, lp);
}

// A repeated RegisterClassA fails because the class already exists, and the window is still
// created from the existing class. The window is visible, 320 by 200 at 300,300, and is brought to
// the front.
ForegroundWindow::ForegroundWindow(const char* title)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = plainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VistrelTestApp";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "VistrelTestApp", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 320, 200,
                              nullptr, nullptr, wc.hInstance, nullptr);
    activate();
}

// The wide-character counterpart: it uses its own class so the window gets a Unicode title.
ForegroundWindow::ForegroundWindow(const wchar_t* title)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VistrelTestAppW";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, L"VistrelTestAppW", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 320, 200,
                              nullptr, nullptr, wc.hInstance, nullptr);
    activate();
}

ForegroundWindow::~ForegroundWindow()
{
    if (window_ != nullptr) DestroyWindow(window_);
    // Pumping delivers the destroy-related messages before the next test starts.
    pumpMessages();
}

void ForegroundWindow::setTitle(const char* title)
{
    SetWindowTextA(window_, title);
}

void ForegroundWindow::setTitle(const wchar_t* title)
{
    SetWindowTextW(window_, title);
}

void ForegroundWindow::activate()
{
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
    // Pumping delivers the activation messages before the caller continues.
    pumpMessages();
}

// The polling thread starts here and runs run until the destructor sets stop_ and joins it.
// Destruction therefore waits for the current pass and its 20 ms pause.
MessageBoxWatcher::MessageBoxWatcher() : thread_([this] { run(); }) {}

MessageBoxWatcher::~MessageBoxWatcher()
{
    stop_ = true;
    thread_.join();
}

std::vector<MessageBoxWatcher::Box> MessageBoxWatcher::boxes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock, so callers can read it while the thread keeps
    // appending.
    return boxes_;
}

struct BoxSearch {
    DWORD process;
    HWND found;
};

// "#32770" is the dialog class that message boxes use. The first visible one owned by the process
// stops the enumeration.
static BOOL CALLBACK findBox(HWND w, LPARAM param)
{
    auto* search = reinterpret_cast<BoxSearch*>(param);
    if (isWindowOf(w, search->process, "#32770") && IsWindowVisible(w)) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

// Every 20 ms it looks for a visible dialog of this process. It records the dialog's caption,
// message text, owner and extended style, then posts IDOK to dismiss it. Handles in closed are
// recorded only once, even if a dialog is still visible on later passes while it closes.
void MessageBoxWatcher::run()
{
    std::vector<HWND> closed;
    while (!stop_) {
        BoxSearch search = {GetCurrentProcessId(), nullptr};
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
        HWND box = search.found;
        if (box != nullptr && std::find(closed.begin(), closed.end(), box) == closed.end()) {
            Box record;
            char text[1024] = "";
            GetWindowTextA(box, text, sizeof text);
            record.caption = text;
            // The message text is the dialog's static control with id 0xFFFF.
            text[0] = '\0';
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            record.text = text;
            record.owner = GetWindow(box, GW_OWNER);
            record.exStyle = GetWindowLongPtrA(box, GWL_EXSTYLE);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                boxes_.push_back(record);
            }
            closed.push_back(box);
            // Posting rather than sending keeps this thread from waiting on the thread that runs
            // the dialog.
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        Sleep(20);
    }
}

// Starts the host and clears its call log, creates the two temporary directories, then writes the
// style. It loads a fresh copy of the plug-in from the plug-in directory, which TearDown deletes.
// A failed ASSERT returns from SetUp and skips the later steps.
void PluginFixture::SetUp()
{
    ASSERT_TRUE(host::start());
    host::clearCalls();
    pluginDir = makeTempDirectory("vistrel-plugin");
    hostDir = makeTempDirectory("vistrel-host");
    host::setDirectory(hostDir);
    styleFile = hostDir + "test.style";
    useStyle(DEFAULT_TEST_STYLE);

    dllPath = pluginDir + "Vistrel.dll";
    ASSERT_TRUE(fileExists(sourceDll)) << "the plug-in to test, " << sourceDll << ", does not exist";
    ASSERT_TRUE(CopyFileA(sourceDll.c_str(), dllPath.c_str(), FALSE)) << "cannot copy " << sourceDll;
    module = LoadLibraryA(dllPath.c_str());
    ASSERT_NE(module, nullptr) << "cannot load " << dllPath << " error " << GetLastError();
    bindPlugin();
}

// Frees the current module first, so the copy at path is loaded in its place. If the copy or the
// load fails, module stays null.
void PluginFixture::loadCopyAt(const std::wstring& path)
{
    FreeLibrary(module);
    module = nullptr;
    ASSERT_TRUE(CopyFileW(wideFromAnsi(sourceDll).c_str(), path.c_str(), FALSE)) << "error " << GetLastError();
    module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr) << "cannot load the copy, error " << GetLastError();
    bindPlugin();
}

// Every export must resolve, or the test fails. Each address is cast through void* to reach the
// typed pointer. The draw records are then cleared so they cover only this module.
void PluginFixture::bindPlugin()
{
    beginPlugin = reinterpret_cast<BeginPluginFn>(reinterpret_cast<void*>(GetProcAddress(module, "beginPlugin")));
    beginPluginEx = reinterpret_cast<BeginPluginExFn>(reinterpret_cast<void*>(GetProcAddress(module, "beginPluginEx")));
    beginSlitPlugin = reinterpret_cast<BeginPluginExFn>(reinterpret_cast<void*>(GetProcAddress(module, "beginSlitPlugin")));
    endPlugin = reinterpret_cast<EndPluginFn>(reinterpret_cast<void*>(GetProcAddress(module, "endPlugin")));
    pluginInfo = reinterpret_cast<PluginInfoFn>(reinterpret_cast<void*>(GetProcAddress(module, "pluginInfo")));
    ASSERT_TRUE(beginPlugin && beginPluginEx && beginSlitPlugin && endPlugin && pluginInfo);
    drawTextCalls.clear();
    ASSERT_TRUE(recordDrawsOf(module));
}

// Fails only when patching DrawTextA returns null. The DrawTextW result is ignored, so a module
// that imports only DrawTextA still passes.
bool recordDrawsOf(HMODULE module)
{
    if (patchImport(module, "USER32.dll", "DrawTextA", reinterpret_cast<void*>(recordDrawText)) == nullptr) return false;
    patchImport(module, "USER32.dll", "DrawTextW", reinterpret_cast<void*>(recordDrawTextW));
    return true;
}

void PluginFixture::TearDown()
{
    // Ends a running plug-in and unloads the module before the directories are removed, since
    // Windows does not delete the file of a loaded DLL.
    if (running) end();
    if (module != nullptr) FreeLibrary(module);
    module = nullptr;
    pumpMessages();
    host::stop();
    removeTree(pluginDir);
    removeTree(hostDir);
}

void PluginFixture::useStyle(const std::string& content)
{
    writeFile(styleFile, content);
    host::setStyle(styleFile);
}

int PluginFixture::begin()
{
    // running is set only for a result of 0, so TearDown calls end only after a successful start.
    // Pumping handles the messages posted during start-up.
    int result = beginPlugin(module);
    running = result == 0;
    pumpMessages();
    return result;
}

int PluginFixture::beginEx(HWND slit)
{
    int result = beginPluginEx(module, slit);
    running = result == 0;
    pumpMessages();
    return result;
}

int PluginFixture::beginSlit(HWND slit)
{
    int result = beginSlitPlugin(module, slit);
    running = result == 0;
    pumpMessages();
    return result;
}

void PluginFixture::end()
{
    endPlugin();
    running = false;
    pumpMessages();
}

const char* PluginFixture::info(int what)
{
    return pluginInfo(what);
}

HWND PluginFixture::window() const
{
    // Finds the first top-level window of the plug-in's class, or null when there is none.
    return FindWindowA("Vistrel", nullptr);
}

// Sends timer id 1 directly, in place of the ticks that pumpMessages drops. SendMessage runs the
// window procedure before it returns.
void PluginFixture::tick(int count)
{
    HWND w = window();
    for (int i = 0; i < count; ++i) SendMessageA(w, WM_TIMER, 1, 0);
}

std::string PluginFixture::windowText(HWND w) const
{
    char text[4096] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// Counts the draw-text calls made while painting whatever is already invalid. UpdateWindow paints
// only a non-empty update region, so 0 means nothing was pending or the paint drew no text.
int PluginFixture::paintPending()
{
    size_t before = drawTextCalls.size();
    UpdateWindow(window());
    return static_cast<int>(drawTextCalls.size() - before);
}

std::string PluginFixture::shownLabel()
{
    return shownLabel(window());
}

// Invalidates the whole window without erasing, repaints at once, and reads the label from the
// last draw-text call. It returns "<no paint>" when nothing was drawn.
std::string PluginFixture::shownLabel(HWND w)
{
    InvalidateRect(w, nullptr, FALSE);
    size_t before = drawTextCalls.size();
    UpdateWindow(w);
    if (drawTextCalls.size() == before) return "<no paint>";
    return labelShownBy(drawTextCalls.back(), w);
}

DrawTextRecord PluginFixture::shownDraw()
{
    InvalidateRect(window(), nullptr, FALSE);
    // Returns a default record when the paint drew no text.
    if (paintPending() == 0) return DrawTextRecord();
    return drawTextCalls.back();
}

RECT PluginFixture::windowRect() const
{
    RECT r = {};
    GetWindowRect(window(), &r);
    return r;
}
