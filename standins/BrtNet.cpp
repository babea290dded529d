// BRTNET, a network driver of the kind "BRT NETWORK DRIVER": sessions of the
// game over UDP (standins/BrtNetSession.h), on a LAN or on the loopback.
//
// The connect address ("host[:port]", default 127.0.0.1 and port 29960) says
// where a join looks for the host and on which port a host serves; a host
// binds every local address. Session handles are small numbers: a process
// may hold a few sessions at once (tests run a host and its members in one
// process).
#include "drivers/common/DrvLib.h"
#include "standins/BrtNetSession.h"

#include "platform/OsUdp.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

DRIVER_IDENTITY(DRIVER_KIND_NETWORK, "UDP Network", "Version 1.0", "1.0");

namespace {
constexpr int32_t kSessions = 4;

BrtNetSession* brtnet_sessions[kSessions];
uint32_t brtnet_connectAddress = OS_UDP_LOOPBACK;
uint16_t brtnet_connectPort = BRTNET_DEFAULT_PORT;
char brtnet_connectText[NETWORK_NAME_SIZE] = "127.0.0.1";

BrtNetSession* brtnet_Get(int32_t session)
{
    return session >= 0 && session < kSessions ? brtnet_sessions[session] : nullptr;
}
}  // namespace

DRIVER_EXPORT int Initialize(_AppServices* services)
{
    return DrvLib_CopyServices(services);
}

DRIVER_EXPORT void Terminate(void)
{
    for (BrtNetSession*& s : brtnet_sessions) {
        BrtNet_Destroy(s);
        s = nullptr;
    }
    DrvLib_ResetServices();
}

DRIVER_EXPORT int Startup(void*) { return 0; }
DRIVER_EXPORT void Shutdown(void)
{
    for (BrtNetSession* s : brtnet_sessions)
        BrtNet_Close(s);
}
DRIVER_EXPORT int Pause(void) { return 0; }
DRIVER_EXPORT int Resume(void) { return 0; }
DRIVER_EXPORT int Save(void) { return 0; }
DRIVER_EXPORT int Restore(void) { return 0; }

DRIVER_EXPORT const char* OpenSession(int32_t* session, const char* appId, const char* sessionDesc,
                                      const char* playerName, NetAddress* own, int32_t host, int32_t)
{
    if (!session || !appId)
        return "BRTNET: no session handle";
    int32_t slot = -1;
    for (int32_t i = 0; i < kSessions && slot < 0; ++i)
        if (!brtnet_sessions[i])
            slot = i;
    if (slot < 0)
        return "BRTNET: too many sessions";
    BrtNetSession* s = BrtNet_Create();
    if (!s)
        return "BRTNET: out of memory";
    const char* why = host ? BrtNet_Host(s, OS_UDP_ANY, brtnet_connectPort, appId, sessionDesc, playerName, own)
                           : BrtNet_Join(s, brtnet_connectAddress, brtnet_connectPort, appId, playerName, own,
                                         nullptr);
    if (why) {
        BrtNet_Destroy(s);
        return why;
    }
    brtnet_sessions[slot] = s;
    *session = slot;
    return nullptr;
}

DRIVER_EXPORT const char* CloseSession(int32_t session)
{
    BrtNetSession* s = brtnet_Get(session);
    if (!s)
        return "BRTNET: no such session";
    BrtNet_Destroy(s);
    brtnet_sessions[session] = nullptr;
    return nullptr;
}

DRIVER_EXPORT const char* SendBuffer(int32_t session, const void* buffer, uint32_t length, const NetAddress* to,
                                     int32_t guaranteed)
{
    BrtNetSession* s = brtnet_Get(session);
    return s ? BrtNet_Send(s, buffer, length, to, guaranteed) : "BRTNET: no such session";
}

DRIVER_EXPORT const char* GetBuffer(int32_t session, void* buffer, uint32_t* length, NetAddress* from)
{
    BrtNetSession* s = brtnet_Get(session);
    if (!s) {
        if (length)
            *length = 0;
        return "BRTNET: no such session";
    }
    return BrtNet_Receive(s, buffer, length, from);
}

DRIVER_EXPORT const char* ListSessions(const char* appId, char* buffer, uint32_t size, void*)
{
    return BrtNet_List(brtnet_connectAddress, brtnet_connectPort, appId, buffer, size);
}

DRIVER_EXPORT const char* DeletePlayer(int32_t session, const NetAddress* who)
{
    BrtNetSession* s = brtnet_Get(session);
    return s ? BrtNet_DeletePlayer(s, who) : "BRTNET: no such session";
}

DRIVER_EXPORT const char* PostSessionDesc(int32_t session, const void* desc, uint32_t length)
{
    BrtNetSession* s = brtnet_Get(session);
    return s ? BrtNet_PostDesc(s, desc, length) : "BRTNET: no such session";
}

DRIVER_EXPORT const char* GetSessionDesc(const char* appId, const char* name, void* buffer, uint32_t* size)
{
    return BrtNet_GetDesc(brtnet_connectAddress, brtnet_connectPort, appId, name, buffer, size);
}

// The transports by index, each text after a marker ("*" the one in use),
// 0 after the last: the only one is UDP.
DRIVER_EXPORT const char* GetTransportName(intptr_t index)
{
    return index == 0 ? "*UDP" : nullptr;
}

// Choosing a transport by name: 1 when it is one of this driver's (UDP).
DRIVER_EXPORT intptr_t SetTransportName(const char* name, _AppServices*)
{
    return name && strcasecmp(name, "UDP") == 0 ? 1 : 0;
}

// "host[:port]", optionally after the transport "TCP:" (the front end's
// form); "TCP" alone keeps the address. Where joins look and the port a host
// serves; the game name buffer gets the address text. Non-zero when the text
// was understood.
DRIVER_EXPORT intptr_t SetConnectAddress(const char* address, char* gameName)
{
    if (!address || !*address)
        return 0;
    bool transport = strncasecmp(address, "TCP", 3) == 0 && (address[3] == 0 || address[3] == ':');
    if (transport)
        address += address[3] ? 4 : 3;
    if (!*address) {
        if (!transport)
            return 0;
        if (gameName)
            std::snprintf(gameName, NETWORK_NAME_SIZE, "%s", brtnet_connectText);
        return 1;
    }
    uint32_t ip = OS_UDP_LOOPBACK;
    uint16_t port = BRTNET_DEFAULT_PORT;
    if (OsUdp_ParseAddress(address, &ip, &port) != 0)
        return 0;
    brtnet_connectAddress = ip;
    brtnet_connectPort = port;
    std::snprintf(brtnet_connectText, sizeof brtnet_connectText, "%s", address);
    if (gameName)
        std::snprintf(gameName, NETWORK_NAME_SIZE, "%s", brtnet_connectText);
    return 1;
}
