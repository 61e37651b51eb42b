// Bounded text helpers: the only code in the plug-in that copies strings.
#pragma once

#include <stddef.h>

// Copies src (NULL counts as empty) into dst, cut to dstSize - 1 characters, always terminated.
// Returns the number of characters copied.
size_t copyText(char* dst, size_t dstSize, const char* src);
// Appends src to the text already in dst, within dstSize; returns the new length.
size_t appendText(char* dst, size_t dstSize, const char* src);
// Appends a signed decimal number; returns the new length.
size_t appendInt(char* dst, size_t dstSize, int value);
// Appends srcLength bytes, NUL bytes among them, after the first dstLength bytes of a byte buffer
// of dstSize, which is not terminated. False, with nothing appended, when they do not all fit.
bool appendBytes(char* dst, size_t dstSize, size_t& dstLength, const char* src, size_t srcLength);

// The two halves of a UTF-16 surrogate pair.
bool isHighSurrogate(wchar_t c);
bool isLowSurrogate(wchar_t c);

// Copies as copyText does, but a cut never ends inside a double-byte character of the system's
// ANSI code page. Returns the number of bytes copied.
size_t copyWholeCharacters(char* dst, size_t dstSize, const char* src);

// The same for UTF-16 text: cut to dstSize - 1 code units, one fewer where the cut would keep only
// the first half of a surrogate pair. Returns the number of code units copied.
size_t copyText(wchar_t* dst, size_t dstSize, const wchar_t* src);
size_t appendText(wchar_t* dst, size_t dstSize, const wchar_t* src);
// Converts 8-bit text of the system's ANSI code page, cut first as copyWholeCharacters cuts it (at
// most dstSize - 1 bytes are read), into dst; always terminated. Returns the number of code units.
size_t copyAnsiText(wchar_t* dst, size_t dstSize, const char* src);
// Appends srcLength code units after the first dstLength of dst, as many as fit in dstSize - 1; a cut
// never ends on the first half of a pair whose second half it left out, even one dst ended with.
// Always terminated. Returns the new length.
size_t appendUnits(wchar_t* dst, size_t dstSize, size_t dstLength, const wchar_t* src, size_t srcLength);
// Whether length bytes are valid UTF-8: no overlong form, no surrogate, nothing beyond U+10FFFF.
bool isUtf8(const char* bytes, size_t length);
// Shortens a text of length code units that a fixed buffer may have cut in the middle of a
// surrogate pair, so that it ends on a whole character; returns the new length.
size_t endOnWholeCharacter(wchar_t* text, size_t length);

template <size_t N> size_t copyText(char (&dst)[N], const char* src) { return copyText(dst, N, src); }
template <size_t N> size_t appendText(char (&dst)[N], const char* src) { return appendText(dst, N, src); }
template <size_t N> size_t appendInt(char (&dst)[N], int value) { return appendInt(dst, N, value); }
template <size_t N> size_t copyWholeCharacters(char (&dst)[N], const char* src) { return copyWholeCharacters(dst, N, src); }
template <size_t N> size_t copyText(wchar_t (&dst)[N], const wchar_t* src) { return copyText(dst, N, src); }
template <size_t N> size_t appendText(wchar_t (&dst)[N], const wchar_t* src) { return appendText(dst, N, src); }
template <size_t N> size_t copyAnsiText(wchar_t (&dst)[N], const char* src) { return copyAnsiText(dst, N, src); }

// Exact, case-sensitive comparison.
bool sameText(const char* a, const char* b);
bool sameText(const wchar_t* a, const wchar_t* b);
// An ASCII capital letter as its small letter; any other character as it is.
char lowerAscii(char c);
// Comparison ignoring the case of ASCII letters.
bool sameTextIgnoringCase(const char* a, const char* b);

// The cells a text takes in at most limit code units: two for a character whose East Asian Width is
// W or F, one for any other; a surrogate pair is one character, the code point it encodes.
size_t countCells(const wchar_t* text, size_t limit);
