// Saved games and the push file: the "MRSB" format, the stream every
// module's save and restore entry writes through, the single-value transfer
// functions, Save / Restore / Push / Pop, and the statistics with the score
// and badge ranks they lead to.
//
// A file is a raw head (magic "MRSB", version 1, format 2, for saved games
// the description and a thumbnail, then the game-flow words, the level
// names, the embedded push file and the recipe section), followed by a
// packed tail: every registered module's section, the spawn-client record,
// the totals and the level statistics. The tail is packed in 1024-byte
// blocks with a run-length scheme; runs never reach across blocks:
//   control 0x00-0x7F: control + 1 literal bytes follow, each XOR
//                      MAINSAVE_MASK;
//   control 0x80-0xFF: (control & 0x7F) + 1 copies of the one byte that
//                      follows (unmasked).
//
// Everything read from a file is checked: a bad or cut file fails the
// restore with a message and touches nothing it cannot stand behind.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct Bitmap;
struct PlayerRecord;

enum : uint32_t {
    MAINSAVE_VERSION = 1,
    MAINSAVE_FORMAT = 2,
    MAINSAVE_BLOCK = 1024,           // bytes packed at a time
    MAINSAVE_MASK = 0xA5,            // XOR of every literal byte in the file
    MAINSAVE_DESCRIPTION = 15,       // bytes of the description field
    MAINSAVE_COPY_PIECE = 512,       // the push file is copied in pieces of at most this
    MAINSAVE_STATS = 15,             // words of a statistics record
    MAINSAVE_MAX_THUMBNAIL = 1024,   // a thumbnail side longer than this is refused
    MAINSAVE_MAX_PUSH_BYTES = 64u << 20,   // an embedded push file larger than this is refused
};
constexpr char MAINSAVE_MAGIC[5] = "MRSB";
// The push file of the save directory.
constexpr char MAINSAVE_PUSH_FILE[] = "mesarider.psh";

// Statistics words (levelStats and totals of the game status).
enum : int {
    STAT_SHOTS = 0,
    STAT_HITS = 1,
    STAT_KILLS = 2,
    STAT_ENEMIES = 3,
    STAT_HEALTH_LOST = 4,
    STAT_HEALTH_GAINED = 5,
    STAT_OBJECTS_FOUND = 6,
    STAT_OBJECTS = 7,
    STAT_SECRETS_FOUND = 8,
    STAT_SECRETS = 9,
    STAT_GOLD_FOUND = 12,
    STAT_GOLD = 13,
    STAT_BONUS = 14,
};

// Badge ranks and the scores that reach them.
enum : int32_t { BADGE_ASSOC_DEPUTY = 1, BADGE_DEPUTY = 2, BADGE_SHERIFF = 3, BADGE_MARSHAL = 4 };
enum : int32_t { SCORE_DEPUTY = 9300, SCORE_SHERIFF = 12400, SCORE_MARSHAL = 15500 };

// ---- The stream (one at a time, alive only inside a save or restore) ----------------------
// Writes count bytes (packed once packing is on). 0, or non-zero once any
// write of this operation failed.
int main_SaveWrite(void* buffer, uint32_t count);
// Reads count bytes (unpacked once packing is on); a short read fills the
// rest with zeros. 0, or non-zero once any read of this operation failed.
int main_SaveRead(void* buffer, uint32_t count);
// Packs and writes the pending block. Returns the error flag.
int main_SaveFlush(void);
// Starts a stream on file for writing (a save) or reading (a restore),
// packing off, error clear / ends it (the file stays open and belongs to the
// caller). The transfers of a stream move data in its direction.
void MainSave_BeginStream(MFILE file, bool writing);
void MainSave_EndStream(void);
void MainSave_SetPacking(int on);
int MainSave_StreamFailed(void);     // the error flag
void MainSave_SetFailed(void);       // sets it (a part that could not be written)

// ---- Single values ------------------------------------------------------------------------
// One u32 / i32 little-endian; one byte written as 1 or 0 and read back as 1
// when non-zero; a text as one length byte and its characters. Each returns
// the transfer's result. A text of 256 characters or more, or one read back
// that does not fit capacity (terminator included), fails the transfer and
// sets the stream's error flag. A text transfer through main_SaveRead reads;
// through any other function it writes.
int Main_TransferDword(SaveTransferFunc transfer, uint32_t* value);
int Main_TransferInt(SaveTransferFunc transfer, int32_t* value);
int Main_TransferBool(SaveTransferFunc transfer, uint8_t* value);
int Main_TransferString(SaveTransferFunc transfer, char* text, uint32_t capacity);

// ---- Save and restore ---------------------------------------------------------------------
// Saves into the open file: a saved game with a thumbnail, a push file
// without one. 0 on success. The game clock stands still meanwhile.
int Main_Save(MFILE file, const char* description, const Bitmap* thumbnail);
// Restores from the open file (pop: a push file). 0 on success.
int Main_Restore(MFILE file, int pop);
// Saves a game into path: written as "<path>.tmp" and renamed over path only
// when complete, so a failed save keeps what path held before. 0 on success.
int Main_SaveGame(const char* path, const char* description, Bitmap* thumbnail);
// Restores the saved game at path; 0 on success, 1 when it cannot be opened
// or the restore fails.
int Main_RestoreGame(const char* path);
// The push of game state 4: 0 on success; 1 when a pushed game exists or the
// push file could not be written (the earlier push file, if any, is kept).
int main_PushGame(void);
// The pop of game state 5: restores the pushed game, tells the object that
// asked for the push how the level ended, and hands out badges. Returns 1.
int main_PopGame(void);
// The NID of a wall, sector or actor record (pushOrigin holds one); a record
// without one gets a local NID. 0 when none can be given.
uint32_t MainSave_ObjectNID(void* record);
// The path of the push file (save directory + "mesarider.psh"); false when
// it does not fit.
bool MainSave_PushPath(char* buffer, uint32_t size);

// ---- Statistics ---------------------------------------------------------------------------
void Main_AddLevelStats(void);                 // totals += levelStats, word by word
int32_t Main_ComputeScore(const int32_t* stats);   // ((w2 + 4 w12) 5 - w4) 5 + w14
// The badge a score reaches (0 below the first threshold).
int32_t MainSave_BadgeForScore(int32_t score);

// ---- Seams to modules that later work provides (0 = nothing happens) ----------------------
// The debug word of the last restored game (the level page shows it as the
// last difficulty).
extern uint32_t Main_lastDifficulty;
// The badges a score reaches, from the lowest: each becomes the game's badge
// and gives the player its rank item (idep, isher, imarsh) unless the player
// carries it (no player: the badge only).
void Main_GiveRankItems(PlayerRecord* player, int32_t score);
