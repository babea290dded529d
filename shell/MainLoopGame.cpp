// The game-state handlers that start, spawn, end, restart and leave a game,
// the in-game menu, and the resets of a new game.
#include <cstdio>
#include <cstring>

#include "content/Level.h"
#include "core/Res.h"
#include "devices/Control.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Music.h"
#include "devices/Sound.h"
#include "engine/View.h"
#include "game/Player.h"
#include "game/Weapon.h"
#include "shell/Cheats.h"
#include "shell/MainPlayer.h"
#include "shell/Main.h"
#include "shell/MainLoopPrivate.h"
#include "shell/MainView.h"
#include "shell/Rcp.h"
#include "ui/IFaceDialog.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceInGame.h"
#include "ui/IFaceOptions.h"
#include "ui/IFacePick.h"
#include "ui/IFacePopup.h"
#include "ui/IFaceSaveLoad.h"
#include "ui/IFaceSummary.h"
#include "ui/Map.h"
#include "world/Actor.h"
#include "world/DbmDispatch.h"
#include "world/DbmScore.h"
#include "world/Dbm.h"
#include "world/Level.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Server.h"
#include "net/DeadReck.h"

namespace {

// The character descriptor item files and their one-letter codes, 1 to 6;
// character 2 has a second descriptor for network games.
struct MainCharacter {
    const char* descriptor;
    char letter;
};
const MainCharacter mainGame_characters[6] = {
    {"char1.itm", 'A'}, {"char2.itm", 'B'}, {"char3.itm", 'C'},
    {"char4.itm", 'D'}, {"char5.itm", 'E'}, {"char6.itm", 'F'},
};
const MainCharacter mainGame_character2Net = {"char2net.itm", 'B'};

// Spawns of this level that already greeted (network games).
bool mainGame_greeted;

// Out-of-range character numbers fall back to 2, so the table below is indexed safely: 0 and 7
// both yield the second entry. The result may be null, and Main_StartGame turns that into its
// failure code.
PlayerRecord* mainGame_CreatePlayer(bool networkDescriptor)
{
    int32_t character = Main_status.character;
    if (character < 1 || character > 6)
        character = 2;
    // The table counts from 0 and characters from 1, so character 3 reads index 2, char3.itm with
    // letter C. Only character 2 looks at networkDescriptor, and its letter stays B either way.
    const MainCharacter& c =
        character == 2 && networkDescriptor ? mainGame_character2Net : mainGame_characters[character - 1];
    return Main_StartPlayer(c.descriptor, c.letter);
}

// Null means either no player record or a record without an actor. Main_SpawnPlayer relies on this
// to avoid giving one player two actors.
Actor* mainGame_PlayerActor(void)
{
    PlayerRecord* player = Main_status.player;
    return player ? player->pActor : nullptr;
}

// Detaches and destroys the player's actor (when there is one).
void mainGame_DropPlayerActor(void)
{
    PlayerRecord* player = Main_status.player;
    if (!player)
        return;
    // The pointer is read before the detach, so the destroy below does not depend on what the
    // detach leaves in the record.
    Actor* actor = player->pActor;
    Player_DetachActor(player);
    if (actor)
        actor_Destroy(actor);
}

// Clearing the pointer after the free matters because the other handlers use null to mean that
// there is no player. The actor is not destroyed here; main_ChangeCharacter drops it first, while
// the record still exists.
void mainGame_FreePlayer(void)
{
    if (Main_status.player)
        Player_Free(Main_status.player);
    Main_status.player = nullptr;
}

// Works in two passes: the first folds the character pick back into the lobby, the second closes
// the lobby. The state is read again in between, so a game in SCENARIO_PICK goes to SCENARIO_LOBBY
// and then on to SCENARIO_PLAYING in one call.
void mainGame_CloseOverlayScenarios(bool forgetLobby)
{
    switch (Main_status.scenarioState) {
    case SCENARIO_OPENPICK:
        Main_SetScenarioState(SCENARIO_LOBBY);
        break;
    case SCENARIO_PICK:
        if (Main_status.pickScreen)
            IFace_ClosePickScreen(static_cast<IFacePickScreen*>(Main_status.pickScreen));
        Main_status.pickScreen = nullptr;
        Main_SetScenarioState(SCENARIO_LOBBY);
        break;
    default:
        break;
    }
    switch (Main_status.scenarioState) {
    case SCENARIO_ASKSTART:
    case SCENARIO_WAITSTART:
    case SCENARIO_OPENLOBBY:
        // With forgetLobby false these three states are left alone; main_LeaveGame can do that
        // because it sets the scenario state itself afterwards.
        if (forgetLobby)
            Main_SetScenarioState(SCENARIO_PLAYING);
        break;
    case SCENARIO_LOBBY:
        if (Main_status.lobby)
            IFace_CloseDialog(static_cast<IFACE_DIALOG>(Main_status.lobby));
        Main_status.lobby = nullptr;
        Main_SetScenarioState(SCENARIO_PLAYING);
        break;
    default:
        break;
    }
}

}  // namespace

// Replaces only the first %s. The text is never used as a format string, so other percent signs in
// it are copied as they are. Output that does not fit in size is cut and still terminated.
void Main_SubstituteName(const char* text, const char* name, char* out, size_t size)
{
    const char* mark = strstr(text, "%s");
    if (!mark) {
        snprintf(out, size, "%s", text);
        return;
    }
    // For "Hi %s!" and the name "Bo", mark - text is 3, so "Hi " is copied, then the name, then
    // "!" from two characters past the mark.
    snprintf(out, size, "%.*s%s%s", int(mark - text), text, name, mark + 2);
}

void mainGame_ResetLevelGreeting(void)
{
    mainGame_greeted = false;
}

// Returns 0 on success and 1 when no player could be created. A null recipeName, or a recipe that
// cannot be allocated, leaves the game type as it was and still goes on to create the player.
int Main_StartGame(const char* recipeName)
{
    if (recipeName) {
        Main_status.recipe = Res_Alloc(RCP_RESOURCE_TYPE, recipeName);
        if (Main_status.recipe) {
            Main_SetScenarioState(SCENARIO_NEXTCOMMAND);
            // The host's game information as it arrived here (the server's
            // own copy is filled only on the host).
            const GameInfo* info = Dbm_GetClientGameInfo();
            int32_t type = info ? int32_t(info->gameType) : 0;
            // The information comes from the host, so its network type need not fit this machine.
            // The own client ID decides instead: 1 is the host, and another ID makes this a client
            // even if the type received was GAMETYPE_NETHOST.
            if (type == GAMETYPE_NETCLIENT || type == GAMETYPE_NETHOST)
                type = Router_GetOwnClientID() == 1 ? GAMETYPE_NETHOST : GAMETYPE_NETCLIENT;
            Main_status.gameType = type;
        }
    }
    PlayerRecord* player = mainGame_CreatePlayer(Main_IsNetworkGame());
    if (!player)
        return 1;
    Main_status.player = player;
    return 0;
}

// The old actor goes before its record, and the new record must exist before the spawn. Spawning
// without a start position gives the hidden lobby actor; if creation fails, Main_SpawnPlayer
// returns at once.
void main_ChangeCharacter(void)
{
    if (!Main_status.player)
        return;
    mainGame_DropPlayerActor();
    mainGame_FreePlayer();
    Main_status.player = mainGame_CreatePlayer(false);
    Main_SpawnPlayer(nullptr);
}

// Builds the player's actor, places it and enters play. A null start means a lobby spawn: first
// sector, default position, invisible and marked LC_IN_LOBBY. Without a player record, or when the
// player already has an actor, the call changes nothing.
void Main_SpawnPlayer(const StartPosition* start)
{
    MHANDLE levelHandle = Level_GetCurrent();
    PlayerRecord* player = Main_status.player;
    if (!player || mainGame_PlayerActor())
        return;
    if (!levelHandle) {
        Main_SetGameState(GAMESTATE_ENDLEVEL);
        return;
    }
    // The level pointer is used only between this lock and its unlock, so the early return below
    // has to unlock too.
    auto* level = static_cast<Level*>(Main_services.handleLock(levelHandle));
    Router_DropQueuedSounds();
    Control_PauseDrivers();
    Control_ResumeDrivers();
    Actor* actor = Actor_NewWithNID(0);
    if (!actor) {
        Main_services.handleUnlock(levelHandle);
        return;
    }
    // Combines a fixed high bit with the low 16 bits of the actor's address, so an address ending
    // in 0x1234 gives 0x41234 and the id stays within 0x40000 to 0x4FFFF.
    actor->id = 0x40000u | uint32_t(reinterpret_cast<uintptr_t>(actor) & 0xFFFF);
    Sector* sector = nullptr;
    if (start)
        sector = Sector_FindByID(level, int32_t(start->sectorId));
    else if (level->sectorCount > 0)
        sector = &level->sectors[0];
    const float x = start ? start->x : 0.0f, y = start ? start->y : -10000.0f, z = start ? start->z : 0.0f;
    // Reached when the start's sector ID is not found or the level has no sectors; the position
    // then decides.
    if (!sector)
        sector = Sector_FindForPoint(level, x, y, z);
    Actor_SetSector(actor, sector);
    actor->pos[0] = x;
    actor->pos[1] = y;
    actor->pos[2] = z;
    if (start) {
        // A start angle of 90 times 45.5112 is about 4096.008 and is stored as 4096. The step
        // through int32_t lets negative angles wrap, -90 becoming 61440; converting a negative
        // float straight to an unsigned type would be undefined.
        actor->pitch = uint16_t(int32_t(start->pitch * 45.5112f));
        actor->yaw = uint16_t(int32_t(start->yaw * 45.5112f));
        actor->roll = uint16_t(int32_t(start->roll * 45.5112f));
    }
    Actor_AddPlayer(actor);
    // Old team bits are cleared first, so at most one team is set by the choice below.
    actor->logicClass &= ~uint32_t(LC_TEAM_MASK);
    bool teamGame = false;
    if (start && Main_IsNetworkGame()) {
        // Classes 1, 4 and 5 use the team picked in the lobby. Classes 2 and 3 put everybody in
        // blue but leave teamGame false, so no team greeting follows. Other classes get no team
        // bit.
        const int32_t cls = Main_status.gameClass;
        if (cls == 1 || cls == 4 || cls == 5) {
            teamGame = true;
            if (Main_status.team == TEAM_RED)
                actor->logicClass |= LC_RED_TEAM;
            else if (Main_status.team == TEAM_BLUE)
                actor->logicClass |= LC_BLUE_TEAM;
        } else if (cls == 2 || cls == 3) {
            actor->logicClass |= LC_BLUE_TEAM;
        }
    }
    actor->flags |= ACTOR_ISEYE | ACTOR_FLAGS_DIRTY;
    if (g_world) {
        if (g_world->viewCount > 0)
            actor->pView = g_world->views[0];
        // The actor's own view is the first one, but every view is pointed at the new actor, so
        // none keeps a camera on an earlier one.
        for (int32_t i = 0; i < g_world->viewCount; ++i)
            View_SetCameraActor(g_world->views[i], actor);
    }
    Player_AttachActor(player, actor);
    if (!start) {
        actor->flags = (actor->flags & ~uint32_t(ACTOR_VISIBLE)) | ACTOR_FLAGS_DIRTY;
        actor->logicClass |= LC_IN_LOBBY;
    }
    Main_services.handleUnlock(levelHandle);

    if (Main_IsNetworkGame()) {
        // Zero means no greeting. A client is greeted on its lobby spawn; a team greeting needs a
        // real start, since teamGame is set only then. Whichever comes first uses up the one
        // greeting until mainGame_ResetLevelGreeting is called.
        int textId = 0;
        if (!mainGame_greeted && !start && Main_status.gameType == GAMETYPE_NETCLIENT)
            textId = 5116;
        else if (!mainGame_greeted && teamGame)
            textId = Main_status.team == TEAM_RED ? 5117 : 5118;
        char text[81] = "";
        if (textId)
            Main_GetText(textId, text, sizeof text);
        mainGame_greeted = mainGame_greeted || textId != 0;
        Router_AnnounceSelf();
        Dbm_SendActorCreate(actor, 0);
        if (text[0]) {
            char line[160];
            Main_SubstituteName(text, Main_args.playerName, line, sizeof line);
            Dbm_PostComment(line, 0);
        }
        DeadReck_MarkActorChanged(actor);
    }
    Dbm_SortScores();
    Router_SetClassFlag(4, 0);
    Main_LoadPalettes(levelHandle);
    if (start)
        Main_StartSpawnFade();
    Main_SetStates(GAMESTATE_PLAY, SCENARIO_PLAYING);
}

// Ends the current level and hands over to the next scenario command. The network and loaded
// conditions are taken at the top, before the unload and the closing of the session can alter what
// they are based on.
int main_EndLevel(void)
{
    const bool network = Main_IsNetworkGame();
    const bool loaded = (Main_status.gameFlags & GAMEFLAG_LEVELLOADED) != 0;
    mainGame_CloseOverlayScenarios(true);
    bool summary = false;
    if (MHANDLE handle = Level_GetCurrent(); handle && loaded) {
        auto* level = static_cast<Level*>(Main_services.handleLock(handle));
        // The flag must be read while the level is still locked and loaded; the summary screen
        // itself comes only after the unload.
        summary = level && (level->flags & 1);
        Main_services.handleUnlock(handle);
        mainLoop_UnloadLevel();
    }
    // A local game's level whose items ask for it ends with the summary, in
    // a recipe's game as in the summary's own game type.
    const bool localGame =
        Main_status.gameType == GAMETYPE_LOCAL || Main_status.gameType == GAMETYPE_LOCALSUMMARY;
    if (localGame && summary) {
        Main_SetMenuDisplayMode();
        IFace_LevelSummary(Main_status.outcomeDetail, Main_status.levelOutcome);
    }
    if (network && loaded) {
        Main_CloseSession();
        Main_SetMenuDisplayMode();
        IFace_MultiplayerResults();
    }
    Main_SetGameState(GAMESTATE_SETUP);
    // Other scenario states are kept, so a command sequence moves on only from play or from an
    // opening lobby.
    if (Main_status.scenarioState == SCENARIO_OPENLOBBY || Main_status.scenarioState == SCENARIO_PLAYING)
        Main_SetScenarioState(SCENARIO_NEXTCOMMAND);
    return 1;
}

// Reloads the level from scratch. Its name has to be fetched before the unload, because the handle
// is its first source; the stored levelName serves only when that gives nothing.
int main_RestartLocalLevel(void)
{
    char name[MAIN_NAME_SIZE] = "";
    if (MHANDLE handle = Level_GetCurrent())
        Res_GetName(intptr_t(handle), name, 64);
    if (!name[0])
        snprintf(name, sizeof name, "%s", Main_status.levelName);
    mainLoop_UnloadLevel();
    // Cuts the name at its last dot, so "town.lev" is loaded as "town". A name without a dot is
    // used whole.
    if (char* dot = strrchr(name, '.'))
        *dot = 0;
    int result = mainLoop_LoadLevel(name, 1);
    if (result != 0) {
        mainLoop_LoadFailed(result);
        return result;
    }
    Main_SetStates(GAMESTATE_SETUP, SCENARIO_ASKSTART);
    if (IFace_GetInvincibility())
        Main_status.cheatFlags |= CHEATFLAG_INVINCIBLE;
    else
        Main_status.cheatFlags &= ~CHEATFLAG_INVINCIBLE;
    return 0;
}

// Unlike the local restart this keeps the level loaded and only removes the player's actor, which
// lets a later Main_SpawnPlayer build a new one. Without a loaded level the scenario state is not
// touched.
int main_RestartNetworkLevel(void)
{
    Main_ResetCheatState();
    mainGame_DropPlayerActor();
    Main_SetGameState(GAMESTATE_SETUP);
    if (Main_status.gameFlags & GAMEFLAG_LEVELLOADED)
        Main_SetScenarioState(SCENARIO_ASKSTART);
    return 0;
}

// Tears the game down from the outside in: overlays, level, recipe, player record, session.
// Whether results are due is decided first, because the level is unloaded and the game type
// cleared before they are shown.
int main_LeaveGame(void)
{
    const bool network = Main_IsNetworkGame();
    const bool loaded = (Main_status.gameFlags & GAMEFLAG_LEVELLOADED) != 0;
    mainGame_CloseOverlayScenarios(false);
    mainLoop_UnloadLevel();
    mainLoop_FreeRecipe();
    mainGame_FreePlayer();
    if (Rcp_GetModuleMode() == 1)
        Rcp_SetModuleMode(0);
    Main_CloseSession();
    Main_status.gameType = GAMETYPE_NONE;
    Main_SetStates(GAMESTATE_SETUP, SCENARIO_FRONTEND);
    Cheats_StopCapture();
    if (network && loaded) {
        Main_SetMenuDisplayMode();
        IFace_MultiplayerResults();
    }
    // Set again so that the front end is the final state even if the results screen changed it.
    Main_SetStates(GAMESTATE_SETUP, SCENARIO_FRONTEND);
    // With the host or join option set, leaving the game also quits the program loop.
    if (Main_optionFlags[OPTION_HOST] || Main_optionFlags[OPTION_JOIN])
        Main_status.loopFlags |= LOOPFLAG_QUIT;
    return 1;
}

// Dead reckoning extrapolates from the last known velocity, so the actor is marked as changed once
// it has been stopped. Without an actor nothing happens.
void mainLoop_StopPlayerActor(void)
{
    if (Actor* actor = mainGame_PlayerActor()) {
        actor->vel[0] = actor->vel[1] = actor->vel[2] = 0.0f;
        DeadReck_MarkActorChanged(actor);
    }
}

// Choice 0 leaves for the menu, 1 lets the game class pick the team, 2 is red and 3 is blue. Any
// other value returns before anything is changed.
void mainLoop_LobbyChoice(int choice)
{
    if (choice == 0) {
        Main_SetScenarioState(SCENARIO_PLAYING);
        Main_FallBackToMenu();
        return;
    }
    if (choice == 1) {
        const int32_t cls = Main_status.gameClass;
        // The range test guards the table index; a class outside 0 to 6 gets red.
        Main_status.team = (cls >= 0 && cls <= 6 && (Main_classFlags[cls] & 2)) ? TEAM_BLUE : TEAM_RED;
    } else if (choice == 2) {
        Main_status.team = TEAM_RED;
    } else if (choice == 3) {
        Main_status.team = TEAM_BLUE;
    } else {
        return;
    }
    // Waiting is the default outcome. If the level is already loaded, the state moves straight on
    // to SCENARIO_ASKSTART below.
    Main_SetScenarioState(SCENARIO_WAITSTART);
    Main_ResetCheatState();
    mainGame_DropPlayerActor();
    Main_SetGameState(GAMESTATE_SETUP);
    if (Main_status.gameFlags & GAMEFLAG_LEVELLOADED)
        Main_SetScenarioState(SCENARIO_ASKSTART);
}

// The in-game menu's save entry: the save screen, then the shell writes the
// chosen slot with the screen's description and thumbnail.
static void mainGame_SaveFromMenu(void)
{
    PlayerRecord* player = Main_status.player;
    const bool killed = player && (player->playerFlags & PLAYERFLAG_KILLED);
    if ((Main_status.gameFlags & GAMEFLAG_NOSAVE) || killed)
        return;
    Main_SetMenuDisplayMode();
    char description[IFACE_SAVE_DESCRIPTION] = "";
    // Zeroed because it is freed at the end even when the save menu was cancelled.
    Bitmap thumbnail{};
    if (const char* name = IFace_SaveMenu(description, &thumbnail)) {
        if (Main_SaveGame(name, description, &thumbnail) != 0)
            Main_ShowMessage("&6150", "&6151");
    }
    Graph_FreeBitmap(&thumbnail);
}

// The loop flag serves as a request to show the menu. Each round clears it before the menu opens,
// so the loop ends unless something sets it again during that round, as a declined quit does.
void main_InGameMenu(void)
{
    Weapon_Reset();
    Music_Pause();
    if (Main_IsNetworkGame())
        mainLoop_StopPlayerActor();
    IFace_Popup(IFACE_POPUP_OPEN, 0, 0);
    while (Main_status.loopFlags & LOOPFLAG_INGAMEMENU) {
        Main_status.loopFlags &= ~LOOPFLAG_INGAMEMENU;
        switch (IFace_InGameMenu()) {
        case IFACE_ACTION_RESTART:
            Main_RequestRestart();
            break;
        case IFACE_ACTION_LEAVE:
            if (Main_optionFlags[OPTION_HOST] || Main_optionFlags[OPTION_JOIN])
                Main_status.loopFlags |= LOOPFLAG_QUIT;
            Main_FallBackToMenu();
            break;
        case IFACE_ACTION_OPTIONS:
            Main_SetMenuDisplayMode();
            IFace_RunOptionsMenu();
            break;
        case IFACE_ACTION_SAVE:
            mainGame_SaveFromMenu();
            break;
        case IFACE_ACTION_LOAD:
            if (Main_status.gameFlags & GAMEFLAG_NOSAVE)
                break;
            Main_SetMenuDisplayMode();
            // A null name means no slot was chosen, and no restore is requested.
            if (const char* name = IFace_LoadMenu())
                Main_RequestRestore(name);
            break;
        case IFACE_ACTION_QUIT:
            // Declined, the menu comes back; confirmed, the quit bit is set.
            if (IFace_ConfirmQuit() == -1) {
                Main_status.loopFlags |= LOOPFLAG_INGAMEMENU;
                break;
            }
            Main_FallBackToMenu();
            break;
        default:
            break;
        }
    }
    if (Main_status.gameState != GAMESTATE_LEAVE) {
        IFace_Popup(IFACE_POPUP_CLOSE, 0, 0);
        // The comparison relies on the lobby and pick scenarios lying next to each other in the
        // enumeration. Those need the menu display mode; otherwise the game mode is brought back.
        if (Main_status.scenarioState >= SCENARIO_OPENLOBBY && Main_status.scenarioState <= SCENARIO_PICK)
            Main_SetMenuDisplayMode();
        else
            Main_SetGameDisplayMode();
    } else {
        IFace_Popup(IFACE_POPUP_CLOSE, 1, 0);
    }
    Music_Resume();
}

// Clears what carries over between levels: the pushed level, totals and cheats. It only drops the
// loaded flag and does not unload a level itself.
int Main_ResetGame(void)
{
    Main_status.pushedLevelName[0] = 0;
    Main_status.gameFlags &= ~(GAMEFLAG_LEVELLOADED | GAMEFLAG_PUSHED);
    memset(Main_status.totals, 0, sizeof Main_status.totals);
    Main_status.badge = 1;
    Main_ResetCheatState();
    Main_status.cheatFlags &= ~CHEATFLAG_BIT9;
    if (Rcp_GetModuleMode() == 1)
        Rcp_SetModuleMode(0);
    Main_ResetSession();
    return 0;
}

// Invincibility is taken anew from the menu setting, but only for game types in the local range,
// which depends on the order of the enumeration. All other types lose it whatever the setting
// says.
void Main_ResetCheatState(void)
{
    const bool local = Main_status.gameType >= GAMETYPE_LOCAL && Main_status.gameType <= GAMETYPE_COMMANDLINE;
    if (local && IFace_GetInvincibility())
        Main_status.cheatFlags |= CHEATFLAG_INVINCIBLE;
    else
        Main_status.cheatFlags &= ~CHEATFLAG_INVINCIBLE;
    Main_status.cheatFlags &= ~CHEATFLAG_GAMETOGGLES;
    Services_debugFlags &= ~DEBUGFLAG_GAMETOGGLES;
    if (Main_status.player)
        Main_ResetSpecialMoves();
    Map_ResetReveal();
}

// Only requests the restart through the game state; the reload is not done here. The inventory is
// emptied before the start items are given, and the value returned by giving them is the weapon to
// select.
int Main_RequestRestart(void)
{
    Sound_StopAll();
    Main_SetGameState(GAMESTATE_RESTART);
    if (PlayerRecord* player = Main_status.player) {
        Player_ClearInventory(player, 0);
        Player_SelectWeapon(player, Player_GiveStartItems(player));
    }
    return 0;
}

void mainLoop_FadeOut(uint32_t ms)
{
    Display_FadeOut(ms);
}
