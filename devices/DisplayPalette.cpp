/*
 * Keeps a 256-entry base palette and derives from it the shown palette that the driver receives.
 * The level and colour setters store one value in file-wide state and call display_Refresh, which
 * reruns Display_UpdatePalette over the whole base palette, so adjustments never pile up in the
 * shown one. Gamma and brightness both act through one lookup table, so a change to either needs
 * display_BuildGammaTable before the refresh. The driver, the clock and the preferences are
 * reached only through the installed link.
 */
#include "devices/DisplayPalette.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/OsClock.h"

static DisplayPaletteLink display_link;

// The pipeline's state; Display_ResetPalette sets every field back to these
// start values.
static Palette display_base;
// Output of the last refresh. Display_SetZeroPalette blanks it without touching display_base, so
// the next refresh brings the colours back.
static Palette display_shown;
// Non-zero marks an entry that Display_SetPaletteRangeEx must leave alone. Display_UpdatePalette
// does not consult it, so protected entries are still tinted and gamma-corrected.
static uint8_t display_protect[256];
// Indexed by an 8-bit channel value. Brightness is folded in with gamma, and the table holds only
// zeros until the first build.
static uint8_t display_gamma[256];
static int32_t display_gammaLevel;
static int32_t display_brightness = 256;   // clamped to 255 at start-up
static int32_t display_tintLevel;
static uint32_t display_tintColor;
static int32_t display_colorizeLevel;
static uint32_t display_colorizeColor;
static bool display_tinting = true;
// Lets Display_UpdatePalette build the table on first use when Display_StartupPalette has not run.
static bool display_gammaBuilt;

// The exponent divisor of each gamma level -4..4.
static constexpr double display_gammaDivisor[9] = {2.1, 1.8, 1.5, 1.3, 1.0, 0.9, 0.8, 0.7, 0.6};

void Display_ResetPalette(void)
{
    display_base = Palette{};
    display_shown = Palette{};
    std::memset(display_protect, 0, sizeof display_protect);
    std::memset(display_gamma, 0, sizeof display_gamma);
    display_gammaLevel = 0;
    display_brightness = 256;
    display_tintLevel = 0;
    display_tintColor = 0;
    display_colorizeLevel = 0;
    display_colorizeColor = 0;
    display_tinting = true;
    display_gammaBuilt = false;
}

void Display_SetPaletteLink(const DisplayPaletteLink* link)
{
    // A default link has every slot null, which the functions below take as "skip this step"; a
    // fade then jumps straight to its final level.
    display_link = link ? *link : DisplayPaletteLink{};
}

const DisplayPaletteLink* Display_GetPaletteLink(void)
{
    return &display_link;
}

// Clips a range [start, start + count) to the 256 entries; false when empty.
// The source offset moves with a start that was below 0.
static bool display_ClipRange(int32_t* start, int32_t* count, int32_t* sourceStart = nullptr)
{
    // 64-bit sums keep start + count from overflowing near the int32_t limits.
    int64_t first = *start, last = int64_t(*start) + *count;
    int64_t shift = 0;
    if (first < 0) {
        // Start -3 with count 10 covers entries 0 to 6, and a source offset of 0 moves to 3 so
        // that the pairs stay aligned.
        shift = -first;
        first = 0;
    }
    last = std::min<int64_t>(last, 256);
    if (sourceStart) {
        int64_t source = int64_t(*sourceStart) + shift;
        if (source < 0) {
            // A source offset still below 0 moves the target start up instead: start 10, source
            // -4, count 20 becomes start 14, source 0, count 16.
            first += -source;
            source = 0;
        }
        // Stops where the source runs out: from source offset 250 at most 6 entries remain.
        last = std::min<int64_t>(last, first + (256 - source));
        *sourceStart = int32_t(std::min<int64_t>(source, 256));
    }
    // A negative count ends here too. Start and count then keep the caller's unclipped values and
    // must not be used.
    if (first >= last)
        return false;
    *start = int32_t(first);
    *count = int32_t(last - first);
    return true;
}

// Also requires the send slot, so after a non-zero result driverSetPaletteRange can be called
// without another test.
static int display_DriverOpen(void)
{
    return display_link.isDriverOpen && display_link.isDriverOpen() && display_link.driverSetPaletteRange;
}

// Only prints: both callers send the palette even while the front buffer is locked.
static void display_ReportLocked(const char* text)
{
    if (display_link.isFrontLocked && display_link.isFrontLocked() && display_link.phs)
        display_link.phs->errorPrint("%s: Front buffer is locked!!!!\n", text);
}

static void display_BuildGammaTable(void)
{
    // Clamping in place turns the start brightness of 256 into 255 and keeps a gamma level read
    // from the preferences inside the divisor array.
    display_gammaLevel = std::clamp(display_gammaLevel, -4, 4);
    display_brightness = std::clamp(display_brightness, 0, 255);
    // Level 0 has divisor 1.0 and a linear curve. Higher levels have smaller divisors and darken:
    // level 4 gives exponent 1.67, which takes entry 128 to 80 at full brightness.
    double exponent = 1.0 / display_gammaDivisor[display_gammaLevel + 4];
    for (int i = 0; i < 256; ++i) {
        // Dividing by 256 and multiplying back makes level 0 at brightness 255 an exact identity.
        // At brightness 128, entry 200 gives 100.39, stored as 100.
        double v = std::pow(i / 256.0, exponent) * 256.0 * display_brightness / 255.0;
        display_gamma[i] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
    display_gammaBuilt = true;
}

// Recomputes the whole shown palette and sends it to an open driver.
static void display_Refresh(void)
{
    Display_UpdatePalette(&display_base, &display_shown, 256);
    if (!display_DriverOpen())
        return;
    display_ReportLocked("Display_SetPaletteRange");
    // Sends all 256 entries whatever changed, since a level or colour can affect each of them.
    display_link.driverSetPaletteRange(&display_shown, 0, 256);
}

void Display_ReadPalettePreferences(void)
{
    if (!display_link.readPreference)
        return;
    char buffer[10];
    display_link.readPreference("Palette Tinting", "Y", buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    if (display_link.writePreference)
        display_link.writePreference("Palette Tinting", buffer);
    // Only a leading N or n switches tinting off.
    display_tinting = std::toupper(static_cast<unsigned char>(buffer[0])) != 'N';

    char level[16];
    snprintf(level, sizeof level, "%d", display_gammaLevel);
    display_link.readPreference("Gamma", level, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    if (display_link.writePreference)
        display_link.writePreference("Gamma", buffer);
    // Stored unclamped and without a rebuild; display_BuildGammaTable must run before the level
    // takes effect. Text that does not begin with a number gives 0.
    display_gammaLevel = int32_t(std::strtol(buffer, nullptr, 10));
}

void Display_StartupPalette(void)
{
    display_BuildGammaTable();
    // Puts the index into all three channels: entry 16 becomes 0x00101010.
    for (uint32_t i = 0; i < 256; ++i)
        display_base.entries[i] = i | i << 8 | i << 16;
}

void Display_ClearPaletteProtection(void)
{
    // Needs no refresh, because the mask only steers later copies into the base palette.
    std::memset(display_protect, 0, sizeof display_protect);
}

int Display_SetPaletteRange(const Palette* source, int32_t start, int32_t count)
{
    return Display_SetPaletteRangeEx(source, start, 0, count);
}

int Display_SetPaletteRangeEx(const Palette* source, int32_t start, int32_t sourceStart, int32_t count)
{
    if (source && display_ClipRange(&start, &count, &sourceStart)) {
        for (int32_t i = 0; i < count; ++i) {
            // The mask goes by target index, and a protected entry still uses up its source
            // colour, so the entries after it keep their pairing.
            if (!display_protect[start + i])
                display_base.entries[start + i] = source->entries[sourceStart + i];
        }
    }
    display_Refresh();
    return 0;
}

int Display_GetPaletteRange(Palette* target, int32_t start, int32_t count)
{
    int32_t from = start;
    if (target && display_ClipRange(&from, &count)) {
        // target[i] pairs with base[start + i]: a start below 0 leaves the
        // first target entries alone.
        int32_t skip = from - start;
        // Start -2 with count 5 gives from 0, count 3 and skip 2, so target entries 2 to 4 receive
        // base entries 0 to 2. The bound on skip + i keeps a far negative start from writing past
        // the target.
        for (int32_t i = 0; i < count && skip + i < 256; ++i)
            target->entries[skip + i] = display_base.entries[from + i];
    }
    return 0;
}

int Display_SetZeroPalette(void)
{
    // Tested before the blanking, so without a driver the shown palette keeps its colours.
    if (!display_DriverOpen())
        return 1;
    display_ReportLocked("Display_SetZeroPalette");
    std::memset(&display_shown, 0, sizeof display_shown);
    return display_link.driverSetPaletteRange(&display_shown, 0, 256);
}

void Display_ProtectPaletteRange(int32_t start, int32_t count)
{
    if (display_ClipRange(&start, &count))
        std::memset(display_protect + start, 1, size_t(count));
}

void Display_UnprotectPaletteRange(int32_t start, int32_t count)
{
    if (display_ClipRange(&start, &count))
        std::memset(display_protect + start, 0, size_t(count));
}

void Display_GetPaletteProtection(uint8_t* bytes256)
{
    if (bytes256)
        std::memcpy(bytes256, display_protect, sizeof display_protect);
}

void Display_SetPaletteProtection(const uint8_t* bytes256)
{
    if (bytes256)
        std::memcpy(display_protect, bytes256, sizeof display_protect);
}

int32_t Display_SetGamma(int32_t level)
{
    int32_t previous = display_gammaLevel;
    if (level < -4 || level > 4)
        return previous;
    display_gammaLevel = level;
    if (display_link.writePreference) {
        char text[16];
        snprintf(text, sizeof text, "%d", level);
        display_link.writePreference("Gamma", text);
    }
    display_BuildGammaTable();
    display_Refresh();
    return previous;
}

int32_t Display_SetBrightness(int32_t value)
{
    int32_t previous = display_brightness;
    if (value < 0 || value > 255)
        return previous;
    // Unlike the gamma level, brightness is not stored as a preference.
    display_brightness = value;
    display_BuildGammaTable();
    display_Refresh();
    return previous;
}

int32_t Display_SetTintLevel(int32_t level)
{
    int32_t previous = display_tintLevel;
    if (!display_tinting || level < 0 || level > 255)
        return previous;
    display_tintLevel = level;
    display_Refresh();
    return previous;
}

uint32_t Display_SetTintColor(uint32_t colour)
{
    uint32_t previous = display_tintColor;
    if (!display_tinting)
        return previous;
    display_tintColor = colour;
    display_Refresh();
    return previous;
}

int32_t Display_SetColorizeLevel(int32_t level)
{
    int32_t previous = display_colorizeLevel;
    if (!display_tinting || level < 0 || level > 255)
        return previous;
    display_colorizeLevel = level;
    display_Refresh();
    return previous;
}

uint32_t Display_SetColorizeColor(uint32_t colour)
{
    uint32_t previous = display_colorizeColor;
    if (!display_tinting)
        return previous;
    display_colorizeColor = colour;
    display_Refresh();
    return previous;
}

// One fade: level(elapsed) for each clock reading before the end, then the
// final level. The elapsed time is compared, not the end time, so a clock
// that wraps during the fade does not cut it short.
static void display_Fade(uint32_t milliseconds, bool in)
{
    ModuleServices* phs = display_link.phs;
    if (phs && milliseconds > 0) {
        uint32_t t0 = phs->getTime();
        for (;;) {
            // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 is 32.
            uint32_t elapsed = phs->getTime() - t0;
            if (elapsed >= milliseconds)
                break;
            // The 64-bit product avoids overflow in fades longer than about 16.8 million ms.
            // Halfway through 1000 ms the step is 127, so brightness is 127 fading in and 128
            // fading out.
            uint32_t step = uint32_t(uint64_t(elapsed) * 255 / milliseconds);
            // Starts from 0 or 255 whatever the brightness was before the fade.
            display_brightness = int32_t(in ? step : 255 - step);
            display_BuildGammaTable();
            display_Refresh();
            OsClock_Advance(1);   // a held clock moves while the fade waits
        }
    }
    // Steps in the loop stay below 255, so the end level is set here. A zero duration or a null
    // phs comes straight to this point.
    display_brightness = in ? 255 : 0;
    display_BuildGammaTable();
    display_Refresh();
}

void Display_FadeOut(uint32_t milliseconds)
{
    display_Fade(milliseconds, false);
}

void Display_FadeIn(uint32_t milliseconds)
{
    display_Fade(milliseconds, true);
}

int Display_IsTintingEnabled(void)
{
    return display_tinting ? 1 : 0;
}

void Display_EnableTinting(int on)
{
    // Switching off only makes the tint and colourize setters refuse changes.
    // Display_UpdatePalette does not read the flag, so levels already set stay in effect.
    display_tinting = on != 0;
    if (display_link.writePreference)
        display_link.writePreference("Palette Tinting", on ? "Y" : "N");
    if (on) {
        // The colourize level and both colours keep their values.
        display_tintLevel = 0;
        display_Refresh();
    }
}

static int32_t display_Channel(uint32_t colour, int shift)
{
    return int32_t((colour >> shift) & 0xFF);
}

void Display_UpdatePalette(const Palette* source, Palette* target, int32_t count)
{
    if (!source || !target)
        return;
    count = std::clamp(count, 0, 256);
    if (!display_gammaBuilt)
        display_BuildGammaTable();
    const int32_t lc = display_colorizeLevel, lt = display_tintLevel;
    const int32_t cR = display_Channel(display_colorizeColor, 0), cG = display_Channel(display_colorizeColor, 8),
                  cB = display_Channel(display_colorizeColor, 16);
    // A black colourize colour has no hue to give: the stage is skipped.
    const int32_t cLum = 3 * cR + 6 * cG + cB;
    const int32_t tR = display_Channel(display_tintColor, 0), tG = display_Channel(display_tintColor, 8),
                  tB = display_Channel(display_tintColor, 16);
    for (int32_t i = 0; i < count; ++i) {
        // Each entry is read whole before the same index is written, so source and target may be
        // one palette.
        uint32_t entry = source->entries[i];
        int32_t r = display_Channel(entry, 0), g = display_Channel(entry, 8), b = display_Channel(entry, 16);
        if (lc != 0 && cLum != 0) {
            // A luminance with weights 3, 6 and 1; their sum of 10 needs no division because cLum
            // carries the same factor.
            int32_t lum = 3 * r + 6 * g + b;
            // Gives the colourize colour the entry's luminance, then mixes by level. Pure red over
            // grey 100 yields 255 * 1000 / 765 = 333; at level 128 the mix with 100 is 216.
            r = ((cR * lum / cLum) * lc + (255 - lc) * r) / 255;
            g = ((cG * lum / cLum) * lc + (255 - lc) * g) / 255;
            b = ((cB * lum / cLum) * lc + (255 - lc) * b) / 255;
        }
        if (lt != 0) {
            // A linear mix: level 255 replaces the channel, and level 128 moves a 0 towards 255 as
            // far as 128.
            r = (tR * lt + (255 - lt) * r) / 255;
            g = (tG * lt + (255 - lt) * g) / 255;
            b = (tB * lt + (255 - lt) * b) / 255;
        }
        // Colourize can exceed 255, and the results index a 256-entry table, so the clamp must
        // precede the lookup.
        r = std::clamp(r, 0, 255);
        g = std::clamp(g, 0, 255);
        b = std::clamp(b, 0, 255);
        target->entries[i] = uint32_t(display_gamma[r]) | uint32_t(display_gamma[g]) << 8 |
                             uint32_t(display_gamma[b]) << 16;
    }
}

int32_t Display_GetGamma(void)
{
    return display_gammaLevel;
}

int32_t Display_GetBrightness(void)
{
    return display_brightness;
}

// Points at the live table, which the next gamma, brightness or fade call rewrites; copy it to
// compare states.
const uint8_t* Display_GetGammaTable(void)
{
    return display_gamma;
}

const Palette* Display_GetShownPalette(void)
{
    return &display_shown;
}
