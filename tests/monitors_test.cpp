// Saved positions on several monitors: the plug-in's monitor and screen metric lookups are patched
// to lay out monitors around the primary, since the virtual display cannot arrange them.
#include <string.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "fake_monitors.h"
#include "iat_patch.h"
#include "plugin_fixture.h"

namespace {

const int PRIMARY_WIDTH = 1024, PRIMARY_HEIGHT = 768;

int WINAPI fakeGetSystemMetrics(int index)
{
    if (index == SM_CXSCREEN) return PRIMARY_WIDTH;
    if (index == SM_CYSCREEN) return PRIMARY_HEIGHT;
    return GetSystemMetrics(index);
}

// The monitor functions the fake layout answers; any other would see the real display.
const char* const FAKED_MONITOR_FUNCTIONS[] = {"MonitorFromRect", "MonitorFromPoint", "GetMonitorInfoA",
                                              "GetMonitorInfoW"};

const RECT PRIMARY = {0, 0, PRIMARY_WIDTH, PRIMARY_HEIGHT};

struct Layout {
    const char* name;
    std::vector<RECT> monitors;  // besides the primary
};

struct Case {
    int x, y;
    int expectX, expectY;
};

std::string positionFile(int x, int y, const char* more = "")
{
    return "vistrel.position.x: " + std::to_string(x) + "\nvistrel.position.y: " + std::to_string(y) +
           "\nvistrel.snapWindow: false\n" + more;
}

std::string caseName(const Case& c)
{
    return std::to_string(c.x) + ", " + std::to_string(c.y);
}

class Monitors : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        fakeMonitors.clear();
        metrics_.reset(new ImportPatch(module, "USER32.dll", "GetSystemMetrics",
                                       reinterpret_cast<void*>(fakeGetSystemMetrics)));
        lookUp({{"MonitorFromRect", reinterpret_cast<void*>(fakeMonitorFromRect)},
                {"MonitorFromPoint", reinterpret_cast<void*>(fakeMonitorFromPoint)},
                {"GetMonitorInfoA", reinterpret_cast<void*>(fakeGetMonitorInfo)},
                {"GetMonitorInfoW", reinterpret_cast<void*>(fakeGetMonitorInfo)}});
    }

    void TearDown() override
    {
        for (const std::string& name : LookupPatch::asked()) {
            if (name.find("Monitor") == std::string::npos) continue;
            bool faked = false;
            for (const char* function : FAKED_MONITOR_FUNCTIONS) faked = faked || name == function;
            if (!faked) ADD_FAILURE() << "asked for " << name << ", which the fake layout does not answer";
        }
        lookup_.reset();
        metrics_.reset();
        PluginFixture::TearDown();
    }

    void layOut(const Layout& layout)
    {
        fakeMonitors.assign(1, PRIMARY);
        fakeMonitors.insert(fakeMonitors.end(), layout.monitors.begin(), layout.monitors.end());
    }

    // Starts with the position saved and returns where the window stands.
    POINT startAt(int x, int y)
    {
        writeSettings(positionFile(x, y, "vistrel.autoResize: false\n"));
        if (begin() != 0) return {INT_MIN, INT_MIN};
        RECT r = windowRect();
        end();
        return {r.left, r.top};
    }

    // Starts at a neutral place, sizes the window, then reads the position back with Read Settings.
    // Reading moves nothing by itself; the auto-resize after it takes the window to the position read.
    POINT readBackAt(int x, int y, int width, int height)
    {
        writeSettings(positionFile(300, 200, "vistrel.autoResize: false\n"));
        if (begin() != 0) return {INT_MIN, INT_MIN};
        SetWindowPos(window(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        writeSettings(positionFile(x, y, "vistrel.autoResize: true\n"));
        host::broadcast("@VistrelInternal ReadSettings");
        RECT r = windowRect();
        end();
        return {r.left, r.top};
    }

    // The case's position comes back as expected at start-up and at Read Settings.
    void expectPlaced(const Case& c)
    {
        SCOPED_TRACE(caseName(c));
        POINT started = startAt(c.x, c.y);
        EXPECT_EQ(started.x, c.expectX) << "at start-up";
        EXPECT_EQ(started.y, c.expectY) << "at start-up";
        POINT read = readBackAt(c.x, c.y, 100, 8);
        EXPECT_EQ(read.x, c.expectX) << "at Read Settings";
        EXPECT_EQ(read.y, c.expectY) << "at Read Settings";
    }

    // Answers the plug-in's look-ups by name; before it starts, as it looks up once.
    void lookUp(std::initializer_list<LookupPatch::Answer> answers)
    {
        lookup_.reset();
        lookup_.reset(new LookupPatch(module, answers));
        ASSERT_TRUE(lookup_->active());
    }

    std::unique_ptr<ImportPatch> metrics_;
    std::unique_ptr<LookupPatch> lookup_;
};

}  // namespace

TEST_F(Monitors, ASavedPositionOnAnyMonitorIsKeptAndOneOnNoneReturnsToThePrimary)
{
    const Layout layouts[] = {
        {"one monitor", {}},
        {"a second monitor to the right", {{PRIMARY_WIDTH, 0, 2 * PRIMARY_WIDTH, PRIMARY_HEIGHT}}},
        {"a taller one to the left", {{-1280, -200, 0, 1024}}},
        {"a wide one above", {{-448, -1080, 1472, 0}}},
        {"one below", {{0, PRIMARY_HEIGHT, PRIMARY_WIDTH, 2 * PRIMARY_HEIGHT}}},
        {"one left, one right and one above", {{-1280, 0, 0, 1024}, {1024, 100, 2304, 900}, {0, -600, 800, 0}}},
    };
    // The table lists, for each layout, positions on its monitors, on their edges and on none;
    // the window is created 100 x 16, the least width at the natural height.
    const std::vector<Case> cases[] = {
        {
            {1023, 767, 1023, 767},
            {1024, 768, 0, 0},
            {1500, 300, 0, 300},
            {300, 900, 300, 0},
            {-99, -7, -99, -7},
            {-100, 300, 0, 300},
            {300, -16, 300, 0},
            {-1500, 300, 0, 300},
            {-5000, 768, 0, 0},
        },
        {
            {1500, 300, 1500, 300},
            {2047, 767, 2047, 767},
            {2048, 300, 0, 300},
            {1500, 800, 0, 0},
            {1500, -16, 0, 0},
            {-1500, 300, 0, 300},
        },
        {
            {-900, 900, -900, 900},
            {-1379, 500, -1379, 500},
            {-1380, 500, 0, 500},
            {-1500, 300, 0, 300},
            {-900, 1024, 0, 0},
            {-900, -216, 0, 0},
            {1500, 300, 0, 300},
        },
        {
            {1400, -500, 1400, -500},
            {-500, -1000, -500, -1000},
            {1472, -500, 0, 0},
            {300, -1096, 300, 0},
            {1400, 300, 0, 300},
        },
        {
            {300, 1000, 300, 1000},
            {1023, 1535, 1023, 1535},
            {300, 1536, 300, 0},
            {1100, 1000, 0, 0},
        },
        {
            {-1200, 1000, -1200, 1000},
            {2000, 850, 2000, 850},
            {700, -500, 700, -500},
            {900, -500, 900, 0},
            {2000, 50, 0, 50},
            {-1200, 1024, 0, 0},
        },
    };
    static_assert(sizeof layouts / sizeof layouts[0] == sizeof cases / sizeof cases[0], "a table per layout");
    for (size_t i = 0; i < sizeof layouts / sizeof layouts[0]; ++i) {
        SCOPED_TRACE(layouts[i].name);
        layOut(layouts[i]);
        for (const Case& c : cases[i]) expectPlaced(c);
    }
}

TEST_F(Monitors, ReadSettingsJudgesByTheWindowsCurrentSize)
{
    layOut({"a second monitor to the right", {{PRIMARY_WIDTH, 0, 2 * PRIMARY_WIDTH, PRIMARY_HEIGHT}}});
    struct SizedCase {
        int width, height;
        Case c;
    };
    const SizedCase cases[] = {
        {300, 40, {-250, -30, -250, -30}},
        {100, 8, {-250, -30, 0, 0}},
        {300, 40, {2300, 300, 0, 300}},
        {600, 40, {-550, 300, -550, 300}},
    };
    for (const SizedCase& sized : cases) {
        SCOPED_TRACE(caseName(sized.c) + " at " + std::to_string(sized.width) + " x " + std::to_string(sized.height));
        POINT read = readBackAt(sized.c.x, sized.c.y, sized.width, sized.height);
        EXPECT_EQ(read.x, sized.c.expectX);
        EXPECT_EQ(read.y, sized.c.expectY);
    }
    // At start-up the window is still 100 x 16, whatever its size was when it was last seen.
    POINT started = startAt(-250, -30);
    EXPECT_EQ(started.x, 0);
    EXPECT_EQ(started.y, 0);
}

TEST_F(Monitors, WithoutTheMonitorFunctionsOnlyThePrimaryScreenCounts)
{
    // The library must load where those functions do not exist, so it may not import them.
    for (const char* function : {"MonitorFromRect", "MonitorFromPoint", "MonitorFromWindow", "GetMonitorInfoA",
                                 "GetMonitorInfoW", "EnumDisplayMonitors"}) {
        ImportPatch imported(module, "USER32.dll", function, reinterpret_cast<void*>(fakeMonitorFromRect));
        EXPECT_FALSE(imported.active()) << function;
    }

    // As an old system answers them: not at all.
    lookUp({{"MonitorFromRect", nullptr}, {"MonitorFromPoint", nullptr}, {"GetMonitorInfoA", nullptr},
            {"GetMonitorInfoW", nullptr}});
    layOut({"a second monitor to the right, unknown to the system", {{PRIMARY_WIDTH, 0, 2 * PRIMARY_WIDTH, PRIMARY_HEIGHT}}});
    const Case cases[] = {
        {1023, 767, 1023, 767},
        {1500, 300, 0, 300},
        {300, 768, 300, 0},
        {-99, -7, -99, -7},
        {-100, -16, 0, 0},
        {-1500, 300, 0, 300},
    };
    for (const Case& c : cases) expectPlaced(c);
}
