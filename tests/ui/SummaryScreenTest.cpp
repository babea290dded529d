// The level summary and the multiplayer results: numbers counted up in
// steps, a key that skips every timed wait but not the last ones, badges
// awarded above the rank held, and the results' team order and row limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/ScreenBitmap.h"
#include "tests/ui/UiTest.h"
#include "ui/IFaceInGame.h"
#include "ui/IFaceSummary.h"

using namespace ui_test;

namespace {

enum : uint32_t { SPACE = 0x39 };

std::map<std::string, int> played;
std::vector<std::string> soundNames;
int32_t stats[15], totals[15];
int32_t badge;
std::string given;

class SummaryTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        IFace_ResetGameHost();
        played.clear();
        soundNames.clear();
        memset(stats, 0, sizeof stats);
        memset(totals, 0, sizeof totals);
        badge = 1;
        given.clear();
        IFace_host.registerSound = [](const char* name, int32_t) {
            soundNames.push_back(name);
            return reinterpret_cast<DigiSound*>(soundNames.size());
        };
        IFace_host.unregisterSound = [](DigiSound*) {};
        IFace_host.playSound = [](DigiSound* sound) {
            ++played[soundNames[reinterpret_cast<uintptr_t>(sound) - 1]];
        };
        IFaceGameHost& g = IFace_game;
        g.platformTime = [] { return world().now; };
        g.levelStats = [] { return stats; };
        g.gameTotals = [] { return static_cast<const int32_t*>(totals); };
        g.addLevelStats = [] {
            for (int i = 0; i < 15; ++i)
                totals[i] += stats[i];
        };
        g.computeScore = [](const int32_t* s) { return ((s[2] + 4 * s[12]) * 5 - s[4]) * 5 + s[14]; };
        g.getBadge = [] { return badge; };
        g.setBadge = [](int32_t rank) { badge = rank; };
        g.givePlayerItem = [](const char* name) {
            given += name;
            return 1;
        };
        startModules("2000 0: \"Gold\"\n2006 0: \"Total\"\n1096 0: \"Red\"\n1097 0: \"Blue\"\n");
    }
    // A 640 x 480 picture of 9s with the number drawn alone at (460, 130),
    // as the count-up draws it: white over a black shadow.
    static std::vector<uint8_t> DrawnAlone(const std::string& number)
    {
        const MHANDLE font = IFace_GetFont(IFACE_FONT_MF3X);
        int32_t height, ascent;
        IFace_FontMetrics(font, &height, &ascent);
        std::vector<uint8_t> look(640 * 480, 9);
        Bitmap b = ScreenBitmap(look);
        TextContext t;
        Text_InitContext(&t, &b, nullptr);
        t.font = font;
        uint8_t black[256], white[256];
        for (int i = 0; i < 256; ++i) {
            black[i] = 0;
            white[i] = i ? 255 : 0;
        }
        t.colorMap = black;
        t.x = 463;
        t.y = 133 + ascent;
        Text_DrawText(&t, number.c_str());
        t.colorMap = white;
        t.x = 460;
        t.y = 130 + ascent;
        Text_DrawText(&t, number.c_str());
        return look;
    }
    void TearDown() override
    {
        IFace_ResetGameHost();
        UiTest::TearDown();
    }
};

// The count-up over a bitmap of the test's own: the numbers it shows, in
// order, read back by comparing the bitmap with each number drawn alone.
TEST_F(SummaryTest, CountingUpStepsDownThroughThePowersOfTen)
{
    struct Case {
        int32_t value;
        std::vector<int32_t> shown;
    } cases[] = {
        {0, {0}},
        {1, {0, 1}},
        {3, {0, 1, 2, 3}},
        {350, {0, 100, 200, 300, 310, 320, 330, 340, 350}},
        {1000, {0, 1000}},
        {1001, {0, 1000, 1001}},
    };
    const MHANDLE font = IFace_GetFont(IFACE_FONT_MF3X);
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(640 * 480, 9), background(640 * 480, 9);
        Bitmap target = ScreenBitmap(pixels), saved = ScreenBitmap(background);
        // Each expected number drawn alone, as the count-up draws it.
        std::vector<std::vector<uint8_t>> looks;
        for (int32_t n : c.shown)
            looks.push_back(DrawnAlone(std::to_string(n)));
        std::vector<int32_t> seen;
        auto look = [&] {
            for (size_t i = 0; i < looks.size(); ++i)
                if (looks[i] == pixels && (seen.empty() || seen.back() != c.shown[i]))
                    seen.push_back(c.shown[i]);
        };
        world().frame = 0;
        world().script = [&](int) { look(); };
        TextContext context;
        Text_InitContext(&context, &target, nullptr);
        context.font = font;
        EXPECT_EQ(iface_CountUp(&context, &saved, 460, 130, 150, 70, c.value, 0), 0);
        look();
        EXPECT_EQ(seen, c.shown) << c.value;
        // A key during the count-up ends it with the final value.
        if (c.value == 350) {
            world().frame = 0;
            world().script = [](int frame) {
                if (frame == 2)
                    typeKey(SPACE);
            };
            std::fill(pixels.begin(), pixels.end(), 9);
            EXPECT_EQ(iface_CountUp(&context, &saved, 460, 130, 150, 70, c.value, 0), 1);
            EXPECT_EQ(pixels, looks.back());
            EXPECT_LE(world().frame, 8);
        }
    }
}

// A value at the top of the range (a saved game's statistics) counts up to
// its end without the last steps passing the range, and ends on the value.
TEST_F(SummaryTest, CountingUpToTheTopOfTheRangeEndsOnTheValue)
{
    std::vector<uint8_t> pixels(640 * 480, 9), background(640 * 480, 9);
    Bitmap target = ScreenBitmap(pixels), saved = ScreenBitmap(background);
    TextContext context;
    Text_InitContext(&context, &target, nullptr);
    context.font = IFace_GetFont(IFACE_FONT_MF3X);
    // Over two thousand steps of 100 ms: the world's runaway guard (2000
    // frames) is moved to 50,000 frames for this count.
    static int frames;
    frames = 0;
    world().frame = 0;
    world().script = [](int) {
        world().frame = 0;
        if (++frames > 50000)
            world().quit = 1;
    };
    EXPECT_EQ(iface_CountUp(&context, &saved, 460, 130, 150, 70, INT32_MAX, 0), 0);
    EXPECT_LT(frames, 50000);
    EXPECT_EQ(pixels, DrawnAlone("2147483647"));
}

TEST_F(SummaryTest, AKeyOnThePortraitSkipsTheTimedWaitsButNotTheLastOnes)
{
    writePicture("bossb.pcx", 2);
    writePicture("kbossb.pcx", 3);
    stats[2] = 12;      // outlaws
    stats[12] = 40;     // gold
    stats[4] = 7;
    int finalWaitFrames = 0;
    world().frame = 0;
    world().script = [&](int frame) {
        if (frame == 1)
            typeKey(SPACE);   // during the portrait
        if (frame > 1)
            ++finalWaitFrames;
        if (frame == 60)
            typeKey(SPACE);   // ends the wait for a key
    };
    IFace_LevelSummary(2, 2);
    EXPECT_EQ(stats[14], 500);                  // outcome 2's bonus
    EXPECT_EQ(totals[2], 12);                   // added into the game totals
    EXPECT_EQ(played["blip1.wav"], 0);          // no count-up ticks
    EXPECT_EQ(played["gatlshot.wav"], 1);
    EXPECT_EQ(played["chaching.wav"], 2);       // after the labels and after the last row
    EXPECT_GE(world().frame, 61);               // the wait for a key had no time limit
    EXPECT_EQ(IFace_PopupCount(), 0);
    EXPECT_EQ(given, "");                       // far below the first rank

    // Without a key every count ticks and every row rings.
    played.clear();
    memset(totals, 0, sizeof totals);
    stats[2] = 3;
    stats[12] = 0;
    stats[4] = 0;
    world().frame = 0;
    int frames = 0;
    world().script = [&](int) {
        if (++frames == 900)
            typeKey(SPACE);
    };
    IFace_LevelSummary(2, 2);
    // Ticks per row: gold 0 none; outlaws 3: 0, 1, 2; health 0 none; bonus
    // 500: 0, 100 .. 400; level score and total 575: 0, 100 .. 500, 510 ..
    // 570, 571 .. 574.
    EXPECT_EQ(played["blip1.wav"], 0 + 3 + 0 + 5 + 17 + 17);
    EXPECT_EQ(played["chaching.wav"], 1 + 5 + 1);
}

TEST_F(SummaryTest, ARankAboveTheBadgeHeldIsAwardedWithItsItem)
{
    struct Case {
        int32_t score, badgeHeld;
        int32_t badgeAfter;
        const char* item;
    } cases[] = {
        {15500, 3, 4, "imarsh"}, {15500, 4, 4, ""}, {12400, 1, 3, "isher"}, {9299, 1, 1, ""}, {9300, 1, 2, "idep"},
    };
    for (const Case& c : cases) {
        badge = c.badgeHeld;
        given.clear();
        memset(stats, 0, sizeof stats);
        memset(totals, 0, sizeof totals);
        totals[14] = c.score;   // the score of the totals is their bonus word here
        world().frame = 0;
        world().script = [](int frame) {
            if (frame % 3 == 0)
                typeKey(SPACE);
        };
        IFace_LevelSummary(9, 3);   // no boss pictures, an outcome without a bonus
        EXPECT_EQ(badge, c.badgeAfter) << c.score;
        EXPECT_EQ(given, c.item) << c.score;
    }
    const char* item;
    const char* picture;
    EXPECT_EQ(iface_RankForScore(12400, &item, &picture), 3);
    EXPECT_STREQ(picture, "summs.pcx");
    char base[32], outcome[32];
    iface_BossPictures(9, 1, base, outcome, sizeof base);
    EXPECT_STREQ(base, "nobody.pcx");
    EXPECT_STREQ(outcome, "cnobody.pcx");
    iface_BossPictures(1, 7, base, outcome, sizeof base);
    EXPECT_EQ(std::string(outcome), std::string("e") + base);
}

// ---------------------------------------------------------------- results

struct Ranked {
    const char* name;
    int32_t team, frags, time;
};
std::vector<Ranked> board;
int32_t redScore, blueScore;
uint32_t classFlags;

class ResultsTest : public SummaryTest {
protected:
    void SetUp() override
    {
        SummaryTest::SetUp();
        board.clear();
        IFace_game.rankedPlayer = [](int32_t rank, char* name, int32_t size, int32_t* team, int32_t* frags,
                                     int32_t* time) {
            if (rank < 1 || size_t(rank) > board.size())
                return 0;
            const Ranked& r = board[size_t(rank - 1)];
            snprintf(name, size_t(size), "%s", r.name);
            *team = r.team;
            *frags = r.frags;
            *time = r.time;
            return 1;
        };
        IFace_game.teamScores = [](int32_t* red, int32_t* blue) {
            *red = redScore;
            *blue = blueScore;
        };
        IFace_game.classFlags = [] { return classFlags; };
    }
    // The palette entries drawn in a band of rows, left part of the screen.
    std::map<uint8_t, int> inkIn(int top, int height, int left = 120, int right = 400) const
    {
        std::map<uint8_t, int> ink;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < right; ++x)
                ++ink[pixel(x, y)];
        return ink;
    }
    std::map<uint8_t, int> shownInk(int top, int height)
    {
        std::map<uint8_t, int> result;
        world().frame = 0;
        world().script = [&](int frame) {
            if (frame == 1) {
                result = inkIn(top, height);
                typeKey(SPACE);
            }
        };
        IFace_MultiplayerResults();
        return result;
    }
};

TEST_F(ResultsTest, NoRankedPlayerShowsNothing)
{
    const int flips = world().flips;
    IFace_MultiplayerResults();
    EXPECT_EQ(world().flips, flips);
}

TEST_F(ResultsTest, TeamsInScoreOrderRedFirstOnATieAndAtMostEightPlayers)
{
    // Pure red is entry 7 of the test palette, pure blue entry 5.
    const uint8_t red = 7, blue = 5;
    classFlags = 1;
    for (int i = 0; i < 10; ++i)
        board.push_back({"%s%n player", i % 2 ? 2 : 1, 20 - i, 0});   // names are not formats
    struct Case {
        int32_t red, blue;
        uint8_t first;
    } cases[] = {{5, 5, red}, {3, 9, blue}, {9, 3, red}};
    for (const Case& c : cases) {
        redScore = c.red;
        blueScore = c.blue;
        auto first = shownInk(30, 30);
        EXPECT_GT(first[c.first], 0) << c.red << ":" << c.blue;
        EXPECT_EQ(first[c.first == red ? blue : red], 0) << c.red << ":" << c.blue;
    }
    // Player rows from y 130, 40 apart: the eighth is drawn, a ninth is not.
    auto eighth = shownInk(130 + 40 * 7, 30);
    EXPECT_GT(eighth[blue] + eighth[red], 0);
    auto ninth = shownInk(130 + 40 * 8, 30);
    EXPECT_EQ(ninth[blue] + ninth[red] + ninth[255], 0);
}

TEST_F(ResultsTest, WithoutTeamsPlayersAreWhiteFromTheTop)
{
    classFlags = 0;
    board.push_back({"Alice", 0, 3, 0});
    auto row = shownInk(30, 30);
    EXPECT_GT(row[255], 0);
    classFlags = 2;   // timed class: "m:ss  (frags)"
    board[0].time = 125;
    row = shownInk(30, 30);
    EXPECT_GT(row[255], 0);
}

}  // namespace
