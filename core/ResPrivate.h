// State the resource module's files share: the registry and the file layer
// reach into each other when a mounted file goes away and when a record
// borrows the name of a recent lookup.
#pragma once

#include "core/Res.h"

extern ModuleServices* res_phs;     // the module's services table
extern ModuleServices res_kept;     // file entries used for real files
extern struct MemPool* res_filePool;  // mounted-file records (while started)

// A successful lookup of a name in the mounted files.
struct ResFound {
    ResFile* mount;
    ResEntry* entry;
};

// Looks a name up in the mounted files (type 0: any member); pushes it on
// the ring of recent lookups. directoriesOnly skips archives.
bool res_Lookup(const char* name, uint32_t type, bool directoriesOnly, ResFound* found);
// The size of a found name: the member's, or the directory file's real size.
int32_t res_FoundSize(const ResFound& found);
// The most recent lookup whose entry has this name (no case), or false.
bool res_RecentLookup(const char* name, ResFound* found);

// File layer set-up: clears slots, mounts and the ring.
void res_FilesReset(void);
// Unmounts everything (module end).
void res_FilesCloseAll(void);
// Registry side of an unmount: releases records whose names belong to the
// mounted file, or gives records in use their own copy of the name.
void res_DetachRecords(ResFile* mount);

// Upper-case comparison helpers shared by both halves.
bool res_NameEqualsUpper(const char* name, const char* upper);  // name any case, upper upper-cased
