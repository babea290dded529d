// The automap: modes and keys, scrolling, zoom, layers with their messages,
// the move to the map centre, and the drawing of walls and markers over a
// level built in the test.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Math.h"
#include "tests/ui/ScreenFixture.h"
#include "tools/WorldBuild.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Symbol.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

using namespace ui_test;

namespace {

void mapTest_Drop(void*, const uint8_t*, uint32_t, const uint8_t*, int) {}

const char* mapTexts =
    "630 0: \"Layer low\"\n"
    "649 0: \"Layer -1\"\n"
    "650 0: \"Layer 0\"\n"
    "651 0: \"Layer 1\"\n"
    "671 0: \"All layers\"\n"
    "672 0: \"Cannot move there\"\n";

// Room A (0..40 x 0..40) and room B (40..80 x 0..40) on layer 0, joined;
// room C (0..40 x 0..40, floor 50) on layer 1 above room A.
class MapTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        Math_BuildTables();
        ASSERT_EQ(Symbol_SysInitialize(&uiServices(), nullptr), 0);
        ASSERT_EQ(Symbol_SysStartup(), 0);
        root = Symbol_NewTable();
        CmmEng_SetRootTable(root);
        ASSERT_EQ(Router_SysInitialize(&uiServices(), nullptr), 0);
        ASSERT_EQ(Router_SysStartup(), 0);
        RouterNetDriver driver{nullptr, nullptr, mapTest_Drop, nullptr, nullptr, nullptr};
        Router_SetNetDriver(&driver);
        WorldHooks_Set(nullptr);
        ASSERT_EQ(DB_SysInitialize(&uiServices(), nullptr), 0);
        ASSERT_EQ(DB_SysStartup(), 0);
        ASSERT_EQ(DB_SysOpen(), 0);
        ASSERT_EQ(Actor_SysOpen(), 0);
        build = WorldBuild_New(4);
        ASSERT_EQ(WorldBuild_AddBox(build, 0, 0, 40, 40, 0, 40), 0);
        ASSERT_EQ(WorldBuild_AddBox(build, 40, 0, 80, 40, 0, 40), 1);
        ASSERT_EQ(WorldBuild_AddBox(build, 0, 0, 40, 40, 50, 90), 2);
        WorldBuild_JoinAll(build);
        level = WorldBuild_Finish(build);
        ASSERT_NE(level, nullptr);
        level->sectors[2].layer = 1.0f;
        level->minLayer = 0;
        level->maxLayer = 1;
        DB_SetLevel(level);
        player = Actor_New();
        ASSERT_NE(player, nullptr);
        player->logicData = &fake();
        player->flags |= ACTOR_VISIBLE;
        Actor_SetPosition(player, 20, 0, 20, &level->sectors[0]);
        view.cameraActor = player;
        fake().p.actor = player;
        openScreen(mapTexts);
        ASSERT_EQ(Map_SysOpen(), 0);
        frameTime = 0.5f;
    }
    void TearDown() override
    {
        Map_SysClose();
        Actor_SysClose();
        DB_SetLevel(nullptr);
        if (build)
            WorldBuild_Free(build);
        DB_SysClose();
        DB_SysShutdown();
        DB_SysTerminate();
        Router_SetNetDriver(nullptr);
        Router_SysShutdown();
        Router_SysTerminate();
        CmmEng_SetRootTable(nullptr);
        Symbol_SysShutdown();
        if (root)
            uiServices().memFree(root);
        Symbol_SysTerminate();
        ScreenTest::TearDown();
    }
    // One frame of the map into the buffer (cleared first).
    void drawMap(const ClipRect& rect)
    {
        pixels.assign(640 * 480, 0);
        Bitmap bitmap{};
        bitmap.bits = pixels.data();
        bitmap.width = 640;
        bitmap.height = 480;
        bitmap.bytesPerPixel = 1;
        Screen_DrawMap(&view, level, &bitmap, &screen, &rect);
    }
    void markSeen(int sector)
    {
        for (int32_t i = 0; i < level->sectors[sector].wallCount; ++i)
            level->sectors[sector].walls[i].flags2 |= 0x40000000;
    }
    size_t count(uint8_t colour) const
    {
        size_t n = 0;
        for (uint8_t p : pixels)
            n += p == colour;
        return n;
    }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * 640 + size_t(x)]; }
    std::string lastMessage() const
    {
        std::string last;
        for (int i = 0; i < 10; ++i)
            if (const InfoLine* line = Info_GetLine(i); line && line->text[0])
                last = line->text;
        return last;
    }
    void hold(uint32_t key, bool down)
    {
        Kbd_KeyEvent(down ? key : key | 0x80, world().now);
    }
    SymbolTable* root = nullptr;
    WorldBuild* build = nullptr;
    Level* level = nullptr;
    Actor* player = nullptr;
    std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(MapTest, ModesSetThePlayersMapModeAndFlags)
{
    fake().mapFlags = 8;
    struct Case {
        int mode, playerMode;
        uint32_t flags;
    } cases[] = {{2, 2, 10}, {3, 3, 14}, {4, 4, 9}, {5, 5, 13}, {0, 0, 8}, {7, 0, 8}};
    for (const Case& c : cases) {
        Map_SetMode(c.mode);
        EXPECT_EQ(fake().mapMode, c.playerMode) << c.mode;
        EXPECT_EQ(fake().mapFlags, c.flags) << c.mode;
        EXPECT_EQ(Map_GetState()->mode, c.mode);
    }
    // Mode 1 captures the keys and leaves the player's mode.
    Map_SetMode(3);
    Map_SetMode(1);
    EXPECT_EQ(fake().mapMode, 3);
    EXPECT_EQ(Map_GetState()->keysCaptured, 1);
    EXPECT_EQ(Map_GetMode(), 3);
}

TEST_F(MapTest, WallsAreDrawnAtOnePixelPerUnitOnA320PixelRectangleAtZoomOne)
{
    markSeen(0);
    fake().mapMode = 2;
    Map_GetState()->zoom = 1.0f;
    view.winWidth = 320;
    view.winHeight = 200;
    drawMap(ClipRect{160, 0, 320, 200});
    const AutomapState* m = Map_GetState();
    EXPECT_FLOAT_EQ(m->scale, 1.0f);
    // The player at (20, 20) is the centre: room A's west wall x = 0 lies 20
    // pixels left of the centre column.
    const int cx = m->screenCentreX, cy = m->screenCentreY;
    EXPECT_EQ(at(cx - 20, cy), 15);
    EXPECT_EQ(at(cx + 20, cy), 15);
    EXPECT_EQ(at(cx, cy - 20), 15);   // north (z = 40) is up
    EXPECT_GT(count(14), 10u);        // the player's arrows
    // Room B was never seen: nothing at its east wall until reveal.
    EXPECT_NE(at(cx + 60, cy), 15);
    EXPECT_NE(at(cx + 60, cy), 7);
    Map_DoCommand(&view, level, player, MAP_CMD_REVEAL);
    drawMap(ClipRect{160, 0, 320, 200});
    EXPECT_EQ(at(cx + 60, cy), 7);
    Map_DoCommand(&view, level, player, MAP_CMD_REVEAL);
    EXPECT_EQ(Map_GetState()->reveal, 0);
    // A 640-pixel rectangle doubles the scale.
    drawMap(ClipRect{0, 0, 640, 400});
    EXPECT_FLOAT_EQ(Map_GetState()->scale, 2.0f);
    // The secrets text was shown when the map opened.
    EXPECT_NE(lastMessage().find("Secrets"), std::string::npos);
}

TEST_F(MapTest, KeysScrollZoomAndChangeTheLayer)
{
    markSeen(0);
    fake().mapMode = 2;
    drawMap(ClipRect{0, 0, 640, 440});   // the first frame captures the keys
    AutomapState* m = Map_GetState();
    ASSERT_EQ(m->keysCaptured, 1);
    // Scroll: grave accent held with Right moves the centre and stops following.
    hold(0x29, true);
    drawMap(ClipRect{0, 0, 640, 440});   // the arrows are taken from the game
    hold(0x4D, true);
    drawMap(ClipRect{0, 0, 640, 440});
    EXPECT_EQ(m->follow, 0);
    EXPECT_FLOAT_EQ(m->centreX, 20.0f + 30.0f);   // 60 units a second, half a second
    // The arrows do not reach the game meanwhile.
    EXPECT_EQ(Kbd_GetKeyState(nullptr, 0x4D) & KBD_KEY_DOWN, 0u);
    hold(0x4D, false);
    hold(0x29, false);
    // Zoom in and out, within the limits.
    const float zoom = m->zoom;
    hold(0x0D, true);
    drawMap(ClipRect{0, 0, 640, 440});
    hold(0x0D, false);
    EXPECT_FLOAT_EQ(m->zoom, zoom * 1.5f);
    m->zoom = 0.026f;
    hold(0x0C, true);
    drawMap(ClipRect{0, 0, 640, 440});
    hold(0x0C, false);
    EXPECT_FLOAT_EQ(m->zoom, 0.025f);
    // Layers: apostrophe up, semicolon down, with their messages.
    typeKey(0x28);
    drawMap(ClipRect{0, 0, 640, 440});
    EXPECT_FLOAT_EQ(m->layer, 1.0f);
    EXPECT_EQ(lastMessage(), "Layer 1");
    typeKey(0x28);   // at the top: the layer stays, the message shows
    drawMap(ClipRect{0, 0, 640, 440});
    EXPECT_FLOAT_EQ(m->layer, 1.0f);
    typeKey(0x27);
    drawMap(ClipRect{0, 0, 640, 440});
    EXPECT_EQ(lastMessage(), "Layer 0");
    // Left Shift + Tab: all layers.
    hold(0x2A, true);
    typeKey(0x0F);
    drawMap(ClipRect{0, 0, 640, 440});
    hold(0x2A, false);
    EXPECT_NE(m->allLayers, 0);
    EXPECT_EQ(lastMessage(), "All layers");
    // A far layer number is held to the message range.
    m->allLayers = 0;
    level->minLayer = -30;
    m->layer = -25.0f;
    Map_DoCommand(&view, level, player, MAP_CMD_LAYER_DOWN);
    EXPECT_EQ(lastMessage(), "Layer low");
}

TEST_F(MapTest, ATypedKeyBeforeTheMapOpensDoesNotActOnIt)
{
    fake().mapMode = 2;
    Map_SysClose();
    Map_SysOpen();
    typeKey(0x28);
    drawMap(ClipRect{0, 0, 640, 440});
    EXPECT_FLOAT_EQ(Map_GetState()->layer, 0.0f);
}

TEST_F(MapTest, ScrollingIsIgnoredWhileFollowingAndMovingThePlayerFollowsAgain)
{
    fake().mapMode = 2;
    drawMap(ClipRect{0, 0, 640, 440});
    AutomapState* m = Map_GetState();
    Map_DoCommand(&view, level, player, MAP_CMD_UP);
    EXPECT_FLOAT_EQ(m->centreZ, 20.0f);
    Map_DoCommand(&view, level, player, MAP_CMD_FOLLOW_OFF);
    Map_DoCommand(&view, level, player, MAP_CMD_UP);
    EXPECT_FLOAT_EQ(m->centreZ, 50.0f);
    drawMap(ClipRect{0, 0, 640, 440});
    EXPECT_EQ(m->follow, 0);
    player->pos[0] += 1.0f;
    drawMap(ClipRect{0, 0, 640, 440});
    EXPECT_EQ(m->follow, 1);
}

TEST_F(MapTest, MovingToTheCentreTakesASectorOfTheShownLayer)
{
    fake().mapMode = 2;
    drawMap(ClipRect{0, 0, 640, 440});
    AutomapState* m = Map_GetState();
    m->follow = 0;
    // Over room B, layer 0: the player moves there.
    m->centreX = 60.0f;
    m->centreZ = 10.0f;
    Map_DoCommand(&view, level, player, MAP_CMD_MOVE_TO_CENTRE);
    EXPECT_EQ(player->pSector, &level->sectors[1]);
    EXPECT_FLOAT_EQ(player->pos[0], 60.0f);
    // Outside every sector: message 672, the player stays, in both modes.
    for (int32_t all : {0, -1}) {
        m->allLayers = all;
        m->centreX = 500.0f;
        Map_DoCommand(&view, level, player, MAP_CMD_MOVE_TO_CENTRE);
        EXPECT_EQ(player->pSector, &level->sectors[1]);
        EXPECT_EQ(lastMessage(), "Cannot move there");
    }
    // Over room A with layer 1 shown: room C, 50 units above, is taken.
    m->allLayers = 0;
    m->layer = 1.0f;
    m->centreX = 10.0f;
    Map_DoCommand(&view, level, player, MAP_CMD_MOVE_TO_CENTRE);
    EXPECT_EQ(player->pSector, &level->sectors[2]);
    EXPECT_FLOAT_EQ(player->pos[1], 50.0f);
}

TEST_F(MapTest, TheOrientedMapTurnsThePlayersFacingUp)
{
    markSeen(0);
    fake().mapMode = 3;
    fake().mapFlags = 6;
    player->yaw = 4096;   // facing +x
    Map_GetState()->zoom = 1.0f;
    view.winHeight = 200;
    drawMap(ClipRect{160, 0, 320, 200});
    const AutomapState* m = Map_GetState();
    // The east wall (x = 40, 20 units ahead) is drawn above the centre.
    EXPECT_EQ(at(m->screenCentreX, m->screenCentreY - 20), 15);
    float x = 30.0f, z = 20.0f;   // 10 units ahead
    map_WorldToScreen(&x, &z);
    EXPECT_NEAR(x, float(m->screenCentreX), 0.01f);
    EXPECT_NEAR(z, float(m->screenCentreY) - 10.0f, 0.01f);
    // Far points are held to a range the line drawer takes.
    Map_GetState()->zoom = 32.0f;
    x = 1e9f;
    z = 1e9f;
    map_WorldToScreen(&x, &z);
    drawMap(ClipRect{160, 0, 320, 200});
}

TEST_F(MapTest, TeamMarkersShowOnlyTheOwnTeamUnlessRevealed)
{
    fake().mapMode = 2;
    fake().gameClass = 5;
    player->logicClass = LC_PLAYER | LC_RED_TEAM;
    Actor* red = Actor_New();
    Actor* blue = Actor_New();
    ASSERT_TRUE(red && blue);
    red->logicClass = LC_PLAYER | LC_RED_TEAM;
    blue->logicClass = LC_PLAYER | LC_BLUE_TEAM;
    red->flags |= ACTOR_VISIBLE;
    blue->flags |= ACTOR_VISIBLE;
    Actor_SetPosition(red, 10, 0, 10, &level->sectors[0]);
    Actor_SetPosition(blue, 30, 0, 30, &level->sectors[0]);
    drawMap(ClipRect{0, 0, 640, 440});
    EXPECT_GT(count(4), 0u);
    EXPECT_EQ(count(9), 0u);
    Map_DoCommand(&view, level, player, MAP_CMD_REVEAL);
    drawMap(ClipRect{0, 0, 640, 440});
    EXPECT_GT(count(9), 0u);
}
