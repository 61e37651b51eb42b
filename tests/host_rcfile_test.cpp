// The stand-in host's rc and style file readers and WriteBool, through the exported functions.
#include <climits>

#include "plugin_fixture.h"

namespace {

// Each test writes its files under its own fresh temporary directory, which TearDown removes with
// its contents, so tests do not share files.
class HostRcFile : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempDirectory("hostrc"); }
    void TearDown() override { removeTree(dir); }
    std::string dir;
};

// One file covers the cases the readers must handle: a comment line that holds a colon, mixed LF
// and CRLF endings, a key in different case, a padded colour without '#', a five-digit colour,
// integers beyond int range, a numeric prefix with junk after it, several boolean spellings, inner
// and trailing whitespace, and a last line with no ending whose value holds colons.
const char* const MIXED =
    "! a comment: with a colon\n"
    "toolbar.color: #FF8000\r\n"
    "Toolbar.ColorTo:   00ff7f  \n"
    "bad.color: #12345\n"
    "count: -42\r\n"
    "big: 99999999999\n"
    "small: -99999999999\n"
    "junk: 12abc\n"
    "flag: TRUE\r\n"
    "other: False\n"
    "maybe: yes\n"
    "  spaced.key  :  some text with  inner  spaces \t\r\n"
    "path: C:\\dir\\file.txt";

}  // namespace

TEST_F(HostRcFile, ReadersMatchKeysIgnoringCaseAndFallBackToTheirDefaults)
{
    std::string file = dir + "mixed.rc";
    ASSERT_TRUE(writeFile(file, MIXED));
    const char* f = file.c_str();

    EXPECT_EQ(ReadColor(f, "toolbar.color:", "#000000"), RGB(255, 128, 0));
    // The key matches "Toolbar.ColorTo:" regardless of case, and the padded value "00ff7f" without
    // '#' still parses, giving RGB(0, 255, 127).
    EXPECT_EQ(ReadColor(f, "toolbar.colorTo:", "#000000"), RGB(0, 255, 127));
    // "#12345" has only five digits, so it is rejected and the default text "#0a0B0c" is parsed
    // instead, giving 10, 11 and 12.
    EXPECT_EQ(ReadColor(f, "bad.color:", "#0a0B0c"), RGB(10, 11, 12)) << "invalid value: the default text is parsed";
    EXPECT_EQ(ReadColor(f, "absent:", "#FFFFFF"), RGB(255, 255, 255));
    // When the default text does not parse either, the result is black.
    EXPECT_EQ(ReadColor(f, "absent:", "doesntexist"), RGB(0, 0, 0));

    // 99999999999 is beyond the int range, so it clamps to INT_MAX, and its negative clamps to
    // INT_MIN; "12abc" and "TRUE" are not whole numbers, so they fall back to the default 7.
    struct IntCase { const char* key; int expected; } ints[] = {
        {"count:", -42}, {"big:", INT_MAX}, {"small:", INT_MIN}, {"junk:", 7}, {"absent:", 7}, {"flag:", 7}};
    for (const IntCase& c : ints) EXPECT_EQ(ReadInt(f, c.key, 7), c.expected) << c.key;

    // Only true/false spellings count, in any case; "yes" returns whichever default is passed, as
    // the last two checks show.
    EXPECT_TRUE(ReadBool(f, "FLAG:", false));
    EXPECT_FALSE(ReadBool(f, "other:", true));
    EXPECT_TRUE(ReadBool(f, "maybe:", true));
    EXPECT_FALSE(ReadBool(f, "maybe:", false));

    // The value is trimmed of the surrounding spaces, the tab and the CR, but its inner double
    // spaces are kept; the file's key "  spaced.key  :" still matches.
    EXPECT_STREQ(ReadString(f, "spaced.key:", "x"), "some text with  inner  spaces");
    EXPECT_STREQ(ReadString(f, "path:", "x"), "C:\\dir\\file.txt") << "last line without an ending, colon in value";
    EXPECT_STREQ(ReadString(f, "absent:", "fallback"), "fallback");
    EXPECT_STREQ(ReadString((dir + "missing.rc").c_str(), "toolbar.color:", "none"), "none");
    // A missing file, or a null path and key, returns the default unchanged.
    EXPECT_STREQ(ReadString(nullptr, nullptr, "none"), "none");
    EXPECT_FALSE(FileExists((dir + "missing.rc").c_str()));
    EXPECT_FALSE(FileExists(dir.c_str())) << "a directory is not a file";
    EXPECT_TRUE(FileExists(f));
}

// A 20000-character value, a line of 15000 colons and raw control bytes must not stop the reader,
// which must still find "after:" beyond them.
TEST_F(HostRcFile, LongLinesAndBinaryBytesAreReadWhole)
{
    std::string longValue(20000, 'x');
    // The explicit length of 10 keeps the embedded NUL and "binary"; without it, the literal would
    // end at the \0.
    std::string content = std::string("noise: ") + std::string("\x01\xff\x7f\0binary", 10) + "\n" + "long: " +
                          longValue + "\r\n" + std::string(15000, ':') + "\nafter: 5\n";
    std::string file = dir + "long.rc";
    ASSERT_TRUE(writeFile(file, content));
    EXPECT_EQ(std::string(ReadString(file.c_str(), "long:", "")), longValue);
    EXPECT_EQ(ReadInt(file.c_str(), "after:", 0), 5);
}

TEST_F(HostRcFile, WriteBoolRewritesOneLineAndKeepsEveryOtherByte)
{
    std::string file = dir + "vistrel.rc";
    // The file mixes CRLF and LF endings and holds two lines whose keys differ only in case.
    ASSERT_TRUE(writeFile(file, "a: 1\r\nvistrel.autoResize: true\nb: 2\r\n! note\nvistrel.autoresize: true\n"));

    // Only the first case-insensitive match is rewritten, using the key's spelling as passed in;
    // every other byte stays as it was.
    WriteBool(file.c_str(), "Vistrel.AutoResize:", false);
    EXPECT_EQ(readFile(file), "a: 1\r\nVistrel.AutoResize: false\nb: 2\r\n! note\nvistrel.autoresize: true\n")
        << "the first matching line only, in place, key as given";
    EXPECT_FALSE(ReadBool(file.c_str(), "vistrel.autoResize:", true));

    // The absent key is appended after the last line with CRLF, the ending the check expects to be
    // taken from the file.
    WriteBool(file.c_str(), "vistrel.inSlit:", true);
    EXPECT_EQ(readFile(file),
              "a: 1\r\nVistrel.AutoResize: false\nb: 2\r\n! note\nvistrel.autoresize: true\nvistrel.inSlit: true\r\n")
        << "an absent key is appended with the file's line ending";
    EXPECT_TRUE(ReadBool(file.c_str(), "vistrel.inSlit:", false));

    std::string created = dir + "new.rc";
    // A file that does not exist is created holding only the one line, with an LF ending.
    WriteBool(created.c_str(), "vistrel.snapWindow:", false);
    EXPECT_EQ(readFile(created), "vistrel.snapWindow: false\n");

    std::string unterminated = dir + "open.rc";
    ASSERT_TRUE(writeFile(unterminated, "x: 1"));
    // Because "x: 1" has no ending, a newline is inserted before the appended line, so the two
    // lines do not merge into "x: 1y: true".
    WriteBool(unterminated.c_str(), "y:", true);
    EXPECT_EQ(readFile(unterminated), "x: 1\ny: true\n");
}

// Editors that save UTF-8 may put EF BB BF before the first line: the key there is read and written
// where it stands, the mark kept first.
TEST_F(HostRcFile, AByteOrderMarkIsNoPartOfTheFirstKey)
{
    const std::string mark = "\xEF\xBB\xBF";
    std::string file = dir + "marked.rc";
    const char* f = file.c_str();
    ASSERT_TRUE(writeFile(file, mark + "count: 40\r\ntext: second line\r\n"));
    EXPECT_EQ(ReadInt(f, "count:", 7), 40);
    EXPECT_STREQ(ReadString(f, "count:", "x"), "40");
    EXPECT_STREQ(ReadString(f, "text:", "x"), "second line");

    ASSERT_TRUE(writeFile(file, mark + "toolbar.color: #FF8000\n"));
    EXPECT_EQ(ReadColor(f, "toolbar.color:", "#000000"), RGB(255, 128, 0));

    ASSERT_TRUE(writeFile(file, mark + "flag: true\nother: 1\n"));
    EXPECT_TRUE(ReadBool(f, "flag:", false));
    // The rewritten first line stays after the mark, and the mark is not treated as part of the
    // key.
    WriteBool(f, "flag:", false);
    EXPECT_EQ(readFile(file), mark + "flag: false\nother: 1\n");
    EXPECT_FALSE(ReadBool(f, "flag:", true));
}
