// The main program's shared words.
#include "shell/Main.h"

// Holds the program-wide services table, status, arguments and flags as plain globals, and changes
// the game and scenario state through setters. Each setter calls main_LogState first, because that
// function compares the new pair with the one still stored in Main_status. Only then does the
// setter move the current value into its prev field and store the new one.
ModuleServices Main_services;
GameStatus Main_status = [] {
    GameStatus status{};
    status.difficulty = DIFFICULTY_NORMAL;
    status.character = 2;
    status.badge = 1;
    status.gameOptions[2] = 1;
    return status;
}();
const uint8_t Main_classFlags[7] = {0, 1, 2, 2, 1, 1, 0};
uint32_t Main_runActive;
uint32_t Main_exclusiveDisplay;
uint32_t Main_windowedDriver;
uint32_t Main_driverFlag4;
uint32_t Main_optionFlags[OPTION_COUNT];
MainArguments Main_args;
MainHooks Main_hooks;

bool Main_IsNetworkGame(void)
{
    const int32_t type = Main_status.gameType;
    return type == GAMETYPE_NETCLIENT || type == GAMETYPE_NETHOST || type == GAMETYPE_NETOTHER;
}

static void main_LogState(int32_t game, int32_t scenario)
{
    if (game != Main_status.gameState || scenario != Main_status.scenarioState)
    {
        Main_services.statusPrint("Main: state %d-%d -> %d-%d\n", Main_status.gameState, Main_status.scenarioState,
                                  game, scenario);
        Main_LogScriptPass();
    }
}

void Main_SetGameState(int32_t gameState)
{
    main_LogState(gameState, Main_status.scenarioState);
    // Setting the state already held still overwrites the previous one: with gameState 3 and
    // prevGameState 2, setting 3 again logs nothing but leaves both at 3.
    Main_status.prevGameState = Main_status.gameState;
    Main_status.gameState = gameState;
}

void Main_SetScenarioState(int32_t scenarioState)
{
    main_LogState(Main_status.gameState, scenarioState);
    Main_status.prevScenarioState = Main_status.scenarioState;
    Main_status.scenarioState = scenarioState;
}

void Main_SetStates(int32_t gameState, int32_t scenarioState)
{
    main_LogState(gameState, scenarioState);
    Main_status.prevGameState = Main_status.gameState;
    Main_status.gameState = gameState;
    Main_status.prevScenarioState = Main_status.scenarioState;
    Main_status.scenarioState = scenarioState;
}
