#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/Level.h"
#include "core/Services.h"
#include "core/Tokenize.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "tests/TempDir.h"
#include "tools/LevelCompiler.h"
#include "tools/MediaWriter.h"

namespace {

const char* header =
    "level t\npalette tpal.pcx\nparallax 1024 256\ntexture w.pcx brick 64 64\n";

std::string room(const char* name, const char* corners, const char* extra = "")
{
    return std::string("sector ") + name + "\n floor 0 w.pcx\n ceiling 16 w.pcx\n walls w.pcx\n" + extra + corners +
           "end\n";
}

TEST(LevelCompilerTest, DescriptionsThatDoNotFitAreRefusedWithTheLine)
{
    struct Case {
        std::string text;
        const char* error;
    };
    const std::string a = room("A", " v 0 0\n v 0 10\n v 10 10\n v 10 0\n");
    const Case cases[] = {
        // B shares only part of A's east edge: the rooms do not meet corner to corner.
        {header + a + room("B", " v 10 2\n v 10 8\n v 20 8\n v 20 2\n"), "line 11: portal does not match"},
        // A wall marked portal with nobody behind it.
        {header + room("A", " v 0 0\n v 0 10 portal\n v 10 10\n v 10 0\n"), "line 10: the wall is marked portal"},
        // Corners going the other way round.
        {header + room("A", " v 0 0\n v 10 0\n v 10 10\n v 0 10\n"), "line 5: the corners of sector A must go clockwise"},
        // Solid on one side only.
        {header + room("A", " v 0 0\n v 0 10\n v 10 10 solid\n v 10 0\n") +
             room("B", " v 10 0\n v 10 10\n v 20 10\n v 20 0\n"),
         "line 11: the wall is solid on one side of the portal only"},
        {header + room("A", " v 0 0\n v 0 10 mid=nothere.pcx\n v 10 10\n v 10 0\n"), "line 10: unknown texture nothere.pcx"},
        {header + room("A", " v 0 0\n v 0 10\n v 10 10\n"), ""},   // three corners are enough
        {header + room("A", " v 0 0\n v 0 10\n"), "line 11: sector A needs at least three corners"},
        {std::string(header) + "texture ../x.pcx brick 64 64\n", "line 5: texture FILE.pcx KIND WIDTH HEIGHT"},
        {header + room("A", " v 0 0\n v 0 10\n v 10 10\n v 10 0\n") + "object crate 1 NOWHERE 1 0 1 0\n",
         "line 14: unknown sector NOWHERE"},
        {header + room("A", " v 0 0\n v 0 10\n v 10 10\n v 10 0\n", " slope floor 4 100\n"),
         "the slope's hinge wall is not a wall of the sector"},
        {header + room("A", " v 0 0\n v 0 10\n v 10 10\n v 10 0\n") + room("A", " v 0 0\n v 0 10\n v 10 10\n"),
         "sector A is given twice"},
    };
    for (const Case& c : cases) {
        LevelDesc desc;
        std::string error;
        bool ok = LevelCompiler_Parse(c.text, &desc, &error) && LevelCompiler_Resolve(&desc, &error);
        if (!*c.error) {
            EXPECT_TRUE(ok) << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error << "\n" << c.text;
    }
}

// The compiler and the media writer run inside a program (a test) leave the
// modules they worked through as they found them: one they brought up is
// terminated again (the program starts it later on its own table), one the
// program already ran is used and left running.
TEST(LevelCompilerTest, TheToolsLeaveTheProcesssModulesAsTheyFoundThem)
{
    const std::string dir = testdir::Make("levelc");
    ASSERT_FALSE(dir.empty());
    const std::string text = header + room("A", " v 0 0\n v 0 10\n v 10 10\n v 10 0\n");
    std::vector<std::string> files;
    std::string error;
    ASSERT_TRUE(LevelCompiler_Compile(text, dir, &files, &error)) << error;
    EXPECT_EQ(Pcx_IsInitialised(), 0);
    EXPECT_EQ(Tokenize_IsInitialised(), 0);
    EXPECT_FALSE(MediaWriter_BuildFont().empty());
    EXPECT_EQ(Text_GetSystemFont(), nullptr);
    ASSERT_TRUE(MediaWriter_WritePicture(dir + "title.pcx", 16, 8));
    EXPECT_EQ(Pcx_IsInitialised(), 0);

    // The picture module of the program's own keeps running, on its table.
    ModuleServices mine;
    Services_FillDefaults(&mine);
    ASSERT_EQ(Pcx_SysInitialize(&mine, nullptr), 0);
    ASSERT_TRUE(LevelCompiler_Compile(text, dir, &files, &error)) << error;
    EXPECT_EQ(Pcx_IsInitialised(), 1);
    EXPECT_EQ(Tokenize_IsInitialised(), 0);
    Pcx_SysTerminate();
    testdir::Remove(dir);
}

TEST(LevelCompilerTest, SharedEdgesBecomeMirroredPortals)
{
    LevelDesc desc;
    std::string error;
    const std::string text = header + room("A", " v 0 0\n v 0 10\n v 10 10\n v 10 0\n") +
                             room("B", " v 10 0\n v 10 10\n v 20 10\n v 20 0\n") +
                             room("C", " v 0 10\n v 0 20\n v 10 20\n v 10 10\n");
    ASSERT_TRUE(LevelCompiler_Parse(text, &desc, &error) && LevelCompiler_Resolve(&desc, &error)) << error;
    const LevelDescWall& east = desc.sectors[0].walls[2];   // (10,10) -> (10,0)
    EXPECT_EQ(east.adjoin, 1);
    EXPECT_EQ(east.mirror, 0);
    EXPECT_EQ(desc.sectors[1].walls[0].adjoin, 0);
    EXPECT_EQ(desc.sectors[1].walls[0].mirror, 2);
    EXPECT_EQ(desc.sectors[0].walls[1].adjoin, 2);          // (0,10) -> (10,10) under C
    EXPECT_EQ(desc.sectors[2].walls[3].adjoin, 0);
    // B and C touch only at a corner: no portal between them.
    for (const LevelDescWall& w : desc.sectors[1].walls)
        EXPECT_NE(w.adjoin, 2);
    EXPECT_EQ(desc.sectors[0].walls[0].adjoin, -1);

    // The level text carries the compensation in the first sector's OFFSET line.
    const std::string lvt = LevelCompiler_WriteLvt(desc, 123456789u);
    EXPECT_NE(lvt.find("FLOOR OFFSETS 1\n  OFFSET: 0 0 0 0 FLAGS: 0 123456789\n"), std::string::npos);
    EXPECT_NE(lvt.find("ADJOIN: 1 MIRROR: 0"), std::string::npos);
}

// Overlays: a wall's with its offsets (file units, 8 texels each), the
// floor's and the ceiling's with offsets and angle; an unknown overlay
// texture is refused with its line.
TEST(LevelCompilerTest, OverlaysAreWrittenWithTheirOffsets)
{
    const std::string text = std::string(header) + "texture plate.pcx sign 32 32\ntexture sun.pcx emblem 128 128\n" +
                             room("A", " v 0 0 over=plate.pcx overx=3 overy=-2.5\n v 0 10\n v 10 10\n v 10 0\n",
                                  " flooroverlay sun.pcx 24 8 90\n ceilingoverlay plate.pcx\n");
    LevelDesc desc;
    std::string error;
    ASSERT_TRUE(LevelCompiler_Parse(text, &desc, &error) && LevelCompiler_Resolve(&desc, &error)) << error;
    const std::string lvt = LevelCompiler_WriteLvt(desc, 0);
    EXPECT_NE(lvt.find("F_OVERLAY 2 24.0000 8.0000 90.0000\n"), std::string::npos) << lvt;
    EXPECT_NE(lvt.find("C_OVERLAY 1 0.0000 0.0000 0.0000\n"), std::string::npos) << lvt;
    EXPECT_NE(lvt.find("OVERLAY: 1 3.0000 -2.5000 ADJOIN"), std::string::npos) << lvt;
    EXPECT_NE(lvt.find("OVERLAY: -1 0.0000 0.0000 ADJOIN"), std::string::npos) << lvt;
    // Both new kinds draw see-through texels (colour 0) but keep a colour in
    // the last row and the last column, so loading crops nothing.
    for (const char* kind : {"sign", "emblem"}) {
        const std::vector<uint8_t> p = LevelArt_DrawTexture(kind, 32, 32);
        ASSERT_EQ(p.size(), 32u * 32u);
        bool zero = false, lastRow = false, lastColumn = false;
        for (int i = 0; i < 32; ++i) {
            lastRow |= p[31 * 32 + size_t(i)] != 0;
            lastColumn |= p[size_t(i) * 32 + 31] != 0;
        }
        for (uint8_t v : p)
            zero |= v == 0;
        EXPECT_TRUE(zero && lastRow && lastColumn) << kind;
    }
    const std::string bad = std::string(header) +
                            room("A", " v 0 0\n v 0 10\n v 10 10\n v 10 0\n", " flooroverlay none.pcx\n");
    EXPECT_FALSE(LevelCompiler_Parse(bad, &desc, &error) && LevelCompiler_Resolve(&desc, &error));
    EXPECT_NE(error.find("unknown texture none.pcx"), std::string::npos) << error;
}

// The demo sky (1024 x 256, as the levels name it) is drawn once round the
// turn and wraps upward when the player looks up: its mesas' outline runs on
// across the first and last columns as between any two neighbours, and the
// rows that show above the zenith when looking up as far as the player can
// (pitch 2275, 16 units a sky row) hold sky, no mesa.
TEST(LevelArt, TheSkyTilesRoundTheTurnAndAboveTheZenith)
{
    const int w = 1024, h = 256;
    const std::vector<uint8_t> p = LevelArt_DrawTexture("sky", w, h);
    ASSERT_EQ(p.size(), size_t(w) * size_t(h));
    const auto mesa = [&](int x, int y) { return p[size_t(y) * w + size_t(x)] >> 4 == 12; };   // the dusk ramp
    std::vector<int> ridge(w, h);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h && ridge[x] == h; ++y)
            if (mesa(x, y))
                ridge[x] = y;
    int worstInside = 0;
    for (int x = 0; x + 1 < w; ++x) {
        ASSERT_LT(ridge[x], h) << x;
        worstInside = std::max(worstInside, std::abs(ridge[x + 1] - ridge[x]));
    }
    EXPECT_LE(worstInside, 3);
    EXPECT_LE(std::abs(ridge[0] - ridge[w - 1]), worstInside);
    int rampsInside = 0, rampsAcross = 0;
    for (int x = 0; x < w; ++x) {
        int differ = 0;
        for (int y = 0; y < h; ++y)
            differ += p[size_t(y) * w + size_t(x)] >> 4 != p[size_t(y) * w + size_t((x + 1) % w)] >> 4;
        if (x + 1 < w)
            rampsInside = std::max(rampsInside, differ);
        else
            rampsAcross = differ;
    }
    EXPECT_LE(rampsAcross, rampsInside);
    for (int y = h - 2275 / 16; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_FALSE(mesa(x, y)) << x << ", " << y;
}

}  // namespace
