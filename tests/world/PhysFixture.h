// The world of the motion tests: the world modules, collision and physics
// started over a test's services, and a level built in code.
//
// Plan (x right, z up; every room 10 deep in z unless noted; floor 0 and
// ceiling 10 unless noted):
//   A      0..10            the start room
//   B      10..20           joined to A at x = 10
//   STEP   20..25, floor 1  joined to B: a rise below the body's step height
//   HIGH   25..30, floor 3.5  joined to STEP: a rise of 2.5, above it
//   LOW    0..10 x -5..0, ceiling 1.999  south of A: an opening 0.001 too low
//   FIT    10..20 x -5..0, ceiling 2     south of B: an opening just tall enough
//   SLOPE  0..10 x 10..20   north of A, its floor rising away from A
//   AIR    40..50, floor 0  stacked on WATER (floor -10, ceiling 0, underwater)
// The test body is 2 tall with a radius of 0.5.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/List.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "tests/core/ContentFixture.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/Phys.h"
#include "world/Sector.h"
#include "world/Router.h"
#include "world/Symbol.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

#include "tests/core/TestHost.h"
#include "tests/world/WorldModules.h"

namespace phys_test {

enum Room { A, B, STEP, HIGH, LOW, FIT, SLOPE, AIR, WATER, ROOMS };

constexpr float BODY_HEIGHT = 2.0f;
constexpr float BODY_RADIUS = 0.5f;

inline uint32_t gameTime;
inline uint32_t testTime(void)
{
    return gameTime;
}
// Packets for other machines go nowhere.
inline void dropPacket(void*, const uint8_t*, uint32_t, const uint8_t*, int) {}

class PhysFixture : public ::testing::Test, protected testhost::GlobalHeap, protected worldtest::WorldModules {
protected:
    void SetUp() override
    {
        Services_FillDefaults(&phs);
        phs.statusPrint = phs.messagePrint = phs.warningPrint = phs.errorPrint = phs.debugPrint =
            content_test::capture;
        phs.getTime = testTime;
        gameTime = 1000;
        content_test::printed().clear();
        Math_BuildTables();
        ASSERT_NO_FATAL_FAILURE(StartHeap(&phs, 4 << 20, 4096));
        ASSERT_NO_FATAL_FAILURE(StartSymbols(&phs));
        RouterNetDriver driver{nullptr, nullptr, dropPacket, nullptr, nullptr, nullptr};
        ASSERT_NO_FATAL_FAILURE(StartRouter(&driver));
        ASSERT_NO_FATAL_FAILURE(StartDatabase(nullptr, true));
        build = WorldBuild_New(ROOMS);
        ASSERT_NE(build, nullptr);
        ASSERT_EQ(WorldBuild_AddBox(build, 0, 0, 10, 10, 0, 10), A);
        ASSERT_EQ(WorldBuild_AddBox(build, 10, 0, 20, 10, 0, 10), B);
        ASSERT_EQ(WorldBuild_AddBox(build, 20, 0, 25, 10, 1, 10), STEP);
        ASSERT_EQ(WorldBuild_AddBox(build, 25, 0, 30, 10, 3.5f, 10), HIGH);
        ASSERT_EQ(WorldBuild_AddBox(build, 0, -5, 10, 0, 0, 1.999f), LOW);
        ASSERT_EQ(WorldBuild_AddBox(build, 10, -5, 20, 0, 0, 2), FIT);
        ASSERT_EQ(WorldBuild_AddBox(build, 0, 10, 10, 20, 0, 10), SLOPE);
        ASSERT_EQ(WorldBuild_AddBox(build, 40, 0, 50, 10, 0, 10), AIR);
        ASSERT_EQ(WorldBuild_AddBox(build, 40, 0, 50, 10, -10, 0), WATER);
        WorldBuild_JoinAll(build);
        // The slope's hinge is its wall shared with A (z = 10).
        ASSERT_EQ(WorldBuild_SetFloorSlope(build, SLOPE, wallAt(SLOPE, 5, 10), 1024), 0);
        level = WorldBuild_Finish(build);
        ASSERT_NE(level, nullptr);
        room(AIR)->vadjoin = room(WATER);
        room(WATER)->vadjoin = room(AIR);
        room(WATER)->flags1 |= SECTOR_F1_UNDERWATER;
        DB_SetLevel(level);
        frameTime = 1.0f / 30.0f;
    }
    void TearDown() override
    {
        Physics_SetHooks(nullptr);
        Actor_SysClose();
        DB_SetLevel(nullptr);
        WorldBuild_Free(build);
        StopDatabaseAndRouter();
        StopSymbols();
        StopHeap();
    }

    Sector* room(int index) { return &level->sectors[index]; }

    // Walls stop bodies dead instead of bouncing them back (elasticity 0).
    void noBounce()
    {
        for (int i = 0; i < ROOMS; ++i)
            room(i)->elasticity = 0.0f;
    }

    // The index of the wall of a sector whose segment passes through (x, z).
    int wallAt(int sector, float x, float z)
    {
        Level* l = WorldBuild_GetLevel(build);
        Sector* s = &l->sectors[sector];
        for (int i = 0; i < s->wallCount; ++i) {
            const float* v1 = &s->vertices[2 * i];
            const float* v2 = &s->vertices[2 * ((i + 1) % s->vertexCount)];
            float cross = (v2[0] - v1[0]) * (z - v1[1]) - (v2[1] - v1[1]) * (x - v1[0]);
            bool within = std::fmin(v1[0], v2[0]) <= x && x <= std::fmax(v1[0], v2[0]) &&
                          std::fmin(v1[1], v2[1]) <= z && z <= std::fmax(v1[1], v2[1]);
            if (cross == 0.0f && within)
                return i;
        }
        ADD_FAILURE() << "no wall of sector " << sector << " at " << x << ", " << z;
        return -1;
    }

    // A body of the test size at rest at (x, y, z) in a room.
    Actor* body(int where, float x, float y, float z, float height = BODY_HEIGHT, float radius = BODY_RADIUS)
    {
        Actor* a = Actor_New();
        EXPECT_NE(a, nullptr);
        a->height = height;
        a->radius = radius;
        Actor_SetPosition(a, x, y, z, room(where));
        return a;
    }

    // Steps the body for `seconds` of game time at the frame time t.
    void run(Actor* a, float seconds, float t, int32_t flags = PHYSICS_STEP_GRAVITY)
    {
        frameTime = t;
        int frames = int(std::lround(seconds / t));
        for (int i = 0; i < frames; ++i)
            Physics_StepActor(a, flags, 0);
    }

    ModuleServices phs{};
    WorldBuild* build = nullptr;
    Level* level = nullptr;
};

}  // namespace phys_test
