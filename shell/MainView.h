// The game view: the loaded level drawn every frame by the renderer from the
// player's eye (the player's actor is the views' camera), or from the level's
// start position while there is no player; the scope's zoomed view over it
// where the status display places it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Services.h"

struct Bitmap;
struct ClipRect;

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
// The last drawn view's camera is the player's actor (not the stand-in eye
// of a level without a player).
bool MainView_HasCameraActor(void);
// The world has its scope view (the second view, with its buffers).
bool MainView_HasScope(void);
// Renders the scope view from the view's camera into buffer (bytes long;
// nothing when it cannot hold the scope's square) and pastes it into frame
// centred on (x, y), cut to the view rectangle.
void MainView_DrawScope(Bitmap* frame, const ClipRect* view, uint8_t* buffer, size_t bytes, int32_t x, int32_t y);
// Advances the level's scenery (sprite instances and their logics) before
// the frame is locked: their logics may post messages, which never leave
// while a display buffer is locked. The next draw then does not advance it.
void MainView_TickScenery(void);
