// The world's save sections: a save restored into a fresh level gives the
// same actors; records that do not fit the level fail their restore.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>

#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

int32_t Quiet(int32_t, intptr_t*) { return 0; }

// A logic that saves and restores one word of its own through the transfer.
uint32_t logicWord;
int32_t Keeper(int32_t count, intptr_t* words)
{
    if (count >= 4 && (words[1] == LOGIC_MSG_SAVE || words[1] == LOGIC_MSG_RESTORE)) {
        auto transfer = reinterpret_cast<SaveTransferFunc>(words[3]);
        uint8_t b[4] = {uint8_t(logicWord), uint8_t(logicWord >> 8), uint8_t(logicWord >> 16), uint8_t(logicWord >> 24)};
        transfer(b, 4);
        logicWord = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    return 0;
}

// The trigger module's part of a save, for nodes of type 1: one word of data.
struct FakeTrigger {
    uint32_t value;
    LogicNode* node;
    void* object;
};
std::vector<FakeTrigger*> triggers;
int TriggerSave(SaveTransferFunc transfer, void* data)
{
    uint8_t b[4];
    ByteOrder_PutU32(b, static_cast<FakeTrigger*>(data)->value);
    return transfer(b, 4);
}
int TriggerRestore(SaveTransferFunc transfer, void* object, Level*)
{
    uint8_t b[4];
    if (transfer(b, 4))
        return 1;
    auto* t = new FakeTrigger{ByteOrder_GetU32(b), nullptr, object};
    t->node = DB_AddLogic(object, t, LOGIC_TYPE_TRIGGER, RecordHandler);
    triggers.push_back(t);
    return 0;
}
void TriggerFree(void* data)
{
    auto* t = static_cast<FakeTrigger*>(data);
    DB_RemoveLogic(t->object, t->node);
    for (auto& p : triggers)
        if (p == t)
            p = nullptr;
    delete t;
}

std::string DumpActors()
{
    std::string path = ::testing::TempDir() + "mr_world_dump_" + std::to_string(getpid()) + ".txt";
    MFILE f = Services_GetDefaults()->fileOpen(path.c_str(), "w");
    Actor_DumpAll(f);
    Services_GetDefaults()->fileClose(f);
    std::string text;
    if (FILE* in = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, n);
        std::fclose(in);
    }
    std::remove(path.c_str());
    // Record addresses (and the tags made of them) differ between pool runs;
    // everything else must match.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "0x") == 0) {
            i += 2;
            while (i < text.size() && std::isxdigit(uint8_t(text[i])))
                ++i;
            out += "ADDR";
        } else if (text.compare(i, 5, "ID = ") == 0) {
            out += "ID = TAG";
            i += 5 + 8;
        } else {
            out += text[i++];
        }
    }
    return out;
}

class WorldSave : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        ASSERT_EQ(CmmEng_AddFunc("Quiet", Quiet, 0), 0);
        ASSERT_EQ(CmmEng_AddFunc("Keeper", Keeper, 0), 0);
        WorldHooks hooks{};
        hooks.triggerSave = TriggerSave;
        hooks.triggerRestore = TriggerRestore;
        hooks.triggerFree = TriggerFree;
        WorldHooks_Set(&hooks);
    }
    void TearDown() override
    {
        WorldFixture::TearDown();
        for (FakeTrigger* t : triggers)
            delete t;
        triggers.clear();
    }

    void Populate()
    {
        Actor* a = Place(WORLDBUILD_ROOM_A, 2.5f, 0.0f, 3.25f);
        a->yaw = 4096;
        a->pitch = 100;
        a->height = 5.5f;
        a->radius = -1.25f;
        a->vel[0] = 3;
        a->accel[2] = -9;
        a->auxVector[1] = 7;
        a->eyeHeight = 4.5f;
        a->logicClass = LC_BADGUY | LC_SMART | 2;
        a->acadId = 44;
        a->timer = 1234;
        Actor_SetLogic(a, "Keeper", nullptr);
        Actor* b = Place(WORLDBUILD_SLOPE, 30, 3, 5);
        b->logicClass = LC_ITEM;
        Actor_SetLogic(b, "Quiet", nullptr);
        Actor* loose = Actor_NewWithNID(0);   // no sector
        loose->pos[1] = -3;
        Actor* fx = Place(WORLDBUILD_ROOM_B, 15, 0, 5);
        fx->logicClass = LC_FX;   // never saved
        auto* t = new FakeTrigger{0x5151, nullptr, nullptr};
        Wall* w = &S(WORLDBUILD_ROOM_B)->walls[WORLDBUILD_BOX_EAST];
        t->object = w;
        t->node = DB_AddLogic(w, t, LOGIC_TYPE_TRIGGER, RecordHandler);
        t->node->eventMask = 0x30;
        triggers.push_back(t);
        auto* u = new FakeTrigger{0x6262, nullptr, S(WORLDBUILD_STEP)};
        u->node = DB_AddLogic(S(WORLDBUILD_STEP), u, LOGIC_TYPE_TRIGGER, RecordHandler);
        u->node->classMask = LC_PLAYER;
        triggers.push_back(u);
        logicWord = 0xC0FFEE;
    }
};

TEST_F(WorldSave, SavedWorldRestoresIntoAFreshLevelWithTheSameActors)
{
    Populate();
    BeginSave();
    ASSERT_EQ(DB_SysSave(Transfer), 0);
    ASSERT_FALSE(streamFailed);
    // Effects are not saved: the dump to compare has none.
    for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
        if (a->logicClass & LC_FX) {
            actor_Destroy(a);
            break;
        }
    std::string before = DumpActors();
    uint32_t counter = Actor_GetCounter();

    // A fresh level and fresh object ids, as after loading the level again.
    Actor_SysClose();
    Actor_SysOpen();
    UseLevel(WorldBuild_MakeStandard());
    for (FakeTrigger*& t : triggers) {
        delete t;
        t = nullptr;
    }
    Dbm_Reset();
    logicWord = 0;

    BeginRestore();
    ASSERT_EQ(DB_SysRestore(Transfer), 0) << printed;
    EXPECT_EQ(readAt, stream.size()) << "every saved byte was read back";
    EXPECT_EQ(DumpActors(), before);
    EXPECT_EQ(logicWord, 0xC0FFEEu) << "the logic's own record travelled";
    EXPECT_GE(Actor_GetCounter(), counter);
    Actor* fresh = Actor_New();
    EXPECT_GT(fresh->number, counter) << "numbers made after a restore stay unique";

    Wall* w = &S(WORLDBUILD_ROOM_B)->walls[WORLDBUILD_BOX_EAST];
    ASSERT_NE(w->logics, nullptr);
    EXPECT_EQ(static_cast<FakeTrigger*>(w->logics->data)->value, 0x5151u);
    EXPECT_EQ(w->logics->eventMask, 0x30u);
    ASSERT_NE(S(WORLDBUILD_STEP)->logics, nullptr);
    EXPECT_EQ(S(WORLDBUILD_STEP)->logics->classMask, uint32_t(LC_PLAYER));
    Actor* a = Actor_FindByAcadId(44);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pSector, S(WORLDBUILD_ROOM_A));
}

TEST_F(WorldSave, LinkedActorTravelsInsideItsOwner)
{
    Actor* owner = Place(WORLDBUILD_ROOM_A, 1, 0, 1);
    Actor* linked = Actor_New();
    linked->acadId = 99;
    owner->pLinked = linked;
    actor_Destroy(linked);   // only the owner's copy stays
    owner->pLinked = nullptr;
    Actor* inner = Actor_New();
    inner->acadId = 99;
    owner->pLinked = inner;
    BeginSave();
    ASSERT_EQ(Actor_SysSave(Transfer), 0);
    BeginRestore();
    ASSERT_EQ(Actor_SysRestore(Transfer), 0);
    Actor* first = Actor_GetFirst();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->pLinked, nullptr);
    EXPECT_EQ(first->pLinked->acadId, 99u);
    EXPECT_EQ(first->pSector, S(WORLDBUILD_ROOM_A));
}

TEST_F(WorldSave, SectorAndWallRecordsRoundTrip)
{
    Sector* s = S(WORLDBUILD_SLOPE);
    for (int t = 0; t < 4; ++t) {
        s->texU[t] = 1.5f * float(t + 1);
        s->texV[t] = -2.0f * float(t + 1);
        s->texAngle[t] = uint16_t(1000 * (t + 1));
    }
    Sector_BuildLOS(s);
    int losCount = s->paLOS[0];
    Wall* w = &s->walls[WORLDBUILD_BOX_WEST];
    w->texU[3] = 12;
    BeginSave();
    ASSERT_EQ(Sector_SaveSector(Transfer, s), 0);
    ASSERT_EQ(Wall_SaveWall(Transfer, s, w), 0);
    float slopeGx = s->floorSlope->gx;

    for (int t = 0; t < 4; ++t)
        s->texU[t] = s->texV[t] = 0, s->texAngle[t] = 0;
    s->floorSlope->gx = 0;
    w->texU[3] = 0;
    w->pMirror = nullptr;
    BeginRestore();
    ASSERT_EQ(Sector_RestoreSector(Transfer, s, level), 0);
    ASSERT_EQ(Wall_RestoreWall(Transfer, s, w, level), 0);
    for (int t = 0; t < 4; ++t) {
        EXPECT_FLOAT_EQ(s->texU[t], 1.5f * float(t + 1));
        EXPECT_FLOAT_EQ(s->texV[t], -2.0f * float(t + 1));
        EXPECT_EQ(s->texAngle[t], uint16_t(1000 * (t + 1)));
    }
    EXPECT_FLOAT_EQ(s->floorSlope->gx, slopeGx);
    ASSERT_NE(s->paLOS, nullptr);
    EXPECT_EQ(s->paLOS[0], losCount);
    EXPECT_FLOAT_EQ(w->texU[3], 12.0f);
    EXPECT_EQ(w->pMirror, &S(WORLDBUILD_STEP)->walls[WORLDBUILD_BOX_EAST]);
    EXPECT_EQ(w->pV1, &s->vertices[0]);
}

// Registrations of sounds outstanding, by the number that stands for each.
std::map<uintptr_t, int> registrations;

TEST_F(WorldSave, ARestoredFloorSoundTakesThePlaceOfTheLevelsRegistration)
{
    // A sound travels by its number; restoring one registers it again.
    WorldHooks hooks = *WorldHooks_Get();
    hooks.unregisterDigi = [](WorldSound s) { --registrations[reinterpret_cast<uintptr_t>(s)]; };
    hooks.saveDigiRef = [](SaveTransferFunc t, WorldSound s) {
        uint8_t b[4];
        ByteOrder_PutU32(b, uint32_t(reinterpret_cast<uintptr_t>(s)));
        return t(b, 4);
    };
    hooks.restoreDigiRef = [](SaveTransferFunc t, WorldSound* s) {
        uint8_t b[4] = {};
        const int r = t(b, 4);
        const uintptr_t id = ByteOrder_GetU32(b);
        ++registrations[id];
        *s = reinterpret_cast<WorldSound>(id);
        return r;
    };
    WorldHooks_Set(&hooks);
    registrations.clear();
    Sector* s = S(WORLDBUILD_ROOM_A);
    s->floorSound = reinterpret_cast<WorldSound>(uintptr_t{7});   // the level's registration
    registrations[7] = 1;
    BeginSave();
    ASSERT_EQ(Sector_SaveSector(Transfer, s), 0);
    BeginRestore();
    ASSERT_EQ(Sector_RestoreSector(Transfer, s, level), 0);
    EXPECT_EQ(s->floorSound, reinterpret_cast<WorldSound>(uintptr_t{7}));
    EXPECT_EQ(registrations[7], 1);
}

TEST_F(WorldSave, SectorRecordsThatDoNotFitTheLevelFail)
{
    Sector* s = S(WORLDBUILD_ROOM_B);
    s->flags2 |= SECTOR_F2_SAVE_VADJOIN;
    s->vadjoin = S(WORLDBUILD_ROOM_A);
    Sector_BuildLOS(s);
    BeginSave();
    ASSERT_EQ(Sector_SaveSector(Transfer, s), 0);
    const std::vector<uint8_t> good = stream;
    // The tail: vadjoin u32, LOS u16 count and u16 indexes, u32 view count, 4 view pairs.
    const size_t views = good.size() - 32 - 4;
    const size_t losCount = views - 2 * size_t(s->paLOS[0]) - 2;
    const size_t vadjoin = losCount - 4;
    struct Case {
        size_t offset;
        int width;
        uint32_t value;
        const char* what;
    };
    const Case cases[] = {
        {vadjoin, 4, 4, "vertical adjoin"},
        {losCount + 2, 2, 900, "line-of-sight index"},
        {losCount, 2, 600, "line-of-sight count above 512"},
        {views, 4, 5, "view vertex count"},
    };
    const float light = float(s->light);
    for (const Case& c : cases) {
        stream = good;
        if (c.width == 4)
            ByteOrder_PutU32(stream.data() + c.offset, c.value);
        else
            ByteOrder_PutU16(stream.data() + c.offset, c.value);
        s->light = 5;
        BeginRestore();
        EXPECT_EQ(Sector_RestoreSector(Transfer, s, level), 1) << c.what;
        EXPECT_EQ(s->light, 5) << "nothing restored from a bad record: " << c.what;
    }
    stream = good;
    BeginRestore();
    EXPECT_EQ(Sector_RestoreSector(Transfer, s, level), 0);
    EXPECT_EQ(float(s->light), light);
    EXPECT_EQ(s->vadjoin, S(WORLDBUILD_ROOM_A));
}

// Byte offsets into a saved wall record that hold indexes, and what a bad
// value there must do: fail the restore and leave the wall as it was.
TEST_F(WorldSave, WallRecordsWithIndexesOutsideTheLevelFail)
{
    Wall* w = &S(WORLDBUILD_ROOM_B)->walls[WORLDBUILD_BOX_WEST];
    BeginSave();
    Wall_SaveWall(Transfer, S(WORLDBUILD_ROOM_B), w);
    const std::vector<uint8_t> good = stream;
    // 4 x 8 texture words, 5 words, u16 angle, 2 words: the adjoin's presence byte follows.
    const size_t adjoin = 32 + 20 + 2 + 8;
    struct Case {
        size_t offset;
        uint32_t value;
        const char* what;
    };
    const Case cases[] = {
        {adjoin + 1, 77, "adjoin sector"},
        {adjoin + 6, 9, "mirror wall"},
        {adjoin + 10 + 4 + 4, 4, "vertex 1"},      // no second adjoin: two presence bytes, adjoinType
        {adjoin + 10 + 4 + 8, 0xFFFFFFFF, "vertex 2"},
    };
    Wall saved = *w;
    for (const Case& c : cases) {
        stream = good;
        ByteOrder_PutU32(stream.data() + c.offset, c.value);
        BeginRestore();
        EXPECT_EQ(Wall_RestoreWall(Transfer, S(WORLDBUILD_ROOM_B), w, level), 1) << c.what;
        EXPECT_EQ(std::memcmp(&saved, w, sizeof saved), 0) << c.what;
    }
    stream = good;
    BeginRestore();
    EXPECT_EQ(Wall_RestoreWall(Transfer, S(WORLDBUILD_ROOM_B), w, level), 0);
}

// An adjoin without its mirror (the wall on the other side) is refused, as a
// level file with one is: the wall stays as it was.
TEST_F(WorldSave, AWallRecordWithAnAdjoinButNoMirrorFails)
{
    Wall* w = &S(WORLDBUILD_ROOM_B)->walls[WORLDBUILD_BOX_WEST];
    ASSERT_NE(w->pAdjoin, nullptr);
    ASSERT_NE(w->pMirror, nullptr);
    BeginSave();
    Wall_SaveWall(Transfer, S(WORLDBUILD_ROOM_B), w);
    // The adjoin's presence byte and index, then the mirror's: its presence
    // byte cleared and its index taken out.
    const size_t mirror = 32 + 20 + 2 + 8 + 5;
    ASSERT_EQ(stream[mirror], 1);
    stream[mirror] = 0;
    stream.erase(stream.begin() + long(mirror + 1), stream.begin() + long(mirror + 5));
    const Wall saved = *w;
    BeginRestore();
    EXPECT_EQ(Wall_RestoreWall(Transfer, S(WORLDBUILD_ROOM_B), w, level), 1);
    EXPECT_EQ(std::memcmp(&saved, w, sizeof saved), 0);
    EXPECT_NE(printed.find("Wall_RestoreWall: an adjoin without its mirror."), std::string::npos) << printed;
}

TEST_F(WorldSave, WorldSectionsThatDoNotFitTheLevelFail)
{
    Populate();
    BeginSave();
    ASSERT_EQ(DB_SysSave(Transfer), 0);
    const std::vector<uint8_t> good = stream;
    // Find the "Db B" section: its first key follows the header.
    size_t db = 0;
    for (size_t i = 0; i + 4 <= good.size(); ++i)
        if (std::memcmp(good.data() + i, "Db B", 4) == 0)
            db = i;
    ASSERT_GT(db, 0u);
    const size_t key = db + 12;
    struct Case {
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {key, 0x00630000 | 0xFFFF},   // sector 99
        {key, 0x00010009},            // wall 9 of sector 1
        {key + 4, 5},                 // logic type nobody knows
    };
    for (const Case& c : cases) {
        stream = good;
        ByteOrder_PutU32(stream.data() + c.offset, c.value);
        BeginRestore();
        EXPECT_EQ(DB_SysRestore(Transfer), 1);
    }
    // Truncated anywhere: a failure, never a read past the end.
    for (size_t cut : {size_t(5), size_t(40), good.size() / 2, good.size() - 3}) {
        stream.assign(good.begin(), good.begin() + long(cut));
        BeginRestore();
        EXPECT_EQ(DB_SysRestore(Transfer), 1) << cut;
    }
    stream = good;
    BeginRestore();
    EXPECT_EQ(DB_SysRestore(Transfer), 0);
}

TEST_F(WorldSave, ActorSectionRejectsBadSectorsNamesAndNesting)
{
    Actor* a = Place(WORLDBUILD_ROOM_A, 1, 0, 1);
    Actor_SetLogic(a, "Quiet", nullptr);
    BeginSave();
    ASSERT_EQ(Actor_SysSave(Transfer), 0);
    const std::vector<uint8_t> good = stream;
    // Header 12, count 4; then number, acadId, flags, 3 pos, 3 u16: the sector index.
    const size_t sector = 16 + 12 + 12 + 6;
    const size_t linked = sector + 4 + 4 + 12 + 4 + 4;
    struct Case {
        size_t offset;
        int width;
        uint32_t value;
    };
    const Case cases[] = {
        {sector, 4, 4},            // one past the last sector
        {sector, 4, 0x7FFFFFFF},
        {linked, 1, 2},            // a presence byte that is neither 0 nor 1
        {linked, 1, 1},            // a nested record where none follows
        {12, 4, 1000},             // more actors than the section holds
    };
    for (const Case& c : cases) {
        stream = good;
        if (c.width == 4)
            ByteOrder_PutU32(stream.data() + c.offset, c.value);
        else
            stream[c.offset] = uint8_t(c.value);
        BeginRestore();
        EXPECT_EQ(Actor_SysRestore(Transfer), 1) << c.offset;
        EXPECT_EQ(Actor_GetFirst(), nullptr) << "a failed section leaves no half-made actors";
    }
    // A costume name that is a path is refused before any lookup.
    for (const char* name : {"../x.wax", "C:\\a", "sub/x.wax"}) {
        stream = good;
        stream[linked + 1] = uint8_t(std::strlen(name));
        stream.insert(stream.begin() + long(linked + 2), name, name + std::strlen(name));
        BeginRestore();
        EXPECT_EQ(Actor_SysRestore(Transfer), 1) << name;
        EXPECT_NE(printed.find("refused"), std::string::npos);
    }
    stream = good;
    BeginRestore();
    EXPECT_EQ(Actor_SysRestore(Transfer), 0);
    ASSERT_NE(Actor_GetFirst(), nullptr);
    EXPECT_STREQ(Actor_GetFirst()->logicFunc, "Quiet");
}

TEST_F(WorldSave, LongLogicNamesStayTerminated)
{
    Actor* a = Actor_New();
    const std::string name(40, 'L');
    EXPECT_EQ(Actor_SetLogic(a, name.c_str(), nullptr), 0);
    EXPECT_EQ(std::string(a->logicFunc), name.substr(0, 31));
    EXPECT_EQ(Actor_SetLogic(a, "Other", nullptr), 1) << "a bound logic stays";
}

}  // namespace
