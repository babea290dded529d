// A running world for tests: the services with a test clock, the global
// handle heap, lists, the named-function registry, a router whose packets to
// other machines are counted, the database module with its sub-modules open
// for a level, and the standard built level (rooms A and B, step C, slope D).
//
// Also a save buffer with its transfer function, and DrainEvents, which plays
// the object database's part for the tests: it takes the class-0 queue and
// hands each event to the logic nodes of its target.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/List.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "core/Term.h"
#include "platform/OsClock.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Symbol.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

#include "tests/core/TermLines.h"
#include "tests/core/TestHost.h"
#include "tests/world/WorldModules.h"

namespace worldtest {

inline uint32_t gameTime;
inline uint32_t TestTime(void) { return gameTime; }

// What the console printed since the test began (or since printed.clear()).
inline termlines::Text printed;

// Packets this machine sent to other machines.
struct SentPacket {
    std::vector<uint8_t> bytes;
    bool toAll;
};
inline std::vector<SentPacket> sent;
inline void CountSend(void*, const uint8_t* packet, uint32_t length, const uint8_t* address, int)
{
    sent.push_back({std::vector<uint8_t>(packet, packet + length), address == nullptr});
}
inline int OpenSession(void*, int, const char*, const char*, uint8_t address[16])
{
    for (int i = 0; i < 16; ++i)
        address[i] = uint8_t(0x10 + i);
    return 0;
}

// The save stream: saving appends, restoring reads from `readAt`; a read past
// the end fills zeros and fails from then on.
using testhost::BeginRestore;
using testhost::BeginSave;
using testhost::readAt;
using testhost::restoring;
using testhost::stream;
using testhost::streamFailed;
using testhost::Transfer;

// One event that reached a logic node.
struct Delivered {
    void* node;            // the node's data word
    uint32_t code;
    uint32_t words[3];
    bool inDispatch;
};
inline std::vector<Delivered> delivered;
inline bool currentInDispatch;
inline void RecordHandler(void* data, uint32_t code, const uint32_t* words)
{
    delivered.push_back({data, code, {words[0], words[1], words[2]}, currentInDispatch});
}

// Takes every class-0 record and hands events to the nodes of their target.
// Returns the number of records taken.
inline int DrainEvents()
{
    int taken = 0;
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM)) {
        ++taken;
        uint32_t length = Router_GetMessageLength(h);
        auto* r = static_cast<const uint8_t*>(Memory_LockHandle(h));
        uint32_t type = NetMsg_GetType(r);
        uint32_t words[3] = {0, 0, 0};
        void* target = Dbm_ResolveNID(NetMsg_GetTarget(r));
        void* source = Dbm_ResolveNID(NetMsg_GetSource(r));
        if (target && NetMsg_BreakDbmMessage(r, length, &words[0], &words[1], &words[2]) == 0) {
            uint32_t senderClass = World_ClassOf(source) == WORLD_TAG_ACTOR
                                       ? static_cast<Actor*>(source)->logicClass
                                       : 0xFFFFFFFFu;
            currentInDispatch = (type & MSG_IN_DISPATCH) != 0;
            int previous = DB_SetInDispatch(currentInDispatch);
            DB_SendToLogics(target, type & MSG_TYPE_MASK, words, words[0], senderClass);
            DB_SetInDispatch(previous);
        }
        Memory_UnlockHandle(h);
        Router_FreeMessage(h);
    }
    return taken;
}

class WorldFixture : public ::testing::Test, protected testhost::GlobalHeap, protected WorldModules {
protected:
    ModuleServices services{};
    WorldBuild* build = nullptr;
    Level* level = nullptr;

    Sector* S(int i) { return &level->sectors[i]; }

    void SetUp() override
    {
        Services_FillDefaults(&services);
        services.getTime = TestTime;
        gameTime = 1000;
        Services_debugFlags = DEBUGFLAG_LOG;
        printed.clear();
        sent.clear();
        delivered.clear();
        OsClock_SetManual(1);
        OsClock_SetTime(100000);
        ASSERT_NO_FATAL_FAILURE(StartHeap(&services, 4 << 20, 4096));
        ASSERT_NO_FATAL_FAILURE(StartSymbols(&services));
        // This machine hosts a session with one peer (client 3), so posts to
        // everybody leave as packets that the tests can count.
        RouterNetDriver driver{OpenSession, nullptr, CountSend, nullptr, nullptr, nullptr};
        ASSERT_NO_FATAL_FAILURE(StartRouter(&driver));
        Router_ResetSessionTable();
        ASSERT_EQ(Router_JoinSession(1, "world"), 1);
        uint8_t peer[16];
        for (int i = 0; i < 16; ++i)
            peer[i] = uint8_t(0x40 + i);
        int isNew = 0;
        ASSERT_EQ(Router_AssignClientID(peer, &isNew, "Peer"), 3);
        sent.clear();
        ASSERT_NO_FATAL_FAILURE(StartDatabase(nullptr, false));
        UseLevel(WorldBuild_MakeStandard());
    }

    // Replaces the level by another built one.
    void UseLevel(WorldBuild* next)
    {
        if (build)
            WorldBuild_Free(build);
        build = next;
        level = WorldBuild_GetLevel(build);
        DB_SetLevel(level);
    }

    void TearDown() override
    {
        while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
            Router_FreeMessage(h);
        Actor_SysClose();
        WorldBuild_Free(build);
        build = nullptr;
        DB_SetLevel(nullptr);
        StopDatabaseAndRouter();
        StopSymbols();
        StopHeap();
        OsClock_SetManual(0);
        Term_ClearMark();
    }

    // A new actor with a NID, placed in a sector.
    Actor* Place(int sector, float x, float y, float z)
    {
        Actor* a = Actor_NewWithNID(0);
        Actor_SetPosition(a, x, y, z, S(sector));
        return a;
    }
};

}  // namespace worldtest
