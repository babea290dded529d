/*
 * Checks generated media by passing it through the game's own readers: a font through the text
 * module, a picture through the PCX reader, and tones, effects and music through the WAV reader.
 * The results are compared with known pixels, with the writer's own picture and palette, or with
 * the expected header fields and sample levels. The reading modules must be set up before use,
 * either by a MediaWriterModules object or by Wav_SysInitialize with the writer's services. Images
 * and waves come back as handles, which a test locks to reach the bytes and then frees.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Services.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "devices/Wav.h"
#include "platform/OsFile.h"
#include "tools/MediaWriter.h"

namespace {

TEST(MediaWriterTest, GeneratedFontDrawsKnownPixels)
{
    // The text module on the writer's table, for the parse and the drawing.
    MediaWriterModules modules(MEDIAWRITER_TEXT);
    std::vector<uint8_t> file = MediaWriter_BuildFont();
    MHANDLE font;
    ASSERT_EQ(Text_ParseNfnt(file.data(), file.size(), &font), 0);

    std::vector<uint8_t> pixels(9 * 13, 0);
    Bitmap canvas{};
    canvas.bits = pixels.data();
    canvas.width = 9;
    canvas.height = 13;
    canvas.bytesPerPixel = 1;
    ClipRect clip = {0, 0, 9, 13};
    TextContext context;
    Text_InitContext(&context, &canvas, &clip);
    context.font = font;
    // y is the baseline: with an ascent of 10, the top row of the letter lands on canvas row 0.
    context.y = 10;
    context.foreground = 15;
    Text_DrawText(&context, "I");
    std::vector<std::string> rows;
    for (int y = 0; y < 13; ++y) {
        std::string row;
        // Each pixel becomes one hex digit, so a failed comparison prints the glyph as a picture.
        // Only the low four bits show: colour 15 reads as F, while 16 would read as 0.
        for (int x = 0; x < 9; ++x)
            row += "0123456789ABCDEF"[pixels[size_t(y * 9 + x)] & 15];
        rows.push_back(row);
    }
    // The body in the foreground colour, its shadow in colour 1.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "FFFFFF000", "FFFFFF100", "01FF11100", "00FF10000", "00FF10000", "00FF10000",
                        "00FF10000", "00FF10000", "FFFFFF000", "FFFFFF100", "011111100", "000000000",
                        "000000000"}));
    EXPECT_EQ(context.x, 8);

    Font* f = Text_LockFont(font);
    EXPECT_EQ(f->first, 32);
    EXPECT_EQ(f->last, 126);
    EXPECT_EQ(f->lineHeight, 13);
    EXPECT_EQ(f->ascent, 10);
    Text_UnlockFont(font);
    // Word wrap with the generated font: eight pixels a character.
    ClipRect narrow = {0, 0, 60, 100};
    context.clip = &narrow;
    // Drawing the letter left x at 8, so it goes back to the left edge before measuring.
    context.x = 0;
    context.flags = TEXT_WORDWRAP;
    // Ten characters need 80 pixels and the clip has 60, so the text breaks at the space. The
    // wider line is RIDER, 5 x 8 = 40, and two lines of 13 make the height 26.
    EXPECT_EQ(Text_GetStringWidth(&context, "MESA RIDER"), 40);
    EXPECT_EQ(Text_GetStringHeight(&context, "MESA RIDER"), 26);
    Text_FreeFont(font);
}

TEST(MediaWriterTest, PictureReadsBackWithItsPalette)
{
    ModuleServices* phs = MediaWriter_Services();
    MediaWriterModules modules(MEDIAWRITER_PCX);   // for the reading back
    std::string path = ::testing::TempDir() + "mediawriter-title.pcx";
    ASSERT_TRUE(MediaWriter_WritePicture(path, 64, 40));
    MFILE file = phs->fileOpen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Bitmap image{};
    ASSERT_EQ(Pcx_ReadImage(file, &image, 0), 0);
    // The palette sits at the end of a PCX file: one marker byte and 256 x 3 colour bytes, 769 in
    // all. Seeking from the end makes this independent of where reading the image left the file.
    ASSERT_EQ(phs->fileSeek(file, -769, 2), 0);
    Palette palette{};
    EXPECT_EQ(Pcx_ReadPal(file, &palette), 0);
    phs->fileClose(file);

    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 40);
    auto* bits = static_cast<uint8_t*>(phs->handleLock(image.handle));
    // The rows are compared as one block of 64 x 40 bytes, so the image must come back without
    // padding between rows.
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 64 * 40), MediaWriter_DrawPicture(64, 40));
    phs->handleFree(image.handle);
    Palette expected = MediaWriter_BuildPalette();
    EXPECT_EQ(std::memcmp(palette.entries, expected.entries, sizeof palette.entries), 0);
    // Red is in the low byte of an entry: 0x5555FF is red 255 with green and blue 85.
    EXPECT_EQ(palette.entries[12], 0x5555FFu);   // the error colour: light red
    EXPECT_EQ(palette.entries[10], 0x55FF55u);   // the debug colour: light green
}

TEST(MediaWriterTest, TonesReadBackInEveryFormat)
{
    ModuleServices* phs = MediaWriter_Services();
    Wav_SysInitialize(phs, nullptr);
    struct Case { uint16_t bits, channels; };
    for (Case c : {Case{8, 1}, Case{8, 2}, Case{16, 1}, Case{16, 2}}) {
        std::vector<uint8_t> file = MediaWriter_BuildTone(11025, c.bits, c.channels, 440.0, 0.1);
        MHANDLE wave = Wav_ReadMemory(file.data(), int32_t(file.size()));
        ASSERT_NE(wave, nullptr) << c.bits << " " << c.channels;
        auto* data = static_cast<uint8_t*>(phs->handleLock(wave));
        // 0.1 s at 11025 Hz is 1102.5 frames, cut to 1102. In 16-bit stereo that makes 1102 x 2 x
        // 2 = 4408 bytes.
        uint32_t bytes = 1102u * c.channels * (c.bits / 8);
        EXPECT_EQ(ByteOrder_GetU32(data + WAVEDATA_SIZE), bytes);
        EXPECT_EQ(ByteOrder_GetU16(data + WAVEDATA_CHANNELS), c.channels);
        EXPECT_EQ(ByteOrder_GetU32(data + WAVEDATA_RATE), 11025u);
        EXPECT_EQ(ByteOrder_GetU16(data + WAVEDATA_BITS), c.bits);
        // The first sample starts the fade from silence.
        if (c.bits == 8)
            EXPECT_EQ(data[WAVEDATA_SAMPLES], 128);
        else
            EXPECT_EQ(ByteOrder_GetU16(data + WAVEDATA_SAMPLES), 0u);
        phs->handleFree(wave);
    }
}

// Effects and music pieces read back as WAV files of the length asked for,
// and are not silent; an unknown effect kind gives nothing.
TEST(MediaWriterTest, EffectsAndMusicReadBackAndSound)
{
    ModuleServices* phs = MediaWriter_Services();
    Wav_SysInitialize(phs, nullptr);
    // Frames are seconds x 22050 with the fraction dropped, so 0.25 s gives 5512. Effects are mono
    // and music is stereo.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint16_t channels;
        uint32_t frames;
    } cases[] = {
        {"chirp", MediaWriter_BuildEffect("chirp", 0.25), 1, 5512},
        {"noise", MediaWriter_BuildEffect("noise", 0.5), 1, 11025},
        {"music 0", MediaWriter_BuildMusic(0, 2.0), 2, 44100},
        {"music 3", MediaWriter_BuildMusic(3, 1.0), 2, 22050},
    };
    for (Case& c : cases) {
        MHANDLE wave = Wav_ReadMemory(c.file.data(), int32_t(c.file.size()));
        ASSERT_NE(wave, nullptr) << c.what;
        auto* data = static_cast<uint8_t*>(phs->handleLock(wave));
        EXPECT_EQ(ByteOrder_GetU32(data + WAVEDATA_SIZE), c.frames * 2u * c.channels) << c.what;
        EXPECT_EQ(ByteOrder_GetU16(data + WAVEDATA_CHANNELS), c.channels);
        EXPECT_EQ(ByteOrder_GetU32(data + WAVEDATA_RATE), 22050u);
        int peak = 0;
        // Samples of both channels are scanned, two bytes each. The cast to int16_t restores the
        // sign, without which a faint -1 would count as 65535, and widening to int before abs
        // keeps -32768 in range.
        for (uint32_t i = 0; i < c.frames * c.channels; ++i)
            peak = std::max(peak, std::abs(int(int16_t(ByteOrder_GetU16(data + WAVEDATA_SAMPLES + 2 * i)))));
        EXPECT_GT(peak, 5000) << c.what;
        phs->handleFree(wave);
    }
    EXPECT_TRUE(MediaWriter_BuildEffect("whistle", 0.5).empty());
}

}   // namespace
