// Feeds random records, as packets from a peer, to a hosting machine with a
// running level: the router's receive step queues them, then the server and
// the object database drain their queues. The input's first two bytes pick
// the game type and class; the rest is a sequence of records, each a u16
// length followed by its bytes. No record may crash the machine, and none may
// leave it again unchanged (this machine relays nothing for a peer).
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzServices.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "platform/OsClock.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/DbmDispatch.h"
#include "world/DbmScore.h"
#include "world/HostHooks.h"
#include "world/Router.h"
#include "world/Server.h"
#include "world/Symbol.h"
#include "world/WorldHooks.h"

namespace {

int fuzzKind = 5;
int fuzzClass = 1;
std::vector<std::vector<uint8_t>> fuzzSent;
uint32_t fuzzRandom;

void Send(void*, const uint8_t* packet, uint32_t length, const uint8_t*, int)
{
    fuzzSent.emplace_back(packet, packet + length);
}
int Open(void*, int, const char*, const char*, uint8_t address[16])
{
    for (int i = 0; i < 16; ++i)
        address[i] = uint8_t(0x10 + i);
    return 0;
}
uint32_t NextRandom(void) { return fuzzRandom = fuzzRandom * 1103515245u + 12345u; }

Actor* Create(const char* name, Sector* sector, const float pos[3], uint32_t nid)
{
    Actor* a = Actor_NewWithNID(nid);
    if (a) {
        std::snprintf(a->itemName, sizeof a->itemName, "%s", name);
        Actor_SetPosition(a, pos[0], pos[1], pos[2], sector);
    }
    return a;
}

int32_t Logic(int32_t, intptr_t*) { return 0; }

bool Setup()
{
    static ModuleServices services;
    FuzzServices_Fill(&services);
    OsClock_SetManual(1);
    OsClock_SetTime(100000);
    static void* heapData = Memory_Alloc(8 << 20);
    Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 8 << 20, 4096));
    List_SysInitialize(&services, nullptr);
    List_SysStartup();
    Symbol_SysInitialize(&services, nullptr);
    Symbol_SysStartup();
    CmmEng_SetRootTable(Symbol_NewTable());
    CmmEng_SetServices(&services);
    CmmEng_AddFunc("FuzzLogic", Logic, 0);
    Router_SysInitialize(&services, nullptr);
    Router_SysStartup();
    RouterNetDriver driver{Open, nullptr, Send, nullptr, nullptr};
    Router_SetNetDriver(&driver);
    Router_ResetSessionTable();
    Router_JoinSession(1, "fuzz");
    RouterHooks rh{};
    rh.addClient = [](uint32_t c) { Dbm_AddClient(c); };
    rh.clearClientScore = Dbm_ClearClientScore;
    Router_SetHooks(&rh);
    WorldHooks w{};
    w.gameKind = [] { return fuzzKind; };
    w.gameClass = [] { return fuzzClass; };
    WorldHooks_Set(&w);
    DB_SysInitialize(&services, nullptr);
    DB_SysStartup();
    DB_SysOpen();
    Actor_SysOpen();
    DB_SetLevel(WorldBuild_GetLevel(WorldBuild_MakeStandard()));
    uint8_t peer[16];
    for (int i = 0; i < 16; ++i)
        peer[i] = uint8_t(0x40 + i);
    Router_AssignClientID(peer, nullptr, "Peer");
    Server_SysInitialize(&services, nullptr);
    Server_SysStartup();
    Server_SetRandom(NextRandom, nullptr);
    Dbm_SetDispatchServices(&services);
    HostHooks h{};
    h.joinPassword = [] { return "pw"; };
    h.createObject = [](const char* n, Sector* s, const float p[3], uint32_t, uint32_t) {
        return Create(n, s, p, 0);
    };
    h.createActorFromItem = [](const char* n, Sector* s, const float p[3], int, uint32_t nid, uint32_t) {
        return Create(n, s, p, nid);
    };
    h.killLimit = [] { return 3; };
    HostHooks_Set(&h);
    return true;
}

// A fresh level for every input: no actors, empty tables, cleared scores.
void ResetWorld()
{
    Router_FlushQueues();
    Actor_SysClose();
    Actor_SysOpen();
    Dbm_Reset();
    for (uint32_t c = 3; c < 256; ++c)
        if (Router_GetClient(c) && Router_GetClient(c)->name[0])
            Dbm_AddClient(c);
    for (uint32_t c = 0; c < 256; ++c)
        if (ClientRecord* r = Router_GetClient(c))
            r->pActor = nullptr;
    Server_SysOpen();
    Server_ResetGame();
    Dbm_ResetDispatch();
    Dbm_ResetScores();
    fuzzRandom = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    (void)ready;
    if (size < 2)
        return 0;
    static const int kinds[] = {1, 4, 5};
    fuzzKind = kinds[data[0] % 3];
    fuzzClass = data[1] % 7;
    ResetWorld();
    // A start table and a peer with a player actor, so that the game-class
    // paths run.
    for (int i = 0; i < 4; ++i) {
        StartPosition p{uint32_t(i % 3), float(2 + 5 * i), 0, 3, 0, 0, 0};
        Server_AddStartPosition(&p);
    }
    Actor* peerActor = Actor_NewWithNID(3 << 11 | 1);
    if (peerActor) {
        peerActor->logicClass = LC_PLAYER;
        Actor_SetPosition(peerActor, 3, 0, 3, &DB_GetLevel()->sectors[0]);
        Actor_SetLogic(peerActor, "FuzzLogic", nullptr);
        peerActor->flags |= ACTOR_LOGIC_ON;
        Actor_AddPlayer(peerActor);
        Router_GetClient(3)->pActor = peerActor;
    }
    Server_ProcessRequests();
    fuzzSent.clear();

    std::vector<std::vector<uint8_t>> records;
    size_t at = 2;
    while (at + 2 <= size && records.size() < 64) {
        size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        std::vector<uint8_t> packet(1 + n);
        packet[0] = NETMSG_PACKET_MARKER;
        std::memcpy(packet.data() + 1, data + at, n);
        at += n;
        if (Router_ReceivePacket(packet.data(), uint32_t(packet.size())) == 0)
            records.push_back(packet);
        if (records.size() % 8 == 0) {
            Server_ProcessRequests();
            Dbm_ProcessRequests();
            OsClock_Advance(700);
        }
    }
    Server_ProcessRequests();
    Dbm_ProcessRequests();
    Dbm_PostObjectList();
    Dbm_PostScores();
    OsClock_Advance(3000);
    Server_ProcessRequests();
    Dbm_ProcessRequests();
    // A record claiming this machine as its source may equal one this
    // machine posts itself (its own object list, say); every other must not
    // come out again.
    for (const auto& in : records) {
        if (NetMsg_AddressClient(NetMsg_GetSource(in.data() + 1)) == CLIENT_HOST)
            continue;
        for (const auto& out : fuzzSent)
            if (out == in)
                __builtin_trap();
    }
    return 0;
}
