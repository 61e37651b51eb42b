// The wildcard matcher and the rules' texts: a match agrees with a plain recursive reference, and
// its captures put together with the pattern's other characters give the text back; the text a
// rule makes is the reference's, cut on a whole character to the room.
#include <string.h>

#include "fuzz_input.h"
#include "text.h"
#include "wildcard.h"

namespace {

// Small alphabets find the interesting cases fast; 0xFF takes the next two bytes as a code unit.
// A pattern's units come from text read as UTF-8 or a code page: it holds no lone surrogate.
const wchar_t PATTERN_UNITS[] = {L'*', L'?', L'A', L'B', L'-', 0x00C9, 0xD83D /* with 0xDE00 */};
const wchar_t TEXT_UNITS[] = {L'A', L'B', L'-', L'*', L'?', 0x00C9, 0xD83D, 0xDE00, 0xD83C, 0, L' '};
const wchar_t RULE_UNITS[] = {L'$', L'$', L'0', L'1', L'2', L'9', L'x', 0xD83D, 0xDE00};

template <size_t N>
Units fromAlphabet(FuzzInput& input, size_t count, const wchar_t (&alphabet)[N], bool pairs)
{
    Units out;
    for (size_t i = 0; i < count && input.left() > 0; ++i) {
        uint8_t b = input.byte();
        wchar_t unit = b == 0xFF ? static_cast<wchar_t>(input.word()) : alphabet[b % N];
        if (pairs && isHighSurrogate(unit)) {
            out.push_back(0xD83D);
            unit = 0xDE00;
        } else if (pairs && isLowSurrogate(unit)) {
            unit = L'?';
        }
        out.push_back(unit);
    }
    return out;
}

size_t unitsAt(const Units& text, size_t at)
{
    return at + 1 < text.size() && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]) ? 2 : 1;
}

// The first match with every wildcard as short as the ones before it allow: a star takes whole
// characters from where it starts, a question mark one whole character.
struct Reference {
    const Units& pattern;
    const Units& text;
    std::vector<size_t> begin, end;
    std::vector<bool> failed;   // (p, t) already tried without a match: no search is exponential

    bool match(size_t p, size_t t)
    {
        if (failed.empty()) failed.assign((pattern.size() + 1) * (text.size() + 1), false);
        size_t at = p * (text.size() + 1) + t;
        if (failed[at]) return false;
        bool found = search(p, t);
        failed[at] = !found;
        return found;
    }

    bool search(size_t p, size_t t)
    {
        if (p == pattern.size()) return t == text.size();
        if (pattern[p] == L'*') {
            for (size_t k = t;; k += unitsAt(text, k)) {
                begin.push_back(t);
                end.push_back(k);
                if (match(p + 1, k)) return true;
                begin.pop_back();
                end.pop_back();
                if (k >= text.size()) return false;
            }
        }
        if (t == text.size()) return false;
        if (pattern[p] == L'?') {
            begin.push_back(t);
            end.push_back(t + unitsAt(text, t));
            if (match(p + 1, end.back())) return true;
            begin.pop_back();
            end.pop_back();
            return false;
        }
        return pattern[p] == text[t] && match(p + 1, t + 1);
    }
};

// The rule's text made whole, then cut to room - 1 units, one fewer where that splits a pair.
Units expandReference(const Units& rule, const Units& matched, const WildcardCaptures& captures, const Units& title,
                      size_t room)
{
    Units out;
    for (size_t i = 0; i < rule.size(); ++i) {
        wchar_t next = i + 1 < rule.size() ? rule[i + 1] : 0;
        if (rule[i] != L'$' || !(next == L'$' || (next >= L'0' && next <= L'9'))) {
            out.push_back(rule[i]);
            continue;
        }
        ++i;
        if (next == L'$') out.push_back(L'$');
        else if (next == L'0') out.insert(out.end(), title.begin(), title.end());
        else if (next - L'1' < captures.count) {
            int k = next - L'1';
            out.insert(out.end(), matched.begin() + captures.begin[k], matched.begin() + captures.end[k]);
        }
    }
    if (out.size() > room - 1) {
        size_t cut = room - 1;
        if (cut > 0 && isHighSurrogate(out[cut - 1]) && isLowSurrogate(out[cut])) --cut;
        out.resize(cut);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    size_t patternLength = input.byte() % 24, ruleLength = input.byte() % 24;
    size_t room = 1 + input.byte() % 48;
    Units pattern = fromAlphabet(input, patternLength, PATTERN_UNITS, true);
    Units rule = fromAlphabet(input, ruleLength, RULE_UNITS, false);
    Units text = fromAlphabet(input, 48, TEXT_UNITS, false);

    WildcardCaptures captures;
    size_t steps = 0;
    bool matched = matchWildcards(pattern.data(), pattern.size(), text.data(), text.size(), captures, &steps);
    REQUIRE(steps <= (pattern.size() + 1) * (text.size() + 1));
    Reference reference = {pattern, text, {}, {}, {}};
    REQUIRE(matched == reference.match(0, 0));
    if (!matched) return 0;

    int wildcards = 0;
    for (wchar_t unit : pattern) wildcards += unit == L'*' || unit == L'?';
    REQUIRE(captures.count == (wildcards < WILDCARD_CAPTURES ? wildcards : WILDCARD_CAPTURES));
    for (int k = 0; k < captures.count; ++k) {
        REQUIRE(captures.begin[k] <= captures.end[k] && captures.end[k] <= text.size());
        REQUIRE(captures.begin[k] == reference.begin[k] && captures.end[k] == reference.end[k]);
    }
    // With every wildcard captured, the pattern with its captures put in is the text.
    if (wildcards <= WILDCARD_CAPTURES) {
        Units made;
        int k = 0;
        for (wchar_t unit : pattern) {
            if (unit == L'*' || unit == L'?') {
                made.insert(made.end(), text.begin() + captures.begin[k], text.begin() + captures.end[k]);
                ++k;
            } else {
                made.push_back(unit);
            }
        }
        REQUIRE(made == text);
    }

    Units out(room + 1, L'#');
    size_t length = expandCaptures(rule.data(), rule.size(), text.data(), captures, text.data(), text.size(), out.data(), room);
    REQUIRE(length < room && out[length] == 0 && out[room] == L'#');
    out.resize(length);
    REQUIRE(out == expandReference(rule, text, captures, text, room));
    return 0;
}
