// Column and span drawers. Each column kind is one template; its variants
// (pitch built in for 320 and 640, shifts for power-of-two heights) are
// instances of the same code, so they give the reference pixels by
// construction, and the tests compare them all the same.

#include "engine/Draw.h"

#include <cstring>

#include "core/Math.h"
#include "engine/Shade.h"
#include "engine/View.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Draws runs of 8-bit pixels, as columns or spans, from parameters that the caller first loads
// into the shared g_draw registers. Draw_SelectWidth sets the pitch and fills g_drawSlots, so it
// comes before column drawing through the slots. Column drawers start at the bottom pixel and move
// up, most span drawers start at the right end, and the sloped ones start at the left; the start
// coordinates must belong to that first pixel. RLE_DecodeLine stands apart and works only on its
// arguments.
DrawRegisters g_draw;
// Counts the pixels asked for, including those that a clear texel leaves untouched. Draw_SpanFill
// does not add to it.
uint64_t g_drawPixels = 0;
DrawFunc g_drawSlots[DRAW_SLOT_COUNT];

namespace {

// 16.16 -> integer part, arithmetic, on a wrapped unsigned accumulator.
inline int32_t IntPart(uint32_t x)
{
    // Rounds towards minus infinity: -0.5 is 0xFFFF8000 and gives -1, so a masked index continues
    // evenly across zero.
    return int32_t(x) >> 16;
}

inline int32_t PitchOf(int pitch)
{
    // A pitch other than 0 is a template constant, so those instances do not read the register.
    return pitch ? pitch : g_draw.pitch;
}

// The bottom pixel of a column run.
inline uint8_t* ColumnBottom(int32_t count, int32_t pitch)
{
    // For 3 pixels at pitch 320 this is columnTop + 640.
    return g_draw.columnTop + intptr_t(count - 1) * pitch;
}

enum ColumnKind {
    KIND_LIT,
    KIND_UNLIT,
    KIND_MASKED,
    KIND_MASKED_LIT,
    KIND_MASKED_EFFECT,   // 0 clear, 1..15 effect, others unlit
    KIND_EFFECT_LIT,      // 0 clear, 1..15 effect, others lit
    KIND_TINT1,
    KIND_TINT5,
};

// One pixel of a column kind; returns nothing, writes *d or leaves it.
template <int KIND>
inline void ColumnPixel(uint8_t* d, uint8_t t, const uint8_t* shade, const uint8_t* effect)
{
    // KIND is known when the template is instantiated, so each instance holds just one of these
    // branches and the pixel loop spends no test on the kind.
    if constexpr (KIND == KIND_LIT) {
        *d = shade[t];
    } else if constexpr (KIND == KIND_UNLIT) {
        *d = t;
    } else if constexpr (KIND == KIND_MASKED) {
        if (t)
            *d = t;
    } else if constexpr (KIND == KIND_MASKED_LIT) {
        if (t)
            *d = shade[t];
    } else if constexpr (KIND == KIND_MASKED_EFFECT) {
        // Low texels pick an effect map and are indexed by the pixel behind: texel 2 over colour
        // 40 reads entry 552.
        if (t >= 16)
            *d = t;
        else if (t)
            *d = effect[t * 256 + *d];
    } else if constexpr (KIND == KIND_EFFECT_LIT) {
        if (t >= 16)
            *d = shade[t];
        else if (t)
            *d = effect[t * 256 + *d];
    } else if constexpr (KIND == KIND_TINT1 || KIND == KIND_TINT5) {
        // From 16 up the texel serves only as a mask; the new colour comes from the background
        // through map 1 or 5.
        if (t >= 16)
            *d = effect[(KIND == KIND_TINT1 ? 1 : 5) * 256 + *d];
        else if (t)
            *d = effect[t * 256 + *d];
    }
}

// A column whose texture height (mask + 1) is not a power of two: the 16.16
// row wraps modulo the height.
template <int KIND>
void ColumnModulo(uint8_t* d, int32_t n, int32_t pitch, uint32_t rows)
{
    const uint8_t* tex = g_draw.texColumn;
    const uint8_t* shade = g_draw.shade;
    const uint8_t* effect = g_draw.effect;
    const int64_t span = int64_t(rows) << 16;
    // The remainder keeps the sign of v, so a negative one is lifted into range: with 96 rows,
    // -1.0 becomes 95.0.
    int64_t v = int64_t(g_draw.v) % span;
    if (v < 0)
        v += span;
    // Reducing the step to 0 up to span - 1 keeps v + step below twice the span, so one
    // subtraction per pixel is enough. A step of -1.0 becomes 95.0.
    int64_t step = int64_t(g_draw.vStep) % span;
    if (step < 0)
        step += span;
    do {
        ColumnPixel<KIND>(d, tex[v >> 16], shade, effect);
        d -= pitch;
        v += step;
        if (v >= span)
            v -= span;
    } while (--n);
}

// A wrapped column: PITCH 0 reads the pitch register; HEIGHT 0 masks by the
// v mask register (rows wrap modulo mask + 1 when that is not a power of
// two), else by HEIGHT - 1.
template <int KIND, int PITCH, int HEIGHT>
void Column()
{
    int32_t n = g_draw.count;
    // The loop below draws before it tests, so an empty run has to leave here.
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    const int32_t pitch = PitchOf(PITCH);
    uint8_t* d = ColumnBottom(n, pitch);
    const uint8_t* tex = g_draw.texColumn;
    const uint8_t* shade = g_draw.shade;
    const uint8_t* effect = g_draw.effect;
    const uint32_t mask = HEIGHT ? uint32_t(HEIGHT - 1) : g_draw.vMask;
    if constexpr (HEIGHT == 0) {
        // Zero only for powers of two: mask 63 gives 64 & 63 = 0, while mask 95 gives 96 & 95 = 64
        // and goes to the modulo loop.
        if ((mask + 1) & mask) {
            ColumnModulo<KIND>(d, n, pitch, mask + 1);
            return;
        }
    }
    // Unsigned, because a long run may overflow the accumulator and only unsigned addition wraps
    // in a defined way.
    uint32_t v = uint32_t(g_draw.v);
    const uint32_t step = uint32_t(g_draw.vStep);
    do {
        // The mask also wraps negative rows: -1 & 63 is 63.
        ColumnPixel<KIND>(d, tex[uint32_t(IntPart(v)) & mask], shade, effect);
        d -= pitch;
        v += step;
    } while (--n);
}

// Sprite columns: leading pixels with a negative v are skipped (each moves up
// one row), then the rest are drawn without wrapping.
template <bool LIT, int PITCH>
void SpriteColumn()
{
    int32_t n = g_draw.count;
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    const int32_t pitch = PitchOf(PITCH);
    uint8_t* d = ColumnBottom(n, pitch);
    uint32_t v = uint32_t(g_draw.v);
    const uint32_t step = uint32_t(g_draw.vStep);
    // Starting at v = -1.5 with a step of 1.0, two pixels are skipped and the first one drawn has
    // v = 0.5, texel 0. The step has to be positive for the run to reach the texture.
    while (n > 0 && int32_t(v) < 0) {
        d -= pitch;
        v += step;
        --n;
    }
    const uint8_t* tex = g_draw.texColumn;
    const uint8_t* shade = g_draw.shade;
    for (; n > 0; --n) {
        // No mask is applied, so the caller must choose count and step to keep v inside the
        // texture column up to the last pixel.
        const uint8_t t = tex[IntPart(v)];
        if (t)
            *d = LIT ? shade[t] : t;
        d -= pitch;
        v += step;
    }
}

template <int PITCH>
void FillSlots(DrawFunc* slots)
{
    // Slot 0 has no drawer and must not be called.
    slots[0] = nullptr;
    slots[DRAW_COLUMN_LIT] = Column<KIND_LIT, PITCH, 0>;
    slots[DRAW_COLUMN_LIT512] = Column<KIND_LIT, PITCH, 512>;
    slots[DRAW_COLUMN_LIT256] = Column<KIND_LIT, PITCH, 256>;
    slots[DRAW_COLUMN_LIT128] = Column<KIND_LIT, PITCH, 128>;
    slots[DRAW_COLUMN_LIT64] = Column<KIND_LIT, PITCH, 64>;
    slots[DRAW_COLUMN_UNLIT] = Column<KIND_UNLIT, PITCH, 0>;
    slots[DRAW_COLUMN_UNLIT512] = Column<KIND_UNLIT, PITCH, 512>;
    slots[DRAW_COLUMN_UNLIT256] = Column<KIND_UNLIT, PITCH, 256>;
    slots[DRAW_COLUMN_UNLIT128] = Column<KIND_UNLIT, PITCH, 128>;
    slots[DRAW_COLUMN_UNLIT64] = Column<KIND_UNLIT, PITCH, 64>;
    slots[DRAW_COLUMN_MASKED_LIT] = Column<KIND_MASKED_LIT, PITCH, 0>;
    slots[DRAW_COLUMN_SPRITE_LIT] = SpriteColumn<true, PITCH>;
}

struct SlotTables {
    DrawFunc any[DRAW_SLOT_COUNT];
    DrawFunc w320[DRAW_SLOT_COUNT];
    DrawFunc w640[DRAW_SLOT_COUNT];
    SlotTables()
    {
        FillSlots<0>(any);
        FillSlots<320>(w320);
        FillSlots<640>(w640);
    }
};

const SlotTables& Slots()
{
    // Built on the first call, so the tables are ready even if a drawer is selected while other
    // static objects are still being set up.
    static const SlotTables tables;
    return tables;
}

}   // namespace

void Draw_SelectWidth(int32_t width)
{
    // Set for 320 and 640 as well, since the polygon columns and the Draw_Column functions read
    // the register whatever the slots hold.
    g_draw.pitch = width;
    const DrawFunc* src = width == 640 ? Slots().w640 : width == 320 ? Slots().w320 : Slots().any;
    std::memcpy(g_drawSlots, src, sizeof(g_drawSlots));
}

void Draw_SelectForWidth(const View* view)
{
    Draw_SelectWidth(view->width);
}

int Draw_OpaqueSlot(uint32_t vMask, bool lit)
{
    int slot;
    switch (vMask) {
    case 511: slot = DRAW_COLUMN_LIT512; break;
    case 255: slot = DRAW_COLUMN_LIT256; break;
    case 127: slot = DRAW_COLUMN_LIT128; break;
    case 63: slot = DRAW_COLUMN_LIT64; break;
    // Other masks take the general drawer, which reads g_draw.vMask and also handles heights that
    // are not powers of two.
    default: slot = DRAW_COLUMN_LIT; break;
    }
    // Relies on the unlit slots standing in the same order and spacing as the lit ones; a slot
    // added to one group needs its partner in the other.
    return lit ? slot : slot + (DRAW_COLUMN_UNLIT - DRAW_COLUMN_LIT);
}

DrawFunc Draw_SlotVariant(int pitchKind, int slot)
{
    if (slot < 1 || slot >= DRAW_SLOT_COUNT)
        return nullptr;
    switch (pitchKind) {
    case 1: return Slots().w320[slot];
    case 2: return Slots().w640[slot];
    default: return Slots().any[slot];
    }
}

void Draw_ColumnLit(void) { Column<KIND_LIT, 0, 0>(); }
void Draw_ColumnUnlit(void) { Column<KIND_UNLIT, 0, 0>(); }
void Draw_ColumnMaskedLit(void) { Column<KIND_MASKED_LIT, 0, 0>(); }
void Draw_ColumnMasked(void) { Column<KIND_MASKED, 0, 0>(); }
void Draw_ColumnMaskedEffect(void) { Column<KIND_MASKED_EFFECT, 0, 0>(); }
void Draw_ColumnEffectLit(void) { Column<KIND_EFFECT_LIT, 0, 0>(); }
// Shares its instance with Draw_ColumnMaskedEffect, so a change to that kind alters both.
void Draw_ColumnEffect(void) { Column<KIND_MASKED_EFFECT, 0, 0>(); }
void Draw_ColumnTint1(void) { Column<KIND_TINT1, 0, 0>(); }
void Draw_ColumnTint5(void) { Column<KIND_TINT5, 0, 0>(); }
void Draw_ColumnSprite(void) { SpriteColumn<false, 0>(); }
void Draw_ColumnSpriteLit(void) { SpriteColumn<true, 0>(); }

// ---- Polygon columns ---------------------------------------------------------

namespace {

template <bool LIT>
void PolyColumnTextured()
{
    int32_t n = g_draw.count;
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    const int32_t pitch = g_draw.pitch;
    uint8_t* d = ColumnBottom(n, pitch);
    const uint8_t* tex = g_draw.texColumn;
    const uint8_t* shade = g_draw.shade;
    const int32_t shift = g_draw.texRowShift;
    uint32_t u = uint32_t(g_draw.u), v = uint32_t(g_draw.v);
    const uint32_t du = uint32_t(g_draw.uStep), dv = uint32_t(g_draw.vStep);
    do {
        // u picks the texture line and v the texel in it: u = 2.5, v = 3.25 and shift 6 read 2 *
        // 64 + 3 = 131. Nothing wraps, so both must stay inside the texture along the whole run.
        const uint8_t t = tex[(intptr_t(IntPart(u)) << shift) + IntPart(v)];
        *d = LIT ? shade[t] : t;
        d -= pitch;
        u += du;
        v += dv;
    } while (--n);
}

template <bool TEXTURED>
void PolyColumnGouraud()
{
    int32_t n = g_draw.count;
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    const int32_t pitch = g_draw.pitch;
    uint8_t* d = ColumnBottom(n, pitch);
    const uint8_t* tex = g_draw.texColumn;
    const uint8_t* map = g_draw.colourMap;
    const int32_t shift = g_draw.texRowShift;
    const int32_t dither = g_draw.ditherAmount;
    // The phase must start at 0 or all ones: inversion alternates between those two, while the
    // inverse of 1 is still nonzero. The register is not written back, so the caller sets the
    // phase for each column.
    uint32_t phase = g_draw.ditherPhase;
    uint32_t light = uint32_t(g_draw.light);
    const uint32_t dl = uint32_t(g_draw.lightStep);
    uint32_t u = uint32_t(g_draw.u), v = uint32_t(g_draw.v);
    const uint32_t du = uint32_t(g_draw.uStep), dv = uint32_t(g_draw.vStep);
    do {
        int32_t l = int32_t(light);
        // On every other pixel the light is lowered by the dither amount, which mixes two
        // neighbouring maps: 2.25 less 0.5 uses map 1 instead of 2. The amount is left off when
        // the result would be negative, as that would index before the colour map.
        if (phase && int32_t(uint32_t(l) - uint32_t(dither)) >= 0)
            l = int32_t(uint32_t(l) - uint32_t(dither));
        const uint8_t c = TEXTURED ? tex[(intptr_t(IntPart(u)) << shift) + IntPart(v)] : g_draw.flatColour;
        *d = map[(l >> 16) * 256 + c];
        phase = ~phase;
        light += dl;
        d -= pitch;
        if (TEXTURED) {
            u += du;
            v += dv;
        }
    } while (--n);
}

}   // namespace

void Draw_PolyColumnLit(void) { PolyColumnTextured<true>(); }
void Draw_PolyColumn(void) { PolyColumnTextured<false>(); }
void Draw_PolyColumnGouraud(void) { PolyColumnGouraud<false>(); }
void Draw_PolyColumnTexGouraud(void) { PolyColumnGouraud<true>(); }

void Draw_PolyColumnFlat(void)
{
    int32_t n = g_draw.count;
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    const int32_t pitch = g_draw.pitch;
    uint8_t* d = ColumnBottom(n, pitch);
    // The colour is written as it stands; neither shade nor colourMap is applied.
    const uint8_t c = g_draw.flatColour;
    do {
        *d = c;
        d -= pitch;
    } while (--n);
}

// ---- Spans -------------------------------------------------------------------

namespace {

inline uint32_t SpanIndex(uint32_t u, uint32_t v)
{
    // Both coordinates wrap at 64: u = 2, v = 1 gives 66, and u = -1 gives column 63. The texture
    // must hold 4096 bytes.
    return (uint32_t(IntPart(v)) & 63) * 64 + (uint32_t(IntPart(u)) & 63);
}

template <bool LIT>
void Span64Plain()
{
    int32_t n = g_draw.spanLength;
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    // spanU and spanV belong to this rightmost pixel, and the steps are those for moving one pixel
    // left.
    uint8_t* d = g_draw.spanLeft + (n - 1);
    const uint8_t* tex = g_draw.spanTexture;
    const uint8_t* shade = g_draw.spanShade;
    uint32_t u = uint32_t(g_draw.spanU), v = uint32_t(g_draw.spanV);
    const uint32_t du = uint32_t(g_draw.spanDu), dv = uint32_t(g_draw.spanDv);
    do {
        const uint8_t t = tex[SpanIndex(u, v)];
        *d-- = LIT ? shade[t] : t;
        u += du;
        v += dv;
    } while (--n);
}

#if defined(__SSE2__)
// Eight pixels per step: the u and v of eight neighbouring pixels in two
// vectors each, stepped by exact integer adds; the 64 x 64 indexes are formed
// in the vectors and the texels fetched one by one.
template <bool LIT>
void Span64Sse2()
{
    int32_t n = g_draw.spanLength;
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    uint8_t* d = g_draw.spanLeft + (n - 1);
    const uint8_t* tex = g_draw.spanTexture;
    const uint8_t* shade = g_draw.spanShade;
    uint32_t u = uint32_t(g_draw.spanU), v = uint32_t(g_draw.spanV);
    const uint32_t du = uint32_t(g_draw.spanDu), dv = uint32_t(g_draw.spanDv);
    // Shorter runs go straight to the single-pixel loop below.
    if (n >= 8) {
        // Lane 0 holds the rightmost pixel and each further lane the next one to its left. The
        // unsigned sums wrap just as repeated scalar adds would, so the pixels match Span64Plain.
        __m128i u0 = _mm_setr_epi32(int(u), int(u + du), int(u + 2 * du), int(u + 3 * du));
        __m128i v0 = _mm_setr_epi32(int(v), int(v + dv), int(v + 2 * dv), int(v + 3 * dv));
        const __m128i du4 = _mm_set1_epi32(int(4 * du)), dv4 = _mm_set1_epi32(int(4 * dv));
        // The second pair of vectors covers pixels 4 to 7 of the group.
        __m128i u1 = _mm_add_epi32(u0, du4), v1 = _mm_add_epi32(v0, dv4);
        const __m128i du8 = _mm_set1_epi32(int(8 * du)), dv8 = _mm_set1_epi32(int(8 * dv));
        const __m128i m63 = _mm_set1_epi32(63), mRow = _mm_set1_epi32(63 << 6);
        // The aligned store used below requires a 16-byte boundary.
        alignas(16) uint32_t idx[8];
        do {
            // ((v >> 16) & 63) << 6 == (v >> 10) & (63 << 6); u's part likewise.
            const __m128i i0 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v0, 10), mRow),
                                            _mm_and_si128(_mm_srli_epi32(u0, 16), m63));
            const __m128i i1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v1, 10), mRow),
                                            _mm_and_si128(_mm_srli_epi32(u1, 16), m63));
            _mm_store_si128(reinterpret_cast<__m128i*>(idx), i0);
            _mm_store_si128(reinterpret_cast<__m128i*>(idx + 4), i1);
            for (int k = 0; k < 8; ++k) {
                const uint8_t t = tex[idx[k]];
                // The index is negative because the lanes run leftwards from d.
                d[-k] = LIT ? shade[t] : t;
            }
            d -= 8;
            u0 = _mm_add_epi32(u0, du8);
            v0 = _mm_add_epi32(v0, dv8);
            u1 = _mm_add_epi32(u1, du8);
            v1 = _mm_add_epi32(v1, dv8);
            n -= 8;
        } while (n >= 8);
        // After the last step lane 0 holds the coordinates of the next undrawn pixel. A run of 19
        // draws 16 here and hands the remaining 3 on at u + 16 du.
        u = uint32_t(_mm_cvtsi128_si32(u0));
        v = uint32_t(_mm_cvtsi128_si32(v0));
    }
    for (; n > 0; --n) {
        const uint8_t t = tex[SpanIndex(u, v)];
        *d-- = LIT ? shade[t] : t;
        u += du;
        v += dv;
    }
}
#endif

// -1 means no choice has been made yet. EnsureWide acts only on that value, so an explicit
// Draw_SetWide(0) lasts.
int g_wideLevel = -1;
DrawFunc g_span64 = Span64Plain<false>;
DrawFunc g_span64Lit = Span64Plain<true>;

int SupportedWide()
{
#if defined(__SSE2__)
    // Answers for the instruction set the program was built for; the processor test is made in
    // Tarn_DetectMMX.
    return 1;
#else
    return 0;
#endif
}

void EnsureWide()
{
    if (g_wideLevel < 0)
        Draw_SetWide(1);
}

}   // namespace

int Draw_SetWide(int level)
{
    // Out-of-range levels are clamped and the level really used is returned: with SSE2 built in, 5
    // gives 1, and -3 gives 0.
    if (level > SupportedWide())
        level = SupportedWide();
    if (level < 0)
        level = 0;
    g_wideLevel = level;
#if defined(__SSE2__)
    if (level >= 1) {
        g_span64 = Span64Sse2<false>;
        // The lit and unlit pointers have to change together so that both kinds follow
        // g_wideLevel.
        g_span64Lit = Span64Sse2<true>;
        return level;
    }
#endif
    g_span64 = Span64Plain<false>;
    g_span64Lit = Span64Plain<true>;
    return level;
}

int Draw_GetWide(void)
{
    EnsureWide();
    return g_wideLevel;
}

// Bypasses the chosen pointer and leaves the level unchanged, so the plain drawer can be run at
// any setting.
void Draw_Span64Plain(void) { Span64Plain<false>(); }
void Draw_Span64LitPlain(void) { Span64Plain<true>(); }

void Draw_Span64(void)
{
    EnsureWide();
    g_span64();
}

void Draw_Span64Lit(void)
{
    EnsureWide();
    g_span64Lit();
}

namespace {

template <bool LIT>
void SpanMasked()
{
    int32_t n = g_draw.spanLength;
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    uint8_t* d = g_draw.spanLeft + (n - 1);
    const uint8_t* tex = g_draw.spanTexture;
    const uint8_t* shade = g_draw.spanShade;
    // The low six bits of the index mask wrap u, the higher ones the row part. Mask 4095 splits
    // into 63 and 4032.
    const uint32_t uMask = g_draw.spanIndexMask & 63u, vMask = g_draw.spanIndexMask & ~63u;
    uint32_t u = uint32_t(g_draw.spanU), v = uint32_t(g_draw.spanV);
    const uint32_t du = uint32_t(g_draw.spanDu), dv = uint32_t(g_draw.spanDv);
    do {
        // Shifting v by 10 instead of 16 leaves the row already multiplied by 64: v = 3.0 gives
        // 192. The vMask clears the fraction bits left below.
        const uint8_t t = tex[(uint32_t(IntPart(u)) & uMask) + (uint32_t(int32_t(v) >> 10) & vMask)];
        if (t)
            *d = LIT ? shade[t] : t;
        --d;
        u += du;
        v += dv;
    } while (--n);
}

template <bool LIT>
void SpanOverlay()
{
    int32_t n = g_draw.spanLength;
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    uint8_t* d = g_draw.spanLeft + (n - 1);
    const uint8_t* tex = g_draw.overlayTexture;
    const uint8_t* shade = g_draw.spanShade;
    // Widened to 64 bits because the size times 65536 may not fit in 32.
    const int64_t limit = int64_t(g_draw.overlaySize) * 65536;
    uint32_t u = uint32_t(g_draw.overlayU), v = uint32_t(g_draw.overlayV);
    const uint32_t du = uint32_t(g_draw.overlayDu), dv = uint32_t(g_draw.overlayDv);
    do {
        const int32_t su = int32_t(u), sv = int32_t(v);
        // The overlay does not repeat: pixels outside its square keep what the span below it drew.
        if (su >= 0 && su < limit && sv >= 0 && sv < limit) {
            // Lines are 128 texels apart whatever overlaySize is: v = 2 and u = 3 read 2 * 128 + 3
            // = 259.
            const uint8_t t = tex[((v & 0x7F0000u) >> 9) + ((u & 0x7F0000u) >> 16)];
            if (t)
                *d = LIT ? shade[t] : t;
        }
        --d;
        u += du;
        v += dv;
    } while (--n);
}

// Sloped spans: the span is cut into chunks of chunkSize pixels from its left
// end; at each chunk's first pixel the plane is divided out once and u, v and
// their linear steps for the chunk are taken there.
template <bool LIT>
void SpanSloped(const View* view)
{
    int32_t n = g_draw.spanLength;
    if (n <= 0)
        return;
    g_drawPixels += uint64_t(n);
    // A chunk size of 0 would leave n unchanged and the loop without end, so 16 stands in for it.
    const int32_t chunk = g_draw.chunkSize > 0 ? g_draw.chunkSize : 16;
    const float chunkF = float(chunk);
    uint8_t* d = g_draw.spanLeft;
    const uint8_t* tex = g_draw.spanTexture;
    float w = g_draw.slopeW, nu = g_draw.slopeNu, nv = g_draw.slopeNv;
    const float gxc = g_draw.slopeGxc, d1x = g_draw.slopeD1x, d2x = g_draw.slopeD2x;
    const float e = g_draw.slopeE, cu = g_draw.slopeCu, cv = g_draw.slopeCv;
    const float wStep = gxc * chunkF, nuStep = d1x * chunkF, nvStep = d2x * chunkF;
    const float egxc = e * gxc;
    while (n > 0) {
        // w must not reach 0 at the start of a chunk; the caller has to keep the span clear of the
        // plane's horizon.
        const float inv = 1.0f / w;
        const float inv2 = inv * inv;
        uint32_t u = uint32_t(Math_FloatToInt((e * nu * inv - cu) * 65536.0f));
        uint32_t v = uint32_t(Math_FloatToInt((e * nv * inv - cv) * 65536.0f));
        // The step is a first-order estimate of the change to the next pixel, which saves a second
        // division. With e = 1, w = 2, nu = 4, d1x = 1 and gxc = 0.1 it gives 0.375 against an
        // exact 0.381.
        const uint32_t du = uint32_t(Math_FloatToInt((d1x * e * inv - (nu + d1x) * egxc * inv2) * 65536.0f));
        const uint32_t dv = uint32_t(Math_FloatToInt((d2x * e * inv - (nv + d2x) * egxc * inv2) * 65536.0f));
        const uint8_t* shade = nullptr;
        if (LIT) {
            // The light is chosen once per chunk from the depth at its first pixel, so larger
            // chunks give coarser shading bands. This needs a view, which only the lit variant
            // receives.
            const int32_t depth16 = Math_FloatToInt(view->focalEighth * e * inv * 65536.0f);
            shade = render_GetSpanShade(view, view->lockedColourMap, view->lockedFalloff, depth16);
        }
        int32_t k = n < chunk ? n : chunk;
        n -= k;
        // With no shade table the texels are written as they are; the unlit variant relies on this
        // as well.
        if (shade) {
            for (; k > 0; --k) {
                *d++ = shade[tex[SpanIndex(u, v)]];
                u += du;
                v += dv;
            }
        } else {
            for (; k > 0; --k) {
                *d++ = tex[SpanIndex(u, v)];
                u += du;
                v += dv;
            }
        }
        // The plane terms advance by a whole chunk, even after a short last one. Because u and v
        // are taken from them afresh, the error of the linear steps does not carry into the next
        // chunk.
        w += wStep;
        nu += nuStep;
        nv += nvStep;
    }
}

}   // namespace

void Draw_SpanMasked(void) { SpanMasked<false>(); }
void Draw_SpanMaskedLit(void) { SpanMasked<true>(); }
void Draw_SpanOverlay(void) { SpanOverlay<false>(); }
void Draw_SpanOverlayLit(void) { SpanOverlay<true>(); }
void Draw_SpanSloped(void) { SpanSloped<false>(nullptr); }
void Draw_SpanSlopedLit(const View* view) { SpanSloped<true>(view); }

void Draw_SpanFill(void)
{
    // A negative length would turn into a huge size_t in the memset.
    if (g_draw.spanLength > 0)
        std::memset(g_draw.spanLeft, g_draw.spanFill, size_t(g_draw.spanLength));
}

// ---- Run-length lines ------------------------------------------------------------

int32_t RLE_DecodeLine(uint8_t* dst, const uint8_t* src, int32_t count, int32_t srcSize)
{
    int32_t read = 0;
    while (count > 0) {
        if (read >= srcSize)
            break;
        const uint8_t c = src[read++];
        // The low bit tells the kind and the other seven the length less one: 7 repeats the next
        // byte 4 times, 6 copies the next 4 bytes.
        int32_t n = (c >> 1) + 1;
        // A run that passes the end of the line is cut, so dst receives exactly count bytes.
        if (n > count)
            n = count;
        if (c & 1) {
            // A repeat code with no byte after it ends the decoding, and the fill at the end
            // clears the rest of the line.
            if (read >= srcSize)
                break;
            std::memset(dst, src[read++], size_t(n));
        } else {
            int32_t avail = srcSize - read;
            // When the source ends inside a literal run, the bytes present are kept and the others
            // cleared: a run of 4 with 1 byte left writes that byte and three zeros.
            if (avail < n) {
                std::memcpy(dst, src + read, size_t(avail));
                std::memset(dst + avail, 0, size_t(n - avail));
                read = srcSize;
                dst += n;
                count -= n;
                break;
            }
            std::memcpy(dst, src + read, size_t(n));
            read += n;
        }
        dst += n;
        count -= n;
    }
    if (count > 0)
        std::memset(dst, 0, size_t(count));
    // Counts the control bytes too, so src plus this value is where reading stopped.
    return read;
}
