// One frame of a View: a recursive walk from the camera sector through the
// openings of its walls. Each sector's walls are projected once per frame,
// clipped against the current window and drawn; the floor and ceiling are
// filled up to the drawn walls; every opening becomes a narrower window
// through which the sector behind it is drawn in turn.
//
// The walk keeps its working state in frame-wide variables (the render
// state), saved and restored around every window, and in per-level rows of
// the View's clip arrays. Every pool has a fixed size and is checked before
// it is written; an item that does not fit is reported and dropped, and the
// frame goes on.
#pragma once

#include <cstdint>

#include "world/WorldTypes.h"

struct View;
struct WallSeg;

enum : int32_t {
    MAXWALLEDGES = 1384,
    MAXWALLWINDOWS = 1128,
    MAXWALLSEGS = 1384,
    MAX_ADJOINING_SECTORS = 60,
    MAX_ACTIVEWINDOWS = 140,
};

// Sector flag bits the renderer reads (first flags word).
enum : uint32_t {
    RSEC_EXTERIOR_CEILING = 0x1,
    RSEC_EXTERIOR_FLOOR = 0x2,
    RSEC_NO_UPPER = 0x4,
    RSEC_NO_LOWER = 0x8,
    RSEC_SKY_HORIZON = 0x10,
    RSEC_FLOOR_UNLIT = 0x04000000,
    RSEC_FLOOR_SLOPED = 0x40000000,
    RSEC_CEILING_SLOPED = 0x80000000u,
};
// Second flags word.
enum : uint32_t {
    RSEC2_CONVEX = 0x40000000,        // the simple clip will do
    RSEC2_NO_DEPTH_COPY = 0x80000000u,
};
// Wall bits: first flags word and the masked-middle flag.
enum : uint32_t {
    RWALL_MASKED = 0x1,
    RWALL_OVERLAY_BRIGHT = 0x2,
    RWALL_MIRRORED = 0x4,
    RWALL_EFFECT = 0x20,
    RWALL2_DRAWN = 0x40000000,
};

// The screen outline of a wall part or of an opening over a run of columns.
struct WallEdge {
    float topStart, topEnd, topStep;
    int32_t topMin, topMax;
    float bottomStart, bottomEnd, bottomStep;
    int32_t bottomMax, bottomMin;
    int32_t count;
    int32_t firstColumn, lastColumn;
    int32_t adjoinSelector;   // 0, or 8 through a wall's second adjoin
};

// An opening of the sector being drawn: its clipped segment and whether it
// leads through the wall's second adjoin (8) or the first (0).
struct RenderOpening {
    WallSeg* seg;
    int32_t second;
};

// The render state: saved and restored around every window.
struct RenderState {
    Sector* sector;
    Sector* parent;
    int16_t* wallDepthRow;
    int32_t clipLeft, clipRight;       // columns of the current window
    int32_t winTop, winBottom;         // outer rows of the current window
    int32_t innerTop, innerBottom;     // rows the window covers in every column
    int32_t ceilingLast, floorFirst;   // rows the ceiling and the floor must reach
    int32_t winLeft, winRight;         // columns of the window record that led here
    int16_t* topClip;
    int16_t* bottomClip;
    int16_t* parentTop;
    int16_t* parentBottom;
    int32_t light, lightSevenEighths, lightScaled;
};

struct RenderFrame {
    RenderState rs;
    int32_t depth;            // recursion level
    float portalDepth;
    int16_t farthestWallDepth;
    int32_t portalsEnabled;
    WallEdge edges[MAXWALLEDGES];
    int32_t edgeCount, edgePeak;
    WallEdge windows[MAXWALLWINDOWS];
    int32_t windowCount, windowPeak;
    int32_t activeCount, activePeak;
    int32_t openingPeak;       // since start, never reset
    int32_t visits, lastVisits;
    int32_t projectedCount, clippedCount;
    int32_t projectOverflowReported;
    // The openings of the sector being drawn (set by Render_Sector around its walls).
    RenderOpening* openings;
    int32_t* openingCount;
    int32_t pixelsWritten;     // not counted; kept for the benchmark's overdraw figure
};

extern RenderFrame g_frame;

// Draws one frame of the view from its camera sector; nothing without one.
void View_RenderFrame(View* view);
// Places the camera at (x, y, z) looking along yaw and pitch in the sector
// and draws one frame into pixels (the view's size, row pitch = width).
// Returns 0. Nothing is drawn with no pixels or no sector.
int View_RenderAt(View* view, uint8_t* pixels, float x, float y, float z, uint16_t yaw, uint16_t pitch,
                  Sector* sector);

// A screen row or column as an integer: truncated as every conversion, and
// held within +-2^24 so that the one-row steps of the edge, limit and count
// arithmetic never overflow. Rows and columns that far out only ever compare
// as outside the window; a wall seen from a point on its own line projects
// to infinite rows.
enum : int32_t { RENDER_SCREEN_LIMIT = 1 << 24 };
int32_t Render_ScreenInt(float position);

void WallEdge_Init(WallEdge* edge, float topStart, float topEnd, float topStep, float bottomStart, float bottomEnd,
                   float bottomStep, int32_t firstColumn, int32_t count, int32_t adjoinSelector);
void Render_AddWallEdge(float topStart, float topStep, float bottomStart, float bottomStep, int32_t firstColumn,
                        int32_t columnCount, int32_t partFlags);
void Render_AddWallWindow(WallSeg* seg, float topStart, float topStep, float bottomStart, float bottomStep,
                          int32_t firstColumn, int32_t columnCount);
int Render_AddActiveWindow(const WallEdge* window);
void Render_PopActiveWindow(void);
void render_FindColumnSpan(int32_t* first, int32_t* last, int32_t row);
void Render_TogglePortals(void);

// Nine words: peak active windows, 140, peak wall edges, 1384, peak
// windows, 1128, peak openings of one sector, 60, sectors visited in the
// previous frame.
void Render_GetStats(int32_t out[9]);

// Textures as the drawers see them. The resolver turns a record's texture
// word into a view of its texels (column by column, each bottom first);
// false for none. The default reads the word as the address of a
// RenderTexture.
struct RenderTexture {
    const uint8_t* pixels;
    int32_t width, height;
    int32_t heightShift;      // halvings of the height while even; the flats,
                              // the sky and the polygons take columns at
                              // j << heightShift and refuse any other height;
                              // walls take column j at j x height, any height
    int32_t size;             // bytes of pixels
    uint8_t flags;            // 8: some texel is 0
    uint8_t scaleShift;
};
// The largest texture side the wall drawers address (its 16.16 rows and
// columns stay within 32 bits).
enum : int32_t { RENDER_TEXTURE_LIMIT = 32767 };
typedef bool (*RenderTextureResolve)(WorldTexture texture, RenderTexture* out);
void Render_SetTextureResolver(RenderTextureResolve resolve);   // 0: the default
bool Render_ResolveTexture(WorldTexture texture, RenderTexture* out);
