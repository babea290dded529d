// The demo level's sector machinery, loaded as the game loads it: the level
// file, the object file and, after it, the INF resource; driven by a player actor,
// the object database's dispatch and the timed tasks.
#include "content/Item.h"
#include "content/Texture.h"
#include "core/Tokenize.h"
#include "devices/Pcx.h"
#include "tests/world/MechFiles.h"
#include "tools/LevelCompiler.h"
#include "world/DbmDispatch.h"

using namespace mechtest;
using worldtest::gameTime;

namespace {

class DemoMechTest : public MechFilesFixture {
protected:
    bool RealTextures() override { return true; }
    void SetUp() override
    {
        MechFilesFixture::SetUp();
        ASSERT_EQ(Tokenize_SysInitialize(&services, nullptr), 0);
        Pcx_SysInitialize(&services, nullptr);
        ASSERT_EQ(Item_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Texture_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Level_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Level_SysStartup(), 0);
        Res_RegisterType(ResType("ITEM"), Item_LoadItem);
        for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PCXP"), ResType("PBMP")})
            Res_RegisterType(type, Texture_ResourceHandler);
        Res_RegisterType(ResType("LVTF"), Level_ResourceHandler);
        Res_RegisterType(ResType("OBTF"), Level_ResourceHandler);
        std::string text;
        if (FILE* f = fopen(MR_SOURCE_DIR "/data/levels/demo1.lvd", "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            fclose(f);
        }
        std::vector<std::string> files;
        std::string error;
        ASSERT_TRUE(LevelCompiler_Compile(text, dir, &files, &error, &services)) << error;
        Put("mounted.txt", "\n");
        hDemo = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("LVTF"), "demo1.lvt"));
        ASSERT_NE(hDemo, nullptr) << worldtest::printed;
        Level_SetCurrent(hDemo);
        demo = static_cast<Level*>(services.handleLock(hDemo));
        DB_SetLevel(demo);
        objects = Res_Alloc(ResType("OBTF"), "demo1.obt");
        ASSERT_NE(objects, 0) << worldtest::printed;
        // As the shell does after the objects: the level's INF resource.
        inf = Res_Alloc(ResType("INFF"), "demo1.inf");
        ASSERT_NE(inf, 0) << worldtest::printed;
    }
    void TearDown() override
    {
        if (inf)
            Res_Free(inf);
        if (objects)
            Res_Free(objects);
        if (hDemo) {
            Level_SetCurrent(nullptr);
            services.handleUnlock(hDemo);
            Res_Free(intptr_t(hDemo));
        }
        Res_PurgeAll();
        DB_SetLevel(level);
        Level_SysShutdown();
        Level_SysTerminate();
        Texture_SysTerminate();
        Item_SysTerminate();
        Tokenize_SysTerminate();
        MechFilesFixture::TearDown();
    }
    Sector* Named(const char* name)
    {
        for (int i = 0; i < demo->sectorCount; ++i)
            if (demo->sectors[i].id == idOf(name))
                return &demo->sectors[i];
        return nullptr;
    }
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
    MHANDLE hDemo = nullptr;
    Level* demo = nullptr;
    intptr_t objects = 0;
    intptr_t inf = 0;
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
