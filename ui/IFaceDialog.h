// The dialog engine: a picture drawn at the screen's top-left corner with a
// table of controls over it, a second picture (the highlight picture) that
// shows through the border of the control with the keyboard focus, typed keys
// delivered to the focused control and the mouse to the control under the
// pointer. Each control type is one type procedure; the engine only routes
// messages to them and reports to the dialog's own procedure.
//
// Message words are pointer-wide: an edit control reports its buffer, a draw
// message carries the target bitmap, list and text controls take arrays and
// chains. The caller owns the control table and every buffer it hands to a
// control, except text-list lines, which the control owns once given.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "devices/Graph.h"

// A rectangle; note the order. (x, y) is inside when dwLeft <= x <
// dwLeft + dwWidth and dwTop <= y < dwTop + dwHeight.
struct IFACE_RECT {
    int32_t dwTop;
    int32_t dwLeft;
    int32_t dwHeight;
    int32_t dwWidth;
};

typedef int32_t IFACE_CONTROL_TYPE;
enum : int32_t {
    IFACE_CT_LIST = 1,        // list box of strings
    IFACE_CT_CHOICE = 2,      // two-state button showing "label: on/off"
    IFACE_CT_TEXT = 3,        // static text
    IFACE_CT_EDITBOX = 4,     // text entry in a sunken box
    IFACE_CT_BUTTON = 5,      // push button or check box
    IFACE_CT_EDITLINE = 6,    // text entry drawn straight on the picture
    IFACE_CT_TEXT2 = 7,       // static text (the same procedure as 3)
    IFACE_CT_SLIDER = 8,
    IFACE_CT_TEXTLIST = 9,    // scrolling coloured lines
    IFACE_CT_FRAME = 10,      // filled panel with a border
    IFACE_CT_COUNT = 11,
};

struct IFACE_DIALOG_DATA;
struct IFACE_CONTROL_DATA;
typedef IFACE_DIALOG_DATA* IFACE_DIALOG;
typedef IFACE_CONTROL_DATA* IFACE_CONTROL;

// The dialog's procedure: (dialog, IFACE_DM_*, p1, p2); its result is ignored.
typedef uintptr_t (*IFACE_DIALOG_HANDLER)(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2);
// A control type's procedure: (control, IFACE_CM_*, p1, p2) -> per message.
typedef uintptr_t (*IFACE_CONTROL_PROC)(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);

// One row of a control table (the table ends with a row whose ictType is 0).
struct IFACE_CONTROLS {
    IFACE_CONTROL_TYPE ictType;
    int32_t iControlID;          // 1000 OK, 0x10000 Cancel by convention
    IFACE_RECT irRect;           // active area
    IFACE_RECT irBorderRect;     // highlight-picture area while focused; width or height 0 = none
    IFACE_CONTROL icReserved;    // written by the engine: the control's record
};

enum : int32_t { IFACE_ID_OK = 1000, IFACE_ID_CANCEL = 0x10000 };

// The run-time record of one control.
struct IFACE_CONTROL_DATA {
    int32_t ict;
    int32_t iControlID;
    int32_t bIsActive;           // 1 while it has the keyboard focus
    int32_t bIsVisible;          // 0 hidden, 1 shown, 2 shown disabled
    MHANDLE tfrFont;             // created with the front end's "info.bmf"
    int32_t iFontHeight;         // the font's line height
    int32_t iFontAscent;         // the font's top offset (added to a text's top edge)
    IFACE_RECT irArea;
    IFACE_RECT irBorder;
    IFACE_DIALOG idd;
    IFACE_DIALOG_HANDLER idhParent;
    void* vpData;                // the type procedure's record
};

// The head of every dialog; the handle every operation takes.
struct IFACE_DIALOG_DATA {
    IFACE_CONTROLS* ic;
    int32_t bDirtyPalette;       // send the dialog palette at the next flip
    int32_t bKeepGoing;          // the procedure clears it to end the dialog
    uint32_t dwReturn;           // the dialog's result
    void* vpDialogData;          // the dialog object itself
    void* vpData;                // the procedure's own
};

// Dialog messages (to the dialog's procedure).
enum : int {
    IFACE_DM_CREATE = 0,
    IFACE_DM_DESTROY = 1,
    IFACE_DM_CHANGED = 3,        // p1 id, p2 the new value (edit: its buffer)
    IFACE_DM_TAB = 4,            // p1 id, p2 +1 Tab, -1 Shift+Tab (as uintptr_t)
    IFACE_DM_FOCUS = 5,          // p1 id, p2 1 gained, 0 lost
    IFACE_DM_COMMAND = 6,        // p1 id, p2 value (bit 31: by the mouse); Esc: 0x10000, 0
};

// Control messages (to a type procedure).
enum : int {
    IFACE_CM_CREATE = 0,
    IFACE_CM_DESTROY = 1,
    IFACE_CM_DRAW = 2,           // p1 the locked back buffer (Bitmap*)
    IFACE_CM_PRESS = 3,          // p1, p2 relative x, y (-1, -1 only asks)
    IFACE_CM_RELEASE = 4,
    IFACE_CM_ENDPRESS = 5,
    IFACE_CM_SET = 6,
    IFACE_CM_GET = 7,
    IFACE_CM_SETSEL = 8,
    IFACE_CM_SETFONT = 9,        // p1 the font (MHANDLE)
    IFACE_CM_TAKEFOCUS = 11,
    IFACE_CM_KEY = 12,           // p1 scan code, p2 1 with Shift
    IFACE_CM_SETSTYLE = 13,
    IFACE_CM_OPTION = 14,
    IFACE_CM_MOUSEMOVE = 15,     // p1 x in bits 0-15, y in 16-31; p2 buttons
    IFACE_CM_CANFOCUS = 16,
};

// Scan codes the controls read.
enum : uint32_t {
    IFACE_KEY_ESC = 0x01,
    IFACE_KEY_BACKSPACE = 0x0E,
    IFACE_KEY_TAB = 0x0F,
    IFACE_KEY_ENTER = 0x1C,
    IFACE_KEY_SPACE = 0x39,
    IFACE_KEY_HOME = 0x47,
    IFACE_KEY_UP = 0x48,
    IFACE_KEY_PGUP = 0x49,
    IFACE_KEY_LEFT = 0x4B,
    IFACE_KEY_RIGHT = 0x4D,
    IFACE_KEY_END = 0x4F,
    IFACE_KEY_DOWN = 0x50,
    IFACE_KEY_PGDN = 0x51,
};

// One line of a text list: its first character is the colour code (R, G, B, W).
struct IFACE_TEXTLINE {
    char* szText;                // services heap; owned by the control once given
    IFACE_TEXTLINE* pNext;
};

// ---- The engine ----
// Opens a non-modal dialog; the caller runs IFace_ProcessDialog once per frame
// and IFace_CloseDialog when that returns 0. Names may be 0. 0 without memory.
IFACE_DIALOG IFace_CreateDialog(IFACE_DIALOG_HANDLER procedure, IFACE_CONTROLS* controls, const char* picture,
                                const char* highlight);
// One frame: a typed key, the pulse, the mouse, drawing and the flip. Returns
// bKeepGoing afterwards (0: the dialog has ended).
int IFace_ProcessDialog(IFACE_DIALOG dialog);
// Draws one frame into the back buffer and flips when the dialog has its picture.
void IFace_DrawDialog(IFACE_DIALOG dialog, int drawPointer);
// Ends a dialog of IFace_CreateDialog, frees it, returns its dwReturn.
uint32_t IFace_CloseDialog(IFACE_DIALOG dialog);
// Runs a modal dialog to its end: its dwReturn, or 0xFFFFFFFF on a quit request.
uint32_t IFace_RunDialog(IFACE_DIALOG_HANDLER procedure, IFACE_CONTROLS* controls, const char* picture,
                         const char* highlight);
// A control message to the first control with the id: its result, 0 when none.
uintptr_t IFace_SendMessage(IFACE_DIALOG dialog, int32_t id, int message, uintptr_t p1, uintptr_t p2);
// Tab and Shift+Tab as a control reports them (p1 its id, p2 < 0 backwards):
// from that control through the dialog's table, wrapping, until one takes the focus.
void IFace_TabFocus(IFACE_DIALOG dialog, uintptr_t p1, uintptr_t p2);

// The focused control (0 none) and whether the pointer may move the focus.
IFACE_CONTROL IFace_GetFocus(void);
int32_t IFace_GetFocusLock(void);
int32_t IFace_GetModalDepth(void);
// Dialogs open now, modal or not.
int32_t IFace_GetOpenDialogCount(void);

// The id of the nearest control in a direction (1 up, 2 right, 4 down, 8
// left) that can take the focus, from the control with the id; -1 none (also
// when the id is not in the table).
int32_t ifdialog_FindNeighbourControl(IFACE_CONTROLS* controls, int32_t id, int32_t direction);
