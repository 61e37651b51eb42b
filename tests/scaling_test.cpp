// The label at the screen's scale through the real DLL: hosts started at 96, 120, 144 and 192 DPI,
// the window's own DPI against the screen's, a move to a monitor of another scale, and snapping
// to the edges of every monitor.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake_monitors.h"
#include "iat_patch.h"
#include "plugin_fixture.h"
#include "scaled_child.h"

namespace {

// What a DPI makes of the label's figures, with the test style's bevel and border of 1 each.
struct Scale {
    int dpi;
    int fontHeight;
    int cellWidth;
    int leastWidth;
    int height;
};
const Scale SCALES[] = {
    {96, 12, 5, 100, 16},
    {120, 15, 6, 125, 19},
    {144, 18, 8, 150, 22},
    {192, 24, 10, 200, 28},
};

const Scale& scaleAt(int dpi)
{
    for (const Scale& scale : SCALES) {
        if (scale.dpi == dpi) return scale;
    }
    static const Scale none = {0, 0, 0, 0, 0};
    return none;
}

int screenDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

std::vector<int> fontHeights;

HFONT WINAPI recordFontHeight(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                              DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                              DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    fontHeights.push_back(height);
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, face);
}

UINT WINAPI answer96(HWND)
{
    return 96;
}

// Windows 8.1's answer for the window's monitor, and what it was asked.
HMONITOR askedMonitor = nullptr;
int askedDpiType = -1;

HRESULT WINAPI answerMonitorAt144(HMONITOR monitor, int type, UINT* dpiX, UINT* dpiY)
{
    askedMonitor = monitor;
    askedDpiType = type;
    *dpiX = *dpiY = 144;
    return S_OK;
}

// The plug-in's loads of the monitor DPI's library, less its frees of them.
int shcoreHeld = 0;
std::vector<HMODULE> shcoreLoads;

// Every library the plug-in names, as it names them.
std::vector<std::string> libraryNames;

// Whether a name is a full path in the system folder, of the library where one is given.
bool inSystemFolder(const std::string& name, const char* library = nullptr)
{
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    std::string prefix = std::string(folder, length) + "\\";
    if (library != nullptr) return _stricmp(name.c_str(), (prefix + library).c_str()) == 0;
    return name.size() > prefix.size() && _strnicmp(name.c_str(), prefix.c_str(), prefix.size()) == 0 &&
           name.find('\\', prefix.size()) == std::string::npos;
}

HMODULE WINAPI countLoadLibrary(LPCSTR name)
{
    HMODULE loaded = LoadLibraryA(name);
    libraryNames.push_back(name);
    if (loaded != nullptr && inSystemFolder(name, "shcore.dll")) {
        ++shcoreHeld;
        shcoreLoads.push_back(loaded);
    }
    return loaded;
}

BOOL WINAPI countFreeLibrary(HMODULE module)
{
    if (std::find(shcoreLoads.begin(), shcoreLoads.end(), module) != shcoreLoads.end()) --shcoreHeld;
    return FreeLibrary(module);
}

// The display's DPI in the prefix's registry, set for as long as this lives and then put back as
// it was. Wine reads it once, when a process starts.
class DisplayDpiSetting {
public:
    explicit DisplayDpiSetting(int dpi)
    {
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) !=
            ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD type = 0, size = sizeof previous_;
        hadValue_ = RegQueryValueExA(key_, VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&previous_), &size) ==
                        ERROR_SUCCESS && type == REG_DWORD;
        DWORD value = static_cast<DWORD>(dpi);
        set_ = RegSetValueExA(key_, VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
               ERROR_SUCCESS;
    }
    ~DisplayDpiSetting()
    {
        if (key_ == nullptr) return;
        if (hadValue_) {
            RegSetValueExA(key_, VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_), sizeof previous_);
        } else {
            RegDeleteValueA(key_, VALUE);
        }
        RegCloseKey(key_);
    }
    DisplayDpiSetting(const DisplayDpiSetting&) = delete;
    DisplayDpiSetting& operator=(const DisplayDpiSetting&) = delete;
    bool active() const { return set_; }

private:
    static constexpr const char* VALUE = "LogPixels";
    HKEY key_ = nullptr;
    bool hadValue_ = false;
    bool set_ = false;
    DWORD previous_ = 0;
};

// Long enough for the slowest run (the 32-bit Wine under qemu-user starts a process in seconds and
// runs each step several times slower), short of CTest's own limit for one test.
const DWORD CHILD_LIMIT_MS = sizeof(void*) == 8 ? 100000 : 1200000;

struct ChildRun {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;
};

// Runs this executable's ScaledHost tests in a process started while the display is at dpi.
ChildRun runScaledHost(int dpi)
{
    ChildRun run;
    std::string directory = makeTempDirectory("vistrel-scaled");
    std::string outputPath = directory + "output.txt";
    std::string eventName = "VistrelScaledStarted-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(dpi);
    HANDLE startedEvent = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                CREATE_ALWAYS, 0, nullptr);
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string command = std::string("\"") + exe + "\" --gtest_filter=" + SCALED_CHILD_SUITE + ".*";

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    SetEnvironmentVariableA(SCALED_DPI_VARIABLE, std::to_string(dpi).c_str());
    SetEnvironmentVariableA(SCALED_STARTED_VARIABLE, eventName.c_str());
    if (startedEvent != nullptr && output != INVALID_HANDLE_VALUE) {
        DisplayDpiSetting setting(dpi);
        if (setting.active()) {
            run.started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                         &process) != FALSE;
        }
        // The setting stays only until the child has read it: other tests' processes start at 96.
        if (run.started) {
            HANDLE either[] = {startedEvent, process.hProcess};
            WaitForMultipleObjects(2, either, FALSE, CHILD_LIMIT_MS);
        }
    }
    SetEnvironmentVariableA(SCALED_DPI_VARIABLE, nullptr);
    SetEnvironmentVariableA(SCALED_STARTED_VARIABLE, nullptr);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (startedEvent != nullptr) CloseHandle(startedEvent);
    if (run.started) {
        if (WaitForSingleObject(process.hProcess, CHILD_LIMIT_MS) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 999);
            WaitForSingleObject(process.hProcess, 10000);
        }
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    run.output = readFile(outputPath);
    removeTree(directory);
    return run;
}

// Rows from the first to the last that hold ink: light text on a black ground.
int inkRows(const Picture& picture)
{
    int first = -1, last = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            uint32_t pixel = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            if (((pixel >> 8) & 0xFF) < 0x60) continue;
            if (first < 0) first = y;
            last = y;
            break;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The text drawn, centred as the plug-in draws it, with the test style's font at height.
int referenceInkRows(const char* text, int fontHeight, int width, int height)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HFONT font = CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ previousFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT inside = {1, 1, width - 1, height - 1};
    DrawTextA(dc, text, -1, &inside, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    int rows = inkRows(pictureOf(dc, width, height));
    SelectObject(dc, previousFont);
    DeleteObject(font);
    SelectObject(dc, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return rows;
}

const char* const RESIZING = "vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: true\n";

}  // namespace

// Each runs the ScaledHost tests below in a DPI-aware host started at its DPI.
class Scaling : public ::testing::TestWithParam<int> {};

TEST_P(Scaling, AHostStartedAtTheDpiShowsTheLabelAtItsScale)
{
    ChildRun run = runScaledHost(GetParam());
    ASSERT_TRUE(run.started) << "could not set the DPI or start the host";
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[  SKIPPED ]"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Dpi, Scaling, ::testing::Values(96, 120, 144, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "dpi" + std::to_string(info.param); });

// Runs only in a host that Scaling started after setting the display's DPI.
class ScaledHost : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        const char* dpi = getenv(SCALED_DPI_VARIABLE);
        ASSERT_NE(dpi, nullptr) << "runs only in a host the Scaling tests start";
        scale_ = scaleAt(atoi(dpi));
        ASSERT_NE(scale_.dpi, 0) << "no figures for " << dpi << " DPI";
        ASSERT_EQ(screenDpi(), scale_.dpi) << "the display's DPI was not taken";
        fontHeights.clear();
        createFont_.reset(new ImportPatch(module, "GDI32.dll", "CreateFontA", reinterpret_cast<void*>(recordFontHeight)));
        ASSERT_TRUE(createFont_->active());
    }

    void TearDown() override
    {
        if (running) end();
        createFont_.reset();
        lookup_.reset();
        PluginFixture::TearDown();
    }

    // The window's size, the size saved and the font of a paint after each label; a wide
    // character takes two cells.
    void expectFigures(const Scale& scale)
    {
        SCOPED_TRACE(std::to_string(scale.dpi) + " DPI");
        writeSettings(RESIZING);
        ASSERT_EQ(begin(), 0);
        struct Case {
            const wchar_t* title;  // the foreground window's, or null for the sent text
            const char* text;
            int cells;
        };
        const Case cases[] = {
            {L"\u6771\u4eac\u6771\u4eac\u6771\u4eac\u6771\u4eac\u6771\u4eac ten cells", nullptr, 30},
            {nullptr, "nine cell", 9},
            {nullptr, "thirty cells, one of them each", 30},
            {nullptr, "", 0},
        };
        std::unique_ptr<ForegroundWindow> app;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.cells);
            if (c.title != nullptr) {
                app.reset(new ForegroundWindow(c.title));
                tick();
            } else {
                host::sendSetLabel(c.text);
            }
            int expectedWidth = std::max(scale.leastWidth, c.cells * scale.cellWidth);
            RECT r = windowRect();
            EXPECT_EQ(r.right - r.left, expectedWidth);
            EXPECT_EQ(r.bottom - r.top, scale.height);
            // The label writes nothing; the next write, here a move, records the size.
            SetWindowPos(window(), nullptr, 250 + c.cells, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            auto saved = settingsValues(settingsText());
            EXPECT_EQ(saved["vistrel.width:"], std::to_string(expectedWidth));
            EXPECT_EQ(saved["vistrel.height:"], std::to_string(scale.height));
            fontHeights.clear();
            shownDraw();
            ASSERT_EQ(fontHeights.size(), 1u);
            EXPECT_EQ(fontHeights.back(), scale.fontHeight);
        }
        end();
    }

    // Answers the plug-in's look-up of the window's DPI; before it starts, as it looks up once.
    void answerDpiLookUp(void* answer)
    {
        lookup_.reset(new LookupPatch(module, {{"GetDpiForWindow", answer}}));
        ASSERT_TRUE(lookup_->active());
    }

    void expectIconHeight()
    {
        typedef int(WINAPI * MetricsForDpiFn)(int, UINT);
        MetricsForDpiFn metricsForDpi = reinterpret_cast<MetricsForDpiFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("USER32"), "GetSystemMetricsForDpi")));
        ASSERT_NE(metricsForDpi, nullptr);
        int icon = metricsForDpi(SM_CXSMICON, static_cast<UINT>(scale_.dpi));
        EXPECT_EQ(icon, MulDiv(16, scale_.dpi, 96));
        writeSettings(std::string(RESIZING) + "vistrel.showIcon: true\n");
        ASSERT_EQ(begin(), 0);
        host::sendSetLabel("Icons on");
        RECT r = windowRect();
        EXPECT_EQ(r.bottom - r.top, std::max(scale_.fontHeight, icon) + 4);
        end();
    }

    Scale scale_ = {};
    std::unique_ptr<ImportPatch> createFont_;
    std::unique_ptr<LookupPatch> lookup_;
};

TEST_F(ScaledHost, FontHeightCellWidthLeastWidthHeightAndTheFileFollowTheDpi)
{
    expectFigures(scale_);
}

TEST_F(ScaledHost, WithoutTheWindowsDpiTheScreensCounts)
{
    // As a system older than per-window DPI answers.
    answerDpiLookUp(nullptr);
    expectFigures(scale_);
}

TEST_F(ScaledHost, AWindowTheSystemGives96ShowsTodaysFiguresWhateverTheScreensDpi)
{
    // As the system answers a host that is not DPI-aware (which it scales as a whole), or a window
    // on a monitor at 100 % beside a primary one at the screen's scale.
    answerDpiLookUp(reinterpret_cast<void*>(answer96));
    expectFigures(scaleAt(96));

    // A style change reads the window's DPI again, not the screen's.
    writeSettings(RESIZING);
    ASSERT_EQ(begin(), 0);
    host::changeStyle(styleFile);
    host::sendSetLabel("thirty cells, one of them each");
    RECT r = windowRect();
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 16);
}

// A limit at or below the least width: the first label, however long, still gives the window its
// height, not the 8 pixels it is created with.
TEST_F(ScaledHost, ALimitAtTheLeastWidthStillGivesTheFirstLabelItsHeight)
{
    writeSettings(std::string(RESIZING) + "vistrel.maxWidth: 50\n");
    ASSERT_EQ(begin(), 0);
    host::sendSetLabel(std::string(60, 'w').c_str());
    RECT r = windowRect();
    EXPECT_EQ(r.right - r.left, scale_.leastWidth);
    EXPECT_EQ(r.bottom - r.top, scale_.height);
    SetWindowPos(window(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(settingsValues(settingsText())["vistrel.height:"], std::to_string(scale_.height));
}

// With icons on the natural height is the taller of the font and the system's small icon at the DPI,
// whether the system tells that size for a DPI or only for its own.
TEST_F(ScaledHost, WithIconsTheHeightTakesTheSmallIconOfTheDpi)
{
    expectIconHeight();
}

TEST_F(ScaledHost, WithoutTheSizeForADpiTheSystemsSmallIconScaledCounts)
{
    lookup_.reset(new LookupPatch(module, {{"GetSystemMetricsForDpi", nullptr}}));
    ASSERT_TRUE(lookup_->active());
    expectIconHeight();
}

TEST_F(ScaledHost, TheTextIsAsTallAsTheFontSays)
{
    useStyle("toolbar: Flat Solid\ntoolbar.color: #000000\ntoolbar.colorTo: #000000\nborderColor: #000000\n"
             "toolbar.textColor: #FFFFFF\nbevelWidth: 0\nborderWidth: 1\ntoolbar.font: Tahoma\n");
    writeSettings(RESIZING);
    ASSERT_EQ(begin(), 0);
    const char* const text = "Hjg|[]";
    host::sendSetLabel(text);
    HWND w = window();
    RECT r = windowRect();
    UpdateWindow(w);
    HDC dc = GetDC(w);
    Picture shown = pictureOf(dc, r.right - r.left, r.bottom - r.top);
    ReleaseDC(w, dc);

    int rows = inkRows(shown);
    EXPECT_EQ(rows, referenceInkRows(text, scale_.fontHeight, shown.width, shown.height));
    EXPECT_GE(rows, scale_.fontHeight * 3 / 4) << "ink rows against a font of " << scale_.fontHeight;
    EXPECT_LE(rows, scale_.fontHeight);
    if (scale_.dpi != 96) {
        EXPECT_GT(rows, referenceInkRows(text, 12, shown.width, shown.height));
    }
}

// A move to a monitor of another scale: the system sends the window its new DPI and a rectangle.
class DpiChange : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        createFont_.reset(new ImportPatch(module, "GDI32.dll", "CreateFontA", reinterpret_cast<void*>(recordFontHeight)));
        ASSERT_TRUE(createFont_->active());
    }

    void TearDown() override
    {
        if (running) end();
        createFont_.reset();
        PluginFixture::TearDown();
    }

    std::unique_ptr<ImportPatch> createFont_;
};

TEST_F(DpiChange, TheWindowTakesTheNewScaleAndTheSuggestedPosition)
{
    struct Case {
        const char* name;
        bool autoResize;
        int cells;
        int newDpi;
        RECT suggested;
        RECT expected;
    };
    const Case cases[] = {
        {"thirty cells to 144 DPI", true, 30, 144, {200, 150, 425, 174}, {200, 150, 440, 172}},
        {"and back to 96", true, 30, 96, {260, 170, 420, 186}, {260, 170, 410, 186}},
        {"nine cells to 192 DPI", true, 9, 192, {300, 180, 500, 196}, {300, 180, 500, 208}},
        {"nine cells to 120 DPI", true, 9, 120, {310, 190, 435, 209}, {310, 190, 435, 209}},
        {"without auto-resize the suggestion's place and width, at the natural height", false, 30, 144,
         {220, 160, 370, 172}, {220, 160, 370, 182}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(std::string("vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: ") +
                      (c.autoResize ? "true" : "false") + "\n");
        ASSERT_EQ(begin(), 0);
        host::sendSetLabel(std::string(c.cells, 'x').c_str());
        HWND w = window();
        if (c.newDpi == 96) {
            RECT first = {200, 150, 425, 174};
            SendMessageA(w, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&first));
        }
        RECT suggested = c.suggested;
        SendMessageA(w, WM_DPICHANGED, MAKEWPARAM(c.newDpi, c.newDpi), reinterpret_cast<LPARAM>(&suggested));
        RECT r = windowRect();
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        auto saved = settingsValues(settingsText());
        EXPECT_EQ(saved["vistrel.position.x:"], std::to_string(c.expected.left));
        EXPECT_EQ(saved["vistrel.position.y:"], std::to_string(c.expected.top));
        fontHeights.clear();
        shownDraw();
        ASSERT_EQ(fontHeights.size(), 1u);
        EXPECT_EQ(fontHeights.back(), scaleAt(c.newDpi).fontHeight);
        end();
    }
}

TEST_F(DpiChange, InTheSlitTheWindowTakesTheNewSizeAndTheSlitLaysItOutAgain)
{
    writeSettings("vistrel.inSlit: true\nvistrel.autoResize: true\n");
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    host::sendSetLabel(std::string(30, 'x').c_str());
    host::clearCalls();
    RECT suggested = {500, 400, 725, 424};
    SendMessageA(window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(host::callsNamed("HM_SLITUPDATE").size(), 1u);
    RECT r = windowRect();
    EXPECT_EQ(r.right - r.left, 240);
    EXPECT_EQ(r.bottom - r.top, 22);
    EXPECT_NE(r.left, suggested.left) << "the slit places the window, not the suggestion";
}

TEST_F(DpiChange, WithoutTheWindowsDpiItsMonitorsCountsAndAStyleChangeKeepsIt)
{
    struct Case {
        const char* name;
        DWORD minor;        // of the version 6 the system reports
        void* monitorDpi;   // the answer to the look-up of GetDpiForMonitor
        int expectedDpi;
    };
    // Windows 8.1 and later report 6.2 to a program without a manifest, as Windows 8 does.
    const Case cases[] = {
        {"Windows 8.1 to 10 version 1511: the monitor's", 2, reinterpret_cast<void*>(answerMonitorAt144), 144},
        {"Windows 8: the screen's", 2, nullptr, screenDpi()},
        {"Windows 7: the screen's, and no library is asked for", 1, reinterpret_cast<void*>(answerMonitorAt144),
         screenDpi()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookupPatch lookups(module, {{"GetDpiForWindow", nullptr}, {"GetDpiForMonitor", c.monitorDpi}});
        ImportPatch loads(module, "KERNEL32.dll", "LoadLibraryA", reinterpret_cast<void*>(countLoadLibrary));
        ImportPatch frees(module, "KERNEL32.dll", "FreeLibrary", reinterpret_cast<void*>(countFreeLibrary));
        ReportedSystem system(module, VER_PLATFORM_WIN32_NT, 6, c.minor);
        ASSERT_TRUE(lookups.active() && loads.active() && frees.active() && system.active());
        askedMonitor = nullptr;
        askedDpiType = -1;
        shcoreLoads.clear();
        libraryNames.clear();
        const Scale& scale = scaleAt(c.expectedDpi);
        ASSERT_NE(scale.dpi, 0);

        writeSettings("vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: true\n");
        ASSERT_EQ(begin(), 0);
        host::sendSetLabel(std::string(30, 'x').c_str());
        RECT r = windowRect();
        EXPECT_EQ(r.right - r.left, std::max(scale.leastWidth, 30 * scale.cellWidth));
        EXPECT_EQ(r.bottom - r.top, scale.height);
        if (c.monitorDpi != nullptr && c.minor >= 2) {
            EXPECT_EQ(askedMonitor, MonitorFromWindow(window(), MONITOR_DEFAULTTONEAREST));
            EXPECT_EQ(askedDpiType, 0) << "the effective DPI, as the user set the monitor's scale";
        }

        host::changeStyle(styleFile);
        fontHeights.clear();
        shownDraw();
        ASSERT_EQ(fontHeights.size(), 1u);
        EXPECT_EQ(fontHeights.back(), scale.fontHeight) << "a style change keeps the monitor's scale";
        end();
        EXPECT_EQ(shcoreLoads.empty(), c.minor < 2);
        EXPECT_EQ(shcoreHeld, 0) << "every load of the library is freed";
        for (const std::string& name : libraryNames) {
            EXPECT_TRUE(inSystemFolder(name)) << name << ": no bare name, no other folder";
        }
    }
}

// Snapping with monitors laid out by answering the plug-in's look-ups. The primary is the real
// screen, whose edges the host's own snapping knows.
class MonitorSnapping : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        width_ = GetSystemMetrics(SM_CXSCREEN);
        height_ = GetSystemMetrics(SM_CYSCREEN);
        // A second monitor right of the primary and lower, and a third left of it and higher.
        right_ = {width_, 100, width_ + 1280, 1124};
        left_ = {-1280, -200, 0, 824};
        fakeMonitors = {{0, 0, width_, height_}, right_, left_};
        lookup_.reset(new LookupPatch(module, {{"MonitorFromRect", reinterpret_cast<void*>(fakeMonitorFromRect)},
                                               {"MonitorFromPoint", reinterpret_cast<void*>(fakeMonitorFromPoint)},
                                               {"GetMonitorInfoA", reinterpret_cast<void*>(fakeGetMonitorInfo)},
                                               {"GetMonitorInfoW", reinterpret_cast<void*>(fakeGetMonitorInfo)}}));
        ASSERT_TRUE(lookup_->active());
    }

    void TearDown() override
    {
        if (running) end();
        lookup_.reset();
        fakeMonitors.clear();
        PluginFixture::TearDown();
    }

    void moveTo(int x, int y)
    {
        SetWindowPos(window(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    int width_ = 0, height_ = 0;
    RECT right_ = {}, left_ = {};
    std::unique_ptr<LookupPatch> lookup_;
};

TEST_F(MonitorSnapping, AMoveSnapsToTheEdgesOfTheMonitorItEndsOn)
{
    const int w = 100, h = 16;  // the least width at the natural height; auto-resize is off
    struct Case {
        const char* name;
        int x, y;
        int snappedX, snappedY;
    };
    const Case cases[] = {
        {"6 from the second monitor's left and top", right_.left + 6, right_.top + 6, right_.left, right_.top},
        {"10 from its left, 11 from its top", right_.left + 10, right_.top + 11, right_.left, right_.top + 11},
        {"past its right and near its bottom", right_.right - w + 4, right_.bottom - h - 7, right_.right - w,
         right_.bottom - h},
        {"far from its edges", right_.left + 400, 500, right_.left + 400, 500},
        {"6 from the left monitor's left and top", left_.left + 6, left_.top + 6, left_.left, left_.top},
        {"near its right and bottom", left_.right - w - 7, left_.bottom - h - 3, left_.right - w, left_.bottom - h},
        {"on the primary, near the line of the second's top", 300, right_.top + 6, 300, right_.top + 6},
        {"on the primary, near its own left edge", 6, 300, 0, 300},
    };
    struct Mode {
        const char* name;
        bool snaps;
    };
    for (const Mode& mode : {Mode{"snapping on", true}, Mode{"snapping off", false}}) {
        SCOPED_TRACE(mode.name);
        writeSettings(std::string("vistrel.snapWindow: ") + (mode.snaps ? "true" : "false") +
                      "\nvistrel.autoResize: false\nvistrel.position.x: 300\nvistrel.position.y: 300\n");
        ASSERT_EQ(begin(), 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            moveTo(c.x, c.y);
            RECT r = windowRect();
            EXPECT_EQ(r.left, mode.snaps ? c.snappedX : c.x);
            EXPECT_EQ(r.top, mode.snaps ? c.snappedY : c.y);
            auto saved = settingsValues(settingsText());
            EXPECT_EQ(saved["vistrel.position.x:"], std::to_string(r.left));
            EXPECT_EQ(saved["vistrel.position.y:"], std::to_string(r.top));
        }
        end();
    }
}

TEST_F(MonitorSnapping, APlacementFromTheSettingsIsNeverSnapped)
{
    const POINT nearEdges[] = {{right_.left + 6, right_.top + 6}, {left_.left + 6, left_.top + 6}};
    for (const POINT& at : nearEdges) {
        SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
        const std::string file = "vistrel.snapWindow: true\nvistrel.autoResize: false\nvistrel.position.x: " +
                                 std::to_string(at.x) + "\nvistrel.position.y: " + std::to_string(at.y) + "\n";
        writeSettings("vistrel.snapWindow: true\nvistrel.autoResize: false\nvistrel.position.x: 300\n"
                      "vistrel.position.y: 300\n");
        ASSERT_EQ(begin(), 0);
        writeSettings(file);
        host::broadcast("@VistrelInternal ReadSettings");
        RECT r = windowRect();
        EXPECT_EQ(r.left, at.x) << "at Read Settings";
        EXPECT_EQ(r.top, at.y) << "at Read Settings";
        end();

        ASSERT_EQ(begin(), 0);
        r = windowRect();
        EXPECT_EQ(r.left, at.x) << "at start-up";
        EXPECT_EQ(r.top, at.y) << "at start-up";
        end();
    }
}
