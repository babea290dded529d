// The enemy logic's per-call values, shared by its source files.
#pragma once

#include <cstdint>

#include "game/Logic.h"

// Set at the start of each Logic_UpdateEnemy call; valid during that call.
struct LogicCall {
    uint32_t tickRandom;     // one random word per call: coin flips
    uint32_t now;            // the game clock at the last tick of any enemy
    uint32_t nextWake;       // earliest time the ticking enemy wants its next tick
    int32_t lastChorCode;    // the last of 3, 96, 98, 99
    int32_t broadcastCode;
};
extern LogicCall logic_call;

void logic_Broadcast(Actor* actor, EnemyLogic* logic, int32_t code);
Actor* logic_LocalPlayer(void);
intptr_t logic_PlayAt(DigiSound* sound, Actor* actor, uint32_t flags, float pitch);

// Movement toward a point (LogicCombat.cpp) and the walk test the searches use.
void logic_GoTo(EnemyLogic* logic, float x, float z);
bool logic_Walkable(const EnemyLogic* logic, float x, float z, Sector** out);

// Node chains (LogicChain.cpp): on arrival at a chain node the walk goes on to
// the next one (true); at the chain's end the chain is let go (false).
bool logic_ChainStep(EnemyLogic* logic);
int logic_SaveChain(SaveTransferFunc transfer, EnemyLogic* logic);   // 0; 1 when the stream failed
// Reads count nodes into the (empty) chain; 1 on a bad stream or a count past
// LOGIC_MAX_CHAIN (what was read stays in the chain for the caller to free).
int logic_RestoreChain(SaveTransferFunc transfer, EnemyLogic* logic, uint32_t count);
// The courage a sighting costs after `since` ms unseen (the angle between the
// facing and the sight line counts the same to either side).
float Logic_SurpriseLoss(uint32_t since, uint16_t sightAngle, uint16_t yaw);
