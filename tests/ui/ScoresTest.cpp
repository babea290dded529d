// The multiplayer scores driven by a fake scoreboard: the list at the top
// right, the table in the status bar, team order, lobby prefixes, the
// repaint on change and the shortening of names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/ScreenFixture.h"
#include "ui/ScreenPrivate.h"

using namespace ui_test;

namespace {

struct FakeBoard {
    std::vector<uint32_t> sorted;
    int16_t frags[256] = {};
    int16_t hold[256] = {};
    int16_t red = 0, blue = 0;
    std::string names[256];
    Actor actors[256] = {};
    bool hasActor[256] = {};
    int own = 1;
};
FakeBoard& board()
{
    static FakeBoard b;
    return b;
}

class ScoresTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        board() = FakeBoard{};
        ScreenScoreHooks& s = ScreenScore_hooks;
        s.sortedCount = [] { return int(board().sorted.size()); };
        s.sorted = [](int i) { return i >= 0 && size_t(i) < board().sorted.size() ? board().sorted[size_t(i)] : 0u; };
        s.frags = [](uint32_t c) { return c < 256 ? board().frags[c] : int16_t(0); };
        s.holdTime = [](uint32_t c) { return c < 256 ? board().hold[c] : int16_t(0); };
        s.teamScore = [](uint32_t team) { return team == 1 ? board().red : team == 2 ? board().blue : int16_t(0); };
        s.clientName = [](uint32_t c) { return c < 256 ? board().names[c].c_str() : ""; };
        s.clientActor = [](uint32_t c) { return c < 256 && board().hasActor[c] ? &board().actors[c] : nullptr; };
        s.ownClient = [] { return board().own; };
        fake().gameType = 4;
        openScreen("1096 0: \"Red\"\n1097 0: \"Blue\"\n5124 0: \"(lobby)\"\n");
    }
    void addClient(uint32_t id, const char* name, int16_t frags, uint32_t team = 0)
    {
        board().sorted.push_back(id);
        board().names[id] = name;
        board().frags[id] = frags;
        board().hasActor[id] = true;
        board().actors[id].logicClass = LC_PLAYER | team;
        board().actors[id].playerIdentity = 'B';
    }
    void drawScores()
    {
        Bitmap bitmap{};
        bitmap.bits = pixels.data();
        bitmap.width = 640;
        bitmap.height = 480;
        bitmap.bytesPerPixel = 1;
        Screen_DrawScores(&bitmap, &screen, &viewBox);
    }
    // Pixels of a colour in a band of rows (right half of the screen).
    size_t band(int y0, int y1, uint8_t colour, int x0 = 320, int x1 = 640) const
    {
        size_t n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, 480); ++y)
            for (int x = x0; x < x1; ++x)
                n += pixels[size_t(y) * 640 + size_t(x)] == colour;
        return n;
    }
    size_t anyInRows(int y0, int y1) const
    {
        size_t n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, 480); ++y)
            for (int x = 0; x < 640; ++x)
                n += pixels[size_t(y) * 640 + size_t(x)] != 0;
        return n;
    }
    std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480, 0);
};

}  // namespace

TEST_F(ScoresTest, TheListFollowsTheScoreboard)
{
    fake().gameFlags = SCREEN_GF_SCORES_LIST;
    addClient(1, "Me", 5);
    addClient(2, "Other", 3);
    drawScores();
    EXPECT_GT(anyInRows(0, 60), 50u) << "two lines are printed at the top";
    EXPECT_EQ(anyInRows(0, 480) - anyInRows(0, 320), 0u) << "nothing below two thirds of the screen";
    // No change: no repaint of the area.
    EXPECT_EQ(Screen_GetScoreRedraw(), 1);
    drawScores();
    EXPECT_EQ(Screen_GetScoreRedraw(), 0);
    drawScores();
    EXPECT_EQ(Screen_GetScoreRedraw(), 0);
    // A new client changes the list and repaints twice.
    addClient(3, "Third", 1);
    drawScores();
    EXPECT_EQ(Screen_GetScoreRedraw(), 1);
    // Many clients: the lines that do not fit are left out.
    for (uint32_t id = 4; id < 80; ++id)
        addClient(id, "Many", 0);
    std::fill(pixels.begin(), pixels.end(), 0);
    drawScores();
    EXPECT_GT(anyInRows(200, 300), 0u);
    EXPECT_EQ(anyInRows(320, 480), 0u);
}

TEST_F(ScoresTest, TheLeadingTeamIsListedFirst)
{
    fake().gameFlags = SCREEN_GF_SCORES_LIST;
    fake().gameClass = 1;
    board().red = 3;
    board().blue = 5;
    addClient(1, "Me", 5, LC_RED_TEAM);
    drawScores();
    // The first team line (blue, colour 1) lies above the second (red, colour 4).
    int firstBlue = -1, firstRed = -1;
    for (int y = 0; y < 120 && (firstBlue < 0 || firstRed < 0); ++y) {
        if (firstBlue < 0 && band(y, y + 1, 1))
            firstBlue = y;
        if (firstRed < 0 && band(y, y + 1, 4))
            firstRed = y;
    }
    ASSERT_GE(firstBlue, 0);
    ASSERT_GE(firstRed, 0);
    EXPECT_LT(firstBlue, firstRed);
    // Equal scores: red first.
    board().blue = 3;
    std::fill(pixels.begin(), pixels.end(), 0);
    Screen_Invalidate();
    drawScores();
    firstBlue = firstRed = -1;
    for (int y = 0; y < 120; ++y) {
        if (firstBlue < 0 && band(y, y + 1, 1))
            firstBlue = y;
        if (firstRed < 0 && band(y, y + 1, 4))
            firstRed = y;
    }
    EXPECT_LT(firstRed, firstBlue);
}

TEST_F(ScoresTest, TheTableTakesThePlaceOfTheStatusBarArt)
{
    fake().gameFlags = SCREEN_GF_SCORES_BAR;
    addClient(2, "Other", 3);
    addClient(1, "Me", 5);
    // The art is not drawn while the table stands in its place.
    std::vector<uint8_t> art;
    draw(art);
    size_t artPixels = 0;
    for (size_t i = 440 * 640; i < art.size(); ++i)
        artPixels += art[i] != 0;
    EXPECT_EQ(artPixels, 0u);
    drawScores();
    EXPECT_GT(anyInRows(440, 480), 50u);
    EXPECT_EQ(anyInRows(0, 420), 0u);
    // Unchanged, the table is left alone until five seconds have passed.
    while (Screen_GetScoreRedraw() > 0)
        drawScores();
    std::fill(pixels.begin(), pixels.end(), 0);
    drawScores();
    EXPECT_EQ(anyInRows(440, 480), 0u);
    world().now += 5001;
    drawScores();
    EXPECT_GT(anyInRows(440, 480), 50u);
    // The list shows instead while the bar is hidden.
    Screen_SetStatusBarMode(0);
    frame(16);
    std::fill(pixels.begin(), pixels.end(), 0);
    Screen_Invalidate();
    drawScores();
    EXPECT_GT(anyInRows(0, 60), 0u);
}

TEST_F(ScoresTest, TheOwnClientKeepsTheLastCellOfAFullTable)
{
    fake().gameFlags = SCREEN_GF_SCORES_BAR;
    // Others without actors are drawn in colour 7; the own line is the only
    // one with a box of colour 15 behind its text.
    for (uint32_t id = 2; id < 200; ++id) {
        addClient(id, "Somebody", int16_t(300 - id));
        board().hasActor[id] = false;
    }
    addClient(1, "Me", 0);   // last in the sorted list
    drawScores();
    EXPECT_GT(band(440, 480, 7, 0, 640), 100u);
    EXPECT_GT(band(440, 480, 15, 0, 640), 20u);
    // Without the own client in the list no cell is kept for it.
    board().sorted.pop_back();
    std::fill(pixels.begin(), pixels.end(), 0);
    world().now += 5001;
    drawScores();
    EXPECT_EQ(band(440, 480, 15, 0, 640), 0u);
}

TEST_F(ScoresTest, NamesAreShortenedToFitAndShortNamesStop)
{
    Bitmap bitmap{};
    bitmap.bits = pixels.data();
    bitmap.width = 640;
    bitmap.height = 480;
    bitmap.bytesPerPixel = 1;
    ClipRect clip = screen;
    TextContext t;
    Text_InitContext(&t, &bitmap, &clip);
    t.font = Text_GetSystemFont();
    t.foreground = 15;
    const int32_t x = 400;
    screen_DrawPlayerScore(&t, x, 100, 60, "Abcdefghijklmnop", 'B', 7);
    int left = 640;
    for (int y = 90; y < 130; ++y)
        for (int xx = 0; xx < x; ++xx)
            if (pixels[size_t(y) * 640 + size_t(xx)])
                left = std::min(left, xx);
    EXPECT_GE(left, x - 60) << "the name fits its field";
    EXPECT_LT(left, x);
    // A field too narrow even for "...": the loop stops and the text clips.
    screen_DrawPlayerScore(&t, x, 200, 1, "Al", 'B', 7);
    screen_DrawPlayerTime(&t, x, 250, 1, "", 0, 7, 125);
}

TEST_F(ScoresTest, LobbyClientsAndClientsWithoutActorsAreMarked)
{
    fake().gameFlags = SCREEN_GF_SCORES_LIST;
    addClient(1, "Me", 5);
    addClient(2, "Waiting", 1);
    board().actors[2].logicClass |= LC_IN_LOBBY;
    addClient(3, "Gone", 0);
    board().hasActor[3] = false;
    drawScores();
    // A client without an actor is drawn in colour 7.
    EXPECT_GT(band(0, 120, 7), 0u);
}
