// The label source part: the label's text, the window it was last taken from, the window and title
// the plug-in last read, the countdown of a sent text, the window event hooks that tell of new
// foreground windows and titles between ticks, and which windows the label follows (every foreground
// window, or those in front on its own monitor). It answers whose title the label shows, and what
// changed when a title is offered.
#pragma once

#include <windows.h>

#include "sizes.h"

enum LabelChange {
    LABEL_KEPT,            // nothing that shows changed
    LABEL_NEW_TEXT,        // the text changed
    LABEL_NEW_WINDOW,      // the same text, from another window
};

enum WindowEvent {
    EVENT_IGNORED,
    EVENT_TITLE,           // the followed window's title changed, or that of the one shown by monitor
    EVENT_PLACE,           // one of those windows moved or was sized
    EVENT_FOREGROUND,      // another window came to the foreground
};

class LabelSource {
public:
    // An empty label, nothing read, followed or hooked.
    LabelSource();
    // On the NT family titles are read, kept and drawn as Unicode, in the wide label.
    void setNtFamily(bool ntFamily) { ntFamily_ = ntFamily; }
    const WCHAR* wide() const { return wideLabel_; }
    const char* narrow() const { return label_; }
    // The window the label was last taken from; NULL for a sent text or the plug-in's own.
    HWND window() const { return window_; }

    // A text of the host's or the plug-in's own; the next title read runs the rules again.
    void setText(const char* text);
    // Reads the window's title; false when the window and its title are as at the last read, which
    // changes nothing and runs no rules. The title read is title() or narrowTitle(), titleLength() long.
    bool readTitle(HWND window);
    const WCHAR* title() const;
    const char* narrowTitle() const;
    int titleLength() const { return titleLength_; }
    // Forgets the last read, so that the next read runs the rules again (the rules changed).
    void forgetRead() { readKnown_ = false; }
    // The text the rules made of the window's title: the new label unless it is empty.
    LabelChange offer(HWND window, const WCHAR* text);
    LabelChange offer(HWND window, const char* text);

    // vistrel.follow: through the host's reader, read and never written; NULL reads none: all.
    void readFollow(const char* file);
    // The window whose title the label shows: the foreground, or with "monitor" the last window in
    // front on the label window's monitor, the desktop once that one has closed or moved away.
    HWND shownWindow(HWND foreground, HWND labelWindow);
    // The window the label's commands act on: the one shownWindow last chose.
    HWND shown() const { return followMonitor_ ? front_ : followed_; }
    // The label or a window may stand on another monitor now: the next shownWindow looks again.
    // False where the label follows every window, and monitors do not matter.
    bool judgeAgain();

    // A sent text stays for this many ticks before titles are followed again.
    void startCountdown(int ticks) { countdown_ = ticks; }
    bool countingDown() const { return countdown_ > 0; }
    int countdown() const { return countdown_; }
    // One tick of the countdown; false when there was none to count.
    bool countDown();

    // The foreground hook for every process, then the followed window's title and place hook; proc
    // hears them. A refused hook is no failure: the tick alone still follows the foreground.
    void setHooks(WINEVENTPROC proc);
    void removeHooks();
    // The foreground window the label last followed, whose process's title changes are heard, and
    // those of the window shown by monitor where it belongs to another process.
    HWND followed() const { return followed_; }
    void follow(HWND foreground);
    WindowEvent classify(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child) const;

private:
    template <typename Char> bool sameUnits(const Char* title, const Char* last, int length) const;
    void hearProcess(HWINEVENTHOOK& hook, DWORD& hookProcess, DWORD process);
    void hearFront();

    bool ntFamily_;
    char label_[TEXT_SIZE];
    WCHAR wideLabel_[TEXT_SIZE];
    HWND window_;
    bool readKnown_;                 // readWindow_ and its title hold the last read
    HWND readWindow_;
    WCHAR readWideTitle_[TEXT_SIZE];
    char readTitle_[TEXT_SIZE];
    int titleLength_;
    int countdown_;
    WINEVENTPROC proc_;
    HWINEVENTHOOK foregroundHook_;   // foreground changes, every process
    HWINEVENTHOOK nameHook_;         // title and place changes in the followed window's process
    DWORD nameHookProcess_;
    HWINEVENTHOOK frontHook_;        // the same in front_'s process, where the other hook misses it
    DWORD frontHookProcess_;
    HWND followed_;
    bool followMonitor_;             // vistrel.follow: monitor
    bool judged_;                    // judgedForeground_ was placed against the label's monitor
    HWND judgedForeground_;
    HWND front_;                     // the last window in front on the label's monitor, or NULL
};
