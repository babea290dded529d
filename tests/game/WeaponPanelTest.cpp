// The weapon panel stand-in runs a real costume made by our costume tool: its
// chor scripts call the weapon's animation logic at the action frame and at
// the end of a sequence, and the state machine fires, repeats and rests.
#include "tests/game/CombatFixture.h"
#include "tools/WaxWriter.h"

using namespace combattest;

class WeaponPanelTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        WaxDesc desc;
        std::string error;
        ASSERT_TRUE(WaxWriter_Compile("art weapon 16 12\nchor 8 still\nchor 10 fire\nchor 10 fire\n"
                                      "chor 8 still\nchor 6 cycle\nchor 10 windup\n",
                                      &desc, &error))
            << error;
        std::vector<uint8_t> bytes = WaxWriter_Build(desc);
        Put("pistol.nwx", std::string(bytes.begin(), bytes.end()));
        Item("ipistol", "Weapon_PistolHandler", "pistol.nwx",
             {"INT REST_CHOR 0", "INT FIRE_CHOR_1 1", "INT NO_AMMO_CHOR_1 3", "INT RELOAD_CHOR 4",
              "INT SHOT_CAPACITY 6", "INT SHOT_MULTIPLES 1", "STR AMMO ammo", "FLOAT RANGE_1 40",
              "FLOAT EFFRANGE_1 30", "FLOAT DAMAGE_1 2"});
        Weapon_UsePanelStandIn();
        MakePlayer();
    }
    void Press(MHANDLE h, int32_t code)
    {
        CmmEng_CallFunc("Weapon_PistolHandler", 4, reinterpret_cast<intptr_t>(ThePlayer()), intptr_t(code),
                        reinterpret_cast<intptr_t>(h), intptr_t(0));
    }
    // Frames of 50 ms.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            worldtest::gameTime += 50;
            Weapon_Process();
            Shot_Process();
        }
    }
};

TEST_F(WeaponPanelTest, TheSpriteScriptDrivesFiringAndRest)
{
    MHANDLE h = Give(2, "ipistol", "Weapon_PistolHandler");
    ASSERT_NE(h, nullptr);
    W(h)->loadedShots = 6;
    player.current = 2;
    Frames(1);
    ASSERT_NE(WeaponPanel_GetInstance(), nullptr);
    EXPECT_EQ(Wax_GetChor(WeaponPanel_GetInstance()), 0);
    worldtest::gameTime += 300;
    Press(h, WEAPON_MSG_FIRE1);
    Frames(12);   // 0.6 s held: the fire sequence runs several times
    int32_t fired = 6 - W(h)->loadedShots;
    EXPECT_GE(fired, 2);
    Press(h, WEAPON_MSG_FIRE1_UP);
    Frames(10);
    EXPECT_EQ(Weapon_GetMachine()->state, -1);
    EXPECT_EQ(Wax_GetChor(WeaponPanel_GetInstance()), 0);
    int32_t left = W(h)->loadedShots;
    Frames(10);
    EXPECT_EQ(W(h)->loadedShots, left);   // nothing fires at rest
    EXPECT_GE(Count("dust") + Count("hole"), 1);   // the bullets struck the room's walls
    // Another weapon slot: the sprite is made again for it.
    player.current = 0;
    Frames(1);
    EXPECT_EQ(WeaponPanel_GetInstance(), nullptr);
}
