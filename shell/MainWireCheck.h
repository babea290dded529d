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
