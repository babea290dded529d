// The demo level with its rider: the object file places him, his costume is
// built from its description in data/costumes, and the renderer draws him
// among the walls. Frames at the poses of the level's own frame test are
// recorded; a change of pixels must be deliberate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "content/Wax.h"
#include "engine/Objects.h"
#include "tests/engine/DemoObjectsFixture.h"
#include "tools/WaxWriter.h"

namespace {

using namespace demo_objects;

class DemoSpriteFrames : public DemoObjectsTest {
protected:
    void SetUp() override
    {
        DemoObjectsTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;

        ASSERT_EQ(Wax_SysInitialize(&phs, nullptr), 0);
        // The rider's costume from its description, as mkwax builds it.
        WaxDesc desc;
        const std::string text = content_test::readFile(std::string(MR_SOURCE_DIR) + "/data/costumes/rider.wxd");
        ASSERT_TRUE(WaxWriter_Compile(text, &desc, &error)) << error;
        const std::vector<uint8_t> file = WaxWriter_Build(desc);
        costume = Wax_LoadCostumeFromMemory(file.data(), uint32_t(file.size()));
        ASSERT_NE(costume, nullptr) << content_test::printed();
        inst = Wax_CreateInstance(intptr_t(costume));
        const Placed* p = nullptr;
        for (const Placed& o : placed())
            if (o.name == "rider")
                p = &o;
        ASSERT_NE(p, nullptr);
        rider.flags = ACTOR_VISIBLE | ACTOR_SHADE;
        rider.repType = REP_WAX;
        rider.pRepInstance = inst;
        rider.repScale[0] = rider.repScale[1] = 1.0f;
        float half = 0;
        Wax_GetExtent(inst, &half, &rider.height);
        rider.pos[0] = p->x;
        rider.pos[1] = p->sector->floorHeight;
        rider.pos[2] = p->z;
        rider.yaw = uint16_t(p->yaw) & 0x3FFF;
        rider.pSector = p->sector;
    }
    void TearDown() override
    {
        if (rider.pSector)
            rider.pSector->actors = nullptr;
        if (inst)
            Wax_FreeInstance(inst);
        if (costume)
            Wax_FreeCostume(costume);
        Wax_SysTerminate();
        DemoObjectsTest::TearDown();
    }
    void Centre(const Sector* s, float* x, float* y, float* z) const
    {
        float sx = 0, sz = 0;
        for (int32_t i = 0; i < s->vertexCount; ++i) {
            sx += s->vertices[2 * i];
            sz += s->vertices[2 * i + 1];
        }
        *x = sx / float(s->vertexCount);
        *z = sz / float(s->vertexCount);
        *y = s->floorHeight + 5.8f;
    }
    std::vector<uint8_t> Render(View* v, float x, float y, float z, uint16_t yaw, uint16_t pitch, Sector* s,
                                bool withRider)
    {
        rider.pSector->actors = withRider ? &rider : nullptr;
        std::vector<uint8_t> frame(size_t(v->width) * v->height, 0);
        View_RenderAt(v, frame.data(), x, y, z, yaw, pitch, s);
        rider.pSector->actors = nullptr;
        return frame;
    }

    MHANDLE costume = nullptr;
    WaxInstance* inst = nullptr;
    Actor rider{};
};

// The rider from the player's start, seen from eight sides as he turns: each
// side shows its own view of him, and nothing but his pixels change.
TEST_F(DemoSpriteFrames, RiderSeenFromEightSides)
{
    View* v = MakeView(320, 200);
    const Placed* start = nullptr;
    for (const Placed& o : placed())
        if (o.name == "rider")
            start = &o;
    ASSERT_NE(start, nullptr);
    // The camera 12 units from him, looking at him.
    Sector* s = rider.pSector;
    const float cx = rider.pos[0] - 8.0f, cz = rider.pos[2] - 9.0f, cy = s->floorHeight + 5.8f;
    const uint16_t look = uint16_t(Math_ArcTan2(rider.pos[0] - cx, rider.pos[2] - cz));
    const std::vector<uint8_t> empty = Render(v, cx, cy, cz, look, 0, s, false);
    std::vector<uint64_t> hashes;
    for (int side = 0; side < 8; ++side) {
        rider.yaw = uint16_t((look + 8192 + side * 2048) & 0x3FFF);   // side 0: facing the camera
        const std::vector<uint8_t> frame = Render(v, cx, cy, cz, look, 0, s, true);
        MaybeWrite("rider_side" + std::to_string(side), frame, 320, 200);
        int changed = 0, minX = 320, maxX = -1;
        for (int i = 0; i < 320 * 200; ++i)
            if (frame[size_t(i)] != empty[size_t(i)]) {
                ++changed;
                minX = std::min(minX, i % 320);
                maxX = std::max(maxX, i % 320);
            }
        EXPECT_GT(changed, 300) << side;
        // Around the middle of the window, where he stands.
        EXPECT_LT(minX, 160) << side;
        EXPECT_GT(maxX, 160) << side;
        hashes.push_back(Fnv1a(frame));
    }
    // Eight different pictures (sides 1 and 7 are each other's mirror, so
    // they differ too).
    std::vector<uint64_t> sorted = hashes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()) - sorted.begin(), 8);
    const RenderObject* list = nullptr;
    EXPECT_EQ(Render_GetObjects(&list), 1);
}

TEST_F(DemoSpriteFrames, RecordedHashesWithTheRider)
{
    struct Case {
        int w, hgt;
        int sector;
        uint16_t yaw, pitch;
        uint64_t hash;
    };
    // The poses of the level's own recorded frames (engine/DemoLevelTest);
    // where the rider is out of sight the hash is the level's own.
    const Case cases[] = {
        {320, 200, 0, 0, 0, 0x2f54cbe5f0274100ull},
        {320, 200, 0, 4096, 0, 0x5cea748801ba04bdull},   // he is behind the camera: as without him
        {320, 200, 1, 8192, 0, 0xdadfa92460cd4e7ull},
        {640, 480, 0, 4096, 0, 0x1747425319fbf601ull},
        {640, 480, 2, 12288, 200, 0x303c99d8aa13038ull},
        {400, 300, 0, 2048, 0, 0x6a667585a273cf20ull},
        {400, 300, 3, 0, 16200, 0x42c5695a425b7c12ull},   // the yard, as without him
    };
    int sawHim = 0;
    for (const Case& c : cases) {
        View* v = MakeView(c.w, c.hgt);
        const int si = c.sector < level->sectorCount ? c.sector : 0;
        Sector* s = &level->sectors[si];
        float x, y, z;
        Centre(s, &x, &y, &z);
        const std::vector<uint8_t> without = Render(v, x, y, z, c.yaw, c.pitch, s, false);
        const std::vector<uint8_t> frame = Render(v, x, y, z, c.yaw, c.pitch, s, true);
        sawHim += frame != without;
        MaybeWrite("demo_" + std::to_string(c.w) + "_" + std::to_string(c.sector) + "_" + std::to_string(c.yaw),
                   frame, c.w, c.hgt);
        const uint64_t hash = Fnv1a(frame);
        EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash << "ull" << std::dec << " at " << c.w << "x" << c.hgt
                                << " sector " << c.sector << " yaw " << c.yaw;
    }
    EXPECT_EQ(sawHim, 4);
}

}  // namespace
