// What the level mechanics (triggers, elevators, animated textures) ask of
// the modules around them: the game's difficulty, the player's key items,
// sounds at points, movies, level pushes and the sloped planes.
//
// Each neighbour (or the program's wiring) fills its entries; every entry may
// be 0 and the mechanics then do the plain thing noted beside it, so they run
// alone in tests. Mech_hooks is a plain table: set the entries you own.
#pragma once

#include <cstdint>

#include "world/WorldTypes.h"

struct MechHooks {
    // ---- Game (shell) ------------------------------------------------------------------
    uint32_t (*difficulty)(void);               // one of 0x100000..0x800000; 0: every level admits
    void (*playMovie)(const char* name);        // plays a movie inside the level; 0: nothing
    void (*pushLevel)(const char* name, void* spawnClient);   // game state 4; 0: nothing
    void (*requestEndLevel)(void);              // 0: nothing

    // ---- Player's inventory -----------------------------------------------------------------
    int (*playerHasItem)(int32_t useId);        // 1 when the player carries an item with that USE_ID
    // The item's use-failed (which 0) or use-started (which 1) sound, 0 none.
    WorldSound (*itemUseSound)(int32_t useId, int which);
    void (*removeSelectedItem)(void);

    // ---- Sounds -------------------------------------------------------------------------------
    void (*playSoundAtActor)(WorldSound sound, Actor* actor, int volume, int priority, int flags);
    // A sound at a point; flags bit 0 loops it. Returns the playing entry, 0 none.
    intptr_t (*playSoundAtPosition)(WorldSound sound, Sector* sector, float x, float y, float z, int priority,
                                    int volume, int flags);
    void (*stopSound)(intptr_t entry);
    void (*setSoundPosition)(intptr_t entry, float x, float y, float z);

    // ---- Sloped planes -------------------------------------------------------------------------
    int (*slopeCalcPlane)(Slope* slope);        // after an angle change; 0: the plane keeps its old words
    void (*queueSlopes)(Sector* sector);        // replication of a changed slope; 0: nothing

    // ---- Trace ---------------------------------------------------------------------------------
    // A line of the machinery's trace (a trigger fired, a message reached an
    // elevator, an elevator reached a stop or played a sound); the program
    // prints it in developer mode. 0: no trace.
    int (*trace)(const char* format, ...);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define MECH_HOOKS_SLOTS(X) \
    X(difficulty) X(playMovie) X(pushLevel) X(requestEndLevel) X(playerHasItem) X(itemUseSound) \
    X(removeSelectedItem) X(playSoundAtActor) X(playSoundAtPosition) X(stopSound) X(setSoundPosition) \
    X(slopeCalcPlane) X(queueSlopes) X(trace)
extern MechHooks Mech_hooks;
