// Texture resources: PCX files read through one handler for four types.
//   'TXTM' a texture for walls, floors and ceilings: a TextureInfo whose texels
//          are stored column by column, each column from the bottom of the
//          picture up; empty (colour 0) rows at the bottom and columns at the
//          right are cropped away.
//   'CMPF' a colour map: the 256 x 128 picture row by row (four maps of 32
//          light levels x 256 colours; row 0 the brightest). Pictures of any
//          other size are reported and not registered.
//   'PCXP' a palette: the 256 colours at the end of the file (a Palette).
//   'PBMP' a plain picture, rows as in the file (a TexturePicture).
// Texture_CreateDefaultDepthMap builds the 128-byte headlight fall-off table
// ('DMPF') in memory.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;
struct ResRequest;

enum : uint8_t {
    TEXTURE_WIDTH_POW2 = 2,
    TEXTURE_HEIGHT_POW2 = 4,
    TEXTURE_HAS_ZERO = 8,
};

// The data of a 'TXTM' resource, a movable block.
struct TextureInfo {
    MHANDLE hPixels;         // width columns of height bytes, each bottom first
    int32_t width;           // columns
    int32_t height;          // texels per column
    int32_t bytesPerPixel;   // 1
    int32_t size;            // width * height * bytesPerPixel
    int32_t heightShift;     // halvings of height while even
    uint8_t flags;           // TEXTURE_*
    uint8_t spare1, spare2;
    uint8_t scaleShift;      // right shift of texture coordinates; 0
};

// The data of a 'PBMP' resource, a movable block.
struct TexturePicture {
    MHANDLE hPixels;         // rows as in the file
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
};

enum : int32_t {
    TEXTURE_CMAP_WIDTH = 256,
    TEXTURE_CMAP_HEIGHT = 128,
    TEXTURE_CMAP_BYTES = 256 * 128,
    TEXTURE_DEPTHMAP_BYTES = 128,
};

// Life cycle ("Texture"): keeps the services table the handler works with.
int Texture_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Texture_SysTerminate(void);

// Clears a descriptor.
void Texture_Init(TextureInfo* info);

// The handler of 'TXTM', 'CMPF', 'PCXP' and 'PBMP'. Load: 1 when the data was
// built and registered (0 when the file cannot be opened or read). Free: the
// texel or pixel block first, then the record; 1. Size: the record's bytes
// plus the pixel block's for 'TXTM' and 'PBMP'; 1. Anything else: 0.
int Texture_ResourceHandler(ResRequest* request);

// Builds the 'DMPF' resource name with the fall-off builder (the renderer's,
// which the program sets); without a builder it makes nothing and says so.
void Texture_CreateDefaultDepthMap(const char* name);
void Texture_SetFalloffBuilder(void (*builder)(uint8_t* table128));
using TextureFalloffBuilder = void (*)(uint8_t* table128);
TextureFalloffBuilder Texture_GetFalloffBuilder(void);   // 0 when none is set

// For a column-stored picture: *lowest = the lowest texel position that is
// non-zero in any of the columns 0 .. *lastColumn, *lastColumn = the last
// column holding a non-zero texel (both 0 for an all-zero picture).
void texture_CalcExtent(const uint8_t* pixels, int32_t columnLength, int32_t columns, int32_t bytesPerPixel,
                        int32_t* lowest, int32_t* lastColumn, int mode);
