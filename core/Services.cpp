/*
 * Supplies the default entries of the services table: tagged printers, assertion failure, exit
 * registration, memory, time and files. The printers all pass through one formatter, and
 * Services_debugFlags selects at each call whether a line goes to the terminal, the debugger, both
 * or neither. File entries carry a host stream inside the MFILE handle and convert it back on each
 * call. A table can be filled by its owner, or the shared one can be fetched, which is filled on
 * first request.
 */
#include "core/Services.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/GameClock.h"
#include "core/Memory.h"
#include "core/Term.h"
#include "platform/OsDebug.h"
#include "platform/OsFile.h"

// Starts at zero, so the printers stay silent until a flag is set.
uint32_t Services_debugFlags;

// Run at most once, by the first failed assertion; null means no hook.
static void (*services_fatalHook)(void);
static bool services_inFatal;

// The printers share two 512-byte buffers: the prefix with the caller's
// format, and the finished line. Longer text is cut to fit.
static char services_format[512];
static char services_line[512];

static int services_VPrint(const char* prefix, const char* format, va_list args)
{
    // With no destination, skip the formatting and report zero characters.
    if (!(Services_debugFlags & (DEBUGFLAG_LOG | DEBUGFLAG_DEBUGGER)))
        return 0;
    // The prefix becomes part of the format, so it must not contain a percent sign. Joining them
    // lets a single call below format the whole line.
    snprintf(services_format, sizeof services_format, "%s%s", prefix, format);
    int count = vsnprintf(services_line, sizeof services_line, services_format, args);
    // vsnprintf returns the length the full text would have had, so a 600-character line is
    // reported as the 511 that fit. A formatting error counts as 0.
    if (count < 0)
        count = 0;
    else if (count >= int(sizeof services_line))
        count = int(sizeof services_line) - 1;
    // The finished line goes in as an argument, not as the format, so percent signs in it are not
    // interpreted a second time.
    if (Services_debugFlags & DEBUGFLAG_LOG)
        Term_Print("%s", services_line);
    if (Services_debugFlags & DEBUGFLAG_DEBUGGER)
        OsDebug_Output(services_line);
    return count;
}

// Variable arguments cannot be passed on directly, so each printer wraps them in a va_list for the
// shared formatter. The returned count includes the prefix.
#define SERVICES_PRINTER(name, prefix)                           \
    static int name(const char* format, ...)                     \
    {                                                            \
        va_list args;                                            \
        va_start(args, format);                                  \
        int count = services_VPrint(prefix, format, args);       \
        va_end(args);                                            \
        return count;                                            \
    }

SERVICES_PRINTER(services_StatusPrint, "(S) ")
SERVICES_PRINTER(services_MessagePrint, "(M) ")
SERVICES_PRINTER(services_WarningPrint, "(W) ")
SERVICES_PRINTER(services_ErrorPrint, "(E) ")
SERVICES_PRINTER(services_DebugPrint, "(D) ")

void Services_SetFatalHook(void (*hook)(void))
{
    services_fatalHook = hook;
}

void Services_AssertFail(const char* message, const char* file, int line)
{
    // A failure inside the hook must not loop back into it.
    if (!services_inFatal) {
        // Set before the hook runs: an assertion failing inside the hook then goes straight to its
        // own report and exit. It is never cleared.
        services_inFatal = true;
        if (services_fatalHook)
            services_fatalHook();
    }
    char report[1024];
    snprintf(report, sizeof report, "Assertion failed: %s, file %s, line %d\n", message ? message : "",
             file ? file : "", line);
    // The debugger gets the report whatever the flags say; the terminal only with the log flag.
    OsDebug_Output(report);
    if (Services_debugFlags & DEBUGFLAG_LOG)
        Term_Print("%s", report);
    OsDebug_ExitProcess(3);
}

static int services_AtExit(void (*fn)(void))
{
    // Any nonzero result of atexit is turned into 1, so callers see just 0 or 1.
    return std::atexit(fn) == 0 ? 0 : 1;
}

// Files through the host's streams until the resource layer takes over.
static OsFile* services_OsFile(MFILE file)
{
    // MFILE is only a disguise for the OsFile pointer made by services_FileOpen. Handles from
    // another table's fileOpen must not reach these functions.
    return reinterpret_cast<OsFile*>(file);
}

static MFILE services_FileOpen(const char* name, const char* mode)
{
    return reinterpret_cast<MFILE>(OsFile_Open(name, mode));
}

static int services_FileClose(MFILE file)
{
    OsFile_Close(services_OsFile(file));
    return 0;
}

static int32_t services_FileRead(MFILE file, void* buffer, int32_t count)
{
    return OsFile_Read(services_OsFile(file), buffer, count);
}

static char* services_FileGets(MFILE file, char* buffer, int32_t size)
{
    return OsFile_Gets(services_OsFile(file), buffer, size);
}

static int32_t services_FileWrite(MFILE file, const void* buffer, int32_t count)
{
    return OsFile_Write(services_OsFile(file), buffer, count);
}

static int services_FileEof(MFILE file)
{
    return OsFile_Eof(services_OsFile(file));
}

static int32_t services_FileTell(MFILE file)
{
    return OsFile_Tell(services_OsFile(file));
}

static int services_FileSeek(MFILE file, int32_t offset, int whence)
{
    return OsFile_Seek(services_OsFile(file), offset, whence);
}

int32_t Services_FileSizeDefault(const char* name)
{
    // The size is the position after seeking to the end, so the file is opened and closed just for
    // this. A file that cannot be opened gives -1, which keeps it apart from an empty one.
    OsFile* file = OsFile_Open(name, "rb");
    if (!file)
        return -1;
    OsFile_Seek(file, 0, 2);
    int32_t size = OsFile_Tell(file);
    OsFile_Close(file);
    return size;
}

static int services_FilePrintf(MFILE file, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int count = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    OsFile_Write(services_OsFile(file), buffer, int32_t(strlen(buffer)));
    // Text longer than the buffer is cut, and the count follows: 1500 formatted characters return
    // 1023.
    return count < int(sizeof buffer) ? count : int(sizeof buffer) - 1;
}

void Services_FillDefaults(ModuleServices* services)
{
    // Every entry assigned here is overwritten, so refilling a table discards replacements a
    // caller had put in them.
    services->fTimerRate = 1000.0f;
    services->statusPrint = services_StatusPrint;
    services->messagePrint = services_MessagePrint;
    services->warningPrint = services_WarningPrint;
    services->errorPrint = services_ErrorPrint;
    services->debugPrint = services_DebugPrint;
    services->assertFail = Services_AssertFail;
    services->atExit = services_AtExit;
    services->memAlloc = Memory_Alloc;
    services->memFree = Memory_Free;
    services->memRealloc = Memory_Realloc;
    services->getTime = GameClock_GetTime;
    services->fileOpen = services_FileOpen;
    services->fileClose = services_FileClose;
    services->fileRead = services_FileRead;
    services->fileGets = services_FileGets;
    services->fileWrite = services_FileWrite;
    services->fileEof = services_FileEof;
    services->fileTell = services_FileTell;
    services->fileSeek = services_FileSeek;
    services->fileSize = Services_FileSizeDefault;
    services->filePrintf = services_FilePrintf;
    services->handleAlloc = Memory_GlobalAllocHandle;
    services->handleFree = Memory_FreeHandle;
    services->handleRealloc = Memory_GlobalReallocHandle;
    services->handleLock = Memory_LockHandle;
    services->handleUnlock = Memory_UnlockHandle;
}

ModuleServices* Services_GetDefaults(void)
{
    // All callers share this one table, so a change made through the returned pointer is seen by
    // the others. The flag keeps later calls from undoing such changes.
    static ModuleServices defaults;
    static bool filled;
    if (!filled) {
        Services_FillDefaults(&defaults);
        filled = true;
    }
    return &defaults;
}
