// Rules that rewrite or hide window titles: read from the settings file's rule lines, matched with
// the title, the window's class or its program's file name, and turned into the label's text.
#include <string.h>

#include "title_rules.h"

#include "duskwell_api.h"
#include "settings_update.h"
#include "system.h"
#include "text.h"
#include "wildcard.h"

#ifndef PROCESS_QUERY_LIMITED_INFORMATION
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#endif

typedef HANDLE(WINAPI* OpenProcessFn)(DWORD, BOOL, DWORD);
typedef BOOL(WINAPI* QueryFullProcessImageNameWFn)(HANDLE, DWORD, LPWSTR, PDWORD);

// A rule's pattern and text are read into room for more than they may hold, so that one too long
// is told from one that fits; no code page makes more code units than bytes.
const DWORD RULE_READ_SIZE = 4 * RULE_TEXT_SIZE;

// Room for a process's image path: one that does not fit names no program the rules can use.
const DWORD IMAGE_PATH_SIZE = 1024;

// The title upper-cased, and the text the matching rule made: one rules run's work.
static WCHAR upperTitle[TEXT_SIZE];
static WCHAR ruleText[TEXT_SIZE];
static char ruleTextBytes[TEXT_SIZE];

TitleRules::TitleRules() : ntFamily_(false), count_(0), byTitle_(false), nextNamed_(0), textLength_(0)
{
    for (int i = 0; i < NAMED_WINDOWS; ++i) {
        named_[i].window = NULL;
        named_[i].thread = named_[i].process = 0;
        named_[i].classKnown = named_[i].programKnown = false;
        named_[i].classLength = named_[i].programLength = 0;
    }
}

void TitleRules::clear()
{
    count_ = 0;
    byTitle_ = false;
}

static void logSkippedRule(int line, const char* path, const char* reason)
{
    char text[PATH_SIZE + 160] = "Vistrel: the rule on line ";
    appendInt(text, line);
    appendText(text, " of ");
    appendText(text, path);
    appendText(text, " is skipped: ");
    appendText(text, reason);
    Log(text, NULL);
}

static bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether the bytes begin with the word, ASCII letter case ignored.
static bool startsWith(const char* bytes, DWORD length, const char* word)
{
    DWORD n = static_cast<DWORD>(strlen(word));
    if (length < n) return false;
    for (DWORD i = 0; i < n; ++i) {
        if (lowerAscii(bytes[i]) != word[i]) return false;
    }
    return true;
}

// Reads the bytes, UTF-8 where they are valid UTF-8 and else in the system's code page, into a
// rule's buffer; false when they make more than RULE_TEXT_SIZE - 1 code units.
static bool readRuleText(const char* bytes, DWORD length, bool utf8, WCHAR (&text)[RULE_TEXT_SIZE], int& units)
{
    units = 0;
    text[0] = L'\0';
    if (length == 0) return true;
    if (length > RULE_READ_SIZE) return false;
    WCHAR read[RULE_READ_SIZE];
    int n = utf8 ? MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), read, RULE_READ_SIZE) : 0;
    // A system without UTF-8 conversions reads the bytes in its code page.
    if (n <= 0) n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), read, RULE_READ_SIZE);
    if (n <= 0 || n >= RULE_TEXT_SIZE) return false;
    units = static_cast<int>(appendUnits(text, RULE_TEXT_SIZE, 0, read, static_cast<size_t>(n)));
    return true;
}

// A rule line's value, its blanks already trimmed: "<pattern>" for an ignore rule and
// "<pattern> => <text>" for a rewrite; a pattern may begin with "program:" or "class:".
void TitleRules::add(int line, bool rewrite, const char* value, DWORD length, const char* path)
{
    DWORD patternEnd = length, textBegin = length;
    if (rewrite) {
        // "=>" with a blank or the value's start before it and a blank or its end after it: the
        // trimming of the value took away the blanks at either end.
        DWORD arrow = 0;
        while (arrow + 2 <= length &&
               !(value[arrow] == '=' && value[arrow + 1] == '>' && (arrow == 0 || isBlank(value[arrow - 1])) &&
                 (arrow + 2 == length || isBlank(value[arrow + 2])))) {
            ++arrow;
        }
        if (arrow + 2 > length) {
            logSkippedRule(line, path, "a rewrite rule needs \" => \" between its pattern and its text");
            return;
        }
        patternEnd = arrow;
        textBegin = arrow + 2;
        while (patternEnd > 0 && isBlank(value[patternEnd - 1])) --patternEnd;
        while (textBegin < length && isBlank(value[textBegin])) ++textBegin;
    }
    RuleSubject subject = TITLE_SUBJECT;
    DWORD patternBegin = 0;
    if (startsWith(value, patternEnd, "program:")) {
        subject = PROGRAM_SUBJECT;
        patternBegin = 8;
    } else if (startsWith(value, patternEnd, "class:")) {
        subject = CLASS_SUBJECT;
        patternBegin = 6;
    }
    // "program: notepad.exe" as "program:notepad.exe": users put a blank after every colon.
    while (patternBegin < patternEnd && isBlank(value[patternBegin])) ++patternBegin;
    if (patternBegin == patternEnd) {
        logSkippedRule(line, path, "its pattern is empty");
        return;
    }
    if (count_ == RULE_LIMIT) {
        logSkippedRule(line, path, "only the first 64 rules are used");
        return;
    }
    bool utf8 = isUtf8(value, length);
    Rule& rule = rules_[count_];
    if (!readRuleText(value + patternBegin, patternEnd - patternBegin, utf8, rule.pattern, rule.patternLength)) {
        logSkippedRule(line, path, "its pattern is longer than 255 characters");
        return;
    }
    if (!readRuleText(value + textBegin, length - textBegin, utf8, rule.text, rule.textLength)) {
        logSkippedRule(line, path, "its text is longer than 255 characters");
        return;
    }
    upperCase(rule.pattern, rule.patternLength);
    rule.subject = subject;
    ++count_;
    byTitle_ = byTitle_ || subject == TITLE_SUBJECT;
}

// Upper-cases as the system does in every script it knows. Outside the NT family only the 8-bit
// functions work: a text the code page cannot hold keeps its case, as its titles cannot hold it.
void TitleRules::upperCase(WCHAR* text, int length) const
{
    if (length <= 0) return;
    if (ntFamily_) {
        CharUpperBuffW(text, static_cast<DWORD>(length));
        return;
    }
    static char bytes[2 * TEXT_SIZE];
    static WCHAR upper[TEXT_SIZE];
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, text, length, bytes, sizeof bytes, NULL, &lossy);
    if (n <= 0 || lossy) return;
    CharUpperBuffA(bytes, static_cast<DWORD>(n));
    if (MultiByteToWideChar(CP_ACP, 0, bytes, n, upper, TEXT_SIZE) != length) return;
    memcpy(text, upper, static_cast<size_t>(length) * sizeof *text);
}

// The entry of the window's names, emptied for a window not among the last ones looked at.
TitleRules::Names& TitleRules::namesOf(HWND window)
{
    DWORD process = 0;
    DWORD thread = GetWindowThreadProcessId(window, &process);
    for (int i = 0; i < NAMED_WINDOWS; ++i) {
        Names& names = named_[i];
        if (names.window == window && names.thread == thread && names.process == process) return names;
    }
    Names& names = named_[nextNamed_];
    nextNamed_ = (nextNamed_ + 1) % NAMED_WINDOWS;
    names.window = window;
    names.thread = thread;
    names.process = process;
    names.classKnown = names.programKnown = false;
    names.classLength = names.programLength = 0;
    return names;
}

// No message goes to the window: the class name is the system's.
bool TitleRules::lookUpClass(Names& names)
{
    if (!names.classKnown) {
        names.classKnown = true;
        int length = 0;
        if (ntFamily_) {
            length = GetClassNameW(names.window, names.className, NAME_SIZE);
        } else {
            char bytes[NAME_SIZE];
            int n = GetClassNameA(names.window, bytes, NAME_SIZE);
            length = n > 0 ? MultiByteToWideChar(CP_ACP, 0, bytes, n, names.className, NAME_SIZE - 1) : 0;
        }
        if (length < 0 || length >= NAME_SIZE) length = 0;
        names.className[length] = L'\0';
        names.classLength = length;
        copyText(names.upperClassName, names.className);
        upperCase(names.upperClassName, length);
    }
    return names.classLength > 0;
}

// The file name of the window's program, asked of the system with the least access there is, so
// that any process of the user's can be named and none is opened for reading.
bool TitleRules::lookUpProgram(Names& names)
{
    if (!names.programKnown) {
        names.programKnown = true;
        names.programLength = 0;
        OpenProcessFn openProcess = systemFunctionAs<OpenProcessFn>(OPEN_PROCESS);
        QueryFullProcessImageNameWFn queryImageName =
            systemFunctionAs<QueryFullProcessImageNameWFn>(QUERY_FULL_PROCESS_IMAGE_NAME);
        if (openProcess == NULL || queryImageName == NULL || names.thread == 0 || names.process == 0) return false;
        HANDLE process = openProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, names.process);
        if (process == NULL) return false;
        WCHAR path[IMAGE_PATH_SIZE];
        DWORD size = IMAGE_PATH_SIZE;
        bool named = queryImageName(process, 0, path, &size) != FALSE && size > 0 && size < IMAGE_PATH_SIZE;
        CloseHandle(process);
        if (!named) return false;
        DWORD name = size;
        while (name > 0 && path[name - 1] != L'\\' && path[name - 1] != L'/') --name;
        names.programLength = static_cast<int>(appendUnits(names.program, NAME_SIZE, 0, path + name, size - name));
        copyText(names.upperProgram, names.program);
        upperCase(names.upperProgram, names.programLength);
    }
    return names.programLength > 0;
}

// The text of the first rule that matches, in ruleText and textLength_; NULL when none does.
const WCHAR* TitleRules::match(HWND window, const WCHAR* title, int length, const WCHAR* upper)
{
    Names* names = NULL;
    for (int i = 0; i < count_; ++i) {
        const Rule& rule = rules_[i];
        const WCHAR* subject = title;
        const WCHAR* upperSubject = upper;
        int subjectLength = length;
        if (rule.subject != TITLE_SUBJECT && names == NULL) names = &namesOf(window);
        if (rule.subject == CLASS_SUBJECT) {
            if (!lookUpClass(*names)) continue;
            subject = names->className;
            upperSubject = names->upperClassName;
            subjectLength = names->classLength;
        } else if (rule.subject == PROGRAM_SUBJECT) {
            if (!lookUpProgram(*names)) continue;
            subject = names->program;
            upperSubject = names->upperProgram;
            subjectLength = names->programLength;
        }
        WildcardCaptures captures;
        if (!matchWildcards(rule.pattern, static_cast<size_t>(rule.patternLength), upperSubject,
                            static_cast<size_t>(subjectLength), captures)) {
            continue;
        }
        textLength_ = static_cast<int>(expandCaptures(rule.text, static_cast<size_t>(rule.textLength), subject, captures, title,
                       static_cast<size_t>(length), ruleText, TEXT_SIZE));
        return ruleText;
    }
    return NULL;
}

const WCHAR* TitleRules::apply(HWND window, const WCHAR* title, int length)
{
    if (count_ == 0) return title;
    if (byTitle_) {
        // All of its length: a title may hold a NUL, and what follows it counts as well.
        appendUnits(upperTitle, TEXT_SIZE, 0, title, static_cast<size_t>(length));
        upperCase(upperTitle, length);
    }
    const WCHAR* text = match(window, title, length, upperTitle);
    return text != NULL ? text : title;
}

// Outside the NT family: the title in the code page, matched as UTF-16 and the rule's text made
// 8-bit again, cut on a whole character.
const char* TitleRules::apply(HWND window, const char* title, int length)
{
    if (count_ == 0) return title;
    static WCHAR wide[TEXT_SIZE];
    int units = length > 0 ? MultiByteToWideChar(CP_ACP, 0, title, length, wide, TEXT_SIZE - 1) : 0;
    if (units < 0) units = 0;
    wide[units] = L'\0';
    appendUnits(upperTitle, TEXT_SIZE, 0, wide, static_cast<size_t>(units));
    upperCase(upperTitle, units);
    const WCHAR* text = match(window, wide, units, upperTitle);
    if (text == NULL) return title;
    int textLength = textLength_;
    int bytes = 0;
    while (textLength > 0 && (bytes = WideCharToMultiByte(CP_ACP, 0, text, textLength, ruleTextBytes, TEXT_SIZE - 1,
                                                           NULL, NULL)) == 0) {
        textLength = static_cast<int>(endOnWholeCharacter(ruleText, static_cast<size_t>(textLength - textLength / 8 - 1)));
    }
    ruleTextBytes[bytes] = '\0';
    return ruleTextBytes;
}

// Every rule line counts, in file order, not only the first of its key.
void TitleRules::read(const char* bytes, DWORD length, const char* path)
{
    clear();
    int lineNumber = 0;
    for (SettingsOffset at = firstLine(bytes, length); at < length;) {
        SettingsLine line;
        readLine(bytes, length, at, line);
        ++lineNumber;
        bool rewrite = isKey(bytes, line, "vistrel.rewrite:");
        if (rewrite || isKey(bytes, line, "vistrel.ignore:")) {
            add(lineNumber, rewrite, bytes + line.valueBegin, line.valueEnd - line.valueBegin, path);
        }
        at = line.next;
    }
}
