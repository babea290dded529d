// The program's wiring of the world modules: the hooks through which the
// router, the server, the object database and the world records reach the
// shell's game status and operations.
#include <cstring>

#include "content/Atx.h"
#include "content/Inf.h"
#include "content/Level.h"
#include "content/WaxHooks.h"
#include "core/Res.h"
#include "shell/Cheats.h"
#include "shell/Main.h"
#include "shell/MainLoopPrivate.h"
#include "devices/DisplayPalette.h"
#include "devices/Sound.h"
#include "devices/TermDraw.h"
#include "shell/MainCheats.h"
#include "shell/MainCombat.h"
#include "shell/MainDebug.h"
#include "shell/MainLevel.h"
#include "shell/MainPlayer.h"
#include "shell/MainPresent.h"
#include "shell/MainSave.h"
#include "shell/MainSound.h"
#include "shell/MainWireModules.h"
#include "shell/Platform.h"
#include "engine/Slope.h"
#include "game/FX.h"
#include "game/Misc.h"
#include "game/Pickup.h"
#include "shell/MainDisplay.h"
#include "world/Phys.h"
#include "net/DeadReck.h"
#include "net/Net.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceInGame.h"
#include "ui/Info.h"
#include "ui/Screen.h"
#include "world/Actor.h"
#include "world/Elevator.h"
#include "world/MechHooks.h"
#include "world/Trigger.h"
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
    Main_GetText(number, out, cap);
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

// The per-level entries of the level mechanics; empty while they are not
// running, so a level loads without them.
void mainWire_SetMechanicsEntries(bool running)
{
    for (MainLevelModule& m : Main_levelModules) {
        if (std::strcmp(m.name, "Elevator") == 0) {
            m.open = running ? Elevator_SysOpen : nullptr;
            m.close = running ? Elevator_SysClose : nullptr;
        } else if (std::strcmp(m.name, "Trigger") == 0) {
            m.open = running ? Trigger_SysOpen : nullptr;
            m.close = running ? Trigger_SysClose : nullptr;
        }
    }
}

bool mainWire_mechanicsRunning;

// The furniture: objects, corpses, effects and game sounds for the world's
// messages, the level mechanics and physics.
void mainWire_Furniture(HostHooks* host)
{
    host->createObject = [](const char* item, Sector* sector, const float pos[3], uint32_t extra, uint32_t) {
        return Misc_CreateObject(item, sector, pos, int32_t(extra), 0);
    };
    host->createActorFromItem = [](const char* item, Sector* sector, const float pos[3], int is3do, uint32_t nid,
                                   uint32_t) {
        return Misc_CreateActorFromItem(item, sector, pos, is3do ? MISC_MODE_3DO : MISC_MODE_SPRITE, int32_t(nid), 0);
    };
    host->createEffectActor = [](uint32_t kind, Sector* sector, const float pos[3]) {
        return Misc_CreateEffectActor(Misc_GetEffectCostume(kind), sector, pos);
    };
    host->createCorpse = [](const char* item, uint32_t kind, Sector* sector, const float pos[3]) {
        Misc_CreateCorpse(item, kind, sector, pos);
    };
    host->spawnEffect = FX_SpawnEffect;
    host->playSoundAtActor = [](WorldSound sound, Actor* actor, int a, int b, int c) {
        Misc_PlaySoundAtActor(static_cast<DigiSound*>(sound), actor, a, b, uint32_t(c));
    };
    host->playNamedSoundAtActor = [](const char* name, Actor* actor, int a, int b, int c) {
        Misc_PlayNamedSoundAtActor(name, actor, a, b, uint32_t(c));
    };
    host->playNamedSoundAtPosition = [](const char* name, Sector* sector, const float pos[3], int a, int b, int c) {
        Misc_PlayNamedSoundAtPosition(name, sector, pos, a, b, uint32_t(c));
    };
    host->stopSoundByName = Misc_StopSoundByName;
    Mech_hooks.playSoundAtActor = [](WorldSound sound, Actor* actor, int a, int b, int c) {
        Misc_PlaySoundAtActor(static_cast<DigiSound*>(sound), actor, a, b, uint32_t(c));
    };
}

// Network play: the network module's host links, the shell's network slots
// and the network upkeep of NetMsg.
void mainWire_Network(bool on)
{
    NetworkHost host{};
    if (on) {
        host.startTimer = Platform_StartTimer;
        host.stopTimer = Platform_StopTimer;
        host.messageBox = [](const char* text) { Platform_MessageBox("%s", text); };
        host.debugHook = [](const char* text) { Platform_DebugHook("%s", text); };
        host.getComputerName = [](char* buffer, int32_t size) { Platform_GetComputerName(buffer, size); };
        host.getUserPreference = [](const char* section, const char* name, char* buffer, int32_t size) {
            return Platform_GetUserPreference(Main_args.userName, section, name, buffer, size);
        };
        host.getMachinePreference = Platform_GetMachinePreference;
        host.setMachinePreference = Platform_SetMachinePreference;
        host.getText = Main_GetText;
    }
    Network_SetHost(on ? &host : nullptr);
    NetMsgUpkeep upkeep{};
    if (on) {
        upkeep.gameType = [] { return int(Main_status.gameType); };
        upkeep.levelRunning = [] { return int((Main_status.gameFlags & 0x20) != 0); };
        upkeep.postPlayerUpdate = DeadReck_PostPlayerUpdate;
        upkeep.announceSelf = Router_AnnounceSelf;
        upkeep.postCritical = Server_PostCritical;
        upkeep.postObjectList = Dbm_PostObjectList;
        upkeep.refreshArchitecture = DeadReck_RefreshArchitecture;
        upkeep.postScores = Dbm_PostScores;
        upkeep.postGameConfiguration = [] { Dbm_PostGameConfiguration(); };
    }
    NetMsg_SetUpkeep(on ? &upkeep : nullptr);
    // The front end's network steps.
    IFace_frontEnd.openNetwork = on ? +[] { return Network_OpenDriver(nullptr); } : nullptr;
    IFace_frontEnd.closeNetwork = on ? Network_CloseDriver : nullptr;
    IFace_frontEnd.setConnectAddress = on ? +[](const char* address, const char*) {
        char gameName[NETWORK_NAME_SIZE] = {};
        return int(Network_SetConnectAddress(address, gameName) != 0);
    } : nullptr;
    IFace_frontEnd.joinSession = on ? Router_JoinSession : nullptr;
    IFace_frontEnd.postSessionDesc = on ? +[](const uint8_t* desc, int32_t length) {
        if (length > 0)
            Network_PostSessionDesc(desc, uint32_t(length));
    } : nullptr;
    IFace_frontEnd.setOwnName = on ? Router_SetPlayerName : nullptr;
    on ? Main_WireNetPlay() : Main_UnwireNetPlay();
}

}  // namespace

void MainPlatform_Wire(void)
{
    // The platform's one table, from the display, the input drivers, the
    // music, the presentation modes and the game loop.
    PlatformHooks hooks{};
    MainDisplay_FillPlatformHooks(&hooks);
    Main_FillPlatformControlHooks(&hooks);
    MainSound_FillPlatformHooks(&hooks);
    Main_FillPlatformPresentHooks(&hooks);
    hooks.tickWorld = main_TickWorld;
    hooks.pauseGame = [] { Main_PauseGame(); };
    hooks.resumeGame = [] { Main_ResumeGame(); };
    hooks.dropQueuedSounds = Router_DropQueuedSounds;
    // Alt+P shows the pause notice; coming back or a paint repaints the
    // status panels.
    hooks.showPaused = IFace_ShowPaused;
    hooks.screenInvalidate = Screen_Invalidate;
    Platform_hooks = hooks;
}

void Main_WireScreen(void);     // MainScreen.cpp
void Main_UnwireScreen(void);

// The program's one wiring place, called once at start-up (AppMain) before
// the display starts and the data are mounted: every hook table is filled
// here, the drivers' host first (the display driver is probed with it).
// Nothing here reads the data. Links that are made later, each where what it
// links comes to be:
// - the log module's drawing hooks (MainDisplay_InstallConsole, once the
//   display is open): installing them ends the echo of the log's lines to
//   the terminal, which must go on while the display starts so that a
//   failing start can be read; their display table is filled here;
// - the display's palette link (Display_SysInitialize): a link between the
//   display module's own two halves that carries the services table the
//   module is given at its initialisation, and goes at its termination;
// - the drivers' services table (_AppServices, the Drivers module's own, made
//   when the module initialises) and the resource layer's file entries in the
//   services table (Res_HookFileFunctions, once the resource layer can open
//   files);
// - the level mechanics' wall and sector free callbacks
//   (Main_RegisterFreeCallbacks, from Main_StartMechanics): the sector and
//   wall modules make their callback lists when they start.
// In developer mode the program notes the tables right after this wiring and
// names every slot that changed by the end of the start-up.
void Main_WireWorld(void)
{
    MainDisplay_Wire();
    Res_RegisterType(PHYSICS_RES_TYPE, physics_LoadPhysics);
    Main_WireEnemies();

    WorldHooks world = *WorldHooks_Get();
    world.gameKind = mainWire_GameKind;
    world.gameClass = mainWire_GameClass;
    world.gameFlags = mainWire_GameFlags;
    world.debugFlags = mainWire_DebugFlags;
    world.playerName = mainWire_PlayerName;
    world.changePalette = mainWire_ChangePalette;
    world.addLoadProgress = [](int amount) { Main_AddLoadProgress(amount); };
    world.updateLoadScreen = [](int text, int a, int total, int done) { Main_UpdateLoadScreen(text, a, total, done); };
    // An actor's sprite instance goes with the actor (and is saved with it).
    Wax_FillWorldHooks(&world);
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
    router.joinPassword = Main_NetPlayJoinPassword;
    Router_SetHooks(&router);

    HostHooks host = *HostHooks_Get();
    host.gameState = mainWire_GameState;
    host.setGameState = mainWire_SetGameState;
    host.noCheck = mainWire_NoCheck;
    host.gameOptions = mainWire_GameOptions;
    host.setGameOptions = mainWire_SetGameOptions;
    host.cheatFlags = mainWire_CheatFlags;
    host.setCheatFlags = mainWire_SetCheatFlags;
    host.feedCheatText = Cheats_FeedText;
    host.setGameClass = mainWire_SetGameClass;
    host.startGame = mainWire_StartGame;
    host.spawnPlayer = Main_SpawnPlayer;
    host.getText = Main_GetText;
    mainWire_Furniture(&host);
    HostHooks_Set(&host);

    // The interface's modal loops run the program's pump and service pass
    // and end when the program is asked to quit.
    // A menu or dialog frame counts as a pass of a run limited to N passes
    // (and plays the input script's events due by then).
    IFace_host.processMessages = [] {
        Main_CountPass();
        Platform_ProcessMessages();
    };
    IFace_host.serviceFrame = Main_ServiceFrame;
    IFace_host.trace = Main_DevTrace;
    IFace_host.quitRequested = [] { return int(Main_status.loopFlags & LOOPFLAG_QUIT); };
    IFace_host.isExclusiveDisplay = [] { return int(Main_exclusiveDisplay); };
    // The interface stores the character and mirrors start option 1 into the game status.
    IFace_host.getCharacter = [] { return Main_status.character; };
    IFace_host.setMultiplayerOption1 = [](int on) {
        if (on)
            Main_status.multiplayerSettings |= 1u;
        else
            Main_status.multiplayerSettings &= ~1u;
    };

    // The level mechanics: animated textures tick with the world; triggers
    // and elevators ask the game's difficulty and recompute turned slopes.
    Mech_hooks.difficulty = [] { return Main_status.difficulty; };
    Mech_hooks.slopeCalcPlane = Slope_CalcPlane;
    // A trigger that ends the level asks the server, as every machine does.
    Mech_hooks.requestEndLevel = [] { Server_RequestEndLevel(); };

    MainPlatform_Wire();

    // The lower modules' links up to the game (one function per module).
    Main_WireModules();
    Main_WirePlayer();
    Main_WireMisc();
    Main_WireCombat();
    Main_WireScreen();
    // Movies, the mission intro, the presentation modes and the autoplay file.
    Main_WirePresentation();
    MainSound_Wire();
    mainWire_Network(true);
    // The device modules' hosts, the interface's menus and the front end.
    Main_WireDevices();
    Main_WireMenus();
    Main_WireFrontEnd();
}

int Main_StartMechanics(void)
{
    if (mainWire_mechanicsRunning)
        return 0;
    if (Inf_StartMechanics(&Main_services) != 0) {
        Main_services.errorPrint("Main_StartMechanics: the level mechanics did not start\n");
        Inf_StopMechanics();
        return 1;
    }
    mainWire_mechanicsRunning = true;
    mainWire_SetMechanicsEntries(true);
    // The sector and wall modules made their callback lists when they
    // started: the mechanics' records go with their walls and sectors.
    Main_RegisterFreeCallbacks();
    return 0;
}

void Main_StopMechanics(void)
{
    if (!mainWire_mechanicsRunning)
        return;
    mainWire_SetMechanicsEntries(false);
    Inf_StopMechanics();
    mainWire_mechanicsRunning = false;
}

void Main_UnwireWorld(void)
{
    Main_UnwireModules();
    Main_UnwireScreen();
    Main_UnwireCombat();
    Main_UnwirePlayer();
    Mech_hooks.difficulty = nullptr;
    Mech_hooks.slopeCalcPlane = nullptr;
    Mech_hooks.playSoundAtActor = nullptr;
    Mech_hooks.requestEndLevel = nullptr;
    Misc_hooks = MiscHooks{};
    Pickup_hooks = PickupHooks{};
    Router_SetHooks(nullptr);
    HostHooks_Set(nullptr);
    // The platform's hooks go back to their defaults.
    Platform_ResetHooks();
    Main_UnwirePresentation();
    MainSound_Unwire();
    mainWire_Network(false);
    Main_UnwireFrontEnd();
    Main_UnwireMenus();
    Main_UnwireDevices();
    // The drivers' host stays: the drivers keep their settings through it
    // while their modules shut down, after this.
    TermDraw_SetDisplay(nullptr);
}
