// The pixel test of a trace's hit on a sprite: the cell column and row the
// hit falls on, raw and run-length coded cells, mirrored cells, hits beside
// the cell, and a trace that passes a see-through part of the sprite.
#include <gtest/gtest.h>

#include <vector>

#include "content/Wax.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "engine/Sprite.h"
#include "tests/engine/OneCellCostume.h"
#include "world/Actor.h"
#include "world/Collide.h"

namespace {

constexpr int kW = 16, kH = 24;   // 2 x 3 world units at 8 pixels a unit

// The left half of the cell is solid except for its top 6 rows.
uint8_t Pixel(int x, int y) { return x < kW / 2 && y >= 6 ? 77 : 0; }

class SpritePixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Math_BuildTables();
        heapData = Memory_Alloc(1 << 20);
        Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 1 << 20, 1024));
    }
    void TearDown() override
    {
        for (WaxInstance* i : instances)
            Wax_FreeInstance(i);
        for (MHANDLE c : costumes)
            Wax_FreeCostume(c);
        Collide_SetPixelTest(nullptr);
        Memory_SetGlobalHeap(nullptr);
        Memory_Free(heapData);
    }
    // An actor of radius 1 and height 3 showing the cell, its anchor centred.
    Actor* Sprite(bool rle, uint32_t layerFlags)
    {
        const std::vector<uint8_t> f = OneCellCostume(kW, kH, Pixel, layerFlags, rle);
        MHANDLE c = Wax_LoadCostumeFromMemory(f.data(), uint32_t(f.size()));
        EXPECT_NE(c, nullptr);
        costumes.push_back(c);
        WaxInstance* inst = Wax_CreateInstance(intptr_t(c));
        instances.push_back(inst);
        actors.push_back(Actor{});
        Actor* a = &actors.back();
        a->repType = REP_WAX;
        a->pRepInstance = inst;
        a->radius = 1.0f;
        a->height = 3.0f;
        a->logicClass = LC_PIXEL_TEST;
        return a;
    }
    void* heapData = nullptr;
    std::vector<MHANDLE> costumes;
    std::vector<WaxInstance*> instances;
    std::vector<Actor> actors = std::vector<Actor>();
};

TEST_F(SpritePixelTest, AHitIsSolidOnlyOnAnOpaquePixelOfTheFrame)
{
    actors.reserve(16);
    struct Case {
        float offset, height;
        bool mirrored;
        int expected;
    };
    const Case cases[] = {
        {-0.5f, 1.0f, false, 1},   // the solid left half
        {0.5f, 1.0f, false, 0},    // the clear right half
        {-0.5f, 2.9f, false, 0},   // the clear top rows
        {-0.9f, 0.1f, false, 1},   // the bottom left corner
        {-1.6f, 1.0f, false, 0},   // beside the cell
        {0.5f, 3.5f, false, 0},    // above it
        {-0.5f, 1.0f, true, 0},    // a mirrored cell shows its solid half on the right
        {0.5f, 1.0f, true, 1},
    };
    for (bool rle : {false, true})
        for (const Case& c : cases) {
            Actor* a = Sprite(rle, c.mirrored ? uint32_t(LAYER_MIRROR) : 0u);
            EXPECT_EQ(Sprite_PixelTest(a, 0, c.offset, c.height), c.expected)
                << (rle ? "rle " : "raw ") << c.offset << ", " << c.height << (c.mirrored ? " mirrored" : "");
        }
    Actor model{};
    model.repType = REP_3DO;
    EXPECT_EQ(Sprite_PixelTest(&model, 0, 0.5f, 1.0f), 1) << "not a sprite: solid";
}

TEST_F(SpritePixelTest, ATraceThroughASeeThroughPartOfThePixelTestedSpriteGoesOn)
{
    actors.reserve(4);
    Actor* a = Sprite(true, 0);
    a->pos[0] = 10.0f;
    a->pos[2] = 10.0f;
    Collide_SetPixelTest(Sprite_PixelTest);
    struct Case {
        float x;          // where the trace passes the actor
        uint32_t tested;  // the actor's logic class
        bool hit;
    };
    for (const Case& c : {Case{9.5f, LC_PIXEL_TEST, true}, Case{10.5f, LC_PIXEL_TEST, false}, Case{10.5f, 0, true}}) {
        a->logicClass = c.tested;
        CollideSegment s{};
        s.x0 = s.x1 = c.x;
        s.y0 = s.y1 = 1.0f;
        s.z0 = 0.0f;
        s.z1 = 20.0f;
        Collide_MakeSegment(&s);
        CollideResult result;
        Collide_ResetResult(&result);
        Collide_SegmentHitsActor(&s, a, &result);
        EXPECT_EQ(result.hitType == COLLIDE_HIT_ACTOR, c.hit) << c.x << " class " << c.tested;
    }
}

}  // namespace
