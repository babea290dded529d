// The builders of the message records: each fills a record of its own and
// returns it (world/NetMsg.h).
#include "world/NetMsg.h"

#include <cstring>

#include "world/Router.h"

// ---- Writing ---------------------------------------------------------------------

void NetMsg_InitHeader(uint8_t* record, uint32_t cls)
{
    // Only the header is cleared here. Body bytes keep whatever an earlier build left in the
    // record, so bytes at or past size mean nothing unless a builder clears them itself.
    std::memset(record, 0, NETMSG_HEADER_SIZE);
    // The own client id is cut to 8 bits and the class to 4, so neither can spill into its
    // neighbour. The id lands in bits 11 to 18 of the source and the class in bits 19 to 22: id 3
    // with class 2 gives 0x203 << 11 = 0x101800.
    uint32_t own = uint32_t(Router_GetOwnClientID()) & 255;
    NetMsg_SetSource(record, (own | (cls & 15) << 8) << 11);
}

// Starts a record over. From here on size is both the record's length and the write position, and
// the append helpers below advance it, so the order of their calls is the layout on the wire. A
// builder must call this before it appends anything, or it would write on after the previous
// message.
static NetMessage* netmsg_Begin(NetMessage* m, uint32_t cls, uint32_t type)
{
    NetMsg_InitHeader(m->bytes, cls);
    NetMsg_SetType(m->bytes, type);
    m->size = NETMSG_HEADER_SIZE;
    return m;
}

// Keeps the low 8 bits only: 300 is stored as 44. Neither this nor the other number writers check
// the space left, so a builder with a variable count has to test the total length before its first
// write.
static void netmsg_U8(NetMessage* m, uint32_t v) { m->bytes[m->size++] = uint8_t(v); }
static void netmsg_U16(NetMessage* m, uint32_t v) { ByteOrder_PutU16(m->bytes + m->size, v); m->size += 2; }
static void netmsg_U32(NetMessage* m, uint32_t v) { ByteOrder_PutU32(m->bytes + m->size, v); m->size += 4; }
static void netmsg_F32(NetMessage* m, float v) { ByteOrder_PutF32(m->bytes + m->size, v); m->size += 4; }
// A null vector is written as three zeros, so the record keeps its 12 bytes and the fields after
// it stay at their offsets.
static void netmsg_Vec(NetMessage* m, const float v[3])
{
    for (int i = 0; i < 3; ++i)
        netmsg_F32(m, v ? v[i] : 0.0f);
}

// Appends a text and its NUL: at most maxChars characters, and never more than
// the buffer holds.
static void netmsg_Text(NetMessage* m, const char* text, uint32_t maxChars)
{
    // A null text still produces its NUL; a reader that walks from text to text would otherwise
    // lose its place.
    if (!text)
        text = "";
    // The 1 taken off is the byte for the NUL. The subtraction is unsigned, so callers must arrive
    // with size below NETMSG_MAX_RECORD.
    uint32_t room = NETMSG_MAX_RECORD - m->size - 1;
    if (maxChars > room)
        maxChars = room;
    // strnlen never looks past maxChars, so a longer text is cut rather than refused: 200
    // characters under a limit of 127 copy 127 and advance size by 128.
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
    // The record is static, as in the other builders: the caller must not free it, and the next
    // call of the same builder overwrites it and returns the same pointer. Records of two
    // different builders can be held side by side, but two results of one builder cannot.
    static NetMessage m;
    return netmsg_Begin(&m, MSG_CLASS_DBM, type);
}

NetMessage* NetMsg_MakeRouterGeneric(uint32_t type)
{
    static NetMessage m;
    return netmsg_Begin(&m, MSG_CLASS_ROUTER, type);
}

// Shared layout of three 32-bit words behind the header. The caller passes its own static record,
// so builders that share this helper still do not overwrite each other.
static NetMessage* netmsg_ThreeWords(NetMessage* m, uint32_t cls, uint32_t type, uint32_t a, uint32_t b,
                                     uint32_t c)
{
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

// Uses fixed offsets instead of the append helpers for its first two fields: the address at 16,
// the name at 32, then the password from 52 as a NUL-terminated text. netAddress must point to 16
// readable bytes; name and password may be null.
NetMessage* NetMsg_MakeServerRequestClientID(const uint8_t* netAddress, const char* name, const char* password)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_ROUTER, MSG_RequestClientID);
    std::memcpy(m.bytes + 16, netAddress, 16);
    // netmsg_Begin leaves the body alone, so without this a short name would be followed by the
    // tail of the name from an earlier call.
    std::memset(m.bytes + 32, 0, NETMSG_NAME_FIELD);
    // At most NETMSG_NAME_FIELD - 1 characters are copied, so the cleared field always ends in a
    // NUL.
    if (name)
        std::memcpy(m.bytes + 32, name, strnlen(name, NETMSG_NAME_FIELD - 1));
    // The copies above did not move size, so it is set by hand to the end of the name field before
    // the password is appended.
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

// Writes 12 bytes of numbers, then the name from offset 28, cut to NETMSG_GAMEINFO_NAME
// characters. Both game info messages use it and differ only in type, so a change of layout here
// reaches both.
static NetMessage* netmsg_GameInfo(NetMessage* m, uint32_t type, const GameInfo* info)
{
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

// Only the low byte of kind travels.
NetMessage* NetMsg_MakeServerRequestStartPosition(uint32_t kind)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_ROUTER, MSG_RequestStartPosition);
    netmsg_U8(&m, kind);
    return &m;
}

// Start positions carry the sector as 32 bits, while the actor, sound and effect records below use
// 16. With six floats behind it the record is 16 + 4 + 24 = 44 bytes long.
static NetMessage* netmsg_Start(NetMessage* m, uint32_t cls, uint32_t type, const StartPosition* p)
{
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

// Kind is at 16, sector at 18, position at 20 and the item name from 32. The request and the
// creation message share this layout. Kind and sector have 16 bits each, and a null pos is sent as
// the origin.
static NetMessage* netmsg_Corpse(NetMessage* m, uint32_t type, const char* item, uint32_t kind, uint32_t sector,
                                 const float pos[3])
{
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
    // The address is raw bytes, copied without any byte order conversion, so size has to be
    // advanced by hand. It fills 20 to 35 and the name starts at 36.
    std::memcpy(m.bytes + m.size, netAddress, 16);
    m.size += 16;
    netmsg_Text(&m, name, NETMSG_CLIENT_NAME);
    return &m;
}

// Passing the whole record size as the limit leaves the cut to netmsg_Text, which keeps what fits
// behind the header with one byte left for the NUL.
static NetMessage* netmsg_TextOnly(NetMessage* m, uint32_t cls, uint32_t type, const char* text)
{
    netmsg_Begin(m, cls, type);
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

// The fixed part is 88 bytes, so the texts start at 104. With three texts of at most 128 bytes
// each, NUL included, the record never exceeds 488 bytes. The numeric fields of a are read without
// a null check, but the three texts may be null.
NetMessage* NetMsg_MakeDbmActorCreateNew(const NetMsgActorFields* a, uint32_t sector, uint32_t chor,
                                         const char* costume, const char* logic, const char* itemName)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_ActorCreateNew);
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
    // The texts carry no lengths: the second can be found only by passing the NUL of the first,
    // and the third by passing both. Their order is therefore part of the format, and a field
    // added after them would have no fixed offset.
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

// Sent with the router class despite its name, because netmsg_GameInfo sets that class for both of
// its callers.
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

// The words go out as client, team, delta. A negative delta travels as its 32-bit two's
// complement, so -1 is sent as 0xFFFFFFFF.
NetMessage* NetMsg_MakeDbmFragDelta(uint32_t client, uint32_t team, uint32_t delta)
{
    static NetMessage m;
    return netmsg_ThreeWords(&m, MSG_CLASS_DBM, MSG_PostFragDelta, client, team, delta);
}

NetMessage* NetMsg_MakeDbmFragUpdate(uint32_t teamCount, const uint16_t* teamScores, uint32_t clientCount,
                                     const uint16_t* clientScores)
{
    static NetMessage m;
    // 20 is the header plus the two counts; a team takes one 16-bit score and a client two. Two
    // teams and eight clients give 20 + 4 + 32 = 56 bytes. The sum is made in 64 bits so that
    // large counts cannot wrap past the test, and the counts must also fit their 16-bit fields.
    // Callers have to expect null.
    if (teamCount > 0xFFFF || clientCount > 0xFFFF ||
        20 + 2 * uint64_t(teamCount) + 4 * uint64_t(clientCount) > NETMSG_MAX_RECORD)
        return nullptr;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_PostFragUpdate);
    netmsg_U16(&m, teamCount);
    netmsg_U16(&m, clientCount);
    for (uint32_t i = 0; i < teamCount; ++i)
        netmsg_U16(&m, teamScores[i]);
    // clientScores holds two values per client, stored next to each other, so the array must have
    // 2 * clientCount entries.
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
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_ActorUseObject);
    netmsg_U32(&m, a);
    netmsg_U32(&m, b);
    return &m;
}

NetMessage* NetMsg_MakeDbmInstantActor(uint32_t kind, uint32_t sector, const float pos[3])
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_InstantActor);
    netmsg_U16(&m, kind);
    netmsg_U16(&m, sector);
    netmsg_Vec(&m, pos);
    return &m;
}

// The parameter goes before the position in the record, and like kind and sector it has 16 bits.
NetMessage* NetMsg_MakeDbmFXSpawn(uint32_t kind, uint32_t sector, uint32_t parameter, const float pos[3])
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_FXSpawn);
    netmsg_U16(&m, kind);
    netmsg_U16(&m, sector);
    netmsg_U16(&m, parameter);
    netmsg_Vec(&m, pos);
    return &m;
}

// Uses the router class, unlike the builders around it.
NetMessage* NetMsg_MakeDbmSetNewIt(uint32_t v)
{
    static NetMessage m;
    return netmsg_OneWord(&m, MSG_CLASS_ROUTER, MSG_SetNewIt, v);
}

NetMessage* NetMsg_MakeDbmSetNewChickenHolder(uint32_t v)
{
    static NetMessage m;
    return netmsg_OneWord(&m, MSG_CLASS_ROUTER, MSG_SetNewChickenHolder, v);
}

// The count takes a single byte, so the words start at the odd offset 17 and are not aligned.
// Three words make a record of 16 + 1 + 12 = 29 bytes.
static NetMessage* netmsg_Logic(NetMessage* m, uint32_t type, uint32_t count, const uint32_t* words)
{
    // Tested before netmsg_Begin, so a refused call leaves the builder's previous record as it
    // was.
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
    // 18 is the header plus the 16-bit count, and each number adds two bytes: 100 numbers need
    // 218. The 64-bit sum keeps a huge count from wrapping to a small length.
    if (18 + 2 * uint64_t(count) > NETMSG_MAX_RECORD)
        return nullptr;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_ObjectList);
    netmsg_U16(&m, count);
    for (uint32_t i = 0; i < count; ++i)
        netmsg_U16(&m, numbers[i]);
    return &m;
}

// v is the last argument but is written before the name, so that the numbers keep fixed offsets:
// sector 16, position 18, v 30, name from 34.
NetMessage* NetMsg_MakeDBMReqMakeObject(const char* itemName, uint32_t sector, const float pos[3], uint32_t v)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_HaveServerCreateObject);
    netmsg_U16(&m, sector);
    netmsg_Vec(&m, pos);
    netmsg_U32(&m, v);
    netmsg_Text(&m, itemName, NETMSG_TEXT_MAX);
    return &m;
}

NetMessage* NetMsg_MakeDbmSetAtxState100(uint32_t id, uint32_t count, const uint16_t* states)
{
    static NetMessage m;
    // The same length test as for the object list, with two more bytes for id: three states need
    // 26 bytes.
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
    // b goes before a, the reverse of the parameter order, and each keeps only its low byte.
    // Swapping these two lines would exchange the values at offsets 16 and 17.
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
    // Here position and sector come first, which moves b to 30, a to 31, c to 32 and the sound
    // name to 36. The two play records therefore cannot be read with the same offsets.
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

// The game class decides how much is sent. entries is read only for classes 1 and 3, so it is not
// touched for the others. Both holders go out in each case, zeroed where the class does not use
// them, which keeps the entries at offset 24.
NetMessage* NetMsg_MakeServerCritical(uint32_t gameClass, uint32_t holder1, uint32_t holder2,
                                      const NetMsgCriticalEntry entries[4])
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_ROUTER, MSG_ServerCritical);
    // 96 is the largest form: header 16, two holders 8, four entries of 18 bytes. Clearing all of
    // it stops a shorter record from keeping entries of an earlier call behind its end.
    std::memset(m.bytes + 16, 0, 96 - 16);
    uint32_t entryCount = 0;
    // Class 1 keeps both holders and sends four entries, 96 bytes in all. Class 2 sends holder1
    // alone in 24 bytes, class 3 holder1 and one entry in 42, and other classes two zero holders
    // in 24.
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

// word0 is sent as 16 bits but word2 to word4 as 32, and half38 goes before half36. The direction
// therefore starts at 34, a at 46 and b at 50, for a length of 54.
NetMessage* NetMsg_MakeDbmShot(const NetMsgShotHit* hit, const float direction[3], uint32_t a, uint32_t b)
{
    static NetMessage m;
    netmsg_Begin(&m, MSG_CLASS_DBM, MSG_DbmShot);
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
