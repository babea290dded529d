// Feeds random records, as packets from a peer, to a hosting machine with a
// running level: the router's receive step queues them, then the server and
// the object database drain their queues. The input's first two bytes pick
// the game type and class; the rest is a sequence of records, each a u16
// length followed by its bytes. No record may crash the machine, and none may
// leave it again unchanged (this machine relays nothing for a peer).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/HostFuzzWorld.h"

using namespace hostfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t peer[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                     0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
    static const RouterNetDriver driver{Open, nullptr, Send, nullptr, nullptr, nullptr};
    static bool ready = Setup(&driver, peer);
    (void)ready;
    if (size < 2)
        return 0;
    Begin(data[0], data[1]);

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
        if (Router_ReceivePacket(packet.data(), uint32_t(packet.size()), peer) == 0)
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
