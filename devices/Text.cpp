// The Text module: fonts from files and from the built-in table, measuring,
// wrapping, aligning and drawing text into 8-bit bitmaps.
#include "devices/Text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/ModuleLife.h"
#include "core/Res.h"

namespace {

// Turns two font file formats and a built-in table into one kind of movable font block, and
// measures and draws text with it. Loading checks the data before building the block, so the
// drawing code can follow its offsets without further tests. Measuring splits text into lines one
// at a time, and drawing uses the same line function, so both agree on where lines break. A text
// context carries the pen, colours, flags and clip through these calls. Text_SysStartup must run
// before the system font exists; it also registers the resource handler for font files.
constexpr uint32_t TEXT_SCALE_ONE = 0x10000;
constexpr int32_t TEXT_PRINTF_BUFFER = 1000;
// A font file larger than this is refused before it is read whole.
constexpr size_t TEXT_MAX_FILE = 16u << 20;
// Fonts are small: a file that asks for more glyph pixels than this lies.
constexpr uint64_t TEXT_MAX_PIXELS = 4u << 20;
// Largest glyph side an 'NFNT' file may declare.
constexpr uint32_t TEXT_MAX_GLYPH_SIDE = 1024;
// Metrics outside this range are refused so that pen arithmetic stays small.
constexpr int32_t TEXT_MAX_METRIC = 0x7FFF;
// The system font's ascent (its table keeps only the line height).
constexpr int32_t TEXT_SYSFONT_ASCENT = 5;

}   // namespace

static ModuleLife text_life = {"Text", nullptr, false, false};
static MHANDLE text_systemFont;
// The handle functions of the table the system font was made with at
// startup: it is locked through them while the module runs and freed through
// them at shutdown, so a module started again (on the same table or on
// another, as tools and tests do) makes its font anew on the heap of its own
// run and keeps no handle of an earlier one.
static void* (*text_fontLock)(MHANDLE);
static void (*text_fontUnlock)(MHANDLE);
static void (*text_fontFree)(MHANDLE);
// Used when a context brings no colour map. It maps each value to itself, except that entries 0
// and 255 are rewritten with the context's colours before drawing. All contexts share it.
static uint8_t text_defaultMap[256];

// The services table kept at initialisation, or a default one, so that the
// drawing functions work in tools and tests that do not run the module.
static ModuleServices* text_Services(void)
{
    return ModuleLife_Services(&text_life);
}

static void text_PrepareDefaultMap(void)
{
    // Entries between 0 and 255 keep their own value, so in-between glyph pixels are drawn as they
    // are stored.
    for (int i = 0; i < 256; ++i)
        text_defaultMap[i] = uint8_t(i);
}

// ---------------------------------------------------------------- font blocks

static size_t text_Align(size_t n)
{
    // Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
    return (n + 7) & ~size_t(7);
}

// The block refers to its parts by offsets from its start, so it stays valid if the handle's
// memory moves. Pointers made here hold only while the font is locked.
static FontGlyph* text_Glyphs(Font* font)
{
    return reinterpret_cast<FontGlyph*>(reinterpret_cast<uint8_t*>(font) + font->glyphOffset);
}

static uint16_t* text_Map(Font* font)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(font) + font->mapOffset);
}

static uint8_t* text_Pixels(Font* font)
{
    return reinterpret_cast<uint8_t*>(font) + font->pixelOffset;
}

// Allocates and locks a zeroed font block for n codes and pixels bytes of
// pixel area and fills its offsets. Returns the locked font, 0 when the block
// cannot be had.
static Font* text_NewFont(int32_t n, uint64_t pixels, MHANDLE* handle)
{
    // The block holds the Font header, then n 16-bit map entries, then n glyph records, then the
    // pixels. The map and the records start on 8-byte boundaries.
    size_t mapOffset = text_Align(sizeof(Font));
    size_t glyphOffset = text_Align(mapOffset + 2 * size_t(n));
    size_t pixelOffset = glyphOffset + sizeof(FontGlyph) * size_t(n);
    uint64_t total = pixelOffset + pixels;
    *handle = nullptr;
    // The allocator takes a 32-bit size, so the 64-bit total is checked before it is narrowed.
    if (total > 0xFFFFFFF0u)
        return nullptr;
    ModuleServices* phs = text_Services();
    MHANDLE h = phs->handleAlloc(uint32_t(total));
    if (!h)
        return nullptr;
    auto* font = static_cast<Font*>(phs->handleLock(h));
    // The zeros matter: a glyph that is not filled in later has no width and no advance, and the
    // vertical range starts at 0.
    std::memset(static_cast<void*>(font), 0, size_t(total));
    font->handle = h;
    font->mapOffset = uint32_t(mapOffset);
    font->glyphOffset = uint32_t(glyphOffset);
    font->pixelOffset = uint32_t(pixelOffset);
    *handle = h;
    return font;
}

// Keeps the lowest and highest row any glyph reaches, relative to the baseline; Text_DrawChar
// fills the background over this range. A glyph with offset -5 and height 7 widens it to at least
// -5..2. As both ends start at 0, the baseline is always within the range.
static void text_WidenRange(Font* font, const FontGlyph& glyph)
{
    font->minY = std::min(font->minY, glyph.yOffset);
    font->maxY = std::max(font->maxY, glyph.yOffset + glyph.height);
}

// Returns 1 so that a parser can report the reason and fail in one statement.
static int text_Refuse(const char* where, const char* why)
{
    text_Services()->errorPrint("%s: %s\n", where, why);
    return 1;
}

// Reads a 32-byte header, n 16-bit map entries, n glyph records of 16 bytes and then the pixels.
// All checks come before the allocation, so a refusal has nothing to release and the filling loop
// can read without tests. On success the caller owns the unlocked handle; on failure it is null.
int Text_ParseNfnt(const uint8_t* data, size_t size, MHANDLE* out)
{
    static const char where[] = "text_ParseNfntFont";
    *out = nullptr;
    if (!data || size < 32)
        return text_Refuse(where, "Font file is too short");
    uint32_t pixelSize = ByteOrder_GetU32(data + 4);
    auto lineHeight = int32_t(ByteOrder_GetU32(data + 8));
    auto ascent = int32_t(ByteOrder_GetU32(data + 12));
    auto first = int32_t(ByteOrder_GetU32(data + 24));
    auto last = int32_t(ByteOrder_GetU32(data + 28));
    // Large unsigned values turn negative in the conversion and are caught here too. After this
    // test n is between 1 and 256.
    if (first < 0 || last > 255 || first > last)
        return text_Refuse(where, "Bad character range");
    if (lineHeight < -TEXT_MAX_METRIC || lineHeight > TEXT_MAX_METRIC || ascent < -TEXT_MAX_METRIC ||
        ascent > TEXT_MAX_METRIC)
        return text_Refuse(where, "Bad line metrics");
    int32_t n = last - first + 1;
    // Two map bytes and sixteen record bytes for each code: 96 codes need 32 + 18 * 96 = 1760
    // bytes before the pixels.
    size_t tables = 32 + 18 * size_t(n);
    // The order of the two tests matters: size - tables would wrap round if the tables were larger
    // than the file.
    if (tables > size || pixelSize > size - tables)
        return text_Refuse(where, "Font file is truncated");
    if (pixelSize > TEXT_MAX_PIXELS)
        return text_Refuse(where, "Font pixel data is too large");

    const uint8_t* map = data + 32;
    const uint8_t* records = map + 2 * size_t(n);
    for (int32_t i = 0; i < n; ++i) {
        // Text_GetGlyph uses map entries as indices without checking them, so a bad one has to be
        // refused here.
        if (ByteOrder_GetU16(map + 2 * i) >= uint32_t(n))
            return text_Refuse(where, "Glyph index out of range");
        const uint8_t* r = records + 16 * size_t(i);
        uint32_t offset = ByteOrder_GetU32(r);
        uint32_t width = ByteOrder_GetU32(r + 8);
        uint32_t height = ByteOrder_GetU32(r + 12);
        // The sides are limited and the sum is made in 64 bits, so a large offset can't wrap round
        // and pass as a small one.
        if (width > TEXT_MAX_GLYPH_SIDE || height > TEXT_MAX_GLYPH_SIDE ||
            uint64_t(offset) + uint64_t(width) * height > pixelSize)
            return text_Refuse(where, "Glyph outside the pixel data");
    }

    MHANDLE handle;
    Font* font = text_NewFont(n, pixelSize, &handle);
    if (!font)
        return text_Refuse(where, "Unable to allocate the font");
    font->lineHeight = lineHeight;
    font->ascent = ascent;
    font->word3 = int32_t(ByteOrder_GetU32(data + 16));
    font->word4 = int32_t(ByteOrder_GetU32(data + 20));
    font->first = first;
    font->last = last;
    uint16_t* fontMap = text_Map(font);
    FontGlyph* glyphs = text_Glyphs(font);
    for (int32_t i = 0; i < n; ++i) {
        fontMap[i] = ByteOrder_GetU16(map + 2 * i);
        const uint8_t* r = records + 16 * size_t(i);
        FontGlyph& g = glyphs[i];
        g.offset = ByteOrder_GetU32(r);
        // The advance and both offsets are signed bytes: 0xFF means -1, so a glyph may reach left
        // of the pen or above the baseline.
        g.advance = int8_t(r[4]);
        g.xOffset = int8_t(r[5]);
        g.yOffset = int8_t(r[6]);
        g.width = int32_t(ByteOrder_GetU32(r + 8));
        g.height = int32_t(ByteOrder_GetU32(r + 12));
        text_WidenRange(font, g);
    }
    if (pixelSize)
        std::memcpy(text_Pixels(font), data + tables, pixelSize);
    text_Services()->handleUnlock(handle);
    *out = handle;
    return 0;
}

// The bit-packed layout shared by 'SPIT' files and the built-in table.
struct TextPacked {
    const uint8_t* data;
    size_t size;
    size_t offsetsAt;     // n u32 glyph offsets start here
    size_t glyphBase;     // glyph offsets count from here; 0 means no glyph
    int32_t n;
    int32_t bits;         // per packed pixel, 1 to 4
    // Only the first 2^bits entries can be reached.
    uint8_t values[16];   // pixel value of each packed code
    int32_t lineHeight;
    int32_t ascent;
    int32_t word3, word4;
};

// Where glyph i's four header bytes are, 0 without a glyph. Fails (false)
// when the glyph or its packed pixels lie outside the data.
static bool text_PackedGlyph(const TextPacked& p, int32_t i, const uint8_t** at)
{
    *at = nullptr;
    uint32_t offset = ByteOrder_GetU32(p.data + p.offsetsAt + 4 * size_t(i));
    // A glyph that is simply absent is no failure; the null pointer tells the caller to skip it.
    if (offset == 0)
        return true;
    uint64_t start = uint64_t(p.glyphBase) + offset;
    // The four header bytes must lie inside the data before the width and height are read from
    // them.
    if (start + 4 > p.size)
        return false;
    const uint8_t* g = p.data + start;
    // Pixels are packed without padding between rows, and only the end is rounded up to a byte: 5
    // by 7 pixels at 2 bits are 70 bits, or 9 bytes.
    uint64_t packedBytes = (uint64_t(g[0]) * g[1] * uint64_t(p.bits) + 7) / 8;
    if (start + 4 + packedBytes > p.size)
        return false;
    *at = g;
    return true;
}

// Works in two passes over the glyphs: the first checks them and adds up their pixels, so that one
// block of the right size can be made; the second unpacks each into one byte per pixel. On success
// the caller owns the unlocked handle.
static int text_BuildPacked(const TextPacked& p, const char* where, MHANDLE* out)
{
    *out = nullptr;
    // text_PackedGlyph reads the offset table without checking it, so the whole table must be
    // inside the data first.
    if (p.offsetsAt + 4 * size_t(p.n) > p.size)
        return text_Refuse(where, "Font file is truncated");
    uint64_t pixels = 0;
    for (int32_t i = 0; i < p.n; ++i) {
        const uint8_t* g;
        if (!text_PackedGlyph(p, i, &g))
            return text_Refuse(where, "Glyph outside the file");
        if (g)
            pixels += uint64_t(g[0]) * g[1];
    }
    if (pixels > TEXT_MAX_PIXELS)
        return text_Refuse(where, "Font pixel data is too large");

    MHANDLE handle;
    Font* font = text_NewFont(p.n, pixels, &handle);
    if (!font)
        return text_Refuse(where, "Unable to allocate the font");
    font->lineHeight = p.lineHeight;
    font->ascent = p.ascent;
    font->word3 = p.word3;
    font->word4 = p.word4;
    font->first = 0;
    font->last = p.n - 1;
    uint16_t* map = text_Map(font);
    FontGlyph* glyphs = text_Glyphs(font);
    uint8_t* area = text_Pixels(font);
    uint32_t next = 0;
    for (int32_t i = 0; i < p.n; ++i) {
        map[i] = uint16_t(i);
        const uint8_t* g;
        // The result can be ignored because the first pass accepted this glyph with the same data.
        text_PackedGlyph(p, i, &g);
        // The zeroed record stays, so the code draws nothing and takes no width.
        if (!g)
            continue;
        FontGlyph& glyph = glyphs[i];
        glyph.offset = next;
        glyph.width = g[0];
        glyph.height = g[1];
        glyph.xOffset = g[2];
        // The stored offset counts from the top of the line, while fonts in memory count from the
        // baseline: offset 2 with ascent 5 becomes -3, three rows above it.
        glyph.yOffset = int32_t(g[3]) - p.ascent;
        // This format stores no advance, so it is made from the glyph's extent: width 5 with an
        // offset of 1 moves the pen by 6.
        glyph.advance = glyph.width + glyph.xOffset;
        text_WidenRange(font, glyph);
        const uint8_t* packed = g + 4;
        uint32_t count = uint32_t(glyph.width * glyph.height);
        uint64_t bit = 0;
        for (uint32_t k = 0; k < count; ++k, bit += uint64_t(p.bits)) {
            // A code of up to 4 bits may straddle two bytes.
            uint32_t pair = uint32_t(packed[bit / 8]) << 8;
            // The second byte is read only when the code reaches into it. Reading it each time
            // would go past the end of the data at the last pixel.
            if ((bit % 8) + uint64_t(p.bits) > 8)
                pair |= packed[bit / 8 + 1];
            // The highest bits come first. With 3 bits at bit position 6 the shift is 16 - 6 - 3 =
            // 7, which takes the last two bits of the first byte and the top bit of the second.
            uint32_t code = (pair >> (16 - (bit % 8) - uint64_t(p.bits))) & ((1u << p.bits) - 1);
            area[next + k] = p.values[code];
        }
        // Glyphs follow each other in the pixel area without gaps, in code order.
        next += count;
    }
    text_Services()->handleUnlock(handle);
    *out = handle;
    return 0;
}

int Text_ParseSpit(const uint8_t* data, size_t size, MHANDLE* out)
{
    static const char where[] = "text_ParseSpitFont";
    *out = nullptr;
    // The fixed header is 25 bytes long and the offset table follows it directly.
    if (!data || size < 25)
        return text_Refuse(where, "Font file is too short");
    TextPacked p{};
    p.data = data;
    p.size = size;
    p.offsetsAt = 25;
    // Glyph offsets count from byte 21, not from the start of the file.
    p.glyphBase = 21;
    p.bits = data[21];
    if (p.bits < 1 || p.bits > 4)
        return text_Refuse(where, "Bad bits per pixel");
    // 0 characters makes an empty font (last code -1): every code draws
    // nothing and takes no width.
    p.n = std::min<int32_t>(ByteOrder_GetU16(data + 23), 256);
    // Code 0 becomes 0, which normal drawing leaves out, and code 1 becomes 255, which the default
    // map turns into the foreground colour. Codes 2 to 15 take their values from bytes 7 to 20 of
    // the header.
    p.values[0] = 0;
    p.values[1] = 255;
    for (int code = 2; code < 16; ++code)
        p.values[code] = data[6 + code - 1];
    // The header has one height byte, and both metrics come from it: a value of 10 gives a line
    // height of 11 and an ascent of 8.
    p.lineHeight = int32_t(data[22]) + 1;
    p.ascent = int32_t(data[22]) - 2;
    p.word3 = 2;
    p.word4 = 1;
    return text_BuildPacked(p, where, out);
}

// Reads the rest of an open file (at most TEXT_MAX_FILE bytes) into a tracked
// block. Returns the block (free with memFree), 0 when too large or no memory.
static uint8_t* text_ReadWhole(MFILE file, size_t* size)
{
    // The size isn't known beforehand, so the buffer starts at 4096 bytes and doubles whenever it
    // is full.
    ModuleServices* phs = text_Services();
    size_t capacity = 4096, used = 0;
    auto* buffer = static_cast<uint8_t*>(phs->memAlloc(capacity));
    while (buffer) {
        if (used == capacity) {
            // The buffer is full here and the end of the file has not been seen, so a file of
            // exactly the maximum size is refused as well.
            if (capacity >= TEXT_MAX_FILE) {
                phs->memFree(buffer);
                return nullptr;
            }
            capacity *= 2;
            auto* bigger = static_cast<uint8_t*>(phs->memRealloc(buffer, capacity));
            // A failed memRealloc leaves the old block with its owner, so it must still be freed.
            if (!bigger) {
                phs->memFree(buffer);
                return nullptr;
            }
            buffer = bigger;
        }
        int32_t got = phs->fileRead(file, buffer + used, int32_t(capacity - used));
        // The end of the file and a read error both stop the loop. What was read so far goes to
        // the parser, which checks the lengths itself.
        if (got <= 0)
            break;
        used += size_t(got);
    }
    *size = used;
    return buffer;
}

static int text_ReadFont(MFILE file, uint32_t type, MHANDLE* font)
{
    *font = nullptr;
    size_t size = 0;
    uint8_t* data = text_ReadWhole(file, &size);
    if (!data)
        return text_Refuse("text_FontHandler", "Unable to read the font file");
    int result = type == TEXT_TYPE_NFNT ? Text_ParseNfnt(data, size, font) : Text_ParseSpit(data, size, font);
    // The parsers copy what they need into the font block, so the file data can go whether or not
    // parsing worked.
    text_Services()->memFree(data);
    return result;
}

static int text_ReadNamed(const char* name, uint32_t type, MHANDLE* font)
{
    *font = nullptr;
    ModuleServices* phs = text_Services();
    MFILE file = name ? phs->fileOpen(name, "rb") : nullptr;
    // A missing name or a file that can't be opened fails without a message; errors in the content
    // are reported by the parser.
    if (!file)
        return 1;
    int result = text_ReadFont(file, type, font);
    phs->fileClose(file);
    return result;
}

int Text_ReadNfntFont(const char* name, MHANDLE* font)
{
    return text_ReadNamed(name, TEXT_TYPE_NFNT, font);
}

int Text_ReadSpitFont(const char* name, MHANDLE* font)
{
    return text_ReadNamed(name, TEXT_TYPE_SPIT, font);
}

// Serves the resource module for both font types. It returns 1 when the request was carried out
// and 0 when it failed or is not for fonts.
int text_FontHandler(ResRequest* request)
{
    ModuleServices* phs = text_Services();
    switch (request->op) {
    case RES_OP_LOAD: {
        if (request->type != TEXT_TYPE_NFNT && request->type != TEXT_TYPE_SPIT)
            return 0;
        MHANDLE font;
        if (text_ReadNamed(request->name, request->type, &font) != 0)
            return 0;
        if (Res_AddResource(request->type, request->name, reinterpret_cast<intptr_t>(font)) != 1) {
            // The font was not taken over by the resource module, so it is still owned here and
            // would be lost without this.
            phs->handleFree(font);
            return 0;
        }
        return 1;
    }
    case RES_OP_FREE:
        if (request->data)
            phs->handleFree(reinterpret_cast<MHANDLE>(request->data));
        return 1;
    case RES_OP_SIZE:
        request->result = request->data ? intptr_t(Memory_GetHandleSize(reinterpret_cast<MHANDLE>(request->data)))
                                        : 0;
        return 1;
    default:
        return 0;
    }
}

MHANDLE Text_GetSystemFont(void)
{
    return text_systemFont;
}

void Text_FreeFont(MHANDLE font)
{
    // The system font is shared by every context that uses it and is freed at shutdown only, so a
    // request to free it is ignored.
    if (font && font != text_systemFont)
        text_Services()->handleFree(font);
}

// Each lock needs a matching Text_UnlockFont on the same handle. The system font goes through the
// functions saved when it was made, other fonts through the current services. A null handle gives
// a null font.
Font* Text_LockFont(MHANDLE font)
{
    if (font && font == text_systemFont && text_fontLock)
        return static_cast<Font*>(text_fontLock(font));
    return font ? static_cast<Font*>(text_Services()->handleLock(font)) : nullptr;
}

void Text_UnlockFont(MHANDLE font)
{
    if (font && font == text_systemFont && text_fontUnlock)
        text_fontUnlock(font);
    else if (font)
        text_Services()->handleUnlock(font);
}

// The map stands between code and glyph, so several codes can share one record. An empty font has
// last code -1 and therefore gives null for every code. The pointer holds while the font is
// locked.
const FontGlyph* Text_GetGlyph(const Font* font, int code)
{
    if (!font || code < font->first || code > font->last)
        return nullptr;
    const auto* base = reinterpret_cast<const uint8_t*>(font);
    uint16_t index = reinterpret_cast<const uint16_t*>(base + font->mapOffset)[code - font->first];
    return reinterpret_cast<const FontGlyph*>(base + font->glyphOffset) + index;
}

// The pixels are one byte each, in rows of exactly glyph->width bytes.
const uint8_t* Text_GetGlyphPixels(const Font* font, const FontGlyph* glyph)
{
    return reinterpret_cast<const uint8_t*>(font) + font->pixelOffset + glyph->offset;
}

// ---------------------------------------------------------------- life cycle

int Text_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&text_life, services, desc, Text_SysInitialize) != 0)
        return 1;
    // The entry points are filled in only if the caller passed a description.
    if (desc) {
        desc->terminate = Text_SysTerminate;
        desc->startup = Text_SysStartup;
        desc->shutdown = Text_SysShutdown;
        desc->save = Text_SysSave;
        desc->restore = Text_SysRestore;
    }
    return 0;
}

void Text_SysTerminate(void)
{
    ModuleLife_Terminate(&text_life);
}

// The built-in table uses the packed layout with 1 bit per pixel: a 16-bit count, the line height
// in byte 2 and the glyph offsets from byte 4, counted from the start of the table. Set bits
// become 255, clear bits 0.
static int text_BuildSystemFont(void)
{
    TextPacked p{};
    p.data = Text_GetSystemFontTable(&p.size);
    p.offsetsAt = 4;
    p.glyphBase = 0;
    p.n = ByteOrder_GetU16(p.data);
    p.bits = 1;
    p.values[1] = 255;
    p.lineHeight = p.data[2];
    p.ascent = TEXT_SYSFONT_ASCENT;
    p.word3 = 0;
    p.word4 = 1;
    // Saved before the font is built, so they come from the same services that allocate its block.
    text_fontLock = text_Services()->handleLock;
    text_fontUnlock = text_Services()->handleUnlock;
    text_fontFree = text_Services()->handleFree;
    return text_BuildPacked(p, "Text_SysStartup", &text_systemFont);
}

int Text_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&text_life) != 0)
        return 1;
    Res_RegisterType(TEXT_TYPE_SPIT, text_FontHandler);
    Res_RegisterType(TEXT_TYPE_NFNT, text_FontHandler);
    text_PrepareDefaultMap();
    // Contexts take the system font by default, so the module does not count as started without
    // it.
    if (text_BuildSystemFont() != 0) {
        text_life.phs->errorPrint("Text_SysStartup: Failed to initialize system font\n");
        ModuleLife_Failed(&text_life);
        return 1;
    }
    ModuleLife_Started(&text_life);
    return 0;
}

void Text_SysShutdown(void)
{
    // Freed through the saved function and before the pointers are cleared. Clearing them sends
    // Text_LockFont back to the current services until the next startup.
    if (text_life.started && text_systemFont && text_fontFree)
        text_fontFree(text_systemFont);
    text_systemFont = nullptr;
    text_fontLock = nullptr;
    text_fontUnlock = nullptr;
    text_fontFree = nullptr;
    ModuleLife_Shutdown(&text_life);
}

int Text_SysSave(SaveTransferFunc transfer)
{
    // Only the module's header is saved. Fonts are not part of it.
    int result = ModuleLife_SaveHeader(&text_life, transfer, ModuleTag("TxtB"), "Saving: Text System");
    if (result == 0)
        ModuleLife_Success(&text_life);
    else
        ModuleLife_Failed(&text_life);
    return result ? 1 : 0;
}

int Text_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&text_life, transfer, ModuleTag("TxtB")) != 0)
        return 1;
    ModuleLife_Success(&text_life);
    return 0;
}

// ---------------------------------------------------------------- measuring

// A length scaled by a 16.16 factor, rounding up.
static int64_t text_Scale(int64_t length, uint32_t scale)
{
    if (scale == TEXT_SCALE_ONE)
        return length;
    // Adding 0xFFFF before the shift rounds up: 5 at a scale of 0x18000 (1.5) is 7.5 and gives 8.
    // Each glyph is rounded by itself, so a scaled string can be wider than its scaled total.
    return (length * int64_t(scale) + 0xFFFF) >> 16;
}

// a + b kept inside the 32-bit range (the pen never wraps round).
static int32_t text_Add(int32_t a, int64_t b)
{
    int64_t sum = int64_t(a) + b;
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

static int64_t text_Advance(const TextContext* context, const Font* font, uint8_t code)
{
    const FontGlyph* glyph = Text_GetGlyph(font, code);
    // A code without a glyph in the font takes no width.
    return glyph ? text_Scale(glyph->advance, context->xScale) : 0;
}

static int64_t text_LineStep(const TextContext* context, const Font* font)
{
    return text_Scale(font->lineHeight, context->yScale);
}

// The clip measuring uses: the context's clip, else the whole target.
static ClipRect text_MeasureClip(const TextContext* context)
{
    if (context->clip)
        return *context->clip;
    if (context->target)
        return {0, 0, context->target->width, context->target->height};
    // With neither clip nor target the width is as large as possible, so in practice nothing
    // wraps.
    return {0, 0, INT32_MAX, 0};
}

static bool text_IsBlank(uint8_t c)
{
    // Lines may be broken at either of these codes.
    return c == 32 || c == 254;
}

// Measures one line and returns where the next one starts, or null when this was the last. The
// count says how many characters of the line to draw, without its line break or the blanks at a
// wrap. Call it again with the returned pointer to go through a text; each call consumes at least
// one character or ends the text.
const char* text_MeasureLine(TextContext* context, const Font* font, const char* text, int32_t* outWidth,
                             int32_t* outCount, int advancePen)
{
    ClipRect clip = text_MeasureClip(context);
    int64_t penX = context->x;
    int64_t available;
    // Centred text grows to both sides of the pen, so the nearer edge sets the limit: with a clip
    // from 0 to 100 and the pen at 30, 2 * min(30, 70) = 60 is available.
    if (context->flags & TEXT_CENTER)
        available = 2 * std::min(penX - clip.x, int64_t(clip.x) + clip.width - penX);
    else if (context->flags & TEXT_RIGHT)
        available = penX - clip.x;
    else
        available = int64_t(clip.x) + clip.width - penX;
    bool wrap = (context->flags & TEXT_WORDWRAP) != 0;

    // The line is what has been accepted, the gap is the blanks after it, and the word is still
    // being read. With 50 available and 6 per character, "hello world" accepts 30 for the first
    // word; 30 + 6 + 30 = 66 does not fit, so the line is 30 wide with 5 characters and the next
    // starts at "world".
    int64_t lineWidth = 0, gapWidth = 0, wordWidth = 0;
    int32_t lineCount = 0, gapCount = 0, wordCount = 0;
    const char* wordStart = text;
    const char* next = nullptr;
    auto fits = [&] { return lineWidth + gapWidth + wordWidth <= available; };
    auto commit = [&] {
        lineWidth += gapWidth + wordWidth;
        lineCount += gapCount + wordCount;
        gapWidth = wordWidth = 0;
        gapCount = wordCount = 0;
    };

    const char* p = text;
    for (;;) {
        auto c = uint8_t(*p);
        if (c == 0) {
            // Without wrapping, or when the word is the first on the line, it is accepted even if
            // too wide.
            if (fits() || !wrap || lineCount == 0)
                commit();
            else
                next = wordStart;
            break;
        }
        if (c == '\r' || c == '\n') {
            // A word too long for an empty line stays on it, as at the end of
            // the text: starting the next line at the same word would never end.
            if (fits() || !wrap || lineCount == 0) {
                commit();
                next = p + 1;
                // A return followed by a line feed is one line break, not two.
                if (c == '\r' && p[1] == '\n')
                    ++next;
            } else {
                next = wordStart;
            }
            break;
        }
        if (wrap && text_IsBlank(c)) {
            if (!fits()) {
                // An overlong first word stays on this line, and the next one begins after the
                // single blank that ended it.
                if (lineCount == 0) {
                    commit();
                    next = p + 1;
                } else {
                    next = wordStart;
                }
                break;
            }
            // The word is accepted before the blanks are read, so they form a new gap. That gap
            // counts only if the next word fits too; at a wrap it is dropped.
            commit();
            while (text_IsBlank(uint8_t(*p))) {
                gapWidth += text_Advance(context, font, uint8_t(*p));
                ++gapCount;
                ++p;
            }
            wordStart = p;
            // Blanks at the very end of the text are counted into the width without a test for
            // room.
            if (*p == 0) {
                commit();
                break;
            }
            continue;
        }
        wordWidth += text_Advance(context, font, c);
        ++wordCount;
        ++p;
    }

    auto width = int32_t(std::clamp<int64_t>(lineWidth, INT32_MIN, INT32_MAX));
    if (outWidth)
        *outWidth = width;
    if (outCount)
        *outCount = lineCount;
    if (advancePen) {
        // When another line follows, only y moves and x stays at the anchor, which the next call
        // measures from.
        if (next)
            context->y = text_Add(context->y, text_LineStep(context, font));
        else if (context->flags & TEXT_CENTER)
            context->x = text_Add(context->x, width / 2);
        else if (context->flags & TEXT_RIGHT)
            context->x = text_Add(context->x, -int64_t(width));
        else
            context->x = text_Add(context->x, width);
    }
    return next;
}

// Locks the context's font; a context without one is a fatal error.
static Font* text_LockContextFont(const TextContext* context)
{
    // The caller must unlock context->font when it is done with the returned pointer.
    MHANDLE hFont = context->font;
    MR_ASSERT(text_Services(), hFont);
    return hFont ? Text_LockFont(hFont) : nullptr;
}

int32_t Text_GetCharWidth(TextContext* context, int code)
{
    Font* font = text_LockContextFont(context);
    if (!font)
        return 0;
    // The range is tested before the code is narrowed to a byte, as 256 would otherwise be
    // measured as code 0.
    int64_t width = (code >= 0 && code <= 255) ? text_Advance(context, font, uint8_t(code)) : 0;
    Text_UnlockFont(context->font);
    return int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

int32_t Text_GetStringWidth(TextContext* context, const char* text)
{
    Font* font = text_LockContextFont(context);
    if (!font)
        return 0;
    // The pen moves on a copy, so measuring leaves the caller's context as it was. The result is
    // the width of the widest line, and 0 for null text.
    TextContext copy = *context;
    int32_t widest = 0;
    const char* line = text;
    while (line) {
        int32_t width = 0;
        line = text_MeasureLine(&copy, font, line, &width, nullptr, 1);
        widest = std::max(widest, width);
    }
    Text_UnlockFont(context->font);
    return widest;
}

int32_t Text_GetStringHeight(TextContext* context, const char* text)
{
    Font* font = text_LockContextFont(context);
    if (!font)
        return 0;
    TextContext copy = *context;
    // An empty string counts as one line, and a line break at the end adds another: "a\n" is two
    // lines high. Null text gives 0.
    int64_t lines = 0;
    const char* line = text;
    while (line) {
        line = text_MeasureLine(&copy, font, line, nullptr, nullptr, 0);
        ++lines;
    }
    int64_t height = lines * text_LineStep(context, font);
    Text_UnlockFont(context->font);
    return int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------- drawing

// The area drawing may touch: the context's clip within the target, as
// half-open ranges. False when nothing can be drawn.
struct TextArea {
    int64_t x0, y0, x1, y1;
};

static bool text_DrawArea(const TextContext* context, TextArea* area)
{
    const Bitmap* target = context->target;
    // Pixels are written as single bytes, so a target of another depth is turned away.
    if (!target || !target->bits || target->bytesPerPixel != 1 || target->width <= 0 || target->height <= 0)
        return false;
    *area = {0, 0, target->width, target->height};
    if (context->clip) {
        const ClipRect& c = *context->clip;
        // The sums are made in 64 bits, so a clip with a very large width does not overflow.
        area->x0 = std::max<int64_t>(area->x0, c.x);
        area->y0 = std::max<int64_t>(area->y0, c.y);
        area->x1 = std::min<int64_t>(area->x1, int64_t(c.x) + c.width);
        area->y1 = std::min<int64_t>(area->y1, int64_t(c.y) + c.height);
    }
    return area->x0 < area->x1 && area->y0 < area->y1;
}

// Draws one glyph at the pen, which stands on the baseline, and moves the pen on. The pen moves
// even when the glyph lies wholly outside the area, so the characters after it keep their places.
static void text_DrawGlyph(TextContext* context, const Font* font, uint8_t code, const uint8_t* map, bool fill)
{
    const FontGlyph* glyph = Text_GetGlyph(font, code);
    if (!glyph)
        return;
    TextArea area;
    if (context->xScale == TEXT_SCALE_ONE && context->yScale == TEXT_SCALE_ONE && text_DrawArea(context, &area)) {
        const uint8_t* pixels = Text_GetGlyphPixels(font, glyph);
        uint8_t* bits = context->target->bits;
        // Rows of the target follow each other without padding, so the width is also the step from
        // row to row.
        int64_t pitch = context->target->width;
        int64_t gx = int64_t(context->x) + glyph->xOffset;
        int64_t gy = int64_t(context->y) + glyph->yOffset;
        // Columns of the glyph inside the area; rows depend on the fill.
        int64_t c0 = std::max<int64_t>(0, area.x0 - gx);
        // Clipping is done once in glyph columns instead of per pixel. A glyph at gx = -3 with the
        // area starting at 0 begins at column 3, so the target is not touched left of the area.
        int64_t c1 = std::min<int64_t>(glyph->width, area.x1 - gx);
        if (!fill) {
            int64_t r0 = std::max<int64_t>(0, area.y0 - gy);
            int64_t r1 = std::min<int64_t>(glyph->height, area.y1 - gy);
            for (int64_t r = r0; r < r1; ++r) {
                const uint8_t* src = pixels + r * glyph->width;
                uint8_t* dst = bits + (gy + r) * pitch + gx;
                for (int64_t c = c0; c < c1; ++c) {
                    // Value 0 is the glyph's empty part and leaves the target as it is.
                    if (src[c])
                        dst[c] = map[src[c]];
                }
            }
        } else {
            // The glyph's columns from the font's top to its bottom: the
            // background where the glyph has no row, every glyph pixel
            // (0 included) through the map.
            int64_t top = std::max<int64_t>(int64_t(context->y) + font->minY, area.y0);
            int64_t bottom = std::min<int64_t>(int64_t(context->y) + font->maxY, area.y1);
            for (int64_t y = top; y < bottom; ++y) {
                int64_t r = y - gy;
                const uint8_t* src = (r >= 0 && r < glyph->height) ? pixels + r * glyph->width : nullptr;
                uint8_t* dst = bits + y * pitch + gx;
                for (int64_t c = c0; c < c1; ++c)
                    dst[c] = src ? map[src[c]] : map[0];
            }
        }
    }
    context->x = text_Add(context->x, text_Scale(glyph->advance, context->xScale));
}

static void text_SetDefaultColours(const TextContext* context)
{
    // Colours are cut to 8 bits. This must run before each draw, since another context may have
    // set the shared map in between.
    text_defaultMap[0] = uint8_t(context->background);
    text_defaultMap[255] = uint8_t(context->foreground);
}

// Draws line by line: measure from the anchor, shift x for the alignment, fill, draw, then go back
// to the anchor one line down. After the last line the pen stays behind the last character, so a
// following call continues there.
static void text_DrawString(TextContext* context, const Font* font, const char* text)
{
    text_SetDefaultColours(context);
    const uint8_t* map = context->colorMap ? context->colorMap : text_defaultMap;
    uint32_t flags = context->flags;
    context->flags &= ~uint32_t(TEXT_FILL);
    const char* line = text;
    while (line) {
        int32_t width = 0, count = 0;
        const char* next = text_MeasureLine(context, font, line, &width, &count, 0);
        int32_t anchor = context->x;
        if (flags & TEXT_CENTER)
            context->x = text_Add(anchor, -int64_t(width / 2));
        else if (flags & TEXT_RIGHT)
            context->x = text_Add(anchor, -int64_t(width));
        // The background of the whole line is filled first, from the ascent above the baseline
        // over the full line height, and the glyphs are then drawn without their own fill.
        if ((flags & TEXT_FILL) && context->target)
            Graph_FillRect(context->target, context->clip, context->x, text_Add(context->y, -int64_t(font->ascent)),
                           width, font->lineHeight, map[0]);
        for (int32_t i = 0; i < count; ++i)
            text_DrawGlyph(context, font, uint8_t(line[i]), map, false);
        if (!next)
            break;
        // Measuring takes the available width from x, so the anchor must be back before the next
        // line is measured.
        context->x = anchor;
        context->y = text_Add(context->y, text_LineStep(context, font));
        line = next;
    }
    context->flags = flags;
}

// The context keeps the target and clip pointers, so both must live as long as it is used. The
// pen's y is set to the ascent because y is the baseline: this puts the top of the first line at
// row 0. Without a system font y stays 0.
void Text_InitContext(TextContext* context, Bitmap* target, ClipRect* clip)
{
    *context = TextContext{};
    context->target = target;
    context->clip = clip;
    context->font = text_systemFont;
    if (Font* font = Text_LockFont(text_systemFont)) {
        context->y = font->ascent;
        Text_UnlockFont(text_systemFont);
    }
    context->foreground = 255;
    context->background = 0;
    context->xScale = TEXT_SCALE_ONE;
    context->yScale = TEXT_SCALE_ONE;
}

// Draws a single code without line handling, so a line feed here is just another glyph. With the
// fill flag the glyph's own columns are filled, and codes outside 0..255 draw nothing.
void Text_DrawChar(TextContext* context, int code)
{
    Font* font = text_LockContextFont(context);
    if (!font)
        return;
    text_SetDefaultColours(context);
    if (code >= 0 && code <= 255)
        text_DrawGlyph(context, font, uint8_t(code), context->colorMap ? context->colorMap : text_defaultMap,
                       (context->flags & TEXT_FILL) != 0);
    Text_UnlockFont(context->font);
}

void Text_DrawText(TextContext* context, const char* text)
{
    Font* font = text_LockContextFont(context);
    if (!font)
        return;
    // Null text draws nothing, but the context must still have a font.
    if (text)
        text_DrawString(context, font, text);
    Text_UnlockFont(context->font);
}

static int text_VPrintf(TextContext* context, const char* format, va_list args)
{
    if (!format)
        return 0;
    char buffer[TEXT_PRINTF_BUFFER];
    // Longer output is cut to 999 characters. vsnprintf returns the full length, so the return
    // value is limited to what was passed on for drawing.
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        return 0;
    Text_DrawText(context, buffer);
    return std::min(n, TEXT_PRINTF_BUFFER - 1);
}

int Text_Printf(TextContext* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = text_VPrintf(context, format, args);
    va_end(args);
    return n;
}

int Text_PrintfFont(MHANDLE font, Bitmap* target, ClipRect* clip, int32_t x, int32_t y, uint32_t foreground,
                    uint32_t background, uint32_t flags, const char* format, ...)
{
    // A context for this one call: the pen starts at the given baseline position, and its end
    // position is lost. With no colour map, the two colours go through the default map.
    TextContext context{};
    context.target = target;
    context.clip = clip;
    context.font = font;
    context.x = x;
    context.y = y;
    context.foreground = foreground;
    context.background = background;
    context.xScale = TEXT_SCALE_ONE;
    context.yScale = TEXT_SCALE_ONE;
    context.flags = flags;
    va_list args;
    va_start(args, format);
    int n = text_VPrintf(&context, format, args);
    va_end(args);
    return n;
}
