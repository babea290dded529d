// The frame: sector and portal traversal, its windows, clip rows and pools.

#include "engine/Render.h"

#include <cstring>

#include "core/Math.h"
#include "engine/Block.h"
#include "engine/Camera.h"
#include "engine/Draw.h"
#include "engine/Objects.h"
#include "engine/Shade.h"
#include "engine/StripView.h"
#include "engine/View.h"
#include "engine/WallSeg.h"
#include "world/Sector.h"
#include "world/Wall.h"

// Draws one view by starting in the camera's sector and recursing through the openings in its
// walls. View_RenderFrame resets the pools and the root state, then Render_Sector projects, clips
// and draws the walls, which report edges and openings back through Render_AddWallEdge and
// Render_AddWallWindow. The edges bound the floor and ceiling; each opening that can be entered
// becomes an active window, narrowing the clip state for the sector behind it. That state lives in
// g_frame.rs, so each Render_AddActiveWindow that succeeds must be matched by a
// Render_PopActiveWindow before the parent draws again. Pool entries stay in place until the next
// frame, because openings and windows refer to them across the recursion.
RenderFrame g_frame;

namespace {

// Unclipped segments, kept for the whole frame; a sector remembers its first index and count here,
// so a second visit through another portal reuses them.
WallSeg g_projected[MAXWALLSEGS];
// Segments clipped for one particular visit. Openings hold pointers into this array while child
// sectors are drawn, so entries must not move or be reused before the frame ends.
WallSeg g_clipped[MAXWALLSEGS];
// The parent's state for each active window, stored at the value activeCount had before the push.
// As the frame starts with activeCount at 1, slot 0 stays unused.
RenderState g_stateStack[MAX_ACTIVEWINDOWS];
RenderTextureResolve g_resolve = nullptr;

// Treats the handle itself as a pointer to a RenderTexture. The descriptor is copied before it is
// checked, so a false result for missing pixels or an empty size still leaves out overwritten.
bool DefaultResolve(WorldTexture texture, RenderTexture* out)
{
    if (!texture)
        return false;
    *out = *reinterpret_cast<const RenderTexture*>(texture);
    return out->pixels != nullptr && out->width > 0 && out->height > 0;
}

void Report(const char* text)
{
    Tarn_Services()->errorPrint("%s", text);
}

int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// Draws one clipped segment with the drawer its parts and the adjoined
// sector's flags call for.
void DrawByParts(View* view, WallSeg* seg, int drawObjects, uint32_t parts, const Sector* adj)
{
    // A part needs both its bit in parts and the adjoined sector's consent. If neither survives,
    // the wall is still drawn as a bare opening. The sector is read only when a bit is set, and
    // DrawSegment calls this only with a non-null pAdjoin.
    const bool upper = (parts & WALL_ADJ_UPPER) && !(adj->flags1 & RSEC_NO_UPPER);
    const bool lower = (parts & WALL_ADJ_LOWER) && !(adj->flags1 & RSEC_NO_LOWER);
    if (upper && lower)
        WallSeg_DrawUpperLower(view, seg, drawObjects);
    else if (upper)
        WallSeg_DrawUpper(view, seg, drawObjects);
    else if (lower)
        WallSeg_DrawLower(view, seg, drawObjects);
    else
        WallSeg_DrawOpening(view, seg, drawObjects);
}

void DrawSegment(View* view, WallSeg* seg, int drawObjects)
{
    // Render_Sector pushes a wall as walking while the sector behind it is drawn. Returning here
    // also leaves the drawn mark at the end unset for this call.
    Wall* wall = seg->wall;
    if (WallSeg_IsWalking(wall))
        return;
    if (!wall->pAdjoin) {
        WallSeg_DrawSolid(view, seg, drawObjects);
    } else if (!(wall->adjoinType & WALL_ADJ_SECOND) || !wall->pDAdjoin) {
        const uint32_t saved = wall->adjoinType;
        // Only the part bits remain during the draw, since Render_AddWallWindow reads this same
        // field to pick the adjoin an opening leads to. The full value is put back right after.
        wall->adjoinType &= (WALL_ADJ_UPPER | WALL_ADJ_LOWER);
        DrawByParts(view, seg, drawObjects, wall->adjoinType, wall->pAdjoin);
        wall->adjoinType = saved;
    } else {
        // Two passes: the opening into the first adjoin (with the upper part),
        // then the one into the second (with the upper part between the two
        // adjoins drawn in the middle texture, and the lower part).
        const uint32_t saved = wall->adjoinType;
        const WorldTexture savedTex = wall->textures[WALL_TEX_TOP];
        const float savedU = wall->texU[WALL_TEX_TOP], savedV = wall->texV[WALL_TEX_TOP];
        // The value 4 has bit 8 clear, so an opening recorded in this pass gets selector 0 and
        // leads to pAdjoin. The 12 of the next pass has bit 8 set and leads to pDAdjoin.
        wall->adjoinType = 4;
        DrawByParts(view, seg, drawObjects, (saved & WALL_ADJ_UPPER) ? uint32_t(WALL_ADJ_UPPER) : 0u, wall->pAdjoin);
        const int32_t edgesBefore = g_frame.edgeCount;
        wall->adjoinType = 12;
        // The drawers take the upper part from the top slot, so the middle texture and its offsets
        // are lent to that slot for this pass and restored below.
        wall->textures[WALL_TEX_TOP] = wall->textures[WALL_TEX_MIDDLE];
        wall->texU[WALL_TEX_TOP] = wall->texU[WALL_TEX_MIDDLE];
        wall->texV[WALL_TEX_TOP] = wall->texV[WALL_TEX_MIDDLE];
        DrawByParts(view, seg, drawObjects, WALL_ADJ_UPPER | (saved & WALL_ADJ_LOWER), wall->pAdjoin);
        // The two passes outline one wall: the second pass's bottom closes the
        // first pass's edge.
        if (g_frame.edgeCount > edgesBefore && edgesBefore >= 1) {
            // The first edge keeps its top and takes over the second's bottom, then the second is
            // dropped. With 7 edges after the first pass and 8 after the second, entry 7 gives its
            // bottom to entry 6 and the count returns to 7. The row limits in rs were already
            // updated when each edge was added, so dropping the entry loses nothing there.
            WallEdge& last = g_frame.edges[g_frame.edgeCount - 1];
            WallEdge& prev = g_frame.edges[g_frame.edgeCount - 2];
            prev.bottomStart = last.bottomStart;
            prev.bottomEnd = last.bottomEnd;
            prev.bottomStep = last.bottomStep;
            prev.bottomMax = last.bottomMax;
            prev.bottomMin = last.bottomMin;
            --g_frame.edgeCount;
        }
        wall->adjoinType = saved;
        wall->textures[WALL_TEX_TOP] = savedTex;
        wall->texU[WALL_TEX_TOP] = savedU;
        wall->texV[WALL_TEX_TOP] = savedV;
        wall->flags2 |= WALL_F2_CHANGED;
    }
    wall->flags2 |= RWALL2_DRAWN;
}

// Prepares the clip rows of depth d + 1 for the openings of one sector. There are two sets, one
// for first adjoins and one for second adjoins, because both openings of a double-adjoined wall
// cover the same columns and would overwrite each other in a single set.
void BuildChildClipRows(const View* view, int32_t d, int32_t windowStart, int32_t windowEnd)
{
    const int32_t w = view->width;
    const int32_t left = view->winLeft, n = view->winRight - view->winLeft + 1;
    int16_t* childTop = view->topClip + (d + 1) * w;
    int16_t* childBottom = view->bottomClip + (d + 1) * w;
    int16_t* childTop2 = view->topClip2 + (d + 1) * w;
    int16_t* childBottom2 = view->bottomClip2 + (d + 1) * w;
    const int16_t* top = g_frame.rs.topClip;
    const int16_t* bottom = g_frame.rs.bottomClip;
    // Both sets start as the parent's rows, so columns without a window keep valid limits and a
    // window can only tighten them.
    Tarn_BlockCopy(childTop + left, top + left, n * int32_t(sizeof(int16_t)));
    Tarn_BlockCopy(childBottom + left, bottom + left, n * int32_t(sizeof(int16_t)));
    Tarn_BlockCopy(childTop2 + left, top + left, n * int32_t(sizeof(int16_t)));
    Tarn_BlockCopy(childBottom2 + left, bottom + left, n * int32_t(sizeof(int16_t)));
    // All windows are handled before any child is drawn, so this relies on the range holding just
    // the current sector's windows; children append theirs after windowEnd.
    for (int32_t i = windowStart; i < windowEnd; ++i) {
        const WallEdge& win = g_frame.windows[i];
        int16_t* ct = win.adjoinSelector ? childTop2 : childTop;
        int16_t* cb = win.adjoinSelector ? childBottom2 : childBottom;
        for (int32_t x = win.firstColumn; x <= win.lastColumn; ++x) {
            const float dk = float(x - win.firstColumn);
            const int32_t tr = Render_ScreenInt(win.topStart + win.topStep * dk);
            const int32_t br = Render_ScreenInt(win.bottomStart + win.bottomStep * dk);
            // A window lying wholly outside the parent's rows closes the column by exactly one
            // row. With top 10 and bottom 50, a window top of 60 is stored as 51, which leaves
            // nothing between 51 and 50.
            if (tr > top[x])
                ct[x] = int16_t(Min(tr, bottom[x] + 1));
            if (br < bottom[x])
                cb[x] = int16_t(Max(br, top[x] - 1));
        }
    }
}

// Fills floor and ceiling from the edges added since edgeStart. It must run after the sector's
// walls and before its children, whose edges would otherwise be counted in.
void DrawPlanes(View* view, Sector* sector, int32_t edgeStart)
{
    const WallEdge* edges = g_frame.edges + edgeStart;
    const int32_t edgeCount = g_frame.edgeCount - edgeStart;
    const uint32_t f = sector->flags1;
    // One ripple is built per sector, and this output says which plane it belongs to: the ceiling
    // gets it when set, otherwise the floor. Sloped and sky planes are drawn without it.
    int rippleCeiling = 0;
    const uint8_t* ripple = Flat_BuildRipple(sector, &rippleCeiling);
    if (!(f & RSEC_EXTERIOR_CEILING)) {
        if ((f & RSEC_CEILING_SLOPED) && sector->ceilingSlope)
            Flat_DrawSlopedCeiling(view, sector, edges, edgeCount);
        else
            Flat_DrawCeiling(view, sector, edges, edgeCount, rippleCeiling ? ripple : nullptr);
    } else if (f & RSEC_SKY_HORIZON) {
        Sky_DrawCeilingToHorizon(view, sector);
    } else {
        Sky_DrawCeiling(view, sector);
    }
    if (!(f & RSEC_EXTERIOR_FLOOR)) {
        if ((f & RSEC_FLOOR_SLOPED) && sector->floorSlope)
            Flat_DrawSlopedFloor(view, sector, edges, edgeCount);
        else
            Flat_DrawFloor(view, sector, edges, edgeCount, rippleCeiling ? nullptr : ripple);
    } else if (f & RSEC_SKY_HORIZON) {
        Sky_DrawFloorFromHorizon(view, sector);
    } else {
        Sky_DrawFloor(view, sector);
    }
}

// Draws one sector and, recursively, what is seen through it. The order is walls, planes, child
// sectors, each child's masked wall, then the sector's objects, so nearer things cover farther
// ones. A null entry means the camera's own sector; drawObjects asks for wall depths that objects
// and masked walls can be tested against.
void Render_Sector(View* view, Sector* sector, const RenderOpening* entry, int drawObjects)
{
    ++g_frame.visits;
    const int32_t w = view->width;
    const int32_t second = entry ? entry->second : 0;
    const int32_t d = g_frame.depth;
    RenderState& rs = g_frame.rs;
    rs.sector = sector;
    // Clip and depth rows are stacked by recursion depth, one view width per level: at depth 2 and
    // width 320 a row starts 640 entries in. The opening's selector decides which of the two clip
    // sets applies.
    rs.wallDepthRow = view->wallDepths + d * w;
    rs.topClip = (second ? view->topClip2 : view->topClip) + d * w;
    rs.bottomClip = (second ? view->bottomClip2 : view->bottomClip) + d * w;
    const int32_t light = Render_GetFixedLight() ? Render_GetFixedLightLevel() : sector->light;
    Render_SetSectorLight(light);
    // The light is copied into the state so that Render_PopActiveWindow can bring it back after a
    // child sector has set its own.
    rs.light = g_frameLight.sectorLight;
    rs.lightSevenEighths = g_frameLight.sevenEighths;
    rs.lightScaled = g_frameLight.scaled;
    g_frame.depth = d + 1;
    const bool depthRowCopied = d >= 1 && drawObjects;
    if (depthRowCopied)
        Tarn_BlockCopy(rs.wallDepthRow + view->winLeft, rs.wallDepthRow - w + view->winLeft,
                       (view->winRight - view->winLeft + 1) * int32_t(sizeof(int16_t)));

    const uint32_t stamp = uint32_t(Render_GetFrameStamp());
    // A sector visible through several portals gets here more than once per frame. Its objects,
    // view vertices and projection don't depend on the window, so only the first visit computes
    // them.
    if (sector->renderFrameProjected != stamp) {
        render_CollectSectorObjects(view, sector);
        // View-space vertices, then the projection of the walls, once per frame.
        if (sector->viewVertices && sector->vertices) {
            for (int32_t i = 0; i < sector->vertexCount; ++i) {
                const float x = sector->vertices[2 * i], z = sector->vertices[2 * i + 1];
                // Rotation about the vertical axis, then translation. With rotC 0 and rotS 1, the
                // vertex (3, 5) becomes (5 + transX, -3 + transZ).
                sector->viewVertices[2 * i] = view->rotC * x + view->rotS * z + view->transX;
                sector->viewVertices[2 * i + 1] = view->rotC * z - view->rotS * x + view->transZ;
            }
        }
        const int32_t room = MAXWALLSEGS - g_frame.projectedCount;
        const int32_t n = WallSeg_ProjectSector(view, sector, g_projected + g_frame.projectedCount, room);
        sector->renderFirstSegment = uint32_t(g_frame.projectedCount);
        sector->renderSegmentCount = uint32_t(n);
        g_frame.projectedCount += n;
        sector->renderFrameProjected = stamp;
    }

    if (sector->flags2 & RSEC2_OBJECT_IN_VIEW) {
        // Painter's order for the sector's objects: its walls keep the depth
        // row, which starts from the parent's.
        if (!drawObjects && d >= 1 && !depthRowCopied)
            Tarn_BlockCopy(rs.wallDepthRow + view->winLeft, rs.wallDepthRow - w + view->winLeft,
                           (view->winRight - view->winLeft + 1) * int32_t(sizeof(int16_t)));
        // This also reaches the sectors behind: childDraw below is set whenever drawObjects is, so
        // all deeper levels keep depth rows too.
        drawObjects = 1;
    }

    const WallSeg* in = g_projected + sector->renderFirstSegment;
    const int32_t inCount = int32_t(sector->renderSegmentCount);
    const int32_t room = MAXWALLSEGS - g_frame.clippedCount;
    WallSeg* clipped = g_clipped + g_frame.clippedCount;
    // A convex sector takes the simpler clipper and skips the sort below; debug bit 0x80 sends
    // every sector through the general path.
    const bool simple = (sector->flags2 & RSEC2_CONVEX) && !(Services_debugFlags & 0x80);
    int32_t n = simple ? WallSeg_ClipSimple(view, clipped, in, inCount, room, entry)
                       : WallSeg_Clip(view, clipped, in, inCount, room, entry);
    g_frame.clippedCount += n;
    if (!simple) {
        // Screen order; a stable insertion sort on the first column.
        for (int32_t i = 1; i < n; ++i) {
            // Sorting moves whole segments, so it has to finish before drawing starts to record
            // pointers to them. The strict comparison keeps equal columns in their order: 5, 2, 5
            // becomes 2, 5, 5 with the two fives unswapped.
            WallSeg key = clipped[i];
            int32_t j = i - 1;
            while (j >= 0 && clipped[j].firstColumn > key.firstColumn) {
                clipped[j + 1] = clipped[j];
                --j;
            }
            clipped[j + 1] = key;
        }
    }

    const int32_t edgeStart = g_frame.edgeCount;
    const int32_t windowStart = g_frame.windowCount;
    // Each visit collects openings in its own local array, reached through g_frame while the walls
    // are drawn. The previous pointers are restored before this function returns, so g_frame never
    // keeps a pointer to a dead local.
    RenderOpening openings[MAX_ADJOINING_SECTORS];
    int32_t openingCount = 0;
    RenderOpening* savedOpenings = g_frame.openings;
    int32_t* savedCount = g_frame.openingCount;
    g_frame.openings = openings;
    g_frame.openingCount = &openingCount;
    for (int32_t i = 0; i < n; ++i)
        DrawSegment(view, clipped + i, drawObjects);
    g_frame.openings = savedOpenings;
    g_frame.openingCount = savedCount;
    if (openingCount > g_frame.openingPeak)
        g_frame.openingPeak = openingCount;

    DrawPlanes(view, sector, edgeStart);

    const int32_t windowEnd = g_frame.windowCount;
    // At depth d activeCount is d + 1, so this test also keeps the child row index d + 1 below
    // MAX_ACTIVEWINDOWS and ends the recursion where portals lead back to each other.
    if (windowEnd > windowStart && g_frame.portalsEnabled && g_frame.activeCount < MAX_ACTIVEWINDOWS) {
        BuildChildClipRows(view, d, windowStart, windowEnd);
        for (int32_t i = 0; i < openingCount; ++i) {
            // Opening i belongs to window windowStart + i, because Render_AddWallWindow appends to
            // both lists together or to neither.
            const RenderOpening& op = openings[i];
            Wall* wall = op.seg->wall;
            Sector* next = op.second ? wall->pDAdjoin : wall->pAdjoin;
            if (!next)
                continue;
            if (!Render_AddActiveWindow(&g_frame.windows[windowStart + i]))
                continue;
            WallSeg_PushWalking(wall);
            // Set only after the push, which has to save the parent's own rows first; the pop
            // below undoes these four assignments.
            rs.topClip = (op.second ? view->topClip2 : view->topClip) + (d + 1) * w;
            rs.bottomClip = (op.second ? view->bottomClip2 : view->bottomClip) + (d + 1) * w;
            rs.clipLeft = rs.winLeft;
            rs.clipRight = rs.winRight;
            // The smaller depth of the wall's two ends.
            g_frame.portalDepth = op.seg->leftDepth < op.seg->rightDepth ? op.seg->leftDepth : op.seg->rightDepth;
            const int childDraw = (drawObjects || (wall->flags1 & RWALL_MASKED)) ? 1 : 0;
            Render_Sector(view, next, &op, childDraw);
            Render_PopActiveWindow();
            WallSeg_PopWalking();
            // Drawn after the pop, so it covers what was seen through it and is clipped by the
            // parent's state again.
            if (wall->flags1 & RWALL_MASKED)
                WallSeg_DrawMasked(view, op.seg, &g_frame.windows[windowStart + i], childDraw);
        }
    }
    // At this point the state is back to the one this sector was entered with, so the window
    // limits used for the copy are those of its own opening. The copy comes before the objects are
    // drawn, and is skipped once the parent has completed a visit this frame.
    if (drawObjects) {
        // The parent draws its own objects against the walls seen through
        // this window too.
        if (!(sector->flags2 & RSEC2_NO_DEPTH_COPY) && d >= 1 && rs.parent && rs.parent->renderFrameVisited != stamp)
            Tarn_BlockCopy(rs.wallDepthRow - w + rs.winLeft, rs.wallDepthRow + rs.winLeft,
                           (rs.winRight - rs.winLeft + 1) * int32_t(sizeof(int16_t)));
        render_DrawWindowObjects(view, sector);
    }
    // Set last, so a sector still being drawn does not count as visited unless an earlier visit
    // this frame already finished.
    sector->renderFrameVisited = stamp;
    g_frame.depth = d;
}

}   // namespace

// ---- Edges and windows -------------------------------------------------------------

int32_t Render_ScreenInt(float position)
{
    // Clamping keeps the row of a very steep or close wall bounded, so the one-row adjustments and
    // minimum and maximum tests that follow work on ordinary values.
    const int32_t v = Math_FloatToInt(position);
    return v > RENDER_SCREEN_LIMIT ? RENDER_SCREEN_LIMIT : v < -RENDER_SCREEN_LIMIT ? -RENDER_SCREEN_LIMIT : v;
}

// Stores a straight-line edge with both its float rows and their integer extremes. The extremes
// need only the two ends, because the rows in between are linear. lastColumn is inclusive: first
// column 8 and count 5 give 12.
void WallEdge_Init(WallEdge* edge, float topStart, float topEnd, float topStep, float bottomStart, float bottomEnd,
                   float bottomStep, int32_t firstColumn, int32_t count, int32_t adjoinSelector)
{
    edge->topStart = topStart;
    edge->topEnd = topEnd;
    edge->topStep = topStep;
    edge->bottomStart = bottomStart;
    edge->bottomEnd = bottomEnd;
    edge->bottomStep = bottomStep;
    edge->count = count;
    edge->firstColumn = firstColumn;
    const int32_t ts = Render_ScreenInt(topStart), te = Render_ScreenInt(topEnd);
    const int32_t bs = Render_ScreenInt(bottomStart), be = Render_ScreenInt(bottomEnd);
    edge->topMin = Min(ts, te);
    edge->topMax = Max(ts, te);
    edge->bottomMax = Max(bs, be);
    edge->bottomMin = Min(bs, be);
    edge->lastColumn = firstColumn + count - 1;
    edge->adjoinSelector = adjoinSelector;
}

namespace {

float EndRow(float start, float step, int32_t count)
{
    // The row at the last column, not one past it: start 10, step 2 and 5 columns give 18.
    return step != 0.0f ? start + float(count - 1) * step : start;
}

}   // namespace

// Records a wall outline and moves the row limits of the planes. Bits 4 and 8 of partFlags choose
// the limits: without 4 both move, with 4 alone only the ceiling, with both only the floor. A full
// pool drops the edge with a message.
void Render_AddWallEdge(float topStart, float topStep, float bottomStart, float bottomStep, int32_t firstColumn,
                        int32_t columnCount, int32_t partFlags)
{
    if (g_frame.edgeCount >= MAXWALLEDGES) {
        Report("Render_AddWallEdge:  exceeded MAXWALLEDGES\n");
        return;
    }
    if (columnCount < 1)
        return;
    WallEdge* e = &g_frame.edges[g_frame.edgeCount];
    WallEdge_Init(e, topStart, EndRow(topStart, topStep, columnCount), topStep, bottomStart,
                  EndRow(bottomStart, bottomStep, columnCount), bottomStep, firstColumn, columnCount, 0);
    RenderState& rs = g_frame.rs;
    const bool second = partFlags & 4;
    const bool floorOnly = second && (partFlags & 8);
    if (!second) {
        // Rows count downwards. A wall top running from 10 to 30 lets the ceiling reach row 29,
        // and a wall bottom running from 100 to 80 lets the floor begin at row 81. Clamping to
        // winTop and winBottom keeps both limits from leaving the window.
        rs.ceilingLast = Max(rs.ceilingLast, e->topMax - 1);
        rs.floorFirst = Max(Min(rs.floorFirst, e->bottomMin + 1), rs.winTop);
    } else if (floorOnly) {
        rs.floorFirst = Max(Min(rs.floorFirst, e->bottomMin + 1), rs.winTop);
    } else {
        rs.ceilingLast = Max(rs.ceilingLast, e->topMax - 1);
    }
    if (!floorOnly)
        rs.ceilingLast = Min(rs.ceilingLast, rs.winBottom);
    ++g_frame.edgeCount;
    if (g_frame.edgeCount > g_frame.edgePeak)
        g_frame.edgePeak = g_frame.edgeCount;
}

void Render_AddWallWindow(WallSeg* seg, float topStart, float topStep, float bottomStart, float bottomStep,
                          int32_t firstColumn, int32_t columnCount)
{
    if (g_frame.windowCount >= MAXWALLWINDOWS) {
        Report("Render_AddWallWindow:  exceeded MAXWALLWINDOWS\n");
        return;
    }
    if (!g_frame.openingCount || *g_frame.openingCount >= MAX_ADJOINING_SECTORS) {
        Report("Render_AddWallWindow:  exceeded MAX_ADJOINING_SECTORS\n");
        return;
    }
    if (columnCount < 1)
        return;
    // Either 0 or 8; later code only tests it for zero, with nonzero meaning the second adjoin.
    const int32_t selector = int32_t(seg->wall->adjoinType & 8);
    WallEdge* e = &g_frame.windows[g_frame.windowCount];
    WallEdge_Init(e, topStart, EndRow(topStart, topStep, columnCount), topStep, bottomStart,
                  EndRow(bottomStart, bottomStep, columnCount), bottomStep, firstColumn, columnCount, selector);
    g_frame.openings[*g_frame.openingCount] = RenderOpening{seg, selector};
    ++*g_frame.openingCount;
    ++g_frame.windowCount;
    if (g_frame.windowCount > g_frame.windowPeak)
        g_frame.windowPeak = g_frame.windowCount;
}

int Render_AddActiveWindow(const WallEdge* window)
{
    if (g_frame.activeCount >= MAX_ACTIVEWINDOWS) {
        Report("Render_AddActiveWindow:  exceeded MAX_ACTIVEWINDOWS\n");
        return 0;
    }
    RenderState& rs = g_frame.rs;
    // The whole state is saved, so the pop is a plain copy back and new fields of RenderState need
    // no extra handling.
    g_stateStack[g_frame.activeCount] = rs;
    // The outer limits take the loosest rows of the window, the inner ones the tightest. A top
    // from 10 to 30 and a bottom from 100 to 80, inside a larger parent, give winTop 10, winBottom
    // 100, innerTop 30 and innerBottom 80.
    rs.winTop = Max(rs.winTop, window->topMin);
    rs.winBottom = Min(rs.winBottom, window->bottomMax);
    rs.innerTop = Max(rs.innerTop, window->topMax);
    rs.innerBottom = Min(rs.innerBottom, window->bottomMin);
    // Both planes start empty, just outside the window, and grow as edges are added.
    rs.ceilingLast = rs.winTop - 1;
    rs.floorFirst = rs.winBottom + 1;
    rs.winLeft = window->firstColumn;
    rs.winRight = window->lastColumn;
    rs.parentTop = rs.topClip;
    rs.parentBottom = rs.bottomClip;
    rs.parent = rs.sector;
    ++g_frame.activeCount;
    if (g_frame.activeCount > g_frame.activePeak)
        g_frame.activePeak = g_frame.activeCount;
    return 1;
}

// Undoes the latest Render_AddActiveWindow. The count of 1 set at the start of the frame is the
// view itself and is not popped.
void Render_PopActiveWindow(void)
{
    if (g_frame.activeCount <= 1)
        return;
    --g_frame.activeCount;
    g_frame.rs = g_stateStack[g_frame.activeCount];
    // The sector light is part of the state: what the sector draws after
    // the window (its masked walls, its objects) is lit by its own light,
    // not by the last sector drawn through the window.
    g_frameLight.sectorLight = g_frame.rs.light;
    g_frameLight.sevenEighths = g_frame.rs.lightSevenEighths;
    g_frameLight.scaled = g_frame.rs.lightScaled;
}

// Trims a horizontal span on the given row to the visible columns, changing first and last in
// place. An empty result is reported as first greater than last, so callers must test for that.
void render_FindColumnSpan(int32_t* first, int32_t* last, int32_t row)
{
    const RenderState& rs = g_frame.rs;
    if (*last < rs.clipLeft || *first > rs.clipRight) {
        *first = *last + 1;
        return;
    }
    if (*first < rs.clipLeft)
        *first = rs.clipLeft;
    if (*last > rs.clipRight)
        *last = rs.clipRight;
    // Strictly between the inner limits the row is open in all the window's columns, so the clip
    // rows need not be read.
    if (row > rs.innerTop && row < rs.innerBottom)
        return;
    const int16_t* top = rs.topClip;
    const int16_t* bottom = rs.bottomClip;
    if (row <= rs.innerTop && row < rs.innerBottom) {
        // Only the ends are trimmed; the scan stops at the first open column from each side. For
        // row 30 and tops 40, 20, 20, 40 in columns 5 to 8, the span becomes 6 to 7.
        while (*first <= *last && top[*first] > row)
            ++*first;
        while (*last >= *first && top[*last] > row)
            --*last;
    } else if (row >= rs.innerBottom && row > rs.innerTop) {
        while (*first <= *last && bottom[*first] < row)
            ++*first;
        while (*last >= *first && bottom[*last] < row)
            --*last;
    } else {
        // Reached when innerTop is not above innerBottom and the row lies in that overlap, so
        // either limit may cut a column and both are tested.
        while (*first <= *last && (top[*first] > row || bottom[*first] < row))
            ++*first;
        while (*last >= *first && (top[*last] > row || bottom[*last] < row))
            --*last;
    }
}

void Render_TogglePortals(void)
{
    // With portals off only the camera's sector is drawn; its openings are still recorded but not
    // entered.
    g_frame.portalsEnabled = !g_frame.portalsEnabled;
}

// Pairs each peak with its limit. The edge, window and active peaks restart every frame while the
// opening peak carries over, and the visit count is that of the frame before the latest one.
void Render_GetStats(int32_t out[9])
{
    out[0] = g_frame.activePeak;
    out[1] = MAX_ACTIVEWINDOWS;
    out[2] = g_frame.edgePeak;
    out[3] = MAXWALLEDGES;
    out[4] = g_frame.windowPeak;
    out[5] = MAXWALLWINDOWS;
    out[6] = g_frame.openingPeak;
    out[7] = MAX_ADJOINING_SECTORS;
    out[8] = g_frame.lastVisits;
}

void Render_SetTextureResolver(RenderTextureResolve resolve)
{
    // Passing null brings DefaultResolve back.
    g_resolve = resolve;
}

bool Render_ResolveTexture(WorldTexture texture, RenderTexture* out)
{
    return (g_resolve ? g_resolve : DefaultResolve)(texture, out);
}

// ---- The frame -----------------------------------------------------------------------

namespace {
// Turns portals on at program start. g_frame is defined earlier in the same source file, so it is
// initialised before this constructor writes to it, and View_RenderFrame leaves the flag alone so
// that a toggle lasts.
struct PortalsInit {
    PortalsInit() { g_frame.portalsEnabled = 1; }
} g_portalsInit;
}   // namespace

void View_RenderFrame(View* view)
{
    // Leaves before the profiler section opens, so start and end stay paired.
    if (!view->cameraSector || !view->buffersValid || !view->pixels)
        return;
    // The renderer is the profiler's timed section of the main loop's frame.
    Prof_SectionStart();
    // A new stamp makes the projections and visit marks of earlier frames stale without walking
    // over the sectors. It has to come before Render_Sector, which compares against it.
    view->frameStamp = Render_NextFrameStamp();
    Sky_SetFrameOffsets(view);
    Draw_SelectForWidth(view);
    g_frame.projectedCount = 0;
    g_frame.clippedCount = 0;
    g_frame.edgeCount = 0;
    g_frame.edgePeak = 0;
    // Window 0 is the full view, filled in below, so sector windows start at index 1.
    g_frame.windowCount = 1;
    g_frame.windowPeak = 1;
    g_frame.activeCount = 1;
    g_frame.activePeak = 1;
    g_frame.depth = 0;
    g_frame.portalDepth = 0.0f;
    g_frame.openings = nullptr;
    g_frame.openingCount = nullptr;
    WallSeg_ResetWalking();
    WallEdge_Init(&g_frame.windows[0], view->winTopF, view->winTopF, 0.0f, view->winBottomF, view->winBottomF, 0.0f,
                  view->winLeft, view->winWidth, 0);
    RenderState& rs = g_frame.rs;
    // Clears the parent pointer and the clip rows left from the last frame; the fields that must
    // not be zero are set straight after.
    std::memset(&rs, 0, sizeof(rs));
    rs.clipLeft = rs.winLeft = view->winLeft;
    rs.clipRight = rs.winRight = view->winRight;
    rs.winTop = rs.innerTop = view->winTop;
    rs.winBottom = rs.innerBottom = view->winBottom;
    rs.ceilingLast = view->winTop - 1;
    rs.floorFirst = view->winBottom + 1;
    rs.topClip = view->topClip;
    rs.bottomClip = view->bottomClip;
    // Has to precede the traversal, as face lighting reads the lights' view-space directions.
    World_TransformLights(view, g_world);
    // The player's lamp fades and flickers once a frame of the main view
    // (the scope's frames leave it alone, so scoping does not speed it up).
    if (g_world && view == g_world->views[0] && view->lampOn)
        Render_StepLamp(View_GetFrameTime());
    // The finished frame's count is kept for Render_GetStats before counting restarts.
    g_frame.lastVisits = g_frame.visits;
    g_frame.visits = 0;
    // The tables are pinned for the duration of the drawing and released again before the debug
    // views.
    view->lockedColourMap = view->colourMap;
    view->lockedFalloff = view->falloff;
    view->lockedEffect = view->effectTable;
    g_frame.farthestWallDepth = 0;
    std::memset(view->stripCounts, 0, size_t(view->width));
    g_draw.effect = view->effectTable;
    render_ResetObjects();
    Render_Sector(view, view->cameraSector, nullptr, 0);
    render_DrawSpritePass(view);
    view->lockedColourMap = nullptr;
    view->lockedFalloff = nullptr;
    view->lockedEffect = nullptr;
    Render_DrawDebugViews(view);
    Prof_SectionEnd();
}

// Points the view at a buffer and a camera, then draws a frame. The result is 0 whether or not
// anything was drawn. The buffer is stored even when null, in which case View_RenderFrame also
// declines to draw until another is set.
int View_RenderAt(View* view, uint8_t* pixels, float x, float y, float z, uint16_t yaw, uint16_t pitch,
                  Sector* sector)
{
    Draw_SelectForWidth(view);
    view->pixels = pixels;
    if (!pixels || !sector)
        return 0;
    // Render_SetCamera is given the position as x, z, y, unlike this function's own parameters.
    Render_SetCamera(view, x, z, y, yaw, pitch, sector);
    View_RenderFrame(view);
    return 0;
}
