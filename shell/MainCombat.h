// The program's wiring of the Shot and Weapon modules: the frame steps, the
// named functions, the received explosions and what the combat reads of the
// game status.
#pragma once

struct ShotHooks;

void Main_WireCombat(void);
void Main_UnwireCombat(void);
// The pickup tables of placed projectiles (shell/MainEnemies.cpp), part of
// the shot module's table that Main_WireCombat sets.
void Main_FillEnemyShotHooks(ShotHooks* hooks);
