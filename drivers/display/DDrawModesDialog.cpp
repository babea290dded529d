// The video-mode dialog: lists the 8-bit modes of the display and stores
// the chosen one as the "DirectDraw"\"VideoMode" preference (for example
// "640x480"), which Startup reads as the size offered before a mode is set.
// Neither host binds it: it is exported as Configure_Hold, not Configure.
#include <cstdio>
#include <cstring>

#include "drivers/display/DDraw.h"
#include "platform/OsDialog.h"

DRIVER_EXPORT int GetDisplayModeList(int32_t* count, DisplayModeInfo** modes);

namespace {

enum : int32_t { MODES_ID_ACCEPT = 1, MODES_ID_CANCEL = 2, MODES_ID_LIST = 1003, MODES_ID_GROUP = 1004 };

// 320 x 240 with no caption: the dialog sits inside its parent, fitted over
// the parent's client area.
const OsDialogItem modes_items[] = {
    {OS_CTL_GROUPBOX, MODES_ID_GROUP, "Available Video Modes", 27, 27, 266, 60, 0},
    {OS_CTL_COMBOBOX, MODES_ID_LIST, nullptr, 40, 47, 240, 17, 0},
    {OS_CTL_BUTTON, MODES_ID_ACCEPT, "Accept", 80, 200, 67, 20, OS_CS_DEFAULT},
    {OS_CTL_BUTTON, MODES_ID_CANCEL, "Cancel", 173, 200, 67, 20, 0},
};
const OsDialogTemplate modes_template = {
    "CONFIG", "", 320, 240, 7, modes_items, int32_t(sizeof modes_items / sizeof modes_items[0]),
};

void modes_Fill(OsDialog dialog)
{
    char stored[100] = "";
    sharedAppServices.getKey(APP_KEY_GAME, "DirectDraw", "VideoMode", stored, sizeof stored);
    stored[sizeof stored - 1] = 0;
    // The display's own list when it is allocated (kept as it is), else a
    // list made for the dialog; either is sorted by width, then height.
    int32_t count = 0;
    DisplayModeInfo* modes = nullptr;
    if (GetDisplayModeList(&count, &modes) != 0 || !modes)
        return;
    bool matched = false;
    for (int32_t i = 0; i < count; ++i) {
        if (modes[i].bitsPerPixel != 8)
            continue;
        char text[32];
        snprintf(text, sizeof text, "%ux%u", modes[i].width, modes[i].height);
        int32_t index = OsDialog_AddString(dialog, MODES_ID_LIST, text);
        if (index < 0 || matched)
            continue;
        OsDialog_SetSelection(dialog, MODES_ID_LIST, index);
        matched = strcmp(text, stored) == 0;
    }
}

intptr_t VideoModesDlgProc(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case OS_MSG_INITDIALOG: {
        modes_Fill(dialog);
        DialogFont* font = DrvLib_FitDialog(dialog, reinterpret_cast<OsWindow>(lParam));
        OsDialog_SetUser(dialog, reinterpret_cast<intptr_t>(font));
        return 1;
    }
    case OS_MSG_COMMAND:
        switch (OsWindow_LoWord(wParam)) {
        case MODES_ID_ACCEPT: {
            char text[32];
            if (OsDialog_GetSelection(dialog, MODES_ID_LIST) >= 0 &&
                OsDialog_GetItemText(dialog, MODES_ID_LIST, text, sizeof text) > 0)
                sharedAppServices.setKey(APP_KEY_GAME, "DirectDraw", "VideoMode", text);
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        }
        case MODES_ID_CANCEL:
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        default:
            return 0;
        }
    case OS_MSG_CLOSE:
        OsDialog_Destroy(dialog);
        return 1;
    case OS_MSG_DESTROY:
        DrvLib_DeleteFont(reinterpret_cast<DialogFont*>(OsDialog_SetUser(dialog, 0)));
        return 1;
    default:
        return 0;
    }
}

}  // namespace

DRIVER_EXPORT int Configure_Hold(OsWindow parent)
{
    OsDialog dialog =
        OsDialog_Create(&modes_template, parent, VideoModesDlgProc, reinterpret_cast<intptr_t>(parent));
    OsDialog_RunModeless(dialog);
    return 0;
}
