// The built-in dialog font: 95 glyphs of 5 x 7 pixels as pixel art, packed
// into rows of bits at compile time.
#include "platform/OsFont.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Characters 32 to 126: seven rows of five columns each, '#' for a set pixel;
// rows 1..7 of a ten-row cell (see font_Drop for the letters that reach lower).
constexpr std::string_view FONT_ART[95] = {
    "..... ..... ..... ..... ..... ..... .....",   // blank
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",   // !
    ".#.#. .#.#. .#.#. ..... ..... ..... .....",   // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",   // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#..",   // $
    "##... ##..# ...#. ..#.. .#... #..## ...##",   // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",   // &
    "..#.. ..#.. .#... ..... ..... ..... .....",   // '
    "...#. ..#.. .#... .#... .#... ..#.. ...#.",   // (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",   // )
    "..... ..#.. #.#.# .###. #.#.# ..#.. .....",   // *
    "..... ..#.. ..#.. ##### ..#.. ..#.. .....",   // +
    "..... ..... ..... ..... .##.. ..#.. .#...",   // ,
    "..... ..... ..... ##### ..... ..... .....",   // -
    "..... ..... ..... ..... ..... .##.. .##..",   // .
    "..... ....# ...#. ..#.. .#... #.... .....",   // /
    ".###. #...# #..## #.#.# ##..# #...# .###.",   // 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",   // 1
    ".###. #...# ....# ...#. ..#.. .#... #####",   // 2
    "##### ...#. ..#.. ...#. ....# #...# .###.",   // 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#.",   // 4
    "##### #.... ####. ....# ....# #...# .###.",   // 5
    "..##. .#... #.... ####. #...# #...# .###.",   // 6
    "##### ....# ...#. ..#.. .#... .#... .#...",   // 7
    ".###. #...# #...# .###. #...# #...# .###.",   // 8
    ".###. #...# #...# .#### ....# ...#. .##..",   // 9
    "..... .##.. .##.. ..... .##.. .##.. .....",   // :
    "..... .##.. .##.. ..... .##.. ..#.. .#...",   // ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#.",   // <
    "..... ..... ##### ..... ##### ..... .....",   // =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#...",   // >
    ".###. #...# ....# ...#. ..#.. ..... ..#..",   // ?
    ".###. #...# ....# .##.# #.#.# #.#.# .###.",   // @
    ".###. #...# #...# ##### #...# #...# #...#",   // A
    "####. #...# #...# ####. #...# #...# ####.",   // B
    ".###. #...# #.... #.... #.... #...# .###.",   // C
    "###.. #..#. #...# #...# #...# #..#. ###..",   // D
    "##### #.... #.... ####. #.... #.... #####",   // E
    "##### #.... #.... ####. #.... #.... #....",   // F
    ".###. #...# #.... #.### #...# #...# .####",   // G
    "#...# #...# #...# ##### #...# #...# #...#",   // H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",   // I
    "..### ...#. ...#. ...#. ...#. #..#. .##..",   // J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...#",   // K
    "#.... #.... #.... #.... #.... #.... #####",   // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...#",   // M
    "#...# #...# ##..# #.#.# #..## #...# #...#",   // N
    ".###. #...# #...# #...# #...# #...# .###.",   // O
    "####. #...# #...# ####. #.... #.... #....",   // P
    ".###. #...# #...# #...# #.#.# #..#. .##.#",   // Q
    "####. #...# #...# ####. #.#.. #..#. #...#",   // R
    ".#### #.... #.... .###. ....# ....# ####.",   // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",   // T
    "#...# #...# #...# #...# #...# #...# .###.",   // U
    "#...# #...# #...# #...# #...# .#.#. ..#..",   // V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",   // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...#",   // X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",   // Y
    "##### ....# ...#. ..#.. .#... #.... #####",   // Z
    ".###. .#... .#... .#... .#... .#... .###.",   // [
    "..... #.... .#... ..#.. ...#. ....# .....",   // backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###.",   // ]
    "..#.. .#.#. #...# ..... ..... ..... .....",   // ^
    "..... ..... ..... ..... ..... ..... #####",   // _
    ".#... ..#.. ...#. ..... ..... ..... .....",   // `
    "..... ..... .###. ....# .#### #...# .####",   // a
    "#.... #.... #.##. ##..# #...# #...# ####.",   // b
    "..... ..... .###. #.... #.... #...# .###.",   // c
    "....# ....# .##.# #..## #...# #...# .####",   // d
    "..... ..... .###. #...# ##### #.... .###.",   // e
    "..##. .#..# .#... ###.. .#... .#... .#...",   // f
    ".#### #...# #...# #...# .#### ....# .###.",   // g (descends)
    "#.... #.... #.##. ##..# #...# #...# #...#",   // h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",   // i
    "...#. ..... ..##. ...#. ...#. #..#. .##..",   // j (descends)
    "#.... #.... #..#. #.#.. ##... #.#.. #..#.",   // k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",   // l
    "..... ..... ##.#. #.#.# #.#.# #...# #...#",   // m
    "..... ..... #.##. ##..# #...# #...# #...#",   // n
    "..... ..... .###. #...# #...# #...# .###.",   // o
    "####. #...# #...# #...# ####. #.... #....",   // p (descends)
    ".#### #...# #...# #...# .#### ....# ....#",   // q (descends)
    "..... ..... #.##. ##..# #.... #.... #....",   // r
    "..... ..... .###. #.... .###. ....# ####.",   // s
    ".#... .#... ###.. .#... .#... .#..# ..##.",   // t
    "..... ..... #...# #...# #...# #..## .##.#",   // u
    "..... ..... #...# #...# #...# .#.#. ..#..",   // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#.",   // w
    "..... ..... #...# .#.#. ..#.. .#.#. #...#",   // x
    "#...# #...# #...# #...# .#### ....# .###.",   // y (descends)
    "..... ..... ##### ...#. ..#.. .#... #####",   // z
    "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#.",   // {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",   // |
    ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#...",   // }
    "..... ..... .#... #.#.# ...#. ..... .....",   // ~
};

// Letters that reach below the base line: their art starts at the top of
// the small letters (two rows down; j one row, for its dot).
constexpr int font_Drop(unsigned char c)
{
    switch (c) {
    case 'g': case 'p': case 'q': case 'y': return 2;
    case 'j': return 1;
    default: return 0;
    }
}

using GlyphRows = std::array<uint8_t, OS_FONT_GLYPH_HEIGHT>;

constexpr std::array<GlyphRows, 95> font_Pack()
{
    std::array<GlyphRows, 95> out{};
    for (size_t g = 0; g < 95; ++g) {
        for (int row = 0; row < OS_FONT_GLYPH_HEIGHT; ++row) {
            uint8_t bits = 0;
            for (int col = 0; col < OS_FONT_GLYPH_WIDTH; ++col)
                if (FONT_ART[g][static_cast<size_t>(row * 6 + col)] == '#')
                    bits |= static_cast<uint8_t>(0x10 >> col);
            out[g][static_cast<size_t>(row)] = bits;
        }
    }
    return out;
}

constexpr bool font_ArtIsWellFormed()
{
    for (std::string_view art : FONT_ART) {
        if (art.size() != 7 * 6 - 1)
            return false;
        for (size_t i = 0; i < art.size(); ++i)
            if ((i % 6 == 5) ? art[i] != ' ' : (art[i] != '#' && art[i] != '.'))
                return false;
    }
    return true;
}
static_assert(font_ArtIsWellFormed(), "seven rows of five pixels per glyph");

constexpr std::array<GlyphRows, 95> FONT_GLYPHS = font_Pack();

}  // namespace

const uint8_t* OsFont_Glyph(unsigned char c)
{
    if (c < 32 || c > 126)
        c = '?';
    return FONT_GLYPHS[c - 32].data();
}

int OsFont_TextWidth(const char* text, int cellHeight)
{
    if (!text)
        return 0;
    int count = 0;
    for (const char* p = text; *p; ++p)
        ++count;
    // Each character starts at round(i * cell width x scale), so the width of
    // n characters is that of n cells.
    return static_cast<int>(static_cast<int64_t>(count) * OS_FONT_CELL_WIDTH * cellHeight / OS_FONT_CELL_HEIGHT);
}

void OsFont_DrawText(uint32_t* pixels, int width, int height, const int clip[4], int x, int y, const char* text,
                     int cellHeight, uint32_t colour)
{
    if (!pixels || !text || cellHeight <= 0)
        return;
    int left = std::max(0, clip[0]), top = std::max(0, clip[1]);
    int right = std::min(width, clip[2]), bottom = std::min(height, clip[3]);
    if (left >= right || top >= bottom)
        return;
    // Font pixel (gx, gy) of character i covers the target columns from
    // edge(i * 6 + gx) to edge(i * 6 + gx + 1) and rows from edge(1 + gy) to
    // edge(2 + gy), where edge(u) = u x cellHeight / 10: nearest-neighbour
    // scaling that keeps every stroke at least one pixel wide.
    auto edge = [cellHeight](int64_t u) { return static_cast<int>(u * cellHeight / OS_FONT_CELL_HEIGHT); };
    int index = 0;
    for (const char* p = text; *p; ++p, ++index) {
        const uint8_t* rows = OsFont_Glyph(static_cast<unsigned char>(*p));
        int drop = font_Drop(static_cast<unsigned char>(*p));
        for (int gy = 0; gy < OS_FONT_GLYPH_HEIGHT; ++gy) {
            int y0 = y + edge(1 + drop + gy), y1 = y + edge(2 + drop + gy);
            if (y1 == y0)
                ++y1;
            for (int gx = 0; gx < OS_FONT_GLYPH_WIDTH; ++gx) {
                if (!(rows[gy] & (0x10 >> gx)))
                    continue;
                int u = index * OS_FONT_CELL_WIDTH + gx;
                int x0 = x + edge(u), x1 = x + edge(u + 1);
                if (x1 == x0)
                    ++x1;
                for (int py = std::max(y0, top); py < std::min(y1, bottom); ++py)
                    for (int px = std::max(x0, left); px < std::min(x1, right); ++px)
                        pixels[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)] = colour;
            }
        }
    }
}
