/*
 * Implements a table of service functions on top of the C heap, in-memory files and a few globals.
 * Reset clears the globals, takes the table's defaults and then puts the functions from here over
 * them. After that the code under test comes in through the table, while the test sets the globals
 * and reads back the log and the handle count. The globals are shared without locking, so Reset
 * has to run before each test.
 */
#include "DeviceTestServices.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace devtest {

std::string log;
int liveHandles;
bool failMemAlloc;
bool failHandleAlloc;
uint32_t clockNow;
uint32_t clockStep;

// Cuts the text to 1023 characters and returns its length without the prefix.
static int VPrint(const char* prefix, const char* format, va_list args)
{
    char line[1024];
    vsnprintf(line, sizeof line, format, args);
    log += prefix;
    log += line;
    return int(strlen(line));
}

#define DEVTEST_PRINTER(name, prefix)                \
    static int name(const char* format, ...)         \
    {                                                \
        va_list args;                                \
        va_start(args, format);                      \
        int n = VPrint(prefix, format, args);        \
        va_end(args);                                \
        return n;                                    \
    }
DEVTEST_PRINTER(StatusPrint, "(S) ")
DEVTEST_PRINTER(MessagePrint, "(M) ")
DEVTEST_PRINTER(WarningPrint, "(W) ")
DEVTEST_PRINTER(ErrorPrint, "(E) ")
DEVTEST_PRINTER(DebugPrint, "(D) ")

static void* MemAlloc(size_t size)
{
    // malloc(0) may return null, which a caller would take for a failed allocation.
    return failMemAlloc ? nullptr : std::malloc(size ? size : 1);
}

static void MemFree(void* block)
{
    std::free(block);
}

static uint32_t GetTime(void)
{
    uint32_t now = clockNow;
    clockNow += clockStep;
    return now;
}

static MemFile* Mem(MFILE file)
{
    return reinterpret_cast<MemFile*>(file);
}

static int32_t FileRead(MFILE file, void* buffer, int32_t count)
{
    MemFile* f = Mem(file);
    // A seek may leave the position past the end, where a plain subtraction would wrap to a huge
    // size.
    size_t left = f->position < f->bytes.size() ? f->bytes.size() - f->position : 0;
    size_t n = std::min(left, size_t(std::max(count, 0)));
    if (n)
        std::memcpy(buffer, f->bytes.data() + f->position, n);
    f->position += n;
    // Reading exactly the last bytes leaves eof clear; only a read that comes up short sets it.
    if (n < size_t(std::max(count, 0)))
        f->eof = true;
    return int32_t(n);
}

static int32_t FileWrite(MFILE file, const void* buffer, int32_t count)
{
    MemFile* f = Mem(file);
    if (f->failWrites || count <= 0)
        return 0;
    // 4 bytes written at position 8 of 10 make the file 12 long. A gap left by a seek is filled
    // with zeros.
    if (f->bytes.size() < f->position + size_t(count))
        f->bytes.resize(f->position + size_t(count));
    std::memcpy(f->bytes.data() + f->position, buffer, size_t(count));
    f->position += size_t(count);
    return count;
}

static int FileEof(MFILE file)
{
    return Mem(file)->eof ? 1 : 0;
}

static int32_t FileTell(MFILE file)
{
    return int32_t(Mem(file)->position);
}

static int FileSeek(MFILE file, int32_t offset, int whence)
{
    MemFile* f = Mem(file);
    // Any whence other than 0 or 1 counts from the end.
    int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(f->position) : int64_t(f->bytes.size());
    int64_t target = base + offset;
    if (target < 0)
        return 1;
    f->position = size_t(target);
    f->eof = false;
    return 0;
}

// A movable block: a master pointer on the heap pointing at the data.
static MHANDLE HandleAlloc(uint32_t size)
{
    if (failHandleAlloc)
        return nullptr;
    auto h = static_cast<void**>(std::malloc(sizeof(void*)));
    *h = std::malloc(size ? size : 1);
    ++liveHandles;
    return h;
}

static void HandleFree(MHANDLE h)
{
    if (!h)
        return;
    std::free(*h);
    std::free(h);
    --liveHandles;
}

static void* HandleLock(MHANDLE h)
{
    return *h;
}

static void HandleUnlock(MHANDLE) {}

void Reset(ModuleServices* services)
{
    log.clear();
    // Clears the count without freeing anything, so a handle freed after a later Reset would take
    // it to -1.
    liveHandles = 0;
    failMemAlloc = false;
    failHandleAlloc = false;
    clockNow = 0;
    clockStep = 0;
    // Has to come first, or the defaults could replace the functions assigned below.
    Services_FillDefaults(services);
    services->statusPrint = StatusPrint;
    services->messagePrint = MessagePrint;
    services->warningPrint = WarningPrint;
    services->errorPrint = ErrorPrint;
    services->debugPrint = DebugPrint;
    services->memAlloc = MemAlloc;
    services->memFree = MemFree;
    services->getTime = GetTime;
    services->fileRead = FileRead;
    services->fileWrite = FileWrite;
    services->fileEof = FileEof;
    services->fileTell = FileTell;
    services->fileSeek = FileSeek;
    services->handleAlloc = HandleAlloc;
    services->handleFree = HandleFree;
    services->handleLock = HandleLock;
    services->handleUnlock = HandleUnlock;
}

}   // namespace devtest
