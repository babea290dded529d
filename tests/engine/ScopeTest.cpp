// The camera actor's eye and kick (View_Render) and the scope view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "devices/Graph.h"
#include "engine/Scope.h"
#include "tests/engine/EngineFixture.h"
#include "world/Actor.h"

namespace {

using engine_test::EngineFixture;
using engine_test::kUnwritten;
using engine_test::Texture;

class CameraActorTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        level = Room();
        room = &level->sectors[0];
        eye.pos[0] = 5;
        eye.pos[1] = 0;
        eye.pos[2] = 5;
        eye.eyeHeight = 5;
        eye.pSector = room;
    }
    void TearDown() override
    {
        View_SetEyeBobHook(nullptr);
        View_SetFrameTime(0);
        EngineFixture::TearDown();
    }
    std::vector<uint8_t> RenderEye(View* v)
    {
        std::vector<uint8_t> frame(size_t(v->width) * v->height, kUnwritten);
        EXPECT_EQ(View_Render(v, frame.data()), 0);
        return frame;
    }
    Level* level = nullptr;
    Sector* room = nullptr;
    Actor eye{};
};

float HalfUnit(const Actor*)
{
    return 0.5f;
}

TEST_F(CameraActorTest, EyeOfTheCameraActor)
{
    View* v = MakeView(320, 200);
    // No camera actor: nothing is drawn.
    std::vector<uint8_t> none(320 * 200, kUnwritten);
    EXPECT_EQ(View_Render(v, none.data()), 0);
    EXPECT_EQ(std::count(none.begin(), none.end(), kUnwritten), 320 * 200);
    View_SetCameraActor(v, &eye);
    EXPECT_EQ(View_Render(v, nullptr), 0);
    // The eye: position + eye height, yaw = actor yaw + eye yaw.
    eye.yaw = 4000;
    eye.eyeYaw = 96;
    EXPECT_EQ(RenderEye(v), Render(v, room, 5, 5, 5, 4096));
    // The head's wave raises it.
    View_SetEyeBobHook(HalfUnit);
    EXPECT_EQ(RenderEye(v), Render(v, room, 5, 5.5f, 5, 4096));
}

// A kick of 2.0 moves the eye 2 units along the look, pitches it by 455
// units for the frame, and decays by 4 units a second of frame time.
TEST_F(CameraActorTest, KickMovesAndPitchesTheEyeAndDecays)
{
    View* v = MakeView(320, 200);
    View_SetCameraActor(v, &eye);
    v->kick = 2.0f;
    View_SetFrameTime(0.125f);
    const std::vector<uint8_t> kicked = RenderEye(v);
    EXPECT_EQ(v->pitch, 455);
    EXPECT_FLOAT_EQ(v->camZ, 7.0f);
    EXPECT_FLOAT_EQ(v->camX, 5.0f);
    EXPECT_EQ(kicked, Render(v, room, 5, 5, 7, 0, 455));
    EXPECT_FLOAT_EQ(v->kick, 1.5f);
    // The kick's frames clear the flash; every frame clears the extra light.
    v->flash = 9;
    v->extraLight = 10;
    RenderEye(v);
    EXPECT_EQ(v->flash, 0);
    EXPECT_EQ(v->extraLight, 0);
    EXPECT_FLOAT_EQ(v->kick, 1.0f);
    // Within half a second of frames the kick is gone and the eye is back.
    RenderEye(v);
    RenderEye(v);
    EXPECT_EQ(v->kick, 0.0f);
    EXPECT_EQ(RenderEye(v), Render(v, room, 5, 5, 5, 0));
    // A kick that would push the eye through the wall (and out of every
    // sector behind it) leaves the eye where it was, but still pitches it.
    eye.pos[2] = 9.5f;
    v->kick = 2.0f;
    RenderEye(v);
    EXPECT_FLOAT_EQ(v->camZ, 9.5f);
    EXPECT_EQ(v->pitch, 455);
}

// ---- Scope ----------------------------------------------------------------------------

class ScopeTest : public CameraActorTest {
protected:
    void SetUp() override
    {
        CameraActorTest::SetUp();
        display.resize(640 * 480, kUnwritten);
        bitmap.bits = display.data();
        bitmap.width = 640;
        bitmap.height = 480;
        bitmap.bytesPerPixel = 1;
    }
    void TearDown() override
    {
        Scope_hooks = ScopeHooks{};
        Scope_FreeMask();
        CameraActorTest::TearDown();
    }
    View* Scope()
    {
        View* v = MakeView(106, 106, 273);
        View_SetCameraActor(v, &eye);
        buffer.assign(106 * 106, 0);
        return v;
    }
    // The changed pixels of the display lie in [x0, x1) x [y0, y1); their count.
    int Changed(int x0, int x1, int y0, int y1, int* outside) const
    {
        int n = 0;
        *outside = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (display[size_t(y) * 640 + x] != kUnwritten) {
                    ++n;
                    *outside += x < x0 || x >= x1 || y < y0 || y >= y1;
                }
        return n;
    }
    std::vector<uint8_t> display, buffer;
    Bitmap bitmap{};
};

TEST(ScopeMask, FiveByFive)
{
    ASSERT_EQ(Scope_BuildMask(5, 5), 0);
    int32_t size, diameter;
    const uint8_t* m = Scope_GetMask(&size, &diameter);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(diameter, 5);
    const uint8_t expected[25] = {
        1, 1, 1, 1, 1,
        0, 0, 0, 0, 1,
        0, 0, 0, 0, 1,
        0, 0, 0, 0, 1,
        1, 1, 1, 1, 1,
    };
    EXPECT_TRUE(std::equal(m, m + 25, expected));
    // A disc wider than its square is held to the square.
    ASSERT_EQ(Scope_BuildMask(8, 40), 0);
    m = Scope_GetMask(&size, &diameter);
    EXPECT_EQ(diameter, 8);
    EXPECT_EQ(m[4 * 8 + 0], 0);   // the middle row is clear from edge to edge
    EXPECT_EQ(m[4 * 8 + 7], 0);
    EXPECT_EQ(m[0], 1);           // the corners are masked
    EXPECT_EQ(m[63], 1);
    // Applying rebuilds for another size and clears the masked bytes.
    std::vector<uint8_t> square(9 * 9, 7);
    Scope_ApplyMask(9, 9, square.data());
    m = Scope_GetMask(&size, &diameter);
    EXPECT_EQ(size, 9);
    for (int i = 0; i < 81; ++i)
        EXPECT_EQ(square[size_t(i)], m[i] ? 0 : 7) << i;
    Scope_FreeMask();
    EXPECT_EQ(Scope_GetMask(&size, &diameter), nullptr);
    EXPECT_EQ(size, 0);
}

// At a 640-wide view box the scope square is 106 and pasted whole, centred.
TEST_F(ScopeTest, WholeSquareAtTheCentre)
{
    View* v = Scope();
    const ClipRect box{0, 0, 640, 480};
    EXPECT_EQ(View_RenderScope(v, buffer.data(), 320, 240, &bitmap, &box), 0);
    EXPECT_EQ(Count("ScopeSize = 106, scopeScaledSquareSize = 106"), 1);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool in = x >= 267 && x < 373 && y >= 187 && y < 293;
            const uint8_t want = in ? buffer[size_t(y - 187) * 106 + size_t(x - 267)] : kUnwritten;
            ASSERT_EQ(display[size_t(y) * 640 + x], want) << x << "," << y;
        }
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 0);   // the scope view drew every pixel
}

// Near the box's edges only what lies inside the box is pasted; a centre far
// outside pastes nothing; a box wider than the scope view is held to it.
TEST_F(ScopeTest, SquareIsCutToTheViewBox)
{
    View* v = Scope();
    int outside;
    const ClipRect box{100, 50, 320, 200};   // scaled size 53
    View_RenderScope(v, buffer.data(), 410, 240, &bitmap, &box);
    EXPECT_EQ(Changed(384, 420, 214, 250, &outside), 36 * 36);
    EXPECT_EQ(outside, 0);
    std::fill(display.begin(), display.end(), kUnwritten);
    View_RenderScope(v, buffer.data(), 105, 55, &bitmap, &box);
    EXPECT_EQ(Changed(100, 153, 50, 103, &outside), 53 * 53);
    EXPECT_EQ(outside, 0);
    std::fill(display.begin(), display.end(), kUnwritten);
    View_RenderScope(v, buffer.data(), 5000, 5000, &bitmap, &box);
    EXPECT_EQ(Changed(0, 640, 0, 480, &outside), 0);
    const ClipRect wide{0, 0, 640 * 3, 480};   // would be 318: the buffer holds 106
    View_RenderScope(v, buffer.data(), 320, 240, &bitmap, &wide);
    EXPECT_EQ(Count("ScopeSize = 106, scopeScaledSquareSize = 106"), 1);
    EXPECT_EQ(Changed(267, 373, 187, 293, &outside), 106 * 106);
}

int On(void)
{
    return 1;
}

// While the cloak is shown only the disc is pasted; the scope-light cheat
// draws the scope at full light and leaves the fixed light as it was.
TEST_F(ScopeTest, CloakDiscAndScopeLight)
{
    View* v = Scope();
    const ClipRect box{0, 0, 640, 480};
    View_RenderScope(v, buffer.data(), 320, 240, &bitmap, &box);
    const std::vector<uint8_t> normal = buffer;
    std::fill(display.begin(), display.end(), kUnwritten);
    Scope_hooks.cloakShown = On;
    View_RenderScope(v, buffer.data(), 320, 240, &bitmap, &box);
    EXPECT_EQ(display[size_t(187) * 640 + 267], kUnwritten);         // a corner of the square
    EXPECT_EQ(display[size_t(292) * 640 + 372], kUnwritten);
    EXPECT_EQ(display[size_t(240) * 640 + 320], normal[53 * 106 + 53]);   // the middle
    int outside;
    const int disc = Changed(267, 373, 187, 293, &outside);
    EXPECT_NEAR(disc, 3.14159 * 53 * 53, 300);
    Scope_hooks.cloakShown = nullptr;
    Scope_hooks.scopeLight = On;
    Render_SetFixedLight(0);
    Render_SetFixedLightLevel(7);
    View_RenderScope(v, buffer.data(), 320, 240, &bitmap, &box);
    EXPECT_NE(buffer, normal);
    EXPECT_EQ(Render_GetFixedLight(), 0);
    EXPECT_EQ(Render_GetFixedLightLevel(), 7);
}

// The scope's 273 units (6 degrees) over 106 pixels magnify about 3.16 times
// against a 90-degree main view 640 wide: a 2-unit plate 39 units ahead is
// 16 pixels wide there and 52 in the scope.
TEST_F(ScopeTest, ScopeMagnifiesTheMainView)
{
    WorldBuild* b = WorldBuild_New(1);
    WorldBuild_AddBox(b, 0, 0, 10, 40, 0, 10);
    WorldBuild_Finish(b);
    Level* hall = Keep(b);
    Sector* s = &hall->sectors[0];
    Wall* far = &s->walls[WORLDBUILD_BOX_NORTH];
    Texture plate(16, 16, 4, 0);
    plate.Fill(250);
    far->textures[WALL_TEX_OVERLAY] = plate.Word();
    far->texU[WALL_TEX_OVERLAY] = 32.0f;
    far->texV[WALL_TEX_OVERLAY] = -32.0f;
    far->flags1 |= RWALL_OVERLAY_BRIGHT;
    eye.pSector = s;
    eye.pos[2] = 1;
    View* scope = Scope();
    // Half the field of view in whole units: 136.
    EXPECT_NEAR(scope->focal, 53.0 / std::tan(136.0 * 2.0 * 3.14159265 / 16384.0), 1.0);
    View* main = MakeView(640, 400);
    View_SetCameraActor(main, &eye);
    const std::vector<uint8_t> wide = RenderEye(main);
    View_Render(scope, buffer.data());
    const int inMain = int(std::count(wide.begin() + 200 * 640, wide.begin() + 201 * 640, 250));
    const int inScope = int(std::count(buffer.begin() + 53 * 106, buffer.begin() + 54 * 106, 250));
    EXPECT_NEAR(inMain, 16.4, 1.5);
    EXPECT_NEAR(inScope, 51.9, 1.5);
}

// The engine builds the mask for its scope size at start-up and frees it at
// shut-down.
TEST(ScopeEngine, MaskLivesWithTheEngine)
{
    ModuleDesc desc;
    Module_ClearDesc(&desc);
    Tarn_SetScreenSize(640, 480, 8);
    ASSERT_EQ(Tarn_SysInitialize(Services_GetDefaults(), &desc), 0);
    ASSERT_EQ(Tarn_SysStartup(), 0);
    int32_t size, diameter;
    EXPECT_NE(Scope_GetMask(&size, &diameter), nullptr);
    EXPECT_EQ(size, 106);
    EXPECT_EQ(diameter, 106);
    Tarn_SysShutdown();
    EXPECT_EQ(Scope_GetMask(&size, &diameter), nullptr);
    EXPECT_EQ(size, 0);
    Tarn_SysTerminate();
}

}   // namespace
