// The title rules part: the rules read from the settings file's rule lines, and the class and
// program names of the last windows they looked at. It answers the text a window's title shows:
// rewritten by the first rule that matches, empty where a rule hides it, or the title as it is.
#pragma once

#include <windows.h>

#include "sizes.h"

const int RULE_LIMIT = 64;       // rules read from the settings file; later ones are skipped
const int RULE_TEXT_SIZE = 256;  // a rule's pattern or text: at most 255 characters
const int NAMED_WINDOWS = 8;     // windows whose class and program are kept

enum RuleSubject { TITLE_SUBJECT, PROGRAM_SUBJECT, CLASS_SUBJECT };

class TitleRules {
public:
    // No rules, no names kept.
    TitleRules();
    // Outside the NT family text is upper-cased through the code page.
    void setNtFamily(bool ntFamily) { ntFamily_ = ntFamily; }
    void clear();
    // Every rule line of the file's bytes, in file order; a line that cannot be used is logged with
    // its number and the path.
    void read(const char* bytes, DWORD length, const char* path);
    int count() const { return count_; }

    // The text the window's title shows: the title itself where no rule matches, the matching
    // rule's text (empty for a rule that hides the title) where one does. Kept until the next call.
    const WCHAR* apply(HWND window, const WCHAR* title, int length);
    // Outside the NT family: the title in the code page, matched as UTF-16, the text made 8-bit.
    const char* apply(HWND window, const char* title, int length);

private:
    struct Rule {
        RuleSubject subject;
        int patternLength, textLength;
        WCHAR pattern[RULE_TEXT_SIZE];   // upper-cased, as what it is matched with
        WCHAR text[RULE_TEXT_SIZE];      // empty: the window counts as one without a title
    };
    // A window never changes its class or program; a handle may be given to a new window once the
    // old one is gone, so the names are kept for the handle with its thread and process.
    struct Names {
        HWND window;
        DWORD thread, process;
        bool classKnown, programKnown;
        int classLength, programLength;  // 0: the window has none the rules can use
        WCHAR className[NAME_SIZE], upperClassName[NAME_SIZE];
        WCHAR program[NAME_SIZE], upperProgram[NAME_SIZE];
    };

    void add(int line, bool rewrite, const char* value, DWORD length, const char* path);
    void upperCase(WCHAR* text, int length) const;
    const WCHAR* match(HWND window, const WCHAR* title, int length, const WCHAR* upperTitle);
    Names& namesOf(HWND window);
    bool lookUpClass(Names& names);
    bool lookUpProgram(Names& names);

    bool ntFamily_;
    Rule rules_[RULE_LIMIT];
    int count_;
    bool byTitle_;                   // a rule matches titles: only then is the title upper-cased
    Names named_[NAMED_WINDOWS];
    int nextNamed_;                  // the entry a window not among them replaces
    int textLength_;                 // of the last matching rule's text
};
