// The program's wiring of the Shot and Weapon modules.
#include "shell/MainCombat.h"

#include <cstdio>

#include "game/FX.h"
#include "game/Inv.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "shell/Main.h"
#include "shell/MainWireModules.h"
#include "world/DbmDispatch.h"
#include "world/Sector.h"
#include "world/HostHooks.h"
#include "world/Server.h"
#include "net/DeadReck.h"

namespace {

// Connects the shot and weapon modules to the player, inventory, sound and effect code through
// tables of function pointers. Main_WireCombat builds each table from zero, fills it with direct
// functions or small adapters, and hands it to the module's setter; Main_UnwireCombat passes null
// to the same setters. The adapters convert argument types, fix arguments that a hook does not
// carry, and in many cases supply a neutral answer for a null player.
int mainCombat_GameType(void) { return Main_status.gameType; }

PlayerRecord* mainCombat_Player(void) { return Player_GetCurrent(); }

// The game's team-damage switch: bit 31 of the game info's flags word. The
// host reads its own game info; every other machine the copy the host sent.
constexpr uint32_t MAINCOMBAT_TEAM_DAMAGE = 0x80000000u;

int mainCombat_TeamDamage(void)
{
    const GameInfo* info = Main_status.gameType == GAMETYPE_NETHOST ? Server_GetGameInfo() : Dbm_GetClientGameInfo();
    // Missing game info counts as off. The masked word is turned into 1, because bit 31 itself has
    // no positive value in a 32-bit int.
    return info && (info->flags & MAINCOMBAT_TEAM_DAMAGE) ? 1 : 0;
}

Actor* mainCombat_PlayerActor(void)
{
    PlayerRecord* p = Player_GetCurrent();
    return p ? p->pActor : nullptr;
}

// The player record and inventory, as the weapons read them.
void mainCombat_WirePlayer(WeaponHooks* w)
{
    w->currentPlayer = mainCombat_Player;
    w->playerActor = [](PlayerRecord* p) { return p ? p->pActor : nullptr; };
    w->currentWeapon = [](PlayerRecord* p) -> MHANDLE {
        // Weapons sit in slots 1 to 9; another value of currentWeapon gives a null handle instead
        // of indexing the array.
        return p && p->currentWeapon >= 1 && p->currentWeapon <= 9 ? p->slots[p->currentWeapon] : nullptr;
    };
    w->slotItem = [](PlayerRecord* p, int slot) -> MHANDLE {
        // The range here is wider than for the current weapon: slot 12 is answered, slots 0 and 26
        // give null.
        return p && slot >= 1 && slot <= 25 ? p->slots[slot] : nullptr;
    };
    w->findItem = [](PlayerRecord* p, const char* name) { return int(Player_FindItem(p, name)); };
    w->findItemByHandle = [](PlayerRecord* p, MHANDLE item) { return int(Player_FindItemByHandle(p, item)); };
    w->itemCount = [](PlayerRecord* p, int slot) { return Player_GetItemCount(p, slot); };
    w->setItemCount = [](PlayerRecord* p, int slot, int32_t count) { Player_SetItemCount(p, slot, count); };
    w->removeItemByName = [](PlayerRecord* p, const char* name) { Player_RemoveItemByName(p, name); };
    w->selectWeapon = [](PlayerRecord* p, int slot) { return Player_SelectWeapon(p, slot); };
    // The hook carries no value for Inv_GiveItem's third argument, so it is fixed at 0, as in the
    // cheat that gives ammunition.
    w->giveItem = [](PlayerRecord* p, const char* name, int32_t count) { return int(Inv_GiveItem(p, name, 0, count)); };
    w->characterLetter = [](PlayerRecord* p) { return p ? char(p->identity) : char(0); };
    // The three chor entries answer -1 for a null player, not the 0 that the neighbouring entries
    // use.
    w->shootChor = [](PlayerRecord* p) { return p ? int32_t(p->chors[PCHOR_SHOOT]) : -1; };
    w->punchChor = [](PlayerRecord* p) { return p ? int32_t(p->chors[PCHOR_PUNCH]) : -1; };
    w->bodyChor = [](PlayerRecord* p) { return p ? int32_t(p->chor) : -1; };
    // The value is the player's stamina; a null player reads as a full 100.
    w->percentage = [](PlayerRecord* p) { return p ? p->stamina : 100.0f; };
    w->starActive = [](PlayerRecord* p) { return p ? int(p->starOn) : 0; };
    // Both outputs are written even without a player, so the caller gets zero tolerances and not
    // leftover values.
    w->autoAimTolerance = [](PlayerRecord* p, int32_t* h, int32_t* v) {
        *h = p ? int32_t(p->autoAimYaw) : 0;
        *v = p ? int32_t(p->autoAimPitch) : 0;
    };
    // These two are assigned directly, so their signatures must match the table's entries exactly.
    w->autoAim = Player_GetAutoAim;
    w->damageBoost = Player_GetDamageBoost;
}

// Sounds, effects and objects of the Misc and FX modules.
void mainCombat_WireFurniture(ShotHooks* s)
{
    s->localPlayerActor = mainCombat_PlayerActor;
    s->localPlayer = mainCombat_Player;
    // The playing sound goes back as a plain void*, so the caller can hold it without knowing its
    // type.
    s->playSoundAtActor = [](DigiSound* sound, Actor* actor, int priority, int volume, int flags) -> void* {
        return Misc_PlaySoundAtActor(sound, actor, priority, volume, uint32_t(flags));
    };
    s->playSoundAtPosition = [](DigiSound* sound, Sector* sector, const float pos[3], int priority, int volume,
                                int flags) -> void* {
        return Misc_PlaySoundAtPosition(sound, sector, pos, priority, volume, uint32_t(flags));
    };
    // The cast is unchecked, so the pointer given here must be one to a PlayingSound.
    s->stopSound = [](void* playing) { Misc_StopSound(static_cast<PlayingSound*>(playing)); };
    s->bulletImpact = [](Sector* sector, const float pos[3], int count) {
        // The trace prints -1 for a null sector; the effect call below receives the sector
        // unchanged.
        Main_DevTrace("Shot: a bullet lands in sector %d at (%.2f, %.2f, %.2f)\n", sector ? int(sector->index) : -1,
                      double(pos[0]), double(pos[1]), double(pos[2]));
        FX_BulletImpact(sector, pos, count);
    };
    s->bulletHole = FX_BulletHole;
    s->smallSplash = [](Sector* sector, const float pos[3], int sound) { FX_SmallSplash(sector, pos, sound); };
    s->splash = [](Sector* sector, const float pos[3], int sound, float scale) { FX_Splash(sector, pos, sound, scale); };
    s->blood = [](Sector* sector, const float pos[3], int count) { FX_Blood(sector, pos, count); };
    s->bubbles = [](Sector* sector, const float pos[3], int count) { FX_Bubbles(sector, pos, count); };
    s->spawnBubble = FX_SpawnBubble;
    s->new3DObject = Misc_New3DOObject;
    s->createObject = [](const char* name, Sector* sector, const float pos[3], int mode) {
        return Misc_CreateObject(name, sector, pos, mode, 0);
    };
    s->createEffectActor = Misc_CreateEffectActor;
    s->markActorChanged = DeadReck_MarkActorChanged;
}

}  // namespace

void Main_WireCombat(void)
{
    // Starts from a copy of the host table in force and replaces one entry; setting a fresh table
    // would drop the entries already there.
    HostHooks host = *HostHooks_Get();
    host.showExplosion = Shot_ShowExplosion;
    HostHooks_Set(&host);

    // The shot module's one table: the combat entries and the pickup tables
    // of placed projectiles.
    ShotHooks shot{};
    // Runs on the zeroed table before the entries below, so where both fill the same entry the
    // later assignment stands.
    Main_FillEnemyShotHooks(&shot);
    shot.gameType = mainCombat_GameType;
    shot.teamDamage = mainCombat_TeamDamage;
    // Gives the address of the live statistics, seen as 32-bit words, so what is written through
    // it changes Main_status.
    shot.levelStats = [] { return reinterpret_cast<uint32_t*>(Main_status.levelStats); };
    mainCombat_WireFurniture(&shot);
    Shot_SetHooks(&shot);

    WeaponHooks weapon{};
    weapon.gameType = mainCombat_GameType;
    // Main_status is read at each call, so a change of the cheat flags shows without wiring again.
    weapon.cheatFlags = [] { return Main_status.cheatFlags; };
    // Touches the scope bit alone and keeps the other game flags as they are.
    weapon.setScopeView = [](int on) {
        if (on)
            Main_status.gameFlags |= GAMEFLAG_SCOPE;
        else
            Main_status.gameFlags &= ~uint32_t(GAMEFLAG_SCOPE);
    };
    weapon.trace = Main_DevTrace;
    mainCombat_WirePlayer(&weapon);
    Weapon_SetHooks(&weapon);
}

// After this the hooks need another Main_WireCombat before the two modules can use them.
void Main_UnwireCombat(void)
{
    Shot_SetHooks(nullptr);
    Weapon_SetHooks(nullptr);
}
