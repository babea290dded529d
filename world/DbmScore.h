// Scores and the scoreboard: a frag count and a hold time per client, team
// scores, the sorted list of the players for the score display, the host's
// periodic post with the kill and time limits, and a scoreboard of 50
// players that outlives their leaving.
#pragma once

#include <cstdint>

enum : uint32_t {
    DBM_SCORE_CLIENTS = 255,
    DBM_TEAMS = 6,
    DBM_SCOREBOARD = 50,
    DBM_SCORE_POST_MS = 5000,
};

struct ScoreboardEntry {
    uint32_t inUse;
    char name[100];
    uint8_t identity;
    uint32_t team;
    int32_t frags;
    int32_t holdTime;
    uint32_t picked;
};

void Dbm_ResetScores(void);                    // scores, teams, sorted list, scoreboard, stamps
void Dbm_ClearClientScore(uint32_t client);     // the router's hook
int16_t Dbm_GetFrags(uint32_t client);
int16_t Dbm_GetHoldTime(uint32_t client);
void Dbm_SetScore(uint32_t client, int16_t frags, int16_t holdTime);
int16_t Dbm_GetTeamScore(uint32_t team);        // 0 outside 0..5
void Dbm_AddTeamScore(uint32_t team, int16_t delta);
int Dbm_IsTeamClass(int gameClass);

void Dbm_PostFragDelta(uint32_t client, int32_t delta);
void Dbm_SortScores(void);
int Dbm_GetSortedCount(void);
uint32_t Dbm_GetSorted(int i);                  // client id, 0 outside the list
void Dbm_UpdateHoldTime(int resort);
void Dbm_PostScores(void);
void Dbm_UpdateScoreboard(void);
const ScoreboardEntry* Dbm_GetScoreboard(void); // 50 entries
int Dbm_GetRankedPlayer(int n, char* name, uint8_t* identity, uint32_t* team, int32_t* frags, int32_t* holdTime);
int dbm_CompareFrags(uint32_t a, uint32_t b);
int dbm_CompareHoldTimeMost(uint32_t a, uint32_t b);
int dbm_CompareHoldTimeLeast(uint32_t a, uint32_t b);

// Handlers of PostFragDelta and PostFragUpdate.
void dbm_HandleFragDelta(const uint8_t* record, uint32_t length);
void dbm_HandleFragUpdate(const uint8_t* record, uint32_t length);
// The host's hold accounting at the end of every drain.
void dbm_HostHoldAccounting(void);
