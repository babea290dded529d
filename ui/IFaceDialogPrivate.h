// What the dialog engine shares with the control types' procedures.
#pragma once

#include "devices/DisplayPalette.h"
#include "devices/Text.h"
#include "ui/IFace.h"
#include "ui/IFaceDialog.h"

struct KbdContext;

// The engine's state of one dialog, behind its IFACE_DIALOG_DATA head.
struct IFaceDialogObject {
    IFACE_DIALOG_DATA head;
    KbdContext* keys;
    IFaceHeldPicture picture;
    IFaceHeldPicture highlight;
    const char* pictureName;
    const char* highlightName;
    Palette savedPalette;        // the display's palette when a non-modal dialog opened
    Palette palette;             // the picture's, 218 grey and 219 white
    Palette savedHighlight;      // entries 228..235 as loaded
    int32_t previousButtons;
    int32_t captured;            // table index of the control that took the last press, -1 none
    int32_t mouseX, mouseY;
    IFACE_CONTROL savedFocus;
    IFACE_CONTROL_PROC savedFocusProc;
    IFACE_DIALOG_HANDLER procedure;
    int32_t modal;
    int32_t inputPaused;         // the input drivers were paused for this dialog
};

extern IFACE_CONTROL ifdialog_focus;
extern IFACE_CONTROL_PROC ifdialog_focusProc;
extern int32_t ifdialog_focusLock;

IFACE_CONTROL_PROC ifdialog_ProcOf(int32_t type);   // 0 outside 1..10

// A message to the control's dialog procedure (nothing without one).
void ifdialog_Notify(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
// The focus moves to the control (loss and gain reported).
void ifdialog_TakeFocus(IFACE_CONTROL control);
// The take-focus message of a focusable type: click, unlock, take; 1.
uintptr_t ifdialog_TakeFocusMessage(IFACE_CONTROL control);
// Hover: a focusable control without the focus takes it while the lock is off.
void ifdialog_Hover(IFACE_CONTROL control);
// Esc, Tab and (when arrows) the four arrows; 1 when the key was one of them.
int ifdialog_CommonKey(IFACE_CONTROL control, uint32_t scan, uintptr_t shift, int arrows);
// The palette index nearest to a colour (red in the low byte) among entries
// 1..219 of the displayed palette.
uint8_t ifdialog_Colour(uint32_t rgb);
constexpr uint32_t IFaceRgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | g << 8 | b << 16;
}
// A text context over target with the control's font, clipped to clip.
void ifdialog_InitText(TextContext* context, IFACE_CONTROL control, Bitmap* target, ClipRect* clip);
// A private map: entry 0 is 0, entries 1..255 the colour's index.
void ifdialog_PrivateMap(uint8_t* map, uint8_t index);
// Sets the control's font and its heights.
void ifdialog_SetFont(IFACE_CONTROL control, MHANDLE font);
// Relative position words of the mouse messages.
inline int32_t IFaceWord(uintptr_t p)
{
    return int32_t(intptr_t(p));
}

uintptr_t ifdialog_ListProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
uintptr_t ifdialog_ChoiceProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
uintptr_t ifdialog_TextProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
uintptr_t ifdialog_EditBoxProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
uintptr_t ifdialog_ButtonProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
uintptr_t ifdialog_EditLineProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
uintptr_t ifdialog_SliderProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
uintptr_t ifdialog_TextListProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
uintptr_t ifdialog_FrameProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2);
