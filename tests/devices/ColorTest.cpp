#include <gtest/gtest.h>

#include "devices/Color.h"

namespace {

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

TEST(Color, DistanceWeighsLuminance)
{
    EXPECT_EQ(Color_Distance(Rgb(10, 20, 30), Rgb(10, 20, 30)), 0);
    EXPECT_EQ(Color_Distance(0, Rgb(255, 255, 255)), 3 * 255 * 255 + 255 * 255);
    // L(red 10) = 3, so the distance is 3^2 + 10^2.
    EXPECT_EQ(Color_Distance(0, Rgb(10, 0, 0)), 9 + 100);
    // Green weighs more than blue through the luminance.
    EXPECT_GT(Color_Distance(0, Rgb(0, 100, 0)), Color_Distance(0, Rgb(0, 0, 100)));
    EXPECT_EQ(Color_Distance(Rgb(1, 2, 3), Rgb(4, 5, 6)), Color_Distance(Rgb(4, 5, 6), Rgb(1, 2, 3)));
}

TEST(Color, FindNearestPrefersTheLowestIndexAndSkipsEntryZero)
{
    Palette p{};
    for (uint32_t i = 0; i < 256; ++i)
        p.entries[i] = Rgb(i / 2, i / 3, i / 4);
    p.entries[0] = Rgb(255, 255, 255);    // never a candidate
    p.entries[10] = Rgb(200, 0, 0);
    p.entries[20] = Rgb(200, 0, 0);
    EXPECT_EQ(Color_FindNearest(&p, 1, 255, Rgb(200, 0, 0)), 10);
    EXPECT_EQ(Color_FindNearest(&p, 11, 255, Rgb(200, 0, 0)), 20);
    EXPECT_EQ(Color_FindNearest(&p, 1, 255, Rgb(255, 255, 255)), 255);   // the brightest entry
    EXPECT_EQ(Color_FindNearest(&p, 1, 255, 0), 1);
    EXPECT_EQ(Color_FindNearest(&p, 37, 37, 0), 37);
}

TEST(ColorDeathTest, FindNearestAssertsItsBounds)
{
    Palette p{};
    EXPECT_DEATH(Color_FindNearest(&p, 0, 255, 0), "startIndex > 0");
    EXPECT_DEATH(Color_FindNearest(&p, 1, 256, 0), "stopIndex < 256");
}

TEST(Color, GammaCorrectsSixBitComponents)
{
    Palette p{};
    for (uint32_t i = 0; i < 64; ++i)
        p.entries[i] = Rgb(i, 63 - i, 63) | 0x5A000000u;
    Palette same = p;
    Color_GammaCorrectRange(&same, 0, 64, 1.0f);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(same.entries[i], p.entries[i]) << i;

    Palette squared = p;
    Color_GammaCorrectRange(&squared, 10, 20, 2.0f);
    EXPECT_EQ(squared.entries[9], p.entries[9]);
    EXPECT_EQ(squared.entries[20], p.entries[20]);
    // 16/63 squared times 63 = 4.06; 63 stays 63; the fourth byte is kept.
    EXPECT_EQ(squared.entries[16] & 0xFF, 4u);
    EXPECT_EQ((squared.entries[16] >> 16) & 0xFF, 63u);
    EXPECT_EQ(squared.entries[16] >> 24, 0x5Au);

    // Components above 63 are capped; reversed or outside ranges do nothing.
    Palette wide{};
    wide.entries[0] = Rgb(200, 0, 0);
    Color_GammaCorrectRange(&wide, 0, 1, 0.5f);
    EXPECT_EQ(wide.entries[0], Rgb(63, 0, 0));
    Color_GammaCorrectRange(&wide, 5, 2, 0.5f);
    Color_GammaCorrectRange(&wide, -100, 1000, 1.0f);
}

TEST(Color, BlendTableMapsTowardTheColour)
{
    Palette p{};
    for (uint32_t i = 0; i < 256; ++i)
        p.entries[i] = Rgb(i, i, i);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(i);
    // Half way toward white: entry 100 becomes (255 + 100) / 2 = 177.
    Color_BuildBlendTable(&p, table, 1, 256, Rgb(255, 255, 255), 50);
    EXPECT_EQ(table[100], 177);
    EXPECT_EQ(table[255], 255);
    EXPECT_EQ(table[0], 0);   // outside the range
}

TEST(Color, HueLightnessSaturationToRgb)
{
    struct Case { uint32_t hsl, rgb; };
    const Case cases[] = {
        {0x00008000u, 0x00808080u},   // no saturation: grey of the lightness
        {0x0000FFFFu, 0x00FFFFFFu},   // full lightness: white
        {0x00007FFFu, 0x00FE0000u},   // hue 0: red (the integer scale gives 254)
        {0x00557FFFu, 0x0000FE00u},   // hue 85: green
        {0x00AA7FFFu, 0x000000FEu},   // hue 170: blue
        {0x00008000u | 0xFF, 0x00FF0101u},   // lightness 128: m1 = 255 lifts the other channels to 1
        {0x7F008000u, 0x7F808080u},   // the top byte is kept
    };
    for (const Case& c : cases) {
        uint32_t out = 0;
        Color_HSLToRGB(c.hsl, &out);
        EXPECT_EQ(out, c.rgb) << std::hex << c.hsl;
    }
}

}   // namespace
