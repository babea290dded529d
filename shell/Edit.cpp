/*
 * Links the running game to a level editor in a loaded library. Edit_WakeEditor loads the library,
 * takes five entry points from it and hands it Edit_HandleRequest, through which the editor reads
 * sectors, walls, textures and palettes and sends edits back. Edits are not made inside a request:
 * wall edits go into a ring and a sector edit into a single pending record, both in edit_link,
 * until Edit_ApplySectorChanges writes them to the level. Edit_Update applies the edits, forwards
 * the keys typed with Ctrl held, then sends the editor the camera position. The link ends when the
 * editor says it is going away or when Edit_Reset runs.
 */
#include "shell/Edit.h"

#include <cstdio>
#include <cstring>

#include "content/Level.h"
#include "content/Texture.h"
#include "core/Res.h"
#include "devices/DisplayPalette.h"
#include "devices/Kbd.h"
#include "devices/Sound.h"
#include "engine/Render.h"
#include "engine/Slope.h"
#include "engine/View.h"
#include "platform/OsClock.h"
#include "platform/OsLibrary.h"
#include "platform/OsMessageBox.h"
#include "shell/Main.h"
#include "shell/MainLevel.h"
#include "shell/Platform.h"
#include "world/Actor.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Wall.h"

namespace {

// Both the allocated ring and the full flags have this many slots, and both ring indices wrap at
// it.
constexpr uint32_t edit_ringSize = 400;
constexpr uint32_t edit_keyCtrl = 0x1D;
constexpr uint32_t edit_keyLeftShift = 0x2A;
constexpr uint32_t edit_keyRightShift = 0x36;

// One queued wall edit. The record is a copy, so the editor's own buffer may change or go once its
// request has returned.
struct EditWallSlot {
    uint32_t sectorId;
    uint32_t wallId;
    EditWallRecord record;
};

// The whole state of the link. The library, its functions and the key context are cleared together
// by edit_Forget; the buffers, the statistics text and the library path outlive a session.
struct EditLink {
    OsLibrary* library;
    EditWakeUpFunc wakeUp;
    EditUpdatePositionFunc updatePosition;
    EditToTopFunc toTop;
    EditKillOffFunc killOff;
    EditPostKeyFunc postKey;
    KbdContext* keys;
    bool capturing;
    bool buffersMade;
    EditWallItem* wallItems;     // 200
    EditActorItem* actorItems;   // 100
    EditWallSlot* ring;          // 400
    // True from the moment edit_QueueWall fills a slot until Edit_ApplySectorChanges has applied
    // it. The reader goes by these flags and does not compare the two indices.
    bool full[edit_ringSize];
    uint16_t writeIndex;
    uint16_t readIndex;
    // There is room for one sector edit only: a second one that arrives before the first is
    // applied replaces it.
    EditSectorRecord pendingSector;
    bool sectorPending;
    // Above zero while Edit_ApplySectorChanges is applying the pending sector; new sector edits
    // are refused in that time.
    int nesting;
    char* statsText;             // 200 bytes
    char libraryPath[512];
};
EditLink edit_link;

// The keys forwarded while Ctrl is held: 0x01 to 0x54 but Ctrl and the two
// Shift keys, then 0x53 once more and 0x61.
struct EditKeyList {
    uint32_t keys[83];
    uint32_t count;
};
constexpr EditKeyList edit_MakeKeyList()
{
    EditKeyList list{};
    // The range holds 84 codes; without the three modifiers 81 remain, and the two added below
    // make 83, the size of the array.
    for (uint32_t key = 0x01; key <= 0x54; ++key)
        if (key != edit_keyCtrl && key != edit_keyLeftShift && key != edit_keyRightShift)
            list.keys[list.count++] = key;
    list.keys[list.count++] = 0x53;
    list.keys[list.count++] = 0x61;
    return list;
}
constexpr EditKeyList edit_keyList = edit_MakeKeyList();
static_assert(edit_keyList.count == 83);

ModuleServices* edit_phs(void)
{
    return &Main_services;
}

// The running level, locked for one request; unlock with edit_UnlockLevel.
Level* edit_LockLevel(void)
{
    MHANDLE handle = Main_GetLevel();
    return handle ? static_cast<Level*>(edit_phs()->handleLock(handle)) : nullptr;
}
// Asks for the level handle again, so the level must not be exchanged between lock and unlock.
// With no level both calls do nothing, which lets callers unlock without testing what they got.
void edit_UnlockLevel(void)
{
    if (MHANDLE handle = Main_GetLevel())
        edit_phs()->handleUnlock(handle);
}

View* edit_MainView(void)
{
    return g_world && g_world->viewCount > 0 ? g_world->views[0] : nullptr;
}

Sector* edit_FindSectorById(Level* level, uint32_t id)
{
    return Sector_FindByID(level, int32_t(id));
}

// Looks a wall up by its wallNumber, not by its place in the array. The sector must not be null;
// the result points into the sector's own wall array.
Wall* edit_FindWallById(Sector* sector, uint32_t id)
{
    for (int32_t i = 0; i < sector->wallCount; ++i)
        if (sector->walls[i].wallNumber == id)
            return &sector->walls[i];
    return nullptr;
}

// The texture at an index of the level's table, 0 when the index lies
// outside it (an edit never reads past the table).
WorldTexture edit_TextureAt(const Level* level, int32_t index)
{
    if (!level || index < 0 || index >= level->textureCount || !level->textures)
        return 0;
    return level->textures[index].handle;
}

// The reverse of edit_TextureAt. It gives -1 for no level, no texture or a texture that is not in
// the table, and the lowest index when a texture is listed twice.
int32_t edit_TextureIndex(const Level* level, WorldTexture texture)
{
    if (!level || !texture || !level->textures)
        return -1;
    for (int32_t i = 0; i < level->textureCount; ++i)
        if (level->textures[i].handle == texture)
            return i;
    return -1;
}

void edit_FillSurface(const Level* level, const Sector* s, int slot, float height, EditSurface* out)
{
    out->texture = edit_TextureIndex(level, s->textures[slot]);
    out->height = height;
    out->u = s->texU[slot];
    out->v = s->texV[slot];
    out->angle = s->texAngle[slot];
    out->pad = 0;
}

void edit_FillSlope(const Slope* slope, uint32_t out[3])
{
    out[0] = out[1] = out[2] = 0;
    // A slope with no hinge wall is reported as three zeros, just like no slope at all.
    if (!slope || !slope->hingeWall)
        return;
    const Wall* wall = slope->hingeWall;
    out[0] = wall->pSectorOwner ? uint32_t(wall->pSectorOwner->id) : 0;
    out[1] = wall->wallNumber;
    // Widened to 32 bits for the record; edit_MakeSlope takes the low 16 bits back.
    out[2] = uint32_t(int32_t(slope->angle));
}

// Fills the record from the live sector. The id is written too, so a caller who asked by index or
// for the camera's sector learns which sector it got.
void edit_FillSector(const Level* level, Sector* s, EditSectorRecord* r)
{
    r->size = sizeof(EditSectorRecord);
    r->id = uint32_t(s->id);
    memset(r->name, 0, sizeof r->name);
    r->light = uint16_t(s->light);
    r->friction = s->friction;
    r->gravity = s->gravity;
    r->flags1 = s->flags1;
    r->flags2 = s->flags2;
    r->zero = 0;
    edit_FillSurface(level, s, SECTOR_TEX_CEILING, s->ceilingHeight, &r->ceiling);
    // The overlays have no height of their own, so theirs is sent as 0, and edit_ApplySector does
    // not read it back.
    edit_FillSurface(level, s, SECTOR_TEX_CEILING_OVERLAY, 0, &r->ceilingOverlay);
    r->one = 1;
    edit_FillSurface(level, s, SECTOR_TEX_FLOOR, s->floorHeight, &r->floor);
    edit_FillSurface(level, s, SECTOR_TEX_FLOOR_OVERLAY, 0, &r->floorOverlay);
    edit_FillSlope(s->floorSlope, r->floorSlope);
    edit_FillSlope(s->ceilingSlope, r->ceilingSlope);
    memset(r->ambientSound, 0, sizeof r->ambientSound);
    // The buffer is cleared before and its last byte after, so the name is terminated whatever its
    // length, and empty when the sector has no sound.
    if (s->floorSound)
        Sound_GetDigiName(static_cast<DigiSound*>(s->floorSound), r->ambientSound, int32_t(sizeof r->ambientSound));
    r->ambientSound[sizeof r->ambientSound - 1] = 0;
    r->elasticity = s->elasticity;
    for (int i = 0; i < 3; ++i)
        r->baseVelocity[i] = s->baseVelocity ? double(s->baseVelocity[i]) : 0.0;
}

void edit_FillWall(const Level* level, const Wall* w, EditWallRecord* r)
{
    r->size = sizeof(EditWallRecord);
    r->id = w->wallNumber;
    for (int part = 0; part < 4; ++part) {
        // Clears the height and angle as well, since a wall part supplies only a texture and two
        // offsets.
        r->parts[part] = EditSurface{};
        r->parts[part].texture = edit_TextureIndex(level, w->textures[part]);
        r->parts[part].u = w->texU[part];
        r->parts[part].v = w->texV[part];
    }
    r->flags1 = w->flags1;
    r->flags2 = w->flags2;
    // The two heights below are 0 when there is no adjoining sector, so this field is what tells
    // that case from a neighbour whose heights really are 0.
    r->adjoined = w->pAdjoin ? 1 : 0;
    r->adjoinFloor = w->pAdjoin ? w->pAdjoin->floorHeight : 0;
    r->adjoinCeiling = w->pAdjoin ? w->pAdjoin->ceilingHeight : 0;
}

// Builds a list that belongs to the editor until it returns it with EDIT_REQ_FREETEXTURELIST. The
// list has one entry more than the table, left all zero to mark the end; without a level it is
// that entry alone. The result is 0 only if the list itself cannot be allocated.
uintptr_t edit_TextureList(void)
{
    ModuleServices* phs = edit_phs();
    Level* level = edit_LockLevel();
    const int32_t count = level ? level->textureCount : 0;
    auto* list = static_cast<EditTextureEntry*>(phs->memAlloc(sizeof(EditTextureEntry) * size_t(count + 1)));
    if (!list) {
        edit_UnlockLevel();
        return 0;
    }
    memset(list, 0, sizeof(EditTextureEntry) * size_t(count + 1));
    for (int32_t i = 0; i < count; ++i) {
        const LevelTexture& t = level->textures[i];
        // Only entries of kind 1 are locked as a TextureInfo to read their size; the others keep 0
        // by 0.
        if (t.kind == 1 && t.handle) {
            MHANDLE info = reinterpret_cast<MHANDLE>(t.handle);
            if (auto* texture = static_cast<TextureInfo*>(phs->handleLock(info))) {
                list[i].width = uint16_t(texture->width);
                list[i].height = uint16_t(texture->height);
                phs->handleUnlock(info);
            }
        }
        // Each table entry gets a name buffer, even one without a texture. Its pointer keeps an
        // entry of size 0 by 0 from looking like the end of the list.
        list[i].name = static_cast<char*>(phs->memAlloc(80));
        if (list[i].name) {
            list[i].name[0] = 0;
            if (t.handle)
                Res_GetName(t.handle, list[i].name, 80);
        }
    }
    edit_UnlockLevel();
    return reinterpret_cast<uintptr_t>(list);
}

void edit_FreeTextureList(EditTextureEntry* list)
{
    if (!list)
        return;
    // Stops at the entry whose width, height and name are all zero, the one edit_TextureList
    // leaves at the end.
    for (EditTextureEntry* e = list; e->width || e->height || e->name; ++e)
        if (e->name)
            edit_phs()->memFree(e->name);
    edit_phs()->memFree(list);
}

// Finds the sector in one of three ways: id 0xFFFFFFFF means the one the camera is in, selector 0
// takes the id as a sector id, and another selector takes it as an index. Returns 0 when found,
// and 1 with the record untouched when not.
uintptr_t edit_GetSector(EditSectorRecord* r)
{
    if (!r)
        return 1;
    Level* level = edit_LockLevel();
    Sector* sector = nullptr;
    if (level) {
        if (r->id == 0xFFFFFFFFu) {
            View* view = edit_MainView();
            sector = view ? view->cameraSector : nullptr;
        } else if (r->selector == 0) {
            sector = edit_FindSectorById(level, r->id);
        } else {
            sector = Level_SectorAt(level, int64_t(r->id));
        }
    }
    if (sector)
        edit_FillSector(level, sector, r);
    edit_UnlockLevel();
    return sector ? 0 : 1;
}

// Selector 0 takes both numbers as ids, another selector takes both as indices. Returns 0 when the
// wall is found and 1 when it is not.
uintptr_t edit_GetWall(EditWallRequest* q)
{
    if (!q || !q->record)
        return 1;
    Level* level = edit_LockLevel();
    Sector* sector = nullptr;
    Wall* wall = nullptr;
    if (level) {
        if (q->selector == 0) {
            sector = edit_FindSectorById(level, q->sector);
            wall = sector ? edit_FindWallById(sector, q->wall) : nullptr;
        } else {
            sector = Level_SectorAt(level, int64_t(q->sector));
            if (sector && q->wall < uint32_t(sector->wallCount))
                wall = &sector->walls[q->wall];
            // The index is replaced by the sector's id, the form edit_ApplyWall looks for. The
            // wall field stays an index; the wall's own id comes back in the record.
            if (sector)
                q->sector = uint32_t(sector->id);
        }
    }
    if (wall)
        edit_FillWall(level, wall, q->record);
    edit_UnlockLevel();
    return wall ? 0 : 1;
}

// Copies the edit into the slot at writeIndex and marks it full. The index wraps, so slot 399 is
// followed by slot 0. Whether the sector and wall exist is checked only when the edit is applied.
uintptr_t edit_QueueWall(const EditWallRequest* q)
{
    if (!q || !q->record || !edit_link.ring)
        return 0;
    EditWallSlot& slot = edit_link.ring[edit_link.writeIndex];
    slot.sectorId = q->sector;
    slot.wallId = q->wall;
    slot.record = *q->record;
    edit_link.full[edit_link.writeIndex] = true;
    edit_link.writeIndex = uint16_t((edit_link.writeIndex + 1) % edit_ringSize);
    return 0;
}

// Kind 0 copies the level's palette to second; kinds 1 and 2 copy one row of 256 bytes from the
// main view's colour map or effect table to first, and return the number of rows.
uintptr_t edit_Palette(EditPaletteRequest* q)
{
    if (!q)
        return 0;
    ModuleServices* phs = edit_phs();
    switch (q->kind) {
    case 0: {
        Level* level = edit_LockLevel();
        if (level && level->hPalette && q->second) {
            MHANDLE handle = reinterpret_cast<MHANDLE>(level->hPalette);
            if (auto* palette = static_cast<Palette*>(phs->handleLock(handle))) {
                for (int i = 0; i < 256; ++i) {
                    const uint32_t e = palette->entries[i];
                    // The lowest byte of an entry goes first and the top byte is replaced by 0:
                    // 0x00112233 becomes 33 22 11 00.
                    q->second[i * 4 + 0] = uint8_t(e);
                    q->second[i * 4 + 1] = uint8_t(e >> 8);
                    q->second[i * 4 + 2] = uint8_t(e >> 16);
                    q->second[i * 4 + 3] = 0;
                }
                phs->handleUnlock(handle);
            }
        }
        edit_UnlockLevel();
        return 0;
    }
    case 1:
    case 2: {
        const uint32_t rows = q->kind == 1 ? 32 : 16;
        // A row past the end copies nothing but still returns the count, so this test keeps the
        // copy below inside the table. Row 5, for example, starts at byte 1280.
        if (q->row >= rows)
            return rows;
        View* view = edit_MainView();
        const uint8_t* table = view ? (q->kind == 1 ? view->colourMap : view->effectTable) : nullptr;
        if (!table)
            return 0;
        if (q->first)
            memcpy(q->first, table + size_t(q->row) * 256, 256);
        return rows;
    }
    default:
        return 0;
    }
}

// The text lives in one buffer, allocated on first use and freed by Edit_Reset. The next request
// overwrites it, so the editor has to read or copy it before asking again.
uintptr_t edit_ResourceStats(uint32_t type)
{
    if (!edit_link.statsText) {
        edit_link.statsText = static_cast<char*>(edit_phs()->memAlloc(200));
        if (!edit_link.statsText)
            return 0;
    }
    uint32_t locked = 0, lockedBytes = 0, total = 0, totalBytes = 0;
    if (Res_GetTypeStats(type, &locked, &lockedBytes, &total, &totalBytes) && total)
        snprintf(edit_link.statsText, 200, "Locked: %lu (%lu Bytes)  Total: %lu (%lu Bytes)",
                 static_cast<unsigned long>(locked), static_cast<unsigned long>(lockedBytes),
                 static_cast<unsigned long>(total), static_cast<unsigned long>(totalBytes));
    else
        snprintf(edit_link.statsText, 200, "None Found!");
    return reinterpret_cast<uintptr_t>(edit_link.statsText);
}

uintptr_t edit_Actor(EditActorRequest* q)
{
    if (!q)
        return 1;
    for (Actor* actor = Actor_GetFirst(); actor; actor = actor->worldNext) {
        if (actor->id != q->actorId)
            continue;
        q->yaw = actor->yaw;
        q->x = actor->pos[0];
        q->z = actor->pos[2];
        q->kind = actor->repType;
        return 0;
    }
    return 1;
}

// Builds one slope of a sector from the edit: hinge sector and wall by id.
void edit_MakeSlope(Level* level, Sector* sector, const uint32_t values[3], float height, bool ceiling)
{
    Slope* slope = Slope_Create();
    if (!slope)
        return;
    // The slope is attached before the hinge is looked up, so it belongs to the sector even if the
    // hinge sector or wall turns out not to exist.
    slope->sector = sector;
    (ceiling ? sector->ceilingSlope : sector->floorSlope) = slope;
    Sector* hinge = edit_FindSectorById(level, values[0]);
    if (!hinge)
        return;
    Wall* wall = edit_FindWallById(hinge, values[1]);
    if (!wall) {
        Platform_DebugHook(ceiling ? "Invalid Ceiling Hinge Wall!" : "Invalid Floor Hinge Wall!");
        return;
    }
    // Hinge wall, angle and hinge height are all set before the plane and the range are
    // calculated.
    Slope_SetHingeWall(slope, wall);
    slope->angle = uint16_t(int32_t(values[2]));
    Slope_SetHingeHeight(slope, height);
    Slope_CalcPlane(slope);
    Slope_CalcRange(slope, sector);
}

void edit_SetSurface(Level* level, Sector* s, int slot, const EditSurface& from)
{
    s->texU[slot] = from.u;
    s->texV[slot] = from.v;
    s->texAngle[slot] = from.angle;
    // A negative index, or one outside the table, keeps the present texture. edit_FillSurface
    // sends -1 for a texture it cannot find, so a record sent back unchanged does not erase it.
    if (from.texture >= 0) {
        if (WorldTexture texture = edit_TextureAt(level, from.texture))
            s->textures[slot] = texture;
    }
}

void edit_ApplySector(Level* level, const EditSectorRecord& r)
{
    ModuleServices* phs = edit_phs();
    Sector* s = edit_FindSectorById(level, r.id);
    if (!s) {
        char text[64];
        snprintf(text, sizeof text, "Sector %lX Not Found!", static_cast<unsigned long>(r.id));
        OsMessageBox_Show(Platform_GetMainWindow(), text, "MR.EXE", OS_MB_OK);
        return;
    }
    // A sector may have no velocity vectors yet. Both are allocated here, so that an edit can set
    // moving a sector that stood still.
    for (float** v : {&s->baseVelocity, &s->velocity}) {
        if (!*v) {
            *v = static_cast<float*>(phs->memAlloc(3 * sizeof(float)));
            if (*v)
                (*v)[0] = (*v)[1] = (*v)[2] = 0;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (s->baseVelocity)
            s->baseVelocity[i] = float(r.baseVelocity[i]);
        // The current velocity is set to the edited base as well, which drops whatever value it
        // had taken on in play.
        if (s->velocity)
            s->velocity[i] = float(r.baseVelocity[i]);
    }
    s->flags1 = r.flags1;
    s->flags2 = r.flags2;
    s->light = r.light;
    Sector_QueueReplication(s);
    s->friction = r.friction;
    s->gravity = r.gravity;
    s->ceilingHeight = r.ceiling.height;
    s->floorHeight = r.floor.height;
    edit_SetSurface(level, s, SECTOR_TEX_CEILING, r.ceiling);
    edit_SetSurface(level, s, SECTOR_TEX_CEILING_OVERLAY, r.ceilingOverlay);
    edit_SetSurface(level, s, SECTOR_TEX_FLOOR, r.floor);
    edit_SetSurface(level, s, SECTOR_TEX_FLOOR_OVERLAY, r.floorOverlay);
    s->elasticity = r.elasticity;
    // Both old slopes go and both pointers are cleared first, so a sector whose slope bit is off
    // in the edit ends up with none.
    Slope_Free(s->ceilingSlope);
    Slope_Free(s->floorSlope);
    s->ceilingSlope = s->floorSlope = nullptr;
    // The slope takes the sector's height as its hinge height, so the new heights must already be
    // stored by now.
    if (r.flags1 & SECTOR_F1_CEILING_SLOPE)
        edit_MakeSlope(level, s, r.ceilingSlope, s->ceilingHeight, true);
    if (r.flags1 & SECTOR_F1_FLOOR_SLOPE)
        edit_MakeSlope(level, s, r.floorSlope, s->floorHeight, false);
    Sector_UpdateWalls(s);
}

// Applies one queued edit. If the sector or wall is not found the edit is dropped without a
// message, unlike a sector edit. Only the textures, offsets and flags are written; the size, id
// and adjoining heights in the record are ignored.
void edit_ApplyWall(Level* level, const EditWallSlot& slot)
{
    Sector* sector = edit_FindSectorById(level, slot.sectorId);
    Wall* wall = sector ? edit_FindWallById(sector, slot.wallId) : nullptr;
    if (!wall)
        return;
    for (int part = 0; part < 4; ++part) {
        const EditSurface& from = slot.record.parts[part];
        if (from.texture >= 0) {
            if (WorldTexture texture = edit_TextureAt(level, from.texture))
                wall->textures[part] = texture;
        }
        wall->texU[part] = from.u;
        wall->texV[part] = from.v;
    }
    wall->flags1 = slot.record.flags1;
    wall->flags2 = slot.record.flags2;
}

// Switches the listed keys between editor and game. Each mask set for capture has its opposite in
// the release branch, so a change to one branch needs the same change in the other. Ctrl is not
// touched: Edit_WakeEditor sets its masks once for the whole session.
void edit_SetCaptureMasks(bool capture)
{
    KbdContext* c = edit_link.keys;
    for (uint32_t i = 0; i < edit_keyList.count; ++i) {
        const uint32_t key = edit_keyList.keys[i];
        if (capture) {
            Kbd_MaskKeyOn(c, BUFFER_IN, key);
            Kbd_MaskKeyOff(c, BUFFER_OUT, key);
            Kbd_MaskKeyOff(c, STATE_IN, key);
            Kbd_MaskKeyOff(c, STATE_OUT, key);
        } else {
            Kbd_MaskKeyOff(c, BUFFER_IN, key);
            Kbd_MaskKeyOn(c, BUFFER_OUT, key);
            Kbd_MaskKeyOn(c, STATE_IN, key);
            Kbd_MaskKeyOn(c, STATE_OUT, key);
        }
    }
    // Shift is handled apart because it is a modifier: its state is taken during capture, but
    // BUFFER_IN stays off for it in both modes.
    for (uint32_t key : {edit_keyLeftShift, edit_keyRightShift}) {
        if (capture) {
            Kbd_MaskKeyOff(c, BUFFER_IN, key);
            Kbd_MaskKeyOff(c, BUFFER_OUT, key);
            Kbd_MaskKeyOff(c, STATE_OUT, key);
            Kbd_MaskKeyOn(c, STATE_IN, key);
        } else {
            Kbd_MaskKeyOff(c, BUFFER_IN, key);
            Kbd_MaskKeyOff(c, STATE_IN, key);
            Kbd_MaskKeyOn(c, BUFFER_OUT, key);
            Kbd_MaskKeyOn(c, STATE_OUT, key);
        }
    }
    edit_link.capturing = capture;
}

// Sends the camera, the walls and actors of its sector and the drawing statistics. Nothing is sent
// while there is no camera sector.
void edit_SendPosition(Level* level)
{
    View* view = edit_MainView();
    Sector* sector = view ? view->cameraSector : nullptr;
    if (!sector || !edit_link.updatePosition)
        return;
    EditPosition position{};
    position.camX = view->camX;
    position.camZ = view->camZ;
    // Keeps the low 14 bits, so a yaw of 0x4005 is sent as 5.
    position.yaw = uint16_t(view->yaw & 0x3FFF);
    position.sectorId = uint32_t(sector->id);
    position.sectorIndex = uint16_t(sector->index);
    // Walls beyond the buffer's size are left out, and wallCount gives the number sent, not the
    // sector's total. The actor loop below is limited in the same way.
    const uint32_t walls = uint32_t(sector->wallCount) < EDIT_MAX_WALL_ITEMS ? uint32_t(sector->wallCount)
                                                                            : EDIT_MAX_WALL_ITEMS;
    for (uint32_t i = 0; i < walls; ++i) {
        const Wall& w = sector->walls[i];
        EditWallItem& item = edit_link.wallItems[i];
        item.id = w.wallNumber;
        item.x1 = w.pV1 ? w.pV1[0] : 0;
        item.z1 = w.pV1 ? w.pV1[1] : 0;
        item.x2 = w.pV2 ? w.pV2[0] : 0;
        item.z2 = w.pV2 ? w.pV2[1] : 0;
    }
    position.wallCount = walls;
    // Points at the link's own buffer, which the next call fills anew.
    position.walls = edit_link.wallItems;
    uint32_t actors = 0;
    for (Actor* a = sector->actors; a && actors < EDIT_MAX_ACTOR_ITEMS; a = a->sectorNext) {
        EditActorItem& item = edit_link.actorItems[actors++];
        item.yaw = a->yaw;
        item.x = a->pos[0];
        item.z = a->pos[2];
        item.kind = a->repType;
    }
    position.actorCount = actors;
    position.actors = edit_link.actorItems;
    int32_t stats[EDIT_STATS] = {};
    Render_GetStats(stats);
    for (uint32_t i = 0; i < EDIT_STATS; ++i)
        position.stats[i] = uint32_t(stats[i]);
    (void)level;
    edit_link.updatePosition(&position);
}

// Drops what belongs to one session. The library is not unloaded here, and queued edits and
// buffers stay.
void edit_Forget(void)
{
    Kbd_DestroyContext(edit_link.keys);
    edit_link.keys = nullptr;
    edit_link.capturing = false;
    edit_link.library = nullptr;
    edit_link.wakeUp = nullptr;
    edit_link.updatePosition = nullptr;
    edit_link.toTop = nullptr;
    edit_link.killOff = nullptr;
    edit_link.postKey = nullptr;
}

}  // namespace

// Takes effect at the next Edit_WakeEditor. Null or an empty path selects the library beside the
// program; a path longer than 511 characters is cut.
void Edit_SetLibraryPath(const char* path)
{
    snprintf(edit_link.libraryPath, sizeof edit_link.libraryPath, "%s", path ? path : "");
}

int Edit_IsAwake(void)
{
    return edit_link.library ? 1 : 0;
}

// Brings an editor that is already awake to the front; otherwise loads and starts it. The debug
// flag and the key context are set only after the editor has accepted the call.
void Edit_WakeEditor(void)
{
    if (edit_link.library) {
        if (edit_link.toTop)
            edit_link.toTop();
        return;
    }
    char path[600];
    if (edit_link.libraryPath[0]) {
        snprintf(path, sizeof path, "%s", edit_link.libraryPath);
    } else {
        // The library lies beside the program.
        const char* program = Platform_GetProgramPath();
        snprintf(path, sizeof path, "%s", program ? program : "");
        char* slash = strrchr(path, '/');
        // Takes whichever separator comes last. For "/games/mr/game" that is index 9, so the
        // library name is written from index 10 and gives "/games/mr/mreditor.so". With no
        // separator the bare name is used.
        if (char* back = strrchr(path, '\\'); back && (!slash || back > slash))
            slash = back;
        const size_t at = slash ? size_t(slash - path + 1) : 0;
        snprintf(path + at, sizeof path - at, "%s", "mreditor.so");
    }
    OsLibrary* library = OsLibrary_Load(path);
    if (!library) {
        OsMessageBox_Show(Platform_GetMainWindow(), "MREDITOR.DLL Not Found!", "MR.EXE", OS_MB_OK);
        OsMessageBox_Beep();
        return;
    }
    auto wakeUp = reinterpret_cast<EditWakeUpFunc>(OsLibrary_GetProc(library, "WakeUpDLL"));
    auto update = reinterpret_cast<EditUpdatePositionFunc>(OsLibrary_GetProc(library, "UpdatePosition"));
    auto toTop = reinterpret_cast<EditToTopFunc>(OsLibrary_GetProc(library, "EditorToTop"));
    auto killOff = reinterpret_cast<EditKillOffFunc>(OsLibrary_GetProc(library, "KillOffDLL"));
    auto postKey = reinterpret_cast<EditPostKeyFunc>(OsLibrary_GetProc(library, "PostKey"));
    // All five functions are required. A library that lacks one is released before anything in
    // edit_link has changed.
    if (!wakeUp || !update || !toTop || !killOff || !postKey) {
        OsLibrary_Free(library);
        return;
    }
    // The link is filled in before wakeUp is called, because that call hands over
    // Edit_HandleRequest and the editor may use it at once.
    edit_link.library = library;
    edit_link.wakeUp = wakeUp;
    edit_link.updatePosition = update;
    edit_link.toTop = toTop;
    edit_link.killOff = killOff;
    edit_link.postKey = postKey;
    // The buffers are made by the first successful start and kept when the editor goes away, so a
    // later start uses them again.
    if (!edit_link.buffersMade) {
        ModuleServices* phs = edit_phs();
        edit_link.wallItems = static_cast<EditWallItem*>(phs->memAlloc(sizeof(EditWallItem) * EDIT_MAX_WALL_ITEMS));
        edit_link.actorItems =
            static_cast<EditActorItem*>(phs->memAlloc(sizeof(EditActorItem) * EDIT_MAX_ACTOR_ITEMS));
        edit_link.ring = static_cast<EditWallSlot*>(phs->memAlloc(sizeof(EditWallSlot) * edit_ringSize));
        edit_link.buffersMade = edit_link.wallItems && edit_link.actorItems && edit_link.ring;
    }
    // A result of 0 means that the editor refused to start. If the buffers could not be made it is
    // not called at all.
    if (!edit_link.buffersMade || wakeUp(Edit_HandleRequest) == 0) {
        OsLibrary_Free(library);
        edit_link.library = nullptr;
        edit_Forget();
        return;
    }
    // Discards wall edits still queued, so a new session starts with an empty ring.
    memset(edit_link.full, 0, sizeof edit_link.full);
    edit_link.writeIndex = edit_link.readIndex = 0;
    Services_debugFlags |= DEBUGFLAG_EDITLINK;
    // The editor's context records Ctrl and keeps it from the game.
    edit_link.keys = Kbd_CreateContext();
    // Without a context the editor still runs, but no keys are forwarded.
    if (edit_link.keys) {
        Kbd_MaskKeyOff(edit_link.keys, BUFFER_IN, edit_keyCtrl);
        Kbd_MaskKeyOff(edit_link.keys, BUFFER_OUT, edit_keyCtrl);
        Kbd_MaskKeyOff(edit_link.keys, STATE_OUT, edit_keyCtrl);
        Kbd_MaskKeyOn(edit_link.keys, STATE_IN, edit_keyCtrl);
    }
}

// The single entry point for the editor. The low 16 bits of the code choose the request; data is a
// pointer or a plain number depending on it. The result differs too: 0 is success for a sector or
// wall query but failure for the texture list. Unknown codes return 0.
uintptr_t Edit_HandleRequest(uint32_t code, uintptr_t data)
{
    switch (code & 0xFFFF) {
    case EDIT_REQ_GOINGAWAY:
        Services_debugFlags &= ~DEBUGFLAG_EDITLINK;
        // The library stays mapped: it is the one calling.
        edit_Forget();
        return 0;
    case EDIT_REQ_TEXTURELIST:
        return edit_TextureList();
    case EDIT_REQ_FREETEXTURELIST:
        edit_FreeTextureList(reinterpret_cast<EditTextureEntry*>(data));
        return 0;
    case EDIT_REQ_GETSECTOR:
        return edit_GetSector(reinterpret_cast<EditSectorRecord*>(data));
    case EDIT_REQ_CAMERASECTOR: {
        View* view = edit_MainView();
        // The value for no camera sector, 0xFFFFFFFF, is also the id that makes edit_GetSector
        // look for the camera's sector.
        return view && view->cameraSector ? uintptr_t(uint32_t(view->cameraSector->id)) : 0xFFFFFFFFu;
    }
    case EDIT_REQ_GETWALL:
        return edit_GetWall(reinterpret_cast<EditWallRequest*>(data));
    case EDIT_REQ_SETWALL:
        return edit_QueueWall(reinterpret_cast<const EditWallRequest*>(data));
    case EDIT_REQ_PALETTE:
        return edit_Palette(reinterpret_cast<EditPaletteRequest*>(data));
    case EDIT_REQ_SETSECTOR:
        // Refused while a sector edit is being applied, since edit_ApplySector works on
        // pendingSector itself and not on a copy.
        if (edit_link.nesting == 0 && data) {
            edit_link.pendingSector = *reinterpret_cast<const EditSectorRecord*>(data);
            edit_link.sectorPending = true;
        }
        return 0;
    case EDIT_REQ_LEVELNAME:
        return reinterpret_cast<uintptr_t>(Main_status.levelName);
    case EDIT_REQ_RESSTATS:
        return edit_ResourceStats(uint32_t(data));
    case EDIT_REQ_ACTOR:
        return edit_Actor(reinterpret_cast<EditActorRequest*>(data));
    default:
        return 0;
    }
}

// Writes the waiting edits to the level: all queued walls in the order they came, then the pending
// sector. Without a level the walls stay queued, but the sector edit is dropped.
void Edit_ApplySectorChanges(void)
{
    Level* level = edit_LockLevel();
    if (level && edit_link.ring) {
        while (edit_link.full[edit_link.readIndex]) {
            edit_ApplyWall(level, edit_link.ring[edit_link.readIndex]);
            edit_link.full[edit_link.readIndex] = false;
            edit_link.readIndex = uint16_t((edit_link.readIndex + 1) % edit_ringSize);
        }
    }
    ++edit_link.nesting;
    // Only the outermost call applies the sector; a call made from within it finds nesting at 2
    // and skips this.
    if (edit_link.nesting == 1 && edit_link.sectorPending && level)
        edit_ApplySector(level, edit_link.pendingSector);
    edit_link.sectorPending = false;
    --edit_link.nesting;
    edit_UnlockLevel();
}

// Runs the capture by the state of Ctrl. The pass that first sees Ctrl down only switches the
// masks, and keys are read from the next pass on; the pass that sees it up switches them back.
void Edit_ForwardKeys(void)
{
    KbdContext* c = edit_link.keys;
    if (!c)
        return;
    const bool ctrl = (Kbd_GetKeyState(c, edit_keyCtrl) & KBD_KEY_DOWN) != 0;
    if (!edit_link.capturing) {
        if (ctrl)
            edit_SetCaptureMasks(true);
        return;
    }
    if (!ctrl) {
        edit_SetCaptureMasks(false);
        return;
    }
    while (uint32_t typed = Kbd_GetTypedKeyEx(c)) {
        const uint32_t key = typed & 0x7F;
        const bool shift = (typed & KBD_MOD_SHIFT) != 0;
        // The left Shift bit is used for either Shift key, so both give the same character.
        const int character = Kbd_ScanToAscii(shift ? key | uint32_t(KBD_MOD_LSHIFT) : key);
        // The word holds the character if the key has one, otherwise the scan code one byte
        // higher, with bit 31 for Shift. A key 0x3B without a character is sent as 0x3B00, or as
        // 0x80003B00 with Shift.
        uint32_t word = character > 0 ? uint32_t(character) : key << 8;
        if (shift)
            word |= 0x80000000u;
        if (edit_link.postKey)
            edit_link.postKey(word);
    }
}

// One pass of the link. Edits are applied before the position is sent, so the editor is shown the
// sector as already changed.
void Edit_Update(void)
{
    if (!edit_link.library)
        return;
    Level* level = edit_LockLevel();
    Edit_ApplySectorChanges();
    Edit_ForwardKeys();
    // Tested again because a going-away request handled during the steps above clears the library.
    if (level && edit_link.library)
        edit_SendPosition(level);
    edit_UnlockLevel();
}

// Asks the editor to end and waits for it to set done, in steps of 100 ms and for about two
// seconds at most. The link itself is not cleared here; that happens on the going-away request or
// in Edit_Reset.
void Edit_KillEditor(void)
{
    if (!edit_link.library || !edit_link.killOff)
        return;
    uint32_t done = 0;
    edit_link.killOff(&done);
    for (int waited = 0; !done && waited < 2000; waited += 100)
        OsClock_Sleep(100);
}

// Starts capture without waiting for Ctrl, but the next Edit_ForwardKeys ends it again if Ctrl is
// not held.
void Edit_StartKeyCapture(void)
{
    if (edit_link.keys)
        edit_SetCaptureMasks(true);
}

void Edit_StopKeyCapture(void)
{
    if (edit_link.keys)
        edit_SetCaptureMasks(false);
}

int32_t Edit_FindTextureIndex(intptr_t texture)
{
    Level* level = edit_LockLevel();
    const int32_t index = edit_TextureIndex(level, texture);
    edit_UnlockLevel();
    return index;
}

// Returns the link to its starting state and frees its buffers. buffersMade becomes false with the
// rest, so the next start allocates them again.
void Edit_Reset(void)
{
    ModuleServices* phs = edit_phs();
    edit_Forget();
    Services_debugFlags &= ~DEBUGFLAG_EDITLINK;
    for (void* block : {static_cast<void*>(edit_link.wallItems), static_cast<void*>(edit_link.actorItems),
                        static_cast<void*>(edit_link.ring), static_cast<void*>(edit_link.statsText)})
        if (block)
            phs->memFree(block);
    // The library path is a setting and not session state, so it is carried over the clearing of
    // the structure.
    char path[sizeof edit_link.libraryPath];
    memcpy(path, edit_link.libraryPath, sizeof path);
    edit_link = EditLink{};
    memcpy(edit_link.libraryPath, path, sizeof path);
}
