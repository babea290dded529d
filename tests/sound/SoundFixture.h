// Shared pieces of the sound tests: the sound driver loaded from the game
// directory with its exports bound by the contract's list, waves made in
// memory, and readings of the clock-driven mix.
#pragma once

#include "drivers/common/DriverContract.h"
#include "platform/OsClock.h"
#include "platform/OsLibrary.h"
#include "platform/OsPrefs.h"
#include "platform/OsSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace soundtest {

// A wave record with its PCM bytes behind it, as LockWave hands it out.
struct TestWave {
    std::vector<uint8_t> block;
    WaveData* data() { return reinterpret_cast<WaveData*>(block.data()); }
};

// A mono 16-bit wave of frames samples all equal to level (a level that a
// reading of the mix can compare exactly).
inline TestWave ConstantWave(uint32_t rate, uint32_t frames, int16_t level, uint16_t channels = 1)
{
    TestWave w;
    uint32_t bytes = frames * 2 * channels;
    w.block.assign(sizeof(WaveData) + bytes, 0);
    WaveData* h = w.data();
    h->dataSize = bytes;
    h->channels = channels;
    h->samplesPerSecond = rate;
    h->bytesPerSecond = rate * 2 * channels;
    h->blockAlign = static_cast<uint16_t>(2 * channels);
    h->bitsPerSample = 16;
    uint8_t* p = w.block.data() + sizeof(WaveData);
    for (uint32_t i = 0; i < frames * channels; ++i) {
        p[i * 2] = static_cast<uint8_t>(level & 0xFF);
        p[i * 2 + 1] = static_cast<uint8_t>((level >> 8) & 0xFF);
    }
    return w;
}

// Mean absolute level of each channel over the frames the clock mixed since the last reading.
struct MixLevel {
    double left = 0;
    double right = 0;
    uint32_t frames = 0;
};
inline MixLevel ReadMix(uint32_t maxFrames = 1u << 20)
{
    std::vector<int16_t> frames(static_cast<size_t>(maxFrames) * 2);
    MixLevel m;
    m.frames = OsSound_ReadCapture(frames.data(), maxFrames);
    for (uint32_t i = 0; i < m.frames; ++i) {
        m.left += std::abs(frames[i * 2]);
        m.right += std::abs(frames[i * 2 + 1]);
    }
    if (m.frames) {
        m.left /= m.frames;
        m.right /= m.frames;
    }
    return m;
}

// Advances the manual clock by ms and returns the level of what was mixed in that time.
inline MixLevel RunFor(uint32_t ms)
{
    OsSound_ClearCapture();
    OsClock_Advance(ms);
    return ReadMix();
}

// The sound driver's exports, bound by the contract's names.
struct SoundDriver {
    OsLibrary* library = nullptr;
    DriverInitializeFunc Initialize = nullptr;
    DriverTerminateFunc Terminate = nullptr;
    DriverStartupFunc Startup = nullptr;
    DriverShutdownFunc Shutdown = nullptr;
    DriverPauseFunc Pause = nullptr;
    DriverResumeFunc Resume = nullptr;
    SoundDriverExports e{};

    bool Load()
    {
        std::string path = std::string(MR_GAME_DIR) + "/drivers/brtdsnd.so";
        library = OsLibrary_Load(path.c_str());
        if (!library)
            return false;
        Initialize = reinterpret_cast<DriverInitializeFunc>(OsLibrary_GetProc(library, "Initialize"));
        Terminate = reinterpret_cast<DriverTerminateFunc>(OsLibrary_GetProc(library, "Terminate"));
        Startup = reinterpret_cast<DriverStartupFunc>(OsLibrary_GetProc(library, "Startup"));
        Shutdown = reinterpret_cast<DriverShutdownFunc>(OsLibrary_GetProc(library, "Shutdown"));
        Pause = reinterpret_cast<DriverPauseFunc>(OsLibrary_GetProc(library, "Pause"));
        Resume = reinterpret_cast<DriverResumeFunc>(OsLibrary_GetProc(library, "Resume"));
        auto* slots = reinterpret_cast<OsProc*>(&e);
        for (size_t i = 0; SOUND_DRIVER_EXPORTS[i]; ++i)
            slots[i] = OsLibrary_GetProc(library, SOUND_DRIVER_EXPORTS[i]);
        return Initialize && Terminate && Startup && Shutdown;
    }
    void Unload()
    {
        if (library)
            OsLibrary_Free(library);
        library = nullptr;
    }
};

}  // namespace soundtest
