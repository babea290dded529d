// The debug picture of a frame's depth strips: per window column the strips
// that the wall drawers recorded, drawn as coloured runs over a colour-4
// column, nearest or farthest first.
#pragma once

#include <cstdint>

struct View;

// Draws the strips of every window column into the view's pixels: mode 1 in
// alternating colours 1 and 15, mode 2 in the grey of the palette nearest to
// 255 - depth (depths below 0 as 0, 255 and more as 255). The strips are
// sorted by depth, farthest first (nearest first while debug flag 0x400 is
// set), so the nearer ones are drawn over. Afterwards the top and bottom rows
// of every strip are 0. Nothing for other modes or a view without buffers.
void render_DrawStripView(View* view, int32_t mode);
// After a frame: the strip view in mode 1 while debug flag 0x100 is set,
// else in mode 2 while 0x200 is set.
void Render_DrawDebugViews(View* view);
