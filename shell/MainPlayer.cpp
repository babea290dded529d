// The program's wiring of the player module: the shell's game words, the
// preferences and the restart for the player; the player for the shell's
// spawn, unload, restart and saved games; and, until the game's sound and
// effect modules take them, plain sounds at actors and points.
#include "shell/MainPlayer.h"

#include "content/Level.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "shell/Main.h"
#include "shell/MainLevel.h"
#include "shell/Platform.h"
#include "world/Actor.h"
#include "world/HostHooks.h"
#include "world/Sector.h"
#include "world/WorldHooks.h"

namespace {

const char* mainPlayer_User(void)
{
    return Main_args.userName[0] ? Main_args.userName : "";
}

// A sound at an actor (none: unpositioned), played here only.
void* mainPlayer_PlayAtActor(void* sound, Actor* actor, int32_t volume, int32_t priority, uint32_t)
{
    if (!sound)
        return nullptr;
    int32_t id = Sound_CreateInstance(static_cast<DigiSound*>(sound));
    if (!id)
        return nullptr;
    if (actor)
        Sound_SetInstPosition(id, actor->pos[0], actor->pos[1] + actor->eyeHeight, actor->pos[2]);
    Sound_SetInstParamValue(id, 1, float(volume));
    Sound_SetInstParamValue(id, 0, float(priority));
    Sound_PlayInstance(id);
    return reinterpret_cast<void*>(intptr_t(id));
}

void* mainPlayer_PlayAtPosition(void* sound, Sector*, float x, float y, float z, int32_t volume, int32_t priority,
                                uint32_t flags)
{
    if (!sound)
        return nullptr;
    int32_t id = Sound_CreateInstance(static_cast<DigiSound*>(sound));
    if (!id)
        return nullptr;
    Sound_SetInstPosition(id, x, y, z);
    Sound_SetInstParamValue(id, 1, float(volume));
    Sound_SetInstParamValue(id, 0, float(priority));
    if (flags & 1)
        Sound_SetInstFlags(id, Sound_GetInstFlags(id) | 1);
    Sound_PlayInstance(id);
    return reinterpret_cast<void*>(intptr_t(id));
}

void mainPlayer_Footstep(Sector* sector, Actor* actor, int32_t volume)
{
    if (sector && sector->floorSound)
        mainPlayer_PlayAtActor(sector->floorSound, actor, volume, 64, 4);
}

Actor* mainPlayer_DetachForShell(PlayerRecord* player)
{
    Actor* actor = player ? player->pActor : nullptr;
    Player_DetachActor(player);
    return actor;
}

int mainPlayer_RestoreForWorld(SaveTransferFunc transfer, Level* level, Actor* actor)
{
    void* data = nullptr;
    int r = Player_RestoreActorData(transfer, level, actor, &data);
    if (data)
        Main_status.player = static_cast<PlayerRecord*>(data);
    return r;
}

// Main_ResetCheatState: the six toggles off.
void mainPlayer_ResetSpecialMoves(PlayerRecord*)
{
    Player_SetFastJump(0);
    Player_SetInfiniteFuel(0);
    Player_SetJetpack(0);
    Player_SetDamageBoost(0);
    Player_SetSlot9Movement(0);
    Player_SetScopeLight(0);
}

}  // namespace

void Main_WirePlayer(void)
{
    PlayerHooks& p = Player_hooks;
    p.getCurrentPlayer = [] { return Main_status.player; };
    p.setCurrentPlayer = [](PlayerRecord* player) { Main_status.player = player; };
    p.gameType = [] { return Main_status.gameType; };
    p.gameClass = [] { return Main_status.gameClass; };
    p.gameFlags = [] { return Main_status.gameFlags; };
    p.setGameFlags = [](uint32_t flags) { Main_status.gameFlags = flags; };
    p.cheatFlags = [] { return Main_status.cheatFlags; };
    p.addLevelStat = [](int32_t word, int32_t amount) {
        if (word >= 0 && word < MAIN_STATS_WORDS)
            Main_status.levelStats[word] += amount;
    };
    p.levelName = [] { return static_cast<const char*>(Main_status.levelName); };
    p.defaultWeapon = [](int32_t n) { return Main_GetWeaponName(n); };
    p.defaultAmmo = [](int32_t n) { return Main_GetAmmoName(n); };
    p.requestRestart = [] { Main_RequestRestart(); };
    p.getPreference = [](const char* section, const char* key, char* buffer, int32_t size) {
        return Platform_GetUserPreference(mainPlayer_User(), section, key, buffer, size);
    };
    p.setPreference = [](const char* section, const char* key, const char* text) {
        Platform_SetUserPreference(mainPlayer_User(), section, key, text);
    };
    p.invalidateScreen = [] {
        if (MainIFace_hooks.invalidate)
            MainIFace_hooks.invalidate();
    };
    p.playSoundAtActor = mainPlayer_PlayAtActor;
    p.playSoundAtPosition = mainPlayer_PlayAtPosition;
    p.playFootstep = mainPlayer_Footstep;
    p.markActorChanged = [](Actor* actor) {
        if (MainNetwork_hooks.markActorChanged)
            MainNetwork_hooks.markActorChanged(actor);
    };

    MainGameplayHooks& g = MainGameplay_hooks;
    g.startPlayer = Main_StartPlayer;
    g.freePlayer = [](PlayerRecord* player) { Player_Free(player); };
    g.playerActor = [](PlayerRecord* player) { return player ? player->pActor : nullptr; };
    g.attachActor = [](PlayerRecord* player, Actor* actor) { Player_AttachActor(player, actor); };
    g.detachActor = mainPlayer_DetachForShell;
    g.playerFlags = [](PlayerRecord* player) { return player ? player->playerFlags : 0u; };
    g.mapFlags = [](PlayerRecord*) { return Player_GetMapFlags(); };
    g.clearInventory = [](PlayerRecord* player, int drop) { Player_ClearInventory(player, drop); };
    g.giveStartItems = Player_GiveStartItems;
    g.selectWeapon = [](PlayerRecord* player, int weapon) { Player_SelectWeapon(player, weapon); };
    g.resetSpecialMoves = mainPlayer_ResetSpecialMoves;

    // The level's end takes the player off its actor (which goes with the level).
    MainLevel_hooks.levelUnloading = [] {
        if (Main_status.player && Main_status.player->pActor)
            Player_DetachActor(Main_status.player);
    };

    WorldHooks world = *WorldHooks_Get();
    world.playerSaveActorData = [](SaveTransferFunc transfer, Level* level, void* record) {
        return Player_SaveActorData(transfer, level, static_cast<PlayerRecord*>(record));
    };
    world.playerRestoreActorData = mainPlayer_RestoreForWorld;
    world.setPlayerChor = [](void* record, uint32_t chor) { static_cast<PlayerRecord*>(record)->chor = int32_t(chor); };
    WorldHooks_Set(&world);

    HostHooks host = *HostHooks_Get();
    host.useObject = Player_HostUseObject;
    HostHooks_Set(&host);
}

void Main_UnwirePlayer(void)
{
    Player_ClearHooks();
    MainGameplayHooks& g = MainGameplay_hooks;
    g.startPlayer = nullptr;
    g.freePlayer = nullptr;
    g.playerActor = nullptr;
    g.attachActor = nullptr;
    g.detachActor = nullptr;
    g.playerFlags = nullptr;
    g.mapFlags = nullptr;
    g.clearInventory = nullptr;
    g.giveStartItems = nullptr;
    g.selectWeapon = nullptr;
    g.resetSpecialMoves = nullptr;
}
