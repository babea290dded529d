// World sprites: projection of a frame's layers, the column spans of the two
// passes, and the column drawers' set-up.
#include "engine/Sprite.h"

#include <cmath>
#include <cstring>

#include "content/Wax.h"
#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/Objects.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Slope.h"
#include "engine/View.h"
#include "world/Actor.h"
#include "world/Sector.h"

namespace {

constexpr int32_t LINE_PAD = 64;   // zero texels above a column: reads that run past its top stay inside

enum SpanMode { SPANS_CLIPPED, SPANS_ZBUFFERED };

struct Setup {
    View* view;
    Actor* actor;
    const uint8_t* colourMap;
    MHANDLE lockedMap;
    bool clamp;
    float ceilingHeight, floorHeight;   // of the height sector, minus the eye height
};

int32_t Trunc(float x)
{
    return Math_FloatToInt(x);
}

// Depth in 1/16 units as the strips keep it, saturated.
int16_t Depth16(float z)
{
    int32_t d = Math_FloatToInt(z * 65536.0f) >> 12;
    return int16_t(d > 32767 ? 32767 : d < -32768 ? -32768 : d);
}

float CeilingAt(const Sector* s, float x, float z)
{
    if ((s->flags1 & RSEC_CEILING_SLOPED) && s->ceilingSlope)
        return Slope_PlaneY(s->ceilingSlope, x, z);
    return s->ceilingHeight;
}

float FloorAt(const Sector* s, float x, float z)
{
    if ((s->flags1 & RSEC_FLOOR_SLOPED) && s->floorSlope)
        return Slope_PlaneY(s->floorSlope, x, z);
    return s->floorHeight;
}

bool Prepare(View* view, Actor* actor, MHANDLE colorMap, Setup* s)
{
    if (!view || !actor || !actor->pSector)
        return false;
    s->view = view;
    s->actor = actor;
    s->lockedMap = nullptr;
    s->colourMap = view->lockedColourMap ? view->lockedColourMap : view->colourMap;
    if (colorMap) {
        const auto* map = static_cast<const uint8_t*>(Tarn_Services()->handleLock(colorMap));
        if (map) {
            s->colourMap = map;
            s->lockedMap = colorMap;
        }
    }
    Sector* S = actor->pSector;
    Sector* E = S;
    const bool cameraWet = view->cameraSector && (view->cameraSector->flags1 & RSEC_UNDER_WATER);
    if (!cameraWet && (S->flags1 & RSEC_UNDER_WATER) && S->vadjoin)
        E = S->vadjoin;
    s->clamp = (S->flags1 & RSEC_UNDER_WATER) || S->vadjoin;
    s->ceilingHeight = CeilingAt(E, actor->pos[0], actor->pos[2]) - view->camY;
    s->floorHeight = FloorAt(E, actor->pos[0], actor->pos[2]) - view->camY;
    return true;
}

void Finish(Setup* s)
{
    if (s->lockedMap)
        Tarn_Services()->handleUnlock(s->lockedMap);
}

// The screen columns and rows the layer's drawer may use.
struct Bounds {
    int32_t rejectLeft, rejectRight, rejectTop, rejectBottom;   // first and second rejections
    int32_t clipLeft, clipRight;                               // the column clip
};

// Where a layer lands on the screen and how its texels step.
struct LayerPlace {
    float Z;                   // view depth
    int16_t depth16;           // the same in strip units (depth-tested pass)
    int32_t x0, y0, x1, y1;    // first and last columns (clipped) and rows
    int32_t vStep, uStep;      // 16.16 texels per screen row and column
    int32_t vCut;              // 16.16 texels cut off the bottom at the floor line
    int64_t u;                 // 16.16 texel column at x0
};

// Projects a w x h cell of the layer; false when nothing of it can show.
bool PlaceLayer(const Setup& s, const CostumeFrame* frame, const FrameLayer& layer, int32_t w, int32_t h,
                SpanMode mode, const Bounds& b, LayerPlace* p)
{
    View* view = s.view;
    Actor* actor = s.actor;
    const float Z = actor->viewPos[2];
    if (!(Z >= 1.0f))
        return false;
    const bool mirror = layer.flags & LAYER_MIRROR;
    const float k = view->focal / Z;
    const float cx = view->centreColumnF, cy = view->horizonRowF;
    const float L = mirror ? layer.worldWidth - layer.offsetX + frame->x : layer.offsetX + frame->x;
    const float X = actor->viewPos[0] - L;
    const float Hs = layer.worldHeight * actor->repScale[1];
    const float Y = Hs - (layer.top + frame->y) + actor->viewPos[1];
    const float W = layer.worldWidth * actor->repScale[0];

    p->Z = Z;
    p->depth16 = mode == SPANS_ZBUFFERED ? Depth16(Z) : int16_t(0);
    const float left = k * X + cx, top = cy - k * Y;
    int32_t x0 = Trunc(left + 0.5f), y0 = Trunc(top + 0.5f);
    if (x0 > b.rejectRight || y0 > b.rejectBottom)
        return false;
    if (mode == SPANS_ZBUFFERED) {
        // Only when some wall of the covered columns lies behind the sprite.
        const float rightEst = k * (X + W) + cx;
        const int32_t a = x0 > view->winLeft ? x0 : view->winLeft;
        const int32_t e0 = Trunc(rightEst + 0.5f);
        const int32_t e = e0 < view->winRight ? e0 : view->winRight;
        bool behind = false;
        for (int32_t x = a; x <= e && !behind; ++x)
            behind = view->stripCounts[x] && view->farthestStrip[x] > p->depth16;
        if (!behind)
            return false;
    }
    const float right = k * (X + W) + cx, bottom = cy - k * (Y - Hs);
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom) ||
        !(right - left > 0.0f) || !(bottom - top > 0.0f))
        return false;
    int32_t x1 = Trunc(right + 0.5f), y1 = Trunc(bottom + 0.5f);
    float cut = 0.0f;
    if (s.clamp) {
        const float ceilingLine = cy - k * s.ceilingHeight, floorLine = cy - k * s.floorHeight;
        if (top < ceilingLine)
            y0 = Trunc(ceilingLine + 0.5f);
        if (bottom > floorLine) {
            cut = floorLine - bottom;
            y1 = Trunc(floorLine + 0.5f);
        }
    }
    if (x1 < b.rejectLeft || y1 < b.rejectTop || y0 > y1 || int64_t(x1) - x0 + 1 <= 0)
        return false;

    // 16.16 steps over 64-bit intermediates; sizes beyond the int range saturate.
    auto span16 = [](float size) {
        const int64_t d = int64_t(Trunc(size * 65536.0f)) + 65536;
        return int32_t(d > INT32_MAX ? INT32_MAX : d);
    };
    p->vStep = Math_FixDiv(h << 16, span16(bottom - top));
    p->uStep = Math_FixDiv(w << 16, span16(right - left));
    p->vCut = Math_FixMul(Trunc(cut * 65536.0f), p->vStep);
    p->u = 0;
    if (x0 < b.clipLeft) {
        p->u = (int64_t(p->uStep) * (int64_t(b.clipLeft) - x0));
        x0 = b.clipLeft;
    }
    if (x1 > b.clipRight)
        x1 = b.clipRight;
    p->x0 = x0;
    p->y0 = y0;
    p->x1 = x1;
    p->y1 = y1;
    return x0 <= x1;
}

// The layer's shade row and column drawer; fills the drawer's shade,
// effect, mask and step registers.
DrawFunc ChooseDrawer(const Setup& s, const CostumeCell* cell, SpanMode mode, const LayerPlace& p, int32_t light)
{
    View* view = s.view;
    const Actor* actor = s.actor;
    const bool shaded = actor->flags & ACTOR_SHADE;
    const uint8_t* falloff = view->lockedFalloff ? view->lockedFalloff : view->falloff;
    const uint8_t* shade = nullptr;
    if (s.colourMap) {
        if (shaded)
            shade = mode == SPANS_CLIPPED ? Render_GetShade(view, s.colourMap, falloff, p.Z)
                                          : Render_GetShadeForLight(view, s.colourMap, falloff, p.Z, light);
        else
            shade = s.colourMap;
        if (!shade && (actor->logicClass & 3))
            shade = s.colourMap;
    }
    const uint8_t* effect = view->lockedEffect ? view->lockedEffect : view->effectTable;
    DrawFunc drawer;
    if (effect && (actor->logicClass & LC_CLOAKED))
        drawer = light >= 25 ? Draw_ColumnTint1 : Draw_ColumnTint5;
    else if (effect && (cell->flags & CELL_EFFECT))
        drawer = shade ? Draw_ColumnEffectLit : Draw_ColumnEffect;
    else
        drawer = shade ? g_drawSlots[DRAW_COLUMN_SPRITE_LIT] : Draw_ColumnSprite;
    g_draw.shade = shade;
    g_draw.effect = effect;
    g_draw.vMask = 0xFFFFFFFFu;
    g_draw.vStep = p.vStep;
    return drawer;
}

// The rows of screen column x the layer may cover: one span inside the
// portal's clip rows (clipped pass), or one per depth strip of the column
// that lies behind the sprite and belongs to a sector the sprite can stand
// in (depth-tested pass). Returns the number of spans.
int32_t ColumnSpans(const Setup& s, const LayerPlace& p, SpanMode mode, int32_t x, int32_t* spanTop,
                    int32_t* spanBottom)
{
    const View* view = s.view;
    const Actor* actor = s.actor;
    if (mode == SPANS_CLIPPED) {
        const RenderObjectClip& oc = g_objectClip;
        if (!(p.Z < float(oc.wallDepth[x]) * (4096.0f / 65536.0f)))
            return 0;
        const int32_t yT = p.y0 > oc.topClip[x] ? p.y0 : oc.topClip[x];
        const int32_t yB = p.y1 < oc.bottomClip[x] ? p.y1 : oc.bottomClip[x];
        if (yB < yT)
            return 0;
        spanTop[0] = yT;
        spanBottom[0] = yB;
        return 1;
    }
    const int32_t yT0 = p.y0 > view->winTop ? p.y0 : view->winTop;
    const int32_t yB0 = p.y1 < view->winBottom ? p.y1 : view->winBottom;
    if (yT0 > yB0)
        return 0;
    const int32_t count = view->stripCounts[x];
    const ZStrip* strips = view->strips + size_t(x) * VIEW_STRIPS_PER_COLUMN;
    const Sector* S = actor->pSector;
    float Ch = S->ceilingHeight, Fh = S->floorHeight;
    if (S->vadjoin) {
        Ch = Ch > S->vadjoin->ceilingHeight ? Ch : S->vadjoin->ceilingHeight;
        Fh = Fh < S->vadjoin->floorHeight ? Fh : S->vadjoin->floorHeight;
    }
    const float B = Fh > actor->pos[1] ? Fh : actor->pos[1];
    const float T = Ch < B + actor->height ? Ch : B + actor->height;
    int32_t spans = 0;
    for (int32_t i = 0; i < count && spans < VIEW_STRIPS_PER_COLUMN; ++i) {
        const ZStrip& st = strips[i];
        if (st.depth < p.depth16 || st.bottom < yT0 || st.top > yB0 || !st.sector)
            continue;
        if (!(st.sector->floorHeight < Ch && st.sector->ceilingHeight > Fh && st.sector->ceilingHeight >= T &&
              st.sector->floorHeight <= B))
            continue;
        spanTop[spans] = yT0 > st.top ? yT0 : st.top;
        spanBottom[spans] = yB0 < st.bottom ? yB0 : st.bottom;
        ++spans;
    }
    return spans;
}

// Source column c of a cell (h texels) into line: run-length coded columns
// are decoded, a column whose offset lies past the data is all 0.
void DecodeColumn(const CostumeCell* cell, const uint8_t* data, int32_t c, int32_t h, uint8_t* line)
{
    if (!(cell->flags & CELL_RLE)) {
        std::memcpy(line, data + size_t(c) * size_t(h), size_t(h));
        return;
    }
    const uint32_t at = uint32_t(data[4 * c]) | uint32_t(data[4 * c + 1]) << 8 | uint32_t(data[4 * c + 2]) << 16 |
                        uint32_t(data[4 * c + 3]) << 24;
    if (at >= cell->dataSize)
        std::memset(line, 0, size_t(h));
    else
        RLE_DecodeLine(line, data + at, h, int32_t(cell->dataSize - at));
}

// Hands the spans of screen column x to the drawer (the source column is in
// g_draw.texColumn, bufferLength texels long with its padding). True when
// some span was drawn.
bool DrawSpans(View* view, const LayerPlace& p, int32_t x, const int32_t* spanTop, const int32_t* spanBottom,
               int32_t spans, int32_t bufferLength, DrawFunc drawer)
{
    bool drew = false;
    const int32_t vStep = p.vStep;
    for (int32_t i = 0; i < spans; ++i) {
        const int32_t yT = spanTop[i], yB = spanBottom[i];
        int32_t n = yB - yT + 1;
        if (n <= 0)
            continue;
        int64_t v = (int64_t(p.y1) - yB) * vStep - p.vCut;
        // Leading pixels below the column's first texel are skipped; the
        // run ends before it would read past the padded column.
        int32_t bottomRow = yB;
        while (n > 0 && v < 0) {
            v += vStep;
            --bottomRow;
            --n;
        }
        if (n <= 0)
            continue;
        const int64_t last = (v + int64_t(n - 1) * vStep) >> 16;
        if (last >= bufferLength && vStep > 0) {
            const int64_t fit = ((int64_t(bufferLength) << 16) - 1 - v) / vStep + 1;
            n = int32_t(fit < n ? fit : n);
            if (n <= 0)
                continue;
        }
        g_draw.count = n;
        g_draw.v = int32_t(v);
        g_draw.columnTop = view->pixels + size_t(bottomRow - n + 1) * size_t(view->width) + size_t(x);
        drawer();
        drew = true;
    }
    return drew;
}

// Draws one layer; true when a span was handed to a drawer.
bool DrawLayer(const Setup& s, const CostumeFrame* frame, const FrameLayer& layer, SpanMode mode, const Bounds& b,
               int32_t light)
{
    const CostumeCell* cell = Wax_LockCell(layer.cell);
    if (!cell)
        return false;
    struct Unlocker {
        MHANDLE h;
        ~Unlocker() { Wax_UnlockCell(h); }
    } unlock{layer.cell};
    const int32_t w = int32_t(cell->width), h = int32_t(cell->height);
    if (w <= 0 || h <= 0 || w > int32_t(WAX_MAX_CELL_SIZE) || h > int32_t(WAX_MAX_CELL_SIZE))
        return false;
    const uint8_t* data = Wax_CellData(cell);
    const bool rle = cell->flags & CELL_RLE;
    if (rle ? uint64_t(w) * 4 > cell->dataSize : uint64_t(w) * uint64_t(h) > cell->dataSize)
        return false;
    LayerPlace p;
    if (!PlaceLayer(s, frame, layer, w, h, mode, b, &p))
        return false;
    const DrawFunc drawer = ChooseDrawer(s, cell, mode, p, light);

    // Columns: one decode per source column.
    const bool mirror = layer.flags & LAYER_MIRROR;
    uint8_t line[WAX_MAX_CELL_SIZE + LINE_PAD];
    std::memset(line + h, 0, LINE_PAD);
    int32_t decoded = -1;
    bool drew = false;
    int64_t u = p.u;
    for (int32_t x = p.x0; x <= p.x1; ++x, u += p.uStep) {
        int32_t c = int32_t(u >> 16);
        c = c < 0 ? 0 : c >= w ? w - 1 : c;
        if (mirror)
            c = w - 1 - c;
        int32_t spanTop[VIEW_STRIPS_PER_COLUMN], spanBottom[VIEW_STRIPS_PER_COLUMN];
        const int32_t spans = ColumnSpans(s, p, mode, x, spanTop, spanBottom);
        if (!spans)
            continue;
        if (c != decoded) {
            decoded = c;
            DecodeColumn(cell, data, c, h, line);
        }
        g_draw.texColumn = line;
        drew = DrawSpans(s.view, p, x, spanTop, spanBottom, spans, h + LINE_PAD, drawer) || drew;
    }
    return drew;
}

int DrawFrame(View* view, const CostumeFrame* frame, MHANDLE colorMap, Actor* actor, SpanMode mode)
{
    if (!frame || !view || !view->pixels)
        return 0;
    Setup s;
    if (!Prepare(view, actor, colorMap, &s))
        return 0;
    Bounds b;
    int32_t light;
    if (mode == SPANS_CLIPPED) {
        // Rejections against the portal's columns and the window's rows; the
        // columns drawn are the window's clip columns.
        const RenderObjectClip& oc = g_objectClip;
        b = Bounds{g_frame.rs.winLeft, g_frame.rs.winRight, oc.top, oc.bottom, oc.left, oc.right};
        light = actor->pSector->light;
    } else {
        b = Bounds{view->winLeft, view->winRight, view->winTop, view->winBottom, view->winLeft, view->winRight};
        light = Render_GetFixedLight() ? Render_GetFixedLightLevel() : actor->pSector->light;
    }
    int drew = 0;
    const uint32_t layers = frame->layerCount < WAX_MAX_LAYERS ? frame->layerCount : WAX_MAX_LAYERS;
    for (uint32_t i = 0; i < layers; ++i)
        if (DrawLayer(s, frame, frame->layers[i], mode, b, light))
            drew = 1;
    Finish(&s);
    return drew;
}

}  // namespace

int Sprite_DrawClipped(View* view, const CostumeFrame* frame, MHANDLE colorMap, Actor* actor)
{
    if (!g_objectClip.topClip || !g_objectClip.bottomClip || !g_objectClip.wallDepth)
        return 0;
    return DrawFrame(view, frame, colorMap, actor, SPANS_CLIPPED);
}

int Sprite_DrawZBuffered(View* view, const CostumeFrame* frame, MHANDLE colorMap, Actor* actor)
{
    return DrawFrame(view, frame, colorMap, actor, SPANS_ZBUFFERED);
}
