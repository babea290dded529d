// The sessions of BRTNET, the UDP network driver: one machine hosts a
// session on a UDP port, others join it there, and every member then sends
// its packets straight to every other member (a full mesh: no machine ever
// forwards another's packets).
//
// A machine's NetAddress names it by session id and member id (the host is
// member 1), the same 16 bytes on every machine; endpoints stay inside.
//
// Datagrams: "BRN1", u8 kind, u32 session id (0 before a session exists),
// u16 sender's member id (0 unknown), then the kind's fields, little-endian.
// Kinds: probe / probe reply (session listing and description), join /
// challenge / welcome / refuse, members (the host's list of the members'
// endpoints), data (one game packet, reliable with a sequence number or not),
// ack, hello (keep-alive, every 500 ms) and leave.
//
// Joining: the host answers a join from an endpoint it does not know with a
// challenge carrying a cookie (smaller than the join, so a forged sender
// gains nothing), and keeps no state for it; only a join that echoes the
// cookie, which only a machine hearing that endpoint can, makes a member.
// Such a member waits for the game: it becomes admitted when the host's game
// sends it a packet of its own; the game refuses it by deleting it
// (BrtNet_DeletePlayer), and a member the game has not admitted within
// BRTNET_ADMIT_MS is sent away. Members waiting so are counted apart from
// admitted ones (at most BRTNET_MAX_PENDING); a join finding them all taken
// is told to try again. Only admitted members are listed to the others and
// hear the list, and a packet for every machine goes from the host to the
// admitted members only, from a member to the host only.
//
// Nothing in a datagram is trusted: its size, magic, kind, session id, the
// sender's endpoint (data, acks and hellos only from members, member lists
// only from the host), every count and length are checked before use; a
// datagram failing a check is counted and dropped. Texts read from the wire
// are cut at their field's size and terminated. Data travels only to the
// game, never onwards.
//
// Reliable packets carry per-destination sequence numbers; the receiver
// takes them in order only and acknowledges, the sender resends what is not
// acknowledged every 200 ms. A member silent for the time-out (3000 ms) is
// dropped by the host (the others learn it from the next member list), and
// a host silent that long ends the session for its members. Each dropped
// member is reported once to the game as a one-byte packet 'L' from it.
#pragma once

#include <cstdint>

#include "net/Net.h"

struct BrtNetSession;

enum : uint32_t {
    BRTNET_DEFAULT_PORT = 29960,
    BRTNET_MAX_MEMBERS = 32,
    BRTNET_MAX_PAYLOAD = NETWORK_MAX_PACKET,   // 513: the marker and the longest record
    BRTNET_MAX_DATAGRAM = 600,
    BRTNET_NAME_SIZE = 32,
    BRTNET_DESC_SIZE = 256,
    BRTNET_TIMEOUT_MS = 3000,
    BRTNET_ADMIT_MS = 8000,      // longer than the game's 5 s between join requests
    BRTNET_MAX_PENDING = 8,
};

// The NetAddress of member `id` of a session (the host is member 1).
NetAddress BrtNet_AddressOf(uint16_t id, uint32_t sessionId);

BrtNetSession* BrtNet_Create(void);
void BrtNet_Destroy(BrtNetSession* session);   // closes it first

// Hosts on (address, port) (port 0: a free port). 0, or an error text.
const char* BrtNet_Host(BrtNetSession* session, uint32_t address, uint16_t port, const char* appId,
                        const char* desc, const char* playerName, NetAddress* own);
// Joins the session at (address, port), waiting up to 5 s; wait (may be 0)
// runs between tries. 0, or an error text.
const char* BrtNet_Join(BrtNetSession* session, uint32_t address, uint16_t port, const char* appId,
                        const char* playerName, NetAddress* own, void (*wait)(void));
const char* BrtNet_Close(BrtNetSession* session);   // tells the others; 0
const char* BrtNet_Send(BrtNetSession* session, const void* data, uint32_t length, const NetAddress* to,
                        int guaranteed);
// Keeps the session (acks, resends, hellos, time-outs) and takes the next
// packet for the game: *length capacity in, bytes out (0 nothing waits).
const char* BrtNet_Receive(BrtNetSession* session, void* buffer, uint32_t* length, NetAddress* from);
const char* BrtNet_PostDesc(BrtNetSession* session, const void* desc, uint32_t length);
// The host's game refuses a machine: it hears what was queued for it for a
// moment, then leaves the session. 0, or an error text.
const char* BrtNet_DeletePlayer(BrtNetSession* session, const NetAddress* who);

// Asks (address, port) for its session; names into buffer as the network
// module expects (each ended by 0, the list by an empty name).
const char* BrtNet_List(uint32_t address, uint16_t port, const char* appId, char* buffer, uint32_t size);
const char* BrtNet_GetDesc(uint32_t address, uint16_t port, const char* appId, const char* name, void* buffer,
                           uint32_t* size);

// The checks and the state change of one received datagram from (address,
// port), as the receive step runs them; 0 taken, 1 dropped.
int BrtNet_HandleDatagram(BrtNetSession* session, const uint8_t* data, uint32_t length, uint32_t address,
                          uint16_t port);
// A session that is hosting (host 1) or joined to a host at (address, port)
// without a socket, for exercising the receive step alone.
void BrtNet_SetUpForTest(BrtNetSession* session, int host, uint32_t sessionId, uint32_t hostAddress,
                         uint16_t hostPort);
uint32_t BrtNet_GetDroppedCount(const BrtNetSession* session);
int BrtNet_GetMemberCount(const BrtNetSession* session);
uint16_t BrtNet_GetPort(const BrtNetSession* session);   // the bound UDP port, 0 none
void BrtNet_SetTimeout(BrtNetSession* session, uint32_t ms);
void BrtNet_SetAdmitTime(BrtNetSession* session, uint32_t ms);
int BrtNet_GetPendingCount(const BrtNetSession* session);   // members the game has not admitted
// The cookie the host's challenge gives the endpoint for that nonce now.
uint32_t BrtNet_CookieFor(const BrtNetSession* session, uint32_t address, uint16_t port, uint32_t nonce);
