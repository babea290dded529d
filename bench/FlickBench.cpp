// Movie decoding at 640 x 480, 12 frames per second.
// BM_FlickDecode: a movie made by our encoder (a scrolling scene with a
// moving object; block-coded frames after a key frame, or key frames only) run through the
// driver's chunk machine, frame interpreter and block decoder, all frames of
// it per iteration, from a preloaded buffer. "realtime_x" is how many times
// faster than the movie's 12 frames per second it decodes (goal: 20 or more);
// "ratio" compares one decoded frame with a plain memcpy of a 640 x 480 frame
// measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/movie/Flick.h"
#include "platform/OsClock.h"
#include "tools/FlickWriter.h"

namespace {

using BenchClock = std::chrono::steady_clock;
constexpr int W = 640, H = 480, FRAMES = 48, RATE = 12;

// A scene that scrolls 2 pixels a frame, with a box moving over it.
std::vector<uint8_t> Scene(int i)
{
    std::vector<uint8_t> p(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int sx = (x + 2 * i) % W;
            p[size_t(y) * W + x] = uint8_t(y < 240 ? 32 + y / 16 : 64 + ((sx / 40 + y / 30) % 5) * 3 + (sx * 7 + y) % 3);
        }
    for (int y = 100 + i; y < 160 + i; ++y)
        for (int x = 300 + 3 * i; x < 360 + 3 * i && x < W; ++x)
            p[size_t(y) * W + x] = 15;
    return p;
}

// keys: every picture a key frame (the encoder's raw or run-length choice),
// the slowest kind of movie; else block-coded frames after the first.
const std::vector<uint8_t>& Movie(bool keys)
{
    static std::vector<uint8_t> files[2];
    std::vector<uint8_t>& file = files[keys ? 1 : 0];
    if (file.empty()) {
        FlickWriterOptions o;
        o.width = W;
        o.height = H;
        o.rate = RATE;
        o.sound = false;
        o.keyEvery = keys ? 1 : 0;
        std::vector<uint8_t> palette(768);
        for (int i = 0; i < 768; ++i)
            palette[size_t(i)] = uint8_t(i);
        FlickWriter writer(o, palette.data());
        std::string error;
        for (int i = 0; i < FRAMES; ++i) {
            FlickFrameSpec f;
            f.picture = Scene(i);
            writer.addFrame(f, &error);
        }
        writer.finish(&file, &error);
    }
    return file;
}

void BM_FlickDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = Movie(state.range(0) != 0);
    MovieHostServices host{};
    host.allocate = malloc;
    host.free = free;
    Startup(&host);
    void* buffer = Allocate(32u << 20, W, H);
    if (!buffer || file.size() - 8 > fle_streamer_ring_size()) {
        state.SkipWithError("no buffer for the movie");
        return;
    }
    memcpy(buffer, file.data() + 8, file.size() - 8);
    std::vector<uint8_t> target(size_t(W) * H);
    const std::vector<uint8_t> source = Scene(1);
    double decodeSeconds = 0, copySeconds = 0;
    long frames = 0;
    for (auto _ : state) {
        Open(nullptr, 0);
        auto t0 = BenchClock::now();
        int decoded = 0;
        while (decoded < FRAMES) {
            uint16_t result = anm_animator_render(0);
            if (result & ANM_RESULT_END_BIT)
                break;
            if (result == ANM_RESULT_FRAME_EARLY || result == ANM_RESULT_FRAME_LATE)
                ++decoded;
        }
        auto t1 = BenchClock::now();
        for (int i = 0; i < decoded; ++i) {
            memcpy(target.data(), source.data(), target.size());
            benchmark::ClobberMemory();
        }
        auto t2 = BenchClock::now();
        Close();
        frames += decoded;
        double time = std::chrono::duration<double>(t1 - t0).count();
        decodeSeconds += time;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(time);
    }
    Free();
    double perFrame = frames ? decodeSeconds / double(frames) : 0;
    state.counters["decode_us_per_frame"] = perFrame * 1e6;
    state.counters["memcpy_us_per_frame"] = frames ? copySeconds * 1e6 / double(frames) : 0;
    state.counters["realtime_x"] = perFrame > 0 ? 1.0 / (perFrame * RATE) : 0;
    state.counters["ratio"] = copySeconds > 0 ? decodeSeconds / copySeconds : 0;
    state.counters["movie_bytes"] = double(file.size());
}

}  // namespace

BENCHMARK(BM_FlickDecode)->Arg(0)->Arg(1)->ArgName("keys")->UseManualTime()->Unit(benchmark::kMillisecond);
