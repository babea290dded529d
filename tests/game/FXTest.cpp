// Effects: particles that spawn and expire, bullet holes and their ring,
// the impact and fragment counts, the blood option, mine cars and sway.
#include "tests/game/FurnishFixture.h"
#include "world/DbmDispatch.h"

#include <array>
#include <cmath>
#include <cstring>

using namespace furnish;

namespace {

// Runs the effects against a small level and checks what they leave behind: actors in the world's
// list, sounds, and packets handed to the network driver. SetUp writes the costumes and sounds and
// opens the level. A test that looks at posted effects calls Host first, which installs a driver
// whose send function stores packets in this vector. Spawns then drains it into pairs of kind and
// count, so a call reports just what was sent since the one before. The vector outlives a single
// test, so SetUp and Host both empty it.
std::vector<std::vector<uint8_t>> posts;
// Copies the bytes, so that Spawns can still parse them after the send has returned.
void KeepSend(void*, const uint8_t* packet, uint32_t length, const uint8_t*, int)
{
    posts.emplace_back(packet, packet + length);
}
int OpenSession(void*, int, const char*, const char*, uint8_t address[16])
{
    for (int i = 0; i < 16; ++i)
        address[i] = uint8_t(0x10 + i);
    return 0;
}

class Effects : public FurnishFixture {
protected:
    const float at[3] = {5.0f, 4.0f, 5.0f};
    void SetUp() override
    {
        FurnishFixture::SetUp();
        posts.clear();
        const std::string puff = "scale 1.0\nart puff 8 8\nposes 3\nchor 10 once\n";
        for (const char* name : {"dust.nwx", "splash3.nwx", "splash4.nwx"})
            WriteCostume(name, puff);
        const std::string dot = "scale 1.0\nart puff 4 4\nposes 1\nchor 1 walk\n";
        for (const char* name : {"blood.nwx", "bubble1.nwx", "fire01.nwx", "bullethl.nwx"})
            WriteCostume(name, dot);
        for (const char* name : {"ricochet.wav", "explode.wav", "bubbles1.wav", "bubbles2.wav", "bubbles3.wav",
                                 "bubbles4.wav", "bubbles5.wav", "rail.wav", "thunk.wav", "pull.wav"})
            WriteFile(name, WavFile(22050, 22050, 4000));
        OpenLevel();
    }
    // This machine hosts a session with one peer, so effects are posted.
    void Host()
    {
        RouterNetDriver driver{OpenSession, nullptr, KeepSend, nullptr, nullptr, nullptr};
        Router_SetNetDriver(&driver);
        Router_ResetSessionTable();
        Dbm_ResetDispatch();
        ASSERT_EQ(Router_JoinSession(1, "fx"), 1);
        uint8_t peer[16];
        // The peer's address bytes run from 0x40 to 0x4F and those from OpenSession from 0x10 to
        // 0x1F, so the two machines cannot be taken for one.
        for (int i = 0; i < 16; ++i)
            peer[i] = uint8_t(0x40 + i);
        int isNew = 0;
        ASSERT_EQ(Router_AssignClientID(peer, &isNew, "Peer"), 3);
        // Drops whatever the joining itself sent, so the first Spawns sees effects alone.
        posts.clear();
    }
    // The FXSpawn records this machine sent: (kind, count).
    std::vector<std::pair<uint32_t, uint32_t>> Spawns()
    {
        // The router runs before posts is read, so records still waiting in it get the chance to
        // reach KeepSend.
        Router_ProcessMessages();
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& p : posts) {
            // The record begins one byte into the packet, so the length given to the parser is one
            // less too. Records of another type, or that do not parse, are skipped.
            const uint8_t* r = p.data() + 1;
            uint32_t kind, sector, parameter;
            float pos[3];
            if ((NetMsg_GetType(r) & MSG_TYPE_MASK) == MSG_FXSpawn &&
                NetMsg_BreakDbmFXSpawn(r, uint32_t(p.size() - 1), &kind, &sector, &parameter, pos) == 0)
                out.push_back({kind, parameter});
        }
        posts.clear();
        return out;
    }
    static int Count(const char* logic)
    {
        int n = 0;
        for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
            n += std::strcmp(a->logicFunc, logic) == 0;
        return n;
    }
    static int Puffs()
    {
        // Puffs are told by their effect class and by the logic named in their costume instance,
        // not by logicFunc as in Count. The null test has to stand before the cast, since an actor
        // may have no instance.
        int n = 0;
        for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
            n += (a->logicClass & LC_FX) && a->pRepInstance &&
                 std::strcmp(static_cast<WaxInstance*>(a->pRepInstance)->logic, "Actor_Dispatch") == 0;
        return n;
    }
};

TEST_F(Effects, TheThirtyThirdBulletHoleRemovesTheFirst)
{
    for (int i = 0; i < 32; ++i)
        FX_BulletHole(S(A), at);
    Actor* first = FX_GetBulletHole(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->flags & ACTOR_MAPNOSHOW);
    EXPECT_TRUE(first->logicClass & LC_FX);
    EXPECT_FLOAT_EQ(first->pos[1], 4.0f - 0.0625f);
    // The number is kept because the pointer is no use once the actor is destroyed: its memory may
    // already hold another actor.
    const uint32_t number = first->number;
    const int before = CountActors();
    FX_BulletHole(S(A), at);
    EXPECT_EQ(Actor_FindByNumber(number), nullptr) << "the first hole went";
    // One hole went and one came, so the total stays the same.
    EXPECT_EQ(CountActors(), before);
    EXPECT_NE(FX_GetBulletHole(0), nullptr);

    // A hole destroyed by other means frees its slot.
    actor_Destroy(FX_GetBulletHole(5));
    // A slot that kept its pointer here would lead to a destroyed actor when the ring next came
    // round to it.
    EXPECT_EQ(FX_GetBulletHole(5), nullptr);
    // The level's close takes every hole.
    FX_SysClose();
    for (int s = 0; s < int(FX_BULLET_HOLES); ++s)
        EXPECT_EQ(FX_GetBulletHole(s), nullptr);
    EXPECT_EQ(FX_SysOpen(), 0);
}

TEST_F(Effects, ParticlesSpawnAndExpire)
{
    FX_SpawnBlood(S(A), at, 5);
    FX_SpawnBubble(S(A), std::array<float, 3>{5, 1, 5}.data());
    // A negative count asks for the quiet kind and its size is the number of puffs: -2 makes two.
    FX_SpawnBulletImpact(S(A), at, -2);
    EXPECT_EQ(Count("fx_BloodLogic"), 5);
    EXPECT_EQ(Count("fx_BubbleLogic"), 1);
    EXPECT_EQ(Puffs(), 2);
    for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
        if (std::strcmp(a->logicFunc, "fx_BloodLogic") == 0) {
            EXPECT_GE(a->vel[0], -1.5f);
            EXPECT_LE(a->vel[0], 1.5f);
            EXPECT_TRUE(a->flags & ACTOR_NO_COLLIDE);
            EXPECT_GE(a->repScale[0], 0.0f);
            EXPECT_LT(a->repScale[0], 1.0f);
        }
    Frames(100, 50);   // five seconds: blood falls, the bubble meets the ceiling, the dust ends
    EXPECT_EQ(Count("fx_BloodLogic"), 0);
    EXPECT_EQ(Count("fx_BubbleLogic"), 0);
    EXPECT_EQ(Puffs(), 0);
    EXPECT_EQ(FX_CountActors(), 0);
}

TEST_F(Effects, ImpactsFragmentsAndBloodPostWhatTheyMake)
{
    Host();
    struct Case {
        int32_t count;
        uint32_t kind, posted;
        int puffs;
        bool ricochet;   // always (count >= 4) or never
    };
    // The posted count is the size without the sign: -3 posts the quiet kind with 3. A count of 0
    // makes no puff and no sound, yet still posts one record.
    const Case cases[] = {{-3, FX_KIND_IMPACT_QUIET, 3, 3, false}, {4, FX_KIND_IMPACT, 4, 4, true},
                          {6, FX_KIND_IMPACT, 6, 6, true}, {0, FX_KIND_IMPACT, 0, 0, false}};
    for (const Case& c : cases) {
        const int sounds = Misc_CountSounds();
        FX_BulletImpact(S(A), at, c.count);
        EXPECT_EQ(Puffs(), c.puffs) << c.count;
        EXPECT_EQ(Misc_CountSounds() - sounds, c.ricochet ? 1 : 0) << c.count;
        auto spawns = Spawns();
        ASSERT_EQ(spawns.size(), 1u);
        EXPECT_EQ(spawns[0], std::make_pair(c.kind, c.posted));
        // One second lets the puffs of this case end, as Puffs counts all that are alive and the
        // next case expects only its own.
        Frames(20, 50);
        Dbm_ResetDispatch();   // the next frame may post again
    }
    // One in four for a single puff: over many impacts, some but not all ricochet.
    int ricochets = 0;
    // Of 200 impacts about 50 should ricochet, with a standard deviation near 6, so the limits 20
    // and 90 leave ample room for chance. This entry point posts nothing, or the fragment rounds
    // below would find more than one record.
    for (int i = 0; i < 200; ++i) {
        const int sounds = Misc_CountSounds();
        FX_SpawnBulletImpact(S(A), at, 1);
        ricochets += Misc_CountSounds() - sounds;
        // Stopped each round, so that ricochets do not pile up over the 200 rounds.
        Misc_StopSoundByName("ricochet.wav");
    }
    EXPECT_GT(ricochets, 20);
    EXPECT_LT(ricochets, 90);

    for (int i = 0; i < 20; ++i) {
        // Only one frame passes between rounds, so older fragments may still be there; the
        // difference gives the new ones.
        const int before = Count("FX_ExplosionFragment");
        FX_ExplosionFragments(S(A), at);
        const int made = Count("FX_ExplosionFragment") - before;
        EXPECT_TRUE(made == 2 || made == 4 || made == 6 || made == 8) << made;
        auto spawns = Spawns();
        ASSERT_EQ(spawns.size(), 1u);
        EXPECT_EQ(spawns[0], std::make_pair(uint32_t(FX_KIND_FRAGMENTS), uint32_t(made)));
        Frames(1, 400);
        Dbm_ResetDispatch();
    }

    bloodOff = true;
    FX_Blood(S(A), at, 4);
    EXPECT_EQ(Count("fx_BloodLogic"), 0);
    EXPECT_TRUE(Spawns().empty()) << "blood switched off is neither shown nor posted";
    // This is the way a received effect comes in. It has to check the option itself, since the
    // sending machine may have blood switched on.
    FX_SpawnEffect(FX_KIND_BLOOD, S(A), at, 4);
    EXPECT_EQ(Count("fx_BloodLogic"), 0);
    bloodOff = false;
    Dbm_ResetDispatch();
    FX_Blood(S(A), at, 4);
    EXPECT_EQ(Count("fx_BloodLogic"), 4);
    auto spawns = Spawns();
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0], std::make_pair(uint32_t(FX_KIND_BLOOD), 4u));
}

TEST_F(Effects, ReceivedCountsAreClampedAndUnknownKindsIgnored)
{
    const int before = CountActors();
    FX_SpawnEffect(FX_KIND_BLOOD, S(A), at, 1000000);
    EXPECT_EQ(CountActors() - before, int(FX_SPAWN_MAX));
    FX_SpawnEffect(99, S(A), at, 5);
    FX_SpawnEffect(FX_KIND_IMPACT, nullptr, at, 5);
    // Still measured from the first count, so neither the unknown kind nor the missing sector
    // added an actor.
    EXPECT_EQ(CountActors() - before, int(FX_SPAWN_MAX));
}

TEST_F(Effects, MineCarClicksEveryTenUnitsAndPullsOnce)
{
    Actor* car = Stand(A, 5, 5);
    MineCarSound record{};
    FX_MineCarStart(&record, car);
    EXPECT_STREQ(record.railName, "rail.wav");
    EXPECT_EQ(record.railInstance, 0u) << "a standing car's rail is silent";
    const int sounds = Misc_CountSounds();
    // Each step adds 1 to the travel, and the click comes when it passes 10, not when it reaches
    // it: at step 11. The travel then restarts at 0 without a remainder, so the next click is at
    // step 22 and three steps are left over at step 25. Carrying the remainder would click at step
    // 21.
    for (int step = 1; step <= 25; ++step) {
        FX_MineCarRoll(&record, 1.0f, 300.0f, car->pos);
        if (step == 11 || step == 22) {
            EXPECT_EQ(Misc_CountSounds() - sounds, step / 11) << "a click at step " << step;
        }
    }
    // Still 2 although the rail is playing by now: Misc_CountSounds does not include it.
    EXPECT_EQ(Misc_CountSounds() - sounds, 2);
    EXPECT_FLOAT_EQ(record.travel, 3.0f);
    ASSERT_NE(record.railInstance, 0u) << "the rail started with the speed";
    EXPECT_TRUE(Sound_GetInstFlags(int32_t(record.railInstance)) & 1u) << "the rail loops";
    FX_MineCarRoll(&record, 0.0f, -50.0f, car->pos);   // a backward speed is silence, not a wrapped volume
    // NAN fails every ordered comparison, so a plain test for a speed below zero would let it
    // through.
    FX_MineCarRoll(&record, 0.0f, NAN, car->pos);

    FX_MineCarPull(&record, car->pos);
    const uint32_t pull = record.pullInstance;
    ASSERT_NE(pull, 0u);
    FX_MineCarPull(&record, std::array<float, 3>{6, 0, 6}.data());
    EXPECT_EQ(record.pullInstance, pull) << "a second pull only moves the sound";
    FX_MineCarStopPull(&record);
    EXPECT_EQ(record.pullInstance, 0u);
    FX_MineCarStop(&record);
    EXPECT_EQ(record.railInstance, 0u);
    EXPECT_EQ(record.rail, nullptr);
    EXPECT_EQ(record.click, nullptr);
}

TEST_F(Effects, LevelMineCarsKeepTheirOwnSoundRecords)
{
    WriteModel("minecar.3do", "model minecar\nbox 4 3 6 VERTEX 200\n");
    WriteItem("minecar", "FX_MineCar", "MINECAR.3DO");
    Actor* one = Misc_CreateObject("minecar", S(A), at, MISC_MODE_SPRITE, 0);
    Actor* two = Misc_CreateObject("minecar", S(B), std::array<float, 3>{15, 0, 5}.data(), MISC_MODE_SPRITE, 0);
    ASSERT_TRUE(one && two);
    EXPECT_STREQ(one->logicFunc, "FX_MineCar");
    MineCarSound* r1 = FX_GetMineCarSound(one);
    MineCarSound* r2 = FX_GetMineCarSound(two);
    ASSERT_TRUE(r1 && r2);
    EXPECT_NE(r1, r2) << "two cars of one model have a record each";
    actor_Destroy(one);
    EXPECT_EQ(FX_GetMineCarSound(one), nullptr);
    // Removing the first record must not move the second, whose address is still held.
    EXPECT_EQ(FX_GetMineCarSound(two), r2);
    Frames(5, 50);   // the remaining car rolls under physics with its sounds
    EXPECT_TRUE(Actor_IsValid(two));
}

TEST_F(Effects, TrainSwayPushesLessAtHighFrameRates)
{
    Actor* rider = Stand(A, 5, 5);
    Frames(1, 50);
    struct Case {
        uint32_t frameMs;
        float push;
    };
    for (const Case& c : {Case{10, 0.88f}, Case{50, 2.2f}}) {
        // The sway depends on the length of the last frame, so a frame of the wanted length runs
        // first. The speed is then cleared to leave the push alone.
        Frames(1, c.frameMs);
        rider->vel[0] = rider->vel[2] = 0.0f;
        FX_TrainSway(rider);
        // Only the length of the push is compared; its direction is left open.
        EXPECT_NEAR(std::hypot(rider->vel[0], rider->vel[2]), c.push, 0.01f) << c.frameMs;
    }
    rider->pos[1] = -1.0f;
    rider->vel[0] = rider->vel[2] = 0.0f;
    FX_TrainSway(rider);
    EXPECT_EQ(rider->vel[0], 0.0f) << "below height 0 nothing sways";
}

}  // namespace
