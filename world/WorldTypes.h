// Small shared vocabulary of the world records: the class tags that every
// record carries in its first word, the forward names of the records, and the
// texture and sound references the records hold without owning.
#pragma once

#include <cstdint>

struct Actor;
struct Sector;
struct Wall;
struct Slope;
struct Level;
struct LogicNode;
struct View;

// Class tags in the high half of a record's first word; the low half is the
// low 16 bits of the record's own address. A freed record has 0 there.
enum : uint32_t {
    WORLD_TAG_WALL = 0x10000,
    WORLD_TAG_SECTOR = 0x20000,
    WORLD_TAG_ACTOR = 0x40000,
    WORLD_TAG_GENERATOR = 0x100000,
    WORLD_TAG_CLASS_MASK = 0xFFFF0000u,
};

// The tag word a record of class `tag` at `record` carries.
inline uint32_t World_MakeTag(const void* record, uint32_t tag)
{
    return tag + uint32_t(reinterpret_cast<uintptr_t>(record) & 0xFFFF);
}

// The class of any world record by its first word (0 when none of the four,
// or when the first word does not match the record's own address).
inline uint32_t World_ClassOf(const void* record)
{
    if (!record)
        return 0;
    uint32_t word = *static_cast<const uint32_t*>(record);
    uint32_t cls = word & WORLD_TAG_CLASS_MASK;
    if (cls != WORLD_TAG_WALL && cls != WORLD_TAG_SECTOR && cls != WORLD_TAG_ACTOR && cls != WORLD_TAG_GENERATOR)
        return 0;
    return word == World_MakeTag(record, cls) ? cls : 0;
}

// A texture as the records hold it: the texture resource's data word
// (Res_Alloc's result), 0 for none. The level and texture modules own it.
typedef intptr_t WorldTexture;
// A sound reference (DigiSound of the sound module), 0 for none.
typedef void* WorldSound;
