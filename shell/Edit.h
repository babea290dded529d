// The level-editor link: while a level runs, a developer can wake an external
// editor library ("mreditor.so" beside the program), which reads the running
// level through a request callback, receives the camera position every frame,
// queues sector and wall edits that the game applies at the start of the next
// frame, and receives the keys typed while Ctrl is held.
//
// The records below are the link's protocol with the editor library. They are
// laid out for this build's 64-bit pointers: every pointer is pointer-sized and
// naturally aligned, and the callback's data word and result are
// pointer-sized, so an address passes through whole. The editor library
// includes this header; it links nothing of the game.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Records exchanged with the editor ----

// A wall of the camera's sector: its id and its two vertices.
struct EditWallItem {
    uint32_t id;
    float x1, z1, x2, z2;
};
static_assert(sizeof(EditWallItem) == 20);

// An actor of the camera's sector.
struct EditActorItem {
    uint16_t yaw;
    uint16_t pad;
    float x, z;
    uint32_t kind;      // the actor's costume kind (repType)
    uint32_t unused;
};
static_assert(sizeof(EditActorItem) == 20);

enum : uint32_t { EDIT_MAX_WALL_ITEMS = 200, EDIT_MAX_ACTOR_ITEMS = 100, EDIT_STATS = 9 };

// Sent with every frame; the item arrays stay valid only during the call.
struct EditPosition {
    float camX, camZ;          // the main view's camera (y is up)
    uint16_t yaw;              // 14-bit
    uint16_t pad0;
    uint32_t sectorId;         // the camera sector's id
    uint16_t sectorIndex;      // its index in the level's sector array
    uint16_t pad1;
    uint32_t wallCount;        // at most 200
    const EditWallItem* walls;
    uint32_t actorCount;       // at most 100
    uint32_t pad2;
    const EditActorItem* actors;
    uint32_t stats[EDIT_STATS];   // the renderer's statistics
};

// One surface of a sector or one part of a wall: the texture index in the
// level's texture table (-1 none), a height (sector surfaces only), offsets
// and the texture angle (sector surfaces only).
struct EditSurface {
    int32_t texture;
    float height;
    float u, v;
    uint16_t angle;
    uint16_t pad;
};
static_assert(sizeof(EditSurface) == 20);

// A sector as request 2000 fills it and request 3000 sends it back.
struct EditSectorRecord {
    uint32_t size;             // 296
    uint32_t selector;         // request 2000: 0 find by id, otherwise by index
    uint32_t id;               // request 2000: id, index, or 0xFFFFFFFF for the camera's sector
    char name[80];             // sent empty, not read back
    uint16_t light;
    uint16_t pad0;
    float friction;
    float gravity;
    uint32_t flags1;
    uint32_t flags2;
    uint32_t zero;
    EditSurface ceiling;
    EditSurface ceilingOverlay;
    uint16_t one;              // sent 1, not read back
    uint16_t pad1;
    EditSurface floor;
    EditSurface floorOverlay;
    uint32_t floorSlope[3];    // hinge sector id, hinge wall id, angle; zeros when flat
    uint32_t ceilingSlope[3];
    char ambientSound[40];     // not read back
    float elasticity;
    uint32_t unused;
    double baseVelocity[3];
};
static_assert(sizeof(EditSectorRecord) == 296);
static_assert(offsetof(EditSectorRecord, floor) == 160 && offsetof(EditSectorRecord, baseVelocity) == 272);

// A wall as request 2100 fills it and request 2110 sends it back.
struct EditWallRecord {
    uint32_t size;             // 112
    uint32_t id;
    uint32_t unused;
    EditSurface parts[4];      // top, middle, bottom, overlay (texture, u, v)
    uint32_t flags1;
    uint32_t flags2;
    uint32_t adjoined;         // 1 when the wall adjoins another sector
    float adjoinFloor;
    float adjoinCeiling;
};
static_assert(sizeof(EditWallRecord) == 112);

// Request 2100 (fill) and 2110 (queue an edit).
struct EditWallRequest {
    uint32_t selector;         // 2100: 0 by ids, otherwise by indexes
    uint32_t sector;
    uint32_t wall;
    EditWallRecord* record;
};

// Request 2200: the level palette (kind 0, into `second`), a row of the
// 32-row colour map (kind 1) or of the 16-row effect table (kind 2, into `first`).
struct EditPaletteRequest {
    uint32_t kind;
    uint32_t row;
    uint8_t* first;
    uint8_t* second;
};

// One entry of the texture list (request 1010); the list ends with a zeroed entry.
struct EditTextureEntry {
    uint16_t width, height;
    char* name;                // 80 bytes
};

// Request 5000: an actor found by its id word.
struct EditActorRequest {
    uint32_t actorId;
    uint16_t yaw;
    uint16_t pad;
    float x, z;
    uint32_t kind;
};

// Request codes.
enum : uint32_t {
    EDIT_REQ_GOINGAWAY = 1000,
    EDIT_REQ_TEXTURELIST = 1010,
    EDIT_REQ_FREETEXTURELIST = 1020,
    EDIT_REQ_GETSECTOR = 2000,
    EDIT_REQ_CAMERASECTOR = 2020,
    EDIT_REQ_GETWALL = 2100,
    EDIT_REQ_SETWALL = 2110,
    EDIT_REQ_PALETTE = 2200,
    EDIT_REQ_SETSECTOR = 3000,
    EDIT_REQ_LEVELNAME = 3010,
    EDIT_REQ_RESSTATS = 4000,
    EDIT_REQ_ACTOR = 5000,
};

// The callback the game hands the editor.
typedef uintptr_t (*EditRequestFunc)(uint32_t code, uintptr_t data);

// The editor library's exports, bound by these names.
typedef int32_t (*EditWakeUpFunc)(EditRequestFunc request);   // non-zero when started
typedef void (*EditUpdatePositionFunc)(const EditPosition* position);
typedef void (*EditToTopFunc)(void);
typedef void (*EditKillOffFunc)(uint32_t* done);   // sets *done non-zero once closed
typedef void (*EditPostKeyFunc)(uint32_t key);     // character, or scan code << 8; bit 31 Shift

// ---- The game's side ----

// Wakes the editor, or brings it to the front when it is awake.
void Edit_WakeEditor(void);
// The request callback given to the editor.
uintptr_t Edit_HandleRequest(uint32_t code, uintptr_t data);
// Once per drawn frame while awake: applies queued edits, forwards keys,
// sends the position.
void Edit_Update(void);
void Edit_ApplySectorChanges(void);
void Edit_ForwardKeys(void);
// Asks the editor to close and waits at most 2000 ms for it.
void Edit_KillEditor(void);
void Edit_StartKeyCapture(void);
void Edit_StopKeyCapture(void);
// The index of a texture resource in the level's texture table, -1 none.
int32_t Edit_FindTextureIndex(intptr_t texture);
// 1 while an editor library is awake.
int Edit_IsAwake(void);
// Forgets the link (the library stays mapped) and frees its buffers: the end
// of the run, and tests.
void Edit_Reset(void);
// The library's file name beside the program; tests may point elsewhere.
void Edit_SetLibraryPath(const char* path);
