#include "world/NetMsg.h"

#include <cstdio>
#include <cstring>

#include "core/ModuleLife.h"
#include "platform/OsClock.h"
#include "world/NetMsgPrivate.h"
#include "world/Router.h"

static ModuleLife netmsg_life = {"NetMsg", nullptr, false, false};

// ---- Type table ------------------------------------------------------------------

struct netmsg_TypeInfo {
    const char* name;
    uint16_t minLength;   // shortest record the type's reader accepts
};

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
    snprintf(netmsg_nameBuffer, sizeof netmsg_nameBuffer, "(#%d)", int(type));
    return netmsg_nameBuffer;
}

const char* NetMsg_GetName(const uint8_t* record)
{
    return NetMsg_GetTypeName(NetMsg_GetType(record));
}

bool NetMsg_IsHostOnly(uint32_t type)
{
    switch (type & MSG_TYPE_MASK) {
    case MSG_SetGameInfo: case MSG_RequestEndLevel: case MSG_RejectJoin: case MSG_EndLevel: case MSG_EndGame:
    case MSG_SetClientGameInfo: case MSG_StartHere: case MSG_PostFragUpdate: case MSG_GrantLogicPermission:
    case MSG_CreateCorpse: case MSG_PostArchitectureChanges: case MSG_WallMessage: case MSG_SetAtxState100:
    case MSG_SetGameConfiguration: case MSG_ServerCritical:
        return true;
    default:
        return false;
    }
}

// ---- Record checks ---------------------------------------------------------------

uint32_t netmsg_TextEnd(const uint8_t* r, uint32_t len, uint32_t at)
{
    if (at >= len)
        return 0;
    const void* nul = std::memchr(r + at, 0, len - at);
    return nul ? uint32_t(static_cast<const uint8_t*>(nul) - r) + 1 : 0;
}

static int netmsg_Refuse(const char** why, const char* reason)
{
    if (why)
        *why = reason;
    return 1;
}

static int netmsg_CheckMultiplex(const uint8_t* r, uint32_t len, const char** why)
{
    uint32_t count = ByteOrder_GetU32(r + 16);
    uint32_t off = 20;
    for (uint32_t i = 0; i < count; ++i) {
        if (len - off < 2)
            return netmsg_Refuse(why, "multiplex count beyond the packet");
        uint32_t n = ByteOrder_GetU16(r + off);
        off += 2;
        if (n < NETMSG_HEADER_SIZE || n > len - off)
            return netmsg_Refuse(why, "carried record outside the packet");
        const uint8_t* carried = r + off;
        if ((NetMsg_GetType(carried) & ~MSG_RELIABLE & MSG_TYPE_MASK) == MSG_MultiplexPacket)
            return netmsg_Refuse(why, "multiplex packet inside a multiplex packet");
        // The carried type keeps the reliable flag of its post.
        uint8_t copy[NETMSG_MAX_RECORD];
        std::memcpy(copy, carried, n);
        NetMsg_SetType(copy, NetMsg_GetType(copy) & ~MSG_RELIABLE);
        if (NetMsg_CheckRecord(copy, n, why))
            return 1;
        off += n;
    }
    return 0;
}

int NetMsg_CheckRecord(const uint8_t* r, uint32_t len, const char** why)
{
    if (len < NETMSG_HEADER_SIZE)
        return netmsg_Refuse(why, "shorter than a header");
    if (len > NETMSG_MAX_RECORD)
        return netmsg_Refuse(why, "longer than any record");
    uint32_t word = NetMsg_GetType(r);
    if (word & ~MSG_TYPE_MASK & ~MSG_IN_DISPATCH)
        return netmsg_Refuse(why, "bad type word");
    uint32_t type = word & MSG_TYPE_MASK;
    if (type >= MSG_FIRST_CODE && type <= MSG_LAST_CODE) {
        uint32_t need = type == MSG_DbmShot ? 54 : type == MSG_DbmAddVel ? 28
                      : (type == 2003 || type == 2019 || type == 2020) ? 16 : 28;
        return len < need ? netmsg_Refuse(why, "payload too short") : 0;
    }
    if (type < MSG_FIRST_TYPE || type > MSG_LAST_TYPE)
        return netmsg_Refuse(why, "unknown type");
    if (len < netmsg_types[type - MSG_FIRST_TYPE].minLength)
        return netmsg_Refuse(why, "payload too short");
    uint32_t textAt = 0, texts = 1;
    switch (type) {
    case MSG_RequestClientID:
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
        if (20 + 2 * uint32_t(ByteOrder_GetU16(r + 16)) + 4 * uint32_t(ByteOrder_GetU16(r + 18)) > len)
            return netmsg_Refuse(why, "count beyond the payload");
        break;
    case MSG_AskForLogicPermission: case MSG_GrantLogicPermission:
        if (r[16] > NETMSG_MAX_LOGIC_WORDS || 17 + 4 * uint32_t(r[16]) > len)
            return netmsg_Refuse(why, "count beyond the payload");
        break;
    case MSG_ObjectList:
        if (18 + 2 * uint32_t(ByteOrder_GetU16(r + 16)) > len)
            return netmsg_Refuse(why, "count beyond the payload");
        break;
    case MSG_SetAtxState100:
        if (20 + 2 * uint32_t(ByteOrder_GetU16(r + 18)) > len)
            return netmsg_Refuse(why, "count beyond the payload");
        break;
    default:
        break;
    }
    if (textAt) {
        uint32_t at = textAt;
        for (uint32_t i = 0; i < texts; ++i) {
            at = netmsg_TextEnd(r, len, at);
            if (!at)
                return netmsg_Refuse(why, "unterminated text");
        }
    }
    return 0;
}

// ---- Posting -----------------------------------------------------------------------

int NetMsg_Post(MsgAddress address, uint32_t flags, NetMessage* msg)
{
    return Router_PostMessage(address, NetMsg_GetType(msg->bytes) | flags, msg->bytes, uint16_t(msg->size));
}

int NetMsg_PostToSelfAndAll(MsgAddress address, uint32_t flags, NetMessage* msg)
{
    return Router_PostToSelfAndAll(address, NetMsg_GetType(msg->bytes) | flags, msg->bytes, uint16_t(msg->size));
}

void NetMsg_SendRaw(uint8_t marker, const uint8_t* netAddress, int guaranteed, const NetMessage* msg)
{
    uint8_t packet[NETMSG_MAX_RECORD + 1];
    uint32_t n = msg->size <= NETMSG_MAX_RECORD ? msg->size : NETMSG_MAX_RECORD;
    packet[0] = marker;
    std::memcpy(packet + 1, msg->bytes, n);
    Router_SendBuffer(packet, n + 1, netAddress, guaranteed);
}

// ---- Life cycle and upkeep -----------------------------------------------------------

static NetMsgUpkeep netmsg_upkeep;
static uint32_t netmsg_lastAction, netmsg_announceTime, netmsg_criticalTime, netmsg_objectListTime,
    netmsg_architectureTime, netmsg_scoresTime, netmsg_configTime;

int NetMsg_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&netmsg_life, services, desc, NetMsg_SysInitialize);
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
    if (upkeep)
        netmsg_upkeep = *upkeep;
    else
        netmsg_upkeep = NetMsgUpkeep{};
}

// True (and the next time set) when `when` has passed.
static bool netmsg_Due(uint32_t now, uint32_t* when, uint32_t period, void (*action)(void))
{
    if (!action || now <= *when)
        return false;
    *when = now + period;
    action();
    return true;
}

void NetMsg_Process(void)
{
    const NetMsgUpkeep& u = netmsg_upkeep;
    int gameType = u.gameType ? u.gameType() : 0;
    if (gameType != 4 && gameType != 5)
        return;
    uint32_t now = OsClock_GetTime();
    if (now - netmsg_lastAction < 333)
        return;
    bool acted = u.postPlayerUpdate && u.postPlayerUpdate(now);
    if (!acted)
        acted = netmsg_Due(now, &netmsg_announceTime, 5000, u.announceSelf);
    if (!acted && gameType == 5 && u.levelRunning && u.levelRunning()) {
        acted = netmsg_Due(now, &netmsg_criticalTime, 3500, u.postCritical) ||
                netmsg_Due(now, &netmsg_objectListTime, 7500, u.postObjectList) ||
                netmsg_Due(now, &netmsg_architectureTime, 15000, u.refreshArchitecture) ||
                netmsg_Due(now, &netmsg_scoresTime, 5000, u.postScores) ||
                netmsg_Due(now, &netmsg_configTime, 10000, u.postGameConfiguration);
    }
    if (acted)
        netmsg_lastAction = now;
}
