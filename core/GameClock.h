// The game clock: milliseconds since program start on the platform clock,
// standing still while the game is paused. Unsigned 32-bit: it wraps after
// 2^32 ms, so due times are compared as unsigned differences.
#pragma once

#include <cstdint>

uint32_t GameClock_GetTime(void);   // services entry getTime
void GameClock_Pause(int on);       // non-zero stops (nested), 0 resumes
void GameClock_Set(uint32_t time);  // getTime reads `time` from now on
void GameClock_Reset(void);         // back to base 0, running (program start)
