// An in-process network for tests that link routers: each router gets an
// endpoint with a 16-byte address and an inbox; a send to no address reaches
// every other open endpoint. Each packet arrives with its sender's address.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "world/Router.h"

namespace fakenet {

struct Packet {
    std::vector<uint8_t> bytes;
    bool toAll;
    bool guaranteed;
    int to;   // endpoint index, -1 for everybody
};

struct Endpoint;
inline std::vector<Endpoint*> network;

struct Received {
    std::vector<uint8_t> bytes;
    uint8_t from[16];
};

struct Endpoint {
    uint8_t address[16];
    std::deque<Received> inbox;
    std::vector<Packet> sent;
    bool open = false;
    RouterContext* context = nullptr;
};

inline int FakeOpen(void* user, int, const char*, const char*, uint8_t address[16])
{
    auto* e = static_cast<Endpoint*>(user);
    e->open = true;
    std::memcpy(address, e->address, 16);
    return 0;
}

inline void FakeClose(void* user) { static_cast<Endpoint*>(user)->open = false; }

inline void FakeSend(void* user, const uint8_t* packet, uint32_t length, const uint8_t* address, int guaranteed)
{
    auto* from = static_cast<Endpoint*>(user);
    std::vector<uint8_t> bytes(packet, packet + length);
    int to = -1;
    for (size_t i = 0; i < network.size(); ++i) {
        Endpoint* e = network[i];
        if (e == from || !e->open)
            continue;
        if (!address || std::memcmp(address, e->address, 16) == 0) {
            Received r{bytes, {}};
            std::memcpy(r.from, from->address, 16);
            e->inbox.push_back(r);
            if (address)
                to = int(i);
        }
    }
    from->sent.push_back({bytes, address == nullptr, guaranteed != 0, to});
}

inline uint32_t FakeReceive(void* user, uint8_t* buffer, uint32_t capacity, uint8_t from[16])
{
    auto* e = static_cast<Endpoint*>(user);
    if (e->inbox.empty())
        return 0;
    Received p = e->inbox.front();
    e->inbox.pop_front();
    if (p.bytes.size() <= capacity)
        std::memcpy(buffer, p.bytes.data(), p.bytes.size());
    std::memcpy(from, p.from, 16);
    return uint32_t(p.bytes.size());
}

inline RouterNetDriver DriverFor(Endpoint* e)
{
    return {FakeOpen, FakeClose, FakeSend, FakeReceive, nullptr, e};
}

}  // namespace fakenet
