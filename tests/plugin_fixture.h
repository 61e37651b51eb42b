// Shared test fixture: loads a fresh copy of the real plug-in DLL into the test process, which
// is also the stand-in host, and gives the tests its window, its files and the host's records.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "host.h"

// The "key: value" lines of a settings text by key (which keeps its colon); CR LF or LF.
std::map<std::string, std::string> settingsValues(const std::string& text);
// A new empty directory under the temporary directory; the path ends with a backslash.
std::string makeTempDirectory(const char* prefix);
void removeTree(const std::string& directory);
// Paths that may exceed MAX_PATH are handled through the wide functions and the "\\?\" prefix; the
// 8-bit ones here are ASCII.
std::wstring extended(const std::string& path);
// Nested directories under path (which ends with a backslash) making a path of exactly length
// characters, trailing backslash included.
std::string makeDirectoryOfLength(std::string path, size_t length);
// Removes the directory and all it holds, at any length and with any characters in the names; the
// wide directory is given with its prefix and its trailing backslash.
void removeLongTree(const std::string& directory);
void removeLongTree(const std::wstring& extendedDirectory);
// Dispatches what is queued for this thread, except the plug-in's real timer ticks, so that
// tests decide when a tick happens.
void pumpMessages();

// A plain top-level window with a title, made the foreground window. Made from a wide title it is
// a Unicode window, which keeps any title whole.
class ForegroundWindow {
public:
    explicit ForegroundWindow(const char* title);
    explicit ForegroundWindow(const wchar_t* title);
    ~ForegroundWindow();
    ForegroundWindow(const ForegroundWindow&) = delete;
    ForegroundWindow& operator=(const ForegroundWindow&) = delete;
    HWND handle() const { return window_; }
    void setTitle(const char* title);
    void setTitle(const wchar_t* title);
    void activate();

private:
    HWND window_;
};

// Watches for message boxes of this process from a second thread, records and closes each one,
// so that a start-up failure or the About box never blocks a test.
class MessageBoxWatcher {
public:
    struct Box {
        std::string caption;
        std::string text;
        HWND owner = nullptr;
        LONG_PTR exStyle = 0;
    };
    MessageBoxWatcher();
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    std::vector<Box> boxes();

private:
    void run();
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Box> boxes_;
    std::thread thread_;
};

// What the plug-in drew with DrawTextA or DrawTextW (both imports are patched to record every
// call). text holds a wide text converted to the ANSI code page, '?' where it has no character.
struct DrawTextRecord {
    std::string text;
    std::wstring wide;   // the text as drawn: DrawTextW's own, DrawTextA's converted from the code page
    bool unicode = false;  // drawn with DrawTextW
    UINT format = 0;
    RECT rect = {};
};
extern std::vector<DrawTextRecord> drawTextCalls;
// Points the module's DrawTextA and DrawTextW at the recorders; false where it imports no DrawTextA.
bool recordDrawsOf(HMODULE module);

// What the plug-in drew with DrawIconEx, where a test points that import at recordDrawIconEx.
struct IconDraw {
    HICON icon;
    int x, y, width, height;
};
extern std::vector<IconDraw> iconDraws;
BOOL WINAPI recordDrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH brush,
                             UINT flags);

// 8-bit text of the ANSI code page as UTF-16, and back ('?' where the code page has no character).
std::wstring wideFromAnsi(const std::string& text);
std::string ansiFromWide(const std::wstring& wide);
// text, times times over.
std::wstring repeated(const std::wstring& text, int times);
// Whether w is among windows.
bool contains(const std::vector<HWND>& windows, HWND w);
// The window's width on screen.
int windowWidth(HWND window);
bool isTopmost(HWND window);
bool isLayered(HWND window);
// The constant opacity of a layered window, or -1 when it has none.
int windowAlpha(HWND window);
// Pixels as a 32-bit top-down picture, 0x00RRGGBB, read from a device context.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
Picture pictureOf(HDC source, int width, int height);

// How the label is drawn: centred when it fits, else from the left, ending in three dots.
const UINT FITTING_FORMAT = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_CENTER;
const UINT CUT_FORMAT = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT | DT_END_ELLIPSIS;

// The tooltip window of this process that has a tool on the given window, or null.
HWND tipOf(HWND window);
// The text of that tool, as the tooltip holds it.
std::wstring tipText(HWND window);
// Whether a paint showed the label: drawn whole and centred, or cut, its start drawn from the left
// with three dots and the whole in the window's tooltip.
testing::AssertionResult showsLabel(const DrawTextRecord& drawn, HWND window, const std::wstring& label);
// The label a paint showed, as 8-bit text: the text drawn or, where it was cut, the whole text in the
// window's tooltip (under Wine the tooltip hands out at most 1,023 characters).
std::string labelShownBy(const DrawTextRecord& drawn, HWND window);

// The host's log lines written since the given count that name a rule's line.
std::vector<std::string> ruleLogLinesSince(size_t from);

// The plug-in the tests load: the file VISTREL_TEST_DLL names (a Unix path or a Windows one), else
// the library built beside the tests. The shipped 32-bit libraries are tested this way.
const char* testedDll();
// The run set VISTREL_SHORT_RUNS (the standalone 32-bit run under qemu-user): long runs take a fixed
// share of their steps.
bool shortRuns();

typedef int(__cdecl* BeginPluginFn)(HINSTANCE);
typedef int(__cdecl* BeginPluginExFn)(HINSTANCE, HWND);
typedef void(__cdecl* EndPluginFn)(void);
typedef const char*(__cdecl* PluginInfoFn)(int);

class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The style the host reports; written to hostDir and set without a reconfigure message.
    void useStyle(const std::string& content);
    // Writes the plug-in directory's settings file before the plug-in starts.
    void writeSettings(const std::string& content) { writeFile(settingsPath(), content); }
    std::string settingsPath() const { return pluginDir + "vistrel.rc"; }
    std::string settingsText() const { return readFile(settingsPath()); }

    // Loads a copy of the plug-in at path (a wide path; "\\?\" for any length) in place of the one in
    // pluginDir, its draws recorded as that one's.
    void loadCopyAt(const std::wstring& path);

    int begin();
    int beginEx(HWND slit);
    int beginSlit(HWND slit);
    void end();
    const char* info(int what);

    // The plug-in's window (class "Vistrel"), or null.
    HWND window() const;
    void tick(int count = 1);
    std::string windowText(HWND w) const;
    RECT windowRect() const;
    // Paints the window if something invalidated it; returns the number of label draws it made.
    int paintPending();
    // Forces a paint and returns the label it showed (see labelShownBy); of the given window, where
    // more than one copy of the plug-in runs.
    std::string shownLabel();
    std::string shownLabel(HWND w);
    // Forces a paint and returns its record (an empty one when nothing was drawn).
    DrawTextRecord shownDraw();

    // Finds the plug-in's exports and records its draws.
    void bindPlugin();

    std::string pluginDir;   // holds the copy of the DLL; ends with a backslash
    std::string hostDir;     // what GetDuskwellPath reports; ends with a backslash
    std::string styleFile;
    std::string dllPath;
    // The build of the plug-in SetUp copies; a derived fixture may point it elsewhere in its constructor.
    std::string sourceDll = testedDll();
    HMODULE module = nullptr;
    bool running = false;

    BeginPluginFn beginPlugin = nullptr;
    BeginPluginExFn beginPluginEx = nullptr;
    BeginPluginExFn beginSlitPlugin = nullptr;
    EndPluginFn endPlugin = nullptr;
    PluginInfoFn pluginInfo = nullptr;
};

// A small style with easily told-apart colours; bevel and border widths 1.
extern const char* const DEFAULT_TEST_STYLE;
