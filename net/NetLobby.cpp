// The lobby's view of the network game: the session's players from the
// router's client table and the ranked score list, chat out through the
// router, chat in through a receiver and a small ring of kept lines.
#include "net/NetLobby.h"

#include <cstdio>
#include <cstring>

#include "world/Actor.h"
#include "world/DbmScore.h"
#include "world/Router.h"

namespace {

// A ring: line n lies at (first + n) modulo NETLOBBY_KEPT_LINES, for n below the count.
char netLobby_lines[NETLOBBY_KEPT_LINES][NETLOBBY_LINE_SIZE];
int netLobby_first;   // the oldest kept line
int netLobby_count;
NetLobbyChatReceiver netLobby_receiver;
void* netLobby_context;

// The ranked clients without the id 0 entries, as the lobby lists them.
uint32_t netLobby_Listed(int n)
{
    const int sorted = Dbm_GetSortedCount();
    for (int i = 0, seen = 0; i < sorted; ++i) {
        const uint32_t client = Dbm_GetSorted(i);
        // Skipped entries do not use up a position: with ranks 3, 0, 7, n = 1 gives client 7.
        if (client == 0 || client > 255)
            continue;
        if (seen++ == n)
            return client;
    }
    return 0;
}

}  // namespace

int NetLobby_GetPlayerCount(void)
{
    int count = 0;
    // Position count is free once 0 comes back. The ranking alone is counted, so
    // NetLobby_GetPlayer can still return 1 for a client without a record.
    while (netLobby_Listed(count))
        ++count;
    return count;
}

int NetLobby_GetPlayer(int n, NetLobbyPlayer* out)
{
    if (!out || n < 0)
        return 1;
    const uint32_t client = netLobby_Listed(n);
    const ClientRecord* record = client ? Router_GetClient(client) : nullptr;
    if (!record)
        return 1;
    *out = NetLobbyPlayer{};
    out->client = client;
    // The precision stops the read at the end of record->name, even if no 0 ends it.
    snprintf(out->name, sizeof out->name, "%.*s", int(strnlen(record->name, sizeof record->name)), record->name);
    out->frags = Dbm_GetFrags(client);
    const Actor* actor = static_cast<const Actor*>(record->pActor);
    out->actor = actor;
    out->team = actor ? actor->logicClass & LC_TEAM_MASK : 0;
    // A client with no actor yet counts as in the lobby.
    out->inLobby = !actor || (actor->logicClass & LC_IN_LOBBY) ? 1 : 0;
    out->isSelf = int(client) == Router_GetOwnClientID() ? 1 : 0;
    return 0;
}

int NetLobby_SendChat(const char* text)
{
    if (!text || !text[0] || !Router_IsSessionOpen())
        return 1;
    char line[NETLOBBY_LINE_SIZE];
    // Cuts a longer text to NETLOBBY_LINE_SIZE - 1 characters.
    snprintf(line, sizeof line, "%s", text);
    Router_PostComment(line);
    return 0;
}

void NetLobby_SetChatReceiver(NetLobbyChatReceiver receiver, void* context)
{
    netLobby_receiver = receiver;
    netLobby_context = receiver ? context : nullptr;
}

int NetLobby_GetKeptLineCount(void)
{
    return netLobby_count;
}

const char* NetLobby_GetKeptLine(int n)
{
    if (n < 0 || n >= netLobby_count)
        return nullptr;
    // Points into the ring, so the text changes once that slot is used again.
    return netLobby_lines[(netLobby_first + n) % NETLOBBY_KEPT_LINES];
}

void NetLobby_Deliver(const char* text)
{
    if (!text)
        return;
    int slot;
    if (netLobby_count < NETLOBBY_KEPT_LINES) {
        // Still room: the line goes behind the newest. With first 0 and count 2 it takes slot 2.
        slot = (netLobby_first + netLobby_count++) % NETLOBBY_KEPT_LINES;
    } else {
        // Full: the oldest line is overwritten and the next one becomes the oldest, while the
        // count stays.
        slot = netLobby_first;
        netLobby_first = (netLobby_first + 1) % NETLOBBY_KEPT_LINES;
    }
    snprintf(netLobby_lines[slot], NETLOBBY_LINE_SIZE, "%s", text);
    // The receiver gets the kept copy, already cut to size, not the caller's text.
    if (netLobby_receiver)
        netLobby_receiver(netLobby_context, netLobby_lines[slot]);
}

void NetLobby_Reset(void)
{
    // Only the positions are cleared; the receiver stays set.
    netLobby_first = 0;
    netLobby_count = 0;
}

int NetLobby_IsSessionOpen(void)
{
    return Router_IsSessionOpen() ? 1 : 0;
}

int NetLobby_IsHost(void)
{
    // Client id 1 counts as the host, and only while a session is open.
    return Router_IsSessionOpen() && Router_GetOwnClientID() == 1 ? 1 : 0;
}

int NetLobby_OwnClient(void)
{
    return Router_GetOwnClientID();
}
