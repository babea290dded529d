// A key script's fixed game-time step: every pass of a scripted run is one
// step of game time, so that what the player does depends on the passes only.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/GameClock.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "shell/Platform.h"

TEST(InputScriptStep, EachPassIsOneStepAndALongPassOrAClockSetBackIsFollowed)
{
    ASSERT_TRUE(OsBackend_IsHeadless());
    OsClock_SetManual(1);
    OsClock_SetTime(50000);
    GameClock_Reset();
    GameClock_Set(1000);
    const std::string path = "input_step_" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("# forty milliseconds a pass\nstep 40\n5 tap 57\n", f);
    fclose(f);
    ASSERT_EQ(Platform_LoadInputScript(path.c_str()), 0);
    remove(path.c_str());

    Platform_PlayInputScript(0);
    EXPECT_EQ(GameClock_GetTime(), 1000u);   // the first pass starts at the clock
    OsClock_Advance(3);                       // a quick pass
    Platform_PlayInputScript(1);
    EXPECT_EQ(GameClock_GetTime(), 1040u);
    OsClock_Advance(100);                     // a pass longer than a step keeps its time
    Platform_PlayInputScript(2);
    EXPECT_EQ(GameClock_GetTime(), 1140u);
    GameClock_Set(0);                         // a level start sets the clock back
    Platform_PlayInputScript(3);
    EXPECT_EQ(GameClock_GetTime(), 0u);
    Platform_PlayInputScript(4);
    EXPECT_EQ(GameClock_GetTime(), 40u);

    // Without the line, game time runs with the clock.
    ASSERT_EQ(Platform_LoadInputScript(""), 1);
    GameClock_Set(500);
    Platform_PlayInputScript(0);
    Platform_PlayInputScript(1);
    EXPECT_EQ(GameClock_GetTime(), 500u);
    GameClock_Reset();
    OsClock_SetManual(0);
}
