// The settings file: finds it beside the plug-in or the host, creates it with defaults,
// reads it through the host's readers and updates its own lines in place.
#include <string.h>

#include "instance.h"
#include "text.h"

static const char* const FILE_NAMES[] = {"vistrel.rc", "vistrelrc"};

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

void PluginInstance::locateSettings()
{
    // The plug-in's own directory; a module path the buffer had to cut is no directory at all.
    char pluginDir[PATH_SIZE];
    DWORD length = GetModuleFileNameA(hInstance, pluginDir, PATH_SIZE);
    bool pluginDirUsable = length > 0 && length < PATH_SIZE;
    if (!pluginDirUsable) pluginDir[0] = '\0';
    int last = static_cast<int>(strlen(pluginDir)) - 1;
    while (last >= 1 && pluginDir[last] != '\\') --last;
    pluginDir[last >= 1 ? last + 1 : 1] = '\0';

    if (pluginDirUsable && findIn(pluginDir, settingsPath)) return;
    char created[PATH_SIZE];
    bool createdUsable = pluginDirUsable && joinPath(created, pluginDir, FILE_NAMES[0]);

    char hostDir[PATH_SIZE];
    memset(hostDir, 0, sizeof hostDir);
    GetDuskwellPath(hostDir, PATH_SIZE);
    hostDir[PATH_SIZE - 1] = '\0';
    if (findIn(hostDir, settingsPath)) return;

    // A plug-in directory too long for a path keeps its settings beside the host instead.
    if (!createdUsable) joinPath(created, hostDir, FILE_NAMES[0]);
    copyText(settingsPath, created);

    x = 2;
    y = 2;
    transparency = false;
    alwaysOnTop = true;
    snapWindow = true;
    pluginToggle = true;
    inSlit = false;
    autoResize = false;
    alpha = 200;
    maxWidth = 0;
    clearRules();
    showIcon = false;
    fitText = false;
    countdown = 15;
    writeSettings();
}

// The host's readers, or the default where the file is not to be read.
static int readInt(const char* file, const char* key, int fallback)
{
    return file != NULL ? ReadInt(file, key, fallback) : fallback;
}

static bool readBool(const char* file, const char* key, bool fallback)
{
    return file != NULL ? ReadBool(file, key, fallback) : fallback;
}

bool PluginInstance::settingsTooLarge() const
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(settingsPath, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return found.nFileSizeHigh != 0 || found.nFileSizeLow > SETTINGS_SIZE_LIMIT;
}

// Windows 95, 98 and Me refuse an open that shares delete.
DWORD PluginInstance::readSharing() const
{
    return FILE_SHARE_READ | FILE_SHARE_WRITE | (ntFamily ? FILE_SHARE_DELETE : 0);
}

void PluginInstance::readSettings()
{
    if (!FileExists(settingsPath)) {
        locateSettings();
        return;
    }
    // Before the values: an edit saved while they are read differs from what is remembered, and
    // is taken again later rather than lost.
    rememberSettingsFile();
    // A file too large to be ours reads as one that cannot be read: every key its default.
    const char* file = settingsTooLarge() ? NULL : settingsPath;
    x = readInt(file, "vistrel.position.x:", 2);
    y = readInt(file, "vistrel.position.y:", 2);
    // At start-up the window does not exist yet: judge by the size it is created with.
    RECT bounds = {0, 0, MIN_WIDTH, START_HEIGHT};
    if (hwnd != NULL) GetWindowRect(hwnd, &bounds);
    keepOnAMonitor(bounds.right - bounds.left, bounds.bottom - bounds.top);

    transparency = readBool(file, "vistrel.transparency:", false);
    alpha = readInt(file, "vistrel.transparency.alpha:", 200);
    width = readInt(file, "vistrel.width:", 10);
    height = readInt(file, "vistrel.height:", 70);
    alwaysOnTop = readBool(file, "vistrel.alwaysOnTop:", true);
    autoResize = readBool(file, "vistrel.autoResize:", true);
    snapWindow = readBool(file, "vistrel.snapWindow:", true);
    pluginToggle = readBool(file, "vistrel.pluginToggle:", true);
    inSlit = readBool(file, "vistrel.inSlit:", false);
    timerInterval = readInt(file, "vistrel.timerInterval:", 5);
    maxWidth = readInt(file, "vistrel.maxWidth:", 0);
    showIcon = readBool(file, "vistrel.showIcon:", false);
    fitText = readBool(file, "vistrel.fitText:", false);
    readRules();
}

// One of the plug-in's keys as the file is updated: its value now and whether a line held it.
struct KeyUpdate {
    const char* key;           // as written, with its colon
    int value;
    bool isBool;
    const char* createdEnding; // the ending its line has in a created file
    bool found;
};

static bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Narrows [begin, end) to its text without blanks around it, as the host's readers trim.
static void trimBlanks(const char* text, DWORD& begin, DWORD& end)
{
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
}

// The bytes equal word, letter case ignored; word may end in a colon that the bytes lack.
static bool sameWord(const char* bytes, DWORD length, const char* word)
{
    DWORD wordLength = static_cast<DWORD>(strlen(word));
    if (wordLength > 0 && word[wordLength - 1] == ':') --wordLength;
    if (length != wordLength) return false;
    for (DWORD i = 0; i < length; ++i) {
        if (lowerAscii(bytes[i]) != lowerAscii(word[i])) return false;
    }
    return true;
}

// Whether the host's readers read the value text as this number or this truth value; their
// numbers take a sign and saturate at the ends of int.
static bool readsAs(const char* text, DWORD length, const KeyUpdate& update)
{
    if (update.isBool) return sameWord(text, length, update.value != 0 ? "true" : "false");
    DWORD i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == length) return false;
    long long magnitude = 0;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        if (magnitude <= 2147483647LL) magnitude = magnitude * 10 + (text[i] - '0');
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL) value = 2147483647LL;
    if (value < -2147483647LL - 1) value = -2147483647LL - 1;
    return value == update.value;
}

// The key, a space and the value, with the given ending.
static bool putLine(char* out, size_t size, size_t& length, const KeyUpdate& update, const char* ending)
{
    char line[64] = "";
    appendText(line, update.key);
    appendText(line, " ");
    if (update.isBool) appendText(line, update.value != 0 ? "true" : "false");
    else appendInt(line, update.value);
    return appendBytes(out, size, length, line, strlen(line)) && appendBytes(out, size, length, ending, strlen(ending));
}

// A line as the host's readers see it: up to a line feed, less one carriage return before it; the
// key before its first colon and the value after it, blanks around each trimmed.
struct SettingsLine {
    DWORD end, next;   // where the line's text ends, and where the following line begins
    bool keyed;        // the line has a colon
    DWORD keyBegin, keyEnd, valueBegin, valueEnd;
};

static void readLine(const char* text, DWORD length, DWORD at, SettingsLine& line)
{
    DWORD next = at;
    while (next < length && text[next] != '\n') ++next;
    line.end = next;
    if (next < length) ++next;
    line.next = next;
    if (line.end > at && text[line.end - 1] == '\r') --line.end;
    DWORD colon = at;
    while (colon < line.end && text[colon] != ':') ++colon;
    line.keyed = colon < line.end;
    line.keyBegin = at;
    line.keyEnd = colon;
    trimBlanks(text, line.keyBegin, line.keyEnd);
    line.valueBegin = line.keyed ? colon + 1 : line.end;
    line.valueEnd = line.end;
    trimBlanks(text, line.valueBegin, line.valueEnd);
}

static bool isKey(const char* text, const SettingsLine& line, const char* key)
{
    return line.keyed && sameWord(text + line.keyBegin, line.keyEnd - line.keyBegin, key);
}

// The file's bytes with the first line of each key holding its value, in out; every other byte is
// kept, and missing keys are appended, ending as the first line does. An empty file becomes the
// created one. False when out is too small.
static bool updateLines(const char* text, DWORD length, KeyUpdate* updates, int count, char* out, size_t size,
                        size_t& outLength)
{
    outLength = 0;
    for (int k = 0; k < count; ++k) updates[k].found = false;
    DWORD at = 0;
    while (at < length) {
        SettingsLine line;
        readLine(text, length, at, line);
        DWORD end = line.end, next = line.next;
        KeyUpdate* match = NULL;
        for (int k = 0; k < count && match == NULL; ++k) {
            if (!updates[k].found && isKey(text, line, updates[k].key)) match = &updates[k];
        }
        bool kept = true;
        if (match != NULL) {
            match->found = true;
            kept = readsAs(text + line.valueBegin, line.valueEnd - line.valueBegin, *match);
        }
        if (kept) {
            if (!appendBytes(out, size, outLength, text + at, next - at)) return false;
        } else {
            char ending[3] = "";
            size_t endingLength = 0;
            appendBytes(ending, sizeof ending - 1, endingLength, text + end, next - end);
            if (!putLine(out, size, outLength, *match, ending)) return false;
        }
        at = next;
    }

    const char* ending = "\n";
    DWORD firstFeed = 0;
    while (firstFeed < length && text[firstFeed] != '\n') ++firstFeed;
    if (firstFeed < length && firstFeed > 0 && text[firstFeed - 1] == '\r') ending = "\r\n";
    // A last line without an ending gets one only before a key appended after it.
    bool missing = false;
    for (int k = 0; k < count; ++k) missing = missing || !updates[k].found;
    bool lastEnds = length == 0 || text[length - 1] == '\n';
    if (missing && !lastEnds && !appendBytes(out, size, outLength, ending, strlen(ending))) return false;
    for (int k = 0; k < count; ++k) {
        const char* keyEnding = length == 0 ? updates[k].createdEnding : ending;
        if (!updates[k].found && !putLine(out, size, outLength, updates[k], keyEnding)) return false;
    }
    return true;
}

const DWORD UPDATE_ROOM = 1024;                  // twelve keys' lines, each written at most once, fit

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

// Edits that keep coming while the plug-in takes them are left to the look once the file holds still.
const int EDIT_TAKES = 3;

void PluginInstance::writeSettings(bool takeEdits, const POINT* keepPosition)
{
    if (settingsPath[0] == '\0') return;
    // The bytes compared with what was last written or read are the bytes updated, so that an edit
    // saved in between is taken, never overwritten.
    char* bytes = NULL;
    DWORD length = 0;
    for (int takes = 0;; ++takes) {
        bool exists = false;
        if (!readWholeFile(settingsPath, readSharing(), bytes, length, exists)) return;
        if (!exists || isKnownSettings(bytes, length)) break;
        // From the start of teardown an edit not yet read stays in the file as it is: the dying
        // window takes nothing.
        if (tearingDown) {
            HeapFree(GetProcessHeap(), 0, bytes);
            return;
        }
        if (!takeEdits || applyingSettings) break;
        HeapFree(GetProcessHeap(), 0, bytes);
        if (takes == EDIT_TAKES) return;
        takeSettings(keepPosition);
    }

    KeyUpdate updates[] = {
        {"vistrel.position.x:", x, false, "\n", false},
        {"vistrel.position.y:", y, false, "\n", false},
        {"vistrel.alwaysOnTop:", alwaysOnTop, true, "\n", false},
        {"vistrel.snapWindow:", snapWindow, true, "\n", false},
        {"vistrel.pluginToggle:", pluginToggle, true, "\n", false},
        {"vistrel.transparency:", transparency, true, "\r\n", false},
        {"vistrel.transparency.alpha:", alpha, false, "\r\n", false},
        {"vistrel.inSlit:", inSlit, true, "\r\n", false},
        {"vistrel.autoResize:", autoResize, true, "\r\n", false},
        {"vistrel.timerInterval:", timerInterval, false, "\n", false},
        {"vistrel.width:", width, false, "\r\n", false},
        {"vistrel.height:", height, false, "\r\n", false},
    };
    DWORD size = length + UPDATE_ROOM;
    char* updated = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
    size_t updatedLength = 0;
    if (updated != NULL &&
        updateLines(bytes, length, updates, sizeof updates / sizeof updates[0], updated, size, updatedLength) &&
        (updatedLength != length || memcmp(updated, bytes, length) != 0)) {
        DWORD newLength = static_cast<DWORD>(updatedLength);
        if (replaceFile(settingsPath, updated, newLength)) rememberWrittenSettings(updated, newLength);
    }
    if (updated != NULL) HeapFree(GetProcessHeap(), 0, updated);
    if (bytes != NULL) HeapFree(GetProcessHeap(), 0, bytes);
}

// Every rule line counts, in file order, not only the first of its key. A file too large to be a
// settings file has no rules read.
void PluginInstance::readRules()
{
    clearRules();
    char* bytes = NULL;
    DWORD length = 0;
    bool exists = false;
    if (!readWholeFile(settingsPath, readSharing(), bytes, length, exists) || bytes == NULL) return;
    int lineNumber = 0;
    for (DWORD at = 0; at < length;) {
        SettingsLine line;
        readLine(bytes, length, at, line);
        ++lineNumber;
        bool rewrite = isKey(bytes, line, "vistrel.rewrite:");
        if (rewrite || isKey(bytes, line, "vistrel.ignore:")) {
            addRule(lineNumber, rewrite, bytes + line.valueBegin, line.valueEnd - line.valueBegin);
        }
        at = line.next;
    }
    HeapFree(GetProcessHeap(), 0, bytes);
}
