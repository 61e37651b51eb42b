// The in-place update of the settings file's lines: the plug-in's keys get their values, every
// other byte stays.
#include "settings_update.h"

#include <string.h>

#include "text.h"

static bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Narrows [begin, end) to its text without blanks around it, as the host's readers trim.
static void trimBlanks(const char* text, SettingsOffset& begin, SettingsOffset& end)
{
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
}

// The bytes equal word, letter case ignored; word may end in a colon that the bytes lack.
static bool sameWord(const char* bytes, SettingsOffset length, const char* word)
{
    SettingsOffset wordLength = static_cast<SettingsOffset>(strlen(word));
    if (wordLength > 0 && word[wordLength - 1] == ':') --wordLength;
    if (length != wordLength) return false;
    for (SettingsOffset i = 0; i < length; ++i) {
        if (lowerAscii(bytes[i]) != lowerAscii(word[i])) return false;
    }
    return true;
}

// Whether the host's readers read the value text as this number or this truth value; their
// numbers take a sign and saturate at the ends of int.
static bool readsAs(const char* text, SettingsOffset length, const KeyUpdate& update)
{
    if (update.isBool) return sameWord(text, length, update.value != 0 ? "true" : "false");
    SettingsOffset i = 0;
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

SettingsOffset firstLine(const char* text, SettingsOffset length)
{
    return length >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF' ? 3 : 0;
}

void readLine(const char* text, SettingsOffset length, SettingsOffset at, SettingsLine& line)
{
    SettingsOffset next = at;
    while (next < length && text[next] != '\n') ++next;
    line.end = next;
    if (next < length) ++next;
    line.next = next;
    if (line.end > at && text[line.end - 1] == '\r') --line.end;
    SettingsOffset colon = at;
    while (colon < line.end && text[colon] != ':') ++colon;
    line.keyed = colon < line.end;
    line.keyBegin = at;
    line.keyEnd = colon;
    trimBlanks(text, line.keyBegin, line.keyEnd);
    line.valueBegin = line.keyed ? colon + 1 : line.end;
    line.valueEnd = line.end;
    trimBlanks(text, line.valueBegin, line.valueEnd);
}

bool isKey(const char* text, const SettingsLine& line, const char* key)
{
    return line.keyed && sameWord(text + line.keyBegin, line.keyEnd - line.keyBegin, key);
}

bool holdsValue(const char* text, SettingsOffset length, const KeyUpdate& update)
{
    for (SettingsOffset at = firstLine(text, length); at < length;) {
        SettingsLine line;
        readLine(text, length, at, line);
        if (isKey(text, line, update.key)) return readsAs(text + line.valueBegin, line.valueEnd - line.valueBegin, update);
        at = line.next;
    }
    return false;
}

bool updateLines(const char* text, SettingsOffset length, KeyUpdate* updates, int count, char* out, size_t size,
                 size_t& outLength)
{
    outLength = 0;
    for (int k = 0; k < count; ++k) updates[k].found = false;
    // A byte-order mark stays where it is, before the first line.
    const SettingsOffset begin = firstLine(text, length);
    SettingsOffset at = begin;
    if (!appendBytes(out, size, outLength, text, begin)) return false;
    while (at < length) {
        SettingsLine line;
        readLine(text, length, at, line);
        SettingsOffset end = line.end, next = line.next;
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
    SettingsOffset firstFeed = begin;
    while (firstFeed < length && text[firstFeed] != '\n') ++firstFeed;
    if (firstFeed < length && firstFeed > begin && text[firstFeed - 1] == '\r') ending = "\r\n";
    // A last line without an ending gets one only before a key appended after it.
    bool missing = false;
    for (int k = 0; k < count; ++k) missing = missing || !updates[k].found;
    bool empty = length == begin;
    bool lastEnds = empty || text[length - 1] == '\n';
    if (missing && !lastEnds && !appendBytes(out, size, outLength, ending, strlen(ending))) return false;
    for (int k = 0; k < count; ++k) {
        const char* keyEnding = empty ? updates[k].createdEnding : ending;
        if (!updates[k].found && !putLine(out, size, outLength, updates[k], keyEnding)) return false;
    }
    return true;
}
