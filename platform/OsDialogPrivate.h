// What the dialog units share: the records of dialogs and controls, and the
// drawing entry points. Not for use outside platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/OsDialog.h"

constexpr int32_t OS_DIALOG_FONT_HEIGHT = 10;

struct DialogControl_ {
    int32_t kind = 0;
    int32_t id = 0;
    std::string text;
    int32_t rect[4] = {};       // left, top, right, bottom in the dialog's client coordinates
    uint32_t style = 0;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    bool pressed = false;       // a button held down by the mouse
    std::vector<std::string> strings;   // lists and combo boxes
    std::vector<intptr_t> data;
    int32_t selection = -1;
    int32_t top = 0;            // first row shown of a list
    int32_t minimum = 0, maximum = 0, position = 0;   // trackbars and scroll bars
};

struct DialogRecord {
    OsDialog handle = nullptr;
    std::string name;
    std::string title;
    OsDialogProc proc = nullptr;
    OsWindow window = nullptr;  // top dialogs only
    OsWindow owner = nullptr;
    OsDialog parent = nullptr;  // child dialogs: the parent and its frame control
    int32_t frameId = 0;
    int32_t originX = 0, originY = 0;
    int32_t width = 0, height = 0;
    int32_t fontHeight = OS_DIALOG_FONT_HEIGHT;
    std::vector<DialogControl_> controls;
    std::vector<uintptr_t> children;
    intptr_t user = 0;
    bool dirty = false;
    bool destroying = false;
    bool modal = false;
    bool ended = false;
    intptr_t result = -1;
    // Top dialogs: the focus (maybe in a child), a pressed button, a dragged
    // thumb and an open drop-down list.
    OsDialog focusDialog = nullptr;
    int32_t focusId = 0;
    OsDialog pressedDialog = nullptr;
    int32_t pressedId = 0;
    OsDialog trackingDialog = nullptr;
    int32_t trackingId = 0;
    int32_t trackingGrab = 0;
    OsDialog droppedDialog = nullptr;
    int32_t droppedId = 0;
};

DialogRecord* DialogPrivate_Find(OsDialog dialog);
void DialogPrivate_Placement(DialogRecord* d, int32_t origin[2], int32_t clip[4]);
intptr_t DialogPrivate_Send(DialogRecord* d, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Drawing (OsDialogDraw.cpp).
void DialogDraw_Tree(DialogRecord* top, uint32_t* pixels, int32_t width, int32_t height);
int32_t DialogDraw_RowHeight(int32_t fontHeight);
int32_t DialogDraw_ListRows(const DialogControl_& c, int32_t fontHeight);
// The open list of a combo box, in window coordinates (origin = its dialog's).
void DialogDraw_DropRect(const DialogControl_& c, int32_t fontHeight, int32_t windowHeight, const int32_t origin[2],
                         int32_t out[4]);
