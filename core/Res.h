// The resource system: the registry of loaded resources and their type
// handlers, and the archive-aware file layer under it.
//
// File layer. BMB archives and directories are mounted in a search list,
// newest first. Once Res_HookFileFunctions has switched the services table's
// ten file entries to Res_FOpen .. Res_FPrintf, every open of a plain name for
// reading finds the member of the first mounted archive or directory that
// holds it; names with a directory separator, and every open for writing, go
// to the real file system through the file entries kept at the switch.
// Archive members are read through a 4096-byte buffer per open file; their
// lines always end in one "\n". Handles are 1 to 32 (0 = failure).
//
// Registry. A resource is a named file of a 32-bit type ("LVTF" is
// 0x4C565446), loaded once by its type's handler, shared by use count, kept
// in most-recently-used order. Data words are pointer-sized: as a rule the
// MHANDLE of a movable block of the global handle heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/FileUtil.h"
#include "core/Services.h"

struct ModuleDesc;

// Four characters as a type word, the first in the most significant byte.
constexpr uint32_t ResType(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// ---------------------------------------------------------------- files

// One name of a mounted archive or directory. The list of a mounted file
// ends with an entry whose name is 0.
struct ResEntry {
    uint32_t hash;
    char* name;          // upper case, in the mounted file's name block
    ResEntry* link;      // scratch of the enumeration
    uint32_t type;       // archive member's resource type, 0 for any
    int32_t offset;      // archive member's data offset in the archive
    int32_t size;        // archive member's data size
};

enum : uint32_t { RESFILE_DIRECTORY = 1, RESFILE_ARCHIVE = 2 };

// A mounted archive or directory.
struct ResFile {
    ResFile* next;       // search list, newest first
    ResFile* prev;
    char name[260];      // the path as mounted (a directory's ends with "\")
    int file;            // the file-layer handle of an open archive, 0 for a directory
    int32_t size;        // the archive's size, 0 for a directory
    uint32_t flags;      // RESFILE_DIRECTORY or RESFILE_ARCHIVE
    uint32_t serial;     // identity for enumerations in progress
    uint32_t count;      // entries before the closing one
    ResEntry* entries;
    char* names;         // the name block
};

// The name hash: length * 0x01010101, then per upper-cased character rotate
// left by one and exclusive-or the character in. "abc" gives 0x181819DB.
uint32_t Res_HashName(const char* name);

// Mounts an archive, or a directory when the path ends with "\" or "/" (or
// is empty), in front of the search list. Paths of 260 characters or more
// are refused. Returns the mounted file, 0 on failure (with a message).
ResFile* res_FileOpen(const char* path);
// Unmounts the file mounted under exactly this path; resources in use that
// came from it keep working on their own copy of the name. Returns 1.
int res_FileClose(const char* path);
int Res_MoveFileToFront(const char* path);   // 1, 0 when nothing is mounted under the path
// 1 when a mounted directory holds the name; its path (directory + upper-case
// name, cut to size - 1 characters) goes into buffer. Archives are not searched.
int Res_FindFile(const char* name, char* buffer, int32_t size);

// Keeps a copy of the table's entries (used for real files from then on) and
// writes the layer's ten file operations into it. Unhook writes the ten kept
// file entries back.
void Res_HookFileFunctions(ModuleServices* services);
void Res_UnhookFileFunctions(ModuleServices* services);

// The ten file operations, with the contracts of the services table's file
// entries. Handles outside 1..32 are fatal; a free slot answers: close 1,
// read 0, gets 0, write 0, eof 1, tell -1, seek 0, printf 0. Archive members
// are read-only; a member seek may go anywhere not negative (beyond the end
// reads as exhausted) and returns 0, -1 when refused.
MFILE Res_FOpen(const char* name, const char* mode);   // mode at most 7 characters
int Res_FClose(MFILE file);
int32_t Res_FRead(MFILE file, void* buffer, int32_t count);
char* Res_FGets(MFILE file, char* buffer, int32_t size);
int32_t Res_FWrite(MFILE file, const void* buffer, int32_t count);
int Res_FEof(MFILE file);
int32_t Res_FTell(MFILE file);
int Res_FSeek(MFILE file, int32_t offset, int whence);
int32_t Res_FSize(const char* name);                   // member or file size, -1 when absent
int Res_FPrintf(MFILE file, const char* format, ...);

// Enumeration of every mounted name, each reported once (search order).
// Mode 3: names whose extension equals pattern (no case); mode 2: none;
// others: all. Search records come from memAlloc; close them.
struct ResDirSearch;
ResDirSearch* Res_OpenDir(int mode, const char* pattern);
int Res_ReadDir(ResDirSearch* search, DirEntry* entry);  // 1 with the next name (upper case), 0 at the end
void Res_RewindDir(ResDirSearch* search);
void Res_CloseDir(ResDirSearch* search);
int Res_FindFirst(int mode, const char* pattern, DirEntry* entry);

// ---------------------------------------------------------------- registry

enum : int32_t {
    RES_OP_LOAD = 1,
    RES_OP_FREE = 2,
    RES_OP_SIZE = 3,
    RES_OP_PURGE = 4,
    RES_OP_RELOAD = 5,
    RES_OP_RELEASE = 6,
};

struct ResRequest {
    int32_t op;
    const char* name;    // load: the caller's name; otherwise the record's name
    uint32_t type;
    intptr_t data;       // the record's data word; purge and reload write the new one
    intptr_t result;     // size: the resource's size in bytes
};
// Returns 1 when it carried out a load, purge or reload. A load registers the
// data with Res_AddResource before it returns 1.
typedef int (*ResHandler)(ResRequest* request);

enum : uint16_t {
    RES_FREEONRELEASE = 1,
    RES_HIDDEN = 2,
    RES_NAMEOWNED = 4,
    RES_PURGED = 8,
};

struct ResRecord {
    ResRecord* next;     // towards older use
    ResRecord* prev;     // towards more recent use
    const char* name;    // upper case; shared with a mounted file's entry or owned
    uint32_t hash;
    uint32_t type;
    intptr_t data;
    uint16_t flags;
    uint32_t useCount;   // saturates instead of wrapping
    ResFile* source;     // the mounted file whose entry lends the name, or 0
};

// Life cycle: "Initialize: Resource System ", "Startup: Res System ". No save,
// restore, pause or resume.
int Res_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Res_SysTerminate(void);
int Res_SysStartup(void);
void Res_SysShutdown(void);

// 1 registered ("DEFH" replaces the default handler), 2 already registered, 3 no memory.
int Res_RegisterType(uint32_t type, ResHandler handler);
int Res_UnregisterType(uint32_t type);       // 1 removed, 0 when not registered
// Data word counting one more use; 0 on failure (bad name, failed load or reload).
intptr_t Res_Alloc(uint32_t type, const char* name);
intptr_t Res_Get(uint32_t type, const char* name);    // same without counting a use
intptr_t Res_AddRef(uint32_t type, intptr_t data);    // data, 0 when unknown or unused
int Res_Free(intptr_t data);                           // 1 when a record has that data word
int Res_AddResource(uint32_t type, const char* name, intptr_t data);  // 1 added, 4 exists, 0 no memory
int Res_SetFreeOnRelease(intptr_t data, int on);       // old flag (0 when unknown)
int Res_GetFreeOnRelease(intptr_t data);
int Res_SetHidden(intptr_t data, int on);              // old flag
int Res_IsHidden(intptr_t data);
// Copies the name, cut to size - 1 characters; "" when unknown; size 0 writes
// nothing. Returns buffer.
char* Res_GetName(intptr_t data, char* buffer, int32_t size);
int Res_Purge(uint32_t bytes, uint32_t* freed);        // 1 when enough was freed or anything released
int Res_PurgeAll(void);                                // 1 when anything was released
int Res_FlushByName(uint32_t type, const char* name, int force);
int Res_FreePurged(void);                              // 1
// Writes 0, 0, the record count and the size sum; 1 when there is a record.
int Res_GetTypeStats(uint32_t type, uint32_t* a, uint32_t* b, uint32_t* count, uint32_t* bytes);
int Res_Dump(const char* fileName, uint32_t type);     // 1, 0 when the file cannot be created
int Res_TrackingOn(void);
int Res_TrackingOff(const char* fileName);
int Res_SetLoadLog(const char* fileName);              // 0 closes; 1

// For tests and dumps: the record list from the most recently used end.
ResRecord* Res_FirstRecord(void);
ResFile* Res_FirstFile(void);
