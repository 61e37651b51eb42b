// The settings file part: where the file is, what of it was last read or written (its length, a
// hash of its bytes and the values it holds), and so what the file still lacks of the running
// values; the watch of its folder, and every read and write of it. It reads into settings values and
// updates the file from them; it never touches the window or the label.
#pragma once

#include <windows.h>

#include "settings_values.h"
#include "sizes.h"

// A larger file is no settings file a person wrote: never read, hashed, taken as an edit or written.
const DWORD SETTINGS_SIZE_LIMIT = 1024 * 1024;

enum SettingsRead {
    SETTINGS_READ,         // the values hold the file's keys (their defaults for a file over the limit)
    SETTINGS_MISSING,      // no file at the path: the caller looks for one again
    SETTINGS_UNREADABLE,   // the file is there but cannot be opened for reading: nothing was changed
};

enum SettingsWrite {
    SETTINGS_WRITTEN,      // the file holds the values (also when no byte had to change)
    SETTINGS_EDIT_UNREAD,  // an edit not yet read is there: nothing was written
    SETTINGS_NOT_WRITTEN,  // the file could not be read or written, or is over the limit
};

class SettingsFile {
public:
    // Outside the NT family reads share no deletion, which those systems refuse.
    void setNtFamily(bool ntFamily) { ntFamily_ = ntFamily; }

    // Finds the file beside the plug-in, else beside the host; false when neither holds one, with
    // the path set to where a new one belongs.
    bool locate(HMODULE module);
    const char* path() const { return path_; }
    bool tooLarge() const;

    // Reads the plug-in's keys through the host's readers into values, and the whole file's bytes
    // into a block of the process heap for the rules (NULL for a file over the limit), which the
    // caller frees with freeBytes. Remembers what it read before the values, so that an edit saved
    // meanwhile is taken again later rather than lost. A running value the file lacks is kept where
    // the file's own value did not change since the plug-in last knew it.
    SettingsRead read(SettingsValues& values, char*& bytes, DWORD& length);
    static void freeBytes(char* bytes);
    // Every key's default, as for a file that cannot be read at start: nothing to keep.
    void readDefaults(SettingsValues& values);

    // Updates the plug-in's lines of the file to the values, with any other key the file lacks,
    // keeping every other byte; writes nothing when no byte would change. Unless overwriteEdit, an
    // edit not yet read is left alone.
    SettingsWrite update(const SettingsValues& values, bool overwriteEdit);
    // One key written through the host, as its toggles write theirs; the write is the plug-in's own.
    // Unless overwriteEdit, an edit not yet read is left alone and nothing is written. Where the host
    // could not write it (the file locked, read-only), the file stays as last known and lacks the value.
    SettingsWrite writeBool(const char* key, bool value, bool overwriteEdit);
    // The file lacks a running value, the place included: a setting or a place not yet saved, or a
    // whole write that failed. The size is the plug-in's own and no reason to write.
    bool lacks(const SettingsValues& values) const;
    // The file holds bytes the plug-in has neither read nor written.
    bool edited() const;

    // The folder's change notification, and the once-a-second look at it: true when an edit has
    // held still since the last look and is to be taken now.
    void watch();
    void stopWatching();
    bool editHeldStill();
    // The edit editHeldStill offered could not be read after all: offered again at the next look.
    void lookAgain();

private:
    DWORD readSharing() const;
    void rememberWritten(const char* text, DWORD length);
    bool isKnown(DWORD length, unsigned long long hash) const;

    bool ntFamily_;
    char path_[PATH_SIZE];
    bool known_;                   // length and hash hold the file as last read or written
    DWORD knownLength_;
    unsigned long long knownHash_;
    HANDLE watch_;                 // change notification of the file's folder, or NULL
    bool changing_;                // the folder changed: waiting for the file to hold still
    bool changeSeen_;              // the size and time below hold the file at the last look
    DWORD changedSizeLow_, changedSizeHigh_;
    FILETIME changedTime_;
    bool valuesKnown_;             // fileValues_ holds what the file says: it was read or written
    SettingsValues fileValues_;
};
