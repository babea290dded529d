// A plain listing of the regular files of one directory whose names end in
// a given extension (compared without regard to case). Separators "\" and
// "/" both work; an empty directory means the current one.
#pragma once

// Called once per matching name (the name alone, without the directory);
// a non-zero result ends the listing.
typedef int (*OsListDirFunc)(const char* name, void* data);

// Lists in the order the file system gives. Returns the names passed to fn,
// -1 when the directory cannot be read.
int OsListDir_Files(const char* directory, const char* extension, OsListDirFunc fn, void* data);
