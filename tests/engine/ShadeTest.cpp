/*
 * Checks how the engine turns light levels and distance into rows of a colour map, and how effect
 * maps and the view's lamp are built and stepped. Expected rows follow one rule: level L gives row
 * 31 - L, and a level of 31 or more gives a null row, meaning full bright. Each test sets the
 * sector light first, since the shade calls read it from state shared by the engine rather than
 * from an argument. The lamp, flash and extra light come from the view, which the fixture creates
 * anew for each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "core/Math.h"
#include "devices/DisplayPalette.h"
#include "engine/Shade.h"
#include "engine/View.h"

namespace {

class ShadeTest : public ::testing::Test {
protected:
    // The fixed light belongs to the engine and not to the view, so a fresh view does not clear
    // it; it is put back to 0 here so that one test's setting cannot reach the next.
    void SetUp() override
    {
        Math_BuildTables();
        view = View_Create(64, 40, 8, 4096);
        ASSERT_NE(view, nullptr);
        map.resize(32 * 256);
        for (int r = 0; r < 32; ++r)
            for (int i = 0; i < 256; ++i)
                map[r * 256 + i] = uint8_t(r);
        Render_BuildFalloffTable(falloff);
        Render_SetFixedLight(0);
    }
    void TearDown() override { View_Destroy(view); }
    // The row index of a shade result, -1 for "no row".
    int Row(const uint8_t* row) const { return row ? int((row - map.data()) / 256) : -1; }

    View* view = nullptr;
    // 32 rows of 256 bytes. The shade calls return a pointer into this buffer and Row() divides
    // its offset by 256, so the buffer must not be resized while such a pointer is in use.
    std::vector<uint8_t> map;
    // The lamp's loss in levels by distance step: the lamp's term is 31 minus the entry, so entry
    // 1 leaves 30 and entry 31 leaves nothing.
    uint8_t falloff[128];
};

TEST_F(ShadeTest, FalloffTableRisesFromOneToThirtyOne)
{
    EXPECT_EQ(falloff[0], 1);
    EXPECT_EQ(falloff[1], 1);
    EXPECT_EQ(falloff[2], 1);
    EXPECT_EQ(falloff[125], 31);
    EXPECT_EQ(falloff[126], 31);
    EXPECT_EQ(falloff[127], 31);
    std::map<int, int> runs;
    for (int j = 0; j < 128; ++j) {
        if (j > 0) {
            // The table may only stay level or rise by one, so no step of distance makes the lamp
            // jump by two levels.
            EXPECT_TRUE(falloff[j] == falloff[j - 1] || falloff[j] == falloff[j - 1] + 1) << j;
        }
        runs[falloff[j]]++;
    }
    // Values 2 to 30 fill 29 * 4 + 6 = 122 entries. With the three ones and three thirty-ones
    // checked above, that accounts for all 128.
    for (int value = 2; value <= 30; ++value) {
        const bool five = value == 5 || value == 10 || value == 14 || value == 18 || value == 22 || value == 27;
        EXPECT_EQ(runs[value], five ? 5 : 4) << value;
    }
}

TEST_F(ShadeTest, RowsForLightDistanceAndLamp)
{
    struct Case {
        const char* name;
        int32_t sectorLight;
        int32_t lampOn, lampShift, flash, extra;
        float depth;
        // The expected colour map row, or -1 where the call must return null.
        int row;
    };
    // Worked rows: light 20 near is 31 - 20 = 11. Far away it is held at 20 * 7 / 8 = 17 in whole
    // levels, which is row 14. A lamp shift of 10 leaves 31 - 1 - 10 = 20, row 11, while extra
    // light 5 on sector light 10 gives 15, row 16.
    const Case cases[] = {
        {"full bright near", 31, 0, 0, 0, 0, 0.0f, -1},
        {"full bright far", 31, 0, 0, 0, 0, 500.0f, -1},
        {"light 20 at 0", 20, 0, 0, 0, 0, 0.0f, 11},
        {"light 20 at 32: three levels off", 20, 0, 0, 0, 0, 32.0f, 14},
        {"light 20 at 64: held at seven eighths", 20, 0, 0, 0, 0, 64.0f, 14},
        {"light 0 far: level 0", 0, 0, 0, 0, 0, 200.0f, 31},
        {"negative depth counts as 0", 20, 0, 0, 0, 0, -5.0f, 11},
        {"lamp at 0: term 30", 0, 1, 0, 0, 0, 0.0f, 1},
        {"lamp shifted down", 0, 1, 10, 0, 0, 0.0f, 11},
        {"lamp reaches past a dark sector", 5, 1, -5, 0, 0, 0.0f, -1},
        {"flash without lamp", 0, 0, 0, 4, 0, 0.0f, -1},
        {"extra light makes full bright", 25, 0, 0, 0, 10, 0.0f, -1},
        {"extra light adds", 10, 0, 0, 0, 5, 0.0f, 16},
        // Depths past the 16.16 range saturate: darkest distance, no
        // negative falloff index.
        {"beyond 32768 units", 20, 1, 0, 0, 0, 1.0e9f, 14},
        {"NaN depth", 20, 0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Render_SetSectorLight(c.sectorLight);
        view->lampOn = c.lampOn;
        view->lampShift = c.lampShift;
        view->flash = c.flash;
        view->extraLight = c.extra;
        EXPECT_EQ(Row(Render_GetShade(view, map.data(), falloff, c.depth)), c.row);
    }
    Render_SetSectorLight(20);
    view->lampOn = view->flash = view->extraLight = 0;
    // Without a colour map there is no row to point at, so the result is null even for a light
    // below full bright.
    EXPECT_EQ(Render_GetShade(view, nullptr, falloff, 0.0f), nullptr);
    // Span shade takes the depth as 16.16.
    EXPECT_EQ(Row(render_GetSpanShade(view, map.data(), falloff, 32 << 16)), 14);
    // Lamp without a falloff table adds nothing.
    view->lampOn = 1;
    EXPECT_EQ(Row(Render_GetShade(view, map.data(), nullptr, 0.0f)), 11);
}

TEST_F(ShadeTest, WallLightAndGivenLight)
{
    view->lampOn = view->flash = view->extraLight = 0;
    Render_SetSectorLight(20);
    // The wall's light is added to the sector's: 20 + 3 = 23 is row 8, and 20 + 11 = 31 reaches
    // full bright.
    EXPECT_EQ(Row(Render_GetWallShade(view, map.data(), falloff, 0.0f, 3)), 8);
    EXPECT_EQ(Row(Render_GetWallShade(view, map.data(), falloff, 0.0f, 11)), -1);
    // The wall's light comes on top of the distance floor: 17 - 2 = 15, row 16. Applied before the
    // floor, it would give another row.
    EXPECT_EQ(Row(Render_GetWallShade(view, map.data(), falloff, 64.0f, -2)), 16);
    // The sector's light alone decides full bright, before the wall's.
    Render_SetSectorLight(31);
    EXPECT_EQ(Render_GetWallShade(view, map.data(), falloff, 0.0f, -20), nullptr);
    // A given light sets the frame's floor from that light.
    Render_SetSectorLight(0);
    // The given 20 replaces the sector's 0. The call also leaves its light behind in g_frameLight,
    // so later shade calls need Render_SetSectorLight again.
    EXPECT_EQ(Row(Render_GetShadeForLight(view, map.data(), falloff, 64.0f, 20)), 14);
    EXPECT_EQ(g_frameLight.sevenEighths, 17);
    EXPECT_EQ(g_frameLight.scaled, 20 * 2048);
    Render_SetSectorLight(31);
    EXPECT_EQ(g_frameLight.sevenEighths, 25);
}

// Light levels and percents come from level files and their machinery. Far
// beyond the 0..31 levels they light as the levels at the ends do, and the
// effect maps saturate as for any large percent; nothing overflows.
TEST_F(ShadeTest, ExtremeLightsAndPercentsActAsTheEnds)
{
    view->lampOn = 1;
    view->flash = view->extraLight = 0;
    view->lampShift = -11;
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int,
    // and the minus sign would be applied only after the literal had its type.
    const int32_t huge = 2147483647, tiny = -2147483647 - 1;
    struct Case {
        int32_t sector, wall;
        // Moderate lights that must pick the same rows as the extreme pair.
        int32_t sameAsSector, sameAsWall;
    };
    const Case cases[] = {{2000000, 0, 31, 0}, {huge, 0, 31, 0}, {tiny, 0, -40, 0},   {20, huge, 20, 40},
                          {20, tiny, 20, -80}, {0, huge, 0, 80},  {tiny, tiny, -40, -80}};
    for (const Case& c : cases)
        for (float depth : {0.0f, 3.0f, 40.0f, 400.0f}) {
            Render_SetSectorLight(c.sector);
            const int got = Row(Render_GetWallShade(view, map.data(), falloff, depth, c.wall));
            const int shade = Row(Render_GetShade(view, map.data(), falloff, depth));
            // Comes last of the three calls because it overwrites the frame's light, which the two
            // before it read.
            const int given = Row(Render_GetShadeForLight(view, map.data(), falloff, depth, c.sector));
            Render_SetSectorLight(c.sameAsSector);
            EXPECT_EQ(got, Row(Render_GetWallShade(view, map.data(), falloff, depth, c.sameAsWall)))
                << c.sector << " " << c.wall << " at " << depth;
            EXPECT_EQ(shade, Row(Render_GetShade(view, map.data(), falloff, depth))) << c.sector << " at " << depth;
            EXPECT_EQ(given, Row(Render_GetShadeForLight(view, map.data(), falloff, depth, c.sameAsSector)))
                << c.sector << " at " << depth;
        }
    ASSERT_EQ(View_AllocShadeTable(view), 0);
    Palette pal;
    for (int i = 0; i < 256; ++i)
        pal.entries[i] = uint32_t(i) * 0x010101u;
    const uint8_t* t = view->effectTable;
    for (int32_t percent : {huge, tiny}) {
        View_BuildShadeTable(view, &pal, 1, 0x204080, percent);
        // Even-numbered maps take a merely large percent of the same sign as their odd neighbour's
        // extreme one; the loop below compares the pairs 1-2, 3-4 and 5-6.
        View_BuildShadeTable(view, &pal, 2, 0x204080, percent > 0 ? 50000 : -50000);
        View_BuildShadeTableScale(view, &pal, 3, 0, percent);
        View_BuildShadeTableScale(view, &pal, 4, 0, percent > 0 ? 50000 : -50000);
        View_BuildShadeTableBlend(view, &pal, 5, 0x204080, percent);
        View_BuildShadeTableBlend(view, &pal, 6, 0x204080, percent > 0 ? 50000 : -50000);
        for (int map = 1; map < 7; map += 2)
            EXPECT_EQ(std::vector<uint8_t>(t + map * 256, t + map * 256 + 256),
                      std::vector<uint8_t>(t + (map + 1) * 256, t + (map + 1) * 256 + 256))
                << "map " << map << " percent " << percent;
    }
    view->lampOn = 0;
    view->lampShift = 0;
}

TEST_F(ShadeTest, EffectTables)
{
    ASSERT_EQ(View_AllocShadeTable(view), 0);
    const uint8_t* t = view->effectTable;
    // A newly allocated table is already filled in: map 0 sends colour 77 to 0, while map 7 leaves
    // it as it is.
    EXPECT_EQ(t[0 * 256 + 77], 0);
    EXPECT_EQ(t[7 * 256 + 77], 77);
    // A palette of distinct greys (with one duplicate of an earlier entry).
    Palette pal;
    for (int i = 0; i < 256; ++i)
        pal.entries[i] = uint32_t(i) * 0x010101u;
    // Entries 100 and 200 now hold the same colour, so the search has to choose; the lower index
    // wins and 200 maps to 100.
    pal.entries[200] = pal.entries[100];
    View_BuildShadeTableScale(view, &pal, 3, 0, 100);
    for (int i = 16; i < 256; ++i)
        EXPECT_EQ(t[3 * 256 + i], i == 200 ? 100 : i) << i;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t[3 * 256 + i], i);
    // Half of grey 160 is grey 80, and in this palette a grey's index equals its value.
    View_BuildShadeTableScale(view, &pal, 4, 0, 50);
    EXPECT_EQ(t[4 * 256 + 160], 80);
    // Adds the whole tint to the colour: 50 + 16 = 66.
    View_BuildShadeTable(view, &pal, 5, 0x101010, 100);
    EXPECT_EQ(t[5 * 256 + 50], 66);
    // Mixes halfway to white: (50 + 255) / 2 = 152.5, which lands on entry 152.
    View_BuildShadeTableBlend(view, &pal, 6, 0xFFFFFF, 50);
    EXPECT_EQ(t[6 * 256 + 50], 152);
    // Map numbers outside 0..15 change nothing.
    std::vector<uint8_t> before(t, t + 16 * 256);
    View_BuildShadeTable(view, &pal, 16, 0, 0);
    View_BuildShadeTable(view, &pal, -1, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 16 * 256), before);
}

TEST_F(ShadeTest, FixedLightAndLamp)
{
    Render_SetFixedLight(1);
    Render_SetFixedLightLevel(31);
    EXPECT_EQ(Render_GetFixedLight(), 1);
    EXPECT_EQ(Render_GetFixedLightLevel(), 31);
    Render_SetFixedLight(0);

    World_SysStartup();
    // The lamp calls take no view; they reach this one through the world, so it has to be added
    // before the lamp is switched on.
    World_AddView(g_world, view);
    Render_LampOn();
    EXPECT_EQ(view->lampOn, 1);
    // Fading in brightens by ten levels a second until past -10.
    Render_StepLamp(0.5f);
    EXPECT_EQ(view->lampShift, -5);
    // 0.7 seconds take off 7 more levels, from -5 to -12. That is past -10, so the steps that
    // follow flicker instead of fading.
    Render_StepLamp(0.7f);
    EXPECT_EQ(view->lampShift, -12);
    // Flicker keeps the shift between -1 and -5 (or holds near the last).
    for (int i = 0; i < 5; ++i) {
        Render_StepLamp(0.1f);
        EXPECT_LE(view->lampShift, -1);
        EXPECT_GE(view->lampShift, -31);
    }
    Render_LampOffNow();
    EXPECT_EQ(view->lampOn, 0);
    EXPECT_EQ(view->lampShift, 0);
    // Must come before the shutdown, so that the world no longer holds a view that TearDown still
    // has to destroy. Slot 0 is the right one because the world was just started and this view was
    // the first added.
    g_world->views[0] = nullptr;   // the fixture destroys the view
    World_SysShutdown();
}

}   // namespace
