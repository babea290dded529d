// mkflick: the demo movie made of generated scenes over generated sound, or
// a movie of generated scenes over a WAV file, written with FlickWriter.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Services.h"
#include "devices/Wav.h"
#include "platform/OsFile.h"
#include "tools/FlickWriter.h"
#include "tools/MediaWriter.h"

namespace {

constexpr int INTRO_WIDTH = 640;
constexpr int INTRO_HEIGHT = 480;
constexpr int INTRO_RATE = 12;
// At 12 frames a second the fade lasts one second.
constexpr int INTRO_FADE_IN = 12;   // frames of the fade from black
// The subtitles (text table ids) and the frames each is shown for.
constexpr int INTRO_SUBTITLE_FIRST = 2900, INTRO_SUBTITLE_SECOND = 2901, INTRO_SUBTITLE_FRAMES = 12;

bool intro_WriteFile(const std::string& path, const void* data, size_t size)
{
    OsFile* file = OsFile_Open(path.c_str(), "wb");
    if (!file)
        return false;
    // Success needs the full length written and a clean close; the close comes first in the return
    // so that a short write still releases the file.
    bool ok = OsFile_Write(file, data, int32_t(size)) == int32_t(size);
    return OsFile_Close(file) == 0 && ok;
}

// The stereo samples of a RIFF WAVE file (16-bit; 8-bit and mono are widened).
bool intro_ReadWave(const std::vector<uint8_t>& bytes, std::vector<int16_t>* stereo)
{
    ModuleServices* phs = MediaWriter_Services();
    static bool started;
    // The flag is static, so the Wav module is set up on the first call only, however many sounds
    // are read.
    if (!started) {
        Wav_SysInitialize(phs, nullptr);
        Wav_SysStartup();
        started = true;
    }
    MHANDLE h = Wav_ReadMemory(bytes.data(), int32_t(bytes.size()));
    if (!h)
        return false;
    // The locked block begins with a 20-byte header: the data size in bytes 0 to 3, lowest byte
    // first, the channel count in byte 4 and the bits per sample in byte 18. The samples follow
    // it.
    const uint8_t* wave = static_cast<const uint8_t*>(phs->handleLock(h));
    uint32_t size = wave[0] | wave[1] << 8 | wave[2] << 16 | uint32_t(wave[3]) << 24;
    int channels = wave[4];
    int bits = wave[18];
    const uint8_t* samples = wave + 20;
    int step = channels * bits / 8;
    stereo->clear();
    // Only whole sample frames are taken, so leftover bytes at the end are dropped. The test of
    // step keeps a zero step from looping for ever.
    for (uint32_t at = 0; step > 0 && at + uint32_t(step) <= size; at += uint32_t(step)) {
        for (int ch = 0; ch < 2; ++ch) {
            // Mono has only channel 0, which is then read for both sides; channels past the second
            // are ignored.
            int c = std::min(ch, channels - 1);
            // 8-bit samples are unsigned around 128: 255 becomes 127 * 256 = 32512 and 0 becomes
            // -32768.
            int16_t v = bits == 16 ? int16_t(samples[at + 2 * c] | samples[at + 2 * c + 1] << 8)
                                   : int16_t((samples[at + c] - 128) << 8);
            stereo->push_back(v);
        }
    }
    // The samples have been copied out by now; the handle belongs to this function and is unlocked
    // before it is freed.
    phs->handleUnlock(h);
    phs->handleFree(h);
    return true;
}

// Frame i of the intro: the mesa scene scrolling left, with a sun that
// rises and a band of stripes that runs across the foreground.
std::vector<uint8_t> intro_Scene(const std::vector<uint8_t>& base, int w, int h, int i)
{
    std::vector<uint8_t> p(base.size());
    // The scene moves two pixels a frame and wraps at the right edge, so at width 640 it repeats
    // after 320 frames.
    int shift = (2 * i) % w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = base[y * w + (x + shift) % w];
    // At 640 x 480 the sun starts at (460, 220) with radius 40 and climbs 3 pixels a frame. The
    // loops are clipped to the picture, so from frame 87 on, when 260 - 3 * i is negative, they
    // draw nothing.
    int cx = w * 23 / 32, cy = h * 11 / 24 - 3 * i, r = std::max(2, w / 16);
    for (int y = std::max(0, cy - r); y < std::min(h, cy + r); ++y)
        for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                p[y * w + x] = 15;
    // The band is 16 rows high (400 to 415 at height 480). Its 16-pixel stripes move 8 pixels a
    // frame, so the pattern repeats every 4 frames.
    for (int y = h * 5 / 6; y < std::min(h, h * 5 / 6 + 16); ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = ((x + 8 * i) / 16) % 2 ? 12 : 14;
    return p;
}

// Without sound the movie has no sound track, and its frames are held to
// the smaller chunk limit of a player without a sound stream.
int intro_Make(const std::string& out, int frames, const std::vector<int16_t>& sound, int width = INTRO_WIDTH,
               int height = INTRO_HEIGHT)
{
    Palette game = MediaWriter_BuildPalette();
    uint8_t target[768], black[768] = {};
    for (int i = 0; i < 256; ++i) {
        target[3 * i] = uint8_t(game.entries[i]);
        target[3 * i + 1] = uint8_t(game.entries[i] >> 8);
        target[3 * i + 2] = uint8_t(game.entries[i] >> 16);
    }
    FlickWriterOptions options;
    options.width = width;
    options.height = height;
    options.rate = INTRO_RATE;
    options.sound = !sound.empty();
    // The movie opens with an all-black palette, so the first picture is invisible until the
    // palette steps raise it.
    FlickWriter writer(options, black);
    writer.setSound(sound);
    std::vector<uint8_t> base = MediaWriter_DrawPicture(width, height);
    std::string error;
    for (int i = 0; i < frames; ++i) {
        FlickFrameSpec frame;
        frame.picture = intro_Scene(base, width, height, i);
        if (i == 0) {
            frame.xpalDeltas.resize(768);
            // Each delta is a twelfth of the target in units of 1/128: 255 gives 2720, and twelve
            // of those make 255 * 128. The division cuts off fractions, so 100 gives 1066 and
            // twelve steps fall just short; the full palette set after the fade makes the colours
            // exact.
            for (int k = 0; k < 768; ++k)
                frame.xpalDeltas[k] = int16_t(target[k] * 128 / INTRO_FADE_IN);
        } else if (i <= INTRO_FADE_IN) {
            frame.xpalStep = true;
        } else if (i == INTRO_FADE_IN + 1) {
            frame.npal.assign(target, target + 768);
        }
        // Movies of 24 frames or fewer get no fade to black. In longer ones it starts at frame 17
        // or later, clear of the fade-in and the palette set at frame 13.
        if (i == frames - 8 && frames > 2 * INTRO_FADE_IN) {
            frame.fadeFrames = 1;
            frame.fadeTarget.assign(black, black + 768);
        }
        // The first text covers frames 12 to 23 and the second 24 to 35; a short movie ends before
        // it reaches them.
        if (i >= INTRO_FADE_IN && i < INTRO_FADE_IN + INTRO_SUBTITLE_FRAMES)
            frame.textId = INTRO_SUBTITLE_FIRST;
        else if (i >= INTRO_FADE_IN + INTRO_SUBTITLE_FRAMES && i < INTRO_FADE_IN + 2 * INTRO_SUBTITLE_FRAMES)
            frame.textId = INTRO_SUBTITLE_SECOND;
        if (!writer.addFrame(frame, &error)) {
            fprintf(stderr, "mkflick: %s\n", error.c_str());
            return 1;
        }
    }
    std::vector<uint8_t> file;
    if (!writer.finish(&file, &error)) {
        fprintf(stderr, "mkflick: %s\n", error.c_str());
        return 1;
    }
    std::string hashes = FlickWriter_HashText(writer.hashes());
    if (!intro_WriteFile(out, file.data(), file.size()) ||
        !intro_WriteFile(out + ".hashes", hashes.data(), hashes.size())) {
        fprintf(stderr, "mkflick: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int Mkflick_Main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "intro") == 0) {
        double seconds = argc >= 4 ? atof(argv[3]) : 4.0;
        // Written as a negated test so that NaN falls back to 4 seconds too, as does text that
        // atof reads as 0.
        if (!(seconds > 0.5 && seconds < 600))
            seconds = 4.0;
        int frames = int(seconds * INTRO_RATE);
        std::vector<int16_t> sound;
        // The tone runs half a second longer than the pictures, so the sound does not end first.
        if (!intro_ReadWave(MediaWriter_BuildTone(22050, 16, 2, 220.0, seconds + 0.5), &sound))
            return 1;
        return intro_Make(argv[2], frames, sound);
    }
    if (argc >= 4 && strcmp(argv[1], "wav") == 0) {
        OsFile* file = OsFile_Open(argv[3], "rb");
        if (!file) {
            fprintf(stderr, "mkflick: cannot open %s\n", argv[3]);
            return 1;
        }
        std::vector<uint8_t> bytes;
        uint8_t chunk[65536];
        int32_t n;
        while ((n = OsFile_Read(file, chunk, int32_t(sizeof chunk))) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        OsFile_Close(file);
        std::vector<int16_t> sound;
        if (!intro_ReadWave(bytes, &sound)) {
            fprintf(stderr, "mkflick: %s is not a usable WAV file\n", argv[3]);
            return 1;
        }
        // size / 2 is the number of stereo pairs: ten seconds have 220500 pairs, and 220500 * 12 /
        // 22050 gives 120 frames.
        int frames = argc >= 5 ? atoi(argv[4]) : int(sound.size() / 2 * INTRO_RATE / 22050);
        if (frames < 3 || frames > 36000)
            frames = 48;
        return intro_Make(argv[2], frames, sound);
    }
    if (argc >= 6 && strcmp(argv[1], "scene") == 0) {
        int width = atoi(argv[3]), height = atoi(argv[4]), frames = atoi(argv[5]);
        // atoi gives 0 for text that is no number, which the lower limits refuse. The multiple of
        // 8 is what addFrame demands of a picture's width.
        if (width < 8 || width > 640 || width % 8 != 0 || height < 8 || height > 480 || frames < 1 || frames > 2000) {
            fprintf(stderr, "mkflick: scene needs a width of 8..640 (a multiple of 8), a height of 8..480, 1..2000 frames\n");
            return 2;
        }
        // "silent": no sound track, for players that open the movie without
        // a sound stream (the pick screen's portraits).
        const bool silent = argc >= 7 && strcmp(argv[6], "silent") == 0;
        // Left empty for a silent scene, which is how intro_Make knows to switch the sound option
        // off.
        std::vector<int16_t> sound;
        if (!silent &&
            !intro_ReadWave(MediaWriter_BuildTone(22050, 16, 2, 330.0, frames / double(INTRO_RATE) + 0.5), &sound))
            return 1;
        return intro_Make(argv[2], frames, sound, width, height);
    }
    fprintf(stderr, "usage: mkflick intro OUT [SECONDS] | wav OUT WAV [FRAMES] | scene OUT WIDTH HEIGHT FRAMES [silent]\n");
    return 2;
}
