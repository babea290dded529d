// What the world records ask of the modules around them: the game status,
// the level's palettes and textures, physics and collision, sprite and model
// costumes, the player, the views, sounds, dead reckoning, the level
// mechanics' logics (triggers, elevators, animated textures) and the load
// screen.
//
// Each neighbour fills its entries when it starts (or the program's wiring
// does); every entry may be 0, and the world then does the plain thing noted
// beside it, so the world runs alone in tests and before its neighbours exist.
// WorldHooks_Set copies the table; WorldHooks_Get returns the current copy for
// neighbours that want to change a few entries.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/Wall.h"
#include "world/WorldTypes.h"

// The dead-reckoning state of an actor, owned by the network play module.
struct DeadReckState {
    uint32_t flags;            // bit 0 forces the next update
    float posTolerance;        // 0.2 on creation
    int16_t angleTolerance;    // 910 (20 degrees)
    float velTolerance;        // 0.2
    uint32_t lastUpdated;      // ms: time of the base state
    uint32_t lastExtrapolated;
    uint32_t lastPosted;
    uint16_t sectorIndex;
    uint32_t actorFlags;       // flags and logicClass as last posted
    uint32_t logicClass;
    float basePos[3];
    uint16_t pitch, yaw, roll; // as last posted
    float xtrapPos[3];
    float vel[3];
    float footstepDistance;
};

struct WorldHooks {
    // ---- Game status (shell) -------------------------------------------------------------
    int (*gameKind)(void);          // 4 client, 5 host are network games; 0: a single-player game
    int (*gameClass)(void);         // 0: no class (no team colours)
    uint32_t (*gameFlags)(void);    // bit 5 a level is loaded; 0: taken as loaded
    uint32_t (*debugFlags)(void);   // 0x40 freezes non-player logics; 0: none
    const char* (*playerName)(void);        // for the usage dump; 0: ""
    const char* (*networkGameName)(void);   // for the usage dump; 0: ""

    // ---- Level ----------------------------------------------------------------------------
    int (*changePalette)(Level* level, int index, int fallBack);   // 0: nothing
    // Width and height of a texture (words 1 and 2 of its descriptor); 0 when
    // known. 0 entry or non-zero answer: scrolls are not wrapped.
    int (*textureSize)(WorldTexture texture, float* width, float* height);
    Slope* (*slopeCreate)(void);    // 0: a cleared record from the services allocator

    // ---- Physics and collision --------------------------------------------------------------
    int (*stepActor)(Actor* actor, int flags, intptr_t arg);   // 0: actors do not ride
    // Sweeps the actors near a moved wall: calls filter for each actor (1 skips
    // it), then hit for each actor whose circle touches the wall (1 lets the
    // wall pass); answers 1 with the actor in *hitActor when one blocked.
    // 0 entry: the world's own plain sweep over the sectors on both sides.
    int (*wallSweep)(Wall* wall, WallActorFunc filter, WallActorFunc hit, Actor** hitActor);

    // ---- Costumes (sprites and 3D models) -------------------------------------------------
    void* (*waxCreateInstance)(intptr_t costume);
    void (*waxFreeInstance)(void* instance);
    int (*waxSetOwner)(void* instance, Actor* actor);
    int (*waxSetColorMap)(void* instance, void* colorMap);
    int (*waxSaveInstance)(SaveTransferFunc transfer, void* instance);      // 0: writes u8 0
    int (*waxRestoreInstance)(SaveTransferFunc transfer, void* instance);   // 0: reads the u8, refuses 1
    void* (*obj3doCreateInstance)(intptr_t model);
    void (*obj3doFreeInstance)(void* instance);
    int (*obj3doSaveInstance)(SaveTransferFunc transfer, void* instance);
    int (*obj3doRestoreInstance)(SaveTransferFunc transfer, void* instance);

    // ---- Player ---------------------------------------------------------------------------
    int (*playerSaveActorData)(SaveTransferFunc transfer, Level* level, void* playerRecord);
    int (*playerRestoreActorData)(SaveTransferFunc transfer, Level* level, Actor* actor);
    // Takes the player whose actor this is off it, before the actor goes
    // with a failed restore; 0: no player holds actors.
    void (*playerDetachActor)(Actor* actor);
    void (*setPlayerChor)(void* playerRecord, uint32_t chor);

    // ---- Sounds -----------------------------------------------------------------------------
    void (*setViewerPosition)(float x, float y, float z, float vx, float vy, float vz, float yaw);
    WorldSound (*registerDigi)(const char* name, uint32_t type, int count);
    void (*unregisterDigi)(WorldSound sound);
    int (*saveDigiRef)(SaveTransferFunc transfer, WorldSound sound);      // 0: writes an empty name
    int (*restoreDigiRef)(SaveTransferFunc transfer, WorldSound* sound);  // 0: reads and drops the name

    // ---- Dead reckoning ---------------------------------------------------------------------
    int (*predictPosition)(Actor* actor);              // 1 when the actor has no state
    DeadReckState* (*getActorState)(Actor* actor);
    int (*postActorUpdate)(Actor* actor);
    void (*queueSectorLight)(Sector* sector);
    void (*queueFloorHeight)(Sector* sector);
    void (*queueCeilingHeight)(Sector* sector);
    void (*queueHeights)(Sector* sector);
    void (*queueWallVertices)(Wall* wall);

    // ---- Level mechanics' logics (types 1 trigger, 2 elevator, 8 animated texture) -----------
    int (*triggerSave)(SaveTransferFunc transfer, void* trigger);
    int (*elevatorSave)(SaveTransferFunc transfer, void* elevator);
    int (*atxSave)(SaveTransferFunc transfer, void* atx);
    // Each reads one record back and attaches a new node in front of the object's list.
    int (*triggerRestore)(SaveTransferFunc transfer, void* object, Level* level);
    int (*elevatorRestore)(SaveTransferFunc transfer, Level* level, void* object);
    int (*atxRestore)(SaveTransferFunc transfer, void* object);
    // Each frees its logic and detaches its node (DB_RemoveLogic).
    void (*triggerFree)(void* trigger);
    void (*elevatorFree)(void* elevator);
    void (*atxFree)(void* atx);

    // ---- Generators and the load screen -----------------------------------------------------
    uint32_t (*generatorNetId)(void* generator);       // 0: no NID
    void (*addLoadProgress)(int amount);
    void (*updateLoadScreen)(int text, int a, int total, int done);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define WORLD_HOOKS_SLOTS(X) \
    X(gameKind) X(gameClass) X(gameFlags) X(debugFlags) X(playerName) X(networkGameName) X(changePalette) \
    X(textureSize) X(slopeCreate) X(stepActor) X(wallSweep) X(waxCreateInstance) X(waxFreeInstance) \
    X(waxSetOwner) X(waxSetColorMap) X(waxSaveInstance) X(waxRestoreInstance) X(obj3doCreateInstance) \
    X(obj3doFreeInstance) X(obj3doSaveInstance) X(obj3doRestoreInstance) X(playerSaveActorData) \
    X(playerRestoreActorData) X(playerDetachActor) X(setPlayerChor) X(setViewerPosition) \
    X(registerDigi) X(unregisterDigi) X(saveDigiRef) X(restoreDigiRef) X(predictPosition) X(getActorState) \
    X(postActorUpdate) X(queueSectorLight) X(queueFloorHeight) X(queueCeilingHeight) X(queueHeights) \
    X(queueWallVertices) X(triggerSave) X(elevatorSave) X(atxSave) X(triggerRestore) X(elevatorRestore) \
    X(atxRestore) X(triggerFree) X(elevatorFree) X(atxFree) X(generatorNetId) X(addLoadProgress) \
    X(updateLoadScreen)

void WorldHooks_Set(const WorldHooks* hooks);   // copied; 0 clears every entry
const WorldHooks* WorldHooks_Get(void);         // never 0
