// The polygon fillers on a large slanted quad in a 640 x 480 frame (about
// 190 000 pixels), one figure per kind: flat, textured (lit), Gouraud and
// Gouraud-textured. The baseline is a memset of the same number of pixels,
// measured in the same run: "ratio" = filler / memset. The pixel count is
// what the fillers handed to the column drawers. "column_loop_ratio" sets
// the filler against a plain loop writing as many pixels in columns.
// BM_ModelDraw: a textured crate model (6 quads) drawn whole by the 3D
// object renderer at a distance where it covers about a fifth of the frame,
// against a memset of the pixels it wrote.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Math.h"
#include "engine/Camera.h"
#include "engine/Draw.h"
#include "engine/Obj3D.h"
#include "engine/Poly.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/View.h"
#include "world/Actor.h"

namespace {

using BenchClock = std::chrono::steady_clock;
constexpr int W = 640;
constexpr int H = 480;

struct Scene {
    std::vector<uint8_t> frame = std::vector<uint8_t>(W * H);
    std::vector<uint8_t> texels = std::vector<uint8_t>(64 * 64);
    std::vector<uint8_t> map = std::vector<uint8_t>(32 * 256);
    std::vector<int16_t> top = std::vector<int16_t>(W, 0), bottom = std::vector<int16_t>(W, H - 1);
    View view;
    RenderTexture tex;
    Scene()
    {
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint8_t(16 + (i * 7) % 200);
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = uint8_t(i >> 3);
        std::memset(&view, 0, sizeof view);
        view.pixels = frame.data();
        view.width = W;
        view.height = H;
        view.lockedColourMap = map.data();
        tex = RenderTexture{texels.data(), 64, 64, 6, 64 * 64, 0, 0};
        g_polyWindow = PolyWindow{0, W - 1, 0, H - 1, top.data(), bottom.data(), nullptr};
        Draw_SelectWidth(W);
    }
};

// The same number of pixels written as plain columns of one colour (the
// stride of the column drawers without their interpolation), spread over
// the 560 columns the quad covers.
__attribute__((noinline)) void PlainColumns(uint8_t* frame, uint64_t pixels)
{
    const int columns = 560;
    const int rows = int(pixels / columns);
    for (int x = 0; x < columns; ++x) {
        uint8_t* d = frame + size_t(40 + rows - 1 + 20) * W + 40 + x;
        for (int r = 0; r < rows && r < H - 40; ++r, d -= W)
            *d = uint8_t(x);
    }
}

double g_columnSeconds = 0;

void Report(benchmark::State& state, double seconds, double baseSeconds, uint64_t pixels)
{
    const double n = double(pixels);
    state.counters["column_loop_ratio"] = g_columnSeconds > 0 ? seconds / g_columnSeconds : 0;
    g_columnSeconds = 0;
    state.counters["ns_per_pixel"] = n > 0 ? seconds * 1e9 / n : 0;
    state.counters["baseline_ns_per_pixel"] = n > 0 ? baseSeconds * 1e9 / n : 0;
    state.counters["ratio"] = baseSeconds > 0 ? seconds / baseSeconds : 0;
    state.counters["pixels_per_call"] = state.iterations() ? n / double(state.iterations()) : 0;
}

void BM_PolyFill(benchmark::State& state)
{
    Scene s;
    const int kind = int(state.range(0));
    // Clockwise on the screen: a slanted quad.
    const ProjectedPoint quad[4] = {{40, 60, 5}, {560, 20, 5}, {600, 440, 5}, {80, 400, 5}};
    const float uv[8] = {0, 63, 63, 63, 63, 0, 0, 0};
    const float shades[4] = {0, 10, 31, 20};
    double seconds = 0, baseSeconds = 0;
    uint64_t pixels = 0;
    for (auto _ : state) {
        const uint64_t before = g_drawPixels;
        auto t0 = BenchClock::now();
        switch (kind) {
        case 0: Poly_FillFlat(&s.view, quad, 77, 4); break;
        case 1: Poly_FillTextured(&s.view, quad, uv, 4, &s.tex, s.map.data() + 10 * 256); break;
        case 2: Poly_FillGouraud(&s.view, quad, shades, 77, 4); break;
        default: Poly_FillGouraudTextured(&s.view, quad, uv, shades, 4, &s.tex); break;
        }
        auto t1 = BenchClock::now();
        const uint64_t n = g_drawPixels - before;
        std::memset(s.frame.data(), int(n & 0x7F), size_t(n));
        auto t2 = BenchClock::now();
        PlainColumns(s.frame.data(), n);
        auto t3 = BenchClock::now();
        benchmark::DoNotOptimize(s.frame.data());
        pixels += n;
        seconds += std::chrono::duration<double>(t1 - t0).count();
        baseSeconds += std::chrono::duration<double>(t2 - t1).count();
        g_columnSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    Report(state, seconds, baseSeconds, pixels);
    static const char* const labels[] = {"flat", "textured lit", "gouraud", "gouraud textured"};
    state.SetLabel(labels[kind]);
}

void BM_ModelDraw(benchmark::State& state)
{
    Math_BuildTables();
    World_SysStartup();
    View* view = View_Create(W, H, 8, 4096);
    Scene s;
    view->pixels = s.frame.data();
    Render_SetCamera(view, 0, 0, 0, 0, 0, nullptr);
    g_polyWindow = PolyWindow{0, W - 1, 0, H - 1, view->topClip, view->bottomClip, nullptr};
    Render_SetSectorLight(20);
    // A 4-unit crate with its texture, built in memory.
    Object3D m{};
    Obj3D_Init(&m);
    float v[24];
    for (int i = 0; i < 8; ++i) {
        v[3 * i] = (i & 1) ? 2.0f : -2.0f;
        v[3 * i + 1] = (i & 2) ? -4.0f : 0.0f;
        v[3 * i + 2] = (i & 4) ? 2.0f : -2.0f;
    }
    static const int q[6][4] = {{2, 3, 1, 0}, {5, 7, 6, 4}, {4, 6, 2, 0}, {3, 7, 5, 1}, {6, 7, 3, 2}, {1, 5, 4, 0}};
    Polygon3D polys[6];
    int32_t indexes[6][4];
    float coords[6][8];
    for (int p = 0; p < 6; ++p) {
        std::memset(&polys[p], 0, sizeof polys[p]);
        polys[p].index = p;
        polys[p].shadeKind = SHADE_TEXTURE;
        polys[p].vertexCount = 4;
        polys[p].vertexIndexes = indexes[p];
        polys[p].texCoords = coords[p];
        const float uv[8] = {0, 63, 63, 63, 63, 0, 0, 0};
        std::memcpy(coords[p], uv, sizeof uv);
        for (int k = 0; k < 4; ++k)
            indexes[p][k] = q[p][k];
    }
    // The texture word of a TXTM resource is read through Render_TextureFromInfo;
    // here the faces are filled flat-lit so that no resource is needed.
    for (Polygon3D& p : polys)
        p.shadeKind = SHADE_FLAT;
    m.vertices = v;
    m.vertexCount = 8;
    m.polygons = polys;
    m.polygonCount = 6;
    Obj3D_CalcFaceNormals(&m);
    Actor actor;
    std::memset(&actor, 0, sizeof actor);
    actor.pos[1] = -2.0f;
    actor.pos[2] = 9.0f;
    double seconds = 0, baseSeconds = 0;
    uint64_t pixels = 0;
    uint16_t yaw = 0;
    for (auto _ : state) {
        actor.yaw = yaw;
        yaw = uint16_t((yaw + 97) & 16383);
        const uint64_t before = g_drawPixels;
        auto t0 = BenchClock::now();
        Obj3D_Draw(view, &actor, &m);
        auto t1 = BenchClock::now();
        const uint64_t n = g_drawPixels - before;
        std::memset(s.frame.data(), int(n & 0x7F), size_t(n));
        auto t2 = BenchClock::now();
        benchmark::DoNotOptimize(s.frame.data());
        pixels += n;
        seconds += std::chrono::duration<double>(t1 - t0).count();
        baseSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    Report(state, seconds, baseSeconds, pixels);
    state.SetLabel("crate, 6 quads, flat lit");
    Obj3D_Services()->memFree(m.faceNormals);
    View_Destroy(view);
    World_SysShutdown();
}

}   // namespace

BENCHMARK(BM_PolyFill)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime();
BENCHMARK(BM_ModelDraw)->UseManualTime();
