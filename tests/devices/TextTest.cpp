/*
 * Checks font parsing, text measuring and drawing by painting on small canvases and comparing them
 * as rows of characters. Nfnt and Spit build font files in memory, which the tests parse into font
 * handles, put into a TextContext and draw or measure with. The module runs on one services table
 * for the whole process, so a test that changes table entries puts them back, and the fixture
 * compares live handle counts before and after instead of expecting zero. File loading goes
 * through an in-memory map of named files.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DeviceTestServices.h"
#include "core/ByteOrder.h"
#include "core/Res.h"
#include "devices/Text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The module keeps the table's address, so it outlives every test; the
// system font is built once per process.
ModuleServices& TextServices()
{
    static ModuleServices services;
    static bool started;
    // The first caller starts the module and later callers only get the table. The flag is never
    // cleared, so a test that shuts the module down has to start it again itself.
    if (!started) {
        devtest::Reset(&services);
        Text_SysInitialize(&services, nullptr);
        Text_SysStartup();
        started = true;
    }
    return services;
}

// An 8-bit bitmap over a vector, cleared to 0.
struct Canvas {
    std::vector<uint8_t> pixels;
    Bitmap bitmap{};
    ClipRect clip{};
    // bitmap.bits points into the vector, so the vector must not be resized, and a copied Canvas
    // would still draw into the first one's pixels. The clip is x, y, width and height, and covers
    // the whole bitmap at first.
    Canvas(int width, int height) : pixels(size_t(width * height), 0)
    {
        bitmap.bits = pixels.data();
        bitmap.width = width;
        bitmap.height = height;
        bitmap.bytesPerPixel = 1;
        clip = {0, 0, width, height};
    }
    // Rows of the picture: '.' for 0, '#' for 255, otherwise the value as a
    // hexadecimal digit.
    std::vector<std::string> Picture() const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < bitmap.height; ++y) {
            std::string row;
            for (int x = 0; x < bitmap.width; ++x) {
                uint8_t v = pixels[size_t(y * bitmap.width + x)];
                row += v == 0 ? '.' : v == 255 ? '#' : "0123456789ABCDEF"[v & 15];
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// One glyph of an 'NFNT' file made in the test.
struct NfntGlyph {
    int8_t advance, xOffset, yOffset;
    uint32_t width, height;
    Bytes pixels;
};

// Lays out the file as a 32-byte header, one 16-bit glyph index per code from first to last, one
// 16-byte record per glyph, and then all pixels. Nothing is checked against anything else, so a
// test can pass or patch in values that do not fit together.
Bytes Nfnt(int32_t first, int32_t last, int32_t lineHeight, int32_t ascent, const std::vector<uint16_t>& map,
           const std::vector<NfntGlyph>& glyphs)
{
    Bytes pixelData;
    Bytes records;
    for (const NfntGlyph& g : glyphs) {
        Bytes r(16, 0);
        // A record's pixel offset counts from the start of the pixel data, so it is taken before
        // this glyph's own pixels are added.
        ByteOrder_PutU32(&r[0], uint32_t(pixelData.size()));
        r[4] = uint8_t(g.advance);
        r[5] = uint8_t(g.xOffset);
        r[6] = uint8_t(g.yOffset);
        ByteOrder_PutU32(&r[8], g.width);
        ByteOrder_PutU32(&r[12], g.height);
        records.insert(records.end(), r.begin(), r.end());
        pixelData.insert(pixelData.end(), g.pixels.begin(), g.pixels.end());
    }
    Bytes file(32, 0);
    ByteOrder_PutU32(&file[4], uint32_t(pixelData.size()));
    ByteOrder_PutU32(&file[8], uint32_t(lineHeight));
    ByteOrder_PutU32(&file[12], uint32_t(ascent));
    ByteOrder_PutU32(&file[20], 1);
    ByteOrder_PutU32(&file[24], uint32_t(first));
    ByteOrder_PutU32(&file[28], uint32_t(last));
    for (uint16_t index : map) {
        file.push_back(uint8_t(index));
        file.push_back(uint8_t(index >> 8));
    }
    file.insert(file.end(), records.begin(), records.end());
    file.insert(file.end(), pixelData.begin(), pixelData.end());
    return file;
}

// A two-glyph font for codes 'A'..'B': 'A' is a 2 x 2 block of values 255
// and 5 over 0 and 255; 'B' is one pixel wide with a gap of 2.
Bytes SmallNfnt()
{
    // The file comes to 75 bytes: 32 of header, 4 of map, 32 of records and 7 of pixels. 'A'
    // reaches 2 rows above the pen and 'B' 3, and the malformed-font test patches this layout by
    // position.
    return Nfnt('A', 'B', 4, 3, {0, 1},
                {{3, 0, -2, 2, 2, {255, 5, 0, 255}}, {3, 1, -3, 1, 3, {255, 0, 255}}});
}

// A 'SPIT' file: prefix, value table, bits, metric, count, offsets, glyphs.
struct SpitGlyph {
    uint8_t width, height, xOffset, yTop;
    std::vector<uint8_t> codes;   // width x height packed codes
};
// Builds the file from slots, which gives each code its index in glyphs, or -1 for none. The
// declared count is written as given, apart from the number of slots, so that the two can be made
// to disagree.
Bytes Spit(uint8_t bits, uint8_t metric, uint16_t declared, const std::vector<int>& slots,
           const std::vector<SpitGlyph>& glyphs, const std::array<uint8_t, 15>& values = {})
{
    size_t offsets = slots.size();
    Bytes file(25 + 4 * offsets, 0);
    std::memcpy(&file[6], values.data(), 15);
    file[21] = bits;
    file[22] = metric;
    ByteOrder_PutU16(&file[23], declared);
    std::vector<uint32_t> at;
    for (const SpitGlyph& g : glyphs) {
        // Glyph offsets count from byte 21, the bits field, and not from the start of the file.
        // Offset 0 is therefore free to mean that a code has no glyph.
        at.push_back(uint32_t(file.size() - 21));
        file.insert(file.end(), {g.width, g.height, g.xOffset, g.yTop});
        // Codes are packed highest bit first and run on across rows and bytes; only the end of a
        // glyph is filled up to a whole byte. The 2-bit codes 1, 2, 3, 0, 3, 1 take 12 bits and
        // become 0x6C 0xD0.
        Bytes packed((g.codes.size() * bits + 7) / 8, 0);
        for (size_t k = 0; k < g.codes.size(); ++k)
            for (int b = 0; b < bits; ++b)
                if (g.codes[k] & (1 << (bits - 1 - b))) {
                    size_t bit = k * bits + size_t(b);
                    packed[bit / 8] |= uint8_t(0x80 >> (bit % 8));
                }
        file.insert(file.end(), packed.begin(), packed.end());
    }
    for (size_t i = 0; i < offsets; ++i)
        ByteOrder_PutU32(&file[25 + 4 * i], slots[i] < 0 ? 0 : at[size_t(slots[i])]);
    return file;
}

// The reference member is set before SetUp runs, so the module has started and its system font is
// already part of handlesBefore. A test passes only if it frees as many handles as it makes.
class TextTest : public ::testing::Test {
protected:
    ModuleServices& services = TextServices();
    int handlesBefore = 0;
    void SetUp() override
    {
        devtest::log.clear();
        devtest::failHandleAlloc = false;
        handlesBefore = devtest::liveHandles;
    }
    void TearDown() override { EXPECT_EQ(devtest::liveHandles, handlesBefore); }
};

TEST_F(TextTest, SystemFontHasTheDeclaredSizes)
{
    MHANDLE handle = Text_GetSystemFont();
    ASSERT_NE(handle, nullptr);
    Font* font = Text_LockFont(handle);
    EXPECT_EQ(font->handle, handle);
    EXPECT_EQ(font->lineHeight, 6);
    EXPECT_EQ(font->ascent, 5);
    EXPECT_EQ(font->word3, 0);
    EXPECT_EQ(font->word4, 1);
    EXPECT_EQ(font->first, 0);
    EXPECT_EQ(font->last, 127);
    EXPECT_EQ(font->minY, -5);
    // The glyphs start 5 rows above the pen, and the 6-row ones end at -5 + 6 = 1, which gives
    // minY and maxY.
    EXPECT_EQ(font->maxY, 1);
    struct Size { int code, width, height; };
    for (Size s : {Size{0, 4, 5}, Size{1, 5, 5}, Size{27, 7, 5}, Size{28, 7, 5}, Size{'A', 4, 6}, Size{127, 4, 6}}) {
        const FontGlyph* g = Text_GetGlyph(font, s.code);
        ASSERT_NE(g, nullptr) << s.code;
        EXPECT_EQ(g->width, s.width) << s.code;
        EXPECT_EQ(g->height, s.height) << s.code;
        EXPECT_EQ(g->advance, s.width) << s.code;
        EXPECT_EQ(g->xOffset, 0) << s.code;
        EXPECT_EQ(g->yOffset, -5) << s.code;
    }
    // The font ends at code 127, so 128 is outside it and has no glyph at all.
    EXPECT_EQ(Text_GetGlyph(font, 128), nullptr);
    Text_UnlockFont(handle);
    Text_FreeFont(handle);   // the system font is never freed
    EXPECT_EQ(Text_GetSystemFont(), handle);
}

TEST_F(TextTest, DrawsKnownPixelsInTheForegroundColour)
{
    Canvas canvas(10, 7);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    // The starting pen is one ascent down, so the first line's glyphs begin in row 0.
    EXPECT_EQ(context.y, 5);
    context.x = 1;
    context.foreground = 7;
    // The result is the number of characters printed. 'H' starts at 1 and '1' at 5, and with 4
    // columns each the pen ends at 9.
    EXPECT_EQ(Text_Printf(&context, "%s%d", "H", 1), 2);
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
                                    ".7.7..7...",
                                    ".7.7.77...",
                                    ".777..7...",
                                    ".7.7..7...",
                                    ".7.7.777..",
                                    "..........",
                                    "..........",
                                }));
    EXPECT_EQ(context.x, 9);
    EXPECT_EQ(context.y, 5);
}

TEST_F(TextTest, DescendersReachBelowThePen)
{
    Canvas canvas(4, 6);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    Text_DrawText(&context, "g");
    // The pen is at row 5 and 'g' is 6 rows high, so its last row falls on the pen's row, where
    // letters without a descender draw nothing.
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
                                    "....", ".##.", "#.#.", ".##.", "..#.", "##.."}));
}

// Lines of a text as measured for drawing: (width, count) of each.
std::vector<std::pair<int32_t, int32_t>> Lines(TextContext context, const char* text)
{
    // The context is a copy, so the caller's pen and flags stay as they are. text_MeasureLine
    // returns the start of the next line, or null after the last one.
    Font* font = Text_LockFont(context.font);
    std::vector<std::pair<int32_t, int32_t>> lines;
    const char* line = text;
    while (line) {
        // The -1 values show up in the result if the call fails to set them.
        int32_t width = -1, count = -1;
        line = text_MeasureLine(&context, font, line, &width, &count, 1);
        lines.push_back({width, count});
        // Stops a measuring loop that never reaches its end, so a failure shows as a wrong list
        // and not as a hang.
        if (lines.size() > 10)
            break;
    }
    Text_UnlockFont(context.font);
    return lines;
}

TEST_F(TextTest, LineBreakingRules)
{
    // The system font's printable glyphs all advance 4.
    struct Case {
        const char* name;
        const char* text;
        uint32_t flags;
        int32_t clipWidth;
        int32_t penX;
        std::vector<std::pair<int32_t, int32_t>> lines;
    };
    // Seven characters need 28 columns, so 27 wraps and 28 does not. The blank at a wrap belongs
    // to neither line, which leaves 3 and 3. Left aligned, the room is the clip width less the
    // pen: 40 - 13 = 27. Centred, it is twice the nearer side: 28 at pen 14, 26 at pen 13. Right
    // aligned, it is the pen x itself. The literal with code 254 is split because 'c' and 'd'
    // would otherwise be read as more hexadecimal digits.
    const Case cases[] = {
        {"one pixel too wide wraps the second word", "abc def", TEXT_WORDWRAP, 27, 0, {{12, 3}, {12, 3}}},
        {"exactly fitting stays on one line", "abc def", TEXT_WORDWRAP, 28, 0, {{28, 7}}},
        {"without wrap nothing breaks", "abc def", 0, 27, 0, {{28, 7}}},
        {"a word wider than the line stays on it", "abcdefgh ij", TEXT_WORDWRAP, 20, 0, {{32, 8}, {8, 2}}},
        {"trailing blanks count once", "ab  ", TEXT_WORDWRAP, 100, 0, {{16, 4}}},
        {"carriage return and line feed are one break", "ab\r\ncd", 0, 100, 0, {{8, 2}, {8, 2}}},
        {"a text ending in a break has an empty last line", "ab\n", 0, 100, 0, {{8, 2}, {0, 0}}},
        {"a too long word before a break is kept", "abcdefgh\ncd", TEXT_WORDWRAP, 20, 0, {{32, 8}, {8, 2}}},
        {"blanks between words join the line", "ab  cd ef", TEXT_WORDWRAP, 27, 0, {{24, 6}, {8, 2}}},
        {"the pen x narrows the line", "abc def", TEXT_WORDWRAP, 40, 13, {{12, 3}, {12, 3}}},
        {"centred lines use twice the nearer side", "abc def", TEXT_WORDWRAP | TEXT_CENTER, 100, 14,
         {{28, 7}}},
        {"centred near the edge wraps", "abc def", TEXT_WORDWRAP | TEXT_CENTER, 100, 13, {{12, 3}, {12, 3}}},
        {"right aligned lines use the left side", "abc def", TEXT_WORDWRAP | TEXT_RIGHT, 100, 27,
         {{12, 3}, {12, 3}}},
        {"code 254 is a blank", "ab\xFE" "cd", TEXT_WORDWRAP, 15, 0, {{8, 2}, {8, 2}}},
    };
    Canvas canvas(200, 10);
    for (const Case& c : cases) {
        // Only the clip sets the line width. The canvas is wider than any of these clips and is
        // not drawn on.
        ClipRect clip = {0, 0, c.clipWidth, 10};
        TextContext context;
        Text_InitContext(&context, &canvas.bitmap, &clip);
        context.flags = c.flags;
        context.x = c.penX;
        EXPECT_EQ(Lines(context, c.text), c.lines) << c.name;
    }
}

TEST_F(TextTest, StringWidthAndHeight)
{
    Canvas canvas(100, 40);
    ClipRect clip = {0, 0, 27, 40};
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &clip);
    EXPECT_EQ(Text_GetStringHeight(&context, "ab"), 6);
    // A break at the end opens an empty second line, which counts as 6 more rows.
    EXPECT_EQ(Text_GetStringHeight(&context, "ab\n"), 12);
    // The width of a text is that of its widest line, here the 4 characters of "abcd".
    EXPECT_EQ(Text_GetStringWidth(&context, "ab\nabcd"), 16);
    EXPECT_EQ(Text_GetStringWidth(&context, "abc defg"), 32);
    context.flags = TEXT_WORDWRAP;
    // Wrapped at 27 columns the lines are "abc" with 12 and "defg" with 16, so the wider one
    // counts.
    EXPECT_EQ(Text_GetStringWidth(&context, "abc defg"), 16);
    EXPECT_EQ(Text_GetStringHeight(&context, "abc defg"), 12);
    // Scales are 16.16 fixed point, so 0x18000 is 1.5 and two lines of 6 rows become 18.
    context.yScale = 0x18000;
    EXPECT_EQ(Text_GetStringHeight(&context, "abc defg"), 18);
    EXPECT_EQ(context.x, 0);   // measuring leaves the pen alone
    EXPECT_EQ(context.y, 5);
}

TEST_F(TextTest, TwoLinesAdvanceThePenOnce)
{
    Canvas canvas(20, 14);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    Text_DrawText(&context, "I\r\nI");
    // The break moves the pen down by one line height, from 5 to 11, and back to the starting x,
    // where the second "I" advances it by 4. Nothing more is added after the last line.
    EXPECT_EQ(context.y, 11);
    EXPECT_EQ(context.x, 4);
    auto picture = canvas.Picture();
    EXPECT_EQ(picture[0], "###.................");
    EXPECT_EQ(picture[6], "###.................");
    EXPECT_EQ(picture[5], "....................");
}

TEST_F(TextTest, CentredAndRightAlignedLinesStandAroundTheAnchor)
{
    struct Case {
        uint32_t flags;
        std::vector<int> lineStarts;   // first lit column of each line
        int32_t penX;
    };
    // Lines "I" (4 wide) and "III" (12 wide) around anchor 20.
    const Case cases[] = {
        {0, {20, 20}, 32},
        {TEXT_CENTER, {18, 14}, 26},
        {TEXT_RIGHT, {16, 8}, 20},
    };
    for (const Case& c : cases) {
        Canvas canvas(40, 12);
        TextContext context;
        Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
        context.x = 20;
        context.flags = c.flags;
        Text_DrawText(&context, "I\nIII");
        auto picture = canvas.Picture();
        EXPECT_EQ(int(picture[0].find('#')), c.lineStarts[0]) << c.flags;
        EXPECT_EQ(int(picture[6].find('#')), c.lineStarts[1]) << c.flags;
        EXPECT_EQ(context.x, c.penX) << c.flags;
        EXPECT_EQ(context.y, 11) << c.flags;
    }
}

TEST_F(TextTest, BackgroundFillBoxesEachLine)
{
    Canvas canvas(10, 8);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    context.x = 1;
    context.y = 6;
    context.background = 3;
    context.flags = TEXT_FILL;
    // The box is as wide as the two advances, columns 1 to 8, and runs from 5 rows above the pen
    // for one line height, rows 1 to 6.
    Text_DrawText(&context, "-.");
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
                                    "..........",
                                    ".33333333.",
                                    ".33333333.",
                                    ".###33333.",
                                    ".33333333.",
                                    ".33333#33.",
                                    ".33333333.",
                                    "..........",
                                }));
    // Drawing must hand the flags back unchanged, so that the next text is filled too.
    EXPECT_EQ(context.flags, uint32_t(TEXT_FILL));
}

TEST_F(TextTest, DrawCharWithFillPaintsTheFontsColumns)
{
    Canvas canvas(6, 8);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    context.x = 1;
    context.y = 6;
    context.background = 2;
    context.flags = TEXT_FILL;
    // A single character fills its own advance of 4 columns over the font's full height, rows 1 to
    // 6, although the dot itself lights one pixel.
    Text_DrawChar(&context, '.');
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
                                    "......",
                                    ".2222.",
                                    ".2222.",
                                    ".2222.",
                                    ".2222.",
                                    ".2#22.",
                                    ".2222.",
                                    "......",
                                }));
    EXPECT_EQ(context.x, 5);
}

TEST_F(TextTest, ClippedGlyphsDrawOnlyInsideClipAndBitmap)
{
    Canvas canvas(6, 6);
    // A clip wider and taller than the bitmap: nothing may land outside it.
    ClipRect clip = {-10, -10, 100, 100};
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &clip);
    context.x = 3;
    context.y = 3;
    // With the pen at row 3 the glyph's top two rows fall above the bitmap. The second 'H' starts
    // at column 7, outside it.
    Text_DrawText(&context, "HH");
    context.x = -2;
    context.y = 8;
    // Glyph rows 3 to 7 and columns -2 to 0 meet the bitmap only in column 0, which is the right
    // stem of the 'H'.
    Text_DrawText(&context, "H");
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
                                    "...###",
                                    "...#.#",
                                    "...#.#",
                                    "#.....",
                                    "#.....",
                                    "#.....",
                                }));
    // An inner clip cuts the glyph at its edges.
    Canvas inner(8, 6);
    // Only columns 1 and 2 and rows 1 to 3 may change. The pen still starts at x 0 and not at the
    // clip's corner, so the glyph loses its left stem as well as its top and bottom rows.
    ClipRect box = {1, 1, 2, 3};
    Text_InitContext(&context, &inner.bitmap, &box);
    Text_DrawText(&context, "H");
    EXPECT_EQ(inner.Picture(), (std::vector<std::string>{
                                   "........", "..#.....", ".##.....", "..#.....",
                                   "........", "........"}));
}

TEST_F(TextTest, ScaledTextMovesThePenWithoutPixels)
{
    Canvas canvas(20, 10);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    context.xScale = 0x20000;
    EXPECT_EQ(Text_GetCharWidth(&context, 'a'), 8);
    context.xScale = 0x18000;
    EXPECT_EQ(Text_GetCharWidth(&context, 'a'), 6);
    // 4 columns times 1 + 1/65536 is just over 4, so the width becomes 5.
    context.xScale = 0x10001;   // rounding up
    EXPECT_EQ(Text_GetCharWidth(&context, 'a'), 5);
    context.xScale = 0x20000;
    Text_DrawText(&context, "ab");
    // The pen moves by the scaled widths, 2 x 8, while the canvas stays equal to a new one.
    EXPECT_EQ(context.x, 16);
    EXPECT_EQ(canvas.Picture(), Canvas(20, 10).Picture());
}

TEST_F(TextTest, CodesWithoutGlyphsTakeNoWidth)
{
    MHANDLE font;
    Bytes file = SmallNfnt();
    ASSERT_EQ(Text_ParseNfnt(file.data(), file.size(), &font), 0);
    Canvas canvas(8, 4);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    context.font = font;
    context.y = 3;
    EXPECT_EQ(Text_GetCharWidth(&context, 'C'), 0);
    EXPECT_EQ(Text_GetCharWidth(&context, '@'), 0);
    // The font has only 'A' and 'B', so just the advance of 3 for 'A' counts. The code 0xC8 is
    // negative where char is signed, and must still be treated as a code outside the font.
    EXPECT_EQ(Text_GetStringWidth(&context, "C@A\xC8"), 3);
    Text_DrawText(&context, "CA@");
    EXPECT_EQ(context.x, 3);
    Text_FreeFont(font);
}

TEST_F(TextTest, NegativeAdvancesMoveThePenBack)
{
    // One glyph stepping back two pixels: scaling keeps its sign.
    Bytes file = Nfnt('a', 'a', 4, 3, {0}, {{-2, 0, -1, 1, 1, {255}}});
    MHANDLE font;
    ASSERT_EQ(Text_ParseNfnt(file.data(), file.size(), &font), 0);
    Canvas canvas(8, 4);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    context.font = font;
    struct Case { uint32_t scale; int32_t width; };
    // The width keeps its minus sign through the scaling: -2 times 1.5 is -3.
    for (Case c : {Case{0x10000, -2}, Case{0x20000, -4}, Case{0x18000, -3}}) {
        context.xScale = c.scale;
        EXPECT_EQ(Text_GetCharWidth(&context, 'a'), c.width) << c.scale;
    }
    context.xScale = 0x10000;
    context.x = 6;
    context.y = 3;
    Text_DrawText(&context, "aa");
    // The first glyph is drawn at column 6 and the second at 4, which leaves the pen at 2. With a
    // yOffset of -1 both land in row 2.
    EXPECT_EQ(context.x, 2);
    EXPECT_EQ(canvas.Picture()[2], "....#.#.");
    Text_FreeFont(font);
}

TEST_F(TextTest, NfntFontDrawsThroughTheColourMap)
{
    MHANDLE font;
    Bytes file = SmallNfnt();
    ASSERT_EQ(Text_ParseNfnt(file.data(), file.size(), &font), 0);
    Font* f = Text_LockFont(font);
    EXPECT_EQ(f->lineHeight, 4);
    EXPECT_EQ(f->ascent, 3);
    EXPECT_EQ(f->first, 'A');
    EXPECT_EQ(f->last, 'B');
    // The range over both glyphs: 'B' starts 3 rows above the pen, and both end just above the
    // pen's row.
    EXPECT_EQ(f->minY, -3);
    EXPECT_EQ(f->maxY, 0);
    Text_UnlockFont(font);

    Canvas canvas(8, 4);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    context.font = font;
    context.y = 3;
    context.foreground = 9;
    // Pixel value 255 takes the foreground 9, the value 5 is drawn as it is, and 0 leaves the
    // canvas alone. 'B' starts at pen 3 plus its xOffset of 1.
    Text_DrawText(&context, "AB");
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
                                    "....9...",
                                    "95......",
                                    ".9..9...",
                                    "........",
                                }));
    // A context's own map recolours every value.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = uint8_t(i);
    map[5] = 12;
    map[255] = 1;
    Canvas other(8, 4);
    // Setting up the context again puts the system font back, so the font and the pen must be
    // given once more.
    Text_InitContext(&context, &other.bitmap, &other.clip);
    context.font = font;
    context.y = 3;
    // The map turns 255 into 1 and 5 into 12, shown as 'C'.
    context.colorMap = map;
    Text_DrawText(&context, "A");
    EXPECT_EQ(other.Picture()[1], "1C......");
    Text_FreeFont(font);
}

TEST_F(TextTest, SpitFontUnpacksCodesThroughItsValueTable)
{
    std::array<uint8_t, 15> values{};
    // Code n takes values[n - 1], apart from code 1, and code 0 stays 0.
    values[0] = 77;   // code 1: ignored, always 255
    values[1] = 40;   // code 2
    values[2] = 41;   // code 3
    // Glyph 0: 3 x 2 codes of 2 bits (12 bits, straddling a byte); code 2
    // has no glyph; 300 characters declared give codes 0..255.
    std::vector<int> slots(256, -1);
    slots[0] = 0;
    slots[1] = 1;
    Bytes file = Spit(2, 6, 300, slots, {{3, 2, 1, 2, {1, 2, 3, 0, 3, 1}}, {1, 1, 0, 0, {3}}}, values);
    MHANDLE font;
    ASSERT_EQ(Text_ParseSpit(file.data(), file.size(), &font), 0);
    Font* f = Text_LockFont(font);
    // The vertical values come from the metric 6: line height 7 and ascent 4. A glyph's yTop
    // counts down from the top of the line, so yTop 2 becomes the offset 2 - 4 = -2 and yTop 0
    // becomes -4.
    EXPECT_EQ(f->lineHeight, 7);
    EXPECT_EQ(f->ascent, 4);
    EXPECT_EQ(f->word3, 2);
    EXPECT_EQ(f->word4, 1);
    // The 300 declared characters are cut to 256 codes, so the 256 offsets in the file are enough.
    EXPECT_EQ(f->last, 255);
    const FontGlyph* g = Text_GetGlyph(f, 0);
    EXPECT_EQ(g->advance, 4);
    EXPECT_EQ(g->xOffset, 1);
    EXPECT_EQ(g->yOffset, -2);
    const uint8_t* pixels = Text_GetGlyphPixels(f, g);
    EXPECT_EQ(Bytes(pixels, pixels + 6), (Bytes{255, 40, 41, 0, 41, 255}));
    // A code inside the range but without a glyph still gives a record, with no advance and no
    // size; only codes outside the range give null.
    EXPECT_EQ(Text_GetGlyph(f, 2)->advance, 0);
    EXPECT_EQ(Text_GetGlyph(f, 2)->width, 0);
    const FontGlyph* g1 = Text_GetGlyph(f, 1);
    EXPECT_EQ(Text_GetGlyphPixels(f, g1)[0], 41);
    EXPECT_EQ(g1->yOffset, -4);
    Text_UnlockFont(font);
    Text_FreeFont(font);
}

TEST_F(TextTest, MalformedFontsFailCleanly)
{
    Bytes good = SmallNfnt();
    std::vector<std::pair<const char*, Bytes>> nfnt;
    // Returns a copy of the good file with one 32-bit field replaced, so each case has a single
    // fault.
    auto patched = [&](size_t at, uint32_t value) {
        Bytes b = good;
        ByteOrder_PutU32(&b[at], value);
        return b;
    };
    nfnt.push_back({"first above last", patched(24, 'C')});
    nfnt.push_back({"negative first", patched(24, 0xFFFFFFFF)});
    // 0x10041 has the same low 16 bits as 'A', so it would pass as valid if the field were
    // narrowed before the check.
    nfnt.push_back({"last above 255", patched(28, 0x10041)});
    nfnt.push_back({"pixel size beyond the file", patched(4, 9)});
    nfnt.push_back({"huge pixel size", patched(4, 0xFFFFFFF0)});
    nfnt.push_back({"huge line height", patched(8, 0x7FFFFFFF)});
    {
        Bytes b = good;
        b[32] = 2;   // glyph index 2 of 2 glyphs
        nfnt.push_back({"map index out of range", b});
    }
    // Position 52 is the pixel offset in the record of 'B'. Its 3 pixels from offset 6 would end
    // at 9, past the 7 bytes of data.
    nfnt.push_back({"glyph pixels beyond the data", patched(32 + 4 + 16, 6)});
    nfnt.push_back({"glyph width huge", patched(32 + 4 + 8, 0x40000000)});
    // Two columns times 0x80000001 rows is 0x100000002, which in 32 bits would shrink to 2 and
    // look harmless.
    nfnt.push_back({"glyph height wraps", patched(32 + 4 + 12, 0x80000001)});
    // Cuts the good file at each length from 0 to one byte short, so every field and table is the
    // first missing one at some point.
    for (size_t cut = 0; cut < good.size(); ++cut)
        nfnt.push_back({"truncated", Bytes(good.begin(), good.begin() + long(cut))});
    for (const auto& [name, bytes] : nfnt) {
        // Starts as a value that is not null, so the check below shows that the parser clears the
        // handle when it fails.
        MHANDLE font = reinterpret_cast<MHANDLE>(1);
        EXPECT_EQ(Text_ParseNfnt(bytes.data(), bytes.size(), &font), 1) << name << " " << bytes.size();
        EXPECT_EQ(font, nullptr) << name;
    }

    std::vector<int> slots = {0, -1};
    Bytes spit = Spit(4, 6, 2, slots, {{5, 5, 0, 0, Bytes(25, 3)}});
    std::vector<std::pair<const char*, Bytes>> bad;
    {
        Bytes b = spit;
        b[21] = 0;
        bad.push_back({"no bits", b});
        b[21] = 5;
        bad.push_back({"five bits", b});
        b = spit;
        // With 3 declared characters the third offset would come from the first glyph's own bytes.
        ByteOrder_PutU16(&b[23], 3);
        bad.push_back({"more characters than offsets", b});
        b = spit;
        ByteOrder_PutU32(&b[25 + 4], 0xFFFFFFF0);
        bad.push_back({"offset beyond the file", b});
        b = spit;
        // Byte 34 is the height. At 5 x 200 codes of 4 bits the glyph would need 500 bytes, ten
        // times the size of the file.
        b[25 + 8 + 1] = 200;   // height: the packed pixels run past the end
        bad.push_back({"glyph larger than the file", b});
    }
    for (size_t cut = 0; cut < spit.size(); ++cut)
        bad.push_back({"truncated", Bytes(spit.begin(), spit.begin() + long(cut))});
    for (const auto& [name, bytes] : bad) {
        MHANDLE font = reinterpret_cast<MHANDLE>(1);
        EXPECT_EQ(Text_ParseSpit(bytes.data(), bytes.size(), &font), 1) << name << " " << bytes.size();
        EXPECT_EQ(font, nullptr) << name;
    }
    MHANDLE font;
    // The unchanged file must parse, or the failures above would prove nothing about their single
    // faults.
    ASSERT_EQ(Text_ParseSpit(spit.data(), spit.size(), &font), 0);
    Text_FreeFont(font);
}

TEST_F(TextTest, FontThatCannotBeAllocatedFails)
{
    Bytes file = SmallNfnt();
    devtest::failHandleAlloc = true;
    MHANDLE font;
    EXPECT_EQ(Text_ParseNfnt(file.data(), file.size(), &font), 1);
    EXPECT_EQ(font, nullptr);
}

// Files the handler opens, by name.
std::map<std::string, Bytes>& Files()
{
    static std::map<std::string, Bytes> files;
    return files;
}
// Stands in for the table's file opening. Each opening gets a new MemFile with its own copy of the
// bytes, so reading never moves a position shared with another opening; the caller must give it
// back through CloseMemFile. An unknown name gives null.
MFILE OpenFromMap(const char* name, const char*)
{
    auto it = Files().find(name);
    if (it == Files().end())
        return nullptr;
    auto* file = new MemFile;
    file->bytes = it->second;
    return devtest::AsFile(file);
}
// Deletes the MemFile behind the handle, so it may only be used for handles that OpenFromMap made.
int CloseMemFile(MFILE file)
{
    delete reinterpret_cast<MemFile*>(file);
    return 0;
}

TEST_F(TextTest, HandlerLoadsRegistersAndFreesFonts)
{
    // The table is the one the module keeps using in later tests, so its own file entries are put
    // back at the end.
    ModuleServices saved = services;
    services.fileOpen = OpenFromMap;
    services.fileClose = CloseMemFile;
    Files()["GOOD.BMF"] = SmallNfnt();
    // With 20 bytes this is shorter than the 32-byte header, while MISSING.BMF is not in the map
    // at all. The two cases fail at different steps, reading and opening.
    Files()["BAD.BMF"] = Bytes(20, 0);
    std::vector<int> slots = {0};
    Files()["GOOD.SPT"] = Spit(1, 6, 1, slots, {{1, 1, 0, 0, {1}}});
    ASSERT_EQ(Res_SysInitialize(&services, nullptr), 0);
    ASSERT_EQ(Res_SysStartup(), 0);
    ASSERT_EQ(Res_RegisterType(TEXT_TYPE_NFNT, text_FontHandler), 1);
    ASSERT_EQ(Res_RegisterType(TEXT_TYPE_SPIT, text_FontHandler), 1);

    struct Case { uint32_t type; const char* name; bool loads; };
    for (Case c : {Case{TEXT_TYPE_NFNT, "GOOD.BMF", true}, Case{TEXT_TYPE_NFNT, "BAD.BMF", false},
                   Case{TEXT_TYPE_NFNT, "MISSING.BMF", false}, Case{TEXT_TYPE_SPIT, "GOOD.SPT", true},
                   Case{TEXT_TYPE_SPIT, "GOOD.BMF", false}}) {
        intptr_t data = Res_Alloc(c.type, c.name);
        EXPECT_EQ(data != 0, c.loads) << c.name;
        if (data) {
            auto handle = reinterpret_cast<MHANDLE>(data);
            Font* font = Text_LockFont(handle);
            EXPECT_EQ(font->handle, handle);
            Text_UnlockFont(handle);
            EXPECT_EQ(Res_Alloc(c.type, c.name), data) << "loaded once";
            // Two allocations of the same name gave the same font, so two frees are needed to
            // release it.
            Res_Free(data);
            Res_Free(data);
        }
    }
    // Requests the handler does not carry out.
    ResRequest other{RES_OP_LOAD, "GOOD.BMF", ResType("LVTF"), 0, 0};
    EXPECT_EQ(text_FontHandler(&other), 0);
    other.op = RES_OP_PURGE;
    EXPECT_EQ(text_FontHandler(&other), 0);
    // Must run while the resource module is still up, because TearDown counts the handles of the
    // loaded fonts.
    Res_PurgeAll();   // the handler frees what is no longer used
    Res_SysShutdown();
    Res_SysTerminate();
    services = saved;
}

TEST_F(TextTest, SpitFontWithoutCharactersIsAnEmptyFont)
{
    Bytes file = Spit(1, 6, 0, {}, {});
    MHANDLE font = nullptr;
    ASSERT_EQ(Text_ParseSpit(file.data(), file.size(), &font), 0) << devtest::log;
    ASSERT_NE(font, nullptr);
    Font* f = Text_LockFont(font);
    // With first 0 and last -1 the range is empty, so no code has a glyph: texts are 0 wide,
    // nothing is drawn and the pen stays at 2.
    EXPECT_EQ(f->first, 0);
    EXPECT_EQ(f->last, -1);
    EXPECT_EQ(f->lineHeight, 7);
    EXPECT_EQ(Text_GetGlyph(f, 0), nullptr);
    Text_UnlockFont(font);
    Canvas canvas(8, 8);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    context.font = font;
    context.x = 2;
    EXPECT_EQ(Text_GetStringWidth(&context, "A\x01"), 0);
    Text_DrawText(&context, "AB");
    EXPECT_EQ(context.x, 2);
    EXPECT_EQ(canvas.Picture(), Canvas(8, 8).Picture());
    Text_FreeFont(font);
}

// Counts the closes of files opened through the table.
int closedFiles;
// Counts and then closes as usual, which lets a test compare the closes with the files it managed
// to open.
int CountingClose(MFILE file)
{
    ++closedFiles;
    return CloseMemFile(file);
}

TEST_F(TextTest, ReadFontOpensTheNamedFileThroughTheServicesTable)
{
    ModuleServices saved = services;
    services.fileOpen = OpenFromMap;
    services.fileClose = CountingClose;
    closedFiles = 0;
    Files().clear();
    Files()["GOOD.BMF"] = SmallNfnt();
    std::vector<int> slots = {-1, 0};
    Files()["GOOD.SPT"] = Spit(1, 6, 2, slots, {{1, 2, 0, 0, {1, 1}}});
    Bytes small = SmallNfnt();
    // 40 bytes hold the header, the map and only 8 bytes less than half of the first record's 16,
    // so the failure comes in the records.
    Files()["SHORT.BMF"] = Bytes(small.begin(), small.begin() + 40);

    MHANDLE font = nullptr;
    ASSERT_EQ(Text_ReadNfntFont("GOOD.BMF", &font), 0);
    Font* f = Text_LockFont(font);
    EXPECT_EQ(f->first, 'A');
    EXPECT_EQ(f->last, 'B');
    Text_UnlockFont(font);
    Text_FreeFont(font);
    ASSERT_EQ(Text_ReadSpitFont("GOOD.SPT", &font), 0);
    f = Text_LockFont(font);
    EXPECT_EQ(f->last, 1);
    EXPECT_EQ(Text_GetGlyph(f, 1)->height, 2);
    Text_UnlockFont(font);
    Text_FreeFont(font);
    EXPECT_EQ(closedFiles, 2);

    // Each kind reads only its own format; a missing or short file fails
    // with no font, and every opened file is closed again.
    struct Case { int (*read)(const char*, MHANDLE*); const char* name; };
    for (Case c : {Case{Text_ReadNfntFont, "GOOD.SPT"}, Case{Text_ReadSpitFont, "GOOD.BMF"},
                   Case{Text_ReadNfntFont, "SHORT.BMF"}, Case{Text_ReadNfntFont, "MISSING.BMF"},
                   Case{Text_ReadSpitFont, nullptr}}) {
        font = reinterpret_cast<MHANDLE>(1);
        EXPECT_EQ(c.read(c.name, &font), 1) << (c.name ? c.name : "(null)");
        EXPECT_EQ(font, nullptr);
    }
    // Three of the five cases open a file and fail afterwards, which adds 3 to the earlier 2. The
    // missing name and the null name open nothing, so there is nothing to close.
    EXPECT_EQ(closedFiles, 5);
    Files().clear();
    services = saved;
}

TEST_F(TextTest, PrintfFontDrawsWithItsOwnContext)
{
    MHANDLE font;
    Bytes file = SmallNfnt();
    ASSERT_EQ(Text_ParseNfnt(file.data(), file.size(), &font), 0);
    Canvas canvas(8, 5);
    ClipRect clip = {0, 0, 8, 5};
    // The numbers are the pen x and y, the foreground and the background. The fill covers columns
    // 2 to 7 and rows 1 to 4, and the zero pixels of both glyphs let the background 3 show
    // through.
    EXPECT_EQ(Text_PrintfFont(font, &canvas.bitmap, &clip, 2, 4, 9, 3, TEXT_FILL, "%c%s", 'A', "B"), 2);
    EXPECT_EQ(canvas.Picture(), (std::vector<std::string>{
                                    "........",
                                    "..333393",
                                    "..953333",
                                    "..393393",
                                    "..333333",
                                }));
    // Centred around the anchor, without a fill; a null format draws nothing.
    Canvas other(8, 5);
    // 'A' is 3 wide and half of that rounds down to 1, so it starts at column 4.
    EXPECT_EQ(Text_PrintfFont(font, &other.bitmap, &clip, 5, 3, 7, 0, TEXT_CENTER, "A"), 1);
    EXPECT_EQ(other.Picture()[1], "....75..");
    EXPECT_EQ(Text_PrintfFont(font, &other.bitmap, &clip, 0, 3, 7, 0, 0, nullptr), 0);
    Text_FreeFont(font);
}

TEST_F(TextTest, SaveAndRestoreMoveTheModuleHeader)
{
    // Both are static so that the two callbacks below need no captures and can be passed as plain
    // function pointers.
    static Bytes stream;
    static size_t readAt;
    stream.clear();
    readAt = 0;
    auto write = [](void* buffer, uint32_t count) {
        auto* p = static_cast<uint8_t*>(buffer);
        stream.insert(stream.end(), p, p + count);
        return 0;
    };
    auto read = [](void* buffer, uint32_t count) {
        if (readAt + count > stream.size())
            return 1;
        std::memcpy(buffer, stream.data() + readAt, count);
        readAt += count;
        return 0;
    };
    EXPECT_EQ(Text_SysSave(write), 0);
    EXPECT_EQ(stream, (Bytes{'T', 'x', 't', 'B', 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Text_SysRestore(read), 0);
    // The first four bytes are the tag that the restore compares, so one changed letter makes it
    // fail.
    stream[0] = 'X';
    readAt = 0;
    EXPECT_EQ(Text_SysRestore(read), 1);
}

TEST(TextDeathTest, ContextWithoutFontIsFatal)
{
    // This test has no fixture, so it starts the module itself. It may well be the first to do so,
    // since GoogleTest runs suites named DeathTest before the others.
    TextServices();
    Canvas canvas(4, 4);
    TextContext context;
    Text_InitContext(&context, &canvas.bitmap, &canvas.clip);
    // Text_InitContext has set the system font, so it must be taken out again to reach the check.
    // The call runs in a child process, and its output must contain the given text.
    context.font = nullptr;
    EXPECT_DEATH(Text_Printf(&context, "a"), "hFont");
}

}   // namespace

namespace {

// The system font lives while the module runs: its shutdown frees it through
// the table it was made with, and a start again on another table (a tool or
// a test on a heap of its own) makes it anew there, so no handle of an
// earlier run (whose heap may be gone) survives.
TEST_F(TextTest, ShutdownFreesTheSystemFontAndAStartOnAnotherTableMakesItThere)
{
    const MHANDLE system = Text_GetSystemFont();
    ASSERT_NE(system, nullptr);
    // Counted while the system font exists: one less after the shutdown shows that the font was a
    // single handle and has been freed.
    const int live = devtest::liveHandles;
    Text_SysShutdown();
    EXPECT_EQ(Text_GetSystemFont(), nullptr);
    EXPECT_EQ(devtest::liveHandles, live - 1);
    Text_SysTerminate();

    // Static because the module keeps the table's address and because the replacement below, which
    // has no captures, must reach the first allocator.
    static ModuleServices other;
    static MHANDLE (*firstAlloc)(uint32_t);
    static int otherAllocs;
    // The copy keeps the counting allocator and free of the shared table, so liveHandles stays
    // right for both; only the allocations made through this table are counted apart.
    other = services;
    firstAlloc = services.handleAlloc;
    otherAllocs = 0;
    other.handleAlloc = [](uint32_t size) {
        ++otherAllocs;
        return firstAlloc(size);
    };
    ASSERT_EQ(Text_SysInitialize(&other, nullptr), 0);
    ASSERT_EQ(Text_SysStartup(), 0);
    EXPECT_EQ(otherAllocs, 1);
    EXPECT_EQ(devtest::liveHandles, live);
    const Font* font = Text_LockFont(Text_GetSystemFont());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->handle, Text_GetSystemFont());
    EXPECT_EQ(font->lineHeight, 6);
    Text_UnlockFont(Text_GetSystemFont());

    Text_SysShutdown();
    Text_SysTerminate();
    // Puts the module back on the shared table. TextServices would not do it, as it starts the
    // module only once, and later tests would otherwise find the other table in use.
    ASSERT_EQ(Text_SysInitialize(&services, nullptr), 0);
    ASSERT_EQ(Text_SysStartup(), 0);
    EXPECT_EQ(devtest::liveHandles, live);
}

}  // namespace
