// What the status display and the automap read of the game around them: the
// local player and its inventory, the current weapon, the shell's game
// status, and the scoreboard. Each table is a set of nullable function
// pointers; a 0 slot answers the plain value noted beside it (no player, no
// item, flags 0 ...), so the display runs and is tested without the modules
// that fill them. The player and weapon modules fill ScreenGame_hooks, the
// shell fills ScreenShell_hooks; ScreenScore_hooks starts on the object
// database's scoreboard and the router's client table.
//
// `player` is the opaque logic data of the view's camera actor (the player
// record); the display never looks inside it.
#pragma once

#include <cstdint>

struct Actor;
struct DigiSound;
struct Level;
struct PlayingSound;

// What the display shows of the player (filled by readPlayer each frame).
struct ScreenPlayer {
    float health;            // 0 .. 10.0
    float percentage;        // 0 .. 100.0 (the percentage gauge)
    float timer, timerLimit; // the timer gauge; limit 30.0 normally
    uint32_t flags;          // the player's flag word (SCREEN_PF_*)
    int32_t currentItem;     // inventory slot 1..25, 0 none
    int32_t currentWeapon;   // inventory slot 1..25, 0 none
    int32_t itemCursor;      // the strip's cursor slot, 0 none
    uint8_t stripShown;      // the inventory strip is open
    uint8_t cloak;           // cloak power-up running
    uint8_t star;            // star power-up running
    Actor* actor;            // the player's actor, 0 none
};
enum : uint32_t {
    SCREEN_SOUND_LOCAL = 0x4,             // a sound played on this machine only
};
enum : uint32_t {
    SCREEN_PF_GAUGES_HELD = 0x10000000,   // the gauge bars are left as they are
    SCREEN_PF_LAMP = 0x20000000,          // the lamp is on (fuel gauge shown)
};

// One inventory item (not a weapon).
struct ScreenItem {
    int32_t count, maxCount;   // COUNT, MAX_COUNT
    uint8_t noShow;            // never shown in the status display or strip
    intptr_t costume;          // the item's 'WAXF' costume (not a use: the item owns it), 0 none
};

// The current weapon.
struct ScreenWeapon {
    const char* sprite;        // first-person costume name ('WAXF'), "" none
    const char* logic;         // the animation logic bound to the sprite
    Actor* owner;              // the owner word given to the sprite's logic (the item's handle)
    uint8_t noAmmo;            // the weapon uses no ammunition
    int32_t loaded;            // shots loaded
    int32_t capacity;          // SHOT_CAPACITY
    const char* ammo;          // AMMO item name, "" none
    int32_t scopeX, scopeY;    // scope window offsets (640 x 480 pixels)
    const char* sounds[11];    // registered sound names to hold (0 entries skipped)
};

struct ScreenGameHooks {
    void* (*localPlayer)(void);                                      // the local player's record, 0 none
    int (*readPlayer)(void* player, ScreenPlayer* out);              // 0 filled; 0 slot: no player
    int (*readItem)(void* player, int32_t slot, ScreenItem* out);    // 0 when the slot holds an item
    int (*readWeapon)(void* player, int32_t slot, ScreenWeapon* out);   // 0 when it holds a weapon
    int32_t (*findItem)(void* player, const char* name);             // slot, 0 none
    int32_t (*findItemOfClass)(void* player, const char* kind, int32_t n);   // slot, 0 none
    int32_t (*countItems)(void* player);                             // shown non-weapon items
    int32_t (*nextItemSlot)(void* player, int32_t slot);             // -1 none
    int32_t (*prevItemSlot)(void* player, int32_t slot);             // -1 none
    void (*setItemCursor)(void* player, int32_t slot);
    void (*setStripShown)(void* player, int shown);
    int (*getMapMode)(void* player);                                 // 0 off, 2..5
    void (*setMapMode)(void* player, int mode);
    uint32_t (*getMapFlags)(void* player);                           // 1 full, 2 overlay, 4 oriented, 8 kept
    void (*setMapFlags)(void* player, uint32_t flags);
    int (*crosshair)(void);                                          // the crosshair preference; 0 slot: on
    int (*scopeOn)(void);                                            // Weapon_IsScopeOn
    int (*reloading)(void);                                          // Weapon_IsReloading
    Actor* (*boss)(void);                                            // Enemy_GetBoss
    // Misc_PlaySoundAtActor (sound, actor, priority, volume, SCREEN_SOUND_*).
    PlayingSound* (*playSoundAtActor)(DigiSound* sound, Actor* actor, int32_t priority, int32_t volume,
                                      uint32_t flags);
    // The point list of an enemy logic's actor (reveal view); count points
    // (x, z pairs) at *points, 0 when the actor's logic is not an enemy's.
    int32_t (*enemyPoints)(Actor* actor, const float** points);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define SCREEN_GAME_HOOKS_SLOTS(X) \
    X(localPlayer) X(readPlayer) X(readItem) X(readWeapon) X(findItem) X(findItemOfClass) X(countItems) \
    X(nextItemSlot) X(prevItemSlot) X(setItemCursor) X(setStripShown) X(getMapMode) X(setMapMode) X(getMapFlags) \
    X(setMapFlags) X(crosshair) X(scopeOn) X(reloading) X(boss) X(playSoundAtActor) X(enemyPoints)
extern ScreenGameHooks ScreenGame_hooks;

// Game flag bits the display reads and writes (the shell's GAMEFLAG_* word).
enum : uint32_t {
    SCREEN_GF_FULLMAP = 0x4,       // the full-screen automap is up
    SCREEN_GF_SCOPE = 0x8,         // the scope view is up this frame
    SCREEN_GF_PUSHED = 0x80,       // a pushed game exists
    SCREEN_GF_SCORES_BAR = 0x200,  // score display in the status bar
    SCREEN_GF_SCORES_LIST = 0x400, // score display as a list at the top right
};

struct ScreenShellHooks {
    uint32_t (*gameFlags)(void);               // GAMEFLAG_* word
    void (*setGameFlags)(uint32_t set, uint32_t clear);
    int (*gameType)(void);                     // 4..6 network games
    int (*gameClass)(void);                    // 0..6
    uint32_t (*cheatFlags)(void);              // 8: unlimited ammunition
    uint32_t (*difficulty)(void);              // 0x100000 the first
    int32_t (*badgeRank)(void);                // the player's badge (game type 2)
    void (*setBorderRedraw)(int32_t count);    // the loop's border redraw count
    int32_t (*borderRedraw)(void);
    void (*setScopePosition)(int32_t x, int32_t y);
    void (*secrets)(int32_t* found, int32_t* total);
    Level* (*level)(void);                     // the running level, 0 none
};
// The slots by name, for the wiring check (core/HookTable.h).
#define SCREEN_SHELL_HOOKS_SLOTS(X) \
    X(gameFlags) X(setGameFlags) X(gameType) X(gameClass) X(cheatFlags) X(difficulty) X(badgeRank) \
    X(setBorderRedraw) X(borderRedraw) X(setScopePosition) X(secrets) X(level)
extern ScreenShellHooks ScreenShell_hooks;

// The scoreboard of network games.
struct ScreenScoreHooks {
    int (*sortedCount)(void);
    uint32_t (*sorted)(int i);                 // client id, 0 none
    int16_t (*frags)(uint32_t client);
    int16_t (*holdTime)(uint32_t client);
    int16_t (*teamScore)(uint32_t team);       // 1 red, 2 blue
    const char* (*clientName)(uint32_t client);   // "" unknown
    Actor* (*clientActor)(uint32_t client);       // 0 none
    int (*ownClient)(void);
    uint8_t (*defaultLetter)(void);            // the default character's identity letter
};
// The slots by name, for the wiring check (core/HookTable.h).
#define SCREEN_SCORE_HOOKS_SLOTS(X) \
    X(sortedCount) X(sorted) X(frags) X(holdTime) X(teamScore) X(clientName) X(clientActor) X(ownClient) \
    X(defaultLetter)
extern ScreenScoreHooks ScreenScore_hooks;

// The object database's and the router's defaults in ScreenScore_hooks;
// ScreenGame_hooks and ScreenShell_hooks all 0.
void ScreenHooks_Reset(void);
