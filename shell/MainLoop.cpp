// The main loop and the game-state machine: one pass pumps the messages,
// services the messaging, sound and music, and runs the handler of the game
// state; game states 0 and 1 dispatch again on the scenario state. Requests
// to the host that may go unanswered push the current pair on a small stack
// with a deadline, and the machine falls back to it when the deadline passes.
#include <cstdio>
#include <cstring>
#include <string>

#include "content/Level.h"
#include "core/GameClock.h"
#include "devices/Kbd.h"
#include "devices/Music.h"
#include "devices/MuScript.h"
#include "devices/Sound.h"
#include "game/Inv.h"
#include "game/Misc.h"
#include "game/MiscAutoplay.h"
#include "game/Player.h"
#include "platform/OsClock.h"
#include "shell/Main.h"
#include "shell/MainDebug.h"
#include "shell/MainLoopPrivate.h"
#include "shell/MainSave.h"
#include "shell/MainWireCheck.h"
#include "shell/Platform.h"
#include "shell/Rcp.h"
#include "core/Res.h"
#include "ui/IFaceDialog.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceInGame.h"
#include "ui/IFaceLobby.h"
#include "ui/IFaceOptions.h"
#include "ui/IFacePick.h"
#include "world/Dbm.h"
#include "world/DbmDispatch.h"
#include "world/Router.h"
#include "world/Server.h"
#include "net/Net.h"

namespace {

// Runs the program pass by pass from main_CoreLoop until the quit flag is raised. Handlers mostly
// do not enter a new state themselves: they write the next game and scenario state into
// Main_status, and the following dispatch acts on it. The waiting states need the pair saved by
// Main_StackNewGameState and must call Main_CheckForTimeOut while they wait. Levels come and go
// through mainLoop_LoadLevel and mainLoop_UnloadLevel, which set and clear the
// GAMEFLAG_LEVELLOADED flag that the music step tests. The pass counter also drives the input
// script and its log.
long mainLoop_passLimit = -1;   // passes before the loop quits by itself; -1 none
long mainLoop_passes;           // passes of this run, the modal loops' service passes included
long mainLoop_scriptPass;       // the pass the key script plays now
uint32_t mainLoop_minPassMs;    // a pass takes at least this long (0: no pacing)
MainPassObserver mainLoop_observer;   // told of every pass (the frame benchmark); null: none

uint32_t mainLoop_Now(void)
{
    return Main_services.getTime();
}

// Pushes the current pair with a deadline: the scenario handlers' inline
// form of Main_StackNewGameState with reset.
void mainLoop_StackRequest(int32_t scenario)
{
    // The reset leaves only the current pair on the stack, so a timeout returns to the asking
    // state that called this, which then sends its request again.
    Main_StackNewGameState(Main_status.gameState, scenario, MAIN_STATE_TIMEOUT_MS, 1);
}

int mainLoop_HandleScenario(void);

// A result of 0 makes main_CoreLoop log the current type and states. The front end is not run
// here: the flag asks for it, and the loop opens it after the dispatch returns, in the same pass.
int mainLoop_HandleSetupState(void)
{
    switch (Main_status.scenarioState) {
    case SCENARIO_FRONTEND:
        Main_status.loopFlags |= LOOPFLAG_FRONTEND;
        return 1;
    case SCENARIO_NEXTCOMMAND:
        return main_ProcessNextCommand() == 0 ? 1 : 1;
    case SCENARIO_PLAYING:
        break;
    default:
        return mainLoop_HandleScenario();
    }
    Main_services.errorPrint("main_CoreLoop: Unhandled scenario state %d\n", Main_status.scenarioState);
    return 0;
}

int mainLoop_HandlePlayState(void)
{
    switch (Main_status.scenarioState) {
    case SCENARIO_FRONTEND:
        break;
    case SCENARIO_NEXTCOMMAND:
        main_ProcessNextCommand();
        return 1;
    case SCENARIO_PLAYING:
        // Only a game type from GAMETYPE_LOCAL to GAMETYPE_NETOTHER draws a frame; GAMETYPE_NONE,
        // set at the loop's start, must have been replaced before play.
        if (Main_status.gameType >= GAMETYPE_LOCAL && Main_status.gameType <= GAMETYPE_NETOTHER) {
            main_DrawGameFrame();
            return 1;
        }
        Main_services.errorPrint("main_CoreLoop: Unknown game type %d\n", Main_status.gameType);
        return 0;
    default:
        return mainLoop_HandleScenario();
    }
    Main_services.errorPrint("main_CoreLoop: Unhandled scenario state %d\n", Main_status.scenarioState);
    return 0;
}

// Escape among the typed keys while waiting for the host abandons the game.
void mainLoop_EscapeAbandons(void)
{
    if (Main_EscapePressed()) {
        Main_SetScenarioState(SCENARIO_PLAYING);
        Main_FallBackToMenu();
    }
}

// Scenarios 3 to 10, shared by game states 0 and 1.
int mainLoop_HandleScenario(void)
{
    const bool setup = Main_status.gameState == GAMESTATE_SETUP;
    switch (Main_status.scenarioState) {
    case SCENARIO_ASKGAMEINFO:
        // The state moves on only when the request went out; otherwise it stays at
        // SCENARIO_ASKGAMEINFO and the next pass tries again. Once it is waiting, a passed
        // deadline brings this same state back, so asking and waiting alternate until something
        // else changes the state or Escape abandons the game.
        if (Server_RequestGameInfo() == 0) {
            mainLoop_StackRequest(SCENARIO_WAITGAMEINFO);
            if (setup)
                Main_UpdateLoadScreen(906, 0, 1, 0);
        }
        return 1;
    case SCENARIO_WAITGAMEINFO:
        Main_CheckForTimeOut(MAIN_STATE_TIMEOUT_MS);
        mainLoop_EscapeAbandons();
        return 0;
    case SCENARIO_ASKSTART:
        Main_SetGameDisplayMode();
        if (Server_RequestStartPosition(uint8_t(Main_status.team)) == 0)
            mainLoop_StackRequest(SCENARIO_WAITSTART);
        return 1;
    case SCENARIO_WAITSTART:
        Main_CheckForTimeOut(MAIN_STATE_TIMEOUT_MS);
        return 0;
    case SCENARIO_OPENLOBBY:
        Main_SetMenuDisplayMode();
        Main_SpawnPlayer(nullptr);
        Main_SetScenarioState(SCENARIO_LOBBY);
        // A choice of -2 means no unattended choice was given, and only then is a dialog opened.
        // Otherwise the lobby stays null, which the next state tests.
        Main_status.lobby = Main_NetPlayLobbyChoice() == -2 ? IFace_OpenLobby() : nullptr;
        return 1;
    case SCENARIO_LOBBY: {
        if (const int unattended = Main_NetPlayLobbyChoice(); unattended != -2 && !Main_status.lobby) {
            // An unattended choice of 0 or more is taken at once. Another negative value, such as
            // -1, keeps the lobby waiting while the world is still stepped.
            if (unattended >= 0)
                mainLoop_LobbyChoice(unattended);
            main_WorldStep(0);
            return 1;
        }
        auto* lobby = static_cast<IFACE_DIALOG>(Main_status.lobby);
        if (lobby) {
            IFace_UpdateLobbyPlayers(lobby);
            Main_NetPlayLobbyPass();
        }
        // The dialog is finished when its processing returns 0, and its closing result is the
        // choice. Without a dialog the choice is 0.
        if (!lobby || !IFace_ProcessDialog(lobby)) {
            if (setup)
                Misc_ClearScreens();
            const int choice = lobby ? int(IFace_CloseDialog(lobby)) : 0;
            if (!setup)
                Main_status.lobby = nullptr;
            mainLoop_LobbyChoice(choice);
        }
        main_WorldStep(0);
        return 1;
    }
    case SCENARIO_OPENPICK:
        Main_SetScenarioState(SCENARIO_PICK);
        Main_SetMenuDisplayMode();
        Main_status.pickScreen = IFace_OpenPickScreen();
        return 1;
    case SCENARIO_PICK: {
        auto* pick = static_cast<IFacePickScreen*>(Main_status.pickScreen);
        if (!pick || IFace_ProcessPickScreen(pick) == 0) {
            // The pick screen counts from 0 and Main_status.character from 1: a pick of 2 is
            // stored as character 3. Without a pick screen, subtracting 1 here and adding it below
            // keeps the present character.
            const int chosen = pick ? IFace_ClosePickScreen(pick) : Main_status.character - 1;
            Main_status.character = chosen + 1;
            main_ChangeCharacter();
            Main_status.pickScreen = nullptr;
            char value[16];
            snprintf(value, sizeof value, "%d", int(Main_status.character));
            // The current user's choice ("" is the default user), where the
            // interface keeps it.
            Platform_SetUserPreference(Main_args.userName, "Multiplayer", "Character", value);
            IFace_UpdateLobbyTitle(static_cast<IFACE_DIALOG>(Main_status.lobby));
            Main_SetScenarioState(SCENARIO_LOBBY);
        }
        main_WorldStep(0);
        return 1;
    }
    default:
        break;
    }
    Main_services.errorPrint("main_CoreLoop: Unhandled scenario state %d\n", Main_status.scenarioState);
    return 0;
}

int mainLoop_HandleRestart(void)
{
    switch (Main_status.gameType) {
    case GAMETYPE_LOCAL:
    case GAMETYPE_LOCALSUMMARY:
    case GAMETYPE_COMMANDLINE:
        main_RestartLocalLevel();
        return 1;
    case GAMETYPE_NETCLIENT:
    case GAMETYPE_NETHOST:
        main_RestartNetworkLevel();
        return 1;
    default:
        return 0;
    }
}

int mainLoop_HandlePush(void)
{
    if (Main_status.gameType < GAMETYPE_LOCAL || Main_status.gameType > GAMETYPE_COMMANDLINE)
        return 0;
    if (main_PushGame() != 0) {
        // A push that could not start goes back to the game it came from,
        // once, instead of trying again on every pass.
        Main_services.errorPrint("main_CoreLoop: Push game failed... reverting game state\n");
        // The states go back only if they still ask for the push, so a change that main_PushGame
        // made itself is not overwritten.
        if (Main_status.gameState == GAMESTATE_PUSH) {
            Main_SetStates(GAMESTATE_PLAY, SCENARIO_PLAYING);
            Main_ShowMessage("&6150", "&6151");
        }
        return 1;
    }
    // The old level and recipe go only after the push has succeeded; a failed push still needs
    // them to resume play.
    mainLoop_UnloadLevel();
    mainLoop_FreeRecipe();
    int result = mainLoop_LoadLevel(Main_status.pushedLevelName, 1);
    if (result == 0) {
        // The level name and the pushed flag change only after the load succeeded. The flag later
        // sends main_ProcessNextCommand to the pop instead of the recipe.
        snprintf(Main_status.levelName, sizeof Main_status.levelName, "%s", Main_status.pushedLevelName);
        Main_status.gameFlags |= GAMEFLAG_PUSHED;
        Main_SetStates(GAMESTATE_SETUP, SCENARIO_ASKSTART);
    } else {
        if (result != MAIN_LOAD_BADCHECKSUM)
            Main_services.errorPrint("main_CoreLoop: Start level after push game failed...\n");
        mainLoop_LoadFailed(result);
    }
    return 1;
}

int mainLoop_HandleRestore(void)
{
    main_LeaveGame();
    Main_ResetGame();
    // Starting at 1 makes a file that cannot be opened count as a failed restore. The running game
    // has been left by then, so a failure goes to the menu.
    int result = 1;
    if (MFILE file = Main_services.fileOpen(Main_status.restoreFileName, "rb")) {
        result = Main_Restore(file, 0);
        Main_services.fileClose(file);
    }
    if (result != 0) {
        Main_ShowMessage("&6112", "&6113");
        Main_FallBackToMenu();
    }
    return 1;
}

int mainLoop_Dispatch(void)
{
    switch (Main_status.gameState) {
    case GAMESTATE_SETUP:
        return mainLoop_HandleSetupState();
    case GAMESTATE_PLAY:
        return mainLoop_HandlePlayState();
    case GAMESTATE_ENDLEVEL:
        return main_EndLevel();
    case GAMESTATE_RESTART:
        return mainLoop_HandleRestart();
    case GAMESTATE_PUSH:
        return mainLoop_HandlePush();
    case GAMESTATE_POP:
        return main_PopGame();
    case GAMESTATE_RESTORE:
        return mainLoop_HandleRestore();
    case GAMESTATE_LEAVE:
        return main_LeaveGame();
    default:
        // The unknown state is logged here, and the result is 1 so that main_CoreLoop does not log
        // it a second time.
        Main_services.errorPrint("main_CoreLoop: Unhandled game state %d\n", Main_status.gameState);
        return 1;
    }
}

// Loop flag bit 1: the resources again, then the front end (or the
// autoplay file named with "batch").
void mainLoop_FrontEnd(void)
{
    Main_OpenResources(0);
    // The batch option serves one autoplay file: it is cleared after use, so the next request for
    // the front end opens the menus.
    if (!Main_optionFlags[OPTION_BATCH]) {
        Main_SetMenuDisplayMode();
        Main_RunFrontEnd();
    } else {
        Misc_LoadAutoplayFile(Main_args.recipeName);
        Main_optionFlags[OPTION_BATCH] = 0;
    }
    Main_status.loopFlags &= ~LOOPFLAG_FRONTEND;
}

// The level named on the command line, before the first pass.
void mainLoop_StartCommandLineLevel(void)
{
    // The game's type first: the reset takes up the stored invincibility of
    // a local game.
    Main_status.gameType = GAMETYPE_COMMANDLINE;
    Main_ResetGame();
    Server_Activate("LOCAL");
    Main_StartGame(nullptr);
    int result = mainLoop_LoadLevel(Main_status.levelName, 1);
    if (result == 0) {
        Main_status.gameOptions[2] = 1;
        // Set a second time so that the type holds whatever the reset, the start and the load did
        // to it.
        Main_status.gameType = GAMETYPE_COMMANDLINE;
        Main_SetScenarioState(SCENARIO_ASKSTART);
    } else {
        mainLoop_LoadFailed(result);
    }
}

// A recipe named on the command line is a local game of that mission: the
// first pass runs its first story step.
void mainLoop_StartCommandLineRecipe(void)
{
    Main_status.gameType = GAMETYPE_LOCAL;
    Main_ResetGame();
    Server_Activate("LOCAL");
    Main_StartGame(nullptr);
    Main_status.gameOptions[2] = 1;
    Main_status.gameType = GAMETYPE_LOCAL;
    Main_SetScenarioState(SCENARIO_NEXTCOMMAND);
}

}  // namespace

// ---- Shared with the other handlers of this module ----

void mainLoop_LoadFailed(int result)
{
    if (result == MAIN_LOAD_BADCHECKSUM)
        Main_ShowMessage("&6140", "&6141");
    else
        Main_ShowMessage("&6110", "&6111");
    Main_FallBackToMenu();
    Main_FallBackToMenu();
}

void mainLoop_FreeRecipe(void)
{
    if (Main_status.recipe)
        Res_Free(Main_status.recipe);
    // Zero marks the recipe as gone: a second call does nothing, and main_ProcessNextCommand goes
    // to the front end instead of running a story entry.
    Main_status.recipe = 0;
}

void Main_SetPassLimit(long passes, uint32_t minPassMs)
{
    mainLoop_passLimit = passes;
    mainLoop_minPassMs = minPassMs;
}

void Main_SetPassObserver(MainPassObserver observer)
{
    mainLoop_observer = observer;
}

// With a limit of 3, the calls at counts 0, 1 and 2 let a pass run, and the one at 3 raises the
// quit flag and returns 1. A limit of 0 quits before the first pass.
int Main_CountPass(void)
{
    if (mainLoop_passLimit >= 0 && mainLoop_passes >= mainLoop_passLimit) {
        Main_status.loopFlags |= LOOPFLAG_QUIT;
        return 1;
    }
    // Kept before the counter moves on, so a log line written later in the pass still names the
    // pass whose keys were played.
    mainLoop_scriptPass = mainLoop_passes;
    if (Platform_PlayInputScript(mainLoop_passes) > 0)
        Main_LogScriptPass();
    ++mainLoop_passes;
    return 0;
}

// In developer mode a logged pass also tells what the player carries (each
// slot's item and count) and the level's totals so far.
static void mainLoop_LogCarried(void)
{
    PlayerRecord* player = Main_status.player;
    if (!player)
        return;
    std::string carried;
    for (int32_t slot = PLAYER_FIRST_SLOT; slot <= PLAYER_LAST_SLOT; ++slot) {
        const InvItem* item = Inv_LockItem(player->slots[slot]);
        if (!item)
            continue;
        // The 24 extra bytes hold two spaces, a count of up to 11 characters and the terminator.
        // The precision in the format limits the name to INV_NAME_SIZE even if it fills its field
        // without a terminator.
        char entry[INV_NAME_SIZE + 24];
        std::snprintf(entry, sizeof entry, " %.*s %d", int(INV_NAME_SIZE), item->name, int(item->count));
        Inv_UnlockItem(player->slots[slot]);
        // Each entry begins with a space. The first drops it and later ones get a comma in front,
        // giving for example "A 1, B 20".
        carried += carried.empty() ? entry + 1 : std::string(",") + entry;
    }
    const int32_t* s = Main_status.levelStats;
    Main_services.debugPrint("Main: carrying %s; kills %d/%d, items %d/%d, secrets %d/%d\n",
                             carried.empty() ? "nothing" : carried.c_str(), int(s[STAT_KILLS]), int(s[STAT_ENEMIES]),
                             int(s[STAT_OBJECTS_FOUND]), int(s[STAT_OBJECTS]), int(s[STAT_SECRETS_FOUND]),
                             int(s[STAT_SECRETS]));
}

void Main_LogScriptPass(void)
{
    if (!Platform_InputScriptStep())
        return;
    float xyz[3];
    int16_t ypr[3];
    int32_t sector = -1;
    uint32_t id = 0;
    if (Main_PlayerPlace(xyz, ypr, &sector, &id))
        Main_services.statusPrint("Main: pass %ld, player at (%.2f, %.2f, %.2f) facing %d in sector %d\n",
                                  mainLoop_scriptPass, double(xyz[0]), double(xyz[1]), double(xyz[2]),
                                  int(ypr[0] & 0x3FFF), int(sector));
    else
        Main_services.statusPrint("Main: pass %ld\n", mainLoop_scriptPass);
    if (Main_optionFlags[OPTION_DEV])
        mainLoop_LogCarried();
}

int main_DispatchState(void)
{
    // Gives code outside this file one dispatch of the present state, without the messages, world
    // tick, sound and pass count of a full pass.
    return mainLoop_Dispatch();
}

void main_CoreLoop(void)
{
    Main_status.gameFlags |= GAMEFLAG_RUNNING;
    Main_status.stackDepth = 0;
    Main_status.stackDeadline = 0;
    Main_status.gameType = GAMETYPE_NONE;
    Main_status.gameClass = 0;
    Main_SetStates(GAMESTATE_SETUP, SCENARIO_FRONTEND);

    // When hosting or joining returns 0, no level is started and the loop is not entered, so the
    // function returns at once.
    bool enter = true;
    if (Main_optionFlags[OPTION_HOST])
        enter = IFace_HostGame(Main_args.playerName) != 0;
    else if (Main_optionFlags[OPTION_JOIN])
        enter = IFace_JoinGame(Main_args.hostAddress, Main_args.playerName) != 0;
    if (enter && Main_optionFlags[OPTION_LEVEL])
        mainLoop_StartCommandLineLevel();
    else if (enter && Main_optionFlags[OPTION_RCP] && Main_status.recipe)
        mainLoop_StartCommandLineRecipe();

    // Cleared after the starts above, so passes counted during hosting, joining or loading do not
    // use up the limit.
    mainLoop_passes = 0;
    while (enter && !(Main_status.loopFlags & LOOPFLAG_QUIT)) {
        if (Main_CountPass())
            break;
        if (mainLoop_observer)
            mainLoop_observer(mainLoop_passes);
        const uint32_t start = OsClock_GetTime();
        // The mark is 0 while messages, the world tick and sound run. It is 1 from the dispatch to
        // the end of the pass, which includes the menus, the queued requests and the keys.
        Main_status.insideDispatch = 0;
        Platform_ProcessMessages();
        main_TickWorld();
        Sound_Update(mainLoop_Now());
        mainLoop_ProcessMusic();

        Main_status.insideDispatch = 1;
        if (!mainLoop_Dispatch())
            Main_services.errorPrint("main_CoreLoop: Type %d, Game State %d, Scenario State %d\n",
                                     Main_status.gameType, Main_status.gameState, Main_status.scenarioState);
        if (Main_status.loopFlags & LOOPFLAG_FRONTEND)
            mainLoop_FrontEnd();
        // mainLoop_LoadLevel sets the frame count back to 0, so after a load the menu waits until
        // the count passes 2. The request flag is not cleared here, so it stays pending meanwhile.
        if ((Main_status.loopFlags & LOOPFLAG_INGAMEMENU) && Main_frameCount > 2) {
            main_InGameMenu();
            // The interface's setting is taken over each time the menu closes; in a network game
            // the cheat is cleared whatever the setting says.
            const int invincible = !Main_IsNetworkGame() && IFace_GetInvincibility();
            if (invincible)
                Main_status.cheatFlags |= CHEATFLAG_INVINCIBLE;
            else
                Main_status.cheatFlags &= ~CHEATFLAG_INVINCIBLE;
            if (Main_status.loopFlags & LOOPFLAG_QUIT)
                break;
        }
        Dbm_ProcessRequests();
        Platform_ProcessMessages();
        main_ProcessKeys();
        if (mainLoop_minPassMs && !mainLoop_observer && !OsClock_IsManual()) {   // an observer times the passes as they run; a held clock's pass is its step
            // The unsigned difference stays right when the clock wraps. With a minimum of 16 ms
            // and 5 ms spent, the pass sleeps 11 ms.
            const uint32_t spent = OsClock_GetTime() - start;
            if (spent < mainLoop_minPassMs)
                OsClock_Sleep(mainLoop_minPassMs - spent);
        }
    }
    Main_status.insideDispatch = 0;
}

// ---- The state stack ----

int Main_StackNewGameState(int32_t state, int32_t scenario, uint32_t timeoutMs, int reset)
{
    // Dropping older entries first means a fallback can lead only to the pair current at this
    // call. It also makes room, so a push with reset cannot overflow.
    if (reset)
        Main_status.stackDepth = 0;
    if (Main_status.stackDepth < 0 || Main_status.stackDepth >= MAIN_STATESTACK_SIZE) {
        Main_services.errorPrint("Main_StackNewGameState: STACK OVERFLOW\n");
        return 1;
    }
    int32_t* slot = Main_status.stateStack[Main_status.stackDepth++];
    // The pair must be saved before Main_SetStates replaces it. On an overflow the function has
    // already returned with the states unchanged.
    slot[0] = Main_status.gameState;
    slot[1] = Main_status.scenarioState;
    Main_SetStates(state, scenario);
    // One deadline serves the whole stack, so each push replaces the one before it.
    Main_status.stackDeadline = mainLoop_Now() + timeoutMs;
    return 0;
}

int Main_CheckForTimeOut(uint32_t timeoutMs)
{
    // The signed difference works across the clock's wrap. With a deadline of 0x10, a time of
    // 0xFFFFFFF0 gives -32, so it is not reached yet, and 0x20 gives 16, so it is. This holds
    // while the two lie less than 2^31 ms apart. The result is 0 only when a saved pair was
    // restored; still waiting and an empty stack both give 1.
    const uint32_t now = mainLoop_Now();
    // The deadline is reached when now has passed it (modulo 2^32).
    if (int32_t(now - Main_status.stackDeadline) < 0)
        return 1;
    if (Main_status.stackDepth > 0 && Main_status.stackDepth <= MAIN_STATESTACK_SIZE) {
        const int32_t* top = Main_status.stateStack[Main_status.stackDepth - 1];
        Main_services.errorPrint("Main_CheckForTimeOut: Falling Back from state %d-%d to %d-%d\n",
                                 Main_status.gameState, Main_status.scenarioState, top[0], top[1]);
        // Lowering the depth does not clear the slot, so top can still be read for the states. The
        // new deadline then gives the restored state a full timeout of its own.
        --Main_status.stackDepth;
        Main_SetStates(top[0], top[1]);
        Main_status.stackDeadline = now + timeoutMs;
        return 0;
    }
    Main_services.errorPrint("Main_CheckForTimeOut: stack underflow!\n");
    Main_status.stackDepth = 0;
    Main_SetStates(GAMESTATE_SETUP, SCENARIO_FRONTEND);
    return 1;
}

// ---- Small operations ----

void Main_FallBackToMenu(void)
{
    // A host posts the end of the level before it leaves. The leaving itself is only requested
    // below and happens when GAMESTATE_LEAVE is dispatched.
    if (Main_status.gameType == GAMETYPE_NETHOST)
        NetMsg_Post(0, 0, NetMsg_MakeDBMEndLevel("~5122"));
    mainLoop_FadeOut(500);
    Misc_ClearScreens();
    Main_SetGameState(GAMESTATE_LEAVE);
}

int main_ProcessNextCommand(void)
{
    // The level is unloaded whichever way the game goes on. A pushed game comes first, so the
    // interrupted game returns before any recipe is looked at; with neither, the front end
    // follows.
    mainLoop_UnloadLevel();
    if (Main_status.gameFlags & GAMEFLAG_PUSHED)
        Main_SetGameState(GAMESTATE_POP);
    else if (Main_status.recipe)
        Rcp_RunNextStoryEntry(reinterpret_cast<MHANDLE>(Main_status.recipe));
    else
        Main_SetStates(GAMESTATE_SETUP, SCENARIO_FRONTEND);
    return 0;
}

int main_PopIfPushed(void)
{
    if (!(Main_status.gameFlags & GAMEFLAG_PUSHED))
        return 1;
    Main_SetGameState(GAMESTATE_POP);
    return 0;
}

int Main_EscapePressed(void)
{
    // Keys typed before Escape are taken from the queue and lost; those behind it stay there.
    // Without an Escape the queue is emptied.
    while (uint32_t key = Kbd_GetTypedKey(nullptr))
        if (key == 1)
            return 1;
    return 0;
}

int Main_ResetSession(void)
{
    Dbm_Reset();
    Server_ResetGame();
    Router_ResetSessionTable();
    return 1;
}

int Main_CloseSession(void)
{
    Router_CloseSession();
    Server_ResetGameInfo();
    Dbm_FreeAll();
    Network_CloseDriver();
    Router_FlushQueues();
    return 1;
}

int Main_RequestRestore(const char* fileName)
{
    // The name is copied because the restore runs at a later dispatch, when the caller's buffer
    // may be gone. A longer name is cut to the field's size.
    snprintf(Main_status.restoreFileName, sizeof Main_status.restoreFileName, "%s", fileName ? fileName : "");
    Main_SetGameState(GAMESTATE_RESTORE);
    return 0;
}

int Main_PauseGame(void)
{
    // The clock stops only in a local game. In a network game it keeps running, and the player's
    // actor is stopped instead.
    if (!Main_IsNetworkGame())
        GameClock_Pause(1);
    Music_Pause();
    if (Main_IsNetworkGame())
        mainLoop_StopPlayerActor();
    Main_services.statusPrint("Pause Game Succeded");
    return 0;
}

int Main_ResumeGame(void)
{
    if (!Main_IsNetworkGame())
        GameClock_Pause(0);
    Music_Resume();
    // Sounds queued up during the pause are dropped, so they do not all play at once on return.
    Router_DropQueuedSounds();
    Main_services.statusPrint("Resume Game Succeded");
    return 0;
}

void Main_ShowMessage(const char* prompt, const char* choice)
{
    // The log keeps what the box said (headless runs read it there).
    Main_services.statusPrint("Main_ShowMessage: %s (%s)\n", prompt ? prompt : "", choice ? choice : "");
    // The list ends at the first null, so a null choice gives a box with the prompt alone.
    const char* items[] = {prompt ? prompt : "", choice, nullptr};
    IFace_MessageBox(items);
}

void mainLoop_ProcessMusic(void)
{
    MHANDLE level = Level_GetCurrent();
    if (!level || !(Main_status.gameFlags & GAMEFLAG_LEVELLOADED))
        return;
    auto* record = static_cast<Level*>(Main_services.handleLock(level));
    // The script's handle is read while the level is locked, and the script runs after the unlock,
    // so no pointer into the level record is used while it runs.
    MHANDLE script = record ? reinterpret_cast<MHANDLE>(record->hMusicScript) : nullptr;
    Main_services.handleUnlock(level);
    if (script)
        Music_SysProcess(script);
}

int mainLoop_LoadLevel(const char* name, int withObjects)
{
    // The name may be the loaded level's own buffer, which the load changes.
    char copy[MAIN_NAME_SIZE];
    snprintf(copy, sizeof copy, "%s", name ? name : "");
    // Cleared before the load, so a failed one leaves neither flag set. The loaded flag returns
    // only when the load succeeded and there is a current level.
    Main_status.gameFlags &= ~(GAMEFLAG_LEVELLOADED | GAMEFLAG_ITEMFLAGS);
    mainGame_ResetLevelGreeting();
    const int result = Main_LoadLevel(copy, withObjects);
    if (Main_optionFlags[OPTION_DEV])
        Main_CheckWiringKept("the level load");
    Main_frameCount = 0;
    if (result == 0 && Level_GetCurrent())
        Main_status.gameFlags |= GAMEFLAG_LEVELLOADED;
    return result;
}

void mainLoop_UnloadLevel(void)
{
    // The flag is cleared even when there was no level, so calling this twice does no harm.
    Main_UnloadLevel();
    Main_status.gameFlags &= ~GAMEFLAG_LEVELLOADED;
}
