/*
 * Builds, checks and reads the binary records that clients and server exchange, and runs the timed
 * upkeep that posts some of them. A NetMsg_Make function writes header and payload into a
 * NetMessage whose size doubles as the write cursor, and NetMsg_Post hands those bytes to the
 * router. NetMsg_CheckRecord screens a record by its type, and the matching NetMsg_Break function
 * copies the payload out through a bounds-checked cursor. A record's layout is therefore spread
 * over its builder, its reader, the minimum-length table and the text offsets in
 * NetMsg_CheckRecord, which have to change together.
 */
#include "world/NetMsg.h"

#include <cstdio>

#include "core/ModuleLife.h"
#include "platform/OsClock.h"
#include "world/Router.h"

static ModuleLife netmsg_life = {"NetMsg", nullptr, false, false};

// ---- Type table ------------------------------------------------------------------

struct netmsg_TypeInfo {
    const char* name;
    uint16_t minLength;   // shortest record the type's reader accepts
};

// Rows are found by type - MSG_FIRST_TYPE, so their order has to follow the type numbers. A
// minimum counts the 16-byte header, the fixed payload and one NUL per trailing text:
// ActorCreateNew is 16 + 88 + 3 = 107, PlaySoundActor 16 + 6 + 1 = 23. For a type with a counted
// list, such as ObjectList, it is the length with a count of zero.
static const netmsg_TypeInfo netmsg_types[MSG_LAST_TYPE - MSG_FIRST_TYPE + 1] = {
    {"RequestClientID", 53},       {"FreeClientID", 20},           {"RequestGameInfo", 16},
    {"SetGameInfo", 29},           {"RequestRedWonLevel", 16},     {"RequestBlueWonLevel", 16},
    {"RequestEndLevel", 16},       {"RequestEndGame", 16},         {"RequestStartPosition", 17},
    {"SetStartPosition", 44},      {"AddStartPosition", 44},       {"RequestNewIt", 20},
    {"RequestNewChickenHolder", 20}, {"MakeMeACorpse", 33},        {"SetClientAddress", 37},
    {"MultiplexPacket", 20},       {"HealthPacket", 16},           {"GetClientData", 16},
    {"RejectJoin", 17},            {"ActorSetPos", 30},            {"ActorCreateNew", 107},
    {"ActorRequestCreate", 16},    {"ActorDelete", 16},            {"WallSetNID", 20},
    {"SectorSetNID", 18},          {"ObjectRequest", 16},          {"ActorSetChor", 18},
    {"EndLevel", 17},              {"EndGame", 16},                {"SetClientGameInfo", 29},
    {"StartHere", 44},             {"PostFragDelta", 28},          {"PostFragUpdate", 20},
    {"PostComment", 17},           {"PostCheat", 17},              {"ActorUseObject", 24},
    {"InstantActor", 32},          {"FXSpawn", 34},                {"SetNewIt", 20},
    {"SetNewChickenHolder", 20},   {"AskForLogicPermission", 17},  {"GrantLogicPermission", 17},
    {"CreateCorpse", 33},          {"ObjectList", 18},             {"HaveServerCreateObject", 35},
    {"QueryLagTime", 16},          {"ResponseLagTime", 16},        {"PostNewLinearDeadReckInfo", 16},
    {"PostArchitectureChanges", 16}, {"WallMessage", 16},          {"SetAtxState100", 20},
    {"PlaySoundActor", 23},        {"PlaySoundPosition", 37},      {"StopSound", 17},
    {"SetGameConfiguration", 20},  {"ResetCTFGame", 16},           {"Explosion", 31},
    {"ShatterWall", 20},           {"ServerCritical", 24},
};

static char netmsg_nameBuffer[24];

const char* NetMsg_GetTypeName(uint32_t type)
{
    if (type >= MSG_FIRST_TYPE && type <= MSG_LAST_TYPE)
        return netmsg_types[type - MSG_FIRST_TYPE].name;
    // Table names last for the whole run, but this text sits in one shared buffer and lasts until
    // the next unknown type is named. Two such results can't be used side by side.
    snprintf(netmsg_nameBuffer, sizeof netmsg_nameBuffer, "(#%d)", int(type));
    return netmsg_nameBuffer;
}

const char* NetMsg_GetName(const uint8_t* record)
{
    return NetMsg_GetTypeName(NetMsg_GetType(record));
}

// ---- Record checks ---------------------------------------------------------------

// Offset just past the NUL of the text starting at `at`, or 0 when the record
// holds no NUL from there on.
static uint32_t netmsg_TextEnd(const uint8_t* r, uint32_t len, uint32_t at)
{
    // Testing the length first keeps len - at from wrapping. A text that is found ends at `at` + 1
    // or later, which leaves 0 free to mean "no NUL": with a text at 22 in a 23-byte record, a NUL
    // in byte 22 gives 23.
    if (at >= len)
        return 0;
    const void* nul = std::memchr(r + at, 0, len - at);
    return nul ? uint32_t(static_cast<const uint8_t*>(nul) - r) + 1 : 0;
}

static int netmsg_Refuse(const char** why, const char* reason)
{
    // A caller that wants just the verdict may pass a null why. Returning 1 lets a check refuse
    // and leave in one statement.
    if (why)
        *why = reason;
    return 1;
}

static int netmsg_CheckMultiplex(const uint8_t* r, uint32_t len, const char** why)
{
    // The count at 16 is followed, from 20 on, by pairs of a 16-bit length and that many record
    // bytes. NetMsg_CheckRecord has already made sure of the first 20 bytes, and off stays within
    // len through the loop, so len - off can't wrap.
    uint32_t count = ByteOrder_GetU32(r + 16);
    uint32_t off = 20;
    for (uint32_t i = 0; i < count; ++i) {
        if (len - off < 2)
            return netmsg_Refuse(why, "multiplex count beyond the packet");
        uint32_t n = ByteOrder_GetU16(r + off);
        off += 2;
        // A carried record needs a full header because its type is read next. Since n is also
        // limited to what is left of a packet of at most NETMSG_MAX_RECORD bytes, the copy below
        // fits its buffer.
        if (n < NETMSG_HEADER_SIZE || n > len - off)
            return netmsg_Refuse(why, "carried record outside the packet");
        const uint8_t* carried = r + off;
        // Refusing a nested multiplex packet keeps the recursion through NetMsg_CheckRecord one
        // level deep.
        if ((NetMsg_GetType(carried) & ~MSG_RELIABLE & MSG_TYPE_MASK) == MSG_MultiplexPacket)
            return netmsg_Refuse(why, "multiplex packet inside a multiplex packet");
        // The carried type keeps the reliable flag of its post.
        uint8_t copy[NETMSG_MAX_RECORD];
        std::memcpy(copy, carried, n);
        // The bit is cleared in a copy because the packet is const here, and NetMsg_CheckRecord
        // would refuse a word with that bit as a bad type word.
        NetMsg_SetType(copy, NetMsg_GetType(copy) & ~MSG_RELIABLE);
        if (NetMsg_CheckRecord(copy, n, why))
            return 1;
        off += n;
    }
    return 0;
}

int NetMsg_CheckRecord(const uint8_t* r, uint32_t len, const char** why)
{
    // Both length limits are tested before anything is read. The upper one is also what
    // netmsg_CheckMultiplex relies on for the size of its copy buffer.
    if (len < NETMSG_HEADER_SIZE)
        return netmsg_Refuse(why, "shorter than a header");
    if (len > NETMSG_MAX_RECORD)
        return netmsg_Refuse(why, "longer than any record");
    uint32_t word = NetMsg_GetType(r);
    // Besides the type bits, MSG_IN_DISPATCH alone may be set; any other bit makes the record
    // invalid.
    if (word & ~MSG_TYPE_MASK & ~MSG_IN_DISPATCH)
        return netmsg_Refuse(why, "bad type word");
    uint32_t type = word & MSG_TYPE_MASK;
    if (type >= MSG_FIRST_CODE && type <= MSG_LAST_CODE) {
        // These codes have no row in the table. 54 is the header plus the 38 payload bytes of a
        // shot, 28 the header plus three 32-bit values, and 16 a bare header.
        uint32_t need = type == MSG_DbmShot ? 54 : type == MSG_DbmAddVel ? 28
                      : (type == 2003 || type == 2019 || type == 2020) ? 16 : 28;
        return len < need ? netmsg_Refuse(why, "payload too short") : 0;
    }
    if (type < MSG_FIRST_TYPE || type > MSG_LAST_TYPE)
        return netmsg_Refuse(why, "unknown type");
    // Once this passes, the fixed fields can be read without further tests, such as the counts at
    // 16 and 18 in the cases below.
    if (len < netmsg_types[type - MSG_FIRST_TYPE].minLength)
        return netmsg_Refuse(why, "payload too short");
    // textAt is the offset of the first trailing text. 0 stands for "no text", which can't be
    // mistaken for an offset because byte 0 belongs to the header.
    uint32_t textAt = 0, texts = 1;
    switch (type) {
    case MSG_RequestClientID:
        // The name has a fixed field, bytes 32 to 51, so its NUL must lie inside that field. The
        // password behind it, at 52, goes through the common text check at the end.
        if (!std::memchr(r + 32, 0, NETMSG_NAME_FIELD))
            return netmsg_Refuse(why, "unterminated name");
        textAt = 52;
        break;
    case MSG_SetGameInfo: case MSG_SetClientGameInfo: textAt = 28; break;
    case MSG_MakeMeACorpse: case MSG_CreateCorpse: textAt = 32; break;
    case MSG_SetClientAddress: textAt = 36; break;
    case MSG_RejectJoin: case MSG_EndLevel: case MSG_PostComment: case MSG_PostCheat: case MSG_StopSound:
        textAt = 16;
        break;
    case MSG_ActorCreateNew: textAt = 104; texts = 3; break;
    case MSG_HaveServerCreateObject: textAt = 34; break;
    case MSG_PlaySoundActor: textAt = 22; break;
    case MSG_PlaySoundPosition: textAt = 36; break;
    case MSG_Explosion: textAt = 30; break;
    case MSG_MultiplexPacket:
        return netmsg_CheckMultiplex(r, len, why);
    case MSG_PostFragUpdate:
        // A team takes one 16-bit score and a client takes two. With 2 teams and 3 clients the
        // record must have 20 + 4 + 12 = 36 bytes. Both counts are 16-bit values, so the 32-bit
        // sum can't overflow.
        if (20 + 2 * uint32_t(ByteOrder_GetU16(r + 16)) + 4 * uint32_t(ByteOrder_GetU16(r + 18)) > len)
            return netmsg_Refuse(why, "count beyond the payload");
        break;
    case MSG_AskForLogicPermission: case MSG_GrantLogicPermission:
        // The count is held to the same limit that the builder applies. Its words start at 17,
        // directly behind the count byte, so they are not aligned.
        if (r[16] > NETMSG_MAX_LOGIC_WORDS || 17 + 4 * uint32_t(r[16]) > len)
            return netmsg_Refuse(why, "count beyond the payload");
        break;
    case MSG_ObjectList:
        if (18 + 2 * uint32_t(ByteOrder_GetU16(r + 16)) > len)
            return netmsg_Refuse(why, "count beyond the payload");
        break;
    case MSG_SetAtxState100:
        // Here the id takes bytes 16 and 17, which moves the count to 18 and the values to 20.
        if (20 + 2 * uint32_t(ByteOrder_GetU16(r + 18)) > len)
            return netmsg_Refuse(why, "count beyond the payload");
        break;
    default:
        break;
    }
    if (textAt) {
        uint32_t at = textAt;
        for (uint32_t i = 0; i < texts; ++i) {
            // The end of one text is the start of the next, so the three texts of ActorCreateNew
            // are walked in a chain, and one missing NUL refuses the record.
            at = netmsg_TextEnd(r, len, at);
            if (!at)
                return netmsg_Refuse(why, "unterminated text");
        }
    }
    return 0;
}

// ---- Writing ---------------------------------------------------------------------

void NetMsg_InitHeader(uint8_t* record, uint32_t cls)
{
    // The whole header is cleared first, so fields that are not set here go out as 0 instead of
    // keeping what the buffer held.
    std::memset(record, 0, NETMSG_HEADER_SIZE);
    uint32_t own = uint32_t(Router_GetOwnClientID()) & 255;
    // The low 8 bits of the address part are the client id and the next 4 the class, all shifted
    // up by 11. Client 3 with class 2 gives 0x203 << 11 = 0x101800.
    NetMsg_SetSource(record, (own | (cls & 15) << 8) << 11);
}

static NetMessage* netmsg_Begin(NetMessage* m, uint32_t cls, uint32_t type)
{
    // Starts a record over in a reused buffer: the size goes back to just behind the header, so
    // payload left by an earlier call is overwritten or lies beyond the size. The type is stored
    // without posting flags; NetMsg_Post adds those.
    NetMsg_InitHeader(m->bytes, cls);
    NetMsg_SetType(m->bytes, type);
    m->size = NETMSG_HEADER_SIZE;
    return m;
}

// The number writers append at m->size and move it on without testing for room. Fixed layouts are
// small enough; a builder with a caller-supplied count has to test the total length before it
// starts writing.
static void netmsg_U8(NetMessage* m, uint32_t v) { m->bytes[m->size++] = uint8_t(v); }
static void netmsg_U16(NetMessage* m, uint32_t v) { ByteOrder_PutU16(m->bytes + m->size, v); m->size += 2; }
static void netmsg_U32(NetMessage* m, uint32_t v) { ByteOrder_PutU32(m->bytes + m->size, v); m->size += 4; }
static void netmsg_F32(NetMessage* m, float v) { ByteOrder_PutF32(m->bytes + m->size, v); m->size += 4; }
static void netmsg_Vec(NetMessage* m, const float v[3])
{
    // A null vector is written as three zeros, so the fields behind it keep their offsets.
    for (int i = 0; i < 3; ++i)
        netmsg_F32(m, v ? v[i] : 0.0f);
}

// Appends a text and its NUL: at most maxChars characters, and never more than
// the buffer holds.
static void netmsg_Text(NetMessage* m, const char* text, uint32_t maxChars)
{
    if (!text)
        text = "";
    // One byte is set aside for the NUL. The subtraction needs m->size to be below
    // NETMSG_MAX_RECORD, which holds because the text follows a short fixed part or texts cut to
    // NETMSG_TEXT_MAX.
    uint32_t room = NETMSG_MAX_RECORD - m->size - 1;
    if (maxChars > room)
        maxChars = room;
    // strnlen stops at maxChars, so a longer text is cut silently and the source needs no NUL
    // within that range.
    uint32_t n = uint32_t(strnlen(text, maxChars));
    std::memcpy(m->bytes + m->size, text, n);
    m->size += n;
    m->bytes[m->size++] = 0;
}

// Builders that leave room for texts after them reserve it here: the longest
// text a builder writes (so that a record with three texts keeps all three).
enum : uint32_t { NETMSG_TEXT_MAX = 127 };

NetMessage* NetMsg_MakeDbmGeneric(uint32_t type)
{
    // Here, as in the other NetMsg_Make functions, the record is a static of the function. The
    // caller doesn't free it, and the next call of the same function overwrites it, so it has to
    // be posted or copied before then.
    static NetMessage m;
    return netmsg_Begin(&m, MSG_CLASS_DBM, type);
}

NetMessage* NetMsg_MakeRouterGeneric(uint32_t type)
{
    static NetMessage m;
    return netmsg_Begin(&m, MSG_CLASS_ROUTER, type);
}

static NetMessage* netmsg_ThreeWords(NetMessage* m, uint32_t cls, uint32_t type, uint32_t a, uint32_t b,
                                     uint32_t c)
{
    // The result is 16 + 3 * 4 = 28 bytes long, the length that NetMsg_CheckRecord asks of
    // PostFragDelta and of the codes with three words.
    netmsg_Begin(m, cls, type);
    netmsg_U32(m, a);
    netmsg_U32(m, b);
    netmsg_U32(m, c);
    return m;
}

NetMessage* NetMsg_MakeDbmMessage(uint32_t type, uint32_t a, uint32_t b, uint32_t c)
{
    static NetMessage m;
    return netmsg_ThreeWords(&m, MSG_CLASS_DBM, type, a, b, c);
}

NetMessage* NetMsg_MakeRouterMessage(uint32_t type, uint32_t a, uint32_t b, uint32_t c)
{
    static NetMessage m;
    return netmsg_ThreeWords(&m, MSG_CLASS_ROUTER, type, a, b, c);
}

NetMessage* NetMsg_MakeServerRequestClientID(const uint8_t* netAddress, const char* name, const char* password)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_ROUTER, MSG_RequestClientID);
    // netAddress must point at 16 readable bytes; unlike the name and the password it may not be
    // null.
    std::memcpy(m.bytes + 16, netAddress, 16);
    // Clearing the field first pads a short name with zeros. At most NETMSG_NAME_FIELD - 1
    // characters are copied over it, so the last byte stays 0 and the name is terminated even when
    // cut.
    std::memset(m.bytes + 32, 0, NETMSG_NAME_FIELD);
    if (name)
        std::memcpy(m.bytes + 32, name, strnlen(name, NETMSG_NAME_FIELD - 1));
    // The address and the name were written by offset, which doesn't move the size. It is set past
    // them by hand so that the password lands at 52, where the reader expects it.
    m.size = 52;
    netmsg_Text(&m, password, NETMSG_TEXT_MAX);
    return &m;
}

static NetMessage* netmsg_OneWord(NetMessage* m, uint32_t cls, uint32_t type, uint32_t v)
{
    netmsg_Begin(m, cls, type);
    netmsg_U32(m, v);
    return m;
}

NetMessage* NetMsg_MakeServerFreeClientID(uint32_t v)
{
    static NetMessage m;
    return netmsg_OneWord(&m, MSG_CLASS_ROUTER, MSG_FreeClientID, v);
}

static NetMessage* netmsg_GameInfo(NetMessage* m, uint32_t type, const GameInfo* info)
{
    // SetGameInfo and SetClientGameInfo share this layout: two 32-bit words, two 16-bit ones, then
    // the name at 16 + 12 = 28.
    netmsg_Begin(m, MSG_CLASS_ROUTER, type);
    netmsg_U32(m, info->flags);
    netmsg_U32(m, info->levelChecksum);
    netmsg_U16(m, info->gameType);
    netmsg_U16(m, info->gameClass);
    netmsg_Text(m, info->name, NETMSG_GAMEINFO_NAME);
    return m;
}

NetMessage* NetMsg_MakeServerSetGameInfo(const GameInfo* info)
{
    static NetMessage m;
    return netmsg_GameInfo(&m, MSG_SetGameInfo, info);
}

NetMessage* NetMsg_MakeServerRequestStartPosition(uint32_t kind)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_ROUTER, MSG_RequestStartPosition);
    netmsg_U8(&m, kind);
    return &m;
}

static NetMessage* netmsg_Start(NetMessage* m, uint32_t cls, uint32_t type, const StartPosition* p)
{
    // The three start position messages carry the same 28 bytes, read back by netmsg_BreakStart.
    // The sector takes 32 bits here, while the other builders that send a sector use 16.
    netmsg_Begin(m, cls, type);
    netmsg_U32(m, p->sectorId);
    netmsg_F32(m, p->x);
    netmsg_F32(m, p->y);
    netmsg_F32(m, p->z);
    netmsg_F32(m, p->pitch);
    netmsg_F32(m, p->yaw);
    netmsg_F32(m, p->roll);
    return m;
}

NetMessage* NetMsg_MakeServerSetStartPosition(const StartPosition* pos)
{
    static NetMessage m;
    return netmsg_Start(&m, MSG_CLASS_ROUTER, MSG_SetStartPosition, pos);
}

NetMessage* NetMsg_MakeServerAddStartPosition(const StartPosition* pos)
{
    static NetMessage m;
    return netmsg_Start(&m, MSG_CLASS_ROUTER, MSG_AddStartPosition, pos);
}

NetMessage* NetMsg_MakeServerRequestNewIt(uint32_t client)
{
    static NetMessage m;
    return netmsg_OneWord(&m, MSG_CLASS_ROUTER, MSG_RequestNewIt, client);
}

NetMessage* NetMsg_MakeServerRequestNewChickenHolder(uint32_t v)
{
    static NetMessage m;
    return netmsg_OneWord(&m, MSG_CLASS_ROUTER, MSG_RequestNewChickenHolder, v);
}

static NetMessage* netmsg_Corpse(NetMessage* m, uint32_t type, const char* item, uint32_t kind, uint32_t sector,
                                 const float pos[3])
{
    // The request (MakeMeACorpse) and the order (CreateCorpse) have one layout, so
    // netmsg_BreakCorpse reads both. The fixed part is 2 + 2 + 12 bytes, which puts the item name
    // at 32.
    netmsg_Begin(m, MSG_CLASS_ROUTER, type);
    netmsg_U16(m, kind);
    netmsg_U16(m, sector);
    netmsg_Vec(m, pos);
    netmsg_Text(m, item, NETMSG_TEXT_MAX);
    return m;
}

NetMessage* NetMsg_MakeServerReqMakeMeACorpse(const char* itemName, uint32_t kind, uint32_t sector,
                                              const float pos[3])
{
    static NetMessage m;
    return netmsg_Corpse(&m, MSG_MakeMeACorpse, itemName, kind, sector, pos);
}

NetMessage* NetMsg_MakeRouterSetClientAddr(uint32_t clientId, const uint8_t* netAddress, const char* name)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_ROUTER, MSG_SetClientAddress);
    netmsg_U32(&m, clientId);
    // The raw address is copied in by hand, so the size has to be moved by the same 16 bytes. That
    // puts the name at 16 + 4 + 16 = 36.
    std::memcpy(m.bytes + m.size, netAddress, 16);
    m.size += 16;
    netmsg_Text(&m, name, NETMSG_CLIENT_NAME);
    return &m;
}

static NetMessage* netmsg_TextOnly(NetMessage* m, uint32_t cls, uint32_t type, const char* text)
{
    netmsg_Begin(m, cls, type);
    // The limit passed is larger than the space left, so netmsg_Text cuts at the end of the
    // buffer: up to NETMSG_MAX_RECORD - 17 characters fit between the header and the NUL.
    netmsg_Text(m, text, NETMSG_MAX_RECORD);
    return m;
}

NetMessage* NetMsg_MakeRouterRejectJoin(const char* reason)
{
    static NetMessage m;
    return netmsg_TextOnly(&m, MSG_CLASS_ROUTER, MSG_RejectJoin, reason);
}

NetMessage* NetMsg_MakeDbmActorSetPos(float x, float y, float z, uint32_t sector)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_ActorSetPos);
    netmsg_F32(&m, x);
    netmsg_F32(&m, y);
    netmsg_F32(&m, z);
    netmsg_U16(&m, sector);
    return &m;
}

NetMessage* NetMsg_MakeDbmActorCreateNew(const NetMsgActorFields* a, uint32_t sector, uint32_t chor,
                                         const char* costume, const char* logic, const char* itemName)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_ActorCreateNew);
    // The sector comes from the parameter; a->sector is not used. The numbers from here to
    // logicClass take 88 bytes and must keep the order in which NetMsg_BreakDbmActorCreateNew
    // reads them.
    netmsg_U16(&m, sector);
    netmsg_U16(&m, chor);
    netmsg_U32(&m, a->netId);
    netmsg_U32(&m, a->flags);
    netmsg_Vec(&m, a->pos);
    netmsg_U16(&m, a->pitch);
    netmsg_U16(&m, a->yaw);
    netmsg_U16(&m, a->roll);
    netmsg_U16(&m, a->repType);
    netmsg_U16(&m, a->eyePitch);
    netmsg_U16(&m, a->eyeYaw);
    netmsg_F32(&m, a->eyeHeight);
    netmsg_Vec(&m, a->vel);
    netmsg_Vec(&m, a->accel);
    netmsg_F32(&m, a->height);
    netmsg_F32(&m, a->radius);
    netmsg_Vec(&m, a->auxVector);
    netmsg_U32(&m, a->logicClass);
    // The three texts are told apart by order alone. A null one is sent as an empty text, so the
    // ones after it are still read as the right field.
    netmsg_Text(&m, costume, NETMSG_TEXT_MAX);
    netmsg_Text(&m, logic, NETMSG_TEXT_MAX);
    netmsg_Text(&m, itemName, NETMSG_TEXT_MAX);
    return &m;
}

NetMessage* NetMsg_MakeDbmWallSetNID(uint32_t sector, uint32_t wall)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_WallSetNID);
    netmsg_U16(&m, sector);
    netmsg_U16(&m, wall);
    return &m;
}

NetMessage* NetMsg_MakeDbmSectorSetNID(uint32_t sector)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_SectorSetNID);
    netmsg_U16(&m, sector);
    return &m;
}

NetMessage* NetMsg_MakeDbmActorSetChor(uint32_t chor)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_ActorSetChor);
    netmsg_U16(&m, chor);
    return &m;
}

NetMessage* NetMsg_MakeDBMEndLevel(const char* text)
{
    static NetMessage m;
    return netmsg_TextOnly(&m, MSG_CLASS_DBM, MSG_EndLevel, text);
}

NetMessage* NetMsg_MakeDbmSetGameInfo(const GameInfo* info)
{
    static NetMessage m;
    return netmsg_GameInfo(&m, MSG_SetClientGameInfo, info);
}

NetMessage* NetMsg_MakeDbmStartHere(const StartPosition* pos)
{
    static NetMessage m;
    return netmsg_Start(&m, MSG_CLASS_DBM, MSG_StartHere, pos);
}

NetMessage* NetMsg_MakeDbmFragDelta(uint32_t client, uint32_t team, uint32_t delta)
{
    static NetMessage m;
    return netmsg_ThreeWords(&m, MSG_CLASS_DBM, MSG_PostFragDelta, client, team, delta);
}

NetMessage* NetMsg_MakeDbmFragUpdate(uint32_t teamCount, const uint16_t* teamScores, uint32_t clientCount,
                                     const uint16_t* clientScores)
{
    static NetMessage m;
    // The length is worked out in 64 bits so that a huge count can't wrap to a small total. On a
    // null result the caller must not go on to NetMsg_Post, which reads the record at once.
    if (teamCount > 0xFFFF || clientCount > 0xFFFF ||
        20 + 2 * uint64_t(teamCount) + 4 * uint64_t(clientCount) > NETMSG_MAX_RECORD)
        return nullptr;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_PostFragUpdate);
    netmsg_U16(&m, teamCount);
    netmsg_U16(&m, clientCount);
    for (uint32_t i = 0; i < teamCount; ++i)
        netmsg_U16(&m, teamScores[i]);
    // clientScores holds two values per client, so the array must have 2 * clientCount entries.
    for (uint32_t i = 0; i < 2 * clientCount; ++i)
        netmsg_U16(&m, clientScores[i]);
    return &m;
}

NetMessage* NetMsg_MakeDbmComment(const char* text)
{
    static NetMessage m;
    return netmsg_TextOnly(&m, MSG_CLASS_DBM, MSG_PostComment, text);
}

NetMessage* NetMsg_MakeDbmCheat(const char* text)
{
    static NetMessage m;
    return netmsg_TextOnly(&m, MSG_CLASS_DBM, MSG_PostCheat, text);
}

NetMessage* NetMsg_MakeDbmActorUseObject(uint32_t a, uint32_t b)
{
    static NetMessage m;
    // The two words make this record 16 + 8 = 24 bytes, its minimum in the type table.
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_ActorUseObject);
    netmsg_U32(&m, a);
    netmsg_U32(&m, b);
    return &m;
}

NetMessage* NetMsg_MakeDbmInstantActor(uint32_t kind, uint32_t sector, const float pos[3])
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_InstantActor);
    // Kind comes before sector here, in the order its reader takes them; a swap would still pass
    // NetMsg_CheckRecord, which looks at lengths and not at meanings.
    netmsg_U16(&m, kind);
    netmsg_U16(&m, sector);
    netmsg_Vec(&m, pos);
    return &m;
}

NetMessage* NetMsg_MakeDbmFXSpawn(uint32_t kind, uint32_t sector, uint32_t parameter, const float pos[3])
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_FXSpawn);
    netmsg_U16(&m, kind);
    netmsg_U16(&m, sector);
    // The parameter is sent as 16 bits and the reader returns it unsigned, so a negative value
    // comes back as a large positive one: -1 is read as 65535.
    netmsg_U16(&m, parameter);
    netmsg_Vec(&m, pos);
    return &m;
}

NetMessage* NetMsg_MakeDbmSetNewIt(uint32_t v)
{
    static NetMessage m;
    // Goes out with the router class although the function name says Dbm, as do
    // NetMsg_MakeDbmSetNewChickenHolder, NetMsg_MakeDbmSetAtxState100 and NetMsg_MakeDbmExplosion.
    return netmsg_OneWord(&m, MSG_CLASS_ROUTER, MSG_SetNewIt, v);
}

NetMessage* NetMsg_MakeDbmSetNewChickenHolder(uint32_t v)
{
    static NetMessage m;
    return netmsg_OneWord(&m, MSG_CLASS_ROUTER, MSG_SetNewChickenHolder, v);
}

static NetMessage* netmsg_Logic(NetMessage* m, uint32_t type, uint32_t count, const uint32_t* words)
{
    // The limit is the one that NetMsg_CheckRecord applies on arrival. Too many words give a null
    // result, which the caller has to test before posting.
    if (count > NETMSG_MAX_LOGIC_WORDS)
        return nullptr;
    netmsg_Begin(m, MSG_CLASS_DBM, type);
    netmsg_U8(m, count);
    for (uint32_t i = 0; i < count; ++i)
        netmsg_U32(m, words[i]);
    return m;
}

NetMessage* NetMsg_MakeDbmAskForLogicPermission(uint32_t count, const uint32_t* words)
{
    static NetMessage m;
    return netmsg_Logic(&m, MSG_AskForLogicPermission, count, words);
}

NetMessage* NetMsg_MakeDbmGrantLogicPermission(uint32_t count, const uint32_t* words)
{
    static NetMessage m;
    return netmsg_Logic(&m, MSG_GrantLogicPermission, count, words);
}

NetMessage* NetMsg_MakeDbmCreateCorpse(const char* itemName, uint32_t kind, uint32_t sector, const float pos[3])
{
    static NetMessage m;
    return netmsg_Corpse(&m, MSG_CreateCorpse, itemName, kind, sector, pos);
}

NetMessage* NetMsg_MakeDbmObjectList(uint32_t count, const uint16_t* numbers)
{
    static NetMessage m;
    // The fixed part is the header and the 16-bit count, 18 bytes. The 64-bit sum keeps a very
    // large count from wrapping past the test.
    if (18 + 2 * uint64_t(count) > NETMSG_MAX_RECORD)
        return nullptr;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_ObjectList);
    netmsg_U16(&m, count);
    for (uint32_t i = 0; i < count; ++i)
        netmsg_U16(&m, numbers[i]);
    return &m;
}

NetMessage* NetMsg_MakeDBMReqMakeObject(const char* itemName, uint32_t sector, const float pos[3], uint32_t v)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_HaveServerCreateObject);
    netmsg_U16(&m, sector);
    netmsg_Vec(&m, pos);
    // This word stands between the position and the name, so the name starts at 16 + 2 + 12 + 4 =
    // 34.
    netmsg_U32(&m, v);
    netmsg_Text(&m, itemName, NETMSG_TEXT_MAX);
    return &m;
}

NetMessage* NetMsg_MakeDbmSetAtxState100(uint32_t id, uint32_t count, const uint16_t* states)
{
    static NetMessage m;
    // The fixed part is 20 bytes here because the id precedes the count. Too many states give a
    // null result and leave the static record as it was.
    if (20 + 2 * uint64_t(count) > NETMSG_MAX_RECORD)
        return nullptr;
    netmsg_Begin(&m, MSG_CLASS_ROUTER, MSG_SetAtxState100);
    netmsg_U16(&m, id);
    netmsg_U16(&m, count);
    for (uint32_t i = 0; i < count; ++i)
        netmsg_U16(&m, states[i]);
    return &m;
}

NetMessage* NetMsg_MakeSoundPlayActor(const char* sound, uint32_t a, uint32_t b, uint32_t c)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_PlaySoundActor);
    // b is written before a, the reverse of the parameter order, and the reader does the same.
    // Both are cut to their low 8 bits, while c keeps all 32.
    netmsg_U8(&m, b);
    netmsg_U8(&m, a);
    netmsg_U32(&m, c);
    netmsg_Text(&m, sound, NETMSG_TEXT_MAX);
    return &m;
}

NetMessage* NetMsg_MakeSoundPlayPosition(const char* sound, uint32_t a, uint32_t b, uint32_t c, uint32_t sector,
                                         const float pos[3])
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_PlaySoundPosition);
    // The position leads in this layout, unlike in the other records that carry a sector and a
    // position. Fixed part: 12 + 2 + 1 + 1 + 4 = 20 bytes, so the name is at 36.
    netmsg_Vec(&m, pos);
    netmsg_U16(&m, sector);
    netmsg_U8(&m, b);
    netmsg_U8(&m, a);
    netmsg_U32(&m, c);
    netmsg_Text(&m, sound, NETMSG_TEXT_MAX);
    return &m;
}

NetMessage* NetMsg_MakeSoundStop(const char* sound)
{
    static NetMessage m;
    return netmsg_TextOnly(&m, MSG_CLASS_DBM, MSG_StopSound, sound);
}

NetMessage* NetMsg_MakeSetConfiguration(uint32_t bits)
{
    static NetMessage m;
    return netmsg_OneWord(&m, MSG_CLASS_ROUTER, MSG_SetGameConfiguration, bits);
}

NetMessage* NetMsg_MakeDbmExplosion(const char* itemName, uint32_t sector, const float pos[3])
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_ROUTER, MSG_Explosion);
    netmsg_U16(&m, sector);
    netmsg_Vec(&m, pos);
    netmsg_Text(&m, itemName, NETMSG_TEXT_MAX);
    return &m;
}

NetMessage* NetMsg_MakeDbmShatterWall(uint32_t sector, uint32_t wall)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_ShatterWall);
    netmsg_U16(&m, sector);
    netmsg_U16(&m, wall);
    return &m;
}

NetMessage* NetMsg_MakeServerCritical(uint32_t gameClass, uint32_t holder1, uint32_t holder2,
                                      const NetMsgCriticalEntry entries[4])
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_ROUTER, MSG_ServerCritical);
    // 96 is 16 + 8 + 4 * 18, the end of a record with four entries. Clearing up to there wipes
    // entries that an earlier call left in the static buffer.
    std::memset(m.bytes + 16, 0, 96 - 16);
    uint32_t entryCount = 0;
    // The game class decides what is sent: class 1 both holders and four entries (96 bytes), class
    // 2 the first holder (24), class 3 the first holder and one entry (42), any other class two
    // zero holders (24). entries is not read when the entry count is 0, so it may then be null.
    switch (gameClass) {
    case 1: entryCount = 4; break;
    case 2: holder2 = 0; break;
    case 3: entryCount = 1; holder2 = 0; break;
    default: holder1 = holder2 = 0; break;
    }
    netmsg_U32(&m, holder1);
    netmsg_U32(&m, holder2);
    for (uint32_t i = 0; i < entryCount; ++i) {
        netmsg_U32(&m, entries[i].netId);
        netmsg_Vec(&m, entries[i].pos);
        netmsg_U16(&m, entries[i].sector);
    }
    return &m;
}

NetMessage* NetMsg_MakeDbmShot(const NetMsgShotHit* hit, const float direction[3], uint32_t a, uint32_t b)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_DbmShot);
    // The payload is 2 + 3 * 4 + 2 + 2 + 12 + 4 + 4 = 38 bytes. half38 goes before half36, and
    // NetMsg_BreakDbmShot depends on that order.
    netmsg_U16(&m, hit->word0);
    netmsg_U32(&m, hit->word2);
    netmsg_U32(&m, hit->word3);
    netmsg_U32(&m, hit->word4);
    netmsg_U16(&m, hit->half38);
    netmsg_U16(&m, hit->half36);
    netmsg_Vec(&m, direction);
    netmsg_U32(&m, a);
    netmsg_U32(&m, b);
    return &m;
}

NetMessage* NetMsg_MakeDbmAddVel(float x, float y, float z)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_DbmAddVel);
    netmsg_F32(&m, x);
    netmsg_F32(&m, y);
    netmsg_F32(&m, z);
    return &m;
}

// ---- Reading ---------------------------------------------------------------------

// A cursor over one record: every read checks that it stays inside the record
// and marks the cursor bad instead of reading past it.
struct netmsg_Reader {
    // The record is borrowed, not copied, so it has to outlive the cursor.
    const uint8_t* r;
    uint32_t len;
    // Offset of the next byte to read, counted from the start of the record and not of the
    // payload. While bad is false it doesn't exceed len.
    uint32_t off;
    // Once set it stays set, and later reads then yield 0. A reader can therefore take several
    // fields and test this once at the end.
    bool bad;
};

static netmsg_Reader netmsg_Open(const uint8_t* r, uint32_t len)
{
    // A null or too short record starts out bad, so no later read touches it. The cursor begins at
    // the payload; the header and its type word are left to the caller.
    return {r, len, NETMSG_HEADER_SIZE, !r || len < NETMSG_HEADER_SIZE};
}

static bool netmsg_Has(netmsg_Reader* rd, uint32_t n)
{
    // bad is tested first because off may lie beyond len in a record shorter than a header, and
    // len - off would then wrap to a large number.
    if (rd->bad || rd->len - rd->off < n) {
        rd->bad = true;
        return false;
    }
    return true;
}

static uint32_t netmsg_RU8(netmsg_Reader* rd)
{
    return netmsg_Has(rd, 1) ? rd->r[rd->off++] : 0;
}

static uint32_t netmsg_RU16(netmsg_Reader* rd)
{
    if (!netmsg_Has(rd, 2))
        return 0;
    // The cursor moves before the value is fetched, hence the - 2 in the next line. A read that
    // fails leaves the cursor where it was.
    rd->off += 2;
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
    for (int i = 0; i < 3; ++i) {
        // The float is read even when v is null, because the cursor must pass it to reach the
        // fields behind.
        float f = netmsg_RF32(rd);
        if (v)
            v[i] = f;
    }
}

// Copies the NUL-terminated text at the cursor, cut to cap - 1 characters and
// always terminated; a text without its NUL inside the record spoils the read.
static void netmsg_RText(netmsg_Reader* rd, char* out, uint32_t cap)
{
    uint32_t end = rd->bad ? 0 : netmsg_TextEnd(rd->r, rd->len, rd->off);
    if (!end) {
        // No NUL was found inside the record, or an earlier read had failed. The output becomes an
        // empty text, so a caller that ignores the result doesn't see old contents.
        rd->bad = true;
        if (out && cap)
            out[0] = 0;
        return;
    }
    uint32_t n = end - 1 - rd->off;
    if (out && cap) {
        // With a cap of 4, a 5-character text keeps 3 characters and its NUL. Being cut is not an
        // error and doesn't show in the result.
        uint32_t keep = n < cap - 1 ? n : cap - 1;
        std::memcpy(out, rd->r + rd->off, keep);
        out[keep] = 0;
    }
    // The cursor passes the whole text even when the copy was cut; otherwise the next text would
    // start in the middle of this one.
    rd->off = end;
}

static int netmsg_Done(const netmsg_Reader* rd) { return rd->bad ? 1 : 0; }

static void netmsg_Set(uint32_t* out, uint32_t v)
{
    // Output pointers passed through here may be null when the caller has no use for the value.
    if (out)
        *out = v;
}

static void netmsg_SetF(float* out, float v)
{
    if (out)
        *out = v;
}

int NetMsg_BreakServerRequestClientID(const uint8_t* r, uint32_t len, uint8_t netAddress[16], char* name,
                                      uint32_t nameCap, char* password, uint32_t passwordCap)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // As in the other NetMsg_Break functions, the result is 0 for success and 1 for a malformed
    // record, and the type word is not looked at: the caller picks the reader. 36 bytes cover the
    // address and the name field, so the search for the name's NUL stays inside the record.
    if (!netmsg_Has(&rd, 36) || !std::memchr(r + 32, 0, NETMSG_NAME_FIELD))
        return 1;
    rd.off = 52;
    netmsg_RText(&rd, password, passwordCap);
    if (rd.bad)
        return 1;
    if (netAddress)
        std::memcpy(netAddress, r + 16, 16);
    // A second cursor that ends at 52 confines the name to its field. It can't fail, because the
    // NUL was found there above.
    netmsg_Reader field = {r, 52, 32, false};
    netmsg_RText(&field, name, nameCap);
    return 0;
}

static int netmsg_BreakOneWord(const uint8_t* r, uint32_t len, uint32_t* v)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    uint32_t w = netmsg_RU32(&rd);
    if (rd.bad)
        return 1;
    // The output is written after the test, so a short record leaves the caller's value alone.
    netmsg_Set(v, w);
    return 0;
}

int NetMsg_BreakServerFreeClientID(const uint8_t* r, uint32_t len, uint32_t* v) { return netmsg_BreakOneWord(r, len, v); }

static int netmsg_BreakGameInfo(const uint8_t* r, uint32_t len, GameInfo* info)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // The fields are read into locals and stored once the name has proved complete, so a malformed
    // record leaves info unchanged. The separate declarations keep the reads in layout order.
    uint32_t flags = netmsg_RU32(&rd), checksum = netmsg_RU32(&rd);
    uint32_t type = netmsg_RU16(&rd), cls = netmsg_RU16(&rd);
    char name[sizeof info->name];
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

static int netmsg_BreakStart(const uint8_t* r, uint32_t len, StartPosition* p)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // Asking for all 28 bytes at once means that the seven reads below can't fail and that p is
    // never left half filled.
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

static int netmsg_BreakCorpse(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* kind,
                              uint32_t* sector, float pos[3])
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // The fixed part and the text's NUL are both tested before the first output is stored, so a
    // refused record changes none of the caller's values. The readers below that end in a name
    // follow the same pattern.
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
    if (!netmsg_Has(&rd, 20) || !netmsg_TextEnd(r, len, 36))
        return 1;
    netmsg_Set(clientId, netmsg_RU32(&rd));
    if (netAddress)
        std::memcpy(netAddress, r + 20, 16);
    // The address was copied by offset, which doesn't move the cursor, so it is set to the name by
    // hand.
    rd.off = 36;
    netmsg_RText(&rd, name, nameCap);
    return netmsg_Done(&rd);
}

static int netmsg_BreakText(const uint8_t* r, uint32_t len, char* text, uint32_t cap)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // The early search for the NUL means that a refused record leaves the caller's text untouched;
    // netmsg_RText alone would blank it.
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
    if (!netmsg_Has(&rd, 14))
        return 1;
    netmsg_SetF(x, netmsg_RF32(&rd));
    netmsg_SetF(y, netmsg_RF32(&rd));
    netmsg_SetF(z, netmsg_RF32(&rd));
    netmsg_Set(sector, netmsg_RU16(&rd));
    return 0;
}

int NetMsg_BreakDbmActorCreateNew(const uint8_t* r, uint32_t len, NetMsgActorFields* a, uint32_t* chor,
                                  char* costume, uint32_t costumeCap, char* logic, uint32_t logicCap,
                                  char* itemName, uint32_t itemCap)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // 88 is the size of the numeric part and 104 its end. The three texts are then followed from
    // NUL to NUL before any output is written; end is 0 as soon as one of them is incomplete.
    uint32_t end = netmsg_Has(&rd, 88) ? netmsg_TextEnd(r, len, 104) : 0;
    end = end ? netmsg_TextEnd(r, len, end) : 0;
    if (!end || !netmsg_TextEnd(r, len, end))
        return 1;
    uint32_t sector = netmsg_RU16(&rd);
    netmsg_Set(chor, netmsg_RU16(&rd));
    // The fields are gathered in a local so that a may be null. The sector, a separate argument of
    // the builder, is returned inside the structure.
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

static int netmsg_BreakTwoHalves(const uint8_t* r, uint32_t len, uint32_t* first, uint32_t* second)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // A null second means that the record has one 16-bit value, so 2 bytes are enough.
    if (!netmsg_Has(&rd, second ? 4 : 2))
        return 1;
    netmsg_Set(first, netmsg_RU16(&rd));
    if (second)
        netmsg_Set(second, netmsg_RU16(&rd));
    return 0;
}

int NetMsg_BreakDbmWallSetNID(const uint8_t* r, uint32_t len, uint32_t* sector, uint32_t* wall)
{
    uint32_t w = 0;
    // The local w is passed instead of wall because a null second would make the helper ask for 2
    // bytes rather than 4. That way a caller may leave out wall and still have the full length
    // checked.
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

int NetMsg_BreakDbmFragUpdate(const uint8_t* r, uint32_t len, uint32_t* teamCount, uint16_t* teamScores,
                              uint32_t* clientCount, uint16_t* clientScores)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    uint32_t teams = netmsg_RU16(&rd), clients = netmsg_RU16(&rd);
    // On entry *teamCount and *clientCount give the room in the arrays, with clientScores holding
    // two values per client. A record with more teams or clients than that is refused, and counts
    // and arrays stay unchanged. At most 6 * 65535 bytes are asked for, so the sum can't overflow.
    if (rd.bad || !netmsg_Has(&rd, 2 * teams + 4 * clients) || teams > *teamCount || clients > *clientCount)
        return 1;
    for (uint32_t i = 0; i < teams; ++i)
        teamScores[i] = uint16_t(netmsg_RU16(&rd));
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

static int netmsg_BreakLogic(const uint8_t* r, uint32_t len, uint32_t* count, uint32_t* words)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    uint32_t n = netmsg_RU8(&rd);
    if (rd.bad || !netmsg_Has(&rd, 4 * n))
        return 1;
    // On entry *count is the capacity of words. It is replaced by the record's count even when
    // that is too large, so after a failure the caller can see how many were sent. A record cut
    // short leaves it unchanged.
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
    // n is the count that the caller has already read from the record. Unlike netmsg_BreakLogic,
    // this leaves *count at the capacity when the values are cut short or don't fit.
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
    uint32_t i = netmsg_RU16(&rd);
    uint32_t n = netmsg_RU16(&rd);
    // The id is held back until the values are accepted, so a refused record leaves all three
    // outputs unchanged.
    if (netmsg_BreakHalves(&rd, n, count, states))
        return 1;
    netmsg_Set(id, i);
    return 0;
}

int NetMsg_BreakSoundPlayActor(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* a,
                               uint32_t* b, uint32_t* c)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    if (!netmsg_Has(&rd, 6) || !netmsg_TextEnd(r, len, 22))
        return 1;
    // b comes first in the record, as NetMsg_MakeSoundPlayActor writes it. Swapping these two
    // lines would exchange the values without any error.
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
    if (!netmsg_Has(&rd, 20) || !netmsg_TextEnd(r, len, 36))
        return 1;
    netmsg_RVec(&rd, pos);
    netmsg_Set(sector, netmsg_RU16(&rd));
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
    if (!netmsg_Has(&rd, 14) || !netmsg_TextEnd(r, len, 30))
        return 1;
    netmsg_Set(sector, netmsg_RU16(&rd));
    netmsg_RVec(&rd, pos);
    netmsg_RText(&rd, name, nameCap);
    return netmsg_Done(&rd);
}

int NetMsg_BreakDbmShatterWall(const uint8_t* r, uint32_t len, uint32_t* sector, uint32_t* wall)
{
    // Both records are a 16-bit sector and a 16-bit wall, and the readers don't look at the type,
    // so one reader serves for both.
    return NetMsg_BreakDbmWallSetNID(r, len, sector, wall);
}

int NetMsg_BreakServerCritical(const uint8_t* r, uint32_t len, uint32_t* holder1, uint32_t* holder2,
                               NetMsgCriticalEntry entries[4])
{
    netmsg_Reader rd = netmsg_Open(r, len);
    if (!netmsg_Has(&rd, 8))
        return 1;
    netmsg_Set(holder1, netmsg_RU32(&rd));
    netmsg_Set(holder2, netmsg_RU32(&rd));
    // The builder sends 0, 1 or 4 entries without a count, so their number follows from the
    // length. In a 42-byte record 18 bytes remain after the holders: the first entry is read and
    // the other three come back as zeros.
    for (int i = 0; i < 4; ++i) {
        NetMsgCriticalEntry e = {};
        // Compared directly instead of through netmsg_Has, since running out of entries is normal
        // here and should not mark the cursor bad.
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

int NetMsg_BreakDbmShot(const uint8_t* r, uint32_t len, NetMsgShotHit* hit, float direction[3], uint32_t* a,
                        uint32_t* b)
{
    netmsg_Reader rd = netmsg_Open(r, len);
    // hit must not be null, while direction, a and b may be. The length is tested first, so hit is
    // either filled completely or not touched.
    if (!netmsg_Has(&rd, 38))
        return 1;
    hit->word0 = netmsg_RU16(&rd);
    hit->word2 = netmsg_RU32(&rd);
    hit->word3 = netmsg_RU32(&rd);
    hit->word4 = netmsg_RU32(&rd);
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

// ---- Posting -----------------------------------------------------------------------

int NetMsg_Post(MsgAddress address, uint32_t flags, NetMessage* msg)
{
    // The flags go into the type argument; the record in msg is not changed here and can be posted
    // again with other flags. msg must not be null, so the result of a builder that can refuse has
    // to be tested first.
    return Router_PostMessage(address, NetMsg_GetType(msg->bytes) | flags, msg->bytes, uint16_t(msg->size));
}

int NetMsg_PostToSelfAndAll(MsgAddress address, uint32_t flags, NetMessage* msg)
{
    return Router_PostToSelfAndAll(address, NetMsg_GetType(msg->bytes) | flags, msg->bytes, uint16_t(msg->size));
}

void NetMsg_SendRaw(uint8_t marker, const uint8_t* netAddress, int guaranteed, const NetMessage* msg)
{
    // One byte longer than a record because the marker goes in front. The buffer is built on the
    // stack and msg stays as it was.
    uint8_t packet[NETMSG_MAX_RECORD + 1];
    uint32_t n = msg->size <= NETMSG_MAX_RECORD ? msg->size : NETMSG_MAX_RECORD;
    packet[0] = marker;
    std::memcpy(packet + 1, msg->bytes, n);
    Router_SendBuffer(packet, n + 1, netAddress, guaranteed);
}

// ---- Life cycle and upkeep -----------------------------------------------------------

static NetMsgUpkeep netmsg_upkeep;
// netmsg_lastAction is the time of the last upkeep action. The others hold the time after which
// their action is due again, not the time it last ran.
static uint32_t netmsg_lastAction, netmsg_announceTime, netmsg_criticalTime, netmsg_objectListTime,
    netmsg_architectureTime, netmsg_scoresTime, netmsg_configTime;

int NetMsg_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&netmsg_life, services, desc, NetMsg_SysInitialize);
    // The terminate entry is filled in when initialisation succeeded and a description was passed.
    if (result == 0 && desc)
        desc->terminate = NetMsg_SysTerminate;
    return result;
}

void NetMsg_SysTerminate(void)
{
    ModuleLife_Terminate(&netmsg_life);
}

int NetMsg_SysOpen(void)
{
    // With the times at 0, the upkeep actions are due as soon as NetMsg_Process runs. The upkeep
    // table itself is not reset here.
    netmsg_lastAction = netmsg_announceTime = netmsg_criticalTime = netmsg_objectListTime = 0;
    netmsg_architectureTime = netmsg_scoresTime = netmsg_configTime = 0;
    return 0;
}

int NetMsg_SysClose(void)
{
    return 0;
}

const NetMsgUpkeep* NetMsg_GetUpkeep(void)
{
    return &netmsg_upkeep;
}

void NetMsg_SetUpkeep(const NetMsgUpkeep* upkeep)
{
    // The table is copied, so the caller's structure may go away afterwards. Null clears the
    // entries, which makes NetMsg_Process return early because the game type then counts as 0.
    if (upkeep)
        netmsg_upkeep = *upkeep;
    else
        netmsg_upkeep = NetMsgUpkeep{};
}

// True (and the next time set) when `when` has passed.
static bool netmsg_Due(uint32_t now, uint32_t* when, uint32_t period, void (*action)(void))
{
    // An absent action counts as not due and leaves its time alone, so it doesn't use up the turn
    // of the actions after it.
    if (!action || now <= *when)
        return false;
    *when = now + period;
    // The next time was set from now and not from the old due time, so a late run delays the
    // following ones and missed periods are not made up.
    action();
    return true;
}

void NetMsg_Process(void)
{
    const NetMsgUpkeep& u = netmsg_upkeep;
    // With no gameType entry the type is 0 and no upkeep runs. Types 4 and 5 announce themselves
    // and send player updates; the postings further down need type 5 and a running level.
    int gameType = u.gameType ? u.gameType() : 0;
    if (gameType != 4 && gameType != 5)
        return;
    uint32_t now = OsClock_GetTime();
    // Leaves at least 333 clock units between two actions, which spreads the traffic out. The
    // unsigned difference stays right when the clock wraps around.
    if (now - netmsg_lastAction < 333)
        return;
    // The player update goes first, and its result tells whether it did anything. When it did, the
    // other actions wait for a later call.
    bool acted = u.postPlayerUpdate && u.postPlayerUpdate(now);
    if (!acted)
        acted = netmsg_Due(now, &netmsg_announceTime, 5000, u.announceSelf);
    if (!acted && gameType == 5 && u.levelRunning && u.levelRunning()) {
        // The chain stops at the first action that is due, so its order is a priority and one call
        // performs at most one action. The ones not reached keep their times and follow later. If
        // they are all due at 10000 and there is no player update, the announcement goes at 10000,
        // the critical record can follow at 10333 (due again after 13833) and the object list at
        // 10666.
        acted = netmsg_Due(now, &netmsg_criticalTime, 3500, u.postCritical) ||
                netmsg_Due(now, &netmsg_objectListTime, 7500, u.postObjectList) ||
                netmsg_Due(now, &netmsg_architectureTime, 15000, u.refreshArchitecture) ||
                netmsg_Due(now, &netmsg_scoresTime, 5000, u.postScores) ||
                netmsg_Due(now, &netmsg_configTime, 10000, u.postGameConfiguration);
    }
    // An idle call doesn't restart the pause, so an action that falls due next can go out at once.
    if (acted)
        netmsg_lastAction = now;
}
