// Wall columns: the five wall drawers, their textured part runs, the
// per-column ceiling and floor limits, and the depth strips.

#include <cmath>
#include <cstdint>

#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Slope.h"
#include "engine/View.h"
#include "engine/WallSeg.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

enum WallKind { KIND_SOLID, KIND_OPENING, KIND_UPPER, KIND_LOWER, KIND_UPPER_LOWER };

struct Ends {
    float l, r;
};

// A screen edge of the wall: its rows at both ends and the row at the first
// column with the step per column.
struct EdgeRows {
    float rowL, rowR, at, step;
};

float PlaneAt(const Sector* s, bool ceiling, float x, float z)
{
    if (ceiling) {
        if ((s->flags1 & RSEC_CEILING_SLOPED) && s->ceilingSlope)
            return Slope_PlaneY(s->ceilingSlope, x, z);
        return s->ceilingHeight;
    }
    if ((s->flags1 & RSEC_FLOOR_SLOPED) && s->floorSlope)
        return Slope_PlaneY(s->floorSlope, x, z);
    return s->floorHeight;
}

Ends Heights(const WallSeg* seg, const Sector* s, bool ceiling)
{
    return {PlaneAt(s, ceiling, seg->leftWorldX, seg->leftWorldZ), PlaneAt(s, ceiling, seg->rightWorldX, seg->rightWorldZ)};
}

bool IsSloped(const Sector* s, bool ceiling)
{
    return ceiling ? ((s->flags1 & RSEC_CEILING_SLOPED) && s->ceilingSlope)
                   : ((s->flags1 & RSEC_FLOOR_SLOPED) && s->floorSlope);
}

EdgeRows Rows(const View* view, const WallSeg* seg, Ends h)
{
    const float e = view->camY;
    EdgeRows r;
    r.rowL = view->horizonRowF - (view->focal / seg->leftDepth) * (h.l - e);
    r.rowR = view->horizonRowF - (view->focal / seg->rightDepth) * (h.r - e);
    r.step = seg->rightColumn == seg->leftColumn ? 0.0f : (r.rowR - r.rowL) / float(seg->rightColumn - seg->leftColumn);
    r.at = r.rowL + r.step * float(seg->firstColumn - seg->leftColumn);
    return r;
}

EdgeRows Flat(float row)
{
    return {row, row, row, 0.0f};
}

// A texture offset taken down to less than one period of the texture (its
// width or height in scaled texels): added to the position along the wall,
// a large offset would otherwise swallow the position's fraction.
float WrapOffset(float offset, int32_t period)
{
    return period > 0 ? std::fmod(offset, float(period)) : offset;
}

// A quantity interpolated in perspective along the wall: qL + N / D.
struct Persp {
    float qL, dq, N, D, dN, dD;
    bool active;
    void Init(const View* view, const WallSeg* seg, float left, float right, bool interpolate)
    {
        qL = left;
        dq = right - left;
        active = interpolate;
        const float cx = float(seg->firstColumn - view->centreColumn);
        N = (seg->leftX * view->focal - seg->leftDepth * cx) * dq;
        D = cx * (seg->rightDepth - seg->leftDepth) - (seg->rightX - seg->leftX) * view->focal;
        dN = -seg->leftDepth * dq;
        dD = seg->rightDepth - seg->leftDepth;
    }
    float Value() const { return active ? qL + N / D : qL; }
    void Step()
    {
        N += dN;
        D += dD;
    }
};

// The texture of a part with its offsets, texel height and slope terms.
struct Part {
    bool has;
    RenderTexture tex;
    float offX, offY;   // the wall's offsets (the overlay is placed by offX)
    float texelX;       // offX within one period of the texture's width
    Persp H, O;
};

void InitPart(Part& p, const View* view, const WallSeg* seg, const Wall* wall, int slot, Ends top, Ends bottom,
              const Sector* slopeSector, bool slopeCeiling, float baseFloor)
{
    p.has = Render_ResolveTexture(wall->textures[slot], &p.tex);
    p.offX = wall->texU[slot];
    p.texelX = p.has ? WrapOffset(p.offX, p.tex.width << p.tex.scaleShift) : 0.0f;
    p.offY = p.has ? WrapOffset(wall->texV[slot], p.tex.height << p.tex.scaleShift) : 0.0f;
    const float hl = 8.0f * (top.l - bottom.l), hr = 8.0f * (top.r - bottom.r);
    const float dh = hr - hl;
    p.H.Init(view, seg, hl, hr, dh >= 0.0001f || dh <= -0.0001f);
    if (slopeSector && IsSloped(slopeSector, slopeCeiling)) {
        const Ends s = Heights(seg, slopeSector, slopeCeiling);
        p.O.Init(view, seg, 8.0f * (s.l - baseFloor), 8.0f * (s.r - baseFloor), true);
    } else {
        p.O.Init(view, seg, 0.0f, 0.0f, false);
    }
}

void StepPart(Part& p)
{
    p.H.Step();
    p.O.Step();
}

// The texel column of a wall texture at u (texels along the wall in the
// texture's scaled units, any real value). u is wrapped by the texture's
// width before it is converted, so long walls and large offsets keep their
// texels, and by the width itself, so a texture of any width shows every
// column; a mirrored wall reads the columns from the other end. Column j
// starts at j x height. Null when the texture's block does not hold it.
const uint8_t* TexelColumn(const RenderTexture& t, float u, bool mirrored)
{
    const int32_t period = t.width << t.scaleShift;
    if (t.width <= 0 || t.height <= 0 || period > RENDER_TEXTURE_LIMIT)
        return nullptr;
    int32_t texel = (Math_FloatToInt(std::fmod(u, float(period)) * 65536.0f) >> 16) % period;
    if (texel < 0)
        texel += period;
    if (mirrored)
        texel = period - 1 - texel;
    const int32_t column = texel >> t.scaleShift;
    if ((int64_t(column) + 1) * t.height > t.size)
        return nullptr;
    return t.pixels + intptr_t(column) * t.height;
}

// The 16.16 texel row the column drawers start from for a position v (in
// the texture's scaled rows, any real value): wrapped by the height before
// it is converted, within 0 .. height x 65536.
int32_t TexelRow(const RenderTexture& t, float v)
{
    const int32_t period = t.height << t.scaleShift;
    if (t.height <= 0 || period > RENDER_TEXTURE_LIMIT)
        return 0;
    int32_t row = Math_FloatToInt(std::fmod(v, float(period)) * 65536.0f) >> t.scaleShift;
    if (row < 0)
        row += t.height << 16;
    return row;
}

// What a drawn part column leaves for its overlay: the drawn rows, the
// part's v step (texels per row in 16.16, before the scale shift), its slope
// term and its shade row.
struct PartRun {
    bool drawn;
    int32_t top, bottom;
    int32_t vStep;
    float O;
    const uint8_t* shade;
};

// One column of a textured part: rows topRow..bottomRow (clamped to the
// column's clip rows), edges yT and yB.
PartRun PartColumn(View* view, const WallSeg* seg, const Part& p, int32_t k, int32_t topRow, int32_t bottomRow,
                   float yT, float yB, float u, float z)
{
    PartRun run{};
    const RenderState& rs = g_frame.rs;
    if (topRow < rs.topClip[k])
        topRow = rs.topClip[k];
    if (bottomRow > rs.bottomClip[k])
        bottomRow = rs.bottomClip[k];
    const int32_t count = bottomRow - topRow + 1;
    if (count <= 0 || !p.has)
        return run;
    const RenderTexture& t = p.tex;
    const uint8_t* texels = TexelColumn(t, u, seg->wall->flags1 & RWALL_MIRRORED);
    if (!texels)
        return run;   // a texture smaller than its columns claim
    const float H = p.H.Value(), O = p.O.Value();
    const int32_t vStep = Math_FloatToInt(H / ((yB - yT) + 1.0f) * 65536.0f);
    g_draw.texColumn = texels;
    g_draw.columnTop = view->pixels + intptr_t(view->width) * topRow + k;
    g_draw.count = count;
    g_draw.v = TexelRow(t, (float(vStep) / 65536.0f) * (yB - float(bottomRow)) + p.offY + O);
    g_draw.vStep = vStep >> t.scaleShift;
    g_draw.vMask = uint32_t(t.height - 1);
    g_draw.shade = Render_GetWallShade(view, view->lockedColourMap, view->lockedFalloff, z, seg->wall->light);
    g_drawSlots[Draw_OpaqueSlot(g_draw.vMask, g_draw.shade != nullptr)]();
    run = PartRun{true, topRow, bottomRow, vStep, O, g_draw.shade};
    return run;
}

// The wall's overlay over one drawn part column: shown once (not wrapped)
// where u lies in [offset X, offset X + width), its texel row 0 at the
// part's bottom edge moved down by offset Y, in the part's texel scale.
void OverlayColumn(View* view, const Wall* wall, const RenderTexture& over, const PartRun& run, int32_t k, float yB,
                   float u)
{
    const float ox = wall->texU[WALL_TEX_OVERLAY], oy = wall->texV[WALL_TEX_OVERLAY];
    if (!run.drawn || run.vStep <= 0 || !(u >= ox && u < ox + float(over.width)))
        return;
    const float vs = float(run.vStep) / 65536.0f;
    const float row0 = yB + oy / vs;
    int32_t top = Render_ScreenInt(row0 - float(over.height) / vs + 1.0f + 0.5f);
    int32_t bottom = Render_ScreenInt(row0 + 0.5f);
    if (top < run.top)
        top = run.top;
    if (bottom > run.bottom)
        bottom = run.bottom;
    if (bottom < top)
        return;
    int32_t column = Math_FloatToInt(u - ox);
    if (column < 0 || column >= over.width || (int64_t(column) + 1) * over.height > over.size)
        return;
    const int32_t vStart = Math_FloatToInt(((row0 - float(bottom)) * vs + run.O) * 65536.0f);
    int32_t count = bottom - top + 1;
    const bool holes = (over.flags & 8) != 0;
    if (holes) {
        // Sprite columns do not wrap: rows whose texel would lie above the
        // overlay's last row are left out (rounding and slope terms can
        // reach one row past it).
        const int64_t last = (int64_t(over.height) << 16) - 1 - int64_t(vStart);
        if (last < 0)
            return;
        const int64_t fit = last / run.vStep + 1;
        if (fit < count)
            count = int32_t(fit);
    }
    g_draw.texColumn = over.pixels + intptr_t(column) * over.height;
    g_draw.columnTop = view->pixels + intptr_t(view->width) * (bottom - count + 1) + k;
    g_draw.count = count;
    g_draw.v = vStart;
    g_draw.vStep = run.vStep;
    g_draw.vMask = uint32_t(over.height - 1);
    const uint8_t* shade = (wall->flags1 & RWALL_OVERLAY_BRIGHT) ? nullptr : run.shade;
    g_draw.shade = shade;
    if (holes)
        shade ? Draw_ColumnSpriteLit() : Draw_ColumnSprite();
    else
        shade ? Draw_ColumnLit() : Draw_ColumnUnlit();
}

// Depth and distance along the wall of column k.
void ColumnGeometry(const View* view, const WallSeg* seg, int32_t k, float* z, float* d)
{
    if (!seg->depthMajor) {
        const float b = seg->leftDepth - seg->lineSlope * seg->leftX;
        const float xw = b / (view->columnSlopes[k] - seg->lineSlope);
        *z = (xw - seg->leftX) * seg->lineSlope + seg->leftDepth;
        *d = xw - seg->leftX;
    } else {
        const float b = seg->leftX - seg->lineSlope * seg->leftDepth;
        *z = b / (view->columnOffsets[k] - seg->lineSlope);
        *d = *z - seg->leftDepth;
    }
}

int16_t Depth16(float z)
{
    int32_t d = Math_FloatToInt(z * 65536.0f) >> 12;
    if (d > 32767)
        d = 32767;
    if (d < -32768)
        d = -32768;
    return int16_t(d);
}

void FillZBuffer(View* view, const WallSeg* seg, int32_t k, float z, int drawObjects)
{
    RenderState& rs = g_frame.rs;
    if (drawObjects) {
        rs.wallDepthRow[k] = Depth16(z);
        return;
    }
    if (rs.bottomClip[k] < rs.topClip[k])
        return;
    const int16_t top = int16_t(rs.topClip[k] > view->winTop ? rs.topClip[k] : view->winTop);
    const int16_t bottom = int16_t(rs.bottomClip[k] < view->winBottom ? rs.bottomClip[k] : view->winBottom);
    uint8_t& count = view->stripCounts[k];
    if (count >= VIEW_STRIPS_PER_COLUMN) {
        Tarn_Services()->errorPrint("wall_FillZBuffer:  out of strip space in column %d\n", int(k));
        return;
    }
    const int16_t depth = Depth16(z);
    ZStrip& s = view->strips[k * VIEW_STRIPS_PER_COLUMN + count];
    s.depth = depth;
    s.sector = seg->wall->pSectorOwner;
    s.top = top;
    s.bottom = bottom;
    if (count == 0 || depth > view->farthestStrip[k])
        view->farthestStrip[k] = depth;
    if (depth > g_frame.farthestWallDepth)
        g_frame.farthestWallDepth = depth;
    ++count;
}

void DrawWall(View* view, WallSeg* seg, int drawObjects, WallKind kind)
{
    Wall* wall = seg->wall;
    const Sector* own = wall->pSectorOwner;
    const uint32_t type = kind == KIND_SOLID ? 0 : wall->adjoinType;
    const Sector* A = type == 12 ? wall->pDAdjoin : wall->pAdjoin;
    if (!A)
        A = own;
    const int32_t first = seg->firstColumn, last = seg->lastColumn;
    const int32_t n = last - first + 1;
    if (n <= 0)
        return;
    const Ends T = type == 12 ? Heights(seg, wall->pAdjoin, false) : Heights(seg, own, true);
    const Ends B = type == 4 ? Heights(seg, wall->pAdjoin, false) : Heights(seg, own, false);
    EdgeRows top = Rows(view, seg, T), bot = Rows(view, seg, B);
    if ((kind == KIND_OPENING || kind == KIND_LOWER) && (own->flags1 & RSEC_EXTERIOR_CEILING) &&
        (A->flags1 & RSEC_NO_UPPER))
        top = Flat(view->winTopF);
    if ((kind == KIND_OPENING || kind == KIND_UPPER) && (own->flags1 & RSEC_EXTERIOR_FLOOR) &&
        (A->flags1 & RSEC_NO_LOWER))
        bot = Flat(view->winBottomF);
    const Ends ac = Heights(seg, A, true), af = Heights(seg, A, false);
    const bool writeCeil = type != 12, writeFloor = type != 4;
    RenderState& rs = g_frame.rs;
    const int32_t winFirst = rs.winTop, winLast = rs.winBottom;
    const int32_t partFlags = int32_t(type);

    // Wholly below or above the window: limits, a flat edge and the strips.
    const bool below = Render_ScreenInt(top.rowL) > winLast && Render_ScreenInt(top.rowR) > winLast;
    const bool above = !below && Render_ScreenInt(bot.rowL) < winFirst && Render_ScreenInt(bot.rowR) < winFirst;
    if (below || above) {
        for (int32_t k = first; k <= last; ++k) {
            if (below && writeCeil)
                view->ceilingLimits[k] = winLast;
            if (above) {
                if (writeFloor)
                    view->floorLimits[k] = winFirst;
                if (kind == KIND_OPENING && type == 4 && (own->flags1 & RSEC_EXTERIOR_CEILING))
                    view->ceilingLimits[k] = winFirst - 1;
            }
        }
        const float row = below ? float(winLast + 1) : float(winFirst - 1);
        Render_AddWallEdge(row, 0.0f, row, 0.0f, first, n, partFlags);
        for (int32_t k = first; k <= last; ++k) {
            float z, d;
            ColumnGeometry(view, seg, k, &z, &d);
            FillZBuffer(view, seg, k, z, drawObjects);
        }
        return;
    }

    Render_AddWallEdge(top.at, top.step, bot.at, bot.step, first, n, partFlags);
    EdgeRows ya = Rows(view, seg, ac), yf = Rows(view, seg, af);
    // Rows of A's ceiling and floor at the first and the right-end columns.
    const float yaRight = ya.rowR, yfRight = yf.rowR;
    bool upperMissing = false, lowerMissing = false;
    switch (kind) {
    case KIND_OPENING:
        if (af.l < ac.l)
            Render_AddWallWindow(seg, top.at, top.step, bot.at, bot.step, first, n);
        break;
    case KIND_UPPER:
        if ((Render_ScreenInt(ya.at) < winLast || Render_ScreenInt(yaRight) < winLast) && B.l < ac.l)
            Render_AddWallWindow(seg, ya.at + 1.0f, ya.step, bot.at, bot.step, first, n);
        upperMissing = Render_ScreenInt(ya.at) < winFirst && Render_ScreenInt(yaRight) < winFirst;
        break;
    case KIND_LOWER:
        if ((Render_ScreenInt(yf.at) > winFirst || Render_ScreenInt(yfRight) > winFirst) && af.l < T.l)
            Render_AddWallWindow(seg, top.at, top.step, yf.at - 1.0f, yf.step, first, n);
        lowerMissing = Render_ScreenInt(yf.at) > winLast && Render_ScreenInt(yfRight) > winLast;
        break;
    case KIND_UPPER_LOWER:
        if ((Render_ScreenInt(yf.at) > winFirst || Render_ScreenInt(yfRight) > winFirst) &&
            (Render_ScreenInt(ya.at) < winLast || Render_ScreenInt(yaRight) < winLast) && af.l < ac.l)
            Render_AddWallWindow(seg, ya.at + 1.0f, ya.step, yf.at - 1.0f, yf.step, first, n);
        upperMissing = Render_ScreenInt(ya.at) < winFirst && Render_ScreenInt(yaRight) < winFirst;
        lowerMissing = Render_ScreenInt(yf.at) > winLast && Render_ScreenInt(yfRight) > winLast;
        break;
    default:
        break;
    }

    Part mid{}, up{}, low{};
    const float ownFloor = own->floorHeight;
    if (kind == KIND_SOLID)
        InitPart(mid, view, seg, wall, WALL_TEX_MIDDLE, T, B, own, false, ownFloor);
    if (kind == KIND_UPPER || kind == KIND_UPPER_LOWER)
        InitPart(up, view, seg, wall, WALL_TEX_TOP, T, ac, A, true, ownFloor);
    if (kind == KIND_LOWER || kind == KIND_UPPER_LOWER)
        InitPart(low, view, seg, wall, WALL_TEX_BOTTOM, af, B, own, false, ownFloor);
    const int32_t secondPassRow = type == 12 ? 1 : 0;
    RenderTexture over;
    const bool hasOver = wall->textures[WALL_TEX_OVERLAY] && Render_ResolveTexture(wall->textures[WALL_TEX_OVERLAY], &over);

    for (int32_t k = first; k <= last; ++k) {
        // Rows at this column: the same product as the edge's end rows, so
        // the integer rows of the walls, the edges and the limits agree.
        const float dk = float(k - first);
        const float yT = top.at + top.step * dk, yB = bot.at + bot.step * dk;
        const float yA = ya.at + ya.step * dk, yF = yf.at + yf.step * dk;
        float z, d;
        ColumnGeometry(view, seg, k, &z, &d);
        const float uBase = d * seg->uPerUnit + seg->leftU;
        const int32_t tRow = Render_ScreenInt(yT), bRow = Render_ScreenInt(yB);
        // Limits.
        if (writeCeil)
            view->ceilingLimits[k] = (upperMissing && kind != KIND_LOWER) ? winFirst - 1 : tRow - 1;
        if (writeFloor) {
            if (lowerMissing && kind != KIND_UPPER)
                view->floorLimits[k] = winLast + 1;
            else if (upperMissing && kind == KIND_UPPER)
                view->floorLimits[k] = (bRow < rs.bottomClip[k] ? bRow : rs.bottomClip[k]) + 1;
            else
                view->floorLimits[k] = bRow + 1;
        }
        FillZBuffer(view, seg, k, z, drawObjects);
        // Parts, each with the overlay but the upper part of a wall that
        // shows both parts.
        if (kind == KIND_SOLID) {
            const PartRun run = PartColumn(view, seg, mid, k, tRow, bRow, yT, yB, uBase + mid.texelX, z);
            if (hasOver)
                OverlayColumn(view, wall, over, run, k, yB, uBase + mid.offX);
        }
        if ((kind == KIND_UPPER || kind == KIND_UPPER_LOWER) && !upperMissing) {
            const PartRun run =
                PartColumn(view, seg, up, k, tRow + secondPassRow, Render_ScreenInt(yA), yT, yA, uBase + up.texelX, z);
            if (hasOver && kind == KIND_UPPER)
                OverlayColumn(view, wall, over, run, k, yA, uBase + up.offX);
        }
        if ((kind == KIND_LOWER || kind == KIND_UPPER_LOWER) && !lowerMissing) {
            const PartRun run = PartColumn(view, seg, low, k, Render_ScreenInt(yF), bRow, yF, yB, uBase + low.texelX, z);
            if (hasOver)
                OverlayColumn(view, wall, over, run, k, yB, uBase + low.offX);
        }
        StepPart(mid);
        StepPart(up);
        StepPart(low);
    }
}

}   // namespace

void WallSeg_DrawSolid(View* view, WallSeg* seg, int drawObjects) { DrawWall(view, seg, drawObjects, KIND_SOLID); }
void WallSeg_DrawUpper(View* view, WallSeg* seg, int drawObjects) { DrawWall(view, seg, drawObjects, KIND_UPPER); }
void WallSeg_DrawLower(View* view, WallSeg* seg, int drawObjects) { DrawWall(view, seg, drawObjects, KIND_LOWER); }
void WallSeg_DrawUpperLower(View* view, WallSeg* seg, int drawObjects)
{
    DrawWall(view, seg, drawObjects, KIND_UPPER_LOWER);
}
void WallSeg_DrawOpening(View* view, WallSeg* seg, int drawObjects)
{
    DrawWall(view, seg, drawObjects, KIND_OPENING);
}

void WallSeg_DrawMasked(View* view, WallSeg* seg, const WallEdge* window, int drawObjects)
{
    (void)drawObjects;
    Wall* wall = seg->wall;
    RenderTexture t;
    if (!Render_ResolveTexture(wall->textures[WALL_TEX_MIDDLE], &t))
        return;
    const RenderState& rs = g_frame.rs;
    const uint32_t mask = uint32_t(t.height - 1);
    const bool effect = (wall->flags1 & RWALL_EFFECT) && view->lockedEffect;
    g_draw.effect = view->lockedEffect;
    const float H = wall->partHeight[WALL_PART_MIDDLE];
    const float offX = WrapOffset(wall->texU[WALL_TEX_MIDDLE], t.width << t.scaleShift);
    const float offY = WrapOffset(wall->texV[WALL_TEX_MIDDLE], t.height << t.scaleShift);
    for (int32_t i = 0; i < window->count; ++i) {
        const int32_t k = window->firstColumn + i;
        if (k < seg->firstColumn || k > seg->lastColumn)
            continue;
        const float yT = window->topStart + window->topStep * float(i);
        const float yB = window->bottomStart + window->bottomStep * float(i);
        int32_t top = Render_ScreenInt(yT), bottom = Render_ScreenInt(yB);
        if (top < rs.topClip[k])
            top = rs.topClip[k];
        if (bottom > rs.bottomClip[k])
            bottom = rs.bottomClip[k];
        if (bottom < top)
            continue;
        float z, d;
        ColumnGeometry(view, seg, k, &z, &d);
        const float u = d * seg->uPerUnit + seg->leftU + offX;
        const uint8_t* texels = TexelColumn(t, u, wall->flags1 & RWALL_MIRRORED);
        if (!texels)
            continue;
        const int32_t vStep = Math_FloatToInt(H / ((yB - yT) + 1.0f) * 65536.0f);
        g_draw.texColumn = texels;
        g_draw.columnTop = view->pixels + intptr_t(view->width) * top + k;
        g_draw.count = bottom - top + 1;
        g_draw.v = TexelRow(t, (float(vStep) / 65536.0f) * (yB - float(bottom)) + offY);
        g_draw.vStep = vStep >> t.scaleShift;
        g_draw.vMask = mask;
        g_draw.shade = Render_GetWallShade(view, view->lockedColourMap, view->lockedFalloff, z, wall->light);
        if (effect)
            Draw_ColumnMaskedEffect();
        else if (t.flags & 8)
            g_draw.shade ? Draw_ColumnMaskedLit() : Draw_ColumnMasked();
        else
            g_drawSlots[Draw_OpaqueSlot(mask, g_draw.shade != nullptr)]();
    }
}
