// The block codec on hand-made objects: tiles, the first picture's fill
// colours, literal 2x2 patches, run lengths, smoothing, dropping, and
// objects that do not fit the buffers or end early.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/movie/FlickBlocky.h"

namespace {

struct Codec {
    explicit Codec(int w = 64, int h = 48) { EXPECT_EQ(Blocky_Initialize(&c, w, h, malloc, free), 0); }
    ~Codec() { Blocky_Terminate(&c); }
    BlockyCodec c;
};

// A codec header (sequence, type, rotation) with short colours 1..4, key fill
// 12 and previous fill 13, then data.
std::vector<uint8_t> Object(uint16_t sequence, uint8_t type, uint8_t rotation, std::vector<uint8_t> data,
                            uint32_t count = 0, uint8_t flags = 0)
{
    std::vector<uint8_t> o(BLOCKY_HEADER_SIZE, 0);
    o[0] = uint8_t(sequence);
    o[1] = uint8_t(sequence >> 8);
    o[2] = type;
    o[3] = rotation;
    o[4] = flags;
    o[8] = 1, o[9] = 2, o[10] = 3, o[11] = 4;
    o[12] = 12;
    o[13] = 13;
    memcpy(&o[14], &count, 4);
    o.insert(o.end(), data.begin(), data.end());
    return o;
}

int Decode(Codec& k, const std::vector<uint8_t>& o, int w, int h, int flags = 0)
{
    return Blocky_Decode(&k.c, o.data(), o.size(), w, h, flags);
}

TEST(FlickBlockyTiles, DiagonalFromTopToBottomCornerFillsRightwards)
{
    static BlockyTile tiles[256];
    fob_blk_build_tiles(tiles, 8);
    const BlockyTile& t = tiles[16 * 0 + 8];    // points (0, 0) and (7, 7)
    ASSERT_EQ(t.count[0] + t.count[1], 64);
    EXPECT_EQ(t.count[0], 36);
    for (int i = 0; i < t.count[0]; ++i)
        EXPECT_GE(t.cells[i] % 8, t.cells[i] / 8) << "cell " << int(t.cells[i]);
    // Lists run from the last cell down.
    EXPECT_EQ(t.cells[0], 63);
}

TEST(FlickBlockyTiles, SamePointTwiceMarksOneCellAndItsFill)
{
    static BlockyTile tiles[256];
    fob_blk_build_tiles(tiles, 4);
    const BlockyTile& t = tiles[16 * 5 + 5];    // point (3, 2) on the right border
    EXPECT_EQ(t.count[0], 1);
    EXPECT_EQ(t.cells[0], 2 * 4 + 3);
    EXPECT_EQ(t.count[1], 15);
}

TEST(FlickBlockyDecode, FirstPictureSeesTheFillColours)
{
    Codec k;
    // 16 x 8: block 0 unchanged from the previous buffer, block 1 from the key buffer.
    ASSERT_EQ(Decode(k, Object(0, BLOCKY_FRAME_BLOCKS, 1, {0, BLOCKY_CODE_KEY}), 16, 8), BLOCKY_DECODED);
    ASSERT_NE(k.c.displayed, nullptr);
    EXPECT_EQ(k.c.displayed[0], 13);
    EXPECT_EQ(k.c.displayed[7 * 16 + 7], 13);
    EXPECT_EQ(k.c.displayed[8], 12);
    EXPECT_EQ(k.c.displayed[7 * 16 + 15], 12);
}

TEST(FlickBlockyDecode, ThreeSplitsEndInFourLiteralPixels)
{
    Codec k;
    std::vector<uint8_t> data = {255, 255, 255, 91, 92, 93, 94,  // top-left 2x2: literals
                                 254, 5, 250, 0,                // the other 2x2 of the first 4x4
                                 254, 6, 254, 7, 254, 8};       // the other 4x4 blocks
    ASSERT_EQ(Decode(k, Object(0, BLOCKY_FRAME_BLOCKS, 1, data), 8, 8), BLOCKY_DECODED);
    const uint8_t* p = k.c.displayed;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 91);
    EXPECT_EQ(p[1], 92);
    EXPECT_EQ(p[8], 93);
    EXPECT_EQ(p[9], 94);
    EXPECT_EQ(p[2], 5);
    EXPECT_EQ(p[2 * 8], 3);     // short colour 250 - 248
    EXPECT_EQ(p[3 * 8 + 3], 13); // 2x2 motion 0: the previous buffer
    EXPECT_EQ(p[4], 6);
    EXPECT_EQ(p[4 * 8], 7);
    EXPECT_EQ(p[7 * 8 + 7], 8);
}

TEST(FlickBlockyDecode, RunLengthStopsAtTheDecodedCount)
{
    Codec k;
    ASSERT_EQ(Decode(k, Object(0, BLOCKY_FRAME_RLE, 0, {2 * 15 + 1, 77}, 10), 8, 8), BLOCKY_DECODED);
    const uint8_t* p = k.c.displayed;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[9], 77);
    EXPECT_EQ(p[10], 0);    // a run of 16 cut at 10
}

TEST(FlickBlockyDecode, SmoothedHalfResolution)
{
    Codec k;
    std::vector<uint8_t> data(BLOCKY_SMOOTH_TABLE_SIZE, 7);
    uint8_t rows[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    data.insert(data.end(), rows, rows + 8);
    ASSERT_EQ(Decode(k, Object(0, BLOCKY_FRAME_SMOOTH, 0, data, 0, 1), 8, 4), BLOCKY_DECODED);
    const uint8_t* p = k.c.displayed;
    ASSERT_NE(p, nullptr);
    const uint8_t row1[8] = {10, 10, 7, 20, 7, 30, 7, 40};
    EXPECT_EQ(memcmp(p + 8, row1, 8), 0);
    EXPECT_EQ(memcmp(p, row1, 8), 0);
    EXPECT_EQ(p[2 * 8 + 3], 7);
    EXPECT_EQ(p[3 * 8 + 1], 50);
}

TEST(FlickBlockyDecode, OnlyRotationNoneFramesAreDropped)
{
    Codec k;
    ASSERT_EQ(Decode(k, Object(0, BLOCKY_FRAME_RLE, 1, {2 * 127 + 1, 1}, 64), 8, 8), BLOCKY_DECODED);
    EXPECT_EQ(Decode(k, Object(1, BLOCKY_FRAME_BLOCKS, 1, {254, 2}), 8, 8, BLOCKY_FLAG_DROPPABLE), BLOCKY_DECODED);
    EXPECT_EQ(k.c.displayed[0], 2);
    EXPECT_EQ(Decode(k, Object(2, BLOCKY_FRAME_BLOCKS, 0, {254, 3}), 8, 8, BLOCKY_FLAG_DROPPABLE), BLOCKY_DROPPED);
    EXPECT_EQ(k.c.displayed[0], 2);
    EXPECT_EQ(Decode(k, Object(3, BLOCKY_FRAME_PREVIOUS, 0, {}), 8, 8, BLOCKY_FLAG_DROPPABLE), BLOCKY_DROPPED);
    EXPECT_EQ(Decode(k, Object(4, BLOCKY_FRAME_KEY, 0, {}), 8, 8, BLOCKY_FLAG_DROPPABLE), BLOCKY_DROPPED);
    // A type 2 frame out of sequence leaves the picture.
    EXPECT_EQ(Decode(k, Object(9, BLOCKY_FRAME_BLOCKS, 1, {254, 4}), 8, 8), BLOCKY_DECODED);
    EXPECT_EQ(k.c.displayed[0], 2);
}

// Objects from a damaged or hostile file: nothing is drawn and nothing
// outside the buffers is touched (the sanitizers watch); pictures larger
// than the buffers, and run-length pictures decoding more than they hold,
// are refused (the driver reports them and ends the movie).
TEST(FlickBlockyDecode, ObjectsThatDoNotFitAreNotDrawn)
{
    struct Bad {
        const char* what;
        int w, h;
        std::vector<uint8_t> object;
        int result;
    };
    const std::vector<Bad> cases = {
        {"wider than the buffers", 72, 8, Object(0, BLOCKY_FRAME_RAW, 0, std::vector<uint8_t>(72 * 8, 1)),
         BLOCKY_TOO_LARGE},
        {"taller than the buffers", 8, 56, Object(0, BLOCKY_FRAME_RAW, 0, std::vector<uint8_t>(8 * 56, 1)),
         BLOCKY_TOO_LARGE},
        {"run-length count past the buffers", 64, 48, Object(0, BLOCKY_FRAME_RLE, 0, {2 * 127 + 1, 1}, 64 * 48 + 1),
         BLOCKY_RUN_TOO_LONG},
        {"width not a multiple of 8", 12, 8, Object(0, BLOCKY_FRAME_BLOCKS, 0, {254, 1, 254, 1}), BLOCKY_DECODED},
        {"raw data cut short", 64, 48, Object(0, BLOCKY_FRAME_RAW, 0, std::vector<uint8_t>(100, 1)), BLOCKY_DECODED},
        {"block codes cut short", 64, 48, Object(0, BLOCKY_FRAME_BLOCKS, 0, {255, 255, 255, 1}), BLOCKY_DECODED},
        {"run lengths cut short", 64, 48, Object(0, BLOCKY_FRAME_RLE, 0, {2 * 100, 1, 2}, 64 * 48), BLOCKY_DECODED},
        {"smoothing table cut short", 64, 48, Object(0, BLOCKY_FRAME_SMOOTH, 0, std::vector<uint8_t>(100), 0, 1),
         BLOCKY_DECODED},
        {"header only half there", 64, 48, std::vector<uint8_t>(10, 0), BLOCKY_DECODED},
    };
    for (const Bad& b : cases) {
        Codec k;
        EXPECT_EQ(Blocky_Decode(&k.c, b.object.data(), b.object.size(), b.w, b.h, 0), b.result) << b.what;
        EXPECT_EQ(k.c.displayed, nullptr) << b.what;
    }
}

TEST(FlickBlockyDecode, MotionFromEveryEdgeStaysInsideTheAllocation)
{
    Codec k(64, 48);
    // Every vector from every block of a 64 x 48 picture.
    for (int code = 0; code < BLOCKY_CODE_SHORT0; ++code) {
        std::vector<uint8_t> data(8 * 6, uint8_t(code));
        ASSERT_EQ(Decode(k, Object(uint16_t(code == 0 ? 0 : code), BLOCKY_FRAME_BLOCKS, 1, data), 64, 48),
                  BLOCKY_DECODED);
    }
    EXPECT_NE(k.c.displayed, nullptr);
}

}  // namespace
