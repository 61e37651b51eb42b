// Wildcard patterns as users know them from file names, and the texts rules make from their
// matches: plain code without the system, which the tests link and call as the plug-in does.
#pragma once

#include <stddef.h>

const int WILDCARD_CAPTURES = 9;

// Where each of the pattern's first nine wildcards matched, as offsets of code units into the text.
struct WildcardCaptures {
    size_t begin[WILDCARD_CAPTURES];
    size_t end[WILDCARD_CAPTURES];
    int count;   // the pattern's wildcards, at most nine
};

// Whether the pattern matches the whole text: '*' is any run of characters, also none, '?' exactly
// one (a surrogate pair is one), every other code unit itself, case included (callers upper-case
// both). No recursion: at most (patternLength + 1) x (textLength + 1) steps, counted into steps
// when it is given. On a match, captures holds what the wildcards matched.
bool matchWildcards(const wchar_t* pattern, size_t patternLength, const wchar_t* text, size_t textLength,
                    WildcardCaptures& captures, size_t* steps = NULL);

// A rule's text with "$1" to "$9" replaced by what those wildcards matched in matched (nothing for a
// wildcard the pattern lacks), "$0" by the whole title and "$$" by one "$"; everything else as
// written. Cut to outSize - 1 code units on a whole character; returns its length.
size_t expandCaptures(const wchar_t* rule, size_t ruleLength, const wchar_t* matched, const WildcardCaptures& captures,
                      const wchar_t* title, size_t titleLength, wchar_t* out, size_t outSize);
