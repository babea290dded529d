// What the cheat codes' actions do in the game: the automap's commands for
// the player's view, the weapons given back with their ammunition and the
// weapons reloaded.
#pragma once

struct PlayerRecord;

// Map_DoCommand on the world's first view, the current level and the player's actor.
void MainCheats_MapCommand(int command);
// Every empty weapon slot whose weapon the player started with gets it back;
// every weapon held then gets 100 of its ammunition and is reloaded.
void MainCheats_GiveWeaponsAndAmmo(PlayerRecord* player);
void MainCheats_ReloadAllWeapons(PlayerRecord* player);
