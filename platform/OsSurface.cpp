/*
 * Keeps display objects in memory, each with a cooperation state, an optional mode, a front and
 * back pixel buffer and an optional palette. A caller creates a display, may take the screen
 * exclusively and set a mode, then creates buffers, locks or fills them and flips. A flip swaps
 * the buffer roles and, under the SDL back end, converts the front buffer to 32-bit pixels for the
 * window. The list of displays, the exclusive holder and the test modes are shared by all calls
 * and have no locking here, so callers must not run them concurrently.
 */
#include "platform/OsSurface.h"

#include "platform/OsBackend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The state behind one OsDisplay handle. The size, depth and pitch describe the buffers and are
// zero while there are none; the mode is separate, and changing it leaves existing buffers as they
// are.
struct DisplayRecord {
    int device = 0;
    OsWindow window = nullptr;
    uint32_t cooperation = OS_COOP_NORMAL;
    bool hasMode = false;
    OsDisplayModeDesc mode{};
    bool hasBuffers = false;
    std::vector<uint8_t> buffers[2];
    int frontIndex = 0;          // buffers[frontIndex] is the front buffer
    bool locked[2] = {};         // by OS_BUFFER_*
    // While set, lock, flip and fill are refused; the pixels themselves are kept.
    bool lost = false;
    int width = 0;
    int height = 0;
    int bpp = 0;
    // Bytes per row, width * bpp / 8 with no padding.
    int pitch = 0;
    bool hasPalette = false;
    OsPaletteEntry palette[256] = {};
    std::vector<uint32_t> shown;   // the converted frame handed to the window
};

// A handle is the address of its record, so records are allocated singly: growing the vector moves
// the pointers but not the records.
std::vector<std::unique_ptr<DisplayRecord>> surfaceDisplays;
DisplayRecord* surfaceExclusive;   // the object that holds the screen, or 0
// When not empty, this list replaces the built-in modes.
std::vector<OsDisplayModeDesc> surfaceTestModes;

constexpr int surfaceMaxSide = 16384;

// Compares the handle with live records and does not dereference it, so null or an unknown handle
// simply gives null. The public calls that take a handle go through here first.
DisplayRecord* surface_Find(OsDisplay display)
{
    for (auto& record : surfaceDisplays)
        if (reinterpret_cast<OsDisplay>(record.get()) == display)
            return record.get();
    return nullptr;
}

// Returns a copy, so a callback that changes the test modes during enumeration does not disturb
// the loop. The built-in list has 3 depths times 9 sizes, 27 modes, with the 8-bit ones first.
std::vector<OsDisplayModeDesc> surface_Modes()
{
    if (!surfaceTestModes.empty())
        return surfaceTestModes;
    // Every frame is scaled to the screen, so every device offers the same
    // modes whatever its real size.
    static const int sizes[][2] = {{320, 200}, {320, 240}, {400, 300}, {512, 384}, {640, 400},
                                   {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    static const int depths[] = {8, 16, 32};
    std::vector<OsDisplayModeDesc> modes;
    for (int bpp : depths)
        for (const auto& size : sizes)
            modes.push_back({size[0], size[1], bpp, bpp == 8 ? uint32_t{OS_MODE_PALETTE} : 0u});
    return modes;
}

// Must pass before a value is used as an index into locked or given to surface_Buffer, which takes
// anything but OS_BUFFER_FRONT as the back.
bool surface_ValidWhich(int which)
{
    return which == OS_BUFFER_BACK || which == OS_BUFFER_FRONT;
}

// Turns a role into storage. With frontIndex 0 the front is buffers[0] and the back is 0 ^ 1 = 1;
// after a flip the two change places.
std::vector<uint8_t>& surface_Buffer(DisplayRecord* record, int which)
{
    return record->buffers[which == OS_BUFFER_FRONT ? record->frontIndex : record->frontIndex ^ 1];
}

// Gives up the screen if this record holds it, and otherwise does nothing. The mode goes with it,
// since a mode can be set only by the exclusive holder.
void surface_LeaveExclusive(DisplayRecord* record)
{
    if (surfaceExclusive != record)
        return;
    surfaceExclusive = nullptr;
    record->hasMode = false;
    // The window may have been destroyed since it was attached, so it is tested before its host is
    // asked to leave full screen.
    if (OsWindow_IsWindow(record->window))
        if (void* host = OsWindow_Host(record->window))
            OsBackend_Ops()->setFullscreen(host, 0);
}

// Puts the buffer state back to that of a new record; the mode, window and palette stay. It also
// cleans up after an allocation that failed halfway, so it must work with one buffer filled and
// the other empty.
void surface_FreeBuffers(DisplayRecord* record)
{
    record->hasBuffers = false;
    // Swapping with an empty vector releases the memory, where clear() would keep the capacity.
    for (auto& buffer : record->buffers)
        std::vector<uint8_t>().swap(buffer);
    record->locked[0] = record->locked[1] = false;
    record->lost = false;
    record->width = record->height = record->bpp = record->pitch = 0;
    record->frontIndex = 0;
}

// The front buffer as 0x00RRGGBB pixels into out (width x height).
void surface_ConvertFront(DisplayRecord* record, uint32_t* out)
{
    const uint8_t* pixels = surface_Buffer(record, OS_BUFFER_FRONT).data();
    if (record->bpp == 8) {
        // An 8-bit frame without a palette comes out entirely black.
        static const OsPaletteEntry black[256] = {};
        OsSurface_ConvertFrame(pixels, record->pitch, record->width, record->height,
                               record->hasPalette ? record->palette : black, out);
        return;
    }
    for (int y = 0; y < record->height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(record->pitch);
        uint32_t* target = out + static_cast<size_t>(y) * static_cast<size_t>(record->width);
        for (int x = 0; x < record->width; ++x) {
            if (record->bpp == 16) {
                uint16_t v;
                memcpy(&v, row + 2 * x, 2);
                // Pixels are 5-6-5. The high bits of each channel are repeated in its low bits so
                // that full intensity reaches 255: red 31 gives 248 | 7 = 255, and blue 16 gives
                // 128 | 4 = 132.
                uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                target[x] = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
            } else {
                uint32_t v;
                memcpy(&v, row + 4 * x, 4);
                // The top byte is unused and is cleared to keep the 0x00RRGGBB form.
                target[x] = v & 0xFFFFFF;
            }
        }
    }
}

// Shows the front buffer in the window. Headless keeps the buffers only: a
// test converts when it reads the frame back.
void surface_Present(DisplayRecord* record)
{
    if (!record->hasBuffers || OsBackend_Kind() != OS_BACKEND_SDL || !OsWindow_IsWindow(record->window))
        return;
    // The vector stays with the record, so frames of the same size reuse its memory.
    record->shown.resize(static_cast<size_t>(record->width) * static_cast<size_t>(record->height));
    surface_ConvertFront(record, record->shown.data());
    OsWindow_PresentFrame(record->window, record->shown.data(), record->width, record->height);
}

}  // namespace

// ---- Devices and modes ----

int OsSurface_EnumDevices(OsDisplayDeviceFunc callback, void* user)
{
    // The error code travels through an int here, unlike in most calls below, which return
    // uint32_t.
    if (!callback)
        return static_cast<int>(OS_SURFACE_ERR_INVALIDPARAMS);
    const OsBackendOps* ops = OsBackend_Ops();
    // The number of devices is not asked for; the loop ends at the first index the back end
    // refuses.
    for (int index = 0;; ++index) {
        OsDisplayDeviceInfo info{};
        int width = 0, height = 0;
        if (ops->displayInfo(index, info.description, sizeof info.description, &width, &height) != 0)
            break;
        info.index = index;
        info.primary = index == 0 ? 1 : 0;
        // The first device is plain "display" and the numbering then starts at 2: index 1 becomes
        // "display2".
        if (index == 0)
            snprintf(info.driverName, sizeof info.driverName, "display");
        else
            snprintf(info.driverName, sizeof info.driverName, "display%d", index + 1);
        // A zero from the callback stops the enumeration, which still counts as success.
        if (!callback(&info, user))
            break;
    }
    return 0;
}

// Reports the primary screen, index 0. Either pointer may be null when that side is not wanted.
uint32_t OsSurface_GetScreenSize(int* width, int* height)
{
    int w = 0, h = 0;
    if (OsBackend_Ops()->displayInfo(0, nullptr, 0, &w, &h) != 0)
        return OS_SURFACE_ERR_NODEVICE;
    if (surfaceExclusive && surfaceExclusive->hasMode && OsBackend_Kind() == OS_BACKEND_HEADLESS) {
        // Headless, the screen takes the mode that was set.
        w = surfaceExclusive->mode.width;
        h = surfaceExclusive->mode.height;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return OS_SURFACE_OK;
}

// ---- Display objects ----

OsDisplay OsSurface_CreateDisplay(int device, uint32_t* result)
{
    int w = 0, h = 0;
    // The size is thrown away; the query only proves that the device exists.
    if (device < 0 || OsBackend_Ops()->displayInfo(device, nullptr, 0, &w, &h) != 0) {
        if (result)
            *result = OS_SURFACE_ERR_NODEVICE;
        return nullptr;
    }
    auto record = std::make_unique<DisplayRecord>();
    record->device = device;
    // The handle is taken before the move, after which record would be null.
    OsDisplay display = reinterpret_cast<OsDisplay>(record.get());
    surfaceDisplays.push_back(std::move(record));
    if (result)
        *result = OS_SURFACE_OK;
    return display;
}

uint32_t OsSurface_ReleaseDisplay(OsDisplay display)
{
    DisplayRecord* record = surface_Find(display);
    if (!record)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    // The screen must be given up before the erase, which destroys the record: surfaceExclusive
    // would otherwise point at freed memory and later displays could not take the screen.
    surface_FreeBuffers(record);
    surface_LeaveExclusive(record);
    surfaceDisplays.erase(std::find_if(surfaceDisplays.begin(), surfaceDisplays.end(),
                                       [record](const auto& r) { return r.get() == record; }));
    return OS_SURFACE_OK;
}

uint32_t OsSurface_EnumModes(OsDisplay display, OsDisplayModeFunc callback, void* user)
{
    if (!surface_Find(display) || !callback)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    for (const OsDisplayModeDesc& mode : surface_Modes())
        if (!callback(&mode, user))
            break;
    return OS_SURFACE_OK;
}

// Attaches a window and takes or gives up the screen. Only one display can be exclusive at a time,
// and that needs the full-screen flag and a live window. In normal cooperation the window may be
// null, which detaches the display.
uint32_t OsSurface_SetCooperation(OsDisplay display, OsWindow window, uint32_t flags)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || (flags & ~uint32_t{OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN}) != 0)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (window && !OsWindow_IsWindow(window))
        return OS_SURFACE_ERR_NOWINDOW;
    if (flags & OS_COOP_EXCLUSIVE) {
        if (!(flags & OS_COOP_FULLSCREEN))
            return OS_SURFACE_ERR_INVALIDPARAMS;
        if (!window)
            return OS_SURFACE_ERR_NOWINDOW;
        if (surfaceExclusive && surfaceExclusive != record)
            return OS_SURFACE_ERR_EXCLUSIVEHELD;
        // Moving to another window first takes the old one out of full screen. This also drops the
        // mode, so it must be set again; repeating the call with the same window keeps it.
        if (surfaceExclusive == record && record->window != window)
            surface_LeaveExclusive(record);
        record->window = window;
        record->cooperation = flags;
        surfaceExclusive = record;
        if (void* host = OsWindow_Host(window))
            OsBackend_Ops()->setFullscreen(host, 1);
        return OS_SURFACE_OK;
    }
    // What can still arrive here is the full-screen flag without the exclusive one, which is
    // refused.
    if (flags != OS_COOP_NORMAL)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    surface_LeaveExclusive(record);
    record->window = window;
    record->cooperation = OS_COOP_NORMAL;
    return OS_SURFACE_OK;
}

// Records the mode only if size and depth exactly match one on offer, and only for the exclusive
// holder. Nothing is resized; buffers take the mode when they are next created.
uint32_t OsSurface_SetMode(OsDisplay display, int width, int height, int bpp)
{
    DisplayRecord* record = surface_Find(display);
    if (!record)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (surfaceExclusive != record)
        return OS_SURFACE_ERR_NOEXCLUSIVE;
    for (const OsDisplayModeDesc& mode : surface_Modes())
        if (mode.width == width && mode.height == height && mode.bpp == bpp) {
            record->mode = mode;
            record->hasMode = true;
            return OS_SURFACE_OK;
        }
    return OS_SURFACE_ERR_INVALIDMODE;
}

// Forgets the mode but keeps the screen and the buffers. Until another mode is set, an exclusive
// display cannot create buffers.
uint32_t OsSurface_RestoreMode(OsDisplay display)
{
    DisplayRecord* record = surface_Find(display);
    if (!record)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    record->hasMode = false;
    return OS_SURFACE_OK;
}

uint32_t OsSurface_GetMode(OsDisplay display, OsDisplayModeDesc* mode)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || !mode)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasMode)
        return OS_SURFACE_ERR_NOMODE;
    *mode = record->mode;
    return OS_SURFACE_OK;
}

// ---- The flipping pair ----

uint32_t OsSurface_CreateBuffers(OsDisplay display, int width, int height, int bpp)
{
    DisplayRecord* record = surface_Find(display);
    if (!record)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (record->hasBuffers)
        return OS_SURFACE_ERR_BUFFERSEXIST;
    // An exclusive display takes size and depth from its mode. A zero argument means "as the
    // mode"; any other value must agree with it, so with 640x480 set, a width of 0 or 640 passes
    // and 800 fails.
    if (surfaceExclusive == record) {
        if (!record->hasMode)
            return OS_SURFACE_ERR_NOMODE;
        if ((width && width != record->mode.width) || (height && height != record->mode.height) ||
            (bpp && bpp != record->mode.bpp))
            return OS_SURFACE_ERR_INVALIDPARAMS;
        width = record->mode.width;
        height = record->mode.height;
        bpp = record->mode.bpp;
    } else {
        // Windowed buffers are always 8-bit, and a bpp of 0 means the same. The side limit keeps
        // one buffer to at most 16384 * 16384 = 268435456 bytes.
        if (width <= 0 || height <= 0 || width > surfaceMaxSide || height > surfaceMaxSide || (bpp != 0 && bpp != 8))
            return OS_SURFACE_ERR_INVALIDPARAMS;
        bpp = 8;
    }
    // For 640x480 at 16 bits the pitch is 640 * 2 = 1280 and each buffer has 1280 * 480 = 614400
    // bytes.
    size_t pitch = static_cast<size_t>(width) * static_cast<size_t>(bpp / 8);
    size_t bytes = pitch * static_cast<size_t>(height);
    try {
        record->buffers[0].assign(bytes, 0);
        record->buffers[1].assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        // The second allocation can fail after the first succeeded, so both are released.
        surface_FreeBuffers(record);
        return OS_SURFACE_ERR_OUTOFMEMORY;
    }
    record->width = width;
    record->height = height;
    record->bpp = bpp;
    record->pitch = static_cast<int>(pitch);
    record->frontIndex = 0;
    record->locked[0] = record->locked[1] = false;
    record->lost = false;
    // Set last, once both buffers and their description are complete, since the other calls rely
    // on this flag alone.
    record->hasBuffers = true;
    return OS_SURFACE_OK;
}

// Locks do not hold this up, so a pixel pointer obtained from a lock must not be used afterwards.
uint32_t OsSurface_ReleaseBuffers(OsDisplay display)
{
    DisplayRecord* record = surface_Find(display);
    if (!record)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasBuffers)
        return OS_SURFACE_ERR_NOBUFFERS;
    surface_FreeBuffers(record);
    return OS_SURFACE_OK;
}

int OsSurface_HasBuffers(OsDisplay display)
{
    DisplayRecord* record = surface_Find(display);
    return record && record->hasBuffers ? 1 : 0;
}

uint32_t OsSurface_Describe(OsDisplay display, int which, OsSurfaceDesc* desc)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || !surface_ValidWhich(which) || !desc)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasBuffers)
        return OS_SURFACE_ERR_NOBUFFERS;
    // The pixel address is given out only while that buffer is locked; otherwise bits is null and
    // just the layout is filled in.
    desc->bits = record->locked[which] ? surface_Buffer(record, which).data() : nullptr;
    desc->pitch = record->pitch;
    desc->width = record->width;
    desc->height = record->height;
    desc->bpp = record->bpp;
    return OS_SURFACE_OK;
}

// Each role has a single lock that does not nest, so a second lock before the unlock fails. Front
// and back may be locked together.
uint32_t OsSurface_Lock(OsDisplay display, int which, OsSurfaceDesc* desc)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || !surface_ValidWhich(which) || !desc)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasBuffers)
        return OS_SURFACE_ERR_NOBUFFERS;
    if (record->lost)
        return OS_SURFACE_ERR_LOST;
    if (record->locked[which])
        return OS_SURFACE_ERR_LOCKED;
    // Must come before the describe call, which would otherwise return null bits.
    record->locked[which] = true;
    return OsSurface_Describe(display, which, desc);
}

// Works on a lost surface too, so a lock held at the time of the loss can still be released.
uint32_t OsSurface_Unlock(OsDisplay display, int which)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || !surface_ValidWhich(which))
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasBuffers)
        return OS_SURFACE_ERR_NOBUFFERS;
    if (!record->locked[which])
        return OS_SURFACE_ERR_NOTLOCKED;
    record->locked[which] = false;
    return OS_SURFACE_OK;
}

uint32_t OsSurface_Flip(OsDisplay display)
{
    DisplayRecord* record = surface_Find(display);
    if (!record)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasBuffers)
        return OS_SURFACE_ERR_NOBUFFERS;
    if (record->lost)
        return OS_SURFACE_ERR_LOST;
    // Locks are kept by role, not by storage. Swapping with one held would leave its flag on the
    // other buffer, so both must be free.
    if (record->locked[0] || record->locked[1])
        return OS_SURFACE_ERR_LOCKED;
    // No pixels are copied: the old front becomes the back with its contents intact, so the next
    // frame must be drawn over the one before last.
    record->frontIndex ^= 1;
    surface_Present(record);
    return OS_SURFACE_OK;
}

// Fills the rectangle from (x0, y0) up to but not including (x1, y1). It needs no lock and does
// not present; colour is a raw pixel value, a palette index at 8 bits.
uint32_t OsSurface_Fill(OsDisplay display, int which, int x0, int y0, int x1, int y1, uint32_t colour)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || !surface_ValidWhich(which))
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasBuffers)
        return OS_SURFACE_ERR_NOBUFFERS;
    if (record->lost)
        return OS_SURFACE_ERR_LOST;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, record->width);
    y1 = std::min(y1, record->height);
    // A rectangle that is empty, inverted or wholly outside counts as success. At width 320, x
    // from -10 to 5 is clipped to 0 to 5, while 400 to 500 becomes 400 to 320 and draws nothing.
    if (x0 >= x1 || y0 >= y1)
        return OS_SURFACE_OK;
    uint8_t* pixels = surface_Buffer(record, which).data();
    int bytes = record->bpp / 8;
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(record->pitch);
        if (bytes == 1) {
            memset(row + x0, static_cast<int>(colour & 0xFF), static_cast<size_t>(x1 - x0));
            continue;
        }
        // Copies the leading bytes of colour as they lie in memory, which at 16 bits are its low
        // half on a little-endian machine.
        for (int x = x0; x < x1; ++x)
            memcpy(row + static_cast<size_t>(x) * static_cast<size_t>(bytes), &colour, static_cast<size_t>(bytes));
    }
    return OS_SURFACE_OK;
}

// Shared by the two calls below. Only the flag changes, so after a restore the pixels, roles and
// locks are as they were.
static uint32_t surface_SetLost(OsDisplay display, bool lost)
{
    DisplayRecord* record = surface_Find(display);
    if (!record)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasBuffers)
        return OS_SURFACE_ERR_NOBUFFERS;
    record->lost = lost;
    return OS_SURFACE_OK;
}

uint32_t OsSurface_InjectLost(OsDisplay display)
{
    return surface_SetLost(display, true);
}

uint32_t OsSurface_Restore(OsDisplay display)
{
    return surface_SetLost(display, false);
}

// ---- The palette ----

uint32_t OsSurface_CreatePalette(OsDisplay display, const OsPaletteEntry* entries256)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || !entries256)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    // All 256 entries are copied, so the caller's array need not outlive the call. An existing
    // palette is replaced, and the window is not refreshed until the next present.
    memcpy(record->palette, entries256, sizeof record->palette);
    record->hasPalette = true;
    return OS_SURFACE_OK;
}

// Only the flag is cleared; from then on 8-bit frames convert to black.
uint32_t OsSurface_ReleasePalette(OsDisplay display)
{
    DisplayRecord* record = surface_Find(display);
    if (!record)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasPalette)
        return OS_SURFACE_ERR_NOPALETTE;
    record->hasPalette = false;
    return OS_SURFACE_OK;
}

int OsSurface_HasPalette(OsDisplay display)
{
    DisplayRecord* record = surface_Find(display);
    return record && record->hasPalette ? 1 : 0;
}

uint32_t OsSurface_SetPaletteEntries(OsDisplay display, int first, int count, const OsPaletteEntry* entries)
{
    DisplayRecord* record = surface_Find(display);
    // Comparing count with 256 - first avoids overflow in first + count. From entry 250, a count
    // of 6 fits and 7 does not; first 256 with count 0 is a valid empty range.
    if (!record || first < 0 || count < 0 || first > 256 || count > 256 - first || (count > 0 && !entries))
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasPalette)
        return OS_SURFACE_ERR_NOPALETTE;
    if (count > 0)
        memcpy(record->palette + first, entries, sizeof(OsPaletteEntry) * static_cast<size_t>(count));
    // A palette change shows at once, as on a palette-driven screen.
    if (record->bpp == 8)
        surface_Present(record);
    return OS_SURFACE_OK;
}

// Takes the same ranges as the setter; with a count of 0, entries may be null.
uint32_t OsSurface_GetPaletteEntries(OsDisplay display, int first, int count, OsPaletteEntry* entries)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || first < 0 || count < 0 || first > 256 || count > 256 - first || (count > 0 && !entries))
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasPalette)
        return OS_SURFACE_ERR_NOPALETTE;
    if (count > 0)
        memcpy(entries, record->palette + first, sizeof(OsPaletteEntry) * static_cast<size_t>(count));
    return OS_SURFACE_OK;
}

// ---- Reading frames back ----

uint32_t OsSurface_ReadBuffer(OsDisplay display, int which, uint8_t* out, int capacity)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || !surface_ValidWhich(which) || !out || capacity < 0)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasBuffers)
        return OS_SURFACE_ERR_NOBUFFERS;
    const std::vector<uint8_t>& buffer = surface_Buffer(record, which);
    // The capacity is in bytes, and a smaller one silently cuts the copy short. The pixels come
    // out raw, in the buffer's own depth and without the palette.
    memcpy(out, buffer.data(), std::min(buffer.size(), static_cast<size_t>(capacity)));
    return OS_SURFACE_OK;
}

// Reads the front buffer as converted pixels, and works under any back end. With out null or
// capacity 0 it only reports the size, so a caller can ask first and allocate width * height
// pixels.
uint32_t OsSurface_ReadFrame(OsDisplay display, uint32_t* out, int capacity, int* width, int* height)
{
    DisplayRecord* record = surface_Find(display);
    if (!record || capacity < 0)
        return OS_SURFACE_ERR_INVALIDPARAMS;
    if (!record->hasBuffers)
        return OS_SURFACE_ERR_NOBUFFERS;
    if (width)
        *width = record->width;
    if (height)
        *height = record->height;
    if (!out || capacity == 0)
        return OS_SURFACE_OK;
    size_t pixels = static_cast<size_t>(record->width) * static_cast<size_t>(record->height);
    if (static_cast<size_t>(capacity) >= pixels) {
        surface_ConvertFront(record, out);
    } else {
        // The conversion writes whole frames, so when out is too small it goes to a temporary and
        // only the first capacity pixels are copied. A 320x200 frame needs 64000.
        std::vector<uint32_t> frame(pixels);
        surface_ConvertFront(record, frame.data());
        std::copy_n(frame.begin(), capacity, out);
    }
    return OS_SURFACE_OK;
}

void OsSurface_ConvertFrame(const uint8_t* pixels, int pitch, int width, int height,
                            const OsPaletteEntry* palette256, uint32_t* out)
{
    if (!pixels || !palette256 || !out || width <= 0 || height <= 0)
        return;
    // Packing the colours once leaves a single lookup per pixel. Red 1, green 2, blue 3 becomes
    // 0x010203.
    uint32_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = (uint32_t{palette256[i].red} << 16) | (uint32_t{palette256[i].green} << 8) | palette256[i].blue;
    for (int y = 0; y < height; ++y) {
        // The offset is signed, so the pitch may exceed the width or be negative for rows stored
        // bottom up; the output rows are always packed.
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        uint32_t* target = out + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x)
            target[x] = table[row[x]];
    }
}

OsDisplay OsSurface_DisplayOf(OsWindow window)
{
    if (!window)
        return nullptr;
    // Searched from the newest, so if several displays share a window the one created last is
    // found.
    for (auto it = surfaceDisplays.rbegin(); it != surfaceDisplays.rend(); ++it)
        if ((*it)->window == window)
            return reinterpret_cast<OsDisplay>(it->get());
    return nullptr;
}

int OsSurface_DisplayCount(void)
{
    return static_cast<int>(surfaceDisplays.size());
}

// Copies the given modes; null or a count of zero or less brings the built-in list back. A mode
// already set on a display is not touched.
void OsSurface_SetTestModes(const OsDisplayModeDesc* modes, int count)
{
    if (!modes || count <= 0)
        surfaceTestModes.clear();
    else
        surfaceTestModes.assign(modes, modes + count);
}
