// The NetMsg module: message records, addresses, the builders and readers of
// every message type, and the periodic network upkeep.
//
// A record is a 16-byte header of four little-endian u32 words (dest, source,
// target, type) followed by a byte-packed payload: fields follow each other
// without alignment, integers little-endian, floats IEEE single. Records are
// read and written only through the byte helpers below, never by overlaying
// structures, and carry no pointers. A size word (the record's length, header
// included) travels beside the record in memory and is never sent.
//
// Builders fill a buffer of their own and return it; the next call of the same
// builder overwrites it, so callers post or copy the record first. Readers are
// given the record and its length, check that every field they read lies inside
// the record, copy texts bounded and terminated into the caller's buffers, and
// return 0, or 1 (nothing trustworthy written) for a record too short for its
// type, an unterminated text or a count that does not fit. Sector, wall and
// object indexes are returned untouched: the consumers check them against the
// running level.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Services.h"

struct ModuleDesc;

// ---- Addresses ----------------------------------------------------------------

// MsgAddress: bits 0-10 object number, 11-18 client id, 19-22 class, 23-31 zero.
// A NID (object id) is an address of class 0: client << 11 | object number.
typedef uint32_t MsgAddress;
typedef uint32_t NID;

constexpr MsgAddress NetMsg_MakeAddress(uint32_t cls, uint32_t client, uint32_t object)
{
    return (cls & 15) << 19 | (client & 255) << 11 | (object & 0x7FF);
}
constexpr uint32_t NetMsg_AddressClient(MsgAddress a) { return (a & 0x7F800) >> 11; }
constexpr uint32_t NetMsg_AddressClass(MsgAddress a) { return (a & 0x780000) >> 19; }
constexpr uint32_t NetMsg_AddressObject(MsgAddress a) { return a & 0x7FF; }
constexpr MsgAddress NetMsg_AddressToAll(MsgAddress a) { return a & 0x7807FF; }  // client cleared

enum : uint32_t {
    MSG_CLASS_DBM = 0,
    MSG_CLASS_SERVER = 2,
    MSG_CLASS_ROUTER = 3,
    MSG_CLASS_DEADRECK = 4,
    MSG_CLASS_COUNT = 16,
};

// Client ids: 0 everybody, 1 the host, 2 the static level objects, 3..254 players.
enum : uint32_t { CLIENT_ALL = 0, CLIENT_HOST = 1, CLIENT_LEVEL = 2, CLIENT_MAX = 255 };

constexpr uint32_t MSG_RELIABLE = 0x80000000u;   // flag of the posting services' type argument
constexpr uint32_t MSG_IN_DISPATCH = 0x8000u;    // stays in the stored type
constexpr uint32_t MSG_TYPE_MASK = 0x7FFFu;

// ---- The record ---------------------------------------------------------------

enum : uint32_t {
    NETMSG_DEST = 0,
    NETMSG_SOURCE = 4,
    NETMSG_TARGET = 8,
    NETMSG_TYPE = 12,
    NETMSG_HEADER_SIZE = 16,
    NETMSG_MAX_RECORD = 512,     // no record this system builds or accepts is longer
    NETMSG_PACKET_MARKER = 'G',  // first byte of every packet, the record follows
};

// A record with its size word: `size` bytes of `bytes` are the record.
struct NetMessage {
    uint32_t size;
    uint8_t bytes[NETMSG_MAX_RECORD];
};

inline uint32_t NetMsg_GetDest(const uint8_t* r) { return ByteOrder_GetU32(r + NETMSG_DEST); }
inline uint32_t NetMsg_GetSource(const uint8_t* r) { return ByteOrder_GetU32(r + NETMSG_SOURCE); }
inline uint32_t NetMsg_GetTarget(const uint8_t* r) { return ByteOrder_GetU32(r + NETMSG_TARGET); }
inline uint32_t NetMsg_GetType(const uint8_t* r) { return ByteOrder_GetU32(r + NETMSG_TYPE); }
inline void NetMsg_SetDest(uint8_t* r, uint32_t v) { ByteOrder_PutU32(r + NETMSG_DEST, v); }
inline void NetMsg_SetSource(uint8_t* r, uint32_t v) { ByteOrder_PutU32(r + NETMSG_SOURCE, v); }
inline void NetMsg_SetTarget(uint8_t* r, uint32_t v) { ByteOrder_PutU32(r + NETMSG_TARGET, v); }
inline void NetMsg_SetType(uint8_t* r, uint32_t v) { ByteOrder_PutU32(r + NETMSG_TYPE, v); }
// A message whose target has object number 0 is global, whatever its client bits.
inline bool NetMsg_IsGlobal(const uint8_t* r) { return NetMsg_AddressObject(NetMsg_GetTarget(r)) == 0; }

// Message types (1001..1059) and codes (2001..2026).
enum : uint32_t {
    MSG_RequestClientID = 1001, MSG_FreeClientID, MSG_RequestGameInfo, MSG_SetGameInfo,
    MSG_RequestRedWonLevel, MSG_RequestBlueWonLevel, MSG_RequestEndLevel, MSG_RequestEndGame,
    MSG_RequestStartPosition, MSG_SetStartPosition, MSG_AddStartPosition, MSG_RequestNewIt,
    MSG_RequestNewChickenHolder, MSG_MakeMeACorpse, MSG_SetClientAddress, MSG_MultiplexPacket,
    MSG_HealthPacket, MSG_GetClientData, MSG_RejectJoin, MSG_ActorSetPos, MSG_ActorCreateNew,
    MSG_ActorRequestCreate, MSG_ActorDelete, MSG_WallSetNID, MSG_SectorSetNID, MSG_ObjectRequest,
    MSG_ActorSetChor, MSG_EndLevel, MSG_EndGame, MSG_SetClientGameInfo, MSG_StartHere,
    MSG_PostFragDelta, MSG_PostFragUpdate, MSG_PostComment, MSG_PostCheat, MSG_ActorUseObject,
    MSG_InstantActor, MSG_FXSpawn, MSG_SetNewIt, MSG_SetNewChickenHolder, MSG_AskForLogicPermission,
    MSG_GrantLogicPermission, MSG_CreateCorpse, MSG_ObjectList, MSG_HaveServerCreateObject,
    MSG_QueryLagTime, MSG_ResponseLagTime, MSG_PostNewLinearDeadReckInfo, MSG_PostArchitectureChanges,
    MSG_WallMessage, MSG_SetAtxState100, MSG_PlaySoundActor, MSG_PlaySoundPosition, MSG_StopSound,
    MSG_SetGameConfiguration, MSG_ResetCTFGame, MSG_Explosion, MSG_ShatterWall, MSG_ServerCritical,
    MSG_FIRST_TYPE = MSG_RequestClientID,
    MSG_LAST_TYPE = MSG_ServerCritical,

    MSG_DbmShot = 2001, MSG_DbmAddVel = 2002,
    MSG_DbmEvent = 2006, MSG_DbmNextStop = 2007, MSG_DbmPrevStop = 2008, MSG_DbmGotoStop = 2010,
    MSG_DbmMasterOn = 2013, MSG_DbmMasterOff = 2014, MSG_DbmSetBits = 2015, MSG_DbmClearBits = 2016,
    MSG_DbmShotKilled = 2019, MSG_DbmShotWounded = 2020,
    MSG_DbmUserMsg = 2021, MSG_DbmSwitchToggle = 2023, MSG_DbmSwitchGoto = 2024,
    MSG_DbmSwitchBack = 2025, MSG_DbmSwitchFlip = 2026,
    MSG_FIRST_CODE = 2001,
    MSG_LAST_CODE = 2026,
};

// The longest texts the builders write (characters, without the NUL).
enum : uint32_t {
    NETMSG_NAME_FIELD = 20,      // RequestClientID's fixed name field (19 characters + NUL)
    NETMSG_GAMEINFO_NAME = 23,
    NETMSG_CLIENT_NAME = 99,
    NETMSG_MAX_LOGIC_WORDS = 15,
};

// ---- Records of other modules as they travel ------------------------------------

// The server's game description (eleven u32 words in memory).
struct GameInfo {
    uint32_t checksumCopy;
    uint32_t flags;
    uint32_t gameType;       // 16 bits travel
    uint32_t gameClass;      // 16 bits travel
    uint32_t levelChecksum;
    char name[24];           // mission recipe file name, at most 23 characters
};

// A start position: sector id, position and angles as the level's object file gives them.
struct StartPosition {
    uint32_t sectorId;
    float x, y, z;
    float pitch, yaw, roll;
};

// The fields of an actor that ActorCreateNew carries.
struct NetMsgActorFields {
    uint32_t sector;         // index of its sector
    uint32_t netId;
    uint32_t flags;
    float pos[3];
    uint32_t pitch, yaw, roll;
    uint32_t repType;        // low 16 bits travel
    uint32_t eyePitch, eyeYaw;
    float eyeHeight;
    float vel[3];
    float accel[3];
    float height;
    float radius;
    float auxVector[3];
    uint32_t logicClass;
};

// The fields of the shot module's hit description that DbmShot carries.
struct NetMsgShotHit {
    uint32_t word0;          // its first word; 16 bits travel
    uint32_t word2, word3, word4;
    uint32_t half38;         // its u16 at byte 38
    uint32_t half36;         // its u16 at byte 36
};

// One actor entry of ServerCritical.
struct NetMsgCriticalEntry {
    uint32_t netId;          // 0: no such actor
    float pos[3];
    uint32_t sector;         // index; 16 bits travel
};

// ---- Life cycle -------------------------------------------------------------------

int NetMsg_SysInitialize(ModuleServices* services, ModuleDesc* desc);  // 0, 1 when already initialised
void NetMsg_SysTerminate(void);
int NetMsg_SysOpen(void);    // resets the upkeep timers; 0
int NetMsg_SysClose(void);   // 0

// ---- Names, posting, raw sends ----------------------------------------------------

// The name of a type 1001..1059; anything else as "(#%d)" in one module buffer
// that the next such call overwrites.
const char* NetMsg_GetName(const uint8_t* record);
const char* NetMsg_GetTypeName(uint32_t type);
// Router_PostMessage (address, record type | flags, record, size word).
int NetMsg_Post(MsgAddress address, uint32_t flags, NetMessage* msg);
int NetMsg_PostToSelfAndAll(MsgAddress address, uint32_t flags, NetMessage* msg);
// Sends marker + record to one 16-byte network address, bypassing the queues.
void NetMsg_SendRaw(uint8_t marker, const uint8_t* netAddress, int guaranteed, const NetMessage* msg);

// Clears the 16 header bytes and sets `source` to (own id | cls << 8) << 11.
void NetMsg_InitHeader(uint8_t* record, uint32_t cls);

// Checks a received record: header present, known type or code (bits 16-30
// clear), the payload long enough for the type, texts terminated inside the
// record and counts inside the payload. 0 when sound, 1 otherwise; `why` (may
// be 0) gets a short reason.
int NetMsg_CheckRecord(const uint8_t* record, uint32_t length, const char** why);

// ---- Builders ---------------------------------------------------------------------
// Each returns its own buffer (0 where noted).

NetMessage* NetMsg_MakeDbmGeneric(uint32_t type);
NetMessage* NetMsg_MakeRouterGeneric(uint32_t type);
NetMessage* NetMsg_MakeDbmMessage(uint32_t type, uint32_t a, uint32_t b, uint32_t c);
NetMessage* NetMsg_MakeRouterMessage(uint32_t type, uint32_t a, uint32_t b, uint32_t c);
NetMessage* NetMsg_MakeServerRequestClientID(const uint8_t* netAddress, const char* name, const char* password);
NetMessage* NetMsg_MakeServerFreeClientID(uint32_t v);
NetMessage* NetMsg_MakeServerSetGameInfo(const GameInfo* info);
NetMessage* NetMsg_MakeServerRequestStartPosition(uint32_t kind);
NetMessage* NetMsg_MakeServerSetStartPosition(const StartPosition* pos);
NetMessage* NetMsg_MakeServerAddStartPosition(const StartPosition* pos);
NetMessage* NetMsg_MakeServerRequestNewIt(uint32_t client);
NetMessage* NetMsg_MakeServerRequestNewChickenHolder(uint32_t v);
NetMessage* NetMsg_MakeServerReqMakeMeACorpse(const char* itemName, uint32_t kind, uint32_t sector, const float pos[3]);
NetMessage* NetMsg_MakeRouterSetClientAddr(uint32_t clientId, const uint8_t* netAddress, const char* name);
NetMessage* NetMsg_MakeRouterRejectJoin(const char* reason);
NetMessage* NetMsg_MakeDbmActorSetPos(float x, float y, float z, uint32_t sector);
NetMessage* NetMsg_MakeDbmActorCreateNew(const NetMsgActorFields* actor, uint32_t sector, uint32_t chor,
                                         const char* costume, const char* logic, const char* itemName);
NetMessage* NetMsg_MakeDbmWallSetNID(uint32_t sector, uint32_t wall);
NetMessage* NetMsg_MakeDbmSectorSetNID(uint32_t sector);
NetMessage* NetMsg_MakeDbmActorSetChor(uint32_t chor);
NetMessage* NetMsg_MakeDBMEndLevel(const char* text);
NetMessage* NetMsg_MakeDbmSetGameInfo(const GameInfo* info);
NetMessage* NetMsg_MakeDbmStartHere(const StartPosition* pos);
NetMessage* NetMsg_MakeDbmFragDelta(uint32_t client, uint32_t team, uint32_t delta);
// teamScores: teamCount u16 values; clientScores: clientCount pairs (frags, hold seconds).
// 0 when the record would not fit.
NetMessage* NetMsg_MakeDbmFragUpdate(uint32_t teamCount, const uint16_t* teamScores, uint32_t clientCount,
                                     const uint16_t* clientScores);
NetMessage* NetMsg_MakeDbmComment(const char* text);
NetMessage* NetMsg_MakeDbmCheat(const char* text);
NetMessage* NetMsg_MakeDbmActorUseObject(uint32_t a, uint32_t b);
NetMessage* NetMsg_MakeDbmInstantActor(uint32_t kind, uint32_t sector, const float pos[3]);
NetMessage* NetMsg_MakeDbmFXSpawn(uint32_t kind, uint32_t sector, uint32_t parameter, const float pos[3]);
NetMessage* NetMsg_MakeDbmSetNewIt(uint32_t v);
NetMessage* NetMsg_MakeDbmSetNewChickenHolder(uint32_t v);
NetMessage* NetMsg_MakeDbmAskForLogicPermission(uint32_t count, const uint32_t* words);    // 0 above 15 words
NetMessage* NetMsg_MakeDbmGrantLogicPermission(uint32_t count, const uint32_t* words);     // 0 above 15 words
NetMessage* NetMsg_MakeDbmCreateCorpse(const char* itemName, uint32_t kind, uint32_t sector, const float pos[3]);
NetMessage* NetMsg_MakeDbmObjectList(uint32_t count, const uint16_t* numbers);             // 0 when too many
NetMessage* NetMsg_MakeDBMReqMakeObject(const char* itemName, uint32_t sector, const float pos[3], uint32_t v);
NetMessage* NetMsg_MakeDbmSetAtxState100(uint32_t id, uint32_t count, const uint16_t* states); // 0 when too many
NetMessage* NetMsg_MakeSoundPlayActor(const char* sound, uint32_t a, uint32_t b, uint32_t c);
// sector: an index, or 65535 when there is none.
NetMessage* NetMsg_MakeSoundPlayPosition(const char* sound, uint32_t a, uint32_t b, uint32_t c, uint32_t sector,
                                         const float pos[3]);
NetMessage* NetMsg_MakeSoundStop(const char* sound);
NetMessage* NetMsg_MakeSetConfiguration(uint32_t bits);
NetMessage* NetMsg_MakeDbmExplosion(const char* itemName, uint32_t sector, const float pos[3]);
NetMessage* NetMsg_MakeDbmShatterWall(uint32_t sector, uint32_t wall);
// gameClass 1: holders red, blue and entries red flag, blue flag, red base, blue
// base (96 bytes); 2: holder1 = "it" (24); 3: holder1 = ball holder, entry 0 the
// ball (42); other classes: both words 0 (24).
NetMessage* NetMsg_MakeServerCritical(uint32_t gameClass, uint32_t holder1, uint32_t holder2,
                                      const NetMsgCriticalEntry entries[4]);
NetMessage* NetMsg_MakeDbmShot(const NetMsgShotHit* hit, const float direction[3], uint32_t a, uint32_t b);
NetMessage* NetMsg_MakeDbmAddVel(float x, float y, float z);

// ---- Readers ----------------------------------------------------------------------
// (record, length, outs...) -> 0 read, 1 refused. Text outs take their capacity.

int NetMsg_BreakServerRequestClientID(const uint8_t* r, uint32_t len, uint8_t netAddress[16], char* name,
                                      uint32_t nameCap, char* password, uint32_t passwordCap);
int NetMsg_BreakServerFreeClientID(const uint8_t* r, uint32_t len, uint32_t* v);
int NetMsg_BreakServerSetGameInfo(const uint8_t* r, uint32_t len, GameInfo* info);   // word 0 left as it was
int NetMsg_BreakServerRequestStartPosition(const uint8_t* r, uint32_t len, uint32_t* kind);
int NetMsg_BreakServerSetStartPosition(const uint8_t* r, uint32_t len, StartPosition* pos);  // 1010 and 1011
int NetMsg_BreakServerAddStartPosition(const uint8_t* r, uint32_t len, StartPosition* pos);
int NetMsg_BreakServerRequestNewIt(const uint8_t* r, uint32_t len, uint32_t* client);
int NetMsg_BreakServerRequestNewChickenHolder(const uint8_t* r, uint32_t len, uint32_t* v);
int NetMsg_BreakServerReqMakeMeACorpse(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap,
                                       uint32_t* kind, uint32_t* sector, float pos[3]);
int NetMsg_BreakRouterSetClientAddr(const uint8_t* r, uint32_t len, uint32_t* clientId, uint8_t netAddress[16],
                                    char* name, uint32_t nameCap);
int NetMsg_BreakRouterRejectJoin(const uint8_t* r, uint32_t len, char* text, uint32_t textCap);
int NetMsg_BreakDbmActorSetPos(const uint8_t* r, uint32_t len, float* x, float* y, float* z, uint32_t* sector);
// actor may be 0: then only chor and the names are read.
int NetMsg_BreakDbmActorCreateNew(const uint8_t* r, uint32_t len, NetMsgActorFields* actor, uint32_t* chor,
                                  char* costume, uint32_t costumeCap, char* logic, uint32_t logicCap,
                                  char* itemName, uint32_t itemCap);
int NetMsg_BreakDbmWallSetNID(const uint8_t* r, uint32_t len, uint32_t* sector, uint32_t* wall);
int NetMsg_BreakDbmSectorSetNID(const uint8_t* r, uint32_t len, uint32_t* sector);
int NetMsg_BreakDbmActorSetChor(const uint8_t* r, uint32_t len, uint32_t* chor);
int NetMsg_BreakDBMEndLevel(const uint8_t* r, uint32_t len, char* text, uint32_t textCap);
int NetMsg_BreakDbmSetGameInfo(const uint8_t* r, uint32_t len, GameInfo* info);
int NetMsg_BreakDbmStartHere(const uint8_t* r, uint32_t len, StartPosition* pos);
int NetMsg_BreakDbmFragDelta(const uint8_t* r, uint32_t len, uint32_t* client, uint32_t* team, uint32_t* delta);
// teamCount and clientCount carry the capacities in (team scores, client pairs)
// and the counts out; a count above its capacity refuses the record.
int NetMsg_BreakDbmFragUpdate(const uint8_t* r, uint32_t len, uint32_t* teamCount, uint16_t* teamScores,
                              uint32_t* clientCount, uint16_t* clientScores);
int NetMsg_BreakDbmComment(const uint8_t* r, uint32_t len, char* text, uint32_t textCap);
int NetMsg_BreakDbmCheat(const uint8_t* r, uint32_t len, char* text, uint32_t textCap);
int NetMsg_BreakDbmActorUseObject(const uint8_t* r, uint32_t len, uint32_t* a, uint32_t* b);
int NetMsg_BreakDbmInstantActor(const uint8_t* r, uint32_t len, uint32_t* kind, uint32_t* sector, float pos[3]);
int NetMsg_BreakDbmFXSpawn(const uint8_t* r, uint32_t len, uint32_t* kind, uint32_t* sector, uint32_t* parameter,
                           float pos[3]);
int NetMsg_BreakDbmSetNewIt(const uint8_t* r, uint32_t len, uint32_t* v);
int NetMsg_BreakDbmSetNewChickenHolder(const uint8_t* r, uint32_t len, uint32_t* v);
// count: the capacity in, the record's count out; 1 (nothing copied) when it exceeds the capacity.
int NetMsg_BreakDbmAskForLogicPermission(const uint8_t* r, uint32_t len, uint32_t* count, uint32_t* words);
int NetMsg_BreakDbmGrantLogicPermission(const uint8_t* r, uint32_t len, uint32_t* count, uint32_t* words);
int NetMsg_BreakDbmCreateCorpse(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* kind,
                                uint32_t* sector, float pos[3]);
int NetMsg_BreakDbmObjectList(const uint8_t* r, uint32_t len, uint32_t* count, uint16_t* numbers);  // count: capacity in
int NetMsg_BreakDBMReqMakeObject(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* sector,
                                 float pos[3], uint32_t* v);
int NetMsg_BreakDbmSetAtxState100(const uint8_t* r, uint32_t len, uint32_t* id, uint32_t* count,
                                  uint16_t* states);  // count: capacity in
int NetMsg_BreakSoundPlayActor(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* a,
                               uint32_t* b, uint32_t* c);
int NetMsg_BreakSoundPlayPosition(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* a,
                                  uint32_t* b, uint32_t* c, uint32_t* sector, float pos[3]);
int NetMsg_BreakSoundStop(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap);
int NetMsg_BreakSetGameConfig(const uint8_t* r, uint32_t len, uint32_t* bits);
int NetMsg_BreakDbmExplosion(const uint8_t* r, uint32_t len, char* name, uint32_t nameCap, uint32_t* sector,
                             float pos[3]);
int NetMsg_BreakDbmShatterWall(const uint8_t* r, uint32_t len, uint32_t* sector, uint32_t* wall);
// ServerCritical as it travels: holders and four entries (missing parts read as 0).
int NetMsg_BreakServerCritical(const uint8_t* r, uint32_t len, uint32_t* holder1, uint32_t* holder2,
                               NetMsgCriticalEntry entries[4]);
int NetMsg_BreakDbmShot(const uint8_t* r, uint32_t len, NetMsgShotHit* hit, float direction[3], uint32_t* a,
                        uint32_t* b);
int NetMsg_BreakDbmAddVel(const uint8_t* r, uint32_t len, float* x, float* y, float* z);
int NetMsg_BreakDbmMessage(const uint8_t* r, uint32_t len, uint32_t* a, uint32_t* b, uint32_t* c);
int NetMsg_BreakRouterMessage(const uint8_t* r, uint32_t len, uint32_t* a, uint32_t* b, uint32_t* c);

// ---- Periodic network upkeep --------------------------------------------------------

// What the upkeep asks of the modules around it. Every entry may be 0 (then
// that step never counts as due).
struct NetMsgUpkeep {
    int (*gameType)(void);             // 4 network client, 5 network host
    int (*levelRunning)(void);         // non-zero while a level runs
    // Posts the local player's actor update when its last one is more than
    // 1000 ms old (and notes now); non-zero when it posted.
    int (*postPlayerUpdate)(uint32_t now);
    void (*announceSelf)(void);
    void (*postCritical)(void);
    void (*postObjectList)(void);
    void (*refreshArchitecture)(void);
    void (*postScores)(void);
    void (*postGameConfiguration)(void);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define NET_MSG_UPKEEP_SLOTS(X) \
    X(gameType) X(levelRunning) X(postPlayerUpdate) X(announceSelf) X(postCritical) X(postObjectList) \
    X(refreshArchitecture) X(postScores) X(postGameConfiguration)
void NetMsg_SetUpkeep(const NetMsgUpkeep* upkeep);   // copied; 0 clears
const NetMsgUpkeep* NetMsg_GetUpkeep(void);          // never 0
// Once per service pass: at most one upkeep action per 333 ms of platform time.
void NetMsg_Process(void);
