// The level summary (the boss's portrait, how the boss ended, six counted-up
// statistics and a rank picture with its badge) and the multiplayer results
// (team scores and the best eight players). Both are modal sequences of
// pictures and waits that any key shortens; the waits run on the platform
// clock, which keeps going while the game is paused.
#pragma once

#include <cstdint>

struct Bitmap;
struct TextContext;

enum : int32_t { IFACE_SUMMARY_ROWS = 6 };

void IFace_LevelSummary(int32_t boss, int32_t outcome);
void IFace_MultiplayerResults(void);
// Counts value up in place at (x, y) over the saved background; returns 1
// when a key ended it early or skip was already 1.
int iface_CountUp(TextContext* context, Bitmap* background, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t value, int skip);
// The six row values of the summary for an outcome (after the bonus of the
// outcome is set): statistics words 12, 2, 4, 14, the level's score and the
// game's score.
void iface_SummaryValues(int32_t outcome, int32_t values[IFACE_SUMMARY_ROWS]);
// The badge rank a total score reaches (4, 3, 2) and its item and picture;
// 0 (and 0 names) below 9300.
int32_t iface_RankForScore(int32_t score, const char** item, const char** picture);
// The base picture name of a boss (1..5; anything else "nobody.pcx") and
// its outcome picture (outcome 1 "c", 2 "k", other "e" in front).
void iface_BossPictures(int32_t boss, int32_t outcome, char* base, char* outcomePicture, int32_t size);
