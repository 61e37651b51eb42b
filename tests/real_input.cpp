// Real keyboard and mouse input for the tests.
#include "real_input.h"

#include <atomic>
#include <thread>

#include "plugin_fixture.h"

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMilliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        pumpMessages();
        if (done()) return true;
        if (GetTickCount() - start >= timeoutMilliseconds) return false;
        Sleep(10);
    }
}

void sendKey(WORD key, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

HeldKey::HeldKey(WORD key) : key_(key)
{
    sendKey(key_, false);
    pumpUntil([this] { return (GetAsyncKeyState(key_) & 0x8000) != 0; });
}

HeldKey::~HeldKey()
{
    sendKey(key_, true);
    pumpUntil([this] { return (GetAsyncKeyState(key_) & 0x8000) == 0; });
}

void sendMouse(DWORD flags, POINT p, bool move)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    if (move) {
        // Rounded up, so that scaling back to pixels lands on p itself.
        int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        input.mi.dx = static_cast<LONG>((p.x * 65536LL + width - 1) / width);
        input.mi.dy = static_cast<LONG>((p.y * 65536LL + height - 1) / height);
        flags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

void turnWheel(int delta)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    input.mi.mouseData = static_cast<DWORD>(delta);
    SendInput(1, &input, sizeof input);
}

bool movePointerTo(POINT p)
{
    sendMouse(0, p);
    return pumpUntil([p] {
        POINT at = {};
        return GetCursorPos(&at) && at.x == p.x && at.y == p.y;
    });
}

void rightClickHere()
{
    POINT unused = {};
    sendMouse(MOUSEEVENTF_RIGHTDOWN, unused, false);
    sendMouse(MOUSEEVENTF_RIGHTUP, unused, false);
}

// Whether thread holds the pointer: a window of it captured it, or it runs the system's move loop.
static bool holdsPointer(DWORD thread)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) && ((info.flags & GUI_INMOVESIZE) != 0 || info.hwndCapture != nullptr);
}

// The press carries no move: under Wine a pointer move re-reads the modifier keys from the X
// server, which knows nothing of an injected Ctrl. The moves wait for the capture, since until then
// they would go to whatever window lies under the pointer.
void captureDragFromHere(POINT from, POINT to)
{
    DWORD pumping = GetCurrentThreadId();
    std::atomic<bool> released{false};
    sendMouse(MOUSEEVENTF_LEFTDOWN, from, false);
    std::thread feeder([from, to, pumping, &released] {
        DWORD start = GetTickCount();
        while (!holdsPointer(pumping) && GetTickCount() - start < 10000) Sleep(10);
        for (int step = 1; step <= 4; ++step) {
            sendMouse(0, {from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
            Sleep(20);
        }
        sendMouse(MOUSEEVENTF_LEFTUP, to);
        released = true;
    });
    pumpUntil([&released, pumping] { return released && !holdsPointer(pumping); }, 20000);
    feeder.join();
    pumpMessages();
}

void pumpFor(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    do {
        pumpMessages();
        Sleep(10);
    } while (GetTickCount() - start < milliseconds);
}
