// String tables of libraries, read from the library file itself without
// loading it, so that listing the drivers in a directory runs none of their
// code. A library declares its strings with OS_STRING; they land in the ELF
// section ".mrstrings" as records of: u32 magic "MRST", u32 id, u32 length
// (without the terminator), the text with its terminator padded to 4 bytes.
// Records may be separated by zero words (the linker's alignment).
#pragma once

#include <cstddef>
#include <cstdint>

#define OS_STRINGS_SECTION ".mrstrings"
constexpr uint32_t OS_STRINGS_MAGIC = 0x5453524Du;   // the bytes "MRST"
constexpr uint32_t OS_STRINGS_MAX_FILE = 256u << 20; // larger files are not read

template <size_t N>
struct OsStringRecord {
    uint32_t magic;
    uint32_t id;
    uint32_t length;
    char text[(N + 3) & ~size_t{3}];
};

template <size_t N>
consteval OsStringRecord<N> OsStrings_MakeRecord(uint32_t id, const char (&text)[N])
{
    OsStringRecord<N> record{};
    record.magic = OS_STRINGS_MAGIC;
    record.id = id;
    record.length = static_cast<uint32_t>(N - 1);
    for (size_t i = 0; i < N; ++i)
        record.text[i] = text[i];
    return record;
}

#define OS_STRINGS_CAT2(a, b) a##b
#define OS_STRINGS_CAT(a, b) OS_STRINGS_CAT2(a, b)
// Declares string `text` (a literal) with `id` in this library's table; at namespace scope.
#define OS_STRING(id, text)                                                                    \
    [[gnu::used, gnu::section(OS_STRINGS_SECTION), gnu::aligned(4)]] static constexpr auto    \
        OS_STRINGS_CAT(osStringRecord_, __COUNTER__) = OsStrings_MakeRecord((id), text)

struct OsStringTable;

// Reads the table of a library file (64-bit little-endian ELF). 0 when the
// file cannot be read or is not such a file, or its table is malformed; a
// valid file without a table gives an empty table.
OsStringTable* OsStrings_Open(const char* path);
// Parses a table from ELF bytes in memory (the same checks); 0 when invalid.
OsStringTable* OsStrings_Parse(const uint8_t* bytes, size_t size);
void OsStrings_Close(OsStringTable* table);
int OsStrings_Count(const OsStringTable* table);       // strings in the table
// Copies string id into buffer, at most size - 1 characters, terminated.
// Returns the characters copied; 0 (buffer "") when the id is missing.
int OsStrings_Get(const OsStringTable* table, uint32_t id, char* buffer, int size);
const char* OsStrings_Find(const OsStringTable* table, uint32_t id);  // the text, owned by the table; 0 when missing
uint32_t OsStrings_IdAt(const OsStringTable* table, int index);     // ids in file order; 0 past the end
