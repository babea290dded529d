// A key script's fixed step: a stepped script holds the platform clock, and
// every pass of the run moves it by exactly the step (a pass that takes long
// on a loaded machine changes nothing), so that what the player does depends
// on the passes only. The game clock follows it, a level start setting it
// back included; a frame of a movie, the credits or a story page is a step
// too.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/GameClock.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "shell/Platform.h"
#include "tests/shell/MrRun.h"

namespace {

std::string WriteScript(const char* text)
{
    const std::string path = "input_step_" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(path.c_str(), "w");
    if (f) {
        fputs(text, f);
        fclose(f);
    }
    return path;
}

TEST(InputScriptStep, EachPassIsExactlyOneStepOfAHeldClock)
{
    ASSERT_TRUE(OsBackend_IsHeadless());
    const std::string path = WriteScript("# forty milliseconds a pass\nstep 40\n5 tap 57\n");
    ASSERT_EQ(Platform_LoadInputScript(path.c_str()), 0);
    remove(path.c_str());
    // The clock is held at the same reading in every run.
    EXPECT_EQ(OsClock_IsManual(), 1);
    const uint32_t start = OsClock_GetTime();
    EXPECT_EQ(start, 1000u);
    GameClock_Reset();
    GameClock_Set(0);

    Platform_PlayInputScript(0);
    EXPECT_EQ(GameClock_GetTime(), 0u);       // the first pass starts at the clock
    usleep(30000);                            // real time does not move a held clock
    EXPECT_EQ(OsClock_GetTime(), start);
    Platform_PlayInputScript(1);
    EXPECT_EQ(GameClock_GetTime(), 40u);
    Platform_PlayInputScript(2);
    EXPECT_EQ(GameClock_GetTime(), 80u);
    GameClock_Set(0);                         // a level start sets the clock back
    Platform_PlayInputScript(3);
    EXPECT_EQ(GameClock_GetTime(), 40u);
    // A frame of a loop inside a pass (a movie, the credits, a story page).
    Platform_StepScriptClock();
    Platform_StepScriptClock();
    EXPECT_EQ(GameClock_GetTime(), 120u);
    EXPECT_EQ(OsClock_GetTime(), start + 200u);

    // Without the line, the clock is left as it is and passes do not move it.
    ASSERT_EQ(Platform_LoadInputScript(""), 1);
    OsClock_SetManual(0);
    GameClock_Set(500);
    const std::string plain = WriteScript("5 tap 57\n");
    ASSERT_EQ(Platform_LoadInputScript(plain.c_str()), 0);
    remove(plain.c_str());
    EXPECT_EQ(OsClock_IsManual(), 0);
    OsClock_SetManual(1);
    const uint32_t held = OsClock_GetTime();
    Platform_PlayInputScript(0);
    Platform_PlayInputScript(1);
    Platform_StepScriptClock();
    EXPECT_EQ(OsClock_GetTime(), held);
    GameClock_Reset();
    OsClock_SetManual(0);
}

// A paced script's held clock moves by exactly its steps as before, but no
// step comes sooner than its length of real time after the one before, so
// that copies of the program playing together keep to the real clock.
TEST(InputScriptStep, APacedStepLastsAtLeastItsLengthOfRealTime)
{
    const std::string path = mrrun::WorkDir() + "paced.txt";
    std::ofstream(path) << "step 40\npace\n";
    ASSERT_EQ(Platform_LoadInputScript(path.c_str()), 0);
    const uint32_t held = OsClock_GetTime(), real = OsClock_GetRealTime();
    Platform_PlayInputScript(0);
    for (long pass = 1; pass <= 4; ++pass)
        Platform_PlayInputScript(pass);
    Platform_StepScriptClock();
    EXPECT_EQ(OsClock_GetTime(), held + 200u);
    EXPECT_GE(OsClock_GetRealTime() - real, 200u);

    ASSERT_EQ(Platform_LoadInputScript(""), 1);
    GameClock_Reset();
    OsClock_SetManual(0);
}

// The program's log of a stepped run names the pass and the player's place
// at every pass that plays keys and at every change of state; on the fixed
// clock the places are exact: forty passes of walking at 40 ms a pass move
// the player the same distance on any machine.
TEST(InputScriptStep, TheRunsLogNamesThePassAndThePlayersPlaceWhereKeysArePlayed)
{
    const mrrun::MrResult run = mrrun::Run(
        {.args = "-level demo1", .frames = 2000, .script = "step 40\n60 down 72\n100 up 72\n130 close\n"});
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(mrrun::InOrder(run.log, {
        "(S) Main: state 0-6 -> 1-2\n",
        "(S) Main: pass 1, player at (8.00, 0.00, 8.00) facing 2048 in sector 0\n",
        "(S) Main: pass 60, player at (8.00, 0.00, 8.00) facing 2048 in sector 0\n",
        "(S) Main: pass 100, player at (30.50, 0.00, 30.50) facing 2048 in sector 0\n",
        "(S) Main: pass 130, player at (30.50, 0.00, 30.50) facing 2048 in sector 0\n",
    })) << run.log;
    // Without a step the log has no pass lines.
    const mrrun::MrResult plain =
        mrrun::Run({.args = "-level demo1", .frames = 200, .script = "60 down 72\n100 up 72\n130 close\n"});
    ASSERT_EQ(plain.status, 0) << plain.log;
    EXPECT_EQ(plain.log.find("Main: pass "), std::string::npos) << plain.log;
}

}  // namespace
