/*
 * Serves either real elapsed time or a settable reading, chosen by one flag that every call
 * checks. The flag and the reading are atomics because other threads read them.
 */
#include "platform/OsClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
using SteadyClock = std::chrono::steady_clock;
const SteadyClock::time_point clockStart = SteadyClock::now();
// Read by the drivers' threads too (a movie's streamer, a sound mixer).
std::atomic<bool> clockManual;
std::atomic<uint32_t> clockManualNow;

uint32_t realNow()
{
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - clockStart);
    // Keeps the low 32 bits, so the reading wraps to 0 after about 49.7 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()));
}
}  // namespace

uint32_t OsClock_GetTime(void)
{
    return clockManual ? clockManualNow.load() : realNow();
}

uint32_t OsClock_GetRealTime(void)
{
    return realNow();
}

void OsClock_SetManual(int manual)
{
    // The reading is stored before the flag is raised, so a thread that sees manual mode finds a
    // seeded time.
    if (manual && !clockManual)
        clockManualNow = realNow();
    clockManual = manual != 0;
}

int OsClock_IsManual(void)
{
    return clockManual ? 1 : 0;
}

void OsClock_SetTime(uint32_t now)
{
    clockManualNow = now;
}

void OsClock_Advance(uint32_t ms)
{
    if (clockManual)
        clockManualNow.fetch_add(ms);
    else
        OsClock_Sleep(ms);
}

void OsClock_Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
