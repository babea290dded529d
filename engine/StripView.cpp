// The depth-strip debug picture.

#include "engine/StripView.h"

#include <algorithm>

#include "core/Services.h"
#include "devices/Color.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "engine/View.h"

namespace {

// Paints the depth strips stored per column in a view over its pixels, then zeroes the strips'
// rows. Render_DrawDebugViews picks the mode from the debug flags; render_DrawStripView copies and
// sorts one column's strips at a time and draws them in that order, so later ones cover earlier
// ones. For mode 2, BuildGreys first fills a table that turns a depth into a palette index.
void BuildGreys(uint8_t greys[256])
{
    Palette palette{};
    if (Display_GetPaletteRange(&palette, 0, 256) != 0) {
        for (int32_t i = 0; i < 256; ++i)
            greys[i] = uint8_t(i);
        return;
    }
    for (int32_t i = 0; i < 256; ++i) {
        // Depth 0 asks for white and 255 for black; depth 55 asks for 200 in all three colour
        // bytes, so their order does not matter.
        const uint32_t g = uint32_t(255 - i);
        greys[i] = Color_FindNearest(&palette, 1, 255, g | g << 8 | g << 16);
    }
}

}   // namespace

void render_DrawStripView(View* view, int32_t mode)
{
    if (!view || !view->buffersValid || !view->pixels || (mode != 1 && mode != 2))
        return;
    uint8_t greys[256];
    if (mode == 2)
        BuildGreys(greys);
    Bitmap bitmap{};
    bitmap.bits = view->pixels;
    bitmap.width = view->width;
    bitmap.height = view->height;
    bitmap.bytesPerPixel = 1;
    const ClipRect clip{view->winLeft, view->winTop, view->winWidth, view->winHeight};
    const bool nearestFirst = (Services_debugFlags & 0x400) != 0;
    ZStrip sorted[VIEW_STRIPS_PER_COLUMN];
    for (int32_t x = view->winLeft; x <= view->winRight; ++x) {
        int32_t n = view->stripCounts[x];
        if (n > VIEW_STRIPS_PER_COLUMN)
            n = VIEW_STRIPS_PER_COLUMN;
        std::copy(view->strips + x * VIEW_STRIPS_PER_COLUMN, view->strips + x * VIEW_STRIPS_PER_COLUMN + n, sorted);
        // Stable, so strips of equal depth keep their recorded order and the one recorded later
        // ends on top.
        std::stable_sort(sorted, sorted + n, [nearestFirst](const ZStrip& a, const ZStrip& b) {
            return nearestFirst ? a.depth < b.depth : a.depth > b.depth;
        });
        Graph_DrawVLine(&bitmap, &clip, x, view->winTop, view->winHeight, 4);
        for (int32_t i = 0; i < n; ++i) {
            const ZStrip& s = sorted[i];
            uint8_t colour;
            if (mode == 1)
                colour = (i & 1) ? 15 : 1;
            else
                colour = greys[s.depth < 0 ? 0 : s.depth > 255 ? 255 : s.depth];
            // Both rows are inclusive: top 10 and bottom 12 give 3 pixels.
            if (s.bottom >= s.top)
                Graph_DrawVLine(&bitmap, &clip, x, s.top, s.bottom - s.top + 1, colour);
        }
    }
    // Covers the whole buffer width, not just the window. Depths and counts stay, so a second call
    // would find only row 0 in each strip.
    const int32_t total = view->width * VIEW_STRIPS_PER_COLUMN;
    for (int32_t i = 0; i < total; ++i) {
        view->strips[i].top = 0;
        view->strips[i].bottom = 0;
    }
}

void Render_DrawDebugViews(View* view)
{
    if (Services_debugFlags & 0x100)
        render_DrawStripView(view, 1);
    else if (Services_debugFlags & 0x200)
        render_DrawStripView(view, 2);
}
