// World sprites: camera-facing images of actors whose costume is a sprite.
//
// Both drawers project every layer of the frame (Wax_CalcFrame's copy),
// scale the cell to its screen rectangle, decode run-length columns once per
// source column, pick a shade row and a column drawer (engine/Draw.h) and
// draw column by column. Sprite_DrawClipped draws inside the current portal
// window, only in columns whose wall lies behind the sprite (the wall depth
// row); Sprite_DrawZBuffered draws inside the whole view window, only into
// the column spans of the depth strips that lie behind the sprite and belong
// to sectors the actor's height range can be seen in.
//
// Defences: a layer at depth below 1.0, with a non-finite or empty screen
// size, or whose cell is missing or larger than 1024 pixels is skipped;
// source columns and rows are held inside the cell.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct Actor;
struct CostumeFrame;
struct View;

// 1 when at least one column was handed to a drawer, else 0 (also for a
// null frame). colorMap: the instance's own 32-level colour map, 0 for the
// view's.
int Sprite_DrawClipped(View* view, const CostumeFrame* frame, MHANDLE colorMap, Actor* actor);
int Sprite_DrawZBuffered(View* view, const CostumeFrame* frame, MHANDLE colorMap, Actor* actor);

// The pixel test of a trace's hit on a sprite actor (the collision queries'
// pixel test): 1 when the hit, `offset` sideways from the actor's centre line
// and `height` above its bottom, falls on a non-zero pixel of a cell of the
// frame shown at viewAngle (16384 a turn, the actor's yaw taken off), else
// 0; 0 also when no frame is shown. Each cell spans the body's width (twice
// |radius|) and its |height|. 1 for an actor that is not a sprite.
int Sprite_PixelTest(Actor* actor, int32_t viewAngle, float offset, float height);
