// The dialog rescaler applied to the platform's dialogs: a dialog's controls
// become a DialogLayout, the layout is rescaled or moved, and the result is
// written back into the dialog; and the loop that runs a configuration dialog.
#include "drivers/common/DrvLib.h"

#include "platform/OsDialog.h"

#include <cstring>
#include <vector>

namespace {

// Pairs a layout with the storage behind it: layout.controls points into the vector, so the vector
// must not be resized once drvdialog_Read has set that pointer, and a plain copy of this struct
// would still point at the source's controls.
struct LayoutCopy {
    DialogLayout layout{};
    std::vector<DialogControl> controls;
};

void drvdialog_Read(OsDialog dialog, LayoutCopy& copy)
{
    int32_t width = 0, height = 0;
    OsDialog_GetClientSize(dialog, &width, &height);
    copy.layout.window = {0, 0, width, height};
    // The window above is the client area itself, so the frame has to be zero: DrvLib_ClientRect
    // then returns exactly that size, and the width and height handed to the rescalers are client
    // sizes too.
    copy.layout.frame = {0, 0, 0, 0};
    int32_t fontHeight = OsDialog_GetFontHeight(dialog);
    copy.layout.font = DialogFont{};
    copy.layout.font.height = fontHeight;
    // Estimates the average width as six tenths of the height, truncated: a height of 16 gives 96
    // / 10 = 9.
    copy.layout.font.averageWidth = fontHeight * 6 / 10;
    copy.layout.font.weight = 400;
    // The font was zeroed above, so leaving out the last byte keeps the name terminated.
    strncpy(copy.layout.font.face, "ARIAL", sizeof copy.layout.font.face - 1);
    int32_t count = OsDialog_ItemCount(dialog);
    copy.controls.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        DialogControl& c = copy.controls[static_cast<size_t>(i)];
        c = DialogControl{};
        c.id = OsDialog_ItemIdAt(dialog, i);
        int32_t rect[4] = {};
        OsDialog_GetItemRectAt(dialog, i, rect);
        c.rect = {rect[0], rect[1], rect[2], rect[3]};
    }
    copy.layout.controls = copy.controls.data();
    copy.layout.controlCount = count;
}

// Controls are written back by position, since ids may repeat (-1).
void drvdialog_Write(OsDialog dialog, const LayoutCopy& copy)
{
    for (size_t i = 0; i < copy.controls.size(); ++i) {
        const DialogControl& c = copy.controls[i];
        int32_t rect[4] = {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom};
        OsDialog_SetItemRectAt(dialog, static_cast<int32_t>(i), rect);
    }
}

}  // namespace

DialogFont* DrvLib_FitDialogTo(OsDialog dialog, int32_t width, int32_t height)
{
    if (!OsDialog_IsDialog(dialog))
        return nullptr;
    LayoutCopy copy;
    // The snapshot has to be taken before the dialog is resized, since the rescaler measures the
    // old client size from it.
    drvdialog_Read(dialog, copy);
    DialogFont* font = RescaleDialogBox(&copy.layout, 0, 0, width, height);
    if (!font)
        return nullptr;
    DriverRect client = DrvLib_ClientRect(&copy.layout);
    if (client.right > 0 && client.bottom > 0)
        OsDialog_SetClientSize(dialog, client.right, client.bottom);
    drvdialog_Write(dialog, copy);
    // Scaling truncates, so a strong reduction can give 0 (10 * 20 / 300), and the dialog then
    // keeps its font height.
    if (font->height > 0)
        OsDialog_SetFontHeight(dialog, font->height);
    return font;
}

DialogFont* DrvLib_FitDialog(OsDialog dialog, OsWindow parent)
{
    int32_t width = 0, height = 0;
    // Without a usable parent size the dialog's own client size becomes the target, so the scale
    // is 1 and the controls land where they were.
    if (OsWindow_GetClientSize(parent, &width, &height) != 0 || width <= 0 || height <= 0)
        OsDialog_GetClientSize(dialog, &width, &height);
    return DrvLib_FitDialogTo(dialog, width, height);
}

int DrvLib_FitDialogOld(OsDialog dialog, OsWindow parent)
{
    if (!OsDialog_IsDialog(dialog))
        return 1;
    int32_t width = 0, height = 0;
    if (OsWindow_GetClientSize(parent, &width, &height) != 0 || width <= 0 || height <= 0)
        OsDialog_GetClientSize(dialog, &width, &height);
    LayoutCopy copy;
    drvdialog_Read(dialog, copy);
    RescaleDialogBoxOld(&copy.layout, 0, 0, width, height);
    DriverRect client = DrvLib_ClientRect(&copy.layout);
    if (client.right > 0 && client.bottom > 0)
        OsDialog_SetClientSize(dialog, client.right, client.bottom);
    drvdialog_Write(dialog, copy);
    return 0;
}

int DrvLib_RunDialog(OsDialog dialog, void (*pass)(void* context), void* context)
{
    while (OsDialog_IsDialog(dialog)) {
        bool waiting = false;
        OsMessage m;
        // Peeking first keeps OsWindow_Get from waiting on an empty queue, so the turns go on
        // without messages. The dialog is tested again before each message because delivering the
        // last one may have destroyed it.
        while (OsDialog_IsDialog(dialog) && OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_KEEP)) {
            waiting = true;
            int got = OsWindow_Get(&m, nullptr, 0, 0);
            // Zero is a quit and a negative result a failure: both destroy the dialog and return
            // 1, but only the quit is posted again.
            if (got <= 0) {
                // The program is ending: the quit stays for the host's own loop.
                if (got == 0)
                    OsWindow_PostQuit(static_cast<int>(m.wParam));
                OsDialog_Destroy(dialog);
                return 1;
            }
            OsDialog_Deliver(dialog, &m);
        }
        if (!waiting && OsDialog_IsDialog(dialog))
            OsDialog_Idle();
        if (pass && OsDialog_IsDialog(dialog))
            pass(context);
    }
    return 0;
}

int DrvLib_MoveDialogControls(OsDialog dialog, int32_t dx, int32_t dy)
{
    if (!OsDialog_IsDialog(dialog))
        return 0;
    LayoutCopy copy;
    drvdialog_Read(dialog, copy);
    // Only the control rectangles go back to the dialog afterwards; its client size and font are
    // not touched.
    int result = MoveDialogControls(&copy.layout, dx, dy);
    drvdialog_Write(dialog, copy);
    return result;
}

int32_t DrvLib_DialogContentHeight(OsDialog dialog)
{
    int32_t bottom = 0;
    for (int32_t i = 0, n = OsDialog_ItemCount(dialog); i < n; ++i) {
        int32_t rect[4] = {};
        if (OsDialog_GetItemRectAt(dialog, i, rect) == 0 && rect[3] > bottom)
            bottom = rect[3];
    }
    return bottom;
}
