// Directory listing: the entries of one directory of the file system, one at
// a time, through a small enumeration record.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;
struct OsDir;

// One listed entry; the resource layer's enumeration fills the same layout.
struct DirEntry {
    char name[260];        // the entry's name without its directory
    uint32_t directory;    // FILEUTIL_DIRECTORY for a directory, else 0
    uint32_t time;         // last-write time, seconds since 1970
};
enum : uint32_t { FILEUTIL_DIRECTORY = 0x10 };

// Enumeration record (from memAlloc, cleared).
struct FileUtilDir {
    uint32_t reserved;     // 0
    uint32_t readCount;    // reads since the open or the last rewind
    char pattern[512];     // built at open; empty finds nothing
    OsDir* search;         // the running search while readCount is not 0
};

// Life cycle ("FileUtil", save tag "FUTB"; pause and resume return 0).
int FileUtil_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void FileUtil_SysTerminate(void);
int FileUtil_SysStartup(void);
void FileUtil_SysShutdown(void);
int FileUtil_Save(SaveTransferFunc transfer);      // 0, or 1 on a transfer error
int FileUtil_Restore(SaveTransferFunc transfer);   // 0, or 1 when the header does not match

// directory ends with its separator ("" = current directory). Modes 0..2 list
// every entry ("%s*.*"); mode 3 those with the extension ("%s*.%s", a leading
// "." of the extension skipped); other modes, and a directory too long for the
// pattern, list nothing. Returns the record (caller closes), 0 without memory.
FileUtilDir* FileUtil_OpenDir(const char* directory, int mode, const char* extension);
int FileUtil_ReadDir(FileUtilDir* dir, DirEntry* entry);   // 1 with the next entry, 0 at the end
void FileUtil_RewindDir(FileUtilDir* dir);                 // next read starts again
void FileUtil_CloseDir(FileUtilDir* dir);                  // ends the search, frees; 0 ignored
// Open, one read, close: 1 when an entry was found.
int FileUtil_FindFirst(const char* directory, int mode, const char* extension, DirEntry* entry);
