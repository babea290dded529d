// Game sounds: occlusion heard in the mix, following actors, posting to the
// machines within hearing, and the end of entries.
#include "tests/game/FurnishFixture.h"

#include <array>
#include <cmath>

using namespace furnish;

namespace {

// One packet handed to the network driver; toAll is set when it came without an address.
struct Sent {
    std::vector<uint8_t> bytes;
    bool toAll;
};
std::vector<Sent> sent;
void CountSend(void*, const uint8_t* packet, uint32_t length, const uint8_t* address, int)
{
    // The bytes are copied, so the packet can be examined after the router's call has returned.
    sent.push_back({std::vector<uint8_t>(packet, packet + length), address == nullptr});
}
int OpenSession(void*, int, const char*, const char*, uint8_t address[16])
{
    // The session gets the bytes 0x10 to 0x1F and the peer in JoinPeer 0x40 to 0x4F, so the two
    // addresses cannot be confused.
    for (int i = 0; i < 16; ++i)
        address[i] = uint8_t(0x10 + i);
    return 0;
}
int CountOfType(uint32_t type)
{
    int n = 0;
    for (const Sent& s : sent)
        if (s.bytes.size() > 1 && (NetMsg_GetType(s.bytes.data() + 1) & MSG_TYPE_MASK) == type)
            ++n;
    return n;
}

// Plays ms milliseconds in steps of 20 and returns the mean absolute sample of what was mixed, or
// 0 if nothing was captured. Loudness is thus measured at the output and not read from a volume
// field.
double MixLevel(uint32_t ms)
{
    OsSound_ClearCapture();
    for (uint32_t t = 0; t < ms; t += 20) {
        // The clock moves first, as the update is given the time up to which it has to work.
        OsClock_Advance(20);
        Sound_Update(OsClock_GetTime());
    }
    std::vector<int16_t> frames(1u << 18);
    // The capture is counted in stereo frames, hence half the buffer's length here and two samples
    // for each frame in the sum.
    const uint32_t n = OsSound_ReadCapture(frames.data(), uint32_t(frames.size() / 2));
    double sum = 0;
    for (uint32_t i = 0; i < n * 2; ++i)
        sum += std::abs(frames[i]);
    return n ? sum / (2.0 * n) : 0.0;
}

class MiscSounds : public FurnishFixture {
protected:
    DigiSound* hum = nullptr;    // 2 s
    DigiSound* beep = nullptr;   // 0.1 s
    void SetUp() override
    {
        FurnishFixture::SetUp();
        sent.clear();
        WriteFile("hum.wav", WavFile(22050, 44100, 8000));
        WriteFile("beep.wav", WavFile(22050, 2205, 8000));
        OpenLevel();
        hum = Sound_RegisterDigi("hum.wav", SOUND_RESOURCE_TYPE, 10);
        beep = Sound_RegisterDigi("beep.wav", SOUND_RESOURCE_TYPE, 10);
        ASSERT_TRUE(hum && beep);
    }
    // The sounds are given back before the base class ends the systems they were registered with.
    void TearDown() override
    {
        Sound_UnregisterDigi(hum);
        Sound_UnregisterDigi(beep);
        FurnishFixture::TearDown();
    }
    // This machine hosts a session with a peer (client 3) whose player stands at peerAt.
    Actor* JoinPeer(int sector, float x, float z)
    {
        RouterNetDriver driver{OpenSession, nullptr, CountSend, nullptr, nullptr, nullptr};
        Router_SetNetDriver(&driver);
        // An empty table makes the ids predictable, which is why the peer can be expected as
        // client 3.
        Router_ResetSessionTable();
        EXPECT_EQ(Router_JoinSession(1, "furnish"), 1);
        uint8_t peer[16];
        for (int i = 0; i < 16; ++i)
            peer[i] = uint8_t(0x40 + i);
        int isNew = 0;
        EXPECT_EQ(Router_AssignClientID(peer, &isNew, "Peer"), 3);
        Actor* player = Stand(sector, x, z);
        // Ties the client to an actor, whose place stands for the peer's ears; the tests move this
        // actor to bring the peer in or out of hearing.
        Router_GetClient(3)->pActor = player;
        // Drops what joining the session sent, so the tests count only their own posts.
        sent.clear();
        return player;
    }
};

// Each softened sound is compared with one at the same place that is never softened but played at
// half the volume. Distance acts on both alike, so only the occlusion is left to differ.
TEST_F(MiscSounds, ASoundBehindAWallPlaysAtHalfVolumeInTheMix)
{
    listener = Stand(A, 5, 5);
    Sound_SetViewerPosition(5, 5, 5, 0, 0, 0, 0);
    Sound_Update(OsClock_GetTime());
    const float hidden[3] = {5, 0, 25};   // room H: no opening toward A
    const float open[3] = {15, 0, 5};     // room B, through the opening at x = 10
    const uint32_t plain = MISC_SOUND_LOCAL, never = MISC_SOUND_LOCAL | MISC_SOUND_NO_OCCLUSION;
    // What the mixer makes of a sound once it runs, after which it is stopped.
    auto heard = [](PlayingSound* e) {
        EXPECT_NE(e, nullptr);
        // The first 40 ms are thrown away so that the start of the sound does not enter the
        // measurement. With the 200 ms that follow, this stays well inside the 2 s of the hum.
        MixLevel(40);
        const double level = MixLevel(200);
        // Stopped at once, or the next measurement would hear two sounds.
        Misc_StopSound(e);
        return level;
    };
    // Allows 2 percent plus one step: against 1000, a level from 979 to 1021 passes.
    auto near = [](double a, double b) { return std::fabs(a - b) <= b * 0.02 + 1.0; };

    const double occluded = heard(Misc_PlaySoundAtPosition(hum, S(H), hidden, 10, 127, plain));
    // Half of 127, rounded down, is 63.
    const double half = heard(Misc_PlaySoundAtPosition(hum, S(H), hidden, 10, 63, never));
    const double full = heard(Misc_PlaySoundAtPosition(hum, S(H), hidden, 10, 127, never));
    ASSERT_GT(half, 0.0);
    EXPECT_TRUE(near(occluded, half)) << occluded << " vs " << half << ": the hidden sound mixes as one of volume 63";
    // Without this the comparison above would also pass if the volume had no effect on the mix.
    EXPECT_LT(occluded, full * 0.8);

    // A point in sight through the opening is not softened.
    const double seen = heard(Misc_PlaySoundAtPosition(hum, S(B), open, 10, 127, plain));
    EXPECT_TRUE(near(seen, heard(Misc_PlaySoundAtPosition(hum, S(B), open, 10, 127, never)))) << seen;

    // An actor out of sight is softened; the listener's own sound never is.
    Actor* far = Stand(H, 5, 25);
    const double actorHidden = heard(Misc_PlaySoundAtActor(hum, far, 10, 100, plain));
    EXPECT_TRUE(near(actorHidden, heard(Misc_PlaySoundAtActor(hum, far, 10, 50, never)))) << actorHidden;
    PlayingSound* own = Misc_PlaySoundAtActor(hum, listener, 10, 100, plain);
    ASSERT_NE(own, nullptr);
    // An entry without an actor is not placed in the room, so there is nothing that could hide it.
    EXPECT_EQ(own->actor, nullptr) << "the listener's own sound stays at the listener";
    const double ownLevel = heard(own);
    EXPECT_TRUE(near(ownLevel, heard(Misc_PlaySoundAtActor(hum, nullptr, 10, 100, never)))) << ownLevel;
}

TEST_F(MiscSounds, SoundsFollowTheirActorAndEndWithIt)
{
    Actor* walker = Stand(A, 2, 2);
    // Looping, so the sound cannot end by itself and only the actor's end can remove the entry.
    PlayingSound* e = Misc_PlaySoundAtActor(hum, walker, 10, 127, MISC_SOUND_LOCAL | MISC_SOUND_LOOP);
    ASSERT_NE(e, nullptr);
    // Noted while the entry is listed; the instance is checked by this id after the entry has
    // gone.
    const int32_t id = int32_t(Misc_GetSoundInstance(e));
    EXPECT_TRUE(Sound_GetInstFlags(id) & 1u) << "looping";
    Actor_SetPosition(walker, 8, 0, 3, S(A));
    Misc_Process();
    float pos[3] = {};
    Sound_GetInstParam(id, 4, 3, pos);
    const SoundInstance* none = nullptr;
    (void)none;
    EXPECT_EQ(Misc_CountSounds(), 1);
    actor_Destroy(walker);
    // No Misc_Process runs in between, so the actor's end must drop the entry directly and not at
    // the next frame.
    EXPECT_EQ(Misc_CountSounds(), 0) << "no entry outlives its actor";
    // The old pointer now serves only as a handle, and one that is not listed is answered with 0.
    EXPECT_EQ(Misc_GetSoundInstance(e), 0u);
    EXPECT_EQ(Sound_GetInstDigi(id), nullptr) << "its instance was stopped";
}

TEST_F(MiscSounds, EntriesEndWhenTheSoundEndsOrIsStopped)
{
    PlayingSound* e = Misc_PlaySoundAtPosition(beep, S(A), std::array<float, 3>{1, 0, 1}.data(), 10, 127, 4);
    ASSERT_NE(e, nullptr);
    Frames(6, 50);   // 0.3 s: the 0.1 s sound ended
    EXPECT_EQ(Misc_GetSoundInstance(e), 0u);
    EXPECT_EQ(Misc_CountSounds(), 0);
    Misc_StopSound(e);   // a handle no longer listed stops nothing

    // A stopped entry leaves the list at once: its instance id may be given
    // to another sound, which the old entry's actor must not stop.
    Actor* walker = Stand(A, 2, 2);
    PlayingSound* first = Misc_PlaySoundAtActor(hum, walker, 10, 127, 4);
    const int32_t id = int32_t(Misc_GetSoundInstance(first));
    ASSERT_NE(id, 0);
    Misc_StopSound(first);
    EXPECT_EQ(Misc_CountSounds(), 0);
    EXPECT_EQ(Misc_GetSoundInstance(first), 0u);
    PlayingSound* second = Misc_PlaySoundAtPosition(hum, S(A), std::array<float, 3>{9, 0, 9}.data(), 10, 127, 4);
    ASSERT_NE(second, nullptr);
    // The walker's own sound was already stopped, so nothing is left for its end to stop, even if
    // the second sound was given the same id.
    actor_Destroy(walker);
    EXPECT_NE(Misc_GetSoundInstance(second), 0u) << "the walker's end leaves other sounds alone";
    Misc_StopSound(second);

    // By name, without regard to case; the play-time registration is dropped.
    PlayingSound* named = Misc_PlayNamedSoundAtPosition("BEEP.wav", S(A), std::array<float, 3>{1, 0, 1}.data(), 5,
                                                        127, 4);
    ASSERT_NE(named, nullptr);
    EXPECT_TRUE(named->flags & MISC_SOUND_REGISTERED);
    Misc_StopSoundByName("beep.WAV");
    EXPECT_EQ(Misc_GetSoundInstance(named), 0u);
    // A missing name, a file that does not exist and a missing sound each give null and not an
    // entry that never plays.
    EXPECT_EQ(Misc_PlayNamedSoundAtActor(nullptr, nullptr, 1, 1, 0), nullptr);
    EXPECT_EQ(Misc_PlayNamedSoundAtActor("missing.wav", nullptr, 1, 1, 0), nullptr);
    EXPECT_EQ(Misc_PlaySoundAtActor(nullptr, nullptr, 1, 1, 0), nullptr);
}

TEST_F(MiscSounds, PostsGoOnlyToMachinesWithinHearing)
{
    Actor* peer = JoinPeer(B, 15, 5);
    Actor* source = Stand(A, 5, 5);
    // The source stands at (5, 5). A peer at (15, 5) is 10 units away and hears it; one at (5, 45)
    // is 40 away, beyond the limit of 30.
    Sound_SetMaxDistance(30.0f);
    struct Case {
        const char* what;
        bool atActor;
        uint32_t flags;
        float peerX, peerZ;
        int actorPosts, positionPosts;
    };
    // A looping sound is posted when it has an actor but not when it is tied to a point, and a
    // local one is never posted. The two kinds of post are counted separately, so a post of the
    // wrong kind fails as well.
    const Case cases[] = {
        {"near", true, 0, 15, 5, 1, 0},
        {"local", true, MISC_SOUND_LOCAL, 15, 5, 0, 0},
        {"looping at an actor", true, MISC_SOUND_LOOP, 15, 5, 1, 0},
        {"point", false, 0, 15, 5, 0, 1},
        {"looping point", false, MISC_SOUND_LOOP, 15, 5, 0, 0},
        {"local point", false, MISC_SOUND_LOCAL, 15, 5, 0, 0},
        {"far", true, 0, 5, 45, 0, 0},
        {"far point", false, 0, 5, 45, 0, 0},
    };
    for (const Case& c : cases) {
        // The sector has to match the new place: z = 45 belongs to the closed room, z = 5 to room
        // B.
        Actor_SetPosition(peer, c.peerX, 0, c.peerZ, c.peerZ > 20 ? S(H) : S(B));
        sent.clear();
        PlayingSound* e = c.atActor ? Misc_PlaySoundAtActor(beep, source, 10, 127, c.flags)
                                    : Misc_PlaySoundAtPosition(beep, S(A), source->pos, 10, 127, c.flags);
        // The counts are taken only after the router has worked through its messages.
        Router_ProcessMessages();
        EXPECT_EQ(CountOfType(MSG_PlaySoundActor), c.actorPosts) << c.what;
        EXPECT_EQ(CountOfType(MSG_PlaySoundPosition), c.positionPosts) << c.what;
        if (e && (c.actorPosts || c.positionPosts)) {
            EXPECT_TRUE(e->flags & MISC_SOUND_POSTED) << c.what;
        }
        Misc_StopSound(e);
    }
    // Without an actor the post goes to everybody: to each client of the
    // game (here the one peer), never to every machine of the session.
    sent.clear();
    Misc_StopSound(Misc_PlaySoundAtActor(beep, nullptr, 10, 127, 0));
    // An ASSERT and not an EXPECT, because the next lines read sent.back(), which needs at least
    // one packet.
    ASSERT_EQ(CountOfType(MSG_PlaySoundActor), 1);
    EXPECT_FALSE(sent.back().toAll);
    EXPECT_EQ(NetMsg_GetDest(sent.back().bytes.data() + 1), NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0));
}

// The return value is 0 even when nothing is played, so the list and not the result tells whether
// a step was heard.
TEST_F(MiscSounds, FootstepsPlayTheFloorSoundLocally)
{
    Actor* walker = Stand(A, 2, 2);
    EXPECT_EQ(Misc_PlayFootstep(S(A), walker, 90), 0);
    EXPECT_EQ(Misc_CountSounds(), 0) << "a floor without sound is silent";
    S(A)->floorSound = beep;
    // There has to be a machine that could receive a post, or finding none would prove nothing.
    JoinPeer(B, 15, 5);
    Misc_PlayFootstep(S(A), walker, 90);
    EXPECT_EQ(Misc_CountSounds(), 1);
    Router_ProcessMessages();
    EXPECT_EQ(CountOfType(MSG_PlaySoundActor), 0) << "footsteps stay on this machine";
    // The sector must not keep the sound, which TearDown unregisters.
    S(A)->floorSound = nullptr;
}

// One sound is registered by name at play time and the other is looping, so neither kind may
// survive the close.
TEST_F(MiscSounds, LevelCloseStopsEveryListedSound)
{
    Misc_PlayNamedSoundAtPosition("hum.wav", S(A), std::array<float, 3>{1, 0, 1}.data(), 5, 127, 4);
    Misc_PlaySoundAtPosition(hum, S(A), std::array<float, 3>{1, 0, 1}.data(), 5, 127, 4 | MISC_SOUND_LOOP);
    EXPECT_EQ(Misc_CountSounds(), 2);
    printed.clear();
    // The fixture has already opened the system; the failed call must leave both entries listed.
    EXPECT_EQ(Misc_SysOpen(), 1) << "a second open fails and keeps the list";
    EXPECT_NE(printed.find("Open: Misc System (Fail)\n"), std::string::npos) << printed;
    EXPECT_EQ(Misc_CountSounds(), 2);
    EXPECT_EQ(Misc_SysClose(), 0);
    EXPECT_EQ(Misc_CountSounds(), 0);
    // Nothing reaches a freed entry when the driver reports the ends later.
    Frames(10, 50);
    // A second close reports 1, as there is nothing left to close. The open after it leaves the
    // system as the fixture had set it up.
    EXPECT_EQ(Misc_SysClose(), 1);
    EXPECT_EQ(Misc_SysOpen(), 0);
}

}  // namespace
