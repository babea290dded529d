// Feeds random datagrams to the UDP network driver's receive step: a hosting
// session with one member and a member's session each take every datagram
// from one of a few endpoints (the member, the host, a stranger), then hand
// out what they took. Nothing may crash, no packet handed out may be empty or
// longer than the room given, and the member lists stay within their bound.
//
// Input: a sequence of records, each one byte (endpoint choice) and a
// little-endian u16 length, then that many bytes of datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ByteOrder.h"
#include "platform/OsUdp.h"
#include "standins/BrtNetSession.h"

namespace {

constexpr uint32_t kSession = 0xC0FFEE01;
constexpr uint32_t kHostIp = OS_UDP_LOOPBACK;
constexpr uint16_t kHostPort = 4000;
constexpr uint32_t kMemberIp = 0x7F000002;
constexpr uint16_t kMemberPort = 5000;

void Drain(BrtNetSession* s)
{
    for (int i = 0; i < 512; ++i) {
        uint8_t buffer[BRTNET_MAX_PAYLOAD];
        uint32_t length = sizeof buffer;
        NetAddress from;
        BrtNet_Receive(s, buffer, &length, &from);
        if (length == 0)
            return;
        if (length > sizeof buffer)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BrtNetSession* host = BrtNet_Create();
    BrtNetSession* member = BrtNet_Create();
    BrtNet_SetUpForTest(host, 1, kSession, kHostIp, kHostPort);
    BrtNet_SetUpForTest(member, 0, 0, kHostIp, kHostPort);
    // A member joined to the host; the member welcomed as member 2.
    std::vector<uint8_t> join(11 + 16 + 4 + 4 + 32, 0);
    std::memcpy(join.data(), "BRN1", 4);
    join[4] = 3;
    std::memcpy(join.data() + 11, NETWORK_APP_ID, sizeof NETWORK_APP_ID);
    ByteOrder_PutU32(join.data() + 31, BrtNet_CookieFor(host, kMemberIp, kMemberPort, 0));
    BrtNet_HandleDatagram(host, join.data(), uint32_t(join.size()), kMemberIp, kMemberPort);
    std::vector<uint8_t> welcome(11 + 12, 0);
    std::memcpy(welcome.data(), "BRN1", 4);
    welcome[4] = 4;
    ByteOrder_PutU32(welcome.data() + 5, kSession);
    ByteOrder_PutU16(welcome.data() + 9, 1);
    ByteOrder_PutU32(welcome.data() + 11, 0x1234);
    ByteOrder_PutU16(welcome.data() + 15, 2);
    BrtNet_HandleDatagram(member, welcome.data(), uint32_t(welcome.size()), kHostIp, kHostPort);

    const uint32_t ips[4] = {kMemberIp, kHostIp, 0x0A000001, kMemberIp};
    const uint16_t ports[4] = {kMemberPort, kHostPort, 1234, uint16_t(kMemberPort + 1)};
    size_t at = 0;
    while (at + 3 <= size) {
        uint8_t who = data[at] & 3;
        size_t n = ByteOrder_GetU16(data + at + 1);
        at += 3;
        if (n > size - at)
            n = size - at;
        BrtNet_HandleDatagram(host, data + at, uint32_t(n), ips[who], ports[who]);
        BrtNet_HandleDatagram(member, data + at, uint32_t(n), ips[who], ports[who]);
        at += n;
        if (BrtNet_GetMemberCount(host) > int(BRTNET_MAX_MEMBERS) ||
            BrtNet_GetMemberCount(member) > int(BRTNET_MAX_MEMBERS))
            std::abort();
    }
    Drain(host);
    Drain(member);
    BrtNet_Destroy(host);
    BrtNet_Destroy(member);
    return 0;
}
