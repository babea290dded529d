// The renderer's inner loops on a whole 640 x 480 frame, each against a plain
// baseline measured in the same run:
// BM_WallColumns: every column of the frame drawn bottom-up by a lit column
//   drawer (64-row texture, half-texel steps), against a plain loop writing
//   the same pixels column by column through the same tables. "ratio" =
//   drawer / baseline.
// BM_FloorSpans: every row of the frame drawn as one lit 64 x 64 span with a
//   diagonal step, plain path and wide path, against a plain row loop
//   (shade[tex[x & 63]]) that writes the same number of pixels.
// BM_FrameCopy: one block copy of the frame, the floor of any frame (every
//   pixel written once), against a byte loop.
// Each reports ns and TSC cycles per pixel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/BenchKit.h"
#include "engine/Block.h"
#include "engine/Draw.h"

namespace {

using BenchClock = std::chrono::steady_clock;
constexpr int W = 640;
constexpr int H = 480;

using benchkit::Ticks;

struct Tables {
    std::vector<uint8_t> frame = std::vector<uint8_t>(W * H);
    std::vector<uint8_t> tex = std::vector<uint8_t>(64 * 64 * 4);
    uint8_t shade[256];
    Tables()
    {
        for (size_t i = 0; i < tex.size(); ++i)
            tex[i] = uint8_t(i * 7 + (i >> 6));
        for (int i = 0; i < 256; ++i)
            shade[i] = uint8_t(255 - i);
    }
};

struct Timing {
    double seconds = 0, baseSeconds = 0;
    uint64_t cycles = 0;
    void Report(benchmark::State& state, double pixels)
    {
        const double n = double(state.iterations()) * pixels;
        state.counters["ns_per_pixel"] = seconds * 1e9 / n;
        state.counters["cycles_per_pixel"] = double(cycles) / n;
        state.counters["baseline_ns_per_pixel"] = baseSeconds * 1e9 / n;
        state.counters["ratio"] = baseSeconds > 0 ? seconds / baseSeconds : 0;
    }
};

__attribute__((noinline)) void BaselineColumns(Tables& t)
{
    for (int x = 0; x < W; ++x) {
        const uint8_t* col = t.tex.data() + (x & 63) * 64;
        uint32_t v = 0;
        for (int y = H - 1; y >= 0; --y) {
            t.frame[size_t(y) * W + x] = t.shade[col[(v >> 16) & 63]];
            v += 0x8000;
        }
    }
}

void DrawColumns(Tables& t, DrawFunc fn)
{
    g_draw.count = H;
    g_draw.vStep = 0x8000;
    g_draw.vMask = 63;
    g_draw.shade = t.shade;
    for (int x = 0; x < W; ++x) {
        g_draw.columnTop = t.frame.data() + x;
        g_draw.texColumn = t.tex.data() + (x & 63) * 64;
        g_draw.v = 0;
        fn();
    }
}

void BM_WallColumns(benchmark::State& state)
{
    Tables t;
    Draw_SelectWidth(W);
    const int variant = int(state.range(0));
    DrawFunc fn = variant == 0 ? Draw_ColumnLit : g_drawSlots[DRAW_COLUMN_LIT64];
    Timing tm;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        uint64_t c0 = Ticks();
        DrawColumns(t, fn);
        uint64_t c1 = Ticks();
        auto t1 = BenchClock::now();
        BaselineColumns(t);
        auto t2 = BenchClock::now();
        benchmark::DoNotOptimize(t.frame.data());
        tm.seconds += std::chrono::duration<double>(t1 - t0).count();
        tm.baseSeconds += std::chrono::duration<double>(t2 - t1).count();
        tm.cycles += c1 - c0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    tm.Report(state, double(W) * H);
    state.SetLabel(variant == 0 ? "generic (reads pitch, masks)" : "640 pitch, 64 rows");
}

__attribute__((noinline)) void BaselineRows(Tables& t)
{
    for (int y = 0; y < H; ++y) {
        uint8_t* row = t.frame.data() + size_t(y) * W;
        uint32_t u = uint32_t(y) << 16, v = 0;
        for (int x = W - 1; x >= 0; --x) {
            row[x] = t.shade[t.tex[((v >> 16) & 63) * 64 + ((u >> 16) & 63)]];
            u += 0x6000;
            v += 0x2000;
        }
    }
}

void BM_FloorSpans(benchmark::State& state)
{
    Tables t;
    const int wide = Draw_SetWide(int(state.range(0)));
    g_draw.spanTexture = t.tex.data();
    g_draw.spanShade = t.shade;
    g_draw.spanLength = W;
    g_draw.spanDu = 0x6000;
    g_draw.spanDv = 0x2000;
    Timing tm;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        uint64_t c0 = Ticks();
        for (int y = 0; y < H; ++y) {
            g_draw.spanLeft = t.frame.data() + size_t(y) * W;
            g_draw.spanU = y << 16;
            g_draw.spanV = 0;
            Draw_Span64Lit();
        }
        uint64_t c1 = Ticks();
        auto t1 = BenchClock::now();
        BaselineRows(t);
        auto t2 = BenchClock::now();
        benchmark::DoNotOptimize(t.frame.data());
        tm.seconds += std::chrono::duration<double>(t1 - t0).count();
        tm.baseSeconds += std::chrono::duration<double>(t2 - t1).count();
        tm.cycles += c1 - c0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    tm.Report(state, double(W) * H);
    state.SetLabel(wide ? "wide (SSE2)" : "plain");
    Draw_SetWide(1);
}

__attribute__((noinline)) void ByteCopy(uint8_t* d, const uint8_t* s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        d[i] = s[i];
        benchmark::ClobberMemory();
    }
}

void BM_FrameCopy(benchmark::State& state)
{
    Tarn_DetectMMX();
    std::vector<uint8_t> src(size_t(state.range(0)) * state.range(1), 3), dst(src.size());
    Timing tm;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        uint64_t c0 = Ticks();
        Tarn_BlockCopy(dst.data(), src.data(), int32_t(src.size()));
        uint64_t c1 = Ticks();
        auto t1 = BenchClock::now();
        ByteCopy(dst.data(), src.data(), src.size());
        auto t2 = BenchClock::now();
        benchmark::DoNotOptimize(dst.data());
        tm.seconds += std::chrono::duration<double>(t1 - t0).count();
        tm.baseSeconds += std::chrono::duration<double>(t2 - t1).count();
        tm.cycles += c1 - c0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    tm.Report(state, double(src.size()));
}

}   // namespace

BENCHMARK(BM_WallColumns)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_FloorSpans)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_FrameCopy)->Args({640, 480})->Args({1920, 1080})->UseManualTime();
