// The icon tests' shared fixture: the recorded icon draws, the label's measure and the pretended
// foreground.
#include "icon_fixture.h"

std::vector<IconDraw> iconDraws;

BOOL WINAPI recordDrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH brush,
                             UINT flags)
{
    iconDraws.push_back({icon, x, y, width, height});
    return DrawIconEx(dc, x, y, icon, width, height, step, brush, flags);
}

int measured(const std::wstring& text, int fontHeight, const char* face)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

HWND pretendedForeground = nullptr;

HWND WINAPI pretendedForegroundWindow()
{
    return pretendedForeground;
}
