// The colourize fade task; see MainFade.h.
#include "shell/MainFade.h"

#include "core/Task.h"
#include "devices/DisplayPalette.h"
#include "shell/Main.h"

namespace {

// Kept unclamped while a fade runs; only the value sent to the display is limited to 0..255. A
// start above 255 therefore holds full colour: from 637 down, 382 levels pass before anything
// visibly changes.
int32_t mainFade_level;
int32_t mainFade_direction = MAINFADE_UP;
uint32_t mainFade_lastStep;
TaskRecord* mainFade_task;

int32_t mainFade_Clamp(int32_t level)
{
    return level < 0 ? 0 : level > 255 ? 255 : level;
}

int32_t mainFade_Callback(intptr_t)
{
    return main_FadeTask();
}

}  // namespace

int32_t MainFade_StepFor(uint32_t elapsedMs)
{
    // The product needs 64 bits, as it outgrows 32 after about 8.4 seconds. The division
    // truncates: 16 ms gives 8 levels.
    const int64_t step = int64_t(elapsedMs) * 510000 / 1000000;
    return step > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(step);
}

int32_t main_FadeTask(void)
{
    const uint32_t now = Main_services.getTime();
    // Unsigned subtraction keeps the difference right when the millisecond counter wraps.
    const uint32_t elapsed = now - mainFade_lastStep;
    bool finished = false;
    if (elapsed != 0) {
        const int64_t step = MainFade_StepFor(elapsed);
        mainFade_lastStep = now;
        int64_t level = mainFade_level;
        if (mainFade_direction == MAINFADE_UP) {
            level += step;
            finished = level >= 255;
        } else {
            level -= step;
            finished = level <= 0;
        }
        mainFade_level = level > 0x7FFFFFFF ? 0x7FFFFFFF : level < -0x7FFFFFFF ? -0x7FFFFFFF : int32_t(level);
    }
    Display_SetColorizeLevel(mainFade_Clamp(mainFade_level));
    // A finished fade suspends the task but leaves it registered, so MainFade_Begin can wake it
    // again.
    return finished ? TASK_SUSPEND : 0;
}

int MainFade_Start(void)
{
    if (!mainFade_task)
        mainFade_task = Task_Add(mainFade_Callback, TASK_SUSPEND);
    return mainFade_task ? 0 : 1;
}

void MainFade_Stop(void)
{
    if (mainFade_task)
        Task_Remove(mainFade_task);
    // Cleared so that a later MainFade_Start adds a new task and MainFade_Begin does not wake a
    // removed one.
    mainFade_task = nullptr;
}

void MainFade_Begin(int32_t level, int32_t direction)
{
    mainFade_level = level;
    mainFade_direction = direction;
    mainFade_lastStep = Main_services.getTime();
    if (mainFade_task)
        Task_SetDelay(mainFade_task, 0);
}

int32_t MainFade_GetDirection(void)
{
    return mainFade_direction;
}

int32_t Main_GetFadeLevel(void)
{
    return mainFade_level;
}

void Main_SetFadeLevel(int32_t level)
{
    mainFade_level = level;
}

void Main_StartSpawnFade(void)
{
    // Already clear after a downward fade. The initial direction is up, so the first spawn still
    // fades.
    if (mainFade_direction != MAINFADE_UP && mainFade_level <= 0)
        return;
    Display_SetColorizeColor(MAINFADE_COLOUR);
    Display_SetColorizeLevel(255);
    MainFade_Begin(637, MAINFADE_DOWN);
}

void Main_StartDeathFade(void)
{
    if (mainFade_direction != MAINFADE_DOWN && mainFade_level >= 255)
        return;
    Display_SetColorizeColor(MAINFADE_COLOUR);
    Display_SetColorizeLevel(0);
    MainFade_Begin(0, MAINFADE_UP);
}
