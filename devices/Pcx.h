// PCX images: reading 8-bit run-length pictures into bitmaps (plain or turned
// a quarter turn clockwise), reading the 256-colour palette at the end of a
// file, and writing a bitmap with its palette (the screen shot).
//
// The readers take any file of the services table, so a picture may be an
// archive member, and trust nothing in it: sizes, runs and the data's end are
// checked; a bad file fails with a message and leaves no pixel block behind.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"

struct ModuleDesc;

// Life cycle ("PCX"). The readers and the writer use the services table kept
// by Pcx_SysInitialize and fail (result 1) before it has run.
int Pcx_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Pcx_SysTerminate(void);
int PCX_SysStartup(void);
void Pcx_SysShutDown(void);
int Pcx_IsInitialised(void);   // 1 from Pcx_SysInitialize to Pcx_SysTerminate
int Pcx_Pause(void);     // 0
void Pcx_Resume(void);

// Reads the picture whose header starts at the file's current position.
// On success (0) the bitmap holds width, height, bytes per pixel and, in
// `handle`, a movable block of the pixels that the caller locks and frees
// (handleFree). On failure (1) the bitmap is zeroed. rotate non-zero turns
// the picture a quarter turn clockwise (height pixels wide, width rows high).
int Pcx_ReadImage(MFILE file, Bitmap* out, int rotate);
// The same over a whole file already in memory, the header at `position`.
int Pcx_ReadImageMemory(const uint8_t* data, int32_t size, int32_t position, Bitmap* out, int rotate);
// Reads the palette; the file must stand at its marker byte (769 bytes
// before the end). Returns 0, or 1 when the file ends early (the entries read
// so far are stored).
int Pcx_ReadPal(MFILE file, Palette* out);
// Writes the bitmap (whose bits are an address) as an 8-bit PCX file, with
// the palette when it is not 0. Returns 0, or 1 when memory or a write failed.
int Pcx_WriteImage(MFILE file, const Bitmap* bitmap, const Palette* palette);
