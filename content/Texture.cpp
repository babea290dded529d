/*
 * Turns PCX files into registered resources and answers the resource system's load, free and size
 * requests for them. Texture_ResourceHandler picks a loader by type, opens the file for it and
 * closes it afterwards. Each loader builds its data in movable blocks, registers the handle and
 * only then puts it into the request; on failure it frees what it allocated. Free and size
 * requests rely on the block layouts the loaders made. The depth map takes another path: it is
 * computed by a builder that must be set beforehand. Texture_SysInitialize has to supply the
 * services that all of this works with.
 */
#include "content/Texture.h"

#include <cmath>
#include <cstring>

#include "core/ModuleLife.h"
#include "core/Res.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Pcx.h"

static ModuleLife texture_life = {"Texture", nullptr, false, false};
static void (*texture_falloffBuilder)(uint8_t* table);

// The shortest PCX file that can hold a palette: a header and the trailer.
static const int32_t texture_minPaletteFile = 128 + 769;

static ModuleServices* texture_phs(void)
{
    return ModuleLife_Services(&texture_life);
}

// Returns 0 on success. The terminate entry is filled in only after the life-cycle record accepted
// the call, and desc may be null.
int Texture_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&texture_life, services, desc, Texture_SysInitialize) != 0)
        return 1;
    if (desc)
        desc->terminate = Texture_SysTerminate;
    return 0;
}

void Texture_SysTerminate(void)
{
    ModuleLife_Terminate(&texture_life);
}

void Texture_Init(TextureInfo* info)
{
    if (info)
        memset(info, 0, sizeof *info);
}

// Works in two passes: the first finds the last column with a non-zero byte, the second the lowest
// non-zero texel up to that column. For columns {0,0,5,0}, {0,7,0,0} and {0,0,0,0} it gives
// lastColumn 1 and lowest 1. The last parameter is not used.
void texture_CalcExtent(const uint8_t* pixels, int32_t columnLength, int32_t columns, int32_t bytesPerPixel,
                        int32_t* lowest, int32_t* lastColumn, int)
{
    const int32_t stride = columnLength * bytesPerPixel;
    int32_t last = 0;
    bool any = false;
    for (int32_t c = 0; c < columns; ++c) {
        const uint8_t* column = pixels + size_t(c) * size_t(stride);
        for (int32_t i = 0; i < stride; ++i)
            if (column[i]) {
                last = c;
                // Needed because last is 0 both for an empty picture and for one with only column
                // 0 filled.
                any = true;
                break;
            }
    }
    int32_t low = 0;
    if (any) {
        low = columnLength;
        for (int32_t c = 0; c <= last; ++c) {
            const uint8_t* column = pixels + size_t(c) * size_t(stride);
            // Searches only below the lowest position found so far, so low can only shrink and an
            // empty column leaves it alone.
            for (int32_t t = 0; t < low; ++t) {
                bool set = false;
                for (int32_t b = 0; b < bytesPerPixel; ++b)
                    set = set || column[t * bytesPerPixel + b];
                if (set) {
                    low = t;
                    break;
                }
            }
        }
    }
    *lowest = low;
    *lastColumn = last;
}

// Builds two blocks, the TextureInfo and its texels. Both belong to this function until
// Res_AddResource returns 1.
static int texture_LoadPCX(MFILE file, ResRequest* request)
{
    ModuleServices* phs = texture_phs();
    MHANDLE hInfo = phs->handleAlloc(sizeof(TextureInfo));
    if (!hInfo)
        return 0;
    auto* info = static_cast<TextureInfo*>(phs->handleLock(hInfo));
    // The clearing matters: flags are OR-ed in and heightShift is counted up further down, so both
    // must start at 0.
    Texture_Init(info);
    Bitmap picture;
    if (Pcx_ReadImage(file, &picture, 1) != 0) {
        phs->handleUnlock(hInfo);
        phs->handleFree(hInfo);
        phs->errorPrint("texture_LoadPCX: Loading texture: <%s> failed\n", request->name);
        return 0;
    }
    // Turned a quarter: each picture row is a picture column, lowest pixel first.
    int32_t columnLength = picture.width;
    int32_t columns = picture.height;
    const int32_t bpp = picture.bytesPerPixel;
    MHANDLE hPixels = picture.handle;

    auto* pixels = static_cast<uint8_t*>(phs->handleLock(hPixels));
    int32_t lowest = 0, last = 0;
    texture_CalcExtent(pixels, columnLength, columns, bpp, &lowest, &last, 1);
    // An all-zero picture keeps one whole column: never 0 wide or high.
    if (lowest >= columnLength)
        lowest = 0;
    // Cropping copies each column without its first lowest texels and leaves out the columns after
    // last. With 64 columns of 64 texels, lowest 8 and last 59, the result is 60 columns of 56.
    if (lowest > 0 || last + 1 < columns) {
        const int32_t newLength = columnLength - lowest;
        const int32_t newColumns = last + 1;
        MHANDLE hCropped = phs->handleAlloc(uint32_t(newLength) * uint32_t(newColumns) * uint32_t(bpp));
        // If there is no memory for the smaller copy, the uncropped picture is used as it is, with
        // its sizes unchanged.
        if (hCropped) {
            auto* cropped = static_cast<uint8_t*>(phs->handleLock(hCropped));
            for (int32_t c = 0; c < newColumns; ++c)
                memcpy(cropped + size_t(c) * size_t(newLength * bpp),
                       pixels + size_t(c) * size_t(columnLength * bpp) + size_t(lowest * bpp),
                       size_t(newLength * bpp));
            // The old block is released only after the copy. The new one stays locked and takes
            // over hPixels and pixels, so the single unlock below fits both cases.
            phs->handleUnlock(hPixels);
            phs->handleFree(hPixels);
            hPixels = hCropped;
            pixels = cropped;
            columnLength = newLength;
            columns = newColumns;
        }
    }
    const int32_t size = columnLength * columns * bpp;
    info->hPixels = hPixels;
    info->width = columns;
    info->height = columnLength;
    info->bytesPerPixel = bpp;
    info->size = size;
    info->spare1 = 0;
    // Looks at the stored texels, after cropping, so zeros that were cut away do not set the flag.
    if (memchr(pixels, 0, size_t(size)))
        info->flags |= TEXTURE_HAS_ZERO;
    phs->handleUnlock(hPixels);
    int32_t w = columns;
    // Halves while even; only a power of two gets down to 1. The sizes are those after cropping,
    // so a 64-wide picture cropped to 60 loses the flag.
    while (w > 1 && (w & 1) == 0)
        w >>= 1;
    if (w == 1)
        info->flags |= TEXTURE_WIDTH_POW2;
    int32_t h = columnLength;
    while (h > 1 && (h & 1) == 0) {
        h >>= 1;
        // A height of 64 gives a shift of 6. A height of 96 stops at 3 with a shift of 5, so the
        // shift stands for the whole height only when TEXTURE_HEIGHT_POW2 is set.
        ++info->heightShift;
    }
    if (h == 1)
        info->flags |= TEXTURE_HEIGHT_POW2;
    phs->handleUnlock(hInfo);
    if (Res_AddResource(request->type, request->name, intptr_t(hInfo)) != 1) {
        phs->handleFree(hPixels);
        phs->handleFree(hInfo);
        return 0;
    }
    request->data = intptr_t(hInfo);
    return 1;
}

// The picture's pixel block itself becomes the resource, with no record around it. That is why
// freeing a 'CMPF' must not look for a pixel handle inside.
static int texture_LoadCMP(MFILE file, ResRequest* request)
{
    ModuleServices* phs = texture_phs();
    Bitmap picture;
    if (Pcx_ReadImage(file, &picture, 0) != 0)
        return 0;
    // Users read 32 light levels of 256 colours from each of the four maps:
    // a picture of another size would be read outside its block.
    if (picture.width != TEXTURE_CMAP_WIDTH || picture.height != TEXTURE_CMAP_HEIGHT ||
        picture.bytesPerPixel != 1) {
        phs->errorPrint("texture_LoadCMP: width and height do not match size (%d x %d) for .cmp\n",
                        int(TEXTURE_CMAP_WIDTH), int(TEXTURE_CMAP_HEIGHT));
        phs->handleFree(picture.handle);
        return 0;
    }
    if (Res_AddResource(request->type, request->name, intptr_t(picture.handle)) != 1) {
        phs->handleFree(picture.handle);
        return 0;
    }
    request->data = intptr_t(picture.handle);
    return 1;
}

static int texture_LoadPalette(MFILE file, ResRequest* request)
{
    ModuleServices* phs = texture_phs();
    int32_t size = phs->fileSize(request->name);
    if (size < texture_minPaletteFile) {
        phs->errorPrint("texture_LoadPalette: <%s> is too short to hold a palette\n", request->name);
        return 0;
    }
    // The palette trailer is 769 bytes: a marker byte and 256 colours of 3 bytes. The size check
    // above keeps the offset at 128 or more, past the header.
    if (phs->fileSeek(file, size - 769, 0) != 0)
        return 0;
    MHANDLE hPalette = phs->handleAlloc(sizeof(Palette));
    if (!hPalette)
        return 0;
    auto* palette = static_cast<Palette*>(phs->handleLock(hPalette));
    memset(palette, 0, sizeof(Palette));
    int failed = Pcx_ReadPal(file, palette);
    phs->handleUnlock(hPalette);
    // A palette that could not be read is never registered, because the second test runs only if
    // the first one passed.
    if (failed || Res_AddResource(request->type, request->name, intptr_t(hPalette)) != 1) {
        phs->handleFree(hPalette);
        return 0;
    }
    request->data = intptr_t(hPalette);
    return 1;
}

// Like texture_LoadPCX it makes a record and a pixel block, but without turning or cropping the
// picture. The record is allocated first, so a failed read has only that to free.
static int texture_LoadPCXImage(MFILE file, ResRequest* request)
{
    ModuleServices* phs = texture_phs();
    MHANDLE hRecord = phs->handleAlloc(sizeof(TexturePicture));
    if (!hRecord)
        return 0;
    Bitmap picture;
    if (Pcx_ReadImage(file, &picture, 0) != 0) {
        phs->handleFree(hRecord);
        phs->errorPrint("texture_LoadPCXImage: Loading texture failed!\n");
        return 0;
    }
    auto* record = static_cast<TexturePicture*>(phs->handleLock(hRecord));
    record->hPixels = picture.handle;
    record->width = picture.width;
    record->height = picture.height;
    record->bytesPerPixel = picture.bytesPerPixel;
    phs->handleUnlock(hRecord);
    if (Res_AddResource(request->type, request->name, intptr_t(hRecord)) != 1) {
        phs->handleFree(picture.handle);
        phs->handleFree(hRecord);
        return 0;
    }
    request->data = intptr_t(hRecord);
    return 1;
}

int Texture_ResourceHandler(ResRequest* request)
{
    ModuleServices* phs = texture_phs();
    if (!request)
        return 0;
    const uint32_t type = request->type;
    const bool texture = type == ResType("TXTM"), cmap = type == ResType("CMPF"), palette = type == ResType("PCXP"),
               picture = type == ResType("PBMP");
    // An unknown type is turned down before the operation is looked at, so even a free request for
    // it returns 0.
    if (!texture && !cmap && !palette && !picture)
        return 0;
    auto data = reinterpret_cast<MHANDLE>(request->data);
    switch (request->op) {
    case RES_OP_LOAD: {
        if (!request->name)
            return 0;
        MFILE file = phs->fileOpen(request->name, "rb");
        if (!file)
            return 0;
        int result = texture ? texture_LoadPCX(file, request)
                     : cmap  ? texture_LoadCMP(file, request)
                     : palette ? texture_LoadPalette(file, request)
                               : texture_LoadPCXImage(file, request);
        // The loaders leave the file open on success and failure alike; it is closed only here.
        phs->fileClose(file);
        return result;
    }
    case RES_OP_FREE:
        // The pixel handle has to be fetched before the record holding it is freed. The other two
        // types are single blocks and skip this step. hPixels must stay the first member of both
        // structs.
        if (data && (texture || picture)) {
            // The pixel handle is the first word of both records.
            auto* record = static_cast<MHANDLE*>(phs->handleLock(data));
            MHANDLE pixels = record[0];
            phs->handleUnlock(data);
            if (pixels)
                phs->handleFree(pixels);
        }
        if (data)
            phs->handleFree(data);
        return 1;
    case RES_OP_SIZE: {
        if (!data)
            return 1;
        intptr_t bytes = cmap ? intptr_t(TEXTURE_CMAP_BYTES) : palette ? intptr_t(sizeof(Palette)) : 0;
        if (texture) {
            auto* info = static_cast<TextureInfo*>(phs->handleLock(data));
            bytes = intptr_t(sizeof(TextureInfo)) + info->size;
            phs->handleUnlock(data);
        } else if (picture) {
            auto* pic = static_cast<TexturePicture*>(phs->handleLock(data));
            bytes = intptr_t(sizeof(TexturePicture)) + intptr_t(pic->width) * pic->height * pic->bytesPerPixel;
            phs->handleUnlock(data);
        }
        // Adds to result instead of setting it, so the caller provides the starting value. A 64 x
        // 32 texture of one byte per texel adds 2048 plus the size of its TextureInfo. Null data
        // adds nothing.
        request->result += bytes;
        return 1;
    }
    default:
        return 0;
    }
}

// Must be called before Texture_CreateDefaultDepthMap. Passing null removes the builder again.
void Texture_SetFalloffBuilder(void (*builder)(uint8_t* table128))
{
    texture_falloffBuilder = builder;
}

TextureFalloffBuilder Texture_GetFalloffBuilder(void)
{
    return texture_falloffBuilder;
}

void Texture_CreateDefaultDepthMap(const char* name)
{
    ModuleServices* phs = texture_phs();
    // The table is the renderer's: without its builder there is none to make.
    if (!texture_falloffBuilder) {
        phs->errorPrint("Texture_CreateDefaultDepthMap: no fall-off builder for <%s>\n", name ? name : "");
        return;
    }
    MHANDLE h = phs->handleAlloc(TEXTURE_DEPTHMAP_BYTES);
    if (!h)
        return;
    auto* table = static_cast<uint8_t*>(phs->handleLock(h));
    // The block is not cleared here, so the builder is expected to fill all 128 bytes.
    texture_falloffBuilder(table);
    phs->handleUnlock(h);
    // On success the handle passes to the resource system; otherwise it is freed here. 'DMPF' is
    // not among the types Texture_ResourceHandler accepts.
    if (Res_AddResource(ResType("DMPF"), name, intptr_t(h)) != 1)
        phs->handleFree(h);
}
