// A stand-in for the status display's weapon panel: it keeps the current
// weapon's first-person sprite (bound to the weapon's animation logic with the
// item handle as owner), runs its chor script once per weapon frame and
// reports the sprite raised as soon as it exists. Nothing is drawn.
#include "content/Wax.h"
#include "core/Res.h"
#include "game/WeaponPrivate.h"

namespace {

WaxInstance* panel_inst;
MHANDLE panel_owner;
intptr_t panel_costume;

int panel_IsRaised(void) { return panel_inst ? 1 : 0; }
void panel_Kick(int32_t, int32_t) {}

}  // namespace

WaxInstance* WeaponPanel_GetInstance(void) { return panel_inst; }

void WeaponPanel_Free(void)
{
    if (panel_inst)
        Wax_FreeInstance(panel_inst);
    if (panel_costume)
        Res_Free(panel_costume);
    panel_inst = nullptr;
    panel_costume = 0;
    panel_owner = nullptr;
}

void WeaponPanel_Frame(void)
{
    PlayerRecord* player = weapon_Player();
    MHANDLE w = player && weapon_hooks.currentWeapon ? weapon_hooks.currentWeapon(player) : nullptr;
    if (w != panel_owner) {
        WeaponPanel_Free();
        panel_owner = w;
        if (WeaponItem* item = weapon_Lock(w)) {
            panel_costume = item->spriteCostume[0] ? Res_Alloc(ResType("WAXF"), item->spriteCostume) : 0;
            panel_inst = panel_costume ? Wax_CreateInstance(panel_costume) : nullptr;
            if (panel_inst) {
                Wax_SetLogic(panel_inst, reinterpret_cast<Actor*>(w), item->animLogic);
                Wax_SetChor(panel_inst, uint32_t(item->restChor));
            }
            weapon_Unlock(w);
        }
    }
    if (panel_inst)
        wax_NextFrame(panel_inst, 0, weapon_Now());
}

void Weapon_UsePanelStandIn(void)
{
    WeaponPanelHooks h{};
    h.weaponInstance = WeaponPanel_GetInstance;
    h.isWeaponRaised = panel_IsRaised;
    h.kickWeapon = panel_Kick;
    h.frame = WeaponPanel_Frame;
    Weapon_SetPanelHooks(&h);
}
