// The program's wiring of the player module (game/Player.h): the player's
// hooks to the shell's game words and preferences, the shell's gameplay
// slots for the player, and the world's and host's player entries.
#pragma once

// Fills the tables; Main_WireWorld calls it last.
void Main_WirePlayer(void);
// Empties the player's hooks.
void Main_UnwirePlayer(void);
// The game's sound and object module's table (Misc_hooks): the local player
// and its items, the costumes, the display's clears and modes, the message
// pump and the blood switch. Main_UnwireWorld empties it.
void Main_WireMisc(void);
// The player's special moves and the scope light all off (a new level's cheat state).
void Main_ResetSpecialMoves(void);
