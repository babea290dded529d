// Level changes: the host's queue of changed heights, slopes, walls, flags
// and lights, their packing into PostArchitectureChanges messages, the full
// send to a joining machine, the rolling resend, and the application of
// received entries (with WallMessage and SetAtxState100).
#include <bit>
#include <cmath>
#include <cstring>

#include "content/Atx.h"
#include "core/ByteOrder.h"
#include "engine/Slope.h"
#include "net/DeadReckPrivate.h"
#include "world/Actor.h"
#include "world/Dbm.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

namespace {

// Change words (the sector's and wall's flags2).
enum : uint32_t {
    // These bits are set when a change is reported and no code here clears them, so they record
    // what differs from the level as loaded. deadreck_WalkChanges finds its items by them.
    SECTOR_CHANGED_SLOPE = 0x02,
    SECTOR_CHANGED_HEIGHT = 0x04,   // SECTOR_F2_HEIGHT_QUEUED
    SECTOR_CHANGED_FLAGS = 0x08,
    SECTOR_CHANGED_LIGHT = 0x20,    // SECTOR_F2_LIGHT_QUEUED
    WALL_CHANGED_VERTICES = 0x02,   // WALL_F2_VERTICES_QUEUED
    WALL_CHANGED_FLAGS = 0x04,      // WALL_F2_FLAGS_CHANGED
    SLOPE_BITS = SECTOR_F1_FLOOR_SLOPE | SECTOR_F1_CEILING_SLOPE,
};

// Indexed by kind, so the order must follow the ARCH_ enum. Each size is 3 bytes (kind, sector)
// plus the values: a slope 3 + 2 = 5, wall vertices 3 + 2 + 4 * 4 = 21, a light 3 + 1 = 4. The
// receiver steps through a message by this table, so one wrong size would misread every entry
// after it.
constexpr uint32_t kEntrySize[ARCH_KINDS] = {5, 5, 7, 7, 7, 11, 21, 7, 9, 4};

uint32_t deadreck_Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

float deadreck_Float(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

uint16_t deadreck_SectorIndex(const Sector* sector)
{
    return uint16_t(sector->index);
}

// Steps 1 to 4 of every queue operation: host only, the change bit, and
// whether the change goes out now.
bool deadreck_MarkChange(uint32_t* word, uint32_t bit)
{
    // Off the host the word is left untouched, so a client's own calls to the queue functions
    // neither mark nor send.
    if (!deadreck_IsHost())
        return false;
    *word |= bit;
    // The bit is already set at this point. A change made while the host is alone is therefore not
    // queued, but the walk still finds it when a machine joins later.
    return Router_GetClientCount() >= 2 && deadreck_LevelRunning();
}

// A sector of the loaded level (a level being built reports its sectors too).
bool deadreck_InLevel(const Sector* sector)
{
    // Comparing the pointer, not just the index, turns away a sector under construction whose
    // index matches a different sector of the loaded level.
    return sector && Level_SectorAt(deadreck_Level(), sector->index) == sector;
}

// v0 and v1 are read by the caller before any test here runs, which is why the callers check their
// sector for null themselves.
void deadreck_QueueSector(Sector* sector, uint32_t kind, uint32_t bit, uint32_t v0, uint32_t v1)
{
    // The level test comes first, so a sector outside the loaded level does not even get its
    // change bit.
    if (!deadreck_InLevel(sector) || !deadreck_MarkChange(&sector->flags2, bit))
        return;
    ArchChangeRequest r{kind, deadreck_SectorIndex(sector), 0, {v0, v1, 0, 0}};
    deadreck_QueueRequest(&r);
}

void deadreck_QueueWall(Wall* wall, uint32_t kind, uint32_t bit)
{
    if (!wall || !deadreck_InLevel(wall->pSectorOwner) || !deadreck_MarkChange(&wall->flags2, bit))
        return;
    // The wall travels as its sector's index plus its place in that sector; the receiver uses the
    // second as an index into sector->walls.
    ArchChangeRequest r{kind, deadreck_SectorIndex(wall->pSectorOwner), uint16_t(wall->wallIndex), {}};
    if (kind == ARCH_WALL_VERTICES) {
        r.values[0] = deadreck_Bits(wall->pV1[0]);
        r.values[1] = deadreck_Bits(wall->pV1[1]);
        r.values[2] = deadreck_Bits(wall->pV2[0]);
        r.values[3] = deadreck_Bits(wall->pV2[1]);
    } else {
        r.values[0] = wall->flags1;
    }
    deadreck_QueueRequest(&r);
}

ArchChangeRequest* deadreck_Item(uint32_t n)
{
    return deadreck.queue ? static_cast<ArchChangeRequest*>(List_GetNth(deadreck.queue, n)) : nullptr;
}

// The bytes of one request's entry, or 0 for an unknown kind.
uint32_t deadreck_Encode(const ArchChangeRequest* r, uint8_t* out)
{
    // Takes no room argument: the caller must have kEntrySize[kind] bytes free at out, as
    // deadreck_PackRequests makes sure before calling.
    if (r->kind >= ARCH_KINDS)
        return 0;
    out[0] = uint8_t(r->kind);
    ByteOrder_PutU16(out + 1, r->sector);
    switch (r->kind) {
    case ARCH_CEILING_SLOPE:
    case ARCH_FLOOR_SLOPE: ByteOrder_PutU16(out + 3, r->values[0]); break;
    case ARCH_SLOPES:
        // The floor angle goes first, the ceiling angle second. deadreck_ApplyEntry reads them
        // back from offsets 3 and 5, so both places must change together.
        ByteOrder_PutU16(out + 3, r->values[0]);
        ByteOrder_PutU16(out + 5, r->values[1]);
        break;
    case ARCH_CEILING_HEIGHT:
    // Heights are already float bit patterns here, so they share the plain 32-bit write with the
    // flags and arrive without rounding.
    case ARCH_FLOOR_HEIGHT:
    case ARCH_SECTOR_FLAGS: ByteOrder_PutU32(out + 3, r->values[0]); break;
    case ARCH_HEIGHTS:
        ByteOrder_PutU32(out + 3, r->values[0]);
        ByteOrder_PutU32(out + 7, r->values[1]);
        break;
    case ARCH_WALL_VERTICES:
        ByteOrder_PutU16(out + 3, r->wall);
        for (int i = 0; i < 4; ++i)
            ByteOrder_PutU32(out + 5 + 4 * i, r->values[i]);
        break;
    case ARCH_WALL_FLAGS:
        ByteOrder_PutU16(out + 3, r->wall);
        ByteOrder_PutU32(out + 5, r->values[0]);
        break;
    case ARCH_SECTOR_LIGHT: out[3] = uint8_t(r->values[0]); break;
    default: return 0;
    }
    return kEntrySize[r->kind];
}

// Recomputes one slope of a sector after its angle changed; a sector
// without that slope is left alone (its plane could not be made).
void deadreck_ApplySlope(Sector* sector, bool ceiling, uint16_t angle)
{
    Slope* slope = ceiling ? sector->ceilingSlope : sector->floorSlope;
    if (!slope || !slope->hingeWall)
        return;
    // Keeps the low 14 bits, 0 to 16383, whatever the message held: 0x4001 becomes 1.
    slope->angle = uint16_t(angle & 0x3FFF);
    // The plane is built from the angle and the hinge height, so both are set before
    // Slope_CalcPlane, and the range is worked out after the plane.
    Slope_SetHingeHeight(slope, ceiling ? sector->ceilingHeight : sector->floorHeight);
    Slope_CalcPlane(slope);
    Slope_CalcRange(slope, sector);
    sector->flags2 |= SECTOR_F2_CHANGED;
}

void deadreck_Shatter(Wall* wall)
{
    // Without an open list nothing would pick the wall up later, so it is shattered at once.
    // Otherwise it waits for DeadReck_ProcessShatterList.
    if (!deadreck.shatter) {
        Wall_Shatter(wall, 0);
        return;
    }
    // The wall keeps its shatter bit while it waits, so a repeated flags entry can ask for it
    // again. The search keeps it in the list once.
    for (auto** w = static_cast<Wall**>(List_GetFirst(deadreck.shatter)); w;
         w = static_cast<Wall**>(List_GetNext(deadreck.shatter)))
        if (*w == wall)
            return;
    if (auto** slot = static_cast<Wall**>(List_AddItem(deadreck.shatter)))
        *slot = wall;
}

// Rejects infinities, NaN and magnitudes of 1000000 or more; the limit itself (bits 0x49742400)
// already fails.
bool deadreck_FiniteBits(uint32_t bits)
{
    return std::isfinite(deadreck_Float(bits)) && std::fabs(deadreck_Float(bits)) < 1000000.0f;
}

// Applies one entry; its size is known from its kind.
void deadreck_ApplyEntry(const uint8_t* e)
{
    // The caller has checked that the whole entry lies inside the record, so the fixed offsets
    // below need no length test. A return here skips just this entry; the caller still steps over
    // it by its size.
    uint32_t kind = e[0];
    Sector* sector = Level_SectorAt(deadreck_Level(), ByteOrder_GetU16(e + 1));
    if (!sector)
        return;
    switch (kind) {
    case ARCH_CEILING_SLOPE:
    case ARCH_FLOOR_SLOPE:
        deadreck_ApplySlope(sector, kind == ARCH_CEILING_SLOPE, ByteOrder_GetU16(e + 3));
        Sector_UpdateWalls(sector);
        break;
    case ARCH_SLOPES:
        deadreck_ApplySlope(sector, true, ByteOrder_GetU16(e + 5));
        deadreck_ApplySlope(sector, false, ByteOrder_GetU16(e + 3));
        Sector_UpdateWalls(sector);
        break;
    case ARCH_CEILING_HEIGHT:
    case ARCH_FLOOR_HEIGHT: {
        uint32_t bits = ByteOrder_GetU32(e + 3);
        if (!deadreck_FiniteBits(bits))
            return;
        (kind == ARCH_CEILING_HEIGHT ? sector->ceilingHeight : sector->floorHeight) = deadreck_Float(bits);
        sector->flags2 |= SECTOR_F2_CHANGED;
        Sector_UpdateWalls(sector);
        break;
    }
    case ARCH_HEIGHTS: {
        uint32_t f = ByteOrder_GetU32(e + 3), c = ByteOrder_GetU32(e + 7);
        // Both heights are tested before either is stored, so a bad entry cannot leave the sector
        // with one new height and one old.
        if (!deadreck_FiniteBits(f) || !deadreck_FiniteBits(c))
            return;
        sector->floorHeight = deadreck_Float(f);
        sector->ceilingHeight = deadreck_Float(c);
        sector->flags2 |= SECTOR_F2_CHANGED;
        Sector_UpdateWalls(sector);
        break;
    }
    case ARCH_WALL_VERTICES: {
        uint16_t index = ByteOrder_GetU16(e + 3);
        if (index >= sector->wallCount)
            return;
        // All four coordinates are decoded and tested before the wall is touched, so a bad one
        // leaves both vertices as they were.
        uint32_t v[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = ByteOrder_GetU32(e + 5 + 4 * i);
            if (!deadreck_FiniteBits(v[i]))
                return;
        }
        Wall* wall = &sector->walls[index];
        wall->pV1[0] = deadreck_Float(v[0]);
        wall->pV1[1] = deadreck_Float(v[1]);
        wall->pV2[0] = deadreck_Float(v[2]);
        wall->pV2[1] = deadreck_Float(v[3]);
        // The vertices are shared with the walls before and after: all three
        // get their direction, length and angle as the host's move gave them.
        int32_t n = sector->wallCount;
        // Adding n before the modulo keeps the index from going negative at the first wall: with n
        // = 4 and index 0 the wall before is 3, and for index 3 the wall after is 0.
        Wall_UpdateGeometry(&sector->walls[(index + n - 1) % n]);
        Wall_UpdateGeometry(wall);
        Wall_UpdateGeometry(&sector->walls[(index + 1) % n]);
        wall->flags2 |= WALL_F2_CHANGED;
        Sector_UpdateWalls(sector);
        break;
    }
    case ARCH_SECTOR_FLAGS:
        // The two slope bits keep their local values and the other bits are replaced by the
        // host's, so a flags entry cannot make a sector claim or lose a slope.
        sector->flags1 = (sector->flags1 & SLOPE_BITS) | (ByteOrder_GetU32(e + 3) & ~SLOPE_BITS);
        sector->flags2 |= SECTOR_CHANGED_FLAGS;
        Sector_UpdateWalls(sector);
        break;
    case ARCH_WALL_FLAGS: {
        uint16_t index = ByteOrder_GetU16(e + 3);
        if (index >= sector->wallCount)
            return;
        Wall* wall = &sector->walls[index];
        uint32_t flags = ByteOrder_GetU32(e + 5);
        // A set shatter bit means the wall can still be shattered. Only the step from set here to
        // clear in the message triggers it.
        bool wasIntact = (wall->flags1 & WALL_F1_SHATTER) != 0;
        // The local shatter bit is kept whatever the message says. It stays set until Wall_Shatter
        // gets the wall, and a message with the bit set does not bring it back on a wall that has
        // lost it.
        wall->flags1 = (flags & ~WALL_F1_SHATTER) | (wall->flags1 & WALL_F1_SHATTER);
        if (wasIntact && !(flags & WALL_F1_SHATTER))
            deadreck_Shatter(wall);
        wall->flags2 |= WALL_CHANGED_FLAGS;
        Sector_UpdateWalls(sector);
        break;
    }
    case ARCH_SECTOR_LIGHT:
        // The light is one signed byte on the wire, so the cast through int8_t restores negative
        // values: 0xF0 gives -16, not 240.
        sector->light = int32_t(int8_t(e[3]));
        sector->flags2 |= SECTOR_F2_CHANGED;
        break;
    default: break;
    }
}

// The walk of the full send and the rolling resend: calls item(kind, sector,
// wall) for every changed item in level order; item answers false to stop.
template <typename Item>
void deadreck_WalkChanges(Item item)
{
    Level* level = deadreck_Level();
    if (!level)
        return;
    // The order must stay the same from one walk to the next, because DeadReck_RefreshArchitecture
    // remembers its place as a count of items.
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        Sector* s = &level->sectors[i];
        if (s->flags2 & SECTOR_CHANGED_SLOPE) {
            bool floor = s->floorSlope != nullptr, ceiling = s->ceilingSlope != nullptr;
            // A sector can be marked without having a slope, since the single-slope queue
            // functions set the bit before they look for one. Such a sector yields no item and is
            // not counted.
            if (floor || ceiling) {
                uint32_t kind = floor && ceiling ? ARCH_SLOPES : floor ? ARCH_FLOOR_SLOPE : ARCH_CEILING_SLOPE;
                if (!item(kind, s, nullptr))
                    return;
            }
        }
        // Whichever height changed, the pair is sent: the bit does not tell floor from ceiling.
        if ((s->flags2 & SECTOR_CHANGED_HEIGHT) && !item(ARCH_HEIGHTS, s, nullptr))
            return;
        if ((s->flags2 & SECTOR_CHANGED_FLAGS) && !item(ARCH_SECTOR_FLAGS, s, nullptr))
            return;
        for (int32_t w = 0; w < s->wallCount; ++w) {
            Wall* wall = &s->walls[w];
            if ((wall->flags2 & WALL_CHANGED_FLAGS) && !item(ARCH_WALL_FLAGS, s, wall))
                return;
            if ((wall->flags2 & WALL_CHANGED_VERTICES) && !item(ARCH_WALL_VERTICES, s, wall))
                return;
        }
    }
}

void deadreck_QueueKind(uint32_t kind, Sector* s, Wall* wall)
{
    // Going through the public functions makes each item carry the level's present values and
    // merge with an equal request already pending. Nothing is queued when deadreck_MarkChange says
    // the change need not go out.
    switch (kind) {
    case ARCH_CEILING_SLOPE: DeadReck_QueueCeilingSlope(s); break;
    case ARCH_FLOOR_SLOPE: DeadReck_QueueFloorSlope(s); break;
    case ARCH_SLOPES: DeadReck_QueueSlopes(s); break;
    case ARCH_HEIGHTS: DeadReck_QueueHeights(s); break;
    case ARCH_SECTOR_FLAGS: DeadReck_QueueSectorFlags(s); break;
    case ARCH_WALL_FLAGS: DeadReck_QueueWallFlags(wall); break;
    case ARCH_WALL_VERTICES: DeadReck_QueueWallVertices(wall); break;
    default: break;
    }
}

}  // namespace

// ---- Queue operations ----------------------------------------------------------------------

void DeadReck_QueueCeilingSlope(Sector* s)
{
    // The slope is tested last, so the change bit is set even for a sector with no ceiling slope;
    // only the request is dropped.
    if (!deadreck_InLevel(s) || !deadreck_MarkChange(&s->flags2, SECTOR_CHANGED_SLOPE) || !s->ceilingSlope)
        return;
    ArchChangeRequest r{ARCH_CEILING_SLOPE, deadreck_SectorIndex(s), 0, {s->ceilingSlope->angle, 0, 0, 0}};
    deadreck_QueueRequest(&r);
}

void DeadReck_QueueFloorSlope(Sector* s)
{
    if (!deadreck_InLevel(s) || !deadreck_MarkChange(&s->flags2, SECTOR_CHANGED_SLOPE) || !s->floorSlope)
        return;
    ArchChangeRequest r{ARCH_FLOOR_SLOPE, deadreck_SectorIndex(s), 0, {s->floorSlope->angle, 0, 0, 0}};
    deadreck_QueueRequest(&r);
}

void DeadReck_QueueSlopes(Sector* s)
{
    if (!s)
        return;
    // A missing slope is sent as angle 0. The receiver ignores it if its sector lacks that slope
    // too.
    deadreck_QueueSector(s, ARCH_SLOPES, SECTOR_CHANGED_SLOPE, s->floorSlope ? s->floorSlope->angle : 0,
                         s->ceilingSlope ? s->ceilingSlope->angle : 0);
}

// Picks the kind by the slopes present, so a sector with both sends one 7-byte entry instead of
// two of 5. With neither, nothing is marked or queued.
void DeadReck_QueueSectorSlopes(Sector* s)
{
    if (!s)
        return;
    if (s->floorSlope && s->ceilingSlope)
        DeadReck_QueueSlopes(s);
    else if (s->floorSlope)
        DeadReck_QueueFloorSlope(s);
    else if (s->ceilingSlope)
        DeadReck_QueueCeilingSlope(s);
}

void DeadReck_QueueCeilingHeight(Sector* s)
{
    // The height is read now, so the caller must store the new height before calling. The same
    // holds for the other queue functions.
    if (s)
        deadreck_QueueSector(s, ARCH_CEILING_HEIGHT, SECTOR_CHANGED_HEIGHT, deadreck_Bits(s->ceilingHeight), 0);
}

void DeadReck_QueueFloorHeight(Sector* s)
{
    if (s)
        deadreck_QueueSector(s, ARCH_FLOOR_HEIGHT, SECTOR_CHANGED_HEIGHT, deadreck_Bits(s->floorHeight), 0);
}

void DeadReck_QueueHeights(Sector* s)
{
    if (s)
        deadreck_QueueSector(s, ARCH_HEIGHTS, SECTOR_CHANGED_HEIGHT, deadreck_Bits(s->floorHeight),
                             deadreck_Bits(s->ceilingHeight));
}

void DeadReck_QueueSectorFlags(Sector* s)
{
    if (s)
        deadreck_QueueSector(s, ARCH_SECTOR_FLAGS, SECTOR_CHANGED_FLAGS, s->flags1, 0);
}

void DeadReck_QueueSectorLight(Sector* s)
{
    // A negative light survives the unsigned cast: -16 becomes 0xFFFFFFF0, deadreck_Encode sends
    // its low byte 0xF0, and the receiver widens that to -16. Only -128 to 127 fits.
    if (s)
        deadreck_QueueSector(s, ARCH_SECTOR_LIGHT, SECTOR_CHANGED_LIGHT, uint32_t(s->light), 0);
}

void DeadReck_QueueWallVertices(Wall* wall)
{
    deadreck_QueueWall(wall, ARCH_WALL_VERTICES, WALL_CHANGED_VERTICES);
}

void DeadReck_QueueWallFlags(Wall* wall)
{
    deadreck_QueueWall(wall, ARCH_WALL_FLAGS, WALL_CHANGED_FLAGS);
}

void deadreck_QueueRequest(const ArchChangeRequest* request)
{
    if (!request || !deadreck_SessionOpen() || deadreck_OwnClient() != CLIENT_HOST)
        return;
    // A request with the same kind, sector and wall is overwritten in place, so a height that
    // moves several times between two messages costs one entry with the latest value.
    for (uint32_t n = 0; n < deadreck.pending; ++n) {
        ArchChangeRequest* item = deadreck_Item(n);
        if (item && item->kind == request->kind && item->sector == request->sector && item->wall == request->wall) {
            *item = *request;
            return;
        }
    }
    deadreck_AppendRequest(request);
}

void deadreck_AppendRequest(const ArchChangeRequest* request)
{
    if (!request)
        return;
    if (!deadreck.queue) {
        deadreck.queue = List_Create(sizeof(ArchChangeRequest), 5);
        deadreck.pending = deadreck.highWater = 0;
        if (!deadreck.queue)
            return;
    }
    // pending counts the requests in use, highWater the items the list holds. A flush resets only
    // pending, so old items are reused: after 7 requests are flushed, the next 7 overwrite items 0
    // to 6 and the eighth adds a new one.
    ArchChangeRequest* item = deadreck.pending < deadreck.highWater ? deadreck_Item(deadreck.pending) : nullptr;
    if (!item) {
        item = static_cast<ArchChangeRequest*>(List_AddItem(deadreck.queue));
        // When no item can be had the request is dropped and both counts stay true.
        if (!item)
            return;
        ++deadreck.highWater;
    }
    *item = *request;
    ++deadreck.pending;
}

uint32_t DeadReck_GetPendingCount(void)
{
    return deadreck.pending;
}

uint32_t deadreck_PackRequests(uint8_t* buffer, uint32_t room, uint16_t* position)
{
    if (!buffer || !position)
        return 0;
    uint32_t written = 0;
    while (*position < deadreck.pending) {
        const ArchChangeRequest* r = deadreck_Item(*position);
        if (!r)
            break;
        // Moving past it matters: left in place, it would hold up every request behind it.
        if (r->kind >= ARCH_KINDS) {
            ++*position;   // an unknown kind is passed over
            continue;
        }
        // Entries are never split, and packing stops at the first that does not fit, even if a
        // later one would. In 494 bytes 23 wall-vertex entries take 483; the next would need 504,
        // so it opens the next message.
        if (written + kEntrySize[r->kind] > room)
            break;
        written += deadreck_Encode(r, buffer + written);
        ++*position;
    }
    return written;
}

void deadreck_Flush(uint32_t address)
{
    uint16_t position = 0;
    while (position < deadreck.pending) {
        // The entry count sits at offset 16 and the entries start at 18, so a full record is 16 +
        // 2 + 494 = 512 bytes.
        uint8_t record[NETMSG_HEADER_SIZE + 2 + DEADRECK_ENTRY_ROOM] = {};
        uint16_t start = position;
        uint32_t bytes = deadreck_PackRequests(record + 18, DEADRECK_ENTRY_ROOM, &position);
        // No progress means no later round could do better, so the loop must end here or it would
        // run for ever.
        if (position == start)
            break;
        uint32_t own = NetMsg_MakeAddress(MSG_CLASS_DEADRECK, deadreck_OwnClient(), 0);
        NetMsg_SetSource(record, own);
        NetMsg_SetTarget(record, own);
        uint32_t entries = 0;
        // Counted again rather than taken as position - start, because the packer also moves past
        // requests it does not write, and the receiver trusts this number to step through the
        // entries.
        for (uint32_t n = start; n < position; ++n)
            if (const ArchChangeRequest* r = deadreck_Item(n); r && r->kind < ARCH_KINDS)
                ++entries;
        ByteOrder_PutU16(record + 16, entries);
        if (entries)
            Router_PostMessage(address, MSG_PostArchitectureChanges | MSG_RELIABLE, record, uint16_t(18 + bytes));
    }
    // Only the count is reset; the list and highWater stay for reuse. Whatever address was given,
    // the queue is empty afterwards.
    deadreck.pending = 0;
}

void deadreck_ClearQueue(void)
{
    if (deadreck.queue)
        List_Destroy(deadreck.queue);
    deadreck.queue = nullptr;
    deadreck.pending = deadreck.highWater = 0;
}

void deadreck_ApplyChanges(const uint8_t* payload, uint32_t length)
{
    if (!payload || length < 2)
        return;
    // at is the offset of the next entry. With a count of 2, a ceiling slope and then wall
    // vertices, it goes 2, 7, 28, so the payload must be at least 28 bytes long for both to be
    // applied.
    uint32_t count = ByteOrder_GetU16(payload), at = 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (at >= length)
            return;
        uint32_t kind = payload[at];
        // An unknown kind ends the message (the sizes after it are unknown);
        // an entry that would cross the record's end ends it too.
        if (kind >= ARCH_KINDS || at + kEntrySize[kind] > length)
            return;
        // Entries are applied as they are read, so those before a malformed one stay in effect.
        deadreck_ApplyEntry(payload + at);
        at += kEntrySize[kind];
    }
}

void deadreck_OnLevelMessage(const uint8_t* r, uint32_t length)
{
    // The level is the host's: its changes come from client 1 only (the
    // router takes them from no other machine, so the host takes none).
    if (NetMsg_AddressClient(NetMsg_GetSource(r)) != CLIENT_HOST)
        return;
    switch (NetMsg_GetType(r) & MSG_TYPE_MASK) {
    case MSG_PostArchitectureChanges:
        // The subtraction is unsigned, so the caller must pass a record at least as long as its
        // header.
        deadreck_ApplyChanges(r + NETMSG_HEADER_SIZE, length - NETMSG_HEADER_SIZE);
        break;
    case MSG_WallMessage: {
        // The last field read is the four-byte height at offset 36, hence 40.
        if (length < 40)
            return;
        Sector* sector = Level_SectorAt(deadreck_Level(), ByteOrder_GetU16(r + 16));
        uint16_t index = ByteOrder_GetU16(r + 18);
        if (!sector || index >= sector->wallCount)
            return;
        NID nid = ByteOrder_GetU32(r + 20);
        // An id of 0, one that does not resolve or one that names something other than an actor
        // gives a null actor, and the trigger event is still posted.
        void* record = nid ? Dbm_ResolveNID(nid) : nullptr;
        Actor* actor = record && World_ClassOf(record) == WORLD_TAG_ACTOR ? static_cast<Actor*>(record) : nullptr;
        float along = ByteOrder_GetF32(r + 32), height = ByteOrder_GetF32(r + 36);
        if (!std::isfinite(along) || !std::isfinite(height))
            return;
        Wall_PostTriggerEvent(&sector->walls[index], actor, ByteOrder_GetU32(r + 24), ByteOrder_GetU32(r + 28),
                              along, height);
        break;
    }
    case MSG_SetAtxState100: Atx_NetUpdate(r, length); break;
    default: break;
    }
}

// ---- Full send, resend, shatter list ---------------------------------------------------------

void DeadReck_SendArchitectureTo(uint32_t client)
{
    if (!deadreck_LevelRunning() || client == CLIENT_ALL || client >= CLIENT_MAX)
        return;
    // A machine asks for everything once after each of its level loads.
    deadreck_Services()->statusPrint("DeadReck_SendArchitectureTo: the level's changes go to client %u\n", client);
    // Requests already pending are meant for everyone. They go out first because the flush below
    // addresses one client and empties the queue, so the others would miss them.
    deadreck_Flush(NetMsg_MakeAddress(MSG_CLASS_DEADRECK, CLIENT_ALL, 0));
    // Answering true each time takes the walk through the whole level. The client gets the present
    // state of each marked item, not the history of its changes.
    deadreck_WalkChanges([](uint32_t kind, Sector* s, Wall* wall) {
        deadreck_QueueKind(kind, s, wall);
        return true;
    });
    deadreck_Flush(NetMsg_MakeAddress(MSG_CLASS_DEADRECK, client, 0));
}

void DeadReck_RefreshArchitecture(void)
{
    if (!deadreck_LevelRunning())
        return;
    // count numbers the items met in this walk, and those before the resume position are passed
    // over. With 60 marked items, three calls send 0 to 24, 25 to 49 and 50 to 59, and the fourth
    // starts again at 0.
    int32_t count = 0, budget = DEADRECK_REFRESH_BUDGET;
    deadreck_WalkChanges([&](uint32_t kind, Sector* s, Wall* wall) {
        if (count++ < deadreck.resume)
            return true;
        deadreck_QueueKind(kind, s, wall);
        // Answers false once the 25th item is taken, which ends the walk with budget at exactly 0.
        return --budget > 0;
    });
    deadreck_Flush(NetMsg_MakeAddress(MSG_CLASS_DEADRECK, CLIENT_ALL, 0));
    // A budget of 0 means there may be more, so the next call goes on 25 items further. Anything
    // left over means the walk reached the end of the level, and the next call starts from the
    // top.
    deadreck.resume = budget == 0 ? deadreck.resume + DEADRECK_REFRESH_BUDGET : 0;
}

int DeadReck_SysOpen(void)
{
    // The position counts items of one level's walk and means nothing in the next level.
    deadreck.resume = 0;
    if (!deadreck.shatter)
        deadreck.shatter = List_Create(sizeof(Wall*), 10);
    return 0;
}

int DeadReck_SysClose(void)
{
    // The list holds pointers to walls, not walls. Those still waiting are dropped unshattered, so
    // no pointer into this level is carried to the next.
    if (deadreck.shatter)
        List_Destroy(deadreck.shatter);
    deadreck.shatter = nullptr;
    return 0;
}

void DeadReck_ProcessShatterList(void)
{
    if (!deadreck.shatter)
        return;
    // Starts from the first item each round instead of stepping on, so the loop keeps no place in
    // a list that changes under it.
    while (auto** first = static_cast<Wall**>(List_GetFirst(deadreck.shatter))) {
        // The pointer is copied out before the removal, since the slot that first points to is
        // given up with the item.
        Wall* wall = *first;
        List_RemoveItem(deadreck.shatter, first);
        Wall_Shatter(wall, 0);
    }
}
