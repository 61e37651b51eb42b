// When the plug-in writes its settings file, counted at its own WriteFile import: a new place is
// written once, whoever moved the window, a Ctrl-drag once at its end, and the plug-in's own
// resizes, re-orders and toggles of one key write nothing of the whole file.
#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "iat_patch.h"
#include "plugin_fixture.h"
#include "real_input.h"

namespace {

// Starts at 300,200 with auto-resize on, so titles and texts resize the window; 300,200 is also
// where the Ctrl-drag starts.
const char* const START_SETTINGS =
    "vistrel.position.x: 300\n"
    "vistrel.position.y: 200\n"
    "vistrel.alwaysOnTop: false\n"
    "vistrel.snapWindow: false\n"
    "vistrel.autoResize: true\n"
    "vistrel.timerInterval: 1\n";

// A style with a wider bevel and border: every size changes.
const char* const WIDER_STYLE =
    "toolbar: Flat Gradient Vertical\n"
    "toolbar.color: #102030\n"
    "toolbar.colorTo: #405060\n"
    "toolbar.textColor: #F0E0D0\n"
    "borderColor: #000000\n"
    "bevelWidth: 4\n"
    "borderWidth: 4\n"
    "toolbar.font: Tahoma\n";

// Every block the plug-in wrote through WriteFile: its settings file is all it writes.
std::vector<std::string> writes;

// Each block is recorded and then passed to the real WriteFile, so the file on disk still changes
// and can be read after end().
BOOL WINAPI recordWrite(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped)
{
    writes.emplace_back(static_cast<const char*>(data), length);
    return WriteFile(file, data, length, written, overlapped);
}

// Gives "x,y" from a settings text, in the same form as placeOfWindow, so the two compare as
// strings.
std::string placeIn(const std::string& text)
{
    auto values = settingsValues(text);
    return values["vistrel.position.x:"] + "," + values["vistrel.position.y:"];
}

}  // namespace

class SettingsWrites : public PluginFixture {
protected:
    // Starts the plug-in from START_SETTINGS and counts its writes from the first tick on.
    void beginCounting(bool withSlit)
    {
        writeSettings(START_SETTINGS);
        ASSERT_EQ(withSlit ? beginEx(host::slitWindow()) : begin(), 0);
        // The first tick and pump come before the clear, so startup writes are not counted; writes
        // is shared by all cases, so the clear also drops the previous case's blocks.
        tick();
        pumpMessages();
        writes.clear();
    }

    std::string placeOfWindow()
    {
        // The window's left and top on the screen, as "x,y".
        RECT r = windowRect();
        return std::to_string(r.left) + "," + std::to_string(r.top);
    }

    int width() { return windowWidth(window()); }
};

TEST_F(SettingsWrites, ThePluginsOwnChangesWriteNothingAndANewPlaceIsWrittenOnce)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        size_t expectedWrites;
        bool slit;
    };
    ForegroundWindow app("Start");
    const Case cases[] = {
        {"titles of changing length",
         [&] {
             // The set starts with the current width; at least four distinct widths prove that the
             // titles resized the window, and still none of them may write.
             std::set<int> widths = {width()};
             for (int length : {40, 8, 60, 20, 90, 3}) {
                 app.setTitle(std::string(length, 'T').c_str());
                 tick();
                 widths.insert(width());
             }
             EXPECT_GE(widths.size(), 4u) << "the titles resized the window";
         },
         0, false},
        {"sent texts",
         [&] {
             for (int length : {50, 10, 70, 30}) {
                 host::sendSetLabel(std::string(length, 'S').c_str());
                 // Two ticks let each sent text run its full time.
                 tick(2);
             }
         },
         0, false},
        {"a style change",
         [&] {
             int height = windowRect().bottom - windowRect().top;
             useStyle(WIDER_STYLE);
             // HM_RECONFIGURE makes the plug-in read the new style and resize.
             SendMessageA(window(), HM_RECONFIGURE, 0, 0);
             EXPECT_GT(windowRect().bottom - windowRect().top, height) << "the style resized the window";
         },
         0, false},
        {"a new scale",
         [&] {
             RECT r = windowRect();
             // The suggested rectangle is 1.5 times the current one, matching 144 dpi against the
             // default 96.
             RECT suggested = {r.left, r.top, r.left + (r.right - r.left) * 3 / 2, r.top + (r.bottom - r.top) * 3 / 2};
             SendMessageA(window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
         },
         0, false},
        {"the icon on and off",
         [&] {
             // Sent twice, so the setting ends as it started.
             host::broadcast("@VistrelInternal ShowIcon");
             host::broadcast("@VistrelInternal ShowIcon");
         },
         0, false},
        {"fit text on and off",
         [&] {
             host::broadcast("@VistrelInternal FitText");
             host::broadcast("@VistrelInternal FitText");
         },
         0, false},
        {"a move by another program",
         [&] { SetWindowPos(window(), nullptr, 350, 260, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
         1, false},
        {"a move, then a title",
         [&] {
             // The move writes once; the resize from the title that follows adds no write, and
             // that one write holds the moved place.
             SetWindowPos(window(), nullptr, 410, 220, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             app.setTitle(std::string(75, 'M').c_str());
             tick();
         },
         1, false},
        {"moves within the system's move loop: written at its end",
         [&] {
             // Three moves inside the move loop write nothing until WM_EXITSIZEMOVE.
             SendMessageA(window(), WM_ENTERSIZEMOVE, 0, 0);
             for (int x : {320, 340, 360}) {
                 SetWindowPos(window(), nullptr, x, 240, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             }
             EXPECT_TRUE(writes.empty()) << "written during the loop";
             SendMessageA(window(), WM_EXITSIZEMOVE, 0, 0);
         },
         1, false},
        {"the slit joined: its state and the slit's place", [&] { host::broadcast("@VistrelInternal ToggleSlit"); },
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.setTitle("Start");
        beginCounting(c.slit);
        // Put in for each case only after beginCounting, and taken out at the end of the
        // iteration.
        ImportPatch patch(module, "KERNEL32.dll", "WriteFile", reinterpret_cast<void*>(recordWrite));
        ASSERT_TRUE(patch.active());
        c.act();
        pumpMessages();
        EXPECT_EQ(writes.size(), c.expectedWrites);
        if (!writes.empty()) {
            EXPECT_EQ(placeIn(writes.back()), placeOfWindow()) << "the write holds the new place";
        }
        if (c.slit) {
            ASSERT_EQ(writes.size(), 1u);
            // The single write already holds inSlit true.
            EXPECT_EQ(settingsValues(writes[0])["vistrel.inSlit:"], "true") << "never the state before the toggle";
        }
        std::string last = placeOfWindow();
        // end() unloads the plug-in; the file must then hold the place taken just before.
        end();
        EXPECT_EQ(placeIn(settingsText()), last) << "at unload the file holds the last place";
    }
}

TEST_F(SettingsWrites, ACtrlDragIsWrittenOnceAtItsEndHoldingTheLastPlace)
{
    beginCounting(false);
    ImportPatch patch(module, "KERNEL32.dll", "WriteFile", reinterpret_cast<void*>(recordWrite));
    ASSERT_TRUE(patch.active());
    RECT r = windowRect();
    // 20,4 is inside the window near its top edge; a drag from 300,200 by +160,+120 ends at
    // 460,320.
    POINT grab = {r.left + 20, r.top + 4};
    ASSERT_TRUE(movePointerTo(grab));
    {
        // Ctrl is held only for the drag and released when this scope ends.
        HeldKey ctrl(VK_CONTROL);
        captureDragFromHere(grab, {grab.x + 160, grab.y + 120});
    }
    r = windowRect();
    ASSERT_EQ(r.left, 460) << "the drag moved the window";
    ASSERT_EQ(r.top, 320);
    ASSERT_EQ(writes.size(), 1u) << "one write for the whole drag";
    EXPECT_EQ(placeIn(writes[0]), "460,320");
    EXPECT_EQ(placeIn(settingsText()), "460,320");
}
