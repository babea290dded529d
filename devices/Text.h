// The Text module: bitmap-font text drawn into 8-bit bitmaps.
//
// A font is one movable block (MHANDLE) laid out as a Font header, the
// character map (one u16 glyph index per code from first to last), the glyph
// table (FontGlyph records) and the pixel area (one byte per pixel, glyph rows
// one after another). Pixel value 0 is transparent; other values go through
// the drawing context's colour map. Users hold the handle; the Text functions
// lock it around each use.
//
// Two font files are read through the resource system: 'NFNT' (the game's
// .bmf files) and 'SPIT' (bit-packed glyphs). A small system font is built in
// and needs no file. Both readers trust nothing in a file: every count, size,
// index and offset is checked against the data, and a bad file fails the
// load (the caller then falls back to the system font).
//
// A TextContext carries the pen, colours, clip, scale and alignment from call
// to call. Text is broken into lines at line breaks and, with word wrap, at
// blanks; each line is aligned left, right or centred around the pen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Services.h"
#include "devices/Graph.h"

struct ModuleDesc;
struct ResRequest;

// The head of a font block. The character map starts at mapOffset, the
// glyph table at glyphOffset and the pixel area at pixelOffset, all counted
// from the block's start.
struct Font {
    MHANDLE handle;        // the block's own handle
    int32_t lineHeight;    // from one line's pen y to the next
    int32_t ascent;        // from the top of a line to its pen y
    int32_t word3, word4;  // kept from the file, unused (system font 0 and 1, 'SPIT' 2 and 1)
    int32_t minY;          // the smallest of 0 and every glyph's y offset
    int32_t maxY;          // the largest of 0 and every glyph's y offset + height
    int32_t first;         // first character code
    int32_t last;          // last character code
    uint32_t mapOffset;
    uint32_t glyphOffset;
    uint32_t pixelOffset;
};

struct FontGlyph {
    uint32_t offset;       // of its pixels from the pixel area
    int32_t advance;       // how far the pen moves right
    int32_t xOffset;       // top-left pixel relative to the pen
    int32_t yOffset;
    int32_t width;
    int32_t height;
};

// TextContext flags.
enum : uint32_t {
    TEXT_CENTER = 1,
    TEXT_RIGHT = 2,
    TEXT_WORDWRAP = 4,
    TEXT_FILL = 8,         // fill a background box behind the text
};

struct TextContext {
    Bitmap* target;
    ClipRect* clip;        // measuring reads it; 0 counts as the whole target
    MHANDLE font;
    int32_t x;             // pen x
    int32_t y;             // pen y: glyphs stand at pen y + their y offset
    uint32_t foreground;   // used as a byte
    uint32_t background;   // used as a byte
    uint32_t xScale;       // 16.16, 0x10000 = 1.0
    uint32_t yScale;
    uint32_t flags;
    uint8_t* colorMap;     // 256 entries, or 0 for the module's default map
};

// Resource types of the two font files.
constexpr uint32_t TEXT_TYPE_NFNT = 0x4E464E54;   // 'NFNT'
constexpr uint32_t TEXT_TYPE_SPIT = 0x53504954;   // 'SPIT'

// Life cycle ("Text", save tag "TxtB"). Startup registers the font handler
// for 'SPIT' and 'NFNT' (when the resource system runs), prepares the default
// colour map and builds the system font, which lives until the shutdown.
int Text_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Text_SysTerminate(void);
int Text_SysStartup(void);
void Text_SysShutdown(void);
int Text_SysSave(SaveTransferFunc transfer);
int Text_SysRestore(SaveTransferFunc transfer);

MHANDLE Text_GetSystemFont(void);     // the built-in font, 0 before startup and after shutdown
void Text_FreeFont(MHANDLE font);     // frees a font block unless it is 0 or the system font

// Parse a whole font file held in memory. 0 with a new block in *font (the
// caller frees it with Text_FreeFont), 1 with *font = 0 when the data is
// not a valid font of that kind or the block cannot be had.
int Text_ParseNfnt(const uint8_t* data, size_t size, MHANDLE* font);
int Text_ParseSpit(const uint8_t* data, size_t size, MHANDLE* font);
// Open the named file ("rb") through the services table, parse it, close it.
// 0 ok, 1 failure.
int Text_ReadNfntFont(const char* name, MHANDLE* font);
int Text_ReadSpitFont(const char* name, MHANDLE* font);
// The resource handler of both font types: load, free and size; 1 done, 0 not.
int text_FontHandler(ResRequest* request);

// Zeroes the context and sets target, clip, the system font, pen (0, the
// system font's ascent), foreground 255, background 0, scales 1.0.
void Text_InitContext(TextContext* context, Bitmap* target, ClipRect* clip);
int32_t Text_GetCharWidth(TextContext* context, int code);      // scaled advance, 0 without a glyph
int32_t Text_GetStringWidth(TextContext* context, const char* text);   // widest line, wrap applied
int32_t Text_GetStringHeight(TextContext* context, const char* text);  // lines x scaled line height
void Text_DrawChar(TextContext* context, int code);   // one glyph at the pen; the pen advances
// Formats (cut at 999 characters) and draws; the pen moves past the text.
// Returns the characters drawn, 0 when format is 0.
int Text_Printf(TextContext* context, const char* format, ...);
// Draws text literally (no format characters), of any length.
void Text_DrawText(TextContext* context, const char* text);
// The same as Text_Printf with a temporary context (scales 1.0, default map).
int Text_PrintfFont(MHANDLE font, Bitmap* target, ClipRect* clip, int32_t x, int32_t y, uint32_t foreground,
                    uint32_t background, uint32_t flags, const char* format, ...);

// Measures the line that starts at text for the context's pen, clip, font
// and flags: its width and character count. Returns where the next line
// starts, 0 when this is the last one. With advancePen the pen moves as after
// drawing the line. The font must be locked (see Text_LockFont).
const char* text_MeasureLine(TextContext* context, const Font* font, const char* text, int32_t* width,
                             int32_t* count, int advancePen);
// The font block's address while locked; 0 for a 0 handle.
Font* Text_LockFont(MHANDLE font);
void Text_UnlockFont(MHANDLE font);
// Glyph of a code, 0 without one (font locked).
const FontGlyph* Text_GetGlyph(const Font* font, int code);
// Pixels of a glyph (font locked).
const uint8_t* Text_GetGlyphPixels(const Font* font, const FontGlyph* glyph);
// The packed table the system font is built from (compiled in).
const uint8_t* Text_GetSystemFontTable(size_t* size);
