// The game-state machine on a stopped game clock: requests to the host that
// stay unanswered fall back every 5000 ms, the state stack refuses an
// eleventh pair and resets on an empty stack, a push that cannot start goes
// back to play once; with the view boxes, the fade step and the overlay
// stack of the game frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameClock.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Task.h"
#include "core/Term.h"
#include "devices/Kbd.h"
#include "shell/Main.h"
#include "shell/MainFade.h"
#include "shell/MainLoopPrivate.h"
#include "ui/IFaceHost.h"
#include "world/DB.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "ui/IFaceDialog.h"
#include "world/Server.h"

#include "tests/core/TermLines.h"

namespace {

termlines::List printed;   // the console's lines since the mark

int countLines(const std::string& text)
{
    int n = 0;
    for (const std::string& line : printed)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameClock_Reset();
        Services_FillDefaults(&Main_services);
        ASSERT_EQ(Module_SysInitialize(&Main_services), 0);
        ASSERT_TRUE(Main_StartModule(Memory_SysInitialize));
        static HandleHeap* heap = [] {
            void* data = Memory_Alloc(4 << 20);
            return Memory_CreateHeap(data, 4 << 20, 4096);
        }();
        Memory_SetGlobalHeap(heap);
        for (ModuleInitFunc init : {List_SysInitialize, Kbd_SysInitialize, Task_SysInitialize, Router_SysInitialize,
                                    NetMsg_SysInitialize, Server_SysInitialize, DB_SysInitialize})
            ASSERT_TRUE(Main_StartModule(init));
        Main_status = GameStatus{};
        Main_ResetFrameState();
        Main_WireWorld();
        Services_debugFlags = DEBUGFLAG_LOG;
        printed.clear();
        GameClock_Pause(1);   // the clock moves only by GameClock_Set
        GameClock_Set(1000);
    }
    void TearDown() override
    {
        Term_ClearMark();
        Services_debugFlags = 0;
        Main_ResetFrameState();
        Main_UnwireWorld();
        IFace_ResetHost();
        Module_Shutdown(nullptr);
        Module_SysShutdown();
        Memory_SetGlobalHeap(nullptr);
        Module_SysTerminate();
        Main_status = GameStatus{};
        GameClock_Reset();   // running again, as SetUp found it
    }
    static void at(int32_t game, int32_t scenario)
    {
        Main_status.gameState = game;
        Main_status.scenarioState = scenario;
    }
    static void expectState(int32_t game, int32_t scenario)
    {
        EXPECT_EQ(Main_status.gameState, game);
        EXPECT_EQ(Main_status.scenarioState, scenario);
    }
};

TEST_F(StateMachineTest, AnUnansweredGameInfoRequestIsRepeatedEvery5000Milliseconds)
{
    Main_status.gameType = GAMETYPE_NETCLIENT;
    at(GAMESTATE_PLAY, SCENARIO_ASKGAMEINFO);
    EXPECT_EQ(main_DispatchState(), 1);
    expectState(GAMESTATE_PLAY, SCENARIO_WAITGAMEINFO);
    EXPECT_EQ(Main_status.stackDepth, 1);
    EXPECT_EQ(Main_status.stackDeadline, 6000u);
    EXPECT_EQ(Router_CountWaiting(MSG_CLASS_SERVER), 1u);

    // Still waiting one millisecond before the deadline: the handler reports
    // the pass as not dealt with.
    GameClock_Set(5999);
    EXPECT_EQ(main_DispatchState(), 0);
    expectState(GAMESTATE_PLAY, SCENARIO_WAITGAMEINFO);

    GameClock_Set(6000);
    main_DispatchState();
    expectState(GAMESTATE_PLAY, SCENARIO_ASKGAMEINFO);
    EXPECT_EQ(Main_status.stackDepth, 0);
    EXPECT_EQ(countLines("Main_CheckForTimeOut: Falling Back from state 1-4 to 1-3"), 1);

    // The request goes out again and the next deadline is 5000 ms on.
    main_DispatchState();
    expectState(GAMESTATE_PLAY, SCENARIO_WAITGAMEINFO);
    EXPECT_EQ(Main_status.stackDeadline, 11000u);
    EXPECT_EQ(Router_CountWaiting(MSG_CLASS_SERVER), 2u);
}

TEST_F(StateMachineTest, TheStartPositionWaitFallsBackToItsRequest)
{
    at(GAMESTATE_SETUP, SCENARIO_WAITSTART);
    Main_status.stackDepth = 1;
    Main_status.stateStack[0][0] = GAMESTATE_SETUP;
    Main_status.stateStack[0][1] = SCENARIO_ASKSTART;
    Main_status.stackDeadline = 4000;
    GameClock_Set(3999);
    EXPECT_EQ(main_DispatchState(), 0);
    expectState(GAMESTATE_SETUP, SCENARIO_WAITSTART);
    GameClock_Set(4000);
    main_DispatchState();
    expectState(GAMESTATE_SETUP, SCENARIO_ASKSTART);
    EXPECT_EQ(Main_status.prevScenarioState, SCENARIO_WAITSTART);
}

TEST_F(StateMachineTest, TheEleventhPushIsRefusedAndLeavesTheStateAsItWas)
{
    at(GAMESTATE_PLAY, SCENARIO_PLAYING);
    for (int i = 0; i < MAIN_STATESTACK_SIZE; ++i)
        ASSERT_EQ(Main_StackNewGameState(GAMESTATE_SETUP, i, 5000, 0), 0) << i;
    EXPECT_EQ(Main_status.stackDepth, MAIN_STATESTACK_SIZE);
    expectState(GAMESTATE_SETUP, 9);
    EXPECT_EQ(Main_StackNewGameState(GAMESTATE_PLAY, 3, 5000, 0), 1);
    expectState(GAMESTATE_SETUP, 9);
    EXPECT_EQ(Main_status.stackDepth, MAIN_STATESTACK_SIZE);
    EXPECT_EQ(countLines("Main_StackNewGameState: STACK OVERFLOW"), 1);

    // The pairs come back in reverse, one per deadline.
    for (int i = MAIN_STATESTACK_SIZE - 1; i >= 0; --i) {
        GameClock_Set(GameClock_GetTime() + 5000);
        EXPECT_EQ(Main_CheckForTimeOut(5000), 0);
        if (i > 0)
            expectState(GAMESTATE_SETUP, i - 1);
    }
    expectState(GAMESTATE_PLAY, SCENARIO_PLAYING);

    // A reset empties the stack before the push.
    EXPECT_EQ(Main_StackNewGameState(GAMESTATE_SETUP, 4, 5000, 1), 0);
    EXPECT_EQ(Main_status.stackDepth, 1);
}

TEST_F(StateMachineTest, ATimeOutWithAnEmptyStackResetsTheMachine)
{
    at(GAMESTATE_SETUP, SCENARIO_WAITSTART);
    Main_status.stackDepth = 0;
    Main_status.stackDeadline = 500;
    EXPECT_EQ(Main_CheckForTimeOut(5000), 1);
    expectState(GAMESTATE_SETUP, SCENARIO_FRONTEND);
    EXPECT_EQ(countLines("Main_CheckForTimeOut: stack underflow!"), 1);
    // Before the deadline nothing happens.
    at(GAMESTATE_SETUP, SCENARIO_WAITSTART);
    Main_status.stackDeadline = 2000;
    EXPECT_EQ(Main_CheckForTimeOut(5000), 1);
    expectState(GAMESTATE_SETUP, SCENARIO_WAITSTART);
}

TEST_F(StateMachineTest, APushThatCannotStartGoesBackToPlayOnce)
{
    // The interface's box says so; Escape, typed while it waits, answers it.
    static int boxPasses;
    boxPasses = 0;
    IFace_host.processMessages = [] {
        if (boxPasses++ == 1) {
            Kbd_KeyEvent(0x01, GameClock_GetTime());
            Kbd_KeyEvent(0x81, GameClock_GetTime());
        }
    };
    // A pushed game exists already: the push is refused.
    Main_status.gameType = GAMETYPE_LOCAL;
    Main_status.gameFlags |= GAMEFLAG_PUSHED;
    snprintf(Main_status.pushedLevelName, sizeof Main_status.pushedLevelName, "demo1");
    at(GAMESTATE_PUSH, SCENARIO_PLAYING);
    EXPECT_EQ(main_DispatchState(), 1);
    expectState(GAMESTATE_PLAY, SCENARIO_PLAYING);
    EXPECT_EQ(countLines("main_CoreLoop: Push game failed... reverting game state"), 1);
    EXPECT_EQ(countLines("Main_ShowMessage: &6150 (&6151)"), 1);
    EXPECT_GE(boxPasses, 2);
}

TEST_F(StateMachineTest, UnhandledStatesAreReported)
{
    at(GAMESTATE_UNUSED, 0);
    main_DispatchState();
    EXPECT_EQ(countLines("main_CoreLoop: Unhandled game state 6"), 1);
    at(GAMESTATE_SETUP, SCENARIO_PLAYING);
    EXPECT_EQ(main_DispatchState(), 0);
    EXPECT_EQ(countLines("main_CoreLoop: Unhandled scenario state 2"), 1);
    // A restart of a game type that has none changes nothing.
    Main_status.gameType = GAMETYPE_NONE;
    at(GAMESTATE_RESTART, SCENARIO_PLAYING);
    EXPECT_EQ(main_DispatchState(), 0);
    expectState(GAMESTATE_RESTART, SCENARIO_PLAYING);
}

TEST_F(StateMachineTest, LeavingTheGameReturnsToTheFrontEndOrQuitsAJoinedGame)
{
    Main_status.gameType = GAMETYPE_LOCAL;
    at(GAMESTATE_LEAVE, SCENARIO_PLAYING);
    EXPECT_EQ(main_DispatchState(), 1);
    expectState(GAMESTATE_SETUP, SCENARIO_FRONTEND);
    EXPECT_EQ(Main_status.gameType, GAMETYPE_NONE);
    EXPECT_EQ(Main_status.loopFlags & LOOPFLAG_QUIT, 0u);
    Main_optionFlags[OPTION_JOIN] = 1;
    at(GAMESTATE_LEAVE, SCENARIO_PLAYING);
    main_DispatchState();
    Main_optionFlags[OPTION_JOIN] = 0;
    EXPECT_EQ(Main_status.loopFlags & LOOPFLAG_QUIT, LOOPFLAG_QUIT);
}

TEST_F(StateMachineTest, TheLobbyChoiceSetsTheTeamByGameClass)
{
    // The lobby's close value (1 start, 2 red, 3 blue) as the lobby scenario
    // hands it on; the real lobby's run is in MenusWiringTest.
    struct Case {
        int32_t gameClass;
        int choice;
        int32_t team;
    };
    for (const Case& c : {Case{2, 1, TEAM_BLUE}, Case{1, 1, TEAM_RED}, Case{0, 2, TEAM_RED}, Case{0, 3, TEAM_BLUE}}) {
        Main_status.gameClass = c.gameClass;
        at(GAMESTATE_PLAY, SCENARIO_LOBBY);
        mainLoop_LobbyChoice(c.choice);
        EXPECT_EQ(Main_status.team, c.team) << c.gameClass << " " << c.choice;
        expectState(GAMESTATE_SETUP, SCENARIO_WAITSTART);
    }
}

TEST_F(StateMachineTest, TheOverlayStackRefusesAnEleventhDialog)
{
    // Dialogs of the interface with no controls, held over the game frame.
    static IFACE_CONTROLS none[1] = {};
    const int32_t openBefore = IFace_GetOpenDialogCount();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Main_PushGameDialog(nullptr, none), 0) << i;
    EXPECT_EQ(Main_PushGameDialog(nullptr, none), 1);
    EXPECT_EQ(Main_OverlayCount(), 10);
    EXPECT_EQ(IFace_GetOpenDialogCount(), openBefore + 10);
    // A reset of the frame closes what it held.
    Main_ResetFrameState();
    EXPECT_EQ(Main_OverlayCount(), 0);
    EXPECT_EQ(IFace_GetOpenDialogCount(), openBefore);
}

TEST_F(StateMachineTest, GreetingsSubstituteOneNameAndNothingElse)
{
    char out[64];
    Main_SubstituteName("%s joined %d%n%x", "Ann", out, sizeof out);
    EXPECT_STREQ(out, "Ann joined %d%n%x");
    Main_SubstituteName("no name here %", "Ann", out, sizeof out);
    EXPECT_STREQ(out, "no name here %");
    Main_SubstituteName("%s and %s", "Bob", out, sizeof out);
    EXPECT_STREQ(out, "Bob and %s");
    Main_SubstituteName("%s", "a-very-long-player-name-that-does-not-fit", out, 8);
    EXPECT_STREQ(out, "a-very-");
}

// ---- The game frame's pieces ----

TEST(GameFrameTest, ViewBoxesScaleTheScreen)
{
    struct Case {
        int32_t index;
        int32_t x, y, width, height;
    };
    for (const Case& c : {Case{14, 0, 0, 640, 440}, Case{1, 180, 135, 280, 170}, Case{16, 0, 0, 640, 480},
                          Case{10, 0, 80, 640, 280}}) {
        int32_t x = 0, y = 0, w = 640, h = 480;
        Main_GetViewBoxRect(c.index, &x, &y, &w, &h);
        EXPECT_EQ(x, c.x) << c.index;
        EXPECT_EQ(y, c.y) << c.index;
        EXPECT_EQ(w, c.width) << c.index;
        EXPECT_EQ(h, c.height) << c.index;
    }
    EXPECT_EQ(Main_GetViewBoxCount(), 17);
    // The closing entries change nothing.
    Main_viewBoxIndex = 14;
    Main_viewRect = MainRect{1, 2, 3, 4};
    Main_SetViewBox(17);
    Main_SetViewBox(0);
    Main_SetViewBox(-3);
    EXPECT_EQ(Main_viewBoxIndex, 14);
    EXPECT_EQ(Main_viewRect.width, 3);
}

TEST(GameFrameTest, TheFadeStepIsFormedIn64Bits)
{
    EXPECT_EQ(MainFade_StepFor(100), 51);
    EXPECT_EQ(MainFade_StepFor(500), 255);
    // Past 8421 ms the product no longer fits 32 bits.
    EXPECT_EQ(MainFade_StepFor(8422), 4295);
    EXPECT_EQ(MainFade_StepFor(100000), 51000);
    EXPECT_EQ(MainFade_StepFor(0xFFFFFFFFu), 0x7FFFFFFF);
}

}  // namespace
