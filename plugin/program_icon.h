// The program icon part: the icon of the window the label came from, asked of that window without
// waiting, the request whose answer is awaited, and the library kept loaded while an answer is on
// its way. It says whether what shows changed and never sizes anything.
#pragma once

#include <windows.h>

// Where answers go: the coordinator's, which hands them to answer() of the instance's icon.
typedef void (*IconAnswerSink)(HWND window, ULONG_PTR request, HICON icon);
void setIconAnswerSink(IconAnswerSink sink);

class ProgramIcon {
public:
    ProgramIcon();
    // The icon shown, or NULL; its window's, never destroyed here.
    HICON handle() const { return handle_; }
    // Follows the window: its class's icon at once, its own asked for. Asked again, the same window
    // keeps the icon it shows until an answer changes it. True when the icon shown changed.
    bool follow(HWND window);
    // No icon, and any answer on its way forgotten; true when one was shown.
    bool drop();
    // An answer to a request; true when the icon shown changed.
    bool answer(HWND window, ULONG_PTR request, HICON icon);
    // Drops the icon of a window that no longer exists; true when one was shown.
    bool dropIfGone();

private:
    HICON handle_;
    HWND window_;              // the window the icon or the answer awaited is from
    ULONG_PTR request_;        // the answer awaited, or 0
    WPARAM asked_;             // which of the window's icons it asks for
    HICON classIcon_;          // the class's small icon, else its big one
    bool classSmall_;          // the class has a small icon, which outranks the window's big one
    bool taking_;              // an answer now comes inside follow(), which reports it
};

// The library cannot be unloaded under an answer on its way: one more reference to it is kept for
// good. A hung window may answer at any time, or never.
void keepLibraryForIconAnswers(HMODULE module);
