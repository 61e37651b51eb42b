// The settings file's lines as the host's readers see them, and the in-place update of the
// plug-in's keys that keeps every other byte: plain code without the system, which the tests link
// and call as the plug-in does.
#pragma once

#include <stddef.h>

typedef unsigned long SettingsOffset;

// One of the plug-in's keys as the file is updated: its value now and whether a line held it.
struct KeyUpdate {
    const char* key;           // as written, with its colon
    int value;
    bool isBool;
    const char* createdEnding; // the ending its line has in a created file
    bool found;
};

// A line: up to a line feed, less one carriage return before it; the key before its first colon and
// the value after it, blanks around each trimmed.
struct SettingsLine {
    SettingsOffset end, next;  // where the line's text ends, and where the following line begins
    bool keyed;                // the line has a colon
    SettingsOffset keyBegin, keyEnd, valueBegin, valueEnd;
};

// Where the first line begins: after a UTF-8 byte-order mark, which belongs to no key.
SettingsOffset firstLine(const char* text, SettingsOffset length);
void readLine(const char* text, SettingsOffset length, SettingsOffset at, SettingsLine& line);
// The line's key is key (which ends with its colon), letter case ignored.
bool isKey(const char* text, const SettingsLine& line, const char* key);

// The first line of the key holds the value, as the host's readers read it.
bool holdsValue(const char* text, SettingsOffset length, const KeyUpdate& update);

// Room the update may add to a file: every key's line written at most once fits, toggles the host
// could not write among them.
const SettingsOffset UPDATE_ROOM = 2048;

// The file's bytes with the first line of each key holding its value, in out; every other byte is
// kept, and missing keys are appended, ending as the first line does. An empty file becomes the
// created one. False when out is too small.
bool updateLines(const char* text, SettingsOffset length, KeyUpdate* updates, int count, char* out, size_t size,
                 size_t& outLength);
