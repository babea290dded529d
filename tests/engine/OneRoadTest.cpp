// The road from a player's step to the picture: a trigger sector fires on
// entry, its event reaches an elevator, the elevator moves a floor on the
// next frame's task run, and the frame after draws the moved floor.
#include <vector>

#include "core/Math.h"
#include "core/Module.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Tarn.h"
#include "engine/View.h"
#include "tests/engine/EngineFixture.h"
#include "tests/world/MechFiles.h"
#include "world/DbmDispatch.h"

using namespace mechtest;
using worldtest::gameTime;

namespace {

class OneRoadTest : public MechFilesFixture {
protected:
    void SetUp() override
    {
        MechFilesFixture::SetUp();
        Math_BuildTables();
        ModuleDesc desc;
        Module_ClearDesc(&desc);
        ASSERT_EQ(Tarn_SysInitialize(&services, &desc), 0);
        World_SysStartup();
        colourMap.resize(32 * 256);
        for (int r = 0; r < 32; ++r)
            for (int i = 0; i < 256; ++i)
                colourMap[size_t(r) * 256 + size_t(i)] = uint8_t((i * (40 - r)) / 40);
        Render_BuildFalloffTable(falloff);
        view = View_Create(160, 100, 8, 4096);
        ASSERT_NE(view, nullptr);
        Render_SetColorMaps(view, colourMap.data(), falloff);
        for (int i = 0; i < level->sectorCount; ++i) {
            Sector* s = S(i);
            s->textures[SECTOR_TEX_FLOOR] = floorTex.Word();
            s->textures[SECTOR_TEX_CEILING] = ceilTex.Word();
            for (int w = 0; w < s->wallCount; ++w)
                for (int t = 0; t < 3; ++t)
                    s->walls[w].textures[t] = wallTex.Word();
        }
    }
    void TearDown() override
    {
        View_Destroy(view);
        World_SysShutdown();
        Tarn_SysTerminate();
        MechFilesFixture::TearDown();
    }
    // The camera in room A looking east through room B at the step.
    std::vector<uint8_t> Frame()
    {
        std::vector<uint8_t> frame(size_t(view->width) * view->height, 0);
        View_RenderAt(view, frame.data(), 2.0f, 5.0f, 5.0f, 4096, 0, S(WORLDBUILD_ROOM_A));
        return frame;
    }
    View* view = nullptr;
    std::vector<uint8_t> colourMap;
    uint8_t falloff[128];
    engine_test::Texture wallTex{64, 64, 6, 32};
    engine_test::Texture floorTex{64, 64, 6, 128};
    engine_test::Texture ceilTex{64, 64, 6, 160};
};

TEST_F(OneRoadTest, EnteringThePlateRaisesTheStepOnTheNextFrames)
{
    // Room B is the plate; the step (floor 1) is a lift with stops at 1 and 6.
    ASSERT_EQ(LoadInf("INF 1.0\nITEMS 2\n"
                      "ITEM: SECTOR NAME: ROOMB NUM: 0\n SEQ\n  CLASS: TRIGGER\n   CLIENT: STEP\n SEQEND\n"
                      "ITEM: SECTOR NAME: STEP NUM: 0\n SEQ\n  CLASS: ELEVATOR MOVE_FLOOR\n"
                      "   STOP: 1 HOLD\n   STOP: 6 HOLD\n SEQEND\n"),
              0)
        << worldtest::printed;
    Actor* player = Place(WORLDBUILD_ROOM_A, 5.0f, 0.0f, 5.0f);
    player->logicClass = LC_PLAYER;
    const std::vector<uint8_t> before = Frame();
    const float floorBefore = S(WORLDBUILD_STEP)->floorHeight;

    // Frame 1: the player crosses into the plate; after the frame the object
    // database drains its queue: the trigger fires and the elevator wakes.
    Actor_SetPosition(player, 12.0f, 0.0f, 5.0f, S(WORLDBUILD_ROOM_B));
    Dbm_ProcessRequests();
    const Elevator* lift = ElevatorOf(S(WORLDBUILD_STEP));
    ASSERT_NE(lift, nullptr);
    EXPECT_TRUE(lift->state & ELEV_STATE_MOVING);
    EXPECT_FLOAT_EQ(S(WORLDBUILD_STEP)->floorHeight, floorBefore);

    // Frame 2: the timed tasks move the floor.
    gameTime += 50;
    frameTime = 0.05f;
    Task_Process();
    const float floorAfter = S(WORLDBUILD_STEP)->floorHeight;
    EXPECT_NEAR(floorAfter, floorBefore + 8.0f * 0.05f, 1e-4);

    // Frame 3: the renderer draws the moved floor.
    const std::vector<uint8_t> after = Frame();
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += before[i] != after[i];
    EXPECT_GT(changed, 0u);

    // The lift runs on to its stop and waits there.
    for (int i = 0; i < 40; ++i) {
        gameTime += 50;
        Task_Process();
    }
    EXPECT_FLOAT_EQ(S(WORLDBUILD_STEP)->floorHeight, 6.0f);
    EXPECT_FALSE(lift->state & ELEV_STATE_MOVING);
}

}  // namespace
