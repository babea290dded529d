/*
 * Draws clipped lines, rectangles and image copies into caller-owned bitmaps, and allocates and
 * frees their pixels. Fills and lines first turn the bitmap and optional clip into a GraphArea and
 * stop if it is empty; rectangles then go through graph_Fill, while sloping lines are cut to the
 * area and walked pixel by pixel. Bitmap copies use graph_ClipCopy to trim source and target
 * together before moving bytes. The raw helpers at the end work on plain addresses and know no
 * buffer sizes, so their callers answer for the bounds. The only shared state is graph_life, which
 * the life-cycle functions and the pixel allocator use.
 */
#include "devices/Graph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Module.h"
#include "core/ModuleLife.h"

static ModuleLife graph_life = {"Graph", nullptr, false, false};

// The descriptor is optional and is filled only after ModuleLife_Initialize returns 0, so a failed
// call leaves it without this module's entries. A non-zero result is passed on unchanged.
int Graph_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&graph_life, services, desc, Graph_SysInitialize);
    if (result == 0 && desc) {
        desc->terminate = Graph_SysTerminate;
        desc->startup = Graph_SysStartup;
        desc->shutdown = Graph_SysShutdown;
    }
    return result;
}

void Graph_SysTerminate(void)
{
    ModuleLife_Terminate(&graph_life);
}

// The module has nothing of its own to prepare, so start-up consists of the ModuleLife bookkeeping
// alone. A refusal by ModuleLife_BeginStartup becomes 1.
int Graph_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&graph_life) != 0)
        return 1;
    ModuleLife_Started(&graph_life);
    return 0;
}

void Graph_SysShutdown(void)
{
    ModuleLife_Shutdown(&graph_life);
}

// ---------------------------------------------------------------------------
// Bitmaps

// Bitmaps larger than this are refused: every size and offset of a bitmap
// then fits comfortably in 32 bits.
static constexpr int64_t graph_maxBytes = int64_t(1) << 30;

// Bitmap memory comes from the tracked heap whether or not the module has
// started, so a bitmap made before start-up can be freed after it.
static void* graph_Alloc(size_t size)
{
    return ModuleLife_Services(&graph_life)->memAlloc(size);
}

static void graph_Free(void* block)
{
    ModuleLife_Services(&graph_life)->memFree(block);
}

// The header is zeroed before any test, so each failure path leaves bits null and Graph_FreeBitmap
// can still be called on it. For the same reason, a header that still owns pixels must be freed
// first, or their address is lost.
int Graph_CreateBitmap(int32_t width, int32_t height, Bitmap* bitmap)
{
    *bitmap = Bitmap{};
    // The product is formed in 64 bits because two int32_t values can exceed 32 bits. 32768 x
    // 32768 is exactly 2^30 and is accepted; one more column is refused.
    if (width <= 0 || height <= 0 || int64_t(width) * height > graph_maxBytes)
        return 1;
    auto* bits = static_cast<uint8_t*>(graph_Alloc(size_t(width) * size_t(height)));
    if (!bits)
        return 1;
    bitmap->bits = bits;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bytesPerPixel = 1;
    return 0;
}

// Zeroing the header afterwards makes a second call find null bits and free nothing. The bits must
// have come from graph_Alloc's allocator, since they go back through the matching memFree.
void Graph_FreeBitmap(Bitmap* bitmap)
{
    if (bitmap->bits)
        graph_Free(bitmap->bits);
    *bitmap = Bitmap{};
}

// ---------------------------------------------------------------------------
// Clipping

// The drawable area: the clip (or the whole bitmap) intersected with the
// bitmap, as half-open ranges [x0, x1) x [y0, y1) in 64-bit arithmetic so
// that no argument can overflow.
struct GraphArea {
    // x1 and y1 are one past the last pixel. On a 320 x 200 bitmap, a clip with x = -10 and width
    // 50 gives the columns [0, 40).
    int64_t x0, y0, x1, y1;
};

// Both the target and the source of a copy must pass this before graph_Pixel computes an address
// from their header.
static bool graph_Usable(const Bitmap* bitmap)
{
    return bitmap && bitmap->bits && bitmap->width > 0 && bitmap->height > 0 && bitmap->bytesPerPixel > 0 &&
           int64_t(bitmap->width) * bitmap->height * bitmap->bytesPerPixel <= graph_maxBytes;
}

// Starts from the whole bitmap and only ever shrinks it, so the result stays inside the bitmap
// whatever the clip holds. The area is meaningful only when true is returned.
static bool graph_Area(const Bitmap* bitmap, const ClipRect* clip, GraphArea* area)
{
    if (!graph_Usable(bitmap))
        return false;
    *area = {0, 0, bitmap->width, bitmap->height};
    if (clip) {
        area->x0 = std::max<int64_t>(area->x0, clip->x);
        area->y0 = std::max<int64_t>(area->y0, clip->y);
        // Widening clip->x before the addition keeps a large x plus a large width from overflowing
        // int32_t.
        area->x1 = std::min<int64_t>(area->x1, int64_t(clip->x) + clip->width);
        area->y1 = std::min<int64_t>(area->y1, int64_t(clip->y) + clip->height);
    }
    // A clip that misses the bitmap, or has a zero or negative width or height, ends with crossed
    // or equal bounds and counts as empty.
    return area->x0 < area->x1 && area->y0 < area->y1;
}

// Does no bounds check: callers pass coordinates already clipped to the bitmap. The width doubles
// as the row pitch, so rows have no padding to skip.
static uint8_t* graph_Pixel(const Bitmap* bitmap, int64_t x, int64_t y)
{
    return bitmap->bits + (y * bitmap->width + x) * bitmap->bytesPerPixel;
}

// Fills [x0, x1) x [y0, y1) once clipped to the area.
static void graph_Fill(Bitmap* bitmap, const GraphArea& area, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                       uint8_t colour)
{
    // Ranges are clipped before the empty test, so a negative length from a caller, which gives x1
    // below x0 or y1 below y0, also draws nothing.
    x0 = std::max(x0, area.x0);
    y0 = std::max(y0, area.y0);
    x1 = std::min(x1, area.x1);
    y1 = std::min(y1, area.y1);
    if (x0 >= x1 || y0 >= y1)
        return;
    size_t rowBytes = size_t(x1 - x0) * size_t(bitmap->bytesPerPixel);
    size_t pitch = size_t(bitmap->width) * size_t(bitmap->bytesPerPixel);
    uint8_t* row = graph_Pixel(bitmap, x0, y0);
    // When the span covers full rows, the rows are adjacent in memory and one memset can fill them
    // all. A narrower span must go row by row to leave the pixels beside it alone.
    if (rowBytes == pitch) {
        std::memset(row, colour, rowBytes * size_t(y1 - y0));
        return;
    }
    // With more than one byte per pixel, each byte of the pixel receives the colour value.
    for (int64_t y = y0; y < y1; ++y, row += pitch)
        std::memset(row, colour, rowBytes);
}

// ---------------------------------------------------------------------------
// Lines and rectangles

void Graph_DrawHLine(Bitmap* bitmap, const ClipRect* clip, int32_t x, int32_t y, int32_t length, uint8_t colour)
{
    GraphArea area;
    if (graph_Area(bitmap, clip, &area))
        graph_Fill(bitmap, area, x, y, int64_t(x) + length, int64_t(y) + 1, colour);
}

void Graph_DrawVLine(Bitmap* bitmap, const ClipRect* clip, int32_t x, int32_t y, int32_t length, uint8_t colour)
{
    GraphArea area;
    if (graph_Area(bitmap, clip, &area))
        graph_Fill(bitmap, area, x, y, int64_t(x) + 1, int64_t(y) + length, colour);
}

// Each edge is a fill one pixel thick, clipped on its own, so an outline partly outside the area
// still shows the edges that cross it. Corners are written twice with the same colour, which
// changes nothing.
void Graph_DrawRect(Bitmap* bitmap, const ClipRect* clip, int32_t x, int32_t y, int32_t width, int32_t height,
                    uint8_t colour)
{
    GraphArea area;
    if (!graph_Area(bitmap, clip, &area))
        return;
    // The last column and row lie inside the rectangle: x = 10 and width = 5 put the right edge at
    // 14.
    int64_t right = int64_t(x) + width - 1;
    int64_t bottom = int64_t(y) + height - 1;
    graph_Fill(bitmap, area, x, y, int64_t(x) + width, int64_t(y) + 1, colour);
    graph_Fill(bitmap, area, x, y, int64_t(x) + 1, int64_t(y) + height, colour);
    graph_Fill(bitmap, area, right, y, right + 1, int64_t(y) + height, colour);
    graph_Fill(bitmap, area, x, bottom, int64_t(x) + width, bottom + 1, colour);
}

void Graph_FillRect(Bitmap* bitmap, const ClipRect* clip, int32_t x, int32_t y, int32_t width, int32_t height,
                    uint8_t colour)
{
    GraphArea area;
    if (graph_Area(bitmap, clip, &area))
        graph_Fill(bitmap, area, x, y, int64_t(x) + width, int64_t(y) + height, colour);
}

void Graph_Clear(Bitmap* bitmap, const ClipRect* clip, uint8_t colour)
{
    GraphArea area;
    if (graph_Area(bitmap, clip, &area))
        graph_Fill(bitmap, area, area.x0, area.y0, area.x1, area.y1, colour);
}

// Moves the end (a, b) of a line along it to a = edge, given the other end
// (oa, ob): b = ob + (b - ob) * (edge - oa) / (a - oa), truncating toward
// zero. The product of two 33-bit differences needs 128 bits.
static int64_t graph_Cut(int64_t a, int64_t b, int64_t oa, int64_t ob, int64_t edge)
{
    // Cutting the end (-10, 0) of a line whose other end is (10, 10) at edge 0 gives a product of
    // (0 - 10) * (0 - 10) = 100, divided by -20 is -5, so b becomes 5. The caller must make sure a
    // differs from oa, or this divides by zero.
    __int128 product = __int128(b - ob) * __int128(edge - oa);
    return ob + int64_t(product / __int128(a - oa));
}

// Clips one axis of a line to [lo, hi]; the other axis follows. Returns
// false when nothing of the line is left.
static bool graph_ClipAxis(int64_t* a0, int64_t* b0, int64_t* a1, int64_t* b1, int64_t lo, int64_t hi)
{
    // A line that doesn't move along this axis is wholly in or out, and leaving here keeps the
    // zero difference away from graph_Cut. Here lo and hi are both inclusive.
    if (*a0 == *a1)
        return *a0 >= lo && *a0 <= hi;
    // Once one end is outside and the other is not beyond the same edge, the two ends differ on
    // this axis, so the division in graph_Cut has a non-zero divisor. b must be computed before a
    // is overwritten, because the cut needs the old a.
    if (*a0 < lo) {
        if (*a1 < lo)
            return false;
        *b0 = graph_Cut(*a0, *b0, *a1, *b1, lo);
        *a0 = lo;
    } else if (*a0 > hi) {
        if (*a1 > hi)
            return false;
        *b0 = graph_Cut(*a0, *b0, *a1, *b1, hi);
        *a0 = hi;
    }
    // The second end is cut against the first end as already moved, which still lies on the line
    // apart from rounding.
    if (*a1 < lo) {
        *b1 = graph_Cut(*a1, *b1, *a0, *b0, lo);
        *a1 = lo;
    } else if (*a1 > hi) {
        *b1 = graph_Cut(*a1, *b1, *a0, *b0, hi);
        *a1 = hi;
    }
    return true;
}

void Graph_DrawLine(Bitmap* bitmap, const ClipRect* clip, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    uint8_t colour)
{
    GraphArea area;
    if (!graph_Area(bitmap, clip, &area))
        return;
    // The ends are widened first so that differences between extreme int32_t coordinates don't
    // overflow.
    int64_t ax = x0, ay = y0, bx = x1, by = y1;
    // The area is half-open while graph_ClipAxis takes inclusive limits, hence the - 1. The second
    // call swaps the roles of x and y and works on the ends left by the first.
    if (!graph_ClipAxis(&ax, &ay, &bx, &by, area.x0, area.x1 - 1))
        return;
    if (!graph_ClipAxis(&ay, &ax, &by, &bx, area.y0, area.y1 - 1))
        return;

    int64_t dx = bx - ax, dy = by - ay;
    int64_t stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -1 : 1;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // Walk the major axis (y when the deltas are equal), stepping the minor
    // axis whenever the error term goes negative. Each pixel is tested
    // against the area, so a rounding at the clip can never write outside.
    bool yMajor = ady >= adx;
    int64_t major = yMajor ? ady : adx, minor = yMajor ? adx : ady;
    // Starting at half the major length centres the minor steps. From (0, 0) to (4, 2), error
    // starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1) and (4,2).
    int64_t error = major / 2;
    int64_t x = ax, y = ay;
    for (int64_t i = 0;; ++i) {
        if (x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1)
            std::memset(graph_Pixel(bitmap, x, y), colour, size_t(bitmap->bytesPerPixel));
        // The test comes after the pixel is drawn, so both ends are included and a line of zero
        // length still gives one pixel.
        if (i == major)
            break;
        error -= minor;
        if (yMajor) {
            y += stepY;
            if (error < 0) {
                error += major;
                x += stepX;
            }
        } else {
            x += stepX;
            if (error < 0) {
                error += major;
                y += stepY;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Copies

// The part of the source that lands inside the target's area: the source's
// top-left (sx, sy), the target's (x, y) and the size. False when empty.
struct GraphCopy {
    int64_t sx, sy, x, y, width, height;
};

// Trims the copy so that one size fits both bitmaps. Differing bytes per pixel are refused because
// the callers use the target's value for both sides.
static bool graph_ClipCopy(const Bitmap* target, const ClipRect* clip, int32_t x, int32_t y, const Bitmap* source,
                           GraphCopy* copy)
{
    GraphArea area;
    if (!graph_Area(target, clip, &area) || !graph_Usable(source) ||
        source->bytesPerPixel != target->bytesPerPixel)
        return false;
    *copy = {0, 0, x, y, source->width, source->height};
    // Pixels cut off at the left must be skipped in the source too. With x = -3, a source 10 wide
    // and an area starting at 0, sx becomes 3, x becomes 0 and width 7.
    if (area.x0 - copy->x > 0) {
        int64_t d = area.x0 - copy->x;
        copy->sx += d;
        copy->x += d;
        copy->width -= d;
    }
    if (area.y0 - copy->y > 0) {
        int64_t d = area.y0 - copy->y;
        copy->sy += d;
        copy->y += d;
        copy->height -= d;
    }
    // Runs after the left trim, since it depends on the moved x and reduced width. In that
    // example, a target 5 wide cuts the width from 7 to 5.
    if (copy->x + copy->width > area.x1)
        copy->width = area.x1 - copy->x;
    if (copy->y + copy->height > area.y1)
        copy->height = area.y1 - copy->y;
    // A source lying beyond an edge leaves a zero or negative size, which is caught here before
    // callers cast it to size_t.
    return copy->width >= 1 && copy->height >= 1;
}

void Graph_Blit(Bitmap* target, const ClipRect* clip, int32_t x, int32_t y, const Bitmap* source)
{
    GraphCopy copy;
    if (!graph_ClipCopy(target, clip, x, y, source, &copy))
        return;
    size_t bpp = size_t(target->bytesPerPixel);
    size_t rowBytes = size_t(copy.width) * bpp;
    size_t targetPitch = size_t(target->width) * bpp;
    size_t sourcePitch = size_t(source->width) * bpp;
    uint8_t* to = graph_Pixel(target, copy.x, copy.y);
    const uint8_t* from = graph_Pixel(source, copy.sx, copy.sy);
    // One move does for the whole block only if both bitmaps have the same pitch and the copied
    // rows fill it.
    if (targetPitch == sourcePitch && rowBytes == targetPitch) {
        if (to != from)
            std::memmove(to, from, rowBytes * size_t(copy.height));
        return;
    }
    for (int64_t row = 0; row < copy.height; ++row, to += targetPitch, from += sourcePitch) {
        if (to != from)
            std::memmove(to, from, rowBytes);
    }
}

void Graph_BlitTransparent(Bitmap* target, const ClipRect* clip, int32_t x, int32_t y, const Bitmap* source,
                           uint8_t key)
{
    GraphCopy copy;
    if (!graph_ClipCopy(target, clip, x, y, source, &copy))
        return;
    size_t bpp = size_t(target->bytesPerPixel);
    size_t rowBytes = size_t(copy.width) * bpp;
    size_t targetPitch = size_t(target->width) * bpp;
    size_t sourcePitch = size_t(source->width) * bpp;
    uint8_t* to = graph_Pixel(target, copy.x, copy.y);
    const uint8_t* from = graph_Pixel(source, copy.sx, copy.sy);
    for (int64_t row = 0; row < copy.height; ++row, to += targetPitch, from += sourcePitch) {
        // The key is compared byte by byte, which equals a pixel test for one byte per pixel.
        for (size_t i = 0; i < rowBytes; ++i) {
            if (from[i] != key)
                to[i] = from[i];
        }
    }
}

void Graph_CopyRect(uint8_t* targetBits, const uint8_t* sourceBits, int32_t targetX, int32_t targetY,
                    int32_t sourceX, int32_t sourceY, int32_t width, int32_t rows, int32_t targetPitch,
                    int32_t sourcePitch)
{
    if (!targetBits || !sourceBits || width < 1 || rows < 1)
        return;
    // Horizontal positions and pitches count bytes. The row number is widened before the
    // multiplication so that the offset is computed in ptrdiff_t.
    uint8_t* to = targetBits + ptrdiff_t(targetY) * targetPitch + targetX;
    const uint8_t* from = sourceBits + ptrdiff_t(sourceY) * sourcePitch + sourceX;
    // Rows as wide as both pitches follow each other without gaps, so a single move covers them.
    if (targetPitch == width && sourcePitch == width) {
        if (to != from)
            std::memmove(to, from, size_t(width) * size_t(rows));
        return;
    }
    for (int32_t row = 0; row < rows; ++row, to += targetPitch, from += sourcePitch) {
        if (to != from)
            std::memmove(to, from, size_t(width));
    }
}

// The keyed form of Graph_CopyRect, kept for the texture tools.
[[maybe_unused]] static void graph_CopyRectTransparent(uint8_t* targetBits, const uint8_t* sourceBits,
                                                       int32_t targetX, int32_t targetY, int32_t sourceX,
                                                       int32_t sourceY, int32_t width, int32_t rows,
                                                       int32_t targetPitch, int32_t sourcePitch, uint8_t key)
{
    if (!targetBits || !sourceBits || width < 1 || rows < 1)
        return;
    uint8_t* to = targetBits + ptrdiff_t(targetY) * targetPitch + targetX;
    const uint8_t* from = sourceBits + ptrdiff_t(sourceY) * sourcePitch + sourceX;
    for (int32_t row = 0; row < rows; ++row, to += targetPitch, from += sourcePitch) {
        // Only this row is skipped: with unequal pitches, the two pointers can coincide on one row
        // and differ on the next.
        if (to == from)
            continue;
        for (int32_t i = 0; i < width; ++i) {
            if (from[i] != key)
                to[i] = from[i];
        }
    }
}

void Graph_FillBytes(void* address, uint8_t value, int32_t count)
{
    // The count is tested before the cast, since a negative value would turn into a huge size_t.
    if (address && count > 0)
        std::memset(address, value, size_t(count));
}
