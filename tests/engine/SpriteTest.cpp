// World sprites and the frame's objects: the portal-pass drawer against the
// wall depth row, the depth-tested drawer against the depth strips, the
// collection and draw order, and whole frames with sprites in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "content/Wax.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "engine/Draw.h"
#include "engine/Objects.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Sprite.h"
#include "engine/Tarn.h"
#include "engine/View.h"
#include "tests/engine/OneCellCostume.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

constexpr uint8_t kBack = 255;
constexpr uint8_t kSprite = 77;

std::vector<std::string> g_errors;
int RecordError(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    g_errors.emplace_back(buf);
    return 0;
}

struct WallTexture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64 * 64, 40);
    RenderTexture info{pixels.data(), 64, 64, 6, 64 * 64, 0, 0};
    WorldTexture Word() const { return WorldTexture(reinterpret_cast<intptr_t>(&info)); }
};

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Math_BuildTables();
        Services_FillDefaults(&services);
        services.errorPrint = RecordError;
        ModuleDesc desc;
        Module_ClearDesc(&desc);
        ASSERT_EQ(Tarn_SysInitialize(&services, &desc), 0);
        heapData = Memory_Alloc(1 << 20);
        Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 1 << 20, 1024));
        World_SysStartup();
        g_errors.clear();
        build = WorldBuild_MakeStandard();
        level = WorldBuild_GetLevel(build);
        for (int i = 0; i < level->sectorCount; ++i) {
            Sector* s = &level->sectors[i];
            s->textures[SECTOR_TEX_FLOOR] = s->textures[SECTOR_TEX_CEILING] = tex.Word();
            s->light = 31;
            for (int w = 0; w < s->wallCount; ++w)
                for (int k = 0; k < 3; ++k)
                    s->walls[w].textures[k] = tex.Word();
        }
        view = View_Create(64, 48, 8, 4096);
        ASSERT_NE(view, nullptr);
        pixels.assign(64 * 48, kBack);
    }
    void TearDown() override
    {
        for (int i = 0; i < level->sectorCount; ++i)
            level->sectors[i].actors = nullptr;
        for (WaxInstance* i : instances)
            Wax_FreeInstance(i);
        for (MHANDLE c : costumes)
            Wax_FreeCostume(c);
        Render_SetObjectKind(REP_3DO, nullptr);
        View_Destroy(view);
        WorldBuild_Free(build);
        World_SysShutdown();
        Tarn_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_Free(heapData);
    }
    // A costume of one w x h cell; colour(x, y) gives its pixels (rows top first).
    WaxInstance* Costume(int w, int h, uint8_t (*colour)(int, int), uint32_t layerFlags = 0, bool rle = true)
    {
        const std::vector<uint8_t> f = OneCellCostume(w, h, colour, layerFlags, rle);
        MHANDLE c = Wax_LoadCostumeFromMemory(f.data(), uint32_t(f.size()));
        EXPECT_NE(c, nullptr);
        costumes.push_back(c);
        WaxInstance* inst = Wax_CreateInstance(intptr_t(c));
        instances.push_back(inst);
        return inst;
    }
    Actor* Place(Actor* a, WaxInstance* inst, int sector, float x, float y, float z)
    {
        *a = Actor{};
        a->flags = ACTOR_VISIBLE;
        a->repType = REP_WAX;
        a->pRepInstance = inst;
        a->repScale[0] = a->repScale[1] = 1.0f;
        a->height = 3.0f;
        a->pos[0] = x;
        a->pos[1] = y;
        a->pos[2] = z;
        Sector* s = &level->sectors[sector];
        a->pSector = s;
        a->sectorNext = s->actors;
        s->actors = a;
        return a;
    }
    // Sets the camera (a frame of the level) and the actor's view position.
    void Camera(float x, float y, float z, uint16_t yaw, int sector = WORLDBUILD_ROOM_A)
    {
        std::vector<uint8_t> scratch(64 * 48);
        View_RenderAt(view, scratch.data(), x, y, z, yaw, 0, &level->sectors[sector]);
        view->pixels = pixels.data();
    }
    static void ToView(const View* v, Actor* a)
    {
        a->viewPos[0] = v->rotC * a->pos[0] + v->rotS * a->pos[2] + v->transX;
        a->viewPos[1] = a->pos[1] - v->camY;
        a->viewPos[2] = v->rotC * a->pos[2] - v->rotS * a->pos[0] + v->transZ;
    }
    // The portal-pass window: the whole view, every column's wall at depth(x).
    void Window(int16_t (*depth)(int))
    {
        top.assign(64, 0);
        bottom.assign(64, 47);
        wallDepth.resize(64);
        for (int x = 0; x < 64; ++x)
            wallDepth[size_t(x)] = depth(x);
        g_objectClip = RenderObjectClip{0, 63, 0, 47, top.data(), bottom.data(), wallDepth.data()};
        g_frame.rs.winLeft = 0;
        g_frame.rs.winRight = 63;
    }
    int Count(uint8_t colour, int x0 = 0, int x1 = 63, int y0 = 0, int y1 = 47) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += pixels[size_t(y) * 64 + x] == colour;
        return n;
    }
    CostumeFrame FrameOf(const WaxInstance* inst)
    {
        CostumeFrame f{};
        EXPECT_EQ(Wax_CalcFrame(inst, 0, &f), 0);
        return f;
    }

    ModuleServices services{};
    void* heapData = nullptr;
    WorldBuild* build = nullptr;
    Level* level = nullptr;
    View* view = nullptr;
    WallTexture tex;
    std::vector<uint8_t> pixels;
    std::vector<int16_t> top, bottom, wallDepth;
    std::vector<MHANDLE> costumes;
    std::vector<WaxInstance*> instances;
};

uint8_t Solid(int, int) { return kSprite; }
uint8_t ByColumn(int x, int) { return uint8_t(100 + x); }

TEST_F(SpriteTest, HalfBehindAWallIsCutByTheDepthRow)
{
    Camera(2, 5, 5, 4096);   // looking along +x
    Actor a;
    Place(&a, Costume(16, 16, Solid), WORLDBUILD_ROOM_A, 6, 3, 5);   // 4 units ahead, centred
    ToView(view, &a);
    ASSERT_NEAR(a.viewPos[2], 4.0f, 0.01f);
    // Walls at 2 units in the left half, far in the right half.
    Window([](int x) { return int16_t(x < 32 ? 2 * 16 : 32767); });
    const CostumeFrame f = FrameOf(static_cast<WaxInstance*>(a.pRepInstance));
    EXPECT_EQ(Sprite_DrawClipped(view, &f, nullptr, &a), 1);
    EXPECT_EQ(Count(kSprite, 0, 31), 0);
    EXPECT_GT(Count(kSprite, 32, 63), 50);
    // Every column of the right half that the sprite covers is drawn from its
    // top to its bottom row: the same count in each.
    int first = -1;
    for (int x = 32; x < 64; ++x) {
        const int n = Count(kSprite, x, x);
        if (n && first < 0)
            first = n;
        if (n) {
            EXPECT_EQ(n, first) << x;
        }
    }
    // Wholly behind the walls: nothing, and the drawer says so.
    pixels.assign(64 * 48, kBack);
    Window([](int) { return int16_t(3 * 16); });
    EXPECT_EQ(Sprite_DrawClipped(view, &f, nullptr, &a), 0);
    EXPECT_EQ(Count(kSprite), 0);
}

TEST_F(SpriteTest, ClipRowsLimitTheColumns)
{
    Camera(2, 5, 5, 4096);
    Actor a;
    Place(&a, Costume(16, 16, Solid), WORLDBUILD_ROOM_A, 4, 3, 5);
    ToView(view, &a);
    Window([](int) { return int16_t(32767); });
    for (int x = 0; x < 64; ++x) {
        top[size_t(x)] = int16_t(20);
        bottom[size_t(x)] = int16_t(x < 40 ? 30 : 10);   // closed from column 40
    }
    const CostumeFrame f = FrameOf(static_cast<WaxInstance*>(a.pRepInstance));
    ASSERT_EQ(Sprite_DrawClipped(view, &f, nullptr, &a), 1);
    EXPECT_EQ(Count(kSprite, 0, 63, 0, 19), 0);
    EXPECT_EQ(Count(kSprite, 0, 63, 31, 47), 0);
    EXPECT_EQ(Count(kSprite, 40, 63), 0);
    EXPECT_GT(Count(kSprite, 0, 39, 20, 30), 0);
}

TEST_F(SpriteTest, DepthLimitAndEmptyFrames)
{
    Camera(2, 5, 5, 4096);
    Window([](int) { return int16_t(32767); });
    Actor a;
    WaxInstance* inst = Costume(8, 8, Solid);
    const CostumeFrame f = FrameOf(inst);
    struct Case {
        float ahead;
        int drawn;
    };
    for (const Case& c : {Case{0.5f, 0}, Case{0.99f, 0}, Case{1.0f, 1}, Case{2.0f, 1}}) {
        Place(&a, inst, WORLDBUILD_ROOM_A, 2 + c.ahead, 4, 5);
        ToView(view, &a);
        EXPECT_EQ(Sprite_DrawClipped(view, &f, nullptr, &a), c.drawn) << c.ahead;
    }
    CostumeFrame empty = f;
    empty.layerCount = 0;
    EXPECT_EQ(Sprite_DrawClipped(view, &empty, nullptr, &a), 0);
    EXPECT_EQ(Sprite_DrawClipped(view, nullptr, nullptr, &a), 0);
    EXPECT_EQ(Sprite_DrawZBuffered(view, &empty, nullptr, &a), 0);
}

TEST_F(SpriteTest, MirroredLayerShowsTheLastColumnLeft)
{
    Camera(2, 5, 5, 4096);
    Window([](int) { return int16_t(32767); });
    for (bool mirrored : {false, true})
        for (bool rle : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "mirrored " << mirrored << " rle " << rle);
            pixels.assign(64 * 48, kBack);
            Actor a;
            WaxInstance* inst = Costume(8, 8, ByColumn, mirrored ? uint32_t(LAYER_MIRROR) : 0u, rle);
            Place(&a, inst, WORLDBUILD_ROOM_A, 4, 4, 5);
            ToView(view, &a);
            const CostumeFrame f = FrameOf(inst);
            ASSERT_EQ(Sprite_DrawClipped(view, &f, nullptr, &a), 1);
            int left = 64, right = -1, row = -1;
            for (int y = 0; y < 48 && row < 0; ++y)
                for (int x = 0; x < 64; ++x)
                    if (pixels[size_t(y) * 64 + x] != kBack) {
                        row = y;
                        break;
                    }
            ASSERT_GE(row, 0);
            for (int x = 0; x < 64; ++x)
                if (pixels[size_t(row) * 64 + x] != kBack) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            EXPECT_EQ(pixels[size_t(row) * 64 + left], mirrored ? 107 : 100);
            EXPECT_EQ(pixels[size_t(row) * 64 + right], mirrored ? 100 : 107);
            level->sectors[WORLDBUILD_ROOM_A].actors = nullptr;
        }
}

TEST_F(SpriteTest, DepthTestedPassDrawsOnlyIntoStripsBehind)
{
    Camera(2, 5, 5, 4096);
    Actor a;
    Place(&a, Costume(16, 16, Solid), WORLDBUILD_ROOM_A, 5, 3, 5);   // 3 units ahead
    ToView(view, &a);
    Sector* room = &level->sectors[WORLDBUILD_ROOM_A];
    for (int x = 0; x < 64; ++x) {
        ZStrip* s = view->strips + size_t(x) * VIEW_STRIPS_PER_COLUMN;
        s[0] = ZStrip{int16_t(8 * 16), 0, 30, room};     // a wall 8 units away in the upper rows
        s[1] = ZStrip{int16_t(1 * 16), 31, 47, room};    // one 1 unit away below
        view->stripCounts[x] = 2;
        view->farthestStrip[x] = 8 * 16;
    }
    const CostumeFrame f = FrameOf(static_cast<WaxInstance*>(a.pRepInstance));
    ASSERT_EQ(Sprite_DrawZBuffered(view, &f, nullptr, &a), 1);
    EXPECT_GT(Count(kSprite, 0, 63, 0, 30), 0);
    EXPECT_EQ(Count(kSprite, 0, 63, 31, 47), 0);
    // Behind every strip: nothing, and the pass would mark it hidden.
    pixels.assign(64 * 48, kBack);
    for (int x = 0; x < 64; ++x)
        view->farthestStrip[x] = 2 * 16;
    EXPECT_EQ(Sprite_DrawZBuffered(view, &f, nullptr, &a), 0);
    EXPECT_EQ(Count(kSprite), 0);
}

// The drawer a sprite gets: raw colours without a colour map or SHADE; a
// cloak only where the view has an effect table (tint rows over the pixel
// behind: identity maps leave the background); effect cells likewise.
TEST_F(SpriteTest, CloakAndEffectNeedTheViewsEffectTable)
{
    Camera(2, 5, 5, 4096);
    Window([](int) { return int16_t(32767); });
    Actor a;
    WaxInstance* inst = Costume(8, 8, Solid);
    Place(&a, inst, WORLDBUILD_ROOM_A, 4, 4, 5);
    ToView(view, &a);
    const CostumeFrame f = FrameOf(inst);
    struct Case {
        bool effectTable, cloaked;
        bool drawn;   // the sprite's own colour shows
    };
    for (const Case& c : {Case{false, false, true}, Case{false, true, true}, Case{true, false, true},
                          Case{true, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "effect table " << c.effectTable << " cloaked " << c.cloaked);
        if (c.effectTable && !view->effectTable) {
            ASSERT_EQ(View_AllocShadeTable(view), 0);
        }
        uint8_t* saved = view->effectTable;
        if (!c.effectTable)
            view->effectTable = nullptr;
        a.logicClass = c.cloaked ? uint32_t(LC_CLOAKED) : 0u;
        pixels.assign(64 * 48, kBack);
        EXPECT_EQ(Sprite_DrawClipped(view, &f, nullptr, &a), 1);
        view->effectTable = saved;
        EXPECT_EQ(Count(kSprite) > 0, c.drawn);
        // Without a colour map and without SHADE the colours are the cell's own.
        EXPECT_EQ(Count(kSprite) + Count(kBack), 64 * 48);
    }
}

// A sprite is cut at its sector's floor line only where the sector is under
// water (or has a linked sector); elsewhere it is drawn whole.
TEST_F(SpriteTest, WaterClampsAtTheFloorLine)
{
    Camera(2, 1, 5, 4096);   // the eye 1 unit over the floor
    Window([](int) { return int16_t(32767); });
    Actor a;
    WaxInstance* inst = Costume(8, 32, Solid);
    Place(&a, inst, WORLDBUILD_ROOM_A, 6, -2, 5);   // feet 2 units below the floor
    ToView(view, &a);
    const CostumeFrame f = FrameOf(inst);
    const float k = view->focal / a.viewPos[2];
    const int floorRow = int(view->horizonRowF - k * (0.0f - 1.0f) + 0.5f);
    Sector* room = &level->sectors[WORLDBUILD_ROOM_A];
    for (bool wet : {false, true}) {
        SCOPED_TRACE(wet ? "under water" : "dry");
        if (wet)
            room->flags1 |= uint32_t(RSEC_UNDER_WATER);
        else
            room->flags1 &= ~uint32_t(RSEC_UNDER_WATER);
        pixels.assign(64 * 48, kBack);
        ASSERT_EQ(Sprite_DrawClipped(view, &f, nullptr, &a), 1);
        EXPECT_GT(Count(kSprite, 0, 63, 0, floorRow - 1), 0);
        const int below = Count(kSprite, 0, 63, floorRow + 1, 47);
        if (wet) {
            EXPECT_EQ(below, 0);
        } else {
            EXPECT_GT(below, 0);
        }
    }
    room->flags1 &= ~uint32_t(RSEC_UNDER_WATER);
}

// ---- Whole frames -------------------------------------------------------------------

TEST_F(SpriteTest, FrameCollectsDrawsAndHidesSprites)
{
    Actor ahead, behind;
    Place(&ahead, Costume(16, 16, Solid), WORLDBUILD_ROOM_B, 15, 0, 5);
    Place(&behind, Costume(16, 16, Solid), WORLDBUILD_ROOM_A, 0.5f, 0, 5);   // behind the camera
    std::vector<uint8_t> without(64 * 48, kBack), with(64 * 48, kBack);
    level->sectors[WORLDBUILD_ROOM_B].actors = nullptr;
    level->sectors[WORLDBUILD_ROOM_A].actors = nullptr;
    View_RenderAt(view, without.data(), 2, 5, 5, 4096, 0, &level->sectors[WORLDBUILD_ROOM_A]);
    level->sectors[WORLDBUILD_ROOM_B].actors = &ahead;
    level->sectors[WORLDBUILD_ROOM_A].actors = &behind;
    View_RenderAt(view, with.data(), 2, 5, 5, 4096, 0, &level->sectors[WORLDBUILD_ROOM_A]);
    const RenderObject* list = nullptr;
    ASSERT_EQ(Render_GetObjects(&list), 1);
    EXPECT_EQ(list[0].actor, &ahead);
    EXPECT_EQ(list[0].hidden, 0);
    EXPECT_NEAR(ahead.viewPos[2], 13.0f, 0.01f);
    int changed = 0, sprite = 0;
    for (size_t i = 0; i < with.size(); ++i) {
        changed += with[i] != without[i];
        sprite += with[i] == kSprite;
    }
    EXPECT_GT(sprite, 0);
    EXPECT_EQ(changed, sprite);   // nothing but the sprite's own pixels changed
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(SpriteTest, SpriteBelowTheStepIsCutByItsWall)
{
    // Seen from room A across room B, a sprite standing in the step room C
    // with its feet below C's floor: the step's wall hides its lower part.
    Actor a;
    Place(&a, Costume(16, 32, Solid), WORLDBUILD_STEP, 22, -1, 5);
    std::vector<uint8_t> frame(64 * 48, kBack);
    View_RenderAt(view, frame.data(), 2, 1.5f, 5, 4096, 0, &level->sectors[WORLDBUILD_ROOM_A]);
    pixels = frame;
    // The step's wall top (height 1) in screen rows, at the sprite's depth.
    const float k = view->focal / a.viewPos[2];
    const int stepRow = int(view->horizonRowF - k * (1.0f - 1.5f));
    const int spriteBottom = int(view->horizonRowF - k * (-1.0f - 1.5f));
    ASSERT_LT(stepRow, spriteBottom - 2);
    EXPECT_GT(Count(kSprite, 0, 63, 0, stepRow - 1), 0);
    EXPECT_EQ(Count(kSprite, 0, 63, stepRow + 1, 47), 0);
}

// A model kind: bounds and draw calls recorded, drawn in the portal pass in
// painter's order with the sector's sprites.
std::vector<Actor*> g_drawnModels;
int ModelBounds(const Actor*, float* r)
{
    *r = 1.0f;
    return 1;
}
void ModelDraw(View*, Actor* a)
{
    g_drawnModels.push_back(a);
}

TEST_F(SpriteTest, ModelsAreDrawnFarthestFirstInThePortalPass)
{
    const RenderObjectKind kind{ModelBounds, ModelDraw};
    ASSERT_EQ(Render_SetObjectKind(REP_3DO, &kind), 0);
    EXPECT_EQ(Render_SetObjectKind(REP_WAX, &kind), 1);
    Actor near{}, mid{}, farther{}, sprite{};
    int dummy = 0;
    for (Actor* a : {&near, &mid, &farther}) {
        a->flags = ACTOR_VISIBLE;
        a->repType = REP_3DO;
        a->pRepInstance = &dummy;
        a->pSector = &level->sectors[WORLDBUILD_ROOM_B];
    }
    near.pos[0] = 12;
    mid.pos[0] = 15;
    farther.pos[0] = 18;
    for (Actor* a : {&near, &mid, &farther}) {
        a->pos[1] = 1;
        a->pos[2] = 5;
    }
    // Linked nearest first: the draw order must come from the sort.
    Sector* b = &level->sectors[WORLDBUILD_ROOM_B];
    b->actors = &near;
    near.sectorNext = &farther;
    farther.sectorNext = &mid;
    Place(&sprite, Costume(8, 8, Solid), WORLDBUILD_ROOM_B, 16.5f, 0, 5);
    g_drawnModels.clear();
    std::vector<uint8_t> frame(64 * 48, kBack);
    View_RenderAt(view, frame.data(), 2, 5, 5, 4096, 0, &level->sectors[WORLDBUILD_ROOM_A]);
    ASSERT_EQ(g_drawnModels.size(), 3u);
    EXPECT_EQ(g_drawnModels[0], &farther);
    EXPECT_EQ(g_drawnModels[1], &mid);
    EXPECT_EQ(g_drawnModels[2], &near);
    EXPECT_TRUE(b->flags2 & RSEC2_OBJECT_IN_VIEW);
    Actor* const* drawn = nullptr;
    ASSERT_EQ(Render_GetDrawnSprites(&drawn), 1);
    EXPECT_EQ(drawn[0], &sprite);
    // Behind the camera a model is not collected.
    near.pos[0] = 0.2f;
    g_drawnModels.clear();
    View_RenderAt(view, frame.data(), 2, 5, 5, 4096, 0, &level->sectors[WORLDBUILD_ROOM_A]);
    EXPECT_EQ(g_drawnModels.size(), 2u);
}

TEST_F(SpriteTest, DrawOrderComparesDepthAndDistance)
{
    Actor a{}, b{}, m{}, n{};
    int dummy;
    WaxInstance* inst = Costume(2, 2, Solid);
    a.repType = b.repType = REP_WAX;
    a.pRepInstance = b.pRepInstance = inst;
    m.repType = n.repType = REP_3DO;
    m.pRepInstance = n.pRepInstance = &dummy;
    a.viewPos[2] = 10.0f;
    b.viewPos[2] = 10.9f;
    EXPECT_EQ(Render_CompareObjects(&a, &b), 0);   // within one unit: equal
    b.viewPos[2] = 12.0f;
    EXPECT_GT(Render_CompareObjects(&a, &b), 0);   // b is farther: drawn first
    EXPECT_LT(Render_CompareObjects(&b, &a), 0);
    // Two models: true distance, so a model off to the side counts as farther.
    m.viewPos[0] = 20.0f;
    m.viewPos[2] = 5.0f;
    n.viewPos[2] = 10.0f;
    EXPECT_LT(Render_CompareObjects(&m, &n), 0);
    EXPECT_LT(Render_CompareObjects(&a, &m), 0);   // a sprite and a model: depth (a is deeper)
}

}  // namespace
