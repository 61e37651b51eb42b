// Rules that rewrite or hide titles: the wildcard matcher and the texts it makes, called as the
// plug-in calls them, and the rules of the settings file through the real DLL, with windows of
// another process and of this one, on the Unicode path and on the 8-bit one.
#include <algorithm>
#include <memory>

#include "iat_patch.h"
#include "other_process.h"
#include "plugin_fixture.h"
#include "real_input.h"
#include "wildcard.h"

namespace {

std::wstring expanded(const std::wstring& rule, const std::wstring& matched, const WildcardCaptures& captures,
                      const std::wstring& title)
{
    // The room is 4,096 wide characters, passed as an element count rather than bytes; only the
    // length that expandCaptures returns is kept, so the result never depends on a closing NUL.
    wchar_t out[4096];
    size_t length = expandCaptures(rule.data(), rule.size(), matched.data(), captures, title.data(), title.size(), out,
                                   sizeof out / sizeof out[0]);
    return std::wstring(out, length);
}

std::string readSettingsCommand()
{
    // The text the plug-in takes, when broadcast, as its Read Settings command; several tests send
    // it to make the plug-in read the file again.
    return "@VistrelInternal ReadSettings";
}

// The plug-in's asks of the system, counted: process and class look-ups, upper-casing, handles.
int processOpens = 0, classReads = 0, upperCasings = 0;
// The access mask of each OpenProcess call, in order, so the test can check every one asked for
// the least access.
std::vector<DWORD> openAccess;
// Handles the fake OpenProcess handed out, and every handle the plug-in closed, process or not;
// the test checks the first list is contained in the second.
std::vector<HANDLE> openedProcesses, closedHandles;
// When set, the fake OpenProcess fails as the system would on a refused open, without opening
// anything.
bool denyOpens = false;

// Counts and records the call, then either fails with ERROR_ACCESS_DENIED and a null handle or
// forwards to the real OpenProcess, remembering only handles that came back non-null.
HANDLE WINAPI countOpenProcess(DWORD access, BOOL inherit, DWORD id)
{
    ++processOpens;
    openAccess.push_back(access);
    if (denyOpens) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    HANDLE process = OpenProcess(access, inherit, id);
    if (process != nullptr) openedProcesses.push_back(process);
    return process;
}

// Records the handle before forwarding, so the record holds closes the system itself might refuse.
BOOL WINAPI recordCloseHandle(HANDLE handle)
{
    closedHandles.push_back(handle);
    return CloseHandle(handle);
}

// Counts class-name reads and forwards, so the test can tell whether a tick asked for the window's
// class.
int WINAPI countGetClassNameW(HWND window, LPWSTR name, int size)
{
    ++classReads;
    return GetClassNameW(window, name, size);
}

// Counts upper-casings and forwards; one call per title read shows the title was matched once for
// all rules.
DWORD WINAPI countCharUpperBuffW(LPWSTR text, DWORD length)
{
    ++upperCasings;
    return CharUpperBuffW(text, length);
}

}  // namespace

TEST(Wildcards, MatchWholeTextsAndMakeTheRulesTexts)
{
    const std::wstring mail = L"Inbox (3) - jane@example.com - Gmail - Google Chrome";
    const struct {
        const char* name;
        std::wstring pattern, text;
        bool matches;
        std::wstring rule, made;
    } cases[] = {
        {"a literal", L"Inbox", L"Inbox", true, L"[$0]", L"[Inbox]"},
        {"a literal is the whole text, not its start", L"Inbox", L"Inbox 2", false, L"", L""},
        {"a literal is the whole text, not its end", L"Inbox", L"My Inbox", false, L"", L""},
        {"letter case counts here: callers upper-case both", L"INBOX", L"Inbox", false, L"", L""},
        {"a star matches nothing", L"*", L"", true, L"<$1>", L"<>"},
        {"an empty pattern matches the empty title only", L"", L"", true, L"x", L"x"},
        {"an empty pattern and a title", L"", L"a", false, L"", L""},
        {"a question mark needs a character", L"?", L"", false, L"", L""},
        {"a question mark takes a surrogate pair whole", L"?", L"😀", true, L"<$1>", L"<😀>"},
        {"two question marks are not one pair", L"??", L"😀", false, L"", L""},
        {"a pair between letters", L"a?c", L"a😀c", true, L"$1", L"😀"},
        {"a star over pairs", L"x*", L"x😀🎉", true, L"$1", L"😀🎉"},
        {"a browser's suffix dropped", L"* - Mozilla Firefox", L"News - Mozilla Firefox", true, L"$1", L"News"},
        {"the suffix must end the title", L"* - Mozilla Firefox", L"News - Mozilla Firefox 2", false, L"", L""},
        {"a mail count", L"Inbox (*) - * - Gmail - *", mail, true, L"Mail ($1)", L"Mail (3)"},
        {"each star as short as the rest allows", L"*-*", L"a-b-c", true, L"$1|$2", L"a|b-c"},
        {"stars and question marks numbered in order", L"?*?*", L"abcde", true, L"$1.$2.$3.$4", L"a..b.cde"},
        {"a star that cannot match", L"*a*", L"bbb", false, L"", L""},
        {"$$, $0, a missing capture, a lone $ and $ before a letter", L"?-*", L"x-yz", true, L"$$1 $2 $0 [$9] $x $",
         L"$1 yz x-yz [] $x $"},
        {"nine captures, and $10 is $1 then 0", L"??????????", L"abcdefghij", true, L"$9$1 $10", L"ia a0"},
        {"a rule's text alone", L"*secret*", L"my secret plan", true, L"Hidden", L"Hidden"},
    };
    // Every case checks the match result; the expansion is checked only when the pattern matched,
    // since a failed match leaves no captures to use.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WildcardCaptures captures;
        bool matches = matchWildcards(c.pattern.data(), c.pattern.size(), c.text.data(), c.text.size(), captures);
        EXPECT_EQ(matches, c.matches);
        if (matches) {
            // The same string serves as the matched text and the title. In "?*?*" against "abcde"
            // the captures are a, the empty string, b and cde, so "$1.$2.$3.$4" makes "a..b.cde".
            EXPECT_TRUE(expanded(c.rule, c.text, captures, c.text) == c.made);
        }
    }

    // A text longer than the room is cut on a whole character and ends there.
    WildcardCaptures captures;
    // 4,094 letters and one surrogate pair make 4,096 units, more than the room can take whole.
    std::wstring title = std::wstring(4094, L'a') + L"😀";
    ASSERT_TRUE(matchWildcards(L"*", 1, title.data(), title.size(), captures));
    // The first $0 would put the pair where the room runs out, so it is dropped whole and the
    // second $0 adds nothing: 4,094 letters are all that remain.
    EXPECT_TRUE(expanded(L"$0$0", title, captures, title) == std::wstring(4094, L'a'));
    // The capture of the lone star is the whole title, so it is cut on the same place and the "!"
    // after it is not written.
    EXPECT_TRUE(expanded(L"$1!", title, captures, title) == std::wstring(4094, L'a'));
    // Halves a title holds apart make a pair where one piece ends and the next begins: the cut
    // between them keeps neither.
    std::wstring halves = L"\xDE00" + std::wstring(4093, L'a') + L"\xD83D";
    ASSERT_TRUE(matchWildcards(L"*", 1, halves.data(), halves.size(), captures));
    // The first copy's last unit and the second copy's first would join across the cut, so neither
    // is kept and 4,094 units remain.
    EXPECT_TRUE(expanded(L"$0$0", halves, captures, halves) == halves.substr(0, 4094));
}

// The steps grow with the pattern times the text, never more: no recursion, no blow-up of stars.
TEST(Wildcards, ManyStarsAgainstTheLongestTitleTakeBoundedSteps)
{
    std::wstring stars;
    // 127 times "*a" is a 254-character pattern; one more star in the first case brings it to the
    // 255 that the loop below allows.
    for (int i = 0; i < 127; ++i) stars += L"*a";
    const struct {
        const char* name;
        std::wstring pattern, text;
        bool matches;
    } cases[] = {
        {"*a 127 times and a star, 4,095 a", stars + L"*", std::wstring(4095, L'a'), true},
        {"*a 127 times, 4,095 b", stars, std::wstring(4095, L'b'), false},
        {"*a 127 times, 4,094 a and a b", stars, std::wstring(4094, L'a') + L"b", false},
        {"a star and 254 a, 4,095 a and then no b", L"*" + std::wstring(253, L'a') + L"b", std::wstring(4095, L'a'),
         false},
        {"star after star, 4,095 pairs", std::wstring(255, L'*'), repeated(L"😀", 2047), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Patterns are kept to 255 characters, the longest a rule may have, so the bound below is
        // checked at the largest size a rule can reach.
        ASSERT_LE(c.pattern.size(), 255u);
        WildcardCaptures captures;
        size_t steps = 0;
        EXPECT_EQ(matchWildcards(c.pattern.data(), c.pattern.size(), c.text.data(), c.text.size(), captures, &steps),
                  c.matches);
        // The step count may not pass (pattern + 1) × (text + 1); for the first case that is 256 ×
        // 4,096 = 1,048,576.
        EXPECT_LE(steps, (c.pattern.size() + 1) * (c.text.size() + 1));
    }
}

class Rules : public PluginFixture {
protected:
    // Writes the rules after a short interval line and has the plug-in read them.
    void useRules(const std::string& rules)
    {
        // Every call gives the interval line first, so the one-tick hold of the notice below holds
        // for whatever rules follow.
        writeSettings("vistrel.timerInterval: 1\n" + rules);
        host::broadcast(readSettingsCommand().c_str());
        // Read Settings' notice is held for the one tick of timerInterval.
        tick();
    }
};

// The helper's window: class VistrelWindowHelper, program WindowHelper.exe.
TEST_F(Rules, DecideTheLabelOfAWindowOfAnotherProcessByTitleProgramOrClass)
{
    // A window owned by a separate process, first titled "Start", so program and class rules are
    // tested across a process boundary.
    OtherProcessWindow helper("Start");
    ASSERT_NE(helper.handle(), nullptr) << "no helper window from " << WINDOW_HELPER_EXE;
    writeSettings("vistrel.timerInterval: 1\n");
    ASSERT_EQ(begin(), 0);
    const struct {
        const char* name;
        std::string rules;
        std::string before;   // a title first shown as it is
        std::string title;
        std::string shown;
    } cases[] = {
        {"by title, a browser's suffix dropped", "vistrel.rewrite: * - Mozilla Firefox => $1\n", "Plain",
         "News - Mozilla Firefox", "News"},
        {"by title, a mail count", "vistrel.rewrite: Inbox (*) - * - Gmail - * => Mail ($1)\n", "Plain",
         "Inbox (3) - jane@example.com - Gmail - Google Chrome", "Mail (3)"},
        {"by program, its case ignored", "vistrel.rewrite: program:windowhelper.EXE => Helper: $0\n", "",
         "Secret", "Helper: Secret"},
        {"by program, what its star matched", "vistrel.rewrite: program:*.exe => [$1]\n", "", "Anything",
         "[WindowHelper]"},
        {"by class", "vistrel.rewrite: class:VistrelWindow* => $1 window\n", "", "Anything", "Helper window"},
        {"a password manager hidden", "vistrel.rewrite: program:WindowHelper.exe => Password manager\n", "",
         "Bank - card 1234", "Password manager"},
        {"the first match wins",
         "vistrel.rewrite: Report* => First\nvistrel.rewrite: * => Second\nvistrel.ignore: *\n", "", "Report 1",
         "First"},
        {"a later rule where the first does not match", "vistrel.rewrite: Report* => First\nvistrel.rewrite: * => Second\n",
         "", "Other", "Second"},
        {"an ignored window keeps the label", "vistrel.ignore: Launcher*\n", "Plain", "Launcher - search", "Plain"},
        {"a rewrite to nothing is an ignore", "vistrel.rewrite: *password* =>\n", "Plain", "My password vault",
         "Plain"},
        {"no rule matches: the title", "vistrel.rewrite: program:other.exe => X\nvistrel.rewrite: class:Other => Y\n",
         "", "Quarterly", "Quarterly"},
    };
    // The rules of each case are read afresh before its titles are set, so a case sees only its
    // own rules.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useRules(c.rules);
        // Cases whose rule hides or ignores first show a plain title, so the test can see the
        // label stay as it was instead of taking the new title.
        if (!c.before.empty()) {
            ASSERT_TRUE(helper.setTitle(c.before.c_str()));
            tick();
            EXPECT_EQ(shownLabel(), c.before);
        }
        ASSERT_TRUE(helper.setTitle(c.title.c_str()));
        tick();
        EXPECT_EQ(shownLabel(), c.shown);
        // A second tick with the same title must leave no paint pending: the label is decided only
        // when the title changes.
        tick();
        EXPECT_EQ(paintPending(), 0) << "an unchanged tick changes nothing";
    }
}

// Rules in UTF-8 and in the code page, letter case in three scripts, surrogate pairs, and the
// untitled window named, on the Unicode path and, where the code page holds the text, on the
// 8-bit path of a system outside the NT family.
TEST_F(Rules, IgnoreLetterCaseInEveryScriptAndReadUtf8OrTheCodePage)
{
    // The bytes of the code-page case and the set of cases run on the 8-bit path are chosen for
    // this code page alone.
    ASSERT_EQ(GetACP(), 1252u) << "the cases are chosen for the Western code page";
    const struct {
        const char* name;
        std::string rules;
        std::wstring title, shown;
        bool eightBit;   // the code page holds title and text
    } cases[] = {
        {"Latin", "vistrel.rewrite: *report* => Report\n", L"Quarterly REPORT.docx", L"Report", true},
        {"Western letters in the code page's bytes", "vistrel.rewrite: caf\xE9 * => Caf\xE9\n", L"CAFÉ MENU",
         L"Café", true},
        {"Western letters in UTF-8", "vistrel.rewrite: café * => Café $1\n", L"CAFÉ menu", L"Café menu", true},
        {"Cyrillic", "vistrel.rewrite: привет* => Привет\n", L"ПРИВЕТ, МИР", L"Привет", false},
        {"Greek, with accents", "vistrel.rewrite: *καλημέρα κόσμε => Ελληνικά\n", L"Λέω ΚΑΛΗΜΈΡΑ ΚΌΣΜΕ",
         L"Ελληνικά", false},
        {"an emoji is one character", "vistrel.rewrite: ? party => $1\n", L"🎉 party", L"🎉", false},
        {"the untitled window named by its class", "vistrel.rewrite: class:VistrelTestAppW => Desktop\n", L"",
         L"Desktop", true},
    };
    // The same cases run twice: as the system reports itself, then with the plug-in told it runs
    // on a system outside the NT family, which sends it down the 8-bit path.
    for (bool nt : {true, false}) {
        SCOPED_TRACE(nt ? "NT" : "not NT");
        std::unique_ptr<ReportedSystem> version;
        if (!nt) {
            // The fake report lives only for this pass; the unique_ptr drops it at the end of the
            // loop body, after end().
            version.reset(new ReportedSystem(module, VER_PLATFORM_WIN32_WINDOWS, 4, 10));
            ASSERT_TRUE(version->active());
        }
        writeSettings("vistrel.timerInterval: 1\n");
        ASSERT_EQ(begin(), 0);
        ForegroundWindow app(L"Start");
        for (const auto& c : cases) {
            // On the 8-bit path only cases whose title and text the code page can hold are run.
            if (!nt && !c.eightBit) continue;
            SCOPED_TRACE(c.name);
            useRules(c.rules);
            app.setTitle(c.title.c_str());
            tick();
            DrawTextRecord shown = shownDraw();
            // The draw must be wide on the NT path and 8-bit on the other; the wide form of the
            // text is compared either way.
            EXPECT_EQ(shown.unicode, nt);
            EXPECT_TRUE(shown.wide == c.shown) << shown.text;
        }
        // The plug-in is ended inside the loop, so the second pass begins it again with the fake
        // system report in place.
        end();
    }
}

// Sent texts and the plug-in's own show as they are; once their time is up the rule's text comes
// back although the title never changed.
TEST_F(Rules, LeaveSentTextsAndThePluginsOwnTextsAlone)
{
    // A rule that matches every title, with a two-tick interval, so any label that is not
    // "Everything" must come from a sent text or the plug-in's own notice.
    writeSettings("vistrel.timerInterval: 2\nvistrel.rewrite: * => Everything\n");
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app(L"Start");
    tick();
    EXPECT_EQ(shownLabel(), "Everything");
    host::sendSetLabel("Hello from the host");
    // Two ticks later the sent text is still shown although the rule matches; one tick more and
    // the rule's text returns with no change of title.
    tick(2);
    EXPECT_EQ(shownLabel(), "Hello from the host");
    tick();
    EXPECT_EQ(shownLabel(), "Everything");
    const struct {
        std::string command;
        const char* notice;
    } notices[] = {{"@VistrelInternal SaveSettings", "RC Saved!"}, {readSettingsCommand(), "RC Reloaded!"}};
    for (const auto& n : notices) {
        // The notice shows at once, before any tick, and is then held like a sent text.
        host::broadcast(n.command.c_str());
        const char* notice = n.notice;
        EXPECT_EQ(shownLabel(), notice);
        tick(2);
        EXPECT_EQ(shownLabel(), notice) << "held as a sent text";
        tick();
        EXPECT_EQ(shownLabel(), "Everything");
    }
}

// A rule's text cut to the width limit: the tooltip holds it whole and nothing of the title.
TEST_F(Rules, TheTooltipOfACutLabelShowsTheRewrittenText)
{
    const std::wstring text = L"Something private, shown in its place with a long text that the window cuts";
    // The rule's text is written to the settings file in the code page, through ansiFromWide.
    writeSettings("vistrel.autoResize: true\nvistrel.maxWidth: 150\nvistrel.rewrite: Secret* => " +
                  ansiFromWide(text) + "\n");
    ASSERT_EQ(begin(), 0);
    ForegroundWindow app(L"Secret plans for the merger of two companies, with every name in them");
    tick();
    DrawTextRecord shown = shownDraw();
    // The drawn label is cut, yet the tooltip holds the rule's text whole and nothing of the
    // title.
    EXPECT_EQ(shown.format, CUT_FORMAT);
    EXPECT_TRUE(showsLabel(shown, window(), text));
    EXPECT_TRUE(tipText(window()) == text);
}

// A window answers WM_GETTEXT itself, with a NUL inside the length it gives.
static std::wstring answeredTitle;
// The window procedure replaced by answerWithNul, kept so other messages can be passed on and the
// window restored.
static WNDPROC plainProc;

// Reports the whole title's length, NUL and what follows included, copies at most wParam - 1
// characters into the buffer, ends it with a NUL and returns the count copied.
static LRESULT CALLBACK answerWithNul(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(answeredTitle.size());
    if (message != WM_GETTEXT) return CallWindowProcW(plainProc, window, message, wParam, lParam);
    size_t length = std::min(answeredTitle.size(), static_cast<size_t>(wParam) - 1);
    wchar_t* text = reinterpret_cast<wchar_t*>(lParam);
    std::copy(answeredTitle.begin(), answeredTitle.begin() + static_cast<std::ptrdiff_t>(length), text);
    text[length] = L'\0';
    return static_cast<LRESULT>(length);
}

// The rules match the whole title, what follows a NUL too: only the title as read counts, never what
// an earlier, longer title left behind; a change after the NUL is a change.
TEST_F(Rules, ATitleWithANulInsideIsMatchedWholeAndAChangeAfterItCounts)
{
    writeSettings("vistrel.timerInterval: 1\nvistrel.rewrite: Quarterly*secret* => Hidden\n");
    ASSERT_EQ(begin(), 0);
    // The first title holds "secret" after "Quarterly", so the label starts as "Hidden".
    ForegroundWindow app(L"Quarterly figures, a much longer title that mentions the secret plan");
    tick();
    ASSERT_EQ(shownLabel(), "Hidden");
    // The procedure is replaced only after the first label, so from here on every title read comes
    // from answeredTitle.
    plainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(app.handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(answerWithNul)));
    const struct {
        const wchar_t* name;
        std::wstring title;
        const char* shown;
    } steps[] = {
        {L"nothing after the NUL", std::wstring(L"Quarterly\0 figures", 19), "Quarterly"},
        {L"the secret after the NUL", std::wstring(L"Quarterly\0 secret", 18), "Hidden"},
        {L"only what follows the NUL changed", std::wstring(L"Quarterly\0 report", 18), "Quarterly"},
    };
    // The label shows the text up to the NUL, but the rule sees all of it: the secret after the
    // NUL hides, and a change only after the NUL still makes the plug-in decide again.
    for (const auto& step : steps) {
        SCOPED_TRACE(ansiFromWide(step.name));
        answeredTitle = step.title;
        tick();
        EXPECT_EQ(shownLabel(), step.shown);
    }
    // The plain procedure is put back before the window goes, so it is not left calling a
    // procedure that answers from test data.
    SetWindowLongPtrW(app.handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(plainProc));
}

// With rules by title, program and class, an unchanged tick reads the title and compares it, and
// nothing more; the program is looked up once per window with the least access, its handle closed.
TEST_F(Rules, AnUnchangedTickLooksUpNoProgramAndMatchesNothing)
{
    // OpenProcess is replaced among the functions the plug-in looks up, and the other three in its
    // import table, so each call can be counted.
    LookupPatch lookups(module, {{"OpenProcess", reinterpret_cast<void*>(countOpenProcess)}});
    ImportPatch close(module, "KERNEL32.dll", "CloseHandle", reinterpret_cast<void*>(recordCloseHandle));
    ImportPatch classes(module, "USER32.dll", "GetClassNameW", reinterpret_cast<void*>(countGetClassNameW));
    ImportPatch upper(module, "USER32.dll", "CharUpperBuffW", reinterpret_cast<void*>(countCharUpperBuffW));
    ASSERT_TRUE(lookups.active() && close.active() && classes.active() && upper.active());
    // The counters and lists are file-wide and last from test to test, so they start from zero
    // here.
    processOpens = classReads = upperCasings = 0;
    denyOpens = false;
    openAccess.clear();
    openedProcesses.clear();
    closedHandles.clear();

    std::string rules;
    // Thirty-one rules that never match this window, ten by program, ten by class and eleven
    // ignores, then one that matches the helper's program.
    for (int i = 0; i < 10; ++i) rules += "vistrel.rewrite: program:nothing" + std::to_string(i) + ".exe => P\n";
    for (int i = 0; i < 10; ++i) rules += "vistrel.rewrite: class:Nothing" + std::to_string(i) + " => C\n";
    for (int i = 0; i < 11; ++i) rules += "vistrel.ignore: Nothing " + std::to_string(i) + " *\n";
    rules += "vistrel.rewrite: program:WindowHelper.exe => Helper: $0\n";
    writeSettings(rules);
    OtherProcessWindow helper("Start");
    ASSERT_NE(helper.handle(), nullptr);
    ASSERT_EQ(begin(), 0);
    EXPECT_EQ(processOpens, 0) << "reading rules looks up nothing";

    tick();
    EXPECT_EQ(shownLabel(), "Helper: Start");
    // The first tick opens the helper's process once and reads its class once.
    EXPECT_EQ(processOpens, 1);
    EXPECT_EQ(classReads, 1);
    // Only the change from here counts; the first tick's upper-casings are left out.
    int upperBefore = upperCasings;
    tick(20);
    EXPECT_EQ(paintPending(), 0);
    EXPECT_EQ(processOpens, 1) << "an unchanged tick looks up no program";
    EXPECT_EQ(classReads, 1) << "nor a class";
    EXPECT_EQ(upperCasings, upperBefore) << "nor matches the title";

    ASSERT_TRUE(helper.setTitle("Next"));
    tick();
    EXPECT_EQ(shownLabel(), "Helper: Next");
    EXPECT_EQ(processOpens, 1) << "a new title of the same window: its program is known";
    EXPECT_EQ(classReads, 1);
    // One more upper-casing for the new title, although thirty-two rules were tried against it.
    EXPECT_EQ(upperCasings, upperBefore + 1) << "the title is upper-cased once for all rules";

    // This process's window: its program is looked up, and matches no rule.
    ForegroundWindow app(L"Own window");
    tick();
    EXPECT_EQ(shownLabel(), "Own window");
    EXPECT_EQ(processOpens, 2);
    // Every open asked for PROCESS_QUERY_LIMITED_INFORMATION and nothing more.
    for (DWORD access : openAccess) EXPECT_EQ(access, static_cast<DWORD>(PROCESS_QUERY_LIMITED_INFORMATION));
    ASSERT_EQ(openedProcesses.size(), 2u);
    // Each process handle handed out must be among those closed, whatever else was closed.
    for (HANDLE process : openedProcesses) {
        EXPECT_NE(std::find(closedHandles.begin(), closedHandles.end(), process), closedHandles.end())
            << "every process handle is closed";
    }

    // Going back to the helper matches its rule again without another open: its program is kept
    // per window.
    ASSERT_TRUE(helper.activate());
    tick();
    EXPECT_EQ(shownLabel(), "Helper: Next");
    EXPECT_EQ(processOpens, 2) << "a window named before is not looked up again";

    // A process that cannot be opened has no program: the rules after its rule decide.
    denyOpens = true;
    useRules("vistrel.rewrite: program:* => Program\nvistrel.rewrite: * => Title\n");
    ForegroundWindow fresh(L"Fresh");
    tick();
    EXPECT_EQ(shownLabel(), "Title");
    // The open is still tried for the new window and is counted though it failed.
    EXPECT_EQ(processOpens, 3);
    ASSERT_TRUE(helper.activate());
    tick();
    // The helper's program, known from before, survives the new reading of rules, so its program
    // rule still matches.
    EXPECT_EQ(shownLabel(), "Program");
}

TEST_F(Rules, WithoutTheSystemsProcessFunctionsProgramRulesDoNotMatch)
{
    // The plug-in gets no QueryFullProcessImageNameW, so no window has a program and only the
    // title rule can match.
    LookupPatch lookups(module, {{"QueryFullProcessImageNameW", nullptr}});
    ASSERT_TRUE(lookups.active());
    writeSettings("vistrel.rewrite: program:* => Program\nvistrel.rewrite: * => Title\n");
    ForegroundWindow app(L"Start");
    ASSERT_EQ(begin(), 0);
    tick();
    EXPECT_EQ(shownLabel(), "Title");
}

// Each rule that cannot be used is logged once per reading with its line and why; the rest work.
TEST_F(Rules, RulesThatCannotBeUsedAreSkippedAndLogged)
{
    std::string rules = "vistrel.timerInterval: 1\n"                           // line 1
                        "vistrel.rewrite: no arrow here\n"                     // 2
                        "vistrel.ignore:\n"                                    // 3
                        "vistrel.rewrite:  => a text without a pattern\n"      // 4
                        "vistrel.rewrite: program: => no program\n"            // 5
                        "vistrel.rewrite: " + std::string(256, 'p') + " => too long\n"   // 6
                        "vistrel.rewrite: x => " + std::string(256, 't') + "\n"           // 7
                        "# vistrel.rewrite: a comment => no rule\n"            // 8
                        "vistrel.rewrite: " + std::string(255, 'q') + " => Longest pattern\n";   // 9, rule 1
    for (int i = 2; i <= 62; ++i) rules += "vistrel.rewrite: unused " + std::to_string(i) + " => U\n";   // 10-70
    // Upper-case keys, a space before the colon and spaces round the text are allowed; the
    // trailing spaces are not shown.
    rules += "VISTREL.Rewrite :  *works* => It works  \n";                // 71, rule 63
    rules += "vistrel.ignore: " + std::string(200, 'i') + "\n";           // 72, rule 64
    rules += "vistrel.rewrite: * => Past the limit\n";                     // 73
    rules += "vistrel.ignore: *\n";                                        // 74
    writeSettings(rules);
    ForegroundWindow app(L"Start");
    size_t logged = host::logLines().size();
    ASSERT_EQ(begin(), 0);
    const struct {
        int line;
        const char* reason;
    } skipped[] = {
        {2, "a rewrite rule needs \" => \" between its pattern and its text"},
        {3, "its pattern is empty"},
        {4, "its pattern is empty"},
        {5, "its pattern is empty"},
        {6, "its pattern is longer than 255 characters"},
        {7, "its text is longer than 255 characters"},
        {73, "only the first 64 rules are used"},
        {74, "only the first 64 rules are used"},
    };
    // Checks the number of lines logged, and the start and end of each; the folder path between
    // them is not checked.
    auto expectLogged = [&](size_t from) {
        std::vector<std::string> lines = ruleLogLinesSince(from);
        ASSERT_EQ(lines.size(), sizeof skipped / sizeof skipped[0]);
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            std::string start = "Vistrel: the rule on line " + std::to_string(skipped[i].line) + " of ";
            std::string end = "\\vistrel.rc is skipped: " + std::string(skipped[i].reason);
            EXPECT_EQ(lines[i].compare(0, start.size(), start), 0);
            EXPECT_TRUE(lines[i].size() > end.size() && lines[i].compare(lines[i].size() - end.size(), end.size(), end) == 0);
        }
    };
    expectLogged(logged);

    app.setTitle(L"This works");
    tick();
    EXPECT_EQ(shownLabel(), "It works");
    // 255 upper-case Q match the 255 lower-case q of rule 1: the longest pattern allowed, with
    // case ignored.
    app.setTitle(std::wstring(255, L'Q').c_str());
    tick();
    EXPECT_EQ(shownLabel(), "Longest pattern");
    app.setTitle(L"Anything else");
    tick();
    EXPECT_EQ(shownLabel(), "Anything else") << "the rules past the 64th are not used";

    // A second reading must log the same eight lines again: once per reading, not once ever.
    logged = host::logLines().size();
    host::broadcast(readSettingsCommand().c_str());
    expectLogged(logged);
}

TEST_F(Rules, TenThousandJunkRuleLinesAndAFileOverOneMebibyte)
{
    std::string junk;
    for (int i = 0; i < 10000; ++i) {
        // Odd lines are rewrites with no arrow, ending in control and high bytes; even lines are
        // ignores with only a tab, so each one is skipped.
        junk += i % 2 ? "vistrel.rewrite: junk " + std::to_string(i) + " \x01\xFF\xFE\n"
                      : "vistrel.ignore: \t\n";
    }
    writeSettings(junk + "vistrel.rewrite: *title* => Works\n");
    ForegroundWindow app(L"A title");
    size_t logged = host::logLines().size();
    ASSERT_EQ(begin(), 0);
    // Every junk line is logged, and since none becomes a rule the good rule after them is still
    // within the limit.
    EXPECT_EQ(ruleLogLinesSince(logged).size(), 10000u);
    tick();
    EXPECT_EQ(shownLabel(), "Works");

    // The only rule is on the first line; comment lines of 1,003 bytes are added until the file
    // passes 1,048,576 bytes.
    std::string large = "vistrel.rewrite: *title* => Not read\n";
    while (large.size() <= 1024 * 1024) large += "# " + std::string(1000, 'c') + "\n";
    writeSettings(large);
    host::broadcast(readSettingsCommand().c_str());
    // Past the notice's hold, at most the default five ticks.
    tick(6);
    // The title shows, not "Not read": the rules of a file over the limit are not read at all.
    EXPECT_EQ(shownLabel(), "A title") << "a file over 1 MiB has no rules read";
}

TEST_F(Rules, AreReadAgainOnReadSettingsAndWhenAnEditIsTakenByItself)
{
    const std::string base = "vistrel.timerInterval: 1\n";
    writeSettings(base + "vistrel.rewrite: Report => First\n");
    ForegroundWindow app(L"Report");
    ASSERT_EQ(begin(), 0);
    tick();
    EXPECT_EQ(shownLabel(), "First");

    // The plug-in reads the file again only when told; two ticks cover the hold of its notice.
    writeSettings(base + "vistrel.rewrite: Report => Second\n");
    host::broadcast(readSettingsCommand().c_str());
    tick(2);
    EXPECT_EQ(shownLabel(), "Second") << "Read Settings";

    // Let the folder change of the plug-in's own writes pass, then edit the file as a user would.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 2600) {
        tick();
        pumpMessages();
        Sleep(20);
    }
    writeSettings(base + "vistrel.rewrite: Report => Third\n");
    start = GetTickCount();
    // Waits up to six seconds for the plug-in to notice the change in its folder and read the edit
    // on its own.
    while (shownLabel() != "Third" && GetTickCount() - start < 6000) {
        tick();
        pumpMessages();
        Sleep(20);
    }
    EXPECT_EQ(shownLabel(), "Third") << "an edit taken by itself";

    // A file with the interval line and no rules: the plain title shows again.
    writeSettings(base);
    host::broadcast(readSettingsCommand().c_str());
    tick(2);
    EXPECT_EQ(shownLabel(), "Report") << "no rules: the title";
}
