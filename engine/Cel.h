// Cels: flat 2D pictures blitted into a Bitmap, scaled to a destination
// rectangle and clipped. The status bar, crosshair, inventory slots, the
// on-screen weapon, menu pictures and the mouse pointer are drawn this way.
//
// A cel is one layer of a sprite-costume frame (content/Wax.h) whose cell
// holds row-coded data: `height` u32 row offsets, top row first, then per
// row one run-length line of `width` pixels (CELL_RLE clear). Cel_Load takes
// the costume through the resource system; Cel_GetFrame copies a frame;
// Cel_Draw draws one of its layers. Pictures that are not run-length coded
// (a plain row-major image, e.g. a 'PBMP' picture) go through Cel_DrawRaw
// with the same placement, scaling, clipping and pixel rules.
//
// Every argument is checked: a null or empty cel, a layer the frame does not
// hold, a row offset outside the cell's data or a rectangle wholly outside
// the target draws nothing. A row whose coded data ends early draws its
// missing pixels as colour 0. No call writes outside the target bitmap or
// the clip rectangle, and none reads outside the cel's data.
//
// Pixel rules (p the cel pixel, d the target pixel before the write):
//
//   blitter           colour 0   colours 1-15        colours 16-255
//   Opaque            written    written             written
//   Transparent       skipped    written             written
//   Remap             skipped    remap[p]            remap[p]
//   Translucent       skipped    blend[p*256 + d]    written
//   Tinted            skipped    blend[p*256 + d]    blend[3*256 + d] (mode 1), blend[7*256 + d] (other)
//   TranslucentRemap  skipped    blend[p*256 + d]    remap[p]
//
// remap is 256 bytes (new colour by old); blend is the view's effect table,
// 16 maps of 256 bytes.
#pragma once

#include <cstdint>

#include "content/Wax.h"
#include "devices/Graph.h"

enum : int32_t {
    CEL_MAX_WIDTH = 1024,   // the row line buffer
};

// ---- Loading ------------------------------------------------------------------------
// The costume of that resource name ('WAXF', counted as one use), or 0 after a
// message when it cannot be loaded. Release with Cel_Free.
intptr_t Cel_Load(const char* name);
void Cel_Free(intptr_t costume);
// Copies frame `index` of the costume: 0, or 1 when there is no such frame.
int Cel_GetFrame(intptr_t costume, uint32_t index, CostumeFrame* out);

// ---- Drawing ------------------------------------------------------------------------
// Draws layer `layer` (0 or 1, below the frame's layer count) of the frame.
// rect places and sizes it (width or height 0: the cell's own); the layer's
// raw offsets move it, scaled with the rectangle (mirrored layers from the
// other side). clip limits the drawing further (0: the whole target). The
// blitter: tint mode 1 or 2 -> Tinted; blend given and CELL_EFFECT ->
// TranslucentRemap (with remap) or Translucent; CELL_TRANSPARENT -> Remap
// (with remap) or Transparent; otherwise Opaque.
void Cel_Draw(const CostumeFrame* frame, uint32_t layer, Bitmap* target, const ClipRect* clip, const ClipRect* rect,
              const uint8_t* remap, const uint8_t* blend, uint32_t tintMode);

// A plain picture (width x height bytes, rows top first, no coding) scaled
// to rect (0 sizes: its own) and clipped; transparent skips colour 0.
void Cel_DrawRaw(const uint8_t* pixels, int32_t width, int32_t height, Bitmap* target, const ClipRect* clip,
                 const ClipRect* rect, int transparent);

// ---- The six row blitters ------------------------------------------------------------
// Common arguments: the target; visible, the part of full to draw (already
// inside the target: Cel_Draw computes it); full, the whole rectangle the cel
// is scaled to; the cel's data block and its size in bytes; its width and
// height; mirrored (1: column order reversed). Each source row is decoded
// once per run of target rows that sample it.
struct CelSource {
    const uint8_t* data;
    uint32_t dataSize;
    int32_t width, height;
    uint32_t mirrored;
};
void RLE_DrawScaledOpaque(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel);
void RLE_DrawScaledTransparent(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel);
void RLE_DrawScaledRemap(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel,
                         const uint8_t* remap);
void RLE_DrawScaledTranslucent(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel,
                               const uint8_t* blend);
void RLE_DrawScaledTinted(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel,
                          const uint8_t* blend, uint32_t mode);
void RLE_DrawScaledTranslucentRemap(Bitmap* target, const ClipRect* visible, const ClipRect* full,
                                    const CelSource* cel, const uint8_t* remap, const uint8_t* blend);
