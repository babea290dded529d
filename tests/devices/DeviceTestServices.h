// A services table for the device tests: printers that collect their lines,
// files in memory, movable blocks on the C heap with a live count, a clock
// the test drives, and allocators that can be told to fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Services.h"

struct MemFile {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    bool eof = false;
    bool failWrites = false;
};

namespace devtest {

extern std::string log;             // every printed line, with its "(E) " prefix
extern int liveHandles;             // blocks from handleAlloc not yet freed
extern bool failMemAlloc;           // memAlloc answers 0
extern bool failHandleAlloc;        // handleAlloc answers 0
extern uint32_t clockNow;           // getTime's answer
extern uint32_t clockStep;          // added to clockNow after each getTime

// Resets the state above and fills the table.
void Reset(ModuleServices* services);

inline MFILE AsFile(MemFile* file) { return reinterpret_cast<MFILE>(file); }

}   // namespace devtest
