// The demo level loaded as the game loads it (level, objects, INF), the
// physics tunings of the demo content, the player module, and the controls
// as the game reads them: each test holds keys of the default bindings and
// runs world frames of 50 ms (actors, timed tasks, the object database's
// queue).
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "devices/Control.h"
#include "devices/Sound.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "tests/devices/KeyControls.h"
#include "tests/world/DemoLevel.h"
#include "tools/PhyWriter.h"
#include "world/DbmDispatch.h"
#include "world/Phys.h"
#include "world/PhysTune.h"

namespace playertest {

using worldtest::gameTime;
using namespace keycontrols;

// Preferences in memory.
inline std::map<std::string, std::string> prefs;
// Sounds the player played, by their file name.
inline std::vector<std::string> sounds;
inline int restarts;

class PlayerFixture : public mechtest::DemoLevelFixture {
protected:
    // The physics tunings of the demo content.
    void BeforeLoad() override
    {
        Res_RegisterType(PHYSICS_RES_TYPE, physics_LoadPhysics);
        for (const char* preset : {"air", "water", "default"}) {
            PhysicsParams p{};
            PhyWriter_Preset(preset, &p);
            Put(std::string(preset) + ".phy", PhyWriter_Text(p));
        }
    }
    void SetUp() override
    {
        prefs.clear();
        sounds.clear();
        restarts = 0;
        DemoLevelFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Sound_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Sound_SysStartup(), 0);
        ASSERT_EQ(Inv_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Inv_SysStartup(), 0);
        ASSERT_EQ(Player_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Player_SysStartup(), 0);
        Player_ClearHooks();
        Player_hooks.getPreference = [](const char*, const char* key, char* buffer, int32_t size) {
            auto it = prefs.find(key);
            if (it == prefs.end())
                return 1;
            std::snprintf(buffer, size_t(size), "%s", it->second.c_str());
            return 0;
        };
        Player_hooks.setPreference = [](const char*, const char* key, const char* value) { prefs[key] = value; };
        Player_hooks.playSoundAtActor = [](void* sound, Actor*, int32_t, int32_t, uint32_t) -> void* {
            char name[64] = "";
            Sound_GetDigiName(static_cast<DigiSound*>(sound), name, sizeof name);
            sounds.push_back(name);
            return nullptr;
        };
        Player_hooks.requestRestart = [] { ++restarts; };
        ASSERT_TRUE(keys.Start(&services));
        CmmEng_AddFunc("Test_Item", TestItemLogic, 0);
    }
    void TearDown() override
    {
        if (player) {
            if (player->pActor)
                Player_DetachActor(player);
            Player_Free(player);
            player = nullptr;
        }
        Player_SetCurrent(nullptr);
        keys.Stop();
        Player_ClearHooks();
        Player_SysShutdown();
        Player_SysTerminate();
        Inv_SysShutdown();
        Inv_SysTerminate();
        Sound_SysShutdown();
        Sound_SysTerminate();
        DemoLevelFixture::TearDown();
    }

    // The generic item logic of the tests: 101 makes the record.
    static int32_t TestItemLogic(int32_t argc, intptr_t* argv)
    {
        if (argc >= 3 && argv[1] == INV_MSG_CREATE)
            Inv_NewItem(reinterpret_cast<MHANDLE>(argv[2]), 0);
        return 0;
    }

    Sector* Named(int32_t id) { return SectorWithId(id); }
    // The player made and spawned as the shell does at a start position.
    Actor* Spawn(int32_t sectorId, float x, float y, float z, uint16_t yaw)
    {
        player = Main_StartPlayer("char2.itm", 'B');
        EXPECT_NE(player, nullptr);
        Player_SetCurrent(player);
        Actor* a = Actor_NewWithNID(0);
        Actor_SetPosition(a, x, y, z, Named(sectorId));
        a->yaw = yaw;
        Actor_AddPlayer(a);
        a->flags |= ACTOR_ISEYE | ACTOR_FLAGS_DIRTY;
        EXPECT_EQ(Player_AttachActor(player, a), 0);
        actor = a;
        return a;
    }
    // One world frame of 50 ms.
    void Frame(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            gameTime += 50;
            Actor_ProcessAll();
            Atx_Tick();
            Task_Process();
            Dbm_ProcessRequests();
        }
    }
    // Frames until the condition holds (at most `limit`); true when it did.
    bool FrameUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            Frame();
        }
        return done();
    }
    // A key of the bindings held down (keycontrols::KEY_*) and let go.
    void Hold(uint32_t key) { keys.Press(key); }
    void Release(uint32_t key) { keys.LetGo(key); }
    void ReleaseAll() { keys.LetGoAll(); }
    // The key of a speed percent held: 66 Slow, 150 Fast, 300 Very Fast (100: none).
    void HoldSpeed(int percent)
    {
        if (percent == 66)
            Hold(KEY_CAPS_LOCK);
        else if (percent == 150)
            Hold(KEY_LEFT_SHIFT);
        else if (percent == 300)
            Hold(KEY_RIGHT_SHIFT);
    }
    // A test item file "<name>.itm" with extra DATA lines.
    void PutItem(const std::string& name, const std::string& cls, const std::vector<std::string>& data)
    {
        std::string text = "ITEM 1.0\nNAME " + name + "\nFUNC Test_Item\nANIM NULL\nDATA " +
                           std::to_string(data.size() + 1) + "\nSTR ITEM_CLASS " + cls + "\n";
        for (const std::string& line : data)
            text += line + "\n";
        Put(name + ".itm", text);
    }
    bool Played(const char* name) const
    {
        for (const std::string& s : sounds)
            if (strcasecmp(s.c_str(), name) == 0)
                return true;
        return false;
    }

    PlayerRecord* player = nullptr;
    Actor* actor = nullptr;
    keycontrols::KeyControls keys;
};

// Sector ids of the demo level.
enum : int32_t {
    HALL = 0x10, CLOSET = 0x11, PASSAGE = 0x12, GALLERY = 0x13, RAMP = 0x14, TERRACE = 0x15, POOLTOP = 0x16,
    POOL = 0x17, PLATE = 0x18, DOOR = 0x19, YARD = 0x1A, LIFT = 0x1B, LEDGE = 0x1C, SECRET = 0x1D, TILT = 0x1E,
    CRAWL = 0x1F, EMBERS = 0x20,
};

}  // namespace playertest
