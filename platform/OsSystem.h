// The process and the host: current directory, directory creation, the
// program's own path, the host's name and memory. Paths may use "\" or "/".
#pragma once

#include <cstdint>

int OsSystem_GetCurrentDir(char* buffer, int32_t size);   // 0 ok; the buffer is terminated ("" on failure)
int OsSystem_SetCurrentDir(const char* path);              // 0 ok
int OsSystem_GetProgramPath(char* buffer, int32_t size);   // the running program's file; 0 ok
int OsSystem_GetHostName(char* buffer, int32_t size);      // 0 ok; the buffer is untouched on failure
// Available physical memory and address space in bytes; each stored when
// its pointer is not 0. 0 ok.
int OsSystem_GetMemoryStatus(uint64_t* availablePhysical, uint64_t* availableVirtual);
