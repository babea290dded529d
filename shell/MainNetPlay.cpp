// Network play from the command line: "-host <name>" runs the front end's
// hosting branch (host setup, session, the hosted game's description) and
// "-join <name> <address>" its command-line join; the game-state machine
// then loads the hosted mission's level on every machine and each player
// leaves the lobby to play. The lobby's chat arrives at net/NetLobby.
//
// Unattended runs (MR_NET_PLAYERS=N, N >= 1): instead of the host setup dialog
// the host takes the first network mission ("*.RCM") and the free-for-all class;
// the lobby is decided without a dialog: a joined machine plays at once, the
// host once N machines (itself counted) are in the session. MR_NET_PORT=P
// makes a host serve on port P instead of the driver's default.
//
// Join passwords: a joining player's password comes from the environment
// (MR_JOIN_PASSWORD) and a host's from MR_HOST_PASSWORD, attended or not (the
// options dialog of a command-line host hides its password row). Both are
// taken out of the environment when read (programs started later do not
// inherit them), live only in memory and are never written to the log or
// the preferences.
//
// While the lobby is open, each change of who is listed, and of whether this
// machine may start, is logged ("NetPlay: lobby ..."); peer names are
// logged as plain printable text.
//
// While a network game runs and the log is on, the state of this machine is
// printed five times a second as one line ("NetPlay: state ..."): own id,
// clock, machines, own position, a hash of the level's replicated words,
// measured clock offsets and the other players' positions as seen here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "content/Level.h"
#include "content/WaxHooks.h"
#include "devices/Kbd.h"
#include "devices/Sound.h"
#include "game/Player.h"
#include "core/Res.h"
#include "net/DeadReck.h"
#include "net/Net.h"
#include "net/NetLobby.h"
#include "platform/OsClock.h"
#include "shell/Main.h"
#include "shell/MainLoopPrivate.h"
#include "shell/Platform.h"
#include "ui/IFace.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceInGame.h"
#include "ui/IFaceLobby.h"
#include "ui/IFaceMulti.h"
#include "ui/Info.h"
#include "world/Actor.h"
#include "world/HostHooks.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Server.h"
#include "world/Slope.h"
#include "world/Wall.h"

namespace {

int mainNet_players;          // MR_NET_PLAYERS; 0: attended
int mainNet_port;             // MR_NET_PORT; 0: the driver's default
uint32_t mainNet_lastReport;
bool mainNet_reporting;
std::string mainNet_lobbyReport;   // the last lobby line logged

constexpr size_t MAINNET_PASSWORD_SIZE = 41;   // as the options dialog's edit: 40 characters
char mainNet_joinPassword[MAINNET_PASSWORD_SIZE];
char mainNet_hostPassword[MAINNET_PASSWORD_SIZE];
bool mainNet_hostPasswordSet;

constexpr int32_t MAINNET_FREE_FOR_ALL = 6;   // the class without teams
constexpr uint32_t MAINNET_REPORT_MS = 200;

int mainNet_ReadSetting(const char* name, int low, int high)
{
    const char* text = getenv(name);
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (*end || value < low || value > high) {
        Main_services.warningPrint("MainNetPlay: %s=%s ignored\n", name, text);
        return 0;
    }
    return int(value);
}

// Takes a secret out of the environment into `out` (cut to its size);
// 1 when the variable was set.
int mainNet_TakeSecret(const char* name, char* out, size_t size)
{
    const char* text = getenv(name);
    if (!text)
        return 0;
    snprintf(out, size, "%s", text);
    unsetenv(name);
    return 1;
}

void mainNet_Wipe(char* text, size_t size)
{
    volatile char* p = text;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

// ---- Host setup ----

// The host's password from the environment becomes the game's join password.
void mainNet_ApplyHostPassword(void)
{
    if (mainNet_hostPasswordSet)
        IFace_SetJoinPassword(mainNet_hostPassword);
}

int mainNet_HostSetup(void)
{
    DirEntry entry;
    char first[IFACE_MISSION_NAME] = "";
    if (ResDirSearch* search = Res_OpenDir(3, "RCM")) {
        while (Res_ReadDir(search, &entry)) {
            char name[IFACE_MISSION_NAME];
            snprintf(name, sizeof name, "%.*s", int(strcspn(entry.name, ".")), entry.name);
            if (!first[0] || strcasecmp(name, first) < 0)
                snprintf(first, sizeof first, "%s", name);
        }
        Res_CloseDir(search);
    }
    if (!first[0])
        return 0;
    IFace_SetChosenMission(first);
    mainNet_ApplyHostPassword();
    Main_services.statusPrint("MainNetPlay: hosting the mission %s%s\n", first,
                              IFace_JoinPasswordSet() ? " (a join password is set)" : "");
    return 1;
}

// An attended host: the front end's host setup, then the password from the
// environment when one was given.
int mainNet_AttendedHostSetup(void)
{
    const int started = IFace_HostSetupDialog();
    if (started == 1 && mainNet_hostPasswordSet) {
        mainNet_ApplyHostPassword();
        Main_services.statusPrint("MainNetPlay: a join password is set\n");
    }
    return started;
}

// A host that serves on the port the run asked for.
int mainNet_SetConnectAddress(const char* address, const char*)
{
    char text[NETWORK_NAME_SIZE];
    if (mainNet_port && address && strcasecmp(address, "TCP") == 0) {
        snprintf(text, sizeof text, "TCP:127.0.0.1:%d", mainNet_port);
        address = text;
    }
    char gameName[NETWORK_NAME_SIZE] = {};
    return int(Network_SetConnectAddress(address, gameName) != 0);
}

// ---- The state line ----

uint32_t mainNet_Bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// FNV-1a over the level's replicated words: heights, slopes, wall vertices.
uint32_t mainNet_LevelHash(const Level* level)
{
    uint32_t hash = 2166136261u;
    auto add = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (v >> (8 * i)) & 0xFF;
            hash *= 16777619u;
        }
    };
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        const Sector& s = level->sectors[i];
        add(mainNet_Bits(s.floorHeight));
        add(mainNet_Bits(s.ceilingHeight));
        for (const Slope* slope : {s.floorSlope, s.ceilingSlope})
            if (slope) {
                add(slope->angle);
                add(mainNet_Bits(slope->planeConstant));
                add(mainNet_Bits(slope->gx));
                add(mainNet_Bits(slope->gz));
            }
        for (int32_t w = 0; w < s.wallCount; ++w) {
            add(mainNet_Bits(s.walls[w].pV1[0]));
            add(mainNet_Bits(s.walls[w].pV1[1]));
            add(s.walls[w].angle);
        }
    }
    return hash;
}

void mainNet_Report(void)
{
    const uint32_t now = OsClock_GetTime();
    if (!(Services_debugFlags & DEBUGFLAG_LOG) || !Main_IsNetworkGame() || !Router_IsSessionOpen() ||
        !(Main_status.gameFlags & GAMEFLAG_LEVELLOADED) || now - mainNet_lastReport < MAINNET_REPORT_MS)
        return;
    MHANDLE handle = Level_GetCurrent();
    if (!handle)
        return;
    mainNet_lastReport = now;
    const int own = Router_GetOwnClientID();
    const Actor* self = Main_status.player ? Main_status.player->pActor : nullptr;
    char buffer[96];
    std::string line = "NetPlay: state own=" + std::to_string(own) + " time=" + std::to_string(now) +
                       " clients=" + std::to_string(Router_GetClientCount()) +
                       " scenario=" + std::to_string(Main_status.scenarioState);
    snprintf(buffer, sizeof buffer, " pos=%.3f,%.3f", self ? double(self->pos[0]) : 0.0,
             self ? double(self->pos[2]) : 0.0);
    line += buffer;
    auto* level = static_cast<Level*>(Main_services.handleLock(handle));
    snprintf(buffer, sizeof buffer, " level=%08x", level ? mainNet_LevelHash(level) : 0u);
    Main_services.handleUnlock(handle);
    line += buffer;
    line += " offsets=";
    for (uint32_t c = 1; c < 255; ++c)
        if (int(c) != own && DeadReck_GetClockOffset(c) != 0) {
            snprintf(buffer, sizeof buffer, "%u:%d:%u,", c, DeadReck_GetClockOffset(c), DeadReck_GetRoundTrip(c));
            line += buffer;
        }
    line += " actors=";
    for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
        if (a != self && (a->logicClass & LC_PLAYER) && a->netId &&
            int(NetMsg_AddressClient(a->netId)) != own) {
            snprintf(buffer, sizeof buffer, "%u:%.3f,%.3f,", NetMsg_AddressClient(a->netId), double(a->pos[0]),
                     double(a->pos[2]));
            line += buffer;
        }
    Main_services.statusPrint("%s\n", line.c_str());
}

// A peer's name as the log shows it: printable characters only.
std::string mainNet_Printable(const char* name)
{
    std::string out;
    for (const char* c = name; *c && out.size() < NETLOBBY_NAME_SIZE; ++c)
        out += *c >= 0x20 && *c < 0x7F ? *c : '?';
    return out;
}

// The local player's record when `actor` is its body; 0 otherwise.
PlayerRecord* mainNet_LocalPlayerOf(Actor* actor)
{
    PlayerRecord* player = Main_status.player;
    return player && actor && player->pActor == actor ? player : nullptr;
}

// The network game's links of the server and the object database: the
// game's limits, the critical items in the local inventory, the animation
// of the local player and of sprite copies, the texts and sounds of the
// game's events and the keys reset at a respawn.
void mainNet_WireHost(void)
{
    HostHooks host = *HostHooks_Get();
    host.maxPlayers = [] { return int(IFace_state.multiplayer.maxPlayers); };
    host.killLimit = [] { return int(IFace_state.multiplayer.killLimit); };
    host.timeLimit = [] { return int(IFace_state.multiplayer.timeLimit); };
    host.hasItem = [](Actor* actor, const char* item) {
        PlayerRecord* player = mainNet_LocalPlayerOf(actor);
        return player && Player_FindItem(player, item) != 0 ? 1 : 0;
    };
    host.pickupItem = [](Actor* actor, const char* item) {
        if (PlayerRecord* player = mainNet_LocalPlayerOf(actor))
            Player_PickupItem(player, item, 0);
    };
    host.dropItem = [](Actor* actor, const char* item) {
        if (PlayerRecord* player = mainNet_LocalPlayerOf(actor))
            Player_RemoveItemByName(player, item);
    };
    host.playerChor = [](Actor* actor) {
        PlayerRecord* player = mainNet_LocalPlayerOf(actor);
        return player ? int(player->chor) : -1;
    };
    Wax_FillHostHooks(&host);
    // A text the server shows (a system client's USER_MSG among them) is
    // traced in developer mode.
    host.showMessage = [](int number) {
        Info_ShowMessage(number);
        if (Main_optionFlags[OPTION_DEV]) {
            const InfoText* text = Info_FindText(number);
            Main_services.debugPrint("NetPlay: shown text %d <%s>\n", number,
                                     mainNet_Printable(text && text->szText ? text->szText : "").c_str());
        }
    };
    host.showMessageColor = [](int number, int colour) { Info_ShowMessageColor(number, colour); };
    // A chat line shown over the game is logged too (as printable text: it is
    // the peer's words).
    host.showStringColor = [](const char* text, int value, int colour) {
        Info_ShowStringColor(text, value, colour);
        if ((Services_debugFlags & DEBUGFLAG_LOG) && text)
            Main_services.statusPrint("NetPlay: shown %s\n", mainNet_Printable(text).c_str());
    };
    host.addMessageArg = Info_AddMessageArgText;
    host.showNetMessage = [](const char* text) {
        if (Services_debugFlags & DEBUGFLAG_LOG)
            Main_services.statusPrint("NetPlay: the level ends: %s\n", mainNet_Printable(text ? text : "").c_str());
        IFace_ShowNetMessage(text);
    };
    host.stopAllSounds = Sound_StopAll;
    host.resetKeys = Kbd_ResetAll;
    HostHooks_Set(&host);
}


}  // namespace

int Main_NetPlayHostPlays(void)
{
    if (NetLobby_IsHost())
        return 1;
    NetLobbyPlayer player;
    for (int n = 0; NetLobby_GetPlayer(n, &player) == 0; ++n)
        if (player.client == 1)
            return player.inLobby ? 0 : 1;
    return 0;
}

const char* Main_NetPlayJoinPassword(void)
{
    return mainNet_joinPassword;
}

void Main_NetPlayLobbyPass(void)
{
    if (!(Services_debugFlags & DEBUGFLAG_LOG))
        return;
    std::string line = "NetPlay: lobby players=";
    NetLobbyPlayer player;
    for (int n = 0; NetLobby_GetPlayer(n, &player) == 0; ++n) {
        if (n)
            line += ',';
        line += std::to_string(player.client);
        line += ':';
        line += mainNet_Printable(player.name);
        if (!player.inLobby)
            line += "(playing)";
    }
    line += " start=" + std::to_string(Main_NetPlayHostPlays());
    if (line == mainNet_lobbyReport)
        return;
    mainNet_lobbyReport = line;
    Main_services.statusPrint("%s\n", line.c_str());
}

int Main_NetPlayLobbyChoice(void)
{
    if (!mainNet_players)
        return -2;
    if (Main_status.gameType != GAMETYPE_NETHOST)
        return NETLOBBY_CHOICE_PLAY;
    return Router_GetClientCount() >= mainNet_players ? NETLOBBY_CHOICE_PLAY : -1;
}

void Main_WireNetPlay(void)
{
    mainNet_players = mainNet_ReadSetting("MR_NET_PLAYERS", 1, 32);
    mainNet_port = mainNet_ReadSetting("MR_NET_PORT", 1, 65535);
    mainNet_TakeSecret("MR_JOIN_PASSWORD", mainNet_joinPassword, sizeof mainNet_joinPassword);
    mainNet_hostPasswordSet =
        mainNet_TakeSecret("MR_HOST_PASSWORD", mainNet_hostPassword, sizeof mainNet_hostPassword) != 0;
    mainNet_lastReport = 0;
    mainNet_lobbyReport.clear();

    // The front end's own wiring (Main_WireFrontEnd) gives the hosting
    // branch and the join their shell steps; network play adds the address.
    IFaceFrontEndHost& f = IFace_frontEnd;
    f.setConnectAddress = mainNet_SetConnectAddress;
    if (mainNet_players) {
        f.hostSetupDialog = mainNet_HostSetup;
        f.chosenClass = [] { return MAINNET_FREE_FOR_ALL; };
    } else if (mainNet_hostPasswordSet) {
        f.hostSetupDialog = mainNet_AttendedHostSetup;
    }

    // The level's objects of a network game: its class picks the starts
    // (and the objects) and the server collects them.
    if (!Level_hooks.gameClass)
        Level_hooks.gameClass = [] { return Main_status.gameClass; };
    if (!Level_hooks.netOption0)
        Level_hooks.netOption0 = [] { return int(Main_status.gameOptions[0] != 0); };
    if (!Level_hooks.addStartPosition)
        Level_hooks.addStartPosition = [](int32_t sector, float x, float y, float z, float pitch, float yaw,
                                          float roll) {
            const StartPosition position{uint32_t(sector), x, y, z, pitch, yaw, roll};
            Server_AddStartPosition(&position);
        };

    // What other machines are told of this machine's actors: the player's
    // sprite costume and the costume resources of the other actors.
    HostHooks announce = *HostHooks_Get();
    if (!announce.characterCostume)
        announce.characterCostume = [] {
            const PlayerRecord* player = Main_status.player;
            return player ? static_cast<const char*>(player->costumeName) : "";
        };
    // The costume of an actor another machine announced, as a resource of
    // the game's archives (the announcement's name is checked plain).
    if (!announce.loadCostume)
        announce.loadCostume = [](const char* name, uint32_t type) { return Res_Alloc(type, name); };
    if (!announce.costumeName)
        announce.costumeName = [](intptr_t costume) -> const char* {
            static char name[64];
            name[0] = 0;
            if (costume)
                Res_GetName(costume, name, int32_t(sizeof name));
            return name;
        };
    HostHooks_Set(&announce);

    // Chat lines reach the lobby's side of the network module.
    HostHooks host = *HostHooks_Get();
    host.addLobbyMessage = NetLobby_Deliver;
    // The player record's flags of this machine's player (its jump).
    host.playerRecordFlags = [](Actor* actor) -> uint32_t {
        PlayerRecord* player = mainNet_LocalPlayerOf(actor);
        return player ? player->playerFlags : 0;
    };
    HostHooks_Set(&host);

    mainNet_WireHost();

    // The state line rides on the per-pass statistics tick.
    mainNet_reporting = true;
}

void Main_NetPlayTickStats(void)
{
    Network_TickStats();
    if (mainNet_reporting)
        mainNet_Report();
}

void Main_UnwireNetPlay(void)
{
    mainNet_reporting = false;
    if (IFace_frontEnd.hostSetupDialog == mainNet_HostSetup) {
        IFace_frontEnd.hostSetupDialog = nullptr;
        IFace_frontEnd.chosenClass = nullptr;
    }
    if (IFace_frontEnd.hostSetupDialog == mainNet_AttendedHostSetup)
        IFace_frontEnd.hostSetupDialog = nullptr;
    Level_hooks.gameClass = nullptr;
    Level_hooks.netOption0 = nullptr;
    Level_hooks.addStartPosition = nullptr;
    NetLobby_SetChatReceiver(nullptr, nullptr);
    NetLobby_Reset();
    mainNet_players = 0;
    mainNet_port = 0;
    mainNet_Wipe(mainNet_joinPassword, sizeof mainNet_joinPassword);
    mainNet_Wipe(mainNet_hostPassword, sizeof mainNet_hostPassword);
    mainNet_hostPasswordSet = false;
}
