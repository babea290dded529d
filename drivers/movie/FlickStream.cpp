// The file streamer: a thread reads the movie file into a ring in whole
// 2048-byte units; the caller's thread takes chunks out of it, each as one
// contiguous block (a chunk that wraps has its tail copied behind the ring
// end). One producer, one consumer: the thread alone moves `write`, the
// reader alone moves `read`; the bytes are written before `write` is
// published (release) and read after it is loaded (acquire), and the reader
// is done with a chunk before it publishes the `read` that frees it.
#include <chrono>
#include <algorithm>
#include <cstring>

#include "drivers/movie/Flick.h"
#include "platform/OsFile.h"

namespace {

FleStreamer fle;

void fle_CloseFile(void)
{
    if (fle.file)
        OsFile_Close(fle.file);
    fle.file = nullptr;
    fle.hasSource.store(false, std::memory_order_release);
}

void fle_Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Takes a pending start: opens the file and positions the ring for it.
// Returns true when a start took effect.
bool fle_streamer_seek(void)
{
    if (!fle.startPending)
        return false;
    fle.startPending = false;
    OsFile* file = fle.pendingName.empty() ? nullptr : OsFile_Open(fle.pendingName.c_str(), "rb");
    if (!file)
        return false;   // no error handler in this driver: the start is dropped
    fle_CloseFile();
    fle.file = file;
    OsFile_Seek(file, 0, 2);
    fle.fileLength = OsFile_Tell(file);
    if (fle.fileLength < 0)
        fle.fileLength = 0;
    int32_t offset = fle.pendingOffset < 0 ? 0 : fle.pendingOffset;
    int32_t rounded = offset - offset % static_cast<int32_t>(FLE_UNIT);
    OsFile_Seek(file, rounded, 0);
    fle.loopStart.store(fle.write.load(std::memory_order_relaxed), std::memory_order_relaxed);
    fle.fileOffset = rounded;
    fle.startSkip.store(static_cast<uint32_t>(offset - rounded), std::memory_order_relaxed);
    fle.dataArrived.store(false, std::memory_order_relaxed);
    fle.fileDone.store(rounded >= fle.fileLength, std::memory_order_relaxed);
    fle.hasSource.store(true, std::memory_order_relaxed);
    fle.restartForReader.store(true, std::memory_order_release);
    return true;
}

}  // namespace

int fle_streamer_initialize(uint32_t ringBytes, uint32_t reserve)
{
    if (fle.initCount++ > 0)
        return 0;
    uint32_t ring = ringBytes - ringBytes % FLE_UNIT;
    uint8_t* buffer = static_cast<uint8_t*>(mem_buffer_alloc(static_cast<size_t>(ring) + reserve));
    if (!buffer) {
        fle.initCount = 0;
        return 1;
    }
    fle.buffer = buffer;
    fle.ringSize = ring;
    fle.reserve = reserve;
    fle.file = nullptr;
    fle_streamer_reset();
    return 0;
}

void fle_streamer_terminate(void)
{
    if (fle.initCount <= 0 || --fle.initCount > 0)
        return;
    fle_CloseFile();
    if (fle.buffer)
        mem_buffer_free(fle.buffer);
    fle.buffer = nullptr;
    fle.ringSize = fle.reserve = 0;
}

void fle_streamer_reset(void)
{
    fle.write.store(0, std::memory_order_relaxed);
    fle.read.store(0, std::memory_order_relaxed);
    fle.loopStart.store(0, std::memory_order_relaxed);
    fle.startSkip.store(0, std::memory_order_relaxed);
    fle.restartForReader.store(false, std::memory_order_relaxed);
    fle.dataArrived.store(false, std::memory_order_relaxed);
    fle.fileDone.store(false, std::memory_order_relaxed);
    fle.lastSize = 0;
    fle.released = true;
    fle.startPending = false;
    fle_CloseFile();
    std::atomic_thread_fence(std::memory_order_release);
}

void fle_streamer_start(const char* name, int32_t offset)
{
    fle.pendingName = name ? name : "";
    fle.pendingOffset = offset;
    fle.startPending = true;
}

void fle_streamer_acquire(uint32_t limit)
{
    bool started = fle_streamer_seek();
    if (!fle.file || fle.fileDone.load(std::memory_order_relaxed)) {
        fle_Sleep(100);
        return;
    }
    uint32_t w = fle.write.load(std::memory_order_relaxed);
    uint32_t r = fle.read.load(std::memory_order_acquire);
    uint32_t end = fle.ringSize;
    int64_t room;
    if (w >= r && r != 0)
        room = end - w;
    else if (r == 0 && end - w > FLE_UNIT)
        room = end - w - FLE_UNIT;
    else
        room = (static_cast<int64_t>(r) - w - FLE_UNIT) / FLE_UNIT * FLE_UNIT;
    if (room < static_cast<int64_t>(FLE_UNIT)) {
        fle_Sleep(100);
        return;
    }
    // Whole units only, so the write position stays on a unit boundary and
    // the ring's end is always a whole number of units away.
    uint32_t cap = started ? fle.reserve : limit;
    room = std::min<int64_t>(room, cap - cap % FLE_UNIT);
    int32_t want = static_cast<int32_t>(std::min<int64_t>(fle.fileLength - fle.fileOffset, room));
    int32_t got = OsFile_Read(fle.file, fle.buffer + w, want);
    if (got != want) {
        // The file ended before the length taken at the start (it shrank, or
        // is shorter than it said): what was read is its end, so the movie
        // ends after its last whole frame instead of asking for the same
        // bytes again at every step.
        if (got < 0)
            got = 0;
        fle.fileLength = fle.fileOffset + got;
    }
    // Advance by the bytes read, so that stale ring bytes never pass for file data.
    fle.fileOffset += got;
    uint32_t next = w + static_cast<uint32_t>(got);
    if (next >= end)
        next -= end;
    fle.write.store(next, std::memory_order_release);
    if (fle.restartForReader.load(std::memory_order_relaxed))
        fle.dataArrived.store(true, std::memory_order_release);
    if (fle.fileOffset >= fle.fileLength)
        fle.fileDone.store(true, std::memory_order_release);
}

FleStatus fle_streamer_dispense(uint32_t size, const uint8_t** chunk)
{
    *chunk = nullptr;
    if (!fle.hasSource.load(std::memory_order_acquire))
        return fle.startPending ? FLE_WAIT : FLE_END;
    uint32_t skip = fle.startSkip.load(std::memory_order_relaxed);
    if (static_cast<uint64_t>(size) + skip > fle.reserve) {
        msc_error_show("File Streamer:  Invalid frame size %ld", static_cast<long>(size));
        return FLE_ERROR;
    }
    uint32_t ring = fle.ringSize;
    uint32_t r = fle.read.load(std::memory_order_relaxed);
    if (!fle.released) {
        r += fle.lastSize;
        if (r >= ring)
            r -= ring;
        fle.released = true;
        fle.read.store(r, std::memory_order_release);
    }
    if (fle.restartForReader.load(std::memory_order_acquire)) {
        fle.restartForReader.store(false, std::memory_order_relaxed);
        fle.dataArrived.store(false, std::memory_order_relaxed);
        fle.read.store(fle.loopStart.load(std::memory_order_relaxed), std::memory_order_release);
        fle.lastSize = 0;
        return FLE_RESTART;
    }
    size += skip;
    bool done = fle.fileDone.load(std::memory_order_acquire);
    uint32_t w = fle.write.load(std::memory_order_acquire);
    uint32_t available = w >= r ? w - r : w + ring - r;
    if (available < size)
        return done ? FLE_END : FLE_WAIT;
    fle.lastSize = size;
    fle.released = false;
    if (r + size > ring)
        memcpy(fle.buffer + ring, fle.buffer, r + size - ring);
    *chunk = fle.buffer + r + skip;
    fle.startSkip.store(0, std::memory_order_relaxed);
    return FLE_DATA;
}

bool fle_streamer_check(void)
{
    return fle.restartForReader.load(std::memory_order_acquire) && fle.dataArrived.load(std::memory_order_acquire);
}

void fle_streamer_max_out(void)
{
    fle.read.store(0, std::memory_order_relaxed);
    fle.write.store(fle.ringSize - 1, std::memory_order_relaxed);
    fle.fileLength = static_cast<int32_t>(fle.ringSize) - 1;
    fle.fileOffset = 0;
    fle.startPending = false;
    fle.loopStart.store(0, std::memory_order_relaxed);
    fle.startSkip.store(0, std::memory_order_relaxed);
    fle.fileDone.store(true, std::memory_order_relaxed);
    fle.dataArrived.store(true, std::memory_order_relaxed);
    fle.hasSource.store(true, std::memory_order_relaxed);
    fle.restartForReader.store(true, std::memory_order_release);
}

uint8_t* fle_streamer_get_pointer(void)
{
    return fle.buffer;
}

uint32_t fle_streamer_ring_size(void)
{
    return fle.ringSize;
}

uint32_t fle_streamer_reserve(void)
{
    return fle.reserve;
}

void StreamerThread(std::atomic<int>* stop)
{
    while (!stop->load(std::memory_order_acquire))
        fle_streamer_acquire(FLE_THREAD_STEP);
    stop->store(0, std::memory_order_release);
}
