// The credits: the text scrolls over the movie at 37 pixels a second of the
// game clock, "~" lines in the highlight colour, the credits music starts
// when the movie has ended, and the picture fades to black once the text
// has gone.
#include <gtest/gtest.h>

#include <algorithm>

#include "devices/Movie.h"
#include "game/MoviePlay.h"
#include "platform/OsClock.h"
#include "tests/game/PresentTest.h"
#include "tools/MediaWriter.h"

namespace {

using present_test::world;

constexpr uint8_t NORMAL = 167, HIGHLIGHT = 168;

const char* kMusic =
    "MSC 1.0\nFLAGS: 0\nSTART_CUE: 1\nCUES: 1\nCUE 1\nBEGIN\n    CD_TRACK credits 1\nEND\n";

struct CreditsShow {
    uint32_t now;     // game clock
    int topInk;       // first row with text, -1 none
    int normal, highlight;
};

class CreditsTest : public present_test::PresentTest {
protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        put("credits.bmf", MediaWriter_BuildFont());
        put("credits.msc", kMusic);
        std::string text = "~Mesarider\n\n";
        for (int i = 0; i < 12; ++i)
            text += "Name " + std::to_string(i) + "\n";
        put("CREDITS.TXT", text);
        put("mesa.flk", present_test::buildMovie(24, 0, 0, 0));
        world().onShow = [this] {
            CreditsShow s{world().now, -1, 0, 0};
            for (int y = 0; y < 480; ++y) {
                for (int x = 0; x < 640; ++x) {
                    const uint8_t p = pixel(x, y);
                    s.normal += p == NORMAL;
                    s.highlight += p == HIGHLIGHT;
                    if ((p == NORMAL || p == HIGHLIGHT) && s.topInk < 0)
                        s.topInk = y;
                }
            }
            shows.push_back(s);
        };
    }
    std::vector<CreditsShow> shows;
};

TEST_F(CreditsTest, TheTextScrollsOverTheMovieItsMusicStartsAtTheEndAndTheScreenFades)
{
    // The game clock crawls while the movie plays, and runs once the
    // credits music has started.
    const uint32_t realStart = OsClock_GetTime();
    uint32_t musicAfter = 0;
    size_t showsBeforeMusic = 0;
    int lowestBrightness = 255;
    world().step = 2;
    world().script = [&](int) {
        if (!musicAfter && content_test::printed().find("credits music started") != std::string::npos) {
            musicAfter = OsClock_GetTime() - realStart;
            showsBeforeMusic = shows.size();
            world().step = 400;
        }
        lowestBrightness = std::min(lowestBrightness, int(Display_GetBrightness()));
    };
    ASSERT_EQ(Movie_PlayCredits("mesa.flk", MovieOpen_AutoZoom | MOVIE_FLAG_SILENT, "CREDITS.TXT", 0), 0)
        << content_test::printed();
    const std::string& log = content_test::printed();
    EXPECT_NE(log.find("Movie_Play: <mesa.flk> ended"), std::string::npos) << log;
    // The music waited for the movie's two seconds of frames.
    ASSERT_GT(musicAfter, 0u) << log;
    EXPECT_GE(musicAfter, 1800u);
    // The text came up from the bottom during the movie at 37 pixels a
    // second (the steps lose what falls short of a whole pixel).
    std::vector<CreditsShow> rising;
    for (size_t i = 0; i < showsBeforeMusic; ++i)
        if (shows[i].topInk >= 0)
            rising.push_back(shows[i]);
    ASSERT_GE(rising.size(), 5u);
    const double seconds = (rising.back().now - rising.front().now) / 1000.0;
    const double pixels = rising.front().topInk - rising.back().topInk;
    EXPECT_NEAR(pixels, 37.0 * seconds, 2.0 + 0.05 * 37.0 * seconds);
    // The heading without its mark in the highlight colour, the names in the normal one.
    EXPECT_TRUE(std::any_of(shows.begin(), shows.end(), [](const CreditsShow& s) { return s.highlight > 0; }));
    EXPECT_TRUE(std::any_of(shows.begin(), shows.end(), [](const CreditsShow& s) { return s.normal > 0; }));
    // Faded out to black, then the brightness is back for what follows.
    EXPECT_EQ(lowestBrightness, 0);
    EXPECT_EQ(Display_GetBrightness(), 255);
    EXPECT_EQ(Movie_IsDriverOpen(), 0);
}

TEST_F(CreditsTest, WithoutTheCreditsFontNothingPlays)
{
    put("credits.bmf", std::string("not a font"));
    EXPECT_EQ(Movie_PlayCredits("mesa.flk", MovieOpen_AutoZoom | MOVIE_FLAG_SILENT, "CREDITS.TXT", 0), 1);
    EXPECT_EQ(world().shows, 0);
    EXPECT_EQ(content_test::printed().find("Movie_Play: Error"), std::string::npos);
}

}  // namespace
