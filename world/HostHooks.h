// What the server and the object database's message dispatch ask of the
// modules around them that are not part of the world records: object and
// effect creation, the player, the interface, the shell's game state and
// settings, sounds by name and dead-reckoning replication.
//
// Each neighbour (or the program's wiring) fills its entries; every entry may
// be 0 and the caller then does the plain thing noted beside it, so the host
// runs alone in tests. HostHooks_Set copies the table.
#pragma once

#include <cstdint>

#include "world/NetMsg.h"
#include "world/WorldTypes.h"

struct HostHooks {
    // ---- Shell: game status and settings ------------------------------------------------
    int (*gameState)(void);                                  // 0: 1 (play)
    void (*setGameState)(int state, int previous);           // 0: nothing
    int (*noCheck)(void);                                    // command-line "nocheck"; 0: off
    const char* (*joinPassword)(void);                       // 0 or "": no password
    int (*maxPlayers)(void);                                 // 0: no limit
    int (*killLimit)(void);                                  // 0: none
    int (*timeLimit)(void);                                  // minutes; 0: none
    uint32_t (*gameOptions)(void);                           // the seven options, bits 0-6
    void (*setGameOptions)(uint32_t bits);
    uint32_t (*cheatFlags)(void);
    void (*setCheatFlags)(uint32_t flags);
    void (*setGameClass)(int gameClass);
    void (*startGame)(const char* recipeName);               // Main_StartGame
    void (*spawnPlayer)(const StartPosition* position);      // Main_SpawnPlayer
    void (*feedCheatText)(const char* text);                 // the typed-code capture
    const char* (*characterCostume)(void);                   // sprite costume of the local character

    // ---- Object, effect and corpse creation --------------------------------------------------
    // An object of the item file at a place; `flags` as the creator's last word.
    Actor* (*createObject)(const char* itemName, Sector* sector, const float pos[3], uint32_t extra,
                           uint32_t flags);
    Actor* (*createActorFromItem)(const char* itemName, Sector* sector, const float pos[3], int is3do,
                                  uint32_t nid, uint32_t flags);
    Actor* (*createEffectActor)(uint32_t kind, Sector* sector, const float pos[3]);
    void (*createCorpse)(const char* itemName, uint32_t kind, Sector* sector, const float pos[3]);
    // One effect of FXSpawn: kind 0 blood, 1 bubble, 2 spark, 3 explosion
    // fragment, 4 bullet impact; `parameter` as the kind needs it.
    void (*spawnEffect)(uint32_t kind, Sector* sector, const float pos[3], int32_t parameter);
    void (*showExplosion)(const char* itemName, Sector* sector, const float pos[3]);
    void (*generatorMessage)(void* generator, uint32_t code, const uint32_t words[3]);
    // The costume resource of an actor copy ('WAXF' or '3DOF'); 0 none.
    intptr_t (*loadCostume)(const char* name, uint32_t type);
    const char* (*costumeName)(intptr_t costume);            // 0: "" (the actor is not announced)
    int (*waxGetChor)(void* instance);                        // 0: -1
    void (*waxSetChor)(void* instance, uint32_t chor);
    void (*waxSetLogic)(void* instance, const char* logic);

    // ---- Player --------------------------------------------------------------------------------
    void (*useObject)(Actor* actor, uint32_t a, uint32_t b);
    int (*hasItem)(Actor* player, const char* item);
    void (*pickupItem)(Actor* player, const char* item);
    void (*dropItem)(Actor* player, const char* item);
    int (*playerChor)(Actor* actor);                          // chor kept in the player record; -1 none
    uint32_t (*playerRecordFlags)(Actor* actor);              // flags word of the actor's player record; 0 none

    // ---- Interface -------------------------------------------------------------------------------
    // The interface text of a number into out (cap bytes, terminated); 0 when unknown.
    int (*getText)(int number, char* out, uint32_t cap);
    void (*showMessage)(int number);
    void (*showMessageColor)(int number, int color);
    void (*showStringColor)(const char* text, int kind, int color);
    void (*addMessageArg)(const char* text);
    void (*showNetMessage)(const char* text);
    void (*addLobbyMessage)(const char* text);                // only while the lobby is open

    // ---- Sounds ----------------------------------------------------------------------------------
    WorldSound (*levelSound)(const char* key);               // the level's item-file sound, 0 none
    void (*playSoundAtActor)(WorldSound sound, Actor* actor, int a, int b, int c);
    void (*playNamedSoundAtActor)(const char* name, Actor* actor, int a, int b, int c);
    void (*playNamedSoundAtPosition)(const char* name, Sector* sector, const float pos[3], int a, int b,
                                     int c);
    void (*stopSoundByName)(const char* name);
    void (*stopAllSounds)(void);
    void (*resetKeys)(void);

    // ---- Dead reckoning ------------------------------------------------------------------------
    void (*sendArchitectureTo)(uint32_t client);
    void (*queueWallFlags)(Wall* wall);
    void (*queueSectorFlags)(Sector* sector);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define HOST_HOOKS_SLOTS(X) \
    X(gameState) X(setGameState) X(noCheck) X(joinPassword) X(maxPlayers) X(killLimit) X(timeLimit) \
    X(gameOptions) X(setGameOptions) X(cheatFlags) X(setCheatFlags) X(setGameClass) X(startGame) X(spawnPlayer) \
    X(feedCheatText) X(characterCostume) X(createObject) X(createActorFromItem) X(createEffectActor) \
    X(createCorpse) X(spawnEffect) X(showExplosion) X(generatorMessage) X(loadCostume) X(costumeName) \
    X(waxGetChor) X(waxSetChor) X(waxSetLogic) X(useObject) X(hasItem) X(pickupItem) X(dropItem) X(playerChor) \
    X(playerRecordFlags) X(getText) X(showMessage) X(showMessageColor) X(showStringColor) X(addMessageArg) \
    X(showNetMessage) X(addLobbyMessage) X(levelSound) X(playSoundAtActor) X(playNamedSoundAtActor) \
    X(playNamedSoundAtPosition) X(stopSoundByName) X(stopAllSounds) X(resetKeys) X(sendArchitectureTo) \
    X(queueWallFlags) X(queueSectorFlags)

void HostHooks_Set(const HostHooks* hooks);   // copied; 0 clears every entry
const HostHooks* HostHooks_Get(void);         // never 0

// A resource name from a message: not empty, shorter than cap, and a bare
// name (no path separators, drive marks or "..").
bool Host_IsPlainName(const char* name, uint32_t cap);
