// The program's wiring of the Shot and Weapon modules.
#include "shell/MainCombat.h"

#include "game/Shot.h"
#include "game/Weapon.h"
#include "shell/Main.h"
#include "shell/MainHooks.h"
#include "world/HostHooks.h"

namespace {

void (*mainCombat_nextRegister)(void);

void mainCombat_RegisterLogics(void)
{
    if (mainCombat_nextRegister)
        mainCombat_nextRegister();
    Weapon_RegisterHandlers();
    Shot_RegisterFuncs();
}

int mainCombat_GameType(void) { return Main_status.gameType; }

}  // namespace

void Main_WireCombat(void)
{
    MainGameplay_hooks.processShots = Shot_Process;
    MainGameplay_hooks.processWeapons = Weapon_Process;
    MainGameplay_hooks.weaponReset = Weapon_Reset;
    if (MainGameplay_hooks.registerLogics != mainCombat_RegisterLogics) {
        mainCombat_nextRegister = MainGameplay_hooks.registerLogics;
        MainGameplay_hooks.registerLogics = mainCombat_RegisterLogics;
    }

    HostHooks host = *HostHooks_Get();
    host.showExplosion = Shot_ShowExplosion;
    HostHooks_Set(&host);

    ShotHooks shot = *Shot_GetHooks();
    shot.gameType = mainCombat_GameType;
    shot.levelStats = [] { return reinterpret_cast<uint32_t*>(Main_status.levelStats); };
    Shot_SetHooks(&shot);

    WeaponHooks weapon = *Weapon_GetHooks();
    weapon.gameType = mainCombat_GameType;
    weapon.cheatFlags = [] { return Main_status.cheatFlags; };
    weapon.setScopeView = [](int on) {
        if (on)
            Main_status.gameFlags |= GAMEFLAG_SCOPE;
        else
            Main_status.gameFlags &= ~uint32_t(GAMEFLAG_SCOPE);
    };
    Weapon_SetHooks(&weapon);

    // Until the status display runs the weapon sprite, the stand-in does.
    if (!Weapon_GetPanelHooks()->weaponInstance)
        Weapon_UsePanelStandIn();
}

void Main_UnwireCombat(void)
{
    MainGameplay_hooks.processShots = nullptr;
    MainGameplay_hooks.processWeapons = nullptr;
    MainGameplay_hooks.weaponReset = nullptr;
    if (MainGameplay_hooks.registerLogics == mainCombat_RegisterLogics)
        MainGameplay_hooks.registerLogics = mainCombat_nextRegister;
    mainCombat_nextRegister = nullptr;
    Shot_SetHooks(nullptr);
    Weapon_SetHooks(nullptr);
    if (Weapon_GetPanelHooks()->frame == WeaponPanel_Frame)
        Weapon_SetPanelHooks(nullptr);
}
