// The title rules on any settings file, window names and title: the rules read are those a plain
// reader finds (at most 64, none past 255 characters, every other rule line logged once), and the
// text a title shows is the first matching rule's, made by the matcher and the texts the wildcard
// fuzzer checks, or the title itself; on the 8-bit path as well, through the code page.
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "shim.h"
#include "text.h"
#include "title_rules.h"
#include "wildcard.h"

namespace {

HWND const WINDOW = reinterpret_cast<HWND>(0x100);

struct ReferenceRule {
    RuleSubject subject;
    Units pattern, text;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

Units decoded(const std::string& bytes, bool utf8)
{
    Units out(bytes.size() + 1);
    int n = bytes.empty() ? 0
                          : MultiByteToWideChar(utf8 ? CP_UTF8 : CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string encoded(const Units& units)
{
    if (units.empty()) return std::string();
    std::vector<char> out(units.size() * 2);
    int n = WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(units.size()), out.data(),
                                static_cast<int>(out.size()), NULL, NULL);
    return std::string(out.data(), static_cast<size_t>(n));
}

// Upper-cased by the system; outside the NT family through the code page, unless it cannot hold
// the text or the capitals take other room.
Units upperCased(Units text, bool nt)
{
    if (text.empty()) return text;
    if (nt) {
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
        return text;
    }
    std::vector<char> bytes(text.size() * 2);
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                static_cast<int>(bytes.size()), NULL, &lossy);
    if (n <= 0 || lossy) return text;
    CharUpperBuffA(bytes.data(), static_cast<DWORD>(n));
    Units upper = decoded(std::string(bytes.data(), static_cast<size_t>(n)), false);
    return upper.size() == text.size() ? upper : text;
}

// Every line with the key vistrel.rewrite or vistrel.ignore, as the host's reader splits lines.
std::vector<ReferenceRule> readRules(const std::string& file, bool nt, int& skipped)
{
    std::vector<ReferenceRule> rules;
    skipped = 0;
    size_t at = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < file.size()) {
        size_t feed = file.find('\n', at);
        size_t end = feed == std::string::npos ? file.size() : feed;
        std::string line = file.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = feed == std::string::npos ? file.size() : feed + 1;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = lowered(trimmed(line.substr(0, colon)));
        if (key != "vistrel.rewrite" && key != "vistrel.ignore") continue;
        std::string value = trimmed(line.substr(colon + 1));

        std::string pattern = value, text;
        if (key == "vistrel.rewrite") {
            size_t arrow = 0;
            while (arrow + 2 <= value.size() &&
                   !(value.compare(arrow, 2, "=>") == 0 && (arrow == 0 || isBlank(value[arrow - 1])) &&
                     (arrow + 2 == value.size() || isBlank(value[arrow + 2])))) {
                ++arrow;
            }
            if (arrow + 2 > value.size()) {
                ++skipped;
                continue;
            }
            pattern = value.substr(0, arrow);
            while (!pattern.empty() && isBlank(pattern.back())) pattern.pop_back();
            text = value.substr(arrow + 2);
            while (!text.empty() && isBlank(text[0])) text.erase(0, 1);
        }
        RuleSubject subject = TITLE_SUBJECT;
        if (lowered(pattern.substr(0, 8)) == "program:") {
            subject = PROGRAM_SUBJECT;
            pattern.erase(0, 8);
        } else if (lowered(pattern.substr(0, 6)) == "class:") {
            subject = CLASS_SUBJECT;
            pattern.erase(0, 6);
        }
        while (!pattern.empty() && isBlank(pattern[0])) pattern.erase(0, 1);
        bool utf8 = isUtf8(value.data(), value.size());
        Units patternUnits = decoded(pattern, utf8), textUnits = decoded(text, utf8);
        if (pattern.empty() || rules.size() == RULE_LIMIT || patternUnits.size() >= RULE_TEXT_SIZE ||
            textUnits.size() >= RULE_TEXT_SIZE) {
            ++skipped;
            continue;
        }
        rules.push_back({subject, upperCased(patternUnits, nt), textUnits});
    }
    return rules;
}

// A name as the system gives it for the window, cut as the rules cut it; empty where there is none.
Units className(bool nt)
{
    if (nt) {
        WCHAR name[NAME_SIZE];
        int n = GetClassNameW(WINDOW, name, NAME_SIZE);
        return Units(name, name + (n > 0 ? n : 0));
    }
    char bytes[NAME_SIZE];
    int n = GetClassNameA(WINDOW, bytes, NAME_SIZE);
    Units name = decoded(std::string(bytes, static_cast<size_t>(n > 0 ? n : 0)), false);
    return name.size() < NAME_SIZE ? name : Units();
}

Units programName(const Units& imagePath)
{
    if (imagePath.empty() || imagePath.size() + 1 > 1024) return Units();
    size_t name = imagePath.size();
    while (name > 0 && imagePath[name - 1] != L'\\' && imagePath[name - 1] != L'/') --name;
    Units program(NAME_SIZE);
    size_t n = appendUnits(program.data(), NAME_SIZE, 0, imagePath.data() + name, imagePath.size() - name);
    program.resize(n);
    return program;
}

// The first rule whose pattern matches its subject upper-cased makes the text; false for none.
bool referenceText(const std::vector<ReferenceRule>& rules, const Units& title, const Units& upperTitle,
                   const Units& klass, const Units& program, bool nt, Units& text)
{
    for (const ReferenceRule& rule : rules) {
        const Units& subject = rule.subject == CLASS_SUBJECT ? klass : rule.subject == PROGRAM_SUBJECT ? program : title;
        if (rule.subject != TITLE_SUBJECT && subject.empty()) continue;
        Units upper = rule.subject == TITLE_SUBJECT ? upperTitle : upperCased(subject, nt);
        WildcardCaptures captures;
        if (!matchWildcards(rule.pattern.data(), rule.pattern.size(), upper.data(), upper.size(), captures)) continue;
        text.assign(TEXT_SIZE, 0);
        size_t n = expandCaptures(rule.text.data(), rule.text.size(), subject.data(), captures, title.data(), title.size(),
                                  text.data(), TEXT_SIZE);
        text.resize(n);
        return true;
    }
    return false;
}

Units unitsUpTo(const WCHAR* text)
{
    size_t n = 0;
    while (n < TEXT_SIZE && text[n] != 0) ++n;
    REQUIRE(n < TEXT_SIZE);
    return Units(text, text + n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    uint8_t flags = input.byte();
    bool nt = (flags & 1) == 0;
    shimUseCodePage(flags & 2 ? DOUBLE_BYTE_PAGE : WESTERN_PAGE);
    std::vector<char> fileBytes = input.bytes(input.word());
    const std::string file(fileBytes.begin(), fileBytes.end());
    Units klass = input.units(input.byte() * 2), imagePath = input.units(input.word() % 1100);
    klass.push_back(0);
    imagePath.push_back(0);
    shimSetWindowNames(flags & 4 ? klass.data() : NULL, flags & 8 ? imagePath.data() : NULL);
    // The system's path ends at its first NUL.
    imagePath.resize(static_cast<size_t>(std::find(imagePath.begin(), imagePath.end(), 0) - imagePath.begin()));
    if ((flags & 8) == 0) imagePath.clear();

    std::unique_ptr<TitleRules> rules(new TitleRules());
    rules->setNtFamily(nt);
    shimTakeLogLines();
    rules->read(file.data(), static_cast<DWORD>(file.size()), "C:\\vistrel.rc");
    int skipped = 0;
    std::vector<ReferenceRule> expected = readRules(file, nt, skipped);
    REQUIRE(rules->count() == static_cast<int>(expected.size()));
    REQUIRE(shimTakeLogLines() == skipped);

    Units klassName = (flags & 4) ? className(nt) : Units();
    Units program = programName(imagePath);
    Units made;
    if (nt) {
        // A title as the label source reads it: at most TEXT_SIZE - 1 units, ended by a NUL.
        Units title = input.units(TEXT_SIZE - 1);
        title.push_back(0);
        int length = static_cast<int>(title.size() - 1);
        const WCHAR* shown = rules->apply(WINDOW, title.data(), length);
        title.pop_back();
        bool matched = referenceText(expected, title, upperCased(title, true), klassName, program, true, made);
        if (!matched) REQUIRE(shown == title.data());
        else REQUIRE(unitsUpTo(shown) == Units(made.begin(), std::find(made.begin(), made.end(), 0)));
        return 0;
    }

    std::vector<char> bytes = input.bytes(TEXT_SIZE - 1);
    bytes.push_back('\0');
    int length = static_cast<int>(bytes.size() - 1);
    const char* shown = rules->apply(WINDOW, bytes.data(), length);
    Units title = decoded(std::string(bytes.data(), static_cast<size_t>(length)), false);
    if (!referenceText(expected, title, upperCased(title, false), klassName, program, false, made)) {
        REQUIRE(shown == bytes.data());
        return 0;
    }
    // The rule's text in the code page, whole where it fits, else its start.
    size_t shownLength = strnlen(shown, TEXT_SIZE);
    REQUIRE(shownLength < TEXT_SIZE);
    std::string whole = encoded(made);
    if (whole.size() < TEXT_SIZE) REQUIRE(std::string(shown, shownLength) == whole.substr(0, strlen(whole.c_str())));
    else REQUIRE(whole.compare(0, shownLength, shown) == 0);
    return 0;
}
