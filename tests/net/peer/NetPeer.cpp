// net_peer: one machine of a network game for the multi-process test. It
// runs the real router, server, object database, dead reckoning, network
// module and the UDP network driver over a built level (the standard rooms
// with a slope), hosts or joins a session on the loopback, moves its own
// player in a circle and, as the host, moves room A's floor and ceiling,
// turns slope D and moves a wall of step C like an elevator would.
//
//   net_peer host PORT NAME SECONDS
//   net_peer join PORT NAME SECONDS
//
// Every 100 ms it prints one line on stdout:
//   STATE own=<id> time=<ms> clients=<n> pos=<x>,<z> level=<hex words>
//         offsets=<id>:<offset>:<round trip>,... actors=<id>:<x>,<z>,...
// "level" is the bit patterns of every replicated word of the level (heights,
// slope angles and planes, wall vertices); the test compares them between
// machines. The program ends after SECONDS, or when stdin closes.
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/List.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "core/Term.h"
#include "devices/Drivers.h"
#include "engine/Slope.h"
#include "net/DeadReck.h"
#include "net/Net.h"
#include "platform/OsClock.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/DbmDispatch.h"
#include "world/HostHooks.h"
#include "world/Level.h"
#include "world/MechHooks.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Server.h"
#include "world/Slope.h"
#include "world/Symbol.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

namespace {

int peer_gameKind = 5;
ModuleServices peer_services;

const char* peer_ProgramPath(void)
{
    return MR_GAME_DIR "/mr";
}

uint32_t peer_Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void peer_Fail(const char* what)
{
    std::printf("FAIL %s\n", what);
    std::fflush(stdout);
    std::exit(1);
}

// The level's replicated words as hex.
std::string peer_LevelWords(const Level* level)
{
    std::string out;
    char word[16];
    auto add = [&](uint32_t v) {
        std::snprintf(word, sizeof word, "%08x", v);
        out += word;
    };
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        const Sector& s = level->sectors[i];
        add(peer_Bits(s.floorHeight));
        add(peer_Bits(s.ceilingHeight));
        for (const Slope* slope : {s.floorSlope, s.ceilingSlope})
            if (slope) {
                add(slope->angle);
                add(peer_Bits(slope->planeConstant));
                add(peer_Bits(slope->gx));
                add(peer_Bits(slope->gz));
            }
        for (int32_t w = 0; w < s.wallCount; ++w) {
            add(peer_Bits(s.walls[w].pV1[0]));
            add(peer_Bits(s.walls[w].pV1[1]));
            add(s.walls[w].angle);
        }
    }
    return out;
}

bool peer_StdinClosed(void)
{
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
        return false;
    char c;
    return read(0, &c, 1) <= 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        peer_Fail("usage: net_peer host|join PORT NAME SECONDS");
    const bool host = std::strcmp(argv[1], "host") == 0;
    const int port = std::atoi(argv[2]);
    const char* name = argv[3];
    const uint32_t seconds = uint32_t(std::atoi(argv[4]));
    peer_gameKind = host ? 5 : 4;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    Services_FillDefaults(&peer_services);
    Term_MarkLines();   // keeps the console's lines off the terminal; they are not read
    void* heapData = Memory_Alloc(8 << 20);
    HandleHeap* heap = Memory_CreateHeap(heapData, 8 << 20, 8192);
    Memory_SetGlobalHeap(heap);
    ModuleServices* phs = &peer_services;
    List_SysInitialize(phs, nullptr);
    List_SysStartup();
    Symbol_SysInitialize(phs, nullptr);
    Symbol_SysStartup();
    SymbolTable* root = Symbol_NewTable();
    CmmEng_SetRootTable(root);
    CmmEng_SetServices(phs);

    DriversHost drivers{};
    drivers.getProgramPath = peer_ProgramPath;
    Drivers_SetHost(&drivers);
    Drivers_SysInitialize(phs, nullptr);

    WorldHooks world{};
    world.gameKind = [] { return peer_gameKind; };
    world.gameFlags = [] { return uint32_t(0x20); };
    DeadReck_FillWorldHooks(&world);
    WorldHooks_Set(&world);
    HostHooks hooks{};
    hooks.characterCostume = [] { return "player.nwx"; };
    DeadReck_FillHostHooks(&hooks);
    HostHooks_Set(&hooks);
    DeadReck_FillMechHooks(&Mech_hooks);

    Router_SysInitialize(phs, nullptr);
    Router_SysStartup();
    NetMsg_SysInitialize(phs, nullptr);
    Server_SysInitialize(phs, nullptr);
    Server_SysStartup();
    DB_SysInitialize(phs, nullptr);
    DB_SysStartup();
    DB_SysOpen();
    Actor_SysOpen();
    WorldBuild* build = WorldBuild_MakeStandard();
    Level* level = WorldBuild_GetLevel(build);
    DB_SetLevel(level);
    Network_SysInitialize(phs, nullptr);
    Network_SysStartup();
    DeadReck_SysInitialize(phs, nullptr);
    DeadReck_SysStartup();
    DeadReck_SysOpen();
    DeadReck_RegisterSymbols();
    NetMsgUpkeep upkeep{};
    upkeep.gameType = [] { return peer_gameKind; };
    upkeep.levelRunning = [] { return 1; };
    upkeep.postPlayerUpdate = DeadReck_PostPlayerUpdate;
    upkeep.announceSelf = Router_AnnounceSelf;
    upkeep.refreshArchitecture = DeadReck_RefreshArchitecture;
    NetMsg_SetUpkeep(&upkeep);

    // The session: the driver of the drivers folder on the loopback port.
    if (Network_OpenDriver("brtnet.so") != 0)
        peer_Fail("no network driver");
    char address[64], gameName[NETWORK_NAME_SIZE];
    std::snprintf(address, sizeof address, "127.0.0.1:%d", port);
    if (Network_SetConnectAddress(address, gameName) == 0)
        peer_Fail("connect address refused");
    RouterHooks routerHooks{};
    routerHooks.addClient = [](uint32_t client) { Dbm_AddClient(client); };
    Router_SetHooks(&routerHooks);
    Router_SetPlayerName(name);
    Router_ResetSessionTable();
    if (host)
        Server_Activate("HOST");
    if (Router_JoinSession(host ? 1 : 0, host ? "Test Game" : "") != 1)
        peer_Fail("no session");
    uint32_t own = uint32_t(Router_GetOwnClientID());
    Dbm_AddClient(own);
    if (!host) {
        // Ask the host for every object of the running level: its actors and
        // every level change made so far.
        NetMessage* m = NetMsg_MakeDbmGeneric(MSG_ObjectRequest);
        NetMsg_SetTarget(m->bytes, 0);
        NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_HOST, 0), 0, m);
    }

    // The own player.
    Actor* player = Actor_NewWithNID(0);
    player->logicClass = LC_PLAYER;
    player->flags |= ACTOR_ISEYE | ACTOR_VISIBLE | ACTOR_LOGIC_ON;
    player->radius = 0.5f;
    player->height = 2.0f;
    Actor_AddPlayer(player);
    const float phase = float(own) * 1.7f;

    uint32_t start = OsClock_GetTime(), lastReport = 0, lastPost = 0, lastMachine = 0;
    int steps = 0;
    while (OsClock_GetTime() - start < seconds * 1000 && !peer_StdinClosed()) {
        uint32_t now = OsClock_GetTime();
        float t = float(now - start) / 1000.0f;
        // The own player walks a circle through rooms A and B.
        float x = 10.0f + 6.0f * std::cos(t + phase), z = 5.0f + 3.0f * std::sin(t + phase);
        player->vel[0] = -6.0f * std::sin(t + phase);
        player->vel[2] = 3.0f * std::cos(t + phase);
        Actor_SetPosition(player, x, 0.0f, z, Sector_FindFor2DPoint(level, x, z));
        if (now - lastPost >= 150) {
            lastPost = now;
            DeadReck_PostActorUpdate(player);
        }
        // The host's machinery: every 50 ms a step of the floor, the
        // ceiling, the slope and a wall.
        if (host && now - lastMachine >= 50 && steps < 80) {
            lastMachine = now;
            ++steps;
            float d = steps <= 50 ? 0.0625f : -0.0625f;
            Sector_AdjustHeights(&level->sectors[WORLDBUILD_ROOM_A], d, d * 0.5f);
            Slope* slope = level->sectors[WORLDBUILD_SLOPE].floorSlope;
            slope->angle = uint16_t((slope->angle + (d > 0 ? 3 : -3)) & 0x3FFF);
            Slope_CalcPlane(slope);
            Slope_CalcRange(slope, &level->sectors[WORLDBUILD_SLOPE]);
            DeadReck_QueueSectorSlopes(&level->sectors[WORLDBUILD_SLOPE]);
            Wall_Move(&level->sectors[WORLDBUILD_STEP].walls[WORLDBUILD_BOX_NORTH], 0.0f, d * 0.25f);
        }

        Router_ProcessMessages();
        if (host)
            Server_ProcessRequests();
        else
            Server_DiscardRequests();
        Dbm_ProcessRequests();
        DeadReck_ProcessRequests();
        DeadReck_ProcessShatterList();
        NetMsg_Process();
        Actor_ProcessAll();

        if (now - lastReport >= 100) {
            lastReport = now;
            std::string line = "STATE own=" + std::to_string(Router_GetOwnClientID()) +
                               " time=" + std::to_string(now) + " clients=" + std::to_string(Router_GetClientCount());
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, " pos=%.3f,%.3f", double(player->pos[0]), double(player->pos[2]));
            line += buffer;
            line += " level=" + peer_LevelWords(level);
            line += " offsets=";
            for (uint32_t c = 1; c < 255; ++c)
                if (c != own && Router_GetClient(c) && DeadReck_GetClockOffset(c) != 0) {
                    std::snprintf(buffer, sizeof buffer, "%u:%d:%u,", c, DeadReck_GetClockOffset(c),
                                  DeadReck_GetRoundTrip(c));
                    line += buffer;
                }
            line += " actors=";
            for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
                if (a != player && (a->logicClass & LC_PLAYER) && a->netId) {
                    std::snprintf(buffer, sizeof buffer, "%u:%.3f,%.3f,", NetMsg_AddressClient(a->netId),
                                  double(a->pos[0]), double(a->pos[2]));
                    line += buffer;
                }
            std::printf("%s\n", line.c_str());
        }
        OsClock_Sleep(5);
    }
    std::printf("DONE\n");
    Router_CloseSession();
    Network_CloseDriver();
    DeadReck_SysClose();
    DeadReck_SysShutdown();
    Network_SysShutdown();
    Actor_SysClose();
    WorldBuild_Free(build);
    DB_SetLevel(nullptr);
    DB_SysClose();
    DB_SysShutdown();
    Server_SysShutdown();
    Router_SysShutdown();
    return 0;
}
