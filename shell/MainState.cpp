// The main program's shared words.
#include "shell/Main.h"

ModuleServices Main_services;
GameStatus Main_status = {0, 0, 0, DIFFICULTY_NORMAL, TEAM_NONE, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}};
int32_t Main_frameCount;
uint32_t Main_runActive;
uint32_t Main_exclusiveDisplay;
uint32_t Main_windowedDriver;
uint32_t Main_driverFlag4;
uint32_t Main_optionFlags[OPTION_COUNT];
MainArguments Main_args;
MainHooks Main_hooks;
