#include "devices/Pcx.h"

#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Module.h"

static ModuleServices* pcx_phs;
static bool pcx_initialised;
static bool pcx_started;
static bool pcx_paused;

// Pictures whose pixels would take more than this are refused: no picture of
// the game comes near it, and a lying header cannot ask for gigabytes.
static constexpr int64_t pcx_maxPixelBytes = int64_t(1) << 24;
static constexpr int32_t pcx_headerSize = 128;

int Pcx_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    services->statusPrint("Initialize: PCX System ");
    if (pcx_initialised) {
        // Refused: the running module keeps the table it was started with.
        services->statusPrint("(Fail)\n");
        services->errorPrint("Module_SysInitialize: Attempt to reinitialize PCX system\n");
        return 1;
    }
    pcx_phs = services;
    pcx_initialised = true;
    if (desc) {
        Module_ClearDesc(desc);
        desc->initialize = Pcx_SysInitialize;
        desc->terminate = Pcx_SysTerminate;
        desc->startup = PCX_SysStartup;
        desc->shutdown = Pcx_SysShutDown;
        desc->pause = Pcx_Pause;
        desc->resume = Pcx_Resume;
    }
    services->statusPrint("(Success)\n");
    return 0;
}

void Pcx_SysTerminate(void)
{
    if (!pcx_phs)
        return;
    pcx_phs->statusPrint("Terminate: PCX System.\n");
    if (!pcx_initialised)
        pcx_phs->errorPrint("Pcx_SysTerminate: Attempt to terminate uninitialized PCX module\n");
    // Terminated, the module can be initialised again (every level starts its
    // modules afresh) and keeps no pointer to the table it was given; misuse
    // after this is reported through the default table.
    pcx_initialised = false;
    pcx_phs = Services_GetDefaults();
}

int Pcx_IsInitialised(void)
{
    return pcx_initialised ? 1 : 0;
}

int PCX_SysStartup(void)
{
    if (!pcx_phs)
        return 1;
    pcx_phs->statusPrint("Startup: PCX System ");
    if (!pcx_initialised) {
        pcx_phs->errorPrint("PCX_SysStartup: Attempt to Startup a uninitialized module.\n");
        return 1;
    }
    if (pcx_started) {
        pcx_phs->statusPrint("(Fail)\n");
        pcx_phs->errorPrint("PCX_SysStartup: Attempt to restart PCX system\n");
        return 1;
    }
    pcx_started = true;
    pcx_phs->statusPrint("(Success)\n");
    return 0;
}

void Pcx_SysShutDown(void)
{
    if (!pcx_phs)
        return;
    if (!pcx_started)
        pcx_phs->errorPrint("Pcx_SysShutDown: Attempt to shutdown non-started pcx module\n");
    pcx_started = false;
}

int Pcx_Pause(void)
{
    pcx_paused = true;
    return 0;
}

void Pcx_Resume(void)
{
    pcx_paused = false;
}

// ---------------------------------------------------------------------------
// Reading

// A whole file in memory: the buffer, the cursor (where the file stood when
// it was read) and the end.
struct PcxFileBuffer {
    uint8_t* buffer;
    uint8_t* cursor;
    uint8_t* end;
    int32_t size;
};

// Reads the whole file into a new tracked block, remembering where the file
// stood. Returns 0, or 1 (with nothing allocated) when the file cannot be
// measured or read whole.
static int pcx_ReadFile(MFILE file, PcxFileBuffer* record)
{
    *record = PcxFileBuffer{};
    int32_t position = pcx_phs->fileTell(file);
    if (position < 0 || pcx_phs->fileSeek(file, 0, 2) != 0)
        return 1;
    int32_t size = pcx_phs->fileTell(file);
    if (size <= 0 || position > size || pcx_phs->fileSeek(file, 0, 0) != 0)
        return 1;
    auto* buffer = static_cast<uint8_t*>(pcx_phs->memAlloc(size_t(size)));
    if (!buffer)
        return 1;
    if (pcx_phs->fileRead(file, buffer, size) != size) {
        pcx_phs->memFree(buffer);
        return 1;
    }
    *record = {buffer, buffer + position, buffer + size, size};
    return 0;
}

// Decodes one run code: the value and how many times it repeats. False when
// the data ends inside the code.
static bool pcx_NextRun(const uint8_t** cursor, const uint8_t* end, uint8_t* value, int32_t* count)
{
    if (*cursor >= end)
        return false;
    uint8_t code = *(*cursor)++;
    if (code < 0xC0) {
        *value = code;
        *count = 1;
        return true;
    }
    if (*cursor >= end)
        return false;
    *value = *(*cursor)++;
    *count = code & 0x3F;
    return true;
}

// Decodes rows of width pixels into pixels (width x height bytes). Returns
// false when the data ended before the last row was complete.
static bool pcx_DecodePlain(const uint8_t* cursor, const uint8_t* end, uint8_t* pixels, int32_t width,
                            int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * size_t(width);
        int32_t x = 0;
        while (x < width) {
            uint8_t value;
            int32_t count;
            if (!pcx_NextRun(&cursor, end, &value, &count))
                return false;
            // A run that reaches the row's end is cut there.
            count = std::min(count, width - x);
            std::memset(row + x, value, size_t(count));
            x += count;
        }
    }
    return true;
}

// As pcx_DecodePlain, source row k filling target column height - 1 - k of
// a target height pixels wide and width rows high. Stops at the data's end.
static void pcx_DecodeRotated(const uint8_t* cursor, const uint8_t* end, uint8_t* pixels, int32_t width,
                              int32_t height)
{
    for (int32_t k = 0; k < height; ++k) {
        uint8_t* column = pixels + (height - 1 - k);
        int32_t x = 0;
        while (x < width) {
            uint8_t value;
            int32_t count;
            if (!pcx_NextRun(&cursor, end, &value, &count))
                return;
            for (int32_t last = std::min(x + count, width); x < last; ++x)
                column[size_t(x) * size_t(height)] = value;
        }
    }
}

static int pcx_Fail(void)
{
    pcx_phs->errorPrint("Pcx_ReadImage: FAIL!!!\n");
    return 1;
}

int Pcx_ReadImageMemory(const uint8_t* data, int32_t size, int32_t position, Bitmap* out, int rotate)
{
    *out = Bitmap{};
    if (!pcx_phs)
        return 1;
    if (!data || size < 0 || position < 0 || int64_t(position) + pcx_headerSize > size) {
        pcx_phs->errorPrint("pcx_ReadHeader: file too short for a header\n");
        return pcx_Fail();
    }
    const uint8_t* header = data + position;
    if (header[0] != 10) {
        pcx_phs->errorPrint("pcx_ReadHeader: Header ID number not valid\n");
        return pcx_Fail();
    }
    uint8_t version = header[1];
    if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) {
        pcx_phs->errorPrint("pcx_ReadHeader: <%d> is not a valid pcx version number.\n", version);
        return pcx_Fail();
    }
    int32_t width = int32_t(ByteOrder_GetU16(header + 8)) - ByteOrder_GetU16(header + 4) + 1;
    int32_t height = int32_t(ByteOrder_GetU16(header + 10)) - ByteOrder_GetU16(header + 6) + 1;
    int32_t bytesPerPixel = (header[3] * header[65]) / 8;
    int64_t blockSize = int64_t(width) * height * bytesPerPixel;
    if (width < 1 || height < 1 || bytesPerPixel < 1 || blockSize > pcx_maxPixelBytes) {
        pcx_phs->errorPrint("pcx_ReadHeader: <%d x %d, %d bytes per pixel> is not a valid pcx size.\n", width,
                            height, bytesPerPixel);
        return pcx_Fail();
    }

    MHANDLE block = pcx_phs->handleAlloc(uint32_t(blockSize));
    if (!block)
        return 1;
    auto* pixels = static_cast<uint8_t*>(pcx_phs->handleLock(block));
    // Rows the data does not cover stay 0 rather than whatever the block held.
    std::memset(pixels, 0, size_t(blockSize));
    const uint8_t* cursor = header + pcx_headerSize;
    const uint8_t* end = data + size;
    if (rotate) {
        pcx_DecodeRotated(cursor, end, pixels, width, height);
        out->width = height;
        out->height = width;
    } else {
        if (!pcx_DecodePlain(cursor, end, pixels, width, height))
            pcx_phs->warningPrint("Pcx_ReadImage: EOF during read!\n");
        out->width = width;
        out->height = height;
    }
    pcx_phs->handleUnlock(block);
    out->handle = block;
    out->bytesPerPixel = bytesPerPixel;
    return 0;
}

int Pcx_ReadImage(MFILE file, Bitmap* out, int rotate)
{
    *out = Bitmap{};
    if (!pcx_phs || !file)
        return 1;
    PcxFileBuffer record;
    if (pcx_ReadFile(file, &record) != 0) {
        pcx_phs->errorPrint("Pcx_ReadImage: Unable to read the file\n");
        return pcx_Fail();
    }
    int result =
        Pcx_ReadImageMemory(record.buffer, record.size, int32_t(record.cursor - record.buffer), out, rotate);
    pcx_phs->memFree(record.buffer);
    return result;
}

int Pcx_ReadPal(MFILE file, Palette* out)
{
    if (!pcx_phs || !file)
        return 1;
    uint8_t marker;
    pcx_phs->fileRead(file, &marker, 1);
    for (int32_t i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        // An entry that is not read whole is not stored.
        if (pcx_phs->fileRead(file, rgb, 3) != 3) {
            pcx_phs->errorPrint("Pcx_ReadPal: Only got %d rgb triplets on the read\n", i);
            return 1;
        }
        out->entries[i] = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
        if (i < 255 && pcx_phs->fileEof(file)) {
            pcx_phs->errorPrint("Pcx_ReadPal: Only got %d rgb triplets on the read\n", i + 1);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Writing

// Run-length codes for one row into out (at least 2 x width bytes); returns
// the number of bytes. Runs hold at most 63 bytes and never cross the row.
static int32_t pcx_EncodeRow(const uint8_t* row, int32_t width, uint8_t* out)
{
    int32_t length = 0;
    for (int32_t x = 0; x < width;) {
        uint8_t value = row[x];
        int32_t count = 1;
        while (count < 63 && x + count < width && row[x + count] == value)
            ++count;
        if (count == 1 && value < 0xC0) {
            out[length++] = value;
        } else {
            out[length++] = uint8_t(0xC0 | count);
            out[length++] = value;
        }
        x += count;
    }
    return length;
}

int Pcx_WriteImage(MFILE file, const Bitmap* bitmap, const Palette* palette)
{
    if (!pcx_phs || !file || !bitmap || !bitmap->bits || bitmap->width < 1 || bitmap->height < 1 ||
        bitmap->width > 0xFFFF || bitmap->height > 0xFFFF)
        return 1;
    const int32_t width = bitmap->width, height = bitmap->height;
    uint8_t header[pcx_headerSize] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    ByteOrder_PutU16(header + 8, uint32_t(width - 1));
    ByteOrder_PutU16(header + 10, uint32_t(height - 1));
    ByteOrder_PutU16(header + 12, uint32_t(width - 1));
    ByteOrder_PutU16(header + 14, uint32_t(height - 1));
    header[65] = 1;
    ByteOrder_PutU16(header + 66, uint32_t(bitmap->bytesPerPixel * width));
    ByteOrder_PutU16(header + 68, 2);
    ByteOrder_PutU16(header + 70, uint32_t(width));
    ByteOrder_PutU16(header + 72, uint32_t(height));
    bool ok = pcx_phs->fileWrite(file, header, pcx_headerSize) == pcx_headerSize;

    auto* encoded = static_cast<uint8_t*>(pcx_phs->memAlloc(size_t(width) * 2));
    if (!encoded)
        return 1;
    for (int32_t y = 0; y < height && ok; ++y) {
        int32_t length = pcx_EncodeRow(bitmap->bits + size_t(y) * size_t(width), width, encoded);
        ok = pcx_phs->fileWrite(file, encoded, length) == length;
    }
    pcx_phs->memFree(encoded);

    if (palette && ok) {
        uint8_t bytes[769];
        bytes[0] = 12;
        for (int i = 0; i < 256; ++i) {
            uint32_t entry = palette->entries[i];
            bytes[1 + 3 * i] = uint8_t(entry);
            bytes[2 + 3 * i] = uint8_t(entry >> 8);
            bytes[3 + 3 * i] = uint8_t(entry >> 16);
        }
        ok = pcx_phs->fileWrite(file, bytes, sizeof bytes) == int32_t(sizeof bytes);
    }
    return ok ? 0 : 1;
}
