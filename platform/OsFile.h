// Files of the host system.
//
// Names may use "\" or "/" as separators. A name that does not exist with its
// exact case is resolved component by component against the entries of each
// directory, compared without regard to case, so "DATA\LEVEL.LVT" opens
// data/level.lvt. Modes are C stdio modes; the letters "t" and "c" are
// dropped. A mode without "b" is a text mode: its reads deliver a carriage
// return that precedes a line feed as nothing, so "\r\n" reads as "\n".
#pragma once

#include <cstddef>
#include <cstdint>

struct OsFile;

// Opens a file with a C stdio mode ("rb", "w", "rt", ...). Returns 0 on failure.
OsFile* OsFile_Open(const char* name, const char* mode);
int OsFile_Close(OsFile* file);                               // 0 on success; frees the file
int32_t OsFile_Read(OsFile* file, void* buffer, int32_t count);   // bytes read
char* OsFile_Gets(OsFile* file, char* buffer, int32_t size);      // buffer, 0 at end
int32_t OsFile_Write(OsFile* file, const void* buffer, int32_t count);  // bytes written
int OsFile_Eof(OsFile* file);                                 // non-zero once a read met the end
int32_t OsFile_Tell(OsFile* file);                            // byte position, -1 on failure
int OsFile_Seek(OsFile* file, int32_t offset, int whence);     // 0 on success; whence 0/1/2
int OsFile_Flush(OsFile* file);                               // 0 on success

// Writes the host path of a name into out (separators as "/", components
// resolved without regard to case where the exact name does not exist).
// Returns 1, or 0 when it does not fit in size bytes.
int OsFile_HostPath(const char* name, char* out, size_t size);
int OsFile_Remove(const char* name);                          // 0 when the file was removed
// Renames from over to (replacing to in one step); 0 on success.
int OsFile_Rename(const char* from, const char* to);
