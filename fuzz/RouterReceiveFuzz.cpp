// Feeds random packets to the router's receive step through a driver that
// hands out the input, lets the router handle its own class, then takes every
// queued record, checks that it is sound and runs the readers over it. Every
// reader also runs over the raw input, which must never make one read past it.
// The input's first byte picks the sender: the hosting router's client 3, a
// machine without a client id, or the host's own address.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzServices.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "world/NetMsg.h"
#include "world/Router.h"

namespace {

const uint8_t* fuzzData;
size_t fuzzSize;
bool fuzzDelivered;
int fuzzSends;
uint8_t fuzzFrom[16];
uint8_t fuzzPeer[16];
uint8_t fuzzOwn[16];

uint32_t FuzzReceive(void*, uint8_t* buffer, uint32_t capacity, uint8_t from[16])
{
    if (fuzzDelivered)
        return 0;
    fuzzDelivered = true;
    std::memcpy(from, fuzzFrom, 16);
    if (fuzzSize > capacity)
        return uint32_t(fuzzSize);
    std::memcpy(buffer, fuzzData, fuzzSize);
    return uint32_t(fuzzSize);
}

void FuzzSend(void*, const uint8_t*, uint32_t, const uint8_t*, int) { ++fuzzSends; }

int FuzzOpen(void*, int, const char*, const char*, uint8_t address[16])
{
    std::memcpy(address, fuzzOwn, 16);
    return 0;
}


void RunReaders(const uint8_t* r, uint32_t len)
{
    char text[64];
    uint8_t address[16];
    uint32_t a, b, c, d;
    float pos[3];
    GameInfo info{};
    StartPosition start;
    NetMsgActorFields actor;
    NetMsgShotHit hit;
    NetMsgCriticalEntry entries[4];
    uint16_t halves[300];
    uint32_t words[16];
    NetMsg_BreakServerRequestClientID(r, len, address, text, sizeof text, text, sizeof text);
    NetMsg_BreakServerSetGameInfo(r, len, &info);
    NetMsg_BreakServerRequestStartPosition(r, len, &a);
    NetMsg_BreakServerSetStartPosition(r, len, &start);
    NetMsg_BreakServerReqMakeMeACorpse(r, len, text, sizeof text, &a, &b, pos);
    NetMsg_BreakRouterSetClientAddr(r, len, &a, address, text, sizeof text);
    NetMsg_BreakRouterRejectJoin(r, len, text, 40);
    NetMsg_BreakDbmActorSetPos(r, len, &pos[0], &pos[1], &pos[2], &a);
    NetMsg_BreakDbmActorCreateNew(r, len, &actor, &a, text, 20, text + 20, 20, text + 40, 20);
    NetMsg_BreakDbmWallSetNID(r, len, &a, &b);
    NetMsg_BreakDbmSectorSetNID(r, len, &a);
    NetMsg_BreakDbmFragDelta(r, len, &a, &b, &c);
    a = 6; b = 32;
    NetMsg_BreakDbmFragUpdate(r, len, &a, halves, &b, halves + 6);
    NetMsg_BreakDbmComment(r, len, text, 8);
    NetMsg_BreakDbmInstantActor(r, len, &a, &b, pos);
    NetMsg_BreakDbmFXSpawn(r, len, &a, &b, &c, pos);
    a = 15;
    NetMsg_BreakDbmAskForLogicPermission(r, len, &a, words);
    a = 200;
    NetMsg_BreakDbmObjectList(r, len, &a, halves);
    a = 200;
    NetMsg_BreakDbmSetAtxState100(r, len, &b, &a, halves);
    NetMsg_BreakDBMReqMakeObject(r, len, text, sizeof text, &a, pos, &b);
    NetMsg_BreakSoundPlayActor(r, len, text, 13, &a, &b, &c);
    NetMsg_BreakSoundPlayPosition(r, len, text, 13, &a, &b, &c, &d, pos);
    NetMsg_BreakDbmExplosion(r, len, text, 20, &a, pos);
    NetMsg_BreakServerCritical(r, len, &a, &b, entries);
    NetMsg_BreakDbmShot(r, len, &hit, pos, &a, &b);
    NetMsg_BreakDbmAddVel(r, len, &pos[0], &pos[1], &pos[2]);
    NetMsg_BreakDbmMessage(r, len, &a, &b, &c);
    NetMsg_GetTypeName(len >= 16 ? NetMsg_GetType(r) : 0);
}

bool Setup()
{
    static ModuleServices services;
    FuzzServices_Fill(&services);
    Router_SysInitialize(&services, nullptr);
    Router_SysStartup();
    RouterNetDriver driver{};
    driver.openSession = FuzzOpen;
    driver.receive = FuzzReceive;
    driver.send = FuzzSend;
    Router_SetNetDriver(&driver);
    std::memset(fuzzOwn, 0x10, 16);
    std::memset(fuzzPeer, 0x40, 16);
    Router_ResetSessionTable();
    Router_JoinSession(1, "fuzz");
    Router_AssignClientID(fuzzPeer, nullptr, "Peer");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    (void)ready;
    // The readers over the raw bytes, as if they were a record of that length.
    if (size <= NETMSG_MAX_RECORD) {
        uint8_t exact[NETMSG_MAX_RECORD];
        std::memcpy(exact, data, size);
        RunReaders(exact, uint32_t(size));
    }
    if (size < 1)
        return 0;
    static const uint8_t stranger[16] = {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                         0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};
    const uint8_t* senders[3] = {fuzzPeer, stranger, fuzzOwn};
    std::memcpy(fuzzFrom, senders[data[0] % 3], 16);
    fuzzData = data + 1;
    fuzzSize = size - 1;
    fuzzDelivered = false;
    fuzzSends = 0;
    Router_ProcessMessages();
    // Received records are never sent on.
    if (fuzzSends != 0)
        __builtin_trap();
    for (uint32_t cls = 0; cls < MSG_CLASS_COUNT; ++cls) {
        while (MHANDLE h = Router_GetMessage(cls)) {
            uint32_t len = Router_GetMessageLength(h);
            uint8_t record[NETMSG_MAX_RECORD];
            std::memcpy(record, Memory_LockHandle(h), len);
            Memory_UnlockHandle(h);
            if (NetMsg_CheckRecord(record, len, nullptr))
                __builtin_trap();
            RunReaders(record, len);
            Router_FreeMessage(h);
        }
    }
    return 0;
}
