// Bitmaps and the Graph module's clipped 2D drawing on them.
//
// Every game image is 8-bit: a pixel is a palette index. A locked display
// buffer is a Bitmap whose width is its row pitch, so the same operations
// draw on the screen. Every operation here is clipped to its clip rectangle
// and to the bitmaps it touches: no argument makes it write (or read) outside
// a bitmap. Drawing entirely outside draws nothing, without a message.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;

// An image header. Row y starts at bits + y * width * bytesPerPixel.
struct Bitmap {
    union {
        uint8_t* bits;      // first pixel (top-left)
        MHANDLE handle;     // an image just read from a file: its pixel block,
                            // which the user locks to get the pixel address
    };
    int32_t width;          // pixels per row, which is also the row pitch
    int32_t height;         // rows
    int32_t bytesPerPixel;  // 1 for every bitmap of the game
};

// A rectangle in pixels. Where an operation takes a clip, 0 means the whole
// target bitmap; a given clip is intersected with the target bitmap.
struct ClipRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Life cycle ("Graph"): the functions below work without it.
int Graph_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Graph_SysTerminate(void);
int Graph_SysStartup(void);
void Graph_SysShutdown(void);

// Allocates width x height bytes (not cleared) through memAlloc; bytes per
// pixel 1. Returns 0, or non-zero with the header zeroed when the size is not
// positive, too large, or the memory cannot be had. Needs the module's
// services table (falls back to the default tracked heap before it is set).
int Graph_CreateBitmap(int32_t width, int32_t height, Bitmap* bitmap);
// Frees the pixels (when any) through memFree and zeroes the header.
void Graph_FreeBitmap(Bitmap* bitmap);

// length pixels rightward (HLine) or downward (VLine) from (x, y).
void Graph_DrawHLine(Bitmap* bitmap, const ClipRect* clip, int32_t x, int32_t y, int32_t length, uint8_t colour);
void Graph_DrawVLine(Bitmap* bitmap, const ClipRect* clip, int32_t x, int32_t y, int32_t length, uint8_t colour);
// Outline: top, left, right, bottom lines.
void Graph_DrawRect(Bitmap* bitmap, const ClipRect* clip, int32_t x, int32_t y, int32_t width, int32_t height,
                    uint8_t colour);
void Graph_FillRect(Bitmap* bitmap, const ClipRect* clip, int32_t x, int32_t y, int32_t width, int32_t height,
                    uint8_t colour);
// A line with both ends included, clipped before it is walked.
void Graph_DrawLine(Bitmap* bitmap, const ClipRect* clip, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    uint8_t colour);
// Fills the clip (or the whole bitmap) with the colour.
void Graph_Clear(Bitmap* bitmap, const ClipRect* clip, uint8_t colour);
// Copies the source with its top-left at (x, y) of the target. Both bitmaps
// must have the same bytes per pixel (otherwise nothing is copied).
void Graph_Blit(Bitmap* target, const ClipRect* clip, int32_t x, int32_t y, const Bitmap* source);
// As Graph_Blit, leaving target pixels unchanged where the source equals key.
void Graph_BlitTransparent(Bitmap* target, const ClipRect* clip, int32_t x, int32_t y, const Bitmap* source,
                           uint8_t key);

// Raw copy of rows between two pixel buffers whose sizes the caller knows:
// rows of width bytes from source (sourceX, sourceY) to target (targetX,
// targetY). Nothing is copied for a null buffer or a width or rows below 1;
// the rectangle itself must lie inside both buffers.
void Graph_CopyRect(uint8_t* targetBits, const uint8_t* sourceBits, int32_t targetX, int32_t targetY,
                    int32_t sourceX, int32_t sourceY, int32_t width, int32_t rows, int32_t targetPitch,
                    int32_t sourcePitch);
// Sets count bytes to value (nothing for a null address or count below 1).
void Graph_FillBytes(void* address, uint8_t value, int32_t count);
