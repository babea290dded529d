// The platform's millisecond clock: unsigned 32-bit milliseconds since the
// process started. Tests may switch it to a manual clock that only moves
// when they step it.
#pragma once

#include <cstdint>

uint32_t OsClock_GetTime(void);

// Manual clock for tests and batch runs: freezes the clock at its current
// reading (or at `start`), after which only OsClock_Advance moves it.
void OsClock_SetManual(int manual);
int OsClock_IsManual(void);                // 1 while the manual clock runs
void OsClock_SetTime(uint32_t now);
// Lets ms pass: moves the manual clock, or sleeps while the clock is real.
void OsClock_Advance(uint32_t ms);

void OsClock_Sleep(uint32_t ms);
// The real clock's reading, manual clock or not (pacing a held clock).
uint32_t OsClock_GetRealTime(void);
