// The wildcard matcher and the texts it makes, called as the plug-in calls them.
#include <gtest/gtest.h>

#include <string>

#include "wildcard.h"

namespace {

std::wstring expanded(const std::wstring& rule, const std::wstring& matched, const WildcardCaptures& captures,
                      const std::wstring& title)
{
    wchar_t out[4096];
    size_t length = expandCaptures(rule.data(), rule.size(), matched.data(), captures, title.data(), title.size(), out,
                                   sizeof out / sizeof out[0]);
    return std::wstring(out, length);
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WildcardCaptures captures;
        bool matches = matchWildcards(c.pattern.data(), c.pattern.size(), c.text.data(), c.text.size(), captures);
        EXPECT_EQ(matches, c.matches);
        if (matches) {
            EXPECT_TRUE(expanded(c.rule, c.text, captures, c.text) == c.made);
        }
    }

    // A text longer than the room is cut on a whole character and ends there.
    WildcardCaptures captures;
    std::wstring title = std::wstring(4094, L'a') + L"😀";
    ASSERT_TRUE(matchWildcards(L"*", 1, title.data(), title.size(), captures));
    EXPECT_TRUE(expanded(L"$0$0", title, captures, title) == std::wstring(4094, L'a'));
    EXPECT_TRUE(expanded(L"$1!", title, captures, title) == std::wstring(4094, L'a'));
}

// The steps grow with the pattern times the text, never more: no recursion, no blow-up of stars.
TEST(Wildcards, ManyStarsAgainstTheLongestTitleTakeBoundedSteps)
{
    std::wstring stars;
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
        {"star after star, 4,095 pairs", std::wstring(255, L'*'), std::wstring(2047, L'x'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.pattern.size(), 255u);
        WildcardCaptures captures;
        size_t steps = 0;
        EXPECT_EQ(matchWildcards(c.pattern.data(), c.pattern.size(), c.text.data(), c.text.size(), captures, &steps),
                  c.matches);
        EXPECT_LE(steps, (c.pattern.size() + 1) * (c.text.size() + 1));
    }
}
