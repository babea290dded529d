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
