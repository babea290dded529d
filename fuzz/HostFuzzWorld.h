// A hosting machine with a running level for the fuzz targets that feed it
// peer traffic: router (hosting a session, client 3 known at the peer
// address), object database, server and the host's hooks over the standard
// built level. HostFuzz_Setup once; HostFuzz_Reset gives a fresh level (no
// actors, empty tables, cleared scores) for every input. What the machine
// sends lands in hostFuzz_sent.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzServices.h"
#include "core/Services.h"
#include "platform/OsClock.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/DbmDispatch.h"
#include "world/DbmScore.h"
#include "world/HostHooks.h"
#include "world/Router.h"
#include "world/Server.h"
#include "world/WorldHooks.h"

namespace hostfuzz {

inline int fuzzKind = 5;
inline int fuzzClass = 1;
inline std::vector<std::vector<uint8_t>> fuzzSent;
inline uint32_t fuzzRandom;

inline void Send(void*, const uint8_t* packet, uint32_t length, const uint8_t*, int)
{
    fuzzSent.emplace_back(packet, packet + length);
}
inline int Open(void*, int, const char*, const char*, uint8_t address[16])
{
    for (int i = 0; i < 16; ++i)
        address[i] = uint8_t(0x10 + i);
    return 0;
}
inline uint32_t NextRandom(void) { return fuzzRandom = fuzzRandom * 1103515245u + 12345u; }

inline Actor* Create(const char* name, Sector* sector, const float pos[3], uint32_t nid)
{
    Actor* a = Actor_NewWithNID(nid);
    if (a) {
        std::snprintf(a->itemName, sizeof a->itemName, "%s", name);
        Actor_SetPosition(a, pos[0], pos[1], pos[2], sector);
    }
    return a;
}

inline bool Setup(const RouterNetDriver* driver, const uint8_t peer[16])
{
    static ModuleServices services;
    FuzzServices_Fill(&services);
    OsClock_SetManual(1);
    OsClock_SetTime(100000);
    FuzzServices_StartWorld(&services, "FuzzLogic", driver);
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
inline void ResetWorld()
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

// The start of every input: game type and class from two bytes, a fresh
// level, a start table and the peer's player actor (so that the game-class
// paths run); nothing sent so far.
inline void Begin(uint8_t kindByte, uint8_t classByte)
{
    static const int kinds[] = {1, 4, 5};
    fuzzKind = kinds[kindByte % 3];
    fuzzClass = classByte % 7;
    ResetWorld();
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
}

}  // namespace hostfuzz

