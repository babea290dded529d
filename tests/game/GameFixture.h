// A running world for the gameplay tests: the world fixture's modules and
// standard level, the resource layer over a scratch folder (item files and
// costumes written by the test), the item, costume and sound modules, and the
// enemy, item-logic and generator modules with their named logics. The
// neighbours' services (sounds, object creation, corpses, shots) are the
// seams of Logic_hooks and Gen_hooks, recorded here. A test that asks for them
// also gets the message line (the Info module over a text table it writes)
// and the sound driver of the game directory on the headless mixer, and reads
// what the pickups show and play there.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/Item.h"
#include "content/Wax.h"
#include "core/FileUtil.h"
#include "core/Res.h"
#include "devices/Drivers.h"
#include "devices/Sound.h"
#include "devices/Wav.h"
#include "game/Enemy.h"
#include "game/Gen.h"
#include "game/InvLogic.h"
#include "game/Logic.h"
#include "game/Pickup.h"
#include "game/Player.h"
#include "platform/OsBackend.h"
#include "tests/core/TestHost.h"
#include "tests/world/WorldFixture.h"
#include "tools/WaxWriter.h"
#include "ui/Info.h"

namespace gametest {

struct Played {
    DigiSound* sound;
    Actor* actor;
    std::string name;   // the sound's name when it was played
};
inline Played MakePlayed(DigiSound* s, Actor* a)
{
    char name[64] = "";
    if (s)
        Sound_GetDigiName(s, name, sizeof name);
    return Played{s, a, name};
}
struct Fired {
    Actor* actor;
    uint32_t time;
    uint16_t pitch, yaw;
    float damage;
};
struct Created {
    std::string item;
    Actor* actor;
    int32_t mode = 0;   // the creation mode an enemy's hook was given
};

inline std::vector<Played> played;
inline std::vector<Fired> fired;
inline std::vector<Created> created;
inline std::vector<Actor*> corpses;
inline uint32_t difficulty = 0x200000;
// A message line: its text and the value its LOCAL.MSG line gives (the
// fixture's text tables give each text its own id as its value).
struct Shown {
    int32_t id;
    std::string text;
};
inline std::vector<std::pair<int32_t, int32_t>> stats;

// Makes an object as the object creation does: a new actor at the place,
// the item's costume through its logic's create.
inline Actor* CreateObject(const char* item, Sector* sector, float x, float y, float z)
{
    char name[64];
    snprintf(name, sizeof name, strchr(item, '.') ? "%s" : "%s.itm", item);
    intptr_t data = Res_Alloc(ResType("ITEM"), name);
    Actor* actor = nullptr;
    if (data) {
        auto h = reinterpret_cast<MHANDLE>(data);
        auto* block = static_cast<ItemBlock*>(MEMREF(h));
        char func[40];
        snprintf(func, sizeof func, "%s", block->func);
        actor = Actor_NewWithNID(0);
        Actor_SetPosition(actor, x, y, z, sector);
        snprintf(actor->itemName, sizeof actor->itemName, "%.19s", name);
        if (func[0] && strcmp(func, "NULL") != 0 &&
            CmmEng_CallFunc(func, 3, reinterpret_cast<intptr_t>(actor), intptr_t(LOGIC_MSG_CREATE), data) != 0) {
            actor_Destroy(actor);
            actor = nullptr;
        }
        Res_Free(data);
    }
    created.push_back({item, actor});
    return actor;
}

class GameFixture : public worldtest::WorldFixture {
protected:
    std::string dir;
    ResFile* mount = nullptr;
    Actor* player = nullptr;
    PlayerRecord* playerRecord = nullptr;
    bool textsStarted = false;
    bool hearing = false;

    void SetUp() override
    {
        worldtest::WorldFixture::SetUp();
        played.clear();
        fired.clear();
        created.clear();
        corpses.clear();
        stats.clear();
        difficulty = 0x200000;
        ASSERT_EQ(FileUtil_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Res_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Res_SysStartup(), 0);
        Res_HookFileFunctions(&services);
        dir = "/tmp/mr_game_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
        ASSERT_EQ(Item_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Item_SysStartup(), 0);
        Res_RegisterType(ResType("ITEM"), Item_LoadItem);
        ASSERT_EQ(Wax_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Wax_SysStartup(), 0);
        Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
        // The drivers of the game directory, listed when the sound module starts.
        ASSERT_EQ(Wav_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Drivers_SysInitialize(&services, nullptr), 0);
        DriversHost host{};
        host.getProgramPath = [] { return MR_GAME_DIR "/mr"; };
        Drivers_SetHost(&host);
        ASSERT_EQ(Sound_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Sound_SysStartup(), 0);
        for (auto init : {Logic_SysInitialize, Enemy_SysInitialize, Gen_SysInitialize, Inv_SysInitialize,
                          Player_SysInitialize})
            ASSERT_EQ(init(&services, nullptr), 0);
        ASSERT_EQ(Player_SysStartup(), 0);
        ASSERT_EQ(Logic_SysStartup(), 0);
        ASSERT_EQ(Enemy_SysStartup(), 0);
        ASSERT_EQ(Gen_SysStartup(), 0);
        ASSERT_EQ(Inv_SysStartup(), 0);
        Logic_RegisterLogics();
        Inv_RegisterLogics();
        SetHooks();
        Put("mounted.txt", "\n");
        PutCostume("enemy.nwx");
        PutCostume("thing.nwx");
        ASSERT_EQ(Logic_SysOpen(), 0);
        ASSERT_EQ(Enemy_SysOpen(), 0);
        ASSERT_EQ(Gen_SysOpen(), 0);
    }

    void SetHooks()
    {
        Logic_hooks = LogicHooks{};
        Logic_hooks.playSoundAtActor = [](DigiSound* s, Actor* a, int32_t, int32_t, uint32_t) -> intptr_t {
            played.push_back(MakePlayed(s, a));
            return 1;
        };
        Logic_hooks.createObject = [](const char* item, Sector* s, float x, float y, float z, int32_t mode) {
            Actor* actor = CreateObject(item, s, x, y, z);
            created.back().mode = mode;
            return actor;
        };
        Logic_hooks.makeCorpse = [](Actor* a) { corpses.push_back(a); };
        Logic_hooks.fireShot = [](Actor* a, const EnemyKind*, float, uint16_t pitch, uint16_t yaw, float damage) {
            fired.push_back({a, worldtest::gameTime, pitch, yaw, damage});
        };
        Logic_hooks.difficulty = []() { return difficulty; };
        Gen_hooks = GenHooks{};
        Gen_hooks.createObject = [](const char* item, Sector* s, float x, float y, float z) {
            return CreateObject(item, s, x, y, z);
        };
        Gen_hooks.playSoundAtPosition = [](DigiSound* s, Sector*, float, float, float) {
            played.push_back(MakePlayed(s, nullptr));
        };
        Pickup_hooks = PickupHooks{};
        Pickup_hooks.addLevelStat = [](int32_t word, int32_t amount) { stats.push_back({word, amount}); };
        Logic_hooks.countHit = [](int killed) { stats.push_back({killed ? 2 : 1, 1}); };
    }

    // The message line over a text table: LOCAL.MSG lines "<id> <id>: \"text\"",
    // read by the Info module as its start-up reads the game's.
    void StartTexts(const std::string& localMsg)
    {
        Put("LOCAL.MSG", localMsg);
        ASSERT_EQ(Info_SysInitialize(&services, nullptr), 0);
        textsStarted = true;
        MFILE file = services.fileOpen("LOCAL.MSG", "r");
        ASSERT_NE(file, nullptr);
        EXPECT_GT(Info_ReadTextTable(file), 0);
        services.fileClose(file);
        Info_ClearMessages();
    }
    // The message lines shown, oldest first.
    static std::vector<Shown> ShownLines()
    {
        std::vector<Shown> lines;
        for (int32_t i = 0; i < INFO_LINES; ++i)
            if (const InfoLine* line = Info_GetLine(i); line && line->text[0])
                lines.push_back({line->value, line->text});
        return lines;
    }

    // The sound driver of the game directory on the headless mixer, and a
    // short sound file for each name given.
    void HearSounds(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            Put(name + ".wav", testhost::WavFile(22050, 2205, 8000));
        ASSERT_EQ(OsBackend_StartKind(OS_BACKEND_HEADLESS), OS_BACKEND_HEADLESS);
        hearing = true;
        ASSERT_EQ(Sound_OpenDriver(nullptr), 0) << worldtest::printed;
    }
    // The names of the sounds whose instances play now (the mixer's clock
    // stands, so a sound started by the test still plays).
    static std::vector<std::string> Heard() { return testhost::PlayingSounds(); }

    void TearDown() override
    {
        if (playerRecord) {
            Player_SetCurrent(nullptr);
            Player_Free(playerRecord);
            playerRecord = nullptr;
        }
        Actor_SysClose();
        Gen_SysClose();
        Enemy_SysClose();
        Logic_SysClose();
        Inv_SysShutdown();
        Gen_SysShutdown();
        Enemy_SysShutdown();
        Logic_SysShutdown();
        for (auto term : {Inv_SysTerminate, Gen_SysTerminate, Enemy_SysTerminate, Logic_SysTerminate})
            term();
        Player_SysShutdown();
        Player_SysTerminate();
        Logic_hooks = LogicHooks{};
        Gen_hooks = GenHooks{};
        Pickup_hooks = PickupHooks{};
        if (textsStarted) {
            Info_ClearMessages();
            Info_FreeTextTable();
            Info_SysTerminate();
        }
        if (hearing)
            Sound_CloseDriver();
        Sound_SysShutdown();
        Sound_SysTerminate();
        Drivers_SetHost(nullptr);
        Drivers_SysTerminate();
        Wav_SysTerminate();
        if (hearing)
            OsBackend_Stop();
        Wax_SysShutdown();
        Wax_SysTerminate();
        Res_PurgeAll();
        if (mount)
            res_FileClose(dir.c_str());
        Res_UnhookFileFunctions(&services);
        Item_SysShutdown();
        Item_SysTerminate();
        Res_SysShutdown();
        Res_SysTerminate();
        (void)system(("rm -rf " + dir).c_str());
        FileUtil_SysTerminate();
        ASSERT_EQ(Actor_SysOpen(), 0);   // the world fixture closes it again
        worldtest::WorldFixture::TearDown();
    }

    void Put(const std::string& name, const std::string& text) { PutBytes(name, text.data(), text.size()); }
    void PutBytes(const std::string& name, const void* data, size_t size)
    {
        FILE* f = fopen((dir + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(data, 1, size, f);
        fclose(f);
        if (mount)
            res_FileClose(dir.c_str());
        mount = res_FileOpen(dir.c_str());
    }

    // An item file: NAME, FUNC, ANIM and the DATA lines given.
    void PutItem(const std::string& name, const std::string& func, const std::string& anim,
                 const std::vector<std::string>& data)
    {
        Put(name + ".itm", testhost::ItemFileText(name, func, anim, data));
    }

    // A costume of one cell 8 x 24 (2 x 6 units) with chors 0..34: the
    // shooting chors fire (call 1), hit and death chors end after two frames,
    // walking and running loop.
    void PutCostume(const std::string& name)
    {
        WaxDesc desc;
        desc.scale = 3.5f;
        std::vector<uint8_t> pixels(8 * 24, 40);
        desc.cells.push_back(WaxWriter_SpriteCell(pixels.data(), 8, 24, true));
        desc.frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, -4, -84, 0}}});
        for (uint16_t n = 0; n <= 34; ++n) {
            WaxChorDesc c;
            c.rate = 10;
            if (n == 10 || n == 34)
                c.script = {0, CHOR_OP_CALL, 1, 1, 0, CHOR_OP_END, 0};
            else if (n == 31 || n == 32)
                c.script = {0, CHOR_OP_CALL, 1, 1, 0, CHOR_OP_LOOP, 0};
            else if (n == 1 || n == 2)
                c.script = {0, 0, CHOR_OP_LOOP, 0};
            else if (n >= 20 && n <= 23)
                c.script = {0, 0, CHOR_OP_END, 0};
            else
                c.script = {0, CHOR_OP_END, 0};
            c.length = uint32_t(c.script.size());
            desc.chors.push_back(c);
        }
        std::vector<uint8_t> bytes = WaxWriter_Build(desc);
        PutBytes(name, bytes.data(), bytes.size());
    }

    // The local player: a player record bound to an actor 6 units tall.
    Actor* MakePlayer(int sector, float x, float z)
    {
        player = Place(sector, x, 0.0f, z);
        playerRecord = Main_StartPlayer("", 'a');
        EXPECT_NE(playerRecord, nullptr);
        Player_SetCurrent(playerRecord);
        EXPECT_EQ(Player_AttachActor(playerRecord, player), 0);
        player->height = 6.0f;
        Actor_AddPlayer(player);
        return player;
    }

    // An object made from an item file as the object creation would.
    Actor* Make(const char* item, int sector, float x, float z, uint16_t yaw = 0)
    {
        Actor* a = CreateObject(item, S(sector), x, 0.0f, z);
        if (a)
            a->yaw = yaw;
        return a;
    }

    static EnemyLogic* LogicOf(Actor* a) { return static_cast<EnemyLogic*>(a->logicData); }

    // Calls an actor's logic with a code and up to two more words.
    static int32_t Call(Actor* a, int32_t code, intptr_t w2 = 0, intptr_t w3 = 0)
    {
        intptr_t words[4] = {reinterpret_cast<intptr_t>(a), code, w2, w3};
        return CmmEng_CallFuncArgv(a->logicFunc, 4, words);
    }

    // One tick of an actor's logic at the test clock.
    static int32_t Tick(Actor* a) { return Call(a, LOGIC_MSG_TICK); }

    static void Advance(uint32_t ms) { worldtest::gameTime += ms; }
};

}  // namespace gametest
