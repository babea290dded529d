// The player's movement numbers, each measured through the real control
// step and physics on the demo level with frames of 50 ms of game time, and
// compared with what the control's rules make of the loaded tunings: the
// top speeds (walking V = MAX_VEL, crouching V / 2, very fast at most
// 1.5 V, a tired player slower), the jump's peak, the stamina rates (rest,
// very fast running, a jump) and drowning (nothing for 30 s under water,
// then 0.22 health a second).
#include <cmath>
#include <functional>
#include <ostream>

#include "tests/game/PlayerFixture.h"
#include "world/Sector.h"

using namespace playertest;

namespace {

constexpr float kDt = 0.05f;   // one fixture frame

// The numbers a case is checked against: the air tuning as the player
// uses it (the descriptor's overrides applied) and the hall's gravity.
struct Tuning {
    PhysicsParams air;
    float gravity;   // positive: downward acceleration
};

class PlayerNumbersTest;
struct NumberCase;
void PrintTo(const NumberCase& c, std::ostream* os);

struct NumberCase {
    const char* name;
    std::function<float(PlayerNumbersTest&)> measure;
    std::function<float(const Tuning&)> expected;
    float tolerance;
};

class PlayerNumbersTest : public PlayerFixture, public ::testing::WithParamInterface<NumberCase> {
public:
    using PlayerFixture::Frame;
    using PlayerFixture::Hold;
    using PlayerFixture::HoldSpeed;
    using PlayerFixture::player;
    using PlayerFixture::Release;
    using PlayerFixture::Spawn;

    Tuning Tunings()
    {
        Tuning t{};
        Player_GetTuning(player, 0, &t.air);
        t.gravity = -Named(HALL)->gravity;
        return t;
    }
    // The player at rest in the hall's south-west corner, facing east
    // (the hall is 32 units wide): the room for a straight run.
    Actor* InHall(float x = 3.0f, float z = 16.0f)
    {
        Actor* a = Spawn(HALL, x, 0.0f, z, 4096);
        Frame(4);
        return a;
    }
    static float Speed(const Actor* a) { return std::hypot(a->vel[0], a->vel[2]); }
    // Holds forward at a speed percent (the key of that speed) and returns
    // the highest horizontal speed seen while the body crosses the hall.
    float TopSpeed(int16_t percent, bool crouch)
    {
        Actor* a = InHall();
        if (crouch)
            Hold(KEY_C);
        HoldSpeed(percent);
        Hold(KEY_UP);
        float top = 0.0f;
        for (int i = 0; i < 40 && a->pos[0] < 26.0f; ++i) {
            Frame();
            top = std::fmax(top, Speed(a));
        }
        return top;
    }
    // Holds jump (with the speed percent) and returns the highest the feet
    // rise above the hall's floor before landing.
    float Peak(int16_t percent)
    {
        Actor* a = InHall(16.0f);
        HoldSpeed(percent);
        Hold(KEY_E);
        Frame();
        Release(KEY_E);
        float top = a->pos[1];
        for (int i = 0; i < 40; ++i) {
            Frame();
            top = std::fmax(top, a->pos[1]);
        }
        return top;
    }
    // Stamina after `frames` frames from `start`, holding what `hold` holds.
    float StaminaAfter(float start, int frames, const std::function<void()>& hold)
    {
        InHall();
        player->stamina = start;
        hold();
        Frame(frames);
        return player->stamina;
    }
};

// The feet's highest point of a jump as the step orders it: the jump's
// step rises J x dt without gravity, then every step vy -= g dt and the feet
// rise by vy x dt.
float DiscretePeak(float J, float g)
{
    float y = J * kDt, vy = J;
    for (;;) {
        vy -= g * kDt;
        if (vy <= 0.0f)
            return y;
        y += vy * kDt;
    }
}

const NumberCase kCases[] = {
    {"WalkingTopSpeedIsMaxVel", [](PlayerNumbersTest& t) { return t.TopSpeed(100, false); },
     [](const Tuning& u) { return u.air.maxVel; }, 0.01f},
    {"CrouchingTopSpeedIsHalfMaxVel", [](PlayerNumbersTest& t) { return t.TopSpeed(100, true); },
     [](const Tuning& u) { return u.air.maxVel * 0.5f; }, 0.01f},
    // Speed percent 300 asks for 3 V; a rested player gets at most 1.5 V.
    {"VeryFastTopSpeedIsCappedAtOneAndAHalfMaxVel", [](PlayerNumbersTest& t) { return t.TopSpeed(300, false); },
     [](const Tuning& u) { return u.air.maxVel * 1.5f; }, 0.01f},
    // A tired player (stamina 20, M = 0.2) running fast (forward 1.5):
    // V x (1 + 0.5 x 0.2). The run costs 0.1 stamina a frame, so the top,
    // reached in the first frames, lies a little under it.
    {"TiredFastTopSpeedFollowsStamina",
     [](PlayerNumbersTest& t) {
         Actor* a = t.InHall();
         t.player->stamina = 20.0f;
         // E_MOVE x 1.5 + E_REST = -2 a second: stamina stays near 20.
         t.HoldSpeed(150);
         t.Hold(KEY_UP);
         float top = 0.0f;
         for (int i = 0; i < 10; ++i) {
             t.Frame();
             top = std::fmax(top, PlayerNumbersTest::Speed(a));
         }
         return top;
     },
     [](const Tuning& u) { return u.air.maxVel * (1.0f + 0.5f * 0.2f); }, 0.1f},
    {"JumpPeakFollowsJumpVelAndGravity", [](PlayerNumbersTest& t) { return t.Peak(100); },
     [](const Tuning& u) { return DiscretePeak(u.air.jumpVel, u.gravity); }, 0.001f},
    // The peak the step lets the body climb to: J^2 / 2g above the feet
    // after the jump's first step.
    {"RecordedJumpPeakIsJSquaredOverTwoG",
     [](PlayerNumbersTest& t) {
         t.InHall(16.0f);
         t.Hold(KEY_E);
         t.Frame();
         return t.player->jumpPeak;
     },
     [](const Tuning& u) { return u.air.jumpVel * u.air.jumpVel * 0.5f / u.gravity + u.air.jumpVel * kDt; },
     0.001f},
    // Very fast with jump held and fast jump off: the jump is dropped.
    {"VeryFastDropsTheJump", [](PlayerNumbersTest& t) { return t.Peak(300); }, [](const Tuning&) { return 0.0f; },
     0.0f},
    // Standing: E_REST 4 a second, 40 -> 48 in 2 s.
    {"StaminaRestsAtFourASecond", [](PlayerNumbersTest& t) { return t.StaminaAfter(40.0f, 40, [] {}); },
     [](const Tuning&) { return 48.0f; }, 0.01f},
    // Walking: E_MOVE -4 x 1 + E_REST 4: no change.
    {"WalkingKeepsStamina",
     [](PlayerNumbersTest& t) { return t.StaminaAfter(60.0f, 20, [&t] { t.Hold(KEY_UP); }); },
     [](const Tuning&) { return 60.0f; }, 0.01f},
    // Very fast (forward 3): (E_MOVE x 3) x E_CROUCH 2 + E_REST = -20 a second.
    {"VeryFastCostsTwentyASecond",
     [](PlayerNumbersTest& t) {
         return t.StaminaAfter(100.0f, 20, [&t] {
             t.HoldSpeed(300);
             t.Hold(KEY_UP);
         });
     },
     [](const Tuning&) { return 80.0f; }, 0.01f},
    // A jump: E_JUMP -5 once, E_REST 4 a second on every frame of it.
    {"AJumpCostsFive",
     [](PlayerNumbersTest& t) {
         return t.StaminaAfter(60.0f, 20, [&t] {
             t.Hold(KEY_E);
             t.Frame();
             t.Release(KEY_E);
         });
     },
     [](const Tuning&) { return 60.0f - 5.0f + 4.0f * 21 * kDt; }, 0.01f},
    // Under water for 30 s nothing is lost.
    {"NoDrowningBeforeThirtySeconds",
     [](PlayerNumbersTest& t) {
         t.Spawn(POOL, 80.0f, 0.0f, 64.0f, 0);
         t.Frame(595);
         return t.player->health;
     },
     [](const Tuning&) { return 10.0f; }, 0.0f},
    // Past 30 s: 0.22 health a second (measured over the 31st and 32nd seconds).
    {"DrowningCostsPointTwoTwoASecond",
     [](PlayerNumbersTest& t) {
         t.Spawn(POOL, 80.0f, 0.0f, 64.0f, 0);
         t.Frame(620);
         const float before = t.player->health;
         t.Frame(20);
         return before - t.player->health;
     },
     [](const Tuning&) { return 0.22f; }, 0.001f},
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(PlayerNumbersTest, MatchesTheControlRules)
{
    const NumberCase& c = GetParam();
    const float measured = c.measure(*this);
    ASSERT_NE(player, nullptr);
    const Tuning tuning = Tunings();
    ASSERT_GT(tuning.air.maxVel, 0.0f);
    ASSERT_GT(tuning.gravity, 0.0f);
    EXPECT_NEAR(measured, c.expected(tuning), c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerNumbersTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

}  // namespace
