// The fuzzers' hold on the shim: the code page the system uses, the names it gives a window, and
// the host's log lines counted.
#pragma once

#include <windows.h>

// Western, as the tests' Wine has it; or a double-byte page shaped like the Japanese one (its lead
// and trail byte ranges, its single-byte katakana), whose pairs map one to one onto CJK code points.
enum ShimCodePage { WESTERN_PAGE, DOUBLE_BYTE_PAGE };
void shimUseCodePage(ShimCodePage page);

// What GetClassName and the process's image path give for every window; NULL for none.
void shimSetWindowNames(const WCHAR* className, const WCHAR* imagePath);
// Lines the host's Log was given since the last call.
int shimTakeLogLines();
