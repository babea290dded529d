// The game view: the loaded level drawn every frame by the renderer from the
// player's eye (the player's actor is the views' camera), or from the level's
// start position while there is no player; while Z is held the scope's zoomed
// view shows in the middle of the screen.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct Bitmap;

// The level just loaded (its handle stays locked until MainView_ForgetLevel):
// starts the engine module on first use, hands the level's textures and
// colour map to the renderer and puts the camera at the level's start, or
// in its first sector. false when the engine cannot start.
bool MainView_UseLevel(MHANDLE level);
// Starts the engine module (views at the display's size, math tables) if it
// has not started; the level load runs it first, since the slopes it finishes
// read the math tables. false when it cannot start.
bool MainView_StartEngine(void);
void MainView_ForgetLevel(void);
bool MainView_HasLevel(void);
// Puts the stand-in camera at the level's start again (the spawn without a player).
void MainView_GoToStart(void);
// The level's start position, from the object file; it goes to the server
// as the level's start too.
void MainView_SetStart(int32_t sectorId, float x, float y, float z, float pitch, float yaw, float roll);
// Draws the level into frame (visible size width x height) from the
// player's eye, or from the start position without a player.
void MainView_Draw(Bitmap* frame, int32_t width, int32_t height);
// The same into the window (left, top, width, height) of the frame.
void MainView_DrawInto(Bitmap* frame, int32_t left, int32_t top, int32_t width, int32_t height);
// Advances the level's scenery (sprite instances and their logics) before
// the frame is locked: their logics may post messages, which never leave
// while a display buffer is locked. The next draw then does not advance it.
void MainView_TickScenery(void);
