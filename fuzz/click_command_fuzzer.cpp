// The click command's split into a program and its arguments, and the plug-in's own word after
// "@VistrelInternal": as a plain reference splits them (blanks, quotes), and never more than 255
// characters in either part, whatever the command's length.
#include <string.h>

#include <string>

#include "fuzz_input.h"
#include "pointer_actions.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string cut(const std::string& s)
{
    return s.substr(0, POINTER_COMMAND_SIZE - 1);
}

// The first word, or the first part in quotes without them; rest is what follows, blanks skipped.
std::string firstWord(const std::string& text, std::string& rest)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) at = text.size();
    std::string word;
    if (at < text.size() && text[at] == '"') {
        size_t close = text.find('"', at + 1);
        word = text.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
        at = close == std::string::npos ? text.size() : close + 1;
    } else {
        size_t end = at;
        while (end < text.size() && !isBlank(text[end])) ++end;
        word = text.substr(at, end - at);
        at = end;
    }
    while (at < text.size() && isBlank(text[at])) ++at;
    rest = text.substr(at);
    return word;
}

bool sameIgnoringCase(const std::string& a, const char* b)
{
    if (a.size() != strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The parts as written, each ended by a NUL, with nothing written past the part's room.
void checkPart(const char (&part)[POINTER_COMMAND_SIZE], const std::string& expected)
{
    size_t length = strnlen(part, POINTER_COMMAND_SIZE);
    REQUIRE(length < POINTER_COMMAND_SIZE);
    REQUIRE(std::string(part, length) == cut(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The command as the host hands it over: its text up to the first NUL, any length.
    std::string command(reinterpret_cast<const char*>(data), size);
    command = command.c_str();
    // In a buffer of its exact length, so that a read past its end is caught.
    std::vector<char> text(command.begin(), command.end());
    text.push_back('\0');

    char file[POINTER_COMMAND_SIZE], arguments[POINTER_COMMAND_SIZE];
    memset(file, '#', sizeof file);
    memset(arguments, '#', sizeof arguments);
    PointerActions::splitProgram(text.data(), file, arguments);
    std::string rest;
    std::string word = firstWord(command, rest);
    checkPart(file, word);
    checkPart(arguments, rest);

    char own[POINTER_COMMAND_SIZE];
    memset(own, '#', sizeof own);
    bool internal = PointerActions::internalWord(text.data(), own);
    REQUIRE(internal == sameIgnoringCase(cut(word), "@VistrelInternal"));
    if (internal) {
        std::string after;
        checkPart(own, firstWord(rest, after));
    }
    return 0;
}
