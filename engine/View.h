// The renderer's World and its Views.
//
// A View is a camera with a projection, a window inside its pixel buffer,
// lighting state and a set of per-view work buffers; View_Render draws one
// frame of it into a buffer lent by the display for the frame. The World (one
// static instance) holds the directional lights and the views.
//
// Records carry their own address in `id`, pointer-wide; every entry point
// asserts it through the services.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct Sector;
struct Actor;
struct WallEdge;

typedef uintptr_t ViewID;
typedef uintptr_t WorldID;

enum : int32_t {
    WORLD_MAX_LIGHTS = 10,
    WORLD_MAX_VIEWS = 5,
    VIEW_CLIP_LEVELS = 140,      // recursion levels of the clip and depth rows
    VIEW_STRIPS_PER_COLUMN = 30, // depth strips per column
    VIEW_MAX_DIMENSION = 8192,   // widths and heights above this are refused
};

// A directional light (unit direction in world space) and its view-space image.
struct SpotLight {
    float dir[3];
    float viewDir[3];
    float intensity;
};

// One recorded run of a column drawn by a wall part, in 1/16 world units.
struct ZStrip {
    int16_t depth;    // depth of the wall at the column, saturated at 32767
    int16_t top;      // first row
    int16_t bottom;   // last row
    Sector* sector;   // the sector whose wall recorded the strip
};

struct View {
    ViewID id;
    uint8_t* pixels;            // destination of the frame (8-bit palette indices)
    int32_t width, height;      // buffer size; width is also the row pitch
    int32_t depth;              // bits per pixel: 8
    int32_t pixelCount;

    float camX, camY, camZ;     // camera position, y up
    uint16_t pitch, yaw, roll;  // 14-bit angles; roll is always 0
    float rotS, rotNegS, rotC;  // sin(-yaw), -sin(-yaw), cos(-yaw)
    float transX, transZ;       // view-space x and z of the world origin
    float pitchSlopeLow, pitchSlopeHigh;
    Sector* cameraSector;
    uint16_t fov;               // 14-bit angle across the window width
    float invTanHalfFov, tanHalfFov;   // the side planes walls are clipped by: tan(fov / 2), wider
                                       // when the window reaches further from the centre column
    float focal, invFocal;      // (window width / 2) / tan(fov / 2), pixels
    int32_t centreColumn, horizonRow;
    float centreColumnF, horizonRowF;
    int32_t centreRow;          // projection centre row at zero pitch
    float centreRowF;
    float matrix[9];            // view rotation, row-major
    float negPos[3];
    float scale;                // 320 / window width
    int32_t frameStamp;         // the frame counter at this view's last frame

    int32_t winWidth, winHeight;
    float winWidthF, winHeightF;
    int32_t winArea;
    int32_t verticalOffset;     // (visible height - window height) / 2 - window top
    int32_t winLeft, winTop, winRight, winBottom;   // inclusive
    float winLeftF, winTopF, winRightF, winBottomF;
    int32_t leftQuarter;
    int32_t rowSkip;            // width - window width (narrow windows only)
    int32_t fullWidth;          // 1 when the window spans the buffer width

    int32_t colourMapsValid;
    int32_t lampOn;
    int32_t lampShift;          // signed offset of the lamp's brightness, levels
    int32_t flash;              // brightness of a weapon flash
    int32_t extraLight;         // light levels added for one frame
    float kick;                 // camera kick in world units

    const uint8_t* colourMap;   // the level's colour map: 32 rows of 256 (not owned)
    const uint8_t* falloff;     // the level's lamp falloff table: 128 bytes (not owned)
    uint8_t* effectTable;       // 16 effect maps of 256 bytes (owned)
    const uint8_t* lockedColourMap;   // the three tables while a frame is drawn, else 0
    const uint8_t* lockedFalloff;
    uint8_t* lockedEffect;

    float* rowRecips;           // 32 x height
    int32_t* columnAngles;      // width: sky column offsets (16.16 texels)
    int32_t* ceilingLimits;     // width
    int32_t* floorLimits;       // width
    float* columnSlopes;        // width: focal / (column - centre column)
    float* columnOffsets;       // width: (column - centre column) / focal
    int16_t* topClip;           // 140 x width each
    int16_t* bottomClip;
    int16_t* topClip2;
    int16_t* bottomClip2;
    int16_t* wallDepths;
    ZStrip* strips;             // 30 per column
    int16_t* farthestStrip;     // width
    uint8_t* stripCounts;       // width

    Actor* cameraActor;
    float focalEighth;          // focal * 0.125
    int32_t buffersValid;       // 1 while every per-view buffer is allocated
};

struct World {
    WorldID id;
    SpotLight* lights[WORLD_MAX_LIGHTS];
    int32_t lightCount;
    View* views[WORLD_MAX_VIEWS];
    int32_t viewCount;
};

// The World while the engine is started, else 0. Other modules read it.
extern World* g_world;

// View error codes and their texts (View_GetErrorString).
enum : int32_t {
    VIEW_ERR_NONE = 0,
    VIEW_ERR_INVALID_DEPTH = 1,
    VIEW_ERR_DEPTH_NOT_SUPPORTED = 2,
    VIEW_ERR_INVALID_ID = 3,
    VIEW_ERR_NO_MEMORY = 4,
};

// The services the views allocate and report through: the engine's, or the
// defaults before the engine is initialised.
ModuleServices* Tarn_Services(void);

// ---- World -----------------------------------------------------------------
int World_SysStartup(void);     // points g_world at the static World, clears its slots
void World_SysShutdown(void);   // frees every light, destroys every view
// Stores the light in the next slot and returns 1; a full World reports
// "World_AddSpotLight: Max spotlights exceeded\n", frees nothing and returns 0.
int World_AddSpotLight(World* world, SpotLight* light);
// The same for views: 1 when added, 0 (reported) when the World is full.
int World_AddView(World* world, View* view);

// ---- View --------------------------------------------------------------------
// Allocates a View of the given size and field of view, sets up its
// projection and camera, and adds three lights to the World (when there is
// one). 0 when the allocation or a buffer allocation fails (error code set).
View* View_Create(int32_t width, int32_t height, int32_t depth, uint16_t fov);
// New buffer size: a depth other than 8 sets error 2 and returns 0; an equal
// size returns 1 with nothing changed; a size outside 1..8192 or a failed
// allocation returns 0 with the view left without buffers (error set).
// Otherwise reallocates every buffer, resets the window to the whole buffer
// and returns 1.
int View_Resize(View* view, int32_t width, int32_t height, int32_t depth);
// Sets the window (clamped to the buffer, at least 1 x 1) and the projection
// centred on the given game display size (0 = the buffer's). Returns 0.
int View_SetWindow(View* view, int32_t left, int32_t top, int32_t width, int32_t height);
// The game display size the projection centres on; 0, 0 uses the buffer's.
void View_SetDisplaySize(int32_t width, int32_t height);
void View_SetCameraActor(View* view, Actor* actor);
// Draws one frame from the camera actor's eye into pixels (the view's size,
// row pitch = width); nothing without pixels or a camera actor. The eye is
// the actor's position raised by its eye height (and the eye-bob hook's
// offset), its yaw the actor's plus the eye's. A non-zero kick moves the eye
// by the kick along the look (when the moved eye is in the actor's sector
// or one behind its walls) and pitches it up by kick x 5 degrees; after the
// frame the kick decays by 4 units a second of frame time (not below 0),
// clearing the flash, and the extra light is cleared. Returns 0.
int View_Render(View* view, uint8_t* pixels);
// The frame time (seconds) the kick decays and the lamp fades by; the main
// loop sets it each frame.
void View_SetFrameTime(float seconds);
float View_GetFrameTime(void);
// The head-wave offset added to the camera actor's eye height (the player's
// bob); 0: none.
typedef float (*ViewEyeBobFunc)(const Actor* actor);
void View_SetEyeBobHook(ViewEyeBobFunc bob);
ViewEyeBobFunc View_GetEyeBobHook(void);
void View_Destroy(View* view);   // frees the buffers, the effect table and the View
const char* View_GetErrorString(void);
int32_t View_GetErrorCode(void);

// The frame counter shared by every view: one increment per frame of any
// view, so stamps written in one view's frame never match another's.
int32_t Render_NextFrameStamp(void);
int32_t Render_GetFrameStamp(void);
