// The colourize fade: a task that moves the display's colourize level up to
// full colour or down to none at 255 levels in 500 ms. The spawn fade starts
// at 637 going down (about 750 ms fully coloured, then 500 ms to clear); the
// death fade goes from 0 up and stays.
#pragma once

#include <cstdint>

enum : int32_t { MAINFADE_UP = 0, MAINFADE_DOWN = 1 };
// The fade's colour: red 168, green 140, blue 78 as a palette word.
constexpr uint32_t MAINFADE_COLOUR = 0x4E8CA8;

// Adds the fade task, suspended (the run's start). 0 ok, 1 when it cannot be added.
int MainFade_Start(void);
// Removes the task (the run's end).
void MainFade_Stop(void);
// Starts a fade from `level` in `direction` now, and wakes the task.
void MainFade_Begin(int32_t level, int32_t direction);
int32_t MainFade_GetDirection(void);
// The level moved by d ms: d x 510000 / 1000000, in 64 bits.
int32_t MainFade_StepFor(uint32_t elapsedMs);
