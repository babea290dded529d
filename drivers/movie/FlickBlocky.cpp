// The block codec (codec 47): tile tables, motion offsets and the frame
// decoders. Reads go through a bounded reader; a frame whose data runs out
// is not shown and leaves the buffers' roles as they were.
#include "drivers/movie/FlickBlocky.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/ByteOrder.h"

// Decodes one picture at a time into a work buffer, building it from the header's colours, literal
// bytes and pixels copied out of two earlier pictures. Blocky_Initialize must come first: it lays
// out the key, previous and current buffers in one allocation and builds the tile shapes.
// Blocky_Decode then picks a decoder by frame type, and on success marks the current buffer as
// displayed and may rotate the three pointers, so pictures change roles without being copied.
// Sequence numbers guard this chain, because a block frame makes sense only on top of the frame
// before it. The table holds (column, row) steps, which fob_blk_configure turns into byte offsets.
const int8_t blockyMotionVectors[BLOCKY_MOTION_COUNT][2] = {
    {0, 0}, {-1, -43}, {6, -43}, {-9, -42}, {13, -41}, {-16, -40}, {19, -39}, {-23, -36},
    {26, -34}, {-2, -33}, {4, -33}, {-29, -32}, {-9, -32}, {11, -31}, {-16, -29}, {32, -29},
    {18, -28}, {-34, -26}, {-22, -25}, {-1, -25}, {3, -25}, {-7, -24}, {8, -24}, {24, -23},
    {36, -23}, {-12, -22}, {13, -21}, {-38, -20}, {0, -20}, {-27, -19}, {-4, -19}, {4, -19},
    {-17, -18}, {-8, -17}, {8, -17}, {18, -17}, {28, -17}, {39, -17}, {-12, -15}, {12, -15},
    {-21, -14}, {-1, -14}, {1, -14}, {-41, -13}, {-5, -13}, {5, -13}, {21, -13}, {-31, -12},
    {-15, -11}, {-8, -11}, {8, -11}, {15, -11}, {-2, -10}, {1, -10}, {31, -10}, {-23, -9},
    {-11, -9}, {-5, -9}, {4, -9}, {11, -9}, {42, -9}, {6, -8}, {24, -8}, {-18, -7},
    {-7, -7}, {-3, -7}, {-1, -7}, {2, -7}, {18, -7}, {-43, -6}, {-13, -6}, {-4, -6},
    {4, -6}, {8, -6}, {-33, -5}, {-9, -5}, {-2, -5}, {0, -5}, {2, -5}, {5, -5},
    {13, -5}, {-25, -4}, {-6, -4}, {-3, -4}, {3, -4}, {9, -4}, {-19, -3}, {-7, -3},
    {-4, -3}, {-2, -3}, {-1, -3}, {0, -3}, {1, -3}, {2, -3}, {4, -3}, {6, -3},
    {33, -3}, {-14, -2}, {-10, -2}, {-5, -2}, {-3, -2}, {-2, -2}, {-1, -2}, {0, -2},
    {1, -2}, {2, -2}, {3, -2}, {5, -2}, {7, -2}, {14, -2}, {19, -2}, {25, -2},
    {43, -2}, {-7, -1}, {-3, -1}, {-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {2, -1},
    {3, -1}, {10, -1}, {-5, 0}, {-3, 0}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0},
    {3, 0}, {5, 0}, {7, 0}, {-10, 1}, {-7, 1}, {-3, 1}, {-2, 1}, {-1, 1},
    {0, 1}, {1, 1}, {2, 1}, {3, 1}, {-43, 2}, {-25, 2}, {-19, 2}, {-14, 2},
    {-5, 2}, {-3, 2}, {-2, 2}, {-1, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 2},
    {5, 2}, {7, 2}, {10, 2}, {14, 2}, {-33, 3}, {-6, 3}, {-4, 3}, {-2, 3},
    {-1, 3}, {0, 3}, {1, 3}, {2, 3}, {4, 3}, {19, 3}, {-9, 4}, {-3, 4},
    {3, 4}, {7, 4}, {25, 4}, {-13, 5}, {-5, 5}, {-2, 5}, {0, 5}, {2, 5},
    {5, 5}, {9, 5}, {33, 5}, {-8, 6}, {-4, 6}, {4, 6}, {13, 6}, {43, 6},
    {-18, 7}, {-2, 7}, {0, 7}, {2, 7}, {7, 7}, {18, 7}, {-24, 8}, {-6, 8},
    {-42, 9}, {-11, 9}, {-4, 9}, {5, 9}, {11, 9}, {23, 9}, {-31, 10}, {-1, 10},
    {2, 10}, {-15, 11}, {-8, 11}, {8, 11}, {15, 11}, {31, 12}, {-21, 13}, {-5, 13},
    {5, 13}, {41, 13}, {-1, 14}, {1, 14}, {21, 14}, {-12, 15}, {12, 15}, {-39, 17},
    {-28, 17}, {-18, 17}, {-8, 17}, {8, 17}, {17, 18}, {-4, 19}, {0, 19}, {4, 19},
    {27, 19}, {38, 20}, {-13, 21}, {12, 22}, {-36, 23}, {-24, 23}, {-8, 24}, {7, 24},
    {-3, 25}, {1, 25}, {22, 25}, {34, 26}, {-18, 28}, {-32, 29}, {16, 29}, {-11, 31},
    {9, 32}, {29, 32}, {-4, 33}, {2, 33}, {-26, 34}, {23, 36}, {-19, 39}, {16, 40},
    {-13, 41}, {9, 42}, {-6, 43}, {1, 43}, {0, 0}, {0, 0}, {0, 0},
};

namespace {

// Sixteen points around a tile's border, as (column, row).
const uint8_t tileEdge4X[16] = {0, 1, 2, 3, 3, 3, 3, 2, 1, 0, 0, 0, 1, 2, 2, 1};
// A 4x4 tile has only 12 border cells, so the last four points, (1,1), (2,1), (2,2) and (1,2), lie
// inside and get edge class 4.
const uint8_t tileEdge4Y[16] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 2, 1, 1, 1, 2, 2};
// The 8x8 points run clockwise from the top left corner and all lie on the border, so class 4 does
// not occur at this size.
const uint8_t tileEdge8X[16] = {0, 2, 5, 7, 7, 7, 7, 7, 7, 5, 2, 0, 0, 0, 0, 0};
const uint8_t tileEdge8Y[16] = {0, 0, 0, 0, 1, 3, 4, 6, 7, 7, 7, 7, 6, 4, 3, 1};

// Which border a point lies on: 0 top, 1 bottom, 2 left, 3 right, 4 inside.
int blk_EdgeClass(int x, int y, int size)
{
    // The order of the tests settles the corners: top and bottom win over left and right, so (0,0)
    // is top and (7,7) is bottom.
    if (y == 0)
        return 0;
    if (y == size - 1)
        return 1;
    if (x == 0)
        return 2;
    if (x == size - 1)
        return 3;
    return 4;
}

// A reader that never passes the end of its bytes: past it, reads give 0
// and mark the reader bad.
struct BlkReader {
    const uint8_t* p;
    const uint8_t* end;
    // No method clears this again, so a decoder may do several reads and test it once afterwards.
    bool bad;

    uint8_t u8()
    {
        if (p >= end) {
            bad = true;
            return 0;
        }
        return *p++;
    }
    bool take(size_t n, const uint8_t** out)
    {
        // Comparing with the bytes left avoids forming a pointer past the end. On failure p stays
        // where it was and *out is not set.
        if (static_cast<size_t>(end - p) < n) {
            bad = true;
            return false;
        }
        *out = p;
        p += n;
        return true;
    }
};

struct BlkFrame {
    BlockyCodec* codec;
    BlkReader in;
    uint8_t* dst;           // the current buffer
    int32_t pitch;          // row stride of the frame
    // Header bytes 8 to 11, picked by a block code's distance from BLOCKY_CODE_SHORT0.
    uint8_t shortColours[4];
};

inline void blk_Copy(uint8_t* dst, const uint8_t* src, int32_t pitch, int size)
{
    for (int row = 0; row < size; ++row)
        memcpy(dst + row * pitch, src + row * pitch, static_cast<size_t>(size));
}

inline void blk_Fill(uint8_t* dst, uint8_t colour, int32_t pitch, int size)
{
    for (int row = 0; row < size; ++row)
        memset(dst + row * pitch, colour, static_cast<size_t>(size));
}

inline void blk_Tile(uint8_t* dst, const BlockyTile& tile, uint8_t a, uint8_t b)
{
    // The offsets list the cells for colour a first, then those for b. The two counts add up to
    // the whole tile, so each pixel is written once.
    int n0 = tile.count[0];
    int n = n0 + tile.count[1];
    for (int i = 0; i < n0; ++i)
        dst[tile.offsets[i]] = a;
    for (int i = n0; i < n; ++i)
        dst[tile.offsets[i]] = b;
}

void blk_Block2(BlkFrame& f, int32_t pos)
{
    BlockyCodec* c = f.codec;
    uint8_t code = f.in.u8();
    uint8_t* dst = f.dst + pos;
    // A 2x2 block has no tile shapes, so the tile code serves as one more motion index here.
    if (code < BLOCKY_CODE_SHORT0 || code == BLOCKY_CODE_TILE) {
        blk_Copy(dst, c->previous + pos + c->motion[code], f.pitch, 2);
    } else if (code < BLOCKY_CODE_KEY) {
        blk_Fill(dst, f.shortColours[code - BLOCKY_CODE_SHORT0], f.pitch, 2);
    } else if (code == BLOCKY_CODE_KEY) {
        blk_Copy(dst, c->key + pos, f.pitch, 2);
    } else if (code == BLOCKY_CODE_FILL) {
        blk_Fill(dst, f.in.u8(), f.pitch, 2);
    } else {
        // Four literal pixels, left to right and then down. Separate statements keep the reads in
        // stream order.
        dst[0] = f.in.u8();
        dst[1] = f.in.u8();
        dst[f.pitch] = f.in.u8();
        dst[f.pitch + 1] = f.in.u8();
    }
}

// One block of size 8 or 4 at pos.
void blk_Block(BlkFrame& f, int32_t pos, int size)
{
    BlockyCodec* c = f.codec;
    uint8_t code = f.in.u8();
    uint8_t* dst = f.dst + pos;
    if (code < BLOCKY_CODE_SHORT0) {
        blk_Copy(dst, c->previous + pos + c->motion[code], f.pitch, size);
    } else if (code < BLOCKY_CODE_KEY) {
        blk_Fill(dst, f.shortColours[code - BLOCKY_CODE_SHORT0], f.pitch, size);
    } else if (code == BLOCKY_CODE_KEY) {
        blk_Copy(dst, c->key + pos, f.pitch, size);
    } else if (code == BLOCKY_CODE_TILE) {
        // The shape and both colours are read into variables first, because the order in which
        // call arguments are evaluated is not fixed.
        uint8_t t = f.in.u8();
        uint8_t a = f.in.u8();
        uint8_t b = f.in.u8();
        blk_Tile(dst, (size == 8 ? c->tiles8 : c->tiles4)[t], a, b);
    } else if (code == BLOCKY_CODE_FILL) {
        blk_Fill(dst, f.in.u8(), f.pitch, size);
    } else {
        // Any remaining code splits the block into quarters, each with its own code: top left, top
        // right, bottom left, bottom right. For size 8 at pitch 320 they start at pos, pos + 4,
        // pos + 1280 and pos + 1284. An 8 splits into 4s and a 4 into 2s, where the splitting
        // ends.
        int half = size / 2;
        int32_t down = half * f.pitch;
        int32_t quarters[4] = {pos, pos + half, pos + down, pos + down + half};
        for (int32_t q : quarters) {
            if (f.in.bad)
                return;
            if (half == 4)
                blk_Block(f, q, 4);
            else
                blk_Block2(f, q);
        }
    }
}

// Type 2: strips of 8 rows from the top, 8x8 blocks from the left.
bool blk_DecodeBlocks(BlkFrame& f, int32_t width, int32_t height)
{
    // A height of 20 walks y = 0, 8 and 16, so the last strip also writes rows 20 to 23. The
    // buffers hold them because their height is rounded up to a multiple of 8.
    for (int32_t y = 0; y < height; y += 8) {
        for (int32_t x = 0; x < width; x += 8) {
            blk_Block(f, y * f.pitch + x, 8);
            if (f.in.bad)
                return false;
        }
    }
    return true;
}

// Type 1: half-resolution rows at the odd rows, smoothed in between.
bool blk_DecodeSmooth(BlkFrame& f, int32_t width, int32_t height)
{
    const uint8_t* table = f.codec->smooth;
    int32_t half = width / 2;
    // Rounding up gives the last even row a neighbour below. With height 5, three rows go to 1, 3
    // and 5; row 5 is outside the picture but inside the rounded buffer.
    int32_t rows = (height + 1) / 2;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* src;
        if (!f.in.take(static_cast<size_t>(half), &src))
            return false;
        if (half == 0)
            continue;
        uint8_t* dst = f.dst + (2 * r + 1) * f.pitch;
        uint8_t c = src[0];
        dst[0] = c;
        dst[1] = c;
        for (int32_t i = 1; i < half; ++i) {
            uint8_t d = src[i];
            // The even pixel lies between the source pixel stored on its left and the one stored
            // on its right, so the table blends c with d.
            dst[2 * i] = table[c * 256 + d];
            dst[2 * i + 1] = d;
            c = d;
        }
    }
    // Row 0 has no row above it to blend with, so it repeats row 1.
    memcpy(f.dst, f.dst + f.pitch, static_cast<size_t>(width));
    if (height >= 3) {
        int32_t last = (height - 1) / 2;
        for (int32_t r = 1; r <= last; ++r) {
            uint8_t* row = f.dst + 2 * r * f.pitch;
            // Blends the decoded rows above and below, which is why this pass waits until the odd
            // rows are complete. The table is symmetric, so the order of the two neighbours does
            // not matter.
            for (int32_t x = 0; x < width; ++x)
                row[x] = table[row[x + f.pitch] * 256 + row[x - f.pitch]];
        }
    }
    return true;
}

// Type 5: runs and literals until count bytes are produced.
bool blk_DecodeRle(BlkFrame& f, uint32_t count)
{
    // The caller has already checked that count fits the frame, so the writes here are bounded by
    // count alone.
    uint8_t* dst = f.dst;
    uint32_t done = 0;
    while (done < count) {
        uint8_t b = f.in.u8();
        if (f.in.bad)
            return false;
        // The low bit picks run or literals and the rest is the length minus one: 7 is a run of 4,
        // 6 is 4 literals. The last length is cut to what is still needed.
        uint32_t n = std::min<uint32_t>(b / 2u + 1u, count - done);
        if (b & 1) {
            uint8_t v = f.in.u8();
            memset(dst + done, v, n);
        } else {
            const uint8_t* src;
            if (!f.in.take(n, &src))
                return false;
            memcpy(dst + done, src, n);
        }
        // Catches a run whose colour byte was missing; the zeros just written do not matter, as
        // the frame is not shown.
        if (f.in.bad)
            return false;
        done += n;
    }
    return true;
}

int32_t blk_Round8(int32_t v)
{
    return (v + 7) & ~7;
}

// Bytes before and after the three buffers that any motion vector may reach.
size_t blk_Guard(int32_t width)
{
    // The longest vectors go 43 rows or 43 columns. Rotation can make any of the three buffers the
    // previous one, so the room is needed before the first and after the last.
    return static_cast<size_t>(44 * width + 48);
}

}  // namespace

void fob_blk_build_tiles(BlockyTile* tiles, int size)
{
    const uint8_t* edgeX = size == 4 ? tileEdge4X : tileEdge8X;
    const uint8_t* edgeY = size == 4 ? tileEdge4Y : tileEdge8Y;
    // The tile byte in the stream is 16 * a + b: its high four bits choose one end point and its
    // low four bits the other.
    for (int a = 0; a < 16; ++a) {
        for (int b = 0; b < 16; ++b) {
            BlockyTile& tile = tiles[16 * a + b];
            tile.count[0] = tile.count[1] = 0;
            bool marked[64] = {};
            int xa = edgeX[a], ya = edgeY[a], xb = edgeX[b], yb = edgeY[b];
            int ca = blk_EdgeClass(xa, ya, size), cb = blk_EdgeClass(xb, yb, size);
            // One step per cell along the longer axis, so the line has no gaps.
            int n = std::max(std::abs(xa - xb), std::abs(ya - yb)) + 1;
            for (int k = 0; k < n; ++k) {
                int x = xa, y = ya;
                // When both ends are the same point n is 1, and the division by n - 1 must be
                // skipped.
                if (n > 1) {
                    // Walks from point b at k = 0 to point a, rounding to the nearest cell. In an
                    // 8x8 tile from b = (7,3) to a = (0,0), n is 8, and k = 3 gives x = (28 + 3) /
                    // 7 = 4 and y = (12 + 3) / 7 = 2.
                    x = (xa * k + xb * (n - 1 - k) + (n - 1) / 2) / (n - 1);
                    y = (ya * k + yb * (n - 1 - k) + (n - 1) / 2) / (n - 1);
                }
                marked[y * size + x] = true;
                // The edges of the two ends decide which side of the line is filled. Left to
                // right, or top to anything but bottom, fills upward. The branches overlap, so
                // their order counts: top to right is taken here and not by the later test for the
                // right edge.
                if ((ca == 2 && cb == 3) || (ca == 3 && cb == 2) || (ca == 0 && cb != 1) || (cb == 0 && ca != 1)) {
                    for (int yy = y; yy >= 0; --yy)
                        marked[yy * size + x] = true;
                } else if ((ca == 1 && cb != 0) || (cb == 1 && ca != 0)) {
                    // Bottom to anything but top fills downward.
                    for (int yy = y; yy < size; ++yy)
                        marked[yy * size + x] = true;
                } else if ((ca == 0 && cb == 1) || (ca == 1 && cb == 0) || (ca == 3 && cb != 2) ||
                           (cb == 3 && ca != 2)) {
                    // Top to bottom fills to the right, as does a right edge paired with itself or
                    // with an inside point.
                    for (int xx = x; xx < size; ++xx)
                        marked[y * size + xx] = true;
                } else if ((ca == 2 && cb != 3) || (cb == 2 && ca != 3)) {
                    // What is left for the left edge is itself or an inside point. Two inside
                    // points match no branch, so only the line is marked.
                    for (int xx = x; xx >= 0; --xx)
                        marked[y * size + xx] = true;
                }
            }
            uint8_t list0[64], list1[64];
            int n0 = 0, n1 = 0;
            // Splits all cells into marked and unmarked, so the two counts sum to size * size, at
            // most 64. The cells are numbered in a grid as wide as the tile and do not depend on
            // the pitch.
            for (int cell = size * size - 1; cell >= 0; --cell) {
                if (marked[cell])
                    list0[n0++] = static_cast<uint8_t>(cell);
                else
                    list1[n1++] = static_cast<uint8_t>(cell);
            }
            tile.count[0] = static_cast<uint8_t>(n0);
            tile.count[1] = static_cast<uint8_t>(n1);
            memcpy(tile.cells, list0, static_cast<size_t>(n0));
            memcpy(tile.cells + n0, list1, static_cast<size_t>(n1));
        }
    }
}

void fob_blk_configure(BlockyCodec* codec, int32_t pitch)
{
    // The offsets depend on nothing but the pitch, so an unchanged one needs no work. The tiles
    // must have been built before, since their counts and cells are read here.
    if (pitch == codec->pitch)
        return;
    codec->pitch = pitch;
    // At pitch 320 the vector (-1, -43) becomes -43 * 320 - 1 = -13761.
    for (int k = 0; k < BLOCKY_MOTION_COUNT; ++k)
        codec->motion[k] = blockyMotionVectors[k][1] * pitch + blockyMotionVectors[k][0];
    for (int size : {4, 8}) {
        BlockyTile* tiles = size == 4 ? codec->tiles4 : codec->tiles8;
        for (int t = 0; t < 256; ++t) {
            BlockyTile& tile = tiles[t];
            int n = tile.count[0] + tile.count[1];
            // Cell 10 of an 8x8 tile is row 1, column 2, which at pitch 320 is offset 322.
            for (int i = 0; i < n; ++i)
                tile.offsets[i] = (tile.cells[i] / size) * pitch + tile.cells[i] % size;
        }
    }
}

int Blocky_Initialize(BlockyCodec* codec, int32_t width, int32_t height, BlockyAllocFunc allocate,
                      BlockyFreeFunc release)
{
    // Clearing everything first means that after a failed start memory is null and
    // Blocky_Terminate has nothing to release.
    memset(static_cast<void*>(codec), 0, sizeof *codec);
    codec->pitch = -1;
    codec->lastSequence = -1;
    if (width <= 0 || height <= 0 || !allocate || !release)
        return 1;
    // For 320x200 a frame is 64000 bytes and a guard 14128, so the total is 220256.
    size_t frame = static_cast<size_t>(width) * static_cast<size_t>(blk_Round8(height));
    size_t guard = blk_Guard(width);
    size_t total = 3 * frame + 2 * guard;
    uint8_t* memory = static_cast<uint8_t*>(allocate(total));
    if (!memory)
        return 1;
    // Vectors that point outside the picture may read the guards, so these need defined pixels as
    // well.
    memset(memory, 0, total);
    codec->memory = memory;
    codec->memorySize = total;
    codec->allocate = allocate;
    codec->release = release;
    codec->maxWidth = width;
    codec->maxHeight = height;
    codec->key = memory + guard;
    codec->previous = codec->key + frame;
    codec->current = codec->previous + frame;
    fob_blk_build_tiles(codec->tiles4, 4);
    fob_blk_build_tiles(codec->tiles8, 8);
    // Offsets for the largest pitch until the first key frame configures its own.
    fob_blk_configure(codec, width);
    codec->pitch = -1;
    return 0;
}

void Blocky_Terminate(BlockyCodec* codec)
{
    // The null test lets a second call pass without releasing twice.
    if (codec->memory && codec->release)
        codec->release(codec->memory);
    codec->memory = nullptr;
    codec->key = codec->previous = codec->current = codec->displayed = nullptr;
}

int Blocky_Decode(BlockyCodec* codec, const uint8_t* data, size_t size, int32_t width, int32_t height, int flags)
{
    if (!codec->memory || size < BLOCKY_HEADER_SIZE)
        return BLOCKY_DECODED;
    // Objects that the buffers cannot hold are refused; those that the block
    // loop cannot walk, or that have no pixels, are not decoded.
    if (width > codec->maxWidth || height > codec->maxHeight)
        return BLOCKY_TOO_LARGE;
    if (width <= 0 || height <= 0 || width % 8 != 0)
        return BLOCKY_DECODED;
    uint16_t sequence = ByteOrder_GetU16(data);
    uint8_t type = data[2];
    uint8_t rotation = data[3];
    uint8_t objectFlags = data[4];
    int32_t height8 = blk_Round8(height);
    size_t frameBytes = static_cast<size_t>(width) * static_cast<size_t>(height8);
    // Tested before sequence 0 changes the buffers, so a refused frame leaves the codec as it was.
    if (type == BLOCKY_FRAME_RLE && ByteOrder_GetU32(data + 14) > frameBytes)
        return BLOCKY_RUN_TOO_LONG;

    // Sequence 0 starts a new chain: both reference buffers get a flat colour from the header, and
    // lastSequence = -1 makes this very frame count as in order.
    if (sequence == 0) {
        fob_blk_configure(codec, width);
        memset(codec->key, data[12], frameBytes);
        memset(codec->previous, data[13], frameBytes);
        codec->lastSequence = -1;
    }
    BlkFrame f{codec, {data + BLOCKY_HEADER_SIZE, data + size, false}, codec->current, width, {}};
    memcpy(f.shortColours, data + 8, 4);
    if (objectFlags & 1) {
        const uint8_t* table;
        // The table precedes the picture data, and taking it moves the reader on to that data. If
        // it is cut short the frame is skipped, but its number is still recorded.
        if (!f.in.take(BLOCKY_SMOOTH_TABLE_SIZE, &table)) {
            codec->lastSequence = static_cast<int16_t>(sequence);
            return BLOCKY_DECODED;
        }
        for (int i = 0; i < 256; ++i) {
            // Only pairs with i <= j are stored, 256 * 257 / 2 = 32896 of them, and each is
            // mirrored to fill both halves.
            for (int j = i; j < 256; ++j) {
                uint8_t v = *table++;
                codec->smooth[i * 256 + j] = v;
                codec->smooth[j * 256 + i] = v;
            }
        }
    }
    // The cast makes the comparison wrap at 16 bits: 40000 is stored as -25536, and adding 1 still
    // matches 40001.
    bool inSequence = sequence == static_cast<uint16_t>(codec->lastSequence + 1);
    // Only a frame that leaves the buffers' roles alone may be dropped, as no later frame then
    // needs it as its previous picture.
    bool droppable = (flags & BLOCKY_FLAG_DROPPABLE) && rotation == BLOCKY_ROTATE_NONE;
    bool decoded = false;
    bool known = type <= BLOCKY_FRAME_RLE;    // a known type whose data ran out is not shown or rotated
    switch (type) {
    case BLOCKY_FRAME_RAW: {
        const uint8_t* src;
        size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (f.in.take(bytes, &src)) {
            memcpy(f.dst, src, bytes);
            decoded = true;
        }
        break;
    }
    case BLOCKY_FRAME_SMOOTH:
        decoded = blk_DecodeSmooth(f, width, height);
        break;
    case BLOCKY_FRAME_BLOCKS:
    case BLOCKY_FRAME_PREVIOUS:
    case BLOCKY_FRAME_KEY:
        if (droppable) {
            // The number is recorded even for a dropped frame, so the next block frame still
            // counts as in order.
            codec->lastSequence = static_cast<int16_t>(sequence);
            return BLOCKY_DROPPED;
        }
        if (type == BLOCKY_FRAME_BLOCKS) {
            // Out of order, the previous buffer is not the picture these motion copies were made
            // for, so the last displayed picture stays.
            if (inSequence)
                decoded = blk_DecodeBlocks(f, width, height);
        } else {
            // Copies the rounded height, so the rows below the picture come along too.
            memcpy(f.dst, type == BLOCKY_FRAME_PREVIOUS ? codec->previous : codec->key, frameBytes);
            decoded = true;
        }
        break;
    case BLOCKY_FRAME_RLE:
        decoded = blk_DecodeRle(f, ByteOrder_GetU32(data + 14));
        break;
    default:
        break;
    }
    if (decoded) {
        // Set before the rotation, which gives codec->current another buffer; displayed keeps
        // pointing at the picture just decoded.
        codec->displayed = codec->current;
        codec->displayedWidth = width;
        codec->displayedHeight = height;
    }
    // An unknown type draws nothing but still rotates, as long as it is in order.
    if (decoded || !known) {
        if (inSequence) {
            uint8_t* key = codec->key;
            uint8_t* previous = codec->previous;
            uint8_t* current = codec->current;
            // Swapping makes the new picture the reference for the next frame and reuses the old
            // reference as the work buffer.
            if (rotation == BLOCKY_ROTATE_SWAP) {
                codec->current = previous;
                codec->previous = current;
            } else if (rotation == BLOCKY_ROTATE_ALL) {
                // The old previous picture becomes the key, the new one becomes previous, and the
                // old key buffer is free to be drawn over.
                codec->key = previous;
                codec->previous = current;
                codec->current = key;
            }
        }
    }
    codec->lastSequence = static_cast<int16_t>(sequence);
    return BLOCKY_DECODED;
}
