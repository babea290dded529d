// The objects of a frame: the actors the renderer draws besides the level.
//
// While the frame walks the sectors, the first visit of each sector puts
// its visible actors (and those of its vertical adjoin) into view space
// (Actor.viewPos: x', y' up, z' depth) and collects the ones in front of the
// camera into the frame's object list. Objects are drawn in two places:
//   - the portal pass: at the end of a sector's visit, when the sector needs
//     painter's order (a 3D model of it is in view, or it is seen through a
//     masked wall), its objects are sorted farthest first and drawn against
//     the current window: sprites clipped by the wall depth row, 3D models
//     by their kind's draw callback;
//   - the depth-tested sprite pass: after the walk, every sprite of the
//     frame's list is drawn farthest first into the column spans of the wall
//     depth strips that lie behind it.
// The list and the drawn-sprite list stay readable after the frame until the
// next frame starts (weapon targeting reads them).
//
// Kinds: an actor's repType chooses how it takes part. Sprites (REP_WAX,
// a WaxInstance in pRepInstance) are built in. Any other kind plugs in a
// RenderObjectKind (3D models: REP_3DO); an actor of a kind without one is
// never collected.
#pragma once

#include <cstdint>

struct Actor;
struct Sector;
struct View;

enum : int32_t {
    RENDER_MAX_OBJECTS = 256,          // objects of one frame
    RENDER_MAX_SECTOR_OBJECTS = 128,   // taken from one sector
    RENDER_MAX_WINDOW_OBJECTS = 128,   // drawn by one sector's portal pass
    RENDER_MAX_DRAWN_SPRITES = 256,
    RENDER_MAX_KINDS = 8,              // repType values 0..7
};

// Second sector flags word: a 3D model of the sector is in view this frame.
enum : uint32_t {
    RSEC2_OBJECT_IN_VIEW = 0x800000,
    RSEC_UNDER_WATER = 0x80,   // first flags word: the vertical adjoin is a water surface
};

// One entry of the frame's object list.
struct RenderObject {
    Actor* actor;
    int32_t hidden;   // 1: the depth-tested pass found nothing of it to draw
};

// How a kind of representation other than sprites takes part in the frame.
// Every slot is required.
struct RenderObjectKind {
    // The actor's bounding sphere radius in world units for the collection's
    // cull (reads actor->viewPos); 0 when the actor has nothing to draw, else 1.
    int (*bounds)(const Actor* actor, float* radius);
    // Draws the actor in the portal pass: the view's pixels, clipped to the
    // current window (g_objectClip). Owns nothing it is handed.
    void (*draw)(View* view, Actor* actor);
};
// Registers the kind for a repType (1..7; REP_WAX is built in and cannot be
// replaced). 0 clears it. Returns 0, or 1 for a repType out of range.
int Render_SetObjectKind(uint32_t repType, const RenderObjectKind* kind);

// The window the portal pass draws objects into: the current window's
// columns and rows and its per-column clip rows (indexes are screen columns).
// Valid only while a kind's draw callback runs.
struct RenderObjectClip {
    int32_t left, right;          // first and last column (clip columns)
    int32_t top, bottom;          // window rows
    const int16_t* topClip;       // first row drawable in column x
    const int16_t* bottomClip;    // last row drawable in column x
    const int16_t* wallDepth;     // depth x 16 of the wall drawn in column x
};
extern RenderObjectClip g_objectClip;

// The draw order of two objects: negative when a is drawn before b. Two
// actors of a non-sprite kind compare by true distance from the camera,
// any other pair by depth z'; farther first. Differences are truncated to
// whole units, so objects within one unit of each other compare equal.
int Render_CompareObjects(const Actor* a, const Actor* b);

// The view angle at which a sprite actor is seen: the 14-bit direction from
// the actor to the camera minus the actor's yaw, masked to 14 bits.
int32_t Render_SpriteViewAngle(const View* view, const Actor* actor);

// The lists of the last frame. Pointers stay valid until the next frame.
int32_t Render_GetObjects(const RenderObject** list);
int32_t Render_GetDrawnSprites(Actor* const** list);

// Called by the frame walk (engine/Render.cpp).
void render_ResetObjects(void);
// First visit of a sector: view-space positions and collection of the sector
// (and its vertical adjoin); sets or clears RSEC2_OBJECT_IN_VIEW.
void render_CollectSectorObjects(View* view, Sector* sector);
// Portal pass of a sector visit (drawObjects 1).
void render_DrawWindowObjects(View* view, Sector* sector);
// The depth-tested sprite pass after the walk.
void render_DrawSpritePass(View* view);
