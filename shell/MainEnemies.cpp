// The enemies, item logics, pickups and generators as the program runs
// them: their module entries' seams to the game words, their named logics
// registered with the rest, and the generators' timers at each level start.
#include <cstdlib>

#include "game/Enemy.h"
#include "game/Gen.h"
#include "game/InvLogic.h"
#include "game/Logic.h"
#include "game/Misc.h"
#include "game/Pickup.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "shell/Cheats.h"
#include "shell/Main.h"
#include "shell/MainCombat.h"
#include "shell/MainDebug.h"
#include "shell/MainLevel.h"
#include "shell/MainWireModules.h"
#include "ui/Info.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"
#include "world/MechHooks.h"

namespace {

uint32_t mainEnemies_Difficulty(void) { return Main_status.difficulty ? Main_status.difficulty : 0x200000u; }

}  // namespace

void Main_RegisterLogics(void)
{
    Logic_RegisterLogics();
    Inv_RegisterLogics();
    Weapon_RegisterHandlers();
    Shot_RegisterFuncs();
}

void Main_WireEnemies(void)
{
    Logic_hooks.trace = Main_DevTrace;
    Logic_hooks.difficulty = mainEnemies_Difficulty;
    Logic_hooks.gameType = [] { return Main_status.gameType; };
    Logic_hooks.setLevelOutcome = [](int32_t outcome) { Main_status.levelOutcome = outcome; };
    // The end-screen index of a named character is the boss the level's summary shows.
    Logic_hooks.setEndScreen = [](int32_t index) { Main_status.outcomeDetail = index; };
    Logic_hooks.showText = [](int32_t id, const char* arg) {
        // An argument "&N" is the text of LOCAL.MSG id N (a boss's name).
        static char name[128];
        if (arg && arg[0] == '&') {
            name[0] = 0;
            Info_GetText(atoi(arg + 1), name, sizeof name);
            arg = name;
        }
        if (arg)
            Info_AddMessageArgText(arg);
        Info_ShowMessage(id);
    };
    Pickup_hooks.difficulty = mainEnemies_Difficulty;
    Pickup_hooks.gameType = [] { return Main_status.gameType; };
    Pickup_hooks.addLevelStat = [](int32_t word, int32_t amount) {
        if (word >= 0 && word < MAIN_STATS_WORDS)
            Main_status.levelStats[word] += amount;
    };
    // The team-game objects keep to their game class.
    Pickup_hooks.gameClass = [] { return int32_t(Main_status.gameClass); };
    // The inventory's object logic plays entries of the program's sound list.
    Pickup_hooks.playListedSound = [](int32_t index, Actor* actor) {
        if (actor)
            Main_PlayListedSound(index, actor->pSector, actor->pos[0], actor->pos[1], actor->pos[2]);
    };
    Logic_hooks.addLevelStat = Pickup_hooks.addLevelStat;
    Logic_hooks.countHit = [](int killed) {
        Main_status.levelStats[killed ? 2 : 1] += 1;
        if (killed)
            Main_services.debugPrint("Enemies: a kill (%d in the level's statistics)\n",
                                     int(Main_status.levelStats[2]));
    };
    Logic_hooks.tauntType = [] { return Main_status.tauntType; };
    // The logic module's own defaults fill what the shell left empty.
    Logic_FillDefaultHooks(&Logic_hooks);
    // The display's boss health and the automap's reveal of the enemies' walks.
    ScreenGame_hooks.boss = Enemy_GetBoss;
    ScreenGame_hooks.enemyPoints = Logic_GetChainPoints;
    // Key items open what their USE_ID names; a refused use plays the item's sound.
    Mech_hooks.playerHasItem = Inv_PlayerHasKey;
    Mech_hooks.itemUseSound = [](int32_t useId, int which) -> WorldSound { return Inv_KeyUseSound(useId, which); };
}

void Main_FillEnemyShotHooks(ShotHooks* hooks)
{
    // The pickup tables of placed projectiles (knives and dynamite lying about).
    ShotHooks& shot = *hooks;
    shot.readPickupTable = [](MHANDLE item, Actor* actor) -> void* {
        PickupTable* table = nullptr;
        return inv_ReadPickupTable(item, actor, &table) == 0 ? table : nullptr;
    };
    shot.freePickupTable = [](void* table) { inv_FreePickupTable(static_cast<PickupTable*>(table)); };
    shot.givePickupTable = [](void* player, void* table, int flag) {
        return inv_GrantPickup(static_cast<PlayerRecord*>(player), static_cast<PickupTable*>(table), flag);
    };
    shot.armPickup = [](Actor* actor, void* table) { inv_PickupTick(actor, static_cast<PickupTable*>(table)); };
    shot.savePickupTable = [](SaveTransferFunc transfer, void* table) {
        return inv_SavePickupTable(transfer, static_cast<PickupTable*>(table));
    };
    shot.restorePickupTable = [](SaveTransferFunc transfer, void** table) {
        PickupTable* restored = nullptr;
        int r = inv_RestorePickupTable(transfer, &restored);
        *table = restored;
        return r;
    };
}
