/*
 * Compiles small level descriptions into the scratch folder, loads them through the level module
 * and compares the sectors, walls, textures, objects and palettes that result. A compiled level
 * lies there in a tokenized and a text form, and the loader takes the tokenized one when both
 * exist. Tests that edit the text therefore remove the .lvb file first. Hooks and a recorder stand
 * in for the rest of the game and note starts, objects, sounds and load screen calls. Object
 * loading needs the level to be made current beforehand, and several tests end by checking that no
 * handle is left alive.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "content/Level.h"
#include "platform/OsFile.h"
#include "tests/content/LevelTestFixture.h"
#include "world/Slope.h"

using namespace content_test;

namespace {

// What two loads of one level must agree on, sector by sector.
std::string describe(const Level* level)
{
    // Links are written as indexes, with -1 for none, and the texture handle only as present or
    // not, because pointers and handles may differ between two loads of the same level.
    std::string out;
    char line[256];
    snprintf(line, sizeof line, "%s v%d.%d sectors %d textures %d\n", level->name, level->versionMajor,
             level->versionMinor, level->sectorCount, level->textureCount);
    out += line;
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        const Sector& s = level->sectors[i];
        snprintf(line, sizeof line, "S%d id %X light %d floor %g ceil %g flags %X %X layer %g verts %d walls %d v %d\n",
                 i, s.id, s.light, double(s.floorHeight), double(s.ceilingHeight), s.flags1, s.flags2,
                 double(s.layer), s.vertexCount, s.wallCount, s.vadjoin ? s.vadjoin->index : -1);
        out += line;
        for (int32_t w = 0; w < s.wallCount; ++w) {
            const Wall& wall = s.walls[w];
            snprintf(line, sizeof line, "  W%d %X adj %d mirror %d flags %X len %g tex %d\n", w, wall.wallNumber,
                     wall.pAdjoin ? wall.pAdjoin->index : -1, wall.pMirror ? wall.pMirror->wallIndex : -1,
                     wall.flags1, double(wall.length), wall.textures[WALL_TEX_MIDDLE] != 0);
            out += line;
        }
    }
    return out;
}

TEST_F(LevelTest, DemoLevelLoadsInTokenizedAndTextFormAlike)
{
    std::string error;
    ASSERT_TRUE(compile(demoDescription(), &error)) << error;

    // Both files exist: the tokenized one is read.
    printed().clear();
    // The text name is asked for, yet the message below names the .lvB file: the loader itself
    // swaps the extension.
    MHANDLE tokenized = loadLevel("demo1.lvt");
    ASSERT_NE(tokenized, nullptr) << printed();
    EXPECT_NE(printed().find("LOADING LEVEL: demo1.lvB"), std::string::npos) << printed();
    EXPECT_NE(printed().find("Level_Load: Loading .lvt file..."), std::string::npos);
    Level* level = lock(tokenized);
    // The compiler puts a compensating number into the first sector's floor offset line, so that
    // the checksum of a compiled level comes out at this one fixed value.
    EXPECT_EQ(level->lvtChecksum, LEVEL_FIXED_CHECKSUM);
    EXPECT_STREQ(level->name, "demo1");
    EXPECT_EQ(level->sectorCount, 21);   // with the crawl-way, the embers, the store room and the exit
    EXPECT_EQ(level->paletteCount, 1);
    EXPECT_STREQ(level->paletteNames[0], "demo1pal.pcx");
    EXPECT_EQ(level->shades[3].type, 3);
    // The description is a string of its own, taken while the level is locked, so it outlives the
    // level freed just below.
    const std::string fromTokens = describe(level);
    unlock(tokenized);
    freeLevel(tokenized);

    // Only the text remains: the same level, the same checksum.
    ASSERT_EQ(OsFile_Remove((dir + "demo1.lvb").c_str()), 0);
    // Without a new scan the resource layer would still list the .lvb file that was just removed.
    remount();
    printed().clear();
    MHANDLE text = loadLevel("demo1.lvt");
    ASSERT_NE(text, nullptr) << printed();
    EXPECT_NE(printed().find("LOADING LEVEL: demo1.lvt"), std::string::npos);
    level = lock(text);
    EXPECT_EQ(level->lvtChecksum, LEVEL_FIXED_CHECKSUM);
    EXPECT_EQ(describe(level), fromTokens);
    unlock(text);
    freeLevel(text);
    EXPECT_EQ(liveHandles(), 0);
}

TEST_F(LevelTest, CompiledLevelRoundTrips)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    MHANDLE h = loadLevel("small.lvt");
    ASSERT_NE(h, nullptr) << printed();
    Level* level = lock(h);
    ASSERT_EQ(level->sectorCount, 4);
    Sector* a = &level->sectors[0];
    Sector* b = &level->sectors[1];
    Sector* top = &level->sectors[2];
    Sector* wet = &level->sectors[3];
    // 0x1A is 26 in decimal, which is how the loader's messages name this sector.
    EXPECT_EQ(a->id, 0x1A);
    EXPECT_EQ(a->light, 20);
    EXPECT_FLOAT_EQ(b->floorHeight, 2.0f);
    EXPECT_FLOAT_EQ(b->ceilingHeight, 30.0f);
    EXPECT_EQ(b->flags1 & SECTOR_F1_SKY, SECTOR_F1_SKY);
    // The doorway: wall 3 of A (20,12)->(20,4) and wall 0 of B, mirrors of each other.
    ASSERT_EQ(a->wallCount, 6);
    EXPECT_EQ(a->walls[3].pAdjoin, b);
    ASSERT_NE(a->walls[3].pMirror, nullptr);
    // A mirror is a pointer to the very wall on the other side, so following pMirror twice leads
    // back to the starting wall.
    EXPECT_EQ(a->walls[3].pMirror, &b->walls[0]);
    EXPECT_EQ(b->walls[0].pMirror, &a->walls[3]);
    EXPECT_EQ(b->walls[0].pAdjoin, a);
    EXPECT_EQ(b->walls[2].pAdjoin, top);
    // These are the walls of A other than 3, so the doorway is the only opening in the room.
    for (int w : {0, 1, 2, 4, 5})
        EXPECT_EQ(a->walls[w].pAdjoin, nullptr) << w;
    // The water pair: stacked both ways, the water's walls solid.
    EXPECT_EQ(top->vadjoin, wet);
    EXPECT_EQ(wet->vadjoin, top);
    for (int w = 0; w < wet->wallCount; ++w)
        EXPECT_EQ(wet->walls[w].pAdjoin, nullptr);
    EXPECT_EQ(wet->flags1 & 0x80, 0x80u);
    // The slope hinges on B's doorway wall.
    ASSERT_NE(b->floorSlope, nullptr);
    EXPECT_EQ(b->floorSlope->hingeWall, &b->walls[0]);
    EXPECT_EQ(b->floorSlope->angle, 600);
    EXPECT_EQ(b->walls[0].flags2 & 0x10000000, 0x10000000u);
    // Walls: geometry and textures.
    EXPECT_FLOAT_EQ(a->walls[0].length, 20.0f);
    EXPECT_EQ(a->walls[0].angle, 0) << "a wall running north";
    // Angles grow clockwise from north and a quarter turn is 4096, which makes a full turn 16384.
    EXPECT_EQ(b->walls[1].angle, 4096) << "a wall running east";
    EXPECT_NE(a->walls[0].textures[WALL_TEX_MIDDLE], 0);
    EXPECT_EQ(level->textures[0].kind, LEVELTEX_STILL);
    EXPECT_GT(level->textures[0].useCount, 0);
    // Rectangles are convex.
    EXPECT_EQ(b->flags2 & 0x40000000, 0x40000000u);
    // Named sectors for the INF loader.
    Symbol* named = Symbol_Fetch(Level_GetSectorSymbols(), "WET");
    ASSERT_NE(named, nullptr);
    // The symbol holds the sector's address as an integer, so it can only be matched against a
    // pointer from this same load.
    EXPECT_EQ(named->value, intptr_t(wet));
    // The level item file: its flags and the team sounds.
    EXPECT_NE(level->hLevelItem, nullptr);
    EXPECT_EQ(level->flags & 1, 1u);
    EXPECT_EQ(recorded().sounds[0], "REDHORN.wav");
    EXPECT_EQ(recorded().sounds[1], "hornblo1.wav");
    // The level keeps the lowest and highest layer found among its sectors.
    EXPECT_EQ(level->minLayer, 0);
    EXPECT_EQ(level->maxLayer, 1);
    unlock(h);
    freeLevel(h);
}

// Edits of a valid level file that must be refused, each with its reason.
struct Edit {
    const char* what;
    // Changes the level text in place; each pass hands it a fresh copy of the valid text.
    std::function<void(std::string&)> apply;
};

// Only the first match is changed, which in a level file belongs to the earliest sector or wall
// that has it. The function returns void because ASSERT_NE needs that. A missing pattern fails the
// test but leaves only this helper, so the caller runs on with unedited text.
void replaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST_F(LevelTest, MalformedLevelsAreRefusedWithAMessage)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    // With the tokenized form still there the loader would read that, and the edits to the text
    // would go unnoticed.
    ASSERT_EQ(OsFile_Remove((dir + "small.lvb").c_str()), 0);
    const std::string good = readFile(dir + "small.lvt");
    // Several edits go just one step too far: A has six corners, so the last vertex is 5 and V2: 6
    // fails; there are four sectors, so the last is 3 and VADJOIN 4 fails. The negative adjoin is
    // -7 because -1 is the regular way to say that there is none.
    const Edit edits[] = {
        {"adjoin past the sectors", [](std::string& t) { replaceFirst(t, "ADJOIN: 1 MIRROR: 0", "ADJOIN: 9 MIRROR: 0"); }},
        {"negative adjoin", [](std::string& t) { replaceFirst(t, "ADJOIN: 1 MIRROR: 0", "ADJOIN: -7 MIRROR: 0"); }},
        {"mirror past the walls", [](std::string& t) { replaceFirst(t, "ADJOIN: 1 MIRROR: 0", "ADJOIN: 1 MIRROR: 4"); }},
        {"negative mirror", [](std::string& t) { replaceFirst(t, "ADJOIN: 1 MIRROR: 0", "ADJOIN: 1 MIRROR: -5"); }},
        {"vertex past the corners", [](std::string& t) { replaceFirst(t, "V1: 0 V2: 1", "V1: 0 V2: 6"); }},
        {"negative vertex", [](std::string& t) { replaceFirst(t, "V1: 0 V2: 1", "V1: -1 V2: 1"); }},
        {"vadjoin past the sectors", [](std::string& t) { replaceFirst(t, "VADJOIN 3", "VADJOIN 4"); }},
        {"sector count too large", [](std::string& t) { replaceFirst(t, "NUMSECTORS 4", "NUMSECTORS 5"); }},
        {"negative sector count", [](std::string& t) { replaceFirst(t, "NUMSECTORS 4", "NUMSECTORS -4"); }},
        {"huge wall count", [](std::string& t) { replaceFirst(t, "WALLS 6", "WALLS 99999999"); }},
        {"negative vertex count", [](std::string& t) { replaceFirst(t, "VERTICES 6", "VERTICES -2"); }},
        {"huge texture count", [](std::string& t) { replaceFirst(t, "TEXTURES 3", "TEXTURES 2000000000"); }},
        {"no palette", [](std::string& t) { replaceFirst(t, "PALETTES 1", "PALETTES 0"); }},
        {"wrong version", [](std::string& t) { replaceFirst(t, "LVT 1.1", "LVT 1.2"); }},
        {"truncated wall line", [](std::string& t) { replaceFirst(t, " DADJOIN: -1 DMIRROR: -1 FLAGS: 0 0 LIGHT: 0\n", "\n"); }},
        {"file cut short", [](std::string& t) { t.resize(t.size() / 2); }},
        {"hinge wall index past the walls is only reported",
         [](std::string& t) { replaceFirst(t, "SLOPEDFLOOR 1 0", "SLOPEDFLOOR 1 4"); }},
    };
    for (const Edit& e : edits) {
        std::string text = good;
        e.apply(text);
        put("small.lvt", text);
        printed().clear();
        MHANDLE h = loadLevel("small.lvt");
        // The expected outcome is picked by the wording of the label, so rewording that entry
        // would change what is checked for it.
        if (std::string(e.what).find("only reported") != std::string::npos) {
            ASSERT_NE(h, nullptr) << e.what << printed();
            EXPECT_NE(printed().find("Level:  floor hinge wall number 4 invalid for sector number 1"),
                      std::string::npos);
            Level* level = lock(h);
            // The level still loads with a bad hinge wall, but both the slope and its sector flag
            // must be gone, so that nothing acts on a flag without a slope behind it.
            EXPECT_EQ(level->sectors[1].floorSlope, nullptr);
            EXPECT_EQ(level->sectors[1].flags1 & SECTOR_F1_FLOOR_SLOPE, 0u);
            unlock(h);
            freeLevel(h);
            continue;
        }
        EXPECT_EQ(h, nullptr) << e.what;
        EXPECT_NE(printed().find(".lvt load FAILED!!!"), std::string::npos) << e.what << "\n" << printed();
        // If a bad level loads after all, it is freed here so that the handle count at the end
        // does not blame the other edits.
        if (h)
            freeLevel(h);
        // The next pass loads another text under the same name, so nothing of this one may stay
        // behind in the resource layer.
        Res_PurgeAll();
    }
    // The count is taken once after the whole loop, so a leak in any single pass shows up here.
    EXPECT_EQ(liveHandles(), 0) << "a refused level frees what it built";
}

// A sector's AMBIENT, a wall's LIGHT and a SHADE percent outside the
// ranges the renderer's tables are made for are held at the nearer bound
// on load, each with a line naming it.
TEST_F(LevelTest, LightsAndPercentsOutOfRangeAreHeldWithAMessage)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    ASSERT_EQ(OsFile_Remove((dir + "small.lvb").c_str()), 0);
    const std::string good = readFile(dir + "small.lvt");
    struct Case {
        const char* from;
        const char* to;
        const char* message;
        std::function<int32_t(const Level&)> held;
        int32_t want;
    };
    // replaceFirst alters the first match in the file, so the readers look at the first sector, at
    // its first wall and, for the percent, at shade 1.
    const auto ambient = [](const Level& l) { return l.sectors[0].light; };
    const auto wallLight = [](const Level& l) { return l.sectors[0].walls[0].light; };
    const auto percent = [](const Level& l) { return l.shades[1].percent; };
    // The messages name the sector by its id, 26, and not by its index 0. The last entry replaces
    // a value with itself: 40 lies within 0..1000, so it must be kept and nothing printed.
    const Case cases[] = {
        {"AMBIENT 20", "AMBIENT 2000000", "level_LoadSectors: AMBIENT of sector 26: 2000000 is outside 0..31, held at 31\n",
         ambient, 31},
        {"AMBIENT 20", "AMBIENT -5", "level_LoadSectors: AMBIENT of sector 26: -5 is outside 0..31, held at 0\n", ambient,
         0},
        {"LIGHT: 0\n", "LIGHT: 2147483647\n", ": 2147483647 is outside -31..31, held at 31\n", wallLight, 31},
        {"LIGHT: 0\n", "LIGHT: -40\n", ": -40 is outside -31..31, held at -31\n", wallLight, -31},
        {"40 G", "2000000000 G", "level_ParseLVTHeader: percent of shade 1: 2000000000 is outside 0..1000, held at 1000\n",
         percent, 1000},
        {"40 G", "-2000000000 G", "level_ParseLVTHeader: percent of shade 1: -2000000000 is outside 0..1000, held at 0\n",
         percent, 0},
        {"40 G", "40 G", "", percent, 40},
    };
    for (const Case& c : cases) {
        std::string text = good;
        replaceFirst(text, c.from, c.to);
        put("small.lvt", text);
        printed().clear();
        MHANDLE h = loadLevel("small.lvt");
        ASSERT_NE(h, nullptr) << c.to << printed();
        // The value is read within this expression while the level is locked; the unlock on the
        // next line pairs with the lock taken here.
        EXPECT_EQ(c.held(*lock(h)), c.want) << c.to;
        unlock(h);
        // An empty message marks the case in range, for which no line about a bound may appear at
        // all.
        if (c.message[0])
            EXPECT_NE(printed().find(c.message), std::string::npos) << c.to << "\n" << printed();
        else
            EXPECT_EQ(printed().find("is outside"), std::string::npos) << printed();
        freeLevel(h);
        Res_PurgeAll();
    }
}

TEST_F(LevelTest, BadTextureIndexesFallBackToTextureZero)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    ASSERT_EQ(OsFile_Remove((dir + "small.lvb").c_str()), 0);
    std::string text = readFile(dir + "small.lvt");
    // The level has three textures, indexes 0 to 2, so 77 and 9 lie past the table and -3 before
    // it.
    replaceFirst(text, "MID: 0 0 0 TOP: 0 0 0 BOT: 0", "MID: 77 0 0 TOP: -3 0 0 BOT: 9");
    replaceFirst(text, "TEXTURE: sky.pcx", "TEXTURE: ../outside.pcx");
    put("small.lvt", text);
    // A name with a path is never opened: the default texture stands in.
    writeFile("outside.pcx", readFile(dir + "sky.pcx"));
    writePcx("default.pcx", std::vector<uint8_t>(64, 77), 8, 8);
    MHANDLE h = loadLevel("small.lvt");
    ASSERT_NE(h, nullptr) << printed();
    EXPECT_NE(printed().find("Texture # 77 is not a valid index into the level texture table"), std::string::npos);
    EXPECT_NE(printed().find("Texture # -3 is not a valid index"), std::string::npos);
    EXPECT_NE(printed().find("Unable to load texture <../outside.pcx>"), std::string::npos);
    Level* level = lock(h);
    const Wall& wall = level->sectors[0].walls[0];
    // Only the middle texture falls back to texture 0. The top and bottom ones end up with no
    // handle, so code that reads a wall has to expect 0 there.
    EXPECT_EQ(wall.textures[WALL_TEX_MIDDLE], level->textures[0].handle);
    EXPECT_EQ(wall.textures[WALL_TEX_TOP], 0);
    EXPECT_EQ(wall.textures[WALL_TEX_BOTTOM], 0);
    char name[32];
    EXPECT_STREQ(Res_GetName(level->textures[2].handle, name, sizeof name), "DEFAULT.PCX");
    unlock(h);
    freeLevel(h);
}

TEST_F(LevelTest, TruncatedTokenFilesAreRefused)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    const std::string tokens = readFile(dir + "small.lvb");
    // The cuts fall within the first few bytes, a third of the way in and three bytes before the
    // end, so both an early and a very late end of data are tried.
    for (size_t cut : {size_t(4), size_t(9), tokens.size() / 3, tokens.size() - 3}) {
        put("small.lvb", tokens.substr(0, cut));
        printed().clear();
        MHANDLE h = loadLevel("small.lvt");
        // The intact text form still lies in the folder, so a null handle also shows that the
        // loader does not turn to it when the tokens are damaged.
        EXPECT_EQ(h, nullptr) << cut;
        EXPECT_NE(printed().find(".lvt load FAILED!!!"), std::string::npos) << cut;
        if (h)
            freeLevel(h);
    }
}

TEST_F(LevelTest, ObjectsPlaceTheStartSoundsAndOthers)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    MHANDLE h = loadLevel("small.lvt");
    ASSERT_NE(h, nullptr);
    // The object loader is given nothing but a file name, so the level that receives the sounds
    // and objects has to be the current one.
    Level_SetCurrent(h);
    printed().clear();
    intptr_t objects = Res_Alloc(ResType("OBTF"), "small.obt");
    // Success is reported as the plain value 1 and failure, further down, as 0.
    EXPECT_EQ(objects, 1) << printed();
    EXPECT_NE(printed().find("LOADING OBJECTS: small.obB"), std::string::npos);
    EXPECT_EQ(recorded().starts, 1);
    // The recorder keeps the id of the start sector, 0x1A, which is sector 0 of the level.
    EXPECT_EQ(recorded().startSector, 0x1A);
    EXPECT_NEAR(recorded().startYaw, 90.0f, 0.05f);
    // Crate 3 exists only on the easiest difficulty.
    EXPECT_EQ(recorded().objects, std::vector<std::string>{"crate"});
    Level* level = lock(h);
    ASSERT_EQ(List_GetFirst(level->ptSounds) != nullptr, true);
    auto* sound = static_cast<PtSound*>(List_GetFirst(level->ptSounds));
    EXPECT_FLOAT_EQ(sound->x, 44.0f);
    EXPECT_EQ(recorded().sounds.back(), "drip.wav");
    unlock(h);
    Res_Free(objects);
    // Freeing alone is not relied on to forget the resource; the flush makes the next Res_Alloc of
    // this name run the loader again.
    Res_FlushByName(ResType("OBTF"), "small.obt", 1);

    // On the easiest difficulty both crates; on none of the four, no player.
    recorded().objects.clear();
    recorded().difficulty = 0x100000;
    // Removing the token form makes the second round read the objects from text, so both readers
    // are covered by this test.
    ASSERT_EQ(OsFile_Remove((dir + "small.obb").c_str()), 0);
    remount();
    objects = Res_Alloc(ResType("OBTF"), "small.obt");
    EXPECT_EQ(objects, 1);
    EXPECT_EQ(recorded().objects.size(), 2u);
    Res_Free(objects);
    Res_FlushByName(ResType("OBTF"), "small.obt", 1);
    recorded().difficulty = 0x42;
    printed().clear();
    // The player's start is filtered by difficulty just as the crates are, and without a start the
    // whole object load fails.
    EXPECT_EQ(Res_Alloc(ResType("OBTF"), "small.obt"), 0);
    EXPECT_NE(printed().find("level_LoadObjects: No player object found."), std::string::npos);
    freeLevel(h);
}

// A level loaded for a restore takes its actors from the saved game: from
// the object file it reads the point sounds only.
// A level loaded for a restore makes no objects (the saved game brings them
// back) but its point sounds, and offers every other object but the start
// places to the restore (which makes the nodes again: no saved game keeps them).
TEST_F(LevelTest, ALevelLoadedForARestoreReadsOnlyThePointSoundsOfItsObjects)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    MHANDLE h = loadLevel("small.lvt");
    ASSERT_NE(h, nullptr);
    Level_SetCurrent(h);
    static std::vector<std::string> offered;
    offered.clear();
    // The hook is a plain function without captures, which is why the list it fills is static and
    // has to be cleared by hand.
    Level_hooks.restoreObject = [](const char* name, Sector*, float, float, float) { offered.push_back(name); };
    // Here 0 means success and 1 failure, the reverse of what Res_Alloc gives for the same object
    // file.
    EXPECT_EQ(Level_LoadObjectsForRestore("small.obt"), 0) << printed();
    EXPECT_EQ(recorded().starts, 0);
    EXPECT_TRUE(recorded().objects.empty());
    // The object file has two crates, but one belongs to the easiest difficulty only. A single
    // name shows that the difficulty filter also holds for a restore.
    EXPECT_EQ(offered, std::vector<std::string>{"crate"});
    Level* level = lock(h);
    auto* sound = static_cast<PtSound*>(List_GetFirst(level->ptSounds));
    ASSERT_NE(sound, nullptr);
    EXPECT_FLOAT_EQ(sound->x, 44.0f);
    // List_GetNext goes on from the List_GetFirst above, so a null result means that the level got
    // exactly one point sound.
    EXPECT_EQ(List_GetNext(level->ptSounds), nullptr);
    unlock(h);
    // Unlike a normal load, a restore does not treat the absence of a placed player as an error.
    EXPECT_EQ(printed().find("No player object found"), std::string::npos);
    EXPECT_EQ(Level_LoadObjectsForRestore("none.obt"), 1);
    freeLevel(h);
}

TEST_F(LevelTest, PaletteAndColourMapChangeOnlyWhenAskedForAnotherIndex)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    MHANDLE h = loadLevel("small.lvt");
    ASSERT_NE(h, nullptr);
    // The result is 0 when a palette was set and 1 when nothing changed, whether because the index
    // was current already or because loading failed.
    EXPECT_EQ(Level_ChangePalette(h, 0, 1), 0);
    EXPECT_EQ(recorded().paletteSets, 1);
    EXPECT_EQ(recorded().paletteEntry16, LevelArt_BuildPalette().entries[16]);
    EXPECT_EQ(Level_ChangePalette(h, 0, 1), 1) << "the current palette again changes nothing";
    EXPECT_EQ(recorded().paletteSets, 1);
    // Storing another index by hand makes palette 0 differ from the current one again, so the next
    // call has to set it anew.
    lock(h)->paletteIndex = 0xff;
    unlock(h);
    EXPECT_EQ(Level_ChangePalette(h, 0, 1), 0);
    EXPECT_EQ(recorded().paletteSets, 2);
    // An index past the list: reported, the fall-back is absent, the old stays.
    printed().clear();
    EXPECT_EQ(Level_ChangePalette(h, 3, 1), 1);
    EXPECT_NE(printed().find("Loading mrpal.pcx"), std::string::npos);
    // The earlier palette must still be held after the failed change, so the level is never left
    // without one.
    EXPECT_NE(lock(h)->hPalette, 0);
    unlock(h);

    EXPECT_EQ(Level_ChangeCMap(h, 0), 0);
    EXPECT_NE(lock(h)->hCMap, 0);
    unlock(h);
    EXPECT_EQ(Level_ChangeCMap(h, 0), 1);
    EXPECT_EQ(Level_LoadAltColorMaps(h), 0);
    Level* level = lock(h);
    for (MHANDLE alt : level->hAltCMaps)
        ASSERT_NE(alt, nullptr);
    // The compiler writes the alternates as copies of the main map.
    auto* main = static_cast<uint8_t*>(phs.handleLock(reinterpret_cast<MHANDLE>(level->hCMap)));
    auto* alt = static_cast<uint8_t*>(phs.handleLock(level->hAltCMaps[2]));
    // 8192 bytes are 32 rows of 256 colours, so index 200 in the check below is colour 200 in row
    // 0.
    EXPECT_EQ(memcmp(main, alt, 8192), 0);
    EXPECT_EQ(main[200], 200) << "row 0 leaves colours unchanged";
    // Each handleLock needs its own unlock, and the level that holds the map handles is unlocked
    // last.
    phs.handleUnlock(level->hAltCMaps[2]);
    phs.handleUnlock(reinterpret_cast<MHANDLE>(level->hCMap));
    unlock(h);
    freeLevel(h);
    EXPECT_EQ(liveHandles(), 0);
}

TEST_F(LevelTest, MissingPaletteIsReportedAndNothingIsSet)
{
    std::string error;
    ASSERT_TRUE(compile(smallLevel(), &error)) << error;
    ASSERT_EQ(OsFile_Remove((dir + "smallpal.pcx").c_str()), 0);
    remount();
    MHANDLE h = loadLevel("small.lvt");
    // The level loads without its palette file; the lack of it is noticed only when the palette is
    // asked for.
    ASSERT_NE(h, nullptr);
    printed().clear();
    EXPECT_EQ(Level_ChangePalette(h, 0, 1), 1);
    EXPECT_NE(printed().find("Level_ChangePalette:  Failed to set level palette <0>...Loading mrpal.pcx"),
              std::string::npos) << printed();
    EXPECT_NE(printed().find("Level_ChangePalette:  Failed to load default level palette file..."),
              std::string::npos);
    EXPECT_EQ(Level_ChangeCMap(h, 0), 1);
    EXPECT_NE(printed().find("Level_ChangeCMap:  Failed to set level cmap <0>..."), std::string::npos);
    EXPECT_EQ(recorded().paletteSets, 0);
    EXPECT_EQ(lock(h)->hCMap, 0) << "no colour map was taken";
    unlock(h);
    // This returns 0 even though no alternate map was loaded, so a caller cannot go by the result
    // and has to test the entries of hAltCMaps.
    EXPECT_EQ(Level_LoadAltColorMaps(h), 0);
    EXPECT_EQ(lock(h)->hAltCMaps[0], nullptr);
    unlock(h);
    freeLevel(h);
}

}  // namespace

namespace {

// What the loaders showed on the load screen, one "text total done" a call.
std::vector<std::string>& shown()
{
    // One list lives for the whole program so that hooks without captures can reach it; a test has
    // to clear it before recording.
    static std::vector<std::string> calls;
    return calls;
}

// A level of nine textures, seventeen rooms in a row and nine objects.
std::string manyPartsLevel()
{
    // The counts of 9, 17 and 9 are each one more than a multiple of the refresh step, so the
    // lists of expected calls also show what happens at an uneven end.
    std::string text = "level many\npalette smallpal.pcx\nparallax 1024 256\n";
    static const char* const kinds[9] = {"brick", "stone", "adobe", "beams", "sand", "water", "rock", "metal", "grating"};
    for (int t = 0; t < 9; ++t)
        text += "texture t" + std::to_string(t) + ".pcx " + kinds[t] + " 64 64\n";
    for (int s = 0; s < 17; ++s) {
        // Every room is 8 units wide and begins where the one before it ends: R2 spans 16 to 24
        // and shares its west edge with R1, which makes that edge a portal.
        const std::string x0 = std::to_string(s * 8), x1 = std::to_string(s * 8 + 8);
        text += "sector R" + std::to_string(s) + "\n id " + std::to_string(0x40 + s) +
                "\n light 20\n layer 1\n floor 0 t" + std::to_string(s % 9) + ".pcx\n ceiling 16 t0.pcx\n walls t1.pcx\n" +
                " v " + x0 + " 0\n v " + x0 + " 8\n v " + x1 + " 8\n v " + x1 + " 0\nend\n";
    }
    text += "object player 1 R0 4 0 4 0\n";
    // Eight crates and the player make nine objects. Crate o stands in the middle of room o: crate
    // 2 lies at x = 2 * 8 + 4 = 20, between 16 and 24.
    for (int o = 2; o <= 9; ++o)
        text += "object crate " + std::to_string(o) + " R" + std::to_string(o) + " " + std::to_string(o * 8 + 4) +
                " 0 4 0\n";
    return text;
}

}  // namespace

// The loaders show the load screen's text for each stage with the count, and
// refresh it every 4 textures, every 16 sectors and every 4 objects left.
TEST_F(LevelTest, TheLoadersShowTheirTextsAndRefreshTheLoadScreen)
{
    std::string error;
    ASSERT_TRUE(compile(manyPartsLevel(), &error)) << error;
    shown().clear();
    Level_hooks.updateLoadScreen = [](int32_t text, int32_t from, int32_t total, int32_t done) {
        EXPECT_EQ(from, 0);
        shown().push_back(std::to_string(text) + " " + std::to_string(total) + " " + std::to_string(done));
    };
    MHANDLE h = loadLevel("many.lvt");
    ASSERT_NE(h, nullptr) << printed();
    Level_SetCurrent(h);
    const intptr_t objects = Res_Alloc(ResType("OBTF"), "many.obt");
    EXPECT_EQ(objects, 1) << printed();
    // Each stage opens with the number of its text, 901 to 903, and passes 0 as text in the later
    // calls. Objects are counted by what is left, so with nine of them the refreshes come at 1 and
    // 5 done, and not at 4 and 8.
    const std::vector<std::string> expected = {
        "901 9 0", "0 9 0", "0 9 4", "0 9 8", "0 9 9",   // the textures: every 4th and the end
        "902 17 0", "0 17 0", "0 17 16",                  // the sectors: every 16th
        "903 9 0", "0 9 1", "0 9 5",                      // the objects: at 8 and 4 left
    };
    EXPECT_EQ(shown(), expected);
    Res_Free(objects);
    freeLevel(h);
}

// A restore refreshes the load screen every 16 sectors while it reads their
// saved items, through its own redraw (no service pass runs mid-restore).
TEST_F(LevelTest, TheRestoreRefreshesTheLoadScreenEverySixteenSectors)
{
    std::string error;
    ASSERT_TRUE(compile(manyPartsLevel(), &error)) << error;
    MHANDLE h = loadLevel("many.lvt");
    ASSERT_NE(h, nullptr) << printed();
    Level_SetCurrent(h);
    static std::vector<uint8_t> bytes;
    static size_t readAt;
    static MHANDLE target;
    bytes.clear();
    shown().clear();
    // This hook is expected to stay silent. It records under another word than the redraw hook, so
    // a call by the wrong route would show up in the comparison.
    Level_hooks.updateLoadScreen = [](int32_t text, int32_t, int32_t total, int32_t done) {
        shown().push_back("update " + std::to_string(text) + " " + std::to_string(total) + " " + std::to_string(done));
    };
    target = h;
    // The restore gets the level that is already loaded instead of reading it again, so only the
    // saved data is put to the test.
    Level_restoreHooks.loadLevelForRestore = [](const char*, int) { return target; };
    Level_restoreHooks.refreshLoadScreen = [](int32_t total, int32_t done) {
        shown().push_back("redraw " + std::to_string(total) + " " + std::to_string(done));
    };
    // A save in the middle of play draws no load screen.
    ASSERT_EQ(Level_SysSave([](void* buffer, uint32_t count) {
                  bytes.insert(bytes.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + count);
                  return 0;
              }), 0) << printed();
    EXPECT_TRUE(shown().empty());
    readAt = 0;
    EXPECT_EQ(Level_SysRestore([](void* buffer, uint32_t count) {
                  // The count is compared with what remains rather than added to readAt, so the
                  // sum cannot overflow; readAt never passes the size.
                  if (count > bytes.size() - readAt)
                      return 1;
                  memcpy(buffer, bytes.data() + readAt, count);
                  readAt += count;
                  return 0;
              }), 0) << printed();
    // The restore must use up exactly what the save wrote; a byte more or less would mean that the
    // two disagree on the layout.
    EXPECT_EQ(readAt, bytes.size());
    // Seventeen sectors have indexes 0 to 16, and only 0 and 16 are multiples of sixteen.
    const std::vector<std::string> expected = {"redraw 17 0", "redraw 17 16"};
    EXPECT_EQ(shown(), expected);
    // The hooks are global and one of them hands out this level's handle, so they are cleared
    // before the level is freed.
    Level_restoreHooks = LevelRestoreHooks{};
    freeLevel(h);
}
