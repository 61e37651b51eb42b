// Where two of the plug-in's concerns meet, through the real DLL: the window's natural height whatever
// auto-resize says, sizes compared with the window's own, the icon kept while its window is asked
// again, an edit taken before a write brought to the window whole, window names kept per owner, and
// late icon answers that must not land.
#include <algorithm>
#include <atomic>
#include <memory>

#include "icon_fixture.h"
#include "real_input.h"

namespace {

const char* const FIXED_SIZE = "vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: false\n";

// The DPI the plug-in's look-up of GetDpiForWindow reports, once a test has answered it.
UINT answeredDpi = 96;

UINT WINAPI answerDpi(HWND)
{
    return answeredDpi;
}

// The test style with other values in front: the first line of a key counts.
std::string styleWith(const std::string& lines)
{
    return lines + DEFAULT_TEST_STYLE;
}

int height(const RECT& r)
{
    return r.bottom - r.top;
}

// A file's bytes and the time it was last written.
struct FileState {
    std::string bytes;
    FILETIME written = {};
};

FileState stateOf(const std::string& path)
{
    FileState state;
    state.bytes = readFile(path);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) state.written = data.ftLastWriteTime;
    return state;
}

bool sameTime(const FILETIME& a, const FILETIME& b)
{
    return CompareFileTime(&a, &b) == 0;
}

// Another program's window behind a handle the plug-in has seen: what the system answers for it
// once reusedHandle names it.
HWND reusedHandle = nullptr;
bool reusedInThisProcess = false;
const DWORD OTHER_PROCESS_ID = 0x7FFFFFF0;
const DWORD OTHER_THREAD_ID = 0x7FFFFFF4;
HANDLE otherProcess = nullptr;

DWORD WINAPI reportedOwner(HWND window, LPDWORD process)
{
    if (window == nullptr || window != reusedHandle) return GetWindowThreadProcessId(window, process);
    if (process != nullptr) *process = reusedInThisProcess ? GetCurrentProcessId() : OTHER_PROCESS_ID;
    return OTHER_THREAD_ID;
}

int WINAPI reportedClassW(HWND window, LPWSTR name, int size)
{
    if (window == nullptr || window != reusedHandle) return GetClassNameW(window, name, size);
    const wchar_t other[] = L"OtherProgramWindow";
    int length = static_cast<int>(std::min<size_t>(wcslen(other), static_cast<size_t>(size - 1)));
    wmemcpy(name, other, length);
    name[length] = L'\0';
    return length;
}

int WINAPI reportedClassA(HWND window, LPSTR name, int size)
{
    if (window == nullptr || window != reusedHandle) return GetClassNameA(window, name, size);
    const char other[] = "OtherProgramWindow";
    int length = static_cast<int>(std::min<size_t>(strlen(other), static_cast<size_t>(size - 1)));
    memcpy(name, other, length);
    name[length] = '\0';
    return length;
}

// The other process opens as this one, under a handle the image name answers for.
HANDLE WINAPI openReportedProcess(DWORD access, BOOL inherit, DWORD id)
{
    if (id != OTHER_PROCESS_ID) return OpenProcess(access, inherit, id);
    otherProcess = OpenProcess(access, inherit, GetCurrentProcessId());
    return otherProcess;
}

BOOL WINAPI reportedImageName(HANDLE process, DWORD flags, LPWSTR path, PDWORD size)
{
    if (process == nullptr || process != otherProcess) return QueryFullProcessImageNameW(process, flags, path, size);
    const wchar_t other[] = L"C:\\Programs\\Other.exe";
    DWORD length = static_cast<DWORD>(wcslen(other));
    if (*size <= length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    wmemcpy(path, other, length + 1);
    *size = length;
    return TRUE;
}

// A window whose first WM_GETICON from another thread is answered only after the next one, which its
// thread takes meanwhile: the earlier request's answer comes back after the later one's. (The system
// asks its own windows for their icons too, from their own thread.)
struct CrossedAnswers {
    HICON earlier = nullptr, later = nullptr;
    std::atomic<int> asked{0};
    std::atomic<bool> laterAnswered{false};
};
CrossedAnswers crossed;

LRESULT CALLBACK answerCrossed(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_GETICON || !InSendMessage()) return DefWindowProcW(window, message, wParam, lParam);
    if (++crossed.asked > 1) {
        crossed.laterAnswered = true;
        return reinterpret_cast<LRESULT>(crossed.later);
    }
    DWORD start = GetTickCount();
    MSG msg;
    while (!crossed.laterAnswered && GetTickCount() - start < 10000) {
        // Takes the messages sent to this thread meanwhile, the later request among them.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        Sleep(5);
    }
    return reinterpret_cast<LRESULT>(crossed.earlier);
}

}  // namespace

class Concerns : public FitText {
protected:
    void TearDown() override
    {
        if (running) end();
        lookup_.reset();
        answeredDpi = 96;
        FitText::TearDown();
    }

    // Answers the plug-in's look-up of GetDpiForWindow with answeredDpi; before it starts, as it looks up once.
    void answerDpiLookUp()
    {
        lookup_.reset(new LookupPatch(module, {{"GetDpiForWindow", reinterpret_cast<void*>(answerDpi)}}));
        ASSERT_TRUE(lookup_->active());
    }

    // The first paint's text rectangle: the window's client area less the insets.
    testing::AssertionResult firstPaintIsAsHighAs(int windowHeight, int inset)
    {
        if (drawTextCalls.empty()) return testing::AssertionFailure() << "no paint";
        const RECT& text = drawTextCalls.front().rect;
        if (text.top == inset && text.bottom == windowHeight - inset) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the first paint's text runs from " << text.top << " to " << text.bottom;
    }

    // The slit's height as laid out for the plug-in's window alone.
    int slitHeight()
    {
        RECT r = {};
        GetWindowRect(host::slitWindow(), &r);
        return height(r);
    }

    // The host switches to a style of this content and tells the plug-in.
    void changeStyle(const std::string& content)
    {
        std::string path = hostDir + "changed.style";
        writeFile(path, content);
        host::changeStyle(path);
    }

    std::unique_ptr<LookupPatch> lookup_;
};

// Auto-resize decides the width only: without it the window has the height of its font, or of the
// small icon where that is taller, and of its insets, from the first paint on.
TEST_F(Concerns, WithoutAutoResizeTheWindowHasItsNaturalHeightFromTheFirstPaint)
{
    answerDpiLookUp();
    const struct {
        const char* name;
        const char* settings;   // null: none, the plug-in creates them
        std::string style;
        UINT dpi;
        int width, height, inset;
    } cases[] = {
        {"a first start, with the settings file the plug-in creates", nullptr, DEFAULT_TEST_STYLE, 96, 100, 16, 2},
        {"the small icon taller than the font", "vistrel.autoResize: false\nvistrel.showIcon: true\n",
         DEFAULT_TEST_STYLE, 96, 100, ICON + 2 * INSET, 2},
        {"a style of bevel 2 and border 3", "vistrel.autoResize: false\n",
         styleWith("bevelWidth: 2\nborderWidth: 3\n"), 96, 100, 22, 5},
        {"a window at 144 DPI", "vistrel.autoResize: false\n", DEFAULT_TEST_STYLE, 144, 150, 22, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.settings != nullptr) writeSettings(c.settings);
        else DeleteFileA(settingsPath().c_str());
        useStyle(c.style);
        answeredDpi = c.dpi;
        drawTextCalls.clear();
        ASSERT_EQ(begin(), 0);
        ASSERT_EQ(settingsValues(settingsText())["vistrel.autoResize:"], "false");
        RECT r = windowRect();
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(height(r), c.height);
        EXPECT_TRUE(firstPaintIsAsHighAs(c.height, c.inset));

        ForegroundWindow app(std::string(60, 'x').c_str());
        tick();
        EXPECT_EQ(shownLabel(), std::string(60, 'x'));
        r = windowRect();
        EXPECT_EQ(r.right - r.left, c.width) << "the width stays";
        EXPECT_EQ(height(r), c.height);
        end();
    }
}

// A style of other insets, or another DPI, brings its natural height; in the slit the slit is told.
TEST_F(Concerns, WithoutAutoResizeAStyleChangeOrAnotherDpiBringsTheNewNaturalHeight)
{
    writeSettings(FIXED_SIZE);
    ASSERT_EQ(begin(), 0);
    RECT r = windowRect();
    ASSERT_EQ(r.right - r.left, 100);

    changeStyle(styleWith("bevelWidth: 2\nborderWidth: 2\n"));
    r = windowRect();
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(height(r), 12 + 2 * 4) << "after the style change";

    RECT suggested = {220, 160, 370, 175};
    SendMessageA(window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    r = windowRect();
    EXPECT_EQ(r.left, 220);
    EXPECT_EQ(r.top, 160);
    EXPECT_EQ(r.right - r.left, 150) << "the suggested width";
    EXPECT_EQ(height(r), 18 + 2 * 4) << "at 144 DPI";
    end();

    useStyle(DEFAULT_TEST_STYLE);
    writeSettings("vistrel.inSlit: true\nvistrel.autoResize: false\n");
    ASSERT_EQ(beginSlit(host::slitWindow()), 0);
    ASSERT_EQ(host::slitWindows().size(), 1u);
    r = windowRect();
    EXPECT_EQ(height(r), 16) << "in the slit";
    EXPECT_EQ(slitHeight(), height(r) + 2 * host::SLIT_PADDING) << "the slit lays out the window as high as it is";

    host::clearCalls();
    changeStyle(styleWith("bevelWidth: 2\nborderWidth: 2\n"));
    r = windowRect();
    EXPECT_EQ(height(r), 20) << "in the slit, after the style change";
    EXPECT_GE(host::callsNamed("HM_SLITUPDATE").size(), 1u);
    EXPECT_EQ(slitHeight(), height(r) + 2 * host::SLIT_PADDING);
}

// 20 characters at 5 pixels a cell ask for the least width, which the window was created with.
TEST_F(Concerns, AFirstLabelAtTheLeastWidthGetsTheNaturalHeight)
{
    const std::string twenty = "Twenty characters ok";
    ASSERT_EQ(twenty.size(), 20u);
    for (bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "a sent text" : "a title");
        writeSettings(RESIZING);
        ASSERT_EQ(begin(), 0);
        std::unique_ptr<ForegroundWindow> app;
        if (sent) {
            host::sendSetLabel(twenty.c_str());
        } else {
            app.reset(new ForegroundWindow(twenty.c_str()));
            tick();
        }
        EXPECT_EQ(shownLabel(), twenty);
        RECT r = windowRect();
        EXPECT_EQ(r.right - r.left, 100);
        EXPECT_EQ(height(r), 16);
        end();
    }
}

// The face is the style's; with fit text the label is measured in it again, and the window fits it.
TEST_F(Concerns, WithFitTextAStyleChangeToAWiderFaceShowsTheLabelWholeWithoutATitleChange)
{
    const char* const wide = "DejaVu Sans Mono";
    ASSERT_GT(measured(editorTitle, 12, wide), measured(editorTitle)) << wide << " is not installed, or no wider";
    writeSettings(std::string(RESIZING) + FIT_ON);
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app(editorTitle.c_str());
    tick();
    ASSERT_EQ(windowWidth(window()), fittedWidth(editorTitle));

    changeStyle(styleWith(std::string("toolbar.font: ") + wide + "\n"));
    tick();
    EXPECT_EQ(windowWidth(window()), measured(editorTitle, 12, wide) + 2 * 3 + 2 * INSET);
    DrawTextRecord shown = shownDraw();
    EXPECT_TRUE(shown.wide == editorTitle) << shown.text;
    EXPECT_EQ(shown.format, FITTING_FORMAT) << "drawn whole";
}

// An edit taken before a write may say the width a label is about to ask for: the window is
// compared, not the number read.
TEST_F(Concerns, AfterAnEditTakenBeforeAWriteALabelOfTheWidthItSaysIsApplied)
{
    writeSettings(RESIZING);
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app(std::string(30, 'x').c_str());
    tick();
    ASSERT_EQ(windowWidth(window()), 150);
    // A move writes the width the title gave.
    SetWindowPos(window(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    std::string edited = settingsText();
    size_t at = edited.find("vistrel.width: 150");
    ASSERT_NE(at, std::string::npos) << edited;
    edited.replace(at, 18, "vistrel.width: 200");
    writeSettings(edited);
    host::broadcast("@VistrelInternal SnapWindowToEdge");
    ASSERT_EQ(settingsValues(settingsText())["vistrel.snapWindow:"], "false");

    app.setTitle(std::string(40, 'x').c_str());
    tick();
    EXPECT_EQ(shownLabel(), std::string(40, 'x'));
    EXPECT_EQ(windowWidth(window()), 200);
    EXPECT_EQ(settingsValues(settingsText())["vistrel.width:"], "200");
}

// A program that sets its icon only with WM_SETICON retitles itself and then hangs: while its answer
// is owed the icon it gave stays, the width with it, and nothing is written.
TEST_F(Concerns, AHungWindowAskedAgainAfterATitleChangeKeepsItsIconWidthAndFile)
{
    writeSettings(std::string(RESIZING) + ICONS_ON);
    ASSERT_EQ(begin(), 0);
    const std::wstring title = L"Inbox (3) - Mail of a browser.";      // 30 cells: 150 pixels
    const std::wstring retitled = L"Inbox (4) - Mail of a browser.";
    HangingWindow program(title.c_str(), nullptr, first_);
    program.wake();   // it answers until it retitles itself
    pretendedForeground = program.handle();
    ImportPatch foreground(module, "USER32.dll", "GetForegroundWindow",
                           reinterpret_cast<void*>(pretendedForegroundWindow));
    ASSERT_TRUE(foreground.active());

    tick();
    ASSERT_TRUE(pumpUntil([&] { return paintedIcon() == first_; })) << "the icon it set";
    ASSERT_EQ(windowWidth(window()), 150 + ICON_ROOM);
    tick();
    ASSERT_EQ(paintPending(), 0);
    const FileState before = stateOf(settingsPath());

    ASSERT_TRUE(program.hang(retitled.c_str()));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1) + " while the answer is owed");
        tick();
        pumpMessages();
        DrawTextRecord shown = shownDraw();
        EXPECT_TRUE(shown.wide == retitled) << shown.text;
        EXPECT_EQ(paintedIcon(), first_);
        EXPECT_EQ(windowWidth(window()), 150 + ICON_ROOM);
        FileState now = stateOf(settingsPath());
        EXPECT_EQ(now.bytes, before.bytes);
        EXPECT_TRUE(sameTime(now.written, before.written)) << "the file was written";
    }

    program.wake();
    ASSERT_TRUE(program.answers());
    pumpMessages();
    EXPECT_EQ(paintedIcon(), first_);
    EXPECT_EQ(windowWidth(window()), 150 + ICON_ROOM);
    end();
}

// The edit is taken by the toggle, not by the once-a-second look; the title stays the same.
TEST_F(Concerns, AToggleRightAfterAnEditThatTurnsOnTheIconAndFitTextShowsBoth)
{
    writeSettings(RESIZING);
    ASSERT_EQ(begin(), 0);
    ProgramWindow program(L"VistrelConcernsEditor", editorTitle.c_str(), first_, nullptr);
    tick();
    ASSERT_EQ(windowWidth(window()), 150);
    ASSERT_EQ(paintedIcon(), nullptr);

    writeSettings(std::string(RESIZING) + ICONS_ON + FIT_ON);
    host::broadcast("@VistrelInternal SnapWindowToEdge");
    auto saved = settingsValues(settingsText());
    ASSERT_EQ(saved["vistrel.snapWindow:"], "false");
    ASSERT_EQ(saved["vistrel.showIcon:"], "true") << "the edit was taken";

    tick(3);
    RECT r = windowRect();
    EXPECT_EQ(r.right - r.left, fittedWidth(editorTitle) + ICON_ROOM);
    EXPECT_EQ(height(r), ICON + 2 * INSET);
    EXPECT_EQ(paintedIcon(), first_);
    const DrawTextRecord& shown = drawTextCalls.back();
    EXPECT_TRUE(shown.wide == editorTitle) << shown.text;
    EXPECT_EQ(shown.format, FITTING_FORMAT);
}

// A handle the system gives a new window of another owner brings none of the names the rules
// looked up for the window that had it.
TEST_F(Concerns, ANameKeptForAHandleIsNotUsedForAWindowOfAnotherOwner)
{
    ImportPatch owner(module, "USER32.dll", "GetWindowThreadProcessId", reinterpret_cast<void*>(reportedOwner));
    ImportPatch classW(module, "USER32.dll", "GetClassNameW", reinterpret_cast<void*>(reportedClassW));
    ImportPatch classA(module, "USER32.dll", "GetClassNameA", reinterpret_cast<void*>(reportedClassA));
    LookupPatch lookups(module, {{"OpenProcess", reinterpret_cast<void*>(openReportedProcess)},
                                 {"QueryFullProcessImageNameW", reinterpret_cast<void*>(reportedImageName)}});
    ASSERT_TRUE(owner.active() && classW.active() && classA.active() && lookups.active());
    const struct {
        const char* name;
        const char* rule;
        bool thisProcess;   // the new owner is another thread of this process
    } cases[] = {
        {"by class, another process", "vistrel.rewrite: class:VistrelTestAppW => Named\n", false},
        {"by class, another thread", "vistrel.rewrite: class:VistrelTestAppW => Named\n", true},
        {"by program, another process", "vistrel.rewrite: program:Duskwell.exe => Named\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reusedHandle = nullptr;
        reusedInThisProcess = c.thisProcess;
        writeSettings(std::string("vistrel.timerInterval: 1\n") + c.rule);
        ASSERT_EQ(begin(), 0);
        ForegroundWindow app(L"First owner");
        tick();
        ASSERT_EQ(shownLabel(), "Named");

        reusedHandle = app.handle();
        app.setTitle(L"Second owner");
        tick();
        EXPECT_EQ(shownLabel(), "Second owner");
        reusedHandle = nullptr;
        end();
    }
}

// Only the answer to the last request, from the window it was asked of, is shown.
TEST_F(Concerns, ALateIconAnswerForAnEarlierWindowOrRequestChangesNothing)
{
    writeSettings(std::string(RESIZING) + ICONS_ON);
    ASSERT_EQ(begin(), 0);
    ImportPatch foreground(module, "USER32.dll", "GetForegroundWindow",
                           reinterpret_cast<void*>(pretendedForegroundWindow));
    ASSERT_TRUE(foreground.active());

    for (HICON nextIcon : {first_, static_cast<HICON>(nullptr)}) {
        SCOPED_TRACE(nextIcon != nullptr ? "the next window has an icon" : "the next window has none");
        HangingWindow hung(L"Hung program", nullptr, second_);
        pretendedForeground = hung.handle();
        tick();
        ASSERT_EQ(shownLabel(), "Hung program");
        ProgramWindow next(L"VistrelConcernsNext", L"Next program", nextIcon, nullptr);
        pretendedForeground = next.handle();
        tick();
        ASSERT_EQ(shownLabel(), "Next program");
        ASSERT_EQ(paintedIcon(), nextIcon);

        hung.wake();
        ASSERT_TRUE(hung.answers());
        pumpMessages();
        EXPECT_EQ(paintedIcon(), nextIcon) << "the hung window's late answer";
        EXPECT_EQ(shownLabel(), "Next program");
    }

    crossed.earlier = first_;
    crossed.later = second_;
    // The same window asked twice, the earlier answer coming back last.
    HangingWindow program(L"Report - Editor", nullptr, nullptr, answerCrossed);
    program.wake();
    pretendedForeground = program.handle();
    tick();
    ASSERT_TRUE(pumpUntil([] { return crossed.asked == 1; })) << "the first request";
    SetWindowTextW(program.handle(), L"Report (changed) - Editor");
    tick();
    ASSERT_TRUE(pumpUntil([] { return crossed.laterAnswered.load(); })) << "the second request";
    ASSERT_TRUE(program.answers());
    pumpMessages();
    EXPECT_EQ(shownLabel(), "Report (changed) - Editor");
    EXPECT_EQ(paintedIcon(), second_) << "the later request's answer";
    pretendedForeground = nullptr;
}
