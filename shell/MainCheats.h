// The program's wiring of the cheat codes' gameplay actions: the automap, the
// player's weapons, items, health and powers, and the lamp fuel.
#pragma once

void Main_WireCheats(void);
void Main_UnwireCheats(void);
