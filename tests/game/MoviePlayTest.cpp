// The movie player over the movie driver of the game directory, headless:
// movies written by our encoder play to their end, subtitles appear in the
// bottom band of the frames shown, Space pauses with its text, Escape
// leaves, Alt+T toggles the text mode, and names the player must not play
// fail without loading the driver.
#include <gtest/gtest.h>

#include <algorithm>

#include "devices/Movie.h"
#include "game/MoviePlay.h"
#include "tests/game/PresentTest.h"
#include "tools/MediaWriter.h"
#include "ui/Info.h"

namespace {

using present_test::typeKey;
using present_test::world;

constexpr uint8_t WHITE = 255, OUTLINE = 0, BACKGROUND = 20, BOX = 40;
constexpr int32_t SUBTITLE_ID = 3000;

const char* kTexts =
    "10 0: \"Text on\"\n11 0: \"Text off\"\n1058 0: \"Paused\"\n3000 0: \"The mesa wakes\"\n"
    "3001 0: \"<200,200,0>A long subtitle that cannot fit on two lines of the band however the words are "
    "broken, so its clip grows on each side until it fits or spans the whole picture width, and then it is drawn "
    "over the frame in white with its black outline all around, line after line, as long as the band lets it "
    "and a little more\"\n"
    "3002 0: \"<a sign without its end\"\n";

// What one shown picture held in its bottom band and above it.
struct Shown {
    int whiteInBand = 0;       // subtitle text
    int outlineInBand = 0;     // its black outline
    int whiteLeftOfClip = 0;   // text left of x 100 (a widened clip)
    int boxX = -1;             // where the moving box is (its first column on row 120)
};

class MoviePlayTest : public present_test::PresentTest {
protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        startTexts(kTexts);
        put("subtitle.bmf", MediaWriter_BuildFont());
        world().onShow = [this] { shown.push_back(look()); };
    }
    Shown look() const
    {
        Shown s;
        for (int y = 480 - 40; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const uint8_t p = pixel(x, y);
                s.whiteInBand += p == WHITE;
                s.outlineInBand += p == OUTLINE;
                s.whiteLeftOfClip += p == WHITE && x < 100;
            }
        }
        for (int x = 0; x < 640; ++x) {
            if (pixel(x, 60) == BOX) {
                s.boxX = x;
                break;
            }
        }
        return s;
    }
    int framesWithText() const
    {
        return int(std::count_if(shown.begin(), shown.end(), [](const Shown& s) { return s.whiteInBand > 0; }));
    }
    std::vector<Shown> shown;
};

TEST_F(MoviePlayTest, PlaysToItsEndWithTheSubtitleInTheBand)
{
    put("mesa.flk", present_test::buildMovie(16, SUBTITLE_ID, 4, 12));
    world().prefs["\\TextMode"] = "1";
    ASSERT_EQ(Movie_Play("mesa.flk", MovieOpen_AutoZoom | MOVIE_FLAG_SILENT), 0) << content_test::printed();
    EXPECT_NE(content_test::printed().find("Movie_Play: <mesa.flk> ended"), std::string::npos);
    EXPECT_EQ(content_test::printed().find("stopped by the user"), std::string::npos);
    // Every frame was shown, the box moving on; the frames of the text id
    // carry the outlined subtitle, the others a clean band.
    ASSERT_GE(shown.size(), 12u);
    EXPECT_EQ(shown.front().whiteInBand, 0);
    EXPECT_EQ(shown.back().whiteInBand, 0);
    EXPECT_GE(framesWithText(), 4);
    for (const Shown& s : shown) {
        if (s.whiteInBand) {
            EXPECT_GT(s.outlineInBand, s.whiteInBand / 2);
            EXPECT_EQ(s.whiteLeftOfClip, 0);
        }
    }
    EXPECT_GT(shown.back().boxX, shown.front().boxX);
    // The driver is unbound and the screens are black again.
    EXPECT_EQ(Movie_IsDriverOpen(), 0);
    EXPECT_TRUE(std::all_of(world().screen.begin(), world().screen.end(), [](uint8_t p) { return p == 0; }));
    EXPECT_EQ(Display_GetBrightness(), 255);
}

TEST_F(MoviePlayTest, SubtitlesFollowTheTextModeUnlessTheFlagAsksForThem)
{
    put("mesa.flk", present_test::buildMovie(10, SUBTITLE_ID, 0, 10));
    struct Case {
        const char* textMode;
        uint32_t flags;
        bool text;
    };
    const Case cases[] = {
        {"0", 0, false},
        {"", 0, false},
        {"0", MOVIE_FLAG_SUBTITLES, true},
        {"3", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("TextMode ") + c.textMode + " flags " + std::to_string(c.flags));
        shown.clear();
        world().prefs["\\TextMode"] = c.textMode;
        ASSERT_EQ(Movie_Play("mesa.flk", MovieOpen_AutoZoom | MOVIE_FLAG_SILENT | c.flags), 0);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(framesWithText() > 0, c.text);
    }
}

TEST_F(MoviePlayTest, ALongSubtitleWidensItsClipAndAnUnknownIdIsShownAsSuch)
{
    for (int32_t id : {3001, 4321, 3002}) {
        SCOPED_TRACE(id);
        shown.clear();
        content_test::printed().clear();
        put("long.flk", present_test::buildMovie(6, id, 0, 6));
        ASSERT_EQ(Movie_Play("long.flk", MovieOpen_AutoZoom | MOVIE_FLAG_SILENT | MOVIE_FLAG_SUBTITLES), 0);
        ASSERT_GE(framesWithText(), 1);
        const std::string& log = content_test::printed();
        EXPECT_NE(log.find("currentTextHeight vs textHeight = "), std::string::npos);
        const bool widened =
            std::any_of(shown.begin(), shown.end(), [](const Shown& s) { return s.whiteLeftOfClip > 0; });
        // The long text outgrows the band; "Unknown text ID: 4321" fits, and
        // so does a text whose "<" has no ">" (drawn whole).
        EXPECT_EQ(widened, id == 3001) << log;
    }
}

TEST_F(MoviePlayTest, ASmallerMovieKeepsItsSubtitleInsideItsFrame)
{
    // 320 x 240, doubled onto the screen: the band lies in the frame's own
    // bottom rows and no wider than the frame.
    put("small.flk", present_test::buildMovie(8, SUBTITLE_ID, 0, 8, 320, 240));
    ASSERT_EQ(Movie_Play("small.flk", MovieOpen_AutoZoom | MOVIE_FLAG_SILENT | MOVIE_FLAG_SUBTITLES), 0);
    ASSERT_GE(framesWithText(), 4);
    EXPECT_NE(content_test::printed().find("Movie_Play: <small.flk> ended"), std::string::npos);
}

TEST_F(MoviePlayTest, SpacePausesWithItsTextAndResumes)
{
    put("mesa.flk", present_test::buildMovie(16, SUBTITLE_ID, 0, 0));
    size_t atPause = 0;
    int pausedPasses = 0;
    std::vector<Shown> duringPause;
    world().script = [&](int) {
        if (atPause == 0 && shown.size() >= 3) {
            atPause = shown.size();
            typeKey(0x39);
        } else if (atPause && pausedPasses >= 0) {
            // Paused for at least a third of a second of the movie's clock.
            if (++pausedPasses > 300 && shown.size() > atPause) {
                duringPause.assign(shown.begin() + long(atPause), shown.end());
                pausedPasses = -1;
                typeKey(0x39);
            }
        }
    };
    ASSERT_EQ(Movie_Play("mesa.flk", MovieOpen_AutoZoom | MOVIE_FLAG_SILENT), 0);
    ASSERT_GT(atPause, 0u);
    ASSERT_EQ(pausedPasses, -1);
    // While paused the one frame stands with the pause text, whatever the
    // text mode; no frame of the movie came.
    ASSERT_EQ(duringPause.size(), 1u);
    EXPECT_GT(duringPause[0].whiteInBand, 0);
    EXPECT_EQ(duringPause[0].boxX, shown[atPause - 1].boxX);
    // Resumed, the movie goes on to its end without the text.
    ASSERT_GT(shown.size(), atPause + 2);
    EXPECT_EQ(shown.back().whiteInBand, 0);
    EXPECT_GT(shown.back().boxX, duringPause[0].boxX);
    EXPECT_NE(content_test::printed().find("Movie_Play: <mesa.flk> ended"), std::string::npos);
}

TEST_F(MoviePlayTest, EscapeLeavesAtOnceAndAltTTogglesTheTextMode)
{
    put("mesa.flk", present_test::buildMovie(48, SUBTITLE_ID, 0, 0));
    bool typed = false;
    world().script = [&](int) {
        if (shown.size() == 2 && !typed) {
            typed = true;
            typeKey(0x14, true);
        } else if (shown.size() >= 3) {
            typeKey(0x01);
        }
    };
    ASSERT_EQ(Movie_Play("mesa.flk", MovieOpen_AutoZoom | MOVIE_FLAG_SILENT), 0);
    EXPECT_LE(shown.size(), 5u);   // of 48 frames
    EXPECT_NE(content_test::printed().find("misc_MovieLoop: stopped by the user"), std::string::npos);
    EXPECT_EQ(world().prefs["\\TextMode"], "1");
    EXPECT_STREQ(Info_GetLine(0)->text, "Text on");
    EXPECT_EQ(Movie_IsDriverOpen(), 0);
}

TEST_F(MoviePlayTest, NamesThePlayerMustNotPlayFailWithTheError)
{
    put("mesa.avi", present_test::buildMovie(2, 0, 0, 0));
    put("mesa.flk", present_test::buildMovie(2, 0, 0, 0));
    const std::string outside = dir + "mesa.flk";   // a path, not a name of the mounted folders
    const char* names[] = {"mesa.avi", "missing.flk", outside.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        content_test::printed().clear();
        world().shows = 0;
        EXPECT_EQ(Movie_Play(name, MovieOpen_AutoZoom | MOVIE_FLAG_SILENT), 1);
        EXPECT_NE(content_test::printed().find(std::string("Movie_Play: Error playing <") + name + ">"),
                  std::string::npos)
            << content_test::printed();
        EXPECT_EQ(world().shows, 0);
    }
    // The same path given by the user plays.
    EXPECT_EQ(Movie_Play(outside.c_str(), MovieOpen_AutoZoom | MOVIE_FLAG_SILENT | MOVIE_FLAG_ANY_PATH), 0);
    EXPECT_GT(world().shows, 0);
}

TEST_F(MoviePlayTest, QuittingStopsAMovieButNotTheEndMovie)
{
    put("mesa.flk", present_test::buildMovie(6, 0, 0, 0));
    put("end.flk", present_test::buildMovie(6, 0, 0, 0));
    world().quit = 1;
    ASSERT_EQ(Movie_Play("mesa.flk", MovieOpen_AutoZoom | MOVIE_FLAG_SILENT), 0);
    EXPECT_TRUE(shown.empty());
    Misc_PlayEndMovie();
    EXPECT_STREQ(Misc_movieName, "end.flk");
    EXPECT_GE(shown.size(), 5u);
    EXPECT_NE(content_test::printed().find("Movie_Play: <end.flk> ended"), std::string::npos);
}

}  // namespace
