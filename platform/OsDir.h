// Directories of the host system: pattern searches in the manner of a
// first-match / next-match enumeration, and directory creation.
//
// A pattern is a directory path (separators "\" or "/", resolved without
// regard to case like file names) followed by a name pattern in which "*"
// stands for any run of characters and "?" for one; names are compared
// without regard to case, and "*.*" matches every name, with or without a
// period. Entries come in the order the file system gives, "." and ".."
// included.
#pragma once

#include <cstdint>

struct OsDir;

struct OsDirEntry {
    char name[260];      // the entry's name without its directory
    bool directory;      // the entry is a directory
    uint32_t time;       // last-write time, seconds since 1970
};

// Starts a search and fills entry with its first match. Returns the search,
// or 0 when the directory cannot be read or nothing matches.
OsDir* OsDir_FindFirst(const char* pattern, OsDirEntry* entry);
int OsDir_FindNext(OsDir* search, OsDirEntry* entry);   // 1 with the next match, 0 at the end
void OsDir_Close(OsDir* search);                       // ends the search; 0 is ignored
int OsDir_Make(const char* path);                      // 0 when created or already there
