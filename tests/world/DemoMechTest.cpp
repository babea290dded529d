// The demo level's sector machinery, loaded as the game loads it: the level
// file, the object file and, after it, the INF resource; driven by a player actor,
// the object database's dispatch and the timed tasks.
#include "tests/world/DemoLevel.h"
#include "world/DbmDispatch.h"

using namespace mechtest;
using worldtest::gameTime;

namespace {

class DemoMechTest : public DemoLevelFixture {
protected:
    void BeforeLoad() override { Put("mounted.txt", "\n"); }
    Sector* Named(const char* name) { return SectorWithId(idOf(name)); }
    static int32_t idOf(const char* name)
    {
        static const struct {
            const char* name;
            int32_t id;
        } ids[] = {{"TERRACE", 0x15}, {"PLATE", 0x18}, {"DOOR", 0x19}, {"YARD", 0x1A},
                   {"LIFT", 0x1B},    {"SECRET", 0x1D}, {"TILT", 0x1E}};
        for (const auto& i : ids)
            if (!strcmp(i.name, name))
                return i.id;
        return -1;
    }
    // One frame of the game: the clock moves on, animated textures and timed
    // tasks run, and the object database drains its queue.
    void Frame(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            gameTime += 50;
            frameTime = 0.05f;
            Atx_Tick();
            Task_Process();
            Dbm_ProcessRequests();
        }
    }
};

TEST_F(DemoMechTest, ThePlateOpensTheDoorWhichHoldsAndCloses)
{
    Sector* door = Named("DOOR");
    ASSERT_NE(door, nullptr);
    EXPECT_FLOAT_EQ(door->ceilingHeight, door->floorHeight) << worldtest::printed;   // closed
    Actor* player = Actor_NewWithNID(0);
    player->logicClass = LC_PLAYER;
    Actor_SetPosition(player, 60.0f, 10.0f, 90.0f, Named("TERRACE"));
    Frame();
    EXPECT_FLOAT_EQ(door->ceilingHeight, 10.0f);
    Actor_SetPosition(player, 60.0f, 10.0f, 100.0f, Named("PLATE"));
    Frame(20);   // one second: 30 units a second opens the 20 in 0.7 s
    EXPECT_FLOAT_EQ(door->ceilingHeight, 30.0f);
    Frame(60);   // three seconds more: still holding
    EXPECT_FLOAT_EQ(door->ceilingHeight, 30.0f);
    Frame(40);   // the hold of four seconds ran out: closed again
    EXPECT_FLOAT_EQ(door->ceilingHeight, 10.0f);
}

TEST_F(DemoMechTest, TheSwitchFlipsItsTextureAndSendsTheLiftOn)
{
    Sector* yard = Named("YARD");
    Sector* lift = Named("LIFT");
    ASSERT_NE(yard, nullptr);
    ASSERT_NE(lift, nullptr);
    Wall* sw = &yard->walls[3];
    Frame(4);
    const WorldTexture off = sw->textures[WALL_TEX_OVERLAY];
    EXPECT_EQ(off, Res_Get(ResType("TXTM"), "metal.pcx"));
    Actor* player = Actor_NewWithNID(0);
    player->logicClass = LC_PLAYER;
    Actor_SetPosition(player, 60.0f, 10.0f, 128.0f, yard);
    DB_PostEvent(sw, player, MSG_DbmEvent, DB_EVENT_USE, 1, 0);
    Frame();
    EXPECT_EQ(sw->textures[WALL_TEX_OVERLAY], Res_Get(ResType("TXTM"), "grating.pcx"));
    Frame(40);
    EXPECT_FLOAT_EQ(lift->floorHeight, 20.0f);
    gameTime += 1000;   // a new use, not a repeat
    DB_PostEvent(sw, player, MSG_DbmEvent, DB_EVENT_USE, 1, 0);
    Frame(40);
    EXPECT_FLOAT_EQ(lift->floorHeight, 30.0f);
    EXPECT_EQ(sw->textures[WALL_TEX_OVERLAY], off);
}

TEST_F(DemoMechTest, TheTiltingFloorAndTheSecret)
{
    Sector* tilt = Named("TILT");
    ASSERT_NE(tilt, nullptr);
    ASSERT_NE(tilt->floorSlope, nullptr);
    EXPECT_EQ(tilt->floorSlope->angle, 0);   // started at its first stop, flat
    Frame(60);
    EXPECT_GT(tilt->floorSlope->angle, 0);
    EXPECT_TRUE(Named("SECRET")->flags2 & 0x10000000u);
}

}  // namespace
