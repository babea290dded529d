// The level module's services table, shared by its units (the line reader
// runs before and without the rest of the module).
#include "content/LevelPrivate.h"

ModuleLife level_life = {"Level", nullptr, false, false};
LevelHooks Level_hooks;
LevelRestoreHooks Level_restoreHooks;

ModuleServices* Level_Services(void)
{
    return ModuleLife_Services(&level_life);
}

void Level_ShowLoadScreen(int32_t textId, int32_t total, int32_t done)
{
    if (Level_hooks.updateLoadScreen)
        Level_hooks.updateLoadScreen(textId, 0, total, done);
}
