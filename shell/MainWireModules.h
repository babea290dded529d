// The program's links from the lower modules up to the ones they must not
// call, one wiring function per module (shell/MainWireModules.cpp).
#pragma once

struct DriversHost;

// Fills them all; Main_WireWorld calls it. Main_UnwireModules empties them.
void Main_WireModules(void);
void Main_UnwireModules(void);
// The dialog entries of the drivers' services table: the interface's dialog
// engine and the program's service pass.
void Main_FillDriverDialogs(DriversHost* host);
// The delete callbacks of the level mechanics and the triggers' generator
// callback; once per run, after the modules started.
void Main_RegisterFreeCallbacks(void);
// A line of the developer's trace of the game content (the machinery, the
// weapons, the enemies, the level's end): printed to the log ("(D) ...")
// in developer mode (-dev) only, so that other runs' logs stay as they are.
int Main_DevTrace(const char* format, ...);
