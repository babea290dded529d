// Dialogs of the platform layer: a dialog is built from a template of
// controls with ids, talks to its owner through a dialog procedure, and is
// drawn with the built-in font into a window of its own (headless: into the
// window's kept frame). Modeless dialogs run inside their owner's loop (the
// loop hands each message to OsDialog_IsDialogMessage first); modal ones run
// their own loop in OsDialog_RunModal until OsDialog_End.
//
// Geometry: a template gives the dialog's client size and every control's
// rectangle in pixels of that base size. The dialog's window starts at the
// base size; OsDialog_SetClientSize resizes the window and leaves the
// controls where they are, and the caller lays them out again (the driver
// support library's rescaler does that through OsDialog_GetItemRect /
// OsDialog_SetItemRect and OsDialog_SetFontHeight).
//
// A child dialog lives inside a frame control of its parent dialog: its
// controls are drawn clipped to the frame, at the child's origin, and its
// messages go to its own procedure. It has no window of its own.
//
// Tests drive dialogs without a display: OsDialog_ClickItem and the key
// injection of OsKeyboard.h go through the same queue as a user's input, the
// per-control operations read every control back, and OsDialog_SetIdleHook
// runs a test's script whenever a dialog loop finds nothing to do.
//
// Everything here belongs to the thread of the windows (see OsWindow.h).
#pragma once

#include <cstdint>

#include "platform/OsWindow.h"

typedef struct OsDialogTag* OsDialog;   // 0 = no dialog

// ---- Templates ------------------------------------------------------------------

enum OsControlKind : int32_t {
    OS_CTL_BUTTON = 1,      // push button: COMMAND(id, OS_BN_CLICKED) when pressed
    OS_CTL_CHECKBOX = 2,    // check box with its label right of the box
    OS_CTL_RADIO = 3,       // radio button with its label right of the circle
    OS_CTL_STATIC = 4,      // a line of text
    OS_CTL_EDIT = 5,        // one line of editable text (OS_CS_READONLY: shown only)
    OS_CTL_LISTBOX = 6,     // a list of strings, one selected
    OS_CTL_COMBOBOX = 7,    // a closed list that drops down when clicked
    OS_CTL_TRACKBAR = 8,    // a slider over a range: OS_MSG_HSCROLL / VSCROLL when moved
    OS_CTL_SCROLLBAR = 9,   // a scroll bar over a range: OS_MSG_HSCROLL / VSCROLL when clicked
    OS_CTL_GROUPBOX = 10,   // a frame with a caption around other controls
    OS_CTL_FRAME = 11,      // a sunken frame that can hold a child dialog
};

// Control styles.
enum : uint32_t {
    OS_CS_HIDDEN = 1u << 0,     // created hidden
    OS_CS_DISABLED = 1u << 1,   // created disabled
    OS_CS_READONLY = 1u << 2,   // edit field: no typing (the program sets the text)
    OS_CS_AUTO = 1u << 3,       // check box toggles, radio button checks itself and clears its group
    OS_CS_GROUP = 1u << 4,      // starts a new group of radio buttons (the first control is always a start)
    OS_CS_VERTICAL = 1u << 5,   // scroll bar or trackbar runs vertically
    OS_CS_DEFAULT = 1u << 6,    // the button Enter presses when the focus is on no button
    OS_CS_CENTER = 1u << 7,     // static text centred in its rectangle
    OS_CS_NOFOCUS = 1u << 8,    // never takes the keyboard focus (Tab passes it by)
};

struct OsDialogItem {
    int32_t kind;               // OS_CTL_*
    int32_t id;                 // the control id; several controls may share -1 (never addressed)
    const char* text;           // caption or initial text; 0 for none
    int32_t x, y, width, height;  // in the template's base pixels
    uint32_t style;             // OS_CS_*
};

struct OsDialogTemplate {
    const char* name;           // the template's name ("CONFIG"); OsDialog_Find looks dialogs up by it
    const char* title;          // the window title
    int32_t width, height;      // base client size
    int32_t fontHeight;         // base cell height of the font in pixels (0: 10)
    const OsDialogItem* items;  // owned by the caller, read only during creation
    int32_t itemCount;
};

// ---- Messages to a dialog procedure ---------------------------------------------

// The procedure answers non-zero when it handled a message. Messages taken
// from OsWindow.h keep their ids: OS_MSG_COMMAND, OS_MSG_TIMER, OS_MSG_CLOSE,
// OS_MSG_DESTROY, OS_MSG_KEYDOWN, OS_MSG_KEYUP, OS_MSG_CHAR.
enum : uint32_t {
    OS_MSG_INITDIALOG = 0x0110, // lParam the creation parameter; sent once the controls exist
    OS_MSG_NOTIFY = 0x004E,     // wParam control id, lParam OS_NM_* code
    OS_MSG_HSCROLL = 0x0114,    // wParam OS_SB_* code | position << 16, lParam the control id
    OS_MSG_VSCROLL = 0x0115,    // as HSCROLL, for vertical controls
    OS_MSG_CTLCOLOR = 0x0138,   // wParam control id, lParam OsDialogColours*: answer 1 after setting them
};
// OS_MSG_COMMAND: wParam = control id | notification code << 16, lParam 0.
// OS_MSG_TIMER: wParam the timer id. OS_MSG_CLOSE: the user closed the
// window (the procedure destroys the dialog; unanswered, it is destroyed).
// Key messages reach the procedure first; an answer of 1 keeps the dialog's
// own handling (focus moves, typing, pressing buttons) from seeing them.

// Notification codes of OS_MSG_COMMAND.
enum : uint32_t {
    OS_BN_CLICKED = 0,          // button, check box, radio button (a double click is two clicks)
    OS_EN_CHANGE = 0x300,       // edit text changed by the user
    OS_LBN_SELCHANGE = 1,       // list box selection changed by the user
    OS_LBN_DBLCLK = 2,
    OS_CBN_SELCHANGE = 1,       // combo box selection changed by the user
};
// Codes of OS_MSG_NOTIFY.
enum : intptr_t {
    OS_NM_SETFOCUS = 1,         // the control got the keyboard focus
    OS_NM_KILLFOCUS = 2,        // the control lost it
};
// Scroll codes (low word of wParam of HSCROLL / VSCROLL).
enum : uint32_t {
    OS_SB_LINEUP = 0, OS_SB_LINEDOWN = 1, OS_SB_PAGEUP = 2, OS_SB_PAGEDOWN = 3,
    OS_SB_THUMBPOSITION = 4, OS_SB_THUMBTRACK = 5, OS_SB_TOP = 6, OS_SB_BOTTOM = 7, OS_SB_ENDSCROLL = 8,
};

// Colours of one control (0x00RRGGBB), filled with the defaults before OS_MSG_CTLCOLOR.
struct OsDialogColours {
    uint32_t text;
    uint32_t background;
};

typedef intptr_t (*OsDialogProc)(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Dialogs --------------------------------------------------------------------

// Creates a modeless dialog in a window of its own, owned by owner (0: none),
// sends OS_MSG_INITDIALOG(param), shows it and gives it the focus. The
// template and its texts are copied. 0 when the window cannot be made.
OsDialog OsDialog_Create(const OsDialogTemplate* tmpl, OsWindow owner, OsDialogProc proc, intptr_t param);
// The number of dialogs OsDialog_Create has made in this process so far.
uint32_t OsDialog_CreatedCount(void);
// Creates a child dialog inside frame control frameId of parent, at (1, 1)
// in the frame, and sends it OS_MSG_INITDIALOG(param). 0 without the frame.
OsDialog OsDialog_CreateChild(OsDialog parent, int32_t frameId, const OsDialogTemplate* tmpl, OsDialogProc proc,
                              intptr_t param);
// Sends OS_MSG_DESTROY (children first), stops the dialog's timers, destroys
// its window and gives the focus back to the owner. 0 ok, 1 no such dialog.
int OsDialog_Destroy(OsDialog dialog);
int OsDialog_IsDialog(OsDialog dialog);      // 1 while the dialog exists
OsWindow OsDialog_Window(OsDialog dialog);   // its window (a child: its top parent's)
OsDialog OsDialog_Parent(OsDialog dialog);   // the parent of a child dialog, else 0
OsDialog OsDialog_FromWindow(OsWindow window);  // the top dialog of a window, or 0
// The newest existing dialog made from a template of this name (0 = any).
OsDialog OsDialog_Find(const char* templateName);
// Calls the dialog's procedure with a message now; its answer, 0 for no dialog.
intptr_t OsDialog_SendMessage(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t OsDialog_SetUser(OsDialog dialog, intptr_t value);  // the caller's word; returns the old one
intptr_t OsDialog_GetUser(OsDialog dialog);

// Hands a message of the owner's loop to the dialogs: mouse and key input
// for a dialog's window, and its paint messages, are handled (the dialog
// procedure hears the results) and the answer is 1; for any other message
// 0, and the loop dispatches it itself.
int OsDialog_IsDialogMessage(OsDialog dialog, const OsMessage* message);
// What a dialog loop calls when its queue is empty: redraws changed dialogs,
// then runs the idle hook when one is set; without one it waits a little for
// input (sdl), or, headless, closes every dialog (nothing could ever answer it).
void OsDialog_Idle(void);
// Test scripts: hook(context) runs at every OsDialog_Idle; 0 removes it.
void OsDialog_SetIdleHook(void (*hook)(void* context), void* context);

// A modeless dialog's own loop, for callers that look at messages before the
// dialog does: waits (idling the dialogs) for the next message and takes it
// off the queue. Returns 1 with a message in *message; 0 when the dialog is
// gone or the program is ending (a quit is posted again for the program's
// own loop and the dialog is destroyed).
int OsDialog_NextMessage(OsDialog dialog, OsMessage* message);
// Hands a message to the dialog's keyboard handling, or else translates and
// dispatches it.
void OsDialog_Deliver(OsDialog dialog, const OsMessage* message);
// Runs a modeless dialog until it is destroyed: OsDialog_NextMessage and
// OsDialog_Deliver in turn.
void OsDialog_RunModeless(OsDialog dialog);

// Runs the dialog modally: creates it, disables the owner's input, and runs
// its own loop until OsDialog_End. Returns the value given to OsDialog_End,
// -1 when the dialog could not be made or was destroyed without it.
intptr_t OsDialog_RunModal(const OsDialogTemplate* tmpl, OsWindow owner, OsDialogProc proc, intptr_t param);
int OsDialog_End(OsDialog dialog, intptr_t result);   // ends a modal run (destroys the dialog); 0 ok

// Size of the client area; changing it redraws and moves no control.
int OsDialog_GetClientSize(OsDialog dialog, int32_t* width, int32_t* height);
int OsDialog_SetClientSize(OsDialog dialog, int32_t width, int32_t height);
// Origin of a child dialog in its frame (and so the scroll of its contents).
int OsDialog_SetOrigin(OsDialog dialog, int32_t x, int32_t y);
int32_t OsDialog_GetFontHeight(OsDialog dialog);             // font cell height in pixels
int OsDialog_SetFontHeight(OsDialog dialog, int32_t height); // 0 ok
int OsDialog_SetTimer(OsDialog dialog, uintptr_t id, uint32_t periodMs);  // OS_MSG_TIMER to the procedure; 0 ok
int OsDialog_KillTimer(OsDialog dialog, uintptr_t id);       // 1 when it existed
// Draws the dialog (and its children) into a frame of width x height at once.
int OsDialog_Render(OsDialog dialog, uint32_t* pixels, int32_t width, int32_t height);
void OsDialog_Redraw(OsDialog dialog);                       // marks it for drawing at the next idle or paint

// ---- Controls (by id; 0 ok / 1 no such control unless said otherwise) -------------

int32_t OsDialog_ItemCount(OsDialog dialog);
int32_t OsDialog_ItemIdAt(OsDialog dialog, int32_t index);   // id of control index (z order), 0 past the end
int32_t OsDialog_GetItemKind(OsDialog dialog, int32_t id);   // OS_CTL_*, 0 for no such control
int OsDialog_GetItemRect(OsDialog dialog, int32_t id, int32_t rect[4]);  // left, top, right, bottom
int OsDialog_SetItemRect(OsDialog dialog, int32_t id, const int32_t rect[4]);
// The same by position in z order (reaches controls that share an id).
int OsDialog_GetItemRectAt(OsDialog dialog, int32_t index, int32_t rect[4]);
int OsDialog_SetItemRectAt(OsDialog dialog, int32_t index, const int32_t rect[4]);

// Text: caption of a button, box or static text, the text of an edit field,
// the selected string of a list or combo box.
int OsDialog_SetItemText(OsDialog dialog, int32_t id, const char* text);
int32_t OsDialog_GetItemText(OsDialog dialog, int32_t id, char* buffer, int32_t size);  // length copied (cut, terminated); -1 no control
const char* OsDialog_ItemText(OsDialog dialog, int32_t id);  // the text itself, owned by the dialog (valid until it changes); 0 no control
int OsDialog_SetItemInt(OsDialog dialog, int32_t id, int32_t value);

int OsDialog_SetCheck(OsDialog dialog, int32_t id, int checked);   // check box and radio button
int OsDialog_GetCheck(OsDialog dialog, int32_t id);                // 1 checked, 0 not (or no control)
// Checks id and clears every other radio button of first..last (ids, inclusive).
int OsDialog_CheckRadio(OsDialog dialog, int32_t first, int32_t last, int32_t id);

// Lists and combo boxes.
int32_t OsDialog_AddString(OsDialog dialog, int32_t id, const char* text);   // index, -1 no list
// A string put in at index (-1: at the end; the strings from there move down
// one), its index; -1 no list or a bad index.
int32_t OsDialog_InsertString(OsDialog dialog, int32_t id, int32_t index, const char* text);
int32_t OsDialog_DeleteString(OsDialog dialog, int32_t id, int32_t index);   // strings left, -1 no list or bad index
int OsDialog_ResetContent(OsDialog dialog, int32_t id);
int32_t OsDialog_GetStringCount(OsDialog dialog, int32_t id);                 // -1 no list
int32_t OsDialog_GetString(OsDialog dialog, int32_t id, int32_t index, char* buffer, int32_t size);  // length, -1 bad index
int OsDialog_SetSelection(OsDialog dialog, int32_t id, int32_t index);        // -1 clears it; 1 bad index
int32_t OsDialog_GetSelection(OsDialog dialog, int32_t id);                   // -1 none
int OsDialog_SetItemData(OsDialog dialog, int32_t id, int32_t index, intptr_t data);  // a word per string
intptr_t OsDialog_GetItemData(OsDialog dialog, int32_t id, int32_t index);

// Trackbars and scroll bars. The position is kept within the range.
int OsDialog_SetRange(OsDialog dialog, int32_t id, int32_t minimum, int32_t maximum);
int OsDialog_GetRange(OsDialog dialog, int32_t id, int32_t* minimum, int32_t* maximum);
int OsDialog_SetPos(OsDialog dialog, int32_t id, int32_t position);
int32_t OsDialog_GetPos(OsDialog dialog, int32_t id);        // 0 for no such control

int OsDialog_Enable(OsDialog dialog, int32_t id, int enabled);
int OsDialog_IsEnabled(OsDialog dialog, int32_t id);
int OsDialog_Show(OsDialog dialog, int32_t id, int shown);
int OsDialog_IsVisible(OsDialog dialog, int32_t id);         // 1 when shown (its own flag)

// Keyboard focus: the focused control of the dialog whose window has the focus.
int OsDialog_SetFocusItem(OsDialog dialog, int32_t id);      // sends OS_NM_KILLFOCUS / SETFOCUS
int32_t OsDialog_GetFocusItem(OsDialog dialog);              // id, 0 when no control has it
// The dialog (a child too) whose control has the keyboard focus now, and
// that control's id: what "the window with the focus" is for a dialog's owner.
OsDialog OsDialog_GetFocusDialog(int32_t* id);

// ---- Test helpers -------------------------------------------------------------------

// Queues a left press and release at the centre of the visible part of the
// control (through the mouse's own path, as a user's click would arrive).
// 1 when the control is hidden, off its frame or missing.
int OsDialog_ClickItem(OsDialog dialog, int32_t id);
// The same at a point of the control: fx, fy in thousandths of its width and height.
int OsDialog_ClickItemAt(OsDialog dialog, int32_t id, int32_t fx, int32_t fy);
// Queues a double click (two presses within the double-click time).
int OsDialog_DoubleClickItem(OsDialog dialog, int32_t id);
