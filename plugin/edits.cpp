// Edits of the settings file made outside the plug-in: an edit is taken before any write of the
// plug-in's own would overwrite it, and a saved edit is taken by itself once the file holds still.
#include <string.h>

#include "instance.h"
#include "text.h"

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

// The length and hash of a file's bytes; false when it cannot be read (missing, locked, a folder) or
// is too large to be a settings file, which is never read at all.
static bool digestFile(const char* path, DWORD sharing, DWORD& length, unsigned long long& hash)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, sharing, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    bool whole = size != INVALID_FILE_SIZE && high == 0 && size <= SETTINGS_SIZE_LIMIT;
    char chunk[512];
    DWORD got = 0;
    length = 0;
    hash = HASH_START;
    while (whole) {
        whole = ReadFile(file, chunk, sizeof chunk, &got, NULL) != FALSE;
        if (!whole || got == 0) break;
        hash = hashBytes(hash, chunk, got);
        length += got;
        // A file that grows past the limit while it is read is given up too.
        whole = length <= SETTINGS_SIZE_LIMIT;
    }
    CloseHandle(file);
    return whole;
}

void PluginInstance::rememberSettingsFile()
{
    settingsKnown = digestFile(settingsPath, readSharing(), knownLength, knownHash);
}

void PluginInstance::rememberWrittenSettings(const char* text, DWORD length)
{
    knownLength = length;
    knownHash = hashBytes(HASH_START, text, length);
    settingsKnown = true;
}

bool PluginInstance::isKnownSettings(DWORD length, unsigned long long hash) const
{
    return settingsKnown && length == knownLength && hash == knownHash;
}

bool PluginInstance::isKnownSettings(const char* text, DWORD length) const
{
    return isKnownSettings(length, hashBytes(HASH_START, text, length));
}

// A time stamp alone cannot tell: FAT keeps times to 2 s, and an edit may keep the size. A file
// that cannot be read holds nothing to take.
bool PluginInstance::settingsEdited()
{
    DWORD length = 0;
    unsigned long long hash = 0;
    return digestFile(settingsPath, readSharing(), length, hash) && !isKnownSettings(length, hash);
}

// Before a write of the plug-in's own: an edit it has not read is taken first, so that the write
// keeps it.
bool PluginInstance::takeUnreadEdit()
{
    if (applyingSettings || tearingDown || !settingsEdited()) return false;
    takeSettings(NULL);
    return true;
}

// Reads the file and brings the window in line with it; a change in progress keeps its new position.
void PluginInstance::takeSettings(const POINT* keepPosition)
{
    bool wasInSlit = inSlit;
    char previousPath[PATH_SIZE];
    copyText(previousPath, settingsPath);
    readSettings();
    // The window keeps its natural height, whatever the file says.
    height = naturalHeight();
    if (keepPosition != NULL) {
        x = keepPosition->x;
        y = keepPosition->y;
    }
    applySettings(wasInSlit);
    // Read Settings may have moved to another file, or created one elsewhere.
    if (!sameText(previousPath, settingsPath)) watchSettingsFolder();
}

void PluginInstance::reloadSettings()
{
    takeSettings(NULL);
    setLabel("RC Reloaded!");
    if (resizeToWidth(labelWidth(), height)) repaint();
}

void PluginInstance::watchSettingsFolder()
{
    stopWatchingSettings();
    char folder[PATH_SIZE];
    copyText(folder, settingsPath);
    int last = static_cast<int>(strlen(folder)) - 1;
    while (last > 0 && folder[last] != '\\') --last;
    if (last <= 0) return;
    // "C:\" keeps its separator; any other folder is named without it.
    folder[folder[last - 1] == ':' ? last + 1 : last] = '\0';
    HANDLE watch = FindFirstChangeNotificationA(
        folder, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    settingsWatch = watch != INVALID_HANDLE_VALUE ? watch : NULL;
}

void PluginInstance::stopWatchingSettings()
{
    if (settingsWatch != NULL) FindCloseChangeNotification(settingsWatch);
    settingsWatch = NULL;
    settingsChanging = false;
    changeSeen = false;
}

// Once a second, from the tick. Until the folder reports a change this is one wait of no time.
// Editors save in place, in parts, through a temporary renamed over the file, or by deleting and
// creating it: so a changed file is taken only once it has kept its size and time from one look to
// the next, and a missing one is waited for.
void PluginInstance::lookAtSettingsFile()
{
    if (settingsWatch == NULL) return;
    if (WaitForSingleObject(settingsWatch, 0) == WAIT_OBJECT_0) {
        FindNextChangeNotification(settingsWatch);
        settingsChanging = true;
    }
    if (!settingsChanging) return;

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(settingsPath, &found);
    if (search == INVALID_HANDLE_VALUE) {
        changeSeen = false;
        return;
    }
    FindClose(search);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        changeSeen = false;
        return;
    }
    // A file too large to be ours is no edit: left alone until the folder changes again.
    if (found.nFileSizeHigh != 0 || found.nFileSizeLow > SETTINGS_SIZE_LIMIT) {
        settingsChanging = false;
        changeSeen = false;
        return;
    }
    bool still = changeSeen && found.nFileSizeLow == changedSizeLow && found.nFileSizeHigh == changedSizeHigh &&
                 CompareFileTime(&found.ftLastWriteTime, &changedTime) == 0;
    if (!still) {
        changeSeen = true;
        changedSizeLow = found.nFileSizeLow;
        changedSizeHigh = found.nFileSizeHigh;
        changedTime = found.ftLastWriteTime;
        return;
    }
    // A file locked against reading is looked at again next time.
    DWORD length = 0;
    unsigned long long hash = 0;
    if (!digestFile(settingsPath, readSharing(), length, hash)) return;
    settingsChanging = false;
    changeSeen = false;
    // The plug-in's own writes are reported too; only bytes it did not write or read are taken.
    if (isKnownSettings(length, hash)) return;
    reloadSettings();
    // Shown for as long as a sent text, so that the user sees the edit was taken.
    repaint();
    countdown = timerInterval;
}
