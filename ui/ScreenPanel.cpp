// Screen panels: the pool, the tree, slides, invalidation, the per-frame
// update and the drawing walk.
#include <cstring>

#include "core/Memory.h"
#include "core/Res.h"
#include "devices/Display.h"
#include "engine/Cel.h"
#include "ui/ScreenPrivate.h"

namespace {

MemPool* screen_pool;
int32_t screen_poolFree;

// Walks a subtree depth first, parent before children.
template <typename F>
void screen_Walk(ScreenPanel* panel, F f)
{
    if (!panel)
        return;
    f(panel);
    for (ScreenPanel* c = panel->firstChild; c; c = c->nextSibling)
        screen_Walk(c, f);
}

}  // namespace

int screen_CreatePool(void)
{
    if (screen_pool)
        return 0;
    screen_pool = Memory_CreatePool(sizeof(ScreenPanel), SCREEN_POOL_FIRST, SCREEN_POOL_GROW);
    screen_poolFree = screen_pool ? SCREEN_POOL_FIRST : 0;
    return screen_pool ? 0 : 1;
}

// Panels must be freed before this: destroying the pool does not release their instances and
// costumes, which is the work of screen_FreePanel.
void screen_DestroyPool(void)
{
    if (screen_pool)
        Memory_DestroyPool(screen_pool);
    screen_pool = nullptr;
    screen_poolFree = 0;
}

int32_t screen_PoolFree(void)
{
    if (!screen_pool)
        return 0;
    PoolStats stats{};
    Memory_GetPoolStats(screen_pool, &stats);
    return int32_t(stats.totalItems) - int32_t(stats.poolItems);
}

// Gives the size of layer 0's cell, or 0 x 0 with a return of 0 when there is no layer or the cell
// cannot be locked.
int screen_CelSize(const CostumeFrame* frame, int32_t* width, int32_t* height)
{
    *width = *height = 0;
    if (!frame || frame->layerCount == 0)
        return 0;
    const CostumeCell* cell = Wax_LockCell(frame->layers[0].cell);
    if (!cell)
        return 0;
    *width = int32_t(cell->width);
    *height = int32_t(cell->height);
    Wax_UnlockCell(frame->layers[0].cell);
    return 1;
}

void screen_CelOffsets(const CostumeFrame* frame, int32_t* x, int32_t* y)
{
    *x = *y = 0;
    if (frame && frame->layerCount > 0) {
        *x = frame->layers[0].rawX;
        *y = frame->layers[0].rawY;
    }
}

int screen_Frame(const WaxInstance* instance, CostumeFrame* out)
{
    if (!instance)
        return 1;
    return Wax_CalcFrame(instance, 0, out);
}

// The panel takes over the costume, even on failure: without a free slot it is released here, so
// the caller must not free it again. A new panel has position and minimum 0 and so starts hidden.
ScreenPanel* screen_CreatePanel(ScreenPanel* parent, intptr_t costume, int32_t chor, int32_t clear, int32_t barScale)
{
    auto* panel = screen_pool ? static_cast<ScreenPanel*>(Memory_PoolAlloc(screen_pool)) : nullptr;
    if (!panel) {
        if (costume)
            Res_Free(costume);
        return nullptr;
    }
    std::memset(panel, 0, sizeof *panel);
    if (costume) {
        panel->costume = costume;
        panel->instance = Wax_CreateInstance(costume);
        if (panel->instance) {
            Wax_SetChor(panel->instance, uint32_t(chor));
            CostumeFrame frame;
            if (screen_Frame(panel->instance, &frame) == 0) {
                const StatusBar& bar = screen_state.bar;
                const int32_t sx = barScale ? bar.barScaleX : bar.screenScaleX;
                const int32_t sy = barScale ? bar.barScaleY : bar.screenScaleY;
                int32_t ox, oy, w, h;
                screen_CelOffsets(&frame, &ox, &oy);
                screen_CelSize(&frame, &w, &h);
                panel->x = screen_Scale(ox, sx);
                panel->y = screen_Scale(oy, sy);
                panel->width = screen_Scale(w, sx);
                panel->height = screen_Scale(h, sy);
            }
        }
    }
    panel->clear = clear;
    panel->maximum = SCREEN_ONE;
    panel->lastUpdate = screen_Now();
    panel->shown = -1;
    panel->parent = parent;
    if (parent) {
        // Appended at the end, so siblings are drawn in the order of creation and later ones cover
        // earlier ones.
        ScreenPanel** link = &parent->firstChild;
        while (*link)
            link = &(*link)->nextSibling;
        *link = panel;
    }
    return panel;
}

void screen_FreePanel(ScreenPanel* panel)
{
    if (!panel)
        return;
    // Each recursive call unlinks the child from this panel, which moves firstChild on and ends
    // the loop.
    while (panel->firstChild)
        screen_FreePanel(panel->firstChild);
    if (ScreenPanel* parent = panel->parent) {
        for (ScreenPanel** link = &parent->firstChild; *link; link = &(*link)->nextSibling)
            if (*link == panel) {
                *link = panel->nextSibling;
                break;
            }
    }
    // The instance goes before the costume it was made from.
    if (panel->instance)
        Wax_FreeInstance(panel->instance);
    if (panel->costume)
        Res_Free(panel->costume);
    std::memset(panel, 0, sizeof *panel);
    Memory_PoolFree(panel);
}

void screen_InvalidatePanel(ScreenPanel* panel)
{
    // screen_DrawPanel lowers the count by one each time, so 2 repaints the panel in the next two
    // draws.
    screen_Walk(panel, [](ScreenPanel* p) { p->redraw = 2; });
}

void screen_InvalidateAround(ScreenPanel* panel)
{
    if (!panel)
        return;
    // The parent and the siblings are repainted as well, since a moving panel can uncover or
    // overlap them.
    ScreenPanel* base = panel->parent ? panel->parent : panel;
    base->redraw = 2;
    for (ScreenPanel* c = base->firstChild; c; c = c->nextSibling)
        screen_InvalidatePanel(c);
}

void screen_UpdatePanel(ScreenPanel* panel, int32_t parentVisible, uint32_t now)
{
    if (!panel)
        return;
    // 32-bit fixed point with wrap, as the positions are kept.
    const uint32_t elapsed = now - panel->lastUpdate;
    // The unsigned difference survives a wrap of the clock, and 64 bits keep the product from
    // overflowing. Over a range of 65536 a 150 ms show has speed 436, so it covers 65400 in 150 ms
    // and reaches the clamp just after.
    const int64_t moved = int64_t(panel->position) + int64_t(int32_t(elapsed)) * int64_t(panel->speed);
    int64_t position = moved;
    if (position < panel->minimum) {
        position = panel->minimum;
        panel->speed = 0;
    } else if (position > panel->maximum) {
        position = panel->maximum;
        panel->speed = 0;
    }
    panel->position = int32_t(position);
    // Multiplies two 16.16 fractions in 32 bits by dropping the low 8 bits of each: a parent at
    // 65536 and a position of 32768 give 256 * 128 = 32768. Moves within the dropped bits leave
    // visible unchanged and cause no repaint.
    const uint32_t product = (uint32_t(parentVisible) >> 8) * uint32_t(panel->position >> 8);
    const int32_t visible = int32_t(product);
    if (visible != panel->visible) {
        panel->visible = visible;
        screen_InvalidateAround(panel);
    }
    panel->lastUpdate = now;
    for (ScreenPanel* c = panel->firstChild; c; c = c->nextSibling)
        screen_UpdatePanel(c, panel->visible, now);
}

int screen_IsShown(const ScreenPanel* panel)
{
    // The match is exact, so a panel in mid-slide is neither shown nor hidden.
    return panel && panel->position == panel->maximum;
}

int screen_IsHidden(const ScreenPanel* panel)
{
    return panel && panel->position == panel->minimum;
}

void screen_ShowPanel(ScreenPanel* panel, int32_t ms)
{
    if (!panel || screen_IsShown(panel))
        return;
    if (ms == 0) {
        panel->position = panel->maximum;
        screen_InvalidateAround(panel);
        return;
    }
    // The nudge takes the panel off its minimum at once, so screen_IsHidden is false before the
    // next update; screen_UpdateHearts relies on this to play its sound once.
    panel->position += 1;
    panel->speed = int32_t((int64_t(panel->maximum) - panel->minimum) / ms);
}

void screen_HidePanel(ScreenPanel* panel, int32_t ms)
{
    if (!panel || screen_IsHidden(panel))
        return;
    if (ms == 0) {
        panel->position = panel->minimum;
        screen_InvalidateAround(panel);
        return;
    }
    panel->speed = -SCREEN_ONE / ms;
    panel->position -= 1;
}

void screen_SlidePanel(ScreenPanel* panel, int32_t speed)
{
    if (!panel || speed == 0)
        return;
    panel->speed = speed;
    // No limit is checked here; if the step leaves the range, the next screen_UpdatePanel clamps
    // it and stops the slide.
    panel->position += speed > 0 ? 1 : -1;
}

int screen_DrawPanel(Bitmap* bitmap, const ClipRect* clip, const uint8_t* effect, ScreenPanel* panel)
{
    if (!panel)
        return 0;
    int drawn = 0;
    if (panel->redraw != 0) {
        --panel->redraw;
        ClipRect r{panel->x, panel->y, panel->width, panel->height};
        if (panel->clear)
            Graph_FillRect(bitmap, clip, r.x, r.y, r.width, r.height, 0);
        CostumeFrame frame;
        if (panel->costume && panel->instance && screen_Frame(panel->instance, &frame) == 0) {
            // visible includes the parents' slides, so children sink with their parent: at half
            // visibility a panel 40 high is drawn 20 lower.
            r.y += int32_t((int64_t(SCREEN_ONE - int64_t(panel->visible)) * panel->height) >> 16);
            const ClipRect own{panel->clipX, panel->clipY, panel->clipWidth, panel->clipHeight};
            // The panel's own clip replaces the caller's just when both its sizes are nonzero; the
            // gauge bars set their length this way.
            const ClipRect* c = (panel->clipWidth && panel->clipHeight) ? &own : clip;
            if (r.width > 0 && r.height > 0)
                Cel_Draw(&frame, 0, bitmap, c, &r, nullptr, effect, 0);
            drawn = 1;
        }
    }
    // Children come after the parent and so lie on top, and they are visited even when the parent
    // needs no repaint.
    for (ScreenPanel* c = panel->firstChild; c; c = c->nextSibling)
        drawn |= screen_DrawPanel(bitmap, clip, effect, c);
    return drawn;
}
