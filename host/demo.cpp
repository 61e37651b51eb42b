// The demo's scripted timeline: a sample application, a sent label, each shipped style, a title in
// three scripts, a long Chinese title, a full-screen slide show, two programs with their icons,
// screenshots.
#include "demo.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "host.h"

namespace demo {
namespace {

const wchar_t SAMPLE_CLASS[] = L"DuskwellSample";
const char SAMPLE_TITLE[] = "Quarterly report.txt - Editor";
const char SAMPLE_TEXT[] =
    "Quarterly report\r\n\r\nRevenue grew by 4 % against the last quarter.\r\n"
    "Costs stayed flat; the new office opens in May.\r\n";
const UINT_PTR DEMO_TIMER = 0x5100;
// A title in three scripts, and a style whose font has all of them (Debian's WenQuanYi Micro Hei).
const wchar_t SCRIPTS_TITLE[] = L"Привет Γειά 東京";
const char SCRIPTS_STYLE[] =
    "toolbar: Raised Gradient Vertical Bevel1\n"
    "toolbar.color: #4a5d82\n"
    "toolbar.colorTo: #141a28\n"
    "toolbar.textColor: #e8eef8\n"
    "toolbar.font: WenQuanYi Micro Hei\n"
    "borderColor: #06080d\n"
    "borderWidth: 1\n"
    "bevelWidth: 1\n";
// 39 characters, 36 of them Chinese or fullwidth: 75 cells, 375 pixels, where 5 pixels a character
// (195) would cut off both ends.
const wchar_t WIDE_TITLE[] = L"季度报告：收入比上季度增长百分之四，成本持平，新办公室将于五月开业 - 编辑器";

// The full-screen sample: a slide show covering the screen, in a process of its own.
const char FULL_SCREEN_CLASS[] = "DuskwellFullScreenSample";
const char FULL_SCREEN_TITLE[] = "Quarterly results - Slide show";
const char FULL_SCREEN_OPTION[] = "--full-screen-sample";
const UINT_PTR FULL_SCREEN_END_TIMER = 1;
const UINT FULL_SCREEN_LIFE_MS = 30000;

// Two programs with icons of their own: an editor whose class carries its icon, and a terminal that
// sets its icon on its window.
const wchar_t EDITOR_CLASS[] = L"DuskwellSampleEditor";
const wchar_t TERMINAL_CLASS[] = L"DuskwellSampleTerminal";
const wchar_t EDITOR_TITLE[] = L"Quarterly report.txt - Editor";
const wchar_t TERMINAL_TITLE[] = L"reports@build: ~/quarterly - Terminal";

// Each step returns the milliseconds to wait before the next one.
struct Timeline {
    std::string outDir;
    std::vector<std::function<UINT()>> steps;
    size_t next = 0;
    HWND sample = nullptr;
    HWND scriptsSample = nullptr;
    PROCESS_INFORMATION fullScreen = {};
    HWND editor = nullptr;
    HWND terminal = nullptr;
    HICON icons[2] = {};
    bool ok = true;
};
Timeline timeline;

std::string stylesDirectory()
{
    return host::directory() + "styles\\";
}

// Saves the whole screen as a 24-bit bottom-up BMP file.
bool saveScreenshot(const std::string& path)
{
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    info.bmiHeader.biSizeImage = stride * static_cast<DWORD>(height);

    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP shot = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (memory && shot) {
        HGDIOBJ previous = SelectObject(memory, shot);
        ok = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY | CAPTUREBLT) != 0;
        GdiFlush();
        SelectObject(memory, previous);
    }
    if (ok) {
        BITMAPFILEHEADER header = {};
        header.bfType = 0x4D42;  // "BM"
        header.bfOffBits = sizeof header + sizeof info.bmiHeader;
        header.bfSize = header.bfOffBits + info.bmiHeader.biSizeImage;
        FILE* f = std::fopen(path.c_str(), "wb");
        ok = f && std::fwrite(&header, sizeof header, 1, f) == 1 &&
             std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
             std::fwrite(bits, 1, info.bmiHeader.biSizeImage, f) == info.bmiHeader.biSizeImage;
        if (f && std::fclose(f) != 0) ok = false;
    }
    if (shot) DeleteObject(shot);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

UINT screenshot(const std::string& name)
{
    std::string path = timeline.outDir + "\\" + name + ".bmp";
    if (!saveScreenshot(path)) {
        std::fprintf(stderr, "demo: could not save %s\n", path.c_str());
        timeline.ok = false;
    }
    return 100;
}

// A plain application window of a Unicode class, so that any title shows whole, brought to the
// front; null (and the demo marked failed) when it cannot be made. The class may carry an icon.
HWND openSampleWindow(const std::wstring& title, int x, int y, int width, int height,
                      const wchar_t* className = SAMPLE_CLASS, HICON classIcon = nullptr)
{
    HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSW sampleClass = {};
    sampleClass.lpfnWndProc = DefWindowProcW;
    sampleClass.hInstance = module;
    sampleClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    sampleClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    sampleClass.hIcon = classIcon;
    sampleClass.lpszClassName = className;
    // The second sample finds the class registered by the first.
    RegisterClassW(&sampleClass);
    HWND window = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width,
                                  height, nullptr, nullptr, module, nullptr);
    if (!window) {
        std::fprintf(stderr, "demo: could not create a sample window (error %lu)\n", GetLastError());
        timeline.ok = false;
        return nullptr;
    }
    SetForegroundWindow(window);
    return window;
}

UINT showSample()
{
    // The title is plain ASCII, so each character widens as it is.
    timeline.sample = openSampleWindow(std::wstring(SAMPLE_TITLE, SAMPLE_TITLE + strlen(SAMPLE_TITLE)), 260, 150,
                                       640, 420);
    if (!timeline.sample) return 100;
    RECT client;
    GetClientRect(timeline.sample, &client);
    CreateWindowExA(0, "EDIT", SAMPLE_TEXT, WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, client.right, client.bottom,
                    timeline.sample, nullptr, GetModuleHandleA(nullptr), nullptr);
    return 1200;  // the plug-in polls the title every 250 ms
}

// Brings a Unicode window titled in three scripts to the front, under a style with a font for them.
UINT showScriptsSample()
{
    std::string stylePath = timeline.outDir + "\\scripts.style";
    FILE* f = std::fopen(stylePath.c_str(), "wb");
    bool written = f && std::fputs(SCRIPTS_STYLE, f) >= 0;
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "demo: could not write %s\n", stylePath.c_str());
        timeline.ok = false;
        return 100;
    }
    host::changeStyle(stylePath);

    timeline.scriptsSample = openSampleWindow(SCRIPTS_TITLE, 300, 190, 560, 320);
    if (!timeline.scriptsSample) return 100;
    return 2000;  // the last sent label's pause runs out, then the poll takes the new title
}

// Gives the window of three scripts a long Chinese title, under the same style.
UINT retitleScriptsSample()
{
    if (!timeline.scriptsSample || !SetWindowTextW(timeline.scriptsSample, WIDE_TITLE)) {
        std::fprintf(stderr, "demo: could not retitle the sample window\n");
        timeline.ok = false;
    }
    return 1000;  // the plug-in polls the title every 250 ms
}

// A program's icon of size pixels, drawn: a page with lines of text, or a terminal with a prompt.
HICON drawProgramIcon(int size, bool terminal)
{
    HDC screen = GetDC(nullptr);
    HBITMAP image = CreateCompatibleBitmap(screen, size, size);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(dc, image);
    RECT all = {0, 0, size, size};
    int unit = size / 16;
    HBRUSH back = CreateSolidBrush(terminal ? RGB(0x20, 0x24, 0x2c) : RGB(0x2f, 0x6f, 0xd0));
    FillRect(dc, &all, back);
    DeleteObject(back);
    HBRUSH ink = CreateSolidBrush(terminal ? RGB(0x50, 0xe0, 0x70) : RGB(0xff, 0xff, 0xff));
    if (terminal) {
        // ">_"
        for (int i = 0; i < 3; ++i) {
            RECT up = {(3 + i) * unit, (4 + i) * unit, (5 + i) * unit, (5 + i) * unit};
            RECT down = {(3 + i) * unit, (10 - i) * unit, (5 + i) * unit, (11 - i) * unit};
            FillRect(dc, &up, ink);
            FillRect(dc, &down, ink);
        }
        RECT underscore = {8 * unit, 11 * unit, 13 * unit, 12 * unit};
        FillRect(dc, &underscore, ink);
    } else {
        for (int line = 0; line < 4; ++line) {
            RECT text = {3 * unit, (3 + 3 * line) * unit, (line == 3 ? 9 : 13) * unit, (4 + 3 * line) * unit};
            FillRect(dc, &text, ink);
        }
    }
    DeleteObject(ink);
    SelectObject(dc, mask);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);
    SelectObject(dc, previous);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ICONINFO info = {TRUE, 0, 0, mask, image};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(image);
    DeleteObject(mask);
    return icon;
}

// The earlier samples go; an editor and a terminal come, the editor in front, and the label shows
// each one's icon.
UINT showPrograms()
{
    if (timeline.sample) DestroyWindow(timeline.sample);
    timeline.sample = nullptr;
    if (timeline.scriptsSample) DestroyWindow(timeline.scriptsSample);
    timeline.scriptsSample = nullptr;
    host::changeStyle(stylesDirectory() + "dusk.style");
    timeline.icons[0] = drawProgramIcon(32, false);
    timeline.icons[1] = drawProgramIcon(16, true);
    // Side by side, so that both title bars show with their icons.
    timeline.terminal = openSampleWindow(TERMINAL_TITLE, 416, 64, 380, 160, TERMINAL_CLASS);
    if (timeline.terminal) {
        SendMessageW(timeline.terminal, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(timeline.icons[1]));
    }
    timeline.editor = openSampleWindow(EDITOR_TITLE, 24, 64, 380, 160, EDITOR_CLASS, timeline.icons[0]);
    host::broadcast("@VistrelInternal ShowIcon");
    return 1200;
}

UINT bringToFront(HWND window)
{
    if (window) SetForegroundWindow(window);
    return 1200;  // the plug-in polls the title every 250 ms
}

// Starts the full-screen sample, which takes the foreground; Wine raises no foreground event, so
// the plug-in's tick finds it within a second.
UINT showFullScreenSample()
{
    char exe[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string command = std::string("\"") + std::string(exe, length) + "\" " + FULL_SCREEN_OPTION + " \"" +
                          FULL_SCREEN_TITLE + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (length == 0 || length >= MAX_PATH ||
        !CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &timeline.fullScreen)) {
        std::fprintf(stderr, "demo: could not start the full-screen sample (error %lu)\n", GetLastError());
        timeline.ok = false;
        return 100;
    }
    return 2500;
}

// Closes the full-screen sample, bounded, and forgets it.
void endFullScreenSample()
{
    if (!timeline.fullScreen.hProcess) return;
    HWND window = FindWindowA(FULL_SCREEN_CLASS, nullptr);
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(timeline.fullScreen.hProcess, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(timeline.fullScreen.hProcess, 1);
    }
    CloseHandle(timeline.fullScreen.hThread);
    CloseHandle(timeline.fullScreen.hProcess);
    timeline.fullScreen = PROCESS_INFORMATION();
}

LRESULT paintSlide(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    HBRUSH background = CreateSolidBrush(RGB(0x14, 0x22, 0x3c));
    FillRect(dc, &area, background);
    DeleteObject(background);
    HFONT font = CreateFontA(72, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
    HGDIOBJ previousFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xf2, 0xf4, 0xf8));
    DrawTextA(dc, "Quarterly results", -1, &area, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SelectObject(dc, previousFont);
    DeleteObject(font);
    EndPaint(window, &paint);
    return 0;
}

LRESULT endSlideShow(HWND window)
{
    DestroyWindow(window);
    return 0;
}

LRESULT onSlideShowDestroyed()
{
    PostQuitMessage(0);
    return 0;
}

LRESULT CALLBACK fullScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:   return paintSlide(window);
    case WM_TIMER:   return endSlideShow(window);
    case WM_DESTROY: return onSlideShowDestroyed();
    default:         return DefWindowProcA(window, message, wParam, lParam);
    }
}

void CALLBACK onDemoTimer(HWND window, UINT, UINT_PTR id, DWORD)
{
    KillTimer(window, id);
    if (timeline.next >= timeline.steps.size()) {
        PostQuitMessage(0);
        return;
    }
    UINT wait = timeline.steps[timeline.next++]();
    SetTimer(window, DEMO_TIMER, wait, onDemoTimer);
}

}  // namespace

int runFullScreenSample(const char* title)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = fullScreenProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = FULL_SCREEN_CLASS;
    if (!RegisterClassA(&windowClass)) return 1;
    HWND window = CreateWindowExA(0, FULL_SCREEN_CLASS, title, WS_POPUP | WS_VISIBLE, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (!window) return 1;
    SetForegroundWindow(window);
    // A sample whose demo has gone ends by itself.
    SetTimer(window, FULL_SCREEN_END_TIMER, FULL_SCREEN_LIFE_MS, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

bool isFullScreenSample(int argc, char** argv)
{
    return argc == 3 && std::strcmp(argv[1], FULL_SCREEN_OPTION) == 0;
}

std::vector<std::string> shippedStyles()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((stylesDirectory() + "*.style").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        names.push_back(name.substr(0, name.size() - 6));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

bool writeWindowRect(const std::string& path)
{
    HWND window = FindWindowA("Vistrel", nullptr);
    RECT r;
    if (!window || !GetWindowRect(window, &r)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fprintf(f, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top) > 0;
    return std::fclose(f) == 0 && ok;
}

bool start(const std::string& outDir)
{
    timeline.outDir = outDir;
    auto& steps = timeline.steps;
    steps.push_back(showSample);
    steps.push_back([] {
        screenshot("title");
        if (!writeWindowRect(timeline.outDir + "\\window.txt")) {
            std::fprintf(stderr, "demo: no plug-in window of class Vistrel\n");
            timeline.ok = false;
        }
        host::sendSetLabel("Hello from the host");
        return 500u;
    });
    steps.push_back([] { return screenshot("label"); });
    for (const std::string& name : shippedStyles()) {
        steps.push_back([name] {
            host::changeStyle(stylesDirectory() + name + ".style");
            // A new label makes the plug-in take the new style's size.
            host::sendSetLabel(SAMPLE_TITLE);
            return 600u;
        });
        steps.push_back([name] { return screenshot("style-" + name); });
    }
    steps.push_back(showScriptsSample);
    steps.push_back([] { return screenshot("scripts"); });
    steps.push_back(retitleScriptsSample);
    steps.push_back([] { return screenshot("wide"); });
    steps.push_back(showFullScreenSample);
    steps.push_back([] {
        // Under Wine a window shown again comes on top of all others: a plug-in window that did not
        // step back would show over the slide show now.
        host::broadcast("@DKHidePlugins");
        host::broadcast("@DKShowPlugins");
        return 800u;
    });
    steps.push_back([] { return screenshot("fullscreen"); });
    steps.push_back([] {
        endFullScreenSample();
        return 1500u;  // the plug-in's window comes back at the tick's next look
    });
    steps.push_back([] { return screenshot("fullscreen-left"); });
    steps.push_back(showPrograms);
    steps.push_back([] { return screenshot("icons-editor"); });
    steps.push_back([] { return bringToFront(timeline.terminal); });
    steps.push_back([] { return screenshot("icons-terminal"); });
    steps.push_back([] {
        host::broadcast("@VistrelInternal FitText");
        return 600u;
    });
    steps.push_back([] { return screenshot("icons-terminal-fit"); });
    steps.push_back([] { return bringToFront(timeline.editor); });
    steps.push_back([] { return screenshot("icons-editor-fit"); });
    return SetTimer(host::mainWindow(), DEMO_TIMER, 10, onDemoTimer) != 0;
}

bool startMonitors(const std::string& outDir)
{
    timeline.outDir = outDir;
    auto& steps = timeline.steps;
    steps.push_back([] {
        int half = GetSystemMetrics(SM_CXSCREEN) / 2;
        timeline.editor = openSampleWindow(EDITOR_TITLE, 40, 64, half - 80, 200, EDITOR_CLASS);
        return 1200u;  // the plug-ins poll the title every 250 ms
    });
    steps.push_back([] {
        int half = GetSystemMetrics(SM_CXSCREEN) / 2;
        timeline.terminal = openSampleWindow(TERMINAL_TITLE, half + 40, 64, half - 80, 200, TERMINAL_CLASS);
        return 1200u;
    });
    steps.push_back([] { return screenshot("monitors"); });
    return SetTimer(host::mainWindow(), DEMO_TIMER, 10, onDemoTimer) != 0;
}

bool finish()
{
    endFullScreenSample();
    if (timeline.sample) DestroyWindow(timeline.sample);
    timeline.sample = nullptr;
    if (timeline.scriptsSample) DestroyWindow(timeline.scriptsSample);
    timeline.scriptsSample = nullptr;
    UnregisterClassW(SAMPLE_CLASS, GetModuleHandleA(nullptr));
    for (HWND* program : {&timeline.editor, &timeline.terminal}) {
        if (*program) DestroyWindow(*program);
        *program = nullptr;
    }
    UnregisterClassW(EDITOR_CLASS, GetModuleHandleA(nullptr));
    UnregisterClassW(TERMINAL_CLASS, GetModuleHandleA(nullptr));
    for (HICON& icon : timeline.icons) {
        if (icon) DestroyIcon(icon);
        icon = nullptr;
    }
    return timeline.ok;
}

}  // namespace demo
