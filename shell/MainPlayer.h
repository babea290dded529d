// The program's wiring of the player module (game/Player.h): the player's
// hooks to the shell's game words and preferences, the shell's gameplay
// slots for the player, and the world's and host's player entries.
#pragma once

// Fills the tables; Main_WireWorld calls it last.
void Main_WirePlayer(void);
// Empties the player's hooks and the shell's player slots.
void Main_UnwirePlayer(void);
// The player's special moves and the scope light all off (a new level's cheat state).
void Main_ResetSpecialMoves(void);
