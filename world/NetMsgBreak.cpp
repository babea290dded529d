// The readers of the message records: every field read is checked to lie
// inside the record (world/NetMsg.h).
#include "world/NetMsg.h"

#include <cstring>

#include "world/NetMsgPrivate.h"

// ---- Reading ---------------------------------------------------------------------

// A cursor over one record: every read checks that it stays inside the record
// and marks the cursor bad instead of reading past it.
struct netmsg_Reader {
    // The record is borrowed, so it must outlive the cursor; nothing here copies or frees it.
    const uint8_t* r;
    // Size of the whole record counted from r, header included.
    uint32_t len;
    // Position counted from r, not from the end of the header; it stays at or below len as long as
    // bad is false.
    uint32_t off;
    // Once set it stays set for this cursor, so a run of reads can be checked once at its end.
    bool bad;
};

// Starts the cursor just past the header. A null or too short record gives a cursor that is bad
// from the start, and since its off may then lie beyond len, bad has to be tested before any
// arithmetic on the two.
static netmsg_Reader netmsg_Open(const uint8_t* r, uint32_t len)
{
    return {r, len, NETMSG_HEADER_SIZE, !r || len < NETMSG_HEADER_SIZE};
}

// Asks for n more bytes without moving the cursor, so a reader can check its whole fixed part
// first and then read the fields one by one.
static bool netmsg_Has(netmsg_Reader* rd, uint32_t n)
{
    // The bad test comes first because the subtraction would wrap if off were past len. Comparing
    // the remaining bytes with n, rather than off + n with len, also keeps a large n from
    // overflowing: with len 20 and off 16, n = 4 passes and n = 5 fails.
    if (rd->bad || rd->len - rd->off < n) {
        rd->bad = true;
        return false;
    }
    return true;
}

// A failed read gives 0, which is also a valid value, so callers must look at bad or have checked
// the size beforehand. The wider readers below work the same way.
static uint32_t netmsg_RU8(netmsg_Reader* rd)
{
    return netmsg_Has(rd, 1) ? rd->r[rd->off++] : 0;
}

static uint32_t netmsg_RU16(netmsg_Reader* rd)
{
    if (!netmsg_Has(rd, 2))
        return 0;
    rd->off += 2;
    // The cursor has already moved past the value, hence the step back by its size.
    return ByteOrder_GetU16(rd->r + rd->off - 2);
}

static uint32_t netmsg_RU32(netmsg_Reader* rd)
{
    if (!netmsg_Has(rd, 4))
        return 0;
    rd->off += 4;
    return ByteOrder_GetU32(rd->r + rd->off - 4);
}

static float netmsg_RF32(netmsg_Reader* rd)
{
    if (!netmsg_Has(rd, 4))
        return 0.0f;
    rd->off += 4;
    return ByteOrder_GetF32(rd->r + rd->off - 4);
}

static void netmsg_RVec(netmsg_Reader* rd, float v[3])
{
    // All three floats are read even when v is null, because the fields that follow depend on the
    // cursor having moved 12 bytes.
    for (int i = 0; i < 3; ++i) {
        float f = netmsg_RF32(rd);
        if (v)
            v[i] = f;
    }
}

// Copies the NUL-terminated text at the cursor, cut to cap - 1 characters and
// always terminated; a text without its NUL inside the record spoils the read.
static void netmsg_RText(netmsg_Reader* rd, char* out, uint32_t cap)
{
    // A bad cursor is not searched, since its pointer may be null or its offset out of range.
    // Otherwise end is the offset just past the NUL, and 0 means none was found.
    uint32_t end = rd->bad ? 0 : netmsg_TextEnd(rd->r, rd->len, rd->off);
    if (!end) {
        rd->bad = true;
        if (out && cap)
            out[0] = 0;
        return;
    }
    // Length without the NUL: "abc" at offset 16 has its NUL at 19, so end is 20 and n is 3. With
    // cap 3, keep becomes 2 and out holds "ab".
    uint32_t n = end - 1 - rd->off;
    if (out && cap) {
        uint32_t keep = n < cap - 1 ? n : cap - 1;
        std::memcpy(out, rd->r + rd->off, keep);
        out[keep] = 0;
    }
    // Moves past the full text even when the copy was cut or out was null, so the next field is
    // found at the right place.
    rd->off = end;
}

// Turns the cursor state into the result the readers share: 0 for success, 1 for a malformed
// record.
static int netmsg_Done(const netmsg_Reader* rd) { return rd->bad ? 1 : 0; }

// A null out means the caller does not want the field. The value is an argument and so is read
// before this test, which keeps the cursor in step for skipped fields too.
static void netmsg_Set(uint32_t* out, uint32_t v)
{
    if (out)
        *out = v;
}

static void netmsg_SetF(float* out, float v)
{
    if (out)
        *out = v;
}

// The address lies at 16 to 31, the name in a fixed field from 32 up to 52, and the password runs
// from 52 to its NUL. The address and the name are written only once everything has been checked;
// the password buffer may be set to an empty string on failure.
int NetMsg_BreakServerRequestClientID(const uint8_t* r, uint32_t len, uint8_t netAddress[16], char* name,
                                      uint32_t nameCap, char* password, uint32_t passwordCap)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // The 36 bytes after the header reach exactly to offset 52. This check must come before
    // memchr, which reads the name field without looking at len.
    if (!netmsg_Has(&rd, 36) || !std::memchr(r + 32, 0, NETMSG_NAME_FIELD))
        return 1;
    // The size check did not move the cursor, so it is placed on the password by hand.
    rd.off = 52;
    netmsg_RText(&rd, password, passwordCap);
    if (rd.bad)
        return 1;
    if (netAddress)
        std::memcpy(netAddress, r + 16, 16);
    // A second cursor whose record ends at 52 keeps the name inside its own field, so it cannot
    // run on into the password.
    netmsg_Reader field = {r, 52, 32, false};
    netmsg_RText(&field, name, nameCap);
    return 0;
}

// Shared reader for records whose body is a single u32. On failure v is left untouched.
static int netmsg_BreakOneWord(const uint8_t* r, uint32_t len, uint32_t* v)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    uint32_t w = netmsg_RU32(&rd);
    if (rd.bad)
        return 1;
    netmsg_Set(v, w);
    return 0;
}

int NetMsg_BreakServerFreeClientID(const uint8_t* r, uint32_t len, uint32_t* v) { return netmsg_BreakOneWord(r, len, v); }

// Body: two u32, two u16 and a text. Everything goes into locals first, so a malformed record
// leaves info as it was. info must not be null.
static int netmsg_BreakGameInfo(const uint8_t* r, uint32_t len, GameInfo* info)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // These reads need no checks of their own: a failure marks the cursor and the test after the
    // text catches it.
    uint32_t flags = netmsg_RU32(&rd), checksum = netmsg_RU32(&rd);
    uint32_t type = netmsg_RU16(&rd), cls = netmsg_RU16(&rd);
    char name[sizeof info->name];
    // A name longer than the field in GameInfo is cut to fit and does not make the record fail.
    netmsg_RText(&rd, name, sizeof name);
    if (rd.bad)
        return 1;
    info->flags = flags;
    info->levelChecksum = checksum;
    info->gameType = type;
    info->gameClass = cls;
    std::memcpy(info->name, name, sizeof name);
    return 0;
}

int NetMsg_BreakServerSetGameInfo(const uint8_t* r, uint32_t len, GameInfo* info)
{
    return netmsg_BreakGameInfo(r, len, info);
}

int NetMsg_BreakServerRequestStartPosition(const uint8_t* r, uint32_t len, uint32_t* kind)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    uint32_t k = netmsg_RU8(&rd);
    if (rd.bad)
        return 1;
    netmsg_Set(kind, k);
    return 0;
}

// Shared reader for the three start position records. p must not be null, and it is not touched
// when the record is too short.
static int netmsg_BreakStart(const uint8_t* r, uint32_t len, StartPosition* p)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // Seven fields of 4 bytes make 28; after this one check none of the reads below can fail.
    if (!netmsg_Has(&rd, 28))
        return 1;
    p->sectorId = netmsg_RU32(&rd);
    p->x = netmsg_RF32(&rd);
    p->y = netmsg_RF32(&rd);
    p->z = netmsg_RF32(&rd);
    p->pitch = netmsg_RF32(&rd);
    p->yaw = netmsg_RF32(&rd);
    p->roll = netmsg_RF32(&rd);
    return 0;
}

int NetMsg_BreakServerSetStartPosition(const uint8_t* r, uint32_t len, StartPosition* pos)
{
    return netmsg_BreakStart(r, len, pos);
}

int NetMsg_BreakServerAddStartPosition(const uint8_t* r, uint32_t len, StartPosition* pos)
{
    return netmsg_BreakStart(r, len, pos);
}

int NetMsg_BreakServerRequestNewIt(const uint8_t* r, uint32_t len, uint32_t* client)
{
    return netmsg_BreakOneWord(r, len, client);
}

int NetMsg_BreakServerRequestNewChickenHolder(const uint8_t* r, uint32_t len, uint32_t* v)
{
    return netmsg_BreakOneWord(r, len, v);
}

// Shared by the request for a corpse and the message that creates one. Both the fixed part and the
// text are checked before the first output is written, so a failure leaves all outputs alone.
static int netmsg_BreakCorpse(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* kind,
                              uint32_t* sector, float pos[3])
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // 2 + 2 + 12 bytes of fixed fields after the 16-byte header put the text at offset 32. That
    // offset must change along with the fields.
    if (!netmsg_Has(&rd, 16) || !netmsg_TextEnd(r, len, 32))
        return 1;
    netmsg_Set(kind, netmsg_RU16(&rd));
    netmsg_Set(sector, netmsg_RU16(&rd));
    netmsg_RVec(&rd, pos);
    netmsg_RText(&rd, name, nameCap);
    return netmsg_Done(&rd);
}

int NetMsg_BreakServerReqMakeMeACorpse(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap,
                                       uint32_t* kind, uint32_t* sector, float pos[3])
{
    return netmsg_BreakCorpse(r, len, name, nameCap, kind, sector, pos);
}

int NetMsg_BreakRouterSetClientAddr(const uint8_t* r, uint32_t len, uint32_t* clientId, uint8_t netAddress[16],
                                    char* name, uint32_t nameCap)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // A u32 and a 16-byte address make 20 bytes, so the name starts at 36.
    if (!netmsg_Has(&rd, 20) || !netmsg_TextEnd(r, len, 36))
        return 1;
    netmsg_Set(clientId, netmsg_RU32(&rd));
    if (netAddress)
        std::memcpy(netAddress, r + 20, 16);
    // The address was copied straight from the record without moving the cursor, which still
    // stands at 20.
    rd.off = 36;
    netmsg_RText(&rd, name, nameCap);
    return netmsg_Done(&rd);
}

// Shared reader for records whose body is one text. An empty text, just a NUL at offset 16, is
// valid; a record that ends at the header is not.
static int netmsg_BreakText(const uint8_t* r, uint32_t len, char* text, uint32_t cap)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    if (rd.bad || !netmsg_TextEnd(r, len, 16))
        return 1;
    netmsg_RText(&rd, text, cap);
    return netmsg_Done(&rd);
}

int NetMsg_BreakRouterRejectJoin(const uint8_t* r, uint32_t len, char* text, uint32_t textCap)
{
    return netmsg_BreakText(r, len, text, textCap);
}

int NetMsg_BreakDbmActorSetPos(const uint8_t* r, uint32_t len, float* x, float* y, float* z, uint32_t* sector)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // Three floats and a u16: 12 + 2 bytes.
    if (!netmsg_Has(&rd, 14))
        return 1;
    netmsg_SetF(x, netmsg_RF32(&rd));
    netmsg_SetF(y, netmsg_RF32(&rd));
    netmsg_SetF(z, netmsg_RF32(&rd));
    netmsg_Set(sector, netmsg_RU16(&rd));
    return 0;
}

// Reads 88 bytes of fixed fields followed by three texts back to back. a, chor and the text
// buffers may each be null when the caller does not need them.
int NetMsg_BreakDbmActorCreateNew(const uint8_t* r, uint32_t len, NetMsgActorFields* a, uint32_t* chor,
                                  char* costume, uint32_t costumeCap, char* logic, uint32_t logicCap,
                                  char* itemName, uint32_t itemCap)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // The fixed fields end at 16 + 88 = 104, where the first text starts. Each end found is the
    // start of the next text: "ab" at 104 ends at 107, and the second text is searched from there.
    // All three are proved present before any output is written.
    uint32_t end = netmsg_Has(&rd, 88) ? netmsg_TextEnd(r, len, 104) : 0;
    end = end ? netmsg_TextEnd(r, len, end) : 0;
    if (!end || !netmsg_TextEnd(r, len, end))
        return 1;
    // The reads from here on must follow the order of the fields in the record, as each one starts
    // where the last one stopped.
    uint32_t sector = netmsg_RU16(&rd);
    netmsg_Set(chor, netmsg_RU16(&rd));
    // Collected in a local so that the cursor passes over every field even when a is null.
    NetMsgActorFields f;
    f.sector = sector;
    f.netId = netmsg_RU32(&rd);
    f.flags = netmsg_RU32(&rd);
    netmsg_RVec(&rd, f.pos);
    f.pitch = netmsg_RU16(&rd);
    f.yaw = netmsg_RU16(&rd);
    f.roll = netmsg_RU16(&rd);
    f.repType = netmsg_RU16(&rd);
    f.eyePitch = netmsg_RU16(&rd);
    f.eyeYaw = netmsg_RU16(&rd);
    f.eyeHeight = netmsg_RF32(&rd);
    netmsg_RVec(&rd, f.vel);
    netmsg_RVec(&rd, f.accel);
    f.height = netmsg_RF32(&rd);
    f.radius = netmsg_RF32(&rd);
    netmsg_RVec(&rd, f.auxVector);
    f.logicClass = netmsg_RU32(&rd);
    netmsg_RText(&rd, costume, costumeCap);
    netmsg_RText(&rd, logic, logicCap);
    netmsg_RText(&rd, itemName, itemCap);
    if (rd.bad)
        return 1;
    if (a)
        *a = f;
    return 0;
}

// Reads one or two u16. A null second does more than drop the value: the record then needs only 2
// bytes instead of 4.
static int netmsg_BreakTwoHalves(const uint8_t* r, uint32_t len, uint32_t* first, uint32_t* second)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    if (!netmsg_Has(&rd, second ? 4 : 2))
        return 1;
    netmsg_Set(first, netmsg_RU16(&rd));
    if (second)
        netmsg_Set(second, netmsg_RU16(&rd));
    return 0;
}

int NetMsg_BreakDbmWallSetNID(const uint8_t* r, uint32_t len, uint32_t* sector, uint32_t* wall)
{
    // A local is passed instead of wall, so the record must hold both halves even when the caller
    // passes a null wall.
    uint32_t w = 0;
    int result = netmsg_BreakTwoHalves(r, len, sector, &w);
    if (!result)
        netmsg_Set(wall, w);
    return result;
}

int NetMsg_BreakDbmSectorSetNID(const uint8_t* r, uint32_t len, uint32_t* sector)
{
    return netmsg_BreakTwoHalves(r, len, sector, nullptr);
}

int NetMsg_BreakDbmActorSetChor(const uint8_t* r, uint32_t len, uint32_t* chor)
{
    return netmsg_BreakTwoHalves(r, len, chor, nullptr);
}

int NetMsg_BreakDBMEndLevel(const uint8_t* r, uint32_t len, char* text, uint32_t textCap)
{
    return netmsg_BreakText(r, len, text, textCap);
}

int NetMsg_BreakDbmSetGameInfo(const uint8_t* r, uint32_t len, GameInfo* info)
{
    return netmsg_BreakGameInfo(r, len, info);
}

int NetMsg_BreakDbmStartHere(const uint8_t* r, uint32_t len, StartPosition* pos)
{
    return netmsg_BreakStart(r, len, pos);
}

// Shared reader for three u32 in a row; the 12 bytes are checked before any output is written.
static int netmsg_BreakThreeWords(const uint8_t* r, uint32_t len, uint32_t* a, uint32_t* b, uint32_t* c)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    if (!netmsg_Has(&rd, 12))
        return 1;
    netmsg_Set(a, netmsg_RU32(&rd));
    netmsg_Set(b, netmsg_RU32(&rd));
    netmsg_Set(c, netmsg_RU32(&rd));
    return 0;
}

int NetMsg_BreakDbmFragDelta(const uint8_t* r, uint32_t len, uint32_t* client, uint32_t* team, uint32_t* delta)
{
    return netmsg_BreakThreeWords(r, len, client, team, delta);
}

// On entry teamCount and clientCount hold the room in the arrays, on success the numbers read; on
// failure they keep their old values. Neither may be null. clientScores needs two elements for
// each client counted.
int NetMsg_BreakDbmFragUpdate(const uint8_t* r, uint32_t len, uint32_t* teamCount, uint16_t* teamScores,
                              uint32_t* clientCount, uint16_t* clientScores)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    uint32_t teams = netmsg_RU16(&rd), clients = netmsg_RU16(&rd);
    // A team takes one u16 and a client two: 2 teams and 3 clients need 4 + 12 = 16 bytes. Both
    // counts come from u16 fields, so the sum is at most 393210 and cannot overflow.
    if (rd.bad || !netmsg_Has(&rd, 2 * teams + 4 * clients) || teams > *teamCount || clients > *clientCount)
        return 1;
    for (uint32_t i = 0; i < teams; ++i)
        teamScores[i] = uint16_t(netmsg_RU16(&rd));
    // The pairs are stored flat, so client i has elements 2 * i and 2 * i + 1.
    for (uint32_t i = 0; i < 2 * clients; ++i)
        clientScores[i] = uint16_t(netmsg_RU16(&rd));
    *teamCount = teams;
    *clientCount = clients;
    return 0;
}

int NetMsg_BreakDbmComment(const uint8_t* r, uint32_t len, char* text, uint32_t textCap)
{
    return netmsg_BreakText(r, len, text, textCap);
}

int NetMsg_BreakDbmCheat(const uint8_t* r, uint32_t len, char* text, uint32_t textCap)
{
    return netmsg_BreakText(r, len, text, textCap);
}

int NetMsg_BreakDbmActorUseObject(const uint8_t* r, uint32_t len, uint32_t* a, uint32_t* b)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    if (!netmsg_Has(&rd, 8))
        return 1;
    netmsg_Set(a, netmsg_RU32(&rd));
    netmsg_Set(b, netmsg_RU32(&rd));
    return 0;
}

// Same fixed fields as the corpse records, but with no text after them.
int NetMsg_BreakDbmInstantActor(const uint8_t* r, uint32_t len, uint32_t* kind, uint32_t* sector, float pos[3])
{
    netmsg_Reader rd = netmsg_Open(r, len);
    if (!netmsg_Has(&rd, 16))
        return 1;
    netmsg_Set(kind, netmsg_RU16(&rd));
    netmsg_Set(sector, netmsg_RU16(&rd));
    netmsg_RVec(&rd, pos);
    return 0;
}

int NetMsg_BreakDbmFXSpawn(const uint8_t* r, uint32_t len, uint32_t* kind, uint32_t* sector, uint32_t* parameter,
                           float pos[3])
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // Three u16 and a vector: 6 + 12 bytes.
    if (!netmsg_Has(&rd, 18))
        return 1;
    netmsg_Set(kind, netmsg_RU16(&rd));
    netmsg_Set(sector, netmsg_RU16(&rd));
    netmsg_Set(parameter, netmsg_RU16(&rd));
    netmsg_RVec(&rd, pos);
    return 0;
}

int NetMsg_BreakDbmSetNewIt(const uint8_t* r, uint32_t len, uint32_t* v) { return netmsg_BreakOneWord(r, len, v); }

int NetMsg_BreakDbmSetNewChickenHolder(const uint8_t* r, uint32_t len, uint32_t* v)
{
    return netmsg_BreakOneWord(r, len, v);
}

// A u8 count followed by that many u32. On entry count holds the capacity of words and must not be
// null.
static int netmsg_BreakLogic(const uint8_t* r, uint32_t len, uint32_t* count, uint32_t* words)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    uint32_t n = netmsg_RU8(&rd);
    // The count is at most 255, so 4 * n is at most 1020.
    if (rd.bad || !netmsg_Has(&rd, 4 * n))
        return 1;
    // The capacity is saved because count is overwritten before the comparison. A caller whose
    // array is too small thus gets 1 together with the number of words it needs, while words stays
    // untouched. A record that is too short leaves count as it was.
    uint32_t capacity = *count;
    *count = n;
    if (n > capacity)
        return 1;
    for (uint32_t i = 0; i < n; ++i)
        words[i] = netmsg_RU32(&rd);
    return 0;
}

int NetMsg_BreakDbmAskForLogicPermission(const uint8_t* r, uint32_t len, uint32_t* count, uint32_t* words)
{
    return netmsg_BreakLogic(r, len, count, words);
}

int NetMsg_BreakDbmGrantLogicPermission(const uint8_t* r, uint32_t len, uint32_t* count, uint32_t* words)
{
    return netmsg_BreakLogic(r, len, count, words);
}

int NetMsg_BreakDbmCreateCorpse(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* kind,
                                uint32_t* sector, float pos[3])
{
    return netmsg_BreakCorpse(r, len, name, nameCap, kind, sector, pos);
}

// A u16 count followed by that many u16 values; count carries the capacity in.
static int netmsg_BreakHalves(netmsg_Reader* rd, uint32_t n, uint32_t* count, uint16_t* values)
{
    // If reading the count failed, n arrives as 0, and only the bad mark keeps that from passing
    // as an empty list. A genuine count of 0 succeeds and sets count to 0. When n exceeds the
    // capacity, count keeps its old value, unlike in netmsg_BreakLogic.
    if (rd->bad || !netmsg_Has(rd, 2 * n) || n > *count)
        return 1;
    for (uint32_t i = 0; i < n; ++i)
        values[i] = uint16_t(netmsg_RU16(rd));
    *count = n;
    return 0;
}

int NetMsg_BreakDbmObjectList(const uint8_t* r, uint32_t len, uint32_t* count, uint16_t* numbers)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    uint32_t n = netmsg_RU16(&rd);
    return netmsg_BreakHalves(&rd, n, count, numbers);
}

int NetMsg_BreakDBMReqMakeObject(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* sector,
                                 float pos[3], uint32_t* v)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // 2 + 12 + 4 bytes of fixed fields put the text at 16 + 18 = 34.
    if (!netmsg_Has(&rd, 18) || !netmsg_TextEnd(r, len, 34))
        return 1;
    netmsg_Set(sector, netmsg_RU16(&rd));
    netmsg_RVec(&rd, pos);
    netmsg_Set(v, netmsg_RU32(&rd));
    netmsg_RText(&rd, name, nameCap);
    return netmsg_Done(&rd);
}

int NetMsg_BreakDbmSetAtxState100(const uint8_t* r, uint32_t len, uint32_t* id, uint32_t* count, uint16_t* states)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // The id precedes the count in the record, so it is read first but handed out only once the
    // list has been accepted.
    uint32_t i = netmsg_RU16(&rd);
    uint32_t n = netmsg_RU16(&rd);
    if (netmsg_BreakHalves(&rd, n, count, states))
        return 1;
    netmsg_Set(id, i);
    return 0;
}

int NetMsg_BreakSoundPlayActor(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* a,
                               uint32_t* b, uint32_t* c)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // Two single bytes and a u32 make 6, so the text starts at 22.
    if (!netmsg_Has(&rd, 6) || !netmsg_TextEnd(r, len, 22))
        return 1;
    // The first byte belongs to b and the second to a, the reverse of the parameter order;
    // swapping these lines would swap the values.
    netmsg_Set(b, netmsg_RU8(&rd));
    netmsg_Set(a, netmsg_RU8(&rd));
    netmsg_Set(c, netmsg_RU32(&rd));
    netmsg_RText(&rd, name, nameCap);
    return netmsg_Done(&rd);
}

int NetMsg_BreakSoundPlayPosition(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* a,
                                  uint32_t* b, uint32_t* c, uint32_t* sector, float pos[3])
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // 12 + 2 + 1 + 1 + 4 = 20 bytes, so the text starts at 36.
    if (!netmsg_Has(&rd, 20) || !netmsg_TextEnd(r, len, 36))
        return 1;
    netmsg_RVec(&rd, pos);
    netmsg_Set(sector, netmsg_RU16(&rd));
    // Here too b comes before a in the record.
    netmsg_Set(b, netmsg_RU8(&rd));
    netmsg_Set(a, netmsg_RU8(&rd));
    netmsg_Set(c, netmsg_RU32(&rd));
    netmsg_RText(&rd, name, nameCap);
    return netmsg_Done(&rd);
}

int NetMsg_BreakSoundStop(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap)
{
    return netmsg_BreakText(r, len, name, nameCap);
}

int NetMsg_BreakSetGameConfig(const uint8_t* r, uint32_t len, uint32_t* bits)
{
    return netmsg_BreakOneWord(r, len, bits);
}

int NetMsg_BreakDbmExplosion(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* sector,
                             float pos[3])
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // A u16 and a vector make 14 bytes, so the text starts at 30.
    if (!netmsg_Has(&rd, 14) || !netmsg_TextEnd(r, len, 30))
        return 1;
    netmsg_Set(sector, netmsg_RU16(&rd));
    netmsg_RVec(&rd, pos);
    netmsg_RText(&rd, name, nameCap);
    return netmsg_Done(&rd);
}

// Has the same two halves as the wall record, so it follows any change made to that reader.
int NetMsg_BreakDbmShatterWall(const uint8_t* r, uint32_t len, uint32_t* sector, uint32_t* wall)
{
    return NetMsg_BreakDbmWallSetNID(r, len, sector, wall);
}

// Two u32 are required, followed by up to four entries of 18 bytes. Fewer entries are not an
// error: if entries is given, all four elements are written, with zeros for those the record does
// not hold.
int NetMsg_BreakServerCritical(const uint8_t* r, uint32_t len, uint32_t* holder1, uint32_t* holder2,
                               NetMsgCriticalEntry entries[4])
{
    netmsg_Reader rd = netmsg_Open(r, len);
    if (!netmsg_Has(&rd, 8))
        return 1;
    netmsg_Set(holder1, netmsg_RU32(&rd));
    netmsg_Set(holder2, netmsg_RU32(&rd));
    for (int i = 0; i < 4; ++i) {
        NetMsgCriticalEntry e = {};
        // An entry is 4 + 12 + 2 bytes and is read whole or not at all. With 28 bytes left after
        // the two holders, the first entry takes 18 and the remaining 10 are ignored. The
        // subtraction cannot wrap, as the check above leaves off within len.
        if (rd.len - rd.off >= 18) {
            e.netId = netmsg_RU32(&rd);
            netmsg_RVec(&rd, e.pos);
            e.sector = netmsg_RU16(&rd);
        }
        if (entries)
            entries[i] = e;
    }
    return 0;
}

// hit must not be null; direction, a and b may be.
int NetMsg_BreakDbmShot(const uint8_t* r, uint32_t len, NetMsgShotHit* hit, float direction[3], uint32_t* a,
                        uint32_t* b)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // 2 + 3 * 4 + 2 * 2 + 12 + 2 * 4 = 38 bytes, which covers every read below.
    if (!netmsg_Has(&rd, 38))
        return 1;
    hit->word0 = netmsg_RU16(&rd);
    hit->word2 = netmsg_RU32(&rd);
    hit->word3 = netmsg_RU32(&rd);
    hit->word4 = netmsg_RU32(&rd);
    // half38 comes before half36 in the record, so these two lines must keep their order.
    hit->half38 = netmsg_RU16(&rd);
    hit->half36 = netmsg_RU16(&rd);
    netmsg_RVec(&rd, direction);
    netmsg_Set(a, netmsg_RU32(&rd));
    netmsg_Set(b, netmsg_RU32(&rd));
    return 0;
}

int NetMsg_BreakDbmAddVel(const uint8_t* r, uint32_t len, float* x, float* y, float* z)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // Three floats, checked together so that x, y and z are either all read or all left alone.
    if (!netmsg_Has(&rd, 12))
        return 1;
    netmsg_SetF(x, netmsg_RF32(&rd));
    netmsg_SetF(y, netmsg_RF32(&rd));
    netmsg_SetF(z, netmsg_RF32(&rd));
    return 0;
}

int NetMsg_BreakDbmMessage(const uint8_t* r, uint32_t len, uint32_t* a, uint32_t* b, uint32_t* c)
{
    return netmsg_BreakThreeWords(r, len, a, b, c);
}

int NetMsg_BreakRouterMessage(const uint8_t* r, uint32_t len, uint32_t* a, uint32_t* b, uint32_t* c)
{
    return netmsg_BreakThreeWords(r, len, a, b, c);
}
