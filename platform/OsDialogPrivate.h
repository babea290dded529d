// What the dialog units share: the records of dialogs and controls, and the
// drawing entry points. Not for use outside platform/.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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

// Records (OsDialog.cpp). A handle of a dialog that is gone finds nothing.
DialogRecord* dialog_Find(OsDialog dialog);
DialogRecord* dialog_Top(DialogRecord* d);
DialogControl_* dialog_Control(DialogRecord* d, int32_t id);
DialogControl_* dialog_ControlOf(OsDialog dialog, int32_t id);
void dialog_Dirty(DialogRecord* d);   // the top dialog paints again
intptr_t dialog_Send(DialogRecord* d, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool dialog_Focusable(const DialogControl_& c);
// The origin of dialog d's client area in its window, and the rectangle its
// controls are clipped to (the window, or the frame's inside for a child).
void dialog_Placement(DialogRecord* d, int32_t origin[2], int32_t clip[4]);
// Every dialog of the tree under d, parents before children.
void dialog_Tree(DialogRecord* d, std::vector<DialogRecord*>& out);

// Actions on controls and the input (OsDialogInput.cpp).
void dialog_SetFocus(DialogRecord* top, DialogRecord* d, int32_t id);
void dialog_Command(DialogRecord* d, int32_t id, uint32_t code);
void dialog_Scroll(DialogRecord* d, const DialogControl_& c, uint32_t code, int32_t position);
int32_t dialog_Clamp(const DialogControl_& c, int64_t v);
void dialog_CheckInGroup(DialogRecord* d, DialogControl_* c);
void dialog_Press(DialogRecord* d, DialogControl_* c, uint32_t code);
void dialog_SetPosition(DialogRecord* d, DialogControl_* c, int32_t position, uint32_t code);
void dialog_SelectString(DialogRecord* d, DialogControl_* c, int32_t index);
void dialog_MouseDown(DialogRecord* top, int32_t x, int32_t y, bool doubleClick);
void dialog_MouseMove(DialogRecord* top, int32_t x, int32_t y);
void dialog_MouseUp(DialogRecord* top, int32_t x, int32_t y);
// Every focusable control of the tree, in tab order.
std::vector<std::pair<DialogRecord*, int32_t>> dialog_TabOrder(DialogRecord* top);
void dialog_Tab(DialogRecord* top, bool backward);
void dialog_KeyDown(DialogRecord* top, uint32_t message, uintptr_t wParam, intptr_t lParam);
void dialog_Char(DialogRecord* top, uintptr_t character);

// Drawing (OsDialogDraw.cpp).
void DialogDraw_Tree(DialogRecord* top, uint32_t* pixels, int32_t width, int32_t height);
int32_t DialogDraw_RowHeight(int32_t fontHeight);
int32_t DialogDraw_ListRows(const DialogControl_& c, int32_t fontHeight);
// The open list of a combo box, in window coordinates (origin = its dialog's).
void DialogDraw_DropRect(const DialogControl_& c, int32_t fontHeight, int32_t windowHeight, const int32_t origin[2],
                         int32_t out[4]);
