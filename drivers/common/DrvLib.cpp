/*
 * Holds the driver's table of host services and does the arithmetic that refits dialog layouts.
 * The table starts out filled with stubs, is overwritten by DrvLib_CopyServices and returns to its
 * first state through DrvLib_ResetServices. Both rescalers measure the old client area, move the
 * window, measure again and then change the controls: one scales them into a centred box and
 * allocates a font, the other only shifts them. Coordinates are computed in 64 bits and clamped
 * when stored as 32-bit values.
 */
#include "drivers/common/DrvLib.h"

#include <cstdlib>
#include <cstring>

#include "platform/OsModule.h"
#include "platform/OsStrings.h"

int Stub_ErrorPrint(const char*, ...)
{
    return 1;
}

int Stub_WarningPrint(const char*, ...)
{
    return 1;
}

int Stub_StatusPrint(const char*, ...)
{
    return 1;
}

int Stub_GetKey(int32_t, const char*, const char*, char*, int32_t)
{
    return 1;
}

int Stub_SetKey(int32_t, const char*, const char*, const char*)
{
    return 1;
}

int Stub_PauseSystem(void)
{
    return 1;
}

int Stub_ResumeSystem(void)
{
    return 1;
}

namespace {
// The initialiser is positional, so its order must follow the fields of _AppServices. The null
// slots at the end get no stub, here or in DrvLib_CopyServices, so code using them has to test
// them first.
constexpr _AppServices drvlib_Defaults = {
    nullptr, 0,
    Stub_ErrorPrint, Stub_WarningPrint, Stub_StatusPrint,
    Stub_GetKey, Stub_SetKey,
    Stub_PauseSystem, Stub_ResumeSystem,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Counts the terminator, which leaves room for 299 characters.
constexpr int drvlib_StringBuffer = 300;

// Widens before subtracting: edges of -2000000000 and 2000000000 give 4000000000, which would
// overflow 32 bits.
int64_t drvlib_Width(const DriverRect& r)
{
    return int64_t{r.right} - r.left;
}

int64_t drvlib_Height(const DriverRect& r)
{
    return int64_t{r.bottom} - r.top;
}

// Saturates instead of wrapping: 3000000000 becomes INT32_MAX.
int32_t drvlib_Clamp(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Converts position and size into the edges the layout stores. The frame stays as it is, so
// DrvLib_ClientRect gives the new client area right after this call.
void drvlib_MoveWindow(DialogLayout* dialog, int32_t x, int32_t y, int32_t width, int32_t height)
{
    dialog->window.left = x;
    dialog->window.top = y;
    dialog->window.right = drvlib_Clamp(int64_t{x} + width);
    dialog->window.bottom = drvlib_Clamp(int64_t{y} + height);
}
}  // namespace

_AppServices sharedAppServices = drvlib_Defaults;

int DrvLib_CopyServices(const _AppServices* services)
{
    if (!services)
        return 1;
    // Replaces the whole table, including stubs set by an earlier call, which is why the empty
    // slots are filled again each time. The host's table must be at least as large as this
    // structure.
    memcpy(&sharedAppServices, services, sizeof sharedAppServices);
    // A host may leave service slots empty (the configuration program has no
    // pause); the driver still calls them unconditionally.
    if (!sharedAppServices.errorPrint)
        sharedAppServices.errorPrint = Stub_ErrorPrint;
    if (!sharedAppServices.warningPrint)
        sharedAppServices.warningPrint = Stub_WarningPrint;
    if (!sharedAppServices.statusPrint)
        sharedAppServices.statusPrint = Stub_StatusPrint;
    if (!sharedAppServices.getKey)
        sharedAppServices.getKey = Stub_GetKey;
    if (!sharedAppServices.setKey)
        sharedAppServices.setKey = Stub_SetKey;
    if (!sharedAppServices.pauseSystem)
        sharedAppServices.pauseSystem = Stub_PauseSystem;
    if (!sharedAppServices.resumeSystem)
        sharedAppServices.resumeSystem = Stub_ResumeSystem;
    return 0;
}

void DrvLib_ResetServices(void)
{
    sharedAppServices = drvlib_Defaults;
}

const void* DrvLib_GetInstance(void)
{
    // Any address inside the library would do; the table serves because each driver library has
    // its own.
    return &sharedAppServices;
}

int DrvLib_DefaultResult(void)
{
    return 0;
}

char* CopyResourceString(const void* instance, uint32_t id)
{
    char path[4096];
    if (!OsModule_GetPath(instance, path, sizeof path))
        return nullptr;
    OsStringTable* table = OsStrings_Open(path);
    if (!table)
        return nullptr;
    char text[drvlib_StringBuffer];
    int length = OsStrings_Get(table, id, text, sizeof text);
    // Closed before the length is tested, so the table is released on the empty result as well.
    OsStrings_Close(table);
    if (length <= 0)
        return nullptr;
    // The extra byte is for the terminator, which the length leaves out.
    char* copy = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (copy)
        memcpy(copy, text, static_cast<size_t>(length) + 1);
    return copy;
}

DriverRect DrvLib_ClientRect(const DialogLayout* dialog)
{
    DriverRect client{0, 0, 0, 0};
    if (!dialog)
        return client;
    int64_t w = drvlib_Width(dialog->window) - dialog->frame.left - dialog->frame.right;
    int64_t h = drvlib_Height(dialog->window) - dialog->frame.top - dialog->frame.bottom;
    // A frame wider than the window gives an empty area: a width of 10 with 8 on both sides is -6,
    // stored as 0.
    client.right = drvlib_Clamp(w < 0 ? 0 : w);
    client.bottom = drvlib_Clamp(h < 0 ? 0 : h);
    return client;
}

void RescaleChildPosition(DialogControl* control, const DriverRect* oldBox, const DriverRect* newBox)
{
    if (!control || !oldBox || !newBox)
        return;
    int64_t oldW = drvlib_Width(*oldBox), oldH = drvlib_Height(*oldBox);
    if (oldW <= 0 || oldH <= 0)
        return;
    int64_t newW = drvlib_Width(*newBox), newH = drvlib_Height(*newBox);
    int64_t left = int64_t{control->rect.left} - oldBox->left;
    int64_t right = int64_t{control->rect.right} - oldBox->left;
    int64_t top = int64_t{control->rect.top} - oldBox->top;
    int64_t bottom = int64_t{control->rect.bottom} - oldBox->top;
    // Multiplies before dividing to keep precision. Each edge is mapped on its own, so controls
    // that share an edge still share it, but sizes may round differently: at 3/2, edges 1 and 2
    // become 1 and 3.
    control->rect.left = drvlib_Clamp(newBox->left + left * newW / oldW);
    control->rect.right = drvlib_Clamp(newBox->left + right * newW / oldW);
    control->rect.top = drvlib_Clamp(newBox->top + top * newH / oldH);
    control->rect.bottom = drvlib_Clamp(newBox->top + bottom * newH / oldH);
}

DialogFont* RescaleDialogBox(DialogLayout* dialog, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!dialog)
        return nullptr;
    // Must be measured before the move, which overwrites the window this size comes from.
    DriverRect oldBox = DrvLib_ClientRect(dialog);
    drvlib_MoveWindow(dialog, x, y, width, height);
    DriverRect client = DrvLib_ClientRect(dialog);

    DialogFont* font = static_cast<DialogFont*>(malloc(sizeof(DialogFont)));
    if (!font)
        return nullptr;
    *font = dialog->font;
    // Weight, italics and the other attributes come from the copy; only rotation, face and,
    // further down, the two metrics differ. The layout's own font is left unchanged, so the new
    // metrics exist only in the returned font.
    font->escapement = 0;
    font->orientation = 0;
    strncpy(font->face, "ARIAL", sizeof font->face);

    int64_t ow = drvlib_Width(oldBox), oh = drvlib_Height(oldBox);
    if (ow <= 0 || oh <= 0) {
        // Nothing to scale from: keep the layout, hand back the current font.
        *font = dialog->font;
        return font;
    }
    int64_t nw = drvlib_Width(client), nh = drvlib_Height(client);
    DriverRect fitted;
    int64_t num, den;
    // Compares nh / oh with nw / ow by cross-multiplying, which avoids rounding. Fitting 400x300
    // into 1000x600 compares 240000 with 300000, so the height limits: the scale is 600 / 300, the
    // fitted width 800, and the box runs from 100 to 900.
    if (nh * ow < nw * oh) {
        // The height limits.
        num = nh;
        den = oh;
        int64_t fittedW = nh * ow / oh;
        fitted.left = drvlib_Clamp((nw - fittedW) / 2);
        fitted.top = 0;
        fitted.right = drvlib_Clamp(fitted.left + fittedW);
        fitted.bottom = drvlib_Clamp(nh);
    } else {
        // The width limits, or both ratios are equal and the offset is 0. Fitting 400x300 into
        // 800x800 gives a height of 600, with the box from 100 to 700.
        num = nw;
        den = ow;
        int64_t fittedH = nw * oh / ow;
        fitted.left = 0;
        fitted.top = drvlib_Clamp((nh - fittedH) / 2);
        fitted.right = drvlib_Clamp(nw);
        fitted.bottom = drvlib_Clamp(fitted.top + fittedH);
    }
    font->height = drvlib_Clamp(int64_t{dialog->font.height} * num / den);
    font->averageWidth = drvlib_Clamp(int64_t{dialog->font.averageWidth} * num / den);

    for (int32_t i = 0; i < dialog->controlCount && dialog->controls; ++i) {
        // All controls share this one font, so it must not be freed while they still refer to it.
        dialog->controls[i].font = font;
        RescaleChildPosition(&dialog->controls[i], &oldBox, &fitted);
    }
    return font;
}

void DrvLib_DeleteFont(DialogFont* font)
{
    free(font);
}

int MoveDialogControls(DialogLayout* dialog, int32_t dx, int32_t dy)
{
    if (!dialog)
        return 0;
    for (int32_t i = 0; i < dialog->controlCount && dialog->controls; ++i)
        MoveChildBy(&dialog->controls[i], dx, dy);
    return 1;
}

// Adds the same offset to opposite edges, so the size changes only if an edge is clamped at the
// 32-bit limit.
void MoveChildBy(DialogControl* control, int32_t dx, int32_t dy)
{
    if (!control)
        return;
    control->rect.left = drvlib_Clamp(int64_t{control->rect.left} + dx);
    control->rect.right = drvlib_Clamp(int64_t{control->rect.right} + dx);
    control->rect.top = drvlib_Clamp(int64_t{control->rect.top} + dy);
    control->rect.bottom = drvlib_Clamp(int64_t{control->rect.bottom} + dy);
}

int RescaleDialogBoxOld(DialogLayout* dialog, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!dialog)
        return 0;
    DriverRect oldBox = DrvLib_ClientRect(dialog);
    drvlib_MoveWindow(dialog, x, y, width, height);
    DriverRect client = DrvLib_ClientRect(dialog);
    int64_t dw = drvlib_Width(client) - drvlib_Width(oldBox);
    int64_t dh = drvlib_Height(client) - drvlib_Height(oldBox);
    // Halving drops an odd pixel: a client area 101 wider moves the controls by 50.
    int32_t dx = drvlib_Clamp((dw < 0 ? -dw : dw) >> 1);
    int32_t dy = drvlib_Clamp((dh < 0 ? -dh : dh) >> 1);
    for (int32_t i = 0; i < dialog->controlCount && dialog->controls; ++i)
        MoveChildBy(&dialog->controls[i], dx, dy);
    return 0;
}
