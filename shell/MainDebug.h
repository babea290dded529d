// Developer aids of the main program: the per-pass key handler (view size,
// the in-game menu, gamma, the code-entry keys and the developer toggles of
// the debug flags), the information overlay the game frame draws last with
// its screen shots, and the text dump of the game-flow state.
#pragma once

#include <cstdint>

struct Bitmap;
struct ClipRect;
struct Sector;

// Debug flag bits of Services_debugFlags that the keys and pages use.
enum : uint32_t {
    DEBUG_STATS = 0x1,
    DEBUG_NETWORK = 0x2,
    DEBUG_ANIMFREEZE = 0x8,
    DEBUG_CLEARVIEW = 0x10,
    DEBUG_FRAMERATE = 0x20,
    DEBUG_CHEAT40 = 0x40,
    DEBUG_NOCONVEX = 0x80,
    DEBUG_ZSTRIPS = 0x100,
    DEBUG_ZVALUES = 0x200,
    DEBUG_ZFTOB = 0x400,
    DEBUG_SECTOR = 0x800,
    DEBUG_SCREENSHOT = 0x1000,
};

// Keys with their modifier bits as the keyboard reports typed entries.
enum : uint32_t {
    DEBUGKEY_ESCAPE = 1,
    DEBUGKEY_MINUS = 12,
    DEBUGKEY_EQUALS = 13,
    DEBUGKEY_R = 19,
    DEBUGKEY_M = 50,
    DEBUGKEY_LEFT = 75,
    DEBUGKEY_RIGHT = 77,
    DEBUGKEY_GAMMA_UP = 0x4000C,      // Alt + minus
    DEBUGKEY_GAMMA_DOWN = 0x4000D,    // Alt + equals
    DEBUGKEY_CTRL_F1 = 0x8003B,
    DEBUGKEY_CTRL_F2 = 0x8003C,
    DEBUGKEY_CTRL_F3 = 0x8003D,
    DEBUGKEY_CTRL_F4 = 0x8003E,
    DEBUGKEY_CTRL_F6 = 0x80040,
    DEBUGKEY_CTRL_F7 = 0x80041,
    DEBUGKEY_CTRL_F10 = 0x80044,
    DEBUGKEY_ALT_LSHIFT_F7 = 0x50041,
    DEBUGKEY_ALT_LSHIFT_F8 = 0x50042,
};

constexpr char MAINDEBUG_DUMP_FILE[] = "mesarider.dmp";

// Once per main-loop pass: the cheat-code step, the code-key context, then
// every typed entry of the default keyboard context. Entries no table row
// takes go on to the sound keys.
void main_ProcessKeys(void);
// Handles one typed entry (key number with modifier bits); 1 when a row of
// the table took it.
int MainDebug_HandleKey(uint32_t entry);
// The code entry begun with M (waiting for R) ends unused; 1 while it waits.
void MainDebug_CloseCodeEntry(void);
int MainDebug_CodeEntryOpen(void);
// The overlay: the pages of the set debug bits, then a pending screen shot.
void main_DrawDebugInfo(Bitmap* buffer, const ClipRect* visible);
// The lines the overlay drew last, each ended by a line break ("" when no page
// was up).
const char* MainDebug_GetPageText(void);
// Writes "mesarider.dmp": the level, the recipe, the game-flow words and the
// player's place. Nothing when the file cannot be made.
void Main_DumpState(void);
// The screen shot's file name for the level name and counter: the first
// five characters of the level name, the counter and ".pcx".
void MainDebug_ShotName(const char* levelName, int32_t counter, char* buffer, uint32_t size);
// Plays entry index of the run's sound list at the point (volume 64,
// priority 127); nothing without a list or when index is not within
// 0 .. count - 1.
// The player's place for the state dump and the debug page: 1 with an actor
// (x, y, z, yaw, pitch, roll as the actor holds them; its sector's index and
// id, index -1 outside the level's sectors), 0 without.
int Main_PlayerPlace(float* xyz, int16_t* ypr, int32_t* sectorIndex, uint32_t* sectorId);
void Main_PlayListedSound(int32_t index, Sector* sector, float x, float y, float z);
// The debug sector index of the sector page.
int32_t MainDebug_GetSector(void);
void MainDebug_SetSector(int32_t index);
