/*
 * Measures how far apart two palette colours are and uses that to find the nearest entry and to
 * rebuild blend tables; it also gamma-corrects palette ranges and converts hue, lightness and
 * saturation to red, green and blue. Blending goes through the nearest-entry search, which in turn
 * calls the distance function. The arithmetic keeps no state: the life cycle record is read only
 * by the assertions and the life cycle functions.
 */
#include "devices/Color.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Module.h"
#include "core/ModuleLife.h"

// phs is null at the start, so an assertion that fails before a services table is set goes
// straight to Services_AssertFail.
static ModuleLife color_life = {"Color", nullptr, false, false};

int Color_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&color_life, services, desc, Color_SysInitialize);
    if (result == 0 && desc) {
        desc->terminate = Color_SysTerminate;
        desc->startup = Color_SysStartup;
        desc->shutdown = Color_SysShutdown;
    }
    return result;
}

void Color_SysTerminate(void)
{
    ModuleLife_Terminate(&color_life);
}

int Color_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&color_life) != 0)
        return 1;
    ModuleLife_Started(&color_life);
    return 0;
}

void Color_SysShutdown(void)
{
    ModuleLife_Shutdown(&color_life);
}

static void color_Assert(bool ok, const char* text, int line)
{
    if (ok)
        return;
    if (color_life.phs)
        color_life.phs->assertFail(text, __FILE__, line);
    Services_AssertFail(text, __FILE__, line);
}

static int32_t color_Red(uint32_t c) { return int32_t(c & 0xFF); }
static int32_t color_Green(uint32_t c) { return int32_t((c >> 8) & 0xFF); }
static int32_t color_Blue(uint32_t c) { return int32_t((c >> 16) & 0xFF); }

// Squaring makes the order of a and b irrelevant. For 0x000000 against 0x00000A (red 10) the
// luminances are 0 and 30 / 10 = 3, so the result is 9 + 100 = 109.
int32_t Color_Distance(uint32_t a, uint32_t b)
{
    int32_t la = (3 * color_Red(a) + 5 * color_Green(a) + 2 * color_Blue(a)) / 10;
    int32_t lb = (3 * color_Red(b) + 5 * color_Green(b) + 2 * color_Blue(b)) / 10;
    int32_t dl = lb - la, db = color_Blue(b) - color_Blue(a), dg = color_Green(b) - color_Green(a),
            dr = color_Red(b) - color_Red(a);
    return dl * dl + db * db + dg * dg + dr * dr;
}

uint8_t Color_FindNearest(const Palette* palette, int32_t startIndex, int32_t stopIndex, uint32_t colour)
{
    color_Assert(startIndex > 0, "startIndex > 0", __LINE__);
    color_Assert(stopIndex < 256, "stopIndex < 256", __LINE__);
    int32_t best = INT32_MAX;
    int32_t answer = startIndex;
    // An exact match has distance 0, which no later entry can beat, so the search ends there.
    for (int32_t i = startIndex; i <= stopIndex && best > 0; ++i) {
        int32_t d = Color_Distance(colour, palette->entries[i]);
        if (d < best) {
            best = d;
            answer = i;
        }
    }
    return uint8_t(answer);
}

void Color_GammaCorrectRange(Palette* palette, int32_t start, int32_t stop, float exponent)
{
    start = std::max(start, 0);
    stop = std::min(stop, 256);
    for (int32_t i = start; i < stop; ++i) {
        uint32_t entry = palette->entries[i];
        uint32_t result = entry & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            // The fraction is cut off on storing, not rounded: with exponent 0.5 a component of 16
            // gives about 31.7 and is stored as 31.
            double v = std::pow(double((entry >> shift) & 0xFF) / 63.0, double(exponent)) * 63.0;
            if (!(v <= 63.0))   // also catches a NaN
                v = 63.0;
            if (v < 0.0)
                v = 0.0;
            result |= uint32_t(v) << shift;
        }
        palette->entries[i] = result;
    }
}

void Color_BuildBlendTable(const Palette* palette, uint8_t* table, int32_t start, int32_t stop, uint32_t colour,
                           int32_t percent)
{
    color_Assert(start > 0, "startIndex > 0", __LINE__);
    stop = std::min(stop, 256);
    // The loop excludes stop but the search includes its last index and asserts that it is below
    // 256, so 256 has to become 255 here.
    int32_t searchStop = std::min(stop, 255);
    for (int32_t i = start; i < stop; ++i) {
        // The old table[i] selects the source colour before it is overwritten; a second run
        // therefore blends the results of the first.
        uint32_t source = palette->entries[table[i]];
        uint32_t blend = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            int32_t c = int32_t((colour >> shift) & 0xFF), s = int32_t((source >> shift) & 0xFF);
            blend |= (uint32_t((c * percent + s * (100 - percent)) / 100) & 0xFF) << shift;
        }
        table[i] = Color_FindNearest(palette, start, searchStop, blend);
    }
}

// One channel of the conversion for a hue brought into 0..254.
static int32_t color_HueChannel(int32_t m1, int32_t m2, int32_t h)
{
    // The callers pass hue + 85 and hue - 85, so h can arrive as -85..340. The circle has 255
    // steps, which makes hue 255 the same as hue 0.
    while (h < 0)
        h += 255;
    while (h > 254)
        h -= 255;
    int32_t v;
    if (h < 42)
        v = m1 + (m2 - m1) * h * 6 / 255;
    else if (h < 127)
        v = m2;
    else if (h < 170)
        v = m1 + (m2 - m1) * (170 - h) * 6 / 255;
    else
        v = m1;
    return v / 255;
}

void Color_HSLToRGB(uint32_t hsl, uint32_t* out)
{
    int32_t hue = int32_t((hsl >> 16) & 0xFF), l = int32_t((hsl >> 8) & 0xFF), s = int32_t(hsl & 0xFF);
    uint32_t r, g, b;
    if (s == 0) {
        r = g = b = uint32_t(l);
    } else {
        // m1 and m2 are the lowest and highest channel values, scaled by 255. Hue 0, lightness
        // 127, saturation 255 gives m2 = 510 * 127 = 64770 and m1 = 0: red takes m2 and becomes
        // 254, green and blue take m1 and become 0.
        int32_t m2 = l < 128 ? (255 + s) * l : 255 * s + (255 - s) * l;
        int32_t m1 = 510 * l - m2;
        r = uint32_t(color_HueChannel(m1, m2, hue + 85)) & 0xFF;
        g = uint32_t(color_HueChannel(m1, m2, hue)) & 0xFF;
        b = uint32_t(color_HueChannel(m1, m2, hue - 85)) & 0xFF;
    }
    *out = (hsl & 0xFF000000u) | r << 16 | g << 8 | b;
}
