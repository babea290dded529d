// The scope view and its circular mask.

#include "engine/Scope.h"

#include <cstring>

#include "core/Math.h"
#include "devices/Graph.h"
#include "engine/Shade.h"
#include "engine/View.h"

// Renders the scope view into a square buffer and pastes its middle part into the display.
// View_RenderScope works out the pasted size and place, draws through View_Render, then blits
// either the plain square or, with the cloak hook on, a disc. The disc comes from a cached byte
// mask which Scope_ApplyMask rebuilds when the size or diameter changes.
ScopeHooks Scope_hooks;

namespace {

// Owned here: allocated by Scope_BuildMask and released by Scope_FreeMask. The size, diameter and
// built flag are set only once the mask is complete.
uint8_t* g_mask = nullptr;
int32_t g_maskSize = 0, g_maskDiameter = 0;
bool g_maskBuilt = false;

}   // namespace

void Scope_FreeMask(void)
{
    if (g_mask)
        Tarn_Services()->memFree(g_mask);
    g_mask = nullptr;
    g_maskSize = 0;
    g_maskDiameter = 0;
    g_maskBuilt = false;
}

int Scope_BuildMask(int32_t size, int32_t diameter)
{
    // The old mask goes first, so a failed build leaves none and Scope_ApplyMask then leaves the
    // picture uncut.
    Scope_FreeMask();
    if (size < 1 || size > VIEW_MAX_DIMENSION)
        return 1;
    // A disc wider than the square would be cut outside the mask.
    if (diameter > size)
        diameter = size;
    if (diameter < 0)
        diameter = 0;
    g_mask = static_cast<uint8_t*>(Tarn_Services()->memAlloc(size_t(size) * size_t(size)));
    if (!g_mask)
        return 1;
    std::memset(g_mask, 1, size_t(size) * size_t(size));
    const int32_t r = diameter / 2, h = size / 2;
    // Row i counts down from the disc's top, and each pass also clears the mirrored row below. For
    // size 8 and diameter 8, i = 1 gives the root of 16 - 9, rounded to 3, so columns 1 to 6 are
    // cleared in rows 1 and 6.
    for (int32_t i = 0; i <= r; ++i) {
        const int32_t w = Math_FloatToIntRound(Math_Sqrt(float(r * r - (r - i) * (r - i))));
        if (w <= 0)
            continue;
        std::memset(g_mask + size_t(h - r + i) * size_t(size) + size_t(h - w), 0, size_t(2 * w));
        std::memset(g_mask + size_t(size - 1 - (h - r) - i) * size_t(size) + size_t(h - w), 0, size_t(2 * w));
    }
    g_maskSize = size;
    g_maskDiameter = diameter;
    g_maskBuilt = true;
    return 0;
}

void Scope_ApplyMask(int32_t size, int32_t diameter, uint8_t* buffer)
{
    // Compared as Scope_BuildMask stores it; with the raw value, a diameter above the size would
    // force a rebuild on every call.
    const int32_t held = diameter > size ? size : diameter;
    if (!g_maskBuilt || g_maskSize != size || g_maskDiameter != held)
        Scope_BuildMask(size, diameter);
    if (!g_mask || !buffer)
        return;
    const size_t n = size_t(size) * size_t(size);
    for (size_t i = 0; i < n; ++i)
        if (g_mask[i])
            buffer[i] = 0;
}

const uint8_t* Scope_GetMask(int32_t* size, int32_t* diameter)
{
    *size = g_maskSize;
    *diameter = g_maskDiameter;
    return g_mask;
}

int View_RenderScope(View* view, uint8_t* buffer, int32_t centreX, int32_t centreY, Bitmap* display,
                     const ClipRect* viewBox)
{
    if (!view || !buffer)
        return 0;
    // The picture is the scope view's own square: its width is the size the
    // buffer was made for, whatever the main view's size is now.
    const int32_t s = view->width;
    // A box 640 wide gives 640 x 53 / 320 = 106; without a box the whole square is pasted.
    int32_t d = viewBox ? Scope_ScaledSize(viewBox->width) : s;
    if (d > s)
        d = s;
    if (d < 0)
        d = 0;
    Tarn_Services()->statusPrint("ScopeSize = %d, scopeScaledSquareSize = %d\n", int(s), int(d));
    ClipRect dest{centreX - d / 2, centreY - d / 2, d, d};
    if (viewBox) {
        if (dest.x < viewBox->x)
            dest.x = viewBox->x;
        if (dest.y < viewBox->y)
            dest.y = viewBox->y;
        // Cutting at the right or bottom can bring the size to zero or below when the square lies
        // wholly outside; the test before the blit catches that.
        if (dest.x + dest.width > viewBox->x + viewBox->width)
            dest.width = viewBox->width - dest.x + viewBox->x;
        if (dest.y + dest.height > viewBox->y + viewBox->height)
            dest.height = viewBox->height - dest.y + viewBox->y;
    }
    if (Scope_hooks.scopeLight && Scope_hooks.scopeLight()) {
        // The fixed light is global, so its state is saved here and put back after the draw, or
        // later views would be lit the same way.
        const int32_t on = Render_GetFixedLight(), level = Render_GetFixedLightLevel();
        Render_SetFixedLight(1);
        Render_SetFixedLightLevel(31);
        View_Render(view, buffer);
        Render_SetFixedLight(on);
        Render_SetFixedLightLevel(level);
    } else {
        View_Render(view, buffer);
    }
    if (!display || dest.width <= 0 || dest.height <= 0)
        return 0;
    const int32_t k = (s - d) / 2;
    Bitmap source{};
    // Skips k rows and k columns: for s = 100 and d = 60, k is 20 and the offset 2020. The source
    // width stays s because the buffer's rows are s bytes long.
    source.bits = buffer + size_t(k) * size_t(s + 1);
    source.width = s;
    source.height = d;
    source.bytesPerPixel = 1;
    if (Scope_hooks.cloakShown && Scope_hooks.cloakShown()) {
        // The mask covers the whole s x s buffer, so it is applied from the buffer's start, not
        // from the offset source. The bytes it zeroes are the ones the transparent blit leaves
        // out.
        Scope_ApplyMask(s, d, buffer);
        Graph_BlitTransparent(display, &dest, dest.x, dest.y, &source, 0);
    } else {
        Graph_Blit(display, &dest, dest.x, dest.y, &source);
    }
    return 0;
}
