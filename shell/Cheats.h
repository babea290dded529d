// Cheat codes and debug actions: after the code-key sequence a keyboard
// context at the head of the chain captures the typed text, which is matched
// against the table of 65 code words; the code found runs its action if the
// game's permissions allow its group. Also writes the checksum file of a
// network client whose level does not match the host's.
#pragma once

#include <cstdint>

struct Actor;
struct PlayerRecord;

enum : int32_t {
    CHEATS_CODE_COUNT = 65,
    CHEATS_TEXT_SIZE = 32,      // typed text, terminator included: codes are at most 31 characters
};

// Bits of the game status's cheatFlags that the codes read or toggle.
enum : uint32_t {
    CHEATS_FLAG_NOCLIP = 0x2,         // code 5, read by the player's control
    CHEATS_FLAG_AMMO = 0x8,           // unlimited ammunition
    CHEATS_FLAG_0x10 = 0x10,          // code 27
    CHEATS_FLAG_DEBUGLINE = 0x20,     // a line of the debug screen
    CHEATS_FLAG_WEAPONS = 0x40,       // read by the weapons
    CHEATS_FLAG_PLAYERSLINE = 0x80,   // the players-in-game line of the debug screen
    CHEATS_FLAG_OPEN = 0x100,         // every code open to the local player
    CHEATS_FLAG_LOCK = 0x200,         // the host's lock on that opening
};

void Cheats_StartCapture(void);
void Cheats_StopCapture(void);
// Text received from another machine: captured as if typed (bounded by the
// capture; a code found from it does not announce the cheater).
void Cheats_FeedText(const char* text);
// Matches the typed keys and runs the code found; once per main-loop pass.
void Cheats_ProcessCode(void);
// Gives the player the objects "PC_0".."PC_14" of the level's item file.
void Cheats_GetRequiredObjects(const char* levelPath);
// Writes "checksum.err" with the level's checksums and the host's.
void Cheats_WriteChecksumError(void);

int Cheats_IsCapturing(void);
// The number of a code word (1 to 65), 0 when it is none; for tests and tools.
int Cheats_FindCode(const char* word);
// The code word of a number into buffer (terminated); "" when out of range.
void Cheats_GetCodeWord(int number, char* buffer, int32_t size);
// The last code found ("" none).
const char* Cheats_GetLastCode(void);
