// What the cheat codes' actions do in the game: the automap's commands for
// the player's view, the weapons given back with their ammunition, the
// weapons reloaded, and the player's place for the debug pages.
#include "shell/MainCheats.h"

#include <cstring>

#include "content/Level.h"
#include "core/Memory.h"
#include "engine/View.h"
#include "game/Inv.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "game/Weapon.h"
#include "shell/Cheats.h"
#include "shell/Main.h"
#include "shell/MainDebug.h"
#include "ui/Map.h"
#include "world/Actor.h"
#include "world/Level.h"
#include "world/Sector.h"

namespace {

// Carries out cheat actions on the current view, level and player, and reports the player's place.
// The lookups answer null when there is no world, loaded level or player. Weapon work goes through
// one helper that locks a slot's item, checks its class, runs a callback and unlocks it. Giving
// weapons uses that helper twice, with the ammunition grant between the two calls, outside the
// helper's lock.
constexpr int32_t MAINCHEATS_AMMO_GIVEN = 100;

View* mainCheats_View(void)
{
    return g_world && g_world->viewCount > 0 ? g_world->views[0] : nullptr;
}

Level* mainCheats_Level(void)
{
    MHANDLE handle = Level_GetCurrent();
    // A handle alone is not enough: the loaded flag must be set too. No lock is taken here for the
    // returned pointer.
    return handle && (Main_status.gameFlags & GAMEFLAG_LEVELLOADED) ? static_cast<Level*>(MEMREF(handle)) : nullptr;
}

Actor* mainCheats_PlayerActor(void)
{
    return Main_status.player ? Main_status.player->pActor : nullptr;
}

// Runs f on the weapon record of a slot 1..9 (locked meanwhile); false when
// the slot holds no weapon.
template <typename F>
bool mainCheats_WithWeapon(PlayerRecord* player, int32_t slot, F f)
{
    MHANDLE item = player->slots[slot];
    auto* weapon = item ? static_cast<WeaponItem*>(Main_services.handleLock(item)) : nullptr;
    if (!weapon)
        return false;
    // The cast above proves nothing about the item, so its class is tested before f may touch the
    // weapon's fields.
    const bool isWeapon = weapon->inv.itemClass == WEAPON_CLASS;
    if (isWeapon)
        f(*weapon);
    // Reached for other item classes too, so each successful lock is released; f must not keep its
    // reference.
    Main_services.handleUnlock(item);
    return isWeapon;
}

}  // namespace

// Without an actor it returns 0 and leaves the outputs unwritten.
int Main_PlayerPlace(float* xyz, int16_t* ypr, int32_t* sectorIndex, uint32_t* sectorId)
{
    const Actor* actor = mainCheats_PlayerActor();
    if (!actor)
        return 0;
    for (int i = 0; i < 3; ++i)
        xyz[i] = actor->pos[i];
    ypr[0] = int16_t(actor->yaw);
    ypr[1] = int16_t(actor->pitch);
    ypr[2] = int16_t(actor->roll);
    *sectorIndex = -1;
    *sectorId = 0;
    // The sector pointer must lie inside the level's array before the subtraction means anything:
    // sectors + 5 gives index 5, while a pointer elsewhere leaves -1 and id 0.
    const Level* level = mainCheats_Level();
    if (actor->pSector && level && actor->pSector >= level->sectors &&
        actor->pSector < level->sectors + level->sectorCount) {
        *sectorIndex = int32_t(actor->pSector - level->sectors);
        *sectorId = uint32_t(actor->pSector->id);
    }
    return 1;
}

void MainCheats_MapCommand(int command)
{
    Map_DoCommand(mainCheats_View(), mainCheats_Level(), mainCheats_PlayerActor(), command);
}

void MainCheats_GiveWeaponsAndAmmo(PlayerRecord* player)
{
    if (!player)
        return;
    for (int32_t slot = 1; slot <= PLAYER_WEAPON_SLOTS; ++slot) {
        // Slots count from 1 and startWeapons from 0, so slot 3 takes startWeapons[2].
        const char* name = player->startWeapons[slot - 1];
        if (!player->slots[slot] && name[0])
            Player_PickupItem(player, name, slot);
        // Copied out under the lock because the grant runs after the unlock, when w is no longer
        // usable.
        char ammo[sizeof WeaponItem::ammo] = "";
        bool needsAmmo = false;
        mainCheats_WithWeapon(player, slot, [&](WeaponItem& w) {
            needsAmmo = !w.noAmmoNeeded && w.ammo[0];
            memcpy(ammo, w.ammo, sizeof ammo);
            ammo[sizeof ammo - 1] = 0;
        });
        // The ammunition first: the reload takes its rounds from it.
        if (needsAmmo)
            Inv_GiveItem(player, ammo, 0, MAINCHEATS_AMMO_GIVEN);
        mainCheats_WithWeapon(player, slot, [](WeaponItem& w) { Weapon_Reload(&w, 0); });
    }
}

void MainCheats_ReloadAllWeapons(PlayerRecord* player)
{
    if (!player)
        return;
    for (int32_t slot = 1; slot <= PLAYER_WEAPON_SLOTS; ++slot)
        mainCheats_WithWeapon(player, slot, [](WeaponItem& w) { Weapon_Reload(&w, 0); });
}
