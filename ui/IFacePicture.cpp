// Pictures and palettes the screens hold while they run.
#include <cstring>

#include "core/Res.h"
#include "ui/IFace.h"

// Loads 8-bit pictures and palettes from named resources through the module services. A held
// picture keeps its resource allocated and its pixels locked until iface_ReleasePicture, so it can
// be drawn without a lock per frame; a palette is copied out and its resource freed at once. A
// failed hold leaves the structure zeroed, which makes releasing it harmless.
static ModuleServices* ifacepicture_Services(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

int iface_HoldPicture(const char* name, IFaceHeldPicture* picture)
{
    memset(picture, 0, sizeof *picture);
    if (!name)
        return 1;
    intptr_t resource = Res_Alloc(ResType("PBMP"), name);
    if (!resource)
        return 1;
    ModuleServices* phs = ifacepicture_Services();
    auto record = reinterpret_cast<MHANDLE>(resource);
    const auto* header = static_cast<const Bitmap*>(phs->handleLock(record));
    picture->bitmap = *header;
    phs->handleUnlock(record);
    if (!picture->bitmap.handle || picture->bitmap.bytesPerPixel != 1) {
        Res_Free(resource);
        memset(picture, 0, sizeof *picture);
        return 1;
    }
    // Set only on success: iface_ReleasePicture tests this field to learn whether there is a pixel
    // lock to undo.
    picture->resource = resource;
    picture->locked = picture->bitmap;
    picture->locked.bits = static_cast<uint8_t*>(phs->handleLock(picture->bitmap.handle));
    return 0;
}

void iface_ReleasePicture(IFaceHeldPicture* picture)
{
    if (!picture->resource)
        return;
    ifacepicture_Services()->handleUnlock(picture->bitmap.handle);
    Res_Free(picture->resource);
    memset(picture, 0, sizeof *picture);
}

int iface_LoadPalette(const char* name, Palette* out)
{
    // A missing palette leaves the output untouched, so a caller can put a fallback there first.
    if (!name)
        return 1;
    intptr_t resource = Res_Alloc(ResType("PCXP"), name);
    if (!resource)
        return 1;
    ModuleServices* phs = ifacepicture_Services();
    auto handle = reinterpret_cast<MHANDLE>(resource);
    memcpy(out, phs->handleLock(handle), sizeof *out);
    phs->handleUnlock(handle);
    Res_Free(resource);
    return 0;
}
