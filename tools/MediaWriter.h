// Generators of the game's own media, run at build time and by tests: a
// .bmf font ('NFNT') made from the built-in system font drawn twice as large
// with a shadow, a title picture and the game palette as PCX files, and WAV
// tones. Every file is written by the game's own writers and helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/DisplayPalette.h"

struct ModuleServices;

// The table the generators run the Text and PCX modules with (real files,
// movable blocks on the C heap).
ModuleServices* MediaWriter_Services(void);

// The modules a generator works through, for one piece of work: each one that
// is not running is brought up on the writer's table and given back (shut
// down and terminated) at the end of the scope; one the process already runs
// is used as it is. A generator called inside a program (a test) so leaves
// none of the program's modules started: the program starts its own later
// on its own table, clean.
enum : unsigned {
    MEDIAWRITER_TEXT = 1,       // the text module, started (its system font)
    MEDIAWRITER_PCX = 2,        // the picture reader and writer
    MEDIAWRITER_TOKENIZE = 4,   // the tokenizer
};
class MediaWriterModules {
public:
    explicit MediaWriterModules(unsigned modules);
    ~MediaWriterModules();
    MediaWriterModules(const MediaWriterModules&) = delete;
    MediaWriterModules& operator=(const MediaWriterModules&) = delete;
    // Whether this scope brought `module` up (and gives it back).
    bool Started(unsigned module) const { return (started_ & module) != 0; }

private:
    unsigned started_ = 0;
};

// The font: codes 32 to 126, glyphs 9 x 13 (body value 255, shadow value 1),
// advance 8, line height 13, ascent 10.
std::vector<uint8_t> MediaWriter_BuildFont(void);

// The game palette: 0 black, 1 to 15 the sixteen classic text colours
// (10 light green, 12 light red, 15 white), then ramps of grey, sky, earth
// and flame.
Palette MediaWriter_BuildPalette(void);
// A picture of width x height pixels: a sky ramp over layered mesas.
std::vector<uint8_t> MediaWriter_DrawPicture(int32_t width, int32_t height);
// Writes the picture with the palette as a PCX file; false on failure.
bool MediaWriter_WritePicture(const std::string& path, int32_t width, int32_t height);
// Writes width x height pixels (rows top first) with the palette as a PCX
// file through the services table the PCX module runs with (0: the
// generators' own); false when the pixels are not width x height or the
// file cannot be written.
bool MediaWriter_WritePcx(const std::string& path, const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                          const Palette& palette, ModuleServices* services = nullptr);

// A RIFF WAVE file of a sine tone: PCM, 8 bits (unsigned) or 16 bits
// (signed), one or two channels.
std::vector<uint8_t> MediaWriter_BuildTone(uint32_t rate, uint16_t bits, uint16_t channels, double frequency,
                                           double seconds);

// A sound effect of 16-bit mono PCM at 22050 Hz: "chirp" (a rising sweep)
// or "noise" (a burst of noise that dies away); empty for another kind.
std::vector<uint8_t> MediaWriter_BuildEffect(const std::string& kind, double seconds);

// A piece of music of 16-bit stereo PCM at 22050 Hz: an arpeggio over four
// chords with a bass line, each variant in its own key and tempo.
std::vector<uint8_t> MediaWriter_BuildMusic(int32_t variant, double seconds);

// mkmedia font OUT | picture OUT [WIDTH HEIGHT] | tone OUT [HZ SECONDS]
//         | effect OUT KIND SECONDS | music OUT VARIANT SECONDS.
// Returns the process status.
int Mkmedia_Main(int argc, char** argv);
