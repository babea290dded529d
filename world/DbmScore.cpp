/*
 * Keeps frags, hold times and team scores per client slot, ranks the clients and ends the level
 * when a limit is reached. A frag travels as a delta to the host, which adds it, sorts and posts
 * the full totals; receivers overwrite their own numbers with those, sort again and refresh the
 * scoreboard. Hold time grows on two separate clocks, one for the host's accounting and one for
 * local counting between updates. All of it lives in file-level arrays that Dbm_ResetScores
 * clears, and the limit check relies on the order left by the last sort.
 */
#include "world/DbmScore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "world/Actor.h"
#include "world/DbmDispatch.h"
#include "world/HostHooks.h"
#include "world/HostPrivate.h"
#include "world/NetMsg.h"
#include "world/Server.h"

namespace {

// Indexed by client number and kept in 16 bits, the width in which the score update carries them.
int16_t score_frags[DBM_SCORE_CLIENTS];
int16_t score_hold[DBM_SCORE_CLIENTS];
int16_t score_teams[DBM_TEAMS];
// Client numbers in rank order; only the first score_sortedCount entries are valid.
uint8_t score_sorted[DBM_SCORE_CLIENTS];
int score_sortedCount;
ScoreboardEntry score_board[DBM_SCOREBOARD];
// 0 means no accounting has run yet, so the first call only sets the stamp and credits nobody.
uint32_t score_holdStamp;         // host: whole seconds of platform time
uint32_t score_lastHoldUpdate;    // client: ms
// Keeps the end-of-level message from being posted again with each later score post; only
// Dbm_ResetScores clears it.
bool score_levelEndPosted;

// Classes played in teams (bit 0) and of a single holder (bit 1), by class.
const uint8_t score_classBits[7] = {0, 1, 2, 2, 1, 1, 0};

}  // namespace

void Dbm_ResetScores(void)
{
    std::memset(score_frags, 0, sizeof score_frags);
    std::memset(score_hold, 0, sizeof score_hold);
    std::memset(score_teams, 0, sizeof score_teams);
    std::memset(score_sorted, 0, sizeof score_sorted);
    std::memset(score_board, 0, sizeof score_board);
    score_sortedCount = 0;
    score_holdStamp = 0;
    score_lastHoldUpdate = 0;
    score_levelEndPosted = false;
}

void Dbm_ClearClientScore(uint32_t client)
{
    if (client < DBM_SCORE_CLIENTS)
        score_frags[client] = score_hold[client] = 0;
}

int16_t Dbm_GetFrags(uint32_t client) { return client < DBM_SCORE_CLIENTS ? score_frags[client] : 0; }
int16_t Dbm_GetHoldTime(uint32_t client) { return client < DBM_SCORE_CLIENTS ? score_hold[client] : 0; }

void Dbm_SetScore(uint32_t client, int16_t frags, int16_t holdTime)
{
    if (client < DBM_SCORE_CLIENTS) {
        score_frags[client] = frags;
        score_hold[client] = holdTime;
    }
}

int16_t Dbm_GetTeamScore(uint32_t team) { return team < DBM_TEAMS ? score_teams[team] : 0; }

void Dbm_AddTeamScore(uint32_t team, int16_t delta)
{
    if (team < DBM_TEAMS)
        score_teams[team] = int16_t(score_teams[team] + delta);
}

int Dbm_IsTeamClass(int gameClass) { return gameClass >= 0 && gameClass < 7 ? score_classBits[gameClass] & 1 : 0; }

// ---- Sorting -------------------------------------------------------------------------------------------

static const char* score_Name(uint32_t client)
{
    ClientRecord* c = Router_GetClient(client);
    return c ? c->name : "";
}

// Negative puts a first: more frags win, and equal frags fall back to the name. Neither index is
// checked, so both must be below DBM_SCORE_CLIENTS, as the entries of score_sorted are.
int dbm_CompareFrags(uint32_t a, uint32_t b)
{
    if (score_frags[a] != score_frags[b])
        return score_frags[a] > score_frags[b] ? -1 : 1;
    return std::strcmp(score_Name(a), score_Name(b));
}

int dbm_CompareHoldTimeMost(uint32_t a, uint32_t b)
{
    if (score_hold[a] != score_hold[b])
        return score_hold[a] > score_hold[b] ? -1 : 1;
    if (score_frags[a] != score_frags[b])
        return score_frags[a] > score_frags[b] ? -1 : 1;
    return std::strcmp(score_Name(a), score_Name(b));
}

// Only the hold time is ranked the other way round here; on equal times more frags still win.
int dbm_CompareHoldTimeLeast(uint32_t a, uint32_t b)
{
    if (score_hold[a] != score_hold[b])
        return score_hold[a] < score_hold[b] ? -1 : 1;
    if (score_frags[a] != score_frags[b])
        return score_frags[a] > score_frags[b] ? -1 : 1;
    return std::strcmp(score_Name(a), score_Name(b));
}

// A client that counts for the scores: an address, a name and a player actor.
static bool score_IsListed(uint32_t client)
{
    ClientRecord* c = Router_GetClient(client);
    return c && Host_ClientHasAddress(c) && c->name[0] && c->pActor;
}

void Dbm_SortScores(void)
{
    // The 0 stops Dbm_UpdateHoldTime from calling back into this function, which would otherwise
    // recurse.
    if (Host_GameKind() == 4)
        Dbm_UpdateHoldTime(0);
    score_sortedCount = 0;
    for (uint32_t c = 0; c < DBM_SCORE_CLIENTS; ++c)
        if (score_IsListed(c))
            score_sorted[score_sortedCount++] = uint8_t(c);
    int gameClass = Host_GameClass();
    int (*compare)(uint32_t, uint32_t) = gameClass == 3   ? dbm_CompareHoldTimeMost
                                         : gameClass == 2 ? dbm_CompareHoldTimeLeast
                                                          : dbm_CompareFrags;
    std::sort(score_sorted, score_sorted + score_sortedCount,
              [compare](uint8_t a, uint8_t b) { return compare(a, b) < 0; });
}

int Dbm_GetSortedCount(void) { return score_sortedCount; }
uint32_t Dbm_GetSorted(int i) { return i >= 0 && i < score_sortedCount ? score_sorted[i] : 0; }

// ---- Frags and hold time -------------------------------------------------------------------------------

void Dbm_PostFragDelta(uint32_t client, int32_t delta)
{
    uint32_t team = 0xFFFFFFFFu;
    Actor* actor = Host_PlayerActor(client);
    if (Dbm_IsTeamClass(Host_GameClass()) && Actor_IsValid(actor))
        team = actor->logicClass & LC_TEAM_MASK;
    NetMessage* m = NetMsg_MakeDbmFragDelta(client, team, uint32_t(delta));
    NetMsg_SetSource(m->bytes, Host_OwnClient() << 11);
    NetMsg_SetTarget(m->bytes, 0);
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_HOST, 0), MSG_RELIABLE, m);
}

void dbm_HandleFragDelta(const uint8_t* r, uint32_t len)
{
    uint32_t client, team, delta;
    // The break function returns nonzero for a record it can't take apart, and the record is then
    // dropped.
    if (NetMsg_BreakDbmFragDelta(r, len, &client, &team, &delta))
        return;
    if (client >= DBM_SCORE_CLIENTS || (team != 0xFFFFFFFFu && team >= DBM_TEAMS))
        return;
    // The delta travels unsigned; the narrowing restores its sign, so 0xFFFFFFFF subtracts one
    // frag.
    score_frags[client] = int16_t(score_frags[client] + int16_t(delta));
    // In class 1 frags leave the team score alone; it moves through Dbm_AddTeamScore instead.
    if (team != 0xFFFFFFFFu && Host_GameClass() != 1)
        score_teams[team] = int16_t(score_teams[team] + int16_t(delta));
    // Sorting comes first because Dbm_PostScores walks score_sorted for the kill limit.
    Dbm_SortScores();
    Dbm_PostScores();
}

void dbm_HandleFragUpdate(const uint8_t* r, uint32_t len)
{
    // Only the host posts the scores; a copy from anyone else would rewrite
    // the host's own authoritative numbers.
    if (NetMsg_AddressClient(NetMsg_GetSource(r)) != CLIENT_HOST)
        return;
    uint16_t teams[DBM_TEAMS - 1];
    uint16_t pairs[DBM_SCORE_CLIENTS * 2];
    // Both counts go in as the capacity of the arrays and come back as the number received.
    uint32_t teamCount = DBM_TEAMS - 1;
    uint32_t clientCount = DBM_SCORE_CLIENTS;
    if (NetMsg_BreakDbmFragUpdate(r, len, &teamCount, teams, &clientCount, pairs))
        return;
    // Team 0 isn't transmitted, so the first received value belongs to team 1.
    for (uint32_t t = 0; t < teamCount && t + 1 < DBM_TEAMS; ++t)
        score_teams[t + 1] = int16_t(teams[t]);
    for (uint32_t c = 0; c < clientCount && c < DBM_SCORE_CLIENTS; ++c) {
        score_frags[c] = int16_t(pairs[2 * c]);
        score_hold[c] = int16_t(pairs[2 * c + 1]);
    }
    Dbm_SortScores();
    // Local counting starts over from this update; a nonzero stamp is also what lets
    // Dbm_UpdateHoldTime count at all.
    score_lastHoldUpdate = Host_Now();
    Dbm_UpdateScoreboard();
}

// Returns 0 for no holder, also in classes without one, so client 0 can never be credited with
// hold time.
static uint32_t score_Holder(const CriticalState* s)
{
    int gameClass = Host_GameClass();
    return gameClass == 3 ? s->ballHolder : gameClass == 2 ? s->itClient : 0;
}

void Dbm_UpdateHoldTime(int resort)
{
    if (Router_CountPlayingClients() < 2)
        return;
    uint32_t now = Host_Now();
    // Before the first score update there is nothing to count from.
    if (score_lastHoldUpdate == 0) {
        score_lastHoldUpdate = now;
        return;
    }
    if (now - score_lastHoldUpdate < 1001)
        return;
    int gameClass = Host_GameClass();
    uint32_t holder = score_Holder(Dbm_GetCriticalCopy());
    // When the critical state copy names nobody, the first player actor carrying the matching flag
    // is taken as the holder.
    if (!holder && (gameClass == 2 || gameClass == 3)) {
        uint32_t bit = gameClass == 3 ? LC_HAS_BALL : LC_IS_IT;
        for (Actor* a = Actor_GetFirstPlayer(); a; a = Actor_GetNextPlayer())
            if (a->logicClass & bit) {
                holder = NetMsg_AddressClient(a->netId);
                break;
            }
    }
    uint32_t seconds = (now - score_lastHoldUpdate) / 1000;
    // Advances by whole seconds only, so the rest isn't lost: after 2700 ms, 2 seconds are
    // credited and 700 ms stay for the next call. It also advances without a holder, so that time
    // isn't credited to whoever comes next.
    score_lastHoldUpdate += seconds * 1000;
    if (holder && holder < DBM_SCORE_CLIENTS)
        score_hold[holder] = int16_t(score_hold[holder] + int16_t(seconds));
    if (resort)
        Dbm_SortScores();
}

static void score_AddHostHold(uint32_t s)
{
    uint32_t holder = score_Holder(Server_GetCriticalState());
    // The 16-bit difference survives a wrap of the low half: from stamp 65535 to 65537 it is 1 -
    // 65535, which narrows to 2.
    if (holder && score_holdStamp != 0 && Router_CountPlayingClients() >= 2 && holder < DBM_SCORE_CLIENTS)
        score_hold[holder] = int16_t(score_hold[holder] + int16_t((s & 0xFFFF) - (score_holdStamp & 0xFFFF)));
    // Moves on even when nobody was credited, so time without a holder or with fewer than two
    // players is dropped.
    score_holdStamp = s;
}

// Shares its stamp with Dbm_PostScores, so calling both never counts the same second twice.
void dbm_HostHoldAccounting(void) { score_AddHostHold(Host_Now() / 1000); }

static void score_EndLevel(void)
{
    NetMessage* m = NetMsg_MakeDBMEndLevel("~5126");
    NetMsg_PostToSelfAndAll(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, m);
    score_levelEndPosted = true;
}

void Dbm_PostScores(void)
{
    if (Host_OwnClient() != CLIENT_HOST || Host_GameKind() != 5)
        return;
    // Brings the holder's time up to date before the totals are copied into the message.
    score_AddHostHold(Host_Now() / 1000);

    // Turns the highest ID into a count that includes client 0: highest ID 3 gives four pairs.
    int highest = Router_GetHighestClientID() + 1;
    uint32_t clientCount = highest < 0 ? 0 : std::min<uint32_t>(uint32_t(highest), DBM_SCORE_CLIENTS);
    uint16_t teams[2] = {uint16_t(score_teams[1]), uint16_t(score_teams[2])};
    uint16_t pairs[DBM_SCORE_CLIENTS * 2];
    for (uint32_t c = 0; c < clientCount; ++c) {
        pairs[2 * c] = uint16_t(score_frags[c]);
        pairs[2 * c + 1] = uint16_t(score_hold[c]);
    }
    if (NetMessage* m = NetMsg_MakeDbmFragUpdate(2, teams, clientCount, pairs)) {
        NetMsg_SetSource(m->bytes, Host_OwnClient() << 11);
        NetMsg_SetTarget(m->bytes, 0);
        NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, m);
    }

    if (!score_levelEndPosted) {
        const HostHooks* h = HostHooks_Get();
        int killLimit = h->killLimit ? h->killLimit() : 0;
        int timeLimit = h->timeLimit ? h->timeLimit() : 0;
        bool end = false;
        if (killLimit != 0) {
            if (Dbm_IsTeamClass(Host_GameClass())) {
                end = score_teams[1] >= killLimit || score_teams[2] >= killLimit;
            } else {
                // Client 0 is left out, and only clients listed at the last sort can reach the
                // limit.
                for (int i = 0; i < score_sortedCount && !end; ++i)
                    end = score_sorted[i] != 0 && score_frags[score_sorted[i]] >= killLimit;
            }
        }
        uint32_t start = Server_GetGameStartTime();
        // The limit is in minutes and the clock in milliseconds, so 10 becomes 600000. A start
        // time of 0 means there is nothing to measure from.
        if (timeLimit != 0 && start != 0 && Host_Now() - start > uint32_t(timeLimit) * 60000u)
            end = true;
        if (end)
            score_EndLevel();
    }
    Dbm_UpdateScoreboard();
}

// ---- Scoreboard ----------------------------------------------------------------------------------------

void Dbm_UpdateScoreboard(void)
{
    const HostHooks* h = HostHooks_Get();
    if ((h->gameState ? h->gameState() : 1) != 1)
        return;
    int kind = Host_GameKind();
    for (uint32_t c = 0; c < DBM_SCORE_CLIENTS; ++c) {
        if (!score_IsListed(c))
            continue;
        ClientRecord* rec = Router_GetClient(c);
        Actor* actor = static_cast<Actor*>(rec->pActor);
        uint8_t identity = (kind == 4 || kind == 5) && Actor_IsValid(actor) ? actor->playerIdentity : 'J';
        uint32_t team = Actor_IsValid(actor) ? actor->logicClass & LC_TEAM_MASK : 0;
        ScoreboardEntry* slot = nullptr;
        for (ScoreboardEntry& e : score_board) {
            // Entries fill from the front without gaps, so the first unused one proves the name
            // isn't on the board yet.
            if (!e.inUse) {
                slot = &e;
                break;
            }
            if (std::strcmp(e.name, rec->name) == 0) {
                slot = &e;
                break;
            }
        }
        if (!slot)
            continue;
        if (!slot->inUse) {
            slot->inUse = 1;
            std::snprintf(slot->name, sizeof slot->name, "%s", rec->name);
        }
        slot->identity = identity;
        slot->team = team;
        slot->frags = score_frags[c];
        slot->holdTime = score_hold[c];
    }
}

// Hands out the live array, whose contents change with later updates; entries without inUse hold
// no player.
const ScoreboardEntry* Dbm_GetScoreboard(void) { return score_board; }

// Finds rank n, counted from 1, by taking the best remaining entry n times. Ties go to the earlier
// entry: with frags 5, 9, 9, ranks 1 to 3 are the second, third and first entries. Returns 0 when
// n is below 1 or beyond the number of players. Null outputs are skipped, and name needs room for
// a full ScoreboardEntry name.
int Dbm_GetRankedPlayer(int n, char* name, uint8_t* identity, uint32_t* team, int32_t* frags, int32_t* holdTime)
{
    // Unused entries start out as picked, which keeps them out of the ranking.
    for (ScoreboardEntry& e : score_board)
        e.picked = e.inUse ? 0 : 1;
    int gameClass = Host_GameClass();
    ScoreboardEntry* taken = nullptr;
    for (int step = 0; step < n; ++step) {
        ScoreboardEntry *most = nullptr, *longest = nullptr, *shortest = nullptr;
        for (ScoreboardEntry& e : score_board) {
            if (e.picked)
                continue;
            if (!most || e.frags > most->frags)
                most = &e;
            if (!longest || e.holdTime > longest->holdTime)
                longest = &e;
            if (!shortest || e.holdTime < shortest->holdTime)
                shortest = &e;
        }
        // All three candidates are set by the first free entry, so testing one shows whether any
        // was left.
        if (!most)
            return 0;
        taken = gameClass == 2 ? shortest : gameClass == 3 ? longest : most;
        taken->picked = 1;
    }
    if (!taken)
        return 0;
    if (name)
        std::strcpy(name, taken->name);
    if (identity)
        *identity = taken->identity;
    if (team)
        *team = taken->team;
    if (frags)
        *frags = taken->frags;
    if (holdTime)
        *holdTime = taken->holdTime;
    return 1;
}
