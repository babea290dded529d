// The sound driver brtdsnd.so, loaded from the game directory and driven
// through its exports, headless: the mix is read back from the platform's
// clock-driven mixer while a manual clock moves.
#include "SoundFixture.h"

#include <cstdarg>
#include <map>

using namespace soundtest;

namespace {

std::map<std::string, std::string> storedKeys;   // "DirectSound\\name" -> text
std::vector<std::string> errors;

int GetKey(int32_t type, const char* section, const char* name, char* buffer, int32_t size)
{
    auto it = storedKeys.find(std::string(section) + "\\" + name);
    if (type != APP_KEY_GAME || it == storedKeys.end())
        return 1;
    snprintf(buffer, static_cast<size_t>(size), "%s", it->second.c_str());
    return 0;
}

int SetKey(int32_t type, const char* section, const char* name, const char* data)
{
    if (type == APP_KEY_GAME)
        storedKeys[std::string(section) + "\\" + name] = data;
    return 0;
}

int Quiet(const char*, ...)
{
    return 0;
}

std::map<uintptr_t, TestWave*> waves;
int locks;
int unlocks;

WaveData* LockWave(uintptr_t sound)
{
    ++locks;
    auto it = waves.find(sound);
    return it == waves.end() ? nullptr : it->second->data();
}

void UnlockWave(uintptr_t)
{
    ++unlocks;
}

SoundHostCallbacks callbacks = {LockWave, UnlockWave, nullptr};

class BrtDsndTest : public ::testing::Test {
protected:
    SoundDriver d;
    _AppServices services{};
    TestWave loud = ConstantWave(22050, 22050, 10000);   // one second
    TestWave shortWave = ConstantWave(22050, 2205, 10000);  // a tenth of a second

    void SetUp() override
    {
        OsClock_SetManual(1);
        OsClock_SetTime(1000);
        storedKeys.clear();
        waves.clear();
        locks = unlocks = 0;
        waves[1] = &loud;
        waves[2] = &shortWave;
        ASSERT_TRUE(d.Load()) << OsLibrary_LastError();
    }
    void TearDown() override
    {
        if (d.library) {
            d.Shutdown();
            d.Terminate();
        }
        d.Unload();
        OsSound_SetMaxPrimaryRate(0);
        OsClock_SetManual(0);
    }
    void Start(const char* mixingBuffers = nullptr)
    {
        if (mixingBuffers)
            storedKeys["DirectSound\\Mixing Buffers"] = mixingBuffers;
        services.errorPrint = Quiet;
        services.warningPrint = Quiet;
        services.statusPrint = Quiet;
        services.getKey = GetKey;
        services.setKey = SetKey;
        ASSERT_EQ(d.Initialize(&services), 0);
        ASSERT_EQ(d.Startup(&callbacks), 0);
        OsSound_ClearCapture();
    }
    static SoundStartParams Params(uintptr_t sound, int8_t volume, int8_t priority = 0, uint32_t flags = 0)
    {
        SoundStartParams p{};
        p.sound = sound;
        p.flags = SOUND_GROUP_EFFECTS | flags;
        p.volume = volume;
        p.priority = priority;
        p.frequency = 1.0f;
        return p;
    }
    // Level of a sound that the driver plays at table volume v and pan 0.
    static double Gain(int32_t hundredths)
    {
        return std::pow(10.0, hundredths / 2000.0);
    }
    std::vector<int32_t> DrainMessages()
    {
        std::vector<int32_t> ids;
        int32_t type = 0, id = 0;
        while (d.e.GetSoundMessage(&type, &id) == 0) {
            EXPECT_EQ(type, 1);
            ids.push_back(id);
        }
        EXPECT_EQ(type, 0);
        return ids;
    }
};

TEST_F(BrtDsndTest, SettingsAreReadWrittenBackAndChannelCountLimited)
{
    struct Case {
        const char* stored;
        int channels;
    } cases[] = {{"0", 1}, {"-3", 1}, {"17", 16}, {"4", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Start(c.stored);
        EXPECT_EQ(storedKeys["DirectSound\\Sound Effects Volume"], "127");
        EXPECT_EQ(storedKeys["DirectSound\\Game Sound Quality"], "2");
        // Start one more sound than there are channels, all of equal priority:
        // exactly one is stolen when the channels are full.
        for (int i = 1; i <= c.channels + 1; ++i) {
            SoundStartParams p = Params(1, 127, 0, SOUND_PLAY_LOOP);
            OsClock_Advance(1);
            ASSERT_EQ(d.e.StartSound(i, &p), 0);
        }
        EXPECT_EQ(DrainMessages(), std::vector<int32_t>{1});
        d.Shutdown();
        d.Terminate();
    }
}

TEST_F(BrtDsndTest, GroupParametersFollowTheirTable)
{
    Start();
    float v = 50.0f;
    EXPECT_EQ(d.e.SetGroupParam(SOUND_GROUP_VOICE, 0, 1, &v), 0);
    float read = -1.0f;
    EXPECT_EQ(d.e.GetGroupParam(SOUND_GROUP_VOICE, 0, 1, &read), 0);
    EXPECT_EQ(read, 50.0f);
    EXPECT_EQ(d.e.SetGroupParam(0, 0, 1, &v), 0);
    EXPECT_EQ(d.e.SetGroupParam(0x80000, 0, 1, &v), 1);
    read = -1.0f;
    EXPECT_EQ(d.e.GetGroupParam(SOUND_GROUP_EFFECTS, 1, 1, &read), 0);
    EXPECT_EQ(read, -1.0f);
    EXPECT_EQ(d.e.GetGroupParam(SOUND_GROUP_EFFECTS, 2, 1, &read), 1);
    // Out-of-range floats are kept within 0..127.
    float huge = 1e30f, nan = std::nanf("");
    d.e.SetGroupParam(SOUND_GROUP_EFFECTS, 0, 1, &huge);
    EXPECT_EQ(d.e.GetEffectsVolume(), 127);
    d.e.SetGroupParam(SOUND_GROUP_EFFECTS, 0, 1, &nan);
    EXPECT_EQ(d.e.GetEffectsVolume(), 0);
    EXPECT_EQ(d.e.SetStreamVolume(500), 0);
    EXPECT_EQ(d.e.GetStreamVolume(), 127);
    EXPECT_EQ(storedKeys["DirectSound\\Streaming Audio Volume"], "127");
}

TEST_F(BrtDsndTest, PrimaryFormatFallsBackToWhatTheDeviceTakes)
{
    storedKeys["DirectSound\\Game Sound Quality"] = "3";
    OsSound_SetMaxPrimaryRate(22050);
    Start();
    OsWaveFormat f{};
    ASSERT_EQ(OsSound_GetPrimaryFormat(&f), 0);
    EXPECT_EQ(f.samplesPerSecond, 22050u);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.channels, 2);
    d.Shutdown();
    d.Terminate();
    // A quality above the table starts at its best entry instead of reading past it.
    OsSound_SetMaxPrimaryRate(0);
    storedKeys["DirectSound\\Game Sound Quality"] = "9";
    Start();
    ASSERT_EQ(OsSound_GetPrimaryFormat(&f), 0);
    EXPECT_EQ(f.samplesPerSecond, 44100u);
}

TEST_F(BrtDsndTest, GroupVolumeScalesTheMix)
{
    Start();
    struct Case {
        float group;
        int8_t volume;
    } cases[] = {{127, 127}, {127, 64}, {64, 127}, {32, 100}};
    for (const Case& c : cases) {
        float g = c.group;
        d.e.SetGroupParam(SOUND_GROUP_EFFECTS, 0, 1, &g);
        SoundStartParams p = Params(1, c.volume, 0, SOUND_PLAY_LOOP);
        ASSERT_EQ(d.e.StartSound(7, &p), 0);
        MixLevel m = RunFor(100);
        int32_t effective = static_cast<int32_t>(c.group) * c.volume / 127;
        // The volume table: A[127] = 0, A[64] = -1000, A[100] = -429 ...
        static const std::map<int32_t, int32_t> table = {{127, 0}, {64, -1000}, {63, -1000}, {25, -2522}};
        ASSERT_TRUE(table.count(effective)) << effective;
        double expected = 10000 * Gain(table.at(effective));
        EXPECT_NEAR(m.left, expected, 2.0) << c.group << " " << int(c.volume);
        EXPECT_NEAR(m.right, expected, 2.0);
        EXPECT_EQ(d.e.StopSound(7), 0);
    }
}

TEST_F(BrtDsndTest, SoundAtTheViewersLeftIsLouderLeftByThePanLaw)
{
    Start();
    d.e.UpdateSounds(0, 255.0f);
    d.e.SetViewerPosition(0, 0, 0, 0, 0, 0, 0.0f);   // facing +z
    // Volume 100: below 85 % of the effects volume, so it is panned, not centred.
    SoundStartParams p = Params(1, 100, 0, SOUND_PLAY_LOOP | SOUND_PLAY_POSITIONED);
    p.position[0] = -20.0f;   // 20 units to the left (x = -20, z = 0)
    p.position[2] = 0.0f;
    ASSERT_EQ(d.e.StartSound(3, &p), 0);
    MixLevel m = RunFor(100);
    // volume 100 (within 30 units), pan = trunc(sin(atan2(-20, 0.5)) x 128) = -127;
    // P[-127] = A[1] = -7000 quietens the right channel only.
    int32_t pan = static_cast<int32_t>(std::sin(std::atan2(-20.0, 0.5)) * 128.0);
    ASSERT_EQ(pan, -127);
    double left = 10000 * Gain(-429);   // A[100]
    EXPECT_NEAR(m.left, left, 2.0);
    EXPECT_NEAR(m.right, left * Gain(-7000), 2.0);
    EXPECT_GT(m.left, 10 * m.right);

    // Turned around (heading pi), the same sound is on the right.
    d.e.SetViewerPosition(0, 0, 0, 0, 0, 0, static_cast<float>(M_PI));
    d.e.UpdateSounds(0, 255.0f);
    m = RunFor(100);
    EXPECT_GT(m.right, 10 * m.left);
}

TEST_F(BrtDsndTest, PositionedVolumeFallsWithDistance)
{
    Start();
    d.e.UpdateSounds(0, 255.0f);
    d.e.SetViewerPosition(0, 0, 0, 0, 0, 0, 0.0f);
    struct Case {
        float z;
        int expectedVolume;   // -1: not started
    } cases[] = {{20, 127}, {90, 63}, {150, -1}, {300, -1}};
    for (const Case& c : cases) {
        SoundStartParams p = Params(1, 127, 0, SOUND_PLAY_LOOP | SOUND_PLAY_POSITIONED);
        p.position[2] = c.z;
        int r = d.e.StartSound(9, &p);
        if (c.expectedVolume < 0) {
            EXPECT_EQ(r, 1) << c.z;
            continue;
        }
        ASSERT_EQ(r, 0);
        MixLevel m = RunFor(50);
        // Straight ahead: pan 0 or centred as loud.
        double expected = 10000 * Gain(c.expectedVolume == 127 ? 0 : -1000);   // A[63]
        EXPECT_NEAR(m.left, expected, 2.0) << c.z;
        EXPECT_NEAR(m.right, expected, 2.0) << c.z;
        d.e.StopSound(9);
    }
}

TEST_F(BrtDsndTest, LoopingSoundPlaysUntilStoppedAndIsReportedOnce)
{
    Start();
    SoundStartParams p = Params(2, 127, 0, SOUND_PLAY_LOOP);   // a tenth of a second, looping
    ASSERT_EQ(d.e.StartSound(5, &p), 0);
    MixLevel m = RunFor(500);
    EXPECT_NEAR(m.left, 10000, 1.0);   // loud all the time: it loops
    EXPECT_EQ(d.e.GetSoundStatus(5), 1);
    EXPECT_TRUE(DrainMessages().empty());
    EXPECT_EQ(d.e.StopSound(5), 0);
    EXPECT_EQ(d.e.StopSound(5), 1);
    EXPECT_EQ(DrainMessages(), std::vector<int32_t>{5});
    m = RunFor(100);
    EXPECT_EQ(m.left, 0.0);
    EXPECT_EQ(d.e.GetSoundStatus(5), 0);
}

TEST_F(BrtDsndTest, OneShotEndsByItselfAndIsReportedOnce)
{
    Start();
    SoundStartParams p = Params(2, 127);
    ASSERT_EQ(d.e.StartSound(6, &p), 0);
    EXPECT_EQ(d.e.GetSoundStatus(6), 1);
    OsClock_Advance(200);
    EXPECT_EQ(d.e.GetSoundStatus(6), 3);
    EXPECT_EQ(DrainMessages(), std::vector<int32_t>{6});
    EXPECT_TRUE(DrainMessages().empty());
}

TEST_F(BrtDsndTest, StealingTakesTheLowestPriorityThenTheOldest)
{
    Start("3");
    // Channels: priorities 6 (oldest), 2, 2 (newest).
    int8_t priorities[] = {6, 2, 2};
    for (int i = 0; i < 3; ++i) {
        SoundStartParams p = Params(1, 127, priorities[i], SOUND_PLAY_LOOP);
        OsClock_Advance(10);
        ASSERT_EQ(d.e.StartSound(10 + i, &p), 0);
    }
    // Priority 1 is below all of them: nothing is started, nothing stopped.
    SoundStartParams low = Params(1, 127, 1, SOUND_PLAY_LOOP);
    EXPECT_EQ(d.e.StartSound(20, &low), 1);
    EXPECT_TRUE(DrainMessages().empty());
    // Priority 2 steals the older of the two priority-2 sounds, not the 6.
    SoundStartParams two = Params(1, 127, 2, SOUND_PLAY_LOOP);
    EXPECT_EQ(d.e.StartSound(21, &two), 0);
    EXPECT_EQ(DrainMessages(), std::vector<int32_t>{11});
    // Priority 7 takes the lowest priority first (2, the oldest of those: 12).
    SoundStartParams high = Params(1, 127, 7, SOUND_PLAY_LOOP);
    EXPECT_EQ(d.e.StartSound(22, &high), 0);
    EXPECT_EQ(DrainMessages(), std::vector<int32_t>{12});
    EXPECT_EQ(d.e.GetSoundStatus(10), 1);
    EXPECT_EQ(d.e.StartSound(22, &high), 123);   // the same instance twice
}

TEST_F(BrtDsndTest, HeldSoundsStaySilentAndStopReportsThem)
{
    Start();
    SoundStartParams p = Params(1, 127, 0, SOUND_PLAY_HELD);
    ASSERT_EQ(d.e.StartSound(4, &p), 0);
    EXPECT_EQ(d.e.GetSoundStatus(4), 2);
    EXPECT_EQ(RunFor(50).left, 0.0);
    EXPECT_TRUE(DrainMessages().empty());   // held sounds are not reaped
    // Released from hold: it plays.
    p.flags &= ~SOUND_PLAY_HELD;
    EXPECT_EQ(d.e.AdjustSound(4, &p), 0);
    EXPECT_GT(RunFor(50).left, 9000);
    // Pause stops it, Resume plays only what played; a held sound stays silent.
    SoundStartParams held = Params(1, 127, 0, SOUND_PLAY_HELD);
    ASSERT_EQ(d.e.StartSound(8, &held), 0);
    EXPECT_EQ(d.Pause(), 0);
    EXPECT_EQ(RunFor(50).left, 0.0);
    EXPECT_TRUE(DrainMessages().empty());   // paused sounds are not ended
    EXPECT_EQ(d.Resume(), 0);
    EXPECT_EQ(d.e.GetSoundStatus(8), 2);
    EXPECT_NEAR(RunFor(50).left, 10000, 1.0);
    EXPECT_EQ(d.e.StopSound(8), 0);
    EXPECT_EQ(DrainMessages(), std::vector<int32_t>{8});
    // Adjusted to volume 0: stopped and reported.
    p.volume = 0;
    EXPECT_EQ(d.e.AdjustSound(4, &p), 1);
    EXPECT_EQ(DrainMessages(), std::vector<int32_t>{4});
}

TEST_F(BrtDsndTest, FullMessageRingDropsTheOldestId)
{
    Start("16");
    // 120 sounds started and stopped: 120 ids for a ring that holds 99.
    for (int i = 1; i <= 120; ++i) {
        SoundStartParams p = Params(1, 127);
        ASSERT_EQ(d.e.StartSound(i, &p), 0);
        ASSERT_EQ(d.e.StopSound(i), 0);
    }
    std::vector<int32_t> ids = DrainMessages();
    ASSERT_EQ(ids.size(), 99u);
    EXPECT_EQ(ids.front(), 22);
    EXPECT_EQ(ids.back(), 120);
}

TEST_F(BrtDsndTest, CacheKeepsTheSixMostRecentSounds)
{
    Start();
    std::vector<TestWave> many;
    many.reserve(10);
    for (uintptr_t s = 100; s < 110; ++s) {
        many.push_back(ConstantWave(22050, 100, 1000));
        waves[s] = &many.back();
    }
    for (uintptr_t s = 100; s < 110; ++s) {
        SoundStartParams p = Params(s, 127);
        OsClock_Advance(1);
        ASSERT_EQ(d.e.StartSound(static_cast<int32_t>(s), &p), 0);
    }
    EXPECT_EQ(locks, 10);
    EXPECT_EQ(unlocks, 10);
    // The last six are cached (no new LockWave); the first four are not.
    for (uintptr_t s = 104; s < 110; ++s) {
        SoundStartParams p = Params(s, 127);
        ASSERT_EQ(d.e.StartSound(static_cast<int32_t>(s + 100), &p), 0);
    }
    EXPECT_EQ(locks, 10);
    SoundStartParams p = Params(100, 127);
    ASSERT_EQ(d.e.StartSound(300, &p), 0);
    EXPECT_EQ(locks, 11);
}

TEST_F(BrtDsndTest, BadWavesAreRefused)
{
    Start();
    TestWave odd = ConstantWave(22050, 100, 1000);
    odd.data()->bitsPerSample = 12;
    TestWave zeroRate = ConstantWave(22050, 100, 1000);
    zeroRate.data()->samplesPerSecond = 0;
    TestWave threeChannels = ConstantWave(22050, 100, 1000);
    threeChannels.data()->channels = 3;
    waves[50] = &odd;
    waves[51] = &zeroRate;
    waves[52] = &threeChannels;
    for (uintptr_t s : {50u, 51u, 52u, 99u}) {
        SoundStartParams p = Params(s, 127);
        EXPECT_EQ(d.e.StartSound(static_cast<int32_t>(s), &p), 1) << s;
    }
    EXPECT_EQ(unlocks, 3);   // every wave that was locked is given back
    // A frequency factor far out of range plays at a rate the mixer can step.
    SoundStartParams p = Params(1, 127, 0, SOUND_PLAY_LOOP);
    p.frequency = 1e9f;
    EXPECT_EQ(d.e.StartSound(60, &p), 0);
    p.frequency = -4.0f;
    EXPECT_EQ(d.e.StartSound(61, &p), 0);
    RunFor(20);
}

// ---- The audio stream ----------------------------------------------------------------

class BrtDsndStreamTest : public BrtDsndTest {
protected:
    SoundStreamBuffer stream{};
    uint32_t produced = 0;

    void Produce(uint32_t bytes)
    {
        for (uint32_t i = 0; i < bytes; ++i)
            stream.pData[(stream.in + i) % stream.size] = static_cast<uint8_t>(0x40);
        stream.in += bytes;
    }
};

TEST_F(BrtDsndStreamTest, ClockIsMonotonicThroughStarvationStopAndRestart)
{
    Start();
    stream.size = 120 * 4096;
    ASSERT_EQ(d.e.StartStream(22050, 2, 16, &stream), 0);
    ASSERT_NE(stream.pData, nullptr);
    ASSERT_NE(stream.driver1, nullptr);
    // Nothing written: starved, the clock stands at 0.
    EXPECT_EQ(d.e.GetStreamTime(&stream), 0u);
    OsClock_Advance(100);
    EXPECT_EQ(d.e.GetStreamTime(&stream), 0u);
    // One second plus a bit: it starts.
    Produce(88200 + 4096 + 1024);
    d.e.ProcessStream(&stream);
    ReadMix();   // drops what was mixed so far
    uint32_t last = 0;
    std::vector<uint32_t> times;
    bool sawStarve = false, sawRestart = false;
    // Feed in bursts with gaps long enough to starve it, for a few seconds.
    for (int step = 0; step < 120; ++step) {
        OsClock_Advance(50);
        if (step % 40 < 20)
            Produce(88200 / 20);   // 50 ms worth
        d.e.ProcessStream(&stream);
        uint32_t t = d.e.GetStreamTime(&stream);
        ASSERT_GE(t, last) << "step " << step;
        last = t;
        times.push_back(t);
        MixLevel m = ReadMix();
        if (m.frames && m.left == 0)
            sawStarve = true;
        if (sawStarve && m.left > 0)
            sawRestart = true;
    }
    EXPECT_TRUE(sawStarve);
    EXPECT_TRUE(sawRestart);
    EXPECT_GT(last, 1000u);
    // The producer's ring was read no further than written, and 1024 bytes stay back.
    EXPECT_LE(stream.out + 1024, stream.in);
    EXPECT_EQ(d.e.StopStream(&stream), 0);
    EXPECT_EQ(stream.pData, nullptr);
    EXPECT_EQ(stream.driver1, nullptr);
    EXPECT_EQ(d.e.StopStream(&stream), 0);
}

TEST_F(BrtDsndStreamTest, StartsOnlyAfterASecondAndPausesTheClock)
{
    Start();
    stream.size = 120 * 4096;
    ASSERT_EQ(d.e.StartStream(22050, 2, 16, &stream), 0);
    // Less than the 1024-byte reserve ahead: nothing is taken.
    Produce(1000);
    d.e.ProcessStream(&stream);
    EXPECT_EQ(stream.out, 0u);
    // Exactly one second written into the sound buffer is not yet enough to play.
    Produce(88200 + 1024 - 1000);
    d.e.ProcessStream(&stream);
    EXPECT_EQ(stream.out, 88200u);
    OsClock_Advance(100);
    EXPECT_EQ(d.e.GetStreamTime(&stream), 0u);
    Produce(4);
    d.e.ProcessStream(&stream);
    OsClock_Advance(100);
    uint32_t playing = d.e.GetStreamTime(&stream);
    EXPECT_GE(playing, 90u);
    EXPECT_LE(playing, 110u);
    EXPECT_EQ(d.e.PauseStream(&stream), 0);
    OsClock_Advance(300);
    EXPECT_EQ(d.e.GetStreamTime(&stream), playing);
    EXPECT_EQ(d.e.ResumeStream(&stream), 0);
    OsClock_Advance(100);
    EXPECT_GT(d.e.GetStreamTime(&stream), playing);
    d.e.StopStream(&stream);
}

TEST_F(BrtDsndStreamTest, RefusesRingsThatAreNotWholeBlocks)
{
    Start();
    for (uint32_t size : {0u, 4095u, 5000u}) {
        SoundStreamBuffer s{};
        s.size = size;
        EXPECT_EQ(d.e.StartStream(22050, 2, 16, &s), 1) << size;
        EXPECT_EQ(s.pData, nullptr);
    }
    SoundStreamBuffer s{};
    s.size = 4096;
    EXPECT_EQ(d.e.StartStream(22050, 3, 16, &s), 1);
    EXPECT_EQ(s.pData, nullptr);
}

}  // namespace
