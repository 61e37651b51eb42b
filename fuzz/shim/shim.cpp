// The system's answers to the plug-in's pure files: code-page and UTF-8 conversions, upper-casing
// through the C library's Unicode tables, fixed window names, and host functions that only count.
#include "shim.h"

#include <locale.h>
#include <string.h>
#include <wctype.h>

#include "duskwell_api.h"

static ShimCodePage codePage = WESTERN_PAGE;
static const WCHAR* classNameGiven = NULL;
static const WCHAR* imagePathGiven = NULL;
static int logLines = 0;

// towupper needs a Unicode locale; C.UTF-8 is built into the C library.
static const bool localeSet = setlocale(LC_CTYPE, "C.UTF-8") != NULL;

void shimUseCodePage(ShimCodePage page)
{
    codePage = page;
}

void shimSetWindowNames(const WCHAR* className, const WCHAR* imagePath)
{
    classNameGiven = className;
    imagePathGiven = imagePath;
}

int shimTakeLogLines()
{
    int n = logLines;
    logLines = 0;
    return n;
}

// Windows-1252's 0x80 to 0x9F; the five bytes it leaves undefined stand for the same C1 controls.
static const WCHAR WESTERN_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

static bool isLead(BYTE b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

static bool isTrail(BYTE b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

static int leadIndex(BYTE b)
{
    return b <= 0x9F ? b - 0x81 : b - 0xE0 + 31;
}

static int trailIndex(BYTE b)
{
    return b <= 0x7E ? b - 0x40 : b - 0x80 + 63;
}

const WCHAR PAIR_BASE = 0x4E00;        // 60 lead bytes x 188 trail bytes from here
const WCHAR NO_CHARACTER = 0x30FB;     // the double-byte page's default character

// One character of the code page at bytes[0..left): its code unit and how many bytes it took.
static WCHAR decodeAnsi(const BYTE* bytes, int left, int& taken)
{
    BYTE b = bytes[0];
    taken = 1;
    if (b < 0x80) return b;
    if (codePage == WESTERN_PAGE) return b < 0xA0 ? WESTERN_HIGH[b - 0x80] : b;
    if (isLead(b)) {
        if (left < 2 || !isTrail(bytes[1])) return NO_CHARACTER;
        taken = 2;
        return static_cast<WCHAR>(PAIR_BASE + leadIndex(b) * 188 + trailIndex(bytes[1]));
    }
    if (b >= 0xA1 && b <= 0xDF) return static_cast<WCHAR>(0xFF61 + (b - 0xA1));
    return b == 0x80 ? 0x0080 : static_cast<WCHAR>(0xF8F0 + (b == 0xA0 ? 0 : b - 0xFC));
}

// The bytes of one code unit in the code page; 0 where it has none. Each page's reverse table is
// made on first use from its decoding.
static int encodeAnsi(WCHAR c, BYTE (&out)[2])
{
    static BYTE reverse[2][65536][2];
    static bool made[2];
    BYTE (&table)[65536][2] = reverse[codePage];
    if (!made[codePage]) {
        made[codePage] = true;
        for (int b = 0x80; b <= 0xFF; ++b) {
            BYTE one[2] = {static_cast<BYTE>(b), 0};
            int taken = 0;
            if (!(codePage == DOUBLE_BYTE_PAGE && isLead(one[0]))) table[decodeAnsi(one, 1, taken)][0] = one[0];
        }
        for (int lead = 0x81; codePage == DOUBLE_BYTE_PAGE && lead <= 0xFC; ++lead) {
            for (int trail = 0x40; isLead(static_cast<BYTE>(lead)) && trail <= 0xFC; ++trail) {
                BYTE two[2] = {static_cast<BYTE>(lead), static_cast<BYTE>(trail)};
                int taken = 0;
                WCHAR c2 = decodeAnsi(two, 2, taken);
                if (taken == 2) {
                    table[c2][0] = two[0];
                    table[c2][1] = two[1];
                }
            }
        }
    }
    if (c < 0x80) {
        out[0] = static_cast<BYTE>(c);
        return 1;
    }
    out[0] = table[c][0];
    out[1] = table[c][1];
    return out[0] == 0 ? 0 : out[1] == 0 ? 1 : 2;
}

// Decodes well-formed UTF-8; every byte of an ill-formed sequence becomes U+FFFD.
static int decodeUtf8(const BYTE* bytes, int left, unsigned long& codePoint)
{
    BYTE b = bytes[0];
    int trail = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
    codePoint = 0xFFFD;
    if (trail < 0 || trail >= left) return 1;
    unsigned long value = trail == 0 ? b : b & (0x3F >> trail);
    for (int k = 1; k <= trail; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) return 1;
        value = (value << 6) | (bytes[k] & 0x3F);
    }
    static const unsigned long LEAST[] = {0, 0x80, 0x800, 0x10000};
    if (value < LEAST[trail] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
    codePoint = value;
    return trail + 1;
}

// Both conversions as the system makes them: -1 counts through the terminating NUL, a count of 0
// asks for the room needed, too little room fails with 0.
int MultiByteToWideChar(UINT page, DWORD, LPCSTR text, int byteCount, LPWSTR units, int unitCount)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text);
    if (bytes == NULL || byteCount == 0 || unitCount < 0) return 0;
    if (byteCount < 0) byteCount = static_cast<int>(strlen(text)) + 1;
    int made = 0;
    for (int i = 0; i < byteCount;) {
        WCHAR out[2];
        int n = 1, taken = 1;
        if (page == CP_UTF8) {
            unsigned long codePoint = 0;
            taken = decodeUtf8(bytes + i, byteCount - i, codePoint);
            if (codePoint >= 0x10000) {
                out[0] = static_cast<WCHAR>(0xD800 + ((codePoint - 0x10000) >> 10));
                out[1] = static_cast<WCHAR>(0xDC00 + (codePoint & 0x3FF));
                n = 2;
            } else {
                out[0] = static_cast<WCHAR>(codePoint);
            }
        } else {
            out[0] = decodeAnsi(bytes + i, byteCount - i, taken);
        }
        if (unitCount != 0) {
            if (made + n > unitCount) return 0;
            memcpy(units + made, out, n * sizeof *out);
        }
        made += n;
        i += taken;
    }
    return made;
}

int WideCharToMultiByte(UINT page, DWORD, LPCWSTR units, int unitCount, LPSTR text, int byteCount, LPCSTR,
                        BOOL* usedDefaultChar)
{
    if (usedDefaultChar != NULL) *usedDefaultChar = FALSE;
    if (units == NULL || unitCount == 0 || byteCount < 0) return 0;
    if (unitCount < 0) {
        unitCount = 0;
        while (units[unitCount] != 0) ++unitCount;
        ++unitCount;
    }
    int made = 0;
    for (int i = 0; i < unitCount; ++i) {
        BYTE out[4];
        int n = 0;
        if (page == CP_UTF8) {
            unsigned long c = units[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < unitCount && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0xFFFD;
            }
            if (c < 0x80) {
                out[n++] = static_cast<BYTE>(c);
            } else if (c < 0x800) {
                out[n++] = static_cast<BYTE>(0xC0 | (c >> 6));
                out[n++] = static_cast<BYTE>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out[n++] = static_cast<BYTE>(0xE0 | (c >> 12));
                out[n++] = static_cast<BYTE>(0x80 | ((c >> 6) & 0x3F));
                out[n++] = static_cast<BYTE>(0x80 | (c & 0x3F));
            } else {
                out[n++] = static_cast<BYTE>(0xF0 | (c >> 18));
                out[n++] = static_cast<BYTE>(0x80 | ((c >> 12) & 0x3F));
                out[n++] = static_cast<BYTE>(0x80 | ((c >> 6) & 0x3F));
                out[n++] = static_cast<BYTE>(0x80 | (c & 0x3F));
            }
        } else {
            BYTE pair[2];
            n = encodeAnsi(units[i], pair);
            if (n == 0) {
                pair[0] = '?';
                n = 1;
                if (usedDefaultChar != NULL) *usedDefaultChar = TRUE;
            }
            memcpy(out, pair, n);
        }
        if (byteCount != 0) {
            if (made + n > byteCount) return 0;
            memcpy(text + made, out, n);
        }
        made += n;
    }
    return made;
}

BOOL IsDBCSLeadByte(BYTE byte)
{
    return codePage == DOUBLE_BYTE_PAGE && isLead(byte);
}

// One code unit at a time, as the system does: surrogates and anything upper-cased outside the
// basic plane stay as they are.
static WCHAR upper(WCHAR c)
{
    if (!localeSet || (c >= 0xD800 && c <= 0xDFFF)) return c;
    wint_t u = towupper(c);
    return u <= 0xFFFF && (u < 0xD800 || u > 0xDFFF) ? static_cast<WCHAR>(u) : c;
}

DWORD CharUpperBuffW(LPWSTR text, DWORD length)
{
    for (DWORD i = 0; i < length; ++i) text[i] = upper(text[i]);
    return length;
}

// A character whose capital the code page lacks, or takes other bytes for, keeps its case.
DWORD CharUpperBuffA(LPSTR text, DWORD length)
{
    BYTE* bytes = reinterpret_cast<BYTE*>(text);
    for (DWORD i = 0; i < length;) {
        int taken = 1;
        WCHAR c = decodeAnsi(bytes + i, static_cast<int>(length - i), taken);
        BYTE out[2];
        if (encodeAnsi(upper(c), out) == taken && taken == 1) bytes[i] = out[0];
        i += taken;
    }
    return length;
}

// Every window is of thread 1 in process 2.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD process)
{
    if (process != NULL) *process = window != NULL ? 2 : 0;
    return window != NULL ? 1 : 0;
}

// The plug-in runs in process 1: every window is another process's.
DWORD GetCurrentProcessId(void)
{
    return 1;
}

// Cut to the room as the system cuts a class name: size - 1 units and a NUL.
int GetClassNameW(HWND, LPWSTR name, int size)
{
    if (classNameGiven == NULL || size <= 0) return 0;
    int n = 0;
    while (n + 1 < size && classNameGiven[n] != 0) ++n;
    memcpy(name, classNameGiven, n * sizeof *name);
    name[n] = 0;
    return n;
}

int GetClassNameA(HWND window, LPSTR name, int size)
{
    WCHAR wide[256];
    int units = GetClassNameW(window, wide, 256);
    int n = units > 0 ? WideCharToMultiByte(CP_ACP, 0, wide, units, name, size - 1, NULL, NULL) : 0;
    if (size > 0) name[n] = '\0';
    return n;
}

static HANDLE WINAPI openProcess(DWORD, BOOL, DWORD process)
{
    return process != 0 && imagePathGiven != NULL ? reinterpret_cast<HANDLE>(0x1234) : NULL;
}

// The image path's length without its NUL; too little room fails.
static BOOL WINAPI queryFullProcessImageNameW(HANDLE, DWORD, LPWSTR path, PDWORD size)
{
    DWORD n = 0;
    while (imagePathGiven[n] != 0) ++n;
    if (n + 1 > *size) return FALSE;
    memcpy(path, imagePathGiven, (n + 1) * sizeof *path);
    *size = n;
    return TRUE;
}

BOOL CloseHandle(HANDLE)
{
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    return strcmp(name, "KERNEL32") == 0 ? reinterpret_cast<HMODULE>(0x4000) : NULL;
}

FARPROC GetProcAddress(HMODULE, LPCSTR name)
{
    if (strcmp(name, "OpenProcess") == 0) return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(openProcess));
    if (strcmp(name, "QueryFullProcessImageNameW") == 0) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(queryFullProcessImageNameW));
    }
    return NULL;
}

UINT GetSystemDirectoryA(LPSTR, UINT)
{
    return 0;
}

HMODULE LoadLibraryA(LPCSTR)
{
    return NULL;
}

BOOL GetVersionExA(OSVERSIONINFOA*)
{
    return FALSE;
}

HWND GetDesktopWindow(void)
{
    return reinterpret_cast<HWND>(0x10);
}

UINT GetDoubleClickTime(void)
{
    return 500;
}

int GetSystemMetrics(int)
{
    return 4;
}

BOOL GetClientRect(HWND, LPRECT)
{
    return FALSE;
}

BOOL PtInRect(const RECT*, POINT)
{
    return FALSE;
}

UINT_PTR SetTimer(HWND, UINT_PTR, UINT, void*)
{
    return 0;
}

BOOL KillTimer(HWND, UINT_PTR)
{
    return TRUE;
}

DWORD GetTickCount(void)
{
    return 0;
}

const char* ReadString(const char*, const char*, const char* defaultText)
{
    return defaultText;
}

void Log(const char*, const char*)
{
    ++logLines;
}
