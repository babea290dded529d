/*
 * Makes small synthetic media from formulas and the system font: a bitmap font, a palette with a
 * picture drawn for it, and PCM waves for tones, effects and music. The builders return whole byte
 * or pixel buffers in memory; files are written by the PCX functions and by the command-line entry
 * at the end, which picks a builder by its first argument. Library modules run on one shared
 * service table, and a scoped MediaWriterModules object starts the ones a function needs and stops
 * them again when it goes out of scope.
 */
#include "tools/MediaWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Services.h"
#include "core/Tokenize.h"
#include "devices/Graph.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "tools/BmbWriter.h"

namespace {

constexpr int FONT_FIRST = 32;
constexpr int FONT_LAST = 126;
constexpr int FONT_SCALE = 2;

// A handle points to a small heap cell that holds the block's address, so lock is one dereference.
// The block is zeroed, and a size of 0 becomes 1 because calloc may return null for 0, which would
// look like a failure here.
MHANDLE mediawriter_HandleAlloc(uint32_t size)
{
    auto* h = static_cast<void**>(std::malloc(sizeof(void*)));
    if (!h)
        return nullptr;
    *h = std::calloc(1, size ? size : 1);
    if (!*h) {
        std::free(h);
        return nullptr;
    }
    return h;
}
void mediawriter_HandleFree(MHANDLE h)
{
    if (h) {
        std::free(*h);
        std::free(h);
    }
}
void* mediawriter_HandleLock(MHANDLE h)
{
    return *h;
}
// Blocks stay at one address until they are freed, so there is no lock count to drop.
void mediawriter_HandleUnlock(MHANDLE) {}

void mediawriter_Put32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t b[4];
    ByteOrder_PutU32(b, value);
    out.insert(out.end(), b, b + 4);
}

// Signed samples must be cast through uint16_t first: -1 then arrives as 0x0000FFFF and not as
// 0xFFFFFFFF.
void mediawriter_Put16(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t b[2];
    ByteOrder_PutU16(b, value);
    out.insert(out.end(), b, b + 2);
}

}   // namespace

// The table is static and filled on the first call, so modules may keep the pointer. The defaults
// go in first; filling them later would overwrite the four handle functions.
ModuleServices* MediaWriter_Services(void)
{
    static ModuleServices services;
    static bool ready;
    if (!ready) {
        Services_FillDefaults(&services);
        services.handleAlloc = mediawriter_HandleAlloc;
        services.handleFree = mediawriter_HandleFree;
        services.handleLock = mediawriter_HandleLock;
        services.handleUnlock = mediawriter_HandleUnlock;
        ready = true;
    }
    return &services;
}

// Starts a module only if it was asked for and is not running yet, and records its bit only when
// initialisation returned 0. A nested object therefore records nothing for a module that an outer
// one started, and leaves it running. For the text module, the presence of a system font serves as
// the running test.
MediaWriterModules::MediaWriterModules(unsigned modules)
{
    ModuleServices* phs = MediaWriter_Services();
    if ((modules & MEDIAWRITER_TEXT) && !Text_GetSystemFont() && Text_SysInitialize(phs, nullptr) == 0) {
        started_ |= MEDIAWRITER_TEXT;
        Text_SysStartup();
    }
    if ((modules & MEDIAWRITER_PCX) && !Pcx_IsInitialised() && Pcx_SysInitialize(phs, nullptr) == 0)
        started_ |= MEDIAWRITER_PCX;
    if ((modules & MEDIAWRITER_TOKENIZE) && !Tokenize_IsInitialised() && Tokenize_SysInitialize(phs, nullptr) == 0)
        started_ |= MEDIAWRITER_TOKENIZE;
}

// Stops only what this object started, in the reverse of the constructor's order.
MediaWriterModules::~MediaWriterModules()
{
    if (Started(MEDIAWRITER_TOKENIZE))
        Tokenize_SysTerminate();
    if (Started(MEDIAWRITER_PCX))
        Pcx_SysTerminate();
    if (Started(MEDIAWRITER_TEXT)) {
        Text_SysShutdown();
        Text_SysTerminate();
    }
}

// Doubles each glyph of the system font and adds a one-pixel shadow. The result is a 32-byte
// header, 95 glyph indices of 2 bytes, 95 records of 16 bytes, then the pixels, which start at
// byte 32 + 190 + 1520 = 1742.
std::vector<uint8_t> MediaWriter_BuildFont(void)
{
    // Must outlive the last use of the font; the module is stopped, if it was started here, when
    // the function returns.
    MediaWriterModules modules(MEDIAWRITER_TEXT);
    MHANDLE system = Text_GetSystemFont();
    const Font* source = Text_LockFont(system);
    const int32_t n = FONT_LAST - FONT_FIRST + 1;
    const int32_t ascent = source->ascent * FONT_SCALE;
    // The extra row leaves room for the shadow, as do the extra column and row of each glyph
    // below.
    const int32_t lineHeight = source->lineHeight * FONT_SCALE + 1;

    std::vector<uint8_t> records, pixels;
    for (int code = FONT_FIRST; code <= FONT_LAST; ++code) {
        const FontGlyph* g = Text_GetGlyph(source, code);
        const uint8_t* body = Text_GetGlyphPixels(source, g);
        const int32_t width = g->width * FONT_SCALE + 1;
        const int32_t height = g->height * FONT_SCALE + 1;
        // Pixels outside the body read as empty, which lets the shadow lookup step over the edge.
        // The negative test has to come before the division: -1 / 2 is 0 in C++, so x = -1 would
        // otherwise read column 0.
        auto bodyAt = [&](int32_t x, int32_t y) {
            if (x < 0 || y < 0 || x >= g->width * FONT_SCALE || y >= g->height * FONT_SCALE)
                return false;
            return body[(y / FONT_SCALE) * g->width + x / FONT_SCALE] != 0;
        };
        uint8_t record[16] = {};
        // Taken before this glyph's pixels are appended, so it is the glyph's offset from the
        // start of the pixel block.
        ByteOrder_PutU32(record, uint32_t(pixels.size()));
        // The advance does not count the shadow column. These three fields are single bytes, so a
        // source advance may be at most 127 and a source offset must lie in -64 to 63.
        record[4] = uint8_t(g->advance * FONT_SCALE);
        record[5] = uint8_t(int8_t(g->xOffset * FONT_SCALE));
        record[6] = uint8_t(int8_t(g->yOffset * FONT_SCALE));
        ByteOrder_PutU32(record + 8, uint32_t(width));
        ByteOrder_PutU32(record + 12, uint32_t(height));
        records.insert(records.end(), record, record + 16);
        // The body twice as large; a shadow one pixel down and right.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels.push_back(bodyAt(x, y) ? 255 : bodyAt(x - 1, y - 1) ? 1 : 0);
    }
    Text_UnlockFont(system);

    std::vector<uint8_t> file;
    mediawriter_Put32(file, 0);
    mediawriter_Put32(file, uint32_t(pixels.size()));
    mediawriter_Put32(file, uint32_t(lineHeight));
    mediawriter_Put32(file, uint32_t(ascent));
    mediawriter_Put32(file, 0);
    mediawriter_Put32(file, 1);
    mediawriter_Put32(file, FONT_FIRST);
    mediawriter_Put32(file, FONT_LAST);
    // Maps code - FONT_FIRST to a record, here one to one: 'A' (65) has entry 33 and record 33.
    for (int32_t i = 0; i < n; ++i)
        mediawriter_Put16(file, uint32_t(i));
    file.insert(file.end(), records.begin(), records.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Sixteen fixed colours, then four ramps of 60 starting at 16, 76, 136 and 196, which fill the 256
// entries exactly. MediaWriter_DrawPicture relies on the positions of the sky and earth ramps.
Palette MediaWriter_BuildPalette(void)
{
    static const uint32_t classic[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    // Clamping keeps a channel above 255 from spilling into its neighbour's byte.
    auto rgb = [](int r, int g, int b) {
        return uint32_t(std::clamp(r, 0, 255)) | uint32_t(std::clamp(g, 0, 255)) << 8 |
               uint32_t(std::clamp(b, 0, 255)) << 16;
    };
    Palette palette{};
    for (int i = 0; i < 16; ++i) {
        // The table reads 0xRRGGBB; palette words are 0x00BBGGRR.
        uint32_t c = classic[i];
        palette.entries[i] = rgb(int(c >> 16), int((c >> 8) & 0xFF), int(c & 0xFF));
    }
    // Dividing by 59, the last index, makes a ramp end exactly on its final value: grey reaches
    // 255 at i = 59.
    for (int i = 0; i < 60; ++i) {
        palette.entries[16 + i] = rgb(i * 255 / 59, i * 255 / 59, i * 255 / 59);           // grey
        palette.entries[76 + i] = rgb(40 + i * 2, 80 + i * 2, 150 + i * 105 / 59);         // sky
        palette.entries[136 + i] = rgb(90 + i * 2, 45 + i * 3 / 2, 20 + i / 2);            // earth
        palette.entries[196 + i] = rgb(150 + i * 105 / 59, 40 + i * 3, i * 2);             // flame
    }
    return palette;
}

// Returns palette indices, rows top first. The sky runs from 135 in the top row down to 76 in the
// bottom one; the max(1, ...) divisors keep a picture one row high from dividing by zero.
std::vector<uint8_t> MediaWriter_DrawPicture(int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Three mesa layers, each a flat top with sloping sides.
            uint8_t colour = uint8_t(76 + (height - 1 - y) * 59 / std::max(1, height - 1));
            // Later layers overwrite earlier ones and so appear nearer. At 320 x 200, layer 0 has
            // its centre at x = 53 and its top at row 100, is 64 pixels wide to each side there,
            // and grows one pixel per side every two rows. The cap of 59 keeps colours inside the
            // earth ramp, 136 to 195.
            for (int layer = 0; layer < 3; ++layer) {
                int32_t centre = width * (1 + 2 * layer) / 6;
                int32_t top = height * (5 + layer) / 10;
                int32_t half = width / 5 + (y - top) / 2;
                if (y >= top && std::abs(x - centre) <= half)
                    colour = uint8_t(136 + std::min(59, layer * 18 + (y - top) * 20 / std::max(1, height - top)));
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
        }
    }
    return pixels;
}

// A caller that passes its own services must have the PCX module running on that same table, since
// the file is opened through it and then handed to the module. Null selects the tools' table.
bool MediaWriter_WritePcx(const std::string& path, const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                          const Palette& palette, ModuleServices* services)
{
    ModuleServices* phs = services ? services : MediaWriter_Services();
    // Checked before the open, so a size mismatch does not touch an existing file.
    if (pixels.size() != size_t(width) * size_t(height))
        return false;
    MediaWriterModules modules(MEDIAWRITER_PCX);
    std::vector<uint8_t> copy = pixels;
    Bitmap bitmap{};
    bitmap.bits = copy.data();
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bytesPerPixel = 1;
    MFILE file = phs->fileOpen(path.c_str(), "wb");
    if (!file)
        return false;
    int result = Pcx_WriteImage(file, &bitmap, &palette);
    phs->fileClose(file);
    return result == 0;
}

bool MediaWriter_WritePicture(const std::string& path, int32_t width, int32_t height)
{
    return MediaWriter_WritePcx(path, MediaWriter_DrawPicture(width, height), width, height,
                                MediaWriter_BuildPalette());
}

// Builds a complete wave file. The sample loop writes 16-bit values for anything but 8, so bits
// must be 8 or 16. Half a second at 22050 Hz, 16 bits, mono gives 11025 frames and 22050 data
// bytes.
std::vector<uint8_t> MediaWriter_BuildTone(uint32_t rate, uint16_t bits, uint16_t channels, double frequency,
                                           double seconds)
{
    const uint32_t frames = uint32_t(rate * seconds);
    const uint16_t align = uint16_t(channels * bits / 8);
    const uint32_t dataSize = frames * align;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows it: "WAVE" (4), the fmt chunk's header and body (8 + 16),
    // the data chunk's header (8) and the samples.
    mediawriter_Put32(out, 4 + 8 + 16 + 8 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    mediawriter_Put32(out, 16);
    mediawriter_Put16(out, 1);   // PCM
    mediawriter_Put16(out, channels);
    mediawriter_Put32(out, rate);
    mediawriter_Put32(out, rate * align);
    mediawriter_Put16(out, align);
    mediawriter_Put16(out, bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    mediawriter_Put32(out, dataSize);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i) {
        // Half volume, with a short fade at both ends against clicks.
        double fade = std::min({1.0, i / (rate * 0.01), (frames - i) / (rate * 0.01)});
        double v = 0.5 * fade * std::sin(2 * pi * frequency * i / rate);
        for (uint16_t c = 0; c < channels; ++c) {
            // In a wave file 8-bit samples are unsigned around 128, while 16-bit ones are signed
            // around 0.
            if (bits == 8)
                out.push_back(uint8_t(std::lround(128 + 127 * v)));
            else
                mediawriter_Put16(out, uint32_t(uint16_t(int16_t(std::lround(32767 * v)))));
        }
    }
    return out;
}

namespace {
// A RIFF WAVE header for PCM of 16 bits.
std::vector<uint8_t> mediawriter_WavHeader(uint32_t rate, uint16_t channels, uint32_t frames)
{
    const uint16_t align = uint16_t(channels * 2);
    // The sizes are fixed here, before any sample exists, so the caller must append exactly frames
    // * channels samples.
    const uint32_t dataSize = frames * align;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    mediawriter_Put32(out, 4 + 8 + 16 + 8 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    mediawriter_Put32(out, 16);
    mediawriter_Put16(out, 1);
    mediawriter_Put16(out, channels);
    mediawriter_Put32(out, rate);
    mediawriter_Put32(out, rate * align);
    mediawriter_Put16(out, align);
    mediawriter_Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    mediawriter_Put32(out, dataSize);
    return out;
}

// Clamps first, because a value beyond 1.0 would wrap to the opposite sign in 16 bits. Full scale
// is 32767 either way.
void mediawriter_PutSample(std::vector<uint8_t>& out, double v)
{
    v = std::max(-1.0, std::min(1.0, v));
    mediawriter_Put16(out, uint32_t(uint16_t(int16_t(std::lround(32767 * v)))));
}
}  // namespace

// Returns an empty vector for an unknown kind or a length under one frame, which Mkmedia_Main
// takes as failure.
std::vector<uint8_t> MediaWriter_BuildEffect(const std::string& kind, double seconds)
{
    const uint32_t rate = 22050;
    const uint32_t frames = uint32_t(rate * seconds);
    if ((kind != "chirp" && kind != "noise") || frames == 0)
        return {};
    std::vector<uint8_t> out = mediawriter_WavHeader(rate, 1, frames);
    const double pi = 3.14159265358979323846;
    double phase = 0;
    // A fixed seed, so the same length gives the same noise on each run.
    uint32_t noise = 0x12345678u;
    for (uint32_t i = 0; i < frames; ++i) {
        double t = double(i) / frames;
        double fade = std::min(1.0, (frames - i) / (rate * 0.01));
        double v;
        if (kind == "chirp") {
            // The phase is summed step by step because the pitch rises from 300 towards 1800 Hz;
            // multiplying the current pitch by the elapsed time would sweep too far.
            phase += 2 * pi * (300.0 + 1500.0 * t) / rate;
            v = 0.6 * std::sin(phase) * fade;
        } else {
            // Relies on unsigned wrap-around modulo 2^32. Read as signed and divided by 2^31, the
            // state gives a value from -1 up to just under 1.
            noise = noise * 1664525u + 1013904223u;
            double white = double(int32_t(noise)) / 2147483648.0;
            // The decay follows t, the fraction of the whole, so a sound of any length sinks to
            // about 0.7 % before the final fade.
            v = 0.7 * white * std::exp(-5.0 * t) * fade;
        }
        mediawriter_PutSample(out, v);
    }
    return out;
}

// Mixes a broken-chord lead with a steady bass in 16-bit stereo. The variant picks one of five
// keys and one of three tempos, so the results repeat after 15 variants. It must not be negative,
// as % would then give negative steps.
std::vector<uint8_t> MediaWriter_BuildMusic(int32_t variant, double seconds)
{
    const uint32_t rate = 22050;
    const uint32_t frames = uint32_t(rate * seconds);
    std::vector<uint8_t> out = mediawriter_WavHeader(rate, 2, frames);
    const double pi = 3.14159265358979323846;
    // Chords as semitones above the key: I, VI, IV, V.
    static const int chords[4][3] = {{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}};
    const double key = 220.0 * std::pow(2.0, (variant % 5) / 12.0);
    const double beat = 60.0 / (100.0 + 15.0 * (variant % 3)) / 2;   // eighth notes
    // For variant 0 the beat is 60 / 100 / 2 = 0.3 s, or 6615 frames.
    const uint32_t noteFrames = uint32_t(rate * beat);
    for (uint32_t i = 0; i < frames; ++i) {
        uint32_t note = i / noteFrames;
        double inNote = double(i % noteFrames) / noteFrames;
        // A chord lasts eight notes, and the four chords repeat after 32.
        const int* chord = chords[(note / 8) % 4];
        // The tone index runs on across chord changes: note 8 opens the second chord on its third
        // tone, since 8 % 3 is 2.
        double arp = key * 2 * std::pow(2.0, chord[note % 3] / 12.0);
        double bass = key / 2 * std::pow(2.0, chord[0] / 12.0);
        double t = double(i) / rate;
        double env = std::exp(-4.0 * inNote);
        double lead = 0.30 * env * std::sin(2 * pi * arp * t);
        double low = 0.25 * std::sin(2 * pi * bass * t);
        double fade = std::min({1.0, i / (rate * 0.05), (frames - i) / (rate * 0.05)});
        // The lead leans left on even notes and right on odd ones.
        double lean = note % 2 ? 0.7 : 1.0;
        // Left goes before right, as stereo frames require. The peak is 0.30 + 0.25 = 0.55, well
        // below the clamp.
        mediawriter_PutSample(out, fade * (lead * lean + low));
        mediawriter_PutSample(out, fade * (lead * (1.7 - lean) + low));
    }
    return out;
}

// Returns 0 on success, 1 when a value is refused or the output fails, and 2 for a usage error or
// unknown kind. Effect and music without their two extra arguments also end in the last branch and
// return 2.
int Mkmedia_Main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: mkmedia font OUT | picture OUT [WIDTH HEIGHT] | tone OUT [HZ SECONDS]"
                        " | effect OUT KIND SECONDS | music OUT VARIANT SECONDS\n");
        return 2;
    }
    std::string kind = argv[1], out = argv[2];
    bool ok = false;
    if (kind == "font") {
        ok = BmbWriter_WriteFile(out, MediaWriter_BuildFont());
    } else if (kind == "picture") {
        // Both sizes must be given, or both defaults apply. Text that is not a number becomes 0
        // and fails the range test.
        int32_t width = argc > 4 ? atoi(argv[3]) : 320;
        int32_t height = argc > 4 ? atoi(argv[4]) : 200;
        ok = width > 0 && height > 0 && width <= 4096 && height <= 4096 &&
             MediaWriter_WritePicture(out, width, height);
    } else if (kind == "tone") {
        double hz = argc > 4 ? atof(argv[3]) : 440.0;
        double seconds = argc > 4 ? atof(argv[4]) : 0.5;
        ok = hz > 0 && seconds > 0 && seconds <= 60 &&
             BmbWriter_WriteFile(out, MediaWriter_BuildTone(22050, 16, 1, hz, seconds));
    } else if (kind == "effect" && argc > 4) {
        double seconds = atof(argv[4]);
        std::vector<uint8_t> wav = seconds > 0 && seconds <= 10 ? MediaWriter_BuildEffect(argv[3], seconds)
                                                                : std::vector<uint8_t>{};
        ok = !wav.empty() && BmbWriter_WriteFile(out, wav);
    } else if (kind == "music" && argc > 4) {
        int32_t variant = atoi(argv[3]);
        double seconds = atof(argv[4]);
        ok = variant >= 0 && seconds > 0 && seconds <= 120 &&
             BmbWriter_WriteFile(out, MediaWriter_BuildMusic(variant, seconds));
    } else {
        fprintf(stderr, "mkmedia: unknown kind %s\n", kind.c_str());
        return 2;
    }
    if (!ok)
        fprintf(stderr, "mkmedia: cannot write %s\n", out.c_str());
    return ok ? 0 : 1;
}
