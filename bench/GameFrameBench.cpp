// Whole game frames of the program itself, headless, at 640 x 480.
// BM_GameFrame: the program is started in this process as `mr -level demo1`
//   starts it (AppMain, the headless display driver, the demo level with its
//   actors: the rider in the hall, the bandits, the mine car) and played along
//   a fixed path by a key script on the fixed game clock: forward round the
//   hall with turns, into the passage and back. Every pass of the main loop
//   that makes a game frame is timed: the world tick, the view drawn by the
//   renderer, the status display and the presentation into the display's
//   back buffer. The first frames (the level's first look, cold caches) are
//   left out. Reports frames per second, TSC cycles per window pixel,
//   window Mpixels per second, the overdraw (pixels handed to the drawers /
//   window area) and the units the player walked over the counted frames; "ratio" is a frame's time over a block copy of
//   the same 640 x 480 frame measured in the same run (the floor of any frame,
//   as BM_RenderFrame has it), and "peer_ratio" is the peer's pixels per second
//   over ours when `make bench` hands the figure of bench/peer.sh over
//   (MR_PEER_MPIXELS), measured in the same `make bench` run.
// The run's files (the program's folder of links, its preferences, the key
// script) live in a folder of the benchmark's own under /tmp, removed at the
// end. The program can be started once in a process, so the benchmark runs
// one iteration: one whole run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "bench/BenchKit.h"
#include "core/Module.h"
#include "engine/Block.h"
#include "engine/Draw.h"
#include "engine/Tarn.h"
#include "game/Player.h"
#include "platform/OsBackend.h"
#include "shell/Main.h"
#include "shell/Platform.h"
#include "world/Actor.h"

namespace {

using BenchClock = std::chrono::steady_clock;

// The passes of the run: the level is in play after its first passes, the
// path starts soon after; frames before kSkipFrames are not counted.
constexpr long kPasses = 900;
constexpr long kPathStart = 40;
constexpr int32_t kSkipFrames = 30;

// The path: forward with turns round the hall, through the passage's mouth
// and back, again and again (set-1 scan codes: W forward, S back, the
// arrows turn), every pass 33 ms of game time.
std::string PathScript()
{
    enum : int { W = 0x11, S = 0x1F, LEFT = 0x4B, RIGHT = 0x4D };
    std::string text = "step 33\n";
    auto hold = [&text](long from, long passes, int key) {
        text += std::to_string(from) + " down " + std::to_string(key) + "\n";
        text += std::to_string(from + passes) + " up " + std::to_string(key) + "\n";
    };
    for (long pass = kPathStart; pass + 100 < kPasses; pass += 100) {
        hold(pass, 40, W);
        hold(pass + 40, 12, RIGHT);
        hold(pass + 52, 30, W);
        hold(pass + 82, 8, LEFT);
        hold(pass + 90, 10, S);
    }
    return text;
}

// What the observer saw at the start of a pass.
struct PassMark {
    BenchClock::time_point time;
    uint64_t ticks;
    uint64_t drawn;    // g_drawPixels: pixels handed to the renderer's drawers so far
    int32_t frame;     // Main_frameCount
    bool playing;      // the play state's game frame is the pass's work
    float x, z;        // the player's place (0, 0 without a player)
};
std::vector<PassMark> g_marks;

void ObservePass(long)
{
    const bool playing = Main_status.gameState == GAMESTATE_PLAY && Main_status.scenarioState == SCENARIO_PLAYING;
    const Actor* actor = Main_status.player ? Main_status.player->pActor : nullptr;
    g_marks.push_back({BenchClock::now(), benchkit::Ticks(), g_drawPixels, Main_frameCount, playing,
                       actor ? actor->pos[0] : 0.0f, actor ? actor->pos[2] : 0.0f});
}

// The program's folder of the run: links to everything of the built game
// folder but what a run writes beside the program.
bool MakeGameFolder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(folder / "home", error);
    for (const fs::directory_entry& entry : fs::directory_iterator(MR_GAME_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "SAVE" || name == "VHEAP.DAT" || name.ends_with(".log") || name.ends_with(".out"))
            continue;
        fs::create_symlink(entry.path(), folder / name, error);
        if (error)
            return false;
    }
    return !error;
}

// Seconds of a block copy of one frame of width x height (the same run's baseline).
double CopySeconds(int32_t width, int32_t height, int copies)
{
    Tarn_DetectMMX();
    std::vector<uint8_t> from(size_t(width) * size_t(height), 7), to(from.size());
    const auto t0 = BenchClock::now();
    for (int i = 0; i < copies; ++i) {
        from[size_t(i) % from.size()] = uint8_t(i);
        Tarn_BlockCopy(to.data(), from.data(), int32_t(from.size()));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(BenchClock::now() - t0).count() / copies;
}

void BM_GameFrame(benchmark::State& state)
{
    static bool ran = false;
    if (ran) {
        state.SkipWithError("the program runs once in a process");
        return;
    }
    ran = true;
    namespace fs = std::filesystem;
    const fs::path folder = fs::path("/tmp") / ("mesarider-gameframe-" + std::to_string(getpid()));
    std::error_code error;
    fs::remove_all(folder, error);
    if (!MakeGameFolder(folder)) {
        state.SkipWithError("the game folder could not be linked");
        fs::remove_all(folder, error);
        return;
    }
    std::ofstream(folder / "path.txt") << PathScript();
    setenv("MR_PLATFORM", "headless", 1);
    setenv("MR_HOME", (folder / "home").c_str(), 1);
    const fs::path cwd = fs::current_path(error);

    double seconds = 0, walked = 0;
    uint64_t cycles = 0, drawn = 0;
    long frames = 0;
    int result = -1;
    for (auto _ : state) {
        g_marks.clear();
        g_marks.reserve(size_t(kPasses) + 1);
        Main_SetHeadlessPasses(kPasses);
        Platform_LoadInputScript((folder / "path.txt").c_str());
        Main_SetPassObserver(ObservePass);
        std::string program = (folder / "mr").string(), level = "-level", name = "demo1";
        char* argv[] = {program.data(), level.data(), name.data(), nullptr};
        result = AppMain(3, argv);
        // What the program's exit runs after AppMain: the modules' terminate,
        // now, before the next benchmarks start modules of their own.
        Module_SysTerminate();
        ObservePass(kPasses);   // the end of the last pass
        Main_SetPassObserver(nullptr);
        // A pass counts when it started and ended in play and made exactly
        // one game frame, past the first frames.
        for (size_t i = 0; i + 1 < g_marks.size(); ++i) {
            const PassMark &a = g_marks[i], &b = g_marks[i + 1];
            if (a.playing && b.playing && b.frame == a.frame + 1 && a.frame >= kSkipFrames) {
                seconds += std::chrono::duration<double>(b.time - a.time).count();
                cycles += b.ticks - a.ticks;
                drawn += b.drawn - a.drawn;
                walked += std::hypot(double(b.x - a.x), double(b.z - a.z));
                ++frames;
            }
        }
        state.SetIterationTime(seconds);
    }
    OsBackend_Stop();
    fs::current_path(cwd, error);
    fs::remove_all(folder, error);
    if (result != 0 || frames == 0 || seconds <= 0) {
        state.SkipWithError("the program made no game frames");
        return;
    }
    const double pixels = double(Main_gameWidth) * double(Main_gameHeight);
    const double copy = CopySeconds(Main_gameWidth, Main_gameHeight, 2000);
    const double mpixels = pixels * double(frames) / seconds * 1e-6;
    state.counters["frames"] = double(frames);
    state.counters["width"] = Main_gameWidth;
    state.counters["height"] = Main_gameHeight;
    state.counters["fps"] = double(frames) / seconds;
    state.counters["ms_per_frame"] = seconds * 1e3 / double(frames);
    state.counters["cycles_per_pixel"] = double(cycles) / (pixels * double(frames));
    state.counters["Mpixels_per_s"] = mpixels;
    state.counters["overdraw"] = double(drawn) / (pixels * double(frames));
    state.counters["walked"] = walked;
    state.counters["ratio"] = seconds / double(frames) / copy;
    if (const char* peer = getenv("MR_PEER_MPIXELS"); peer && atof(peer) > 0)
        state.counters["peer_ratio"] = atof(peer) / mpixels;
}

}  // namespace

BENCHMARK(BM_GameFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
