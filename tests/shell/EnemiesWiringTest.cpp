// Items and enemies through the program's own wiring on the demo level: the
// store room's door opens to the controller's use button for the carried key
// only; a bandit's shots take the player's health by the shot's damage (and
// its location factor); the display's boss and automap seams are wired.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "devices/Control.h"
#include "devices/Sound.h"
#include "game/FX.h"
#include "game/Enemy.h"
#include "game/Gen.h"
#include "game/Inv.h"
#include "game/Logic.h"
#include "game/Misc.h"
#include "game/Node.h"
#include "game/Player.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "platform/OsClock.h"
#include "shell/MainLoopPrivate.h"
#include "tests/shell/ShellGameFixture.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"
#include "world/Cmm.h"
#include "world/Collide.h"
#include "world/DbmDispatch.h"
#include "world/MechHooks.h"
#include "world/Phys.h"
#include "world/Sector.h"
#include "core/Task.h"
#include "content/Wax.h"
#include "core/Res.h"

namespace {

using shelltest::printed;

// Enter: the default binding of Use.
enum : uint32_t { KEY_ENTER = 0x1C };

std::vector<std::string> played;
void (*realPlay)(WorldSound, Actor*, int, int, int);

class EnemiesWiringTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        tickCostumes = true;   // the costumes advance as the frame's drawing advances them
        ASSERT_NO_FATAL_FAILURE(
            StartArmedPlay({Enemy_SysInitialize, Gen_SysInitialize, Logic_SysInitialize, Node_SysInitialize}));
        // Listen to the sounds the sector machinery plays, then play them as wired.
        played.clear();
        realPlay = Mech_hooks.playSoundAtActor;
        Mech_hooks.playSoundAtActor = [](WorldSound sound, Actor* actor, int a, int b, int c) {
            char name[64] = "";
            Sound_GetDigiName(static_cast<DigiSound*>(sound), name, sizeof name);
            played.push_back(name);
            if (realPlay)
                realPlay(sound, actor, a, b, c);
        };
    }
    Sector* SectorById(int32_t id)
    {
        auto* level = static_cast<Level*>(Main_services.handleLock(Level_GetCurrent()));
        Sector* s = Sector_FindByID(level, id);
        Main_services.handleUnlock(Level_GetCurrent());
        return s;
    }
    // The player in the secret nook, facing the store door to the east.
    PlayerRecord* StartAtTheDoor()
    {
        return Start(StartPosition{0x1D, 98.5f, 30.0f, 114.0f, 0.0f, 90.0f, 0.0f});
    }
    PlayerRecord* Start(const StartPosition& start)
    {
        StartLevel(start);
        if (HasFatalFailure())
            return nullptr;
        StartControls();
        if (HasFatalFailure())
            return nullptr;
        Pass(4);
        return Main_status.player;
    }
    void PressUseOnce()
    {
        TapKey(KEY_ENTER);
        Pass(29);
    }
    Actor* ObjectByNumber(const char* logic, float x, float z)
    {
        for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
            if (strcmp(a->logicFunc, logic) == 0 && std::fabs(a->pos[0] - x) < 1.0f && std::fabs(a->pos[2] - z) < 1.0f)
                return a;
        return nullptr;
    }
};

TEST_F(EnemiesWiringTest, TheUseOpensTheStoreDoorForTheCarriedKeyOnly)
{
    PlayerRecord* player = StartAtTheDoor();
    ASSERT_NE(player, nullptr) << printed();
    Sector* door = SectorById(0x21);
    ASSERT_NE(door, nullptr);
    ASSERT_FLOAT_EQ(door->ceilingHeight, door->floorHeight) << "shut at the start";
    ASSERT_NEAR(player->pActor->yaw, 4096.0f, 1.0f);

    // Nothing carried: the use reaches the door and is refused in silence.
    PressUseOnce();
    EXPECT_FLOAT_EQ(door->ceilingHeight, door->floorHeight);
    EXPECT_TRUE(played.empty()) << played.front();

    // The key chosen: the door opens; its refusal sound is not heard.
    ASSERT_NE(Player_PickupItem(player, "ikey", 0), 0) << printed();
    ASSERT_GT(player->currentItem, 0);
    PressUseOnce();
    EXPECT_GT(door->ceilingHeight, door->floorHeight + 6.0f) << printed();
    for (const std::string& name : played)
        EXPECT_NE(strcasecmp(name.c_str(), "locked.wav"), 0);
}

}  // namespace

TEST_F(EnemiesWiringTest, ABanditsShotsTakeThePlayersHealthByTheirDamage)
{
    // On the terrace, south of the bandit who watches the south.
    PlayerRecord* player = Start(StartPosition{0x15, 60.0f, 10.0f, 66.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr) << printed();
    Actor* bandit = ObjectByNumber("BGY_New", 60.0f, 80.0f);
    ASSERT_NE(bandit, nullptr);
    auto* logic = static_cast<EnemyLogic*>(bandit->logicData);
    ASSERT_NE(logic, nullptr);
    const float damage = logic->kind->damage;
    ASSERT_GT(damage, 0.0f);
    std::vector<float> drops;
    float health = player->health;
    for (int pass = 0; pass < 400 && drops.size() < 3 && player->health > 0.0f; ++pass) {
        Pass();
        if (player->health < health - 1e-4f)
            drops.push_back(health - player->health);
        health = player->health;
    }
    ASSERT_GE(drops.size(), 1u) << "the bandit fights back; " << printed();
    // Each hit is the shot's damage times the location factor of the hit:
    // a half at the side, one, or one and a half at the head.
    for (float d : drops) {
        bool known = false;
        for (float factor : {0.5f, 1.0f, 1.5f})
            known |= std::fabs(d - damage * factor) < 1e-3f;
        EXPECT_TRUE(known) << d << " of " << damage;
    }
}

TEST_F(EnemiesWiringTest, TheDisplayAsksTheEnemiesForTheBossAndTheirWalks)
{
    EXPECT_EQ(ScreenGame_hooks.boss, &Enemy_GetBoss);
    EXPECT_EQ(ScreenGame_hooks.enemyPoints, &Logic_GetChainPoints);
}
