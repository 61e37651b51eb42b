// The settings file through the real DLL: where it is found or created, what a new file holds,
// how saved values come back, whole-file rewrites, and files, directories and writes that fail.
#include <algorithm>
#include <map>
#include <set>

#include "iat_patch.h"
#include "plugin_fixture.h"

namespace {

// Reads the reference file that a first start must write byte for byte; its lines end in CR LF, as
// the toggle test's replacement of "vistrel.autoResize: false\r\n" shows.
std::string createdFile()
{
    return readFile(std::string(SOURCE_DIR) + "/tests/data/created.rc");
}

// Key to value, for files in the "key: value" form; later lines do not override earlier ones.
std::map<std::string, std::string> valuesOf(const std::string& text)
{
    // std::map::insert leaves an existing key alone, so the first line for a key wins: "x: 1\r\nx:
    // 2\n" gives {"x": "1"}. The key is everything before the first ": ", so "a : b" yields the
    // key "a " with its blank.
    std::map<std::string, std::string> values;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // A trailing CR is dropped, so LF and CR LF files give the same values.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines without ": " (comments, blank lines, a bare key) add nothing.
        size_t colon = line.find(": ");
        if (colon != std::string::npos) values.insert({line.substr(0, colon), line.substr(colon + 2)});
        // On a last line without a newline, end is text.size(), so at passes the end and the loop
        // stops.
        at = end + 1;
    }
    return values;
}

// Two LF-ended lines with the same y for any x; for example (40, 50) gives "vistrel.position.x:
// 40\nvistrel.position.y: 50\n".
std::string positionSettings(int x, int y)
{
    return "vistrel.position.x: " + std::to_string(x) + "\nvistrel.position.y: " + std::to_string(y) + "\n";
}

void moveWindow(HWND window, int x, int y)
{
    // SWP_NOSIZE makes the plug-in's window keep its size, so the zero width and height are
    // ignored. The following pump lets the window handle the move before the caller reads the
    // file.
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
}

// Lists the plain files in a directory, sorted; directory must end in a separator, since "*" is
// appended straight to it.
std::vector<std::string> filesIn(const std::string& directory)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((extended(directory) + L"*").c_str(), &found);
    // A directory that cannot be searched gives an empty list rather than an error.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        // Entries with the directory attribute, "." and ".." among them, are skipped. Each UTF-16
        // unit becomes one char, which is enough for the ASCII names compared here.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(name.begin(), name.end());
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Sorting makes comparisons with fixed vectors independent of search order. ASCII puts "V.dll"
    // before "vistrel.rc", because upper case sorts first.
    std::sort(names.begin(), names.end());
    return names;
}

// Fault injection for the plug-in's file calls; the test's own calls go to the real functions.
std::string deniedDirectory;
// Each buffer the plug-in passed to WriteFile, in call order, while recordWrite is patched in.
std::vector<std::string> writtenBlocks;

// Refuses any path whose start matches deniedDirectory without regard to case. Every other path
// goes to the real CreateFileA, so reads and writes elsewhere still work.
HANDLE WINAPI denyCreateInDirectory(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (_strnicmp(path, deniedDirectory.c_str(), deniedDirectory.size()) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(path, access, share, security, disposition, flags, templateFile);
}

// Records the block and still writes it, so the plug-in sees a normal successful write.
BOOL WINAPI recordWrite(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped)
{
    writtenBlocks.emplace_back(static_cast<const char*>(data), length);
    return WriteFile(file, data, length, written, overlapped);
}

// A 100-byte block leaves 50 bytes in whatever file the plug-in was writing, then reports a full
// disk. The real call's own result is discarded.
BOOL WINAPI writeHalfThenFail(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped)
{
    WriteFile(file, data, length / 2, written, overlapped);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// Succeeds with *written set to half the length, so only a caller that compares written with
// length can notice.
BOOL WINAPI writeHalfQuietly(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped)
{
    return WriteFile(file, data, length / 2, written, overlapped);
}

// Every rename the plug-in tries is refused, after any temporary has been written in full.
BOOL WINAPI failMove(LPCSTR, LPCSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// A plug-in's write that fails on the way, by the import it goes wrong in.
struct WriteFault {
    // Label shown in the test trace.
    const char* name;
    // Name of the KERNEL32 import to replace in the plug-in.
    const char* function;
    // Function put in that import's place for one move.
    void* replacement;
};
// Both write-failure tests loop over these entries, patching each one in for a single move and
// then removing it.
const WriteFault WRITE_FAULTS[] = {
    {"write fails half-way", "WriteFile", reinterpret_cast<void*>(writeHalfThenFail)},
    {"write stops short without an error", "WriteFile", reinterpret_cast<void*>(writeHalfQuietly)},
    {"replacing the file fails", "MoveFileExA", reinterpret_cast<void*>(failMove)},
};

// As Windows 95, 98 and Me answer: the function is there but does nothing.
BOOL WINAPI moveNotImplemented(LPCSTR, LPCSTR, DWORD)
{
    // The rename reports itself as not implemented, so the plug-in has to write its file in place.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

// A second copy of the plug-in, loaded from a path of the test's choosing; ended and freed on scope exit.
class PluginCopy {
public:
    // The path goes through extended(), so the test can load a DLL from folders longer than the
    // usual path limit. If loading fails, all three pointers stay null and loaded() is false.
    explicit PluginCopy(const std::string& path) : module_(LoadLibraryW(extended(path).c_str()))
    {
        if (module_ == nullptr) return;
        // The detour through void* converts the FARPROC result into the typed entry point.
        begin_ = reinterpret_cast<BeginPluginFn>(reinterpret_cast<void*>(GetProcAddress(module_, "beginPlugin")));
        end_ = reinterpret_cast<EndPluginFn>(reinterpret_cast<void*>(GetProcAddress(module_, "endPlugin")));
    }
    ~PluginCopy()
    {
        // end is called only after a begin that returned 0, so a failed start is never ended.
        if (running_) end_();
        // Messages are pumped while the module is still loaded.
        pumpMessages();
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // Copying is deleted because two owners would end and free the same module twice.
    PluginCopy(const PluginCopy&) = delete;
    PluginCopy& operator=(const PluginCopy&) = delete;
    // True only when the module loaded and both entry points were found.
    bool loaded() const { return module_ != nullptr && begin_ != nullptr && end_ != nullptr; }
    HMODULE module() const { return module_; }
    int begin()
    {
        // The module handle is passed as the plug-in's own instance.
        int result = begin_(module_);
        // Any non-zero result leaves running_ false, so the destructor will not call end.
        running_ = result == 0;
        pumpMessages();
        return result;
    }

private:
    HMODULE module_;
    BeginPluginFn begin_ = nullptr;
    EndPluginFn end_ = nullptr;
    bool running_ = false;
};

}  // namespace

using Settings = PluginFixture;

// Patching WriteFile in the plug-in's imports records only the plug-in's writes; the test's own
// file calls still go to the real function.
TEST_F(Settings, FirstStartCreatesTheFileWithDefaultsByteForByte)
{
    const std::string expected = createdFile();
    // An empty reference would make every comparison below meaningless, so the test stops here.
    ASSERT_FALSE(expected.empty());
    writtenBlocks.clear();
    ImportPatch patch(module, "KERNEL32.dll", "WriteFile", reinterpret_cast<void*>(recordWrite));
    ASSERT_TRUE(patch.active());
    ASSERT_EQ(begin(), 0);

    ASSERT_FALSE(writtenBlocks.empty());
    // The first recorded block must be the whole file, which means the created file is written in
    // a single call.
    EXPECT_EQ(writtenBlocks[0], expected) << "the file as first written, before any window change";
    EXPECT_EQ(settingsText(), expected) << "the test style's natural size matches the created one";
    EXPECT_FALSE(fileExists(hostDir + "vistrel.rc"));
    EXPECT_EQ(filesIn(pluginDir).size(), 2u) << "the DLL and vistrel.rc, no temporary left";
}

TEST_F(Settings, SearchesThePluginDirectoryWholeBeforeTheHosts)
{
    // Each case lays out files under the two directories and names the one that must receive a
    // later move.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> files;  // name relative to "p:" or "h:", and its saved x
        std::string chosen;                              // where settings end up
        int x;
    };
    const Case cases[] = {
        {"no file anywhere", {}, "p:vistrel.rc", 2},
        {"plug-in's vistrelrc beats the host's vistrel.rc", {{"p:vistrelrc", 110}, {"h:vistrel.rc", 220}}, "p:vistrelrc", 110},
        {"vistrel.rc beats vistrelrc in the plug-in dir", {{"p:vistrel.rc", 130}, {"p:vistrelrc", 140}}, "p:vistrel.rc", 130},
        {"vistrel.rc beats vistrelrc beside the host", {{"h:vistrelrc", 150}, {"h:vistrel.rc", 160}}, "h:vistrel.rc", 160},
        {"only the host's vistrelrc", {{"h:vistrelrc", 170}}, "h:vistrelrc", 170},
    };
    // "p:" selects pluginDir and anything else hostDir; the two-character prefix is then dropped,
    // so "h:vistrelrc" becomes hostDir + "vistrelrc".
    auto pathOf = [this](const std::string& where) { return (where[0] == 'p' ? pluginDir : hostDir) + where.substr(2); };
    const char* const all[] = {"p:vistrel.rc", "p:vistrelrc", "h:vistrel.rc", "h:vistrelrc"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four candidates are removed before each case so that no file from the previous case
        // takes part.
        for (const char* where : all) DeleteFileA(pathOf(where).c_str());
        std::map<std::string, std::string> before;
        for (const auto& file : c.files) {
            // All files share y 60 and differ in x, so the window's left edge tells which file was
            // read.
            before[file.first] = positionSettings(file.second, 60);
            ASSERT_TRUE(writeFile(pathOf(file.first), before[file.first]));
        }

        ASSERT_EQ(begin(), 0);
        // With no file at all, x is the default of 2 from the newly created plug-in file.
        EXPECT_EQ(windowRect().left, c.x);
        moveWindow(window(), 300, 310);
        for (const char* where : all) {
            SCOPED_TRACE(where);
            // The const char* is compared as a string with c.chosen. The chosen file must hold the
            // move, files written by the case stay byte for byte, and the rest must not appear.
            if (where == c.chosen) {
                EXPECT_EQ(valuesOf(readFile(pathOf(where)))["vistrel.position.x"], "300") << "the move was saved here";
            } else if (before.count(where)) {
                EXPECT_EQ(readFile(pathOf(where)), before[where]) << "left alone";
            } else {
                EXPECT_FALSE(fileExists(pathOf(where))) << "not created";
            }
        }
        // Ending each round lets the next case start the plug-in from scratch and search again.
        end();
    }
}

TEST_F(Settings, SavedPositionsAtOrBeyondTheScreenEdgeOrWhollyOffItReadAsZero)
{
    // The expectations depend on the primary screen's size, which is read at run time.
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int x, y, expectX, expectY;
    };
    // Each coordinate is judged on its own. x = w - 1 still shows a column and stays, while x = w
    // or beyond becomes 0. With the style's 100×16 window, y = -4 keeps 12 rows and stays, but y =
    // -40 ends at -24, shows nothing and becomes 0.
    const Case cases[] = {
        {w - 1, h - 1, w - 1, h - 1},
        {w, h, 0, 0},
        {w + 500, 300, 0, 300},
        {300, h + 1, 300, 0},
        {-30, -4, -30, -4},
        {-30, -40, -30, 0},
        {-5000, h, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // Each case rewrites the file before the start, so no case inherits the previous case's
        // saved move.
        writeSettings(positionSettings(c.x, c.y));
        ASSERT_EQ(begin(), 0);
        RECT r = windowRect();
        EXPECT_EQ(r.left, c.expectX);
        EXPECT_EQ(r.top, c.expectY);
        end();
    }
}

// Read Settings corrects a place no monitor shows, and saves it as any new place is.
TEST_F(Settings, ReadSettingsSavesAPlaceItHadToCorrect)
{
    // The plug-in starts on a good place; only the file rewritten afterwards holds the off-screen
    // x.
    writeSettings(positionSettings(40, 50));
    ASSERT_EQ(begin(), 0);
    writeSettings(positionSettings(GetSystemMetrics(SM_CXSCREEN) + 500, 300));
    // This broadcast makes the running plug-in read its file again.
    host::broadcast("@VistrelInternal ReadSettings");
    RECT r = windowRect();
    // x = width + 500 is corrected to 0 and y = 300 is kept, as in the start-up cases.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 300);
    auto values = settingsValues(settingsText());
    // The corrected place must be written back, not only applied to the window.
    EXPECT_EQ(values["vistrel.position.x:"], "0");
    EXPECT_EQ(values["vistrel.position.y:"], "300");
}

TEST_F(Settings, AutoResizeIsOnWhenTheKeyIsMissingButOffInANewFile)
{
    // The same 60-character label is shown twice: once against a file that lacks the key and once
    // against a file the plug-in creates.
    for (bool newFile : {false, true}) {
        SCOPED_TRACE(newFile ? "new file" : "key missing");
        // The file is deleted first, so the new-file round really starts without one.
        DeleteFileA(settingsPath().c_str());
        if (!newFile) writeSettings(positionSettings(40, 50));
        ASSERT_EQ(begin(), 0);
        host::sendSetLabel(std::string(60, 'w').c_str());
        RECT r = windowRect();
        // 300 pixels means the window grew to fit the text; 100 is the style's fixed width.
        EXPECT_EQ(r.right - r.left, newFile ? 100 : 300);
        end();
    }
}

TEST_F(Settings, ReadSettingsAfterDeletionSwitchesToAnotherFileWithoutReadingIt)
{
    // The plug-in's own file sets a timer interval of 3 and turns auto-resize off. The host's file
    // differs in position, auto-resize, always-on-top and interval, so any read of it would show.
    writeSettings(positionSettings(40, 50) + "vistrel.autoResize: false\nvistrel.timerInterval: 3\n");
    const std::string hostFile = hostDir + "vistrel.rc";
    ASSERT_TRUE(writeFile(hostFile, positionSettings(400, 500) +
                                        "vistrel.autoResize: true\nvistrel.alwaysOnTop: false\nvistrel.timerInterval: 9\n"));
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app("Editor");
    // Deleting the file while the plug-in runs leaves the host's vistrel.rc as the next one the
    // search finds.
    ASSERT_TRUE(DeleteFileA(settingsPath().c_str()));

    host::broadcast("@VistrelInternal ReadSettings");
    EXPECT_FALSE(fileExists(settingsPath())) << "nothing re-created where the deleted file was";
    RECT r = windowRect();
    // The place is still the one from the deleted file, so the host's 400, 500 was not applied.
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    // Four ticks are enough only while the interval of 3 stays in force.
    tick(4);
    EXPECT_EQ(shownLabel(), "Editor") << "the notice's three ticks, not the defaults' pause of 15";
    host::sendSetLabel(std::string(60, 'w').c_str());
    EXPECT_EQ(windowRect().right - windowRect().left, 100) << "auto-resize was not read from the new file";

    // The host's file is the settings file now. The plug-in has not read it, so the next write
    // takes it first instead of overwriting it; the move is newer and keeps its place.
    moveWindow(window(), 60, 70);
    // The host's file keeps its own values for every key except the position, which now holds the
    // move.
    auto values = valuesOf(readFile(hostFile));
    EXPECT_EQ(values["vistrel.position.x"], "60");
    EXPECT_EQ(values["vistrel.position.y"], "70");
    EXPECT_EQ(values["vistrel.autoResize"], "true");
    EXPECT_EQ(values["vistrel.alwaysOnTop"], "false");
    EXPECT_EQ(values["vistrel.timerInterval"], "9");
    // After that write the window is no longer topmost, matching the host file's alwaysOnTop:
    // false.
    EXPECT_FALSE(GetWindowLongPtrA(window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The plug-in directory's file stays gone; the host's file has taken its place.
    EXPECT_FALSE(fileExists(settingsPath()));
}

TEST_F(Settings, ReadSettingsWithNoFileLeftRecreatesAndAppliesDefaultsInThePluginDirAndPauses)
{
    const std::string hostFile = hostDir + "vistrel.rc";
    // The host's file is the only one, and every setting in it differs from the defaults, so a
    // switch to defaults is visible.
    ASSERT_TRUE(writeFile(hostFile, positionSettings(300, 400) +
                                        "vistrel.alwaysOnTop: false\nvistrel.snapWindow: false\n"
                                        "vistrel.pluginToggle: false\nvistrel.transparency: true\n"
                                        "vistrel.transparency.alpha: 90\n"
                                        "vistrel.autoResize: true\nvistrel.timerInterval: 3\n"));
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app("Editor");
    // One tick puts the foreground title on show before the file goes away.
    tick();
    ASSERT_EQ(shownLabel(), "Editor");
    ASSERT_TRUE(DeleteFileA(hostFile.c_str()));

    // With neither directory holding a file, the reread must create one.
    host::broadcast("@VistrelInternal ReadSettings");
    // The file is created in the plug-in directory, not where the last file was.
    EXPECT_FALSE(fileExists(hostFile));
    ASSERT_TRUE(fileExists(settingsPath()));
    auto values = valuesOf(settingsText());
    const std::map<std::string, std::string> defaults = {
        {"vistrel.position.x", "2"},     {"vistrel.position.y", "2"},           {"vistrel.alwaysOnTop", "true"},
        {"vistrel.snapWindow", "true"},  {"vistrel.pluginToggle", "true"},      {"vistrel.transparency", "false"},
        {"vistrel.transparency.alpha", "200"}, {"vistrel.inSlit", "false"},     {"vistrel.autoResize", "false"},
        {"vistrel.timerInterval", "3"},
    };
    // Indexing the map adds an empty value for a missing key, so that key fails its comparison
    // with the key's name in the message.
    for (const auto& entry : defaults) EXPECT_EQ(values[entry.first], entry.second) << entry.first;

    // The defaults now running are applied to the window.
    RECT r = windowRect();
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 2);
    EXPECT_TRUE(GetWindowLongPtrA(window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Transparency is off by default, so the window must have lost its layered style.
    EXPECT_FALSE(GetWindowLongPtrA(window(), GWL_EXSTYLE) & WS_EX_LAYERED);

    const std::string longTitle(40, 'e');
    app.setTitle(longTitle.c_str());
    // For 15 ticks the notice stays up even though the foreground title has changed.
    tick(15);
    EXPECT_EQ(shownLabel(), "RC Reloaded!") << "polling pauses for 15 ticks";
    tick();
    EXPECT_EQ(shownLabel(), longTitle);
    // The 40-character title does not widen the window because the defaults turned auto-resize
    // off.
    EXPECT_EQ(windowRect().right - windowRect().left, 100) << "auto-resize is off now";
}

TEST_F(Settings, UnwritablePluginDirWithNoFileRunsOnDefaultsSilently)
{
    // Wine ignores a read-only attribute on a directory, so the plug-in's file creation is refused there.
    deniedDirectory = pluginDir;
    // Only creation under pluginDir is refused; the host's directory would still accept a file, so
    // the checks below show none is made there.
    ImportPatch patch(module, "KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(denyCreateInDirectory));
    ASSERT_TRUE(patch.active());
    {
        // The watcher is scoped so that its check runs after end(), which covers a save attempted
        // on the way out.
        MessageBoxWatcher watcher;
        ASSERT_EQ(begin(), 0);
        RECT r = windowRect();
        EXPECT_EQ(r.left, 2);
        EXPECT_EQ(r.top, 2);
        EXPECT_TRUE(GetWindowLongPtrA(window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
        host::sendSetLabel(std::string(60, 'w').c_str());
        EXPECT_EQ(windowRect().right - windowRect().left, 100) << "the defaults path turns auto-resize off";
        // The move triggers a save that cannot be created, and that must pass without a message.
        moveWindow(window(), 200, 210);
        end();
        EXPECT_TRUE(watcher.boxes().empty());
    }
    // Only the DLL is left, so neither a settings file nor a temporary was written.
    EXPECT_EQ(filesIn(pluginDir), std::vector<std::string>{"Vistrel.dll"});
    EXPECT_FALSE(fileExists(hostDir + "vistrel.rc"));
    EXPECT_FALSE(fileExists(hostDir + "vistrelrc"));
}

// The twelve keys in the created file's order, with the values the plug-in runs with after a move
// to (120, 130) when the file names no other key: the readers' defaults, the style's size.
const std::pair<const char*, const char*> RUNNING_VALUES[] = {
    {"vistrel.position.x:", "120"},        {"vistrel.position.y:", "130"},   {"vistrel.alwaysOnTop:", "true"},
    {"vistrel.snapWindow:", "true"},       {"vistrel.pluginToggle:", "true"}, {"vistrel.transparency:", "false"},
    {"vistrel.transparency.alpha:", "200"}, {"vistrel.inSlit:", "false"},     {"vistrel.autoResize:", "true"},
    {"vistrel.timerInterval:", "5"},       {"vistrel.width:", "100"},        {"vistrel.height:", "16"},
};

// The running values' lines for every key not in present, in the created file's order.
std::string linesBut(const std::set<std::string>& present, const std::string& ending)
{
    // For example, present = the two position keys gives the ten lines from alwaysOnTop to height.
    // Keys carry their colon, so present must use the same form.
    std::string lines;
    for (const auto& key : RUNNING_VALUES) {
        if (!present.count(key.first)) lines += std::string(key.first) + " " + key.second + ending;
    }
    return lines;
}

// Only the first match is replaced, and text without a match comes back unchanged. In allLf the
// first "40" and "50" are the position values, since those lines lead the file.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

FILETIME lastWriteTime(const std::string& path)
{
    // The zeroed struct makes a failed lookup give a zero time instead of garbage.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

TEST_F(Settings, AMoveUpdatesOnlyThePluginsLinesAndAShowOrHideWritesNothing)
{
    const std::set<std::string> POSITION = {"vistrel.position.x:", "vistrel.position.y:"};
    // A line starting with #, ; or // holds no key, even the one that spells out
    // vistrel.position.x.
    const std::string comments = "# alpha 180 hurt my eyes: 200\n; vistrel.position.x: 999\n// old: value\n";
    std::string big;
    // Every line with a colon: the stand-in host's readers search each line for one to the file's end.
    while (big.size() < 200 * 1024) big += "# note " + std::to_string(big.size()) + ": " + std::string(60, 'c') + "\n";
    std::string huge;
    while (huge.size() <= 2 * 1024 * 1024) huge += "; note: " + std::string(1000, 'h') + "\n";
    huge += "vistrel.position.x: 40\nvistrel.position.y: 50\n";
    std::string allLf = "vistrel.position.x: 40\nvistrel.position.y: 50\n" + linesBut(POSITION, "\n");
    std::string allCrlf = "vistrel.position.x: 40\r\nvistrel.position.y: 50\r\n" + linesBut(POSITION, "\r\n");
    std::string created = createdFile();
    // The created file as it stands after the move to (120, 130), with every other line unchanged.
    std::string createdMoved = replaced(replaced(created, "position.x: 2\n", "position.x: 120\n"), "position.y: 2\n", "position.y: 130\n");

    struct Case {
        const char* name;
        std::string before, after;
        int readX, readY;   // what the readers give for the position afterwards
    };
    // A key the plug-in changes is rewritten in the form "key: value". A line whose value is
    // already right keeps its spelling, case and blanks. Missing keys are appended in
    // RUNNING_VALUES order, with the file's first line ending.
    const Case cases[] = {
        {"comments", comments + "vistrel.position.x: 40\nvistrel.position.y: 50\n",
         comments + "vistrel.position.x: 120\nvistrel.position.y: 130\n" + linesBut(POSITION, "\n"), 120, 130},
        {"blank lines", "\n\nvistrel.position.x: 40\n\n\nvistrel.position.y: 50\n\n",
         "\n\nvistrel.position.x: 120\n\n\nvistrel.position.y: 130\n\n" + linesBut(POSITION, "\n"), 120, 130},
        {"unknown keys", "vistrel.maxWidth: 300\nvistrel.position.x: 40\nother.plugin: 5\nvistrel.position.y: 50\n",
         "vistrel.maxWidth: 300\nvistrel.position.x: 120\nother.plugin: 5\nvistrel.position.y: 130\n" +
             linesBut(POSITION, "\n"), 120, 130},
        {"keys in upper case; a value already right keeps its spelling",
         "VISTREL.POSITION.X: 40\nVistrel.AlwaysOnTop: TRUE\n",
         "vistrel.position.x: 120\nVistrel.AlwaysOnTop: TRUE\n" + linesBut({"vistrel.position.x:", "vistrel.alwaysOnTop:"}, "\n"),
         120, 130},
        {"blanks around the key and the value", "  vistrel.position.x \t: 40\n\tvistrel.position.y:   50  \nvistrel.snapWindow :  true \n",
         "vistrel.position.x: 120\nvistrel.position.y: 130\nvistrel.snapWindow :  true \n" +
             linesBut({"vistrel.position.x:", "vistrel.position.y:", "vistrel.snapWindow:"}, "\n"), 120, 130},
        {"a key twice: the first is read and updated", "vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.position.x: 77\n",
         "vistrel.position.x: 120\nvistrel.position.y: 130\nvistrel.position.x: 77\n" + linesBut(POSITION, "\n"), 120, 130},
        {"all lines CR LF", allCrlf, replaced(replaced(allCrlf, "40", "120"), "50", "130"), 120, 130},
        {"all lines LF", allLf, replaced(replaced(allLf, "40", "120"), "50", "130"), 120, 130},
        {"mixed endings: appended lines end as the first", "# mixed\r\nvistrel.position.x: 40\nvistrel.position.y: 50\r\n",
         "# mixed\r\nvistrel.position.x: 120\nvistrel.position.y: 130\r\n" + linesBut(POSITION, "\r\n"), 120, 130},
        {"no final line ending on a key", "# note\nvistrel.position.y: 50\nvistrel.position.x: 40",
         "# note\nvistrel.position.y: 130\nvistrel.position.x: 120\n" + linesBut(POSITION, "\n"), 120, 130},
        {"no final line ending on a comment", "vistrel.position.x: 40\r\n# the end",
         "vistrel.position.x: 120\r\n# the end\r\n" + linesBut({"vistrel.position.x:"}, "\r\n"), 120, 130},
        {"every key there and no final line ending: none is added", allLf.substr(0, allLf.size() - 1),
         replaced(replaced(allLf.substr(0, allLf.size() - 1), "40", "120"), "50", "130"), 120, 130},
        {"rule lines kept as they are, the last without an ending",
         "vistrel.rewrite: * - Mozilla Firefox => $1\n" + allLf + "VISTREL.IGNORE :  class:WorkerW ",
         "vistrel.rewrite: * - Mozilla Firefox => $1\n" + replaced(replaced(allLf, "40", "120"), "50", "130") +
             "VISTREL.IGNORE :  class:WorkerW ", 120, 130},
        {"two keys missing from the middle", replaced(replaced(allLf, "vistrel.transparency.alpha: 200\n", ""), "vistrel.inSlit: false\n", ""),
         replaced(replaced(replaced(replaced(allLf, "vistrel.transparency.alpha: 200\n", ""), "vistrel.inSlit: false\n", ""), "40", "120"), "50", "130") +
             "vistrel.transparency.alpha: 200\nvistrel.inSlit: false\n", 120, 130},
        {"NUL bytes", std::string("# a\0b\nvistrel.position.x: 40\nnul.key: \0\0\n", 41),
         std::string("# a\0b\nvistrel.position.x: 120\nnul.key: \0\0\n", 42) + linesBut({"vistrel.position.x:"}, "\n"),
         120, 130},
        {"empty: the created lines", "", replaced(createdMoved, "autoResize: false", "autoResize: true"), 120, 130},
        {"comments only", "# nothing yet\r\n", "# nothing yet\r\n" + linesBut({}, "\r\n"), 120, 130},
        {"200 KB", big + "vistrel.position.x: 40\n", big + "vistrel.position.x: 120\n" + linesBut({"vistrel.position.x:"}, "\n"),
         120, 130},
        {"over 1 MiB: untouched", huge, huge, 40, 50},
        {"exactly the created lines: as a whole rewrite wrote them", created, createdMoved, 120, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.before);
        ASSERT_EQ(begin(), 0);
        moveWindow(window(), 120, 130);
        const std::string path = settingsPath();
        EXPECT_EQ(settingsText(), c.after);
        EXPECT_EQ(filesIn(pluginDir).size(), 2u) << "no temporary left";

        // A default of -1 cannot be mistaken for a saved value.
        EXPECT_EQ(ReadInt(path.c_str(), "vistrel.position.x:", -1), c.readX);
        EXPECT_EQ(ReadInt(path.c_str(), "vistrel.position.y:", -1), c.readY);
        // The loop is skipped for the untouched file and the created-line cases, because those
        // hold values other than RUNNING_VALUES, such as auto-resize off.
        if (c.readX == 120 && std::string(c.name).find("created lines") == std::string::npos) {
            for (const auto& key : RUNNING_VALUES) {
                std::string value = key.second;
                if (value == "true" || value == "false") {
                    // The default passed is the opposite of the expected value, so a key that is
                    // missing fails.
                    EXPECT_EQ(ReadBool(path.c_str(), key.first, value != "true"), value == "true") << key.first;
                } else {
                    EXPECT_EQ(ReadInt(path.c_str(), key.first, -1), std::stoi(value)) << key.first;
                }
            }
        }

        FILETIME written = lastWriteTime(path);
        // A pause before hiding and showing lets any rewrite after it carry a later write time
        // than the one just taken.
        Sleep(20);
        ShowWindow(window(), SW_HIDE);
        pumpMessages();
        ShowWindow(window(), SW_SHOWNA);
        pumpMessages();
        // Hiding and showing the window must neither change the text nor touch the file's time.
        EXPECT_EQ(settingsText(), c.after) << "nothing changed, nothing written";
        FILETIME now = lastWriteTime(path);
        EXPECT_EQ(CompareFileTime(&written, &now), 0) << "the file's time is left alone";
        end();
    }
}

TEST_F(Settings, ToggleRewritesOnlyItsOwnLineKeepingTheForm)
{
    ASSERT_EQ(begin(), 0);
    // The first start must leave exactly the created file before the toggle changes it.
    ASSERT_EQ(settingsText(), createdFile());
    // The toggle turns auto-resize from false to true and rewrites only that line, keeping its CR
    // LF.
    host::broadcast("@VistrelInternal AutoResize");
    std::string expected = createdFile();
    const std::string from = "vistrel.autoResize: false\r\n";
    expected.replace(expected.find(from), from.size(), "vistrel.autoResize: true\r\n");
    EXPECT_EQ(settingsText(), expected);
}

TEST_F(Settings, HostReadersAcceptEitherLineEndingAndAnyKeyCase)
{
    const std::string lf = "Vistrel.Position.X: 40\nVISTREL.POSITION.Y: 50\nvistrel.autoresize: true\n";
    std::string crlf;
    // Every LF becomes CR LF, so both texts hold the same keys in mixed case.
    for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (const std::string& text : {lf, crlf, createdFile()}) {
        SCOPED_TRACE(text);
        writeSettings(text);
        ASSERT_EQ(begin(), 0);
        // The created file sets 2, 2 and auto-resize off. The other two texts must give 40, 50 and
        // a width that grows to 300.
        bool created = text == createdFile();
        RECT r = windowRect();
        EXPECT_EQ(r.left, created ? 2 : 40);
        EXPECT_EQ(r.top, created ? 2 : 50);
        host::sendSetLabel(std::string(60, 'w').c_str());
        EXPECT_EQ(windowRect().right - windowRect().left, created ? 100 : 300);
        end();
    }
}

TEST_F(Settings, AWrittenFileReadsBackToTheSameValues)
{
    writeSettings("vistrel.alwaysOnTop: false\nvistrel.snapWindow: false\nvistrel.pluginToggle: false\n"
                  "vistrel.transparency: true\nvistrel.transparency.alpha: 90\nvistrel.autoResize: true\n"
                  "vistrel.timerInterval: 3\n" + positionSettings(150, 200));
    ASSERT_EQ(begin(), 0);
    // A negative x that leaves part of the window on screen is saved as it is.
    moveWindow(window(), -40, 300);
    end();
    const std::string saved = settingsText();
    const std::map<std::string, std::string> expected = {
        {"vistrel.position.x", "-40"},   {"vistrel.position.y", "300"},         {"vistrel.alwaysOnTop", "false"},
        {"vistrel.snapWindow", "false"}, {"vistrel.pluginToggle", "false"},     {"vistrel.transparency", "true"},
        {"vistrel.transparency.alpha", "90"}, {"vistrel.inSlit", "false"},      {"vistrel.autoResize", "true"},
        {"vistrel.timerInterval", "3"},  {"vistrel.width", "100"},              {"vistrel.height", "16"},
    };
    // The plug-in writes back the seven keys it read, the position from the move, and the three
    // keys the file lacked: inSlit, width and height.
    EXPECT_EQ(valuesOf(saved), expected);

    ASSERT_EQ(begin(), 0);
    // A second start on the saved file must write the same bytes, with no value drifting on the
    // way.
    EXPECT_EQ(settingsText(), saved) << "the restarted plug-in saves what it read";
    HWND w = window();
    RECT r = windowRect();
    EXPECT_EQ(r.left, -40);
    EXPECT_EQ(r.top, 300);
    LONG_PTR exStyle = GetWindowLongPtrA(w, GWL_EXSTYLE);
    EXPECT_FALSE(exStyle & WS_EX_TOPMOST);
    // Transparency true with alpha 90 has to give a layered window with that exact alpha.
    ASSERT_TRUE(exStyle & WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 90);

    ForegroundWindow app("Editor");
    host::sendSetLabel(std::string(60, 'w').c_str());
    EXPECT_EQ(windowRect().right - windowRect().left, 300) << "auto-resize";
    // With an interval of 3, a sent label stays for three ticks and the title returns on the
    // fourth.
    tick(3);
    EXPECT_EQ(shownLabel(), std::string(60, 'w')) << "a sent text stays three ticks";
    tick();
    EXPECT_EQ(shownLabel(), "Editor");
}

TEST_F(Settings, FileLockedByAnotherHandleIsNeitherReadNorOverwritten)
{
    const std::string original = positionSettings(40, 50) + "vistrel.autoResize: false\n";
    writeSettings(original);
    // A share mode of 0 refuses every other open of the file, for reading as well as writing,
    // until the handle is closed.
    HANDLE lock = CreateFileA(settingsPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    {
        MessageBoxWatcher watcher;
        ASSERT_EQ(begin(), 0);
        RECT r = windowRect();
        // Reading fails, so the position comes from the readers' defaults and not from 40, 50.
        EXPECT_EQ(r.left, 2) << "unreadable: the readers' defaults";
        EXPECT_EQ(r.top, 2);
        // The save this move triggers cannot open the file either, and must fail without a
        // message.
        moveWindow(window(), 200, 210);
        end();
        EXPECT_TRUE(watcher.boxes().empty());
    }
    CloseHandle(lock);
    EXPECT_EQ(settingsText(), original);
    // No ".new" file is left behind after the failed save.
    EXPECT_FALSE(fileExists(settingsPath() + ".new"));
}

TEST_F(Settings, AWriteThatFailsLeavesThePreviousWholeFileAndNoTemporary)
{
    for (const WriteFault& c : WRITE_FAULTS) {
        SCOPED_TRACE(c.name);
        writeSettings(positionSettings(40, 50));
        ASSERT_EQ(begin(), 0);
        // The first move brings the file to its full twelve keys, so the failing move below would
        // change only the position.
        moveWindow(window(), 60, 70);
        const std::string whole = settingsText();
        ASSERT_EQ(valuesOf(whole).size(), 12u) << whole;
        {
            // The patch lives only for the failing move; once the block ends, the real import is
            // back.
            ImportPatch patch(module, "KERNEL32.dll", c.function, c.replacement);
            ASSERT_TRUE(patch.active());
            moveWindow(window(), 200, 210);
        }
        EXPECT_EQ(settingsText(), whole);
        // The failed write left no temporary beside the DLL and the settings file.
        EXPECT_EQ(filesIn(pluginDir).size(), 2u) << "the DLL and vistrel.rc only";

        // Moving again with the real functions proves that the failed attempt left nothing that
        // blocks later writes.
        moveWindow(window(), 220, 230);
        EXPECT_EQ(valuesOf(settingsText())["vistrel.position.x"], "220") << "the next write succeeds";
        end();
    }
}

TEST_F(Settings, WithoutARenameTheFileIsCreatedAndWrittenInPlace)
{
    // The plug-in is told it runs on platform 4.10 of the Windows family, while MoveFileExA
    // answers that it is not implemented.
    ReportedSystem windows98(module, VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    ImportPatch rename(module, "KERNEL32.dll", "MoveFileExA", reinterpret_cast<void*>(moveNotImplemented));
    ASSERT_TRUE(windows98.active() && rename.active());
    ASSERT_EQ(begin(), 0);
    EXPECT_EQ(settingsText(), createdFile()) << "the first start creates the file";
    moveWindow(window(), 200, 210);
    EXPECT_EQ(valuesOf(settingsText())["vistrel.position.x"], "200");
    // The in-place write leaves no temporary file.
    EXPECT_EQ(filesIn(pluginDir).size(), 2u) << "the DLL and vistrel.rc, no temporary left";
}

TEST_F(Settings, InADeepFolderAWriteGoesThroughAShortNameAndNeverEmptiesTheFile)
{
    // Expected directory contents; sorted ASCII order puts "V.dll" first.
    const std::vector<std::string> alone = {"V.dll", "vistrel.rc"};
    MessageBoxWatcher watcher;
    // Settings paths of 256 to 259 characters: vistrel.rc fits, vistrel.rc.new does not.
    for (size_t pathLength = 256; pathLength <= 259; ++pathLength) {
        SCOPED_TRACE(pathLength);
        // The directory is made 10 characters short of pathLength, so vistrel.rc brings the path
        // to exactly that length. Adding ".new" would take even 256 to 260 characters.
        std::string directory = makeDirectoryOfLength(pluginDir, pathLength - strlen("vistrel.rc"));
        const std::string path = directory + "vistrel.rc";
        ASSERT_EQ(path.size(), pathLength);
        // The wide copy of sourceDll is made one char to one UTF-16 unit.
        ASSERT_TRUE(CopyFileW(std::wstring(sourceDll.begin(), sourceDll.end()).c_str(), extended(directory + "V.dll").c_str(), FALSE));
        ASSERT_TRUE(writeFile(path, positionSettings(40, 50)));
        {
            PluginCopy copy(directory + "V.dll");
            ASSERT_TRUE(copy.loaded()) << GetLastError();
            ASSERT_EQ(copy.begin(), 0);
            EXPECT_EQ(windowRect().left, 40) << "read from the deep folder";
            moveWindow(window(), 60, 70);
            const std::string whole = readFile(path);
            EXPECT_EQ(valuesOf(whole).size(), 12u) << whole;
            EXPECT_EQ(valuesOf(whole)["vistrel.position.x"], "60");
            // A good write in the deep folder leaves nothing beside the DLL and vistrel.rc.
            EXPECT_EQ(filesIn(directory), alone);

            // Each fault is applied to the loaded copy's imports, not to the fixture's module.
            for (const WriteFault& fault : WRITE_FAULTS) {
                SCOPED_TRACE(fault.name);
                {
                    ImportPatch patch(copy.module(), "KERNEL32.dll", fault.function, fault.replacement);
                    ASSERT_TRUE(patch.active());
                    moveWindow(window(), 200, 210);
                }
                EXPECT_EQ(readFile(path), whole);
                EXPECT_EQ(filesIn(directory), alone) << "no temporary left";
                // Moving back to 60, 70 with the real functions keeps the file equal to whole for
                // the next fault.
                moveWindow(window(), 60, 70);
            }

            // Files of the user's with every short name the plug-in could take are never replaced:
            // then nothing is written.
            if (pathLength == 259) {
                std::vector<std::string> taken;
                // The thousand files cover vs0.tmp through vs999.tmp, each with its own text so
                // that any overwrite shows.
                for (int i = 0; i < 1000; ++i) {
                    taken.push_back(directory + "vs" + std::to_string(i) + ".tmp");
                    ASSERT_TRUE(writeFile(taken.back(), "the user's own " + std::to_string(i)));
                }
                moveWindow(window(), 200, 210);
                EXPECT_EQ(readFile(path), whole);
                for (int i = 0; i < 1000; ++i) {
                    EXPECT_EQ(readFile(taken[i]), "the user's own " + std::to_string(i));
                    // Deleting them lets the next move find a free name again.
                    DeleteFileA(taken[i].c_str());
                }
            }

            moveWindow(window(), 220, 230);
            EXPECT_EQ(valuesOf(readFile(path))["vistrel.position.x"], "220") << "the next write succeeds";
        }
        EXPECT_EQ(filesIn(directory), alone);
        // The tree is removed from the first folder made below pluginDir: find starts at
        // pluginDir's length and stops at the backslash that ends that folder.
        removeLongTree(directory.substr(0, directory.find('\\', pluginDir.size()) + 1));
    }
    EXPECT_TRUE(watcher.boxes().empty());
}

// Bad input runs against the plain build and the one with stack protection and checked copies,
// which turns a quiet overrun into a crash.
class SettingsBadInput : public PluginFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // The DLL path is set in the constructor, before the fixture uses sourceDll to set up the
    // plug-in.
    SettingsBadInput() { sourceDll = GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Builds, SettingsBadInput, ::testing::Values(testedDll(), VISTREL_HARDENED_DLL),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Index 0 is the first value, testedDll().
                             return info.index == 0 ? "Plain" : "Hardened";
                         });

TEST_P(SettingsBadInput, BadFilesGiveDefaultsOrWhatCanBeReadWithoutAMessage)
{
    std::string binary;
    // A fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    unsigned seed = 12345;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        // One byte is taken from each step, from bits 16 to 23 of the state.
        binary += static_cast<char>(seed >> 16);
    }
    struct Case {
        const char* name;
        std::string text;
        int x, y;
        // Only cases whose text the plug-in finds no value to change keep their bytes; the rest
        // have their own lines rewritten.
        bool kept;   // every line of the file stays as it was, ahead of the lines added
    };
    const Case cases[] = {
        {"garbage", "lorem ipsum\n:::\n: 40\nvistrel.position.x\n= 40\nvistrel.position.y 50\n", 2, 2, true},
        {"binary", binary, 2, 2, true},
        {"binary around a good line", binary + "\nvistrel.position.x: 40\n" + binary, 40, 2, true},
        {"not numbers", "vistrel.position.x: forty\nvistrel.position.y: 5O\nvistrel.autoResize: yes\n", 2, 2, false},
        {"huge", "vistrel.position.x: 99999999999999999999\nvistrel.position.y: 4294967336\n"
                 "vistrel.timerInterval: 99999999999\nvistrel.transparency.alpha: -99999999999\n", 0, 0, false},
        // A window 60 pixels above the screen shows nowhere: it comes back to the top edge.
        {"negative", "vistrel.position.x: -50\nvistrel.position.y: -60\nvistrel.timerInterval: -3\n", -50, 0, false},
        {"10,000-character lines", "foreign: " + std::string(10000, 'z') + "\nvistrel.position.x: 40\n"
                                   "vistrel.position.y: " + std::string(10000, '7') + "\n", 40, 0, false},
        {"empty", "", 2, 2, true},
    };
    MessageBoxWatcher watcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.text);
        ASSERT_EQ(begin(), 0);
        RECT r = windowRect();
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        // A label that shows proves the plug-in is still running after it read the file.
        host::sendSetLabel("still alive");
        EXPECT_EQ(shownLabel(), "still alive");
        // The save is asked for directly, because no move took place.
        host::broadcast("@VistrelInternal SaveSettings");
        RECT now = windowRect();
        end();
        // The plug-in's lines are made sound; whatever else the file held stays.
        const std::string path = settingsPath();
        // After the save, the file's position must read back as the window's actual place,
        // corrected if it was corrected.
        EXPECT_EQ(ReadInt(path.c_str(), "vistrel.position.x:", -9999), now.left);
        EXPECT_EQ(ReadInt(path.c_str(), "vistrel.position.y:", -9999), now.top);
        EXPECT_EQ(ReadInt(path.c_str(), "vistrel.width:", -9999), 100);
        if (c.kept) {
            // The file's first c.text.size() bytes must equal the case's text; anything added
            // comes after them.
            EXPECT_EQ(settingsText().compare(0, c.text.size(), c.text), 0);
        }
    }
    EXPECT_TRUE(watcher.boxes().empty());
}

TEST_P(SettingsBadInput, LongPluginDirectoryIsNeverUsedWithACutPath)
{
    enum Where { PLUGIN_DIR, HOST_DIR, NOWHERE };
    struct Case {
        const char* name;
        // The long directory is created under pluginDir with exactly this length.
        size_t directoryLength;   // with its trailing backslash; the DLL copy is "V.dll"
        bool hostDirFits;
        Where settings;
    };
    // 248 plus "vistrel.rc" is 258 characters, while ".new" would make it 262. 252 plus
    // "vistrel.rc" is 262. At 262 the directory plus "V.dll" is 267 characters. The long host
    // directory is 254 characters, so its vistrel.rc would need 264.
    const Case cases[] = {
        {"vistrel.rc fits, vistrel.rc.new does not", 248, true, PLUGIN_DIR},
        {"vistrel.rc does not fit: created beside the host", 252, true, HOST_DIR},
        {"module path cut by the buffer: created beside the host", 262, true, HOST_DIR},
        {"neither directory fits: nothing written", 252, false, NOWHERE},
    };
    const std::string longHostDir = "C:\\" + std::string(250, 'h') + "\\";
    MessageBoxWatcher watcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host reports either the normal directory or one too long for its settings path.
        host::setDirectory(c.hostDirFits ? hostDir : longHostDir);
        // The host's file from an earlier case is removed, so each case begins with no settings
        // file anywhere.
        DeleteFileA((hostDir + "vistrel.rc").c_str());
        std::string directory = makeDirectoryOfLength(pluginDir, c.directoryLength);
        ASSERT_EQ(directory.size(), c.directoryLength);
        ASSERT_TRUE(CopyFileW(std::wstring(sourceDll.begin(), sourceDll.end()).c_str(), extended(directory + "V.dll").c_str(), FALSE));
        {
            PluginCopy copy(directory + "V.dll");
            ASSERT_TRUE(copy.loaded()) << GetLastError();
            ASSERT_EQ(copy.begin(), 0);
            RECT r = windowRect();
            // No file is found in either place, so every case starts at the default 2, 2.
            EXPECT_EQ(r.left, 2);
            EXPECT_EQ(r.top, 2);
            moveWindow(window(), 200, 210);
        }
        std::vector<std::string> expected = {"V.dll"};
        if (c.settings == PLUGIN_DIR) expected.push_back("vistrel.rc");
        // Only the case whose path fits leaves a settings file beside the DLL.
        EXPECT_EQ(filesIn(directory), expected);
        if (c.settings == PLUGIN_DIR) {
            EXPECT_EQ(valuesOf(readFile(directory + "vistrel.rc"))["vistrel.position.x"], "200");
        }
        if (c.settings == HOST_DIR) {
            EXPECT_EQ(valuesOf(readFile(hostDir + "vistrel.rc"))["vistrel.position.x"], "200");
        } else {
            // When the host directory is not chosen, the normal host directory must not gain a
            // file either.
            EXPECT_FALSE(fileExists(hostDir + "vistrel.rc"));
        }
        // Each case removes its long tree so the next one can make a directory of a different
        // length.
        removeLongTree(directory.substr(0, directory.find('\\', pluginDir.size()) + 1));
    }
    EXPECT_TRUE(watcher.boxes().empty());
}
