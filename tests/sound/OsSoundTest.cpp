// The platform's sound buffers and the clock-driven mixer.
#include "SoundFixture.h"

using namespace soundtest;

namespace {

// Each test starts from the same state: a manual clock at 5000, an open sound device with a 22050
// Hz stereo 16-bit primary format, and an empty capture. Time stands still between calls, so a
// test decides exactly how much is mixed by how far it advances the clock.
class OsSoundTest : public ::testing::Test {
protected:
    OsWaveFormat mono16 = OsSound_Format(22050, 1, 16);
    void SetUp() override
    {
        OsClock_SetManual(1);
        OsClock_SetTime(5000);
        ASSERT_EQ(OsSound_Open(), OS_SOUND_OK);
        OsWaveFormat primary = OsSound_Format(22050, 2, 16);
        ASSERT_EQ(OsSound_SetPrimaryFormat(&primary), OS_SOUND_OK);
        OsSound_ClearCapture();
    }
    void TearDown() override
    {
        OsSound_Close();
        OsClock_SetManual(0);
    }
    OsSoundBuffer Filled(uint32_t frames, int16_t level)
    {
        // Buffer sizes are in bytes, and a mono 16-bit frame takes two. The lock's length of 0 has
        // to yield the whole buffer in the first region, because only p1 is filled and the level
        // tests count on every sample being set.
        OsSoundBuffer b = OsSound_CreateBuffer(&mono16, frames * 2, nullptr);
        void* p1;
        void* p2;
        uint32_t n1, n2;
        EXPECT_EQ(OsSound_Lock(b, 0, 0, &p1, &n1, &p2, &n2), OS_SOUND_OK);
        for (uint32_t i = 0; i < n1 / 2; ++i)
            static_cast<int16_t*>(p1)[i] = level;
        OsSound_Unlock(b, p1, n1, p2, n2);
        return b;
    }
};

TEST_F(OsSoundTest, GainsFollowVolumeAndPanInHundredthsOfADecibel)
{
    struct Case {
        int32_t volume, pan;
        float left, right;
    } cases[] = {
        {0, 0, 1.0f, 1.0f},       {-2000, 0, 0.1f, 0.1f},   {0, -2000, 1.0f, 0.1f},
        {0, 2000, 0.1f, 1.0f},    {-10000, 0, 0.0f, 0.0f},  {0, 10000, 0.0f, 1.0f},
        {-600, 600, 0.2512f, 0.5012f},
    };
    // A gain is 10^(hundredths / 2000), so -2000 gives 0.1. Positive pan lowers the left side and
    // negative pan the right, on top of the volume: volume -600 with pan 600 makes left -1200, or
    // 0.2512, and right -600, or 0.5012.
    for (const Case& c : cases) {
        float l, r;
        OsSound_Gains(c.volume, c.pan, &l, &r);
        EXPECT_NEAR(l, c.left, 1e-3) << c.volume << " " << c.pan;
        EXPECT_NEAR(r, c.right, 1e-3) << c.volume << " " << c.pan;
    }
}

TEST_F(OsSoundTest, LockGivesTwoRegionsAcrossTheEnd)
{
    OsSoundBuffer b = OsSound_CreateBuffer(&mono16, 1000, nullptr);
    ASSERT_NE(b, nullptr);
    void* p1;
    void* p2;
    uint32_t n1, n2;
    // Bytes 900 to 999 make the first region and the remaining 200 wrap to the start, so p2 is the
    // buffer's base and p1 lies 900 bytes after it.
    ASSERT_EQ(OsSound_Lock(b, 900, 300, &p1, &n1, &p2, &n2), OS_SOUND_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 200u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 900);
    EXPECT_EQ(OsSound_Unlock(b, p1, n1, p2, n2), OS_SOUND_OK);
    // One byte more than the buffer holds is refused rather than cut down.
    EXPECT_EQ(OsSound_Lock(b, 0, 1001, &p1, &n1, &p2, &n2), OS_SOUND_ERR_INVALIDPARAM);
    char outside[4];
    EXPECT_EQ(OsSound_Unlock(b, outside, 4, nullptr, 0), OS_SOUND_ERR_INVALIDPARAM);
}

TEST_F(OsSoundTest, DuplicatesShareSamplesAndOutliveTheOriginal)
{
    OsSoundBuffer original = Filled(2205, 8000);
    OsSound_SetVolume(original, -2000);
    OsSoundBuffer copy = OsSound_DuplicateBuffer(original, nullptr);
    ASSERT_NE(copy, nullptr);
    int32_t volume = 0;
    OsSound_GetVolume(copy, &volume);
    EXPECT_EQ(volume, -2000);
    // Volume belongs to each buffer, though the copy began with the original's. Back at 0 the copy
    // plays the samples at their full 8000.
    OsSound_SetVolume(copy, 0);
    OsSound_ReleaseBuffer(original);
    ASSERT_EQ(OsSound_Play(copy, 1), OS_SOUND_OK);
    // The sound lasts 100 ms, so only a looping play keeps the mean at 8000 over 200 ms.
    MixLevel m = RunFor(200);
    EXPECT_NEAR(m.left, 8000, 1.0);
    EXPECT_NEAR(m.right, 8000, 1.0);
    EXPECT_EQ(m.frames, 22050u / 5);
}

TEST_F(OsSoundTest, OneShotStopsAtItsEndAndCursorsMoveWithTheClock)
{
    OsSoundBuffer b = Filled(2205, 4000);   // 100 ms
    ASSERT_EQ(OsSound_Play(b, 0), OS_SOUND_OK);
    OsClock_Advance(50);
    uint32_t play = 0, write = 0, status = 0;
    ASSERT_EQ(OsSound_GetCurrentPosition(b, &play, &write), OS_SOUND_OK);
    EXPECT_NEAR(play, 2205.0, 4.0);   // 50 ms of 16-bit mono at 22050 Hz
    EXPECT_GT(write, play);
    OsSound_GetStatus(b, &status);
    EXPECT_EQ(status, OS_SOUND_STATUS_PLAYING);
    // RunFor clears the capture first, so the 50 ms already played don't count. The last 50 ms at
    // 4000 averaged over 100 ms give 2000.
    MixLevel m = RunFor(100);
    OsSound_GetStatus(b, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_NEAR(m.left, 2000, 30);   // half of the 100 ms still sounded
    // A doubled frequency plays it in half the time.
    OsSound_SetCurrentPosition(b, 0);
    // 2205 frames at 44100 Hz last 50 ms: still playing after 40, over after 60.
    OsSound_SetFrequency(b, 44100);
    OsSound_Play(b, 0);
    OsClock_Advance(40);
    OsSound_GetStatus(b, &status);
    EXPECT_EQ(status, OS_SOUND_STATUS_PLAYING);
    OsClock_Advance(20);
    OsSound_GetStatus(b, &status);
    EXPECT_EQ(status, 0u);
}

TEST_F(OsSoundTest, RefusesBadFormatsAndValues)
{
    OsWaveFormat odd = OsSound_Format(22050, 3, 16);
    int32_t result = 0;
    EXPECT_EQ(OsSound_CreateBuffer(&odd, 600, &result), nullptr);
    EXPECT_EQ(result, OS_SOUND_ERR_BADFORMAT);
    OsWaveFormat slow = OsSound_Format(10, 1, 16);
    EXPECT_EQ(OsSound_CreateBuffer(&slow, 600, &result), nullptr);
    EXPECT_EQ(OsSound_CreateBuffer(&mono16, 1, &result), nullptr);   // less than one block
    OsSoundBuffer b = OsSound_CreateBuffer(&mono16, 100, nullptr);
    EXPECT_EQ(OsSound_SetVolume(b, 1), OS_SOUND_ERR_INVALIDPARAM);
    EXPECT_EQ(OsSound_SetPan(b, -10001), OS_SOUND_ERR_INVALIDPARAM);
    EXPECT_EQ(OsSound_SetFrequency(b, 0), OS_SOUND_ERR_INVALIDPARAM);
    // Positions are byte offsets below the size, so 100 is already outside a 100-byte buffer.
    EXPECT_EQ(OsSound_SetCurrentPosition(b, 100), OS_SOUND_ERR_INVALIDPARAM);
    OsSound_ReleaseBuffer(b);
    EXPECT_EQ(OsSound_Play(b, 0), OS_SOUND_ERR_INVALIDPARAM);   // a released handle is refused
}

}  // namespace
