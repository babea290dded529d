// The archive-aware file layer: mounted archives and directories, the ten
// file operations of the services table, and the enumeration of names.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "core/FileUtil.h"
#include "core/Memory.h"
#include "core/ResPrivate.h"

namespace {

// Each open file takes one slot, and a handle is the slot's index plus one, so 0 stays free to
// mean failure. A mounted archive keeps its own handle open for as long as it is mounted, so
// mounts and ordinary opens draw on the same 32.
constexpr int RES_SLOTS = 32;
constexpr int32_t RES_BUFFER = 4096;
// Number of recent lookup results remembered for res_RecentLookup; the oldest is overwritten
// first.
constexpr int RES_RING = 16;
constexpr uint32_t RES_VERSION_MAX = 0x10000;

// State of one handle. For an archive member, buffer[readOffset] is the byte at member offset
// position, so the buffer starts at member offset position - readOffset. Reads, refills and seeks
// must move these fields together or later reads return the wrong bytes.
struct ResSlot {
    bool inUse;
    bool realFile;
    bool eof;
    MFILE stream;          // real file: the kept entries' file
    // Borrowed from the mount, not owned: many open members can share one archive handle, and
    // closing a member leaves it open.
    int archive;           // member: the archive's handle, 0 once it was unmounted
    int32_t position;      // member bytes delivered to the caller
    int32_t readOffset;    // unread part of the buffer: [readOffset, fill)
    int32_t fill;
    int32_t size;          // member's data size and offset in the archive
    int32_t offset;
    int32_t bufferSize;
    char mode[8];
    uint8_t buffer[RES_BUFFER];
};

ResSlot res_slots[RES_SLOTS];
ResFile* res_files;            // search list, newest first
// Grows with each mount, so a serial names one mount even after its memory has been given back to
// the pool and used again.
uint32_t res_nextSerial = 1;
// Holds pointers into mounted files, so it has to be emptied whenever a mount is freed.
ResFound res_ring[RES_RING];
int res_ringNext;
int res_ringCount;

}  // namespace

// Enumeration state; the names reported so far are kept by the search so
// that a name met again in a later mounted file is skipped.
struct ResDirSearch {
    int mode;
    char pattern[260];
    uint32_t serial;       // mounted file being walked, 0 before the first
    uint32_t index;        // next entry of that file
    bool done;
    // Held by pointer because the search record is raw, zero-filled memory from memAlloc, in which
    // no constructor runs.
    std::vector<std::string>* reported;
};

static char res_Upper(char c)
{
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
    // be.
    return char(toupper(static_cast<unsigned char>(c)));
}

// The case is folded here, so callers may pass a name in any case. For "abc" the value starts at
// 0x03030303 and becomes 0x06060647, 0x0C0C0CCC and finally 0x181819DB.
uint32_t Res_HashName(const char* name)
{
    uint32_t length = uint32_t(strlen(name));
    uint32_t hash = length * 0x01010101u;
    for (const char* p = name; *p; ++p) {
        hash = (hash << 1) | (hash >> 31);
        hash ^= uint8_t(res_Upper(*p));
    }
    return hash;
}

// Folds the first argument alone; the second must already be upper case or the two never match.
// Both must end together, so "ab" does not equal "ABC".
bool res_NameEqualsUpper(const char* name, const char* upper)
{
    while (*name && res_Upper(*name) == *upper) {
        ++name;
        ++upper;
    }
    return *name == 0 && *upper == 0;
}

static bool res_IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Turns a handle into its slot, or null when the slot is free. The range check comes first because
// the index below relies on assertFail not returning for a bad handle.
static ResSlot* res_SlotOf(MFILE file, const char* message)
{
    uintptr_t handle = reinterpret_cast<uintptr_t>(file);
    if (handle < 1 || handle > RES_SLOTS)
        res_phs->assertFail(message, __FILE__, __LINE__);
    ResSlot* slot = &res_slots[handle - 1];
    return slot->inUse ? slot : nullptr;
}

static MFILE res_Handle(int index)
{
    return reinterpret_cast<MFILE>(uintptr_t(index));
}

// ---------------------------------------------------------------- lookups

static void res_PushRing(const ResFound& found)
{
    res_ring[res_ringNext] = found;
    res_ringNext = (res_ringNext + 1) % RES_RING;
    if (res_ringCount < RES_RING)
        ++res_ringCount;
}

static void res_EmptyRing(void)
{
    res_ringNext = 0;
    res_ringCount = 0;
}

// Finds the first entry with this name, walking the mounts newest first. A hit is also remembered
// in the ring. Inside one mount the earliest of several equal names wins.
bool res_Lookup(const char* name, uint32_t type, bool directoriesOnly, ResFound* found)
{
    if (!name)
        return false;
    uint32_t hash = Res_HashName(name);
    for (ResFile* mount = res_files; mount; mount = mount->next) {
        if (directoriesOnly && !(mount->flags & RESFILE_DIRECTORY))
            continue;
        // A mount can be listed without entries: an archive still being read, or a directory whose
        // lists could not be allocated.
        if (!mount->entries)
            continue;
        bool archive = mount->flags & RESFILE_ARCHIVE;
        for (ResEntry* e = mount->entries; e->name; ++e) {
            // The hash rejects most entries cheaply; the name comparison is still needed because
            // different names can share a hash.
            if (e->hash != hash || !res_NameEqualsUpper(name, e->name))
                continue;
            // A type conflict counts only when both sides name a type. The search then goes on, so
            // a member of the same name and the right type further down can still be found.
            if (archive && type && e->type && e->type != type)
                continue;
            found->mount = mount;
            found->entry = e;
            res_PushRing(*found);
            return true;
        }
    }
    return false;
}

// Looks through remembered hits from newest to oldest, ignoring type and search order. With
// res_ringNext at 2, the steps visit indexes 1, 0, 15, 14 and so on.
bool res_RecentLookup(const char* name, ResFound* found)
{
    for (int i = 1; i <= res_ringCount; ++i) {
        const ResFound& r = res_ring[(res_ringNext - i + RES_RING) % RES_RING];
        if (res_NameEqualsUpper(name, r.entry->name)) {
            *found = r;
            return true;
        }
    }
    return false;
}

// Directory path + entry name; false when it does not fit.
static bool res_FullPath(const ResFile* mount, const ResEntry* entry, char* out, size_t size)
{
    // No separator is added, since a mounted directory's name is either empty or already ends with
    // one. snprintf returns the length it wanted to write, which is how a cut path is noticed.
    int n = snprintf(out, size, "%s%s", mount->name, entry->name);
    return n >= 0 && size_t(n) < size;
}

// An archive member's size comes from the entry read at mount time, while a directory's file is
// measured on disk at each call.
int32_t res_FoundSize(const ResFound& found)
{
    if (found.mount->flags & RESFILE_ARCHIVE)
        return found.entry->size;
    char path[520];
    if (!res_FullPath(found.mount, found.entry, path, sizeof path))
        return -1;
    return res_kept.fileSize(path);
}

// ---------------------------------------------------------------- mounting

static void res_Unlink(ResFile* mount)
{
    // Without a predecessor the mount is either the list head or not linked at all; the second
    // test keeps an unlinked mount from changing the head.
    if (mount->prev)
        mount->prev->next = mount->next;
    else if (res_files == mount)
        res_files = mount->next;
    if (mount->next)
        mount->next->prev = mount->prev;
    mount->next = mount->prev = nullptr;
}

static void res_PushFront(ResFile* mount)
{
    mount->prev = nullptr;
    mount->next = res_files;
    if (res_files)
        res_files->prev = mount;
    res_files = mount;
}

// Expects the mount to be unlinked already. Entry names point into the name block, so no entry may
// be used after this. Missing blocks are skipped, which lets a half-built mount be released here
// too.
static void res_FreeMount(ResFile* mount)
{
    if (mount->entries)
        res_phs->memFree(mount->entries);
    if (mount->names)
        res_phs->memFree(mount->names);
    Memory_PoolFree(mount);
}

static ResFile* res_NewMount(void)
{
    auto* mount = res_filePool ? static_cast<ResFile*>(Memory_PoolAlloc(res_filePool)) : nullptr;
    // Zeroed so that res_FreeMount can tell which blocks were allocated if mounting fails part
    // way.
    if (mount)
        memset(mount, 0, sizeof *mount);
    return mount;
}

// Reads and checks the directory of an open archive. Returns 0, or the
// reason it was refused.
static const char* res_ReadArchive(ResFile* mount)
{
    MFILE file = res_Handle(mount->file);
    uint8_t header[16];
    if (Res_FRead(file, header, 16) != 16)
        return "short header";
    if (memcmp(header, "BMBN", 4) != 0)
        return "not a BMB archive";
    if (ByteOrder_GetU32(header + 4) > RES_VERSION_MAX)
        return "version too new";
    // Held in 64 bits so the size check cannot wrap: a count of 0x10000000 times 16 would be 0 in
    // 32 bits and pass.
    uint64_t count = ByteOrder_GetU32(header + 8);
    uint64_t nameBytes = ByteOrder_GetU32(header + 12);
    if (mount->size < 0 || 16 + 16 * count + nameBytes > uint64_t(mount->size))
        return "directory beyond the end of the file";
    if (count > 0 && nameBytes == 0)
        return "no names";

    // One entry more than the count, left zero by the memset below, closes the list that
    // res_Lookup walks until it meets a null name.
    mount->entries = static_cast<ResEntry*>(res_phs->memAlloc(size_t(count + 1) * sizeof(ResEntry)));
    mount->names = static_cast<char*>(res_phs->memAlloc(size_t(nameBytes) + 1));
    if (!mount->entries || !mount->names)
        return "out of memory";
    memset(mount->entries, 0, size_t(count + 1) * sizeof(ResEntry));
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t record[16];
        if (Res_FRead(file, record, 16) != 16)
            return "short directory";
        uint32_t nameOffset = ByteOrder_GetU32(record);
        uint64_t offset = ByteOrder_GetU32(record + 4);
        uint64_t size = ByteOrder_GetU32(record + 8);
        if (nameOffset >= nameBytes)
            return "name offset out of range";
        // The sum is bounded by the archive's size, itself a non-negative 32-bit value, so the
        // narrowing casts below and the seek position formed in res_ArchiveRead both fit.
        if (offset + size > uint64_t(mount->size))
            return "member beyond the end of the file";
        ResEntry& e = mount->entries[i];
        e.name = mount->names + nameOffset;
        e.offset = int32_t(offset);
        e.size = int32_t(size);
        e.type = ByteOrder_GetU32(record + 12);
    }
    if (nameBytes > 0 && Res_FRead(file, mount->names, int32_t(nameBytes)) != int32_t(nameBytes))
        return "short name block";
    // With a zero as the last byte, a name starting at any accepted offset ends inside the block.
    if (nameBytes > 0 && mount->names[nameBytes - 1] != 0)
        return "unterminated name block";
    mount->names[nameBytes] = 0;
    for (char* p = mount->names; p < mount->names + nameBytes; ++p)
        *p = res_Upper(*p);
    // Hashes need their own pass because the names follow the records in the file and were not yet
    // loaded when the entries were filled.
    for (uint64_t i = 0; i < count; ++i)
        mount->entries[i].hash = Res_HashName(mount->entries[i].name);
    mount->count = uint32_t(count);
    return nullptr;
}

// The archive is opened through this layer, so a plain name may itself be a member of an archive
// mounted earlier. The handle stays open until res_FileClose.
static ResFile* res_MountArchive(const char* path)
{
    MFILE file = Res_FOpen(path, "rb");
    if (!file) {
        res_phs->warningPrint("res_FileOpen: Unable to open Res file <%s>.\n", path);
        return nullptr;
    }
    ResFile* mount = res_NewMount();
    if (!mount) {
        Res_FClose(file);
        return nullptr;
    }
    res_PushFront(mount);
    strcpy(mount->name, path);  // length checked by the caller
    mount->file = int(reinterpret_cast<uintptr_t>(file));
    // The new mount is already at the front of the list but has no entries yet, so this lookup
    // passes over it.
    mount->size = Res_FSize(path);
    mount->flags = RESFILE_ARCHIVE;
    mount->serial = res_nextSerial++;
    if (const char* reason = res_ReadArchive(mount)) {
        res_phs->warningPrint("res_FileOpen: Bad Res file <%s> (%s).\n", path, reason);
        // Unlink first, so that no lookup can meet the mount while its handle and memory are being
        // released.
        res_Unlink(mount);
        Res_FClose(file);
        res_FreeMount(mount);
        return nullptr;
    }
    return mount;
}

// Takes a snapshot of the directory: files that appear later are not found until it is mounted
// again. Subdirectories are left out, and a directory without files is not mounted.
static ResFile* res_MountDirectory(const char* path)
{
    ResFile* mount = res_NewMount();
    if (!mount)
        return nullptr;
    res_PushFront(mount);
    strcpy(mount->name, path);  // length checked by the caller
    mount->flags = RESFILE_DIRECTORY;
    mount->serial = res_nextSerial++;

    // Count the files and their name bytes, then list again to store them.
    uint64_t files = 0, bytes = 0;
    DirEntry entry;
    FileUtilDir* dir = FileUtil_OpenDir(path, 0, nullptr);
    while (FileUtil_ReadDir(dir, &entry)) {
        if (entry.directory)
            continue;
        ++files;
        bytes += strlen(entry.name) + 1;
    }
    FileUtil_CloseDir(dir);
    if (files == 0) {
        res_Unlink(mount);
        res_FreeMount(mount);
        return nullptr;
    }
    mount->entries = static_cast<ResEntry*>(res_phs->memAlloc(size_t(files + 1) * sizeof(ResEntry)));
    mount->names = mount->entries ? static_cast<char*>(res_phs->memAlloc(size_t(bytes))) : nullptr;
    if (!mount->names) {
        // Mounted, with no entries.
        if (mount->entries)
            res_phs->memFree(mount->entries);
        mount->entries = nullptr;
        return mount;
    }
    // Zeroing every entry keeps the list closed even when the second listing yields fewer files
    // than the first.
    memset(mount->entries, 0, size_t(files + 1) * sizeof(ResEntry));
    uint64_t n = 0, used = 0;
    dir = FileUtil_OpenDir(path, 0, nullptr);
    // The limit on n protects the closing entry when files were added between the listings; the
    // byte check below does the same for the name block. If 6 bytes were counted for "a.txt", a
    // newly seen "ab.txt" needs 7 and ends the loop.
    while (n < files && FileUtil_ReadDir(dir, &entry)) {
        if (entry.directory)
            continue;
        size_t length = strlen(entry.name);
        if (used + length + 1 > bytes)
            break;  // the directory grew between the two listings
        char* name = mount->names + used;
        // Running up to and including length copies the terminator as well.
        for (size_t i = 0; i <= length; ++i)
            name[i] = res_Upper(entry.name[i]);
        used += length + 1;
        mount->entries[n].name = name;
        mount->entries[n].hash = Res_HashName(name);
        ++n;
    }
    FileUtil_CloseDir(dir);
    mount->count = uint32_t(n);
    return mount;
}

ResFile* res_FileOpen(const char* path)
{
    if (!res_phs || !path)
        return nullptr;
    size_t length = strlen(path);
    // The name field holds 260 bytes with the terminator, so 259 characters is the longest path
    // the later strcpy can take.
    if (length >= sizeof(ResFile::name)) {
        res_phs->warningPrint("res_FileOpen: Res file path too long <%.64s...>.\n", path);
        return nullptr;
    }
    if (length == 0 || res_IsSeparator(path[length - 1]))
        return res_MountDirectory(path);
    return res_MountArchive(path);
}

int res_FileClose(const char* path)
{
    if (!res_phs)
        return 1;
    ResFile* mount = res_files;
    // The comparison is exact, case included. When a path is mounted twice, the newer mount is the
    // one closed.
    while (mount && (!path || strcmp(mount->name, path) != 0))
        mount = mount->next;
    if (!mount) {
        res_phs->debugPrint("res_FileClose: Attempt to close unopen file <%s>\n", path ? path : "");
        res_EmptyRing();
        return 1;
    }
    // Has to come before the mount is freed, since resource records may borrow their names from
    // its entries.
    res_DetachRecords(mount);
    // Members must be cut off before the handle is closed: its number can be given to the next
    // file opened, and they would then read from that file.
    if (mount->file) {
        // Members still open on this archive read nothing from now on.
        for (ResSlot& slot : res_slots)
            if (slot.inUse && !slot.realFile && slot.archive == mount->file)
                slot.archive = 0;
        Res_FClose(res_Handle(mount->file));
    }
    res_Unlink(mount);
    // The path argument may be this mount's own name, as in res_FilesCloseAll, so it must not be
    // read after this point.
    res_FreeMount(mount);
    res_EmptyRing();
    return 1;
}

// Changes which mount wins when several hold the same name. Nothing is freed, so remembered
// lookups stay valid.
int Res_MoveFileToFront(const char* path)
{
    if (!path)
        return 0;
    for (ResFile* mount = res_files; mount; mount = mount->next) {
        if (strcmp(mount->name, path) == 0) {
            res_Unlink(mount);
            res_PushFront(mount);
            return 1;
        }
    }
    return 0;
}

// The result tells whether the name was found, not whether the path fitted; a null buffer just
// asks if it exists.
int Res_FindFile(const char* name, char* buffer, int32_t size)
{
    ResFound found;
    if (!res_Lookup(name, 0, true, &found))
        return 0;
    if (buffer && size > 0)
        snprintf(buffer, size_t(size), "%s%s", found.mount->name, found.entry->name);
    return 1;
}

ResFile* Res_FirstFile(void)
{
    return res_files;
}

// Forgets mounts and handles without closing or freeing anything, unlike res_FilesCloseAll, which
// releases them.
void res_FilesReset(void)
{
    for (ResSlot& slot : res_slots)
        slot.inUse = false;
    res_files = nullptr;
    res_EmptyRing();
}

void res_FilesCloseAll(void)
{
    // The head is the first mount to match its own name, so each pass removes it and the loop
    // ends. Mounts go first because they close their own archive handles; the slots left over
    // belong to callers.
    while (res_files)
        res_FileClose(res_files->name);
    for (int i = 0; i < RES_SLOTS; ++i)
        if (res_slots[i].inUse)
            Res_FClose(res_Handle(i + 1));
}

// ---------------------------------------------------------------- hooking

void Res_HookFileFunctions(ModuleServices* services)
{
    if (!services)
        return;
    // A table that is already switched must not be copied again, or the kept entries would point
    // back into this layer and each real file operation would call itself without end.
    if (services->fileOpen != Res_FOpen)
        res_kept = *services;
    services->fileOpen = Res_FOpen;
    services->fileClose = Res_FClose;
    services->fileRead = Res_FRead;
    services->fileGets = Res_FGets;
    services->fileWrite = Res_FWrite;
    services->fileEof = Res_FEof;
    services->fileTell = Res_FTell;
    services->fileSeek = Res_FSeek;
    services->fileSize = Res_FSize;
    services->filePrintf = Res_FPrintf;
}

void Res_UnhookFileFunctions(ModuleServices* services)
{
    // A table that is not switched is left alone, so calling this twice does no harm.
    if (!services || services->fileOpen != Res_FOpen)
        return;
    services->fileOpen = res_kept.fileOpen;
    services->fileClose = res_kept.fileClose;
    services->fileRead = res_kept.fileRead;
    services->fileGets = res_kept.fileGets;
    services->fileWrite = res_kept.fileWrite;
    services->fileEof = res_kept.fileEof;
    services->fileTell = res_kept.fileTell;
    services->fileSeek = res_kept.fileSeek;
    services->fileSize = res_kept.fileSize;
    services->filePrintf = res_kept.filePrintf;
}

// ---------------------------------------------------------------- operations

MFILE Res_FOpen(const char* name, const char* mode)
{
    if (!res_phs || !name || !mode)
        return nullptr;
    size_t modeLength = strlen(mode);
    if (modeLength >= sizeof(ResSlot::mode))
        return nullptr;
    // The slot is filled in first but marked in use only at the very end, so each early return
    // leaves it free without any cleanup.
    int index = 0;
    while (index < RES_SLOTS && res_slots[index].inUse)
        ++index;
    if (index == RES_SLOTS)
        return nullptr;
    ResSlot* slot = &res_slots[index];
    slot->realFile = false;
    slot->eof = false;
    slot->stream = nullptr;
    slot->archive = 0;
    slot->position = slot->readOffset = slot->fill = 0;
    slot->size = slot->offset = 0;
    slot->bufferSize = RES_BUFFER;
    memcpy(slot->mode, mode, modeLength + 1);

    // The first character decides, so "r+" also searches the mounts; a member opened that way
    // still refuses writes.
    bool reading = mode[0] == 'r' || mode[0] == 'R';
    bool path = strchr(name, '\\') || strchr(name, '/');
    ResFound found;
    if (reading && !path && res_Lookup(name, 0, false, &found)) {
        // Opening a member touches no file: it notes where the data lies and borrows the mount's
        // handle.
        if (found.mount->flags & RESFILE_ARCHIVE) {
            slot->archive = found.mount->file;
            slot->size = found.entry->size;
            slot->offset = found.entry->offset;
        } else {
            char full[520];
            if (!res_FullPath(found.mount, found.entry, full, sizeof full))
                return nullptr;
            slot->stream = res_kept.fileOpen(full, mode);
            // When the listed file cannot be opened the call fails; it does not go on to an older
            // mount with the same name.
            if (!slot->stream)
                return nullptr;
            slot->realFile = true;
        }
    } else {
        // Reached by writes, by names with a separator, and by plain names that no mount holds.
        slot->stream = res_kept.fileOpen(name, mode);
        if (!slot->stream)
            return nullptr;
        slot->realFile = true;
    }
    slot->inUse = true;
    return res_Handle(index + 1);
}

int Res_FClose(MFILE file)
{
    ResSlot* slot = res_SlotOf(file, "Attempted to close an invalid file");
    if (!slot)
        return 1;
    int result = 0;
    if (slot->realFile)
        result = res_kept.fileClose(slot->stream);
    slot->inUse = false;
    slot->stream = nullptr;
    slot->archive = 0;
    return result;
}

// Bytes of the member at and after `from`, 0 when from is outside it.
static int32_t res_MemberLeft(const ResSlot* slot, int64_t from)
{
    if (from < 0 || from >= slot->size)
        return 0;
    return int32_t(slot->size - from);
}

// Reads member bytes [from, from + count) from the archive; returns the bytes read.
static int32_t res_ArchiveRead(ResSlot* slot, int64_t from, void* buffer, int32_t count)
{
    count = std::min(count, res_MemberLeft(slot, from));
    if (count <= 0 || !slot->archive)
        return 0;
    MFILE archive = res_Handle(slot->archive);
    // Needed before every read, because all members of the archive move the same handle.
    if (Res_FSeek(archive, int32_t(slot->offset + from), 0) != 0)
        return 0;
    int32_t got = Res_FRead(archive, buffer, count);
    return got > 0 ? got : 0;
}

// Moves the unread bytes to the front of the buffer and fills the rest from
// the member, never past its end.
static void res_Refill(ResSlot* slot)
{
    int32_t unread = slot->fill - slot->readOffset;
    // The two ranges can overlap, hence memmove.
    if (unread > 0 && slot->readOffset > 0)
        memmove(slot->buffer, slot->buffer + slot->readOffset, size_t(unread));
    slot->readOffset = 0;
    slot->fill = unread;
    int32_t got = res_ArchiveRead(slot, int64_t(slot->position) + unread, slot->buffer + unread,
                                  slot->bufferSize - unread);
    slot->fill += got;
}

int32_t Res_FRead(MFILE file, void* buffer, int32_t count)
{
    ResSlot* slot = res_SlotOf(file, "Attempted to read from an invalid file");
    if (!slot || !buffer || count <= 0)
        return 0;
    if (slot->realFile)
        return res_kept.fileRead(slot->stream, buffer, count);
    if (slot->position < 0 || !slot->archive)
        return 0;
    // The end flag is set by a read that starts at or past the end. A read that takes exactly the
    // last bytes leaves it clear, and the next one sets it and returns 0.
    if (slot->position >= slot->size)
        slot->eof = true;

    int32_t unread = slot->fill - slot->readOffset;
    // Small reads are served through the buffer. A read of 4096 bytes or more skips the refill:
    // for 10000 bytes with 96 unread, 96 come from the buffer and 9904 go straight into the
    // caller's memory.
    if (count < slot->bufferSize && count > unread) {
        res_Refill(slot);
        unread = slot->fill;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    if (count <= unread) {
        memcpy(out, slot->buffer + slot->readOffset, size_t(count));
        slot->readOffset += count;
        slot->position += count;
        return count;
    }
    memcpy(out, slot->buffer + slot->readOffset, size_t(unread));
    // The position is about to move past everything buffered, so the buffer is dropped to keep the
    // two in step.
    slot->readOffset = slot->fill = 0;
    int32_t total = unread;
    int32_t got = res_ArchiveRead(slot, int64_t(slot->position) + total, out + total, count - total);
    total += got;
    // Updated last, because the archive read above counts its start from the old position.
    slot->position += total;
    return total;
}

char* Res_FGets(MFILE file, char* buffer, int32_t size)
{
    ResSlot* slot = res_SlotOf(file, "Attempted to read from an invalid file");
    if (!slot || !buffer || size <= 0)
        return nullptr;
    if (slot->realFile)
        return res_kept.fileGets(slot->stream, buffer, size);
    if (slot->position < 0 || !slot->archive) {
        buffer[0] = 0;
        return nullptr;
    }
    // For sizes up to 4096 this puts at least size bytes in the buffer, or all that is left of the
    // member. The loop takes at most size - 1 characters, so a "\n" following a final "\r" is
    // still in view.
    if (slot->fill - slot->readOffset < size)
        res_Refill(slot);

    const uint8_t* in = slot->buffer + slot->readOffset;
    int32_t unread = slot->fill - slot->readOffset;
    int32_t copied = 0, used = 0;
    bool lineEnd = false;
    // A "\r\n" pair, a lone "\r" and a lone "\n" each end a line. When the text fills the buffer,
    // the line end waits for the next call: with size 4, "abc\r\nd" comes back as "abc", "\n" and
    // "d".
    while (copied < size - 1 && used < unread) {
        uint8_t c = in[used++];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && used < unread && in[used] == '\n')
                ++used;
            lineEnd = true;
            break;
        }
        buffer[copied++] = char(c);
    }
    if (lineEnd)
        buffer[copied++] = '\n';  // fits: the loop left room for it
    buffer[copied] = 0;
    slot->readOffset += used;
    // Counts the bytes taken from the member, not those handed out, so positions from Res_FTell
    // stay valid for Res_FSeek after line ends were shortened.
    slot->position += used;
    // A last line without a line end is still returned, with the end flag clear; the call after it
    // finds nothing and sets the flag.
    if (slot->position >= slot->size && copied == 0) {
        slot->eof = true;
        return nullptr;
    }
    slot->eof = false;
    return buffer;
}

int32_t Res_FWrite(MFILE file, const void* buffer, int32_t count)
{
    ResSlot* slot = res_SlotOf(file, "Attempted to write to an invalid file");
    if (!slot || !slot->realFile)
        return 0;
    return res_kept.fileWrite(slot->stream, buffer, count);
}

int Res_FEof(MFILE file)
{
    ResSlot* slot = res_SlotOf(file, "Attempted to access an invalid file");
    if (!slot)
        return 1;
    if (slot->realFile)
        return res_kept.fileEof(slot->stream);
    return slot->eof ? 1 : 0;
}

int32_t Res_FTell(MFILE file)
{
    ResSlot* slot = res_SlotOf(file, "Attempted to access an invalid file");
    if (!slot)
        return -1;
    if (slot->realFile)
        return res_kept.fileTell(slot->stream);
    return slot->position;
}

int Res_FSeek(MFILE file, int32_t offset, int whence)
{
    ResSlot* slot = res_SlotOf(file, "Attempted to access an invalid file");
    if (!slot)
        return 0;
    if (slot->realFile)
        return res_kept.fileSeek(slot->stream, offset, whence);
    // Worked out in 64 bits so that position plus offset cannot overflow before the range check. A
    // refused seek leaves the slot unchanged.
    int64_t target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(slot->position) + offset; break;
    case 2: target = int64_t(slot->size) + offset; break;
    default: return -1;
    }
    if (target < 0 || target > INT32_MAX)
        return -1;
    // Keep the buffer when the target lies in the part of the member it holds.
    int64_t bufferStart = int64_t(slot->position) - slot->readOffset;
    int64_t bufferEnd = bufferStart + slot->fill;
    // With position and readOffset at 4000 and fill 4096, the buffer covers member bytes 0 to
    // 4095, so a seek to 100 just sets readOffset to 100. A target at bufferEnd has no buffered
    // byte and drops the buffer.
    if (slot->fill > 0 && target >= bufferStart && target < bufferEnd) {
        slot->readOffset = int32_t(target - bufferStart);
    } else {
        slot->readOffset = slot->fill = 0;
    }
    slot->position = int32_t(target);
    slot->eof = false;
    return 0;
}

// Takes a name, not a handle, and asks the mounts before the real file system.
int32_t Res_FSize(const char* name)
{
    if (!res_phs || !name)
        return -1;
    ResFound found;
    if (res_Lookup(name, 0, false, &found))
        return res_FoundSize(found);
    return res_kept.fileSize(name);
}

int Res_FPrintf(MFILE file, const char* format, ...)
{
    ResSlot* slot = res_SlotOf(file, "Attempted to write to an invalid file");
    if (!slot || !slot->realFile || !format)
        return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return 0;
    // The length is measured from the text, because n is the length before cutting: a
    // 2000-character result gives n = 2000 but 1023 characters to write.
    int32_t length = int32_t(strlen(text));
    // A va_list cannot be passed on to the variadic filePrintf entry, so the finished text goes
    // out as a plain write, whose result is returned.
    return res_kept.fileWrite(slot->stream, text, length);
}

// ---------------------------------------------------------------- enumeration

static bool res_ExtensionMatches(const char* name, const char* pattern)
{
    // The extension begins at the first dot, so "A.B.TXT" has the extension "B.TXT". A name
    // without a dot matches just the empty pattern.
    const char* dot = strchr(name, '.');
    if (!dot)
        return *pattern == 0;
    return strcasecmp(dot + 1, pattern) == 0;
}

ResDirSearch* Res_OpenDir(int mode, const char* pattern)
{
    if (!res_phs)
        return nullptr;
    auto* search = static_cast<ResDirSearch*>(res_phs->memAlloc(sizeof(ResDirSearch)));
    if (!search)
        return nullptr;
    memset(search, 0, sizeof *search);
    search->mode = mode;
    snprintf(search->pattern, sizeof search->pattern, "%s", pattern ? pattern : "");
    search->reported = new std::vector<std::string>;
    return search;
}

int Res_ReadDir(ResDirSearch* search, DirEntry* entry)
{
    if (!search || !entry || search->done)
        return 0;
    if (search->mode == 2) {
        search->done = true;
        return 0;
    }
    // Resume in the mounted file last walked; one that went away ends the search.
    ResFile* mount = res_files;
    // The mount is found again by serial instead of a kept pointer, which could refer to freed or
    // reused memory between calls.
    if (search->serial) {
        while (mount && mount->serial != search->serial)
            mount = mount->next;
    }
    // The index is reset when moving to the next mount but kept on entry, so a resumed search goes
    // on where it stopped.
    for (; mount; mount = mount->next, search->index = 0) {
        search->serial = mount->serial;
        if (!mount->entries)
            continue;
        while (search->index < mount->count) {
            // The index advances before the filters, so a skipped entry is not looked at again on
            // the next call.
            const ResEntry& e = mount->entries[search->index++];
            if (search->mode == 3 && !res_ExtensionMatches(e.name, search->pattern))
                continue;
            bool seen = false;
            // Entry names are upper case, so a plain comparison ignores case. The scan is linear,
            // so the cost of a full enumeration grows with the square of the number of names.
            for (const std::string& name : *search->reported)
                if (name == e.name) {
                    seen = true;
                    break;
                }
            if (seen)
                continue;
            search->reported->push_back(e.name);
            snprintf(entry->name, sizeof entry->name, "%s", e.name);
            entry->directory = 0;
            entry->time = 0;
            return 1;
        }
    }
    search->done = true;
    return 0;
}

// Also forgets the reported names; otherwise the second pass would skip everything the first one
// returned. Mounts added since then are included.
void Res_RewindDir(ResDirSearch* search)
{
    if (!search)
        return;
    search->serial = 0;
    search->index = 0;
    search->done = false;
    search->reported->clear();
}

void Res_CloseDir(ResDirSearch* search)
{
    if (!search)
        return;
    // The vector came from new and memFree runs no destructor, so it must be deleted before the
    // record that points to it.
    delete search->reported;
    res_phs->memFree(search);
}

// Opens, reads once and closes, so the caller has nothing to release but also cannot continue the
// search.
int Res_FindFirst(int mode, const char* pattern, DirEntry* entry)
{
    ResDirSearch* search = Res_OpenDir(mode, pattern);
    if (!search)
        return 0;
    int found = Res_ReadDir(search, entry);
    Res_CloseDir(search);
    return found;
}
