// The icon tests' shared fixture: the label's measure and the pretended foreground.
#include "icon_fixture.h"

// Measures in a screen-compatible memory DC, so no window is needed; on any failed call the width
// stays 0.
int measured(const std::wstring& text, int fontHeight, const char* face)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The old font goes back first, because a font still selected into a DC cannot be deleted.
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

HWND pretendedForeground = nullptr;

// Has GetForegroundWindow's signature and WINAPI convention, so its address can fill that import
// slot.
HWND WINAPI pretendedForegroundWindow()
{
    return pretendedForeground;
}
