// Automap drawing: the map's frame (centre, rotation, scale, extents), the
// walls of the shown layer, the player's and other actors' markers and the
// debug texts, all with clipped lines in palette colours.
#include <cmath>
#include <initializer_list>
#include <cstdarg>
#include <algorithm>
#include <cstdio>

#include "core/Math.h"
#include "devices/Color.h"
#include "devices/DisplayPalette.h"
#include "devices/Text.h"
#include "engine/View.h"
#include "ui/Info.h"
#include "ui/Map.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Server.h"
#include "world/Wall.h"

// Draws the automap into a bitmap. Map_Draw first settles the frame: key capture, recentring,
// rotation, scale and visible extents. It then runs the key commands and draws the player, the
// sectors of the shown layer, the boss and the coordinates. Bitmap, clip and team data reach the
// helpers through map_frame, the transform through the shared state record. Shapes are built in
// world units and pass through map_Line, so both records must be filled before a line is drawn.
Sector* map_SectorAtCentre(const Level* level);   // Map.cpp

namespace {

enum : uint32_t {
    MAP_SECTOR_HIDDEN = 0x20000000,   // sector flags: never on the map
    MAP_WALL_HIDDEN = 0x20000,        // wall flags: never on the map
    MAP_WALL_NO_REVEAL = 0x40000,     // wall flags: not shown by reveal
    MAP_WALL_SEEN = 0x40000000,       // wall second flags: drawn by the renderer
};

// Palette roles.
enum : uint8_t {
    MAP_SEEN = 15,
    MAP_REVEALED = 7,
    MAP_PLAYER = 14,
    MAP_BOSS = 4,
    MAP_RED = 4,
    MAP_BLUE = 9,
    MAP_BAD = 8,
    MAP_GOOD = 12,
};

// Values for one draw, refilled by Map_Draw before the helpers run. The bitmap and actor belong to
// others and must not be used after the draw.
struct MapFrame {
    Bitmap* bitmap;
    ClipRect clip;
    uint8_t black;            // the palette entry nearest to black
    int gameClass;
    uint32_t playerTeam;
    Actor* player;
};

MapFrame map_frame;

// NaN is the one value that does not equal itself, so it ends as 0; 3000000 is cut to 1048576
// before the conversion.
int32_t map_Round(float v)
{
    // Far points stay within a range the line drawer clips safely.
    if (!(v == v))
        return 0;
    if (v > 1048576.0f)
        v = 1048576.0f;
    if (v < -1048576.0f)
        v = -1048576.0f;
    return int32_t(std::lrint(v));
}

void map_Line(float x0, float z0, float x1, float z1, uint8_t colour)
{
    map_WorldToScreen(&x0, &z0);
    map_WorldToScreen(&x1, &z1);
    Graph_DrawLine(map_frame.bitmap, &map_frame.clip, map_Round(x0), map_Round(z0), map_Round(x1), map_Round(z1),
                   colour);
}

// A full turn is 16384 units, so 4096 more gives the vector to the right, and the mask wraps
// negative or oversized sums. Angle 0 yields forward (0, 1) and right (1, 0).
void map_Vectors(int32_t angle, float* fx, float* fz, float* rx, float* rz)
{
    Math_SinCos(angle & 0x3FFF, fx, fz);
    Math_SinCos((angle + 4096) & 0x3FFF, rx, rz);
}

// A triangle in world units, so it grows with the zoom. At the origin with angle 0 and size 1 the
// tip is (0, 1.5) and the base corners are (2, -0.5) and (-2, -0.5).
void map_DrawArrow(float x, float z, int32_t angle, uint8_t colour, float size)
{
    float fx, fz, rx, rz;
    map_Vectors(angle, &fx, &fz, &rx, &rz);
    const float tipX = x + 1.5f * size * fx, tipZ = z + 1.5f * size * fz;
    const float bx = x - 0.5f * size * fx, bz = z - 0.5f * size * fz;
    const float ax = bx + 2.0f * size * rx, az = bz + 2.0f * size * rz;
    const float cx = bx - 2.0f * size * rx, cz = bz - 2.0f * size * rz;
    map_Line(tipX, tipZ, ax, az, colour);
    map_Line(tipX, tipZ, cx, cz, colour);
    map_Line(ax, az, cx, cz, colour);
}

void map_DrawPointer(float x, float z, int32_t angle, uint8_t colour)
{
    float fx, fz, rx, rz;
    map_Vectors(angle, &fx, &fz, &rx, &rz);
    const float ax = x + 4 * fx, az = z + 4 * fz;
    map_Line(ax, az, x - 4 * fx, z - 4 * fz, colour);
    map_Line(ax, az, x + 4 * rx, z + 4 * rz, colour);
    map_Line(ax, az, x - 4 * rx, z - 4 * rz, colour);
}

// Half an outline, as pairs of distance along the heading and to the side. It starts and ends with
// side 0, so the mirrored half joins up.
const int8_t map_longArrow[19][2] = {{100, 0},  {74, 14},  {80, 2},   {72, 2},   {70, 4},   {62, 2},  {4, 2},
                                     {0, 4},    {-4, 2},   {-62, 2},  {-72, 14}, {-92, 14}, {-84, 2}, {-90, 2},
                                     {-90, 4},  {-100, 4}, {-100, 2}, {-96, 2},  {-96, 0}};

void map_DrawLongArrow(float x, float z, int32_t angle, uint8_t colour)
{
    float fx, fz, rx, rz;
    map_Vectors(angle, &fx, &fz, &rx, &rz);
    for (int side : {1, -1})
        for (int i = 0; i + 1 < 19; ++i) {
            // Side -1 mirrors the outline, and 0.04 turns a length of 100 into 4 world units. The
            // loop stops one point short because each segment reads the next one.
            const float u0 = map_longArrow[i][0], v0 = float(side * map_longArrow[i][1]);
            const float u1 = map_longArrow[i + 1][0], v1 = float(side * map_longArrow[i + 1][1]);
            map_Line(x + 0.04f * (u0 * fx + v0 * rx), z + 0.04f * (u0 * fz + v0 * rz),
                     x + 0.04f * (u1 * fx + v1 * rx), z + 0.04f * (u1 * fz + v1 * rz), colour);
        }
}

void map_DrawActor(Actor* actor, uint8_t colour)
{
    if (!(actor->flags & ACTOR_VISIBLE))
        return;
    // Colour 0 asks for a choice by class, and the order matters: a corpse that is also an item
    // gets the bad colour. Without a match the colour stays 0.
    if (colour == 0) {
        const uint32_t c = actor->logicClass;
        if (c & LC_PROJECTILE)
            colour = map_frame.black;
        else if (c & (LC_CORPSE | LC_BADGUY))
            colour = MAP_BAD;
        else if (c & (LC_GOODGUY | LC_ITEM))
            colour = MAP_GOOD;
    }
    const float x = actor->pos[0], z = actor->pos[2];
    if (actor->repType == REP_NONE) {
        map_DrawPointer(x, z, actor->yaw, colour);
        map_DrawArrow(x, z, actor->yaw + actor->eyeYaw, colour, 1.0f);
    } else if (actor->repType == REP_WAX || actor->repType == REP_3DO) {
        map_DrawArrow(x, z, actor->yaw, colour, 1.0f);
        const AutomapState* m = Map_GetState();
        if (m->reveal && (actor->logicClass & LC_LOGIC) && actor->logicData && ScreenGame_hooks.enemyPoints) {
            const float* points = nullptr;
            const int32_t n = ScreenGame_hooks.enemyPoints(actor, &points);
            for (int32_t i = 0; points && i < n; ++i)
                map_DrawArrow(points[2 * i], points[2 * i + 1], 0, map_frame.black, 0.5f);
        }
    }
}

uint8_t map_TeamColour(uint32_t team)
{
    return team == LC_RED_TEAM ? MAP_RED : MAP_BLUE;
}

// The team-game markers of one actor; true when it drew one.
bool map_DrawTeamMarkers(Actor* a, bool everyone)
{
    const CriticalState* crit = Server_GetCriticalState();
    const uint32_t team = a->logicClass & LC_TEAM_MASK;
    const uint32_t mine = map_frame.playerTeam;
    bool drawn = false;
    switch (map_frame.gameClass) {
    case 1:
        // Own-team markers need no reveal; those of others need everyone, which the caller sets
        // from reveal. The tests are separate ifs, so a team mate carrying a flag gets two
        // markers.
        if ((team == 1 || team == 2) && (everyone || team == mine)) {
            map_DrawActor(a, map_TeamColour(team));
            drawn = true;
        }
        if (crit && a == crit->pRedBase && (everyone || mine == 1)) {
            map_DrawPointer(a->pos[0], a->pos[2], a->yaw, MAP_RED);
            map_DrawActor(a, MAP_RED);
            drawn = true;
        }
        if (crit && a == crit->pBlueBase && (everyone || mine == 2)) {
            map_DrawPointer(a->pos[0], a->pos[2], a->yaw, MAP_BLUE);
            map_DrawActor(a, MAP_BLUE);
            drawn = true;
        }
        if (crit && a == crit->pRedFlag && (everyone || mine == 1)) {
            map_DrawLongArrow(a->pos[0], a->pos[2], a->yaw, MAP_RED);
            drawn = true;
        }
        if (crit && a == crit->pBlueFlag && (everyone || mine == 2)) {
            map_DrawLongArrow(a->pos[0], a->pos[2], a->yaw, MAP_BLUE);
            drawn = true;
        }
        if (everyone || team == mine) {
            if (a->logicClass & LC_HAS_RED_FLAG) {
                map_DrawLongArrow(a->pos[0], a->pos[2], a->yaw, MAP_RED);
                drawn = true;
            } else if (a->logicClass & LC_HAS_BLUE_FLAG) {
                map_DrawLongArrow(a->pos[0], a->pos[2], a->yaw, MAP_BLUE);
                drawn = true;
            }
        }
        break;
    case 3:
        if (crit && a == crit->pBall) {
            map_DrawLongArrow(a->pos[0], a->pos[2], a->yaw, MAP_RED);
            drawn = true;
        }
        if (everyone && (a->logicClass & LC_HAS_BALL)) {
            map_DrawActor(a, MAP_RED);
            map_DrawLongArrow(a->pos[0], a->pos[2], a->yaw, MAP_RED);
            drawn = true;
        }
        break;
    case 5:
        if ((team == 1 || team == 2) && (everyone || team == mine)) {
            map_DrawActor(a, map_TeamColour(team));
            drawn = true;
        }
        break;
    default:
        break;
    }
    return drawn;
}

void map_PrintAt(int32_t x, int32_t y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void map_PrintAt(int32_t x, int32_t y, const char* format, ...)
{
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ClipRect clip{0, 0, map_frame.bitmap->width, map_frame.bitmap->height};
    // Passing the finished text through %s keeps a percent sign in it from being read as a format.
    Text_PrintfFont(Text_GetSystemFont(), map_frame.bitmap, &clip, x, y, 4, 0, 0, "%s", text);
}

void map_DrawSectors(Sector* sector)
{
    const AutomapState* m = Map_GetState();
    const bool oriented = m->oriented != 0;
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        const Wall& w = sector->walls[i];
        if ((w.flags1 & MAP_WALL_HIDDEN) || !w.pV1 || !w.pV2)
            continue;
        const bool seen = (w.flags2 & MAP_WALL_SEEN) != 0;
        // Walls already seen are drawn in any case; the rest need reveal and must not be barred
        // from it.
        if (!seen && !(m->reveal && !(w.flags1 & MAP_WALL_NO_REVEAL)))
            continue;
        float x0 = w.pV1[0], z0 = w.pV1[1], x1 = w.pV2[0], z1 = w.pV2[1];
        // The extents form an upright box, which matches the screen only without rotation; a
        // turned map relies on the line drawer's clip.
        if (!oriented) {
            // Cohen-Sutherland against the visible extents.
            auto code = [&](float x, float z) {
                uint32_t c = 0;
                if (x < m->minX)
                    c |= 1;
                if (x > m->maxX)
                    c |= 0x10;
                if (z > m->maxZ)
                    c |= 0x100;
                if (z < m->minZ)
                    c |= 0x1000;
                return c;
            };
            uint32_t c0 = code(x0, z0), c1 = code(x1, z1);
            bool reject = false;
            for (int guard = 0; (c0 | c1) && guard < 8; ++guard) {
                // A shared bit puts both ends beyond the same side, so the wall cannot cross the
                // view.
                if (c0 & c1) {
                    reject = true;
                    break;
                }
                const uint32_t out = c0 ? c0 : c1;
                float x = 0, z = 0;
                if (out & 0x100) {
                    // The divisor is not 0, because just one end has this bit and the z values
                    // differ. With maxZ 10, a wall from (0, 0) to (20, 40) is cut at x = 20 * 10 /
                    // 40 = 5.
                    x = x0 + (x1 - x0) * (m->maxZ - z0) / (z1 - z0), z = m->maxZ;
                } else if (out & 0x1000) {
                    x = x0 + (x1 - x0) * (m->minZ - z0) / (z1 - z0), z = m->minZ;
                } else if (out & 0x10) {
                    z = z0 + (z1 - z0) * (m->maxX - x0) / (x1 - x0), x = m->maxX;
                } else {
                    z = z0 + (z1 - z0) * (m->minX - x0) / (x1 - x0), x = m->minX;
                }
                if (out == c0) {
                    x0 = x, z0 = z, c0 = code(x0, z0);
                } else {
                    x1 = x, z1 = z, c1 = code(x1, z1);
                }
            }
            // Eight rounds bound the loop; a wall still not inside by then is dropped.
            if (reject || (c0 | c1))
                continue;
        }
        map_Line(x0, z0, x1, z1, seen ? MAP_SEEN : MAP_REVEALED);
        if (m->wallIds) {
            // Uses the ends as cut above, so on an unrotated map the label of a long wall sits on
            // its visible part.
            float sx0 = x0, sz0 = z0, sx1 = x1, sz1 = z1;
            map_WorldToScreen(&sx0, &sz0);
            map_WorldToScreen(&sx1, &sz1);
            map_PrintAt(map_Round((sx0 + sx1) / 2), map_Round((sz0 + sz1) / 2), "%X", unsigned(w.netId));
        }
    }
    for (Actor* a = sector->actors; a; a = a->sectorNext) {
        // Game class 0 has no team markers. An actor that got one is not drawn again, and plain
        // markers need reveal.
        const bool drawn = map_frame.gameClass != 0 && map_DrawTeamMarkers(a, m->reveal != 0);
        if (m->reveal && !drawn && !(a->flags & ACTOR_MAPNOSHOW))
            map_DrawActor(a, 0);
    }
}

}  // namespace

// Works in place. World z grows upward but screen rows downward, hence the sign change: with scale
// 1, screen centre (160, 100) and drawn centre (0, 0), point (10, 20) lands on (170, 80). It reads
// the drawn centre, which scrolling leaves alone until the next frame.
void map_WorldToScreen(float* x, float* z)
{
    const AutomapState* m = Map_GetState();
    float dx = *x - m->drawnX, dz = *z - m->drawnZ;
    if (m->oriented) {
        const float rx = dz * m->sine + dx * m->cosine;
        const float rz = dz * m->cosine - dx * m->sine;
        dx = rx;
        dz = rz;
    }
    *x = dx * m->scale + float(m->screenCentreX);
    *z = -dz * m->scale + float(m->screenCentreY);
}

void Map_Draw(View* view, Level* level, Bitmap* bitmap, const ClipRect* rect)
{
    Actor* actor = view ? view->cameraActor : nullptr;
    if (!actor || !actor->logicData || !bitmap || !bitmap->bits || !rect)
        return;
    AutomapState* m = Map_GetState();
    map_frame.bitmap = bitmap;
    map_frame.clip = *rect;
    map_frame.player = actor;
    map_frame.gameClass = ScreenShell_hooks.gameClass ? ScreenShell_hooks.gameClass() : 0;
    map_frame.playerTeam = actor->logicClass & LC_TEAM_MASK;
    Palette palette{};
    Display_GetPaletteRange(&palette, 0, 256);
    map_frame.black = Color_FindNearest(&palette, 1, 255, 0);

    int32_t found = 0, total = 0;
    if (ScreenShell_hooks.secrets)
        ScreenShell_hooks.secrets(&found, &total);
    // Must run before the capture below, since a cleared keysCaptured marks the first frame after
    // the map was off; later the message returns when the count changes.
    if (!m->keysCaptured || found != m->lastSecrets) {
        m->lastSecrets = found;
        char text[64];
        std::snprintf(text, sizeof text, "Secrets:  %i of %i\n", int(found), int(total));
        Info_ShowString(text, 1);
    }
    if (!m->keysCaptured)
        Map_SetMode(1);
    m->screenCentreX = bitmap->width / 2;
    m->screenCentreY = view->winHeight / 2;
    Actor* boss = ScreenGame_hooks.boss ? ScreenGame_hooks.boss() : nullptr;
    const int mode = Map_GetMode();
    if (mode != m->previousMode) {
        // Recentring happens on coming from mode 0; a switch between the other modes keeps a
        // scrolled centre.
        if (m->previousMode == 0)
            Map_DoCommand(view, level, actor, MAP_CMD_RECENTRE);
        m->previousMode = mode;
    }
    // An actor with no sector keeps the last layer and causes no recentre. A real change also
    // replaces a layer picked by hand, because the command takes the actor's.
    const float playerLayer = actor->pSector ? actor->pSector->layer : m->lastPlayerLayer;
    if (playerLayer != m->lastPlayerLayer) {
        Map_DoCommand(view, level, actor, MAP_CMD_RECENTRE);
        m->lastPlayerLayer = playerLayer;
    }
    void* player = actor->logicData;
    const uint32_t mapFlags = ScreenGame_hooks.getMapFlags ? ScreenGame_hooks.getMapFlags(player) : 0;
    m->oriented = (mapFlags & 4) ? 1 : 0;
    if (m->oriented) {
        m->angle = int16_t(uint16_t(actor->eyeYaw + actor->yaw));
        // The world turns against the view so that the view direction points up: angle 4096
        // becomes 12288, giving sine -1 and cosine 0, and a point along +x ends up above the
        // centre.
        Math_SinCos(-int32_t(uint16_t(m->angle)) & 0x3FFF, &m->sine, &m->cosine);
    } else {
        m->sine = 0.0f;
        m->cosine = 1.0f;
        m->angle = 0;
    }
    if (m->follow) {
        m->centreX = actor->pos[0];
        m->centreZ = actor->pos[2];
    }
    m->drawnX = m->centreX;
    m->drawnZ = m->centreZ;
    // The factor is 1/320: at zoom 0.75 a rect 640 wide gets 1.5 pixels per unit.
    m->scale = float(rect->width) * 0.003125f * m->zoom;
    // A rect of no width gives scale 0; the extents then shrink to the centre instead of dividing
    // by 0.
    const float inv = m->scale > 0.0f ? 1.0f / m->scale : 0.0f;
    const int32_t W = view->winWidth, H = view->winHeight;
    m->minX = m->centreX - float(W / 2) * inv;
    m->maxX = m->centreX + float(W - W / 2) * inv;
    // An odd height puts the extra row below the centre, matching the integer halving of
    // screenCentreY: 201 gives 101 rows down and 100 up.
    m->minZ = m->centreZ - float(H - H / 2) * inv;
    m->maxZ = m->centreZ + float(H / 2) * inv;

    // Scrolling needs the sine and cosine set above. The transform is already taken, so a scroll
    // or zoom shows in the next frame, while a layer change counts at once.
    map_ProcessKeys(view, level);

    const bool onLayer = actor->pSector && actor->pSector->layer == m->layer;
    if (!m->follow || !onLayer)
        map_Line(m->centreX, m->centreZ, m->centreX, m->centreZ, MAP_PLAYER);
    if (onLayer) {
        map_DrawLongArrow(actor->pos[0], actor->pos[2], actor->yaw, MAP_PLAYER);
        map_DrawArrow(actor->pos[0], actor->pos[2], actor->eyeYaw + actor->yaw, MAP_PLAYER, 1.0f);
    }
    if (level && level->sectors)
        for (int32_t i = 0; i < level->sectorCount; ++i) {
            Sector* s = &level->sectors[i];
            if ((m->allLayers || s->layer == m->layer) && !(s->flags1 & MAP_SECTOR_HIDDEN))
                map_DrawSectors(s);
        }
    const uint32_t difficulty = ScreenShell_hooks.difficulty ? ScreenShell_hooks.difficulty() : 0;
    // The small mark ignores the shown layer, the larger one requires it, and neither needs
    // reveal.
    if (boss && difficulty == 0x100000 && (boss->flags & ACTOR_VISIBLE)) {
        map_DrawArrow(boss->pos[0], boss->pos[2], boss->yaw, MAP_PLAYER, 0.5f);
        if (boss->pSector && boss->pSector->layer == m->layer)
            map_DrawArrow(boss->pos[0], boss->pos[2], boss->yaw, MAP_BOSS, 1.0f);
    }
    if (!m->follow) {
        // Player movement ends scrolling. The compare must come before the stores below, which
        // also run while following so that the first scrolled frame has a recent position.
        if (actor->pos[0] != m->lastPlayerX || actor->pos[2] != m->lastPlayerZ)
            m->follow = 1;
    }
    m->lastPlayerX = actor->pos[0];
    m->lastPlayerZ = actor->pos[2];
    if (m->coordinates) {
        Sector* sector = map_SectorAtCentre(level);
        const MHANDLE font = Text_GetSystemFont();
        int32_t base = 0;
        if (Font* f = Text_LockFont(font)) {
            base = f->ascent;
            Text_UnlockFont(font);
        }
        map_PrintAt(10, base + 10, "X: %f", double(m->centreX));
        if (sector)
            map_PrintAt(10, base + 20, "Y: %f", double(Sector_FloorAt(sector, m->centreX, m->centreZ)));
        else
            map_PrintAt(10, base + 20, "Y: n/a");
        map_PrintAt(10, base + 30, "Z: %f", double(m->centreZ));
        map_PrintAt(10, base + 40, "Yaw: %d", int(actor->yaw));
        map_PrintAt(10, base + 50, "Pitch: %d", int(actor->pitch));
    }
}
