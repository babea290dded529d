#include "core/GameClock.h"

#include "platform/OsClock.h"

static uint32_t clock_base;       // subtracted from the platform time
static uint32_t clock_stopTime;   // platform time when the clock was stopped
static int clock_pauseCount;      // 0 = running

uint32_t GameClock_GetTime(void)
{
    uint32_t now = clock_pauseCount ? clock_stopTime : OsClock_GetTime();
    return now - clock_base;
}

void GameClock_Pause(int on)
{
    if (on) {
        if (clock_pauseCount == 0)
            clock_stopTime = OsClock_GetTime();
        clock_pauseCount++;
        return;
    }
    if (clock_pauseCount == 0)   // an unmatched resume changes nothing
        return;
    if (--clock_pauseCount == 0)
        clock_base += OsClock_GetTime() - clock_stopTime;
}

void GameClock_Set(uint32_t time)
{
    uint32_t now = OsClock_GetTime();
    clock_base = now - time;
    if (clock_pauseCount)
        clock_stopTime = now;
}

void GameClock_Reset(void)
{
    clock_base = 0;
    clock_stopTime = 0;
    clock_pauseCount = 0;
}
