// Bounded text helpers.
#include "text.h"

#include <windows.h>

#include <string.h>

#include "wide_ranges.h"

// Counts at most dstSize - 1 characters before copying. With dstSize 4 and src "hello", n stops at
// 3, "hel" is copied and dst[3] is the terminator. A NULL dst or a zero size writes nothing.
size_t copyText(char* dst, size_t dstSize, const char* src)
{
    if (dst == NULL || dstSize == 0) return 0;
    size_t n = 0;
    if (src != NULL) {
        while (n + 1 < dstSize && src[n] != '\0') ++n;
        memcpy(dst, src, n);
    }
    dst[n] = '\0';
    return n;
}

// The scan for the end stops at dstSize - 1, so an unterminated dst counts as full, and copyText,
// given one slot, writes just a terminator at its last byte.
size_t appendText(char* dst, size_t dstSize, const char* src)
{
    if (dst == NULL || dstSize == 0) return 0;
    size_t used = 0;
    while (used + 1 < dstSize && dst[used] != '\0') ++used;
    return used + copyText(dst + used, dstSize - used, src);
}

size_t appendInt(char* dst, size_t dstSize, int value)
{
    // Sixteen characters hold any 32-bit int, whose longest form is eleven characters with its
    // sign, plus the terminator.
    char digits[16];
    char* p = digits + sizeof digits;
    *--p = '\0';
    // Work in unsigned so that the most negative int has a magnitude too.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // The digits are written backwards from the end; do-while makes 0 give "0". For -205 the
    // magnitude is 205, giving '5', '0', '2' and then '-', so "-205".
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    return appendText(dst, dstSize, p);
}

bool appendBytes(char* dst, size_t dstSize, size_t& dstLength, const char* src, size_t srcLength)
{
    // The room left is compared with srcLength instead of adding the lengths, so no sum can
    // overflow. With dstSize 8 and dstLength 5, 3 bytes fit; 4 return false and leave dstLength
    // unchanged.
    if (dst == NULL || dstLength > dstSize || srcLength > dstSize - dstLength) return false;
    if (srcLength != 0) memcpy(dst + dstLength, src, srcLength);
    dstLength += srcLength;
    return true;
}

// The length of src, at most limit bytes; where the text goes on beyond them, the length of its
// whole characters within them. Only a cut text is walked, so a text that fits costs no more.
static size_t wholeCharacterLength(const char* src, size_t limit)
{
    size_t n = 0;
    while (n < limit && src[n] != '\0') ++n;
    // Either a terminator came within limit, or it sits exactly at limit; in both cases the whole
    // text fits and nothing is walked.
    if (n < limit || src[n] == '\0') return n;
    // A trail byte may look like a lead byte: only a walk from the start tells them apart.
    size_t whole = 0;
    while (whole < n) {
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(src[whole])) ? 2 : 1;
        // A lead byte whose trail byte would lie beyond n is dropped. For lead, trail, lead, trail
        // with a limit of 3, whole goes 0 then 2, and the second pair would end at 4, so 2 is
        // returned.
        if (whole + step > n) break;
        whole += step;
    }
    return whole;
}

size_t copyWholeCharacters(char* dst, size_t dstSize, const char* src)
{
    if (dst == NULL || dstSize == 0) return 0;
    // Given n + 1 as the size, copyText copies exactly the n whole-character bytes.
    size_t n = src != NULL ? wholeCharacterLength(src, dstSize - 1) : 0;
    return copyText(dst, n + 1, src);
}

bool isHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

size_t copyText(wchar_t* dst, size_t dstSize, const wchar_t* src)
{
    if (dst == NULL || dstSize == 0) return 0;
    size_t n = 0;
    if (src != NULL) {
        while (n + 1 < dstSize && src[n] != L'\0') ++n;
        // With dstSize 3 and a source of "A", a high half and a low half, n stops at 2 between the
        // halves, drops to 1, and only "A" is kept.
        if (n > 0 && isHighSurrogate(src[n - 1]) && isLowSurrogate(src[n])) --n;
        memcpy(dst, src, n * sizeof *dst);
    }
    dst[n] = L'\0';
    return n;
}

size_t appendText(wchar_t* dst, size_t dstSize, const wchar_t* src)
{
    if (dst == NULL || dstSize == 0) return 0;
    size_t used = 0;
    while (used + 1 < dstSize && dst[used] != L'\0') ++used;
    return used + copyText(dst + used, dstSize - used, src);
}

size_t copyAnsiText(wchar_t* dst, size_t dstSize, const char* src)
{
    if (dst == NULL || dstSize == 0) return 0;
    // The bound keeps both int casts below positive.
    if (dstSize > 0x7FFFFFFF) dstSize = 0x7FFFFFFF;
    size_t bytes = src != NULL ? wholeCharacterLength(src, dstSize - 1) : 0;
    // No code page makes more UTF-16 code units than it has bytes, so the whole cut text fits.
    int units = bytes == 0 ? 0
                           : MultiByteToWideChar(CP_ACP, 0, src, static_cast<int>(bytes), dst, static_cast<int>(dstSize - 1));
    // MultiByteToWideChar returns 0 on failure, which leaves an empty text.
    if (units < 0) units = 0;
    dst[units] = L'\0';
    return static_cast<size_t>(units);
}

size_t appendUnits(wchar_t* dst, size_t dstSize, size_t dstLength, const wchar_t* src, size_t srcLength)
{
    if (dst == NULL || dstSize == 0) return 0;
    // A dstLength beyond the buffer is clamped, so the terminator still lands inside it.
    if (dstLength >= dstSize) dstLength = dstSize - 1;
    size_t n = dstSize - 1 - dstLength;
    if (srcLength < n) n = srcLength;
    if (n > 0) memcpy(dst + dstLength, src, n * sizeof *dst);
    size_t length = dstLength + n;
    // The pair split may be where the text already there ends and src begins.
    if (n < srcLength && length > 0 && isHighSurrogate(dst[length - 1]) && isLowSurrogate(src[n])) --length;
    dst[length] = L'\0';
    return length;
}

bool isUtf8(const char* bytes, size_t length)
{
    size_t i = 0;
    while (i < length) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t trail = 0;
        unsigned long codePoint = lead, least = 0;
        // Leads C0 and C1 could only begin overlong two-byte forms, and leads above F4 only code
        // points beyond U+10FFFF, so both fall to the rejecting branch.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            codePoint = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            codePoint = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            codePoint = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // The lead needs trail more bytes after it: for E2 82 at the end, 2 bytes remain for 2
        // trail bytes plus the lead, so it fails.
        if (length - i <= trail) return false;
        for (size_t k = 1; k <= trail; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // least rejects overlong forms: E0 80 80 gives 0, below 0x800. ED A0 80 gives 0xD800 and
        // is rejected as a surrogate.
        if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
        i += trail + 1;
    }
    return true;
}

size_t endOnWholeCharacter(wchar_t* text, size_t length)
{
    // Only a high half at the very end is removed; a text of length 0 stays as it is.
    if (text != NULL && length > 0 && isHighSurrogate(text[length - 1])) text[--length] = L'\0';
    return length;
}

// Whether East Asian Width gives the code point as wide or fullwidth: a binary search of its plane's
// ranges in the generated table.
static bool isWide(unsigned long codePoint)
{
    unsigned long plane = codePoint >> 16;
    if (plane >= WIDE_PLANES) return false;
    unsigned short low = static_cast<unsigned short>(codePoint & 0xFFFF);
    // A plane's ranges run from its start index up to the next plane's start, so the table holds
    // one more start than there are planes.
    unsigned first = WIDE_PLANE_STARTS[plane], end = WIDE_PLANE_STARTS[plane + 1];
    while (first < end) {
        unsigned middle = first + (end - first) / 2;
        // The bounds are inclusive; the halving needs each plane's ranges sorted and disjoint.
        if (low < WIDE_RANGES[middle][0]) end = middle;
        else if (low > WIDE_RANGES[middle][1]) first = middle + 1;
        else return true;
    }
    return false;
}

size_t countCells(const wchar_t* text, size_t limit)
{
    if (text == NULL) return 0;
    size_t cells = 0;
    for (size_t i = 0; i < limit && text[i] != L'\0'; ++i) {
        unsigned long codePoint = text[i];
        // A pair counts as one code point only when both halves lie within limit; a lone half is
        // looked up as its own value in plane 0.
        if (isHighSurrogate(text[i]) && i + 1 < limit && isLowSurrogate(text[i + 1])) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        cells += isWide(codePoint) ? 2 : 1;
    }
    return cells;
}

bool sameText(const wchar_t* a, const wchar_t* b)
{
    if (a == NULL) a = L"";
    if (b == NULL) b = L"";
    while (*a != L'\0' && *a == *b) { ++a; ++b; }
    // The loop stops at the first difference or the end of a; the texts are equal only when both
    // stopped on the same character, which is then the terminator.
    return *a == *b;
}

char lowerAscii(char c)
{
    // Only ASCII capitals change; any other byte, a code page's letters among them, is left as it
    // is.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameText(const char* a, const char* b)
{
    if (a == NULL) a = "";
    if (b == NULL) b = "";
    while (*a != '\0' && *a == *b) { ++a; ++b; }
    return *a == *b;
}

bool sameTextIgnoringCase(const char* a, const char* b)
{
    if (a == NULL) a = "";
    if (b == NULL) b = "";
    while (*a != '\0' && lowerAscii(*a) == lowerAscii(*b)) { ++a; ++b; }
    // The last pair of characters is lowered too, so "abc" against "ABC" ends by comparing the two
    // terminators.
    return lowerAscii(*a) == lowerAscii(*b);
}
