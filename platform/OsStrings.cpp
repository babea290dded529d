/*
 * Extracts a library's string records from its ELF bytes without loading it. OsStrings_Open reads
 * a whole file into memory and hands it to OsStrings_Parse, which walks the section headers, picks
 * the sections with the wanted name and feeds their bytes to strings_ParseRecords. Offsets and
 * sizes from the file are checked against its length before they are followed. The resulting table
 * owns copies of the texts, so the file bytes can go once parsing ends, and the caller frees it
 * with OsStrings_Close.
 */
#include "platform/OsStrings.h"

#include "platform/OsFile.h"

#include <cstring>
#include <string>
#include <vector>

// The two vectors run in parallel: texts[i] belongs to ids[i], so both must grow together.
struct OsStringTable {
    std::vector<uint32_t> ids;
    std::vector<std::string> texts;
};

namespace {

// The ELF fields used here, at their offsets in a 64-bit file.
constexpr size_t elfHeaderSize = 64;
constexpr size_t elfSectionHeaderSize = 64;
constexpr uint32_t elfSectionNoBits = 8;

// Built from single bytes, so the read works at any alignment and on any host byte order.
uint16_t strings_U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t strings_U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t strings_U64(const uint8_t* p)
{
    return static_cast<uint64_t>(strings_U32(p)) | (static_cast<uint64_t>(strings_U32(p + 4)) << 32);
}

struct Section {
    uint32_t name;
    uint32_t type;
    uint64_t offset;
    uint64_t size;
    uint32_t link;
};

// True when [offset, offset + length) lies inside a file of fileSize bytes.
bool strings_Inside(uint64_t offset, uint64_t length, uint64_t fileSize)
{
    // Subtracting after the first test avoids the wrap that offset + length could suffer with huge
    // values from the file.
    return offset <= fileSize && length <= fileSize - offset;
}

// The caller must have checked that a full 64-byte header lies at this position; nothing is
// checked here.
Section strings_SectionAt(const uint8_t* bytes, uint64_t at)
{
    const uint8_t* p = bytes + at;
    return Section{strings_U32(p), strings_U32(p + 4), strings_U64(p + 24), strings_U64(p + 32), strings_U32(p + 40)};
}

// Reads the records of a table section; false when one is malformed.
bool strings_ParseRecords(const uint8_t* data, uint64_t size, OsStringTable& table)
{
    uint64_t pos = 0;
    while (pos + 4 <= size) {
        uint32_t magic = strings_U32(data + pos);
        // Zero words between records are skipped one at a time.
        if (magic == 0) {
            pos += 4;
            continue;
        }
        if (magic != OS_STRINGS_MAGIC || size - pos < 12)
            return false;
        uint32_t id = strings_U32(data + pos + 4);
        uint64_t length = strings_U32(data + pos + 8);
        // Rounds text plus terminator up to 4 bytes: length 5 gives 9 & ~3 = 8, length 3 gives 7 &
        // ~3 = 4. The sum is 64-bit, so a length near the 32-bit limit cannot wrap.
        uint64_t padded = (length + 1 + 3) & ~uint64_t{3};
        if (padded > size - pos - 12)
            return false;
        const char* text = reinterpret_cast<const char*>(data + pos + 12);
        // The terminator must sit exactly at length, with no earlier one, so that c_str() later
        // yields the whole text.
        if (text[length] != '\0' || memchr(text, '\0', length) != nullptr)
            return false;
        // The first record with an id wins; later duplicates are checked for form but dropped.
        bool known = false;
        for (uint32_t seen : table.ids)
            known = known || seen == id;
        if (!known) {
            table.ids.push_back(id);
            table.texts.emplace_back(text, length);
        }
        pos += 12 + padded;
    }
    return pos == size || size - pos < 4;
}

}  // namespace

OsStringTable* OsStrings_Parse(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < elfHeaderSize)
        return nullptr;
    // Byte 4 is the ELF class (2 for 64-bit) and byte 5 the data encoding (1 for little-endian).
    if (memcmp(bytes, "\x7f" "ELF", 4) != 0 || bytes[4] != 2 || bytes[5] != 1)
        return nullptr;
    uint64_t sectionTable = strings_U64(bytes + 0x28);
    uint64_t entrySize = strings_U16(bytes + 0x3A);
    uint64_t count = strings_U16(bytes + 0x3C);
    uint64_t namesIndex = strings_U16(bytes + 0x3E);
    auto table = new OsStringTable;
    if (sectionTable == 0)
        return table;   // no section table: no strings
    // One whole entry must fit, because section 0 is read next whatever the count says.
    if (entrySize < elfSectionHeaderSize || !strings_Inside(sectionTable, entrySize, size)) {
        delete table;
        return nullptr;
    }
    // Many sections: the real count and name index live in section 0.
    Section first = strings_SectionAt(bytes, sectionTable);
    if (count == 0)
        count = first.size;
    if (namesIndex == 0xFFFF)
        namesIndex = first.link;
    // Dividing the remaining bytes avoids overflow in count * entrySize. A count still zero fails
    // too, since no name index is below it.
    if (count > (size - sectionTable) / entrySize || namesIndex >= count) {
        delete table;
        return nullptr;
    }
    Section names = strings_SectionAt(bytes, sectionTable + namesIndex * entrySize);
    if (names.type == elfSectionNoBits || !strings_Inside(names.offset, names.size, size)) {
        delete table;
        return nullptr;
    }
    const char* wanted = OS_STRINGS_SECTION;
    // The terminator is compared as well, 11 bytes in all, so a longer name with the same
    // beginning does not match.
    size_t wantedLength = strlen(wanted) + 1;
    for (uint64_t i = 0; i < count; ++i) {
        Section s = strings_SectionAt(bytes, sectionTable + i * entrySize);
        if (s.name >= names.size || names.size - s.name < wantedLength)
            continue;
        if (memcmp(bytes + names.offset + s.name, wanted, wantedLength) != 0)
            continue;
        // Several sections of this name add to the same table; one malformed section discards the
        // whole result.
        if (s.type == elfSectionNoBits || !strings_Inside(s.offset, s.size, size) ||
            !strings_ParseRecords(bytes + s.offset, s.size, *table)) {
            delete table;
            return nullptr;
        }
    }
    return table;
}

OsStringTable* OsStrings_Open(const char* path)
{
    OsFile* file = path ? OsFile_Open(path, "rb") : nullptr;
    if (!file)
        return nullptr;
    std::vector<uint8_t> bytes;
    bool ok = OsFile_Seek(file, 0, 2) == 0;
    int32_t size = ok ? OsFile_Tell(file) : -1;
    ok = ok && size >= 0 && static_cast<uint32_t>(size) <= OS_STRINGS_MAX_FILE && OsFile_Seek(file, 0, 0) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        // A short read counts as failure, so a partly filled buffer is never parsed.
        ok = OsFile_Read(file, bytes.data(), size) == size;
    }
    OsFile_Close(file);
    return ok ? OsStrings_Parse(bytes.data(), bytes.size()) : nullptr;
}

void OsStrings_Close(OsStringTable* table)
{
    delete table;
}

int OsStrings_Count(const OsStringTable* table)
{
    return table ? static_cast<int>(table->ids.size()) : 0;
}

// The returned pointer lives until the table is closed.
const char* OsStrings_Find(const OsStringTable* table, uint32_t id)
{
    if (!table)
        return nullptr;
    for (size_t i = 0; i < table->ids.size(); ++i)
        if (table->ids[i] == id)
            return table->texts[i].c_str();
    return nullptr;
}

int OsStrings_Get(const OsStringTable* table, uint32_t id, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    const char* text = OsStrings_Find(table, id);
    if (!text)
        return 0;
    // One byte is kept for the terminator: with size 4, "hello" is cut to "hel" and 3 is returned.
    size_t length = strnlen(text, static_cast<size_t>(size - 1));
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

// An id of 0 in the table looks the same as a bad index, so loop up to OsStrings_Count rather than
// until 0.
uint32_t OsStrings_IdAt(const OsStringTable* table, int index)
{
    if (!table || index < 0 || static_cast<size_t>(index) >= table->ids.size())
        return 0;
    return table->ids[static_cast<size_t>(index)];
}
