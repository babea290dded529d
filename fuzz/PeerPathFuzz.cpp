// The whole way of a peer's datagrams into a hosting machine: the UDP
// driver's receive step (a hosting session without a socket), the router's
// receive step with its binding of records to the machine that sent them,
// then the server and the object database. The session has two members: A,
// which the game admitted as client 3, and B, which joined the session but
// not the game; datagrams also come from an endpoint that never joined and
// from the host's own.
//
// Input: two bytes (game type, class), then records: u8 endpoint (A, B,
// stranger, own), u8 form (0 the bytes are the datagram; 1 a data datagram
// from that endpoint carrying the bytes; 2 the same with the marker 'G' put
// in front), u16 length, the bytes.
//
// Nothing may crash. Every record the router queues is a join request, or
// comes from a client of the table in its own name and is not one of the
// host's own types. The host sends nothing to every machine at once, nothing
// to B while B is not in the game but a refusal, and no received record
// leaves again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ByteOrder.h"
#include "fuzz/HostFuzzWorld.h"
#include "standins/BrtNetSession.h"

using namespace hostfuzz;

namespace {

constexpr uint32_t kSession = 0x5EED0001;
constexpr uint32_t kHostIp = 0x7F000001;
constexpr uint16_t kHostPort = 4000;

struct Endpoint {
    uint32_t ip;
    uint16_t port;
    uint16_t id;   // its member id in the session (what its data datagrams claim)
};
const Endpoint kEndpoints[4] = {
    {0x7F000002, 5000, 2},   // A
    {0x7F000003, 5001, 3},   // B
    {0x7F000004, 5002, 4},   // a stranger
    {kHostIp, kHostPort, 1},
};

BrtNetSession* session;

NetAddress AddressOf(uint16_t id)
{
    return BrtNet_AddressOf(id, kSession);
}

bool IsClient(const uint8_t* address)
{
    for (uint32_t c = 3; c < CLIENT_MAX; ++c)
        if (std::memcmp(Router_GetClient(c)->address, address, 16) == 0)
            return true;
    return false;
}

int DriverOpen(void*, int, const char*, const char*, uint8_t address[16])
{
    NetAddress own = AddressOf(1);
    std::memcpy(address, own.bytes, 16);
    return 0;
}

void DriverSend(void* user, const uint8_t* packet, uint32_t length, const uint8_t* address, int guaranteed)
{
    if (!address)
        __builtin_trap();   // the host never speaks to every machine of the session at once
    NetAddress b = AddressOf(kEndpoints[1].id);
    bool refusal = length > NETMSG_HEADER_SIZE && NetMsg_GetType(packet + 1) == MSG_RejectJoin;
    if (std::memcmp(address, b.bytes, 16) == 0 && !IsClient(address) && !refusal)
        __builtin_trap();
    Send(user, packet, length, address, guaranteed);
    NetAddress to;
    std::memcpy(to.bytes, address, 16);
    BrtNet_Send(session, packet, length, &to, guaranteed);
}

uint32_t DriverReceive(void*, uint8_t* buffer, uint32_t capacity, uint8_t from[16])
{
    uint32_t length = capacity;
    NetAddress sender;
    if (BrtNet_Receive(session, buffer, &length, &sender) || length == 0)
        return 0;
    std::memcpy(from, sender.bytes, 16);
    return length;
}

void DriverHangUp(void*, const uint8_t* address)
{
    NetAddress who;
    std::memcpy(who.bytes, address, 16);
    BrtNet_DeletePlayer(session, &who);
}

void Datagram(const Endpoint& e, const std::vector<uint8_t>& d)
{
    BrtNet_HandleDatagram(session, d.data(), uint32_t(d.size()), e.ip, e.port);
}

// A fresh session: A and B join (echoing their cookies); the game speaks to
// A, its client 3, which admits it.
void NewSession(void)
{
    BrtNet_Destroy(session);
    session = BrtNet_Create();
    BrtNet_SetUpForTest(session, 1, kSession, kHostIp, kHostPort);
    for (int k = 0; k < 2; ++k) {
        std::vector<uint8_t> join = {'B', 'R', 'N', '1', 3, 0, 0, 0, 0, 0, 0};
        join.resize(11 + 16 + 4 + 4 + 32, 0);
        std::memcpy(join.data() + 11, NETWORK_APP_ID, sizeof NETWORK_APP_ID);
        ByteOrder_PutU32(join.data() + 27, uint32_t(k));
        ByteOrder_PutU32(join.data() + 31, BrtNet_CookieFor(session, kEndpoints[k].ip, kEndpoints[k].port, k));
        Datagram(kEndpoints[k], join);
    }
    NetAddress a = AddressOf(kEndpoints[0].id);
    const uint8_t hello[] = {'G', 0};
    BrtNet_Send(session, hello, sizeof hello, &a, 0);
    // Machines other than A left the client table with the last input.
    for (uint32_t c = 4; c < CLIENT_MAX; ++c)
        Router_DropClient(c);
}

// The router's receive step, then a look at every record it queued before
// the server and the object database take them.
void Drain(void)
{
    Router_ProcessMessages();
    std::vector<std::vector<uint8_t>> queued[MSG_CLASS_COUNT];
    for (uint32_t cls = 0; cls < MSG_CLASS_COUNT; ++cls) {
        while (MHANDLE h = Router_GetMessage(cls)) {
            uint32_t len = Router_GetMessageLength(h);
            const auto* p = static_cast<const uint8_t*>(Memory_LockHandle(h));
            std::vector<uint8_t> r(p, p + len);
            Memory_UnlockHandle(h);
            Router_FreeMessage(h);
            uint32_t type = NetMsg_GetType(r.data()) & MSG_TYPE_MASK;
            uint32_t source = NetMsg_AddressClient(NetMsg_GetSource(r.data()));
            if (type != MSG_RequestClientID &&
                (source < 3 || !IsClient(Router_GetClient(source)->address) || NetMsg_IsHostOnly(type)))
                __builtin_trap();
            queued[cls].push_back(r);
        }
    }
    for (uint32_t cls = 0; cls < MSG_CLASS_COUNT; ++cls)
        for (std::vector<uint8_t>& r : queued[cls])
            Router_PostMessage(NetMsg_MakeAddress(cls, CLIENT_HOST, NetMsg_AddressObject(NetMsg_GetDest(r.data()))),
                               NetMsg_GetType(r.data()), r.data(), uint16_t(r.size()));
    Server_ProcessRequests();
    Dbm_ProcessRequests();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const RouterNetDriver driver{DriverOpen, nullptr, DriverSend, DriverReceive, DriverHangUp, nullptr};
    static bool ready = [] {
        session = BrtNet_Create();
        BrtNet_SetUpForTest(session, 1, kSession, kHostIp, kHostPort);
        NetAddress a = AddressOf(kEndpoints[0].id);
        return Setup(&driver, a.bytes);
    }();
    (void)ready;
    if (size < 2)
        return 0;
    NewSession();
    Begin(data[0], data[1]);

    std::vector<std::vector<uint8_t>> records;
    size_t at = 2;
    int count = 0;
    while (at + 4 <= size && count < 64) {
        const Endpoint& e = kEndpoints[data[at] % 4];
        uint8_t form = data[at + 1] % 3;
        size_t n = ByteOrder_GetU16(data + at + 2);
        at += 4;
        if (n > size - at)
            n = size - at;
        std::vector<uint8_t> bytes(data + at, data + at + n);
        at += n;
        if (form == 0) {
            Datagram(e, bytes);
        } else {
            if (form == 2)
                bytes.insert(bytes.begin(), 'G');
            std::vector<uint8_t> d = {'B', 'R', 'N', '1', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            ByteOrder_PutU32(d.data() + 5, kSession);
            ByteOrder_PutU16(d.data() + 9, e.id);
            ByteOrder_PutU16(d.data() + 16, uint32_t(bytes.size()));
            d.insert(d.end(), bytes.begin(), bytes.end());
            Datagram(e, d);
            if (bytes.size() > 1 && bytes[0] == 'G')
                records.push_back(bytes);
        }
        if (++count % 8 == 0) {
            Drain();
            OsClock_Advance(700);
        }
    }
    Drain();
    Dbm_PostObjectList();
    Dbm_PostScores();
    OsClock_Advance(3000);
    Drain();
    // A record claiming this machine as its source may equal one it posts
    // itself; every other must not come out again.
    for (const auto& in : records) {
        if (in.size() > NETMSG_HEADER_SIZE && NetMsg_AddressClient(NetMsg_GetSource(in.data() + 1)) == CLIENT_HOST)
            continue;
        for (const auto& out : fuzzSent)
            if (out == in)
                __builtin_trap();
    }
    return 0;
}
