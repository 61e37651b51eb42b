// What every fuzzer shares: its input read from the front, field by field, and a failed property
// reported as a crash, so that libFuzzer keeps the input that broke it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#define REQUIRE(condition)                                                                            \
    do {                                                                                              \
        if (!(condition)) {                                                                           \
            fprintf(stderr, "property failed: %s\n  at %s:%d\n", #condition, __FILE__, __LINE__);   \
            abort();                                                                                  \
        }                                                                                             \
    } while (0)

// UTF-16 text: std::wstring's library half is built for a 32-bit wchar_t.
typedef std::vector<wchar_t> Units;

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size), at_(0) {}

    size_t left() const { return size_ - at_; }
    // A byte; 0 once the input is used up.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word()
    {
        uint16_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
    uint32_t number()
    {
        uint32_t low = word();
        return low | (static_cast<uint32_t>(word()) << 16);
    }
    // Up to n bytes, fewer where the input ends.
    std::vector<char> bytes(size_t n)
    {
        if (n > left()) n = left();
        std::vector<char> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    std::vector<char> rest() { return bytes(left()); }
    // Up to n code units, little-endian.
    Units units(size_t n)
    {
        Units out;
        while (out.size() < n && left() >= 2) out.push_back(static_cast<wchar_t>(word()));
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_, at_;
};

// The settings file's readers: blanks around a key or a value, letter case of ASCII only.
inline bool isLineBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline std::string trimmed(const std::string& s)
{
    size_t begin = 0, end = s.size();
    while (begin < end && isLineBlank(s[begin])) ++begin;
    while (end > begin && isLineBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

inline std::string lowered(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}
