/*
 * Checks the palette functions against a recording driver and preference store. SetUp brings the
 * module to a neutral state with no link attached, then links it to callbacks that write to the
 * global rec. The tests compare two views: Base() returns the stored colours, while
 * rec.sent.back() is the last palette the driver received, after gamma, brightness, tint and
 * colourize.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DeviceTestServices.h"
#include "devices/DisplayPalette.h"

namespace {

// A recording display driver and preference store behind the link.
struct Recorder {
    bool open = true;
    bool frontLocked = false;
    std::vector<Palette> sent;
    std::map<std::string, std::string> prefs;
    std::vector<std::string> writes;
} rec;

int IsOpen() { return rec.open; }
int IsFrontLocked() { return rec.frontLocked; }
int SetRange(const Palette* colours, int32_t first, int32_t count)
{
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 256);
    rec.sent.push_back(*colours);
    // Display_SetZeroPalette is expected to pass this on, and 7 cannot be confused with the 1 it
    // gives while the driver is closed.
    return 7;
}
void ReadPref(const char* name, const char* defaultValue, char* buffer, int32_t size)
{
    auto it = rec.prefs.find(name);
    snprintf(buffer, size_t(size), "%s", it != rec.prefs.end() ? it->second.c_str() : defaultValue);
}
void WritePref(const char* name, const char* value)
{
    rec.prefs[name] = value;
    rec.writes.push_back(std::string(name) + "=" + value);
}

// Red is in the low byte: Rgb(1, 2, 3) is 0x030201.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

class DisplayPaletteTest : public ::testing::Test {
protected:
    ModuleServices services{};
    Palette colours{};
    void SetUp() override
    {
        devtest::Reset(&services);
        rec = Recorder{};
        // Detached first, so the setters below cannot reach the fresh recorder. Tinting goes on
        // before the effect values, because their setters are refused while it is off.
        Display_SetPaletteLink(nullptr);
        Display_EnableTinting(1);
        Display_SetTintColor(0);
        Display_SetColorizeColor(0);
        Display_SetColorizeLevel(0);
        Display_SetGamma(0);
        Display_SetBrightness(255);
        Display_ClearPaletteProtection();
        Display_StartupPalette();
        DisplayPaletteLink link{&services, IsOpen, IsFrontLocked, SetRange, ReadPref, WritePref};
        Display_SetPaletteLink(&link);
        // Entry 10 is (10, 245, 70). Red and green are never equal, as one of i and 255 - i is odd
        // and the other even, so no entry can pass for one of the grey ramp.
        for (uint32_t i = 0; i < 256; ++i)
            colours.entries[i] = Rgb(i, 255 - i, (i * 7) & 0xFF);
    }
    // The link points to this fixture's services, which are about to be destroyed.
    void TearDown() override { Display_SetPaletteLink(nullptr); }
    Palette Base()
    {
        Palette p{};
        Display_GetPaletteRange(&p, 0, 256);
        return p;
    }
};

TEST_F(DisplayPaletteTest, GammaTableFigures)
{
    // Negative levels brighten and positive ones darken: entry 64 becomes 132 at -4 and 25 at 4.
    // Brightness scales by n / 255, so 200 at 128 gives 100.39, cut to 100.
    struct Case { int32_t level, brightness, index, expect; };
    const Case cases[] = {
        {-4, 255, 64, 132}, {4, 255, 64, 25}, {0, 255, 64, 64}, {0, 255, 255, 255}, {-4, 255, 0, 0},
        {-4, 255, 255, 255}, {4, 255, 255, 254}, {0, 128, 200, 100}, {-2, 0, 200, 0},
    };
    for (const Case& c : cases) {
        Display_SetGamma(c.level);
        Display_SetBrightness(c.brightness);
        EXPECT_EQ(Display_GetGammaTable()[c.index], c.expect)
            << "level " << c.level << " brightness " << c.brightness << " entry " << c.index;
    }
    // Level 0 at full brightness is the identity, entry for entry.
    Display_SetGamma(0);
    Display_SetBrightness(255);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Display_GetGammaTable()[i], i) << i;
}

TEST_F(DisplayPaletteTest, SettersRefuseValuesOutOfRange)
{
    // Setters return the previous value, here the 0 from SetUp. A refused call changes nothing, so
    // it returns the value still in force, -4 below.
    EXPECT_EQ(Display_SetGamma(-4), 0);
    EXPECT_EQ(rec.prefs["Gamma"], "-4");
    size_t sends = rec.sent.size();
    rec.writes.clear();
    EXPECT_EQ(Display_SetGamma(5), -4);
    EXPECT_EQ(Display_SetGamma(-5), -4);
    EXPECT_EQ(Display_GetGamma(), -4);
    EXPECT_TRUE(rec.writes.empty());
    EXPECT_EQ(rec.sent.size(), sends);
    EXPECT_EQ(Display_GetGammaTable()[64], 132);

    EXPECT_EQ(Display_SetBrightness(256), 255);
    EXPECT_EQ(Display_SetBrightness(-1), 255);
    EXPECT_EQ(Display_SetTintLevel(256), 0);
    EXPECT_EQ(Display_SetColorizeLevel(-1), 0);
    EXPECT_EQ(rec.sent.size(), sends);
}

TEST_F(DisplayPaletteTest, ShownPaletteEqualsBaseWithoutEffects)
{
    Display_SetPaletteRange(&colours, 0, 256);
    ASSERT_FALSE(rec.sent.empty());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(rec.sent.back().entries[i], colours.entries[i]) << i;
}

TEST_F(DisplayPaletteTest, ProtectedEntriesKeepTheirColours)
{
    Palette before = Base();
    Display_ProtectPaletteRange(0, 16);
    Display_SetPaletteRange(&colours, 0, 256);
    Palette after = Base();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(after.entries[i], i < 16 ? before.entries[i] : colours.entries[i]) << i;

    uint8_t mask[256];
    Display_GetPaletteProtection(mask);
    EXPECT_EQ(mask[15], 1);
    EXPECT_EQ(mask[16], 0);
    // The second argument is a count: entries 4 to 7 lose protection and 3 keeps it. Counts of
    // zero or less protect nothing.
    Display_UnprotectPaletteRange(4, 4);
    Display_ProtectPaletteRange(100, 0);
    Display_ProtectPaletteRange(100, -5);
    Display_GetPaletteProtection(mask);
    EXPECT_EQ(mask[3], 1);
    EXPECT_EQ(mask[4], 0);
    EXPECT_EQ(mask[100], 0);

    // A new display mode clears the protection.
    Display_ClearPaletteProtection();
    Display_SetPaletteRange(&colours, 0, 256);
    EXPECT_EQ(Base().entries[0], colours.entries[0]);
}

TEST_F(DisplayPaletteTest, RangesAreCutToThePalette)
{
    struct Case { int32_t start, sourceStart, count; int32_t firstChanged, lastChanged, sourceOfFirst; };
    // Cutting one side moves the other along. Start -3 with count 5 covers -3 to 1, so entry 0
    // takes source 3; source -2 skips two entries, so start 5 becomes 7. INT32_MAX as both start
    // and count would overflow a 32-bit sum. A firstChanged of -1 means no entry changes.
    const Case cases[] = {
        {10, 0, 5, 10, 14, 0},
        {250, 0, 100, 250, 255, 0},
        {-3, 0, 5, 0, 1, 3},
        {0, 250, 20, 0, 5, 250},
        {5, -2, 4, 7, 8, 0},
        {INT32_MAX, 0, INT32_MAX, -1, -1, 0},
        {INT32_MIN, INT32_MIN, INT32_MAX, -1, -1, 0},
        {0, INT32_MAX, 256, -1, -1, 0},
        {0, 0, INT32_MIN, -1, -1, 0},
    };
    for (const Case& c : cases) {
        Display_StartupPalette();   // grey ramp
        Display_SetPaletteRangeEx(&colours, c.start, c.sourceStart, c.count);
        Palette base = Base();
        for (int i = 0; i < 256; ++i) {
            bool changed = c.firstChanged >= 0 && i >= c.firstChanged && i <= c.lastChanged;
            uint32_t expect = changed ? colours.entries[c.sourceOfFirst + i - c.firstChanged] : Rgb(i, i, i);
            ASSERT_EQ(base.entries[i], expect) << "start " << c.start << " source " << c.sourceStart << " entry " << i;
        }
    }
    Palette out{};
    // These calls have no result to compare; they only have to cope with ranges that cross or miss
    // the palette. Protection left behind is cleared by the next SetUp.
    Display_GetPaletteRange(&out, -10, 1000);
    Display_GetPaletteRange(&out, 300, 5);
    Display_ProtectPaletteRange(-5, INT32_MAX);
    Display_UnprotectPaletteRange(INT32_MIN, INT32_MAX);
}

TEST_F(DisplayPaletteTest, NullSourceOrEmptyCountStillSends)
{
    size_t sends = rec.sent.size();
    EXPECT_EQ(Display_SetPaletteRange(nullptr, 0, 256), 0);
    EXPECT_EQ(Display_SetPaletteRange(&colours, 0, 0), 0);
    // Both calls send the palette once although no entry changed, and return 0, not the driver's
    // 7.
    EXPECT_EQ(rec.sent.size(), sends + 2);
    EXPECT_EQ(Base().entries[1], Rgb(1, 1, 1));
}

TEST_F(DisplayPaletteTest, BrightnessZeroIsBlack)
{
    Display_SetPaletteRange(&colours, 0, 256);
    Display_SetBrightness(0);
    for (uint32_t entry : rec.sent.back().entries)
        ASSERT_EQ(entry, 0u);
}

TEST_F(DisplayPaletteTest, FullTintShowsTheTintColour)
{
    Display_SetPaletteRange(&colours, 0, 256);
    Display_SetTintColor(Rgb(255, 0, 0));
    // At 255 the weight of the entry's own colour, 255 - L, is zero.
    Display_SetTintLevel(255);
    for (uint32_t entry : rec.sent.back().entries)
        ASSERT_EQ(entry, Rgb(255, 0, 0));
    // Half way: (t * L + (255 - L) * X) / 255 per channel.
    Display_SetTintLevel(100);
    // Entry 10 is (10, 245, 70), giving 27050 / 255 = 106, 37975 / 255 = 148 and 10850 / 255 = 42,
    // each cut to a whole number.
    EXPECT_EQ(rec.sent.back().entries[10], Rgb((255 * 100 + 155 * 10) / 255, (155 * 245) / 255, (155 * 70) / 255));
}

TEST_F(DisplayPaletteTest, ColourizeTowardWhiteGivesLuminanceGreys)
{
    Display_SetPaletteRange(&colours, 0, 256);
    Display_SetColorizeColor(Rgb(255, 255, 255));
    Display_SetColorizeLevel(255);
    for (int i = 0; i < 256; ++i) {
        uint32_t c = colours.entries[i];
        // Red, green and blue weigh 3, 6 and 1 tenths: entry 10 gives (30 + 1470 + 70) / 10 = 157.
        uint32_t lum = (3 * (c & 0xFF) + 6 * ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 10;
        ASSERT_EQ(rec.sent.back().entries[i], Rgb(lum, lum, lum)) << i;
    }
    // A black colourize colour has no hue: the stage is skipped.
    Display_SetColorizeColor(0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(rec.sent.back().entries[i], colours.entries[i]) << i;
}

TEST_F(DisplayPaletteTest, DisabledTintingBlocksTheEffectSetters)
{
    Display_SetTintLevel(40);
    Display_EnableTinting(0);
    EXPECT_EQ(rec.prefs["Palette Tinting"], "N");
    EXPECT_EQ(Display_IsTintingEnabled(), 0);
    EXPECT_EQ(Display_SetTintLevel(100), 40);
    // Repeated because a setter returns the old value: had the first call stored 100, this one
    // would return it.
    EXPECT_EQ(Display_SetTintLevel(100), 40);
    EXPECT_EQ(Display_SetTintColor(5), 0u);
    EXPECT_EQ(Display_SetColorizeLevel(9), 0);
    EXPECT_EQ(Display_SetColorizeColor(5), 0u);
    // Switching it on stores "Y" and resets the tint level.
    Display_EnableTinting(1);
    EXPECT_EQ(rec.prefs["Palette Tinting"], "Y");
    EXPECT_EQ(Display_SetTintLevel(0), 0);
}

TEST_F(DisplayPaletteTest, LockedFrontBufferIsReportedAndThePaletteSentAnyway)
{
    rec.frontLocked = true;
    size_t sends = rec.sent.size();
    Display_SetPaletteRange(&colours, 0, 256);
    EXPECT_EQ(devtest::log, "(E) Display_SetPaletteRange: Front buffer is locked!!!!\n");
    EXPECT_EQ(rec.sent.size(), sends + 1);
    // The comparison covers the whole log, so the first message has to go before the next check.
    devtest::log.clear();
    EXPECT_EQ(Display_SetZeroPalette(), 7);
    EXPECT_EQ(devtest::log, "(E) Display_SetZeroPalette: Front buffer is locked!!!!\n");
}

TEST_F(DisplayPaletteTest, ZeroPaletteKeepsTheBase)
{
    Display_SetPaletteRange(&colours, 0, 256);
    EXPECT_EQ(Display_SetZeroPalette(), 7);
    for (uint32_t entry : rec.sent.back().entries)
        ASSERT_EQ(entry, 0u);
    // The value is already 255, yet the call rebuilds the shown palette from the base and sends
    // it, which ends the black.
    Display_SetBrightness(255);
    EXPECT_EQ(rec.sent.back().entries[77], colours.entries[77]);

    rec.open = false;
    size_t sends = rec.sent.size();
    EXPECT_EQ(Display_SetZeroPalette(), 1);
    Display_SetPaletteRange(&colours, 0, 256);
    EXPECT_EQ(rec.sent.size(), sends);
    // Without a driver the shown palette is still kept up to date.
    Display_SetBrightness(0);
    EXPECT_EQ(Display_GetShownPalette()->entries[77], 0u);
}

TEST_F(DisplayPaletteTest, FadesRunOnTheGameClock)
{
    size_t sends = rec.sent.size();
    Display_FadeOut(0);
    EXPECT_EQ(Display_GetBrightness(), 0);
    EXPECT_EQ(rec.sent.size(), sends + 1);

    // The clock moves 25 ms per reading: steps at 25, 50 and 75, then the final one.
    devtest::clockNow = 1000;
    devtest::clockStep = 25;
    sends = rec.sent.size();
    Display_FadeIn(100);
    EXPECT_EQ(Display_GetBrightness(), 255);
    // The start reads 1000; 1025, 1050 and 1075 fall inside the 100 ms and 1100 ends the fade.
    EXPECT_EQ(rec.sent.size(), sends + 4);
    EXPECT_EQ(rec.sent.back().entries[200], Rgb(200, 200, 200));

    // A fade across the clock's wrap still runs its whole length.
    devtest::clockNow = 0xFFFFFFF0u;
    devtest::clockStep = 10;
    sends = rec.sent.size();
    Display_FadeOut(100);
    EXPECT_EQ(Display_GetBrightness(), 0);
    EXPECT_EQ(rec.sent.size(), sends + 10);   // readings 10 .. 90, then the final step
}

TEST_F(DisplayPaletteTest, PreferencesAreReadAndWrittenBack)
{
    rec.prefs["Palette Tinting"] = "no thanks";
    rec.prefs["Gamma"] = "-9";
    Display_ReadPalettePreferences();
    EXPECT_EQ(Display_IsTintingEnabled(), 0);
    // The stored texts go back unchanged, even though "no thanks" counts as off and -9 is below
    // the range; the gamma in force after Display_StartupPalette is -4, the lowest level accepted.
    EXPECT_EQ(rec.writes, (std::vector<std::string>{"Palette Tinting=no thanks", "Gamma=-9"}));
    Display_StartupPalette();
    EXPECT_EQ(Display_GetGamma(), -4);

    // An empty store makes ReadPref hand back the caller's default, and that is written out.
    rec = Recorder{};
    Display_ReadPalettePreferences();
    EXPECT_EQ(Display_IsTintingEnabled(), 1);
    EXPECT_EQ(rec.writes, (std::vector<std::string>{"Palette Tinting=Y", "Gamma=-4"}));
}

}   // namespace
