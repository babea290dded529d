/*
 * Wraps non-blocking IPv4 datagram sockets in a small heap record that holds the descriptor and
 * the port really bound. OsUdp_Open creates the record and OsUdp_Close frees it with its
 * descriptor, so a handle is dead after closing. Addresses and ports are swapped between host and
 * network order only where they enter or leave a sockaddr_in. OsUdp_ParseAddress needs no socket;
 * it turns text into the address form that the other functions take.
 */
#include "platform/OsUdp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

struct OsUdpSocket {
    int fd;
    uint16_t port;
};

static sockaddr_in osUdp_Address(uint32_t address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

OsUdp OsUdp_Open(uint32_t address, uint16_t port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    sockaddr_in a = osUdp_Address(address, port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return nullptr;
    }
    // With port 0 the system picks the port, so it is read back here; if that fails the socket
    // still opens and its port reads as 0.
    socklen_t size = sizeof a;
    uint16_t bound = 0;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        bound = ntohs(a.sin_port);
    OsUdpSocket* s = new (std::nothrow) OsUdpSocket{fd, bound};
    if (!s)
        close(fd);
    return s;
}

void OsUdp_Close(OsUdp socket)
{
    if (!socket)
        return;
    close(socket->fd);
    delete socket;
}

uint16_t OsUdp_GetPort(OsUdp socket)
{
    return socket ? socket->port : 0;
}

int OsUdp_EnableBroadcast(OsUdp socket)
{
    int on = 1;
    return socket && setsockopt(socket->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : 1;
}

int OsUdp_Send(OsUdp socket, uint32_t address, uint16_t port, const void* data, uint32_t length)
{
    if (!socket || (!data && length))
        return 1;
    sockaddr_in a = osUdp_Address(address, port);
    ssize_t n = sendto(socket->fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return n == ssize_t(length) ? 0 : 1;
}

int32_t OsUdp_Receive(OsUdp socket, void* buffer, uint32_t capacity, uint32_t* address, uint16_t* port)
{
    if (!socket || (!buffer && capacity))
        return -1;
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // Loops past interrupted calls and empty datagrams, because a result of 0 already means that
    // nothing waits. The sender is stored before the empty check, so address and port may change
    // even when the answer is 0.
    for (;;) {
        // MSG_TRUNC: the result is the datagram's real length even when cut.
        ssize_t n = recvfrom(socket->fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // ECONNREFUSED reports an earlier send to a closed port: not this receive's.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED)
                return 0;
            return -1;
        }
        if (address)
            *address = ntohl(a.sin_addr.s_addr);
        if (port)
            *port = ntohs(a.sin_port);
        if (n == 0)
            continue;   // an empty datagram carries nothing
        return n > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(n);
    }
}

int OsUdp_ParseAddress(const char* text, uint32_t* address, uint16_t* port)
{
    if (!text || !address)
        return 1;
    char host[256];
    size_t len = std::strlen(text);
    if (len == 0 || len >= sizeof host)
        return 1;
    // Works on a copy because the colon is overwritten to cut the host from the port:
    // "localhost:80" becomes "localhost" with p = 80. A colon with no digits, trailing text or a
    // port outside 1 to 65535 is refused.
    std::memcpy(host, text, len + 1);
    char* colon = std::strrchr(host, ':');
    long p = -1;
    if (colon) {
        char* end = nullptr;
        p = std::strtol(colon + 1, &end, 10);
        if (colon[1] == 0 || *end != 0 || p <= 0 || p > 65535)
            return 1;
        *colon = 0;
    }
    if (host[0] == 0)
        return 1;
    in_addr in{};
    if (inet_pton(AF_INET, host, &in) == 1) {
        *address = ntohl(in.s_addr);
    } else {
        // Text that is not a dotted address goes to the resolver, which may block the caller; the
        // first IPv4 result is taken.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
            return 1;
        *address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
        freeaddrinfo(found);
    }
    if (p > 0 && port)
        *port = uint16_t(p);
    return 0;
}
