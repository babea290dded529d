// The polygon fillers: four column fillers (flat, textured, Gouraud, Gouraud
// and textured) that walk the polygon's top and bottom edges from its
// leftmost vertex column by column, and the plane-mapped filler that walks
// its left and right edges from its topmost vertex row by row.
//
// Rows, columns and depths come from the projection; attributes (texture
// coordinates, shade values) are interpolated linearly in screen space. The
// real rows of an edge grow by repeated addition of their step and are read
// as trunc(real row + 0.5); every edge starts exactly at its vertex.

#include <cstring>
#include <initializer_list>

#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/Obj3D.h"
#include "engine/Poly.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/View.h"

// Fills a polygon between two chains of edges that leave the same extreme vertex in opposite
// directions and end at the opposite extreme. NextEdge loads an edge's start values and steps;
// Step moves one column or row on and changes edge when one runs out. At each stop the span
// between the chains is clipped to g_polyWindow and passed to a drawer through the fields of
// g_draw. The window has to be taken from the frame before a filler runs, and again whenever the
// sector's window changes.
PolyWindow g_polyWindow;

void Poly_WindowFromFrame(void)
{
    const RenderState& rs = g_frame.rs;
    g_polyWindow.left = rs.clipLeft;
    g_polyWindow.right = rs.clipRight;
    g_polyWindow.top = rs.winTop;
    g_polyWindow.bottom = rs.winBottom;
    // Only the pointers are copied, so the arrays must live as long as this window is in use.
    g_polyWindow.topClip = rs.topClip;
    g_polyWindow.bottomClip = rs.bottomClip;
    g_polyWindow.wallDepth = rs.wallDepthRow;
}

namespace {

constexpr int kAttrs = 3;

// One chain of edges through the vertex list, forwards or backwards.
struct Chain {
    const ProjectedPoint* points;
    const float* attrs;        // n x stride values, or 0
    int32_t stride;            // attribute values per vertex
    int32_t count;
    int32_t direction;         // +1 forwards, -1 backwards
    int32_t end;               // the vertex where the chain ends
    int32_t at;                // the vertex where the current edge ends
    int32_t remaining;         // columns (or rows) left in the edge
    int32_t row;               // integer row (or column)
    float real, realStep;
    float depth, depthStep;
    float value[kAttrs], step[kAttrs];
    const float* clampTo;      // Gouraud: the shade value is kept in [0, 31]
    // Which entry of value holds the shade that is kept in range; negative when there is none.
    int32_t shadeIndex;
};

int32_t Wrap(int32_t i, int32_t n)
{
    return i < 0 ? i + n : (i >= n ? i - n : i);
}

float Clamp31(float s)
{
    return s < 0.0f ? 0.0f : (s > 31.0f ? 31.0f : s);
}

// Moves to the next edge that advances along `axis` (0 columns, 1 rows)
// from vertex `from`; an edge ending on `limit` covers one more. 1 when the
// chain has reached its end vertex.
int NextEdge(Chain& c, int32_t from, int axis, int32_t limit)
{
    int32_t a = from;
    // The bound ends the search after one trip round the polygon even if no edge advances.
    for (int32_t guard = 0; guard <= c.count; ++guard) {
        if (a == c.end)
            return 1;
        const int32_t b = Wrap(a + c.direction, c.count);
        const ProjectedPoint& pa = c.points[a];
        const ProjectedPoint& pb = c.points[b];
        const int32_t ka = axis == 0 ? pa.column : pa.row;
        const int32_t kb = axis == 0 ? pb.column : pb.row;
        // Taken in 64 bits and capped, so that points far apart to the right or below do not
        // overflow and the increment that follows stays in range.
        int32_t steps = int32_t(int64_t(kb) - ka > INT32_MAX ? INT32_MAX : int64_t(kb) - ka);
        // An edge normally leaves its end column to the next edge: 10 to 14 gives 4 steps, columns
        // 10 to 13. When 14 is the limit it gives 5, so the window's last column is filled too.
        if (kb == limit && steps < INT32_MAX)
            ++steps;
        // Edges that stand still or run backwards along the axis are passed over; the next one
        // starts from its own vertex.
        if (steps <= 0) {
            a = b;
            continue;
        }
        const int32_t ra = axis == 0 ? pa.row : pa.column;
        const int32_t rb = axis == 0 ? pb.row : pb.column;
        const float n = float(steps);
        c.at = b;
        c.remaining = steps;
        c.row = ra;
        c.real = float(ra);
        // Rows 20 to 30 over 4 steps advance by 2.5 and read as 20, 23, 25 and 28.
        c.realStep = float(int64_t(rb) - ra) / n;
        c.depth = pa.depth;
        c.depthStep = (pb.depth - pa.depth) / n;
        for (int32_t i = 0; i < c.stride; ++i) {
            const float va = c.attrs[a * c.stride + i], vb = c.attrs[b * c.stride + i];
            c.value[i] = va;
            c.step[i] = (vb - va) / n;
        }
        if (c.shadeIndex >= 0)
            c.value[c.shadeIndex] = Clamp31(c.value[c.shadeIndex]);
        return 0;
    }
    return 1;
}

// One step along the chain; 1 when it has ended.
int Step(Chain& c, int axis, int32_t limit)
{
    // Rounding built up by these additions stays within one edge, because NextEdge reloads the
    // values from the vertex.
    c.real += c.realStep;
    c.row = Math_FloatToInt(c.real + 0.5f);
    c.depth += c.depthStep;
    for (int32_t i = 0; i < c.stride; ++i)
        c.value[i] += c.step[i];
    if (c.shadeIndex >= 0)
        c.value[c.shadeIndex] = Clamp31(c.value[c.shadeIndex]);
    if (--c.remaining > 0)
        return 0;
    return NextEdge(c, c.at, axis, limit);
}

// What a column filler draws between the chains: rows first..last of
// column x; top and bottom are the chains (top row, bottom row).
struct ColumnJob {
    View* view;
    int kind;                  // SHADE_* of the filler
    int32_t colour;
    const RenderTexture* texture;
    const uint8_t* shade;
};

void DrawColumn(const ColumnJob& job, int32_t x, int32_t first, int32_t last, Chain& top, Chain& bottom)
{
    View* view = job.view;
    g_draw.columnTop = view->pixels + intptr_t(first) * view->width + x;
    g_draw.count = last - first + 1;
    // Steps come from the full height between the chains, not the clipped one, so clipping does
    // not stretch the texture. Values run from the bottom row upwards, hence only rows cut at the
    // bottom move the start. With rows 10 to 19, last 16, and u 0 at the top and 20 at the bottom,
    // n is 10, cut is 3, u steps by -2 and starts at 14.
    const int32_t n = bottom.row - top.row + 1;
    const int32_t cut = bottom.row > last ? bottom.row - last : 0;
    const float nf = float(n > 0 ? n : 1);
    const float cutF = float(cut);
    if (job.kind == SHADE_TEXTURE || job.kind == SHADE_GOURTEX) {
        const RenderTexture& t = *job.texture;
        const float maxU = float(t.width - 1), maxV = float(t.height - 1);
        for (Chain* c : {&top, &bottom}) {
            // The clamp is stored in the chain, so later columns step on from the clamped value.
            // It keeps both ends of the column inside the texture that TextureUsable has checked.
            c->value[0] = c->value[0] < 0.0f ? 0.0f : (c->value[0] > maxU ? maxU : c->value[0]);
            c->value[1] = c->value[1] < 0.0f ? 0.0f : (c->value[1] > maxV ? maxV : c->value[1]);
        }
        const int32_t du = Math_FloatToInt((top.value[0] - bottom.value[0]) / nf * 65536.0f);
        const int32_t dv = Math_FloatToInt((top.value[1] - bottom.value[1]) / nf * 65536.0f);
        g_draw.uStep = du;
        g_draw.vStep = dv;
        g_draw.u = Math_FloatToInt((bottom.value[0] + float(du) / 65536.0f * cutF) * 65536.0f);
        g_draw.v = Math_FloatToInt((bottom.value[1] + float(dv) / 65536.0f * cutF) * 65536.0f);
        g_draw.texColumn = t.pixels;
        g_draw.texRowShift = t.heightShift;
    }
    if (job.kind == SHADE_GOURAUD || job.kind == SHADE_GOURTEX) {
        const int32_t si = job.kind == SHADE_GOURAUD ? 0 : 2;
        const int32_t ds = Math_FloatToInt((top.value[si] - bottom.value[si]) / nf * 65536.0f);
        g_draw.lightStep = ds;
        g_draw.light = Math_FloatToInt((bottom.value[si] + float(ds) / 65536.0f * cutF) * 65536.0f);
        g_draw.ditherAmount = 32768;
        // All ones when the column and its last row have the same parity, so the pattern
        // alternates between neighbouring columns and follows the screen position when clipping
        // moves last. Column 5 with last 7 gives all ones, column 6 gives 0.
        g_draw.ditherPhase = ((x ^ last) & 1) == 0 ? ~0u : 0u;
        g_draw.colourMap = view->lockedColourMap;
    }
    // Set for every kind, because the Gouraud filler falls back to the flat drawer when there is
    // no colour map.
    g_draw.flatColour = uint8_t(job.colour);
    switch (job.kind) {
    case SHADE_FLAT:
        Draw_PolyColumnFlat();
        break;
    case SHADE_TEXTURE:
        g_draw.shade = job.shade;
        if (job.shade)
            Draw_PolyColumnLit();
        else
            Draw_PolyColumn();
        break;
    case SHADE_GOURAUD:
        if (g_draw.colourMap)
            Draw_PolyColumnGouraud();
        else
            Draw_PolyColumnFlat();
        break;
    case SHADE_GOURTEX:
        if (g_draw.colourMap)
            Draw_PolyColumnTexGouraud();
        else
            Draw_PolyColumn();
        break;
    }
}

// The column walk shared by the four column fillers.
void FillColumns(const ColumnJob& job, const ProjectedPoint* pts, const float* attrs, int32_t stride,
                 int32_t shadeIndex, int32_t count)
{
    View* view = job.view;
    if (count < 3 || count > OBJ3D_MAX_CLIP_VERTICES || !view->pixels)
        return;
    const PolyWindow& w = g_polyWindow;
    if (!w.topClip || !w.bottomClip)
        return;
    int32_t left = 0, right = 0, minY = pts[0].row, maxY = pts[0].row;
    for (int32_t i = 1; i < count; ++i) {
        if (pts[i].column < pts[left].column)
            left = i;
        if (pts[i].column > pts[right].column)
            right = i;
        if (pts[i].row < minY)
            minY = pts[i].row;
        if (pts[i].row > maxY)
            maxY = pts[i].row;
    }
    if (pts[left].column >= pts[right].column || minY > w.bottom || maxY < w.top)
        return;
    const int32_t winRight = w.right;
    Chain top{}, bottom{};
    for (Chain* c : {&top, &bottom}) {
        c->points = pts;
        c->attrs = attrs;
        c->stride = stride;
        c->count = count;
        c->end = right;
        c->shadeIndex = shadeIndex;
    }
    // Clockwise vertices put the forward chain on top. In the other winding top lies below bottom,
    // and the test of last against first rejects those columns.
    top.direction = 1;
    bottom.direction = -1;
    if (NextEdge(top, left, 0, winRight) || NextEdge(bottom, left, 0, winRight))
        return;
    const int16_t* depthRow = w.wallDepth;
    // The walk starts at the polygon's own left column, even outside the window, because the
    // chains reach the window only by stepping. The per-column arrays are not indexed before
    // w.left.
    for (int32_t x = pts[left].column; x <= winRight; ++x) {
        if (x >= w.left) {
            // The whole column passes or fails on the mean depth of its two ends. A wall entry of
            // 160 means 10 units: ends at 8 and 11 give 9.5 and are drawn, while a mean of exactly
            // 10 is not.
            const float mean = (top.depth + bottom.depth) * 0.5f;
            const bool nearer = !depthRow || mean < float(depthRow[x]) / 16.0f;
            if (nearer && top.row <= w.bottom && bottom.row >= w.top) {
                const int32_t first = top.row > w.topClip[x] ? top.row : w.topClip[x];
                const int32_t last = bottom.row < w.bottomClip[x] ? bottom.row : w.bottomClip[x];
                if (last >= first)
                    DrawColumn(job, x, first, last, top, bottom);
            }
        }
        if (Step(top, 0, winRight) || Step(bottom, 0, winRight))
            break;
    }
}

bool TextureUsable(const RenderTexture* t)
{
    // Columns lie 1 << heightShift texels apart, and the last texel of the last column must fall
    // within size. For width 64, height 60 and shift 6 that needs 63 * 64 + 60 = 4092 texels.
    return t && t->pixels && t->width > 0 && t->height > 0 && t->heightShift >= 0 && t->heightShift <= 15 &&
           (1 << t->heightShift) >= t->height &&
           (int64_t(t->width - 1) << t->heightShift) + t->height <= int64_t(t->size);
}

}   // namespace

void Poly_FillFlat(View* view, const ProjectedPoint* points, int32_t colour, int32_t count)
{
    ColumnJob job{view, SHADE_FLAT, colour, nullptr, nullptr};
    FillColumns(job, points, nullptr, 0, -1, count);
}

void Poly_FillTextured(View* view, const ProjectedPoint* points, const float* texCoords, int32_t count,
                       const RenderTexture* texture, const uint8_t* shade)
{
    if (!TextureUsable(texture) || !texCoords)
        return;
    ColumnJob job{view, SHADE_TEXTURE, 0, texture, shade};
    FillColumns(job, points, texCoords, 2, -1, count);
}

void Poly_FillGouraud(View* view, const ProjectedPoint* points, const float* shades, int32_t colour, int32_t count)
{
    if (!shades)
        return;
    ColumnJob job{view, SHADE_GOURAUD, colour, nullptr, nullptr};
    FillColumns(job, points, shades, 1, 0, count);
}

void Poly_FillGouraudTextured(View* view, const ProjectedPoint* points, const float* texCoords, const float* shades,
                              int32_t count, const RenderTexture* texture)
{
    // The count is checked here as well as in FillColumns, because the packing loop runs first and
    // packed has fixed room.
    if (!TextureUsable(texture) || !texCoords || !shades || count > OBJ3D_MAX_CLIP_VERTICES || count < 0)
        return;
    // Interleaves u, v and shade so that one stride of 3 serves the chains, with the shade at the
    // index DrawColumn reads.
    static float packed[OBJ3D_MAX_CLIP_VERTICES * 3];
    for (int32_t i = 0; i < count; ++i) {
        packed[3 * i] = texCoords[2 * i];
        packed[3 * i + 1] = texCoords[2 * i + 1];
        packed[3 * i + 2] = shades[i];
    }
    ColumnJob job{view, SHADE_GOURTEX, 0, texture, nullptr};
    FillColumns(job, points, packed, 3, 2, count);
}

// ---- Plane-mapped polygons ----------------------------------------------------------

void Poly_FillPlane(View* view, const ProjectedPoint* pts, int32_t count, const RenderTexture* texture,
                    float planeHeight, float ceilingX, float ceilingZ, float floorX, float floorZ)
{
    if (count < 3 || count > OBJ3D_MAX_CLIP_VERTICES || !view->pixels || !texture || !texture->pixels ||
        texture->size <= 0 || !view->rowRecips)
        return;
    const PolyWindow& rs = g_polyWindow;
    int32_t topV = 0, bottomV = 0;
    for (int32_t i = 1; i < count; ++i) {
        if (pts[i].row < pts[topV].row)
            topV = i;
        if (pts[i].row > pts[bottomV].row)
            bottomV = i;
    }
    const int32_t minY = pts[topV].row, maxY = pts[bottomV].row;
    if (minY >= maxY || minY > rs.bottom || maxY < rs.top)
        return;
    // One choice for the whole polygon: a single vertex below the horizon row makes it a floor.
    const bool ceiling = maxY <= view->horizonRow;
    const float ox = ceiling ? ceilingX : floorX, oz = ceiling ? ceilingZ : floorZ;
    const float dx = view->camX - ox;
    const float dz = oz - view->camZ;
    const float e = planeHeight - view->camY;
    const float k = view->focal * e;
    const float s = view->rotS, c = view->rotC;
    const float A1 = c * k, A2 = -(s * e), A3 = s * k, A4 = -(e * c);
    // Flat textures are read as 64 x 64 blocks: a smaller one is tiled into a
    // copy by its own size, so no read leaves the texture.
    static uint8_t tiled[64 * 64];
    const uint8_t* texels = texture->pixels;
    if (texture->size < 64 * 64) {
        for (int32_t i = 0; i < 64 * 64; ++i)
            tiled[i] = texture->pixels[i % texture->size];
        texels = tiled;
    }
    const bool masked = (texture->flags & 8) != 0;
    // Edges are walked down to the view's last row; rows outside the polygon window are stepped
    // over without drawing.
    const int32_t winBottom = view->winBottom;
    Chain leftC{}, rightC{};
    for (Chain* ch : {&leftC, &rightC}) {
        ch->points = pts;
        ch->count = count;
        ch->end = bottomV;
        ch->shadeIndex = -1;
    }
    leftC.direction = -1;
    rightC.direction = 1;
    if (NextEdge(leftC, topV, 1, winBottom) || NextEdge(rightC, topV, 1, winBottom))
        return;
    for (int32_t y = minY; y <= winBottom; ++y) {
        if (y >= rs.top && y <= rs.bottom && leftC.row <= rs.right && rightC.row >= rs.left) {
            int32_t x0 = leftC.row < rs.left ? rs.left : leftC.row;
            int32_t x1 = rightC.row > rs.right ? rs.right : rightC.row;
            // The ends are passed by address and compared again afterwards, since the span may
            // come back empty.
            if (x0 <= x1)
                render_FindColumnSpan(&x0, &x1, y);
            if (x0 <= x1) {
                const float r = Flat_RowRecip(view, y);
                // Depth is constant along a row of a level plane, so one shade serves the whole
                // span.
                const float z = k * r;
                // Texture coordinates are worked out for the right end, and the steps have the
                // sign of a move one column left, although spanLeft points at the left pixel.
                const float xr = float(x1 - view->centreColumn - 1);
                // World units become 16.16 texels at 8 per unit: 2.5 gives 163840, and times 8
                // that is 20 texels. The product is taken unsigned so that large coordinates wrap
                // instead of overflowing.
                g_draw.spanU = int32_t(uint32_t(Math_FloatToInt(((A1 - xr * A2) * r - dz) * 65536.0f)) * 8u);
                g_draw.spanV = int32_t(uint32_t(Math_FloatToInt(((A4 * xr + A3) * r - dx) * 65536.0f)) * 8u);
                g_draw.spanDu = int32_t(uint32_t(Math_FloatToInt(A2 * r * 65536.0f)) * 8u);
                g_draw.spanDv = int32_t(uint32_t(Math_FloatToInt(-(A4 * r) * 65536.0f)) * 8u);
                g_draw.spanLeft = view->pixels + intptr_t(view->width) * y + x0;
                g_draw.spanLength = x1 - x0 + 1;
                g_draw.spanTexture = texels;
                // Keeps indexes below 4096, the 64 x 64 texels that the tiling above guarantees.
                g_draw.spanIndexMask = 0xFFF;
                g_draw.spanShade = Render_GetShade(view, view->lockedColourMap, view->lockedFalloff, z);
                if (g_draw.spanShade)
                    masked ? Draw_SpanMaskedLit() : Draw_Span64Lit();
                else
                    masked ? Draw_SpanMasked() : Draw_Span64();
            }
        }
        if (Step(leftC, 1, winBottom) || Step(rightC, 1, winBottom))
            break;
    }
}
