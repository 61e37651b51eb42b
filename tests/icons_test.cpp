// The program's icon beside the title and the width fitted to the drawn text, through the real DLL:
// the icon drawn at the left of the text, which icon a window gives, hung windows that answer late or
// after the library is gone, the fitted widths and the one measurement per label.
#include <algorithm>
#include <memory>

#include "iat_patch.h"
#include "icon_fixture.h"
#include "other_process.h"
#include "plugin_fixture.h"
#include "real_input.h"

namespace {

int extentCalls = 0;

BOOL WINAPI countExtentW(HDC dc, LPCWSTR text, int length, LPSIZE size)
{
    ++extentCalls;
    return GetTextExtentPoint32W(dc, text, length, size);
}

BOOL WINAPI countExtentA(HDC dc, LPCSTR text, int length, LPSIZE size)
{
    ++extentCalls;
    return GetTextExtentPoint32A(dc, text, length, size);
}

BOOL WINAPI countExtentExW(HDC dc, LPCWSTR text, int length, int room, LPINT fit, LPINT dx, LPSIZE size)
{
    ++extentCalls;
    return GetTextExtentExPointW(dc, text, length, room, fit, dx, size);
}

BOOL WINAPI countExtentExA(HDC dc, LPCSTR text, int length, int room, LPINT fit, LPINT dx, LPSIZE size)
{
    ++extentCalls;
    return GetTextExtentExPointA(dc, text, length, room, fit, dx, size);
}

// The icon as DrawIconEx draws it at the size, over black.
Picture referenceOf(HICON icon, int size)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    Picture picture = pictureOf(dc, size, size);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return picture;
}

// The window's pixels as they stand on the screen.
Picture windowPicture(HWND window)
{
    UpdateWindow(window);
    RECT r = {};
    GetWindowRect(window, &r);
    HDC dc = GetDC(window);
    Picture picture = pictureOf(dc, r.right - r.left, r.bottom - r.top);
    ReleaseDC(window, dc);
    return picture;
}

// Whether the picture holds the reference with its top left corner at (x, y).
testing::AssertionResult holds(const Picture& picture, const Picture& reference, int x, int y)
{
    if (x + reference.width > picture.width || y + reference.height > picture.height) {
        return testing::AssertionFailure() << "the window is " << picture.width << " x " << picture.height;
    }
    int differ = 0;
    for (int j = 0; j < reference.height; ++j) {
        for (int i = 0; i < reference.width; ++i) {
            uint32_t shown = picture.pixels[static_cast<size_t>(y + j) * picture.width + x + i];
            if (shown != reference.pixels[static_cast<size_t>(j) * reference.width + i]) ++differ;
        }
    }
    if (differ == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differ << " pixels differ";
}

}  // namespace

TEST_F(Icons, TheIconIsDrawnAtTheLeftOfTheTextAndTheTextCentredInTheRoomLeft)
{
    writeSettings(std::string(RESIZING) + ICONS_ON);
    ASSERT_EQ(begin(), 0);
    const std::wstring title = L"Quarterly report.txt - Editor";   // 29 cells: 145 pixels
    ProgramWindow program(L"VistrelProgramA", title.c_str(), first_, nullptr);
    tick();
    RECT r = windowRect();
    EXPECT_EQ(r.right - r.left, 145 + ICON_ROOM) << "the icon and its gap widen the window";
    EXPECT_EQ(r.bottom - r.top, ICON + 2 * INSET) << "the icon is taller than the font";

    EXPECT_EQ(paintedIcon(), first_);
    ASSERT_EQ(iconDraws.size(), 1u);
    EXPECT_EQ(iconDraws[0].x, INSET);
    EXPECT_EQ(iconDraws[0].y, INSET);
    EXPECT_EQ(iconDraws[0].width, ICON);
    EXPECT_EQ(iconDraws[0].height, ICON);
    const DrawTextRecord& drawn = drawTextCalls.back();
    EXPECT_TRUE(drawn.wide == title);
    EXPECT_EQ(drawn.format, FITTING_FORMAT);
    EXPECT_EQ(drawn.rect.left, INSET + ICON_ROOM);
    EXPECT_EQ(drawn.rect.right, r.right - r.left - INSET);
    EXPECT_TRUE(holds(windowPicture(window()), referenceOf(first_, ICON), INSET, INSET));
}

// The window's own small icon; else its class's; else a big one drawn small; none gives no gap.
TEST_F(Icons, WhichIconAWindowGives)
{
    writeSettings(std::string(RESIZING) + ICONS_ON);
    ASSERT_EQ(begin(), 0);
    const std::wstring title(30, L'x');   // 150 pixels
    struct Case {
        const char* name;
        HICON classSmall, classBig, ownSmall, ownBig;
        HICON drawn;   // null: none
    };
    const Case cases[] = {
        {"a class icon only", first_, nullptr, nullptr, nullptr, first_},
        {"its own icon, set with WM_SETICON", nullptr, nullptr, second_, nullptr, second_},
        {"its own small icon outranks its class's", first_, nullptr, second_, nullptr, second_},
        {"no icon at all", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramWindow program(L"VistrelProgramB", L"Start", c.classSmall, c.classBig);
        if (c.ownSmall != nullptr) program.setIcon(ICON_SMALL, c.ownSmall);
        if (c.ownBig != nullptr) program.setIcon(ICON_BIG, c.ownBig);
        program.setTitle(title.c_str());
        tick();
        EXPECT_EQ(paintedIcon(), c.drawn);
        EXPECT_EQ(windowWidth(window()), 150 + (c.drawn != nullptr ? ICON_ROOM : 0));
        EXPECT_EQ(drawTextCalls.back().rect.left, INSET + (c.drawn != nullptr ? ICON_ROOM : 0));
        if (c.drawn != nullptr) {
            EXPECT_TRUE(holds(windowPicture(window()), referenceOf(c.drawn, ICON), INSET, INSET));
        }
    }

    // A big icon only, the window's or its class's: the system's small one made from it, or the big
    // one drawn small.
    const struct {
        const char* name;
        bool own;
    } bigOnly[] = {{"the window's own big icon", true}, {"its class's big icon", false}};
    const struct {
        int x, y;
        uint32_t color;
    } quarters[] = {{4, 4, 0xC80000}, {12, 4, 0x00C800}, {4, 12, 0x0000C8}, {12, 12, 0xC8C800}};
    for (const auto& c : bigOnly) {
        SCOPED_TRACE(c.name);
        ProgramWindow program(L"VistrelProgramB", L"Start", nullptr, c.own ? nullptr : big_);
        if (c.own) program.setIcon(ICON_BIG, big_);
        program.setTitle(title.c_str());
        tick();
        ASSERT_NE(paintedIcon(), nullptr);
        EXPECT_EQ(windowWidth(window()), 150 + ICON_ROOM);
        Picture shown = windowPicture(window());
        for (const auto& q : quarters) {
            EXPECT_EQ(shown.pixels[static_cast<size_t>(INSET + q.y) * shown.width + INSET + q.x], q.color)
                << q.x << "," << q.y;
        }
    }
}

TEST_F(Icons, TheIconFollowsTheForegroundAndASentTextShowsNone)
{
    writeSettings(std::string(RESIZING) + ICONS_ON);
    ASSERT_EQ(begin(), 0);
    ProgramWindow editor(L"VistrelProgramC", L"Report - Editor", first_, nullptr);
    ProgramWindow browser(L"VistrelProgramD", L"Report - Editor", second_, nullptr);
    tick();
    EXPECT_EQ(paintedIcon(), second_);
    editor.activate();
    tick();
    EXPECT_EQ(paintedIcon(), first_) << "the same title from another program is its label, with its icon";
    tick();
    EXPECT_EQ(paintPending(), 0) << "an unchanged tick takes nothing";

    host::sendSetLabel("Sent by the host");
    EXPECT_EQ(paintedIcon(), nullptr);
    EXPECT_EQ(drawTextCalls.back().rect.left, INSET);
    EXPECT_EQ(windowWidth(window()), 100);
    tick(3);
    EXPECT_EQ(paintedIcon(), first_) << "the title takes over again, with its icon";

    host::broadcast("@VistrelInternal SaveSettings");
    EXPECT_EQ(paintedIcon(), nullptr) << "the plug-in's own texts show none";
    EXPECT_EQ(labelShownBy(drawTextCalls.back(), window()), "RC Saved!");
}

// Today's look: no icon, the text rectangle the client area less bevel and border, the height
// the font's and widths of 5 pixels a cell, whatever icons the windows have.
TEST_F(Icons, WithIconsOffTheLookIsTodays)
{
    writeSettings(RESIZING);
    ASSERT_EQ(begin(), 0);
    ProgramWindow program(L"VistrelProgramE", std::wstring(30, L'x').c_str(), first_, nullptr);
    program.setIcon(ICON_SMALL, second_);
    tick();
    EXPECT_EQ(paintedIcon(), nullptr);
    EXPECT_TRUE(iconDraws.empty());
    RECT r = windowRect();
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 16);
    const RECT& text = drawTextCalls.back().rect;
    EXPECT_EQ(text.left, INSET);
    EXPECT_EQ(text.top, INSET);
    EXPECT_EQ(text.right, 150 - INSET);
    EXPECT_EQ(text.bottom, 16 - INSET);
}

// The tick reads the title and the class's icon at once and asks for the window's own; it shows
// when the window answers.
TEST_F(Icons, AHungWindowShowsItsTitleAndClassIconAtOnceAndItsOwnIconWhenItAnswers)
{
    writeSettings(std::string(RESIZING) + ICONS_ON);
    ASSERT_EQ(begin(), 0);
    const std::wstring title = L"Hung program — 東京";
    HangingWindow hung(title.c_str(), first_, second_);
    pretendedForeground = hung.handle();
    {
        ImportPatch foreground(module, "USER32.dll", "GetForegroundWindow",
                               reinterpret_cast<void*>(pretendedForegroundWindow));
        ASSERT_TRUE(foreground.active());
        DWORD start = GetTickCount();
        tick();
        EXPECT_LT(GetTickCount() - start, 1000u) << "the tick waited for the hung window";
        EXPECT_TRUE(showsLabel(shownDraw(), window(), title));
        EXPECT_EQ(paintedIcon(), first_) << "the class's icon while the window does not answer";
        EXPECT_TRUE(holds(windowPicture(window()), referenceOf(first_, ICON), INSET, INSET));

        hung.wake();
        EXPECT_TRUE(pumpUntil([&] { return paintedIcon() == second_; }, 5000)) << "its own icon when it answers";
        EXPECT_TRUE(holds(windowPicture(window()), referenceOf(second_, ICON), INSET, INSET));
        tick();
        EXPECT_EQ(paintPending(), 0);
    }
}

// A window of another process that sleeps: the tick does not wait for it, and an answer that comes
// after the plug-in has ended and its library was freed calls into nothing that is gone.
TEST_F(Icons, AnAnswerAfterTheLibraryWasFreedDoesNoHarm)
{
    writeSettings(std::string(RESIZING) + ICONS_ON);
    OtherProcessWindow program("Sleeping program");
    ASSERT_NE(program.handle(), nullptr);
    ASSERT_EQ(begin(), 0);
    tick();
    ASSERT_EQ(shownLabel(), "Sleeping program");

    ASSERT_TRUE(program.setTitle("Sleeping program, retitled"));
    ASSERT_TRUE(program.sleep(3000)) << "the program never went to sleep";
    DWORD start = GetTickCount();
    tick();
    EXPECT_LT(GetTickCount() - start, 1000u) << "the tick waited for the sleeping window";
    EXPECT_EQ(shownLabel(), "Sleeping program, retitled");

    end();
    drawIcon_.reset();
    HMODULE freed = module;
    FreeLibrary(module);
    module = nullptr;
    EXPECT_EQ(GetModuleHandleA(dllPath.c_str()), freed) << "kept loaded for the answer on its way";
    // The program wakes and answers; the answer comes to this thread as it pumps. (Wine swallows a
    // fault inside such a callback, so it is the library kept loaded above that shows the fix there.)
    EXPECT_TRUE(program.wakes(10000));
    for (int i = 0; i < 20; ++i) {
        pumpMessages();
        Sleep(10);
    }
}

// With every answer in, nothing holds the library: it unloads as it always did.
TEST_F(Icons, WithEveryAnswerInTheLibraryUnloads)
{
    writeSettings(std::string(RESIZING) + ICONS_ON);
    ASSERT_EQ(begin(), 0);
    ProgramWindow program(L"VistrelProgramF", L"Answers at once", first_, nullptr);
    tick();
    ASSERT_EQ(paintedIcon(), first_);
    end();
    drawIcon_.reset();
    FreeLibrary(module);
    module = nullptr;
    EXPECT_EQ(GetModuleHandleA(dllPath.c_str()), nullptr);
}

// The width is the text as drawn, its margins and the insets; none is drawn cut.
TEST_F(FitText, EverydayTitlesGetTheWidthOfTheirDrawnText)
{
    const struct {
        const char* name;
        std::wstring title;
    } cases[] = {
        {"an editor", L"README.md - Source code editor"},
        {"a shell", L"Command shell - administrator"},
        {"a browser", L"Inbox (3) - someone@example.com - Web browser"},
        {"a document", L"Quarterly report & forecast - final version.docx - Word processor"},
        {"CJK", L"東京都の天気予報 - ウェザーニュース"},
        {"Hangul", L"안녕하세요 여러분 - 메모장"},
        {"emoji", L"Party 🎉🚀 - Chat 😀"},
        {"Cyrillic and Greek", L"Привет, мир — Καλημέρα"},
        {"short: the least width", L"Notes"},
    };
    for (bool icons : {false, true}) {
        SCOPED_TRACE(icons ? "with the icon" : "without the icon");
        writeSettings(std::string(RESIZING) + FIT_ON + (icons ? ICONS_ON : ""));
        ASSERT_EQ(begin(), 0);
        ProgramWindow program(L"VistrelProgramG", L"Start", first_, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            program.setTitle(c.title.c_str());
            tick();
            int fitted = fittedWidth(c.title) + (icons ? ICON_ROOM : 0);
            EXPECT_EQ(windowWidth(window()), std::max(100, fitted));
            DrawTextRecord shown = shownDraw();
            EXPECT_TRUE(shown.wide == c.title);
            EXPECT_EQ(shown.format, FITTING_FORMAT) << "drawn whole";
            // The next write, here a move, records the width.
            RECT r = windowRect();
            SetWindowPos(window(), nullptr, r.left + 10, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            EXPECT_EQ(settingsValues(settingsText())["vistrel.width:"], std::to_string(windowWidth(window())));
        }
        end();
    }
}

TEST_F(FitText, WithALimitTheCutIsAsBefore)
{
    writeSettings(std::string(RESIZING) + FIT_ON + "vistrel.maxWidth: 150\n");
    ASSERT_EQ(begin(), 0);
    const std::wstring title = L"Quarterly report & forecast - final version.docx - Word processor";
    ProgramWindow program(L"VistrelProgramH", title.c_str(), first_, nullptr);
    tick();
    EXPECT_EQ(windowWidth(window()), 150);
    DrawTextRecord shown = shownDraw();
    EXPECT_EQ(shown.format, CUT_FORMAT);
    EXPECT_TRUE(showsLabel(shown, window(), title));
}

// The width rule and the paint take the one measurement made when the label changed: a repaint
// measures nothing, whether the label fits, is cut, or is fitted to.
TEST_F(FitText, ALabelIsMeasuredOncePerChange)
{
    ImportPatch extentW(module, "GDI32.dll", "GetTextExtentPoint32W", reinterpret_cast<void*>(countExtentW));
    ImportPatch extentA(module, "GDI32.dll", "GetTextExtentPoint32A", reinterpret_cast<void*>(countExtentA));
    ImportPatch extentExW(module, "GDI32.dll", "GetTextExtentExPointW", reinterpret_cast<void*>(countExtentExW));
    ImportPatch extentExA(module, "GDI32.dll", "GetTextExtentExPointA", reinterpret_cast<void*>(countExtentExA));
    const struct {
        const char* name;
        std::string settings;
        std::wstring title;
    } cases[] = {
        {"fit text off", RESIZING, L"Quarterly report.txt - Editor"},
        {"fit text on", std::string(RESIZING) + FIT_ON, L"Quarterly report.txt - Editor"},
        {"cut to the limit", std::string(RESIZING) + "vistrel.maxWidth: 120\n", repeated(L"Quarterly ", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.settings);
        ASSERT_EQ(begin(), 0);
        ProgramWindow program(L"VistrelProgramI", c.title.c_str(), nullptr, nullptr);
        tick();
        UpdateWindow(window());
        extentCalls = 0;
        for (int i = 0; i < 5; ++i) shownDraw();
        EXPECT_EQ(extentCalls, 0) << "five repaints of an unchanged label";
        program.setTitle(L"Another title");
        tick();
        UpdateWindow(window());
        EXPECT_GT(extentCalls, 0) << "a new label is measured";
        EXPECT_LE(extentCalls, 2) << "the label and the dots";
        end();
    }
}

TEST_F(FitText, TheTogglesResizeAtOnceAndSaveTheirKeys)
{
    writeSettings(RESIZING);
    ASSERT_EQ(begin(), 0);
    ProgramWindow program(L"VistrelProgramJ", editorTitle.c_str(), first_, nullptr);
    tick();
    ASSERT_EQ(windowWidth(window()), 150);
    const int fitted = fittedWidth(editorTitle);
    struct Step {
        const char* command;
        const char* key;
        const char* value;
        int width, height;
        HICON icon;
    };
    const Step steps[] = {
        {"ShowIcon", "vistrel.showIcon:", "true", 150 + ICON_ROOM, 20, first_},
        {"FitText", "vistrel.fitText:", "true", fitted + ICON_ROOM, 20, first_},
        {"ShowIcon", "vistrel.showIcon:", "false", fitted, 16, nullptr},
        {"FitText", "vistrel.fitText:", "false", 150, 16, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.command) + " to " + s.value);
        host::clearCalls();
        host::broadcast((std::string("@VistrelInternal ") + s.command).c_str());
        RECT r = windowRect();
        EXPECT_EQ(r.right - r.left, s.width);
        EXPECT_EQ(r.bottom - r.top, s.height);
        EXPECT_EQ(paintedIcon(), s.icon);
        auto writes = host::callsNamed("WriteBool");
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].args.at(1), s.key);
        EXPECT_EQ(writes[0].args.at(2), s.value);
        EXPECT_EQ(settingsValues(settingsText())[s.key], s.value);
    }
    EXPECT_EQ(std::string(info(7)).find("ShowIcon"), std::string::npos) << "not in the command list";
    EXPECT_EQ(std::string(info(7)).find("FitText"), std::string::npos);
}

TEST_F(FitText, ReadSettingsAndAnEditTakenByItselfTurnBothOnAndOff)
{
    const std::string base = "vistrel.position.x: 40\nvistrel.position.y: 50\nvistrel.autoResize: true\n"
                             "vistrel.timerInterval: 1\n";
    writeSettings(base);
    ASSERT_EQ(begin(), 0);
    ProgramWindow program(L"VistrelProgramK", editorTitle.c_str(), first_, nullptr);
    tick();
    ASSERT_EQ(windowWidth(window()), 150);
    const int fitted = fittedWidth(editorTitle);

    writeSettings(base + ICONS_ON + FIT_ON);
    host::broadcast("@VistrelInternal ReadSettings");
    tick(3);
    EXPECT_EQ(windowWidth(window()), fitted + ICON_ROOM) << "Read Settings";
    EXPECT_EQ(windowRect().bottom - windowRect().top, ICON + 2 * INSET);
    EXPECT_EQ(paintedIcon(), first_);

    // Let the folder change of the plug-in's own writes pass, then edit the file as a user would.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 2600) {
        tick();
        pumpMessages();
        Sleep(20);
    }
    writeSettings(base + "vistrel.showIcon: false\nvistrel.fitText: false\n");
    start = GetTickCount();
    while (windowWidth(window()) != 150 && GetTickCount() - start < 6000) {
        tick();
        pumpMessages();
        Sleep(20);
    }
    EXPECT_EQ(windowWidth(window()), 150) << "an edit taken by itself";
    EXPECT_EQ(windowRect().bottom - windowRect().top, 16);
    EXPECT_EQ(paintedIcon(), nullptr);
}

TEST_F(FitText, AMoveToAnotherScaleMeasuresAgain)
{
    writeSettings(std::string(RESIZING) + FIT_ON);
    ASSERT_EQ(begin(), 0);
    ProgramWindow program(L"VistrelProgramL", editorTitle.c_str(), nullptr, nullptr);
    tick();
    ASSERT_EQ(windowWidth(window()), fittedWidth(editorTitle));
    RECT suggested = {200, 150, 425, 174};
    SendMessageA(window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(windowWidth(window()), measured(editorTitle, 18) + 2 * MulDiv(3, 144, 96) + 2 * INSET);
    EXPECT_EQ(shownDraw().format, FITTING_FORMAT);
}


// Rules decide the label, fit text its width and the icon is the window's that gave it: a rewritten
// title is fitted as rewritten, an ignored window keeps the label with its icon, an untitled window a
// rule names shows its own icon, and the same rewritten text from another window brings that window's.
TEST_F(FitText, ARewrittenLabelIsFittedAndShowsTheIconOfItsWindow)
{
    writeSettings(std::string(RESIZING) + FIT_ON + ICONS_ON +
                  "vistrel.ignore: Launcher\n"
                  "vistrel.rewrite: class:VistrelDesk => Desktop\n"
                  "vistrel.rewrite: * - Editor => Editor: $1\n"
                  "vistrel.rewrite: * - Browser => Browser\n");
    ASSERT_EQ(begin(), 0);
    auto expectLabel = [this](const std::wstring& label, HICON icon) {
        EXPECT_EQ(windowWidth(window()), std::max(100, fittedWidth(label) + ICON_ROOM));
        EXPECT_EQ(paintedIcon(), icon);
        const DrawTextRecord& shown = drawTextCalls.back();
        EXPECT_TRUE(shown.wide == label);
        EXPECT_EQ(shown.format, FITTING_FORMAT) << "drawn whole";
        EXPECT_EQ(shown.rect.left, INSET + ICON_ROOM);
    };

    ProgramWindow editor(L"VistrelProgramM", L"Quarterly report & forecast.txt - Editor", first_, nullptr);
    tick();
    expectLabel(L"Editor: Quarterly report & forecast.txt", first_);
    editor.setTitle(L"Notes.txt - Editor");
    tick();
    expectLabel(L"Editor: Notes.txt", first_);

    {
        ProgramWindow launcher(L"VistrelProgramN", L"Launcher", second_, nullptr);
        tick();
        EXPECT_EQ(paintPending(), 0) << "an ignored window changes nothing";
        expectLabel(L"Editor: Notes.txt", first_);
    }

    {
        ProgramWindow desk(L"VistrelDesk", L"", second_, nullptr);
        tick();
        expectLabel(L"Desktop", second_);
    }

    ProgramWindow mail(L"VistrelProgramO", L"Inbox (3) - Browser", first_, nullptr);
    tick();
    expectLabel(L"Browser", first_);
    ProgramWindow news(L"VistrelProgramP", L"Front page - Browser", second_, nullptr);
    tick();
    expectLabel(L"Browser", second_);
    mail.activate();
    tick();
    expectLabel(L"Browser", first_);
    mail.setTitle(L"Inbox (2) - Browser");
    tick();
    EXPECT_EQ(paintPending(), 0) << "a new title that rewrites to the label shown";
}
