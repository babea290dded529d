// The demo level's store room: its door opens for a carried key item (an
// item whose USE_ID the door names); without it the door stays shut and a
// use with another item plays that item's use-failed sound.
#include "tests/game/PlayerFixture.h"

#include "game/InvLogic.h"
#include <strings.h>

#include "world/MechHooks.h"

using namespace playertest;

namespace {

constexpr int32_t kSecret = 0x1D, kStoreDoor = 0x21;

std::vector<std::string> mechSounds;

class KeyDoorTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        mechSounds.clear();
        Inv_RegisterLogics();
        Mech_hooks.playerHasItem = Inv_PlayerHasKey;
        Mech_hooks.itemUseSound = [](int32_t useId, int which) -> WorldSound {
            return Inv_KeyUseSound(useId, which);
        };
        Mech_hooks.playSoundAtActor = [](WorldSound sound, Actor*, int, int, int) {
            char name[64] = "";
            Sound_GetDigiName(static_cast<DigiSound*>(sound), name, sizeof name);
            mechSounds.push_back(name);
        };
        Put("ikey.itm", "ITEM 1.0\nNAME ikey\nFUNC Inv_GenericObject\nANIM NULL\nDATA 3\n"
                        "STR ITEM_CLASS KEYS\nINT USE_ID 7\nSTR SND_USE_F locked\n");
        Put("ispoon.itm", "ITEM 1.0\nNAME ispoon\nFUNC Inv_GenericObject\nANIM NULL\nDATA 2\n"
                          "INT USE_ID 9\nSTR SND_USE_F clink\n");
    }
    void TearDown() override
    {
        Mech_hooks.playerHasItem = nullptr;
        Mech_hooks.itemUseSound = nullptr;
        Mech_hooks.playSoundAtActor = nullptr;
        PlayerFixture::TearDown();
    }
};

TEST_F(KeyDoorTest, TheStoreRoomOpensForTheKeyAndStaysShutWithoutIt)
{
    Sector* door = Named(kStoreDoor);
    ASSERT_NE(door, nullptr);
    Frame();
    ASSERT_FLOAT_EQ(door->ceilingHeight, door->floorHeight) << "shut at the start";
    Actor* a = Spawn(kSecret, 98.5f, 30.0f, 114.0f, 4096);   // facing the door, east
    ASSERT_NE(a, nullptr);

    // Without the key: nothing opens. Using another item plays its use-failed sound.
    ASSERT_NE(Player_PickupItem(player, "ispoon", 0), 0);
    ASSERT_EQ(Inv_PlayerHasKey(9), 1);
    ASSERT_NE(Inv_KeyUseSound(9, 0), nullptr);
    // The use of the door (the use event with the chosen item's USE_ID).
    Sector_PostTriggerEvent(door, a, 0x10, 0);
    Frame(20);
    EXPECT_FLOAT_EQ(door->ceilingHeight, door->floorHeight);
    EXPECT_TRUE(mechSounds.empty()) << "no item chosen: no item sound";
    Sector_PostTriggerEvent(door, a, 0x10, 9);
    Frame(20);
    EXPECT_FLOAT_EQ(door->ceilingHeight, door->floorHeight);
    ASSERT_EQ(mechSounds.size(), 1u);
    EXPECT_EQ(strcasecmp(mechSounds[0].c_str(), "clink.wav"), 0) << mechSounds[0];

    // Carrying the key, any use of the door opens it.
    ASSERT_NE(Player_PickupItem(player, "ikey", 0), 0);
    Sector_PostTriggerEvent(door, a, 0x10, 0);
    EXPECT_TRUE(FrameUntil([&] { return door->ceilingHeight > door->floorHeight + 6.0f; }, 60))
        << door->ceilingHeight;
}

}  // namespace
