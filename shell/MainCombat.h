// The program's wiring of the Shot and Weapon modules: the frame steps, the
// named functions, the received explosions and what the combat reads of the
// game status.
#pragma once

void Main_WireCombat(void);
void Main_UnwireCombat(void);
