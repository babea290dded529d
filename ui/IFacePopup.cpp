// The popup layer, full-screen pictures and the palette fade.
#include "ui/IFacePopup.h"

#include <cstring>

#include "core/Res.h"
#include "devices/Text.h"
#include "platform/OsClock.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"

namespace {
// Freezes the screen under nested popups and restores or abandons it when the last one closes,
// with all state in the single ifpopup record. IFace_Popup dispatches by operation: the first open
// runs ifpopup_Open, which remaps the back buffer into the popup palette and pauses input, and the
// close that brings the count to 0 runs ifpopup_End. The other operations read the captured image,
// maps and palettes, so they belong between those two. The picture functions and the fade to a
// colour work apart from that record.
struct PopupLayer {
    int32_t count;
    int32_t active;
    Bitmap captured;
    Palette saved;
    uint8_t savedProtection[256];
    int32_t savedColorize;
    int32_t savedTint;
    Palette popup;
    Palette savedHighlight;
    uint8_t normalMap[256];
    uint8_t highlightMap[256];
};
PopupLayer ifpopup;
}  // namespace

static ModuleServices* ifpopup_Services(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

int32_t IFace_PopupCount(void)
{
    return ifpopup.count;
}

int IFace_PopupActive(void)
{
    return ifpopup.active;
}

static int ifpopup_Open(int32_t percent, uint32_t colour)
{
    Display_GetPaletteProtection(ifpopup.savedProtection);
    Bitmap screen{};
    if (IFace_host.lockScreen(&screen) != 0)
        return 1;
    // Failing here or at the lock returns before the layer is active, and the caller then leaves
    // the count at 0, so a later open starts afresh.
    if (Graph_CreateBitmap(screen.width, screen.height, &ifpopup.captured) != 0 || !ifpopup.captured.bits) {
        IFace_host.unlockScreen(&screen);
        return 1;
    }
    Display_GetPaletteRange(&ifpopup.saved, 0, 256);
    // The returned levels are kept because ifpopup_End passes them back when the screen is
    // restored.
    ifpopup.savedColorize = Display_SetColorizeLevel(-1);
    ifpopup.savedTint = Display_SetTintLevel(-1);

    if (IFace_state.popupPalette) {
        ModuleServices* phs = ifpopup_Services();
        auto handle = reinterpret_cast<MHANDLE>(IFace_state.popupPalette);
        memcpy(&ifpopup.popup, phs->handleLock(handle), sizeof(Palette));
        phs->handleUnlock(handle);
        if (percent != 0) {
            Palette target;
            for (uint32_t& entry : target.entries)
                entry = colour & 0xFFFFFF;
            // Only entries 0 to 219 move towards the colour; 220 to 255 keep their stored values.
            iface_BlendPalette(&ifpopup.popup, &target, &ifpopup.popup, 0, 219, percent);
        }
        for (int i = 0; i < 8; ++i)
            ifpopup.savedHighlight.entries[IFACE_TEXT_HIGHLIGHT + i] = ifpopup.popup.entries[IFACE_TEXT_HIGHLIGHT + i];
    } else {
        // Without a popup palette resource, the range that receives the captured image is blacked
        // out.
        for (int i = 1; i <= 49; ++i)
            ifpopup.popup.entries[i] = 0;
    }
    uint8_t remap[256];
    // The remap table is built once for the 256 colours and then applied per pixel, so the palette
    // search does not grow with the screen size. The copy treats the image as width times height
    // bytes with no padding between rows.
    iface_RemapPalette(&ifpopup.saved, remap, 1, 49, &ifpopup.popup);
    const size_t bytes = size_t(screen.width) * size_t(screen.height);
    for (size_t i = 0; i < bytes; ++i)
        ifpopup.captured.bits[i] = remap[screen.bits[i]];
    ifpopup.normalMap[0] = ifpopup.highlightMap[0] = 0;
    // Glyph values shift down into the popup palette, 16 entries apart for the two styles: 255
    // becomes 210 in the normal map and 226 in the highlight map. Small values wrap in the byte,
    // so 1 becomes 212 and 228. Value 0 stays 0 in both.
    for (int v = 1; v < 256; ++v) {
        ifpopup.normalMap[v] = uint8_t(v - 45);
        ifpopup.highlightMap[v] = uint8_t(v - 29);
    }
    Display_ClearPaletteProtection();
    IFace_host.unlockScreen(&screen);

    IFace_host.blankBuffers(1, 1);
    if (IFace_host.lockScreen(&screen) == 0) {
        Graph_Blit(&screen, nullptr, 0, 0, &ifpopup.captured);
        IFace_host.unlockScreen(&screen);
    }
    // The captured pixels now index the popup palette, so the display goes black before the flip
    // and gets the new palette after it; otherwise the image would show for a moment in the old
    // colours.
    Display_SetZeroPalette();
    IFace_host.pageFlip();
    Display_SetPaletteRange(&ifpopup.popup, 0, 256);
    Display_SetColorizeLevel(0);
    Display_SetTintLevel(0);
    ifpopup.active = 1;
    IFace_host.pauseInput();
    return 0;
}

static void ifpopup_End(int keep)
{
    // Keeping the screen skips the palette, levels and protection, but the image is still freed
    // and input resumed below. When restoring, the old protection goes back last, after the whole
    // palette has been written.
    if (!keep) {
        Display_ClearPaletteProtection();
        IFace_host.blankBuffers(1, 1);
        Display_SetColorizeLevel(ifpopup.savedColorize);
        Display_SetTintLevel(ifpopup.savedTint);
        Display_SetPaletteRange(&ifpopup.saved, 0, 256);
        Display_SetPaletteProtection(ifpopup.savedProtection);
    }
    if (ifpopup.active) {
        Graph_FreeBitmap(&ifpopup.captured);
        IFace_host.resumeInput();
    }
    ifpopup.active = 0;
}

int IFace_Popup(int32_t operation, int32_t argument, uintptr_t pointer)
{
    switch (operation) {
    case IFACE_POPUP_OPEN:
        // Only the first open uses the percentage and colour; a nested one just raises the count.
        if (ifpopup.count == 0 && ifpopup_Open(argument, uint32_t(pointer)) != 0)
            return 1;
        ++ifpopup.count;
        return 0;
    case IFACE_POPUP_REDRAW: {
        if (!ifpopup.active)
            return 1;
        Bitmap screen{};
        if (IFace_host.lockScreen(&screen) == 0) {
            Graph_Blit(&screen, nullptr, 0, 0, &ifpopup.captured);
            IFace_host.unlockScreen(&screen);
        }
        return 0;
    }
    case IFACE_POPUP_CLOSE:
        if (ifpopup.count <= 0)
            return 0;
        // The argument of an inner close has no effect, since only the close that reaches 0
        // decides between keeping and restoring.
        if (--ifpopup.count == 0 && ifpopup.active)
            ifpopup_End(argument);
        return 0;
    case IFACE_POPUP_PULSE: {
        const int32_t level = iface_PulseLevel(ifpopup_Services()->getTime());
        // Both ends of the blend are rebuilt on each call, one from entries 212 to 219 and the
        // other from the highlight colours saved at open. The pulse therefore depends on the time
        // alone and not on the previous blended result.
        Palette from = ifpopup.popup, to = ifpopup.popup;
        for (int i = 0; i < 8; ++i) {
            from.entries[IFACE_TEXT_HIGHLIGHT + i] = ifpopup.popup.entries[212 + i];
            to.entries[IFACE_TEXT_HIGHLIGHT + i] = ifpopup.savedHighlight.entries[IFACE_TEXT_HIGHLIGHT + i];
        }
        iface_BlendPalette(&from, &to, &ifpopup.popup, IFACE_TEXT_HIGHLIGHT, IFACE_TEXT_HIGHLIGHT + 7, level);
        Display_SetPaletteRange(&ifpopup.popup, 0, 256);
        return 0;
    }
    case IFACE_POPUP_TEXTMAP:
        if (auto* context = reinterpret_cast<TextContext*>(pointer)) {
            if (argument == 0)
                context->colorMap = ifpopup.normalMap;
            else if (argument == 1)
                context->colorMap = ifpopup.highlightMap;
        }
        return 0;
    case IFACE_POPUP_BACKGROUND:
        // Only the header is copied: the layer still owns the pixels, and they are freed when it
        // ends.
        if (argument == 1 && pointer)
            *reinterpret_cast<Bitmap*>(pointer) = ifpopup.captured;
        return 0;
    case IFACE_POPUP_FORCECLOSE:
        if (ifpopup.count <= 0)
            return 0;
        // Dropping the count to 1 makes the single close below the last one, however many popups
        // were nested.
        ifpopup.count = 1;
        return IFace_Popup(IFACE_POPUP_CLOSE, argument, 0);
    case IFACE_POPUP_PALETTE:
        if (auto* out = reinterpret_cast<Palette*>(pointer))
            *out = argument == 0 ? ifpopup.saved : ifpopup.popup;
        return 0;
    default:
        return 1;
    }
}

// ---------------------------------------------------------------- pictures

IFACE_PICTURE* IFace_LoadPicture(const char* name)
{
    ModuleServices* phs = ifpopup_Services();
    auto* picture = static_cast<IFACE_PICTURE*>(phs->memAlloc(sizeof(IFACE_PICTURE)));
    if (!picture)
        return nullptr;
    memset(picture, 0, sizeof *picture);
    picture->bitmapResource = name ? Res_Alloc(ResType("PBMP"), name) : 0;
    if (!picture->bitmapResource) {
        IFace_Free(picture);
        return nullptr;
    }
    auto record = reinterpret_cast<MHANDLE>(picture->bitmapResource);
    picture->bitmap = *static_cast<const Bitmap*>(phs->handleLock(record));
    phs->handleUnlock(record);
    picture->locked = picture->bitmap;
    // The pixels are locked only inside IFace_DrawPicture, so no pointer is kept between draws.
    picture->locked.bits = nullptr;
    // A missing palette is not an error: the field stays 0 and IFace_FreePicture skips it.
    picture->paletteResource = Res_Alloc(ResType("PCXP"), name);
    return picture;
}

int IFace_DrawPicture(Bitmap* target, ClipRect* clip, IFACE_PICTURE* picture)
{
    if (!picture || !picture->bitmap.handle)
        return 0;
    ModuleServices* phs = ifpopup_Services();
    picture->locked = picture->bitmap;
    picture->locked.bits = static_cast<uint8_t*>(phs->handleLock(picture->bitmap.handle));
    Graph_Blit(target, clip, 0, 0, &picture->locked);
    phs->handleUnlock(picture->bitmap.handle);
    picture->locked.bits = nullptr;
    return 0;
}

int IFace_FreePicture(IFACE_PICTURE* picture)
{
    if (!picture)
        return 1;
    int result = 1;
    if (picture->paletteResource)
        Res_Free(picture->paletteResource);
    if (picture->bitmapResource) {
        Res_Free(picture->bitmapResource);
        result = 0;
    }
    IFace_Free(picture);
    return result;
}

void IFace_FadeToColour(uint32_t milliseconds, uint32_t colour)
{
    Palette start, target, step;
    Display_GetPaletteRange(&start, 0, 256);
    for (uint32_t& entry : target.entries)
        entry = colour & 0xFFFFFF;
    const uint32_t t0 = OsClock_GetTime();
    // Unsigned subtraction keeps the elapsed time right when the clock wraps. A duration of 0
    // never enters the loop, so the division inside cannot be by zero.
    for (uint32_t now = t0; now - t0 < milliseconds; now = OsClock_GetTime()) {
        // Each step blends from the starting palette, so rounding does not build up: 250 of 1000
        // milliseconds gives 25 percent. The exact target is written after the loop.
        iface_BlendPalette(&start, &target, &step, 0, 255, int32_t((now - t0) * 100 / milliseconds));
        Display_SetPaletteRange(&step, 0, 256);
        OsClock_Advance(1);   // a held clock moves while the fade waits
    }
    Display_SetPaletteRange(&target, 0, 256);
    if ((colour & 0xFFFFFF) == 0)
        IFace_host.blankBuffers(1, 1);
}
