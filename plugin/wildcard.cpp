// Wildcard matching without recursion, and the texts of rewrite rules.
#include "wildcard.h"

#include "text.h"

// The code units of the character at text[at]: two for a surrogate pair, else one.
static size_t characterUnits(const wchar_t* text, size_t at, size_t length)
{
    return at + 1 < length && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]) ? 2 : 1;
}

static void capture(WildcardCaptures& captures, int wildcard, size_t begin, size_t end)
{
    if (wildcard >= WILDCARD_CAPTURES) return;
    captures.begin[wildcard] = begin;
    captures.end[wildcard] = end;
}

// Each star first matches nothing; on a mismatch the last star takes one more character and the
// pattern after it is tried again. Going back to an earlier star could only move text the later
// star can take as well, so one star remembered is enough.
bool matchWildcards(const wchar_t* pattern, size_t patternLength, const wchar_t* text, size_t textLength,
                    WildcardCaptures& captures, size_t* steps)
{
    size_t p = 0, t = 0, counted = 0;
    int wildcard = 0;
    bool starSeen = false;
    size_t starPattern = 0, starText = 0;
    int starWildcard = 0;
    captures.count = 0;
    while (t < textLength) {
        ++counted;
        if (p < patternLength && pattern[p] == L'*') {
            starSeen = true;
            starPattern = p++;
            starText = t;
            starWildcard = wildcard;
            capture(captures, wildcard++, t, t);
        } else if (p < patternLength && pattern[p] == L'?') {
            size_t units = characterUnits(text, t, textLength);
            capture(captures, wildcard++, t, t + units);
            ++p;
            t += units;
        } else if (p < patternLength && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starSeen) {
            starText += characterUnits(text, starText, textLength);
            if (starWildcard < WILDCARD_CAPTURES) captures.end[starWildcard] = starText;
            t = starText;
            p = starPattern + 1;
            wildcard = starWildcard + 1;
        } else {
            break;
        }
    }
    while (t == textLength && p < patternLength && pattern[p] == L'*') {
        ++counted;
        capture(captures, wildcard++, t, t);
        ++p;
    }
    if (steps != NULL) *steps = counted;
    bool matched = t == textLength && p == patternLength;
    if (matched) captures.count = wildcard < WILDCARD_CAPTURES ? wildcard : WILDCARD_CAPTURES;
    return matched;
}

// Appends a piece unless an earlier one was cut: a text cut once ends there.
static void appendPiece(wchar_t* out, size_t outSize, size_t& length, bool& cut, const wchar_t* piece, size_t units)
{
    if (cut) return;
    size_t before = length;
    length = appendUnits(out, outSize, length, piece, units);
    cut = length != before + units;
}

size_t expandCaptures(const wchar_t* rule, size_t ruleLength, const wchar_t* matched, const WildcardCaptures& captures,
                      const wchar_t* title, size_t titleLength, wchar_t* out, size_t outSize)
{
    if (out == NULL || outSize == 0) return 0;
    out[0] = L'\0';
    size_t length = 0;
    bool cut = false;
    size_t plain = 0;   // where the text written as it stands began
    for (size_t i = 0; i < ruleLength; ++i) {
        if (rule[i] != L'$' || i + 1 == ruleLength) continue;
        wchar_t next = rule[i + 1];
        if (next != L'$' && (next < L'0' || next > L'9')) continue;
        appendPiece(out, outSize, length, cut, rule + plain, i - plain);
        if (next == L'$') {
            appendPiece(out, outSize, length, cut, L"$", 1);
        } else if (next == L'0') {
            appendPiece(out, outSize, length, cut, title, titleLength);
        } else if (next - L'1' < captures.count) {
            int k = next - L'1';
            appendPiece(out, outSize, length, cut, matched + captures.begin[k], captures.end[k] - captures.begin[k]);
        }
        ++i;
        plain = i + 1;
    }
    appendPiece(out, outSize, length, cut, rule + plain, ruleLength - plain);
    return length;
}
