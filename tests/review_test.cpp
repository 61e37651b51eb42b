// Faults a careful reading of the plug-in turned up, through the real DLL: the library kept for a late
// icon answer wherever it lies, system libraries taken from the system folder only, a blank after a
// rule's prefix, a byte-order mark before the first line, a settings file that cannot be read, a
// folder the code page cannot name, and the icon of a window that is gone.
#include <algorithm>
#include <functional>
#include <memory>

#include "iat_patch.h"
#include "other_process.h"
#include "plugin_fixture.h"
#include "real_input.h"

namespace {

const char* const READ_SETTINGS = "@VistrelInternal ReadSettings";
const std::string BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The file name at the end of a path.
std::string fileNameOf(const std::string& path)
{
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string lowerCase(std::string text)
{
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// How many lines of the text hold the key.
size_t linesWithKey(const std::string& text, const std::string& key)
{
    size_t count = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) ++count;
    return count;
}

// Every library the plug-in asks the system for, as it names it, with the flags of the Ex calls.
struct LibraryLoad {
    std::string name;
    DWORD flags;
};
std::vector<LibraryLoad> libraryLoads;

HMODULE WINAPI recordLoadLibraryA(LPCSTR name)
{
    libraryLoads.push_back({name != nullptr ? name : "", 0});
    return LoadLibraryA(name);
}

HMODULE WINAPI recordLoadLibraryW(LPCWSTR name)
{
    libraryLoads.push_back({name != nullptr ? ansiFromWide(name) : "", 0});
    return LoadLibraryW(name);
}

HMODULE WINAPI recordLoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags)
{
    libraryLoads.push_back({name != nullptr ? name : "", flags});
    return LoadLibraryExA(name, file, flags);
}

HMODULE WINAPI recordLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags)
{
    libraryLoads.push_back({name != nullptr ? ansiFromWide(name) : "", flags});
    return LoadLibraryExW(name, file, flags);
}

const DWORD SEARCH_SYSTEM32 = 0x800;   // LOAD_LIBRARY_SEARCH_SYSTEM32

// Whether the load can find the library nowhere but in the system folder: named by its full path
// there, or by its bare name with a search of the system folder alone.
testing::AssertionResult fromTheSystemFolder(const LibraryLoad& load)
{
    std::string name = fileNameOf(load.name);
    if (name == load.name) {
        if (load.flags & SEARCH_SYSTEM32) return testing::AssertionSuccess();
        return testing::AssertionFailure() << load.name << " by its bare name, flags " << load.flags;
    }
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    if (lowerCase(load.name) == lowerCase(std::string(system) + "\\" + name)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << load.name << " is not in " << system;
}

// A library's name as the plug-in may give it, without folder, extension or letter case.
std::string libraryOf(const LibraryLoad& load)
{
    std::string name = lowerCase(fileNameOf(load.name));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
    return name;
}

// A scanner or a backup program that opens the settings file without sharing just after the plug-in
// has looked at it: the plug-in's first close of a handle it opened the file with for reading locks it.
std::string scannedPath;
std::vector<HANDLE> scannedReads;
HANDLE scannerLock = INVALID_HANDLE_VALUE;

HANDLE WINAPI recordSettingsOpen(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile)
{
    HANDLE file = CreateFileA(path, access, share, security, disposition, flags, templateFile);
    if (file != INVALID_HANDLE_VALUE && (access & GENERIC_READ) && !scannedPath.empty() &&
        _stricmp(path, scannedPath.c_str()) == 0) {
        scannedReads.push_back(file);
    }
    return file;
}

BOOL WINAPI lockAfterTheLook(HANDLE handle)
{
    BOOL closed = CloseHandle(handle);
    if (scannerLock == INVALID_HANDLE_VALUE && std::find(scannedReads.begin(), scannedReads.end(), handle) != scannedReads.end()) {
        scannerLock = CreateFileA(scannedPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return closed;
}

// A position, no Always On Top, translucency and a rule that hides a title: none of them the defaults.
std::string privateSettings(int x = 120, int y = 130)
{
    return "vistrel.position.x: " + std::to_string(x) + "\nvistrel.position.y: " + std::to_string(y) +
           "\nvistrel.alwaysOnTop: false\n"
           "vistrel.transparency: true\n"
           "vistrel.transparency.alpha: 150\n"
           "vistrel.timerInterval: 1\n"
           "vistrel.ignore: Secret*\n";
}

}  // namespace

class Review : public PluginFixture {
protected:
    void moveWindow(int x, int y)
    {
        SetWindowPos(window(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        pumpMessages();
    }

    // The window as privateSettings has it, at x and y, with the title the rule hides not shown.
    void expectPrivateSettingsAt(int x, int y)
    {
        RECT r = windowRect();
        EXPECT_EQ(r.left, x);
        EXPECT_EQ(r.top, y);
        EXPECT_FALSE(isTopmost(window()));
        EXPECT_EQ(windowAlpha(window()), 150);
        tick(3);
        std::string shown = shownLabel();
        EXPECT_EQ(shown.find("Secret"), std::string::npos) << shown;
    }
};

// The library is kept by where it lies in memory: a folder the code page cannot name, or one past
// MAX_PATH, loses nothing. The settings are beside the host, as the plug-in finds them from either.
// A letter the code page lacks but has a look-alike for ("l" for "ł") is no letter of the folder's.
enum LibraryFolder { CYRILLIC_AND_CJK, OVER_MAX_PATH, LOOK_ALIKE };

void PrintTo(LibraryFolder folder, std::ostream* out)
{
    *out << (folder == CYRILLIC_AND_CJK ? "CyrillicAndCjk" : folder == OVER_MAX_PATH ? "OverMaxPath" : "LookAlike");
}

class ReviewKeptLibrary : public PluginFixture, public ::testing::WithParamInterface<LibraryFolder> {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        std::wstring folder;
        if (GetParam() != OVER_MAX_PATH) {
            folder = extended(pluginDir) + (GetParam() == CYRILLIC_AND_CJK ? L"Плагины 東京\\" : L"Włodek\\");
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
        } else {
            folder = extended(makeDirectoryOfLength(pluginDir, 300));
        }
        dllCopy = folder + L"Vistrel.dll";
        loadCopyAt(dllCopy);
    }

    void TearDown() override
    {
        PluginFixture::TearDown();
        removeLongTree(pluginDir);
    }

    std::wstring dllCopy;
};

INSTANTIATE_TEST_SUITE_P(Folders, ReviewKeptLibrary, ::testing::Values(CYRILLIC_AND_CJK, OVER_MAX_PATH, LOOK_ALIKE),
                         [](const ::testing::TestParamInfo<LibraryFolder>& info) {
                             return ::testing::PrintToString(info.param);
                         });

TEST_P(ReviewKeptLibrary, AnIconAnswerOwedAtTheEndKeepsTheLibraryLoadedAndComesSafely)
{
    char ansiPath[MAX_PATH] = "";
    GetModuleFileNameA(module, ansiPath, MAX_PATH);
    if (GetParam() == CYRILLIC_AND_CJK) {
        ASSERT_NE(std::string(ansiPath).find('?'), std::string::npos) << "the code page names the folder: " << ansiPath;
    }
    const std::string settings = hostDir + "vistrel.rc";
    ASSERT_TRUE(writeFile(settings, "vistrel.showIcon: true\nvistrel.timerInterval: 2\n"));
    OtherProcessWindow program("Sleeping program");
    ASSERT_NE(program.handle(), nullptr);
    ASSERT_EQ(begin(), 0);
    bool iconsRead = false;
    for (const host::Call& call : host::callsNamed("ReadBool")) {
        iconsRead = iconsRead || (call.args.at(0) == settings && call.args.at(1) == "vistrel.showIcon:");
    }
    ASSERT_TRUE(iconsRead) << "show icon is read from the file beside the host";
    tick();
    ASSERT_EQ(shownLabel(), "Sleeping program");

    // A new title while the program sleeps: its icon is asked for and owed.
    ASSERT_TRUE(program.setTitle("Sleeping program, retitled"));
    ASSERT_TRUE(program.sleep(3000)) << "the program never went to sleep";
    tick();
    ASSERT_EQ(shownLabel(), "Sleeping program, retitled");

    HMODULE loaded = module;
    const void* code = reinterpret_cast<const void*>(endPlugin);
    end();
    FreeLibrary(module);
    module = nullptr;
    HMODULE holding = nullptr;
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<LPCWSTR>(code), &holding));
    EXPECT_EQ(holding, loaded) << "kept loaded for the answer on its way";
    EXPECT_EQ(GetModuleHandleW(dllCopy.c_str()), loaded);

    // The program wakes and answers; the answer comes to this thread as it pumps.
    EXPECT_TRUE(program.wakes(10000));
    for (int i = 0; i < 20; ++i) {
        pumpMessages();
        Sleep(10);
    }
}

// The settings are kept where the host's 8-bit functions can open them: in the plug-in's folder by
// its short name where the volume keeps one, else beside the host. Saved, read back, and found again
// at the next start.
TEST_P(ReviewKeptLibrary, SettingsAreSavedAndReadBack)
{
    if (GetParam() == LOOK_ALIKE) {
        char ansiPath[MAX_PATH] = "";
        GetModuleFileNameA(module, ansiPath, MAX_PATH);
        ASSERT_NE(std::string(ansiPath).find("\\Wlodek\\"), std::string::npos) << "no look-alike: " << ansiPath;
    }
    ASSERT_EQ(begin(), 0);
    const std::wstring besidePlugin = dllCopy.substr(0, dllCopy.find_last_of(L'\\') + 1) + L"vistrel.rc";
    bool inPluginFolder = GetFileAttributesW(besidePlugin.c_str()) != INVALID_FILE_ATTRIBUTES;
    ASSERT_NE(inPluginFolder, fileExists(hostDir + "vistrel.rc")) << "one file, in one of the two folders";
    ASSERT_TRUE(isTopmost(window()));
    SetWindowPos(window(), nullptr, 210, 220, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
    host::broadcast("@VistrelInternal AlwaysOnTop");
    host::broadcast(READ_SETTINGS);
    RECT r = windowRect();
    EXPECT_EQ(r.left, 210) << "read back, not reset";
    EXPECT_FALSE(isTopmost(window()));
    end();

    ASSERT_EQ(begin(), 0);
    r = windowRect();
    EXPECT_EQ(r.left, 210);
    EXPECT_EQ(r.top, 220);
    EXPECT_FALSE(isTopmost(window()));
}

// Windows 8.1, which has the monitor DPI's library, and Windows 7, which has none in its system folder;
// on both GetDpiForWindow is missing, so the scale is asked of the monitor.
struct ReportedWindows {
    const char* name;
    DWORD major, minor;
    bool hasMonitorDpi;
};

void PrintTo(const ReportedWindows& system, std::ostream* out)
{
    *out << system.name;
}

class ReviewSystemLibraries : public PluginFixture, public ::testing::WithParamInterface<ReportedWindows> {};

INSTANTIATE_TEST_SUITE_P(Systems, ReviewSystemLibraries,
                         ::testing::Values(ReportedWindows{"Windows81", 6, 3, true},
                                           ReportedWindows{"Windows7", 6, 1, false}),
                         [](const ::testing::TestParamInfo<ReportedWindows>& info) { return info.param.name; });

TEST_P(ReviewSystemLibraries, AreLoadedFromTheSystemFolderAlone)
{
    const ReportedWindows& system = GetParam();
    ReportedSystem version(module, VER_PLATFORM_WIN32_NT, system.major, system.minor);
    LookupPatch lookups(module, {{"GetDpiForWindow", nullptr}});
    // Whichever of them the plug-in imports.
    ImportPatch loadA(module, "KERNEL32.dll", "LoadLibraryA", reinterpret_cast<void*>(recordLoadLibraryA));
    ImportPatch loadW(module, "KERNEL32.dll", "LoadLibraryW", reinterpret_cast<void*>(recordLoadLibraryW));
    ImportPatch loadExA(module, "KERNEL32.dll", "LoadLibraryExA", reinterpret_cast<void*>(recordLoadLibraryExA));
    ImportPatch loadExW(module, "KERNEL32.dll", "LoadLibraryExW", reinterpret_cast<void*>(recordLoadLibraryExW));
    ASSERT_TRUE(version.active() && lookups.active());
    ASSERT_TRUE(loadA.active() || loadW.active() || loadExA.active() || loadExW.active());
    libraryLoads.clear();

    // A label cut to the width limit makes the tooltip; a style change reads the scale again.
    writeSettings("vistrel.autoResize: true\nvistrel.maxWidth: 120\n");
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app(L"Quarterly report & forecast - final version.docx - Word processor");
    tick();
    ASSERT_EQ(shownDraw().format, CUT_FORMAT);
    host::changeStyle(styleFile);
    shownDraw();
    end();

    bool commonControls = false, monitorDpi = false;
    for (const LibraryLoad& load : libraryLoads) {
        EXPECT_TRUE(fromTheSystemFolder(load));
        commonControls = commonControls || libraryOf(load) == "comctl32";
        monitorDpi = monitorDpi || libraryOf(load) == "shcore";
    }
    EXPECT_TRUE(commonControls) << "the tooltip's library is loaded";
    EXPECT_EQ(monitorDpi, system.hasMonitorDpi) << "the monitor DPI's library is asked for only where it can be";
}

// Users write a blank after every colon; the pattern starts after the blanks. A prefix with nothing
// after it is still a rule without a pattern, skipped and logged.
TEST_F(Review, ABlankAfterAPrefixIsNoPartOfThePattern)
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string program = fileNameOf(exe);
    writeSettings("vistrel.timerInterval: 1\n");
    ForegroundWindow app(L"Start");   // of class VistrelTestAppW
    ASSERT_EQ(begin(), 0);
    const struct {
        const char* name;
        std::string rule;    // line 2 of the file
        std::string shown;
        bool skipped;
    } cases[] = {
        {"one blank after program:", "vistrel.rewrite: program: " + program + " => By program", "By program", false},
        {"blanks after program:", "vistrel.rewrite: program:    " + program + " => By program", "By program", false},
        {"a tab after program:", "vistrel.rewrite: program:\t" + program + " => By program", "By program", false},
        {"one blank after class:", "vistrel.rewrite: class: VistrelTestAppW => By class", "By class", false},
        {"a tab and blanks after class:", "vistrel.rewrite: class:\t  VistrelTestAppW => By class", "By class", false},
        {"an ignore rule keeps the label", "vistrel.ignore: class: VistrelTestAppW", "RC Reloaded!", false},
        {"nothing after program:", "vistrel.ignore: program:   ", "Quarterly", true},
        {"nothing after class:", "vistrel.rewrite: class: \t => Nothing", "Quarterly", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t logged = host::logLines().size();
        writeSettings("vistrel.timerInterval: 1\n" + c.rule + "\n");
        host::broadcast(READ_SETTINGS);
        app.setTitle(L"Quarterly");
        // The first tick holds Read Settings' notice, for the one tick of timerInterval.
        tick(2);
        EXPECT_EQ(shownLabel(), c.shown);
        std::vector<std::string> lines = ruleLogLinesSince(logged);
        if (c.skipped) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].find("Vistrel: the rule on line 2 of "), 0u) << lines[0];
            EXPECT_NE(lines[0].find("is skipped: its pattern is empty"), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
}

// Editors that save UTF-8 may put a byte-order mark first: the rule on line 1 is read.
TEST_F(Review, ARuleOnTheFirstLineAfterAByteOrderMarkIsApplied)
{
    writeSettings(BYTE_ORDER_MARK + "vistrel.rewrite: Quarterly* => Marked\r\nvistrel.timerInterval: 1\r\n");
    ForegroundWindow app(L"Quarterly report");
    size_t logged = host::logLines().size();
    ASSERT_EQ(begin(), 0);
    tick();
    EXPECT_EQ(shownLabel(), "Marked");
    EXPECT_TRUE(ruleLogLinesSince(logged).empty());
}

// The key on line 1 is read, and updated where it stands: the mark stays first and no second line of
// the key is added.
TEST_F(Review, AKeyOnTheFirstLineAfterAByteOrderMarkIsUpdatedInPlace)
{
    writeSettings(BYTE_ORDER_MARK + "vistrel.position.x: 40\r\nvistrel.position.y: 50\r\n");
    ASSERT_EQ(begin(), 0);
    EXPECT_EQ(windowRect().left, 40);
    moveWindow(200, 210);
    const std::string text = settingsText();
    const std::string firstLine = BYTE_ORDER_MARK + "vistrel.position.x: 200\r\n";
    EXPECT_EQ(text.compare(0, firstLine.size(), firstLine), 0) << text;
    EXPECT_EQ(linesWithKey(text, "vistrel.position.x:"), 1u) << text;
    EXPECT_EQ(ReadInt(settingsPath().c_str(), "vistrel.position.x:", -1), 200);
    end();
    EXPECT_EQ(linesWithKey(settingsText(), "vistrel.position.x:"), 1u) << settingsText();
}

// While another program holds the file open without sharing, Read Settings changes nothing; the next
// read that can open it reads it as usual.
TEST_F(Review, AFileThatCannotBeReadChangesNothing)
{
    writeSettings(privateSettings());
    ForegroundWindow app(L"Public notes");
    ASSERT_EQ(begin(), 0);
    tick();
    ASSERT_EQ(shownLabel(), "Public notes");
    app.setTitle(L"Secret plans");
    tick();
    ASSERT_EQ(shownLabel(), "Public notes") << "the rule hides the title";
    expectPrivateSettingsAt(120, 130);

    HANDLE lock = CreateFileA(settingsPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    {
        SCOPED_TRACE("Read Settings while the file is locked");
        host::broadcast(READ_SETTINGS);
        expectPrivateSettingsAt(120, 130);
    }
    {
        SCOPED_TRACE("a toggle and a move while the file is locked");
        host::broadcast("@VistrelInternal SnapWindowToEdge");
        moveWindow(140, 150);
        expectPrivateSettingsAt(140, 150);
    }
    CloseHandle(lock);

    SCOPED_TRACE("an edit read once the file can be opened");
    writeSettings(privateSettings(160, 170));
    host::broadcast(READ_SETTINGS);
    expectPrivateSettingsAt(160, 170);
}

// The file is locked between the plug-in's look at it, which finds an edit, and its read of the edit:
// the toggle or move that took the edit changes nothing else.
TEST_F(Review, AFileLockedBetweenTheLookAndTheReadChangesNothing)
{
    writeSettings(privateSettings());
    ForegroundWindow app(L"Public notes");
    ASSERT_EQ(begin(), 0);
    tick();
    app.setTitle(L"Secret plans");
    tick();
    expectPrivateSettingsAt(120, 130);
    ImportPatch open(module, "KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(recordSettingsOpen));
    ImportPatch close(module, "KERNEL32.dll", "CloseHandle", reinterpret_cast<void*>(lockAfterTheLook));
    ASSERT_TRUE(open.active() && close.active());
    const struct {
        const char* name;
        std::function<void()> act;
        int x, y;
    } cases[] = {
        {"a toggle", [] { host::broadcast("@VistrelInternal SnapWindowToEdge"); }, 120, 130},
        {"a move", [this] { moveWindow(200, 210); }, 200, 210},
    };
    int edits = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings("# edited by hand, " + std::to_string(++edits) + "\n" + privateSettings());
        scannedReads.clear();
        scannedPath = settingsPath();
        c.act();
        scannedPath.clear();
        scannedReads.clear();
        ASSERT_NE(scannerLock, INVALID_HANDLE_VALUE) << "the plug-in looked at the file";
        expectPrivateSettingsAt(c.x, c.y);
        CloseHandle(scannerLock);
        scannerLock = INVALID_HANDLE_VALUE;
        // Read as usual once it can be: the edit holds the values the window started with, and a
        // place the locked file could not take stays, the edit having left the place as it was.
        host::broadcast(READ_SETTINGS);
        expectPrivateSettingsAt(c.x, c.y);
    }
}

// The same lock when the once-a-second look finds an edit by itself: the label goes on following
// titles, and the edit is taken at a later look, once the file can be read.
TEST_F(Review, AnEditLockedBetweenTheLookAndTheReadFreezesNothingAndIsTakenLater)
{
    writeSettings("vistrel.position.x: 120\nvistrel.position.y: 130\nvistrel.timerInterval: 8\n");
    ForegroundWindow app(L"First title");
    ASSERT_EQ(begin(), 0);
    tick();
    ASSERT_EQ(shownLabel(), "First title");
    ImportPatch open(module, "KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(recordSettingsOpen));
    ImportPatch close(module, "KERNEL32.dll", "CloseHandle", reinterpret_cast<void*>(lockAfterTheLook));
    ASSERT_TRUE(open.active() && close.active());

    writeSettings("# edited by hand\nvistrel.position.x: 200\nvistrel.position.y: 210\nvistrel.timerInterval: 8\n");
    scannedReads.clear();
    scannedPath = settingsPath();
    EXPECT_TRUE(pumpUntil([this] {
        tick();
        Sleep(20);
        return scannerLock != INVALID_HANDLE_VALUE;
    }, 5000)) << "the look found the edit";
    scannedPath.clear();
    scannedReads.clear();
    app.setTitle(L"Second title");
    tick();
    EXPECT_EQ(shownLabel(), "Second title") << "the label froze";
    EXPECT_EQ(windowRect().left, 120);

    CloseHandle(scannerLock);
    scannerLock = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(pumpUntil([this] {
        tick();
        Sleep(20);
        return windowRect().left == 200;
    }, 3000)) << "the edit was taken at a later look";
    EXPECT_EQ(windowRect().top, 210);
    EXPECT_EQ(shownLabel(), "RC Reloaded!");
}

// The label stays, as the last title does, but the icon of a window that no longer exists is dropped
// at the latest at the once-a-second look.
TEST_F(Review, TheIconOfAClosedWindowIsDropped)
{
    writeSettings("vistrel.showIcon: true\nvistrel.autoResize: true\nvistrel.timerInterval: 1\n");
    ImportPatch drawIcon(module, "USER32.dll", "DrawIconEx", reinterpret_cast<void*>(recordDrawIconEx));
    ASSERT_TRUE(drawIcon.active());
    HICON icon = quarteredIcon(16, RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0));
    // Untitled, it takes no label when it has the foreground again.
    ForegroundWindow untitled(L"");
    ASSERT_EQ(begin(), 0);
    const std::wstring title = L"Report - Editor";
    std::unique_ptr<ForegroundWindow> program(new ForegroundWindow(title.c_str()));
    SendMessageW(program->handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    tick();
    iconDraws.clear();
    ASSERT_TRUE(shownDraw().wide == title);
    ASSERT_EQ(iconDraws.size(), 1u);
    ASSERT_EQ(iconDraws[0].icon, icon);

    program.reset();
    untitled.activate();
    DrawTextRecord shown;
    EXPECT_TRUE(pumpUntil([&] {
        tick();
        iconDraws.clear();
        shown = shownDraw();
        return iconDraws.empty();
    }, 3000)) << "the icon is still drawn";
    EXPECT_TRUE(shown.wide == title) << shown.text;
    end();
    DestroyIcon(icon);
}
