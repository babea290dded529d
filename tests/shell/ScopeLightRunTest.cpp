// The rifle's scope view under the scope-light code and under the cloak, in
// the game program: headless `mr -dev 1 -level demo1` on the held clock (the
// scripted player of ScopeRunTest gets the rifle and the scope, chooses the
// rifle and, but in the runs with the scope down, chooses it again to raise
// the scope); the developer's screen-shot key takes the frame at pass 200.
// The scope's square is where the frames with the scope up and down differ.
// With the scope light ("mrbright") the scope view is lit in full: the frame
// changes inside that square only. Under the cloak ("mrcloak") the scope is
// round: the square's top corners show the world behind it, as the frame
// with the scope down does, while its middle shows the scope view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"
#include "tests/shell/TestRoom.h"

namespace {

enum : int { KEY_4 = 0x05, KEY_D = 0x20 };
constexpr int kWidth = 640, kHeight = 480, kBelowMessages = 40;

struct Box {
    int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
    bool Holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The pixels below the message lines at which two frames differ, inside the
// rectangle [x0, x1] x [y0, y1] or (inside == false) outside `box`.
int Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const Box& box, bool inside = true)
{
    int n = 0;
    for (int y = kBelowMessages; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (box.Holds(x, y) == inside && a[size_t(y) * kWidth + size_t(x)] != b[size_t(y) * kWidth + size_t(x)])
                ++n;
    return n;
}

class ScopeLightRun : public shelltest::ShellGame, protected mrrun::OwnGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_TRUE(MakeGame(dir));
    }
    // The frame at pass 200 with the scope up or down, after the code (if any).
    std::vector<uint8_t> Frame(bool scopeUp, const char* code)
    {
        mrrun::KeyScript s(40);
        s.At(30).Hold({KEY_D}, 10).At(50).Code("mrarsenal").At(80).Tap(KEY_4);
        if (scopeUp)
            s.At(100).Tap(KEY_4);
        if (code)
            s.At(105).Code(code);
        const std::string script = s.Text() + testroom::ShotLines(200);
        const mrrun::MrResult run = RunGame({.args = "-dev 1 -level demo1", .frames = 210, .script = script});
        EXPECT_EQ(run.status, 0) << run.log << run.output;
        EXPECT_EQ(mrrun::CountOf(run.log, "ScopeSize = 106"), scopeUp ? 110u : 0u) << run.log;
        std::vector<std::vector<uint8_t>> shots = shelltest::ReadShots(game, 1);
        EXPECT_EQ(shots[0].size(), size_t(kWidth * kHeight)) << run.log;
        shots[0].resize(size_t(kWidth * kHeight));
        return shots[0];
    }
};

TEST_F(ScopeLightRun, TheScopeLightLightsTheScopeViewAndTheCloakMakesTheScopeRound)
{
    const std::vector<uint8_t> down = Frame(false, nullptr), up = Frame(true, nullptr);
    // The scope's square: 106 pixels wide, cut by the 3D view's foot.
    Box square;
    for (int y = kBelowMessages; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (down[size_t(y) * kWidth + size_t(x)] != up[size_t(y) * kWidth + size_t(x)]) {
                square.x0 = std::min(square.x0, x), square.x1 = std::max(square.x1, x);
                square.y0 = std::min(square.y0, y), square.y1 = std::max(square.y1, y);
            }
    ASSERT_EQ(square.x1 - square.x0 + 1, 106);
    ASSERT_GT(square.y1 - square.y0 + 1, 20);

    const std::vector<uint8_t> lit = Frame(true, "mrbright");
    EXPECT_GT(Differ(up, lit, square), 1000);
    EXPECT_EQ(Differ(up, lit, square, false), 0);

    const std::vector<uint8_t> cloakedDown = Frame(false, "mrcloak"), cloakedUp = Frame(true, "mrcloak");
    const Box topLeft{square.x0, square.x0 + 9, square.y0, square.y0 + 9};
    const Box topRight{square.x1 - 9, square.x1, square.y0, square.y0 + 9};
    const int midX = (square.x0 + square.x1) / 2, midY = (square.y0 + square.y1) / 2;
    const Box middle{midX - 5, midX + 5, midY - 5, midY + 5};
    EXPECT_EQ(Differ(cloakedDown, cloakedUp, topLeft), 0);
    EXPECT_EQ(Differ(cloakedDown, cloakedUp, topRight), 0);
    EXPECT_GT(Differ(cloakedDown, cloakedUp, middle), 0);
    EXPECT_EQ(Differ(cloakedDown, cloakedUp, square, false), 0);
}

}  // namespace
