// The text helpers on any text and any room: a copy or an append never writes past the room, always
// ends the text and never keeps half of a surrogate pair or of a double-byte character; a label cut
// to a width with dots is never wider than the width; cells, UTF-8 checks and numbers agree with
// plain references; a conversion from the code page comes back as the bytes it was made from.
#include <string.h>

#include <string>

#include "fuzz_input.h"
#include "shim.h"
#include "text.h"
#include "wide_ranges.h"

namespace {

const wchar_t SENTINEL = 0xFEFE;

// Up to the first NUL, which every text here has.
size_t lengthOf(const Units& text)
{
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Code points from any of the code units: a pair is one, anything else stands for itself.
std::vector<unsigned long> codePoints(const wchar_t* text, size_t length)
{
    std::vector<unsigned long> out;
    for (size_t i = 0; i < length; ++i) {
        if (isHighSurrogate(text[i]) && i + 1 < length && isLowSurrogate(text[i + 1])) {
            out.push_back(0x10000 + ((text[i] - 0xD800UL) << 10) + (text[i + 1] - 0xDC00UL));
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Every range of the table looked at, one after another.
size_t referenceCells(const wchar_t* text, size_t length)
{
    size_t cells = 0;
    for (unsigned long c : codePoints(text, length)) {
        bool wide = false;
        for (unsigned plane = 0; plane < WIDE_PLANES && !wide; ++plane) {
            for (unsigned r = WIDE_PLANE_STARTS[plane]; r < WIDE_PLANE_STARTS[plane + 1]; ++r) {
                if (c >> 16 == plane && (c & 0xFFFF) >= WIDE_RANGES[r][0] && (c & 0xFFFF) <= WIDE_RANGES[r][1]) wide = true;
            }
        }
        cells += wide ? 2 : 1;
    }
    return cells;
}

// Unicode's table of well-formed byte sequences, row by row.
bool referenceUtf8(const unsigned char* b, size_t n)
{
    struct Row {
        unsigned char first[2], second[2];
        int trail;
    };
    static const Row ROWS[] = {
        {{0xC2, 0xDF}, {0x80, 0xBF}, 1}, {{0xE0, 0xE0}, {0xA0, 0xBF}, 2}, {{0xE1, 0xEC}, {0x80, 0xBF}, 2},
        {{0xED, 0xED}, {0x80, 0x9F}, 2}, {{0xEE, 0xEF}, {0x80, 0xBF}, 2}, {{0xF0, 0xF0}, {0x90, 0xBF}, 3},
        {{0xF1, 0xF3}, {0x80, 0xBF}, 3}, {{0xF4, 0xF4}, {0x80, 0x8F}, 3},
    };
    for (size_t i = 0; i < n;) {
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        const Row* row = NULL;
        for (const Row& r : ROWS) {
            if (b[i] >= r.first[0] && b[i] <= r.first[1]) row = &r;
        }
        if (row == NULL || n - i <= static_cast<size_t>(row->trail)) return false;
        if (b[i + 1] < row->second[0] || b[i + 1] > row->second[1]) return false;
        for (int k = 2; k <= row->trail; ++k) {
            if (b[i + k] < 0x80 || b[i + k] > 0xBF) return false;
        }
        i += row->trail + 1;
    }
    return true;
}

// The copy of src into room units is src's start, as long as the room allows less one unit where
// that would split a pair, ended by a NUL, with nothing written after it.
void checkWideCopy(const Units& src, size_t room)
{
    Units dst(room + 1, SENTINEL);
    size_t n = copyText(dst.data(), room, src.data());
    size_t whole = lengthOf(src);
    size_t expected = whole < room - 1 ? whole : room - 1;
    if (expected < whole && expected > 0 && isHighSurrogate(src[expected - 1]) && isLowSurrogate(src[expected])) --expected;
    REQUIRE(n == expected && dst[n] == 0 && dst[room] == SENTINEL);
    REQUIRE(memcmp(dst.data(), src.data(), n * sizeof(wchar_t)) == 0);
    for (size_t i = n + 1; i < room; ++i) REQUIRE(dst[i] == SENTINEL);
}

// A label that does not fit is drawn as the characters that fit before the dots and the dots, as
// the paint makes it: the count that fits may end inside a pair, the cut never does.
void checkLabelCut(const Units& label, size_t width)
{
    const size_t DOTS = 3;
    if (width < DOTS) return;
    size_t length = lengthOf(label);
    size_t fit = 0;
    while (fit < length && countCells(label.data(), fit + 1) <= width - DOTS) ++fit;
    Units cut(length + DOTS + 1, SENTINEL);
    size_t n = copyText(cut.data(), fit + 1, label.data());
    appendText(cut.data(), cut.size(), L"...");
    REQUIRE(n <= fit && fit - n <= 1 && cut[n + DOTS] == 0);
    REQUIRE(!(n > 0 && isHighSurrogate(cut[n - 1]) && isLowSurrogate(label[n])));
    REQUIRE(countCells(cut.data(), cut.size()) <= width);
}

void checkNarrow(const std::vector<char>& bytes, size_t room)
{
    std::string src(bytes.begin(), bytes.end());
    src = src.c_str();   // up to its first NUL
    std::vector<char> dst(room + 1, '#');
    size_t n = copyWholeCharacters(dst.data(), room, src.c_str());
    REQUIRE(n <= room - 1 && n <= src.size() && dst[n] == '\0' && dst[room] == '#');
    REQUIRE(memcmp(dst.data(), src.data(), n) == 0);
    // A text cut ends where a walk from the start ends a character, and the next would not fit.
    size_t at = 0;
    while (at < n) at += IsDBCSLeadByte(static_cast<BYTE>(src[at])) ? 2 : 1;
    if (n < src.size()) {
        REQUIRE(at == n);
        REQUIRE(n + (IsDBCSLeadByte(static_cast<BYTE>(src[n])) ? 2 : 1) > room - 1);
    }

    // From the code page and back: the same bytes, as far as the copy took them, unless some were
    // no character of the code page.
    Units wide(room + 1, SENTINEL);
    size_t units = copyAnsiText(wide.data(), room, src.c_str());
    REQUIRE(units <= room - 1 && wide[units] == 0 && wide[room] == SENTINEL);
    std::vector<char> back(n + 1, '#');
    BOOL lossy = FALSE;
    int made = units == 0 ? 0
                          : WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(units), back.data(),
                                                static_cast<int>(n), NULL, &lossy);
    if (!lossy) REQUIRE(static_cast<size_t>(made) == n && memcmp(back.data(), src.data(), n) == 0);

    // Appending to the text a copy made keeps within the room too.
    size_t appended = appendText(dst.data(), room, src.c_str());
    REQUIRE(appended <= room - 1 && dst[appended] == '\0' && dst[room] == '#');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    uint8_t flags = input.byte();
    shimUseCodePage(flags & 1 ? DOUBLE_BYTE_PAGE : WESTERN_PAGE);
    size_t room = 1 + input.word() % 4200;
    size_t width = input.byte();
    int32_t number = static_cast<int32_t>(input.number());

    // Numbers as printf writes them.
    char digits[16] = "";
    appendInt(digits, number);
    char expected[16];
    snprintf(expected, sizeof expected, "%d", number);
    REQUIRE(strcmp(digits, expected) == 0);

    if (flags & 2) {
        std::vector<char> bytes = input.rest();
        REQUIRE(isUtf8(bytes.data(), bytes.size()) ==
                referenceUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        checkNarrow(bytes, room);
        std::string a(bytes.begin(), bytes.begin() + bytes.size() / 2), b(bytes.begin() + bytes.size() / 2, bytes.end());
        bool same = strlen(a.c_str()) == strlen(b.c_str());
        for (size_t i = 0; same && a[i] != '\0'; ++i) same = lowerAscii(a[i]) == lowerAscii(b[i]);
        REQUIRE(sameTextIgnoringCase(a.c_str(), b.c_str()) == same);
        return 0;
    }

    Units text = input.units(8192);
    text.push_back(0);
    size_t length = text.size() - 1;
    REQUIRE(countCells(text.data(), length) == referenceCells(text.data(), lengthOf(text)));
    checkWideCopy(text, room);
    checkLabelCut(text, width);

    // Appending units after a start: within the room, no pair split where the two meet or inside.
    size_t start = room > 1 ? input.byte() % room : 0;
    Units dst(room + 1, SENTINEL);
    for (size_t i = 0; i < start && i < length; ++i) dst[i] = text[length - 1 - i];
    size_t kept = start < length ? start : length;
    size_t end = appendUnits(dst.data(), room, kept, text.data(), length);
    REQUIRE(end <= room - 1 && end >= kept - (kept > 0 ? 1 : 0) && dst[end] == 0 && dst[room] == SENTINEL);
    size_t taken = end > kept ? end - kept : 0;
    // Where the first half dst ended with was taken off, what remains was not followed by a second.
    if (end >= kept && end < kept + length) REQUIRE(!(end > 0 && isHighSurrogate(dst[end - 1]) && isLowSurrogate(text[taken])));
    // A first half the cut may have left is taken off; a lone one before it is a character of its own.
    size_t halfLeft = end > 0 && isHighSurrogate(dst[end - 1]) ? 1 : 0;
    size_t whole = endOnWholeCharacter(dst.data(), end);
    REQUIRE(whole == end - halfLeft && dst[whole] == 0);
    return 0;
}
