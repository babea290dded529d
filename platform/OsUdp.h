// UDP datagram sockets: open one bound to a local port, send a datagram to
// an IPv4 address and port, receive without waiting, close. Addresses are
// IPv4 in host byte order (127.0.0.1 is 0x7F000001); ports in host order.
// Every socket is non-blocking: a receive with nothing waiting answers 0 at
// once.
#pragma once

#include <cstdint>

struct OsUdpSocket;
typedef OsUdpSocket* OsUdp;

enum : uint32_t {
    OS_UDP_ANY = 0,                 // bind to every local address
    OS_UDP_LOOPBACK = 0x7F000001,
    OS_UDP_BROADCAST = 0xFFFFFFFF,
};

// A socket bound to (address, port); port 0 takes a free port. 0 on failure.
OsUdp OsUdp_Open(uint32_t address, uint16_t port);
void OsUdp_Close(OsUdp socket);                 // 0 is ignored
uint16_t OsUdp_GetPort(OsUdp socket);           // the bound port, 0 when unknown
int OsUdp_EnableBroadcast(OsUdp socket);        // 0 ok
// Sends one datagram; 0 when handed to the system.
int OsUdp_Send(OsUdp socket, uint32_t address, uint16_t port, const void* data, uint32_t length);
// Takes the next waiting datagram: copies at most capacity bytes and returns
// the datagram's full length (so a result above capacity means it was cut);
// 0 when none waits; -1 on an error. address and port (may be 0) get the sender.
int32_t OsUdp_Receive(OsUdp socket, void* buffer, uint32_t capacity, uint32_t* address, uint16_t* port);
// "a.b.c.d", "localhost" or a host name of the system's resolver, with an
// optional ":port" (port left as it was when absent). 0 when understood.
int OsUdp_ParseAddress(const char* text, uint32_t* address, uint16_t* port);
