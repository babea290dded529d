// The status display and the automap for the screen test, apart from it (the
// X library's headers and the Text module's both name a Font): the Wax, Task,
// Screen and Map modules over the demo archive's costumes, a fake player and
// a small level built in the test, drawn into a locked display buffer.
#include <initializer_list>
#include <vector>

#include "content/Wax.h"
#include "core/GameClock.h"
#include "core/Math.h"
#include "core/Res.h"
#include "core/Task.h"
#include "devices/DisplayPalette.h"
#include "engine/View.h"
#include "shell/Main.h"
#include "tools/WorldBuild.h"
#include "ui/Map.h"
#include "ui/Screen.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

struct HudPlayer {
    ScreenPlayer p{};
    ScreenItem shells{42, 99, 1, 0};
    ScreenWeapon weapon{};
    int mapMode = 0;
    uint32_t mapFlags = 0;
} hud_player;

uint32_t hud_gameFlags;
Actor hud_actor;
View hud_view;
WorldBuild* hud_build;

}  // namespace

// A palette that tells the status display's colours apart: the level ramps
// (16 + ramp * 16 + shade) as ramps of distinct hues, 1..15 bright primaries.
Palette hud_Palette(void)
{
    Palette p{};
    static const uint32_t hues[15] = {0x808080, 0x3030C0, 0x40A0C0, 0x2060A0, 0x3050D0, 0xC08030, 0xE0A040,
                                      0xE0E0E0, 0xB0B0B0, 0x5080C0, 0x40A040, 0x804060, 0x2040E0, 0x20E0F0,
                                      0x60A070};
    for (int r = 0; r < 15; ++r)
        for (int s = 0; s < 16; ++s) {
            const uint32_t h = hues[r];
            auto ch = [&](int shift) { return ((h >> shift) & 0xFF) * uint32_t(s + 2) / 17; };
            p.entries[16 + r * 16 + s] = ch(0) | ch(8) << 8 | ch(16) << 16;
        }
    static const uint32_t low[16] = {0,        0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0,
                                     0x808080, 0x0000C0, 0x00C000, 0x00C0C0, 0xC00000, 0xC000C0, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 16; ++i)
        p.entries[i] = low[i];
    return p;
}

bool hud_Start(int32_t width, int32_t height)
{
    Palette palette = hud_Palette();
    Display_SetPaletteRange(&palette, 0, 256);
    Math_BuildTables();
    Wax_SysInitialize(&Main_services, nullptr);
    Wax_SysStartup();
    Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
    Task_SysInitialize(&Main_services, nullptr);
    Task_SysStartup();
    ScreenHooks_Reset();
    ScreenGame_hooks.localPlayer = [] { return static_cast<void*>(&hud_player); };
    ScreenGame_hooks.readPlayer = [](void*, ScreenPlayer* out) {
        *out = hud_player.p;
        return 0;
    };
    ScreenGame_hooks.readItem = [](void*, int32_t slot, ScreenItem* out) {
        if (slot != 5)
            return 1;
        *out = hud_player.shells;
        return 0;
    };
    ScreenGame_hooks.findItem = [](void*, const char*) { return int32_t(5); };
    ScreenGame_hooks.getMapMode = [](void*) { return hud_player.mapMode; };
    ScreenGame_hooks.getMapFlags = [](void*) { return hud_player.mapFlags; };
    ScreenShell_hooks.gameFlags = [] { return hud_gameFlags; };
    ScreenShell_hooks.setGameFlags = [](uint32_t set, uint32_t clear) { hud_gameFlags = (hud_gameFlags & ~clear) | set; };
    hud_player.p.health = 7.0f;
    hud_player.p.percentage = 60.0f;
    hud_player.p.timerLimit = 30.0f;
    hud_player.p.actor = &hud_actor;
    hud_actor = Actor{};
    hud_actor.logicData = &hud_player;
    hud_actor.flags = ACTOR_VISIBLE;
    hud_view = View{};
    hud_view.cameraActor = &hud_actor;
    hud_view.winWidth = width;
    hud_view.winHeight = height * 11 / 12;
    if (Screen_SysInitialize(&Main_services, nullptr) != 0 || Screen_SysStartup() != 0 || Screen_SysOpen() != 0)
        return false;
    return Screen_GetStatusBar() && Screen_GetStatusBar()->root && Screen_GetStatusBar()->root->instance;
}

// Brings the status display up to date over a second of the game clock and
// draws it (and the map, in map mode) into the bitmap.
void hud_Draw(Bitmap* bitmap, bool map)
{
    const ClipRect screen{0, 0, bitmap->width, bitmap->height};
    const ClipRect viewBox{0, 0, bitmap->width, bitmap->height * 11 / 12};
    for (int i = 0; i < 12; ++i) {
        GameClock_Set(Main_services.getTime() + 100);
        Screen_Draw(&hud_view, &screen, &viewBox);
    }
    Screen_Invalidate();
    Graph_Clear(bitmap, nullptr, 0);
    if (map) {
        hud_player.mapMode = 2;
        Level* level = WorldBuild_GetLevel(hud_build);
        Screen_DrawMap(&hud_view, level, bitmap, &screen, &viewBox);
    }
    Screen_DrawCrosshair(&hud_view, bitmap, &screen, &viewBox);
}

void hud_BuildLevel(void)
{
    hud_build = WorldBuild_MakeGrid(4, 3, 40.0f);
    Level* level = WorldBuild_GetLevel(hud_build);
    for (int32_t s = 0; s < level->sectorCount; ++s)
        for (int32_t w = 0; w < level->sectors[s].wallCount; ++w)
            level->sectors[s].walls[w].flags2 |= s % 2 ? 0 : 0x40000000;
    hud_actor.pos[0] = 60.0f;
    hud_actor.pos[2] = 60.0f;
    hud_actor.yaw = 2048;
    hud_actor.pSector = &level->sectors[5];
    Map_ResetState();
    Map_GetState()->zoom = 1.0f;
    Map_DoCommand(&hud_view, level, &hud_actor, MAP_CMD_REVEAL);
}

void hud_Stop(void)
{
    Screen_SysClose();
    Screen_SysShutdown();
    Screen_SysTerminate();
    Map_ResetState();
    if (hud_build)
        WorldBuild_Free(hud_build);
    hud_build = nullptr;
    ScreenHooks_Reset();
    Task_SysShutdown();
    Wax_SysShutdown();
}
