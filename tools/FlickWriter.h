// Our Flick movie encoder: 8-bit pictures of one size and 16-bit stereo
// sound at 22050 Hz in, a Flick file out. Pictures are coded as key frames
// (raw or run-length), copies of the previous or key buffer, or 8x8 blocks
// (unchanged, motion from the previous picture, key-buffer copies, fills,
// short colours, two-colour tiles, and 4x4 / 2x2 splits with literal
// pixels). The encoder decodes every picture it writes with the player's
// own block decoder, mirroring the player's three buffers, and fails when a
// picture does not decode to its source; the hashes of the decoded pictures
// go beside the file for the playback tests.
//
// Sound is cut into blocks of 1024 stereo sample pairs (a shift byte per
// channel, one byte per sample or an escaped 16-bit sample) and carried in
// the frames' interaction records, about 1.5 s ahead of the pictures, with
// blocks split across records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FlickFrameSpec {
    std::vector<uint8_t> picture;   // width x height pixels; empty: no picture object
    int type = -1;                  // 0, 2, 3, 4, 5, or -1: chosen by the encoder
    int rotation = 1;               // 0 none, 1 swap, 2 rotate all three buffers
    std::vector<uint8_t> npal;      // 768 bytes: a new palette
    // Palette fades in 7-bit fixed point: a set-up (deltas, optionally a new
    // base palette) and one step per frame.
    std::vector<int16_t> xpalDeltas;    // 768 deltas: a set-up
    std::vector<uint8_t> xpalBase;      // 768 bytes with the set-up: a new base palette
    bool xpalStep = false;
    int fadeFrames = 0;             // 1..5: a fade to fadeTarget over 5 x fadeFrames frames
    std::vector<uint8_t> fadeTarget;
    int textId = 0;                 // a subtitle id (0: none)
    std::vector<uint8_t> raw;       // sub-chunk bytes written as they are, before the palette ones
};

struct FlickWriterOptions {
    int width = 640;
    int height = 480;
    int rate = 12;
    int version = 2;
    bool sound = true;              // limits frame chunks as a player with sound does
    double audioLead = 1.5;         // seconds of sound ahead of the pictures
    int keyEvery = 0;               // a key frame every n pictures (0: only the first)
    bool motionSearch = true;
};

class FlickWriter {
public:
    FlickWriter(const FlickWriterOptions& options, const uint8_t palette[768]);
    ~FlickWriter();
    FlickWriter(const FlickWriter&) = delete;
    FlickWriter& operator=(const FlickWriter&) = delete;

    // Interleaved left, right samples at 22050 Hz; before finish().
    void setSound(const std::vector<int16_t>& stereo);
    // Codes one frame and checks its picture; false with the reason in error.
    bool addFrame(const FlickFrameSpec& frame, std::string* error);
    // The whole file; false when a frame chunk would exceed the player's limits.
    bool finish(std::vector<uint8_t>* file, std::string* error);

    // What the player's key (0) or previous (1) buffer holds now, width x
    // height: the picture a frame of type 4 or 3 shows next.
    std::vector<uint8_t> reference(int which) const;

    // FNV-1a 64 of each frame's decoded picture (width x height, rows in order).
    const std::vector<uint64_t>& hashes() const { return hashes_; }
    // The samples a player decodes from the sound track (whole blocks).
    const std::vector<int16_t>& decodedSound() const { return decodedSound_; }
    // The code chosen for each frame (0..5) and counts of block codes used.
    const std::vector<int>& frameTypes() const { return frameTypes_; }
    struct CodeCounts {
        long unchanged = 0, motion = 0, key = 0, fill = 0, shortColour = 0, tile = 0, split = 0, literal = 0;
    };
    const CodeCounts& codeCounts() const { return counts_; }

private:
    struct Impl;
    Impl* impl_;
    std::vector<uint64_t> hashes_;
    std::vector<int16_t> decodedSound_;
    std::vector<int> frameTypes_;
    CodeCounts counts_;
};

uint64_t FlickWriter_Hash(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);
// The sidecar text: one line "frame hash" (hash in 16 hex digits) per frame.
std::string FlickWriter_HashText(const std::vector<uint64_t>& hashes);

// mkflick intro OUT [SECONDS] | wav OUT WAV [FRAMES] | scene OUT W H FRAMES [silent]:
// writes the demo movie (generated scenes over a generated tone, or the
// given WAV; scene: of any size, over the tone with the chunk limits of a
// player with sound, or with "silent" without a sound track and within the
// limits of a player without one) and OUT.hashes. Returns the process status.
int Mkflick_Main(int argc, char** argv);
