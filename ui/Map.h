// The Map module: the automap, a line drawing of the level's walls with
// markers for the player and other actors, shown over the 3D view (overlay)
// or over the whole screen on a tiled background, north up (fixed) or
// turning with the player (oriented). While it is up the keys of its own
// keyboard context zoom (- and =), scroll (` held with the arrows), change
// the layer (' and ;) and toggle all layers (left Shift + Tab).
//
// The module is not registered with the module registry: only its per-level
// pair runs (from the level Open and Close tables); its state starts from
// static values and keeps zoom, follow, reveal and the toggles across levels.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "devices/Graph.h"

struct ModuleDesc;
struct View;
struct Level;
struct Actor;
struct KbdContext;

enum : int32_t {
    MAP_CMD_RECENTRE = 1,
    MAP_CMD_UP = 2,
    MAP_CMD_DOWN = 3,
    MAP_CMD_LEFT = 4,
    MAP_CMD_RIGHT = 5,
    MAP_CMD_ZOOM_IN = 6,
    MAP_CMD_ZOOM_OUT = 7,
    MAP_CMD_LAYER_UP = 8,
    MAP_CMD_LAYER_DOWN = 9,
    MAP_CMD_FOLLOW_ON = 10,
    MAP_CMD_FOLLOW_OFF = 11,
    MAP_CMD_FOLLOW_TOGGLE = 12,
    MAP_CMD_ALL_LAYERS = 13,
    MAP_CMD_REVEAL = 14,
    MAP_CMD_MOVE_TO_CENTRE = 15,
};

// The automap's state (module globals; program-start values in brackets).
struct AutomapState {
    float zoom;              // [0.75] within 0.025 .. 32.0
    float scale;             // pixels per world unit, per drawn frame
    int32_t mode;            // [0] the last value given to Map_SetMode
    int32_t previousMode;    // [0]
    int32_t keysCaptured;    // [0]
    int32_t reveal;          // [0] 0 or 1
    int32_t allLayers;       // [0] 0 or all bits
    int32_t follow;          // [1]
    int32_t oriented;
    int32_t coordinates;     // [0] 0 or all bits
    int32_t wallIds;         // [0] 0 or all bits
    intptr_t background;     // [0] 'TXTM' behind the full-screen map
    float centreX, centreZ;
    float layer;
    float lastPlayerLayer;
    float lastPlayerX, lastPlayerZ;
    int32_t lastSecrets;
    int32_t opened;
    KbdContext* keys;
    float sine, cosine;
    int16_t angle;
    int32_t screenCentreX, screenCentreY;
    float drawnX, drawnZ;
    float minX, maxX, minZ, maxZ;   // visible extents
};

// ---- Life cycle ("Map"; not registered; save transfers nothing) --------------------------
int Map_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Map_SysTerminate(void);
int Map_SysStartup(void);
void Map_SysShutdown(void);
int Map_Save(SaveTransferFunc transfer);
int Map_Restore(SaveTransferFunc transfer);
int Map_SysOpen(void);     // the keyboard context; 0
int Map_SysClose(void);    // 0

// ---- Modes and commands --------------------------------------------------------------------
// 0 off (gives the arrow keys back), 1 capture the keys (flush typed keys),
// 2..5 the player's map mode (overlay fixed / oriented, full fixed / oriented).
// The player's mode and flags are kept by the player module (ScreenGame_hooks).
void Map_SetMode(int mode);
int Map_GetMode(void);   // the local player's map mode, 0 off (or no player)
void Map_DoCommand(View* view, Level* level, Actor* actor, int32_t command);
void Map_ResetReveal(void);
void Map_SetBackgroundTexture(intptr_t texture);
intptr_t Map_GetBackgroundTexture(void);
void Map_ToggleCoordinates(void);
void Map_ToggleWallIds(void);
void map_ProcessKeys(View* view, Level* level);

// ---- Drawing ---------------------------------------------------------------------------------
// Draws the map of the view's camera actor into bitmap over rect.
void Map_Draw(View* view, Level* level, Bitmap* bitmap, const ClipRect* rect);
// World (x, z) to screen pixels with the last frame's transform.
void map_WorldToScreen(float* x, float* z);

AutomapState* Map_GetState(void);
void Map_ResetState(void);   // back to the program-start values (tests)
