// The program's links from the lower modules up to the ones they must not
// call: one wiring function per module, all called from Main_WireModules
// (from Main_WireWorld at start-up), and the delete callbacks the sector,
// wall and generator modules run for the level mechanics.
#include "shell/MainWireModules.h"

#include <cstdarg>
#include <cstdio>

#include "content/Atx.h"
#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "content/Wax.h"
#include "devices/Drivers.h"
#include "content/Inf.h"
#include "engine/Obj3DO.h"
#include "engine/Scope.h"
#include "engine/Shade.h"
#include "engine/Slope.h"
#include "engine/Sprite.h"
#include "engine/View.h"
#include "game/FX.h"
#include "game/Gen.h"
#include "game/Logic.h"
#include "game/Misc.h"
#include "game/Pickup.h"
#include "game/Player.h"
#include "net/DeadReck.h"
#include "net/Net.h"
#include "shell/Main.h"
#include "shell/MainLevel.h"
#include "shell/MainSave.h"
#include "ui/IFaceDialog.h"
#include "ui/Info.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/Elevator.h"
#include "world/HostHooks.h"
#include "world/MechHooks.h"
#include "world/Phys.h"
#include "world/Sector.h"
#include "world/Trigger.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

#include <cstdio>

// The developer's trace goes to the log in developer mode only ("(D) ...").
int Main_DevTrace(const char* format, ...)
{
    if (!Main_optionFlags[OPTION_DEV])
        return 0;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return Main_services.debugPrint("%s", line);
}

namespace {

// ---- Level content ----------------------------------------------------------------------------

void mainWire_Level(void)
{
    // The level item file's strip bits, taunt type, and the developer's count.
    Level_hooks.setGameFlags = [](uint32_t flags) { Main_status.gameFlags |= flags; };
    Level_hooks.setTauntType = [](int32_t type) { Main_status.tauntType = type; };
    Level_hooks.devMode = [] { return int(Main_optionFlags[OPTION_DEV] != 0); };
    // Sloped planes are the slope module's records.
    Level_hooks.slopeCreate = Slope_Create;
    Level_hooks.slopeFree = Slope_Free;
    // Animated textures, swing doors and shatter triggers of the level file.
    Inf_FillLevelHooks(&Level_hooks);
    // The default depth maps follow the renderer's fall-off.
    Texture_SetFalloffBuilder(Render_BuildFalloffTable);
}

// ---- Sprite costumes ----------------------------------------------------------------------------

void mainWire_Wax(void)
{
    // A chor's MESSAGE opcode shows its text line; CALL reaches the named logics.
    Wax_SetMessageShower(Info_ShowMessage);
    Wax_SetLogicCaller(CmmEng_CallFuncArgv);
}

// ---- The world ----------------------------------------------------------------------------------

// The size of a 'TXTM' texture, which scrolled offsets wrap by and a
// switch's overlay is hit in.
int mainWire_TextureSize(WorldTexture texture, float* width, float* height)
{
    const auto handle = reinterpret_cast<MHANDLE>(texture);
    const auto* info = handle ? static_cast<const TextureInfo*>(Main_services.handleLock(handle)) : nullptr;
    if (!info)
        return 1;
    *width = float(info->width);
    *height = float(info->height);
    Main_services.handleUnlock(handle);
    return 0;
}

void mainWire_World(void)
{
    WorldHooks world = *WorldHooks_Get();
    world.textureSize = mainWire_TextureSize;
    world.slopeCreate = Slope_Create;
    world.networkGameName = []() -> const char* { return Network_GetGameName(); };
    // The lower modules' own entries: model instances, the physics step, the
    // actor sweep, generators' network ids, the mechanics' save, restore and
    // free, and dead reckoning.
    Obj3DO_FillWorldHooks(&world);
    Physics_FillWorldHooks(&world);
    Collide_FillWorldHooks(&world);
    Gen_FillWorldHooks(&world);
    Inf_FillWorldHooks(&world);
    DeadReck_FillWorldHooks(&world);
    WorldHooks_Set(&world);
    HostHooks host = *HostHooks_Get();
    Gen_FillHostHooks(&host);
    DeadReck_FillHostHooks(&host);
    HostHooks_Set(&host);
    // A trace through a see-through part of a pixel-tested sprite goes on.
    Collide_SetPixelTest(Sprite_PixelTest);
}

// ---- The level mechanics ------------------------------------------------------------------------

void mainWire_Mech(void)
{
    Mech_hooks.trace = Main_DevTrace;
    Mech_hooks.playMovie = [](const char* name) { Main_PlayMovieInLevel(name, 1); };
    // A spawn-level trigger pushes the running game for the named level.
    Mech_hooks.pushLevel = [](const char* name, void* spawnClient) {
        std::snprintf(Main_status.pushedLevelName, sizeof Main_status.pushedLevelName, "%s", name ? name : "");
        Main_status.pushOrigin = spawnClient ? MainSave_ObjectNID(spawnClient) : 0;
        Main_status.prevGameState = Main_status.gameState;
        Main_status.gameState = GAMESTATE_PUSH;
    };
    // A key the trigger uses up is the player's current item.
    Mech_hooks.removeSelectedItem = [] {
        PlayerRecord* player = Player_GetCurrent();
        if (player && player->currentItem > 0 && player->currentItem < PLAYER_SLOTS &&
            player->slots[player->currentItem])
            Player_RemoveItem(player, player->slots[player->currentItem]);
    };
    // Turned slopes are sent to the other machines.
    DeadReck_FillMechHooks(&Mech_hooks);
}

// ---- Physics ------------------------------------------------------------------------------------

void mainWire_Physics(void)
{
    // The physics module's one table: spinning models, mine cars and small
    // splashes from their modules, footsteps, costumes and item fields from
    // the game.
    PhysicsHooks physics{};
    Obj3DO_FillPhysicsHooks(&physics);
    FX_FillPhysicsHooks(&physics);
    physics.playFootstep = [](Sector* floor, Actor* actor, int volume) { Misc_PlayFootstep(floor, actor, volume); };
    physics.loadCostume = [](Actor* actor, intptr_t item) {
        if (item)
            Logic_LoadCostume(actor, reinterpret_cast<MHANDLE>(item));
    };
    physics.itemField = [](intptr_t item, const char* key, char* buffer, int32_t size) {
        return Item_GetDataStr(reinterpret_cast<MHANDLE>(item), key, buffer, size);
    };
    Physics_SetHooks(&physics);
}

// ---- The game -----------------------------------------------------------------------------------

void mainWire_Game(void)
{
    // Item and enemy generators make their objects as the level's objects are made.
    // What a player can find of a generated item counts among the level's objects, as it
    // counts among the objects found when taken.
    Gen_hooks.createObject = [](const char* item, Sector* sector, float x, float y, float z) {
        const float pos[3] = {x, y, z};
        Actor* made = Misc_CreateObject(item, sector, pos, MISC_MODE_SPRITE, 0);
        Inv_CountLevelObject(made);
        return made;
    };
    // A generator's "get" sound at its point.
    Gen_hooks.playSoundAtPosition = [](DigiSound* sound, Sector* sector, float x, float y, float z) {
        const float pos[3] = {x, y, z};
        Misc_PlaySoundAtPosition(sound, sector, pos, 32, 127, 0);
    };
    // Triggers aimed at generators find them by their ids.
    Gen_FillTriggerHooks(&Trigger_generatorHooks);
    // The views bob the player's eye with its head wave.
    View_SetEyeBobHook(Player_EyeBob);
    // The scope shows the scope-light cheat and the player's cloak.
    Scope_hooks.scopeLight = Player_GetScopeLight;
    Scope_hooks.cloakShown = [] {
        PlayerRecord* player = Player_GetCurrent();
        return int(player && player->cloakShown);
    };
}

// ---- Driver dialogs -------------------------------------------------------------------------------

// A driver's dialog runs in the interface's dialog engine; its procedure
// has the driver contract's form, kept in the dialog's own word.
AppDialogProc mainWire_pendingProcedure;

uintptr_t mainWire_DriverDialogProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2)
{
    if (!dialog->vpData && mainWire_pendingProcedure)
        dialog->vpData = reinterpret_cast<void*>(mainWire_pendingProcedure);
    const auto procedure = reinterpret_cast<AppDialogProc>(dialog->vpData);
    return procedure ? procedure(reinterpret_cast<AppDialog>(dialog), int32_t(message), p1, p2) : 0;
}

AppDialog mainWire_CreateDriverDialog(AppDialogProc procedure, const void* controls, const char* picture,
                                      const char* highlight)
{
    mainWire_pendingProcedure = procedure;
    IFACE_DIALOG dialog = IFace_CreateDialog(mainWire_DriverDialogProc,
                                             static_cast<IFACE_CONTROLS*>(const_cast<void*>(controls)), picture,
                                             highlight);
    mainWire_pendingProcedure = nullptr;
    return reinterpret_cast<AppDialog>(dialog);
}

}  // namespace

void Main_FillDriverDialogs(DriversHost* host)
{
    host->createDialog = mainWire_CreateDriverDialog;
    host->processDialog = [](AppDialog dialog) { return IFace_ProcessDialog(reinterpret_cast<IFACE_DIALOG>(dialog)); };
    host->closeDialog = [](AppDialog dialog) { return IFace_CloseDialog(reinterpret_cast<IFACE_DIALOG>(dialog)); };
    host->sendMessage = [](AppDialog dialog, int32_t id, int32_t message, uintptr_t p1, uintptr_t p2) {
        return IFace_SendMessage(reinterpret_cast<IFACE_DIALOG>(dialog), id, message, p1, p2);
    };
    host->serviceFrame = Main_ServiceFrame;
}

void Main_WireModules(void)
{
    mainWire_Level();
    mainWire_Wax();
    mainWire_World();
    mainWire_Mech();
    mainWire_Physics();
    mainWire_Game();
    Main_WireLevelContent();
}

void Main_UnwireModules(void)
{
    Level_hooks.setGameFlags = nullptr;
    Level_hooks.setTauntType = nullptr;
    Level_hooks.devMode = nullptr;
    Level_hooks.slopeCreate = nullptr;
    Level_hooks.slopeFree = nullptr;
    Level_hooks.atxAttachToSector = nullptr;
    Level_hooks.atxAttachToWall = nullptr;
    Level_hooks.createSwingDoor = nullptr;
    Level_hooks.createShatterTrigger = nullptr;
    Texture_SetFalloffBuilder(nullptr);
    Wax_SetMessageShower(nullptr);
    Wax_SetLogicCaller(nullptr);
    // Every filler of the world's, the physics' and the logic's tables is
    // called from the wiring: the tables go whole.
    WorldHooks_Set(nullptr);
    Collide_SetPixelTest(nullptr);
    Mech_hooks.playMovie = nullptr;
    Mech_hooks.trace = nullptr;
    Mech_hooks.pushLevel = nullptr;
    Mech_hooks.removeSelectedItem = nullptr;
    Mech_hooks.queueSlopes = nullptr;
    Physics_SetHooks(nullptr);
    Gen_hooks.createObject = nullptr;
    Gen_hooks.playSoundAtPosition = nullptr;
    Logic_hooks = LogicHooks{};
    Trigger_generatorHooks = TriggerGeneratorHooks{};
    Scope_hooks = ScopeHooks{};
    View_SetEyeBobHook(nullptr);
}

void Main_RegisterFreeCallbacks(void)
{
    // The level mechanics' records on a wall or sector go with it; a trigger
    // aimed at a generator forgets it when it is freed.
    Inf_AddFreeCallbacks();
    Gen_AddFreeCallback([](Generator* generator) { Trigger_OnObjectGone(generator); });
}
