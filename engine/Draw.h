// The renderer's inner loops: vertical column drawers (walls, sky, masked
// walls, sprites, polygon columns), horizontal span drawers (floors,
// ceilings, overlays, sloped planes) and the run-length line decoder.
//
// A drawer takes no arguments: the caller fills the module-wide registers of
// `g_draw` and calls it. Drawers never allocate and never test their
// registers; callers clip runs to the window and keep every texel read inside
// its texture.
//
// Fixed point: texture coordinates, steps and lights are 16.16 values. They
// are stepped in unsigned 32-bit arithmetic (wrapping, as the 32-bit
// registers did) and read back as signed values, so every variant of a drawer
// gives exactly the pixels of its reference kind.
//
// Column drawers draw from the bottom pixel of the run upward: the first
// texel read is row (v >> 16) of the column and lands at
// columnTop + (count - 1) * pitch; then v grows by vStep and the destination
// moves up one row until the top pixel is written.
//
// Span drawers Draw_Span64* draw from the right end of the span leftward:
// pixel spanLeft + spanLength - 1 takes texel ((v >> 16) & 63) * 64 +
// ((u >> 16) & 63), then u and v grow by du and dv for the next pixel left.
#pragma once

#include <cstdint>

struct View;

typedef void (*DrawFunc)(void);

struct DrawRegisters {
    int32_t pitch;              // bytes per destination row (Draw_SelectForWidth)
    uint8_t* columnTop;         // top pixel of the column run
    int32_t count;              // pixels in the run
    const uint8_t* texColumn;   // first texel of the source column
    int32_t v, vStep;           // 16.16 texel row of the bottom pixel, change per pixel upward
    uint32_t vMask;             // texel row mask: height - 1, or all ones (sprites); for a
                                // height that is not a power of two the rows wrap modulo it
    const uint8_t* shade;       // 256-entry colour-map row; null: unlit
    const uint8_t* effect;      // the view's effect table: 16 maps of 256
    int32_t u, uStep;           // 16.16 texel column and its change per pixel (polygon columns)
    int32_t texRowShift;        // texel column number -> offset of its first texel
    int32_t light, lightStep;   // 16.16 light level and its change per pixel (Gouraud)
    int32_t ditherAmount;       // subtracted from the light on every other pixel
    uint32_t ditherPhase;       // starts the alternation
    const uint8_t* colourMap;   // 32 rows of 256 (Gouraud)
    uint8_t flatColour;         // flat polygon colour, Gouraud colour index

    uint8_t* spanLeft;          // first (leftmost) pixel of a span
    int32_t spanLength;
    int32_t spanU, spanDu;      // 16.16 at the span's right end, change per pixel leftward
    int32_t spanV, spanDv;
    const uint8_t* spanTexture; // 64 x 64 texels, row-major (row = v)
    uint32_t spanIndexMask;     // low six bits mask u, the rest mask v * 64
    const uint8_t* spanShade;   // colour-map row of the span; null: unlit
    uint8_t spanFill;           // colour of filled spans

    int32_t overlayU, overlayDu;   // 16.16 overlay coordinates, leftward steps
    int32_t overlayV, overlayDv;
    const uint8_t* overlayTexture; // 128 x 128
    int32_t overlaySize;           // drawn square in texels (at most 128)

    // Sloped spans: the plane terms at the span's left end and their changes
    // per pixel to the right (see Draw_SpanSloped).
    float slopeW, slopeNu, slopeNv;   // denominator w, numerators nu, nv
    float slopeGxc, slopeD1x, slopeD2x;
    float slopeE, slopeCu, slopeCv;
    int32_t chunkSize;                // pixels per perspective step: 16
};

extern DrawRegisters g_draw;
// Pixels handed to the column and span drawers (runs and spans as given,
// before any transparent texel): the benchmark's overdraw figure.
extern uint64_t g_drawPixels;

// Slots 1..12 of the column drawers, filled for the frame's buffer width.
enum : int {
    DRAW_COLUMN_LIT = 1,
    DRAW_COLUMN_LIT512 = 2,
    DRAW_COLUMN_LIT256 = 3,
    DRAW_COLUMN_LIT128 = 4,
    DRAW_COLUMN_LIT64 = 5,
    DRAW_COLUMN_UNLIT = 6,
    DRAW_COLUMN_UNLIT512 = 7,
    DRAW_COLUMN_UNLIT256 = 8,
    DRAW_COLUMN_UNLIT128 = 9,
    DRAW_COLUMN_UNLIT64 = 10,
    DRAW_COLUMN_MASKED_LIT = 11,
    DRAW_COLUMN_SPRITE_LIT = 12,
    DRAW_SLOT_COUNT = 13,
};
extern DrawFunc g_drawSlots[DRAW_SLOT_COUNT];

// Sets the pitch to `width` and fills the twelve slots: the variants with the
// pitch built in for widths 640 and 320, the ones that read it otherwise.
void Draw_SelectWidth(int32_t width);
void Draw_SelectForWidth(const View* view);
// The slot of an opaque column for a texture of rows mask `vMask`: the
// height variant for 511, 255, 127, 63, else the generic kind.
int Draw_OpaqueSlot(uint32_t vMask, bool lit);

// Reference column kinds (read the pitch; rows wrapped by the v mask, or
// modulo vMask + 1 when that is not a power of two).
void Draw_ColumnLit(void);
void Draw_ColumnUnlit(void);
void Draw_ColumnMaskedLit(void);
void Draw_ColumnMasked(void);
void Draw_ColumnMaskedEffect(void);   // 0 clear; 1..15 effect; others unlit
void Draw_ColumnEffectLit(void);      // 0 clear; 1..15 effect; others lit
void Draw_ColumnEffect(void);         // 0 clear; 1..15 effect; others unlit
void Draw_ColumnTint1(void);          // 0 clear; 1..15 effect; others effect map 1 over the pixel
void Draw_ColumnTint5(void);          // the same with effect map 5
void Draw_ColumnSprite(void);         // 0 clear, unlit, leading rows with negative v skipped
void Draw_ColumnSpriteLit(void);      // the same, lit
// Polygon columns: texel at texture[((u >> 16) << texRowShift) + (v >> 16)].
void Draw_PolyColumnLit(void);
void Draw_PolyColumn(void);
void Draw_PolyColumnGouraud(void);
void Draw_PolyColumnTexGouraud(void);
void Draw_PolyColumnFlat(void);

// Every specialised variant of the twelve slots, for the equality tests and
// the benchmark: [pitch kind 0 = reads pitch, 1 = 320, 2 = 640][slot].
DrawFunc Draw_SlotVariant(int pitchKind, int slot);

// Span drawers.
void Draw_Span64(void);
void Draw_Span64Lit(void);
void Draw_SpanMasked(void);
void Draw_SpanMaskedLit(void);
void Draw_SpanFill(void);
void Draw_SpanOverlay(void);
void Draw_SpanOverlayLit(void);
void Draw_SpanSloped(void);
// Lit per 16-pixel chunk through the view's shade rows (the view's focal
// eighth, locked colour map and falloff table, and the frame light).
void Draw_SpanSlopedLit(const View* view);
// The reference forms of the two flat spans (one pixel per step, full 16.16);
// Draw_Span64 and Draw_Span64Lit run the wide path chosen by Draw_SetWide.
void Draw_Span64Plain(void);
void Draw_Span64LitPlain(void);
// Chooses the span paths: 0 plain, 1 SSE2 (the default when the processor
// has it), 2 AVX2. A level the processor lacks falls back to the best it has.
// Returns the level in use.
int Draw_SetWide(int level);
int Draw_GetWide(void);

// Expands one run-length coded line into `count` bytes of dst, reading at
// most `srcSize` bytes of src. Each control byte c gives a run of
// n = (c >> 1) + 1 bytes, cut to what is left: bit 0 clear copies the next n
// bytes, bit 0 set writes the next byte n times. A source that ends early
// leaves the rest of the line 0. Returns the source bytes read.
int32_t RLE_DecodeLine(uint8_t* dst, const uint8_t* src, int32_t count, int32_t srcSize);
