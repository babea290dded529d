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
#include "shell/Main.h"
#include "shell/MainHooks.h"
#include "shell/MainLevel.h"
#include "ui/Info.h"

namespace {

void (*mainEnemies_nextRegister)(void);
void (*mainEnemies_nextLoaded)(void);

uint32_t mainEnemies_Difficulty(void) { return Main_status.difficulty ? Main_status.difficulty : 0x200000u; }

void mainEnemies_Register(void)
{
    Logic_RegisterLogics();
    Inv_RegisterLogics();
    if (mainEnemies_nextRegister)
        mainEnemies_nextRegister();
}

void mainEnemies_LevelLoaded(void)
{
    Gen_RestartTimers();
    if (mainEnemies_nextLoaded)
        mainEnemies_nextLoaded();
}

}  // namespace

void Main_WireEnemies(void)
{
    Logic_hooks.difficulty = mainEnemies_Difficulty;
    Logic_hooks.gameType = [] { return Main_status.gameType; };
    Logic_hooks.setLevelOutcome = [](int32_t outcome) { Main_status.levelOutcome = outcome; };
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
    Logic_hooks.countHit = [](int killed) { Main_status.levelStats[killed ? 2 : 1] += 1; };
    Misc_hooks.loadCostume = Logic_LoadCostume;
    if (MainGameplay_hooks.registerLogics != mainEnemies_Register) {
        mainEnemies_nextRegister = MainGameplay_hooks.registerLogics;
        MainGameplay_hooks.registerLogics = mainEnemies_Register;
    }
    if (MainLevel_hooks.levelLoaded != mainEnemies_LevelLoaded) {
        mainEnemies_nextLoaded = MainLevel_hooks.levelLoaded;
        MainLevel_hooks.levelLoaded = mainEnemies_LevelLoaded;
    }
}
