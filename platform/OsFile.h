// Files of the host system. Paths may use "\" or "/" as separators.
#pragma once

#include <cstdint>

struct OsFile;

// Opens a file with a C stdio mode ("rb", "w", "rt", ...). Returns 0 on failure.
OsFile* OsFile_Open(const char* name, const char* mode);
int OsFile_Close(OsFile* file);                               // 0 on success
int32_t OsFile_Read(OsFile* file, void* buffer, int32_t count);   // bytes read
char* OsFile_Gets(OsFile* file, char* buffer, int32_t size);      // buffer, 0 at end
int32_t OsFile_Write(OsFile* file, const void* buffer, int32_t count);
int OsFile_Eof(OsFile* file);
int32_t OsFile_Tell(OsFile* file);
int OsFile_Seek(OsFile* file, int32_t offset, int whence);     // 0 on success
int OsFile_Flush(OsFile* file);
