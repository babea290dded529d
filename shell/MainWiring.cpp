// The program's wiring of the world modules: the hooks through which the
// router, the server, the object database and the world records reach the
// shell's game status and operations.
#include "content/Level.h"
#include "core/Res.h"
#include "shell/Main.h"
#include "shell/MainLoopPrivate.h"
#include "devices/DisplayPalette.h"
#include "devices/Sound.h"
#include "shell/MainDebug.h"
#include "shell/MainLevel.h"
#include "shell/MainSave.h"
#include "shell/MainSound.h"
#include "shell/Platform.h"
#include "world/Actor.h"
#include "world/Dbm.h"
#include "world/DbmDispatch.h"
#include "world/DbmScore.h"
#include "world/HostHooks.h"
#include "world/PhysTune.h"
#include "world/Router.h"
#include "world/Server.h"
#include "world/WorldHooks.h"

namespace {

int mainWire_GameKind(void)
{
    return Main_status.gameType;
}

int mainWire_GameClass(void)
{
    return Main_status.gameClass;
}

uint32_t mainWire_GameFlags(void)
{
    return Main_status.gameFlags;
}

uint32_t mainWire_DebugFlags(void)
{
    return Services_debugFlags;
}

const char* mainWire_PlayerName(void)
{
    return Main_args.playerName;
}

int mainWire_ChangePalette(Level*, int index, int fallBack)
{
    MHANDLE level = Level_GetCurrent();
    return level ? Level_ChangePalette(level, index, fallBack) : 1;
}

int mainWire_GameState(void)
{
    return Main_status.gameState;
}

void mainWire_SetGameState(int state, int previous)
{
    Main_status.prevGameState = previous;
    Main_status.gameState = state;
}

void mainWire_RouterText(int number, char* out, uint32_t cap)
{
    if (MainIFace_hooks.getText)
        MainIFace_hooks.getText(number, out, cap);
}

int mainWire_HostText(int number, char* out, uint32_t cap)
{
    return MainIFace_hooks.getText ? MainIFace_hooks.getText(number, out, cap) : 1;
}

void mainWire_LoadScreen(int text)
{
    Main_UpdateLoadScreen(text, 0, 1, 0);
}

void mainWire_CloseSession(void)
{
    Main_CloseSession();
}

// The reset before a join: the world's session state and the object
// database's scores and dispatch state start afresh.
void mainWire_ResetSession(void)
{
    Main_ResetSession();
    Dbm_ResetScores();
    Dbm_ResetDispatch();
}

int mainWire_IsPlaying(void* actor)
{
    const Actor* a = static_cast<const Actor*>(actor);
    return a && (a->logicClass & LC_PLAYER) && !(a->logicClass & LC_IN_LOBBY) ? 1 : 0;
}

uint32_t mainWire_ActorTeam(void* actor)
{
    return actor ? static_cast<const Actor*>(actor)->logicClass & LC_TEAM_MASK : 0;
}

int mainWire_NoCheck(void)
{
    return Main_optionFlags[OPTION_NOCHECK] ? 1 : 0;
}

uint32_t mainWire_GameOptions(void)
{
    uint32_t bits = 0;
    for (int i = 0; i < MAIN_GAMEOPTIONS; ++i)
        if (Main_status.gameOptions[i])
            bits |= 1u << i;
    return bits;
}

void mainWire_SetGameOptions(uint32_t bits)
{
    for (int i = 0; i < MAIN_GAMEOPTIONS; ++i)
        Main_status.gameOptions[i] = (bits >> i) & 1;
}

uint32_t mainWire_CheatFlags(void)
{
    return Main_status.cheatFlags;
}

void mainWire_SetCheatFlags(uint32_t flags)
{
    Main_status.cheatFlags = flags;
}

void mainWire_SetGameClass(int gameClass)
{
    Main_status.gameClass = gameClass;
}

void mainWire_StartGame(const char* recipe)
{
    Main_StartGame(recipe);
}

}  // namespace

void Main_WireWorld(void)
{
    Res_RegisterType(PHYSICS_RES_TYPE, physics_LoadPhysics);

    WorldHooks world = *WorldHooks_Get();
    world.gameKind = mainWire_GameKind;
    world.gameClass = mainWire_GameClass;
    world.gameFlags = mainWire_GameFlags;
    world.debugFlags = mainWire_DebugFlags;
    world.playerName = mainWire_PlayerName;
    world.changePalette = mainWire_ChangePalette;
    world.addLoadProgress = [](int amount) { Main_AddLoadProgress(amount); };
    world.updateLoadScreen = [](int text, int a, int total, int done) { Main_UpdateLoadScreen(text, a, total, done); };
    WorldHooks_Set(&world);

    RouterHooks router{};
    router.addClient = [](uint32_t client) { Dbm_AddClient(client); };
    router.sortScores = Dbm_SortScores;
    router.postScores = Dbm_PostScores;
    router.clearScores = Dbm_ResetScores;
    router.clearClientScore = Dbm_ClearClientScore;
    router.getText = mainWire_RouterText;
    router.messageBox = Main_ShowMessage;
    router.escapePressed = Main_EscapePressed;
    router.serviceFrame = Main_ServiceFrame;
    router.loadScreen = mainWire_LoadScreen;
    router.gameState = mainWire_GameState;
    router.setGameState = mainWire_SetGameState;
    router.closeSession = mainWire_CloseSession;
    router.resetSession = mainWire_ResetSession;
    router.isPlaying = mainWire_IsPlaying;
    router.actorTeam = mainWire_ActorTeam;
    router.postComment = Dbm_PostComment;
    Router_SetHooks(&router);

    HostHooks host = *HostHooks_Get();
    host.gameState = mainWire_GameState;
    host.setGameState = mainWire_SetGameState;
    host.noCheck = mainWire_NoCheck;
    host.gameOptions = mainWire_GameOptions;
    host.setGameOptions = mainWire_SetGameOptions;
    host.cheatFlags = mainWire_CheatFlags;
    host.setCheatFlags = mainWire_SetCheatFlags;
    host.setGameClass = mainWire_SetGameClass;
    host.startGame = mainWire_StartGame;
    host.spawnPlayer = Main_SpawnPlayer;
    host.getText = mainWire_HostText;
    HostHooks_Set(&host);

    // The level load, the saves and the debug keys reach the loop's side.
    MainLevel_hooks.servicePass = Main_ServiceFrame;
    MainLevel_hooks.findText = [](int32_t id, char* buffer, uint32_t size) -> const char* {
        return MainIFace_hooks.getText && MainIFace_hooks.getText(id, buffer, size) == 0 ? buffer : nullptr;
    };
    MainLevel_hooks.fadeToBlack = [] {
        Display_SetColorizeLevel(0);
        Main_SetFadeLevel(0);
    };
    MainLevel_hooks.menuDisplayMode = Main_SetMenuDisplayMode;
    MainLevel_hooks.resetCheatState = Main_ResetCheatState;
    MainLevel_hooks.stopSounds = Sound_StopAll;
    MainSave_hooks.messageBox = Main_ShowMessage;
    MainSave_hooks.leaveGame = Main_FallBackToMenu;
    MainSave_hooks.afterRestore = [](int success) {
        if (!success)
            return;
        Main_SetGameDisplayMode();
        if (MainIFace_hooks.invalidate)
            MainIFace_hooks.invalidate();
        Main_StartSpawnFade();
    };
    MainDebug_hooks.framesPerSecond = [] { return float(Main_framesPerSecond); };
    MainDebug_hooks.listedSound = Main_GetListedSound;
    MainDebug_hooks.listedSoundCount = Main_GetListedSoundCount;
    MainDebug_hooks.otherKey = [](uint32_t entry) { MainSound_Key(entry); };
    MainDebug_hooks.viewBoxAllowed = [] {
        return Main_status.gameState == GAMESTATE_PLAY && !(Main_status.gameFlags & GAMEFLAG_FULLMAP) ? 1 : 0;
    };
    MainDebug_hooks.changeViewBox = [](int32_t delta) { Main_SetViewBox(Main_viewBoxIndex + delta); };

    Platform_hooks.tickWorld = main_TickWorld;
    Platform_hooks.pauseGame = [] { Main_PauseGame(); };
    Platform_hooks.resumeGame = [] { Main_ResumeGame(); };
    Platform_hooks.dropQueuedSounds = Router_DropQueuedSounds;
}

void Main_UnwireWorld(void)
{
    MainLevel_hooks = MainLevelHooks{};
    MainSave_hooks = MainSaveHooks{};
    MainDebug_hooks = MainDebugHooks{};
    Router_SetHooks(nullptr);
    HostHooks_Set(nullptr);
    Platform_hooks.tickWorld = nullptr;
    Platform_hooks.pauseGame = nullptr;
    Platform_hooks.resumeGame = nullptr;
    Platform_hooks.dropQueuedSounds = nullptr;
}
