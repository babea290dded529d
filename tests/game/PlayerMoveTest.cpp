// The player walking the demo level with a scripted controller: sliding
// along a wall, climbing a step, the low crawl-way, swimming in the pool, a
// fall from the ledge, the burning floor and the revival, and the trigger
// plate that the player's own move steps on.
#include "tests/game/PlayerFixture.h"
#include "world/DbmScore.h"
#include "world/HostHooks.h"
#include "world/Router.h"
#include "world/Sector.h"

using namespace playertest;

namespace {

class PlayerMoveTest : public PlayerFixture {};

float Horizontal(const Actor* a, float x, float z)
{
    return std::hypot(a->pos[0] - x, a->pos[2] - z);
}

TEST_F(PlayerMoveTest, WalkingIntoAWallSlidesAlongIt)
{
    // North-west from the hall's south-west corner: the west wall (x = 0)
    // stops the westward part and the body slides north along it.
    Actor* a = Spawn(HALL, 6.0f, 0.0f, 6.0f, 14336);
    Frame(4);
    Hold(KEY_UP);
    Frame(30);
    EXPECT_GE(a->pos[0], a->radius - 0.01f);
    EXPECT_LT(a->pos[0], 2.5f);                  // against the wall
    EXPECT_GT(a->pos[2], 6.0f + 10.0f);          // and well along it
    EXPECT_EQ(a->pSector, Named(HALL));
    EXPECT_FLOAT_EQ(a->pos[1], 0.0f);
}

TEST_F(PlayerMoveTest, AStepIsClimbed)
{
    Actor* a = Spawn(HALL, 26.0f, 0.0f, 16.0f, 4096);
    Frame(4);
    EXPECT_FLOAT_EQ(a->pos[1], 0.0f);
    Hold(KEY_UP);
    ASSERT_TRUE(FrameUntil([&] { return a->pSector == Named(PASSAGE); }, 40));
    Release(KEY_UP);
    Frame(10);
    EXPECT_FLOAT_EQ(a->pos[1], 2.0f);   // standing on the step
    // The eye gave way and comes back up to its standing height.
    Frame(20);
    EXPECT_NEAR(a->eyeHeight, player->bodyHeight - player->headHeight - 0.01f, 0.02f);
}

TEST_F(PlayerMoveTest, ALowCeilingForcesACrouch)
{
    // Standing, the body does not fit into the crawl-way.
    Actor* a = Spawn(TILT, 40.0f, 10.0f, 118.0f, 12288);
    Frame(4);
    Hold(KEY_UP);
    Frame(20);
    EXPECT_EQ(a->pSector, Named(TILT));
    // Crouching it goes in; standing up again it stays low.
    Hold(KEY_C);
    ASSERT_TRUE(FrameUntil([&] { return a->pSector == Named(CRAWL); }, 40));
    Frame(4);
    ReleaseAll();
    Frame(20);
    EXPECT_EQ(a->pSector, Named(CRAWL));
    EXPECT_LE(a->height, 4.0f);
    EXPECT_LE(a->eyeHeight, 4.0f - player->headHeight);
    EXPECT_TRUE(player->playerFlags & (PLR_CROUCH_STAND | PLR_CROUCH_WALK | PLR_CROUCH_RUN));
    EXPECT_FALSE(player->playerFlags & (PLR_STAND | PLR_WALK | PLR_RUN));
    EXPECT_FLOAT_EQ(player->health, 10.0f);   // squeezed, not crushed
}

TEST_F(PlayerMoveTest, WaterIsSwum)
{
    // Into the pool from above: the body sinks through the surface into
    // the water sector, under water the head counts its time.
    Actor* a = Spawn(POOLTOP, 80.0f, 10.0f, 64.0f, 0);
    ASSERT_TRUE(FrameUntil([&] { return a->pSector == Named(POOL); }, 40));
    ASSERT_TRUE(FrameUntil([&] { return (player->playerFlags & PLR_HEAD_UNDER_WATER) != 0; }, 60));
    EXPECT_TRUE(player->playerFlags & PLR_FEET_IN_WATER);
    Frame(20);
    EXPECT_GT(player->underwaterTime, 0.5f);
    const float low = a->pos[1];
    // Strokes lift the body until the head is out of the water.
    Hold(KEY_E);
    ASSERT_TRUE(FrameUntil([&] { return !(player->playerFlags & PLR_HEAD_UNDER_WATER); }, 100));
    EXPECT_GT(a->pos[1], low);
    EXPECT_EQ(player->underwaterTime, 0.0f);
    // Swimming forward moves through the water.
    const float x = a->pos[0], z = a->pos[2];
    Hold(KEY_UP);
    Frame(10);
    EXPECT_GT(Horizontal(a, x, z), 1.0f);
    EXPECT_FLOAT_EQ(player->health, 10.0f);
}

TEST_F(PlayerMoveTest, AFallFromTheLedgeCostsHealthWithTheRedFlash)
{
    Actor* a = Spawn(LEDGE, 84.0f, 30.0f, 114.0f, 12288);
    Frame(4);
    ASSERT_FLOAT_EQ(a->pos[1], 30.0f);
    Hold(KEY_UP);
    ASSERT_TRUE(FrameUntil([&] { return !(player->playerFlags & PLR_ON_GROUND); }, 40));
    Release(KEY_UP);
    float impact = 0.0f;
    ASSERT_TRUE(FrameUntil(
        [&] {
            if (player->playerFlags & PLR_ON_GROUND) {
                impact = -a->vel[1];
                return true;
            }
            return false;
        },
        60));
    EXPECT_FLOAT_EQ(a->pos[1], 10.0f);
    ASSERT_GT(impact, 45.0f);   // a fall of 20 units
    EXPECT_NEAR(player->health, 10.0f - (impact - 45.0f) * 0.2f, 0.001f);
    // The flash: (lost + 1) x 50, then it fades with the clock.
    const float lost = 10.0f - player->health;
    EXPECT_NEAR(Player_GetFlashLevel(), std::lround((lost + 1.0f) * 50.0f), 13);
    Frame(30);
    EXPECT_LE(Player_GetFlashLevel(), 0);
}

TEST_F(PlayerMoveTest, TheBurningFloorKillsAndTheNudgeRevives)
{
    PutItem("ikey", "KEY", {"INT USE_ID 7"});
    Actor* a = Spawn(EMBERS, 24.0f, 10.0f, 118.0f, 0);
    ASSERT_GT(Player_PickupItem(player, "ikey", 0), 0);
    Frame(2);
    EXPECT_LE(player->health, 0.0f);
    EXPECT_TRUE(player->playerFlags & PLR_DEAD);
    EXPECT_TRUE(a->flags & ACTOR_DEAD);
    EXPECT_EQ(Player_FindItem(player, "ikey"), 0);   // a local game empties the inventory
    EXPECT_GE(Player_GetFlashLevel(), 35);
    // Dead, nothing moves the body and no further damage is taken.
    Hold(KEY_UP);
    Frame(10);
    EXPECT_LT(Horizontal(a, 24.0f, 118.0f), 0.01f);
    EXPECT_EQ(restarts, 0);
    // The nudge control asks for the restart of the level.
    ReleaseAll();
    Hold(KEY_SPACE);
    Frame(2);
    EXPECT_EQ(restarts, 1);
}

// A death in a local game is announced (the cause's line to everybody and
// the one to the player) and scored against the player's own client, as in a
// network game.
TEST_F(PlayerMoveTest, ADeathInEveryGameTypeIsAnnouncedAndScored)
{
    static std::vector<std::string> shown;
    static int32_t type;
    for (int32_t t : {3, 1, 5}) {
        type = t;
        shown.clear();
        HostHooks host{};
        host.showStringColor = [](const char* text, int, int) { shown.push_back(text); };
        HostHooks_Set(&host);
        Player_hooks.gameType = [] { return type; };
        const int32_t own = Router_GetOwnClientID() < 0 ? 0 : Router_GetOwnClientID();
        const int16_t frags = Dbm_GetFrags(uint32_t(own));
        Actor* a = Spawn(EMBERS, 24.0f, 10.0f, 118.0f, 0);
        Frame(8);   // the death, then both lines and the score through the database's queue
        EXPECT_LE(player->health, 0.0f) << "game type " << t;
        EXPECT_GE(shown.size(), 1u) << "game type " << t;
        EXPECT_EQ(Dbm_GetFrags(uint32_t(own)), frags - 1) << "game type " << t;
        HostHooks_Set(nullptr);
        Player_DetachActor(player);
        actor_Destroy(a);
        Player_Free(player);
        player = nullptr;
    }
}

// Squeezed under a closing ceiling the body takes the more damage the less
// room is left; the crush amount (how far the room is short of the crouched
// body) is weighted into the impact with the crush scale.
TEST_F(PlayerMoveTest, AClosingRoomHurtsTheMoreTheLessRoomIsLeft)
{
    Actor* a = Spawn(CRAWL, 32.0f, 10.0f, 118.0f, 0);
    Frame(4);
    ASSERT_FLOAT_EQ(player->health, 10.0f);
    const float dt = Actor_GetFrameTime();
    ASSERT_GT(dt, 0.0f);
    const float needed = player->headHeight + player->crouchHeight;
    struct Case {
        float available;
        float lost;   // per frame
    };
    const Case cases[] = {
        {needed, 0.0f},                       // the body just fits
        {needed * 0.75f, 50.0f * 0.25f},      // a quarter short
        {0.0f, 50.0f},                        // the room has closed
    };
    for (const Case& c : cases) {
        player->health = 10.0f;
        PlayerHit hit{};
        hit.neededHeight = needed;
        hit.availableHeight = c.available;
        const float health = Player_TakeDamage(a, &hit);
        EXPECT_NEAR(10.0f - health, std::fmin(c.lost * dt, 10.0f), 1e-4f) << c.available;
        if (health <= 0.0f)
            break;
    }
    // Through the control step: the crawl-way's ceiling comes down to half a
    // unit over the floor.
    player->health = 10.0f;
    player->playerFlags &= ~uint32_t(PLR_DEAD);
    a->flags &= ~uint32_t(ACTOR_DEAD);
    Sector* crawl = Named(CRAWL);
    crawl->ceilingHeight = crawl->floorHeight + 0.5f;
    Frame(1);
    EXPECT_NEAR(10.0f - player->health, 50.0f * dt * (needed - 0.5f) / needed, 1e-3f);
    // With a crush scale the shortfall counts as impact: (1.5 x 40 - 45) x 0.2 = 3
    // more than the squeeze.
    player->health = 10.0f;
    player->crushDamageScale = 40.0f;
    player->impactDamageScale = 1.0f;
    Frame(1);
    EXPECT_NEAR(10.0f - player->health, 50.0f * dt * (needed - 0.5f) / needed + ((needed - 0.5f) * 40.0f - 45.0f) * 0.2f,
                1e-3f);
}

TEST_F(PlayerMoveTest, StandingOnThePlateOpensTheDoor)
{
    Sector* door = Named(DOOR);
    ASSERT_NE(door, nullptr);
    Actor* a = Spawn(TERRACE, 60.0f, 10.0f, 90.0f, 0);
    Frame(2);
    EXPECT_FLOAT_EQ(door->ceilingHeight, door->floorHeight);   // closed
    Hold(KEY_UP);
    ASSERT_TRUE(FrameUntil([&] { return a->pSector == Named(PLATE); }, 40));
    Release(KEY_UP);
    Frame(20);
    EXPECT_FLOAT_EQ(door->ceilingHeight, 30.0f);
}

}  // namespace
