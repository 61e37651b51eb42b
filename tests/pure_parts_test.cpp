// The plug-in's pure parts called directly, as the plug-in calls them: the in-place update of the
// settings file's lines and the title rules, each with a table.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "settings_update.h"
#include "title_rules.h"

namespace {

// The UTF-8 byte-order mark; the cases check that it is kept in the output but is never read as
// part of the first key.
const char BOM[] = "\xEF\xBB\xBF";

// The file's text after updating vistrel.position.x: to 5 and vistrel.inSlit: to false.
std::string updated(const std::string& text, bool* fits = nullptr)
{
    // Each update names its key with the colon, then the value; the inSlit entry is written as
    // true or false rather than as a number. In a created file each appended line ends with its
    // own given ending.
    KeyUpdate updates[] = {
        {"vistrel.position.x:", 5, false, "\n", false},
        {"vistrel.inSlit:", 0, true, "\r\n", false},
    };
    // The input's length plus UPDATE_ROOM is enough for every case here; the second test shows
    // that updateLines returns false when out is too small.
    std::vector<char> out(text.size() + UPDATE_ROOM);
    size_t length = 0;
    bool ok = updateLines(text.data(), static_cast<SettingsOffset>(text.size()), updates, 2, out.data(), out.size(),
                          length);
    if (fits != nullptr) *fits = ok;
    // A failed update gives an empty string, so a caller that must tell failure from an empty
    // result passes fits.
    return ok ? std::string(out.data(), length) : std::string();
}

}  // namespace

TEST(SettingsUpdate, KeepsEveryByteButTheValuesThatChange)
{
    struct Case {
        const char* what;
        std::string before, after;
    };
    const std::string bom = BOM;
    // An equal value in another spelling (a capitalised key, blanks before the colon, +005, FALSE)
    // counts as unchanged and is left byte for byte; a missing key is appended at the end of the
    // file.
    const Case cases[] = {
        {"a created file", "", "vistrel.position.x: 5\nvistrel.inSlit: false\r\n"},
        {"values as they are, spelled the user's way",
         "# mine\r\nVistrel.Position.X :  +005\r\nvistrel.inSlit: FALSE\r\n",
         "# mine\r\nVistrel.Position.X :  +005\r\nvistrel.inSlit: FALSE\r\n"},
        {"a changed value keeps its line's ending", "a: 1\r\nvistrel.position.x: 9\nb: 2",
         "a: 1\r\nvistrel.position.x: 5\nb: 2\r\nvistrel.inSlit: false\r\n"},
        {"the first of a key twice is the one updated", "vistrel.position.x: 1\nvistrel.position.x: 2\nvistrel.inSlit: false\n",
         "vistrel.position.x: 5\nvistrel.position.x: 2\nvistrel.inSlit: false\n"},
        {"a last line without an ending stays so with every key there", "vistrel.inSlit: false\nvistrel.position.x: 5",
         "vistrel.inSlit: false\nvistrel.position.x: 5"},
        {"a byte-order mark is no part of the first key", bom + "vistrel.position.x: 1\r\nvistrel.inSlit: false\r\n",
         bom + "vistrel.position.x: 5\r\nvistrel.inSlit: false\r\n"},
        {"a byte-order mark alone is an empty file", bom, bom + "vistrel.position.x: 5\nvistrel.inSlit: false\r\n"},
        {"a key on a byte-order mark's line ends as that line", bom + "vistrel.inSlit: true\r\n",
         bom + "vistrel.inSlit: false\r\nvistrel.position.x: 5\r\n"},
    };
    // SCOPED_TRACE names the failing case, since every case runs through the same two checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool fits = false;
        EXPECT_EQ(updated(c.before, &fits), c.after);
        EXPECT_TRUE(fits);
    }
}

TEST(SettingsUpdate, RoomTooSmallIsSaidAndLinesAreReadAsTheHostReadsThem)
{
    // The appended line "vistrel.position.x: 123456" and its ending need 27 bytes, more than the 8
    // given, so even an empty input does not fit.
    KeyUpdate update = {"vistrel.position.x:", 123456, false, "\n", false};
    char out[8];
    size_t length = 0;
    EXPECT_FALSE(updateLines("", 0, &update, 1, out, sizeof out, length));

    const std::string text = std::string(BOM) + "  Key.One :\tvalue: with colon \r\nno colon\n";
    SettingsOffset at = firstLine(text.data(), static_cast<SettingsOffset>(text.size()));
    // firstLine skips the 3-byte mark, so line reading starts at offset 3.
    EXPECT_EQ(at, 3u);
    SettingsLine line;
    readLine(text.data(), static_cast<SettingsOffset>(text.size()), at, line);
    // Key matching ignores case and the blanks before the colon; the value drops its leading tab
    // and trailing blank but keeps the later colons.
    EXPECT_TRUE(isKey(text.data(), line, "key.one:"));
    EXPECT_EQ(text.substr(line.valueBegin, line.valueEnd - line.valueBegin), "value: with colon");
    readLine(text.data(), static_cast<SettingsOffset>(text.size()), line.next, line);
    // A line without a colon has no key, and reading it moves next to the end of the text.
    EXPECT_FALSE(line.keyed);
    EXPECT_EQ(line.next, text.size());
}

namespace {

// The rules of a file's text, read as the plug-in reads them; the log lines they wrote.
class RulesTable : public ::testing::Test {
protected:
    void read(const std::string& text)
    {
        // The log count is taken before reading, so logged() returns only what this read wrote.
        logFrom = host::logLines().size();
        rules.clear();
        rules.setNtFamily(true);
        rules.read(text.data(), static_cast<DWORD>(text.size()), "C:\\vistrel.rc");
    }
    std::wstring apply(HWND window, const std::wstring& title)
    {
        // The length is passed explicitly, so a title holding NULs is matched over all of its
        // characters.
        return rules.apply(window, title.c_str(), static_cast<int>(title.size()));
    }
    std::vector<std::string> logged() const
    {
        std::vector<std::string> lines = host::logLines();
        // The offset is cast to a signed type for iterator arithmetic.
        return std::vector<std::string>(lines.begin() + static_cast<long>(logFrom), lines.end());
    }
    TitleRules rules = {};
    size_t logFrom = 0;
};

// A window of this process of a class of its own, for class: and program: rules.
struct ClassWindow {
    ClassWindow()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"RulesTableClass";
        // The destructor unregisters the class, so each ClassWindow registers it again.
        RegisterClassW(&windowClass);
        handle = CreateWindowW(L"RulesTableClass", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
    ~ClassWindow()
    {
        DestroyWindow(handle);
        UnregisterClassW(L"RulesTableClass", GetModuleHandleW(nullptr));
    }
    HWND handle = nullptr;
};

}  // namespace

TEST_F(RulesTable, TheFirstRuleThatMatchesDecidesTheText)
{
    ClassWindow window;
    ASSERT_NE(window.handle, nullptr);
    struct Case {
        const char* file;
        const wchar_t* title;
        const wchar_t* shown;
    };
    // $1 is the first wildcard's text and $$ a literal dollar; matching ignores case; ignore shows
    // nothing and no match leaves the title as it is. The program: case expects this test
    // executable to be named duskwell.exe, and the last rule has no blank after its key's colon.
    const Case cases[] = {
        {"vistrel.rewrite: * - Editor => $1\n", L"notes.txt - Editor", L"notes.txt"},
        {"vistrel.rewrite: *mail* => Mail\nvistrel.rewrite: * => Other\n", L"Inbox - MAIL", L"Mail"},
        {"vistrel.ignore: Secret*\n", L"secret plans", L""},
        {"vistrel.rewrite: x => y\n", L"no match", L"no match"},
        {"vistrel.rewrite: class: RulesTable* => By class\n", L"t", L"By class"},
        {"vistrel.rewrite: class:\t  rulestableclass => Blanks after the prefix\n", L"t", L"Blanks after the prefix"},
        {"vistrel.rewrite: program:   duskwell.exe => By program\n", L"t", L"By program"},
        {"vistrel.rewrite: program: other.exe => No\n", L"t", L"t"},
        {"\xEF\xBB\xBFvistrel.rewrite: * => First line after a mark\n", L"t", L"First line after a mark"},
        {"# vistrel.rewrite: * => commented\nvistrel.rewrite:* => no blank before the arrow needed $$\n", L"t",
         L"no blank before the arrow needed $"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        read(c.file);
        EXPECT_EQ(apply(window.handle, c.title), c.shown);
        // Rules that can be used write no log line.
        EXPECT_TRUE(logged().empty());
    }
}

// A title holds whatever its window put in it, NULs too: the rules see all of its length, not what
// an earlier title left after the NUL.
TEST_F(RulesTable, ATitleIsMatchedWholePastANul)
{
    struct Case {
        const char* file;
        std::wstring earlier, title;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {"vistrel.rewrite: *mail* => Mail\n", L"zzzzzz", std::wstring(L"x\0mail", 6), L"Mail"},
        {"vistrel.rewrite: x?z* => [$0]\n", L"aaaaaa", std::wstring(L"x\0z", 3), L"[x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        read(c.file);
        // A longer title is applied first, so anything it leaves past the NUL would show up if the
        // rules stopped reading at the NUL.
        apply(nullptr, c.earlier);
        EXPECT_TRUE(apply(nullptr, c.title) == c.shown);
    }
}

TEST_F(RulesTable, LinesThatCannotBeUsedAreLoggedWithTheirNumber)
{
    struct Case {
        const char* file;
        const char* log;
    };
    const Case cases[] = {
        {"a: 1\nvistrel.rewrite: no arrow\n", "line 2 of C:\\vistrel.rc is skipped: a rewrite rule needs"},
        {"vistrel.ignore: program:\n", "line 1 of C:\\vistrel.rc is skipped: its pattern is empty"},
        {"vistrel.ignore: class: \t\n", "line 1 of C:\\vistrel.rc is skipped: its pattern is empty"},
        {"\xEF\xBB\xBFvistrel.rewrite: => x\n", "line 1 of C:\\vistrel.rc is skipped: its pattern is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        read(c.file);
        std::vector<std::string> lines = logged();
        // Each file gives exactly one log line, and the skipped rule is not counted.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.log), std::string::npos) << lines[0];
        EXPECT_EQ(rules.count(), 0);
    }
}
