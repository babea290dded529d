// Sprite costume files: the reader, the 'WAXF' resource handler and the
// blocks a costume lives in.
#include <cstring>

#include "content/Wax.h"
#include "content/WaxPrivate.h"
#include "core/ByteOrder.h"
#include "core/Res.h"

namespace {

constexpr uint32_t MAX_FILE_SIZE = 64u << 20;
constexpr uint32_t CELL_HEADER = 20;
constexpr uint32_t FRAME_HEADER = 24;
constexpr uint32_t LAYER_SIZE = 16;
constexpr uint32_t CHOR_HEADER = 32;
constexpr float ONE_FOURTEENTH = 0.0714285746f;

// A bounded reader over the file's bytes: a read past the end fails and
// leaves the reader at the end.
struct Reader {
    const uint8_t* bytes;
    uint32_t size;
    uint32_t pos;
    bool ended;

    bool Seek(uint32_t at)
    {
        if (at > size) {
            ended = true;
            return false;
        }
        pos = at;
        return true;
    }
    bool Has(uint64_t n) const { return uint64_t(pos) + n <= size; }
    bool U32(uint32_t* out)
    {
        if (!Has(4)) {
            ended = true;
            pos = size;
            return false;
        }
        *out = ByteOrder_GetU32(bytes + pos);
        pos += 4;
        return true;
    }
    bool Tag(const char (&tag)[5])
    {
        if (!Has(4)) {
            ended = true;
            return false;
        }
        const bool same = std::memcmp(bytes + pos, tag, 4) == 0;
        pos += 4;
        return same;
    }
};

uint32_t Align8(uint64_t n)
{
    return uint32_t((n + 7) & ~uint64_t(7));
}

// Walks one script row. Fills isFrame[k] = 1 for every frame-word position
// and isStart[k] = 1 for every position a walk can stand on (frame words and
// opcodes). False when a frame word names no frame or an opcode's count word
// or operands run past the row end.
bool WalkRow(const uint16_t* row, uint32_t length, uint32_t frameCount, uint8_t* isFrame, uint8_t* isStart)
{
    uint32_t k = 0;
    while (k < length) {
        const uint16_t word = row[k];
        isStart[k] = 1;
        if (!(word & 0x8000)) {
            if (word >= frameCount)
                return false;
            isFrame[k] = 1;
            ++k;
            continue;
        }
        if (k + 1 >= length)
            return false;
        const int16_t count = int16_t(row[k + 1]);
        const uint32_t operands = count > 0 ? uint32_t(count) : 0;
        if (uint64_t(k) + 2 + operands > length)
            return false;
        k += 2 + operands;
    }
    return true;
}

// Every row of the chor has the layout of row 0 (frame words and opcodes at
// the same positions), every frame word names a frame, and every goto lands
// on a position a walk can stand on.
bool CheckScript(ModuleServices* phs, const uint16_t* script, uint32_t dirCount, uint32_t length, uint32_t frameCount,
                 uint32_t chorIndex)
{
    uint8_t* first = static_cast<uint8_t*>(phs->memAlloc(size_t(length) * 4));
    if (!first) {
        phs->errorPrint("wax_LoadChors: Memory allocation failure\n");
        return false;
    }
    std::memset(first, 0, size_t(length) * 4);
    uint8_t* firstStart = first + length;
    uint8_t* rowFrame = first + 2 * size_t(length);
    uint8_t* rowStart = first + 3 * size_t(length);
    bool ok = WalkRow(script, length, frameCount, first, firstStart);
    for (uint32_t d = 1; ok && d < dirCount; ++d) {
        std::memset(rowFrame, 0, size_t(length) * 2);
        ok = WalkRow(script + size_t(d) * length, length, frameCount, rowFrame, rowStart) &&
             std::memcmp(first, rowFrame, length) == 0 && std::memcmp(firstStart, rowStart, length) == 0;
    }
    for (uint32_t d = 0; ok && d < dirCount; ++d) {
        const uint16_t* row = script + size_t(d) * length;
        for (uint32_t k = 0; ok && k < length; ++k)
            if (firstStart[k] && row[k] == CHOR_OP_GOTO && int16_t(row[k + 1]) >= 1)
                ok = row[k + 2] < length && firstStart[row[k + 2]];
    }
    phs->memFree(first);
    if (!ok)
        phs->errorPrint("wax_LoadChors: Bad script in chor %u\n", chorIndex);
    return ok;
}

// A cell's data block fits the drawers that will read it: a column-coded
// world sprite needs its column table, anything else either a row table (a
// 2D cel) or its raw columns.
bool OffsetsInside(const uint8_t* data, uint32_t dataSize, uint32_t count)
{
    if (uint64_t(count) * 4 > dataSize)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (ByteOrder_GetU32(data + 4 * i) >= dataSize)
            return false;
    return true;
}

bool CellDataFits(const uint8_t* data, uint32_t dataSize, uint32_t width, uint32_t height, uint32_t flags)
{
    if (width == 0 || height == 0)
        return true;
    if (flags & CELL_RLE)
        return OffsetsInside(data, dataSize, width);
    return OffsetsInside(data, dataSize, height) || uint64_t(width) * height <= dataSize;
}

void FreeCells(ModuleServices* phs, MHANDLE* cells, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (cells[i])
            phs->handleFree(cells[i]);
}

// The costume file's layout as its header and section tables give it,
// checked against the file's size before the costume block is made.
struct CostumeLayout {
    float scale;
    uint32_t kept;
    uint32_t cellAt, frameAt, chorAt;
    uint32_t cellCount, frameCount, chorCount;
    uint32_t cellBodyAt, frameBodyAt, chorBodyAt;
    uint64_t scriptWords;
};

// The file tag, the version, the scale and the section offsets.
bool ReadHeader(ModuleServices* phs, Reader& r, CostumeLayout* out)
{
    if (!r.Tag("WAXF")) {
        phs->errorPrint("wax_LoadCostume: Invalid costume header.\n");
        return false;
    }
    uint32_t major = 0, minor = 0;
    if (!r.U32(&major) || !r.U32(&minor) || major != WAX_VERSION_MAJOR || minor != WAX_VERSION_MINOR) {
        phs->errorPrint("wax_LoadCostume: Invalid version number (%d.%d), supported: (%d.%d)\n", int(major),
                        int(minor), int(WAX_VERSION_MAJOR), int(WAX_VERSION_MINOR));
        return false;
    }
    uint32_t scaleBits = 0;
    if (!r.U32(&scaleBits) || !r.U32(&out->kept) || !r.U32(&out->cellAt) || !r.U32(&out->frameAt) ||
        !r.U32(&out->chorAt)) {
        phs->errorPrint("wax_LoadCostume: Premature end of file\n");
        return false;
    }
    std::memcpy(&out->scale, &scaleBits, 4);
    if (!(out->scale > 0.0f && out->scale < 1.0e6f)) {
        phs->errorPrint("wax_LoadCostume: Invalid costume scale\n");
        return false;
    }
    return true;
}

// Section headers and counts, bounded by what the file can hold.
bool ReadSections(ModuleServices* phs, Reader& r, CostumeLayout* out)
{
    const uint32_t size = r.size;
    uint32_t skip = 0;
    if (!r.Seek(out->cellAt) || !r.Tag("CELT") || !r.U32(&out->cellCount) || !r.U32(&skip)) {
        phs->errorPrint("wax_LoadCostume: Missing cell table\n");
        return false;
    }
    out->cellBodyAt = r.pos;
    if (uint64_t(out->cellCount) * CELL_HEADER > size - r.pos) {
        phs->errorPrint("wax_LoadCells: Premature end of file\n");
        return false;
    }
    if (!r.Seek(out->frameAt) || !r.Tag("FRMT") || !r.U32(&out->frameCount) || !r.U32(&skip)) {
        phs->errorPrint("wax_LoadCostume: Missing frame table\n");
        return false;
    }
    out->frameBodyAt = r.pos;
    if (uint64_t(out->frameCount) * FRAME_HEADER > size - r.pos) {
        phs->errorPrint("wax_LoadFrames: Premature end of file\n");
        return false;
    }
    if (!r.Seek(out->chorAt) || !r.Tag("CHOT") || !r.U32(&out->chorCount) || !r.U32(&skip)) {
        phs->errorPrint("wax_LoadCostume: Missing chor table\n");
        return false;
    }
    out->chorBodyAt = r.pos;
    if (uint64_t(out->chorCount) * CHOR_HEADER > size - r.pos) {
        phs->errorPrint("wax_LoadChors: Premature end of file\n");
        return false;
    }
    return true;
}

// The script words of every chor, counted before the costume block is made.
bool CountScriptWords(ModuleServices* phs, Reader& r, CostumeLayout* out)
{
    const uint32_t size = r.size;
    out->scriptWords = 0;
    r.Seek(out->chorBodyAt);
    for (uint32_t i = 0; i < out->chorCount; ++i) {
        uint32_t w[8] = {};
        for (uint32_t& v : w)
            r.U32(&v);
        const uint64_t words = uint64_t(w[6]) * w[7];
        // A chor without directions is taken only when it has no script
        // either (nothing to play, nothing drawn); the instances treat it as
        // one row.
        if (r.ended || (w[6] == 0 && w[7] != 0) || w[6] > 0x7FFF || w[7] > 0x7FFF || words * 2 > size - r.pos) {
            phs->errorPrint(r.ended || words * 2 > size - r.pos ? "wax_LoadChors: Premature end of file\n"
                                                                 : "wax_LoadChors: Invalid direction count or length\n");
            return false;
        }
        r.pos += uint32_t(words * 2);
        out->scriptWords += words;
    }
    return true;
}

// The costume block, left locked at *base: its record, then the cell, frame
// and chor tables and the scripts from *scriptAt, each table 8-aligned; all
// of it zeroed. 0 when too large or out of memory.
MHANDLE MakeCostumeBlock(ModuleServices* phs, const CostumeLayout& layout, uint8_t** base, uint32_t* scriptAt)
{
    const uint32_t cellOffset = Align8(sizeof(CostumeData));
    const uint32_t frameOffset = Align8(cellOffset + uint64_t(layout.cellCount) * sizeof(MHANDLE));
    const uint32_t chorOffset = Align8(frameOffset + uint64_t(layout.frameCount) * sizeof(CostumeFrame));
    const uint64_t scriptOffset = Align8(chorOffset + uint64_t(layout.chorCount) * sizeof(CostumeChor));
    const uint64_t blockSize = scriptOffset + layout.scriptWords * 2;
    if (blockSize > 0xFFFFFFF0u) {
        phs->errorPrint("wax_LoadCostume: Costume too large\n");
        return nullptr;
    }
    MHANDLE costume = phs->handleAlloc(uint32_t(blockSize));
    if (!costume)
        return nullptr;
    *base = static_cast<uint8_t*>(phs->handleLock(costume));
    std::memset(*base, 0, size_t(blockSize));
    auto* data = reinterpret_cast<CostumeData*>(*base);
    data->scale = layout.scale;
    data->kept = layout.kept;
    data->cellCount = layout.cellCount;
    data->frameCount = layout.frameCount;
    data->chorCount = layout.chorCount;
    data->cellOffset = cellOffset;
    data->frameOffset = frameOffset;
    data->chorOffset = chorOffset;
    data->blockSize = uint32_t(blockSize);
    *scriptAt = uint32_t(scriptOffset);
    return costume;
}

// Every cell into a block of its own: its header, then its data as the file
// has it. False at the first cell that is cut short, too large or whose data
// cannot be what its drawer reads.
bool LoadCells(ModuleServices* phs, Reader& r, const CostumeLayout& layout, MHANDLE* cells)
{
    bool ok = true;
    r.Seek(layout.cellBodyAt);
    for (uint32_t i = 0; ok && i < layout.cellCount; ++i) {
        uint32_t index = 0, dataSize = 0, width = 0, height = 0, flags = 0;
        if (!r.U32(&index) || !r.U32(&dataSize) || !r.U32(&width) || !r.U32(&height) || !r.U32(&flags) ||
            !r.Has(dataSize)) {
            phs->errorPrint("wax_LoadCells: Premature end of file\n");
            ok = false;
            break;
        }
        if (index != i)
            phs->errorPrint("wax_LoadCells: Synch error in the cell table\n");
        const uint8_t* bytesAt = r.bytes + r.pos;
        if (width > WAX_MAX_CELL_SIZE || height > WAX_MAX_CELL_SIZE) {
            phs->errorPrint("wax_LoadCells: Cell %u is larger than %d pixels\n", i, int(WAX_MAX_CELL_SIZE));
            ok = false;
        } else if (!CellDataFits(bytesAt, dataSize, width, height, flags)) {
            phs->errorPrint("wax_LoadCells: Cell %u data does not match its size\n", i);
            ok = false;
        } else {
            MHANDLE cell = phs->handleAlloc(uint32_t(sizeof(CostumeCell) + dataSize));
            if (!cell) {
                phs->errorPrint("wax_LoadCells: Memory allocation failure\n");
                ok = false;
            } else {
                auto* c = static_cast<CostumeCell*>(phs->handleLock(cell));
                c->width = width;
                c->height = height;
                c->dataSize = dataSize;
                c->flags = flags;
                if (dataSize)
                    std::memcpy(c + 1, bytesAt, dataSize);
                phs->handleUnlock(cell);
                cells[i] = cell;
            }
        }
        r.pos += dataSize;
    }
    return ok;
}

// Every frame with its layers (the first WAX_MAX_LAYERS kept), each layer's
// world sizes from its cell and the costume scale. False when cut short or
// when a layer names no cell.
bool LoadFrames(ModuleServices* phs, Reader& r, const CostumeLayout& layout, const MHANDLE* cells,
                CostumeFrame* frames)
{
    const uint32_t cellCount = layout.cellCount;
    const float scale = layout.scale;
    bool ok = true;
    r.Seek(layout.frameBodyAt);
    for (uint32_t i = 0; ok && i < layout.frameCount; ++i) {
        uint32_t index = 0, x = 0, y = 0, s0 = 0, s1 = 0, layerCount = 0;
        if (!r.U32(&index) || !r.U32(&x) || !r.U32(&y) || !r.U32(&s0) || !r.U32(&s1) || !r.U32(&layerCount) ||
            !r.Has(uint64_t(layerCount) * LAYER_SIZE)) {
            phs->errorPrint("wax_LoadFrames: Premature end of file\n");
            ok = false;
            break;
        }
        if (index != i)
            phs->errorPrint("wax_LoadFrames: Synch error in the Frame table\n");
        CostumeFrame& f = frames[i];
        f.x = float(int32_t(x));
        f.y = float(int32_t(y));
        f.layerCount = layerCount;
        for (uint32_t k = 0; ok && k < layerCount; ++k) {
            uint32_t cellIndex = 0, rawX = 0, rawY = 0, flags = 0;
            r.U32(&cellIndex);
            r.U32(&rawX);
            r.U32(&rawY);
            r.U32(&flags);
            if (k >= WAX_MAX_LAYERS)
                continue;
            if (cellIndex >= cellCount) {
                phs->errorPrint("wax_LoadFrames: Frame %u names cell %u of %u\n", i, cellIndex, cellCount);
                ok = false;
                break;
            }
            const auto* c = static_cast<const CostumeCell*>(phs->handleLock(cells[cellIndex]));
            const float w = float(c->width), h = float(c->height);
            phs->handleUnlock(cells[cellIndex]);
            FrameLayer& l = f.layers[k];
            l.cell = cells[cellIndex];
            l.rawX = int32_t(rawX);
            l.rawY = int32_t(rawY);
            l.offsetX = -float(l.rawX) * scale * ONE_FOURTEENTH;
            l.top = (float(l.rawY) + h * scale) * ONE_FOURTEENTH;
            l.worldWidth = w / (14.0f / scale);
            l.worldHeight = h / (14.0f / scale);
            l.flags = flags;
        }
    }
    return ok;
}

// Every chor and its script, the scripts laid one after another from
// scriptAt in the block. False when a script does not hold together.
bool LoadChors(ModuleServices* phs, Reader& r, const CostumeLayout& layout, uint8_t* base, uint32_t scriptAt)
{
    auto* chors = reinterpret_cast<CostumeChor*>(base + reinterpret_cast<const CostumeData*>(base)->chorOffset);
    bool ok = true;
    r.Seek(layout.chorBodyAt);
    for (uint32_t i = 0; ok && i < layout.chorCount; ++i) {
        uint32_t w[8] = {};
        for (uint32_t& v : w)
            r.U32(&v);
        if (w[0] != i)
            phs->errorPrint("wax_LoadChors: Synch error in the chor table\n");
        CostumeChor& c = chors[i];
        c.word0 = w[2];
        c.word1 = w[3];
        c.rate = w[4];
        c.word3 = w[5];
        c.dirCount = w[6];
        c.length = w[7];
        c.scriptOffset = scriptAt;
        const uint32_t words = c.dirCount * c.length;
        auto* script = reinterpret_cast<uint16_t*>(base + scriptAt);
        for (uint32_t k = 0; k < words; ++k)
            script[k] = ByteOrder_GetU16(r.bytes + r.pos + 2 * k);
        r.pos += words * 2;
        scriptAt += words * 2;
        if (c.length && !CheckScript(phs, script, c.dirCount, c.length, layout.frameCount, i))
            ok = false;
    }
    return ok;
}

}  // namespace

MHANDLE Wax_LoadCostumeFromMemory(const uint8_t* bytes, uint32_t size)
{
    ModuleServices* phs = wax_Services();
    Reader r{bytes, bytes ? size : 0, 0, false};
    CostumeLayout layout{};
    if (!ReadHeader(phs, r, &layout) || !ReadSections(phs, r, &layout) || !CountScriptWords(phs, r, &layout))
        return nullptr;
    uint8_t* base = nullptr;
    uint32_t scriptAt = 0;
    MHANDLE costume = MakeCostumeBlock(phs, layout, &base, &scriptAt);
    if (!costume)
        return nullptr;
    const auto* data = reinterpret_cast<const CostumeData*>(base);
    auto* cells = reinterpret_cast<MHANDLE*>(base + data->cellOffset);
    auto* frames = reinterpret_cast<CostumeFrame*>(base + data->frameOffset);
    const bool ok = LoadCells(phs, r, layout, cells) && LoadFrames(phs, r, layout, cells, frames) &&
                    LoadChors(phs, r, layout, base, scriptAt);
    phs->handleUnlock(costume);
    if (!ok) {
        FreeCells(phs, cells, layout.cellCount);
        phs->handleFree(costume);
        return nullptr;
    }
    return costume;
}

MHANDLE wax_LoadCostume(MFILE file)
{
    ModuleServices* phs = wax_Services();
    if (!file || phs->fileSeek(file, 0, 2) != 0)
        return nullptr;
    const int32_t size = phs->fileTell(file);
    if (size < 0 || uint32_t(size) > MAX_FILE_SIZE || phs->fileSeek(file, 0, 0) != 0) {
        phs->errorPrint("wax_LoadCostume: Invalid costume header.\n");
        return nullptr;
    }
    auto* bytes = static_cast<uint8_t*>(phs->memAlloc(size_t(size) + 1));
    if (!bytes)
        return nullptr;
    const int32_t got = phs->fileRead(file, bytes, size);
    MHANDLE costume = Wax_LoadCostumeFromMemory(bytes, uint32_t(got > 0 ? got : 0));
    phs->memFree(bytes);
    return costume;
}

void Wax_FreeCostume(MHANDLE costume)
{
    if (!costume)
        return;
    ModuleServices* phs = wax_Services();
    auto* data = static_cast<CostumeData*>(phs->handleLock(costume));
    FreeCells(phs, reinterpret_cast<MHANDLE*>(reinterpret_cast<uint8_t*>(data) + data->cellOffset), data->cellCount);
    phs->handleFree(costume);
}

uint32_t Wax_CostumeSize(MHANDLE costume)
{
    if (!costume)
        return 0;
    // What the costume's tables and cells take: its frame, chor and cell
    // tables, every cell record and its data. The costume record and the
    // chor scripts are not counted.
    const CostumeData* data = Wax_LockCostume(costume);
    uint32_t total = data->cellCount * uint32_t(sizeof(MHANDLE)) + data->frameCount * uint32_t(sizeof(CostumeFrame)) +
                     data->chorCount * uint32_t(sizeof(CostumeChor));
    const MHANDLE* cells = Wax_Cells(data);
    for (uint32_t i = 0; i < data->cellCount; ++i) {
        const CostumeCell* c = Wax_LockCell(cells[i]);
        total += uint32_t(sizeof(CostumeCell)) + c->dataSize;
        Wax_UnlockCell(cells[i]);
    }
    Wax_UnlockCostume(costume);
    return total;
}

int Wax_ResourceHandler(ResRequest* request)
{
    if (!request)
        return 0;
    ModuleServices* phs = wax_Services();
    switch (request->op) {
    case RES_OP_LOAD: {
        MFILE file = phs->fileOpen(request->name, "rb");
        if (!file)
            return 0;
        MHANDLE costume = wax_LoadCostume(file);
        phs->fileClose(file);
        if (!costume)
            return 0;
        if (Res_AddResource(request->type, request->name, intptr_t(costume)) != 1) {
            Wax_FreeCostume(costume);
            return 0;
        }
        return 1;
    }
    case RES_OP_FREE:
        Wax_FreeCostume(reinterpret_cast<MHANDLE>(request->data));
        return 1;
    case RES_OP_SIZE:
        request->result += intptr_t(Wax_CostumeSize(reinterpret_cast<MHANDLE>(request->data)));
        return 1;
    default:
        return 0;
    }
}

const CostumeData* Wax_LockCostume(MHANDLE costume)
{
    return costume ? static_cast<const CostumeData*>(wax_Services()->handleLock(costume)) : nullptr;
}

void Wax_UnlockCostume(MHANDLE costume)
{
    if (costume)
        wax_Services()->handleUnlock(costume);
}

const CostumeCell* Wax_LockCell(MHANDLE cell)
{
    return cell ? static_cast<const CostumeCell*>(wax_Services()->handleLock(cell)) : nullptr;
}

void Wax_UnlockCell(MHANDLE cell)
{
    if (cell)
        wax_Services()->handleUnlock(cell);
}

int Wax_GetFrame(MHANDLE costume, uint32_t index, CostumeFrame* out)
{
    const CostumeData* data = Wax_LockCostume(costume);
    if (!data || !out)
        return 1;
    const int result = index < data->frameCount ? 0 : 1;
    if (result == 0)
        *out = Wax_Frames(data)[index];
    Wax_UnlockCostume(costume);
    return result;
}
