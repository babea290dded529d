// The Sound module over the real sound driver of the game directory: digital
// sounds loaded from WAV files, instances, the message pump and volumes,
// with the mix read back from the clock-driven mixer.
#include "HostFixture.h"

#include "devices/Sound.h"
#include "platform/OsDialog.h"

using namespace soundtest;

namespace {

struct Event {
    uintptr_t data;
    int32_t event;
    int32_t id;
};
std::vector<Event> events;

void Record(uintptr_t data, int32_t event, int32_t* id)
{
    events.push_back({data, event, *id});
}

class SoundModuleTest : public HostFixture {
protected:
    DigiSound* beep = nullptr;     // 0.1 s
    DigiSound* hum = nullptr;      // 1 s

    void SetUp() override
    {
        HostFixture::SetUp();
        events.clear();
        WriteFile("beep.wav", WavFile(22050, 2205, 10000));
        WriteFile("hum.wav", WavFile(22050, 22050, 10000));
        ASSERT_EQ(Sound_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Sound_SysStartup(), 0);
    }
    void TearDown() override
    {
        Sound_SysShutdown();
        Sound_SysTerminate();
        HostFixture::TearDown();
    }
    void Open()
    {
        ASSERT_EQ(Sound_OpenDriver(nullptr), 0) << printed;
        beep = Sound_RegisterDigi("beep.wav", SOUND_RESOURCE_TYPE, 10);
        hum = Sound_RegisterDigi("hum.wav", SOUND_RESOURCE_TYPE, 10);
        ASSERT_NE(beep, nullptr);
        ASSERT_NE(hum, nullptr);
        OsSound_ClearCapture();
    }
    void Frames(int count, uint32_t ms)
    {
        for (int i = 0; i < count; ++i) {
            OsClock_Advance(ms);
            Sound_Update(OsClock_GetTime());
        }
    }
};

TEST_F(SoundModuleTest, OpeningWritesTheDriverChoiceAndSendsTheVolumes)
{
    prefs["tester|Sound\\Effects Volume"] = "100";
    Open();
    EXPECT_EQ(prefs["<game>|\\Sound Driver"], "brtdsnd.so");
    EXPECT_EQ(Sound_GetGroupVolume(SOUND_GROUP_ENTRY_EFFECTS), 100);
    EXPECT_EQ(Sound_GetGroupVolume(SOUND_GROUP_ENTRY_TAUNTS), 64);
    EXPECT_EQ(Sound_GetGroupVolume(5), 0);
    MovieHostServices table{};
    Sound_GetStreamFunctions(&table);
    EXPECT_NE(table.startStream, nullptr);
    EXPECT_NE(table.getStreamTime, nullptr);
    Sound_CloseDriver();
    Sound_GetStreamFunctions(&table);
    EXPECT_EQ(table.startStream, nullptr);
    EXPECT_EQ(Sound_SetGroupVolume(0, 30), 1);   // no driver: nothing changes
    EXPECT_EQ(Sound_GetGroupVolume(0), 100);
}

TEST_F(SoundModuleTest, FinishedSoundReachesItsCallbackOnce)
{
    Open();
    int32_t id = Sound_CreateInstance(beep);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(Sound_SetInstCallback(id, Record, 77), 0);
    ASSERT_EQ(Sound_PlayInstance(id), 0);
    EXPECT_EQ(beep->useCount, 0);      // the driver keeps its own copy
    EXPECT_EQ(beep->instanceCount, 1);
    Frames(10, 30);                    // 0.3 s: the 0.1 s sound ended
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, 77u);
    EXPECT_EQ(events[0].event, SOUND_EVENT_FINISHED);
    EXPECT_EQ(events[0].id, id);
    EXPECT_EQ(Sound_GetInstDigi(id), nullptr);
    EXPECT_EQ(beep->instanceCount, 0);
    Frames(10, 30);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(SoundModuleTest, GroupVolumeScalesWhatAnInstancePlays)
{
    Open();
    struct Case {
        int32_t group;
        int32_t table;   // A[group x 127 / 127]
    } cases[] = {{127, 0}, {64, -1000}, {32, -2000}};
    for (const Case& c : cases) {
        ASSERT_EQ(Sound_SetGroupVolume(SOUND_GROUP_ENTRY_EFFECTS, c.group), 0);
        EXPECT_EQ(prefs["tester|Sound\\Effects Volume"], std::to_string(c.group));
        int32_t id = Sound_CreateInstance(hum);
        Sound_SetInstFlags(id, SOUND_GROUP_EFFECTS | SOUND_PLAY_LOOP);
        ASSERT_EQ(Sound_PlayInstance(id), 0);
        MixLevel m = RunFor(100);
        EXPECT_NEAR(m.left, 10000 * std::pow(10.0, c.table / 2000.0), 2.0) << c.group;
        Sound_StopInstance(id);
    }
    // The taunts group leaves effects alone.
    ASSERT_EQ(Sound_SetGroupVolume(SOUND_GROUP_ENTRY_EFFECTS, 127), 0);
    ASSERT_EQ(Sound_SetGroupVolume(SOUND_GROUP_ENTRY_TAUNTS, 0), 0);
    int32_t id = Sound_CreateInstance(hum);
    Sound_SetInstFlags(id, SOUND_GROUP_EFFECTS | SOUND_PLAY_LOOP);
    ASSERT_EQ(Sound_PlayInstance(id), 0);
    EXPECT_NEAR(RunFor(50).left, 10000, 2.0);
    Sound_SetInstFlags(id, SOUND_GROUP_VOICE | SOUND_PLAY_LOOP);   // adjusted to volume 0: stopped
    Sound_SysProcess();
    EXPECT_EQ(Sound_GetInstDigi(id), nullptr);
    // The master volume reaches the driver as group 0, which it takes and ignores.
    Sound_SetMasterVolume(10);
    EXPECT_EQ(Sound_GetMasterVolume(), 10);
}

TEST_F(SoundModuleTest, InstanceIdsComeAfterTheLastGivenAndRunOut)
{
    Open();
    std::vector<int32_t> ids;
    for (int i = 0; i < 199; ++i)
        ids.push_back(Sound_CreateInstance(beep));
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 199);
    EXPECT_EQ(Sound_CreateInstance(beep), 0);
    EXPECT_NE(printed.find("Sound_CreateInstance: No instances available\n"), std::string::npos);
    Sound_StopInstance(5);
    Sound_StopInstance(9);
    EXPECT_EQ(Sound_CreateInstance(beep), 5);   // wrapped: the first free after 199
    EXPECT_EQ(Sound_CreateInstance(beep), 9);
    EXPECT_EQ(beep->instanceCount, 199);
    Sound_StopAll();
    EXPECT_EQ(beep->instanceCount, 0);
    // Ids from outside the table are ignored.
    Sound_StopInstance(-3);
    Sound_StopInstance(500);
    EXPECT_EQ(Sound_PlayInstance(200), 1);
}

TEST_F(SoundModuleTest, StartsThatCannotPlayFreeTheSlot)
{
    Open();
    DigiSound* missing = Sound_RegisterDigi("nothere.wav", SOUND_RESOURCE_TYPE, 1);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->fileExists, 0);
    int32_t id = Sound_CreateInstance(missing);
    EXPECT_EQ(Sound_PlayInstance(id), 1);
    EXPECT_EQ(Sound_GetInstDigi(id), nullptr);
    // A file that is no wave: the driver refuses it twice and the slot goes.
    WriteFile("junk.wav", "RIFF\x04\0\0\0WAVE");
    DigiSound* junk = Sound_RegisterDigi("junk.wav", SOUND_RESOURCE_TYPE, 1);
    id = Sound_CreateInstance(junk);
    EXPECT_EQ(Sound_PlayInstance(id), 1);
    EXPECT_EQ(Sound_GetInstDigi(id), nullptr);
    EXPECT_EQ(junk->useCount, 0);
}

// A line of the list of active sounds, "" when there is no such window or line.
std::string ListLine(int32_t index)
{
    OsDialog list = OsDialog_Find("SOUNDLIST");
    char text[64] = "";
    if (!list || OsDialog_GetString(list, 100, index, text, sizeof text) < 0)
        return "";
    return text;
}

TEST_F(SoundModuleTest, TheListOfActiveSoundsIsAWindowWithALinePerSlot)
{
    Open();
    EXPECT_EQ(OsDialog_Find("SOUNDLIST"), nullptr) << "off by default";

    Sound_SetDebugList(1);
    OsDialog list = OsDialog_Find("SOUNDLIST");
    ASSERT_NE(list, nullptr);
    char title[32] = "";
    OsWindow_GetTitle(OsDialog_Window(list), title, sizeof title);
    EXPECT_STREQ(title, "Active Sounds");
    int32_t w = 0, h = 0;
    OsDialog_GetClientSize(list, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 400);
    ASSERT_EQ(OsDialog_GetStringCount(list, 100), SOUND_INSTANCE_COUNT);
    EXPECT_EQ(ListLine(0), "  0) <Open>");
    EXPECT_EQ(ListLine(199), "199) <Open>");

    int32_t id = Sound_CreateInstance(beep);
    char given[32];
    snprintf(given, sizeof given, "%3d) beep.wav (", int(id));
    EXPECT_EQ(ListLine(id).rfind(given, 0), 0u) << ListLine(id);
    EXPECT_EQ(OsDialog_GetStringCount(list, 100), SOUND_INSTANCE_COUNT) << "the line is replaced in place";
    Sound_StopInstance(id);
    char freed[32];
    snprintf(freed, sizeof freed, "%3d) <Open>", int(id));
    EXPECT_EQ(ListLine(id), freed);

    // The module's shutdown closes it.
    Sound_SysShutdown();
    EXPECT_EQ(OsDialog_Find("SOUNDLIST"), nullptr);
    ASSERT_EQ(Sound_SysStartup(), 0);
}

// The listener is the module's: kept scaled while no driver is open and told
// to the driver that opens later, so a sound beside the listener plays from
// the middle rather than from where the origin would hear it.
TEST_F(SoundModuleTest, TheListenerIsKeptScaledAndReachesADriverOpenedLater)
{
    Sound_SetDistanceScale(2.0f);
    Sound_SetViewerPosition(50.0f, 1.0f, -3.0f, 0.5f, 0.0f, 2.0f, 0.25f);
    SoundListener kept = Sound_GetViewerPosition();
    EXPECT_EQ(kept.pos[0], 100.0f);
    EXPECT_EQ(kept.pos[1], 2.0f);
    EXPECT_EQ(kept.pos[2], -6.0f);
    EXPECT_EQ(kept.vel[0], 1.0f);
    EXPECT_EQ(kept.vel[2], 4.0f);
    EXPECT_EQ(kept.angle, 0.25f) << "the angle is not scaled";

    Sound_SetDistanceScale(1.0f);
    Sound_SetViewerPosition(100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    Sound_SetMaxDistance(145.0f);
    Open();
    Frames(1, 10);   // the driver learns the hearing distance
    int32_t id = Sound_CreateInstance(hum);
    Sound_SetInstFlags(id, SOUND_GROUP_EFFECTS | SOUND_PLAY_LOOP | SOUND_PLAY_POSITIONED);
    Sound_SetInstPosition(id, 100.0f, 0.0f, 10.0f);   // straight ahead, 10 units away
    Sound_SetInstParamValue(id, 1, 64.0f);
    ASSERT_EQ(Sound_PlayInstance(id), 0);
    MixLevel ahead = RunFor(100);
    ASSERT_GT(ahead.left, 100.0);
    EXPECT_NEAR(ahead.left / ahead.right, 1.0, 0.15) << "heard from (nearly) the middle";

    // Moving the listener beside the sound turns it to one side.
    Sound_SetViewerPosition(90.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    Frames(1, 10);
    MixLevel beside = RunFor(100);
    EXPECT_GT(beside.right, 2.0 * beside.left);
    Sound_StopInstance(id);
}

TEST_F(SoundModuleTest, DelayedStartAndTimedStop)
{
    Open();
    int32_t id = Sound_CreateInstance(hum);
    Sound_SetInstCallback(id, Record, 1);
    Sound_SetInstParamValue(id, 6, 0.2f);   // start in 0.2 s
    Sound_SetInstParamValue(id, 9, 0.5f);   // stop after 0.5 s
    EXPECT_EQ(Sound_PlayInstance(id), 1);   // deferred
    Frames(5, 30);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(RunFor(0).left, 0.0);
    Frames(3, 30);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, SOUND_EVENT_STARTED);
    EXPECT_EQ(Sound_GetInstStatus(id), 1);
    Frames(10, 30);
    EXPECT_EQ(Sound_GetInstDigi(id), nullptr);   // stopped by its timer
}

TEST_F(SoundModuleTest, RegistrationIsCaseBlindAndCounted)
{
    Open();
    DigiSound* again = Sound_RegisterDigi("BEEP.WAV", SOUND_RESOURCE_TYPE, 99);
    EXPECT_EQ(again, beep);
    EXPECT_EQ(beep->allocCount, 2);
    EXPECT_EQ(beep->priority, 10);
    Sound_UnregisterDigi(beep);
    EXPECT_EQ(beep->allocCount, 1);
    char name[5];
    EXPECT_EQ(Sound_GetDigiName(beep, name, sizeof name), 1);
    EXPECT_STREQ(name, "beep");   // cut to fit, terminated
}

std::vector<uint8_t> saved;
size_t readAt;
int SaveBytes(void* buffer, uint32_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    saved.insert(saved.end(), p, p + count);
    return 0;
}
int LoadBytes(void* buffer, uint32_t count)
{
    if (readAt + count > saved.size())
        return 1;
    memcpy(buffer, saved.data() + readAt, count);
    readAt += count;
    return 0;
}

TEST_F(SoundModuleTest, SoundReferencesSurviveASave)
{
    Open();
    Sound_SetDigiVolume(hum, 90);
    Sound_SetDigiFlags(hum, SOUND_GROUP_VOICE | SOUND_PLAY_LOOP);
    saved.clear();
    ASSERT_EQ(Sound_SaveDigiRef(SaveBytes, hum), 0);
    ASSERT_EQ(Sound_SaveDigiRef(SaveBytes, nullptr), 0);
    EXPECT_EQ(saved.back(), 0);   // no sound: the single byte 0
    readAt = 0;
    DigiSound* back = nullptr;
    ASSERT_EQ(Sound_RestoreDigiRef(LoadBytes, &back), 0);
    EXPECT_EQ(back, hum);
    EXPECT_EQ(hum->volume, 90);
    EXPECT_EQ(hum->playFlags, SOUND_GROUP_VOICE | SOUND_PLAY_LOOP);
    ASSERT_EQ(Sound_RestoreDigiRef(LoadBytes, &back), 0);
    EXPECT_EQ(back, nullptr);
    // A save with a 255-byte name and then nothing: registered under 12
    // characters, and the short read is a failure, not an overrun.
    saved = {1, 255};
    saved.insert(saved.end(), 255, 'x');
    readAt = 0;
    EXPECT_EQ(Sound_RestoreDigiRef(LoadBytes, &back), 1);
}

TEST_F(SoundModuleTest, WithoutADriverEverythingFailsSoftly)
{
    // No driver in the drivers directory at all.
    OsDir_Make("nodrivers");
    driverDirectory = "nodrivers/";
    Sound_SysShutdown();
    ASSERT_EQ(Sound_SysStartup(), 0);
    EXPECT_EQ(Sound_OpenDriver(nullptr), 1);
    EXPECT_EQ(Sound_IsDriverOpen(), 0);
    DigiSound* s = Sound_RegisterDigi("beep.wav", SOUND_RESOURCE_TYPE, 1);
    ASSERT_NE(s, nullptr);
    int32_t id = Sound_CreateInstance(s);
    EXPECT_NE(id, 0);
    EXPECT_EQ(Sound_PlayInstance(id), 1);
    EXPECT_EQ(Sound_GetEffectsVolume(), 0);
    EXPECT_EQ(Sound_SetStreamVolume(3), 1);
    Sound_Update(OsClock_GetTime());
}

TEST_F(SoundModuleTest, UsageDumpListsSoundsAndInstances)
{
    Open();
    int32_t id = Sound_CreateInstance(hum);
    Sound_PlayInstance(id);
    MFILE f = phs.fileOpen("dump.txt", "w");
    ASSERT_NE(f, nullptr);
    Sound_DumpUsage(f);
    phs.fileClose(f);
    OsFile* in = OsFile_Open("dump.txt", "rb");
    ASSERT_NE(in, nullptr);
    char text[8192] = "";
    OsFile_Read(in, text, sizeof text - 1);
    OsFile_Close(in);
    std::string dump = text;
    EXPECT_EQ(dump.rfind("Mesarider Sound Usage Dump:\n\nSound Engine State: On \n", 0), 0u);
    EXPECT_NE(dump.find("hum.wav\n\tSound Id: "), std::string::npos);
    EXPECT_NE(dump.find("Instance: 1\n"), std::string::npos);
}

}  // namespace
