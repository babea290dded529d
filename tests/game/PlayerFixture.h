// The demo level loaded as the game loads it (level, objects, INF), the
// physics tunings of the demo content, the player module, and a scripted
// controller: each test holds channels as a player would hold keys and runs
// world frames of 50 ms (actors, timed tasks, the object database's queue).
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "content/Item.h"
#include "content/Texture.h"
#include "core/Tokenize.h"
#include "devices/Control.h"
#include "devices/Pcx.h"
#include "devices/Sound.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "tests/world/MechFiles.h"
#include "tools/LevelCompiler.h"
#include "tools/PhyWriter.h"
#include "world/DbmDispatch.h"
#include "world/Phys.h"
#include "world/PhysTune.h"

namespace playertest {

using worldtest::gameTime;

// The scripted controller: channel values held now; edges come from the
// previous frame's values.
inline int16_t held[CONTROLLER_CHANNEL_COUNT];
inline uint16_t heldFlags[CONTROLLER_CHANNEL_COUNT];
inline int16_t before[CONTROLLER_CHANNEL_COUNT];
inline void ScriptedController(CONTROLLER_STATE* s)
{
    s->channel[CTL_SPEED].value = 100;
    s->channel[CTL_SPEED].flags = CONTROLLER_FLAG_UNSCALED;
    for (int c = 0; c < CONTROLLER_CHANNEL_COUNT; ++c) {
        if (c == CTL_SPEED && held[c] == 0)
            continue;
        s->channel[c].value = held[c];
        s->channel[c].flags = heldFlags[c];
        if (held[c] && !before[c])
            s->channel[c].flags |= CONTROLLER_FLAG_ACTIVE;
        if (!held[c] && before[c])
            s->channel[c].flags |= CONTROLLER_FLAG_RELEASED;
    }
    std::memcpy(before, held, sizeof before);
}

// Preferences in memory.
inline std::map<std::string, std::string> prefs;
// Sounds the player played, by their file name.
inline std::vector<std::string> sounds;
inline int restarts;

class PlayerFixture : public mechtest::MechFilesFixture {
protected:
    bool RealTextures() override { return true; }
    void SetUp() override
    {
        MechFilesFixture::SetUp();
        std::memset(held, 0, sizeof held);
        std::memset(heldFlags, 0, sizeof heldFlags);
        std::memset(before, 0, sizeof before);
        prefs.clear();
        sounds.clear();
        restarts = 0;
        ASSERT_EQ(Tokenize_SysInitialize(&services, nullptr), 0);
        Pcx_SysInitialize(&services, nullptr);
        ASSERT_EQ(Item_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Texture_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Level_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Level_SysStartup(), 0);
        Res_RegisterType(ResType("ITEM"), Item_LoadItem);
        Res_RegisterType(PHYSICS_RES_TYPE, physics_LoadPhysics);
        for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PCXP"), ResType("PBMP")})
            Res_RegisterType(type, Texture_ResourceHandler);
        Res_RegisterType(ResType("LVTF"), Level_ResourceHandler);
        Res_RegisterType(ResType("OBTF"), Level_ResourceHandler);
        std::string text;
        if (FILE* f = fopen(MR_SOURCE_DIR "/data/levels/demo1.lvd", "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            fclose(f);
        }
        std::vector<std::string> files;
        std::string error;
        ASSERT_TRUE(LevelCompiler_Compile(text, dir, &files, &error, &services)) << error;
        for (const char* preset : {"air", "water", "default"}) {
            PhysicsParams p{};
            PhyWriter_Preset(preset, &p);
            Put(std::string(preset) + ".phy", PhyWriter_Text(p));
        }
        hDemo = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("LVTF"), "demo1.lvt"));
        ASSERT_NE(hDemo, nullptr) << worldtest::printed;
        Level_SetCurrent(hDemo);
        demo = static_cast<Level*>(services.handleLock(hDemo));
        DB_SetLevel(demo);
        objects = Res_Alloc(ResType("OBTF"), "demo1.obt");
        ASSERT_NE(objects, 0) << worldtest::printed;
        inf = Res_Alloc(ResType("INFF"), "demo1.inf");
        ASSERT_NE(inf, 0) << worldtest::printed;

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
        Player_readController = ScriptedController;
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
        Player_readController = nullptr;
        Player_ClearHooks();
        Player_SysShutdown();
        Player_SysTerminate();
        Inv_SysShutdown();
        Inv_SysTerminate();
        Sound_SysShutdown();
        Sound_SysTerminate();
        if (inf)
            Res_Free(inf);
        if (objects)
            Res_Free(objects);
        if (hDemo) {
            Level_SetCurrent(nullptr);
            services.handleUnlock(hDemo);
            Res_Free(intptr_t(hDemo));
        }
        Res_PurgeAll();
        DB_SetLevel(level);
        Level_SysShutdown();
        Level_SysTerminate();
        Texture_SysTerminate();
        Item_SysTerminate();
        Tokenize_SysTerminate();
        MechFilesFixture::TearDown();
    }

    // The generic item logic of the tests: 101 makes the record.
    static int32_t TestItemLogic(int32_t argc, intptr_t* argv)
    {
        if (argc >= 3 && argv[1] == INV_MSG_CREATE)
            Inv_NewItem(reinterpret_cast<MHANDLE>(argv[2]), 0);
        return 0;
    }

    Sector* Named(int32_t id)
    {
        for (int i = 0; i < demo->sectorCount; ++i)
            if (demo->sectors[i].id == id)
                return &demo->sectors[i];
        return nullptr;
    }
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
    void Hold(int channel, int16_t value, uint16_t flags = 0)
    {
        held[channel] = value;
        heldFlags[channel] = flags;
    }
    void Release(int channel) { Hold(channel, 0); }
    void ReleaseAll()
    {
        std::memset(held, 0, sizeof held);
        std::memset(heldFlags, 0, sizeof heldFlags);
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

    MHANDLE hDemo = nullptr;
    Level* demo = nullptr;
    intptr_t objects = 0;
    intptr_t inf = 0;
    PlayerRecord* player = nullptr;
    Actor* actor = nullptr;
};

// Sector ids of the demo level.
enum : int32_t {
    HALL = 0x10, CLOSET = 0x11, PASSAGE = 0x12, GALLERY = 0x13, RAMP = 0x14, TERRACE = 0x15, POOLTOP = 0x16,
    POOL = 0x17, PLATE = 0x18, DOOR = 0x19, YARD = 0x1A, LIFT = 0x1B, LEDGE = 0x1C, SECRET = 0x1D, TILT = 0x1E,
    CRAWL = 0x1F, EMBERS = 0x20,
};

}  // namespace playertest
