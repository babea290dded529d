/*
 * Checks the 8-bit drawing functions by drawing into small bitmaps and comparing the pixels with
 * rows of text. Most tests go the same way: a Picture creates and fills a bitmap, Graph calls draw
 * on it, and Rows or Count reads the result back. Many cases sit at the int32 limits, where an
 * edge computed as position plus size leaves the 32-bit range, so they test the clipping
 * arithmetic as well as the visible result. The last two tests take the module through initialize,
 * startup, shutdown and terminate, one of them holding bitmaps across those steps.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/Module.h"
#include "devices/Graph.h"

namespace {

// Pixels are printable bytes, so a bitmap reads as a picture: '.' is the
// background, other characters are drawn colours. The pixel block has the
// bitmap's exact size, so the sanitizer catches any write outside it.
struct Picture {
    // Each Picture owns its pixel block and frees it at the end of its scope. Pass it by
    // reference: a copied object would hold the same bits pointer.
    Bitmap bitmap{};
    Picture(int width, int height, char fill = '.')
    {
        EXPECT_EQ(Graph_CreateBitmap(width, height, &bitmap), 0);
        std::memset(bitmap.bits, fill, size_t(width) * size_t(height));
    }
    // The first row sets the width, so the list must not be empty and the other rows must be as
    // long as the first. The delegated constructor has already filled the block with '.', and the
    // rows then overwrite it.
    Picture(const std::vector<std::string>& rows) : Picture(int(rows[0].size()), int(rows.size()))
    {
        for (size_t y = 0; y < rows.size(); ++y)
            std::memcpy(bitmap.bits + y * rows[0].size(), rows[y].data(), rows[0].size());
    }
    ~Picture() { Graph_FreeBitmap(&bitmap); }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        // Rows are packed without padding, so row y starts at y * width. This holds only while a
        // pixel is one byte.
        for (int y = 0; y < bitmap.height; ++y)
            rows.emplace_back(reinterpret_cast<const char*>(bitmap.bits) + y * bitmap.width, size_t(bitmap.width));
        return rows;
    }
    int Count(char c) const
    {
        int n = 0;
        for (int i = 0; i < bitmap.width * bitmap.height; ++i)
            n += bitmap.bits[i] == uint8_t(c);
        return n;
    }
};

TEST(Graph, CreateBitmapRefusesBadSizesWithAZeroHeader)
{
    struct Case { int32_t width, height; };
    // The last two sizes are positive but their product does not fit 32 bits: 65536 * 65536 wraps
    // to 0 and INT32_MAX * INT32_MAX wraps to 1. A size check made after a 32-bit multiplication
    // would miss them.
    for (Case c : {Case{0, 5}, Case{5, 0}, Case{-3, 4}, Case{4, -3}, Case{INT32_MAX, INT32_MAX}, Case{65536, 65536}}) {
        Bitmap b{};
        // A stale width shows that a refused creation really clears the header and does not just
        // leave it alone.
        b.width = 99;
        EXPECT_NE(Graph_CreateBitmap(c.width, c.height, &b), 0) << c.width << " x " << c.height;
        EXPECT_EQ(b.bits, nullptr);
        EXPECT_EQ(b.width, 0);
        EXPECT_EQ(b.height, 0);
        // Drawing on the failed bitmap is harmless.
        Graph_FillRect(&b, nullptr, 0, 0, 10, 10, 1);
        Graph_DrawLine(&b, nullptr, 0, 0, 10, 10, 1);
    }
    Bitmap b{};
    ASSERT_EQ(Graph_CreateBitmap(3, 2, &b), 0);
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(b.bytesPerPixel, 1);
    Graph_FreeBitmap(&b);
    // Freeing resets the header too, so a freed bitmap looks like one whose creation was refused.
    EXPECT_EQ(b.bits, nullptr);
    EXPECT_EQ(b.width, 0);
}

TEST(Graph, FillRectClipsToTheBitmapEdges)
{
    Picture left(100, 3);
    // The rectangle spans columns -10 to 19. Cutting the left part must shorten the width as well,
    // which leaves 20 columns and not 30.
    Graph_FillRect(&left.bitmap, nullptr, -10, 0, 30, 3, '#');
    EXPECT_EQ(left.Rows()[1], std::string(20, '#') + std::string(80, '.'));
    Picture right(100, 3);
    // Here the span is 90 to 119, so only the last 10 columns remain.
    Graph_FillRect(&right.bitmap, nullptr, 90, 0, 30, 3, '#');
    for (const std::string& row : right.Rows())
        EXPECT_EQ(row, std::string(90, '.') + std::string(10, '#'));
}

TEST(Graph, FillRectAndClearNeverLeaveTheBitmapOrTheClip)
{
    // A rectangle, a clip (or none), and the pixels that must be filled.
    struct Case {
        int32_t x, y, w, h;
        bool useClip;
        ClipRect clip;
        std::vector<std::string> expect;
    };
    // Rectangles and clips are both x, y, width, height. INT32_MIN + INT32_MAX is -1, so that
    // rectangle ends left of the bitmap, while INT32_MAX + INT32_MAX wraps to -2 in 32 bits and
    // needs a wider sum or an earlier test. Starting at -1000000 with width INT32_MAX, the right
    // edge is 2146483647, and the whole row is filled. Zero or negative sizes, of the rectangle or
    // of the clip, fill nothing.
    const std::vector<Case> cases = {
        {1, 1, 3, 2, false, {}, {"......", ".###..", ".###..", "......"}},
        {-5, -5, 8, 7, false, {}, {"###...", "###...", "......", "......"}},
        {4, 2, 100, 100, false, {}, {"......", "......", "....##", "....##"}},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, false, {}, {"......", "......", "......", "......"}},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, false, {}, {"......", "......", "......", "......"}},
        {-1000000, 1, INT32_MAX, 1, false, {}, {"......", "######", "......", "......"}},
        {0, 0, 6, 4, true, {2, 1, 2, 2}, {"......", "..##..", "..##..", "......"}},
        // A clip larger than the bitmap is cut to it.
        {0, 0, 6, 4, true, {-3, 2, 100, 100}, {"......", "......", "######", "######"}},
        {0, 0, 6, 4, true, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {"......", "......", "......", "......"}},
        {0, 0, 6, 4, true, {3, 1, -2, 2}, {"......", "......", "......", "......"}},
        {0, 0, 0, 4, false, {}, {"......", "......", "......", "......"}},
        {0, 0, 3, -4, false, {}, {"......", "......", "......", "......"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Picture p(6, 4);
        Graph_FillRect(&p.bitmap, c.useClip ? &c.clip : nullptr, c.x, c.y, c.w, c.h, '#');
        EXPECT_EQ(p.Rows(), c.expect) << "case " << i;
        // Clear takes no rectangle, so its result can be compared only where the case's rectangle
        // covers the whole 6 x 4 bitmap.
        if (c.x == 0 && c.y == 0 && c.w == 6 && c.h == 4) {
            // Clearing the same clip fills the same pixels.
            Picture q(6, 4);
            Graph_Clear(&q.bitmap, c.useClip ? &c.clip : nullptr, '#');
            EXPECT_EQ(q.Rows(), c.expect) << "clear case " << i;
        }
    }
}

TEST(Graph, ClearWithAClipStartingLeftOfTheBitmapFillsFromColumnZero)
{
    Picture p(5, 3);
    // The clip covers columns -2 to 1 and rows 1 to 5; cut to the 5 x 3 bitmap, columns 0 and 1 of
    // rows 1 and 2 remain.
    ClipRect clip{-2, 1, 4, 5};
    Graph_Clear(&p.bitmap, &clip, '#');
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{".....", "##...", "##..."}));
}

TEST(Graph, HorizontalAndVerticalLines)
{
    struct Case {
        bool vertical;
        int32_t x, y, length;
        std::vector<std::string> expect;
    };
    // The length counts pixels, so x = -2 with length 4 covers -2 to 1 and shows two. A negative
    // length draws nothing and does not run backwards. From x = 3, a length of INT32_MAX puts the
    // end past the 32-bit range, yet the line must still reach the right edge.
    const std::vector<Case> cases = {
        {false, 1, 2, 3, {".....", ".....", ".###."}},
        {false, 0, 3, 5, {".....", ".....", "....."}},     // y = height: nothing
        {false, -2, 0, 4, {"##...", ".....", "....."}},
        {false, 3, 1, INT32_MAX, {".....", "...##", "....."}},
        {false, INT32_MIN, 1, INT32_MAX, {".....", ".....", "....."}},
        {false, 1, 1, -3, {".....", ".....", "....."}},
        {true, 4, -1, 3, {"....#", "....#", "....."}},
        {true, 5, 0, 3, {".....", ".....", "....."}},      // x = width: nothing
        {true, 0, 1, INT32_MAX, {".....", "#....", "#...."}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Picture p(5, 3);
        if (c.vertical)
            Graph_DrawVLine(&p.bitmap, nullptr, c.x, c.y, c.length, '#');
        else
            Graph_DrawHLine(&p.bitmap, nullptr, c.x, c.y, c.length, '#');
        EXPECT_EQ(p.Rows(), c.expect) << "case " << i;
    }
    // Lines inside a clip stop at its edges.
    Picture p(5, 3);
    // The clip holds columns 1 to 3 of rows 1 and 2. The second horizontal line lies in row 0,
    // above it, and so leaves no trace.
    ClipRect clip{1, 1, 3, 2};
    Graph_DrawHLine(&p.bitmap, &clip, 0, 1, 5, '#');
    Graph_DrawHLine(&p.bitmap, &clip, 0, 0, 5, '#');
    // Drawn last, so its '*' replaces the '#' at column 3 of row 1.
    Graph_DrawVLine(&p.bitmap, &clip, 3, 0, 5, '*');
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{".....", ".##*.", "...*."}));
}

TEST(Graph, RectOutline)
{
    Picture p(6, 5);
    // Width and height include the border: 4 x 3 from (1, 1) ends at column 4 and row 3, with the
    // inside untouched.
    Graph_DrawRect(&p.bitmap, nullptr, 1, 1, 4, 3, '#');
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{"......", ".####.", ".#..#.", ".####.", "......"}));
    Picture q(4, 3);
    // The sides fall on columns -1 and 4 and rows -1 and 3, each one pixel outside. Clamping them
    // to the bitmap, where they should be dropped, would draw a false border.
    Graph_DrawRect(&q.bitmap, nullptr, -1, -1, 6, 5, '#');   // every side outside
    EXPECT_EQ(q.Count('#'), 0);
    Graph_DrawRect(&q.bitmap, nullptr, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX, '#');
    Graph_DrawRect(&q.bitmap, nullptr, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, '#');
    EXPECT_EQ(q.Count('#'), 0);
}

TEST(Graph, LinesWalkTheMidpointAndIncludeBothEnds)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        std::vector<std::string> expect;
    };
    // From (0, 0) to (7, 3) y grows by 3/7 per column: 0, 0.43, 0.86, 1.29 and so on round to 0,
    // 0, 1, 1, which gives two pixels per row. The second case swaps the ends and must hit the
    // same pixels. A line whose ends coincide is one pixel, and the last case is steep, so it
    // steps along y.
    const std::vector<Case> cases = {
        {0, 0, 7, 3, {"##......", "..##....", "....##..", "......##"}},
        {7, 3, 0, 0, {"##......", "..##....", "....##..", "......##"}},
        {0, 0, 3, 3, {"#.......", ".#......", "..#.....", "...#...."}},
        {2, 1, 2, 1, {"........", "..#.....", "........", "........"}},
        {6, 0, 6, 3, {"......#.", "......#.", "......#.", "......#."}},
        {0, 3, 1, 0, {".#......", ".#......", "#.......", "#......."}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Picture p(8, 4);
        Graph_DrawLine(&p.bitmap, nullptr, c.x0, c.y0, c.x1, c.y1, '#');
        EXPECT_EQ(p.Rows(), c.expect) << "case " << i;
    }
}

TEST(Graph, LinesAreClippedWhateverTheirEnds)
{
    Picture a(20, 10);
    // Both ends are included, so columns 0 to 10 are drawn: 11 pixels, not 10.
    Graph_DrawLine(&a.bitmap, nullptr, -10, 5, 10, 5, '#');
    EXPECT_EQ(a.Rows()[5], std::string(11, '#') + std::string(9, '.'));
    EXPECT_EQ(a.Count('#'), 11);

    Picture b(20, 10);
    // Each of these lines lies wholly beyond one edge.
    Graph_DrawLine(&b.bitmap, nullptr, -30, 0, -1, 9, '#');   // both ends left of the bitmap
    Graph_DrawLine(&b.bitmap, nullptr, 25, 0, 20, 9, '#');    // both right
    Graph_DrawLine(&b.bitmap, nullptr, 3, -1, 8, -7, '#');    // both above
    Graph_DrawLine(&b.bitmap, nullptr, -5, 3, -5, 8, '#');    // vertical, outside
    Graph_DrawLine(&b.bitmap, nullptr, 0, 10, 19, 10, '#');   // horizontal, below
    EXPECT_EQ(b.Count('#'), 0);

    // The extreme diagonal crosses the bitmap corner to corner.
    Picture c(8, 8);
    // The distance between the ends is 4294967295 on both axes, more than an int32 holds. With x
    // equal to y all the way, the visible part must be exactly the main diagonal.
    Graph_DrawLine(&c.bitmap, nullptr, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, '#');
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c.bitmap.bits[i * 8 + i], '#') << i;
    EXPECT_EQ(c.Count('#'), 8);

    // Ends far outside in every direction: only pixels of the bitmap change.
    const int32_t far[] = {INT32_MIN, -100000, -1, 0, 3, 7, 8, 100000, INT32_MAX};
    Picture d(8, 6);
    ClipRect clip{1, 1, 5, 3};
    for (int32_t x0 : far)
        for (int32_t y0 : far)
            for (int32_t x1 : far)
                for (int32_t y1 : {INT32_MIN, 2, INT32_MAX}) {
                    Graph_DrawLine(&d.bitmap, nullptr, x0, y0, x1, y1, '#');
                    Graph_DrawLine(&d.bitmap, &clip, x0, y0, x1, y1, '*');
                }
    // This only shows that something was drawn; a write outside the pixel block is left to the
    // sanitizer.
    EXPECT_GT(d.Count('#') + d.Count('*'), 0);

    // Inside a clip the line stops at the clip.
    Picture e(8, 4);
    ClipRect box{2, 0, 3, 4};
    Graph_DrawLine(&e.bitmap, &box, 0, 1, 7, 1, '#');
    EXPECT_EQ(e.Rows()[1], "..###...");
}

TEST(Graph, BlitCopiesTheVisiblePartOfTheSource)
{
    const std::vector<std::string> source = {"abcdefgh", "ijklmnop"};
    struct Case {
        int32_t x, y;
        std::vector<std::string> expect;
    };
    // x and y place the source's top-left corner in the 6 x 3 target. At x = 1 five of the eight
    // columns fit; at x = 6 and x = -8 the source just misses the target on either side.
    const std::vector<Case> cases = {
        {1, 1, {"......", ".abcde", ".ijklm"}},
        {-5, 0, {"fgh...", "nop...", "......"}},    // from source column 5 on
        {0, -1, {"ijklmn", "......", "......"}},
        {2, 2, {"......", "......", "..abcd"}},
        {6, 0, {"......", "......", "......"}},
        {-8, 0, {"......", "......", "......"}},
        {INT32_MIN, INT32_MIN, {"......", "......", "......"}},
        {INT32_MAX, INT32_MAX, {"......", "......", "......"}},
        {INT32_MAX, 0, {"......", "......", "......"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Picture s(source), t(6, 3);
        Graph_Blit(&t.bitmap, nullptr, cases[i].x, cases[i].y, &s.bitmap);
        EXPECT_EQ(t.Rows(), cases[i].expect) << "case " << i;
    }
    // A clip (cut to the target) limits the copy on all sides.
    Picture s(source), t(6, 3);
    // The clip hides pixels but does not move the source: target column 2 still receives source
    // column 2, the 'k'.
    ClipRect clip{2, 1, 100, 1};
    Graph_Blit(&t.bitmap, &clip, 0, 0, &s.bitmap);
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"......", "..klmn", "......"}));
}

TEST(Graph, BlitOfEqualWidthsCopiesOneBlock)
{
    // With equal widths, the rows of both bitmaps lie end to end in memory, so the two source rows
    // form one run of 8 bytes starting at target row 1.
    Picture s(std::vector<std::string>{"abcd", "efgh"}), t(4, 4);
    Graph_Blit(&t.bitmap, nullptr, 0, 1, &s.bitmap);
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"....", "abcd", "efgh", "...."}));
    // Onto itself: nothing changes.
    Graph_Blit(&t.bitmap, nullptr, 0, 0, &t.bitmap);
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"....", "abcd", "efgh", "...."}));
}

TEST(Graph, BlitRefusesMismatchedPixelSizes)
{
    // Two bytes per pixel at width 1 still describe the same 2 bytes, so the changed header stays
    // within the block.
    Picture s(std::vector<std::string>{"ab"}), t(4, 2);
    s.bitmap.bytesPerPixel = 2;
    s.bitmap.width = 1;
    Graph_Blit(&t.bitmap, nullptr, 0, 0, &s.bitmap);
    Graph_BlitTransparent(&t.bitmap, nullptr, 0, 0, &s.bitmap, 'a');
    EXPECT_EQ(t.Count('.'), 8);
    // The header goes back to its created form before the destructor frees the bitmap.
    s.bitmap.bytesPerPixel = 1;
    s.bitmap.width = 2;
}

TEST(Graph, TransparentBlitSkipsKeyPixels)
{
    // 'x' is the key. Only 'a' at column 1 and 'b' at column 11 may reach the target, one row
    // down.
    Picture keyed(std::vector<std::string>{"xaxxxxxxxxxb", "xxxxxxxxxxxx"});
    Picture t(12, 3);
    Graph_BlitTransparent(&t.bitmap, nullptr, 0, 1, &keyed.bitmap, 'x');
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"............", ".a.........b", "............"}));

    // A source made only of key pixels must leave the digits as they were.
    Picture allKey(5, 2, 'k'), u(std::vector<std::string>{"12345", "67890"});
    Graph_BlitTransparent(&u.bitmap, nullptr, 0, 0, &allKey.bitmap, 'k');
    EXPECT_EQ(u.Rows(), (std::vector<std::string>{"12345", "67890"}));

    Picture v(3, 2);
    // Column 10 holds the key and column 11 the 'b', so only target column 1 changes; column 2
    // lies past the end of the source.
    Graph_BlitTransparent(&v.bitmap, nullptr, -10, 0, &keyed.bitmap, 'x');   // source columns 10 and 11
    Graph_BlitTransparent(&v.bitmap, nullptr, INT32_MIN, INT32_MAX, &keyed.bitmap, 'x');
    EXPECT_EQ(v.Rows(), (std::vector<std::string>{".b.", "..."}));
}

TEST(Graph, CopyRectMovesRowsBetweenPitches)
{
    std::vector<uint8_t> source(4 * 3), target(5 * 4, '.');
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t('a' + i);
    // The first pair of numbers is the place in the target, the second the place in the source,
    // then come the size and the two pitches. Source (1, 1) is index 1 * 4 + 1 = 5, the 'f', and
    // lands at 1 * 5 + 2 = 7.
    Graph_CopyRect(target.data(), source.data(), 2, 1, 1, 1, 2, 2, 5, 4);
    EXPECT_EQ(std::string(target.begin(), target.end()), ".....""..fg.""..jk."".....");
    // Equal pitches: one block.
    std::vector<uint8_t> copy(source.size(), '.');
    Graph_CopyRect(copy.data(), source.data(), 0, 0, 0, 0, 4, 3, 4, 4);
    EXPECT_EQ(copy, source);
    Graph_CopyRect(copy.data(), source.data(), 0, 0, 0, 0, -4, 3, 4, 4);
    Graph_CopyRect(nullptr, source.data(), 0, 0, 0, 0, 4, 3, 4, 4);
    Graph_FillBytes(copy.data(), 'z', 2);
    // A negative count must write nothing; taken as an unsigned size it would be huge. The 'c' at
    // index 2 shows that the first fill stopped after two bytes.
    Graph_FillBytes(copy.data(), 'z', -2);
    EXPECT_EQ(copy[0], 'z');
    EXPECT_EQ(copy[2], 'c');
}

TEST(Graph, DescriptorHasTheFourLifeEntries)
{
    // A table that outlives the test: the module keeps the pointer.
    ModuleServices& services = *Services_GetDefaults();
    ModuleDesc desc;
    ASSERT_EQ(Graph_SysInitialize(&services, &desc), 0);
    EXPECT_EQ(desc.initialize, Graph_SysInitialize);
    EXPECT_NE(desc.startup, nullptr);
    EXPECT_NE(desc.shutdown, nullptr);
    EXPECT_NE(desc.terminate, nullptr);
    EXPECT_EQ(desc.save, nullptr);
    EXPECT_EQ(desc.pause, nullptr);
    EXPECT_EQ(Graph_SysStartup(), 0);
    Graph_SysShutdown();
    Graph_SysTerminate();
}

TEST(Graph, ABitmapMadeBeforeStartUpIsFreedAfterIt)
{
    // The two bitmaps cross the module's life in opposite ways: this one is created before it and
    // freed during it, the other is created during it and freed after terminate. Allocation and
    // release must therefore agree on the heap whatever state the module is in.
    Bitmap early;
    ASSERT_EQ(Graph_CreateBitmap(8, 4, &early), 0);
    ModuleDesc desc;
    ASSERT_EQ(Graph_SysInitialize(Services_GetDefaults(), &desc), 0);
    ASSERT_EQ(Graph_SysStartup(), 0);
    Graph_FreeBitmap(&early);   // same heap as the allocation: no sanitizer report
    Bitmap late;
    ASSERT_EQ(Graph_CreateBitmap(8, 4, &late), 0);
    Graph_SysShutdown();
    Graph_SysTerminate();
    Graph_FreeBitmap(&late);
}

}   // namespace
