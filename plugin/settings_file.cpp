// The settings file: finds it beside the plug-in or the host, reads it through the host's readers
// and updates its own lines in place; remembers what it last read or wrote, so that an edit made
// outside the plug-in is told from its own writes.
#include "settings_file.h"

#include <stddef.h>
#include <string.h>

#include "duskwell_api.h"
#include "settings_update.h"
#include "system.h"
#include "text.h"

static const char* const FILE_NAMES[] = {"vistrel.rc", "vistrelrc"};

// The plug-in's keys, in the order an update writes them: where each lives among the values, its
// default, and the ending its line has in a created file. The first twelve every update writes; the
// others only where the file lacks the running value.
struct SettingsKey {
    const char* key;
    size_t offset;
    bool isBool;
    int fallback;
    const char* createdEnding;
};

#define SETTINGS_FIELD(field) offsetof(SettingsValues, field)
static const SettingsKey KEYS[] = {
    {"vistrel.position.x:", SETTINGS_FIELD(x), false, 2, "\n"},
    {"vistrel.position.y:", SETTINGS_FIELD(y), false, 2, "\n"},
    {"vistrel.alwaysOnTop:", SETTINGS_FIELD(alwaysOnTop), true, true, "\n"},
    {"vistrel.snapWindow:", SETTINGS_FIELD(snapWindow), true, true, "\n"},
    {"vistrel.pluginToggle:", SETTINGS_FIELD(pluginToggle), true, true, "\n"},
    {"vistrel.transparency:", SETTINGS_FIELD(transparency), true, false, "\r\n"},
    {"vistrel.transparency.alpha:", SETTINGS_FIELD(alpha), false, 200, "\r\n"},
    {"vistrel.inSlit:", SETTINGS_FIELD(inSlit), true, false, "\r\n"},
    {"vistrel.autoResize:", SETTINGS_FIELD(autoResize), true, true, "\r\n"},
    {"vistrel.timerInterval:", SETTINGS_FIELD(timerInterval), false, 5, "\n"},
    {"vistrel.width:", SETTINGS_FIELD(width), false, 10, "\r\n"},
    {"vistrel.height:", SETTINGS_FIELD(height), false, 70, "\r\n"},
    {"vistrel.maxWidth:", SETTINGS_FIELD(maxWidth), false, 0, "\n"},
    {"vistrel.showIcon:", SETTINGS_FIELD(showIcon), true, false, "\n"},
    {"vistrel.fitText:", SETTINGS_FIELD(fitText), true, false, "\n"},
};
const int KEY_COUNT = sizeof KEYS / sizeof KEYS[0];
const int ALWAYS_WRITTEN = 12;
const int WIDTH_KEY = 10, HEIGHT_KEY = 11;   // the size: the plug-in's own, never a reason to write

static int valueOf(const SettingsValues& values, const SettingsKey& key)
{
    const char* field = reinterpret_cast<const char*>(&values) + key.offset;
    return key.isBool ? *reinterpret_cast<const bool*>(field) : *reinterpret_cast<const int*>(field);
}

static void setValue(SettingsValues& values, const SettingsKey& key, int value)
{
    char* field = reinterpret_cast<char*>(&values) + key.offset;
    if (key.isBool) *reinterpret_cast<bool*>(field) = value != 0;
    else *reinterpret_cast<int*>(field) = value;
}

// directory + name into path; false, with path emptied, when the result would not fit,
// so that a cut path is never used.
static bool joinPath(char (&path)[PATH_SIZE], const char* directory, const char* name)
{
    path[0] = '\0';
    if (strlen(directory) + strlen(name) >= PATH_SIZE) return false;
    copyText(path, directory);
    appendText(path, name);
    return true;
}

// Looks for the two file names in one directory; true with settingsPath set when one exists.
static bool findIn(const char* directory, char (&settingsPath)[PATH_SIZE])
{
    for (const char* name : FILE_NAMES) {
        char candidate[PATH_SIZE];
        if (joinPath(candidate, directory, name) && FileExists(candidate)) {
            copyText(settingsPath, candidate);
            return true;
        }
    }
    return false;
}

// A wide path in the ANSI code page, whole; false where a character has no place in it. A
// look-alike ("l" for "ł") is no loss the conversion reports, and a UTF-8 code page refuses to
// report any: so the path must read back as it was.
static bool ansiPath(const WCHAR* wide, char (&path)[PATH_SIZE])
{
    WCHAR back[PATH_SIZE];
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, path, PATH_SIZE, NULL, NULL) > 0 &&
           MultiByteToWideChar(CP_ACP, 0, path, -1, back, PATH_SIZE) > 0 && sameText(back, wide);
}

// The module's path as the host's 8-bit functions can open it. The 8-bit name holds '?' for every
// character outside the ANSI code page and names nothing; the short name, where the volume keeps
// one, is plain. False where there is no such path, or it would be cut.
static bool modulePath(HMODULE module, char (&path)[PATH_SIZE])
{
    DWORD length = GetModuleFileNameA(module, path, PATH_SIZE);
    if (length == 0 || length >= PATH_SIZE) return false;
    WCHAR wide[PATH_SIZE];
    length = GetModuleFileNameW(module, wide, PATH_SIZE);
    // Windows 95, 98 and Me have no wide names: the 8-bit one is all there is.
    if (length == 0 || length >= PATH_SIZE || ansiPath(wide, path)) return true;
    GetShortPathNameFn getShortPathName = systemFunctionAs<GetShortPathNameFn>(GET_SHORT_PATH_NAME);
    WCHAR shortName[PATH_SIZE];
    length = getShortPathName != NULL ? getShortPathName(wide, shortName, PATH_SIZE) : 0;
    return length > 0 && length < PATH_SIZE && ansiPath(shortName, path);
}

bool SettingsFile::locate(HMODULE module)
{
    // The plug-in's own directory; a module path that cannot be named whole is no directory at all.
    char pluginDir[PATH_SIZE];
    bool pluginDirUsable = modulePath(module, pluginDir);
    if (!pluginDirUsable) pluginDir[0] = '\0';
    int last = static_cast<int>(strlen(pluginDir)) - 1;
    while (last >= 1 && pluginDir[last] != '\\') --last;
    pluginDir[last >= 1 ? last + 1 : 1] = '\0';

    if (pluginDirUsable && findIn(pluginDir, path_)) return true;
    char created[PATH_SIZE];
    bool createdUsable = pluginDirUsable && joinPath(created, pluginDir, FILE_NAMES[0]);

    char hostDir[PATH_SIZE];
    memset(hostDir, 0, sizeof hostDir);
    GetDuskwellPath(hostDir, PATH_SIZE);
    hostDir[PATH_SIZE - 1] = '\0';
    if (findIn(hostDir, path_)) return true;

    // A plug-in directory the host's functions cannot name keeps its settings beside the host instead.
    if (!createdUsable) joinPath(created, hostDir, FILE_NAMES[0]);
    copyText(path_, created);
    return false;
}

bool SettingsFile::tooLarge() const
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path_, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return found.nFileSizeHigh != 0 || found.nFileSizeLow > SETTINGS_SIZE_LIMIT;
}

// Windows 95, 98 and Me refuse an open that shares delete. An editor may write the file meanwhile,
// and rename or delete it where the system allows that to be shared.
DWORD SettingsFile::readSharing() const
{
    return FILE_SHARE_READ | FILE_SHARE_WRITE | (ntFamily_ ? FILE_SHARE_DELETE : 0);
}

// The whole file in a block of the process heap, which the caller frees; exists is false, with no
// block, for a file that is not there. False when it cannot be read or is too large to be ours.
static bool readWholeFile(const char* path, DWORD sharing, char*& bytes, DWORD& length, bool& exists)
{
    bytes = NULL;
    length = 0;
    exists = false;
    HANDLE file = CreateFileA(path, GENERIC_READ, sharing, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    exists = true;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    bool fits = size != INVALID_FILE_SIZE && high == 0 && size <= SETTINGS_SIZE_LIMIT;
    // One byte more than the size, so that a file that grows while it is read is noticed.
    DWORD capacity = size + 1;
    bytes = fits ? static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, capacity)) : NULL;
    bool whole = bytes != NULL;
    DWORD got = 0;
    while (whole && length < capacity) {
        whole = ReadFile(file, bytes + length, capacity - length, &got, NULL) != FALSE;
        if (!whole || got == 0) break;
        length += got;
    }
    CloseHandle(file);
    if (whole && length < capacity) return true;
    if (bytes != NULL) HeapFree(GetProcessHeap(), 0, bytes);
    bytes = NULL;
    length = 0;
    return false;
}

// Writes the whole text into an open file and closes it; true when all of it was written.
static bool writeWhole(HANDLE file, const char* text, DWORD length)
{
    DWORD written = 0;
    bool whole = WriteFile(file, text, length, &written, NULL) && written == length;
    return CloseHandle(file) && whole;
}

const int SHORT_NAMES = 1000;   // "vs0.tmp" to "vs999.tmp": no longer than either settings file's name

// Where "<path>.new" would not fit: a new file of the plug-in's own short name in the target's
// folder, which fits wherever the target does. Made new, so that no file of the user's is taken.
static HANDLE createShortTemporary(const char* path, char (&temporary)[PATH_SIZE])
{
    char folder[PATH_SIZE];
    copyText(folder, path);
    int last = static_cast<int>(strlen(folder)) - 1;
    while (last >= 0 && folder[last] != '\\') --last;
    folder[last + 1] = '\0';
    int first = static_cast<int>(GetTickCount() % SHORT_NAMES);
    for (int i = 0; i < SHORT_NAMES; ++i) {
        char name[16] = "vs";
        appendInt(name, (first + i) % SHORT_NAMES);
        appendText(name, ".tmp");
        if (!joinPath(temporary, folder, name)) return INVALID_HANDLE_VALUE;
        HANDLE file =
            CreateFileA(temporary, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// Writes the whole text to a new file beside the target and then puts it in the target's place,
// so that a write that fails half-way never leaves a cut file where a whole one stood. True when
// the file now holds the text.
static bool replaceFile(const char* path, const char* text, DWORD length)
{
    // A read-only file stays as it is, as it would for a plain open for writing; a rename over it
    // is refused on Windows but not everywhere.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
    char temporary[PATH_SIZE];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (joinPath(temporary, path, ".new")) {
        file = CreateFileA(temporary, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    } else {
        file = createShortTemporary(path, temporary);
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    bool whole = writeWhole(file, text, length);
    if (whole && MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) return true;
    // Windows 95, 98 and Me have no such rename: there the file is written in place, the one way
    // those systems offer.
    bool inPlace = whole && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED;
    DeleteFileA(temporary);
    if (!inPlace) return false;
    file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    return file != INVALID_HANDLE_VALUE && writeWhole(file, text, length);
}

static const unsigned long long HASH_START = 14695981039346656037ull;   // 64-bit FNV-1a
static const unsigned long long HASH_FACTOR = 1099511628211ull;

static unsigned long long hashBytes(unsigned long long hash, const char* bytes, DWORD length)
{
    for (DWORD i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= HASH_FACTOR;
    }
    return hash;
}

enum FileLook {
    LOOK_READ,         // length and hash hold the file's bytes
    LOOK_MISSING,      // no file at the path
    LOOK_UNREADABLE,   // there, but locked, a folder or unreadable
    LOOK_TOO_LARGE,    // over the limit: no settings file, never read
};

// The length and hash of a file's bytes.
static FileLook digestFile(const char* path, DWORD sharing, DWORD& length, unsigned long long& hash)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, sharing, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? LOOK_MISSING : LOOK_UNREADABLE;
    }
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    FileLook look = LOOK_READ;
    if (size == INVALID_FILE_SIZE) look = LOOK_UNREADABLE;
    else if (high != 0 || size > SETTINGS_SIZE_LIMIT) look = LOOK_TOO_LARGE;
    char chunk[512];
    DWORD got = 0;
    length = 0;
    hash = HASH_START;
    while (look == LOOK_READ) {
        if (!ReadFile(file, chunk, sizeof chunk, &got, NULL)) look = LOOK_UNREADABLE;
        if (look != LOOK_READ || got == 0) break;
        hash = hashBytes(hash, chunk, got);
        length += got;
        // A file that grows past the limit while it is read is given up too.
        if (length > SETTINGS_SIZE_LIMIT) look = LOOK_TOO_LARGE;
    }
    CloseHandle(file);
    return look;
}

// The keys through the host's readers, or every key's default where file is NULL.
static void readValues(const char* file, SettingsValues& values)
{
    for (const SettingsKey& key : KEYS) {
        int value = key.fallback;
        if (file != NULL) value = key.isBool ? ReadBool(file, key.key, value != 0) : ReadInt(file, key.key, value);
        setValue(values, key, value);
    }
}

void SettingsFile::readDefaults(SettingsValues& values)
{
    readValues(NULL, values);
    fileValues_ = values;
    valuesKnown_ = true;
}

SettingsRead SettingsFile::read(SettingsValues& values, char*& bytes, DWORD& length)
{
    bytes = NULL;
    length = 0;
    // A file too large to be ours reads as one without keys: every key its default, no rules.
    const char* file = NULL;
    if (!FileExists(path_)) return SETTINGS_MISSING;
    if (!tooLarge()) {
        bool exists = false;
        if (!readWholeFile(path_, readSharing(), bytes, length, exists)) return SETTINGS_UNREADABLE;
        if (!exists) return SETTINGS_MISSING;
        rememberWritten(bytes, length);
        file = path_;
    } else {
        known_ = false;
    }
    SettingsValues read = values;
    readValues(file, read);
    // A running value the file still lacks stays, unless the file's own changed meanwhile: that edit
    // is newer.
    for (const SettingsKey& key : KEYS) {
        int known = valueOf(fileValues_, key);
        bool kept = valuesKnown_ && valueOf(values, key) != known && valueOf(read, key) == known;
        if (!kept) setValue(values, key, valueOf(read, key));
    }
    fileValues_ = read;
    valuesKnown_ = true;
    return SETTINGS_READ;
}

bool SettingsFile::lacks(const SettingsValues& values) const
{
    if (!valuesKnown_) return true;
    for (int i = 0; i < KEY_COUNT; ++i) {
        if (i != WIDTH_KEY && i != HEIGHT_KEY && valueOf(values, KEYS[i]) != valueOf(fileValues_, KEYS[i])) return true;
    }
    return false;
}

void SettingsFile::freeBytes(char* bytes)
{
    if (bytes != NULL) HeapFree(GetProcessHeap(), 0, bytes);
}

SettingsWrite SettingsFile::update(const SettingsValues& values, bool overwriteEdit)
{
    if (path_[0] == '\0') return SETTINGS_NOT_WRITTEN;
    // The bytes compared with what was last written or read are the bytes updated, so that an edit
    // saved in between is never overwritten unawares.
    char* bytes = NULL;
    DWORD length = 0;
    bool exists = false;
    if (!readWholeFile(path_, readSharing(), bytes, length, exists)) return SETTINGS_NOT_WRITTEN;
    if (exists && !overwriteEdit && !isKnown(length, hashBytes(HASH_START, bytes, length))) {
        freeBytes(bytes);
        return SETTINGS_EDIT_UNREAD;
    }

    // The twelve lines, and any other key whose running value the file lacks.
    KeyUpdate updates[KEY_COUNT];
    int count = 0;
    for (int i = 0; i < KEY_COUNT; ++i) {
        const SettingsKey& key = KEYS[i];
        int value = valueOf(values, key);
        if (i >= ALWAYS_WRITTEN && (!valuesKnown_ || value == valueOf(fileValues_, key))) continue;
        KeyUpdate update = {key.key, value, key.isBool, key.createdEnding, false};
        updates[count++] = update;
    }
    DWORD size = length + UPDATE_ROOM;
    char* updated = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
    size_t updatedLength = 0;
    SettingsWrite result = SETTINGS_NOT_WRITTEN;
    if (updated != NULL &&
        updateLines(bytes, length, updates, count, updated, size, updatedLength)) {
        DWORD newLength = static_cast<DWORD>(updatedLength);
        if (exists && newLength == length && memcmp(updated, bytes, length) == 0) {
            result = SETTINGS_WRITTEN;
        } else if (replaceFile(path_, updated, newLength)) {
            rememberWritten(updated, newLength);
            result = SETTINGS_WRITTEN;
        }
    }
    if (result == SETTINGS_WRITTEN) {
        fileValues_ = values;
        valuesKnown_ = true;
    }
    freeBytes(updated);
    freeBytes(bytes);
    return result;
}

SettingsWrite SettingsFile::writeBool(const char* key, bool value, bool overwriteEdit)
{
    // The look for an edit gives the size too; only a file that cannot be read now is asked for its
    // size alone, for the host may still write it.
    DWORD length = 0;
    unsigned long long hash = 0;
    FileLook look = digestFile(path_, readSharing(), length, hash);
    if (look == LOOK_UNREADABLE && tooLarge()) look = LOOK_TOO_LARGE;
    if (look == LOOK_TOO_LARGE) {
        known_ = false;
        return SETTINGS_NOT_WRITTEN;
    }
    if (look == LOOK_READ && !overwriteEdit && !isKnown(length, hash)) return SETTINGS_EDIT_UNREAD;
    WriteBool(path_, key, value);
    // The host tells nothing of a write that failed: the file shows it. One the plug-in cannot read
    // or that lacks the value is no edit of the user's; the file still lacks the value.
    KeyUpdate written = {key, value, true, "\n", false};
    char* bytes = NULL;
    bool exists = false;
    SettingsWrite result = SETTINGS_NOT_WRITTEN;
    if (readWholeFile(path_, readSharing(), bytes, length, exists) && exists && holdsValue(bytes, length, written)) {
        rememberWritten(bytes, length);
        for (const SettingsKey& known : KEYS) {
            if (sameTextIgnoringCase(known.key, key)) setValue(fileValues_, known, value);
        }
        result = SETTINGS_WRITTEN;
    }
    freeBytes(bytes);
    return result;
}

void SettingsFile::rememberWritten(const char* text, DWORD length)
{
    knownLength_ = length;
    knownHash_ = hashBytes(HASH_START, text, length);
    known_ = true;
}

bool SettingsFile::isKnown(DWORD length, unsigned long long hash) const
{
    return known_ && length == knownLength_ && hash == knownHash_;
}

// A time stamp alone cannot tell: FAT keeps times to 2 s, and an edit may keep the size. A file
// that cannot be read holds nothing to take.
bool SettingsFile::edited() const
{
    DWORD length = 0;
    unsigned long long hash = 0;
    return digestFile(path_, readSharing(), length, hash) == LOOK_READ && !isKnown(length, hash);
}

void SettingsFile::watch()
{
    stopWatching();
    char folder[PATH_SIZE];
    copyText(folder, path_);
    int last = static_cast<int>(strlen(folder)) - 1;
    while (last > 0 && folder[last] != '\\') --last;
    if (last <= 0) return;
    // "C:\" keeps its separator; any other folder is named without it.
    folder[folder[last - 1] == ':' ? last + 1 : last] = '\0';
    HANDLE watch = FindFirstChangeNotificationA(
        folder, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    watch_ = watch != INVALID_HANDLE_VALUE ? watch : NULL;
}

void SettingsFile::stopWatching()
{
    if (watch_ != NULL) FindCloseChangeNotification(watch_);
    watch_ = NULL;
    changing_ = false;
    changeSeen_ = false;
}

// Until the folder reports a change this is one wait of no time. Editors save in place, in parts,
// through a temporary renamed over the file, or by deleting and creating it: so a changed file is
// taken only once it has kept its size and time from one look to the next, and a missing one is
// waited for.
bool SettingsFile::editHeldStill()
{
    if (watch_ == NULL) return false;
    if (WaitForSingleObject(watch_, 0) == WAIT_OBJECT_0) {
        FindNextChangeNotification(watch_);
        changing_ = true;
    }
    if (!changing_) return false;

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path_, &found);
    if (search == INVALID_HANDLE_VALUE) {
        changeSeen_ = false;
        return false;
    }
    FindClose(search);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        changeSeen_ = false;
        return false;
    }
    // A file too large to be ours is no edit: left alone until the folder changes again.
    if (found.nFileSizeHigh != 0 || found.nFileSizeLow > SETTINGS_SIZE_LIMIT) {
        changing_ = false;
        changeSeen_ = false;
        return false;
    }
    bool still = changeSeen_ && found.nFileSizeLow == changedSizeLow_ && found.nFileSizeHigh == changedSizeHigh_ &&
                 CompareFileTime(&found.ftLastWriteTime, &changedTime_) == 0;
    if (!still) {
        changeSeen_ = true;
        changedSizeLow_ = found.nFileSizeLow;
        changedSizeHigh_ = found.nFileSizeHigh;
        changedTime_ = found.ftLastWriteTime;
        return false;
    }
    // A file locked against reading is looked at again next time.
    DWORD length = 0;
    unsigned long long hash = 0;
    if (digestFile(path_, readSharing(), length, hash) != LOOK_READ) return false;
    changing_ = false;
    changeSeen_ = false;
    // The plug-in's own writes are reported too; only bytes it did not write or read are taken.
    return !isKnown(length, hash);
}

// The size and time of the last look still hold the file as it was offered.
void SettingsFile::lookAgain()
{
    changing_ = true;
    changeSeen_ = true;
}
