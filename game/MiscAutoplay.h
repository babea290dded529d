// The autoplay file of a batch game ("mr batch FILE"): eleven lines of game
// settings in a fixed order ("HOST: %d", "GAME_CLASS: word", "GAME_NAME: ",
// "LEVEL_NAME: word", "PLAYER_NAME: ", "ALLOW_CHEATS: %d",
// "ALLOW_CHEATS_MSG: %d", "ALLOW_CHEATS_ALL: %d", "KILL_LIMIT: %u",
// "TIME_LIMIT: %u", "FRIENDLY_FIRE: %d"), read into the batch settings
// record. A line that does not match its pattern gives its default; each
// line writes only its own field or bits. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t MISC_AUTOPLAY_NAME = 64;       // game and player names, characters
constexpr int32_t MISC_AUTOPLAY_WORD = 128;      // a level word, characters
constexpr int32_t MISC_AUTOPLAY_LINE = 512;      // one read, terminator included

// Option bits of the record.
enum : uint32_t {
    MISC_AUTOPLAY_CHEATS = 1,          // ALLOW_CHEATS
    MISC_AUTOPLAY_CHEATS_MSG = 2,      // ALLOW_CHEATS_MSG: cheat use announced
    MISC_AUTOPLAY_CHEATS_ALL = 4,      // ALLOW_CHEATS_ALL
    MISC_AUTOPLAY_TIME_LIMIT = 8,      // TIME_LIMIT non-zero
    MISC_AUTOPLAY_KILL_LIMIT = 16,     // KILL_LIMIT non-zero
    MISC_AUTOPLAY_FRIENDLY_FIRE = 32,  // FRIENDLY_FIRE
};

// The batch game settings. Names hold no end-of-line characters.
struct MiscAutoplaySettings {
    uint32_t host;                                  // bit 0: this machine hosts; other bits kept
    char gameName[MISC_AUTOPLAY_NAME + 1];          // default "MESARIDER GAME"
    char missionName[MISC_AUTOPLAY_WORD + 5];       // base name of the level word + ".RCM"
    char playerName[MISC_AUTOPLAY_NAME + 1];        // default "PLAYER"
    uint32_t gameClass;                             // C 1, T 2, K 3, S 4, M 5, D 6, other 0
    uint32_t killLimit;
    uint32_t timeLimit;
    uint32_t options;                               // MISC_AUTOPLAY_*; other bits kept
};

// The record the reader fills (read by whoever starts the batch game).
extern MiscAutoplaySettings Misc_autoplay;

// Reads the file into Misc_autoplay: 1 when it was read; 0 (with
// "Misc_LoadAutoplayFile: Unable to open <name> for reading\n" on the error
// printer and the record untouched) when it does not open.
int Misc_LoadAutoplayFile(const char* fileName);
