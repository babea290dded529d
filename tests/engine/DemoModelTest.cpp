// The demo level with its crates: the object file places them, their model
// is written from its description in data/models, and the frame's object
// list draws them among the walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Obj3D.h"
#include "engine/Obj3DO.h"
#include "engine/Objects.h"
#include "tests/engine/DemoObjectsFixture.h"
#include "tools/ModelWriter.h"

namespace {

using namespace demo_objects;

class DemoModelFrames : public DemoObjectsTest {
protected:
    void SetUp() override
    {
        DemoObjectsTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        // The crate's model as mk3do writes it, read by the model module.
        ASSERT_EQ(Obj3DO_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Obj3DO_SysStartup(), 0);
        ModelSource src;
        ASSERT_TRUE(ModelWriter_Parse(
            content_test::readFile(std::string(MR_SOURCE_DIR) + "/data/models/crate.mdl"), &src, &error))
            << error;
        put("crate.3do", ModelWriter_Text(src));
        for (const Placed& p : placed())
            if (p.name == "crate") {
                crates.emplace_back();
                Actor& a = crates.back();
                a.flags = ACTOR_VISIBLE | ACTOR_SHADE;
                a.pos[0] = p.x;
                a.pos[1] = p.y;
                a.pos[2] = p.z;
                a.yaw = uint16_t(p.yaw) & 0x3FFF;
                a.pSector = p.sector;
            }
        ASSERT_EQ(crates.size(), 2u);
        for (Actor& a : crates)
            ASSERT_EQ(Obj3DO_AttachModel(&a, "crate.3do"), 0) << content_test::printed();
    }
    void TearDown() override
    {
        for (Actor& a : crates)
            Obj3DO_DetachModel(&a);
        Res_FlushByName(ResType("3DOF"), "crate.3do", 1);
        Obj3DO_SysShutdown();
        Obj3DO_SysTerminate();
        DemoObjectsTest::TearDown();
    }
    // Renders with the crates in their sector's list, or without them.
    std::vector<uint8_t> Render(View* v, float x, float y, float z, uint16_t yaw, uint16_t pitch, Sector* s,
                                bool withCrates)
    {
        Sector* gallery = crates[0].pSector;
        gallery->actors = nullptr;
        if (withCrates) {
            crates[0].sectorNext = &crates[1];
            crates[1].sectorPrev = &crates[0];
            gallery->actors = &crates[0];
        }
        std::vector<uint8_t> frame(size_t(v->width) * v->height, 0);
        View_RenderAt(v, frame.data(), x, y, z, yaw, pitch, s);
        gallery->actors = nullptr;
        return frame;
    }

    std::vector<Actor> crates;
};

// From the gallery's west end looking east at the two crates: both are
// collected and drawn, over the floor and in front of the far wall.
TEST_F(DemoModelFrames, CratesInTheGallery)
{
    View* v = MakeView(320, 200);
    Sector* s = crates[0].pSector;
    const float cx = 52.0f, cz = 12.0f, cy = s->floorHeight + 5.8f;
    const uint16_t look = uint16_t(Math_ArcTan2(crates[0].pos[0] - cx, crates[0].pos[2] - cz));
    const std::vector<uint8_t> empty = Render(v, cx, cy, cz, look, 0, s, false);
    const std::vector<uint8_t> frame = Render(v, cx, cy, cz, look, 0, s, true);
    MaybeWrite("crates_gallery", frame, 320, 200);
    int changed = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        changed += frame[i] != empty[i];
    EXPECT_GT(changed, 2000);
    const RenderObject* list = nullptr;
    EXPECT_EQ(Render_GetObjects(&list), 2);
    // Turned away from them, nothing of them shows.
    const uint16_t away = uint16_t((look + 8192) & 0x3FFF);
    EXPECT_EQ(Render(v, cx, cy, cz, away, 0, s, true), Render(v, cx, cy, cz, away, 0, s, false));
}

// Frames in the gallery with both crates, recorded: a change of their
// pixels must be deliberate (recorded with the gallery's full-bright plate
// and the yard beyond it).
TEST_F(DemoModelFrames, RecordedHashesWithTheCrates)
{
    struct Case {
        int w, hgt;
        float x, z;
        uint16_t yaw, pitch;
        uint64_t hash;
    };
    const Case cases[] = {
        {320, 200, 52, 12, 4096, 0, 0xd3b89183308dbd79ull},
        {640, 480, 52, 24, 5000, 0, 0x29ae46ab4181982cull},
        {400, 300, 78, 28, 10000, 200, 0x892846842eee08b5ull},
    };
    for (const Case& c : cases) {
        View* v = MakeView(c.w, c.hgt);
        Sector* s = crates[0].pSector;
        const std::vector<uint8_t> frame = Render(v, c.x, s->floorHeight + 5.8f, c.z, c.yaw, c.pitch, s, true);
        MaybeWrite("crates_" + std::to_string(c.w) + "_" + std::to_string(c.yaw), frame, c.w, c.hgt);
        const uint64_t hash = Fnv1a(frame);
        EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash << "ull" << std::dec << " at " << c.w << "x" << c.hgt;
    }
}

}  // namespace
