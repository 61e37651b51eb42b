// Real keyboard and mouse input for the tests, sent through the system as a user's would be, and
// bounded waits for what it causes.
#pragma once

#include <windows.h>

#include <functional>

// Pumps this thread's messages (as pumpMessages does) until done() holds or the time is up;
// returns done().
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMilliseconds = 10000);
// Pumps this thread's messages (as pumpMessages does) for the time given.
void pumpFor(DWORD milliseconds);

void sendKey(WORD key, bool up);

// Holds a key down through real input for the lifetime of the object.
class HeldKey {
public:
    explicit HeldKey(WORD key);
    ~HeldKey();
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    WORD key_;
};

// Real mouse input: moves to p when move is set, with the button flags given.
void sendMouse(DWORD flags, POINT p, bool move = true);
// Turns the wheel where the pointer stands: WHEEL_DELTA a notch, positive away from the user.
void turnWheel(int delta);
// Moves the pointer to p and waits until the system has it there.
bool movePointerTo(POINT p);
// A right click where the pointer stands.
void rightClickHere();
// Presses the left button where the pointer stands, at from, to drag what the press takes hold of;
// once the window pressed on has captured the pointer (or the system's move loop has started), a
// second thread moves the pointer to to in steps and releases it, while this thread pumps until
// the drag is over.
void captureDragFromHere(POINT from, POINT to);
