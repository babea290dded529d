// Restores the world's save sections from random bytes into a built level:
// the whole world part (walls, sectors, actors, object ids, logic nodes), one
// sector's state record or one wall's. Whatever the bytes, a restore must
// fail or succeed without reading outside the stream or the level's arrays,
// and the world must stay usable: the actors are run once afterwards.
//
// The first input byte picks what is restored (and which sector or wall);
// the rest is the stream. One choice instead damages a sound save made at
// start-up (a cut length, an offset, then bytes written over it there), so
// that the fuzzer reaches the deep parts of a section quickly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzServices.h"
#include "core/ByteOrder.h"
#include "core/Services.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

namespace {

const uint8_t* fuzzData;
size_t fuzzSize;
size_t fuzzAt;

int Transfer(void* buffer, uint32_t count)
{
    if (count > fuzzSize - fuzzAt) {
        std::memset(buffer, 0, count);
        fuzzAt = fuzzSize;
        return 1;
    }
    std::memcpy(buffer, fuzzData + fuzzAt, count);
    fuzzAt += count;
    return 0;
}

// The game clock moves a second per input, so the event repeat list stays short.
uint32_t fuzzClock;
uint32_t FuzzTime(void) { return fuzzClock; }
void Handler(void*, uint32_t, const uint32_t*) {}

// A trigger module of one word per trigger, so the node records are fuzzed too.
struct Trigger {
    uint32_t word;
    LogicNode* node;
    void* object;
};
int TriggerRestore(SaveTransferFunc transfer, void* object, Level*)
{
    uint8_t b[4];
    if (transfer(b, 4))
        return 1;
    auto* t = new Trigger{ByteOrder_GetU32(b), nullptr, object};
    t->node = DB_AddLogic(object, t, LOGIC_TYPE_TRIGGER, Handler);
    if (!t->node) {
        delete t;
        return 1;
    }
    return 0;
}
void TriggerFree(void* data)
{
    auto* t = static_cast<Trigger*>(data);
    DB_RemoveLogic(t->object, t->node);
    delete t;
}

WorldBuild* build;
std::vector<uint8_t> goodSave;
std::vector<uint8_t> damaged;

int SaveTransfer(void* buffer, uint32_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    goodSave.insert(goodSave.end(), bytes, bytes + count);
    return 0;
}

bool Setup()
{
    static ModuleServices services;
    FuzzServices_Fill(&services);
    services.getTime = FuzzTime;
    FuzzServices_StartWorld(&services, "Logic", nullptr);
    static WorldHooks hooks{};
    hooks.triggerRestore = TriggerRestore;
    hooks.triggerFree = TriggerFree;
    WorldHooks_Set(&hooks);
    DB_SysInitialize(&services, nullptr);
    DB_SysStartup();
    DB_SysOpen();
    Actor_SysOpen();
    build = WorldBuild_MakeStandard();
    Level* level = WorldBuild_GetLevel(build);
    DB_SetLevel(level);
    Sector* b = &level->sectors[WORLDBUILD_ROOM_B];
    b->flags2 |= SECTOR_F2_SAVE_VADJOIN | SECTOR_F2_SAVE_BASEVEL | SECTOR_F2_SAVE_VELOCITY;
    Sector_BuildLOS(&level->sectors[WORLDBUILD_ROOM_A]);

    // A sound save: actors with logics, a player, nested actors, nodes.
    for (int i = 0; i < 4; ++i) {
        Actor* a = Actor_NewWithNID(0);
        Actor_SetPosition(a, 2.0f + float(i), 0, 5, &level->sectors[i % 2]);
        Actor_SetLogic(a, "Logic", nullptr);
        a->logicClass = i == 0 ? LC_PLAYER : LC_BADGUY;
        if (i == 1)
            a->pLinked = Actor_New();
    }
    hooks.triggerSave = [](SaveTransferFunc transfer, void* data) {
        uint8_t b[4];
        ByteOrder_PutU32(b, static_cast<Trigger*>(data)->word);
        return transfer(b, 4);
    };
    WorldHooks_Set(&hooks);
    for (Sector* s : {&level->sectors[1], &level->sectors[3]}) {
        auto* t = new Trigger{7, nullptr, s};
        t->node = DB_AddLogic(s, t, LOGIC_TYPE_TRIGGER, Handler);
        auto* u = new Trigger{8, nullptr, &s->walls[1]};
        u->node = DB_AddLogic(&s->walls[1], u, LOGIC_TYPE_TRIGGER, Handler);
    }
    DB_SysSave(SaveTransfer);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    (void)ready;
    if (size < 1)
        return 0;
    fuzzClock += 1000;
    fuzzData = data + 1;
    fuzzSize = size - 1;
    fuzzAt = 0;
    Level* level = WorldBuild_GetLevel(build);
    uint8_t mode = data[0];
    Sector* sector = &level->sectors[(mode >> 2) % uint32_t(level->sectorCount)];
    switch (mode & 3) {
    case 0:
        DB_SysRestore(Transfer);
        break;
    case 3: {
        if (size < 5)
            return 0;
        size_t cut = (size_t(data[1]) | size_t(data[2]) << 8) % (goodSave.size() + 1);
        size_t at = (size_t(data[3]) | size_t(data[4]) << 8) % (goodSave.size() + 1);
        damaged.assign(goodSave.begin(), goodSave.end());
        for (size_t i = 5; i < size && at < damaged.size(); ++i, ++at)
            damaged[at] = data[i];
        damaged.resize(cut ? cut : damaged.size());
        fuzzData = damaged.data();
        fuzzSize = damaged.size();
        DB_SysRestore(Transfer);
        break;
    }
    case 1:
        Sector_RestoreSector(Transfer, sector, level);
        break;
    case 2:
        Wall_RestoreWall(Transfer, sector, &sector->walls[(mode >> 4) % uint32_t(sector->wallCount)], level);
        break;
    }
    // The world must still run: every actor once, then the queued events go.
    Actor_ProcessAll();
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
        Router_FreeMessage(h);
    return 0;
}
