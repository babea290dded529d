// The built-in system font: 128 characters drawn here as pixel art and packed
// at compile time into the table the Text module builds the font from.
//
// Table: u16 character count, u8 line height, u8 spare, one u32 offset per
// character (from the table's start) of its glyph bytes. A glyph is u8
// width, u8 height, u8 x offset, u8 y offset from the top of the line, then
// width x height bits, most significant first, rows following one another
// without spare bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/Text.h"

namespace {

constexpr int SYSFONT_COUNT = 128;
constexpr int SYSFONT_LINEHEIGHT = 6;

// One glyph: its rows, '#' for a set pixel, all rows the same width.
struct GlyphArt {
    int width;
    int height;
    std::string_view rows;   // width x height characters
};

// Printable characters 32 to 126: six rows of three columns, five rows above
// the base line and one below for descenders; a blank column on the right
// spaces them to 4 wide.
constexpr std::string_view SYSFONT_PRINTABLE[95] = {
    "... ... ... ... ... ...",   // blank
    ".#. .#. .#. ... .#. ...",   // !
    "#.# #.# ... ... ... ...",   // "
    "#.# ### #.# ### #.# ...",   // #
    ".## #.. .#. ..# ##. ...",   // $
    "#.# ..# .#. #.. #.# ...",   // %
    ".#. #.# .#. #.# .## ...",   // &
    ".#. .#. ... ... ... ...",   // '
    "..# .#. .#. .#. ..# ...",   // (
    "#.. .#. .#. .#. #.. ...",   // )
    "... #.# .#. #.# ... ...",   // *
    "... .#. ### .#. ... ...",   // +
    "... ... ... .#. .#. #..",   // ,
    "... ... ### ... ... ...",   // -
    "... ... ... ... .#. ...",   // .
    "..# ..# .#. #.. #.. ...",   // /
    "### #.# #.# #.# ### ...",   // 0
    ".#. ##. .#. .#. ### ...",   // 1
    "##. ..# .#. #.. ### ...",   // 2
    "##. ..# .#. ..# ##. ...",   // 3
    "#.# #.# ### ..# ..# ...",   // 4
    "### #.. ##. ..# ##. ...",   // 5
    ".## #.. ### #.# ### ...",   // 6
    "### ..# .#. .#. .#. ...",   // 7
    "### #.# ### #.# ### ...",   // 8
    "### #.# ### ..# ##. ...",   // 9
    "... .#. ... .#. ... ...",   // :
    "... .#. ... .#. .#. #..",   // ;
    "..# .#. #.. .#. ..# ...",   // <
    "... ### ... ### ... ...",   // =
    "#.. .#. ..# .#. #.. ...",   // >
    "##. ..# .#. ... .#. ...",   // ?
    ".#. #.# ### #.. .## ...",   // @
    ".#. #.# ### #.# #.# ...",   // A
    "##. #.# ##. #.# ##. ...",   // B
    ".## #.. #.. #.. .## ...",   // C
    "##. #.# #.# #.# ##. ...",   // D
    "### #.. ##. #.. ### ...",   // E
    "### #.. ##. #.. #.. ...",   // F
    ".## #.. #.# #.# .## ...",   // G
    "#.# #.# ### #.# #.# ...",   // H
    "### .#. .#. .#. ### ...",   // I
    "..# ..# ..# #.# .#. ...",   // J
    "#.# #.# ##. #.# #.# ...",   // K
    "#.. #.. #.. #.. ### ...",   // L
    "#.# ### #.# #.# #.# ...",   // M
    "##. #.# #.# #.# #.# ...",   // N
    ".#. #.# #.# #.# .#. ...",   // O
    "##. #.# ##. #.. #.. ...",   // P
    ".#. #.# #.# #.# .#. ..#",   // Q
    "##. #.# ##. #.# #.# ...",   // R
    ".## #.. .#. ..# ##. ...",   // S
    "### .#. .#. .#. .#. ...",   // T
    "#.# #.# #.# #.# ### ...",   // U
    "#.# #.# #.# #.# .#. ...",   // V
    "#.# #.# ### ### #.# ...",   // W
    "#.# #.# .#. #.# #.# ...",   // X
    "#.# #.# .#. .#. .#. ...",   // Y
    "### ..# .#. #.. ### ...",   // Z
    "##. #.. #.. #.. ##. ...",   // [
    "#.. #.. .#. ..# ..# ...",   // backslash
    ".## ..# ..# ..# .## ...",   // ]
    ".#. #.# ... ... ... ...",   // ^
    "... ... ... ... ### ...",   // _
    "#.. .#. ... ... ... ...",   // `
    "... .## #.# #.# .## ...",   // a
    "#.. ##. #.# #.# ##. ...",   // b
    "... .## #.. #.. .## ...",   // c
    "..# .## #.# #.# .## ...",   // d
    "... .#. ### #.. .## ...",   // e
    "..# .#. ### .#. .#. ...",   // f
    "... .## #.# .## ..# ##.",   // g
    "#.. ##. #.# #.# #.# ...",   // h
    ".#. ... .#. .#. .#. ...",   // i
    "..# ... ..# ..# ..# ##.",   // j
    "#.. #.# ##. ##. #.# ...",   // k
    ".#. .#. .#. .#. ..# ...",   // l
    "... ### ### #.# #.# ...",   // m
    "... ##. #.# #.# #.# ...",   // n
    "... .#. #.# #.# .#. ...",   // o
    "... ##. #.# #.# ##. #..",   // p
    "... .## #.# #.# .## ..#",   // q
    "... #.# ##. #.. #.. ...",   // r
    "... .## #.. ..# ##. ...",   // s
    ".#. ### .#. .#. ..# ...",   // t
    "... #.# #.# #.# .## ...",   // u
    "... #.# #.# #.# .#. ...",   // v
    "... #.# #.# ### ### ...",   // w
    "... #.# .#. .#. #.# ...",   // x
    "... #.# #.# .## ..# ##.",   // y
    "... ### .#. #.. ### ...",   // z
    "..# .#. ##. .#. ..# ...",   // {
    ".#. .#. .#. .#. .#. ...",   // |
    "#.. .#. .## .#. #.. ...",   // }
    "... .## ##. ... ... ...",   // ~
};
static_assert([] {
    for (std::string_view rows : SYSFONT_PRINTABLE)
        if (rows.size() != 23)
            return false;
    return true;
}());

constexpr GlyphArt SYSFONT_BLANK = {4, 6, "........................"};
constexpr GlyphArt SYSFONT_CODE0 = {4, 5, "####" "#..#" "#..#" "#..#" "####"};
constexpr GlyphArt SYSFONT_CODE1 = {5, 5, "..#.." ".#.#." "#...#" ".#.#." "..#.."};
constexpr GlyphArt SYSFONT_LEFT = {7, 5, "..#...." ".##...." "######." ".##...." "..#...."};
constexpr GlyphArt SYSFONT_RIGHT = {7, 5, "....#.." "....##." "######." "....##." "....#.."};
constexpr GlyphArt SYSFONT_DELETE = {4, 6, "#.#..#.#" "#.#..#.#" "#.#..#.#"};

// Pixel (x, y) of character code's glyph; its size comes from sysfont_Size.
constexpr bool sysfont_Pixel(int code, int x, int y)
{
    if (code >= 32 && code <= 126) {
        if (x >= 3)
            return false;
        return SYSFONT_PRINTABLE[code - 32][size_t(y * 4 + x)] == '#';
    }
    const GlyphArt* art = &SYSFONT_BLANK;
    if (code == 0)
        art = &SYSFONT_CODE0;
    else if (code == 1)
        art = &SYSFONT_CODE1;
    else if (code == 27)
        art = &SYSFONT_LEFT;
    else if (code == 28)
        art = &SYSFONT_RIGHT;
    else if (code == 127)
        art = &SYSFONT_DELETE;
    return art->rows[size_t(y * art->width + x)] == '#';
}

constexpr void sysfont_Size(int code, int* width, int* height)
{
    *width = 4;
    *height = 6;
    if (code == 0)
        *height = 5;
    else if (code == 1)
        *width = 5, *height = 5;
    else if (code == 27 || code == 28)
        *width = 7, *height = 5;
}

constexpr size_t sysfont_TableSize()
{
    size_t size = 4 + 4 * SYSFONT_COUNT;
    for (int code = 0; code < SYSFONT_COUNT; ++code) {
        int width = 0, height = 0;
        sysfont_Size(code, &width, &height);
        size += 4 + size_t(width * height + 7) / 8;
    }
    return size;
}

constexpr std::array<uint8_t, sysfont_TableSize()> sysfont_Build()
{
    std::array<uint8_t, sysfont_TableSize()> table{};
    table[0] = uint8_t(SYSFONT_COUNT & 0xFF);
    table[1] = uint8_t(SYSFONT_COUNT >> 8);
    table[2] = SYSFONT_LINEHEIGHT;
    size_t at = 4 + 4 * SYSFONT_COUNT;
    for (int code = 0; code < SYSFONT_COUNT; ++code) {
        for (int i = 0; i < 4; ++i)
            table[size_t(4 + 4 * code + i)] = uint8_t(at >> (8 * i));
        int width = 0, height = 0;
        sysfont_Size(code, &width, &height);
        table[at] = uint8_t(width);
        table[at + 1] = uint8_t(height);
        table[at + 2] = 0;
        table[at + 3] = 0;
        at += 4;
        int bit = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x, ++bit) {
                if (sysfont_Pixel(code, x, y))
                    table[at + size_t(bit / 8)] |= uint8_t(0x80 >> (bit % 8));
            }
        }
        at += size_t(bit + 7) / 8;
    }
    return table;
}

constexpr auto SYSFONT_TABLE = sysfont_Build();

}   // namespace

const uint8_t* Text_GetSystemFontTable(size_t* size)
{
    *size = SYSFONT_TABLE.size();
    return SYSFONT_TABLE.data();
}
