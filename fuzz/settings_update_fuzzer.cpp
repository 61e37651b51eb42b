// The settings file's in-place update, given any file bytes and any set of the plug-in's keys: it
// makes what a plain reference makes (so every line not the plug-in's is kept byte for byte), a
// second update changes nothing, and the values read back are the values written.
#include <string.h>

#include <string>

#include "fuzz_input.h"
#include "settings_update.h"

namespace {

struct Key {
    const char* name;
    bool isBool;
    const char* createdEnding;
};

// The twelve keys every update writes, then toggles that may wait for one.
const Key KEYS[] = {
    {"vistrel.position.x:", false, "\n"},   {"vistrel.position.y:", false, "\n"},
    {"vistrel.alwaysOnTop:", true, "\n"},   {"vistrel.snapWindow:", true, "\n"},
    {"vistrel.pluginToggle:", true, "\n"},  {"vistrel.transparency:", true, "\r\n"},
    {"vistrel.transparency.alpha:", false, "\r\n"}, {"vistrel.inSlit:", true, "\r\n"},
    {"vistrel.autoResize:", true, "\r\n"},  {"vistrel.timerInterval:", false, "\n"},
    {"vistrel.width:", false, "\r\n"},      {"vistrel.height:", false, "\r\n"},
    {"vistrel.showIcon:", true, "\n"},      {"vistrel.fitText:", true, "\n"},
};
const int KEY_TABLE = sizeof KEYS / sizeof KEYS[0];

// A line as the host reads it: its text, less the ending (a line feed with one carriage return
// before it, or a carriage return ending the file), and that ending.
struct Line {
    std::string text, ending;
};

std::vector<Line> linesOf(const std::string& file, size_t from)
{
    std::vector<Line> lines;
    while (from < file.size()) {
        size_t feed = file.find('\n', from);
        size_t next = feed == std::string::npos ? file.size() : feed + 1;
        size_t end = feed == std::string::npos ? file.size() : feed;
        if (end > from && file[end - 1] == '\r') --end;
        lines.push_back({file.substr(from, end - from), file.substr(end, next - end)});
        from = next;
    }
    return lines;
}

size_t bomLength(const std::string& file)
{
    return file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

bool keyOf(const std::string& line, const char* key)
{
    size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    size_t begin = 0, end = colon, length = strlen(key) - 1;
    while (begin < end && isLineBlank(line[begin])) ++begin;
    while (end > begin && isLineBlank(line[end - 1])) --end;
    if (end - begin != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = line[begin + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        char k = key[i];
        if (k >= 'A' && k <= 'Z') k = static_cast<char>(k - 'A' + 'a');
        if (c != k) return false;
    }
    return true;
}

std::string valueOf(const std::string& line)
{
    return trimmed(line.substr(line.find(':') + 1));
}

// The host's reading: a sign, digits, saturated at the ends of int; true or false in any case.
bool readsAs(const std::string& value, const KeyUpdate& update)
{
    if (update.isBool) return lowered(value) == (update.value != 0 ? "true" : "false");
    size_t i = value.empty() || (value[0] != '+' && value[0] != '-') ? 0 : 1;
    if (i == value.size()) return false;
    long long magnitude = 0;
    for (; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
        magnitude = magnitude * 10 + (value[i] - '0');
        if (magnitude > (1LL << 32)) magnitude = 1LL << 32;
    }
    long long read = value[0] == '-' ? -magnitude : magnitude;
    if (read > 2147483647LL) read = 2147483647LL;
    if (read < -2147483648LL) read = -2147483648LL;
    return read == update.value;
}

std::string written(const KeyUpdate& update)
{
    return std::string(update.key) + " " +
           (update.isBool ? (update.value != 0 ? "true" : "false") : std::to_string(update.value));
}

std::string reference(const std::string& file, std::vector<KeyUpdate> updates)
{
    size_t bom = bomLength(file);
    std::string out = file.substr(0, bom);
    std::vector<Line> lines = linesOf(file, bom);
    std::vector<bool> found(updates.size(), false);
    for (const Line& line : lines) {
        size_t k = 0;
        while (k < updates.size() && (found[k] || !keyOf(line.text, updates[k].key))) ++k;
        if (k < updates.size()) {
            found[k] = true;
            if (!readsAs(valueOf(line.text), updates[k])) {
                out += written(updates[k]) + line.ending;
                continue;
            }
        }
        out += line.text + line.ending;
    }
    std::string ending = !lines.empty() && lines[0].ending == "\r\n" ? "\r\n" : "\n";
    bool empty = file.size() == bom;
    bool missing = false;
    for (bool f : found) missing = missing || !f;
    if (missing && !empty && file.back() != '\n') out += ending;
    for (size_t k = 0; k < updates.size(); ++k) {
        if (!found[k]) out += written(updates[k]) + (empty ? updates[k].createdEnding : ending);
    }
    return out;
}

bool update(const std::string& file, std::vector<KeyUpdate>& updates, std::string& out)
{
    // The room the plug-in gives, in a buffer of exactly that size.
    std::vector<char> buffer(file.size() + UPDATE_ROOM);
    size_t length = 0;
    bool ok = updateLines(file.data(), static_cast<SettingsOffset>(file.size()), updates.data(),
                          static_cast<int>(updates.size()), buffer.data(), buffer.size(), length);
    REQUIRE(length <= buffer.size());
    out.assign(buffer.data(), length);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    unsigned mask = input.word();
    std::vector<KeyUpdate> updates;
    for (int k = 0; k < KEY_TABLE; ++k) {
        if ((mask & (1u << k)) == 0) continue;
        int32_t value = static_cast<int32_t>(input.number());
        if (KEYS[k].isBool) value &= 1;
        updates.push_back({KEYS[k].name, value, KEYS[k].isBool, KEYS[k].createdEnding, false});
    }
    std::vector<char> bytes = input.rest();
    const std::string file(bytes.begin(), bytes.end());

    std::string out;
    REQUIRE(update(file, updates, out));
    REQUIRE(out == reference(file, updates));
    const std::vector<Line> lines = linesOf(out, bomLength(out));
    for (const KeyUpdate& u : updates) {
        REQUIRE(holdsValue(out.data(), static_cast<SettingsOffset>(out.size()), u));
        bool read = false;
        for (const Line& line : lines) {
            if (!keyOf(line.text, u.key)) continue;
            read = readsAs(valueOf(line.text), u);
            break;
        }
        REQUIRE(read);
    }

    std::string again;
    REQUIRE(update(out, updates, again));
    REQUIRE(again == out);

    // Too little room is said, and nothing is written past it.
    if (!out.empty()) {
        std::vector<char> small(out.size() - 1);
        size_t length = 0;
        REQUIRE(!updateLines(file.data(), static_cast<SettingsOffset>(file.size()), updates.data(),
                             static_cast<int>(updates.size()), small.data(), small.size(), length));
    }
    return 0;
}
