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
    showIcon = false;
    fitText = false;
    countdown = 15;
    writeSettings();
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
    x = ReadInt(settingsPath, "vistrel.position.x:", 2);
    y = ReadInt(settingsPath, "vistrel.position.y:", 2);
    // At start-up the window does not exist yet: judge by the size it is created with.
    RECT bounds = {0, 0, MIN_WIDTH, START_HEIGHT};
    if (hwnd != NULL) GetWindowRect(hwnd, &bounds);
    keepOnAMonitor(bounds.right - bounds.left, bounds.bottom - bounds.top);

    transparency = ReadBool(settingsPath, "vistrel.transparency:", false);
    alpha = ReadInt(settingsPath, "vistrel.transparency.alpha:", 200);
    width = ReadInt(settingsPath, "vistrel.width:", 10);
    height = ReadInt(settingsPath, "vistrel.height:", 70);
    alwaysOnTop = ReadBool(settingsPath, "vistrel.alwaysOnTop:", true);
    autoResize = ReadBool(settingsPath, "vistrel.autoResize:", true);
    snapWindow = ReadBool(settingsPath, "vistrel.snapWindow:", true);
    pluginToggle = ReadBool(settingsPath, "vistrel.pluginToggle:", true);
    inSlit = ReadBool(settingsPath, "vistrel.inSlit:", false);
    timerInterval = ReadInt(settingsPath, "vistrel.timerInterval:", 5);
    maxWidth = ReadInt(settingsPath, "vistrel.maxWidth:", 0);
    showIcon = ReadBool(settingsPath, "vistrel.showIcon:", false);
    fitText = ReadBool(settingsPath, "vistrel.fitText:", false);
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

static char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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
        // A line as the readers see it: up to a line feed, less one carriage return before it.
        DWORD next = at;
        while (next < length && text[next] != '\n') ++next;
        DWORD end = next;
        if (next < length) ++next;
        if (end > at && text[end - 1] == '\r') --end;
        DWORD colon = at;
        while (colon < end && text[colon] != ':') ++colon;
        KeyUpdate* match = NULL;
        if (colon < end) {
            DWORD keyBegin = at, keyEnd = colon;
            trimBlanks(text, keyBegin, keyEnd);
            for (int k = 0; k < count && match == NULL; ++k) {
                bool same = sameWord(text + keyBegin, keyEnd - keyBegin, updates[k].key);
                if (same && !updates[k].found) match = &updates[k];
            }
        }
        bool kept = true;
        if (match != NULL) {
            match->found = true;
            DWORD valueBegin = colon + 1, valueEnd = end;
            trimBlanks(text, valueBegin, valueEnd);
            kept = readsAs(text + valueBegin, valueEnd - valueBegin, *match);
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
    bool lastEnds = length == 0 || text[length - 1] == '\n';
    if (!lastEnds && !appendBytes(out, size, outLength, ending, strlen(ending))) return false;
    for (int k = 0; k < count; ++k) {
        const char* keyEnding = length == 0 ? updates[k].createdEnding : ending;
        if (!updates[k].found && !putLine(out, size, outLength, updates[k], keyEnding)) return false;
    }
    return true;
}

const DWORD SETTINGS_SIZE_LIMIT = 1024 * 1024;   // a larger file is no settings file a person wrote
const DWORD UPDATE_ROOM = 1024;                  // twelve keys' lines, each written at most once, fit

// The whole file in a block of the process heap, which the caller frees; exists is false, with no
// block, for a file that is not there. False when it cannot be read or is too large to be ours.
static bool readWholeFile(const char* path, char*& bytes, DWORD& length, bool& exists)
{
    bytes = NULL;
    length = 0;
    exists = false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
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
    bool direct = !joinPath(temporary, path, ".new");
    HANDLE file = CreateFileA(direct ? path : temporary, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool whole = WriteFile(file, text, length, &written, NULL) && written == length;
    whole = CloseHandle(file) && whole;
    if (direct) return whole;
    if (!whole || !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary);
        return false;
    }
    return true;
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
        if (!readWholeFile(settingsPath, bytes, length, exists)) return;
        if (!takeEdits || applyingSettings || !exists || isKnownSettings(bytes, length)) break;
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
