// The Misc module's life cycle and per-level open and close, and the small
// display and save helpers the shell and the other modules share.
#include "game/Misc.h"

#include <cctype>
#include <cstring>

#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Sound.h"
#include "game/MiscPrivate.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/WorldHooks.h"

// Runs the start, stop, save and per-level phases of the module, and offers display, save and lamp
// fuel helpers to other code. Startup registers the corpse logic and the delete callback and loads
// the effect costumes, which last until shutdown; Misc_SysOpen and Misc_SysClose bracket each
// level in between. The sound list is the shared state: a non-null list means a level is open, so
// opening refuses it and closing requires it. Many helpers go through Misc_hooks and fall back to
// a plain default when a hook is null.
ModuleLife misc_life = {"Misc", nullptr, false, false};
LIST misc_soundList;
// A zero entry means the costume is not loaded. Startup accepts that, Misc_SysOpen tries again,
// and shutdown skips it.
intptr_t misc_effectCostumes[MISC_EFFECT_COSTUMES];
MiscHooks Misc_hooks;

namespace {

// The order is the index used for misc_effectCostumes, so the names cannot be rearranged without
// changing which costume a given kind yields.
const char* const misc_effectNames[MISC_EFFECT_COSTUMES] = {"tntboom.nwx", "dust.nwx", "blood.nwx"};

// The sixteen text colours (red, green, blue) and white.
const uint8_t misc_fixedColors[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},    {170, 170, 170}, {85, 85, 85},    {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

uint32_t misc_Rgb(const uint8_t c[3])
{
    // Red goes into the lowest byte: {170, 85, 0} becomes 0x0055AA.
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
}

// Locks the back buffer, fills its visible rectangle with colour 0, unlocks.
void misc_ClearBack(void)
{
    // A buffer that is already locked belongs to some other drawing in progress, so it is neither
    // filled nor unlocked here.
    if (!Display_IsDriverOpen() || Display_IsBufferLocked(DisplayBuffer_Back))
        return;
    BufferInfo info{};
    if (Display_LockBuffer(DisplayBuffer_Back, &info) != 0)
        return;
    Bitmap bitmap{};
    bitmap.bits = info.bits;
    bitmap.width = info.width;
    bitmap.height = info.height;
    bitmap.bytesPerPixel = info.bytesPerPixel;
    // The bitmap describes the whole buffer, while the clip limits the fill to the visible part,
    // which may start at an offset and be smaller.
    ClipRect clip{info.x, info.y, info.visibleWidth, info.visibleHeight};
    Graph_FillRect(&bitmap, &clip, clip.x, clip.y, clip.width, clip.height, 0);
    Display_UnlockBuffer(DisplayBuffer_Back, &info);
}

}  // namespace

// ---- Life cycle ------------------------------------------------------------------------------

int Misc_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&misc_life, services, desc, Misc_SysInitialize))
        return 1;
    // The descriptor is optional; without one only the life record is set up. Misc_SysOpen and
    // Misc_SysClose are not entered in it and have to be called separately for each level.
    if (desc) {
        desc->terminate = Misc_SysTerminate;
        desc->startup = Misc_SysStartup;
        desc->shutdown = Misc_SysShutdown;
        desc->save = Misc_SysSave;
        desc->restore = Misc_SysRestore;
        desc->pause = Misc_Pause;
        desc->resume = Misc_Resume;
    }
    return 0;
}

void Misc_SysTerminate(void)
{
    ModuleLife_Terminate(&misc_life);
}

int Misc_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&misc_life))
        return 1;
    misc_soundList = nullptr;
    misc_ClearCorpseSlots();
    // The symbol may still be there from an earlier startup, so it is added only when the lookup
    // fails.
    if (!CmmEng_FindSymbol("misc_CorpseDispatch"))
        CmmEng_AddFunc("misc_CorpseDispatch", misc_CorpseDispatch, 0);
    for (int i = 0; i < MISC_EFFECT_COSTUMES; ++i)
        misc_effectCostumes[i] = Res_Alloc(ResType("WAXF"), misc_effectNames[i]);
    // The actor module forgets its callbacks when it starts again; a second
    // registration of this one would only find nothing more to do.
    Actor_AddDeleteCallback(misc_ActorDeleted);
    ModuleLife_Started(&misc_life);
    return 0;
}

void Misc_SysShutdown(void)
{
    // The flag is read before ModuleLife_Shutdown, which may change it; the cleanup below must run
    // only if startup had completed.
    const bool wasStarted = misc_life.started;
    ModuleLife_Shutdown(&misc_life);
    if (!wasStarted)
        return;
    // Covers a shutdown while a level is still open, when Misc_SysClose has not dealt with the
    // list.
    if (misc_soundList)
        misc_StopAllSounds();
    for (intptr_t& costume : misc_effectCostumes) {
        if (costume)
            Res_Free(costume);
        // Clearing the entry prevents a second free and makes the next Misc_SysOpen see the
        // costume as not loaded.
        costume = 0;
    }
    misc_ClearCorpseSlots();
}

int Misc_SysSave(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&misc_life, transfer, ModuleTag("MscB"), "Saving: Misc System"))
        return 1;
    ModuleLife_Success(&misc_life);
    return 0;
}

int Misc_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&misc_life, transfer, ModuleTag("MscB")))
        return 1;
    ModuleLife_Success(&misc_life);
    return 0;
}

int Misc_Pause(void)
{
    return 0;
}

void Misc_Resume(void) {}

int Misc_SysOpen(void)
{
    ModuleServices* phs = misc_Services();
    phs->statusPrint("Open: Misc System ");
    // A list left from a level that was not closed makes the open fail, rather than being
    // overwritten and lost with its playing sounds.
    if (misc_soundList) {
        phs->statusPrint("(Fail)\n");
        return 1;
    }
    // Costumes that could not be had at startup (their type was registered
    // later) are tried again for each level.
    for (int i = 0; i < MISC_EFFECT_COSTUMES; ++i)
        if (!misc_effectCostumes[i])
            misc_effectCostumes[i] = Res_Alloc(ResType("WAXF"), misc_effectNames[i]);
    misc_soundList = List_Create(sizeof(PlayingSound), 256);
    if (!misc_soundList) {
        phs->statusPrint("(Fail)\n");
        return 1;
    }
    phs->statusPrint("(Success)\n");
    return 0;
}

int Misc_SysClose(void)
{
    ModuleServices* phs = misc_Services();
    phs->statusPrint("Close: Misc System ");
    if (!misc_soundList) {
        phs->statusPrint("(Fail)\n");
        return 1;
    }
    // Every listed sound is stopped and its callback detached before the
    // list goes, so no finished-event reaches a freed entry.
    misc_StopAllSounds();
    phs->statusPrint("(Success)\n");
    return 0;
}

// ---- Shared queries --------------------------------------------------------------------------

Actor* misc_LocalPlayer(void)
{
    Actor* a = Misc_hooks.localPlayer ? Misc_hooks.localPlayer() : nullptr;
    // A missing hook, no player and an actor that is no longer valid all give null, so callers
    // need a single check.
    return Actor_IsValid(a) ? a : nullptr;
}

bool misc_IsNetworkGame(void)
{
    const WorldHooks* w = WorldHooks_Get();
    // Without a gameKind hook the kind is 0, which counts as not being a network game.
    const int kind = w->gameKind ? w->gameKind() : 0;
    return kind == 4 || kind == 5;
}

// ---- Display helpers ---------------------------------------------------------------------------

void Misc_SetFixedColors(void)
{
    Palette palette{};
    for (int i = 0; i < 16; ++i)
        palette.entries[i] = misc_Rgb(misc_fixedColors[i]);
    // The range has to be unprotected before it is written, since a protected entry keeps its
    // colour; it is protected again afterwards so that later palette changes leave the text
    // colours alone.
    Display_UnprotectPaletteRange(0, 16);
    Display_SetPaletteRange(&palette, 0, 16);
    Display_ProtectPaletteRange(0, 16);
    // Entry 255 is not unprotected first: a protected white keeps its colour.
    Palette white{};
    // Colours are read from the start of the palette passed in, not from the target index, so
    // white sits in entry 0 although it lands in 255.
    white.entries[0] = 0xFFFFFF;
    Display_SetPaletteRange(&white, 255, 1);
}

void Misc_ClearBackBuffer(void)
{
    misc_ClearBack();
}

void Misc_ClearAndFlip(void)
{
    misc_ClearBack();
    if (Display_IsDriverOpen())
        Display_PageFlip();
}

void Misc_ClearScreens(void)
{
    // The hook replaces the whole default sequence, flip included.
    if (Misc_hooks.clearScreens) {
        Misc_hooks.clearScreens();
        return;
    }
    // The flip brings the other buffer to the back, so the second clear reaches the one the first
    // could not.
    Misc_ClearAndFlip();
    misc_ClearBack();
}

void Misc_SetDisplayMode(DisplayModeInfo* mode)
{
    ModuleServices* phs = misc_Services();
    if (!mode) {
        phs->assertFail("An error occurred when switching the display mode.", __FILE__, __LINE__);
        return;
    }
    // Taken before the switch, because the comparison further down has to tell whether the switch
    // replaced the window.
    const OsWindow before = Display_GetMainWindow();
    const int failed = Misc_hooks.setMode ? Misc_hooks.setMode(mode) : Display_SetDisplayMode(mode);
    if (failed) {
        phs->assertFail("An error occurred when switching the display mode.", __FILE__, __LINE__);
        return;
    }
    Misc_ClearScreens();
    if (mode->bitsPerPixel == 8)
        Misc_SetFixedColors();
    // The sound driver is bound to the window it was opened with.
    if (Display_GetMainWindow() != before && Sound_IsDriverOpen()) {
        // Only a driver that is already open is reopened; a closed one stays closed.
        Sound_CloseDriver();
        Sound_OpenDriver(nullptr);
    }
    for (int i = 0; i < 3; ++i)
        if (Misc_hooks.processMessages)
            Misc_hooks.processMessages();
}

// ---- Save helpers ------------------------------------------------------------------------------

int Misc_TransferDword(SaveTransferFunc transfer, void* address)
{
    if (!transfer || !address)
        return 1;
    uint32_t value;
    // Going through a local copy lets the address be unaligned and of any type, which a cast to
    // uint32_t pointer would not allow.
    std::memcpy(&value, address, 4);
    const int result = ModuleLife_TransferDword(transfer, &value);
    // Copied back whatever the result, so after a failed transfer the target holds what the
    // transfer left in the local value.
    std::memcpy(address, &value, 4);
    return result;
}

int Misc_TransferVector(SaveTransferFunc transfer, void* address)
{
    auto* words = static_cast<uint8_t*>(address);
    // Stops at the first failure, leaving earlier words already transferred. A null address is
    // passed on as null, not as a small offset, so the first Misc_TransferDword returns 1.
    for (int i = 0; i < 3; ++i)
        if (int r = Misc_TransferDword(transfer, words ? words + 4 * i : nullptr))
            return r;
    return 0;
}

int Misc_TransferMatrix(SaveTransferFunc transfer, void* address)
{
    // Saving and restoring share this order, so a matrix returns to its own layout. The second
    // word transferred is index 3, at byte 12. Changing the order would scramble matrices in
    // existing saves.
    static const int order[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    auto* words = static_cast<uint8_t*>(address);
    for (int i : order)
        if (int r = Misc_TransferDword(transfer, words ? words + 4 * i : nullptr))
            return r;
    return 0;
}

void Misc_StrUpper(char* text)
{
    if (!text)
        return;
    // The cast matters because toupper is undefined for negative values, which a signed char gives
    // for bytes above 127.
    for (; *text; ++text)
        *text = char(std::toupper(static_cast<unsigned char>(*text)));
}

void Misc_AddLampFuel(int32_t amount)
{
    void* record = Misc_hooks.localPlayerRecord ? Misc_hooks.localPlayerRecord() : nullptr;
    if (!record || !Misc_hooks.pickupItem || !Misc_hooks.getItemCount || !Misc_hooks.setItemCount)
        return;
    // The pickup comes first because it yields the slot that the count calls need; a result
    // outside 1 to 25 ends the call with no count changed.
    const int slot = Misc_hooks.pickupItem(record, "ioil");
    if (slot < 1 || slot > 25)
        return;
    uint32_t count = 0, maxCount = 0;
    if (Misc_hooks.getItemCount(record, slot, &count, &maxCount) != 0)
        return;
    // Worked out in 64 bits so that neither end wraps. With 90 of at most 100, adding 20 gives 110
    // and is cut to 100; with 10, adding -30 gives -20 and is raised to 0.
    int64_t wanted = int64_t(count) + amount;
    if (wanted > int64_t(maxCount))
        wanted = maxCount;
    if (wanted < 0)
        wanted = 0;
    Misc_hooks.setItemCount(record, slot, uint32_t(wanted));
}
