// The front end as the program's first screen: the main loop runs the
// interface's menu tree whenever it falls back to the menus (scenario 0 sets
// the loop's front-end bit), and a completed branch leaves the game-flow
// words set for the state machine: scenario 3 with the local server's game
// description posted (a new game), or game state 7 (a saved game to
// restore). The quit box sets the loop's quit bit.
//
// The front end's boxes and screens (question box, quit box, load menu,
// options dialog) are wired with the other menus (MainWireMenus.cpp), its
// network steps with the network module (MainWiring.cpp); this file gives
// it the shell's game-flow words and the load screen. The lobby's and the
// multiplayer dialogs' view of the shell are wired here too; the state
// machine calls the lobby and the character pick screen directly.
#include <cstdio>

#include "devices/Drivers.h"
#include "net/NetLobby.h"
#include "shell/Main.h"
#include "shell/MainLoopPrivate.h"
#include "shell/Platform.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceLobby.h"
#include "ui/IFaceMulti.h"
#include "ui/IFacePick.h"
#include "world/HostHooks.h"
#include "world/Server.h"

namespace {

void mainFrontEnd_SetInvincible(int on)
{
    if (on)
        Main_status.cheatFlags |= CHEATFLAG_INVINCIBLE;
    else
        Main_status.cheatFlags &= ~CHEATFLAG_INVINCIBLE;
}

// A branch that starts a game: the old scenario state becomes the previous
// one, and the state machine asks the server for the game description.
void mainFrontEnd_StartGame(int32_t gameType, int cheats)
{
    if (gameType >= 0)
        Main_status.gameType = gameType;
    if (cheats)
        Main_status.gameOptions[2] = 1;
    Main_SetScenarioState(SCENARIO_ASKGAMEINFO);
}

void mainFrontEnd_RequestRestore(const char* file)
{
    Main_status.gameOptions[2] = 1;
    Main_RequestRestore(file);
}

[[noreturn]] void mainFrontEnd_Fatal(const char* text)
{
    Platform_FatalError("%s", text ? text : "");
}

const char* mainFrontEnd_UserName(void)
{
    return Main_args.userName;
}

// The lobby's and the multiplayer dialogs' view of the shell.
void mainFrontEnd_WireScreens(bool on)
{
    IFaceLobbyHost& lobby = IFace_lobby;
    lobby = IFaceLobbyHost{};
    IFaceMultiHost& multi = IFace_multi;
    multi = IFaceMultiHost{};
    HostHooks host = *HostHooks_Get();
    host.joinPassword = on ? IFace_GetJoinPassword : nullptr;
    HostHooks_Set(&host);
    if (!on)
        return;
    lobby.gameClass = [] { return Main_status.gameClass; };
    lobby.classFlags = [](int32_t c) { return uint32_t(c >= 0 && c <= 6 ? Main_classFlags[c] : 0); };
    lobby.gameType = [] { return Main_status.gameType; };
    lobby.character = [] { return Main_status.character; };
    lobby.postComment = [](const char* text) { NetLobby_SendChat(text); };
    lobby.pickCharacter = [] { Main_SetScenarioState(SCENARIO_OPENPICK); };
    lobby.openInGameMenu = [] { Main_status.loopFlags |= LOOPFLAG_INGAMEMENU; };
    lobby.pushGameDialog = [](IFACE_DIALOG_HANDLER procedure, IFACE_CONTROLS* controls) {
        return Main_PushGameDialog(reinterpret_cast<void*>(procedure), controls);
    };
    lobby.isHost = NetLobby_IsHost;
    lobby.gameStarted = Main_NetPlayHostPlays;
    lobby.setChatReceiver = NetLobby_SetChatReceiver;
    multi.team = [] { return Main_status.team; };
    multi.setTeam = [](int32_t team) { Main_status.team = team; };
    multi.startedWithHostOption = [] { return Main_optionFlags[OPTION_HOST] ? 1 : 0; };
    // The drivers' flags hide the player-limit row.
    multi.appFlags = [] { return uint32_t(appServices.dwAppFlags); };
}

}  // namespace

void Main_WireFrontEnd(void)
{
    IFaceFrontEndHost& h = IFace_frontEnd;
    h.resetGame = [] { Main_ResetGame(); };
    h.setInvincible = mainFrontEnd_SetInvincible;
    h.setDifficulty = [](uint32_t difficulty) { Main_status.difficulty = difficulty; };
    h.setCharacter = [](int32_t character) { Main_status.character = character; };
    h.freeRecipe = mainLoop_FreeRecipe;
    h.activateServer = [](const char* name) { Server_Activate(name); };
    h.postGameInfo = [](const GameInfo* info) { Server_SetGameInfo(info); };
    h.startGame = mainFrontEnd_StartGame;
    h.requestRestore = mainFrontEnd_RequestRestore;
    h.fatal = mainFrontEnd_Fatal;
    h.userName = mainFrontEnd_UserName;
    h.openLoadScreen = Main_OpenLoadScreen;
    h.updateLoadScreen = [](int32_t text) { Main_UpdateLoadScreen(text, 0, 0, 0); };
    h.closeLoadScreen = Main_CloseLoadScreen;
    h.pumpMessages = [] { Platform_ProcessMessages(); };
    h.ownName = [] { return static_cast<const char*>(Main_args.playerName); };

    mainFrontEnd_WireScreens(true);
}

// One run of the menus; the log tells where it left the game.
void Main_RunFrontEnd(void)
{
    Main_services.statusPrint("Main_RunFrontEnd: the main menu\n");
    const int completed = IFace_RunFrontEnd();
    Main_services.statusPrint("Main_RunFrontEnd: %s, state %d-%d%s\n", completed ? "a branch completed" : "left",
                              Main_status.gameState, Main_status.scenarioState,
                              (Main_status.loopFlags & LOOPFLAG_QUIT) ? ", quit" : "");
}

void Main_CloseFrontEndScreens(void)
{
    // The pick screen holds the movie driver with its portrait.
    if (Main_status.pickScreen)
        IFace_ClosePickScreen(static_cast<IFacePickScreen*>(Main_status.pickScreen));
    Main_status.pickScreen = nullptr;
    if (Main_status.lobby)
        IFace_CloseDialog(static_cast<IFACE_DIALOG>(Main_status.lobby));
    Main_status.lobby = nullptr;
}

void Main_UnwireFrontEnd(void)
{
    Main_CloseFrontEndScreens();
    IFaceFrontEndHost& h = IFace_frontEnd;
    h.resetGame = nullptr;
    h.setInvincible = nullptr;
    h.setDifficulty = nullptr;
    h.setCharacter = nullptr;
    h.freeRecipe = nullptr;
    h.activateServer = nullptr;
    h.postGameInfo = nullptr;
    h.startGame = nullptr;
    h.requestRestore = nullptr;
    h.fatal = nullptr;
    h.userName = nullptr;
    h.openLoadScreen = nullptr;
    h.updateLoadScreen = nullptr;
    h.closeLoadScreen = nullptr;
    h.pumpMessages = nullptr;
    h.ownName = nullptr;
    mainFrontEnd_WireScreens(false);
}
