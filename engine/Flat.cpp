// Floors and ceilings (flat and sloped) of the sector being drawn: each row
// of the plane's part of the window is cut into the spans where the plane
// shows between the walls, and each span is handed to a span drawer.

#include <cstring>

#include "core/Math.h"
#include "engine/Camera.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Slope.h"
#include "engine/View.h"
#include "engine/WallSeg.h"
#include "world/Sector.h"

namespace {

// A flat texture as a full 64 x 64 block: textures smaller than 4096 bytes
// are tiled into a copy by their own size, so no read leaves the texture.
const uint8_t* FlatBlock(const RenderTexture& t, uint8_t* scratch)
{
    // The result points either at the texture's own pixels or at `scratch`, so the caller must
    // keep both alive until its spans are drawn.
    if (t.size >= 64 * 64)
        return t.pixels;
    for (int32_t v = 0; v < 64; ++v)
        for (int32_t u = 0; u < 64; ++u) {
            // The wrap works on the linear offset: with 1024 bytes, block byte 1024 (v 16, u 0)
            // reads byte 0 again. The divisor 1 keeps the modulo defined for an empty texture,
            // which gives a block of zeros.
            const int32_t i = (v * 64 + u) % (t.size > 0 ? t.size : 1);
            scratch[v * 64 + u] = t.size > 0 ? t.pixels[i] : 0;
        }
    return scratch;
}

// A flat overlay as the span drawer reads it: rows of 128 bytes, byte
// v * 128 + u for u, v inside the square of the overlay's width (at most
// 128). A texture whose block does not hold that square in place (narrower
// columns, or cropped) is copied into a zero-padded 128 x 128 block; colour
// 0 is transparent, so the padding shows the plane beneath.
const uint8_t* OverlayBlock(const RenderTexture& t, int32_t* square, uint8_t* scratch)
{
    const int32_t sq = t.width < 128 ? t.width : 128;
    *square = sq;
    // The block serves in place only if its columns are 128 bytes apart and the square's last byte
    // exists: a square of 64 needs 63 * 128 + 64 = 8128 bytes.
    if (t.height == 128 && int64_t(sq - 1) * 128 + sq <= int64_t(t.size))
        return t.pixels;
    std::memset(scratch, 0, 128 * 128);
    const int32_t rows = t.height < 128 ? t.height : 128;
    for (int32_t c = 0; c < sq; ++c) {
        const int64_t start = int64_t(c) * t.height;
        // Texture column c becomes row c of the block. The size test ends the copy where the pixel
        // data ends, leaving the rest transparent.
        for (int32_t r = 0; r < rows && start + r < t.size; ++r)
            scratch[c * 128 + r] = t.pixels[start + r];
    }
    return scratch;
}

// Receives one clipped, non-empty run of row y, columns x0 to x1 inclusive; ctx is the plane's
// context, passed through untouched.
typedef void (*SpanFunc)(void* ctx, int32_t y, int32_t x0, int32_t x1);

// The span search over the sector's wall edges for one row. ceiling: the
// plane lies above the edges' tops; else below their bottoms.
struct EdgeClass {
    // How one edge meets a row: the plane covers all its columns (whole), or part of them
    // (crosses), with planeLeft telling which side; neither flag means the plane is absent there.
    // planeLeft has meaning only with crosses.
    bool whole, crosses, planeLeft;
};

// Rows grow downward. A ceiling over tops from 40 to 60 is whole up to row 39, crosses on 40 to 59
// and is absent from 60; a floor under bottoms from 100 to 120 is absent up to 100, crosses on 101
// to 120 and is whole from 121.
EdgeClass Classify(const WallEdge& e, int32_t y, bool ceiling)
{
    EdgeClass c;
    if (ceiling) {
        c.whole = y < e.topMin;
        c.crosses = e.topMin <= y && y < e.topMax;
        c.planeLeft = e.topStep < 0.0f;
    } else {
        c.whole = y > e.bottomMax;
        c.crosses = e.bottomMin < y && y <= e.bottomMax;
        c.planeLeft = e.bottomStep > 0.0f;
    }
    return c;
}

// First column from `from` (left of the window's right column) where the
// plane no longer shows on row y (inPlane false) or starts showing (true).
int32_t ScanLimits(const View* view, int32_t from, int32_t y, bool ceiling, bool whilePlane)
{
    const RenderState& rs = g_frame.rs;
    const int32_t* limits = ceiling ? view->ceilingLimits : view->floorLimits;
    int32_t c = from;
    auto plane = [&](int32_t col) { return ceiling ? limits[col] >= y : limits[col] <= y; };
    // With ceiling limits 50, 48, 46, 44 and y 46, a scan while the plane shows stops at the
    // fourth column, so callers subtract 1 to get the last plane column. The bound is tested
    // first, so no limit at or past winRight is read.
    while (c < rs.winRight && plane(c) == whilePlane)
        ++c;
    return c;
}

void SearchRow(const View* view, const WallEdge* edges, int32_t edgeCount, int32_t y, bool ceiling, SpanFunc fn,
               void* ctx)
{
    int32_t i = 0;
    int32_t x = g_frame.rs.winLeft;
    while (i < edgeCount) {
        int32_t start = 0;
        bool begun = false;
        while (i < edgeCount && !begun) {
            const WallEdge& e = edges[i];
            const EdgeClass k = Classify(e, y, ceiling);
            if (k.whole) {
                // Taken before x moves on, so a gap between the previous edge and this one belongs
                // to the span.
                start = x;
                x = e.lastColumn + 1;
                ++i;
                begun = true;
            } else if (k.crosses) {
                begun = true;
                if (k.planeLeft) {
                    // i stays put: the end search must meet this same edge to find where the plane
                    // stops inside it.
                    start = x;   // this edge opens the end search
                } else {
                    start = ScanLimits(view, e.firstColumn, y, ceiling, false);
                    x = e.lastColumn + 1;
                    ++i;
                }
            } else {
                x = e.lastColumn + 1;
                ++i;
            }
        }
        if (!begun)
            return;
        // Holds if the edges run out: the span then reaches the last consumed column.
        int32_t end = x - 1;
        while (i < edgeCount) {
            const WallEdge& e = edges[i];
            const EdgeClass k = Classify(e, y, ceiling);
            if (k.whole) {
                x = e.lastColumn + 1;
                ++i;
                end = x - 1;
                continue;
            }
            if (k.crosses) {
                if (!k.planeLeft) {
                    // i and x stay put, because the plane shows again further right within this
                    // edge and the start search has to scan it.
                    end = x - 1;   // this edge opens the next start search
                } else {
                    end = ScanLimits(view, e.firstColumn, y, ceiling, true) - 1;
                    x = e.lastColumn + 1;
                    ++i;
                }
            } else {
                end = x - 1;
                x = e.lastColumn + 1;
                ++i;
            }
            // Only a whole edge extends the span and continues; the other cases have fixed its
            // end.
            break;
        }
        int32_t x0 = start, x1 = end;
        // A scan can leave the run empty, for example when the plane covers no column of a
        // crossing edge. The second test covers a run that the column clip has emptied.
        if (x0 <= x1) {
            render_FindColumnSpan(&x0, &x1, y);
            if (x0 <= x1)
                fn(ctx, y, x0, x1);
        }
    }
}

// The span constants of a plane's mapping (base texture or overlay).
struct FlatMap {
    // For a pixel xr columns right of the centre and a row factor r, u = (K1 - xr * K2) * r - B
    // and v = (K3 + xr * K4) * r - A, in texels before the scale shift.
    float K1, K2, K3, K4, A, B;
};

// Set up once per plane by DrawFlat and shared by its rows; FlatSpan derives only the row and
// column terms.
struct FlatCtx {
    View* view;
    const uint8_t* texels;
    uint8_t scaleShift;
    float k;
    FlatMap base;
    const uint8_t* colourMap;
    const uint8_t* overlay;   // 0: none
    int32_t overlaySize;
    uint8_t overlayShift;
    FlatMap over;
};

// The mapping of a plane at eye height difference dh (k = dh * focal) for
// texture offsets (ox, oz) and angle a: 8 texels per world unit.
FlatMap MapFor(const View* view, float dh, float k, float ox, float oz, int32_t a)
{
    FlatMap m;
    float s1, c1, sa, ca;
    // The casts wrap the angle sum to 16 bits, so a yaw near the end of the range plus a texture
    // angle stays a valid turn.
    Math_SinCos(int32_t(int16_t(-int16_t(view->yaw + a))), &s1, &c1);
    Math_SinCos(a, &sa, &ca);
    const float dx = view->camX - ox;
    const float dz = oz - view->camZ;
    m.A = 8.0f * (ca * dx - sa * dz);
    m.B = 8.0f * (dz * ca + dx * sa);
    // K1 and K3 use k, which includes the focal length, for the distance ahead; K2 and K4 use dh
    // alone because they are multiplied by a pixel offset. With dh 2 and r 1/40, one pixel spans 2
    // / 40 * 8 = 0.4 texel.
    m.K1 = c1 * k * 8.0f;
    m.K2 = dh * s1 * -8.0f;
    m.K3 = s1 * k * 8.0f;
    m.K4 = dh * c1 * -8.0f;
    return m;
}

void FlatSpan(void* p, int32_t y, int32_t x0, int32_t x1)
{
    FlatCtx& c = *static_cast<FlatCtx*>(p);
    View* view = c.view;
    const float r = Flat_RowRecip(view, y);
    const float z = r * c.k;
    // Measured at x1, not x0, since the flat span drawers start at the right end.
    const float xr = float(x1 - view->centreColumn);
    const int32_t ss = c.scaleShift;
    const FlatMap& m = c.base;
    g_draw.spanU = Math_FloatToInt(((m.K1 - xr * m.K2) * r - m.B) * 65536.0f) >> ss;
    g_draw.spanV = Math_FloatToInt(((m.K4 * xr + m.K3) * r - m.A) * 65536.0f) >> ss;
    // One pixel left lowers xr by 1, which adds K2 * r to u and takes K4 * r from v; hence the
    // opposite signs. Steps and coordinates need the same shift, or the texture would slide along
    // the span.
    g_draw.spanDu = Math_FloatToInt(m.K2 * r * 65536.0f) >> ss;
    g_draw.spanDv = Math_FloatToInt(-(m.K4 * r) * 65536.0f) >> ss;
    // The row offset is computed in pointer width, so a wide buffer cannot overflow 32 bits.
    g_draw.spanLeft = view->pixels + intptr_t(view->width) * y + x0;
    g_draw.spanLength = x1 - x0 + 1;
    g_draw.spanTexture = c.texels;
    g_draw.spanShade = Render_GetShade(view, c.colourMap, view->lockedFalloff, z);
    if (g_draw.spanShade)
        Draw_Span64Lit();
    else
        Draw_Span64();
    // Must follow the base pass, whose pixels show through colour 0. It reuses the spanLeft,
    // spanLength and spanShade set above, so both layers cover the same pixels in the same light.
    if (c.overlay) {
        const FlatMap& o = c.over;
        const int32_t os = c.overlayShift;
        g_draw.overlayU = Math_FloatToInt(((o.K1 - xr * o.K2) * r - o.B) * 65536.0f) >> os;
        g_draw.overlayV = Math_FloatToInt(((o.K4 * xr + o.K3) * r - o.A) * 65536.0f) >> os;
        g_draw.overlayDu = Math_FloatToInt(o.K2 * r * 65536.0f) >> os;
        g_draw.overlayDv = Math_FloatToInt(-(o.K4 * r) * 65536.0f) >> os;
        g_draw.overlayTexture = c.overlay;
        g_draw.overlaySize = c.overlaySize;
        if (g_draw.spanShade)
            Draw_SpanOverlayLit();
        else
            Draw_SpanOverlay();
    }
}

void DrawFlat(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount, const uint8_t* pixels,
              bool ceiling)
{
    const float P = ceiling ? sector->ceilingHeight : sector->floorHeight;
    const float eye = view->camY;
    // A plane is seen only from its inner side: a ceiling below the eye or a floor above it is
    // skipped.
    if (ceiling ? P < eye : P > eye)
        return;
    const RenderState& rs = g_frame.rs;
    // With a window of rows 0..199, ceilingLast 80 and floorFirst 120, a ceiling searches rows
    // 0..80 and a floor 120..199.
    const int32_t y0 = ceiling ? rs.winTop : (rs.floorFirst > rs.winTop ? rs.floorFirst : rs.winTop);
    const int32_t y1 = ceiling ? (rs.ceilingLast < rs.winBottom ? rs.ceilingLast : rs.winBottom) : rs.winBottom;
    if (y1 < y0)
        return;
    const int slot = ceiling ? SECTOR_TEX_CEILING : SECTOR_TEX_FLOOR;
    RenderTexture tex;
    // Needed even when the caller supplies `pixels`, because the scale shift comes from the
    // sector's own texture.
    if (!Render_ResolveTexture(sector->textures[slot], &tex))
        return;
    // Reused by each call, so c.texels may not be kept after the rows are drawn.
    static uint8_t scratch[64 * 64];
    FlatCtx c{};
    c.view = view;
    c.texels = pixels ? pixels : FlatBlock(tex, scratch);
    c.scaleShift = tex.scaleShift;
    const float dh = eye - P;
    c.k = dh * view->focal;
    c.base = MapFor(view, dh, c.k, sector->texU[slot], sector->texV[slot], int16_t(sector->texAngle[slot]));
    // The overlay: drawn once over the base, in its own offsets and angle.
    static uint8_t overlayScratch[128 * 128];
    const int overSlot = ceiling ? SECTOR_TEX_CEILING_OVERLAY : SECTOR_TEX_FLOOR_OVERLAY;
    RenderTexture over;
    c.overlay = nullptr;
    // Without an overlay texture, or if it cannot be resolved, c.overlay stays null and the base
    // is drawn alone.
    if (sector->textures[overSlot] && Render_ResolveTexture(sector->textures[overSlot], &over)) {
        c.overlay = OverlayBlock(over, &c.overlaySize, overlayScratch);
        c.overlayShift = over.scaleShift;
        c.over = MapFor(view, dh, c.k, sector->texU[overSlot], sector->texV[overSlot],
                        int16_t(sector->texAngle[overSlot]));
    }
    c.colourMap = (!ceiling && (sector->flags1 & RSEC_FLOOR_UNLIT)) ? nullptr : view->lockedColourMap;
    for (int32_t y = y0; y <= y1; ++y)
        SearchRow(view, edges, edgeCount, y, ceiling, FlatSpan, &c);
}

// The plane in view space: gxc and gzc are its gradient, d1 and d2 its two texture axes, E the
// scaled plane distance, Cu and Cv the texture origin. DrawSloped fills every field before the
// first row.
struct SlopeCtx {
    View* view;
    const uint8_t* texels;
    bool lit;
    float gxc, gzc, d1x, d1z, d2x, d2z, d1y, d2y, E, Cu, Cv;
};

void SlopedSpan(void* p, int32_t y, int32_t x0, int32_t x1)
{
    SlopeCtx& c = *static_cast<SlopeCtx*>(p);
    View* view = c.view;
    const float F = view->focal;
    const float a = float(x0 - view->centreColumn);
    const float b = float(view->horizonRow - y);
    // (a, b, F) is the view ray through the span's left pixel. w is its dot product with the plane
    // normal (gxc, 1, gzc), nu and nv those with the texture axes. One pixel right raises a by 1,
    // so the steps are simply gxc, d1x and d2x.
    g_draw.slopeW = c.gxc * a + F * c.gzc + b;
    g_draw.slopeNu = c.d1y * b + F * c.d1z + c.d1x * a;
    g_draw.slopeNv = a * c.d2x + b * c.d2y + F * c.d2z;
    g_draw.slopeGxc = c.gxc;
    g_draw.slopeD1x = c.d1x;
    g_draw.slopeD2x = c.d2x;
    g_draw.slopeE = c.E;
    g_draw.slopeCu = c.Cu;
    g_draw.slopeCv = c.Cv;
    g_draw.chunkSize = 16;
    g_draw.spanTexture = c.texels;
    g_draw.spanLeft = view->pixels + intptr_t(view->width) * y + x0;
    g_draw.spanLength = x1 - x0 + 1;
    if (c.lit)
        Draw_SpanSlopedLit(view);
    else
        Draw_SpanSloped();
}

void DrawSloped(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount, bool ceiling)
{
    // Dereferenced without a test: the sector must have a slope on the requested side.
    const Slope* sl = ceiling ? sector->ceilingSlope : sector->floorSlope;
    const float h = Slope_HeightAt(sl, view->camX, view->camY, view->camZ);
    if (ceiling ? h > 0.0f : h < 0.0f)
        return;
    const RenderState& rs = g_frame.rs;
    const int32_t y0 = ceiling ? rs.winTop : (rs.floorFirst > rs.winTop ? rs.floorFirst : rs.winTop);
    const int32_t y1 = ceiling ? (rs.ceilingLast < rs.winBottom ? rs.ceilingLast : rs.winBottom) : rs.winBottom;
    if (y1 < y0)
        return;
    const int slot = ceiling ? SECTOR_TEX_CEILING : SECTOR_TEX_FLOOR;
    RenderTexture tex;
    if (!Render_ResolveTexture(sector->textures[slot], &tex))
        return;
    static uint8_t scratch[64 * 64];
    SlopeCtx c;
    c.view = view;
    c.texels = FlatBlock(tex, scratch);
    c.lit = view->lockedColourMap && (ceiling || !(sector->flags1 & RSEC_FLOOR_UNLIT));
    // Gradient, axes and hinge offset all get the same turn, x' = s * z + co * x and z' = co * z -
    // s * x, with y kept; mixing spaces would break the dot products in SlopedSpan.
    const float s = view->rotS, co = view->rotC;
    c.d1x = s * sl->along[2] + co * sl->along[0];
    c.d1z = co * sl->along[2] - s * sl->along[0];
    c.d2x = s * sl->across[2] + co * sl->across[0];
    c.d2z = co * sl->across[2] - s * sl->across[0];
    c.d1y = sl->along[1];
    c.d2y = sl->across[1];
    c.gxc = s * sl->gz + co * sl->gx;
    c.gzc = co * sl->gz - s * sl->gx;
    const float dx = sl->hingeEnd[0] - view->camX, dy = sl->hingeEnd[1] - view->camY,
                dz = sl->hingeEnd[2] - view->camZ;
    const float X2 = s * dz + co * dx, Y2 = dy, Z2 = co * dz - s * dx;
    c.Cu = (c.d1y * Y2 + c.d1x * X2 + c.d1z * Z2 + sector->texU[slot]) * 8.0f;
    c.Cv = (c.d2y * Y2 + c.d2x * X2 + c.d2z * Z2 + sector->texV[slot]) * 8.0f;
    // The ray meets the plane at D / w times itself, so E * nu / w is the distance along the first
    // axis in texels, 8 per unit, measured from the eye; Cu moves the origin to the hinge and adds
    // the texture offset.
    const float D = X2 * c.gxc + c.gzc * Z2 + Y2;
    c.E = D * 8.0f;
    for (int32_t y = y0; y <= y1; ++y)
        SearchRow(view, edges, edgeCount, y, ceiling, SlopedSpan, &c);
}

}   // namespace

// `pixels` replaces the sector's texture when not null and must hold a full 64 x 64 block, such as
// the one from Flat_BuildRipple.
void Flat_DrawCeiling(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount, const uint8_t* pixels)
{
    DrawFlat(view, sector, edges, edgeCount, pixels, true);
}

void Flat_DrawFloor(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount, const uint8_t* pixels)
{
    DrawFlat(view, sector, edges, edgeCount, pixels, false);
}

// Takes no replacement pixels: a sloped plane shows its sector's own texture.
void Flat_DrawSlopedCeiling(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount)
{
    DrawSloped(view, sector, edges, edgeCount, true);
}

void Flat_DrawSlopedFloor(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount)
{
    DrawSloped(view, sector, edges, edgeCount, false);
}

// ---- Ripple ---------------------------------------------------------------------------

namespace {

// Sector bits that call for a rippled flat.
enum : uint32_t {
    RSEC_WATER = 0x80,           // under water: the surface above ripples
    RSEC_RIPPLE_FLOOR = 0x800,   // the floor ripples
};

// Rounds down, then raises to 6: 20 and 100 give 6, 128 gives 7. The bound of 30 keeps the shift
// out of the sign bit.
int32_t Log2AtLeast6(int32_t n)
{
    int32_t l = 0;
    while (l < 30 && (int32_t(1) << (l + 1)) <= n)
        ++l;
    return l < 6 ? 6 : l;
}

uint8_t g_rippleBlock[64 * 64];

}   // namespace

// Moves each texel's source along its column by a sine of the column number, and across columns by
// a cosine of the row number. Source and target must not overlap, since later texels read source
// bytes anywhere in the block.
void render_RippleTexture(const uint8_t* source, int32_t width, int32_t height, uint8_t* target, float amplitude,
                          float speed, int32_t mode)
{
    // The 1024 limit matches the two shift arrays below. A rejected call leaves the target
    // unchanged.
    if (!source || !target || mode != 0 || width < 1 || height < 1 || width > 1024 || height > 1024)
        return;
    const int32_t lw = Log2AtLeast6(width), lh = Log2AtLeast6(height);
    // The phase runs with the game clock; only its low 16 bits count.
    const float t = float(Tarn_Services()->getTime()) * speed;
    // t == t rejects NaN and the range keeps the 64-bit conversion defined; otherwise the phase is
    // 0. The 16-bit wrap is seamless because 65536 is four turns of 0x4000.
    const int32_t phase = (t == t && t > -9.0e18f && t < 9.0e18f) ? int32_t(uint16_t(int64_t(t))) : 0;
    int32_t rowShift[1024], colShift[1024];
    for (int32_t i = 0; i < width; ++i)
        rowShift[i] = Math_FloatToInt(Math_Sin(((i << (14 - (lw < 14 ? lw : 14))) + phase) & 0x3FFF) * amplitude);
    for (int32_t j = 0; j < height; ++j)
        colShift[j] = Math_FloatToInt(Math_Cos(((j << (14 - (lh < 14 ? lh : 14))) + phase) & 0x3FFF) * amplitude);
    // As masks these wrap like a modulo for powers of two: at 64, a shifted column of -4 becomes
    // 60.
    const int32_t wm = width - 1, hm = height - 1;
    for (int32_t i = 0; i < width; ++i)
        for (int32_t j = 0; j < height; ++j)
            target[i * height + j] = source[((colShift[j] + i) & wm) * height + ((j + rowShift[i]) & hm)];
}

// Picks at most one surface, the ceiling case taking precedence. Null means nothing ripples or the
// texture did not resolve, and *ceiling is then 0.
const uint8_t* Flat_BuildRipple(const Sector* sector, int* ceiling)
{
    *ceiling = 0;
    int slot;
    if ((sector->flags1 & RSEC_WATER) && sector->vadjoin)
        slot = SECTOR_TEX_CEILING;
    else if (sector->vadjoin || (sector->flags1 & RSEC_RIPPLE_FLOOR))
        slot = SECTOR_TEX_FLOOR;
    else
        return nullptr;
    RenderTexture tex;
    if (!Render_ResolveTexture(sector->textures[slot], &tex))
        return nullptr;
    // May live on the stack, because the ripple is written to g_rippleBlock before the function
    // returns.
    uint8_t tiled[64 * 64];
    const uint8_t* source = FlatBlock(tex, tiled);
    render_RippleTexture(source, 64, 64, g_rippleBlock, 4.0f, 4.0f, 0);
    *ceiling = slot == SECTOR_TEX_CEILING;
    // The single shared block: the next successful call overwrites it, so draw the flat before
    // building another.
    return g_rippleBlock;
}
