// The wiring check: every slot of every hook table the program fills, by
// name, and the developer-mode report of the empty ones.
#pragma once

#include <functional>

#include "core/HookTable.h"

// Calls visit for every slot of every hook table, table by table in a fixed
// order. Single function-pointer variables count as tables of one slot.
void Main_VisitHookSlots(const std::function<void(const HookSlot&)>& visit);

// Logs every empty slot once, "Main_CheckWiring: <table>.<slot> is empty";
// the program calls it at start-up in developer mode. Returns their count.
int Main_LogEmptySlots(void);

// The program fills every table once, from its wiring at start-up, and
// clears them at the end: no module sets a table at its own start-up or at a
// level load. In developer mode the program notes every slot right after
// its start-up wiring (Main_NoteWiring) and, after each level load, logs
// each slot that differs, "Main_CheckWiring: <table>.<slot> changed after
// <when>", then "Main_CheckWiring: <n> slots kept after <when>". Returns the
// count of changed slots (0 when nothing was noted).
void Main_NoteWiring(void);

// Logs the wall and the sector free callbacks in the order they run,
// "Main_CheckWiring: wall free callbacks: Atx_OnWallFree ...", a callback
// the list does not know by name as "other"; developer mode, at start-up.
void Main_LogFreeCallbacks(void);
int Main_CheckWiringKept(const char* when);
