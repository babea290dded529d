/*
 * Runs one game session over UDP: the host keeps the member list, and each side exchanges small
 * datagrams that start with the same 11-byte header. Incoming datagrams pass through
 * BrtNet_HandleDatagram, which sorts them by kind, checks them and changes the session or fills
 * its inbox. There is no background work: resends, hellos and timeouts happen inside
 * BrtNet_Receive, so the game has to call it regularly, even when it expects no data. A member
 * first joins through a challenge and a welcome; the host's game then admits it by sending it a
 * packet. Reliable packets are numbered per destination and stay queued until acknowledged.
 */
#include "standins/BrtNetSession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "core/ByteOrder.h"
#include "platform/OsClock.h"
#include "platform/OsUdp.h"

namespace {

// PROBE, JOIN, CHALLENGE, WELCOME and REFUSE are handled before the session id is compared,
// because one side may not know it yet. MEMBERS, DATA, ACK, HELLO and LEAVE are taken only in an
// open session with the same id. These values go on the wire, so renumbering them breaks play
// between old and new builds.
enum : uint8_t {
    KIND_PROBE = 1,
    KIND_PROBE_REPLY = 2,
    KIND_JOIN = 3,
    KIND_WELCOME = 4,
    KIND_MEMBERS = 5,
    KIND_REFUSE = 6,
    KIND_DATA = 7,
    KIND_ACK = 8,
    KIND_HELLO = 9,
    KIND_LEAVE = 10,
    KIND_CHALLENGE = 11,
};

enum : uint8_t {
    REFUSE_FULL = 0,             // no room: the join ends
    REFUSE_BUSY = 1,             // too many joins waiting: try again shortly
};

// Wire sizes are sums of their fields, and receivers compare most of them exactly. For example a
// challenge is 11 + 8 = 19 bytes and a refusal 11 + 5 = 16, while a join is 35 bytes plus the name
// field.
enum : uint32_t {
    HEADER = 11,                 // magic 4, kind 1, session 4, sender 2
    APP_SIZE = 16,
    PROBE_SIZE = HEADER + APP_SIZE + BRTNET_NAME_SIZE + 2 + BRTNET_DESC_SIZE,   // padded: no reply is larger
    MEMBER_ENTRY = 8,            // id u16, address u32, port u16
    JOIN_SIZE = HEADER + APP_SIZE + 4 + 4 + BRTNET_NAME_SIZE,   // nonce, cookie, name
    CHALLENGE_SIZE = HEADER + 8,                               // nonce, cookie: smaller than a join
    REFUSE_SIZE = HEADER + 5,                                  // nonce, reason
    HELLO_MS = 500,
    RESEND_MS = 200,
    COOKIE_MS = 10000,           // a cookie holds for its window and the next
    REFUSED_GRACE_MS = 1000,     // a machine the game refused hears the refusal, then goes
    WINDOW = 64,                 // reliable packets in flight per destination
    QUEUE_LIMIT = 4096,          // reliable packets waiting per destination
    INBOX_LIMIT = 256,
    EVENT_LEAVE = 1,
};

// Every datagram starts with these four bytes; anything else reaching the port is dropped before
// its other fields are read.
const uint8_t brtnet_magic[4] = {'B', 'R', 'N', '1'};

// A reliable packet keeps its own copy of the payload, since the caller's buffer may be reused
// long before the acknowledgement arrives.
struct Outgoing {
    uint32_t seq;
    uint32_t length;
    uint8_t bytes[BRTNET_MAX_PAYLOAD];
};

// Another machine of the session as seen from this one. Records are value-initialised, so both
// sequence counters start at 0 on both ends and the first reliable packet in each direction
// carries number 0.
struct Member {
    uint16_t id;
    uint32_t address;
    uint16_t port;
    uint32_t lastHeard;
    // On the host: whether the game admitted it (it sent it a packet of its
    // own), and until when a machine not admitted may stay.
    bool admitted;
    bool refused;                // the game hung up on it
    // For a refused machine this becomes the end of its grace time; brtnet_Keep removes any member
    // still not admitted once it has passed.
    uint32_t admitBy;
    uint32_t nextSeq;            // our next reliable sequence number to it
    // It moves on only when a packet is put in the inbox, which gives in-order delivery without
    // duplicates.
    uint32_t expectSeq;          // its next reliable sequence number we take
    uint32_t lastResend;
    std::deque<Outgoing> queue;  // unacknowledged, oldest first
};

// One received packet waiting for the game, or a leave notice built by brtnet_PostLeave. The
// sender is stored as a NetAddress, so the entry stays usable after its member is removed.
struct Inbox {
    uint32_t length;             // 1 with event: a leave
    NetAddress from;
    uint8_t bytes[BRTNET_MAX_PAYLOAD];
};

}  // namespace

// One session, used for either role. A host has id 1 and fills the cookie and admission fields; a
// member uses the host endpoint and the join handshake fields instead.
struct BrtNetSession {
    OsUdp socket = nullptr;
    bool open = false;
    bool host = false;
    // 0 until a session is hosted or joined; a host never picks 0 and a welcome carrying 0 is
    // dropped.
    uint32_t sessionId = 0;
    uint16_t ownId = 0;
    // Used on the host only. It starts at 2 because id 1 is the host's and 0 stands for a machine
    // with no id yet.
    uint16_t nextId = 2;
    // On a member this is the endpoint the host saw its join come from, as told by the welcome.
    uint32_t ownAddress = 0;
    uint16_t ownPort = 0;
    uint32_t hostAddress = 0;
    uint16_t hostPort = 0;
    char appId[APP_SIZE] = {};
    char name[BRTNET_NAME_SIZE] = {};
    uint8_t desc[BRTNET_DESC_SIZE] = {};
    uint32_t descLength = 0;
    uint32_t timeout = BRTNET_TIMEOUT_MS;
    uint32_t lastHello = 0;
    uint32_t dropped = 0;
    // The own machine is never in here, so the size of the session is this count plus one. Adding
    // or erasing moves elements, so a Member pointer or reference must not be kept across either.
    std::vector<Member> members;   // every other member
    std::deque<Inbox> inbox;
    uint32_t admitMs = BRTNET_ADMIT_MS;
    // Drawn anew each time a session is hosted, so cookies from an earlier session no longer
    // match.
    uint64_t cookieKey = 0;
    // Join handshake.
    uint32_t joinNonce = 0;
    uint32_t joinCookie = 0;
    // Set when a fresh cookie has arrived, to make the join loop answer at once instead of waiting
    // out its 250 ms.
    bool challenged = false;
    bool welcomed = false;
    bool refused = false;
    // A busy answer does not end the join. It is remembered so that, if the tries run out, the
    // caller is told the session is full and not that nobody answered.
    bool busy = false;
};

namespace {

// Cuts the text to size - 1 characters and zero-fills the rest; null gives an empty field. With
// size 16 a text of 20 characters keeps 15 and one zero. The size must not be 0.
void brtnet_CopyText(char* out, uint32_t size, const char* text)
{
    uint32_t n = 0;
    if (text)
        for (; n + 1 < size && text[n]; ++n)
            out[n] = text[n];
    // The whole field is sent as it stands, so the tail is cleared to keep leftover memory off the
    // wire.
    std::memset(out + n, 0, size - n);
}

// A fixed-size text field from the wire, always terminated.
void brtnet_ReadText(char* out, uint32_t size, const uint8_t* field)
{
    std::memcpy(out, field, size);
    out[size - 1] = 0;
}

// Layout: magic at 0, kind at 4, session id at 5, sender id at 9. A null session writes zero ids,
// which is what a probe sends, as it belongs to no session. Returns the offset where the body
// starts.
uint32_t brtnet_Header(const BrtNetSession* s, uint8_t* out, uint8_t kind)
{
    std::memcpy(out, brtnet_magic, 4);
    out[4] = kind;
    ByteOrder_PutU32(out + 5, s ? s->sessionId : 0);
    ByteOrder_PutU16(out + 9, s ? s->ownId : 0);
    return HEADER;
}

// A machine's NetAddress names it by session and member id only, so every
// member writes the same 16 bytes for it whatever endpoint it sees.
void brtnet_MakeAddress(NetAddress* out, uint16_t id, uint32_t sessionId)
{
    // Unused bytes are cleared so that two addresses of one machine compare equal byte for byte.
    // The id sits at 4 and the session id at 8, where brtnet_FindByAddress reads them back.
    std::memset(out->bytes, 0, sizeof out->bytes);
    std::memcpy(out->bytes, "BRN", 3);
    ByteOrder_PutU16(out->bytes + 4, id);
    ByteOrder_PutU32(out->bytes + 8, sessionId);
}

// Without a socket nothing is sent, which lets a session set up by BrtNet_SetUpForTest run through
// the same code. The result of the send is not looked at: reliable data is repeated until
// acknowledged, and hellos and member lists go out again periodically.
void brtnet_Send(BrtNetSession* s, uint32_t address, uint16_t port, const uint8_t* data, uint32_t length)
{
    if (s && s->socket)
        OsUdp_Send(s->socket, address, port, data, length);
}

Member* brtnet_FindByEndpoint(BrtNetSession* s, uint32_t address, uint16_t port)
{
    for (Member& m : s->members)
        if (m.address == address && m.port == port)
            return &m;
    return nullptr;
}

// An address made in another session fails the session id test even if its member id exists here.
// The own address gives null too, since the own machine is not in the member list.
Member* brtnet_FindByAddress(BrtNetSession* s, const NetAddress* a)
{
    if (std::memcmp(a->bytes, "BRN", 3) != 0 || ByteOrder_GetU32(a->bytes + 8) != s->sessionId)
        return nullptr;
    uint16_t id = ByteOrder_GetU16(a->bytes + 4);
    for (Member& m : s->members)
        if (m.id == id)
            return &m;
    return nullptr;
}

bool brtnet_IdInUse(const BrtNetSession* s, uint16_t id)
{
    if (id == s->ownId)
        return true;
    for (const Member& m : s->members)
        if (m.id == id)
            return true;
    return false;
}

// The return-route check of a join: a value only a machine that hears the
// host's datagrams at (address, port) can echo, bound to its join's nonce and
// to a time window of the session's own key.
uint32_t brtnet_Cookie(const BrtNetSession* s, uint32_t address, uint16_t port, uint32_t nonce, uint32_t window)
{
    // Address and port fill separate bits (32 to 63 and 16 to 31), so two endpoints never give the
    // same starting value for one nonce and window. The rounds below then spread each input bit
    // over the result.
    uint64_t x = s->cookieKey ^ (uint64_t(address) << 32 | uint64_t(port) << 16) ^ (uint64_t(nonce) * 0x9E3779B97F4A7C15u);
    x ^= uint64_t(window) * 0xC2B2AE3D27D4EB4Fu;
    for (int round = 0; round < 2; ++round) {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9u;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBu;
        x ^= x >> 31;
        x ^= s->cookieKey;
    }
    uint32_t cookie = uint32_t(x ^ (x >> 32));
    // 0 is reserved for "no cookie yet", which a first join sends, so a result of 0 is turned into
    // 1.
    return cookie ? cookie : 1;
}

bool brtnet_CookieHolds(const BrtNetSession* s, uint32_t address, uint16_t port, uint32_t nonce, uint32_t cookie)
{
    // Accepting the previous window as well gives a cookie at least one full window of life. One
    // made at 19,999 ms belongs to window 1 and still holds in window 2, up to 29,999 ms; one made
    // at 10,000 ms ends at the same moment.
    uint32_t window = OsClock_GetTime() / COOKIE_MS;
    return cookie != 0 && (cookie == brtnet_Cookie(s, address, port, nonce, window) ||
                           cookie == brtnet_Cookie(s, address, port, nonce, window - 1));
}

// Members of the host's session that the game has not admitted yet.
uint32_t brtnet_PendingCount(const BrtNetSession* s)
{
    // This includes machines the game hung up on, because BrtNet_DeletePlayer clears their
    // admitted mark until they are removed.
    uint32_t n = 0;
    for (const Member& m : s->members)
        n += !m.admitted;
    return n;
}

void brtnet_PostLeave(BrtNetSession* s, const Member& m)
{
    // A full inbox gives up its oldest entry here, unlike for data, because a leave is posted once
    // and nobody would send it again.
    if (s->inbox.size() >= INBOX_LIMIT)
        s->inbox.pop_front();
    Inbox e{};
    e.length = 1;
    e.bytes[0] = NETWORK_PEER_LEFT;
    brtnet_MakeAddress(&e.from, m.id, s->sessionId);
    s->inbox.push_back(e);
}

void brtnet_SendMembers(BrtNetSession* s)
{
    // The list is a count byte followed by 8-byte entries with the host first, which
    // brtnet_OnMembers relies on. With two admitted members it holds three entries: 11 + 1 + 3 * 8
    // = 36 bytes.
    uint8_t out[HEADER + 1 + (BRTNET_MAX_MEMBERS + 1) * MEMBER_ENTRY];
    uint32_t n = brtnet_Header(s, out, KIND_MEMBERS);
    uint32_t countAt = n++;
    uint8_t count = 0;
    auto add = [&](uint16_t id, uint32_t address, uint16_t port) {
        ByteOrder_PutU16(out + n, id);
        ByteOrder_PutU32(out + n + 2, address);
        ByteOrder_PutU16(out + n + 6, port);
        n += MEMBER_ENTRY;
        ++count;
    };
    // Only machines the game admitted are listed, and only they hear the
    // list: a machine that merely joined the session learns nobody's place.
    add(s->ownId, s->ownAddress, s->ownPort);
    for (const Member& m : s->members)
        if (m.admitted)
            add(m.id, m.address, m.port);
    out[countAt] = count;
    for (const Member& m : s->members)
        if (m.admitted)
            brtnet_Send(s, m.address, m.port, out, n);
}

void brtnet_RemoveMember(BrtNetSession* s, size_t index)
{
    // The notice needs the member's id, so it is posted before the erase. After the erase,
    // references to this member and to those behind it are no longer valid.
    brtnet_PostLeave(s, s->members[index]);
    s->members.erase(s->members.begin() + long(index));
}

// After the header come a reliable flag (1 byte), the sequence number (4), the length (2) and the
// payload, so 100 bytes of payload make a datagram of 118. The length is not checked here;
// BrtNet_Send has already limited it to BRTNET_MAX_PAYLOAD.
void brtnet_SendData(BrtNetSession* s, Member& m, const uint8_t* payload, uint32_t length, bool reliable,
                     uint32_t seq)
{
    uint8_t out[BRTNET_MAX_DATAGRAM];
    uint32_t n = brtnet_Header(s, out, KIND_DATA);
    out[n] = reliable ? 1 : 0;
    ByteOrder_PutU32(out + n + 1, reliable ? seq : 0);
    ByteOrder_PutU16(out + n + 5, length);
    std::memcpy(out + n + 7, payload, length);
    brtnet_Send(s, m.address, m.port, out, n + 7 + length);
}

// Repeats the oldest part of the queue in order, since the receiver takes only the next number it
// expects. With 100 packets waiting, the first 64 go out and the other 36 wait until
// acknowledgements shorten the queue.
void brtnet_Resend(BrtNetSession* s, Member& m, uint32_t now)
{
    m.lastResend = now;
    uint32_t sent = 0;
    for (const Outgoing& o : m.queue) {
        if (++sent > WINDOW)
            break;
        brtnet_SendData(s, m, o.bytes, o.length, true, o.seq);
    }
}

// ---- Receive checks -----------------------------------------------------------

int brtnet_Drop(BrtNetSession* s)
{
    ++s->dropped;
    return 1;
}

int brtnet_OnProbe(BrtNetSession* s, const uint8_t* d, uint32_t length, uint32_t address, uint16_t port)
{
    // Only a probe as long as the reply is answered, so a forged sender
    // cannot make this machine send more than it was sent.
    if (!s->host || length < PROBE_SIZE)
        return brtnet_Drop(s);
    char app[APP_SIZE];
    brtnet_ReadText(app, sizeof app, d + HEADER);
    if (std::strcmp(app, s->appId) != 0)
        return brtnet_Drop(s);
    // Zeroed first, because the description may be shorter than its field and the whole fixed size
    // is sent.
    uint8_t out[PROBE_SIZE] = {};
    uint32_t n = brtnet_Header(s, out, KIND_PROBE_REPLY);
    std::memcpy(out + n, s->appId, APP_SIZE);
    std::memcpy(out + n + APP_SIZE, s->name, BRTNET_NAME_SIZE);
    ByteOrder_PutU16(out + n + APP_SIZE + BRTNET_NAME_SIZE, s->descLength);
    std::memcpy(out + n + APP_SIZE + BRTNET_NAME_SIZE + 2, s->desc, s->descLength);
    brtnet_Send(s, address, port, out, PROBE_SIZE);
    return 0;
}

// Echoes the join's nonce, so the joining machine can tell this answer from one to an earlier
// attempt.
void brtnet_Refuse(BrtNetSession* s, uint32_t address, uint16_t port, uint32_t nonce, uint8_t reason)
{
    uint8_t out[REFUSE_SIZE];
    uint32_t n = brtnet_Header(s, out, KIND_REFUSE);
    ByteOrder_PutU32(out + n, nonce);
    out[n + 4] = reason;
    brtnet_Send(s, address, port, out, REFUSE_SIZE);
}

// A join: a machine already in the session is welcomed again; a new one first
// echoes the cookie of a challenge sent to its endpoint (no state is kept for
// it until then), then becomes a member that the game has a few seconds to
// admit. Members waiting for the game are limited apart from admitted ones.
int brtnet_OnJoin(BrtNetSession* s, const uint8_t* d, uint32_t length, uint32_t address, uint16_t port)
{
    // The length has to match exactly, which also makes the fixed-offset reads below stay inside
    // the datagram.
    if (!s->host || length != JOIN_SIZE)
        return brtnet_Drop(s);
    char app[APP_SIZE];
    brtnet_ReadText(app, sizeof app, d + HEADER);
    if (std::strcmp(app, s->appId) != 0 || (address == s->ownAddress && port == s->ownPort))
        return brtnet_Drop(s);
    uint32_t nonce = ByteOrder_GetU32(d + HEADER + APP_SIZE);
    uint32_t cookie = ByteOrder_GetU32(d + HEADER + APP_SIZE + 4);
    uint32_t now = OsClock_GetTime();
    Member* m = brtnet_FindByEndpoint(s, address, port);
    if (!m) {
        // The cookie is asked only of machines that are not members yet. A first join carries 0,
        // gets a challenge, and comes back with the cookie and the same nonce.
        if (!brtnet_CookieHolds(s, address, port, nonce, cookie)) {
            uint8_t out[CHALLENGE_SIZE];
            uint32_t n = brtnet_Header(s, out, KIND_CHALLENGE);
            ByteOrder_PutU32(out + n, nonce);
            ByteOrder_PutU32(out + n + 4, brtnet_Cookie(s, address, port, nonce, now / COOKIE_MS));
            brtnet_Send(s, address, port, out, CHALLENGE_SIZE);
            return 0;
        }
        // Counts admitted members plus the host; those still waiting have their own limit below.
        // With a maximum of 8, six admitted members (7 with the host) leave room, and seven (8
        // with the host) give a refusal.
        if (s->members.size() - brtnet_PendingCount(s) + 1 >= BRTNET_MAX_MEMBERS) {
            brtnet_Refuse(s, address, port, nonce, REFUSE_FULL);
            return 0;
        }
        if (brtnet_PendingCount(s) >= BRTNET_MAX_PENDING) {
            brtnet_Refuse(s, address, port, nonce, REFUSE_BUSY);
            return 0;
        }
        Member fresh{};
        // Ids go round 2..65535 so that a new member never takes an id still in use.
        do {
            // The counter wraps from 65535 to 0 and is put back to 2. Going round, rather than
            // reusing the lowest free id, also keeps a late packet for a departed machine from
            // soon matching a newcomer.
            fresh.id = s->nextId++;
            if (s->nextId == 0)
                s->nextId = 2;
        } while (fresh.id < 2 || brtnet_IdInUse(s, fresh.id));
        fresh.address = address;
        fresh.port = port;
        fresh.lastHeard = now;
        fresh.admitBy = now + s->admitMs;
        s->members.push_back(std::move(fresh));
        // Taken only after the push, which may move the whole vector.
        m = &s->members.back();
    }
    m->lastHeard = now;
    uint8_t out[HEADER + 12];
    // A member that joins again gets its existing id here, which covers a welcome lost on the way.
    // The endpoint in the reply is the one seen by the host, which the member cannot find out by
    // itself.
    uint32_t n = brtnet_Header(s, out, KIND_WELCOME);
    ByteOrder_PutU32(out + n, nonce);
    ByteOrder_PutU16(out + n + 4, m->id);
    ByteOrder_PutU32(out + n + 6, address);
    ByteOrder_PutU16(out + n + 10, port);
    brtnet_Send(s, address, port, out, n + 12);
    return 0;
}

// The challenge has to come from the host's endpoint and carry the nonce of the running join. A
// zero cookie is dropped because it would look like a first join again.
int brtnet_OnChallenge(BrtNetSession* s, const uint8_t* d, uint32_t length, uint32_t address, uint16_t port)
{
    if (s->host || s->welcomed || length != CHALLENGE_SIZE || address != s->hostAddress || port != s->hostPort ||
        ByteOrder_GetU32(d + HEADER) != s->joinNonce || ByteOrder_GetU32(d + HEADER + 4) == 0)
        return brtnet_Drop(s);
    s->joinCookie = ByteOrder_GetU32(d + HEADER + 4);
    s->challenged = true;
    return 0;
}

// The header's sender must be 1, the host's id. Once one welcome is taken, further welcomes,
// challenges and refusals are dropped, so the own id cannot change in the middle of a session.
int brtnet_OnWelcome(BrtNetSession* s, const uint8_t* d, uint32_t length, uint32_t address, uint16_t port)
{
    if (s->host || s->welcomed || length != HEADER + 12 || address != s->hostAddress || port != s->hostPort ||
        ByteOrder_GetU32(d + HEADER) != s->joinNonce || ByteOrder_GetU16(d + 9) != 1)
        return brtnet_Drop(s);
    uint16_t id = ByteOrder_GetU16(d + HEADER + 4);
    // Read from the header, since this is where the member learns the session id;
    // BrtNet_HandleDatagram has not compared it for this kind.
    uint32_t sessionId = ByteOrder_GetU32(d + 5);
    if (id < 2 || sessionId == 0)
        return brtnet_Drop(s);
    s->ownId = id;
    s->sessionId = sessionId;
    s->ownAddress = ByteOrder_GetU32(d + HEADER + 6);
    s->ownPort = ByteOrder_GetU16(d + HEADER + 10);
    s->welcomed = true;
    s->open = true;
    // The new member knows only the host at first. The others come with the first member list,
    // which the host sends to admitted machines only.
    Member host{};
    host.id = 1;
    host.address = address;
    host.port = port;
    host.lastHeard = OsClock_GetTime();
    s->members.clear();
    s->members.push_back(std::move(host));
    return 0;
}

int brtnet_OnRefuse(BrtNetSession* s, const uint8_t* d, uint32_t length, uint32_t address, uint16_t port)
{
    if (s->host || s->welcomed || length != REFUSE_SIZE || address != s->hostAddress || port != s->hostPort ||
        ByteOrder_GetU32(d + HEADER) != s->joinNonce)
        return brtnet_Drop(s);
    // Only REFUSE_BUSY lets the join loop go on trying; any other reason ends it.
    if (d[HEADER + 4] == REFUSE_BUSY)
        s->busy = true;
    else
        s->refused = true;
    return 0;
}

// The host's list of every member: members that are no longer listed left;
// listed ones that are new are added.
int brtnet_OnMembers(BrtNetSession* s, const uint8_t* d, uint32_t length, uint32_t address, uint16_t port)
{
    if (s->host || !s->welcomed || address != s->hostAddress || port != s->hostPort || length < HEADER + 1)
        return brtnet_Drop(s);
    uint32_t count = d[HEADER];
    if (count == 0 || count > BRTNET_MAX_MEMBERS || length != HEADER + 1 + count * MEMBER_ENTRY)
        return brtnet_Drop(s);
    // The whole list is copied and checked before the session is touched, so a bad entry anywhere
    // leaves the members as they were.
    struct Listed {
        uint16_t id;
        uint32_t address;
        uint16_t port;
    } listed[BRTNET_MAX_MEMBERS];
    bool selfListed = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = d + HEADER + 1 + i * MEMBER_ENTRY;
        listed[i] = {ByteOrder_GetU16(e), ByteOrder_GetU32(e + 2), ByteOrder_GetU16(e + 6)};
        if (listed[i].id == 0 || (listed[i].id == 1 && i != 0))
            return brtnet_Drop(s);
        // Ids and endpoints must both be unique, because members are looked up by either one.
        for (uint32_t j = 0; j < i; ++j)
            if (listed[j].id == listed[i].id ||
                (listed[j].address == listed[i].address && listed[j].port == listed[i].port))
                return brtnet_Drop(s);
        if (listed[i].id == s->ownId)
            selfListed = true;
    }
    // The first entry is the host itself, at the endpoint we talk to.
    if (listed[0].id != 1 || !selfListed)
        return brtnet_Drop(s);
    // Runs backwards so that erasing an entry does not shift those still to be visited. A member
    // listed with a different endpoint counts as gone here and is added afresh below, which the
    // game sees as a leave.
    for (size_t k = s->members.size(); k-- > 0;) {
        Member& m = s->members[k];
        // The host stays under the endpoint used for the join. Its listed address may be the
        // loopback, which BrtNet_Host puts there when bound to every local address.
        if (m.id == 1)
            continue;
        bool still = false;
        for (uint32_t i = 1; i < count; ++i)
            still = still || (listed[i].id == m.id && listed[i].address == m.address && listed[i].port == m.port);
        if (!still)
            brtnet_RemoveMember(s, k);
    }
    uint32_t now = OsClock_GetTime();
    for (uint32_t i = 1; i < count; ++i) {
        if (listed[i].id == s->ownId || brtnet_IdInUse(s, listed[i].id))
            continue;
        if (s->members.size() + 1 >= BRTNET_MAX_MEMBERS)
            break;
        Member m{};
        m.id = listed[i].id;
        m.address = listed[i].address;
        m.port = listed[i].port;
        m.lastHeard = now;
        s->members.push_back(std::move(m));
    }
    return 0;
}

// Unreliable data goes to the inbox as it comes. Reliable data goes there only when its number is
// exactly the expected one, so the game sees it once and in order.
int brtnet_OnData(BrtNetSession* s, Member* m, const uint8_t* d, uint32_t length)
{
    if (length < HEADER + 7)
        return brtnet_Drop(s);
    bool reliable = d[HEADER] != 0;
    uint32_t seq = ByteOrder_GetU32(d + HEADER + 1);
    uint32_t n = ByteOrder_GetU16(d + HEADER + 5);
    if (d[HEADER] > 1 || n == 0 || n > BRTNET_MAX_PAYLOAD || length != HEADER + 7 + n)
        return brtnet_Drop(s);
    if (reliable) {
        // The signed difference keeps the order right when the counter wraps: number 0xFFFFFFFF
        // against an expected 0 gives -1, an old packet, and 1 against 0 gives a future one.
        if (seq != m->expectSeq) {
            // An old one is acknowledged again (our ack was lost); one from
            // the future waits for its turn (the sender resends in order).
            if (int32_t(seq - m->expectSeq) < 0) {
                uint8_t ack[HEADER + 4];
                brtnet_Header(s, ack, KIND_ACK);
                ByteOrder_PutU32(ack + HEADER, seq);
                brtnet_Send(s, m->address, m->port, ack, sizeof ack);
            }
            return 0;
        }
        if (s->inbox.size() >= INBOX_LIMIT)
            return 0;   // not acknowledged: it comes again
        // The acknowledgement makes the sender forget the packet, so it goes out only after the
        // check above has found room in the inbox.
        ++m->expectSeq;
        uint8_t ack[HEADER + 4];
        brtnet_Header(s, ack, KIND_ACK);
        ByteOrder_PutU32(ack + HEADER, seq);
        brtnet_Send(s, m->address, m->port, ack, sizeof ack);
    } else if (s->inbox.size() >= INBOX_LIMIT) {
        return brtnet_Drop(s);
    }
    Inbox e{};
    e.length = n;
    std::memcpy(e.bytes, d + HEADER + 7, n);
    brtnet_MakeAddress(&e.from, m->id, s->sessionId);
    s->inbox.push_back(e);
    return 0;
}

// One acknowledgement covers everything before it, because the receiver takes packets strictly in
// order. With 5, 6 and 7 queued, one for 6 removes 5 and 6 even if the one for 5 was lost.
int brtnet_OnAck(BrtNetSession* s, Member* m, const uint8_t* d, uint32_t length)
{
    if (length != HEADER + 4)
        return brtnet_Drop(s);
    uint32_t seq = ByteOrder_GetU32(d + HEADER);
    // Acknowledgements come in order; one for a packet not sent is ignored.
    while (!m->queue.empty() && int32_t(seq - m->queue.front().seq) >= 0) {
        // The next number to be given out has not been sent, so with nextSeq at 8 an
        // acknowledgement of 8 or more removes nothing.
        if (int32_t(seq - m->nextSeq) >= 0)
            break;
        m->queue.pop_front();
    }
    return 0;
}

// The timed work of an open session: hellos, the host's member list, resends and removals. It runs
// only when BrtNet_Receive is called, so the intervals are minimums and stretch if the game calls
// rarely.
void brtnet_Keep(BrtNetSession* s)
{
    if (!s->open)
        return;
    uint32_t now = OsClock_GetTime();
    if (now - s->lastHello >= HELLO_MS) {
        s->lastHello = now;
        uint8_t hello[HEADER];
        brtnet_Header(s, hello, KIND_HELLO);
        for (const Member& m : s->members)
            brtnet_Send(s, m.address, m.port, hello, HEADER);
        // Repeating the list with every hello makes up for a lost one, as lists are not
        // acknowledged.
        if (s->host && !s->members.empty())
            brtnet_SendMembers(s);
    }
    for (Member& m : s->members)
        if (!m.queue.empty() && now - m.lastResend >= RESEND_MS)
            brtnet_Resend(s, m, now);
    // The host drops silent members and those the game did not admit in
    // time; a member drops only a silent host.
    bool changed = false;
    for (size_t k = s->members.size(); k-- > 0;) {
        Member& m = s->members[k];
        // A member does not judge other members by their silence: the host decides who is in, and
        // its next list removes them.
        bool gone = int32_t(now - m.lastHeard) > int32_t(s->timeout) && (s->host || m.id == 1);
        // The signed difference stays negative while the deadline is ahead, even if the clock
        // wraps in between. The leave tells the machine at once instead of letting it wait for its
        // own timeout.
        if (s->host && !m.admitted && int32_t(now - m.admitBy) > 0) {
            gone = true;
            uint8_t leave[HEADER];
            brtnet_Header(s, leave, KIND_LEAVE);
            brtnet_Send(s, m.address, m.port, leave, HEADER);
        }
        if (gone) {
            // Read before the removal, which ends the reference. A machine that was never on the
            // list needs no new list when it goes.
            changed = changed || m.admitted;
            brtnet_RemoveMember(s, k);
        }
    }
    if (changed && s->host)
        brtnet_SendMembers(s);
}

// Stops when the inbox is full and leaves the rest in the socket, so data is not dropped just
// because the game is slow to read. The count of 4096 bounds one call when datagrams arrive as
// fast as they are handled.
void brtnet_Poll(BrtNetSession* s)
{
    if (!s->socket)
        return;
    uint8_t d[BRTNET_MAX_DATAGRAM];
    for (int i = 0; i < 4096 && s->inbox.size() < INBOX_LIMIT; ++i) {
        uint32_t address = 0;
        uint16_t port = 0;
        int32_t n = OsUdp_Receive(s->socket, d, sizeof d, &address, &port);
        if (n <= 0)
            return;
        if (uint32_t(n) > sizeof d) {
            ++s->dropped;   // cut: longer than any datagram of ours
            continue;
        }
        BrtNet_HandleDatagram(s, d, uint32_t(n), address, port);
    }
}

}  // namespace

// Returns 0 for a datagram that was taken or needed no action and 1 for a dropped one, which is
// also counted unless an argument is null. The length check comes first, so that the header fields
// can be read.
int BrtNet_HandleDatagram(BrtNetSession* s, const uint8_t* d, uint32_t length, uint32_t address, uint16_t port)
{
    if (!s || !d)
        return 1;
    if (length < HEADER || length > BRTNET_MAX_DATAGRAM || std::memcmp(d, brtnet_magic, 4) != 0)
        return brtnet_Drop(s);
    uint8_t kind = d[4];
    uint32_t sessionId = ByteOrder_GetU32(d + 5);
    uint16_t sender = ByteOrder_GetU16(d + 9);
    switch (kind) {
    case KIND_PROBE: return brtnet_OnProbe(s, d, length, address, port);
    case KIND_JOIN: return brtnet_OnJoin(s, d, length, address, port);
    case KIND_CHALLENGE: return brtnet_OnChallenge(s, d, length, address, port);
    case KIND_WELCOME: return brtnet_OnWelcome(s, d, length, address, port);
    case KIND_REFUSE: return brtnet_OnRefuse(s, d, length, address, port);
    case KIND_PROBE_REPLY: return brtnet_Drop(s);   // only the listing's own socket takes these
    default: break;
    }
    if (!s->open || sessionId != s->sessionId)
        return brtnet_Drop(s);
    if (kind == KIND_MEMBERS)
        return brtnet_OnMembers(s, d, length, address, port);
    // Both the endpoint and the id in the header must belong to the same member. Member lists are
    // handled above, where the host's endpoint is checked instead.
    Member* m = brtnet_FindByEndpoint(s, address, port);
    if (!m || m->id != sender)
        return brtnet_Drop(s);
    m->lastHeard = OsClock_GetTime();
    switch (kind) {
    case KIND_DATA: return brtnet_OnData(s, m, d, length);
    case KIND_ACK: return brtnet_OnAck(s, m, d, length);
    case KIND_HELLO: return length == HEADER ? 0 : brtnet_Drop(s);
    case KIND_LEAVE:
        if (length != HEADER)
            return brtnet_Drop(s);
        // Between two ordinary members a leave changes nothing; the member goes when the host's
        // list no longer names it. On a member, a leave from the host removes the host's record
        // but does not close the session.
        if (s->host || m->id == 1) {
            for (size_t k = 0; k < s->members.size(); ++k)
                if (&s->members[k] == m) {
                    // The pointer to the member is no longer valid after this, so the loop ends at
                    // once and nothing below uses it.
                    brtnet_RemoveMember(s, k);
                    break;
                }
            if (s->host)
                brtnet_SendMembers(s);
        }
        return 0;
    default: return brtnet_Drop(s);
    }
}

NetAddress BrtNet_AddressOf(uint16_t id, uint32_t sessionId)
{
    NetAddress a;
    brtnet_MakeAddress(&a, id, sessionId);
    return a;
}

// Returns null when memory runs out. The session is idle until BrtNet_Host or BrtNet_Join opens
// it, and BrtNet_Destroy frees it.
BrtNetSession* BrtNet_Create(void)
{
    return new (std::nothrow) BrtNetSession{};
}

void BrtNet_Destroy(BrtNetSession* s)
{
    if (!s)
        return;
    BrtNet_Close(s);
    delete s;
}

// A xorshift generator whose state is shared by the sessions of the process. The first call seeds
// it from the clock, an address and, where it can be read, /dev/urandom; without that device it
// still works from the first two.
static uint32_t brtnet_Random(void)
{
    static uint32_t state = 0;
    if (!state) {
        state = OsClock_GetTime() ^ uint32_t(reinterpret_cast<uintptr_t>(&state)) ^ 0x9E3779B9u;
        if (FILE* f = std::fopen("/dev/urandom", "rb")) {
            uint32_t r = 0;
            if (std::fread(&r, sizeof r, 1, f) == 1)
                state ^= r;
            std::fclose(f);
        }
        // The shifts below turn a zero state into zero again for good, so it is replaced by 1.
        if (!state)
            state = 1;
    }
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Closes whatever the session was doing, then opens the port. On failure it returns a text and the
// session stays closed; null means success, and the session answers joins as soon as
// BrtNet_Receive is called.
const char* BrtNet_Host(BrtNetSession* s, uint32_t address, uint16_t port, const char* appId, const char* desc,
                        const char* playerName, NetAddress* own)
{
    if (!s || !appId)
        return "BRTNET: no session";
    BrtNet_Close(s);
    s->socket = OsUdp_Open(address, port);
    if (!s->socket)
        return "BRTNET: cannot open the session's port";
    s->host = true;
    s->open = true;
    do
        s->sessionId = brtnet_Random();
    while (s->sessionId == 0);
    s->ownId = 1;
    s->nextId = 2;
    s->cookieKey = uint64_t(brtnet_Random()) << 32 | brtnet_Random();
    // "Any address" is no place to send to, so the loopback is recorded as the host's own address
    // in that case.
    s->ownAddress = address == OS_UDP_ANY ? OS_UDP_LOOPBACK : address;
    // Asked from the socket, because the port passed in may be 0 for a free one.
    s->ownPort = OsUdp_GetPort(s->socket);
    brtnet_CopyText(s->appId, sizeof s->appId, appId);
    // The name shown in listings is the description, or the player's name when the description is
    // null or empty.
    brtnet_CopyText(s->name, sizeof s->name, desc && *desc ? desc : playerName);
    s->descLength = 0;
    s->lastHello = OsClock_GetTime();
    if (own)
        brtnet_MakeAddress(own, s->ownId, s->sessionId);
    return nullptr;
}

// Blocks until welcomed, refused for lack of room, or 5 seconds have passed. A normal join takes
// two round trips: a join without cookie, the challenge, the join with the cookie, the welcome.
// The optional wait function is called whenever no datagram is there, so that the caller can keep
// other work going.
const char* BrtNet_Join(BrtNetSession* s, uint32_t address, uint16_t port, const char* appId,
                        const char* playerName, NetAddress* own, void (*wait)(void))
{
    if (!s || !appId)
        return "BRTNET: no session";
    BrtNet_Close(s);
    s->socket = OsUdp_Open(OS_UDP_ANY, 0);
    if (!s->socket)
        return "BRTNET: cannot open a port";
    s->host = false;
    s->welcomed = s->refused = s->busy = s->challenged = false;
    s->sessionId = 0;
    s->ownId = 0;
    s->hostAddress = address;
    s->hostPort = port;
    brtnet_CopyText(s->appId, sizeof s->appId, appId);
    brtnet_CopyText(s->name, sizeof s->name, playerName);
    // One nonce serves the whole attempt, resends included, because the cookie is bound to it. A
    // new one per try would make each returned cookie fail.
    s->joinNonce = brtnet_Random();
    s->joinCookie = 0;
    uint32_t start = OsClock_GetTime(), lastTry = 0;
    bool first = true;
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 gives
    // 0x200, or 512 ms.
    while (!s->welcomed && !s->refused && OsClock_GetTime() - start < 5000) {
        // A challenge is answered at once with its cookie; otherwise the join
        // goes again every 250 ms (a busy host may have room by then).
        if (first || s->challenged || OsClock_GetTime() - lastTry >= 250) {
            first = s->challenged = false;
            lastTry = OsClock_GetTime();
            uint8_t out[JOIN_SIZE];
            uint32_t n = brtnet_Header(s, out, KIND_JOIN);
            std::memcpy(out + n, s->appId, APP_SIZE);
            ByteOrder_PutU32(out + n + APP_SIZE, s->joinNonce);
            ByteOrder_PutU32(out + n + APP_SIZE + 4, s->joinCookie);
            std::memcpy(out + n + APP_SIZE + 8, s->name, BRTNET_NAME_SIZE);
            brtnet_Send(s, address, port, out, sizeof out);
        }
        uint8_t d[BRTNET_MAX_DATAGRAM];
        uint32_t from = 0;
        uint16_t fromPort = 0;
        int32_t got = OsUdp_Receive(s->socket, d, sizeof d, &from, &fromPort);
        if (got > 0 && uint32_t(got) <= sizeof d)
            BrtNet_HandleDatagram(s, d, uint32_t(got), from, fromPort);
        else if (got == 0) {
            if (wait)
                wait();
            OsClock_Sleep(5);
        }
    }
    // The session was never open, so the socket is closed directly and no leave is sent.
    if (!s->welcomed) {
        const char* why = s->refused || s->busy ? "BRTNET: the session is full" : "BRTNET: no answer from the host";
        OsUdp_Close(s->socket);
        s->socket = nullptr;
        s->members.clear();
        return why;
    }
    s->open = true;
    s->lastHello = OsClock_GetTime();
    if (own)
        brtnet_MakeAddress(own, s->ownId, s->sessionId);
    return nullptr;
}

// Tells the other members once, without waiting for an answer, and drops whatever is still queued,
// reliable packets included. It may be called on a session that is already closed, and the object
// can be hosted or joined again afterwards.
const char* BrtNet_Close(BrtNetSession* s)
{
    if (!s)
        return nullptr;
    if (s->open) {
        uint8_t leave[HEADER];
        brtnet_Header(s, leave, KIND_LEAVE);
        for (const Member& m : s->members)
            brtnet_Send(s, m.address, m.port, leave, HEADER);
    }
    if (s->socket)
        OsUdp_Close(s->socket);
    s->socket = nullptr;
    s->open = false;
    s->welcomed = false;
    s->members.clear();
    s->inbox.clear();
    return nullptr;
}

// With an address the packet goes to that machine, with null to a whole group. Success for a
// guaranteed packet means it was queued, not that it arrived.
const char* BrtNet_Send(BrtNetSession* s, const void* data, uint32_t length, const NetAddress* to, int guaranteed)
{
    if (!s || !s->open)
        return "BRTNET: no session";
    if (!data || length == 0 || length > BRTNET_MAX_PAYLOAD)
        return "BRTNET: bad packet length";
    auto sendTo = [&](Member& m) {
        if (!guaranteed) {
            brtnet_SendData(s, m, static_cast<const uint8_t*>(data), length, false, 0);
            return true;
        }
        if (m.queue.size() >= QUEUE_LIMIT)
            return false;
        Outgoing o;
        o.seq = m.nextSeq++;
        o.length = length;
        std::memcpy(o.bytes, data, length);
        m.queue.push_back(o);
        // Beyond the window the packet is only queued; brtnet_Resend sends it when it has moved
        // into the first 64.
        if (m.queue.size() <= WINDOW)
            brtnet_SendData(s, m, o.bytes, o.length, true, o.seq);
        return true;
    };
    bool ok = true;
    if (to) {
        Member* m = brtnet_FindByAddress(s, to);
        if (!m)
            return "BRTNET: no such machine in the session";
        // The host's game addressing a machine admits it (unless it hangs up):
        // the admitted members learn its place at once.
        if (s->host && !m->admitted && !m->refused) {
            // Marked before the list is sent, so that the new member is both listed and among
            // those who hear it. A refused machine is left out of this, so sending it the refusal
            // does not bring it back in.
            m->admitted = true;
            brtnet_SendMembers(s);
        }
        ok = sendTo(*m);
    } else {
        // For every machine: on the host, those the game admitted; on a
        // member, the host alone (what a member sends before it is in the
        // game, its request to join, is for the host only).
        for (Member& m : s->members)
            if (s->host ? m.admitted : m.id == 1)
                ok = sendTo(m) && ok;
    }
    // In the group case the loop goes on after a full queue, so an error means at least one
    // machine missed the packet while others may have it.
    return ok ? nullptr : "BRTNET: send queue full";
}

// Hands over at most one packet per call. On entry the length is the buffer's size, on return the
// packet's; null with length 0 means nothing is waiting, so the game calls until it sees that.
const char* BrtNet_Receive(BrtNetSession* s, void* buffer, uint32_t* length, NetAddress* from)
{
    if (!length)
        return "BRTNET: no length";
    uint32_t capacity = *length;
    *length = 0;
    if (!s)
        return "BRTNET: no session";
    // Polling comes first, so that packets already in the socket refresh their senders before
    // brtnet_Keep looks for silent ones. It also takes in acknowledgements that make a resend
    // needless.
    brtnet_Poll(s);
    brtnet_Keep(s);
    while (!s->inbox.empty()) {
        Inbox& e = s->inbox.front();
        if (e.length > capacity || !buffer) {
            s->inbox.pop_front();   // too long for the caller: it never gets half a packet
            ++s->dropped;
            continue;
        }
        std::memcpy(buffer, e.bytes, e.length);
        *length = e.length;
        if (from)
            *from = e.from;
        // The entry is removed only after the copies, because e refers to it inside the queue.
        s->inbox.pop_front();
        return nullptr;
    }
    return nullptr;
}

// Stores a copy that probes get back from then on; only a host answers them. Length 0 clears the
// description, and data may then be null.
const char* BrtNet_PostDesc(BrtNetSession* s, const void* desc, uint32_t length)
{
    if (!s || !s->open)
        return "BRTNET: no session";
    if (length > BRTNET_DESC_SIZE || (!desc && length))
        return "BRTNET: description too long";
    if (length)
        std::memcpy(s->desc, desc, length);
    s->descLength = length;
    return nullptr;
}

// One probe of (address, port); the reply's name and description.
static const char* brtnet_Probe(uint32_t address, uint16_t port, const char* appId, char* name, uint8_t* desc,
                                uint32_t* descLength)
{
    // Uses a socket of its own, so listing works without a session and does not disturb a running
    // one.
    OsUdp socket = OsUdp_Open(OS_UDP_ANY, 0);
    if (!socket)
        return "BRTNET: cannot open a port";
    uint8_t out[PROBE_SIZE] = {};
    brtnet_Header(nullptr, out, KIND_PROBE);
    brtnet_CopyText(reinterpret_cast<char*>(out + HEADER), APP_SIZE, appId);
    uint32_t start = OsClock_GetTime(), lastTry = 0;
    bool first = true, answered = false;
    // Blocks for up to one second and repeats the probe every 200 ms, in case either datagram is
    // lost. The outputs are written only when a matching reply arrives.
    while (!answered && OsClock_GetTime() - start < 1000) {
        if (first || OsClock_GetTime() - lastTry >= 200) {
            first = false;
            lastTry = OsClock_GetTime();
            OsUdp_Send(socket, address, port, out, sizeof out);
        }
        uint8_t d[BRTNET_MAX_DATAGRAM];
        uint32_t from = 0;
        uint16_t fromPort = 0;
        int32_t got = OsUdp_Receive(socket, d, sizeof d, &from, &fromPort);
        if (got == 0) {
            OsClock_Sleep(5);
            continue;
        }
        // The socket may receive anything, so the reply has to have the exact size, come from the
        // endpoint asked and be of the right kind. Others are skipped and the wait goes on.
        if (got != int32_t(PROBE_SIZE) || from != address || fromPort != port || std::memcmp(d, brtnet_magic, 4) ||
            d[4] != KIND_PROBE_REPLY)
            continue;
        char app[APP_SIZE];
        brtnet_ReadText(app, sizeof app, d + HEADER);
        uint32_t n = ByteOrder_GetU16(d + HEADER + APP_SIZE + BRTNET_NAME_SIZE);
        if (std::strcmp(app, appId) != 0 || n > BRTNET_DESC_SIZE)
            continue;
        brtnet_ReadText(name, BRTNET_NAME_SIZE, d + HEADER + APP_SIZE);
        std::memcpy(desc, d + HEADER + APP_SIZE + BRTNET_NAME_SIZE + 2, n);
        *descLength = n;
        answered = true;
    }
    OsUdp_Close(socket);
    return answered ? nullptr : "BRTNET: no session found";
}

// Asks the one endpoint given, so the list holds at most one name. No answer is not an error: the
// result is null with an empty list.
const char* BrtNet_List(uint32_t address, uint16_t port, const char* appId, char* buffer, uint32_t size)
{
    if (!buffer || size < 2 || !appId)
        return "BRTNET: no room for the list";
    std::memset(buffer, 0, size);
    char name[BRTNET_NAME_SIZE];
    uint8_t desc[BRTNET_DESC_SIZE];
    uint32_t n = 0;
    if (brtnet_Probe(address, port, appId, name, desc, &n) != nullptr)
        return nullptr;   // no session: an empty list
    size_t len = std::strlen(name);
    // Room is needed for the name, its zero and one more zero that ends the list, so a name of 5
    // characters needs 7 bytes. The second zero comes from clearing the buffer above.
    if (len + 2 > size)
        return "BRTNET: no room for the list";
    std::memcpy(buffer, name, len + 1);
    return nullptr;
}

// The size is the buffer's capacity on entry and the description's length on return, and it stays
// 0 on every error after the first check. A null or empty wanted name accepts whichever session
// answers.
const char* BrtNet_GetDesc(uint32_t address, uint16_t port, const char* appId, const char* wanted, void* buffer,
                           uint32_t* size)
{
    if (!size || !appId)
        return "BRTNET: no size";
    uint32_t capacity = *size;
    *size = 0;
    char name[BRTNET_NAME_SIZE];
    uint8_t desc[BRTNET_DESC_SIZE];
    uint32_t n = 0;
    if (const char* why = brtnet_Probe(address, port, appId, name, desc, &n))
        return why;
    if (wanted && *wanted && std::strcmp(wanted, name) != 0)
        return "BRTNET: no such session";
    if (n > capacity || (!buffer && n))
        return "BRTNET: description too long";
    if (n)
        std::memcpy(buffer, desc, n);
    *size = n;
    return nullptr;
}

// Puts the session in a role without a socket, so that datagrams can be fed to
// BrtNet_HandleDatagram directly; what the code would send goes nowhere.
void BrtNet_SetUpForTest(BrtNetSession* s, int host, uint32_t sessionId, uint32_t hostAddress, uint16_t hostPort)
{
    BrtNet_Close(s);
    s->open = true;
    s->host = host != 0;
    s->sessionId = sessionId;
    s->ownId = host ? 1 : 0;
    s->hostAddress = hostAddress;
    s->hostPort = hostPort;
    s->ownAddress = host ? hostAddress : 0;
    s->ownPort = host ? hostPort : 0;
    brtnet_CopyText(s->appId, sizeof s->appId, NETWORK_APP_ID);
    // A member starts just before its welcome: not open, with the host's endpoint and a known
    // nonce, so a matching welcome completes the join.
    if (!host) {
        s->open = false;
        s->joinNonce = 0x1234;   // the test's welcome carries it
    }
}

uint32_t BrtNet_GetDroppedCount(const BrtNetSession* s) { return s ? s->dropped : 0; }
int BrtNet_GetMemberCount(const BrtNetSession* s) { return s ? int(s->members.size()) : 0; }
void BrtNet_SetTimeout(BrtNetSession* s, uint32_t ms)
{
    if (s)
        s->timeout = ms;
}
uint16_t BrtNet_GetPort(const BrtNetSession* s) { return s ? OsUdp_GetPort(s->socket) : 0; }

// Hangs up on a machine; only the host can do this, and on a member or for an unknown machine it
// returns null without effect. The machine is not removed here but by brtnet_Keep when its time is
// over.
const char* BrtNet_DeletePlayer(BrtNetSession* s, const NetAddress* who)
{
    if (!s || !s->open || !who)
        return "BRTNET: no session";
    Member* m = brtnet_FindByAddress(s, who);
    if (!m || !s->host)
        return nullptr;
    // It hears what the game queued for it (the refusal) for a moment more.
    bool wasAdmitted = m->admitted;
    m->admitted = false;
    m->refused = true;
    uint32_t by = OsClock_GetTime() + REFUSED_GRACE_MS;
    // The grace time may shorten a waiting machine's deadline but not extend it: with 300 ms left
    // it keeps 300 ms, with 4000 ms left it gets 1000. An admitted machine's old deadline means
    // nothing any more, so it is replaced.
    if (wasAdmitted || int32_t(m->admitBy - by) > 0)
        m->admitBy = by;
    // The others learn at once that it is gone. When it is finally removed its admitted mark is
    // already clear, so no second list is sent for it.
    if (wasAdmitted)
        brtnet_SendMembers(s);
    return nullptr;
}

// Gives the cookie a challenge would carry at this moment, so a join can be built without
// receiving one. It holds for the same limited time.
uint32_t BrtNet_CookieFor(const BrtNetSession* s, uint32_t address, uint16_t port, uint32_t nonce)
{
    return s ? brtnet_Cookie(s, address, port, nonce, OsClock_GetTime() / COOKIE_MS) : 0;
}

int BrtNet_GetPendingCount(const BrtNetSession* s)
{
    return s ? int(brtnet_PendingCount(s)) : 0;
}

// Applies to machines that join from now on; those already waiting keep the deadline they were
// given.
void BrtNet_SetAdmitTime(BrtNetSession* s, uint32_t ms)
{
    if (s)
        s->admitMs = ms;
}
