// Edits of the settings file made while the plug-in runs, with real files saved the ways editors
// save them: an edit is taken before the plug-in's own writes instead of being overwritten, and a
// saved edit is taken by itself once the file holds still, with real time between the looks.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "iat_patch.h"
#include "plugin_fixture.h"

namespace {

// The running values the tests start from; the edits below differ from them in every line they name.
const char* const START_SETTINGS =
    "vistrel.position.x: 40\n"
    "vistrel.position.y: 60\n"
    "vistrel.alwaysOnTop: true\n"
    "vistrel.snapWindow: true\n"
    "vistrel.pluginToggle: true\n"
    "vistrel.transparency: false\n"
    "vistrel.transparency.alpha: 120\n"
    "vistrel.inSlit: false\n"
    "vistrel.autoResize: true\n"
    "vistrel.timerInterval: 5\n"
    "vistrel.width: 100\n"
    "vistrel.height: 16\n";

// A user's edit: a comment, and translucency, snapping and the position changed.
const char* const EDITED_SETTINGS =
    "# edited by hand\n"
    "vistrel.position.x: 500\n"
    "vistrel.position.y: 300\n"
    "vistrel.alwaysOnTop: true\n"
    "vistrel.snapWindow: false\n"
    "vistrel.pluginToggle: true\n"
    "vistrel.transparency: true\n"
    "vistrel.transparency.alpha: 120\n"
    "vistrel.inSlit: false\n"
    "vistrel.autoResize: true\n"
    "vistrel.timerInterval: 5\n"
    "vistrel.width: 100\n"
    "vistrel.height: 16\n";

// How often the plug-in has read its settings through the host.
size_t settingsReads()
{
    size_t reads = 0;
    for (const host::Call& call : host::callsNamed("ReadInt")) reads += call.args.at(1) == "vistrel.position.x:";
    return reads;
}

// What the plug-in's look at the settings file saw: the size of each file it found.
std::vector<DWORD> sizesLookedAt;

HANDLE WINAPI recordFindFirstFile(LPCSTR path, LPWIN32_FIND_DATAA found)
{
    HANDLE search = FindFirstFileA(path, found);
    if (search != INVALID_HANDLE_VALUE) sizesLookedAt.push_back(found->nFileSizeLow);
    return search;
}

// Tick counts at which the plug-in looked at its change notification.
std::vector<DWORD> looks;

DWORD WINAPI recordWait(HANDLE handle, DWORD milliseconds)
{
    looks.push_back(GetTickCount());
    return WaitForSingleObject(handle, milliseconds);
}

// Saves the way many editors do: the whole text to a temporary file, renamed over the old one.
bool saveByRename(const std::string& path, const std::string& text)
{
    std::string temporary = path + ".swp~";
    return writeFile(temporary, text) && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The plug-in's reads of its file, counted.
int fileReads = 0;

BOOL WINAPI countRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped)
{
    ++fileReads;
    return ReadFile(file, buffer, size, got, overlapped);
}

// An editor that saves while the plug-in has the file open for reading, keeping the old file as
// a backup: it renames the file aside and writes the new one in its place.
std::string editorPath;
bool editorSaved = false;
DWORD editorError = 0;

BOOL WINAPI readWhileAnEditorSaves(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped)
{
    if (!editorPath.empty()) {
        std::string backup = editorPath + "~";
        editorSaved = MoveFileExA(editorPath.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING) &&
                      writeFile(editorPath, EDITED_SETTINGS);
        editorError = editorSaved ? 0 : GetLastError();
        editorPath.clear();
    }
    return ReadFile(file, buffer, size, got, overlapped);
}

// The sharing of every open for reading the plug-in made.
std::vector<DWORD> readSharing;

HANDLE WINAPI recordReadSharing(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (access & GENERIC_READ) readSharing.push_back(share);
    return CreateFileA(path, access, share, security, disposition, flags, templateFile);
}

// The host's reads and writes of the settings file.
size_t hostFileUses()
{
    size_t uses = 0;
    for (const host::Call& call : host::calls()) {
        if (call.args.empty()) continue;
        bool readsOrWrites = call.name.compare(0, 4, "Read") == 0 || call.name.compare(0, 5, "Write") == 0;
        const std::string& file = call.args[0];
        uses += readsOrWrites && file.size() >= 10 && file.compare(file.size() - 10, 10, "vistrel.rc") == 0;
    }
    return uses;
}

bool writeAt(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

}  // namespace

class SettingsEdits : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        writeSettings(START_SETTINGS);
        sizesLookedAt.clear();
        looks.clear();
    }

    // Starts the plug-in with START_SETTINGS and waits out the folder change its own first write
    // caused, so that a test's edit is the only change there is.
    void beginQuietly()
    {
        ASSERT_EQ(begin(), 0);
        tickFor(2600);
        host::clearCalls();
    }

    // Ticks as the timer would, a little faster, for a while of real time.
    void tickFor(DWORD milliseconds, const std::function<void(DWORD)>& atEachTick = nullptr)
    {
        DWORD start = GetTickCount();
        for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = GetTickCount() - start) {
            if (atEachTick) atEachTick(elapsed);
            tick();
            pumpMessages();
            Sleep(20);
        }
    }

    // Ticks until done() holds, at most limit milliseconds; true when it came.
    bool tickUntil(const std::function<bool()>& done, DWORD limit = 4000)
    {
        DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > limit) return false;
            tick();
            pumpMessages();
            Sleep(20);
        }
        return true;
    }

    POINT position()
    {
        RECT r = windowRect();
        return {r.left, r.top};
    }

    std::map<std::string, std::string> saved() { return settingsValues(settingsText()); }
};

// A move writes the new place, and takes the edit first; a resize, re-order, show or hide writes
// nothing, so it takes nothing either, and the edit waits for the next write (or the look).
TEST_F(SettingsEdits, AMoveRightAfterAnEditTakesTheEditBeforeItWritesAndOtherChangesLeaveIt)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        bool moves;
        bool visible;
    };
    const Case cases[] = {
        {"a move", [this] { SetWindowPos(window(), nullptr, 200, 210, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
         true, true},
        {"a title that resizes the window",
         [this] {
             ForegroundWindow app(std::string(50, 'T').c_str());
             tick();
         },
         false, true},
        {"a re-order", [this] { SetWindowPos(window(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         false, true},
        {"a hide", [this] { ShowWindow(window(), SW_HIDE); }, false, false},
        {"a hide and a show",
         [this] {
             ShowWindow(window(), SW_HIDE);
             ShowWindow(window(), SW_SHOWNA);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(START_SETTINGS);
        ASSERT_EQ(begin(), 0);
        HWND w = window();
        ASSERT_FALSE(isLayered(w));

        ASSERT_TRUE(writeFile(settingsPath(), EDITED_SETTINGS));
        c.change();
        pumpMessages();
        EXPECT_EQ(IsWindowVisible(w) != FALSE, c.visible);
        if (!c.moves) {
            EXPECT_EQ(settingsText(), EDITED_SETTINGS) << "nothing written";
            EXPECT_EQ(position().x, 40);
            EXPECT_FALSE(isLayered(w)) << "nothing taken";
            SetWindowPos(window(), nullptr, 200, 210, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            pumpMessages();
        }

        EXPECT_EQ(position().x, 200) << "the move is newer than the edit";
        EXPECT_EQ(position().y, 210);
        EXPECT_TRUE(isLayered(w)) << "the edit's translucency is applied";
        // The host's plug-ins are shown: the edit's apply shows a hidden window again.
        EXPECT_TRUE(IsWindowVisible(w));
        auto values = saved();
        EXPECT_EQ(values["vistrel.transparency:"], "true") << "the edit survives the rewrite";
        EXPECT_EQ(values["vistrel.snapWindow:"], "false");
        EXPECT_EQ(values["vistrel.position.x:"], "200");
        EXPECT_EQ(values["vistrel.position.y:"], "210");
        EXPECT_EQ(values.size(), 12u) << "every key saved";
        end();
    }
}

TEST_F(SettingsEdits, AToggleRightAfterAnEditTakesTheEditAndKeepsTheToggle)
{
    struct Case {
        const char* name;
        std::string edit;
        const char* command;
        const char* key;
        const char* toggled;  // the value the toggle saves: the opposite of the running one
    };
    const Case cases[] = {
        {"another key toggled", EDITED_SETTINGS, "AlwaysOnTop", "vistrel.alwaysOnTop:", "false"},
        {"a key the edit changed too", EDITED_SETTINGS, "SnapWindowToEdge", "vistrel.snapWindow:", "false"},
        {"translucency toggled over the edit's", EDITED_SETTINGS, "Transparency", "vistrel.transparency:", "true"},
        {"auto-resize", EDITED_SETTINGS, "AutoResize", "vistrel.autoResize:", "false"},
        {"the slit, without one", std::string(EDITED_SETTINGS) + "foreign: 1\n", "ToggleSlit", "vistrel.inSlit:",
         "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(START_SETTINGS);
        ASSERT_EQ(begin(), 0);
        HWND w = window();
        ASSERT_TRUE(writeFile(settingsPath(), c.edit));

        host::broadcast((std::string("@VistrelInternal ") + c.command).c_str());
        pumpMessages();
        auto values = saved();
        EXPECT_EQ(values[c.key], c.toggled) << "the toggle is newer than the edit";
        if (std::string(c.key) != "vistrel.transparency:") {
            EXPECT_EQ(values["vistrel.transparency:"], "true") << "the edit was taken";
            EXPECT_TRUE(isLayered(w));
        }
        EXPECT_EQ(values["vistrel.position.x:"], "500");
        EXPECT_EQ(position().x, 500);
        EXPECT_EQ(position().y, 300);
        EXPECT_EQ(isTopmost(w), values["vistrel.alwaysOnTop:"] == "true");
        end();
    }
}

TEST_F(SettingsEdits, ASavedEditIsTakenByItselfHoweverTheEditorSaves)
{
    struct Case {
        const char* name;
        std::function<bool(const std::string&, const std::string&)> save;
    };
    const Case cases[] = {
        {"in place", [](const std::string& path, const std::string& text) { return writeFile(path, text); }},
        {"by a rename over the file", saveByRename},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(START_SETTINGS);
        beginQuietly();
        HWND w = window();
        ForegroundWindow app("Editor");
        tick();
        ASSERT_EQ(shownLabel(), "Editor");

        ASSERT_TRUE(c.save(settingsPath(), EDITED_SETTINGS));
        DWORD savedAt = GetTickCount();
        ASSERT_TRUE(tickUntil([this] { return shownLabel() == "RC Reloaded!"; })) << "taken within about 2 s";
        EXPECT_LE(GetTickCount() - savedAt, 2600u);
        EXPECT_EQ(settingsReads(), 1u);
        EXPECT_EQ(position().x, 500);
        EXPECT_EQ(position().y, 300);
        EXPECT_TRUE(isLayered(w));
        EXPECT_EQ(saved()["vistrel.transparency:"], "true");
        tick(5);
        EXPECT_EQ(shownLabel(), "RC Reloaded!") << "the notice stays as long as a sent text";
        tick();
        EXPECT_EQ(shownLabel(), "Editor");
        end();
    }
}

TEST_F(SettingsEdits, ADeletedFileIsWaitedForAndNeverTakenAsDefaults)
{
    beginQuietly();
    ASSERT_TRUE(DeleteFileA(settingsPath().c_str()));
    tickFor(700);
    EXPECT_FALSE(fileExists(settingsPath())) << "no file of defaults appears";
    EXPECT_EQ(settingsReads(), 0u) << "nothing is read while the file is gone";

    ASSERT_TRUE(writeFile(settingsPath(), EDITED_SETTINGS));
    ASSERT_TRUE(tickUntil([this] { return position().x == 500; }));
    EXPECT_EQ(settingsReads(), 1u);
    EXPECT_EQ(position().y, 300);
    EXPECT_TRUE(isTopmost(window())) << "the file's values, not the defaults path";
}

TEST_F(SettingsEdits, AFileWrittenInTwoPartsIsTakenOnlyWhole)
{
    const std::string whole = std::string(EDITED_SETTINGS);
    const std::string first = whole.substr(0, whole.find("vistrel.position.y:") + 21);  // "...y: 3"
    beginQuietly();
    ImportPatch find(module, "KERNEL32.dll", "FindFirstFileA", reinterpret_cast<void*>(recordFindFirstFile));
    ImportPatch wait(module, "KERNEL32.dll", "WaitForSingleObject", reinterpret_cast<void*>(recordWait));
    ASSERT_TRUE(find.active() && wait.active());
    ASSERT_TRUE(tickUntil([] { return !looks.empty(); }, 1500));

    // The first part lands 0.2 s before the next look and the rest 0.1 s after it, so that the
    // look sees the first part alone.
    const DWORD lookedAt = looks.back();
    HANDLE file = INVALID_HANDLE_VALUE;
    int partsWritten = 0;
    tickFor(3500, [&](DWORD) {
        DWORD sinceLook = GetTickCount() - lookedAt;
        if (partsWritten == 0 && sinceLook >= 800 && sinceLook < 1000) {
            file = CreateFileA(settingsPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
            EXPECT_TRUE(writeAt(file, first));
            partsWritten = 1;
        } else if (partsWritten == 1 && sinceLook >= 1100) {
            EXPECT_TRUE(writeAt(file, whole.substr(first.size())));
            CloseHandle(file);
            partsWritten = 2;
        }
    });
    ASSERT_EQ(partsWritten, 2);
    ASSERT_TRUE(tickUntil([this] { return position().x == 500; }, 3000));
    EXPECT_NE(std::find(sizesLookedAt.begin(), sizesLookedAt.end(), first.size()), sizesLookedAt.end())
        << "a look saw the first part alone";
    EXPECT_EQ(settingsReads(), 1u) << "read once, whole";
    EXPECT_EQ(position().x, 500);
    EXPECT_EQ(position().y, 300) << "not 3, as the first part said";
}

TEST_F(SettingsEdits, ThePluginsOwnWritesAndTheToggleKeysAreNoEdits)
{
    beginQuietly();
    for (const char* command : {"SnapWindowToEdge", "AutoResize", "AlwaysOnTop", "Transparency", "ToggleSlit"}) {
        host::broadcast((std::string("@VistrelInternal ") + command).c_str());
    }
    SetWindowPos(window(), nullptr, 220, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    host::broadcast("@VistrelInternal SaveSettings");
    const std::string written = settingsText();
    tickFor(3000);
    EXPECT_EQ(settingsReads(), 0u) << "nothing was re-read";
    EXPECT_NE(shownLabel(), "RC Reloaded!");
    EXPECT_EQ(settingsText(), written);
    EXPECT_EQ(position().x, 220);
}

TEST_F(SettingsEdits, ALockedFileIsLeftAloneUntilItCanBeRead)
{
    beginQuietly();
    ASSERT_TRUE(writeFile(settingsPath(), EDITED_SETTINGS));
    HANDLE lock = CreateFileA(settingsPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    tickFor(2500);
    SetWindowPos(window(), nullptr, 220, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
    EXPECT_EQ(settingsReads(), 0u);
    EXPECT_EQ(position().x, 220);
    CloseHandle(lock);
    EXPECT_EQ(settingsText(), EDITED_SETTINGS) << "neither read nor overwritten while locked";

    // Unlocked, the edit is taken at the next look.
    ASSERT_TRUE(tickUntil([this] { return isLayered(window()); }));
    EXPECT_EQ(settingsReads(), 1u);
}

// The slit joined or left while another program holds the file locked: either way the file says so
// once the lock has gone, by the unload's write.
TEST_F(SettingsEdits, TheSlitJoinedOrLeftWhileTheFileIsLockedIsSaved)
{
    for (bool join : {true, false}) {
        SCOPED_TRACE(join ? "joined" : "left");
        std::string start = START_SETTINGS;
        if (!join) start.replace(start.find("inSlit: false"), 13, "inSlit: true");
        writeSettings(start);
        ASSERT_EQ(beginEx(host::slitWindow()), 0);
        ASSERT_EQ(host::slitWindows().empty(), join);
        HANDLE lock = CreateFileA(settingsPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        host::broadcast("@VistrelInternal ToggleSlit");
        ASSERT_EQ(host::slitWindows().empty(), !join);
        CloseHandle(lock);
        end();
        EXPECT_EQ(saved()["vistrel.inSlit:"], join ? "true" : "false");
    }
}

// An edit taken while toggles wait for the lock to go drops only what it changed itself: a toggle
// it left alone stays, and is saved with the next write.
TEST_F(SettingsEdits, AnEditTakenAfterTogglesUnderALockDropsOnlyWhatItChanged)
{
    beginQuietly();
    HWND w = window();
    HANDLE lock = CreateFileA(settingsPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    host::broadcast("@VistrelInternal AlwaysOnTop");
    SetWindowPos(w, nullptr, 220, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
    CloseHandle(lock);
    ASSERT_EQ(settingsText(), START_SETTINGS);

    // The edit moves the window and turns translucency on; it leaves "always on top" as it was.
    ASSERT_TRUE(writeFile(settingsPath(), EDITED_SETTINGS));
    ASSERT_TRUE(tickUntil([w] { return isLayered(w); }));
    EXPECT_FALSE(isTopmost(w)) << "the toggle the edit left alone stays";
    EXPECT_EQ(position().x, 500) << "the place the edit changed is the edit's";
    end();
    auto values = saved();
    EXPECT_EQ(values["vistrel.alwaysOnTop:"], "false");
    EXPECT_EQ(values["vistrel.transparency:"], "true");
    EXPECT_EQ(values["vistrel.position.x:"], "500");
}

// Another program holds the file locked while the user toggles, so the host cannot write the keys.
// The file the plug-in knew is no edit of the user's: once the lock goes, the next write saves the
// toggles with the rest, one beyond the twelve lines among them, and nothing is undone.
TEST_F(SettingsEdits, TogglesMadeWhileTheFileIsLockedAreKeptOnceTheLockGoes)
{
    // The next write saves them, whether a move or the unload makes it.
    for (bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "then the unload" : "then a move");
        writeSettings(START_SETTINGS);
        beginQuietly();
        HWND w = window();
        ASSERT_TRUE(isTopmost(w));
        HANDLE lock = CreateFileA(settingsPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        host::broadcast("@VistrelInternal AlwaysOnTop");
        host::broadcast("@VistrelInternal FitText");
        CloseHandle(lock);
        EXPECT_EQ(settingsText(), START_SETTINGS) << "nothing could be written";

        if (!unload) {
            SetWindowPos(w, nullptr, 220, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            pumpMessages();
        }
        tickFor(2500);
        EXPECT_EQ(settingsReads(), 0u) << "the old file was taken as an edit";
        EXPECT_FALSE(isTopmost(w)) << "the toggle stays";
        if (unload) end();
        auto values = saved();
        EXPECT_EQ(values["vistrel.alwaysOnTop:"], "false");
        EXPECT_EQ(values["vistrel.fitText:"], "true");
        if (!unload) {
            EXPECT_EQ(position().x, 220);
            EXPECT_EQ(values["vistrel.position.x:"], "220");
            end();
        }
    }
}

TEST_F(SettingsEdits, AReadOnlyFileIsTakenButNeverWritten)
{
    beginQuietly();
    ASSERT_TRUE(writeFile(settingsPath(), EDITED_SETTINGS));
    ASSERT_TRUE(SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(tickUntil([this] { return position().x == 500; }));
    EXPECT_TRUE(isLayered(window()));
    SetWindowPos(window(), nullptr, 220, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    host::broadcast("@VistrelInternal AlwaysOnTop");
    tickFor(2500);
    EXPECT_EQ(settingsReads(), 1u) << "taken once";
    EXPECT_EQ(settingsText(), EDITED_SETTINGS);
    SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SettingsEdits, AFileOverOneMebibyteIsNeverReadTakenOrWritten)
{
    const std::string huge = std::string(EDITED_SETTINGS) + "# " + std::string(1024 * 1024, 'x') + "\n";
    writeSettings(huge);
    fileReads = 0;
    ImportPatch reads(module, "KERNEL32.dll", "ReadFile", reinterpret_cast<void*>(countRead));
    ASSERT_TRUE(reads.active());
    host::clearCalls();
    ASSERT_EQ(begin(), 0);
    EXPECT_EQ(position().x, 2) << "read as a file that cannot be read: every key its default";
    EXPECT_FALSE(isLayered(window()));

    SetWindowPos(window(), nullptr, 220, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
    for (const char* command : {"AlwaysOnTop", "Transparency", "SaveSettings", "ReadSettings"}) {
        host::broadcast((std::string("@VistrelInternal ") + command).c_str());
    }
    // An edit that leaves it as large is no edit either.
    const std::string edited = huge + "vistrel.position.x: 300\n";
    ASSERT_TRUE(saveByRename(settingsPath(), edited));
    tickFor(2500);
    EXPECT_EQ(fileReads, 0);
    EXPECT_EQ(hostFileUses(), 0u);
    EXPECT_NE(position().x, 300);
    EXPECT_EQ(settingsText(), edited);
    host::sendSetLabel("still alive");
    EXPECT_EQ(shownLabel(), "still alive");

    // Made small again, it is taken at the next look.
    ASSERT_TRUE(saveByRename(settingsPath(), EDITED_SETTINGS));
    EXPECT_TRUE(tickUntil([this] { return position().x == 500; }));
}

TEST_F(SettingsEdits, AnEditorMayRenameTheFileAsideWhileThePluginReadsIt)
{
    struct Case {
        const char* name;
        bool ntFamily;
    };
    const Case cases[] = {{"NT family: delete is shared", true}, {"Windows 98 refuses that sharing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(START_SETTINGS);
        readSharing.clear();
        std::unique_ptr<ReportedSystem> windows98;
        if (!c.ntFamily) windows98.reset(new ReportedSystem(module, VER_PLATFORM_WIN32_WINDOWS, 4, 10));
        ImportPatch opens(module, "KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(recordReadSharing));
        ImportPatch reads(module, "KERNEL32.dll", "ReadFile", reinterpret_cast<void*>(readWhileAnEditorSaves));
        ASSERT_TRUE(opens.active() && reads.active());
        ASSERT_EQ(begin(), 0);
        EXPECT_EQ(position().x, 40);
        ASSERT_FALSE(readSharing.empty());
        const DWORD expected = FILE_SHARE_READ | FILE_SHARE_WRITE | (c.ntFamily ? FILE_SHARE_DELETE : 0);
        for (DWORD share : readSharing) EXPECT_EQ(share, expected);

        if (c.ntFamily) {
            editorPath = settingsPath();
            editorSaved = false;
            host::broadcast("@VistrelInternal ReadSettings");
            EXPECT_TRUE(editorSaved) << "the editor's save was refused: " << editorError;
            EXPECT_TRUE(tickUntil([this] { return position().x == 500; })) << "the edit is taken";
        }
        end();
    }
}

TEST_F(SettingsEdits, AnEditNotYetReadAtUnloadStaysInTheFileAndMovesNothing)
{
    // The user saves vistrel.inSlit: true, and the host unloads the plug-in within a second.
    std::string edit = START_SETTINGS;
    edit.replace(edit.find("inSlit: false"), 13, "inSlit: true");
    edit.replace(edit.find("position.x: 40"), 14, "position.x: 77");
    ASSERT_EQ(beginEx(host::slitWindow()), 0);
    std::vector<HWND> slit = host::slitWindows();
    ASSERT_TRUE(std::find(slit.begin(), slit.end(), window()) == slit.end()) << "floating, as the file says";
    tickFor(2600);
    host::clearCalls();
    ASSERT_TRUE(writeFile(settingsPath(), edit));
    end();
    EXPECT_TRUE(host::callsNamed("HM_SLITADD").empty());
    EXPECT_EQ(settingsReads(), 0u) << "the edit was not taken";
    EXPECT_EQ(settingsText(), edit);
}
