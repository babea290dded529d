// The software mixer. BM_Mix16Channels: sixteen looping buffers (mono and
// stereo, 8 and 16 bits, each at its own volume, pan and frequency) mixed
// into 44.1 kHz 16-bit stereo, 1024 frames a call. "fraction_of_real_time" =
// mixing time / the time the mixed audio lasts; "ratio" = mixing time / a
// plain baseline in the same run that adds sixteen 16-bit mono streams with
// one gain each into the same output (no resampling, no pan, no formats).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/OsBackend.h"
#include "platform/OsSound.h"

namespace {

using BenchClock = std::chrono::steady_clock;
constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 1024;
constexpr int kChannels = 16;

void FillBuffer(OsSoundBuffer b, int seed)
{
    void* p1;
    void* p2;
    uint32_t n1, n2;
    if (OsSound_Lock(b, 0, 0, &p1, &n1, &p2, &n2) != OS_SOUND_OK)
        return;
    auto* bytes = static_cast<uint8_t*>(p1);
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (uint32_t i = 0; i < n1; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = uint8_t(state >> 24);
    }
    OsSound_Unlock(b, p1, n1, p2, n2);
}

void BM_Mix16Channels(benchmark::State& state)
{
    OsBackend_StartKind(OS_BACKEND_HEADLESS);
    OsSound_Open();
    OsWaveFormat primary = OsSound_Format(kRate, 2, 16);
    OsSound_SetPrimaryFormat(&primary);
    std::vector<OsSoundBuffer> buffers;
    for (int i = 0; i < kChannels; ++i) {
        uint16_t channels = uint16_t(i % 3 == 0 ? 2 : 1);
        uint16_t bits = uint16_t(i % 4 == 0 ? 8 : 16);
        OsWaveFormat f = OsSound_Format(i % 2 ? 22050 : 44100, channels, bits);
        OsSoundBuffer b = OsSound_CreateBuffer(&f, f.bytesPerSecond, nullptr);   // one second
        FillBuffer(b, i);
        OsSound_SetVolume(b, -100 * i);
        OsSound_SetPan(b, (i - 8) * 500);
        OsSound_SetFrequency(b, uint32_t(f.samplesPerSecond * (0.8 + 0.03 * i)));
        OsSound_Play(b, 1);
        buffers.push_back(b);
    }
    std::vector<int16_t> out(kFrames * 2);
    // Baseline sources: sixteen mono 16-bit streams of the same length.
    std::vector<std::vector<int16_t>> plain(kChannels, std::vector<int16_t>(kRate));
    for (int c = 0; c < kChannels; ++c)
        for (uint32_t i = 0; i < kRate; ++i)
            plain[c][i] = int16_t((i * 7919u + uint32_t(c) * 104729u) & 0xFFFF);
    std::vector<float> acc(kFrames * 2);
    uint32_t plainAt = 0;
    double mixSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        OsSound_Mix(out.data(), kFrames);
        auto t1 = BenchClock::now();
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int c = 0; c < kChannels; ++c) {
            const float gain = 0.9f - 0.02f * c;
            const int16_t* src = plain[c].data() + plainAt;
            for (uint32_t i = 0; i < kFrames; ++i) {
                float s = src[i] * gain;
                acc[i * 2] += s;
                acc[i * 2 + 1] += s;
            }
        }
        for (uint32_t i = 0; i < kFrames * 2; ++i)
            out[i] = int16_t(std::lrintf(std::clamp(acc[i], -32768.0f, 32767.0f)));
        plainAt = (plainAt + kFrames) % (kRate - kFrames);
        auto t2 = BenchClock::now();
        benchmark::DoNotOptimize(out.data());
        double mix = std::chrono::duration<double>(t1 - t0).count();
        mixSeconds += mix;
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(mix);
    }
    const double audioSeconds = double(state.iterations()) * kFrames / kRate;
    state.counters["fraction_of_real_time"] = audioSeconds > 0 ? mixSeconds / audioSeconds : 0;
    state.counters["plain_fraction_of_real_time"] = audioSeconds > 0 ? plainSeconds / audioSeconds : 0;
    state.counters["ratio"] = plainSeconds > 0 ? mixSeconds / plainSeconds : 0;
    for (OsSoundBuffer b : buffers)
        OsSound_ReleaseBuffer(b);
    OsSound_Close();
}

}  // namespace

BENCHMARK(BM_Mix16Channels)->UseManualTime();
