// Sector and wall geometry: point in sector, segment search, heights, line of
// sight, adjoin parts, wall moves and wall events.
#include <gtest/gtest.h>

#include "core/Math.h"
#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

// Runs the world fixture with the maths tables built first, so that they are ready when the base
// SetUp makes the standard level.
class WorldGeometry : public WorldFixture {
protected:
    void SetUp() override
    {
        Math_BuildTables();
        WorldFixture::SetUp();
    }
};

// Room A covers 0 to 10 on both axes. Points exactly on its border count as inside, but the
// function prints a warning that tells a vertex from a wall.
TEST_F(WorldGeometry, PointInSectorTable)
{
    struct Case {
        float x, z;
        int inside;
        const char* warning;   // part of the warning printed, or ""
    };
    const Case cases[] = {
        {5, 5, 1, ""},
        {-1, 5, 0, ""},
        {10.5f, 5, 0, ""},
        {0, 0, 1, "lies on a vertex"},
        {10, 0, 1, "lies on wall"},      // the south wall is met before its vertex
        {0, 5, 1, "lies on wall"},
        {5, 10, 1, "lies on wall"},
        {9.999f, 9.999f, 1, ""},
    };
    for (const Case& c : cases) {
        // Without this, a warning printed for an earlier point could satisfy or spoil the check
        // for the current one.
        printed.clear();
        float area = 0;
        EXPECT_EQ(Sector_Which2D(S(WORLDBUILD_ROOM_A), c.x, c.z, &area), c.inside) << c.x << "," << c.z;
        // The area comes back for points outside as well, so the same 10 x 10 = 100 is expected in
        // every row.
        EXPECT_FLOAT_EQ(area, 100.0f);
        if (c.warning[0])
            EXPECT_NE(printed.find(c.warning), std::string::npos) << c.x << "," << c.z;
        else
            EXPECT_EQ(printed.find("Sector_Which2D"), std::string::npos) << c.x << "," << c.z;
    }
}

TEST_F(WorldGeometry, VerticesLeftOfThePointCountByTheirWalls)
{
    // A diamond, whose right vertex lies on the ray of points at z = 5, and an
    // arrowhead pointing left whose notch (a reflex vertex) lies on it.
    WorldBuild* b = WorldBuild_New(2);
    // Vertices are flat x, z pairs, so eight numbers make four corners.
    const float diamond[] = {5, 0, 0, 5, 5, 10, 10, 5};
    const float chevron[] = {20, 0, 12, 5, 20, 10, 14, 5};
    WorldBuild_AddSector(b, diamond, 4, 0, 10);
    WorldBuild_AddSector(b, chevron, 4, 0, 10);
    WorldBuild_Finish(b);
    // This frees the standard level, so any sector or wall pointer taken before it would be stale;
    // S() reads from the new level from here on.
    UseLevel(b);
    float area;
    EXPECT_EQ(Sector_Which2D(S(0), 5, 5, &area), 1);
    EXPECT_EQ(Sector_Which2D(S(0), 9, 5, &area), 1);
    // Inside the bounding box but outside the shape: the distances from the centre add up to 4 + 4
    // = 8, and the diamond reaches only to 5.
    EXPECT_EQ(Sector_Which2D(S(0), 1, 1, &area), 0);
    // Left of the notch at (14, 5) the ray passes through the vertex between
    // two walls that both run downward: one crossing.
    EXPECT_EQ(Sector_Which2D(S(1), 13, 5, &area), 1);
    // Along z = 5 the arrowhead is filled only from its tip at x = 12 to the notch at x = 14, so
    // 16 and 19 lie in the open gap behind it.
    EXPECT_EQ(Sector_Which2D(S(1), 16, 5, &area), 0);
    EXPECT_EQ(Sector_Which2D(S(1), 19, 5, &area), 0);
    // At x = 17 the outer edge is at z = 5 - 5 * 5/8 = 1.875 and the notch edge at z = 5 - 3 * 5/6
    // = 2.5. So 2.2 falls within the thin arm and 3 in the gap.
    EXPECT_EQ(Sector_Which2D(S(1), 17, 2.2f, &area), 1);
    EXPECT_EQ(Sector_Which2D(S(1), 17, 3, &area), 0);
}

// The pillar lies wholly within the first room, so a point over it belongs to two outlines. The
// flat query decides by size, and the query with a height also rules out sectors whose floor or
// ceiling excludes the point.
TEST_F(WorldGeometry, LocationQueries)
{
    WorldBuild* b = WorldBuild_New(3);
    WorldBuild_AddBox(b, 0, 0, 20, 20, 0, 10);     // a room
    WorldBuild_AddBox(b, 8, 8, 12, 12, 2, 10);     // a pillar standing in it
    WorldBuild_AddBox(b, 20, 0, 30, 20, 0, 10);
    WorldBuild_JoinAll(b);
    WorldBuild_Finish(b);
    UseLevel(b);
    // The pillar's area is 4 x 4 = 16 against 400 for the room.
    EXPECT_EQ(Sector_FindFor2DPoint(level, 10, 10), S(1)) << "the smaller of two nested sectors";
    EXPECT_EQ(Sector_FindFor2DPoint(level, 2, 2), S(0));
    EXPECT_EQ(Sector_FindFor2DPoint(level, 50, 2), nullptr);
    EXPECT_EQ(Sector_FindForPoint(level, 10, 1, 10), S(0)) << "below the pillar's floor only the room holds it";
    // A height of 11 is above both ceilings, which stand at 10, so neither of the nested sectors
    // qualifies.
    EXPECT_EQ(Sector_FindForPoint(level, 10, 11, 10), nullptr);
    // The search begins in the room and reaches the sector next to it, joined along x = 20. At x =
    // 45 there is no sector to reach, and the result is null.
    EXPECT_EQ(Sector_FindNearPoint(S(0), 25, 5, 5), S(2));
    EXPECT_EQ(Sector_FindNearPoint(S(0), 45, 5, 5), nullptr);
    EXPECT_EQ(Sector_FindByID(level, 2), S(2));
    EXPECT_EQ(Sector_FindByID(level, 9), nullptr);
}

TEST_F(WorldGeometry, HeightsAndFits)
{
    Sector* slope = S(WORLDBUILD_SLOPE);
    EXPECT_FLOAT_EQ(Sector_FloorAt(slope, 25, 5), 1.0f) << "the hinge keeps the flat height";
    // Angles run to 16384 for a full turn, so 256 is 5.625 degrees and the floor climbs about
    // 0.0985 for each unit away from the hinge at x = 25. Ten units in, at x = 35, it stands near
    // 1.985.
    float rise = std::tan(256.0f * 6.283185307f / 16384.0f);
    EXPECT_NEAR(Sector_FloorAt(slope, 35, 5), 1.0f + 10.0f * rise, 1e-3f) << "rising into the sector";
    // Only the distance from the hinge counts: another z with x = 30 gives the height for five
    // units.
    EXPECT_NEAR(Sector_FloorAt(slope, 30, 2), 1.0f + 5.0f * rise, 1e-3f);

    struct Case {
        int sector;
        float bottom, top, maxStep;
        int fits;
    };
    // The step's floor is at 1 and its ceiling at 10. A body with its bottom at 0 must climb one
    // unit, so a limit of 2 lets it in and 0.5 does not.
    const Case cases[] = {
        {WORLDBUILD_STEP, 0, 5, 2, 1},
        {WORLDBUILD_STEP, 0, 5, 0.5f, 0},      // the step is one unit high
        {WORLDBUILD_STEP, 0, 5, -1.0f, 1},     // -1 ignores the floor
        {WORLDBUILD_STEP, 1, 11, 2, 0},        // the ceiling is at 10
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sector_FitsHeight(S(c.sector), 22, 5, c.bottom, c.top, c.maxStep), c.fits)
            << c.bottom << " " << c.top << " " << c.maxStep;
    // Set after the table, since the sky flag would also make its last row fit.
    S(WORLDBUILD_STEP)->flags1 |= SECTOR_F1_SKY;
    EXPECT_EQ(Sector_FitsHeight(S(WORLDBUILD_STEP), 22, 5, 1, 500, 2), 1) << "open sky never stops a body";
}

TEST_F(WorldGeometry, SegmentSearchFindsTheWallsInOrder)
{
    // From room A across B into C: A's east wall, then B's east wall.
    Wall* first = Sector_FindWallOnSegment(S(WORLDBUILD_ROOM_A), 5, 5, 22, 5);
    ASSERT_EQ(first, &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST]);
    float d, x, z;
    // The crossing is kept from the latest search, so it is read before the search goes on. The
    // start at x = 5 and the wall at x = 10 give the distance 5.
    Sector_GetWallCrossing(&d, &x, &z);
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_FLOAT_EQ(z, 5.0f);
    EXPECT_FLOAT_EQ(d, 5.0f);
    // No segment is passed: the search continues with the one given to Sector_FindWallOnSegment,
    // from the sector behind the wall just crossed. Starting another segment search in between
    // would change the result.
    Wall* second = Sector_FindNextWallOnSegment(first->pAdjoin);
    ASSERT_EQ(second, &S(WORLDBUILD_ROOM_B)->walls[WORLDBUILD_BOX_EAST]) << "the mirror is not crossed again";
    // The segment ends at x = 22, inside the step, so no further wall is met.
    EXPECT_EQ(Sector_FindNextWallOnSegment(second->pAdjoin), nullptr);
    EXPECT_EQ(Sector_FindWallOnSegment(S(0), 3, 3, 3, 3), nullptr) << "a segment of length 0";
}

// A crossing needs the segment to reach the wall's line within the wall's own length. Touching an
// end counts, but parallel segments never do, even when they lie on top of the wall.
TEST_F(WorldGeometry, CrossingTestTable)
{
    Wall* east = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST];   // x = 10, z 0..10
    struct Case {
        float seg[4];   // start x, end x, start z, end z
        int crosses;
    };
    const Case cases[] = {
        {{5, 15, 5, 5}, 1},
        {{5, 9, 5, 5}, 0},
        {{5, 15, 12, 12}, 0},
        {{10, 10, 2, 8}, 0},     // collinear and overlapping: parallel never crosses
        {{11, 11, 0, 10}, 0},    // parallel beside it
        {{5, 10, 10, 10}, 1},    // touching the end vertex
        {{15, 5, 0, 10}, 1},     // diagonal, the other way
    };
    for (const Case& c : cases)
        EXPECT_EQ(wall_CrossSegment(c.seg, east), c.crosses) << c.seg[0] << " " << c.seg[2];
    float p[2];
    // This runs from (15, 0) to (5, 10), so it is halfway along when it meets x = 10, at z = 5.
    const float diag[4] = {15, 5, 0, 10};
    // wall_CrossPoint takes no wall or segment and reports on the last test made, so the crossing
    // has to be computed right before it.
    wall_CrossSegment(diag, east);
    wall_CrossPoint(p);
    EXPECT_FLOAT_EQ(p[0], 10.0f);
    EXPECT_FLOAT_EQ(p[1], 5.0f);
}

// The list begins with the sector itself. Sectors that are visible only through another one belong
// to it as well.
TEST_F(WorldGeometry, LineOfSightListHoldsTheNeighbours)
{
    int count = Sector_BuildLOS(S(WORLDBUILD_ROOM_A));
    ASSERT_GE(count, 2);
    std::vector<int> seen;
    for (int i = 0; i < count; ++i)
        seen.push_back(Sector_GetLOSIndex(S(WORLDBUILD_ROOM_A), i));
    EXPECT_EQ(seen[0], WORLDBUILD_ROOM_A);
    EXPECT_NE(std::find(seen.begin(), seen.end(), WORLDBUILD_ROOM_B), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), WORLDBUILD_STEP), seen.end()) << "seen through B";
    EXPECT_EQ(Sector_GetLOSSector(S(WORLDBUILD_ROOM_A), 0), S(WORLDBUILD_ROOM_A));
    // A second call returns the same count and does not append the sectors again.
    EXPECT_EQ(Sector_BuildLOS(S(WORLDBUILD_ROOM_A)), count) << "built once, then kept";
}

// The grid has 40 x 40 = 1600 sectors and the search starts near its middle, at index 820. The
// list stops at 512 entries, and the entries it does hold must be valid and different from each
// other.
TEST_F(WorldGeometry, LineOfSightStopsAt512)
{
    UseLevel(WorldBuild_MakeGrid(40, 40, 1.0f));
    int count = Sector_BuildLOS(S(20 * 40 + 20));
    EXPECT_EQ(count, 512);
    std::vector<bool> seen(1600);
    for (int i = 0; i < count; ++i) {
        int index = Sector_GetLOSIndex(S(20 * 40 + 20), i);
        // An assertion, because the index is used on seen right after it and must not run past its
        // 1600 entries.
        ASSERT_LT(index, 1600);
        EXPECT_FALSE(seen[size_t(index)]) << "each sector once";
        seen[size_t(index)] = true;
    }
}

// A wall between two sectors gets a lower or upper part only on the side that faces the height
// difference; the side that looks over the edge has none.
TEST_F(WorldGeometry, AdjoinPartsFollowTheHeights)
{
    Wall* bToC = &S(WORLDBUILD_ROOM_B)->walls[WORLDBUILD_BOX_EAST];
    Wall* cToB = bToC->pMirror;
    ASSERT_NE(cToB, nullptr);
    EXPECT_EQ(bToC->adjoinType, uint32_t(WALL_ADJ_LOWER)) << "B looks up the step";
    // The step is one unit high, and part heights count eight to a unit.
    EXPECT_FLOAT_EQ(bToC->partHeight[WALL_PART_LOWER], 8.0f);
    EXPECT_EQ(cToB->adjoinType, 0u);
    Wall* aToB = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST];
    EXPECT_EQ(aToB->adjoinType, 0u) << "equal heights: no parts";
    // Within 0.0001 counts as equal.
    Sector_AdjustHeights(S(WORLDBUILD_ROOM_B), 0.00005f, 0);
    EXPECT_EQ(aToB->adjoinType, 0u);
    // Lowers B's ceiling from 10 to 8, so A now faces an upper part of 2 units, which is 16 in
    // part height.
    Sector_AdjustHeights(S(WORLDBUILD_ROOM_B), 0, -2);
    EXPECT_EQ(aToB->adjoinType, uint32_t(WALL_ADJ_UPPER));
    EXPECT_FLOAT_EQ(aToB->partHeight[WALL_PART_UPPER], 16.0f);
    // Solid walls carry the whole height in the middle part.
    EXPECT_FLOAT_EQ(S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_WEST].partHeight[WALL_PART_MIDDLE], 80.0f);
}

TEST_F(WorldGeometry, CrossingFloorsAreReportedAndGiveNoPart)
{
    // The slope behind the step rises from 1 at the hinge; tilt C's floor so
    // that it crosses the slope's floor along their shared wall.
    WorldBuild* b = WorldBuild_New(2);
    WorldBuild_AddBox(b, 0, 0, 10, 10, 0, 10);
    WorldBuild_AddBox(b, 10, 0, 20, 10, 0, 10);
    WorldBuild_JoinAll(b);
    // 1024 of 16384 is 22.5 degrees. From its hinge at z = 0 the floor climbs by 10 * 0.414, to
    // about 4.14 at z = 10, so a neighbour's flat floor at 4 lies above it at one end of the
    // shared wall and below it at the other.
    WorldBuild_SetFloorSlope(b, 1, WORLDBUILD_BOX_SOUTH, 1024);   // rises toward +z along the shared wall
    S(0)->floorHeight = 0;
    printed.clear();
    WorldBuild_Finish(b);
    UseLevel(b);
    S(0)->floorHeight = 4;   // now B's floor crosses A's along the wall: below at z 0, above at z 10
    // The floor height was written directly and not through Sector_AdjustHeights, so the walls'
    // parts have to be brought up to date by hand.
    Sector_UpdateWalls(S(0));
    Wall* aToB = &S(0)->walls[WORLDBUILD_BOX_EAST];
    // Where the floors cross, neither side is lower along the whole wall. The lower part is left
    // out and the case is reported in the console.
    EXPECT_EQ(aToB->adjoinType & WALL_ADJ_LOWER, 0u);
    EXPECT_NE(printed.find("invalid adjoin type"), std::string::npos);
    EXPECT_NE(printed.find("fLeft = "), std::string::npos);
}

// The actors that a moving wall meets.
TEST_F(WorldGeometry, MovingWallsAreBlockedByActors)
{
    // The boundary consists of two walls, one for each room, and both get the flag.
    S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST].flags1 |= WALL_F1_MOVES;
    S(WORLDBUILD_ROOM_B)->walls[WORLDBUILD_BOX_WEST].flags1 |= WALL_F1_MOVES;
    int node = 0;
    struct Case {
        uint32_t logicClass;
        uint32_t flags;
        int blocked;
        bool freed;   // the crushed vermin is sent the free event
    };
    // Vermin block the wall like other creatures but are also sent the free event. Items and
    // actors with ACTOR_NO_COLLIDE let the wall pass.
    const Case cases[] = {
        {LC_BADGUY, 0, 1, false},
        {LC_VERMIN, 0, 1, true},
        {LC_ITEM, 0, 0, false},
        {LC_BADGUY, ACTOR_NO_COLLIDE, 0, false},
    };
    for (const Case& c : cases) {
        // The wall travels from x = 10 to 10.5. With a radius of 1 the actor reaches back to 9.8,
        // so it stands in the way from the start.
        Actor* a = Place(WORLDBUILD_ROOM_B, 10.8f, 0, 5);
        a->radius = 1.0f;
        a->logicClass = c.logicClass;
        Actor_AddFlags(a, c.flags);
        (void)node;
        // Empties the queue of the placement's events; the packets are cleared next, so that only
        // those caused by the move are looked at.
        DrainEvents();
        sent.clear();
        int blocked = Sector_MoveWalls(S(WORLDBUILD_ROOM_A), 0.5f, 1, 0);
        EXPECT_EQ(blocked, c.blocked) << c.logicClass;
        // A move that nothing blocks must also clear the actor remembered from an earlier blocked
        // one, as the last two rows show.
        EXPECT_EQ(Wall_GetBlockingActor(), c.blocked ? a : nullptr);
        EXPECT_EQ(Wall_GetBlockedWall() != nullptr, c.blocked != 0);
        // The vertex moved whatever happened; move it back.
        EXPECT_FLOAT_EQ(S(WORLDBUILD_ROOM_A)->vertices[4], 10.5f);
        // Each case relies on the wall starting at x = 10.
        Sector_MoveWalls(S(WORLDBUILD_ROOM_A), -0.5f, 1, 0);
        bool freedSeen = false;
        // The move may send other packets too, so all of them are searched for the free event.
        for (const SentPacket& p : sent)
            freedSeen |= (NetMsg_GetType(p.bytes.data() + 1) & MSG_TYPE_MASK) == uint32_t(LOGIC_MSG_FREE);
        EXPECT_EQ(freedSeen, c.freed);
        // An actor left here would block the wall in the next case.
        Actor_Delete(a);
    }
    // The wall's derived geometry follows the vertex, and so does the wall before it.
    Sector_MoveWalls(S(WORLDBUILD_ROOM_A), 2.0f, 0, 1);
    Wall* east = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST];
    Wall* north = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_NORTH];
    // Moving the shared corner from (10, 10) to (10, 12) makes the east wall 12 long. The north
    // wall now runs from (0, 10) to (10, 12), which is the root of 100 + 4, about 10.2.
    EXPECT_FLOAT_EQ(east->length, std::sqrt(12.0f * 12.0f));
    EXPECT_FLOAT_EQ(north->length, std::sqrt(100.0f + 4.0f));
}

TEST_F(WorldGeometry, ZeroLengthWallKeepsItsDirection)
{
    Wall* east = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST];   // (10,10) -> (10,0)
    // A wall of length 0 has no direction of its own, and dividing by that length would give NaN.
    // The last valid direction is therefore kept, and saved here for comparison.
    float dirX = east->dirX, dirZ = east->dirZ;
    east->flags1 |= WALL_F1_MOVES;
    Sector_MoveWalls(S(WORLDBUILD_ROOM_A), -10.0f, 0, 1);   // vertex 1 onto vertex 2
    EXPECT_FLOAT_EQ(east->length, 0.0f);
    EXPECT_FLOAT_EQ(east->dirX, dirX);
    EXPECT_FLOAT_EQ(east->dirZ, dirZ);
    EXPECT_FALSE(std::isnan(east->dirX));
}

// Angles are measured from the wall's base position and do not add up over calls.
TEST_F(WorldGeometry, WallsRotateAboutTheirBase)
{
    Wall* east = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST];
    east->flags1 |= WALL_F1_MOVES;
    // A quarter turn about (10, 0) takes vertex 1 from (10, 10) to (0, 0).
    Sector_RotateWalls(S(WORLDBUILD_ROOM_A), 4096, 10, 0);
    EXPECT_NEAR(east->pV1[0], 0.0f, 1e-3f);
    EXPECT_NEAR(east->pV1[1], 0.0f, 1e-3f);
    // Angle 0 brings the wall back to its base. If turns accumulated, it would stay at the quarter
    // turn.
    Sector_RotateWalls(S(WORLDBUILD_ROOM_A), 0, 10, 0);
    EXPECT_NEAR(east->pV1[0], 10.0f, 1e-4f);
    EXPECT_NEAR(east->pV1[1], 10.0f, 1e-4f);
}

// Gives every texture the same size of 64 x 32, whatever its number, so wrapping and overlay sizes
// can be worked out by hand.
int TextureSize(WorldTexture, float* w, float* h)
{
    *w = 64;
    *h = 32;
    return 0;
}

// Horizontally 60 + 10 = 70 passes the width of 64 and becomes 6. Vertically -30 - 10 = -40 passes
// the height of 32 and becomes -8: the offset keeps its sign and is not brought into the range
// from 0 up.
TEST_F(WorldGeometry, ScrolledTexturesWrapOnce)
{
    WorldHooks hooks{};
    hooks.textureSize = TextureSize;
    WorldHooks_Set(&hooks);
    Wall* w = &S(0)->walls[0];
    w->flags1 |= WALL_F1_SCROLL_MIDDLE;
    w->textures[WALL_TEX_MIDDLE] = 1;
    w->texU[1] = 60;
    w->texV[1] = -30;
    Sector_ScrollWallTextures(S(0), 10, -10);
    EXPECT_FLOAT_EQ(w->texU[1], 6.0f);
    EXPECT_FLOAT_EQ(w->texV[1], -8.0f);
    EXPECT_FLOAT_EQ(S(0)->walls[1].texU[1], 0.0f) << "walls without scroll bits stay";
}

TEST_F(WorldGeometry, SwitchHitsCountOnlyOnTheOverlay)
{
    WorldHooks hooks{};
    hooks.textureSize = TextureSize;   // overlay 8 x 4 units
    WorldHooks_Set(&hooks);
    Wall* w = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_WEST];   // solid
    w->textures[WALL_TEX_OVERLAY] = 7;
    // Texture offsets are eight to a world unit, like the overlay's size of 64 x 32, which makes 8
    // x 4 units.
    w->texU[WALL_TEX_OVERLAY] = 16;    // 2 units from vertex 1
    w->texV[WALL_TEX_OVERLAY] = 0;
    int data = 0;
    DB_AddLogic(w, &data, LOGIC_TYPE_TRIGGER, RecordHandler);
    struct Case {
        float along, height;
        bool posted;
    };
    // Rows two and three miss the overlay on either side, and row four passes above it. Zero for
    // both coordinates means that no position is known, so it is not tested against the overlay.
    const Case cases[] = {
        {4, 2, true},     // inside: along 2.5..10.5, height -0.5..4.5
        {1, 2, false},
        {11, 2, false},
        {4, 5, false},
        {0, 0, true},     // a hit without position always posts
    };
    for (const Case& c : cases) {
        delivered.clear();
        // A full second lies well past the 250 ms repeat guard, so no post is treated as a repeat
        // of the row before.
        gameTime += 1000;
        Wall_PostTriggerEvent(w, nullptr, 256, 0, c.along, c.height);
        DrainEvents();
        EXPECT_EQ(delivered.size(), c.posted ? 1u : 0u) << c.along << " " << c.height;
    }
}

// A shot is heard by the struck wall first and then by its mirror, each with its own event value:
// 257 here and 514 on the far side.
TEST_F(WorldGeometry, ShotsReachBothSidesOfAnAdjoinedWall)
{
    Wall* w = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST];
    int near = 1, far = 2;
    DB_AddLogic(w, &near, LOGIC_TYPE_TRIGGER, RecordHandler);
    DB_AddLogic(w->pMirror, &far, LOGIC_TYPE_TRIGGER, RecordHandler);
    // The call returns 1 even though the wall does not react to shots, so the result does not tell
    // whether an event was posted.
    EXPECT_EQ(Wall_OnShotHit(w), 1);
    DrainEvents();
    EXPECT_TRUE(delivered.empty()) << "only walls that react to shots";
    // The flags are set on the near wall only, and yet the mirror's node is called too.
    w->flags1 |= WALL_F1_SHOT_A | WALL_F1_SHOT_B;
    Wall_OnShotHit(w);
    DrainEvents();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].words[0], 257u);
    EXPECT_EQ(delivered[1].node, &far);
    EXPECT_EQ(delivered[1].words[0], 514u);
}

// The shatter flag doubles as the record that the wall is still whole: the first call clears it,
// together with the shot flag, and later calls find nothing left to do.
TEST_F(WorldGeometry, ShatteringWorksOnce)
{
    Wall* w = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST];
    int data = 0;
    DB_AddLogic(w, &data, LOGIC_TYPE_TRIGGER, RecordHandler);
    w->flags1 |= WALL_F1_SHATTER | WALL_F1_SHOT_A;
    Wall_Shatter(w, 1);
    EXPECT_FALSE(w->flags1 & WALL_F1_SHATTER);
    EXPECT_FALSE(w->flags1 & WALL_F1_SHOT_A);
    EXPECT_TRUE(w->flags2 & WALL_F2_FLAGS_CHANGED);
    // The event below carries the in-dispatch mark, but the state itself must be back at 0 once
    // the call returns, or later posts would stay local.
    EXPECT_EQ(DB_GetInDispatch(), 0);
    DrainEvents();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].code, uint32_t(MSG_DbmSwitchToggle));
    EXPECT_TRUE(delivered[0].inDispatch);
    delivered.clear();
    sent.clear();
    // Packets are cleared before this call as well as deliveries, so the second attempt is shown
    // to be silent both on this machine and towards the peer.
    Wall_Shatter(w, 1);
    DrainEvents();
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(WorldGeometry, BlastsReachSectorsAndWallsInRange)
{
    int a = 1, b = 2, wall = 3;
    DB_AddLogic(S(WORLDBUILD_ROOM_A), &a, LOGIC_TYPE_TRIGGER, RecordHandler);
    DB_AddLogic(S(WORLDBUILD_ROOM_B), &b, LOGIC_TYPE_TRIGGER, RecordHandler);
    DB_AddLogic(&S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_EAST], &wall, LOGIC_TYPE_TRIGGER, RecordHandler);
    // The point is in room A, one unit from the wall to room B. B's node must stay silent all the
    // same, because range is judged by the distance to a sector's corners and not to its nearest
    // edge.
    const float point[3] = {9, 5, 9};   // mean distance to A's corners ~7.4, to B's ~10.4
    Sector_PostEventInRadius(S(WORLDBUILD_ROOM_A), point, 0x8000);
    DrainEvents();
    // Only the data words are collected, because the checks ask who was reached and not in which
    // order.
    std::vector<void*> nodes;
    for (const Delivered& d : delivered)
        nodes.push_back(d.node);
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), &a), nodes.end());
    EXPECT_EQ(std::find(nodes.begin(), nodes.end(), &b), nodes.end());
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), &wall), nodes.end());
}

// The result is 2 for a convex outline, 1 for a closed one with an inward corner, and 0 when the
// walls do not form a chain.
TEST_F(WorldGeometry, ConvexityAndExtent)
{
    EXPECT_EQ(Sector_GetConvexity(S(0)), 2);
    WorldBuild* b = WorldBuild_New(1);
    // An L shape whose inward corner is at (5, 5).
    const float ell[] = {0, 0, 0, 10, 10, 10, 10, 5, 5, 5, 5, 0};
    WorldBuild_AddSector(b, ell, 6, 0, 10);
    WorldBuild_Finish(b);
    UseLevel(b);
    EXPECT_EQ(Sector_GetConvexity(S(0)), 1);
    float extent[4];
    Sector_GetExtent(S(0), extent);
    // The last two values are the upper bounds, and the L reaches 10 on both axes although it is
    // cut back to 5 at one corner.
    EXPECT_FLOAT_EQ(extent[2], 10.0f);
    EXPECT_FLOAT_EQ(extent[3], 10.0f);
    // Wall 1 ends at (10, 10), but wall 2 is now made to start at (0, 0), which breaks the chain.
    S(0)->walls[2].pV1 = &S(0)->vertices[0];
    EXPECT_EQ(Sector_GetConvexity(S(0)), 0) << "a wall that does not start where the last ended";
}

}  // namespace
