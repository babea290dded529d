// The text scroller: it moves at its speed on the game clock, draws only
// whole new lines into its ring, highlights "~" lines, composes its window
// over a picture and puts the picture back exactly, also where the window
// wraps around the ring's end.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Res.h"
#include "devices/Text.h"
#include "game/ScrollText.h"
#include "tests/game/PresentTest.h"
#include "tools/MediaWriter.h"

namespace {

using present_test::world;

constexpr uint8_t PICTURE = 7;

class ScrollTextTest : public present_test::PresentTest {
protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        put("text.bmf", MediaWriter_BuildFont());
        font = Res_Alloc(TEXT_TYPE_NFNT, "text.bmf");
        ASSERT_NE(font, 0);
        ASSERT_EQ(Graph_CreateBitmap(640, 480, &picture), 0);
        ASSERT_EQ(Graph_CreateBitmap(640, 480, &save), 0);
        Graph_Clear(&picture, nullptr, PICTURE);
    }
    void TearDown() override
    {
        misc_FreeScroller(scroller);
        Graph_FreeBitmap(&picture);
        Graph_FreeBitmap(&save);
        Res_Free(font);
        PresentTest::TearDown();
    }
    MiscScroller* make(const std::string& text, int32_t speed, uint32_t flags = SCROLLER_SHADOW)
    {
        put("story.txt", text);
        scroller = misc_CreateScroller("story.txt", reinterpret_cast<MHANDLE>(font), 640, 480, speed, flags);
        return scroller;
    }
    // Advances the clock and steps; true when the step drew.
    bool step(uint32_t ms, int32_t* done = nullptr)
    {
        world().now += ms;
        int32_t scrolledOut = 0, drawn = 0;
        misc_StepScroller(scroller, &picture, &save, 0, 0, &scrolledOut, &drawn);
        if (done)
            *done = scrolledOut;
        return drawn != 0;
    }
    int count(uint8_t colour) const
    {
        return int(std::count(picture.bits, picture.bits + 640 * 480, colour));
    }
    bool pictureClean() const
    {
        return std::all_of(picture.bits, picture.bits + 640 * 480, [](uint8_t p) { return p == PICTURE; });
    }
    intptr_t font = 0;
    MiscScroller* scroller = nullptr;
    Bitmap picture{}, save{};
};

TEST_F(ScrollTextTest, MovesAtItsSpeedOnTheGameClock)
{
    ASSERT_NE(make("One\nTwo\nThree\n", 37), nullptr);
    EXPECT_EQ(scroller->lineCount, 3);
    const int32_t lineHeight = scroller->lineHeight;
    ASSERT_GT(lineHeight, 2);
    EXPECT_EQ(scroller->ringRows, 480 / lineHeight + 2);
    // Travelled: a line height to begin with (the first line is drawn at
    // once), then 37 pixels a second.
    auto travelled = [&] { return scroller->nextLine * lineHeight + scroller->scroll; };
    EXPECT_EQ(travelled(), lineHeight);
    for (int second = 1; second <= 5; ++second) {
        EXPECT_TRUE(step(1000));
        EXPECT_EQ(travelled(), lineHeight + 37 * second);
        misc_RestoreScroller(scroller, &picture, &save, 0, 0);
    }
    // A frame's worth of time at 26 pixels a second moves nothing and draws
    // nothing; the time is not lost for the next step.
    misc_FreeScroller(scroller);
    ASSERT_NE(make("One\n", 26), nullptr);
    EXPECT_FALSE(step(16));
    EXPECT_FALSE(step(16));
    EXPECT_TRUE(step(16));   // 48 ms: one pixel
    EXPECT_EQ(travelled(), scroller->lineHeight + 1);
}

TEST_F(ScrollTextTest, HighlightedLinesLoseTheirMarkAndRestoringPutsThePictureBack)
{
    ASSERT_NE(make("Title\n~Title\n%s%n%d\n", 1000, 0), nullptr);
    scroller->normalColour = 30;
    scroller->highlightColour = 31;
    // Half a screen: every line is in view.
    ASSERT_TRUE(step(240));
    const int normal = count(30), highlighted = count(31);
    EXPECT_GT(normal, 0);
    // "~Title" shows exactly the pixels of "Title", in the other colour.
    int firstRowNormal = -1, firstRowHigh = -1;
    for (int y = 0; y < 480 && (firstRowNormal < 0 || firstRowHigh < 0); ++y) {
        for (int x = 0; x < 640; ++x) {
            if (picture.bits[y * 640 + x] == 30 && firstRowNormal < 0)
                firstRowNormal = y;
            if (picture.bits[y * 640 + x] == 31 && firstRowHigh < 0)
                firstRowHigh = y;
        }
    }
    ASSERT_GE(firstRowNormal, 0);
    ASSERT_GE(firstRowHigh, 0);
    EXPECT_EQ(firstRowHigh - firstRowNormal, scroller->lineHeight);
    for (int y = 0; y < scroller->lineHeight; ++y)
        for (int x = 0; x < 640; ++x)
            EXPECT_EQ(picture.bits[(firstRowNormal + y) * 640 + x] == 30,
                      picture.bits[(firstRowHigh + y) * 640 + x] == 31);
    // The third line's conversions are drawn as characters.
    EXPECT_GT(normal, highlighted);
    misc_RestoreScroller(scroller, &picture, &save, 0, 0);
    EXPECT_TRUE(pictureClean());
}

TEST_F(ScrollTextTest, TheWindowWrapsAroundTheRingAndTheTextEndsAfterAFullRing)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += (i % 5 == 0 ? "~Line " : "Line ") + std::to_string(i) + "\n";
    ASSERT_NE(make(text, 37), nullptr);
    const int32_t ringRows = scroller->ringRows;
    int32_t done = 0;
    int steps = 0, wrapped = 0;
    // Steps of odd sizes, so the window's top falls anywhere in the ring.
    while (!done && steps < 2000) {
        const bool drew = step(173 + uint32_t(steps % 7) * 31, &done);
        ++steps;
        if (!drew)
            continue;
        const int32_t start = scroller->topRow * scroller->lineHeight + scroller->scroll;
        wrapped += start + 480 > ringRows * scroller->lineHeight;
        EXPECT_GT(count(PICTURE), 0);
        misc_RestoreScroller(scroller, &picture, &save, 0, 0);
        ASSERT_TRUE(pictureClean()) << "step " << steps;
    }
    EXPECT_TRUE(done);
    EXPECT_GT(wrapped, 0);
    EXPECT_EQ(scroller->nextLine - ringRows, 100);
    // An empty file is done once a ring of empty rows has gone by.
    misc_FreeScroller(scroller);
    ASSERT_NE(make("", 1000), nullptr);
    EXPECT_EQ(scroller->lineCount, 0);
    done = 0;
    for (int i = 0; i < 100 && !done; ++i)
        step(uint32_t(scroller->lineHeight), &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(scroller->nextLine, scroller->ringRows);
}

TEST_F(ScrollTextTest, NoScrollerWithoutItsTextOrFont)
{
    EXPECT_EQ(misc_CreateScroller("nosuch.txt", reinterpret_cast<MHANDLE>(font), 640, 480, 26, 0), nullptr);
    put("story.txt", "a\n");
    EXPECT_EQ(misc_CreateScroller("story.txt", nullptr, 640, 480, 26, 0), nullptr);
    misc_FreeScroller(nullptr);
}

}  // namespace
