#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/GameClock.h"
#include "core/Math.h"
#include "core/Module.h"
#include "engine/Block.h"
#include "engine/Tarn.h"
#include "engine/Vec.h"
#include "engine/View.h"

namespace {

TEST(Tarn, ScopeSizeFollowsScreenWidth)
{
    const struct {
        int32_t width;
        int32_t scope;
    } cases[] = {{640, 106}, {320, 53}, {400, 66}, {1920, 318}};
    for (const auto& c : cases) {
        EXPECT_EQ(Tarn_SetScreenSize(c.width, 200, 8), 0);
        EXPECT_EQ(Tarn_GetScopeSize(), c.scope) << c.width;
    }
}

// The save section is the header alone; a restore accepts only that header.
std::vector<uint8_t> g_saved;
size_t g_readAt = 0;
int SaveInto(void* buffer, uint32_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    g_saved.insert(g_saved.end(), p, p + count);
    return 0;
}
int ReadFrom(void* buffer, uint32_t count)
{
    if (g_readAt + count > g_saved.size())
        return 1;
    std::memcpy(buffer, g_saved.data() + g_readAt, count);
    g_readAt += count;
    return 0;
}

TEST(Tarn, LifeCycleCreatesTwoViewsAndSixLights)
{
    ModuleDesc desc;
    Module_ClearDesc(&desc);
    Tarn_SetScreenSize(640, 480, 8);
    ASSERT_EQ(Tarn_SysInitialize(Services_GetDefaults(), &desc), 0);
    EXPECT_EQ(desc.pause(), 0);
    ASSERT_EQ(Tarn_SysStartup(), 0);
    ASSERT_NE(g_world, nullptr);
    EXPECT_EQ(g_world->viewCount, 2);
    EXPECT_EQ(g_world->lightCount, 6);
    EXPECT_EQ(g_world->views[0]->width, 640);
    EXPECT_EQ(g_world->views[1]->width, 106);
    EXPECT_EQ(g_world->views[1]->fov, 273);
    EXPECT_EQ(Tarn_SysStartup(), 1);   // already started

    g_saved.clear();
    EXPECT_EQ(Tarn_SysSave(SaveInto), 0);
    EXPECT_EQ(g_saved, (std::vector<uint8_t>{'T', 'a', 'r', 'B', 1, 0, 0, 0, 0, 0, 0, 0}));
    g_readAt = 0;
    EXPECT_EQ(Tarn_SysRestore(ReadFrom), 0);
    g_saved[8] = 1;
    g_readAt = 0;
    EXPECT_EQ(Tarn_SysRestore(ReadFrom), 1);

    Tarn_SysShutdown();
    EXPECT_EQ(g_world, nullptr);
    Tarn_SysShutdown();   // twice: frees nothing twice
    Tarn_SysTerminate();
    EXPECT_EQ(Tarn_SysStartup(), 1);   // not initialised
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Math_BuildTables();
        World_SysStartup();
    }
    void TearDown() override { World_SysShutdown(); }
};

TEST_F(ViewTest, ResizeAndWindow)
{
    View* v = View_Create(320, 200, 8, 4096);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->id, ViewID(v));
    EXPECT_EQ(g_world->lightCount, 3);
    EXPECT_EQ(v->fullWidth, 1);
    EXPECT_EQ(v->winRight, 319);
    EXPECT_EQ(v->winBottom, 199);
    EXPECT_EQ(v->pixelCount, 64000);
    // Same size: buffers kept.
    int16_t* clip = v->topClip;
    EXPECT_EQ(View_Resize(v, 320, 200, 8), 1);
    EXPECT_EQ(v->topClip, clip);
    // Depth other than 8: error 2, nothing changed.
    EXPECT_EQ(View_Resize(v, 640, 480, 16), 0);
    EXPECT_EQ(View_GetErrorCode(), 2);
    EXPECT_STREQ(View_GetErrorString(), "BIT DEPTH NOT SUPPORTED");
    EXPECT_EQ(v->width, 320);
    // A narrower window clears the full-width flag and sets the row skip.
    View_SetWindow(v, 40, 10, 240, 150);
    EXPECT_EQ(v->fullWidth, 0);
    EXPECT_EQ(v->rowSkip, 80);
    EXPECT_EQ(v->winRight, 279);
    EXPECT_EQ(v->winBottom, 159);
    EXPECT_EQ(v->leftQuarter, 10);
    EXPECT_EQ(v->verticalOffset, (200 - 150) / 2 - 10);
    EXPECT_EQ(v->winArea, 240 * 150);
    // Projection width is the window's: 240 / 2 at 90 degrees.
    EXPECT_FLOAT_EQ(v->focal, 120.0f);
    // A window past the buffer is held inside it.
    View_SetWindow(v, 300, -5, 100, 1000);
    EXPECT_EQ(v->winLeft, 300);
    EXPECT_EQ(v->winRight, 319);
    EXPECT_EQ(v->winTop, 0);
    EXPECT_EQ(v->winBottom, 199);
    View_SetWindow(v, 0, 0, 0, -3);
    EXPECT_EQ(v->winWidth, 1);
    EXPECT_EQ(v->winHeight, 1);
    // Resize resets the window to the whole buffer.
    EXPECT_EQ(View_Resize(v, 400, 300, 8), 1);
    EXPECT_EQ(v->winWidth, 400);
    EXPECT_EQ(v->fullWidth, 1);
    // An impossible size leaves the view without buffers; resizing again heals it.
    EXPECT_EQ(View_Resize(v, 0, 300, 8), 0);
    EXPECT_EQ(v->buffersValid, 0);
    EXPECT_EQ(View_GetErrorCode(), 4);
    EXPECT_STREQ(View_GetErrorString(), "OUT OF MEMORY / SIZE NOT SUPPORTED");
    EXPECT_EQ(View_Resize(v, 400, 300, 8), 1);
    EXPECT_EQ(v->buffersValid, 1);
    World_AddView(g_world, v);
}

TEST_F(ViewTest, FullWorldRefusesAndKeepsItsSlots)
{
    // Four views take twelve light requests: the last two lights are refused
    // (and freed); the sixth view is refused.
    View* views[6];
    for (int i = 0; i < 4; ++i) {
        views[i] = View_Create(32, 20, 8, 4096);
        ASSERT_NE(views[i], nullptr);
        EXPECT_EQ(World_AddView(g_world, views[i]), 1);
    }
    EXPECT_EQ(g_world->lightCount, 10);
    SpotLight* extra = Light_Create(1, 0, 0, 1.0f);
    EXPECT_EQ(World_AddSpotLight(g_world, extra), 0);
    Light_Free(extra);
    views[4] = View_Create(32, 20, 8, 4096);
    views[5] = View_Create(32, 20, 8, 4096);
    EXPECT_EQ(World_AddView(g_world, views[4]), 1);
    EXPECT_EQ(World_AddView(g_world, views[5]), 0);
    EXPECT_EQ(g_world->viewCount, 5);
    View_Destroy(views[5]);
}

TEST(FrameStamp, SharedByEveryView)
{
    const int32_t a = Render_NextFrameStamp();
    const int32_t b = Render_NextFrameStamp();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Render_GetFrameStamp(), b);
}

TEST(Block, CopiesExactlyAndFills)
{
    Tarn_DetectMMX();
    const BlockCopyFunc copies[] = {Tarn_CopyPlain, Tarn_CopyWide, Tarn_BlockCopy};
    for (BlockCopyFunc copy : copies) {
        for (int32_t n : {0, 1, 2, 3, 6, 7, 8, 33, 100}) {
            uint8_t src[128], dst[128];
            for (int i = 0; i < 128; ++i) {
                src[i] = uint8_t(i + 1);
                dst[i] = 0xEE;
            }
            copy(dst + 3, src + 1, n);
            for (int i = 0; i < 128; ++i) {
                const bool inside = i >= 3 && i < 3 + n;
                EXPECT_EQ(dst[i], inside ? src[i - 2] : 0xEE) << n << " at " << i;
            }
        }
        uint8_t same[4] = {1, 2, 3, 4};
        copy(same, same, 4);
        EXPECT_EQ(same[3], 4);
        // Overlapping ranges copy as if through a buffer.
        uint8_t ov[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        copy(ov + 2, ov, 6);
        EXPECT_EQ(std::vector<uint8_t>(ov, ov + 10), (std::vector<uint8_t>{0, 1, 0, 1, 2, 3, 4, 5, 8, 9}));
    }
    for (int32_t count : {0, 1, 5, -2}) {
        uint32_t words[8];
        std::fill(words, words + 8, 7u);
        Tarn_FillWords(words, 0xDEADBEEF, count);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(words[i], i < count ? 0xDEADBEEF : 7u) << count;
    }
#if defined(__x86_64__)
    EXPECT_EQ(Tarn_GetWideFlag(), 1);
    EXPECT_EQ(Tarn_BlockCopy, Tarn_CopyWide);
#endif
}

TEST(Profiler, LoadFigures)
{
    // A stopped clock: the figures depend on the set times alone, not on how
    // long the test takes between them.
    GameClock_Pause(1);
    GameClock_Set(5000);
    Prof_Reset();
    EXPECT_EQ(Prof_GetLoad(), 0);
    Prof_Reset();
    GameClock_Set(10000);
    Prof_FrameStart();
    Prof_SectionStart();
    GameClock_Set(10250);
    Prof_SectionEnd();
    GameClock_Set(11000);
    Prof_FrameEnd();
    // 250 of 1000: 25; the mean over ten slots with nine still 0 is 2.
    EXPECT_EQ(Prof_GetLoad(), 2);
    for (int i = 0; i < 9; ++i)
        Prof_GetLoad();
    EXPECT_EQ(Prof_GetLoad(), 25);
    // Since last: the first reading at 11000 covers 11000 ticks.
    EXPECT_EQ(Prof_GetLoadSinceLast(), 0);
    EXPECT_EQ(Prof_GetLoadSinceLast(), 0);   // same clock: 0
    GameClock_Set(11500);
    EXPECT_EQ(Prof_GetLoadSinceLast(), 5);   // 250 / 500 = 50, mean 5
    GameClock_Pause(0);
    GameClock_Reset();
}

}   // namespace
