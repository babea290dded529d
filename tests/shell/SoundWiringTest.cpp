// The level's and the machinery's sounds through the program's own wiring:
// the shell loads the demo level and spawns the player, the sound driver of
// the game directory plays on the headless mixer, and what the level, its
// door and the player's eye ask of the sound module is heard: the terrace's
// wind (a point sound of the player's layer), the door's start, run and stop
// sounds when the plate opens it, and the listener standing where the
// player's eye is.
#include <set>
#include <string>
#include <vector>

#include "content/Atx.h"
#include "devices/Drivers.h"
#include "devices/Sound.h"
#include "devices/Wav.h"
#include "platform/OsBackend.h"
#include "platform/OsSound.h"
#include "shell/MainLoopPrivate.h"
#include "tests/core/TestHost.h"
#include "tests/shell/ShellGameFixture.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/DbmDispatch.h"
#include "world/Sector.h"

namespace {

using shelltest::printed;

class SoundWiringTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_EQ(OsBackend_StartKind(OS_BACKEND_HEADLESS), OS_BACKEND_HEADLESS);
        // The drivers of the game directory.
        DriversHost host{};
        host.getProgramPath = [] { return MR_GAME_DIR "/mr"; };
        Drivers_SetHost(&host);
        ASSERT_TRUE(Main_StartModule(Drivers_SysInitialize));
        ASSERT_TRUE(Main_StartModule(Wav_SysInitialize));
        ASSERT_NO_FATAL_FAILURE(StartArmedPlay());
        ASSERT_EQ(Sound_OpenDriver(nullptr), 0) << printed();
    }
    void TearDown() override
    {
        ShellGame::TearDown();
        Drivers_SetHost(nullptr);
        OsBackend_Stop();
    }

    // The names of the sounds whose instances are in use now.
    static std::set<std::string> Playing()
    {
        const std::vector<std::string> names = testhost::PlayingSounds();
        return {names.begin(), names.end()};
    }
    // A pass with what the program's frame and loop add for the sounds: the
    // level's point sounds and the sound update.
    void SoundPass(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            Pass();
            main_UpdatePtSounds();
            Sound_Update(Main_services.getTime());
        }
    }
    // Passes until `count` have run, noting each sound the first time it is heard.
    void PassNoting(int count, std::vector<std::string>* heard)
    {
        for (int i = 0; i < count; ++i) {
            SoundPass();
            for (const std::string& name : Playing())
                if (std::find(heard->begin(), heard->end(), name) == heard->end())
                    heard->push_back(name);
        }
    }
    Sector* Named(int32_t id) { return Sector_FindByID(DB_GetLevel(), id); }
};

TEST_F(SoundWiringTest, TheWindThePlateDoorAndTheListenerAreHeard)
{
    ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x15, 60.0f, 10.0f, 90.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(printed().find("Registering <"), std::string::npos) << printed();
    Actor* eye = Main_status.player->pActor;
    // The level's item file names the default pickup sound (item texts are
    // read in capitals; sound names match ignoring case).
    char pickup[SOUND_NAME_SIZE] = "";
    Sound_GetDigiName(reinterpret_cast<DigiSound*>(Atx_GetDefaultPickupSound()), pickup, sizeof pickup);
    EXPECT_STRCASEEQ(pickup, "pickup.wav");

    // The wind lies on the player's layer: it starts within half a second
    // and loops at its point.
    std::vector<std::string> heard;
    PassNoting(12, &heard);
    EXPECT_EQ(Playing().count("wind.wav"), 1u) << printed();
    OsSound_ClearCapture();
    SoundPass(4);
    int16_t frames[2 * 512];
    const uint32_t mixed = OsSound_ReadCapture(frames, 512);
    int32_t loudest = 0;
    for (uint32_t i = 0; i < mixed * 2; ++i)
        loudest = std::max<int32_t>(loudest, std::abs(frames[i]));
    EXPECT_GT(loudest, 0) << "the mix carries the level's sounds";

    // The listener stands at the player's eye.
    const SoundListener listener = Sound_GetViewerPosition();
    EXPECT_FLOAT_EQ(listener.pos[0], eye->pos[0]);
    EXPECT_FLOAT_EQ(listener.pos[2], eye->pos[2]);

    // On the plate, the door opens with its start and run sounds, and stops
    // with its stop sound once it is open.
    heard.clear();
    Actor_SetPosition(eye, 60.0f, 10.0f, 100.0f, Named(0x18));
    PassNoting(30, &heard);
    // (The level's machinery file names its sounds in capitals.)
    const std::vector<std::string> door = {"DOORGO.WAV", "DOORRUN.WAV", "DOORSTOP.WAV"};
    std::vector<std::string> doorHeard;
    for (const std::string& name : heard)
        if (std::find(door.begin(), door.end(), name) != door.end())
            doorHeard.push_back(name);
    EXPECT_EQ(doorHeard, door) << printed();
    EXPECT_EQ(Playing().count("DOORRUN.WAV"), 0u) << "the run sound ends with the move";
}

// The object database's sounds are the game's wave resources: a taunt line
// naming a sound of the archive plays it at the player, and the chat sound
// the database registers at the level's start is one too.
TEST_F(SoundWiringTest, TheNetworkMessagesSoundsAreWaveResources)
{
    ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x15, 60.0f, 10.0f, 90.0f, 0.0f, 0.0f, 0.0f}));
    Dbm_PostComment("Rider: blip.wav", 0);
    EXPECT_EQ(Playing().count("blip.wav"), 1u) << printed();
    // Registering the same name again hands out the database's registration.
    DigiSound* chat = Sound_RegisterDigi("riflout.wav", SOUND_RESOURCE_TYPE, 1);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->allocCount, 2);
    EXPECT_EQ(chat->resType, ResType("WAVD"));
    Sound_UnregisterDigi(chat);
}

}  // namespace
