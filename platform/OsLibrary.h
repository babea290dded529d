// Shared libraries: load, bind an export by name, free. Paths may use "\"
// or "/", and a name that does not exist with its exact case is resolved
// without regard to case, as for every file open; a bare name is taken in
// the current directory, never searched.
#pragma once

struct OsLibrary;
typedef void (*OsProc)(void);

OsLibrary* OsLibrary_Load(const char* path);         // runs its constructors; 0 on failure
OsProc OsLibrary_GetProc(OsLibrary* library, const char* name);  // the export, 0 when missing
int OsLibrary_Free(OsLibrary* library);              // 0 ok; the handle is gone either way
const char* OsLibrary_LastError(void);               // why the last load or bind failed ("" when it did not)
