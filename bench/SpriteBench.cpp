// Sprites and cels, each against a plain baseline measured in the same run:
// BM_SpriteColumns: a 128 x 256 column-coded sprite cell scaled over the
//   whole 640 x 480 window by the depth-tested sprite drawer (one decode per
//   source column, lit sprite columns), against a plain loop that writes the
//   same pixels column by column from a decoded column. "ratio" = drawer /
//   baseline.
// BM_CelBlit/1 and /2: a 320 x 240 row-coded transparent cel blitted at its
//   own size and at twice its size, against memcpy of the same pixel count.
// BM_RenderFrameSprites: the frame benchmark's scene (8 x 8 rooms, the same
//   64-pose circle) at 640 x 480 with 0 and with 64 walking riders (one per
//   room): "ratio" = frame time with the riders / frame time without, both
//   measured in this run.
// Times are the thread's processor time (CLOCK_THREAD_CPUTIME_ID).
#include <benchmark/benchmark.h>

#include <ctime>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/BenchKit.h"
#include "content/Wax.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "engine/Cel.h"
#include "engine/Draw.h"
#include "engine/Objects.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Sprite.h"
#include "engine/View.h"
#include "tools/WaxWriter.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

// The thread's processor time: on a shared, loaded machine the wall clock
// counts the time other programs had the processor.
struct BenchClock {
    typedef double time_point;
    static double now()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};

// The earlier time comes first; both are in seconds.
double Seconds(double a, double b)
{
    return b - a;
}

// Sets up the tables, the global handle heap and the world, in that order, and takes the heap and
// the world down in reverse. Each benchmark declares it first, so it is destroyed last, after the
// costumes and views have been released.
struct Heap {
    void* data;
    Heap()
    {
        Math_BuildTables();
        data = Memory_Alloc(8 << 20);
        Memory_SetGlobalHeap(Memory_CreateHeap(data, 8 << 20, 4096));
        World_SysStartup();
    }
    ~Heap()
    {
        World_SysShutdown();
        // The global heap is cleared before its memory is freed, so it never points at freed
        // memory.
        Memory_SetGlobalHeap(nullptr);
        Memory_Free(data);
    }
};

MHANDLE MakeCostume(int w, int h, bool cel)
{
    std::vector<uint8_t> p(size_t(w) * h);
    // Blocks of 8 x 8 pixels form diagonals, and every fifth diagonal is colour 0, the empty one.
    // Other pixels take colours 16 to 215: the pixel at x = 8, y = 0 gets 16 + 24 = 40, while x =
    // 40, y = 0 is empty.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = ((x / 8 + y / 8) % 5 == 0) ? 0 : uint8_t(16 + (x * 3 + y) % 200);
    WaxDesc d;
    d.cells.push_back(cel ? WaxWriter_CelCell(p.data(), w, h, CELL_TRANSPARENT) : WaxWriter_SpriteCell(p.data(), w, h, true));
    d.frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, -w / 2, -h, 0}}});
    d.chors.push_back(WaxChorDesc{1, 1, 1, {0}});
    const std::vector<uint8_t> f = WaxWriter_Build(d);
    return Wax_LoadCostumeFromMemory(f.data(), uint32_t(f.size()));
}

// Steps through the column in 16.16 fixed point, from the bottom row up. With 256 texels over 480
// rows the step is 34952, and the last row reads texel 479 * 34952 >> 16 = 255, so the column
// needs at least 256 entries. It is kept out of line so that the baseline stays a real call.
__attribute__((noinline)) void BaselineColumns(uint8_t* frame, int w, int h, const uint8_t* column, int32_t vStep)
{
    for (int x = 0; x < w; ++x) {
        uint32_t v = 0;
        for (int y = h - 1; y >= 0; --y) {
            // Colour 0 is skipped, so the baseline pays for the same kind of test per pixel as a
            // drawer with holes. The caller's column is all 77, so here every pixel is written.
            const uint8_t t = column[v >> 16];
            if (t)
                frame[size_t(y) * w + x] = t;
            v += uint32_t(vStep);
        }
    }
}

void BM_SpriteColumns(benchmark::State& state)
{
    Heap heap;
    constexpr int W = 640, H = 480;
    View* view = View_Create(W, H, 8, 4096);
    std::vector<uint8_t> colourMap(32 * 256);
    // The value wraps every 256 entries, so each of the 32 light rows maps a colour to itself.
    // Shading leaves colours unchanged.
    for (size_t i = 0; i < colourMap.size(); ++i)
        colourMap[i] = uint8_t(i);
    uint8_t falloff[128];
    Render_BuildFalloffTable(falloff);
    Render_SetColorMaps(view, colourMap.data(), falloff);
    WorldBuild* build = WorldBuild_MakeStandard();
    Sector* room = &WorldBuild_GetLevel(build)->sectors[WORLDBUILD_ROOM_A];
    std::vector<uint8_t> frame(size_t(W) * H), scratch(frame.size());
    View_RenderAt(view, scratch.data(), 5, 5, 5, 4096, 0, room);   // camera and drawer tables
    // The setup frame went to the scratch buffer; from here on the sprite draws into the buffer
    // that the baseline also writes.
    view->pixels = frame.data();
    MHANDLE costume = MakeCostume(128, 256, false);
    WaxInstance* inst = Wax_CreateInstance(intptr_t(costume));
    CostumeFrame f{};
    Wax_CalcFrame(inst, 0, &f);
    // A sprite so close that it covers the window, in front of one far strip per column.
    Actor a{};
    a.flags = ACTOR_VISIBLE | ACTOR_SHADE;
    a.repType = REP_WAX;
    a.pRepInstance = inst;
    a.repScale[0] = 6.0f;
    a.repScale[1] = 4.0f;
    a.height = 100;
    a.pSector = room;
    a.viewPos[0] = 0;
    a.viewPos[1] = -40.0f;
    a.viewPos[2] = 1.5f;
    a.pos[1] = -100;
    // Replaces the strips left by the setup frame. One strip at depth 32000 covers rows 0 to 479
    // of each column, so the sprite at depth 1.5 is in front everywhere.
    for (int x = 0; x < W; ++x) {
        view->strips[size_t(x) * VIEW_STRIPS_PER_COLUMN] = ZStrip{32000, 0, int16_t(H - 1), room};
        view->stripCounts[x] = 1;
        view->farthestStrip[x] = 32000;
    }
    std::vector<uint8_t> column(256 + 64, 77);
    double seconds = 0, base = 0;
    uint64_t before = g_drawPixels, pixels = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        Sprite_DrawZBuffered(view, &f, nullptr, &a);
        auto t1 = BenchClock::now();
        BaselineColumns(frame.data(), W, H, column.data(), (256 << 16) / H);
        auto t2 = BenchClock::now();
        benchmark::DoNotOptimize(frame.data());
        seconds += Seconds(t0, t1);
        base += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    // The baseline writes the frame directly without touching the counter, so the difference over
    // the whole loop belongs to the sprite drawer alone.
    pixels = g_drawPixels - before;
    const double n = double(state.iterations()) * W * H;
    state.counters["window_fill"] = double(pixels) / n;
    state.counters["ns_per_pixel"] = seconds * 1e9 / double(pixels ? pixels : 1);
    state.counters["baseline_ns_per_pixel"] = base * 1e9 / n;
    // Compares cost per pixel, each side divided by its own count, because the drawer may hand
    // over a different number of pixels than the full window the baseline writes. A count of zero
    // is replaced by 1 to avoid dividing by zero.
    state.counters["ratio"] = base > 0 ? (seconds / double(pixels ? pixels : 1)) / (base / n) : 0;
    // The instance was made from the costume, so it goes first.
    Wax_FreeInstance(inst);
    Wax_FreeCostume(costume);
    View_Destroy(view);
    WorldBuild_Free(build);
}

void BM_CelBlit(benchmark::State& state)
{
    Heap heap;
    const int scale = int(state.range(0));
    constexpr int W = 640, H = 480, CW = 320, CH = 240;
    std::vector<uint8_t> target(size_t(W) * H, 9), copy(target.size());
    Bitmap bm{};
    bm.bits = target.data();
    bm.width = W;
    bm.height = H;
    bm.bytesPerPixel = 1;
    MHANDLE costume = MakeCostume(CW, CH, true);
    CostumeFrame f{};
    Wax_GetFrame(costume, 0, &f);
    // MakeCostume places the layer at minus half the width and minus the full height, here -160
    // and -240. Zeroing the offset puts the cel at the top left corner of the bitmap.
    f.layers[0].rawX = f.layers[0].rawY = 0;
    // The rectangle sets the drawn size: 320 x 240 at scale 1 and the full 640 x 480 at scale 2. A
    // larger scale would make the memcpy below run past both buffers.
    const ClipRect rect{0, 0, CW * scale, CH * scale};
    const size_t pixels = size_t(CW * scale) * size_t(CH * scale);
    double seconds = 0, base = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        Cel_Draw(&f, 0, &bm, nullptr, &rect, nullptr, nullptr, 0);
        auto t1 = BenchClock::now();
        // Copies one unbroken run of bytes, not the cel's rectangle. At scale 1 its 76800 bytes
        // are the first 120 rows of the bitmap, so this is the cheapest way to move that many
        // pixels.
        std::memcpy(copy.data(), target.data(), pixels);
        auto t2 = BenchClock::now();
        benchmark::DoNotOptimize(copy.data());
        seconds += Seconds(t0, t1);
        base += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double n = double(state.iterations()) * double(pixels);
    state.counters["ns_per_pixel"] = seconds * 1e9 / n;
    state.counters["baseline_ns_per_pixel"] = base * 1e9 / n;
    state.counters["ratio"] = base > 0 ? seconds / base : 0;
    Wax_FreeCostume(costume);
}

using benchkit::Texture;

void BM_RenderFrameSprites(benchmark::State& state)
{
    Heap heap;
    constexpr int kCols = 8, kRows = 8, W = 640, H = 480;
    constexpr float kSize = 10.0f;
    WorldBuild* build = WorldBuild_New(kCols * kRows);
    // Rooms are added row by row, so room (r, c) has index r * kCols + c, which the camera's
    // sector lookup below relies on. Floors vary between 0, 0.5 and 1 and ceilings between 10 and
    // 13, so neighbouring rooms often differ in height. Room (1, 1) has its floor at 1 and its
    // ceiling at 11.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            WorldBuild_AddBox(build, c * kSize, r * kSize, (c + 1) * kSize, (r + 1) * kSize, float((r + c) % 3) * 0.5f,
                              10.0f + float((r * c) % 4));
    WorldBuild_JoinAll(build);
    Level* level = WorldBuild_Finish(build);
    Texture wall{64, 64, 6, 32}, top{64, 128, 7, 64}, low{32, 32, 5, 96}, floor{64, 64, 6, 128}, ceil{64, 64, 6, 160};
    for (int i = 0; i < level->sectorCount; ++i) {
        Sector* s = &level->sectors[i];
        s->textures[SECTOR_TEX_FLOOR] = floor.Word();
        s->textures[SECTOR_TEX_CEILING] = ceil.Word();
        s->light = 18 + i % 10;
        for (int w = 0; w < s->wallCount; ++w) {
            s->walls[w].textures[WALL_TEX_TOP] = top.Word();
            s->walls[w].textures[WALL_TEX_MIDDLE] = wall.Word();
            s->walls[w].textures[WALL_TEX_BOTTOM] = low.Word();
        }
    }
    std::vector<uint8_t> colourMap(32 * 256);
    // Row 0 keeps each colour index and later rows scale it down: in row 31, index 255 becomes 255
    // * 9 / 40 = 57.
    for (int r = 0; r < 32; ++r)
        for (int i = 0; i < 256; ++i)
            colourMap[size_t(r) * 256 + i] = uint8_t((i * (40 - r)) / 40);
    uint8_t falloff[128];
    Render_BuildFalloffTable(falloff);
    View* view = View_Create(W, H, 8, 4096);
    Render_SetColorMaps(view, colourMap.data(), falloff);

    WaxDesc desc;
    std::string error;
    WaxWriter_Compile("scale 1.0\nart figure 48 84\nposes 4\nform mixed\nchor 6 walk\n", &desc, &error);
    const std::vector<uint8_t> file = WaxWriter_Build(desc);
    MHANDLE costume = Wax_LoadCostumeFromMemory(file.data(), uint32_t(file.size()));
    // Sized once and never grown, because the sectors are later given pointers to its elements.
    std::vector<Actor> riders(size_t(level->sectorCount));
    std::vector<WaxInstance*> insts;
    for (int i = 0; i < level->sectorCount; ++i) {
        Actor& a = riders[size_t(i)];
        a = Actor{};
        WaxInstance* inst = Wax_CreateInstance(intptr_t(costume));
        insts.push_back(inst);
        a.flags = ACTOR_VISIBLE | ACTOR_SHADE;
        a.repType = REP_WAX;
        a.pRepInstance = inst;
        a.repScale[0] = a.repScale[1] = 1.0f;
        a.height = 6.0f;
        Sector* s = &level->sectors[i];
        a.pSector = s;
        a.pos[0] = s->minX + 3.0f + float(i % 4);
        a.pos[1] = s->floorHeight;
        a.pos[2] = s->minZ + 6.0f - float(i % 3);
        // 2731 is about a sixth of the 16384-step circle, so neighbouring rooms' riders face
        // different ways. Rider 6 gives 16386, which wraps to 2.
        a.yaw = uint16_t((i * 2731) & 0x3FFF);
    }
    std::vector<uint8_t> frame(size_t(W) * H);
    double with = 0, without = 0;
    uint64_t frames = 0, drawn = 0, spritePixels = 0;
    int pose = 0;
    for (auto _ : state) {
        // 64 poses make one full circle of radius 25 about the grid's centre at (40, 40), so the
        // camera stays between 15 and 65 on both axes, well inside the 80-unit grid.
        const float ang = float(pose) * (6.2831853f / 64.0f);
        const float x = kCols * kSize * 0.5f + 25.0f * std::sin(ang), z = kRows * kSize * 0.5f + 25.0f * std::cos(ang);
        // Yaw advances 256 steps a pose, in time with the circle angle, and starts a quarter turn
        // plus a sixteenth ahead of it. Pose 0 stands at (40, 65) with yaw 5120.
        const uint16_t yaw = uint16_t((pose * 256 + 4096 + 1024) & 0x3FFF);
        int c = int(x / kSize), r = int(z / kSize);
        // The sector handed to the renderer must be the room that holds the camera. Pose 0 gives
        // column 4 and row 6, so sector 52. The clamp keeps the index in range.
        Sector* s = &level->sectors[std::clamp(r, 0, kRows - 1) * kCols + std::clamp(c, 0, kCols - 1)];
        pose = (pose + 1) % 64;
        // The previous iteration left its riders linked, so they are taken out before the frame
        // without riders is timed.
        for (int i = 0; i < level->sectorCount; ++i)
            level->sectors[i].actors = nullptr;
        const uint64_t p0 = g_drawPixels;
        auto t0 = BenchClock::now();
        View_RenderAt(view, frame.data(), x, 5.0f, z, yaw, 0, s);
        auto t1 = BenchClock::now();
        const uint64_t p1 = g_drawPixels;
        // Linking the riders happens between the two timed spans and counts towards neither.
        for (int i = 0; i < level->sectorCount; ++i)
            level->sectors[i].actors = &riders[size_t(i)];
        auto t2 = BenchClock::now();
        View_RenderAt(view, frame.data(), x, 5.0f, z, yaw, 0, s);
        auto t3 = BenchClock::now();
        // Both frames share the same camera, so the extra pixels of the second frame are the
        // riders' share.
        spritePixels += (g_drawPixels - p1) - (p1 - p0);
        const RenderObject* list;
        // Read before the next render, so that the list still describes the frame with riders.
        // Hidden objects are not counted.
        const int32_t n = Render_GetObjects(&list);
        for (int32_t k = 0; k < n; ++k)
            drawn += list[k].hidden ? 0 : 1;
        benchmark::DoNotOptimize(frame.data());
        without += Seconds(t0, t1);
        with += Seconds(t2, t3);
        ++frames;
        state.SetIterationTime(Seconds(t2, t3));
    }
    // The riders belong to this function and not to the level, so they are unlinked before the
    // level is freed.
    for (int i = 0; i < level->sectorCount; ++i)
        level->sectors[i].actors = nullptr;
    state.counters["fps_with_riders"] = double(frames) / with;
    state.counters["fps_without"] = double(frames) / without;
    state.counters["riders_drawn_per_frame"] = double(drawn) / double(frames);
    // Pixels handed to the sprite drawers per frame, in window areas.
    state.counters["rider_pixels_per_area"] = double(spritePixels) / (double(frames) * W * H);
    // Both sums cover the same poses, so the ratio needs no division by the frame count.
    state.counters["ratio"] = without > 0 ? with / without : 0;
    for (WaxInstance* i : insts)
        Wax_FreeInstance(i);
    Wax_FreeCostume(costume);
    View_Destroy(view);
    WorldBuild_Free(build);
}

}   // namespace

BENCHMARK(BM_SpriteColumns)->UseManualTime();
// The argument is the scale, and the fixed buffers hold scale 2 at most.
BENCHMARK(BM_CelBlit)->Arg(1)->Arg(2)->UseManualTime();
BENCHMARK(BM_RenderFrameSprites)->UseManualTime();
