/*
 * Checks the level module at run time: saving and restoring changed sectors and walls, reading
 * text lines, starting and stopping point sounds, and clearing textures that no wall part shows.
 * Apart from the line reader's test, each test compiles smallLevel(), loads the result as
 * small.lvt and makes it current, because calls such as Level_SysSave take no level argument. The
 * hooks are lambdas without captures, so the variables at file level carry the clock, the layer,
 * the saved bytes and the recorded events between test and hook. These outlive a test, so a test
 * sets or clears them before it relies on them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>

#include "content/Level.h"
#include "tests/content/LevelTestFixture.h"

using namespace content_test;

namespace {

std::vector<uint8_t> saved;
// Offset of the next byte Read hands out. It must be set to 0 before each restore and never pass
// saved.size(), or the unsigned subtraction in Read would wrap.
size_t readAt;
int Write(void* buffer, uint32_t count)
{
    saved.insert(saved.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + count);
    return 0;
}
int Read(void* buffer, uint32_t count)
{
    // A short read fails whole: nothing is copied and readAt stays put. With 10 bytes saved and
    // readAt at 8, a count of 2 succeeds and 3 returns 1.
    if (count > saved.size() - readAt)
        return 1;
    memcpy(buffer, saved.data() + readAt, count);
    readAt += count;
    return 0;
}
MHANDLE restoreTarget;
std::string restoreName;

TEST_F(LevelTest, SavedSectionKeepsChangedSectorsAndWalls)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    MHANDLE h = loadLevel("small.lvt");
    ASSERT_NE(h, nullptr);
    Level_SetCurrent(h);

    // Nothing changed: per sector and per wall only the two flag words.
    saved.clear();
    ASSERT_EQ(Level_SysSave(Write), 0) << printed();
    Level* level = lock(h);
    size_t records = 0;
    for (int32_t i = 0; i < level->sectorCount; ++i)
        records += 1 + size_t(level->sectors[i].wallCount);
    unlock(h);
    // Twelve header bytes, a length byte, the name, two 4-byte flag words per record and one
    // closing byte. If each listed vertex of smallLevel() gives a wall, that is 4 sectors and 18
    // walls, so 22 records and 12 + 1 + 5 + 176 + 1 = 195 bytes.
    EXPECT_EQ(saved.size(), 12 + 1 + strlen("small") + 8 * records + 1);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "LevB");
    // The name starts at offset 13, behind the header and its length byte. The comparison is
    // bounded because more data follows the name directly, and it ignores case.
    EXPECT_EQ(strncasecmp(reinterpret_cast<const char*>(saved.data() + 13), "small", 5), 0);

    // A changed sector and wall: their records follow their flag words.
    level = lock(h);
    level->sectors[1].light = 5;
    // The flag is what gets the new light saved; the module is not told of the change in any other
    // way.
    level->sectors[1].flags2 |= SECTOR_F2_CHANGED;
    level->sectors[0].walls[2].light = 7;
    level->sectors[0].walls[2].flags2 |= WALL_F2_CHANGED;
    unlock(h);
    saved.clear();
    ASSERT_EQ(Level_SysSave(Write), 0);
    EXPECT_GT(saved.size(), 12 + 1 + strlen("small") + 8 * records + 1);

    // Restore onto the level as loaded: the changes come back.
    level = lock(h);
    // Overwrites both values in memory, so that the 5 and 7 checked below can only come from the
    // saved bytes.
    level->sectors[1].light = 31;
    level->sectors[0].walls[2].light = 0;
    unlock(h);
    restoreTarget = h;
    // Hands back the level that is already loaded and notes the name asked for, so the restore
    // writes into the same memory the test inspects.
    Level_restoreHooks.loadLevelForRestore = [](const char* name, int) {
        restoreName = name;
        return restoreTarget;
    };
    readAt = 0;
    EXPECT_EQ(Level_SysRestore(Read), 0) << printed();
    EXPECT_EQ(strcasecmp(restoreName.c_str(), "small"), 0);
    // The restore must consume exactly what the save wrote; a byte left over would mean the two
    // disagree about the format.
    EXPECT_EQ(readAt, saved.size());
    level = lock(h);
    EXPECT_EQ(level->sectors[1].light, 5);
    EXPECT_EQ(level->sectors[0].walls[2].light, 7);
    unlock(h);

    // A saved name that is a path is not loaded; a wrong tag fails at once.
    std::vector<uint8_t> good = saved;
    // Keeps the valid 12-byte header and puts a new name behind it: length 9, then the nine
    // characters of the path. The failure is then due to the name, and the empty restoreName shows
    // that the load hook was not reached.
    saved.resize(12);
    saved.push_back(9);
    for (char c : std::string("../secret"))
        saved.push_back(uint8_t(c));
    restoreName.clear();
    readAt = 0;
    EXPECT_EQ(Level_SysRestore(Read), 1);
    EXPECT_EQ(restoreName, "");
    saved = good;
    saved[0] = 'X';
    readAt = 0;
    EXPECT_EQ(Level_SysRestore(Read), 1);
    // Without a current level the save fails.
    Level_SetCurrent(nullptr);
    saved.clear();
    EXPECT_EQ(Level_SysSave(Write), 1);
    // The fixture resets Level_hooks but not these, so the test puts them back itself.
    Level_restoreHooks = LevelRestoreHooks{};
    freeLevel(h);
}

TEST_F(LevelTest, ParseLineSkipsCommentsAndCutsLongLines)
{
    put("lines.txt", "# comment\n\n   \t# indented comment\nfirst line\n" + std::string(40, 'x') +
                         "\nshort\r\n  \r\nlast");
    MFILE f = phs.fileOpen("lines.txt", "rt");
    ASSERT_NE(f, nullptr);
    // Room for 15 characters and the terminator. Of the 40 x's the first 15 are returned and the
    // other 25 dropped, so the next call starts at "short" and not in the middle of the long line.
    char buffer[16];
    // A last argument of 1 returns the line in upper case; 0 leaves the case alone. The comment
    // and blank lines before it are passed over within this one call.
    ASSERT_EQ(Level_ParseLine(f, buffer, sizeof buffer, 1), 1);
    EXPECT_STREQ(buffer, "FIRST LINE");
    printed().clear();
    ASSERT_EQ(Level_ParseLine(f, buffer, sizeof buffer, 0), 1);
    EXPECT_EQ(std::string(buffer), std::string(15, 'x'));
    EXPECT_NE(printed().find("Level_ParseLine: Line length exceeded 15 characters, extra ignored"),
              std::string::npos);
    ASSERT_EQ(Level_ParseLine(f, buffer, sizeof buffer, 0), 1);
    EXPECT_STREQ(buffer, "short");
    ASSERT_EQ(Level_ParseLine(f, buffer, sizeof buffer, 0), 1);
    // The last line has no newline and still counts as a line; only the call after it returns 0.
    EXPECT_STREQ(buffer, "last");
    EXPECT_EQ(Level_ParseLine(f, buffer, sizeof buffer, 0), 0);
    phs.fileClose(f);
    EXPECT_EQ(Level_MatchKeyword("  \tSEQ 1", "SEQ"), 1);
    // Leading blanks are skipped, but the keyword's case must match.
    EXPECT_EQ(Level_MatchKeyword("seq", "SEQ"), 0);
}

}  // namespace

namespace {

uint32_t clockMs;
int32_t playerLayer;
std::vector<std::string> soundEvents;

TEST_F(LevelTest, PointSoundsPlayOnlyOnThePlayersLayer)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    MHANDLE h = loadLevel("small.lvt");
    ASSERT_NE(h, nullptr);
    Level_SetCurrent(h);
    intptr_t objects = Res_Alloc(ResType("OBTF"), "small.obt");
    ASSERT_EQ(objects, 1);
    phs.getTime = []() { return clockMs; };
    Level_hooks.playerLayer = []() { return playerLayer; };
    Level_hooks.startPtSound = [](const PtSound* s) {
        soundEvents.push_back("start " + std::to_string(int(s->x)));
        // The instance number that the module must keep and hand to stopPtSound later, hence "stop
        // 77" below.
        return uint32_t(77);
    };
    Level_hooks.stopPtSound = [](uint32_t instance) { soundEvents.push_back("stop " + std::to_string(instance)); };
    soundEvents.clear();
    // The drip lies in WET, layer 0; the player starts on layer 1.
    clockMs = 10000;
    playerLayer = 1;
    Level_UpdatePtSounds(h);
    EXPECT_TRUE(soundEvents.empty());
    playerLayer = 0;
    clockMs += 200;
    Level_UpdatePtSounds(h);
    EXPECT_TRUE(soundEvents.empty()) << "at most every 500 ms";
    // Now 10500, exactly 500 ms after the look at 10000. The refused call at 10200 must not count
    // as a look, or only 300 ms would have passed here.
    clockMs += 300;
    Level_UpdatePtSounds(h);
    EXPECT_EQ(soundEvents, std::vector<std::string>{"start 44"});
    clockMs += 500;
    Level_UpdatePtSounds(h);
    EXPECT_EQ(soundEvents.size(), 1u) << "a playing sound is not started again";
    playerLayer = 2;
    clockMs += 500;
    Level_UpdatePtSounds(h);
    EXPECT_EQ(soundEvents.back(), "stop 77");
    Res_Free(objects);
    Res_FlushByName(ResType("OBTF"), "small.obt", 1);
    freeLevel(h);
}

// The game clock goes back when a saved game is restored, and the module
// starts again at every level: a level made current again, or the module
// started again, looks at its point sounds on its first update whatever the
// time of the last look.
TEST_F(LevelTest, ALevelMadeCurrentAgainLooksAtItsPointSoundsAtOnceWhenTheClockWentBack)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    phs.getTime = []() { return clockMs; };
    Level_hooks.playerLayer = []() { return 0; };
    Level_hooks.startPtSound = [](const PtSound* s) {
        soundEvents.push_back("start " + std::to_string(int(s->x)));
        return uint32_t(77);
    };
    // The first pass keeps the module running between the two loads; the second also shuts it down
    // and starts it again. Both must forget the time of the last look.
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "the module started again" : "the level loaded again");
        soundEvents.clear();
        MHANDLE h = loadLevel("small.lvt");
        ASSERT_NE(h, nullptr);
        Level_SetCurrent(h);
        intptr_t objects = Res_Alloc(ResType("OBTF"), "small.obt");
        ASSERT_EQ(objects, 1);
        clockMs = 60000;
        Level_UpdatePtSounds(h);
        ASSERT_EQ(soundEvents, std::vector<std::string>{"start 44"});
        Res_Free(objects);
        Res_FlushByName(ResType("OBTF"), "small.obt", 1);
        freeLevel(h);
        if (restart) {
            Level_SysShutdown();
            ASSERT_EQ(Level_GetCurrent(), nullptr);
            ASSERT_EQ(Level_SysStartup(), 0);
        }
        // Back to the clock of an earlier save: the drip starts at once.
        h = loadLevel("small.lvt");
        ASSERT_NE(h, nullptr);
        Level_SetCurrent(h);
        objects = Res_Alloc(ResType("OBTF"), "small.obt");
        // Far behind the look at 60000. If that time were kept and the next look fell due at
        // 60500, the drip would stay silent until the clock caught up.
        clockMs = 1000;
        Level_UpdatePtSounds(h);
        EXPECT_EQ(soundEvents, (std::vector<std::string>{"start 44", "start 44"}));
        Res_Free(objects);
        Res_FlushByName(ResType("OBTF"), "small.obt", 1);
        freeLevel(h);
    }
}

TEST_F(LevelTest, BogusUpperAndLowerTexturesAreCleared)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    MHANDLE h = loadLevel("small.lvt");
    ASSERT_NE(h, nullptr);
    Level_SetCurrent(h);
    Level* level = lock(h);
    int expected = 0;
    for (int32_t i = 0; i < level->sectorCount; ++i)
        for (int32_t w = 0; w < level->sectors[i].wallCount; ++w) {
            const Wall& wall = level->sectors[i].walls[w];
            if (wall.adjoinType & WALL_ADJ_SECOND)
                continue;
            // Each comparison adds 0 or 1, so a wall can count twice: once for a top texture
            // without an upper part and once for a bottom texture without a lower part.
            expected += (wall.textures[WALL_TEX_TOP] && !(wall.adjoinType & WALL_ADJ_UPPER)) +
                        (wall.textures[WALL_TEX_BOTTOM] && !(wall.adjoinType & WALL_ADJ_LOWER));
        }
    const Wall& door = level->sectors[0].walls[3];
    EXPECT_TRUE(door.adjoinType & WALL_ADJ_LOWER) << "room B's floor is a step up";
    unlock(h);
    // Guards the next check, which would prove nothing if the level had no such textures.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(Level_ClearBogusTextures(), expected);
    level = lock(h);
    EXPECT_NE(door.textures[WALL_TEX_BOTTOM], 0) << "the step's riser keeps its texture";
    EXPECT_EQ(level->sectors[0].walls[0].textures[WALL_TEX_TOP], 0);
    // Clearing also marks the wall as changed, the flag that makes Level_SysSave write a wall's
    // record.
    EXPECT_TRUE(level->sectors[0].walls[0].flags2 & WALL_F2_CHANGED);
    unlock(h);
    // A second run finds nothing left to clear.
    EXPECT_EQ(Level_ClearBogusTextures(), 0);
    freeLevel(h);
}

}  // namespace
