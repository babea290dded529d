// The dead-reckoning module's shared state between its units (DeadReck.cpp:
// clocks, actor updates and the pass; DeadReckArch.cpp: level changes).
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/ModuleLife.h"
#include "net/DeadReck.h"

struct Level;

struct DeadReckModule {
    ModuleLife life{"DeadReck", nullptr, false, false};
    int32_t clockOffset[DEADRECK_CLIENTS] = {};
    uint32_t roundTrip[DEADRECK_CLIENTS] = {};
    uint32_t nextLagQuery = 0;
    uint32_t nextNewcomerQuery = 0;   // machines met since the last query
    // Level changes.
    LIST queue = nullptr;            // ArchChangeRequest items
    uint32_t pending = 0;
    uint32_t highWater = 0;
    uint32_t nextPack = 0;
    int32_t resume = 0;
    LIST shatter = nullptr;          // Wall* items
};
extern DeadReckModule deadreck;

ModuleServices* deadreck_Services(void);
uint32_t deadreck_Now(void);
bool deadreck_IsHost(void);            // game type 5
bool deadreck_LevelRunning(void);      // game flag 0x20 and a level
Level* deadreck_Level(void);
bool deadreck_SessionOpen(void);
uint32_t deadreck_OwnClient(void);
// Packs and posts pending changes to `address`, reliable; pending := 0.
void deadreck_Flush(uint32_t address);
// Handles one class-4 level message (1049, 1050, 1051).
void deadreck_OnLevelMessage(const uint8_t* record, uint32_t length);
void deadreck_ClearQueue(void);
