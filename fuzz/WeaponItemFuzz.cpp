// Loads the input as a weapon descriptor (the player's weapon item, its three
// firing modes, an enemy weapon slot) and as a projectile descriptor, then
// frees what was made.
#include <cstring>

#include "fuzz/ContentFuzz.h"
#include "game/Shot.h"
#include "game/Weapon.h"

using namespace contentfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names[] = {"fz.itm", "fz.lst"};
    static bool ready = (setup(names, 2), writeText("fz.lst", "1230259533 fz.itm\n"),
                         Shot_SysInitialize(&services, nullptr), Weapon_SysInitialize(&services, nullptr), true);
    (void)ready;
    writeFile("fz.itm", data, size);
    Shot_SysOpen();
    if (intptr_t item = Res_Alloc(ResType("ITEM"), "fz.itm")) {
        MHANDLE weapon = Weapon_LoadDescriptor(reinterpret_cast<MHANDLE>(item), nullptr, "Weapon_PistolWaxLogic",
                                               "Weapon_PistolHandler");
        if (weapon) {
            auto* w = static_cast<WeaponItem*>(services.handleLock(weapon));
            // Every text the descriptor gave is terminated within its field.
            auto check = [](const char* text, size_t size) {
                if (strnlen(text, size) == size)
                    __builtin_trap();
            };
            check(w->inv.name, sizeof w->inv.name);
            check(w->inv.logic, sizeof w->inv.logic);
            check(w->inv.groundItem, sizeof w->inv.groundItem);
            check(w->spriteCostume, sizeof w->spriteCostume);
            check(w->ammo, sizeof w->ammo);
            check(w->projectile, sizeof w->projectile);
            check(w->scopeItem, sizeof w->scopeItem);
            services.handleUnlock(weapon);
            weapon_FreeItem(nullptr, weapon);
            services.handleFree(weapon);
        }
        Res_Free(item);
    }
    WeaponModeParams params;
    for (int mode = 0; mode < 3; ++mode)
        Weapon_LoadWeaponItem("fz", mode, &params);
    shot_LoadProjectile("fz");
    Shot_SysClose();
    Res_FlushByName(ResType("ITEM"), "fz.itm", 1);
    return 0;
}
