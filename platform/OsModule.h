// The loaded module (program or shared library) that holds an address: how a
// library finds its own file, for example to read its own string table.
#pragma once

#include <cstdint>

// Copies the file path of the module that contains address into buffer (size
// bytes, terminated). Returns the path's length, 0 when the address belongs to
// no loaded module or the path does not fit.
int OsModule_GetPath(const void* address, char* buffer, int32_t size);
