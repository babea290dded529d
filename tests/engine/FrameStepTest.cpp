// What a frame of the main view runs besides drawing: the lamp's fade and
// flicker, and the profiler's timed section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/Block.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/View.h"
#include "tests/engine/EngineFixture.h"

namespace {

using engine_test::EngineFixture;

// The game clock of these frames: it moves only when a test moves it, and
// by one tick at each reading while `ticking` is set.
uint32_t g_now = 0;
bool g_ticking = false;
uint32_t FakeClock(void)
{
    return g_ticking ? g_now++ : g_now;
}

class FrameSteps : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        g_now = 1000;
        g_ticking = false;
        services.getTime = FakeClock;
        Math_SetRandomState(MATH_RANDOM_SEED);
        Render_LampOffNow();
        Level* level = Room();
        room = &level->sectors[0];
        room->light = 0;
        main = MakeView(160, 100);
        scope = MakeView(64, 64);
        World_AddView(g_world, main);
        World_AddView(g_world, scope);
        View_SetFrameTime(0.1f);
    }
    void TearDown() override
    {
        Render_LampOffNow();
        View_SetFrameTime(0.0f);
        // The fixture destroys its views itself.
        g_world->views[0] = g_world->views[1] = nullptr;
        g_world->viewCount = 0;
        EngineFixture::TearDown();
    }
    // One frame of the main view, a tenth of a second of game time after the last.
    std::vector<uint8_t> Frame()
    {
        g_now += 100;
        return Render(main, room, 5, 5, 5, 4096);
    }
    Sector* room = nullptr;
    View* main = nullptr;
    View* scope = nullptr;
};

TEST_F(FrameSteps, TheMainViewsFramesFadeAndFlickerTheLamp)
{
    const std::vector<uint8_t> dark = Frame();
    Render_LampOn();
    // Switched on: ten levels brighter a second, frame by frame.
    for (int i = 1; i <= 5; ++i)
        Frame();
    EXPECT_EQ(main->lampShift, -5);
    EXPECT_EQ(scope->lampShift, -5);
    // The scope's frames leave the lamp alone.
    Render(scope, room, 5, 5, 5, 4096);
    EXPECT_EQ(main->lampShift, -5);
    const std::vector<uint8_t> lit = Frame();
    EXPECT_NE(lit, dark);
    // Past -10 the fade ends and the lamp flickers between -1 and -31.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(main->lampShift, -11);
    for (int i = 0; i < 20; ++i) {
        Frame();
        EXPECT_LE(main->lampShift, -1);
        EXPECT_GE(main->lampShift, -31);
        EXPECT_EQ(scope->lampShift, main->lampShift);
    }
    // Switched off: it fades out and goes out; the frame is dark again.
    Render_LampOff();
    for (int i = 0; i < 40 && main->lampOn; ++i)
        Frame();
    EXPECT_EQ(main->lampOn, 0);
    EXPECT_EQ(scope->lampOn, 0);
    EXPECT_EQ(main->lampShift, 0);
    EXPECT_EQ(Frame(), dark);
}

// A flicker waits for more than 20 ms of game clock.
TEST_F(FrameSteps, TheFlickerHoldsFor20Milliseconds)
{
    Render_LampOn();
    for (int i = 0; i < 12; ++i)
        Frame();
    std::vector<int32_t> shifts;
    for (int i = 0; i < 40; ++i) {
        const int32_t before = main->lampShift;
        Render(main, room, 5, 5, 5, 4096);   // the clock stands still
        EXPECT_EQ(main->lampShift, before);
        Frame();
        shifts.push_back(main->lampShift);
    }
    // Over forty flickers the shift takes more than one value.
    EXPECT_NE(std::count(shifts.begin(), shifts.end(), shifts[0]), 40);
}

// The renderer is the profiler's timed section: a frame of the main loop
// that draws the view has a non-zero load.
TEST_F(FrameSteps, TheFrameFeedsTheProfiler)
{
    Prof_Reset();
    g_ticking = true;
    Prof_FrameStart();
    Render(main, room, 5, 5, 5, 4096);
    Prof_FrameEnd();
    g_ticking = false;
    // The frame is the section's ticks and the two readings around it.
    int32_t load = 0;
    for (int i = 0; i < 10; ++i)
        load = Prof_GetLoad();
    EXPECT_GE(load, 30);
    EXPECT_LT(load, 100);
    Prof_Reset();
}

}   // namespace
