// The platform's built-in bitmap font for its own dialogs: 5 x 7 pixel
// glyphs of the printable ASCII characters, drawn into 0x00RRGGBB frames at
// any size (each font pixel becomes a block of the scaled size).
#pragma once

#include <cstdint>

constexpr int OS_FONT_GLYPH_WIDTH = 5;
constexpr int OS_FONT_GLYPH_HEIGHT = 7;
// A character cell at scale 1: one blank column after the glyph, two blank
// rows below it and one above.
constexpr int OS_FONT_CELL_WIDTH = 6;
constexpr int OS_FONT_CELL_HEIGHT = 10;

// The glyph rows of character c (bit 4 = the leftmost pixel); characters
// outside 32..126 give the glyph of '?'.
const uint8_t* OsFont_Glyph(unsigned char c);

// Width in pixels of text drawn with the cell height cellHeight (the scale is
// cellHeight / OS_FONT_CELL_HEIGHT).
int OsFont_TextWidth(const char* text, int cellHeight);

// Draws text with its cell's top-left corner at (x, y) in colour, clipped to
// the rectangle clip (left, top, right, bottom, right and bottom exclusive)
// and to the frame.
void OsFont_DrawText(uint32_t* pixels, int width, int height, const int clip[4], int x, int y, const char* text,
                     int cellHeight, uint32_t colour);
