// Wall segments: a sector's visible walls turned into screen-space segments
// once per frame, then clipped, window by window, to the columns each wall
// owns.
#pragma once

#include <cstdint>

#include "world/WorldTypes.h"

struct View;
struct RenderOpening;

struct WallSeg {
    Wall* wall;
    int32_t leftColumn, rightColumn;   // inclusive
    float leftDepth, rightDepth;       // view-space z of the (clipped) ends
    float leftU;                       // texels cut from the left end
    float leftX, rightX;               // view-space x of the ends
    int32_t firstColumn, lastColumn;   // still to draw, narrowed by the clips
    int32_t depthMajor;                // 1 when |dx| <= |dz|
    float lineSlope;                   // dx / dz when depth-major, else dz / dx
    float uPerUnit;                    // texels per unit of the major axis
    float leftWorldX, leftWorldZ;      // world ends (sloped neighbourhoods only)
    float rightWorldX, rightWorldZ;
};

enum : int32_t { WALLSEG_MAX_REMAINDERS = 40 };

// Projects the sector's walls into out (at most room records); returns the
// number written.
int32_t WallSeg_ProjectSector(const View* view, Sector* sector, WallSeg* out, int32_t room);
// 1 and fills seg when the wall can be seen, else 0.
int WallSeg_Project(const View* view, Wall* wall, WallSeg* seg, int sloped);
// Filters and trims inCount segments into out (at most room); returns the count.
int32_t WallSeg_Clip(const View* view, WallSeg* out, const WallSeg* in, int32_t inCount, int32_t room,
                     const RenderOpening* entry);
int32_t WallSeg_ClipSimple(const View* view, WallSeg* out, const WallSeg* in, int32_t inCount, int32_t room,
                           const RenderOpening* entry);
int wall_IsBeyondPortal(const Wall* wall, const RenderOpening* entry);

// The walls whose openings are being walked through (the walk pushes and
// pops them); their segments are never drawn from inside.
void WallSeg_PushWalking(const Wall* wall);
void WallSeg_PopWalking(void);
void WallSeg_ResetWalking(void);
bool WallSeg_IsWalking(const Wall* wall);

// The five wall drawers (view, clipped segment, drawObjects).
void WallSeg_DrawSolid(View* view, WallSeg* seg, int drawObjects);
void WallSeg_DrawUpper(View* view, WallSeg* seg, int drawObjects);
void WallSeg_DrawLower(View* view, WallSeg* seg, int drawObjects);
void WallSeg_DrawUpperLower(View* view, WallSeg* seg, int drawObjects);
void WallSeg_DrawOpening(View* view, WallSeg* seg, int drawObjects);
// The masked middle texture of seg's wall over the opening's window, after
// the sector behind was drawn; transparent texels keep what lies behind.
struct WallEdge;
void WallSeg_DrawMasked(View* view, WallSeg* seg, const WallEdge* window, int drawObjects);

// Floors, ceilings, sloped planes and sky of the sector being drawn.
struct WallEdge;
void Flat_DrawCeiling(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount, const uint8_t* pixels);
void Flat_DrawFloor(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount, const uint8_t* pixels);
void Flat_DrawSlopedCeiling(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount);
void Flat_DrawSlopedFloor(View* view, Sector* sector, const WallEdge* edges, int32_t edgeCount);
// A rippled copy of a width x height flat (row stride height) into target:
// row i moves sideways by sin and column j along by cos of its place plus a
// phase of game clock x speed (16 bits), each times amplitude. Mode 0 only;
// other modes and sizes above 1024 leave target unchanged.
void render_RippleTexture(const uint8_t* source, int32_t width, int32_t height, uint8_t* target, float amplitude,
                          float speed, int32_t mode);
// The sector's rippled flat for this frame, built in a 64 x 64 module block:
// the ceiling of a water sector (bit 0x80) under a vertical adjoin, else the
// floor of a sector with a vertical adjoin or bit 0x800. 0 when none (or the
// plane has no texture); *ceiling says which plane it is for.
const uint8_t* Flat_BuildRipple(const Sector* sector, int* ceiling);
void Sky_SetFrameOffsets(const View* view);
void Sky_DrawCeiling(View* view, Sector* sector);
void Sky_DrawCeilingToHorizon(View* view, Sector* sector);
void Sky_DrawFloor(View* view, Sector* sector);
void Sky_DrawFloorFromHorizon(View* view, Sector* sector);
