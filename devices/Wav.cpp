/*
 * Turns a RIFF WAVE stream into one movable block holding a 20-byte format header and the sample
 * bytes. The two public readers wrap an open file or a memory buffer in a WavSource, and wav_Read
 * walks the chunks through its function pointers, so one parser serves both. The services table
 * and the initialised flag live in wav_life, which the life cycle calls maintain; until
 * initialisation has succeeded both readers return null. A format chunk must come before the data
 * chunk it describes.
 */
#include "devices/Wav.h"

#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Module.h"
#include "core/ModuleLife.h"

// Shared by the life cycle calls and the readers: its phs table supplies file access, handles and
// warnings.
static ModuleLife wav_life = {"Wav", nullptr, false, false};

int Wav_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&wav_life, services, desc, Wav_SysInitialize);
    // desc may be null; its hooks are filled in only after a successful initialisation.
    if (result == 0 && desc) {
        desc->terminate = Wav_SysTerminate;
        desc->startup = Wav_SysStartup;
        desc->shutdown = Wav_SysShutdown;
        desc->pause = Wav_Pause;
        desc->resume = Wav_Resume;
    }
    return result;
}

void Wav_SysTerminate(void)
{
    ModuleLife_Terminate(&wav_life);
}

int Wav_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&wav_life) != 0)
        return 1;
    ModuleLife_Started(&wav_life);
    return 0;
}

void Wav_SysShutdown(void)
{
    ModuleLife_Shutdown(&wav_life);
}

int Wav_Pause(void)
{
    // Each read finishes within its own call, so there is nothing to halt here.
    return 0;
}

void Wav_Resume(void)
{
}

// ---------------------------------------------------------------------------
// Sources: a services-table file or a buffer, read front to back.

struct WavSource {
    int32_t (*read)(WavSource* source, void* buffer, int32_t count);   // bytes read
    int (*atEnd)(WavSource* source);
    int64_t (*remaining)(WavSource* source);   // bytes left, -1 when unknown
    // Used by the file functions alone; the memory functions use the three fields below instead.
    MFILE file;
    const uint8_t* data;
    int32_t size;
    // Runs from 0 to size, or size + 1 once a read has asked for too much.
    int32_t position;
};

static int32_t wav_FileRead(WavSource* source, void* buffer, int32_t count)
{
    return wav_life.phs->fileRead(source->file, buffer, count);
}

static int wav_FileAtEnd(WavSource* source)
{
    return wav_life.phs->fileEof(source->file);
}

// The file's length less its position, learnt by a seek to the end and back.
static int64_t wav_FileRemaining(WavSource* source)
{
    ModuleServices* phs = wav_life.phs;
    int32_t here = phs->fileTell(source->file);
    // A result of -1 only turns off the early size check in wav_Read; a short read of the samples
    // is still caught there.
    if (here < 0 || phs->fileSeek(source->file, 0, 2) != 0)
        return -1;
    int32_t end = phs->fileTell(source->file);
    if (phs->fileSeek(source->file, here, 0) != 0 || end < here)
        return -1;
    return int64_t(end) - here;
}

static int32_t wav_MemoryRead(WavSource* source, void* buffer, int32_t count)
{
    // With size 10, position 8 and count 4, n is 2 and position ends at 11. The clamp to 0 covers
    // later reads, where size - position is -1.
    int32_t n = std::max(0, std::min(count, source->size - source->position));
    std::memcpy(buffer, source->data + source->position, size_t(n));
    source->position += n;
    // A read that asks for more than is left marks the end, as a stream does.
    if (n < count)
        source->position = source->size + 1;
    return n;
}

static int wav_MemoryAtEnd(WavSource* source)
{
    // Position equal to size is not yet the end: the data was used up exactly, and only the next
    // read finds nothing.
    return source->position > source->size;
}

static int64_t wav_MemoryRemaining(WavSource* source)
{
    return std::max(0, source->size - source->position);
}

static bool wav_ReadExact(WavSource* source, void* buffer, int32_t count)
{
    // A partial read counts as failure, though the bytes it took are already consumed.
    return source->read(source, buffer, count) == count;
}

static bool wav_ReadU32(WavSource* source, uint32_t* value)
{
    uint8_t bytes[4];
    if (!wav_ReadExact(source, bytes, 4))
        return false;
    *value = ByteOrder_GetU32(bytes);
    return true;
}

// Reads and drops count bytes; false when the data ends first.
static bool wav_Skip(WavSource* source, uint64_t count)
{
    uint8_t scratch[256];
    while (count > 0) {
        // Skipping reads instead of seeking, so it works on either source and notices missing
        // bytes. A count of 300 takes reads of 256 and 44; a count of 0 succeeds without reading.
        int32_t n = int32_t(std::min<uint64_t>(count, sizeof scratch));
        if (!wav_ReadExact(source, scratch, n))
            return false;
        count -= uint64_t(n);
    }
    return true;
}

// A chunk's body with its pad byte: chunks start on even offsets.
static uint64_t wav_Padded(uint32_t size)
{
    // Widened before adding, so 0xFFFFFFFF becomes 0x100000000 instead of wrapping to 0. A size of
    // 5 gives 6, and 6 stays 6.
    return uint64_t(size) + (size & 1);
}

// The fields of the "fmt " chunk, in WaveData order from offset 4.
struct WavFormat {
    uint16_t channels;
    uint32_t rate;
    uint32_t avgBytes;
    uint16_t align;
    uint16_t bits;
};

// Gives up the whole read: result, the block kept from an earlier data chunk, may be null and is
// freed otherwise. The text must take exactly one unsigned value.
static MHANDLE wav_Fail(MHANDLE result, const char* text, uint32_t value)
{
    ModuleServices* phs = wav_life.phs;
    phs->warningPrint(text, value);
    if (result)
        phs->handleFree(result);
    return nullptr;
}

static MHANDLE wav_Read(WavSource* source)
{
    ModuleServices* phs = wav_life.phs;
    uint8_t id[4];
    uint32_t riffSize;
    if (!wav_ReadExact(source, id, 4) || std::memcmp(id, "RIFF", 4) != 0)
        return nullptr;
    if (!wav_ReadU32(source, &riffSize) || !wav_ReadExact(source, id, 4) || std::memcmp(id, "WAVE", 4) != 0)
        return nullptr;
    // A size of 4 covers just the "WAVE" id, so no chunks follow. Any other value is ignored, and
    // the walk goes on to the end of the source.
    if (riffSize == 4)
        return nullptr;

    MHANDLE result = nullptr;
    WavFormat format{};
    bool haveFormat = false;
    // Leaving the loop by break still returns the last complete block, or null if there was none.
    // Only wav_Fail discards it.
    while (!source->atEnd(source)) {
        uint32_t size;
        if (!wav_ReadExact(source, id, 4) || !wav_ReadU32(source, &size))
            break;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            uint8_t fields[16];
            if (size < 16)
                break;   // a bad format ends the search
            if (!wav_ReadExact(source, fields, 16))
                break;
            // The first two bytes of the chunk, the format tag, are neither checked nor kept.
            format.channels = ByteOrder_GetU16(fields + 2);
            format.rate = ByteOrder_GetU32(fields + 4);
            format.avgBytes = ByteOrder_GetU32(fields + 8);
            format.align = ByteOrder_GetU16(fields + 12);
            format.bits = ByteOrder_GetU16(fields + 14);
            haveFormat = true;
            // The 16 bytes already read are taken off: a chunk of 18 leaves 2 to skip.
            if (!wav_Skip(source, wav_Padded(size) - 16))
                break;
        } else if (std::memcmp(id, "data", 4) == 0) {
            int64_t left = source->remaining(source);
            // The second test keeps size + WAVEDATA_SAMPLES within a signed 32-bit value, so the
            // allocation size cannot wrap and the cast for the read below stays positive.
            if ((left >= 0 && size > left) || size > 0x7FFFFFFFu - WAVEDATA_SAMPLES)
                return wav_Fail(result, "Wav_Read: data chunk of %u bytes is larger than the file\n", size);
            if (!haveFormat) {
                // Samples without a format cannot be played: passed over.
                phs->warningPrint("Wav_Read: data chunk before the fmt chunk ignored\n");
                if (!wav_Skip(source, wav_Padded(size)))
                    break;
                continue;
            }
            MHANDLE block = phs->handleAlloc(size + WAVEDATA_SAMPLES);
            // Without memory the chunk is passed over, and a block from an earlier data chunk
            // remains the result.
            if (!block) {
                if (!wav_Skip(source, wav_Padded(size)))
                    break;
                continue;
            }
            auto* bytes = static_cast<uint8_t*>(phs->handleLock(block));
            // Clears the two bytes after the channel count, which no store below writes. The
            // driver's WaveData reads all four as one 32-bit channel count.
            std::memset(bytes, 0, WAVEDATA_SAMPLES);
            ByteOrder_PutU32(bytes + WAVEDATA_SIZE, size);
            ByteOrder_PutU16(bytes + WAVEDATA_CHANNELS, format.channels);
            ByteOrder_PutU32(bytes + WAVEDATA_RATE, format.rate);
            ByteOrder_PutU32(bytes + WAVEDATA_AVGBYTES, format.avgBytes);
            ByteOrder_PutU16(bytes + WAVEDATA_ALIGN, format.align);
            ByteOrder_PutU16(bytes + WAVEDATA_BITS, format.bits);
            // Catches samples that end early when the remaining length was unknown. The new block
            // is not yet in result, so it is freed separately.
            bool whole = wav_ReadExact(source, bytes + WAVEDATA_SAMPLES, int32_t(size));
            phs->handleUnlock(block);
            if (!whole) {
                phs->handleFree(block);
                return wav_Fail(result, "Wav_Read: data chunk of %u bytes is larger than the file\n", size);
            }
            // A later data chunk replaces an earlier one.
            if (result)
                phs->handleFree(result);
            result = block;
            // Five sample bytes make a 25-byte block and leave one pad byte to drop. If that byte
            // is missing, the finished block is still returned.
            if ((size & 1) && !wav_Skip(source, 1))
                break;
        } else if (!wav_Skip(source, wav_Padded(size))) {
            break;   // another chunk: passed over by its size
        }
    }
    return result;
}

// Only an initialised reader reads: a terminated one keeps no table whose
// file functions match the ones that opened the file.
MHANDLE Wav_Read(MFILE file)
{
    if (!wav_life.initialised || !file)
        return nullptr;
    WavSource source{wav_FileRead, wav_FileAtEnd, wav_FileRemaining, file, nullptr, 0, 0};
    return wav_Read(&source);
}

MHANDLE Wav_ReadMemory(const uint8_t* data, int32_t size)
{
    // A size of 0 is accepted here and fails at the first id. The samples are copied into the
    // block, so the result does not depend on data afterwards.
    if (!wav_life.initialised || !data || size < 0)
        return nullptr;
    WavSource source{wav_MemoryRead, wav_MemoryAtEnd, wav_MemoryRemaining, nullptr, data, size, 0};
    return wav_Read(&source);
}
