// The text scroller of the credits and the mission intro, one step a frame
// at 60 frames a second over a 640 x 480 picture, against a plain baseline
// measured in the same run:
// BM_ScrollerStep: misc_StepScroller (new lines drawn into the ring once,
//   the window composed through the ink spans, only the covered pixels
//   saved) and misc_RestoreScroller; its baseline is the plain way with the
//   same picture and ring: save the whole picture, draw the whole window
//   over it skipping the empty colour, put the whole picture back.
// "ratio" = scroller / baseline (below 1: the spans pay).
#include <benchmark/benchmark.h>

#include <chrono>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Memory.h"
#include "devices/Graph.h"
#include "devices/Text.h"
#include "game/MiscModes.h"
#include "game/ScrollText.h"
#include "tools/MediaWriter.h"

namespace {

using BenchClock = std::chrono::steady_clock;

uint32_t scrollBench_now;
uint32_t ScrollBenchTime(void)
{
    return scrollBench_now;
}

struct ScrollScene {
    void* heap = nullptr;   // the handle heap the font lives on
    ModuleServices services;
    MHANDLE font = nullptr;
    MiscScroller* scroller = nullptr;
    Bitmap picture{}, save{};
    ScrollScene()
    {
        heap = Memory_Alloc(8 << 20);
        Memory_SetGlobalHeap(Memory_CreateHeap(heap, 8 << 20, 4096));
        services = *Services_GetDefaults();
        services.getTime = ScrollBenchTime;
        Misc_present = MiscPresentHost{};
        Misc_present.services = &services;
        Text_SysInitialize(&services, nullptr);
        Text_SysStartup();
        std::vector<uint8_t> bytes = MediaWriter_BuildFont();
        Text_ParseNfnt(bytes.data(), bytes.size(), &font);
        const std::string path = "/tmp/mr-scrollbench-" + std::to_string(getpid()) + ".txt";
        if (FILE* f = fopen(path.c_str(), "w")) {
            for (int i = 0; i < 400; ++i)
                fprintf(f, i % 6 == 0 ? "~Heading %d\n" : "A line of the credits, number %d\n", i);
            fclose(f);
        }
        scroller = misc_CreateScroller(path.c_str(), font, 640, 480, 37, SCROLLER_SHADOW);
        remove(path.c_str());
        Graph_CreateBitmap(640, 480, &picture);
        Graph_CreateBitmap(640, 480, &save);
        for (int i = 0; i < 640 * 480; ++i)
            picture.bits[i] = uint8_t(i * 7 + i / 640);
    }
    ~ScrollScene()
    {
        misc_FreeScroller(scroller);
        Graph_FreeBitmap(&picture);
        Graph_FreeBitmap(&save);
        Text_FreeFont(font);
        Misc_present = MiscPresentHost{};
        Memory_SetGlobalHeap(nullptr);
        Memory_Free(heap);
    }
    // One frame's step at about 60 frames a second (a whole pixel every
    // other frame at 37 pixels a second); false once the text has gone.
    bool Step()
    {
        scrollBench_now += 17;
        int32_t done = 0, drawn = 0;
        misc_StepScroller(scroller, &picture, &save, 0, 0, &done, &drawn);
        if (drawn)
            misc_RestoreScroller(scroller, &picture, &save, 0, 0);
        return !done;
    }
};

void BM_ScrollerStep(benchmark::State& state)
{
    ScrollScene scene;
    if (!scene.scroller) {
        state.SkipWithError("no scroller");
        return;
    }
    // The plain way over the same ring, timed in the same run.
    Bitmap window = scene.scroller->ring;
    window.height = 480;
    double seconds = 0, baseSeconds = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        if (!scene.Step()) {
            state.PauseTiming();
            misc_FreeScroller(scene.scroller);
            scene.scroller = nullptr;
            state.SkipWithError("text ended");
            break;
        }
        auto t1 = BenchClock::now();
        Graph_Blit(&scene.save, nullptr, 0, 0, &scene.picture);
        Graph_BlitTransparent(&scene.picture, nullptr, 0, 0, &window, 1);
        Graph_Blit(&scene.picture, nullptr, 0, 0, &scene.save);
        benchmark::DoNotOptimize(scene.picture.bits[1000]);
        auto t2 = BenchClock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        baseSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["us_per_step"] = n ? seconds * 1e6 / n : 0;
    state.counters["baseline_us_per_step"] = n ? baseSeconds * 1e6 / n : 0;
    state.counters["ratio"] = baseSeconds > 0 ? seconds / baseSeconds : 0;
}
BENCHMARK(BM_ScrollerStep)->Iterations(3000);

}  // namespace
