// The block codec of Flick picture objects (codec 47): an 8-bit palettised
// codec with three frame buffers (key, previous, current). Frames are raw
// (type 0), half resolution with smoothing (1), coded in 8x8 blocks against
// the previous and key buffers (2), copies of the previous (3) or key (4)
// buffer, or run-length coded (5).
//
// The decoder is one value (BlockyCodec) so that the driver, the encoder
// (which decodes every frame it writes to check it) and the tests each keep
// their own. Every read from the object is bounded by its size, and every
// write stays inside the frame buffers: objects wider or taller than the
// size given to Blocky_Initialize, and run-length frames that decode more
// bytes than the buffers hold, are refused; objects of a width that is not a
// multiple of 8 are not decoded. Motion copies near the frame's edges read guard bands
// around the buffers, so any vector stays inside the allocation.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int BLOCKY_CODEC = 47;
constexpr int BLOCKY_HEADER_SIZE = 26;          // codec header before the frame data
constexpr int BLOCKY_SMOOTH_TABLE_SIZE = 32896; // 256 x 257 / 2 bytes: rows i, columns i..255
constexpr int BLOCKY_MOTION_COUNT = 255;

enum : uint8_t {
    BLOCKY_FRAME_RAW = 0,
    BLOCKY_FRAME_SMOOTH = 1,
    BLOCKY_FRAME_BLOCKS = 2,
    BLOCKY_FRAME_PREVIOUS = 3,
    BLOCKY_FRAME_KEY = 4,
    BLOCKY_FRAME_RLE = 5,
};
enum : uint8_t {
    BLOCKY_ROTATE_NONE = 0,
    BLOCKY_ROTATE_SWAP = 1,     // current <-> previous
    BLOCKY_ROTATE_ALL = 2,      // key = previous, previous = current, current = key
};
// Block codes of type 2 frames.
enum : uint8_t {
    BLOCKY_CODE_SHORT0 = 248,   // 248..251: short colour [code - 248]
    BLOCKY_CODE_KEY = 252,      // copy from the key buffer
    BLOCKY_CODE_TILE = 253,     // two-colour tile (at 2x2: motion vector 253, no motion)
    BLOCKY_CODE_FILL = 254,     // fill with the next byte
    BLOCKY_CODE_SPLIT = 255,    // four sub-blocks (at 2x2: four literal pixels)
};
constexpr int BLOCKY_FLAG_DROPPABLE = 16;   // decode flag: frames of types 2..4 with rotation 0 may be dropped

// Motion vectors of block codes 0..254 (dx, dy).
extern const int8_t blockyMotionVectors[BLOCKY_MOTION_COUNT][2];

// One tile of a tile set: the cells of list 0 then those of list 1 (cell =
// row x size + column), and their pixel offsets for the configured pitch.
struct BlockyTile {
    uint8_t count[2];
    uint8_t cells[64];
    int32_t offsets[64];
};

typedef void* (*BlockyAllocFunc)(size_t size);
typedef void (*BlockyFreeFunc)(void* block);

struct BlockyCodec {
    // Allocation: three buffers of width x height8 with guard bands.
    uint8_t* memory;
    size_t memorySize;
    int32_t maxWidth, maxHeight;    // the largest object the buffers hold
    uint8_t* key;
    uint8_t* previous;              // fob_blk_delta_buffer
    uint8_t* current;
    int16_t lastSequence;           // -1 at load
    uint8_t* displayed;             // buffer last decoded into, or 0
    int32_t displayedWidth, displayedHeight;
    int32_t pitch;                  // configured pitch, -1 at load
    int32_t motion[BLOCKY_MOTION_COUNT];    // fob_blk_delta_table: dy x pitch + dx
    BlockyTile tiles4[256];         // fob_blk_custom4_tiles
    BlockyTile tiles8[256];         // fob_blk_custom8_tiles
    uint8_t smooth[256 * 256];      // fob_blk_smooth_table, symmetric
    BlockyAllocFunc allocate;
    BlockyFreeFunc release;
};

// Builds the tiles and allocates the buffers for objects up to width x
// height (allocate zeroes nothing; the buffers are cleared here). 0 ok, 1
// when the memory cannot be had (nothing is kept).
int Blocky_Initialize(BlockyCodec* codec, int32_t width, int32_t height, BlockyAllocFunc allocate,
                      BlockyFreeFunc release);
void Blocky_Terminate(BlockyCodec* codec);

// Builds the tile set of size 4 or 8 (fob_blk_build_tiles).
void fob_blk_build_tiles(BlockyTile* tiles, int size);
// Computes motion and tile offsets for pitch (nothing when it is configured).
void fob_blk_configure(BlockyCodec* codec, int32_t pitch);

// Results of Blocky_Decode.
enum : int {
    BLOCKY_DECODED = 0,     // decoded, or nothing to decode
    BLOCKY_DROPPED = 1,     // a droppable frame was skipped (the caller does not show the frame)
    BLOCKY_TOO_LARGE = 2,   // refused: a picture larger than the buffers (nothing changed)
    BLOCKY_RUN_TOO_LONG = 3,// refused: a run-length frame decoding more bytes than the buffers hold
};
// Decodes the codec data of one object of width x height (data = the
// object's bytes from its codec header on, size bytes). Afterwards
// codec->displayed is the frame to show (0 while none was decoded yet).
int Blocky_Decode(BlockyCodec* codec, const uint8_t* data, size_t size, int32_t width, int32_t height,
                  int flags);
