// The mission intro: the story rises over the intro picture in its own
// colours and fades out; Escape ends it at once; the recipe module's quiet
// mode and a missing font show nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/MiscIntro.h"
#include "tests/game/PresentTest.h"
#include "tools/MediaWriter.h"

namespace {

using present_test::typeKey;
using present_test::world;

// Palette indices by which a screen pixel is told apart. The four values differ, so a pixel adds
// to one counter at most.
constexpr uint8_t PICTURE = 90, NORMAL = 254, HIGHLIGHT = 255, SHADOW = 251;

class MiscIntroTest : public present_test::PresentTest {
protected:
    // The picture is filled with a single index, so any text index found on the screen was drawn
    // over it. The hooks then watch the run from outside: one counts pixels at each show, the
    // other follows the brightness.
    void SetUp() override
    {
        PresentTest::SetUp();
        put("text.bmf", MediaWriter_BuildFont());
        put("intro.msc", "MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 1\nCUE 1\nBEGIN\n    CD_TRACK intro 1\nEND\n");
        put("story.txt", "~The Mesa\n\nThe riders came at dawn.\nNobody saw them leave.\n");
        writePcx("hintro.pcx", std::vector<uint8_t>(640 * 480, PICTURE), 640, 480);
        // The counters add up over all frames shown, so they are sums and not the state of one
        // frame; the tests only ask whether they are above zero.
        world().onShow = [this] {
            ++shows;
            for (int i = 0; i < 640 * 480; ++i) {
                const uint8_t p = world().screen[size_t(i)];
                normal += p == NORMAL;
                highlight += p == HIGHLIGHT;
                shadow += p == SHADOW;
                picture += p == PICTURE;
            }
        };
        world().script = [this](int) {
            // The lowest value has to be caught during the run, as the brightness is back at 255
            // when the intro returns.
            lowestBrightness = std::min(lowestBrightness, int(Display_GetBrightness()));
        };
        world().step = 100;
    }
    int shows = 0, normal = 0, highlight = 0, shadow = 0, picture = 0, lowestBrightness = 255;
};

TEST_F(MiscIntroTest, TheStoryRisesOverThePictureAndFadesOut)
{
    Misc_PlayIntroText("story.txt", "hintro.pcx");
    EXPECT_NE(content_test::printed().find("Misc_PlayIntroText: <story.txt> over <hintro.pcx>"), std::string::npos)
        << content_test::printed();
    EXPECT_GT(shows, 20);
    EXPECT_GT(picture, 0);
    EXPECT_GT(normal, 0);
    EXPECT_GT(highlight, 0);
    EXPECT_GT(shadow, 0);
    Palette colours{};
    Display_GetPaletteRange(&colours, 0, 256);
    // Red is the low byte: 245 is F5, 215 is D7 and blue is 0.
    EXPECT_EQ(colours.entries[NORMAL], 0x00D7F5u);      // 245, 215, 0
    EXPECT_EQ(colours.entries[HIGHLIGHT], 0xE1E1E1u);   // 225, 225, 225
    EXPECT_EQ(lowestBrightness, 0);
    EXPECT_EQ(Display_GetBrightness(), 255);
    EXPECT_TRUE(std::all_of(world().screen.begin(), world().screen.end(), [](uint8_t p) { return p == 0; }));
}

TEST_F(MiscIntroTest, EscapeEndsItAtOnce)
{
    // This replaces the script of SetUp, so the brightness is not followed here. The key comes in
    // pass 3, and the limit of 6 leaves three passes to finish in, against more than 20 shows for
    // the full run.
    world().script = [](int pass) {
        if (pass == 3)
            typeKey(0x01);
    };
    Misc_PlayIntroText("story.txt", "hintro.pcx");
    EXPECT_LE(world().pass, 6);
    EXPECT_NE(content_test::printed().find("Misc_PlayIntroText: stopped by the user"), std::string::npos);
    EXPECT_EQ(Display_GetBrightness(), 255);
}

int quietMode()
{
    return 2;
}

// Two separate reasons for showing nothing are tried one after the other, and the shows counter
// runs on across both.
TEST_F(MiscIntroTest, TheQuietRecipeModeAndAMissingFontShowNothing)
{
    Misc_present.recipeMode = quietMode;
    Misc_PlayIntroText("story.txt", "hintro.pcx");
    EXPECT_EQ(shows, 0);
    // The mode is taken back first, so that only the broken font can stop the second call.
    Misc_present.recipeMode = nullptr;
    put("text.bmf", std::string("no font"));
    Misc_PlayIntroText("story.txt", "hintro.pcx");
    EXPECT_EQ(shows, 0);
    // The opening message is missing for both calls, so each gave up before announcing the story.
    EXPECT_EQ(content_test::printed().find("Misc_PlayIntroText: <"), std::string::npos);
}

}  // namespace
