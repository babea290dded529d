// The services table: the one way every module reaches printing, fatal
// errors, exit hooks, memory, time, files and movable memory blocks.
//
// The program entry fills one table before any module is initialised and hands
// its address to every module's SysInitialize; each module keeps its own copy
// of the pointer and calls through it. The ten file entries are switched once
// at start-up to the archive-aware file layer, which keeps their contracts, so
// callers must read the entry at each call rather than caching it.
#pragma once

#include <cstddef>
#include <cstdint>

// An open file as the file entries see it: opaque, pointer-sized, 0 = none.
struct MFileTag;
typedef MFileTag* MFILE;

// A movable block: the address of its master pointer. MEMREF gives the block's
// current data address, which is stable only while the block is locked.
typedef void** MHANDLE;
#define MEMREF(h) (*(h))

// The one callback through which modules move their state when saving (it
// writes the bytes) and when restoring (it fills the buffer). Returns 0, or
// non-zero once any error has occurred in the current save or restore.
typedef int (*SaveTransferFunc)(void* buffer, uint32_t count);

typedef int (*PrintFunc)(const char* format, ...);

struct ModuleServices {
    float fTimerRate;                       // getTime ticks per second: 1000.0

    // Printers: print only when the log or debugger switch is on; prefix
    // "(S) " .. "(D) " in front. Return the characters formatted (prefix
    // included), 0 with both switches off. Lines end in "\n" by the caller.
    PrintFunc statusPrint;                  // "(S) "
    PrintFunc messagePrint;                 // "(M) "
    PrintFunc warningPrint;                 // "(W) "
    PrintFunc errorPrint;                   // "(E) "
    PrintFunc debugPrint;                   // "(D) "

    // Reports the expression (or fatal message), source file and line, then
    // ends the process with a non-zero status. Never returns.
    void (*assertFail)(const char* message, const char* file, int line);
    int (*atExit)(void (*fn)(void));        // registers fn to run at exit; 0 on success

    void* (*memAlloc)(size_t size);         // tracked block, 0 on failure; caller frees
    void (*memFree)(void* block);           // returns a tracked block
    void* (*memRealloc)(void* block, size_t size); // resized block (may move)

    uint32_t (*getTime)(void);              // game clock in ms (stops while paused)

    // Files: standard-stream semantics; switched to the resource layer later.
    MFILE (*fileOpen)(const char* name, const char* mode);    // 0 on failure
    int (*fileClose)(MFILE file);                              // always 0
    int32_t (*fileRead)(MFILE file, void* buffer, int32_t count);  // bytes read
    char* (*fileGets)(MFILE file, char* buffer, int32_t size);     // buffer, 0 at end
    int32_t (*fileWrite)(MFILE file, const void* buffer, int32_t count); // bytes written
    int (*fileEof)(MFILE file);             // non-zero once a read met the end
    int32_t (*fileTell)(MFILE file);        // current position
    int (*fileSeek)(MFILE file, int32_t offset, int whence);  // 0 on success; whence 0/1/2
    int32_t (*fileSize)(const char* name);  // size of the named file, -1 if it cannot be opened
    int (*filePrintf)(MFILE file, const char* format, ...);   // characters formatted (<= 1023)

    // Movable blocks on the one global handle heap.
    MHANDLE (*handleAlloc)(uint32_t size);  // unlocked block, 0 on failure
    void (*handleFree)(MHANDLE h);          // frees whatever the lock count
    MHANDLE (*handleRealloc)(MHANDLE h, uint32_t size); // new handle (old freed); 0: old stays
    void* (*handleLock)(MHANDLE h);         // locks; returns the current data address
    void (*handleUnlock)(MHANDLE h);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define MODULE_SERVICES_SLOTS(X) \
    X(fTimerRate) X(statusPrint) X(messagePrint) X(warningPrint) X(errorPrint) X(debugPrint) X(assertFail) \
    X(atExit) X(memAlloc) X(memFree) X(memRealloc) X(getTime) X(fileOpen) X(fileClose) X(fileRead) X(fileGets) \
    X(fileWrite) X(fileEof) X(fileTell) X(fileSeek) X(fileSize) X(filePrintf) X(handleAlloc) X(handleFree) \
    X(handleRealloc) X(handleLock) X(handleUnlock)

// Debug flag word of the game (set from the command line). The printers look
// at the log switch and the debugger switch only.
enum : uint32_t {
    DEBUGFLAG_LOG = 1u << 13,       // printers hand lines to the log module
    DEBUGFLAG_LOGFILE = 1u << 14,   // a log file name was given
    DEBUGFLAG_DEBUGGER = 1u << 15,  // printers send lines to the debugger output
    DEBUGFLAG_CONSOLE = 1u << 16,   // on-screen console wanted
};
extern uint32_t Services_debugFlags;

// Fills a table with the default entries (standard streams for the files,
// the tracked heap for memory, the game clock, the five printers).
void Services_FillDefaults(ModuleServices* services);

// One table of the default entries, filled at first use: for code that runs
// before its module is initialised (tools, tests, early start-up).
ModuleServices* Services_GetDefaults(void);

// The default entries, for the code that switches entries back.
int32_t Services_FileSizeDefault(const char* name);

// Called by the fatal path before it reports, so that the shell can release
// the screen and the input drivers first. 0 removes the hook.
void Services_SetFatalHook(void (*hook)(void));

// The default fatal path: runs the hook, reports on stderr and in the log,
// and ends the process with a non-zero status.
[[noreturn]] void Services_AssertFail(const char* message, const char* file, int line);

// A module's assertion through its services table: the expression text, the
// source file and the line go to assertFail.
#define MR_ASSERT(phs, expr) \
    do { if (!(expr)) (phs)->assertFail(#expr, __FILE__, __LINE__); } while (0)
