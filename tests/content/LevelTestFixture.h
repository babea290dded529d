// The level module over the content test's services: grammars registered,
// the 'LVTF' and 'OBTF' handler, the sector symbol table, and hooks that
// record what the loader hands its neighbours.
#pragma once

#include <string>
#include <vector>

#include "content/Level.h"
#include "tests/content/ContentTest.h"
#include "world/Sector.h"
#include "world/Symbol.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

namespace content_test {

// What the hooks installed by SetUp saw during a load, for tests to compare with the level's
// description.
struct Recorded {
    std::vector<std::string> sounds;        // registered sound names
    std::vector<std::string> objects;       // created objects' names
    int starts = 0;
    int32_t startSector = 0;
    float startYaw = 0;
    int paletteSets = 0;
    uint32_t paletteEntry16 = 0;
    // The difficulty hook reads this at each call, so a test can change it before loading a level.
    uint32_t difficulty = 0x200000;
};
inline Recorded& recorded()
{
    // One object shared by all files that include this header, since the function is inline. It
    // lives until the program ends, which is why SetUp assigns a fresh Recorded for each test.
    static Recorded r;
    return r;
}

class LevelTest : public ContentTest {
protected:
    void SetUp() override
    {
        ContentTest::SetUp();
        WorldHooks_Set(nullptr);
        // Symbols come up before the level module, and TearDown takes them down in the opposite
        // order. A failed ASSERT here makes the test framework skip the test body but still run
        // TearDown.
        ASSERT_EQ(Symbol_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Symbol_SysStartup(), 0);
        ASSERT_EQ(Level_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Level_SysStartup(), 0);
        Res_RegisterType(ResType("LVTF"), Level_ResourceHandler);
        Res_RegisterType(ResType("OBTF"), Level_ResourceHandler);
        recorded() = Recorded{};
        Level_hooks = LevelHooks{};
        Level_hooks.registerDigi = [](const char* name, int32_t) -> intptr_t {
            recorded().sounds.push_back(name);
            // The count after adding serves as the handle: the first sound gets 1, the second 2,
            // and none gets 0.
            return intptr_t(recorded().sounds.size());
        };
        Level_hooks.setStartPosition = [](int32_t sector, float, float, float, float, float yaw, float) {
            ++recorded().starts;
            recorded().startSector = sector;
            recorded().startYaw = yaw;
        };
        Level_hooks.createObject = [](const char* name, Sector*, float, float, float, int, uint32_t, uint32_t, int16_t,
                                      int16_t, int16_t) { recorded().objects.push_back(name); };
        Level_hooks.difficulty = []() { return recorded().difficulty; };
        Level_hooks.setPaletteRange = [](const void* palette, int32_t first, int32_t count) {
            ++recorded().paletteSets;
            EXPECT_EQ(first, 16);
            EXPECT_EQ(count, 240);
            // The pointer is to entry 0 of the palette, not to the first entry of the range, so
            // index 16 is the first of the 240 entries set (16 to 255).
            recorded().paletteEntry16 = static_cast<const uint32_t*>(palette)[16];
            return 0;
        };
    }
    void TearDown() override
    {
        // Resources are purged with no level current and while the level and symbol modules are
        // still up; only then are the hooks reset and the modules shut down.
        Level_SetCurrent(nullptr);
        Res_PurgeAll();
        Level_hooks = LevelHooks{};
        Level_SysShutdown();
        Level_SysTerminate();
        Symbol_SysShutdown();
        Symbol_SysTerminate();
        ContentTest::TearDown();
    }

    // The demo level's description from the sources.
    std::string demoDescription()
    {
        std::string text = readFile(std::string(MR_SOURCE_DIR) + "/data/levels/demo1.lvd");
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_NE(text, "<none>");
        return text;
    }

    MHANDLE loadLevel(const char* name)
    {
        // The resource value of an 'LVTF' is the level's handle, and freeLevel casts it back.
        // Callers check it for null and must lock it to reach the Level.
        return reinterpret_cast<MHANDLE>(Res_Alloc(ResType("LVTF"), name));
    }
    void freeLevel(MHANDLE level)
    {
        // The module must not be left with a current level that is about to be freed. The purge
        // that follows takes no name, so it is not limited to this level.
        if (Level_GetCurrent() == level)
            Level_SetCurrent(nullptr);
        Res_Free(intptr_t(level));
        Res_PurgeAll();
    }
    // Use the pointer only until the matching unlock, and take a new one after that.
    Level* lock(MHANDLE h) { return static_cast<Level*>(phs.handleLock(h)); }
    void unlock(MHANDLE h) { phs.handleUnlock(h); }
};

// A small level: two rooms joined by a doorway, the second one step up with
// a sloped floor, and a water pair.
inline const char* smallLevel()
{
    // Tests rely on the order here: sectors[0] is ROOMA, sectors[1] is ROOMB, and wall 3 of ROOMA,
    // from 20 12 to 20 4, is the doorway. ROOMB lists that edge the other way round, and its floor
    // at 2 against 0 makes the step. TOP and WET share one outline and meet at height 2. The
    // drip's x of 44 appears in the expected "start 44".
    return "level small\n"
           "palette smallpal.pcx\n"
           "parallax 1024 256\n"
           "shade 1 200 100 50 40 G\n"
           "texture wall.pcx brick 64 64\n"
           "texture flat.pcx stone 64 64\n"
           "texture sky.pcx sky 256 64\n"
           "sector ROOMA\n id 1A\n light 20\n layer 1\n floor 0 flat.pcx\n ceiling 16 flat.pcx\n walls wall.pcx\n"
           " v 0 0\n v 0 20\n v 20 20\n v 20 12\n v 20 4\n v 20 0\nend\n"
           "sector ROOMB\n id 1B\n light 31\n layer 1\n flags 1 0\n floor 2 flat.pcx\n ceiling 30 sky.pcx\n"
           " walls wall.pcx\n slope floor 0 600\n"
           " v 20 4\n v 20 12\n v 40 12\n v 40 4\nend\n"
           "sector TOP\n id 1C\n light 31\n floor 2 flat.pcx\n ceiling 30 sky.pcx\n walls wall.pcx\n vadjoin WET\n"
           " v 40 4\n v 40 12\n v 48 12\n v 48 4\nend\n"
           "sector WET\n id 1D\n light 10\n flags 0x80 0\n floor -6 flat.pcx\n ceiling 2 flat.pcx\n"
           " walls wall.pcx\n vadjoin TOP\n nojoin\n"
           " v 40 4\n v 40 12\n v 48 12\n v 48 4\nend\n"
           "item small.itm\n int FLAGS 32\n str SND_REDWON redhorn\nend\n"
           "object player 1 ROOMA 5 0 5 90\n"
           "object crate 2 ROOMB 30 2 8 0\n"
           "object crate 3 ROOMB 32 2 8 0 0 0x10000000\n"
           "sound drip 4 WET 44 -4 8\n";
}

}  // namespace content_test
