// The Flick encoder: picture coding, the sound track, frame assembly and
// the check of every picture against the player's own decoder.
#include "tools/FlickWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ByteOrder.h"
#include "drivers/movie/FlickBlocky.h"

namespace {

constexpr int FW_PCM_RATE = 22050;
constexpr int FW_BLOCK_PAIRS = 1024;
// The worst block has a shift byte, 2048 sample bytes and two more bytes for each escape: 1 + 2048
// + 2 * 1022 = 4093.
constexpr int FW_MAX_ESCAPES = 1022;    // keeps a block within 4094 bytes
// Must equal what finish() writes after the AHDR size: three 16-bit fields, 768 palette bytes and
// the 16-bit rate, 6 + 768 + 2.
constexpr int FW_HEADER_PAYLOAD = 776;
constexpr uint32_t FW_SOUND_RESERVE = 153600;
constexpr uint32_t FW_SILENT_RESERVE = 51200;

// Chunk sizes have their highest byte first, unlike the 16-bit fields inside the chunks, which
// fw_PutU16 writes lowest byte first.
void fw_PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void fw_PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

void fw_PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The size field counts the payload without its padding: 5 bytes are stored with size 5 and
// followed by one zero, so the next tag starts at an even distance.
void fw_SubChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& payload)
{
    fw_PutTag(out, tag);
    fw_PutBE32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() & 1)
        out.push_back(0);
}

// An interaction record of code 8 with sub-code sub and its data.
std::vector<uint8_t> fw_Iact(int sub, const uint8_t* data, size_t size)
{
    // Four 16-bit fields make 8 bytes and zeros fill the record up to 18, where the data begins.
    // Sub-code 0 carries sound; addFrame uses 1 to 5 for fades.
    std::vector<uint8_t> record;
    fw_PutU16(record, 8);
    fw_PutU16(record, 0);
    fw_PutU16(record, 0);
    fw_PutU16(record, uint32_t(sub));
    record.resize(18, 0);
    record.insert(record.end(), data, data + size);
    return record;
}

// Each packet starts with a control byte whose lowest bit tells a run (1) from literals (0), with
// the length less one above it. The pixels 5 5 5 5 7 8 become 7, 5 for the run of four, then 2, 7,
// 8 for two literals. Lengths stop at 128 so that the control byte fits: 255 for a run, 254 for
// literals. Rows are not separated, so a run may cross from one into the next.
std::vector<uint8_t> fw_Rle(const uint8_t* pixels, size_t count)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && pixels[i + run] == pixels[i])
            ++run;
        // A pair costs two bytes either way, and coding it as a run would break up the literals
        // around it.
        if (run >= 3) {
            out.push_back(uint8_t((run - 1) * 2 + 1));
            out.push_back(pixels[i]);
            i += run;
            continue;
        }
        // Literals up to the next run of three.
        size_t n = 0;
        while (i + n < count && n < 128) {
            if (i + n + 2 < count && pixels[i + n] == pixels[i + n + 1] && pixels[i + n] == pixels[i + n + 2])
                break;
            ++n;
        }
        if (n == 0)
            n = 1;
        out.push_back(uint8_t((n - 1) * 2));
        out.insert(out.end(), pixels + i, pixels + i + n);
        i += n;
    }
    return out;
}

}  // namespace

// The encoder's state. The codec is the player's decoder, and its key and previous buffers are the
// references the block search compares with, so they must match what a player holds at the same
// frame.
struct FlickWriter::Impl {
    FlickWriterOptions options;
    uint8_t palette[768];
    BlockyCodec codec;
    // The number the next picture gets; 0 means a restart. After 65535 it wraps to 0, which
    // addFrame then treats as a restart like any other.
    uint16_t sequence = 0;
    int pictures = 0;
    std::vector<int16_t> sound;
    // Per frame: interaction records that precede the palette (fades), and
    // the palette, picture and subtitle sub-chunks.
    std::vector<std::vector<uint8_t>> pre, post;
    uint8_t shortColours[4] = {};
    // Points at the owning FlickWriter's counts_, set in its constructor.
    CodeCounts* counts = nullptr;

    // ---- block coding against the decoder's buffers ----
    const uint8_t* picture = nullptr;
    std::vector<uint8_t> code;

    int32_t W() const { return options.width; }
    int32_t H() const { return options.height; }

    // Only rows inside the picture are compared, so a block over the bottom edge may differ below
    // it. Columns are not clipped, which is why the width must be a multiple of 8.
    bool match(const uint8_t* reference, int32_t x, int32_t y, int size) const
    {
        int rows = std::min(size, H() - y);
        for (int r = 0; r < rows; ++r) {
            if (memcmp(reference + (y + r) * W() + x, picture + (y + r) * W() + x, size_t(size)) != 0)
                return false;
        }
        return true;
    }

    // The whole source block must lie inside the picture, even where the target block is cut off
    // at the bottom. matchMotion has no bounds test of its own and relies on this one.
    bool motionInside(int k, int32_t x, int32_t y, int size) const
    {
        int32_t sx = x + blockyMotionVectors[k][0];
        int32_t sy = y + blockyMotionVectors[k][1];
        return sx >= 0 && sy >= 0 && sx + size <= W() && sy + size <= H();
    }

    bool matchMotion(int k, int32_t x, int32_t y, int size) const
    {
        const uint8_t* src = codec.previous + (y + blockyMotionVectors[k][1]) * W() + x + blockyMotionVectors[k][0];
        int rows = std::min(size, H() - y);
        for (int r = 0; r < rows; ++r) {
            if (memcmp(src + r * W(), picture + (y + r) * W() + x, size_t(size)) != 0)
                return false;
        }
        return true;
    }

    // *colour is set only on success.
    bool uniform(int32_t x, int32_t y, int size, uint8_t* colour) const
    {
        int rows = std::min(size, H() - y);
        uint8_t c = picture[y * W() + x];
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < size; ++i)
                if (picture[(y + r) * W() + x + i] != c)
                    return false;
        *colour = c;
        return true;
    }

    // Looks for a tile that splits the block into exactly two flat areas. The first count[0]
    // entries of cells belong to colour a, the others to colour b, and a cell is row * size +
    // column: 19 in an 8 x 8 tile is row 2, column 3. The first tile that fits wins, and tiles
    // with one area empty are passed over.
    bool tile(int32_t x, int32_t y, int size, uint8_t* t, uint8_t* a, uint8_t* b) const
    {
        const BlockyTile* tiles = size == 8 ? codec.tiles8 : codec.tiles4;
        int rows = std::min(size, H() - y);
        for (int k = 0; k < 256; ++k) {
            const BlockyTile& tl = tiles[k];
            if (tl.count[1] == 0 || tl.count[0] == 0)
                continue;
            int n = tl.count[0] + tl.count[1];
            int c0 = -1, c1 = -1;
            bool ok = true;
            for (int i = 0; i < n && ok; ++i) {
                int cell = tl.cells[i];
                int r = cell / size, c = cell % size;
                // Cells below the picture fit any colour. If a whole area lies there its colour
                // stays -1 and is written as 0.
                if (r >= rows)
                    continue;
                int v = picture[(y + r) * W() + x + c];
                int& want = i < tl.count[0] ? c0 : c1;
                if (want < 0)
                    want = v;
                else if (want != v)
                    ok = false;
            }
            if (ok) {
                *t = uint8_t(k);
                *a = uint8_t(c0 < 0 ? 0 : c0);
                *b = uint8_t(c1 < 0 ? 0 : c1);
                return true;
            }
        }
        return false;
    }

    // Codes one square and calls itself for the quarters when nothing simpler fits. Each test
    // demands an exact match, so the coding is lossless. Unchanged, short colour, key and motion
    // take one byte, a fill two, a tile four; a split takes one byte plus its parts. Exactly one
    // counter goes up for each call.
    void block(int32_t x, int32_t y, int size)
    {
        uint8_t colour;
        if (match(codec.previous, x, y, size)) {
            code.push_back(0);
            ++counts->unchanged;
            return;
        }
        // Tested again below as a fill: here it counts only if the colour is one of the four in
        // the picture's header, which saves the colour byte.
        if (uniform(x, y, size, &colour)) {
            for (int i = 0; i < 4; ++i) {
                if (shortColours[i] == colour) {
                    code.push_back(uint8_t(BLOCKY_CODE_SHORT0 + i));
                    ++counts->shortColour;
                    return;
                }
            }
        }
        if (match(codec.key, x, y, size)) {
            code.push_back(BLOCKY_CODE_KEY);
            ++counts->key;
            return;
        }
        if (uniform(x, y, size, &colour)) {
            code.push_back(BLOCKY_CODE_FILL);
            code.push_back(colour);
            ++counts->fill;
            return;
        }
        if (options.motionSearch) {
            // The code byte is the vector's index itself. It starts at 1 because 0 means
            // unchanged, and ends before the short colour codes.
            for (int k = 1; k < BLOCKY_CODE_SHORT0; ++k) {
                if (motionInside(k, x, y, size) && matchMotion(k, x, y, size)) {
                    code.push_back(uint8_t(k));
                    ++counts->motion;
                    return;
                }
            }
        }
        uint8_t t, a, b;
        if (size >= 4 && tile(x, y, size, &t, &a, &b)) {
            code.push_back(BLOCKY_CODE_TILE);
            code.push_back(t);
            code.push_back(a);
            code.push_back(b);
            ++counts->tile;
            return;
        }
        code.push_back(BLOCKY_CODE_SPLIT);
        // At the smallest size the split code is followed by four plain pixels, row by row. With
        // an odd height the last row is taken twice, so four bytes are still written.
        if (size == 2) {
            for (int i = 0; i < 4; ++i) {
                int32_t py = std::min(y + i / 2, H() - 1);
                code.push_back(picture[py * W() + x + i % 2]);
            }
            ++counts->literal;
            return;
        }
        ++counts->split;
        int half = size / 2;
        block(x, y, half);
        block(x + half, y, half);
        // With height 100 the blocks at y = 96 have rows only in their upper half, as 96 + 4 is
        // not below 100.
        if (y + half < H()) {
            block(x, y + half, half);
            block(x + half, y + half, half);
        } else {
            // Rows below the picture: keep what the previous buffer has.
            code.push_back(0);
            code.push_back(0);
        }
    }

    // Goes through the 8 x 8 blocks row by row and adds to the counters; a caller that drops the
    // result must put the counters back.
    std::vector<uint8_t> encodeBlocks(const uint8_t* pixels)
    {
        picture = pixels;
        code.clear();
        for (int32_t y = 0; y < H(); y += 8)
            for (int32_t x = 0; x < W(); x += 8)
                block(x, y, 8);
        return code;
    }
};

FlickWriter::FlickWriter(const FlickWriterOptions& options, const uint8_t palette[768]) : impl_(new Impl)
{
    impl_->options = options;
    memcpy(impl_->palette, palette, 768);
    Blocky_Initialize(&impl_->codec, options.width, options.height, malloc, free);
    impl_->counts = &counts_;
}

FlickWriter::~FlickWriter()
{
    Blocky_Terminate(&impl_->codec);
    delete impl_;
}

// 0 selects the key buffer, any other number the previous one. Only the visible rows are copied,
// not those that round the height up to 8.
std::vector<uint8_t> FlickWriter::reference(int which) const
{
    const uint8_t* buffer = which == 0 ? impl_->codec.key : impl_->codec.previous;
    return std::vector<uint8_t>(buffer, buffer + size_t(impl_->options.width) * size_t(impl_->options.height));
}

// The samples are left and right in turn. They are read only in finish(), so the order relative to
// addFrame does not matter.
void FlickWriter::setSound(const std::vector<int16_t>& stereo)
{
    impl_->sound = stereo;
}

// Checks and codes one frame. The lists of hashes, types, pre and post grow together at the very
// end, so a refused frame is in none of them and they stay aligned by frame number.
bool FlickWriter::addFrame(const FlickFrameSpec& frame, std::string* error)
{
    Impl& m = *impl_;
    std::vector<uint8_t> pre, post(frame.raw);
    if (frame.fadeFrames > 0) {
        if (frame.fadeTarget.size() != 768 || frame.fadeFrames > 5) {
            *error = "a fade needs 768 bytes of target and 1..5";
            return false;
        }
        // The frame count doubles as the record's sub-code, which is why 0 cannot be a fade: it
        // marks sound.
        fw_SubChunk(pre, "IACT", fw_Iact(frame.fadeFrames, frame.fadeTarget.data(), 768));
    }
    if (!frame.npal.empty()) {
        if (frame.npal.size() != 768) {
            *error = "a palette has 768 bytes";
            return false;
        }
        fw_SubChunk(post, "NPAL", frame.npal);
    }
    if (!frame.xpalDeltas.empty()) {
        if (frame.xpalDeltas.size() != 768 || !(frame.xpalBase.empty() || frame.xpalBase.size() == 768)) {
            *error = "a fade set-up has 768 deltas";
            return false;
        }
        std::vector<uint8_t> x;
        fw_PutU16(x, 0);
        // The flag 0x200 announces that 768 base bytes follow the deltas, so the payload is 4 +
        // 1536 bytes without them and 2308 with them.
        fw_PutU16(x, frame.xpalBase.empty() ? 0 : 0x200);
        for (int16_t d : frame.xpalDeltas)
            fw_PutU16(x, uint16_t(d));
        x.insert(x.end(), frame.xpalBase.begin(), frame.xpalBase.end());
        fw_SubChunk(post, "XPAL", x);
    }
    if (frame.xpalStep) {
        std::vector<uint8_t> x;
        fw_PutU16(x, 0);
        fw_PutU16(x, 1);
        fw_SubChunk(post, "XPAL", x);
    }

    const int32_t W = m.options.width, H = m.options.height;
    const size_t frameBytes = size_t(W) * size_t(H);
    // Stays -1 for a frame without a picture and is recorded as such in frameTypes_.
    int type = -1;
    if (!frame.picture.empty()) {
        if (frame.picture.size() != frameBytes || W % 8 != 0) {
            *error = "a picture of the movie's size (width a multiple of 8)";
            return false;
        }
        const uint8_t* pixels = frame.picture.data();
        // pictures counts only frames that have a picture: with keyEvery 12, the pictures 0, 12
        // and 24 restart.
        bool restart = m.sequence == 0 || (m.options.keyEvery > 0 && m.pictures % m.options.keyEvery == 0);
        if (restart)
            m.sequence = 0;
        uint16_t sequence = m.sequence;
        const int32_t H8 = (H + 7) & ~7;
        // The four most frequent colours: short colours, and the fill colours of a restart.
        uint32_t histogram[256] = {};
        for (size_t i = 0; i < frameBytes; ++i)
            ++histogram[pixels[i]];
        uint8_t order[256];
        for (int i = 0; i < 256; ++i)
            order[i] = uint8_t(i);
        // The sort is stable, so equally frequent colours keep their index order and the same
        // picture gives the same bytes on each run.
        std::stable_sort(order, order + 256, [&](uint8_t a, uint8_t b) { return histogram[a] > histogram[b]; });
        memcpy(m.shortColours, order, 4);
        uint8_t keyFill = order[0], previousFill = order[1];
        if (sequence == 0) {
            // What the decoder does before a restart's picture.
            fob_blk_configure(&m.codec, W);
            memset(m.codec.key, keyFill, size_t(W) * size_t(H8));
            memset(m.codec.previous, previousFill, size_t(W) * size_t(H8));
        }
        type = frame.type;
        std::vector<uint8_t> data;
        if (type < 0) {
            std::vector<uint8_t> rle = fw_Rle(pixels, frameBytes);
            // A restart has just filled both buffers with one colour, so the two tests for a
            // repeated picture are left out at sequence 0.
            bool samePrevious = m.codec.lastSequence >= 0 && sequence != 0 &&
                                memcmp(m.codec.previous, pixels, frameBytes) == 0;
            bool sameKey = sequence != 0 && memcmp(m.codec.key, pixels, frameBytes) == 0;
            if (samePrevious) {
                type = BLOCKY_FRAME_PREVIOUS;
            } else if (sameKey) {
                type = BLOCKY_FRAME_KEY;
            } else {
                // encodeBlocks counts as it goes; the copy is put back when its result loses to
                // the run-length or raw form. On equal size the blocks win.
                CodeCounts saved = counts_;
                std::vector<uint8_t> blocks = m.encodeBlocks(pixels);
                if (blocks.size() <= rle.size()) {
                    type = BLOCKY_FRAME_BLOCKS;
                    data = std::move(blocks);
                } else {
                    counts_ = saved;
                    type = rle.size() < frameBytes ? BLOCKY_FRAME_RLE : BLOCKY_FRAME_RAW;
                    data = rle.size() < frameBytes ? std::move(rle) : std::vector<uint8_t>(pixels, pixels + frameBytes);
                }
            }
        } else if (type == BLOCKY_FRAME_RAW) {
            data.assign(pixels, pixels + frameBytes);
        } else if (type == BLOCKY_FRAME_RLE) {
            data = fw_Rle(pixels, frameBytes);
        } else if (type == BLOCKY_FRAME_BLOCKS) {
            data = m.encodeBlocks(pixels);
        } else if (type != BLOCKY_FRAME_PREVIOUS && type != BLOCKY_FRAME_KEY) {
            *error = "frame types 0, 2, 3, 4 and 5 are written";
            return false;
        }
        std::vector<uint8_t> object;
        fw_PutU16(object, BLOCKY_CODEC);
        fw_PutU16(object, 0);
        fw_PutU16(object, 0);
        fw_PutU16(object, uint32_t(W));
        fw_PutU16(object, uint32_t(H));
        // Five 16-bit fields and four zero bytes form the 14-byte object header; the codec's own
        // header starts after it.
        object.resize(14, 0);
        size_t header = object.size();
        fw_PutU16(object, sequence);
        object.push_back(uint8_t(type));
        object.push_back(uint8_t(frame.rotation));
        object.push_back(0);
        object.resize(header + 8, 0);
        object.insert(object.end(), m.shortColours, m.shortColours + 4);
        object.push_back(keyFill);
        object.push_back(previousFill);
        ByteOrder_PutU32(&*object.insert(object.end(), 4, 0), uint32_t(frameBytes));
        object.resize(header + BLOCKY_HEADER_SIZE, 0);
        object.insert(object.end(), data.begin(), data.end());

        // Decode with the player's decoder and compare.
        Blocky_Decode(&m.codec, object.data() + header, object.size() - header, W, H, 0);
        if (!m.codec.displayed || memcmp(m.codec.displayed, pixels, frameBytes) != 0) {
            char text[96];
            snprintf(text, sizeof text, "frame %zu (type %d) does not decode to its picture", hashes_.size(), type);
            *error = text;
            return false;
        }
        fw_SubChunk(post, "FOBJ", object);
        m.sequence = uint16_t(sequence + 1);
        ++m.pictures;
    }
    if (frame.textId != 0) {
        // The text id follows 16 zero bytes.
        std::vector<uint8_t> t(16, 0);
        fw_PutU16(t, uint16_t(frame.textId));
        fw_SubChunk(post, "TRES", t);
    }
    // A frame without a picture repeats the hash of the one still displayed; before the first
    // picture the hash is 0.
    hashes_.push_back(m.codec.displayed ? FlickWriter_Hash(m.codec.displayed, W, H, W) : 0);
    frameTypes_.push_back(type);
    m.pre.push_back(std::move(pre));
    m.post.push_back(std::move(post));
    return true;
}

namespace {

// One sound block: shift byte, then each pair; exact where the shift allows,
// escaped 16-bit samples (a limited number) where it does not.
void fw_SoundBlock(const int16_t* pairs, int count, std::vector<uint8_t>& out, std::vector<int16_t>& decoded)
{
    int shift[2];
    // Each channel gets the smallest shift that brings its peak to 127 or less: 1000 >> 3 is 125,
    // so the shift is 3. It stops at 8, which leaves -32768 just out of range.
    for (int ch = 0; ch < 2; ++ch) {
        int peak = 0;
        for (int i = 0; i < count; ++i)
            peak = std::max(peak, std::abs(int(pairs[2 * i + ch])));
        int s = 0;
        while (s < 8 && (peak >> s) > 127)
            ++s;
        shift[ch] = s;
    }
    std::vector<uint8_t> body;
    body.push_back(uint8_t(shift[0] << 4 | shift[1]));
    int escapes = 0;
    for (int i = 0; i < FW_BLOCK_PAIRS; ++i) {
        // With shift 3, 1000 is exact and stored as 125. 1001 has low bits set and is escaped as
        // 0x80, 0x03, 0xE9, or rounded to 125 once the escapes are used up. Stored values stay
        // within -127 to 127, so 0x80 can only be the escape mark. Past count the block is filled
        // with silence.
        for (int ch = 0; ch < 2; ++ch) {
            int x = i < count ? pairs[2 * i + ch] : 0;
            int s = shift[ch];
            bool exact = (x & ((1 << s) - 1)) == 0 && (x >> s) >= -127 && (x >> s) <= 127;
            if (!exact && escapes < FW_MAX_ESCAPES) {
                ++escapes;
                body.push_back(0x80);
                body.push_back(uint8_t(uint16_t(x) >> 8));
                body.push_back(uint8_t(x));
                decoded.push_back(int16_t(x));
                continue;
            }
            int v = exact ? (x >> s) : int(std::lround(double(x) / (1 << s)));
            v = std::clamp(v, -127, 127);
            body.push_back(uint8_t(int8_t(v)));
            // The shift is done unsigned because v may be negative; decoded keeps the value a
            // player gets, including the rounding.
            decoded.push_back(int16_t(uint16_t(uint32_t(v) << s)));
        }
    }
    out.push_back(uint8_t(body.size() >> 8));
    out.push_back(uint8_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

bool FlickWriter::finish(std::vector<uint8_t>* file, std::string* error)
{
    Impl& m = *impl_;
    const size_t frames = m.pre.size();
    // The sound stream and where each block ends in it.
    std::vector<uint8_t> stream;
    std::vector<size_t> blockEnds;
    // Cleared so that a second call does not append the sound twice.
    decodedSound_.clear();
    size_t pairs = m.sound.size() / 2;
    for (size_t at = 0; at < pairs; at += FW_BLOCK_PAIRS) {
        int count = int(std::min<size_t>(FW_BLOCK_PAIRS, pairs - at));
        fw_SoundBlock(m.sound.data() + 2 * at, count, stream, decodedSound_);
        blockEnds.push_back(stream.size());
    }
    // Bytes of the stream carried by each frame: the blocks due by the
    // frame's time plus the lead, with the last of them split across the
    // next record; nothing in the last frame.
    std::vector<size_t> cut(frames, 0);
    size_t taken = 0;
    // Each cut is a running end position in the stream. With a lead of 0.5 seconds and 12 frames a
    // second, frame 0 is due 0.583 * 22050 / 1024 = 12.56 blocks, rounded up to 13.
    for (size_t i = 0; i + 1 < frames; ++i) {
        double seconds = m.options.audioLead + double(i + 1) / m.options.rate;
        size_t due = std::min(blockEnds.size(), size_t(std::ceil(seconds * FW_PCM_RATE / FW_BLOCK_PAIRS)));
        size_t end = due == 0 ? 0 : blockEnds[due - 1];
        // A block takes at least 2 + 1 + 2048 bytes, so going back 700 stays inside the last block
        // due. It is not done once all blocks are due, so their end is not held back.
        if (due < blockEnds.size() && end > 700)
            end -= 700;
        // The last frame but one takes whatever is left.
        if (i + 2 == frames)
            end = stream.size();
        taken = std::max(taken, end);
        cut[i] = taken;
    }

    const uint32_t reserve = uint32_t(m.options.width * m.options.height) +
                             (m.options.sound ? FW_SOUND_RESERVE : FW_SILENT_RESERVE);
    std::vector<uint8_t> body;
    fw_PutTag(body, "AHDR");
    fw_PutBE32(body, FW_HEADER_PAYLOAD);
    fw_PutU16(body, uint32_t(m.options.version));
    fw_PutU16(body, uint32_t(frames));
    fw_PutU16(body, 0);
    body.insert(body.end(), m.palette, m.palette + 768);
    fw_PutU16(body, uint32_t(m.options.rate));
    size_t from = 0;
    for (size_t i = 0; i < frames; ++i) {
        std::vector<uint8_t> payload;
        // Sound comes first in a frame, then the fades and then the palette, picture and text, in
        // the order addFrame gathered them.
        if (cut[i] > from) {
            fw_SubChunk(payload, "IACT", fw_Iact(0, stream.data() + from, cut[i] - from));
            from = cut[i];
        }
        payload.insert(payload.end(), m.pre[i].begin(), m.pre[i].end());
        payload.insert(payload.end(), m.post[i].begin(), m.post[i].end());
        // A larger frame fails the whole movie. *file is only changed after this loop, so the
        // caller's buffer is untouched then. At 640 x 480 with sound the limit is 307200 + 153600
        // = 460800 bytes.
        if (payload.size() > reserve) {
            char text[96];
            snprintf(text, sizeof text, "frame %zu has %zu bytes, more than the player's %u", i, payload.size(),
                     reserve);
            *error = text;
            return false;
        }
        fw_PutTag(body, "FRME");
        fw_PutBE32(body, uint32_t(payload.size()));
        body.insert(body.end(), payload.begin(), payload.end());
    }
    file->clear();
    fw_PutTag(*file, "FLIK");
    fw_PutBE32(*file, uint32_t(body.size()));
    file->insert(file->end(), body.begin(), body.end());
    return true;
}

// Each pixel is mixed in by xor and then a multiplication that wraps at 64 bits, so the order of
// pixels matters. Pitch is the distance between rows, and bytes past width are skipped. The size
// is not mixed in: the same bytes as 4 x 4 or 2 x 8 give one hash.
uint64_t FlickWriter_Hash(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            h ^= pixels[size_t(y) * size_t(pitch) + size_t(x)];
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::string FlickWriter_HashText(const std::vector<uint64_t>& hashes)
{
    std::string text;
    char line[48];
    for (size_t i = 0; i < hashes.size(); ++i) {
        // The longest line is 20 digits, a space, 16 hex digits and a newline, which fits in 48
        // with the closing zero.
        snprintf(line, sizeof line, "%zu %016llx\n", i, static_cast<unsigned long long>(hashes[i]));
        text += line;
    }
    return text;
}
