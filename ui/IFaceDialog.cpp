// The dialog engine: opening, running, drawing and closing dialogs, and the
// routing of keys and the mouse to their controls.
#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/Display.h"
#include "devices/Kbd.h"
#include "ui/IFaceDialogPrivate.h"
#include "ui/IFaceHost.h"

// Runs dialogs built from caller-supplied control tables whose last row has ictType 0. Opening a
// dialog allocates its controls, stores them in the table's icReserved slots and saves the current
// focus pair; ending it destroys the controls and puts that pair back. A modal dialog loops inside
// IFace_RunDialog until bKeepGoing is cleared or the host asks to quit, while a modeless one is
// stepped by its owner through IFace_ProcessDialog and ended with IFace_CloseDialog. A frame sends
// one key to the focus, turns mouse changes into control messages, then draws. The focus pair is
// shared by all dialogs.
IFACE_CONTROL ifdialog_focus;
// Changes together with ifdialog_focus: key routing tests this pointer and then passes
// ifdialog_focus to it unchecked.
IFACE_CONTROL_PROC ifdialog_focusProc;
// Reset to 0 whenever a dialog opens. Unlike the focus pair, it is not saved and restored around a
// nested dialog.
int32_t ifdialog_focusLock;

// Modal dialogs, innermost last, and every open dialog (modal or not).
static std::vector<IFaceDialogObject*> ifdialog_modal;
static std::vector<IFaceDialogObject*> ifdialog_open;

static ModuleServices* ifdialog_Services(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

static IFaceDialogObject* ifdialog_Object(IFACE_DIALOG dialog)
{
    // ifdialog_Open stores the object's own address in vpDialogData, so a dialog handler must
    // leave that field alone.
    return dialog ? static_cast<IFaceDialogObject*>(dialog->vpDialogData) : nullptr;
}

// Indexed by control type, so the table order must match the IFACE_CT_ values. Type 0 ends a
// control table and has no procedure; types 3 and 7 share the text procedure. Out-of-range types
// give null, which ifdialog_Send turns into a result of 0.
IFACE_CONTROL_PROC ifdialog_ProcOf(int32_t type)
{
    static const IFACE_CONTROL_PROC procs[IFACE_CT_COUNT] = {
        nullptr,           ifdialog_ListProc,     ifdialog_ChoiceProc,   ifdialog_TextProc,
        ifdialog_EditBoxProc, ifdialog_ButtonProc, ifdialog_EditLineProc, ifdialog_TextProc,
        ifdialog_SliderProc,  ifdialog_TextListProc, ifdialog_FrameProc,
    };
    return type > 0 && type < IFACE_CT_COUNT ? procs[type] : nullptr;
}

// A null control or unknown type answers 0, the same as a control that declines the message, so
// callers can pass an empty icReserved slot without testing it.
static uintptr_t ifdialog_Send(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    IFACE_CONTROL_PROC proc = control ? ifdialog_ProcOf(control->ict) : nullptr;
    return proc ? proc(control, message, p1, p2) : 0;
}

static bool ifdialog_Inside(const IFACE_RECT& r, int32_t x, int32_t y)
{
    // The right and bottom edges are exclusive: with dwLeft 10 and dwWidth 5, x from 10 to 14 is
    // inside and 15 is not, so two controls that touch do not both claim a pixel.
    return x >= r.dwLeft && x < r.dwLeft + r.dwWidth && y >= r.dwTop && y < r.dwTop + r.dwHeight;
}

IFACE_CONTROL IFace_GetFocus(void)
{
    return ifdialog_focus;
}

int32_t IFace_GetFocusLock(void)
{
    return ifdialog_focusLock;
}

int32_t IFace_GetModalDepth(void)
{
    return int32_t(ifdialog_modal.size());
}

int32_t IFace_GetOpenDialogCount(void)
{
    return int32_t(ifdialog_open.size());
}

// ---------------------------------------------------------------- opening

static void ifdialog_ReadMouse(IFaceDialogObject* object, int32_t* buttons)
{
    int x = 0, y = 0, b = 0;
    iface_ReadMouse(&x, &y, &b);
    object->mouseX = x;
    object->mouseY = y;
    *buttons = b;
}

// Loads only the pictures that are not already held, so the modal loop can call it every frame to
// get them back after a nested dialog released them. Those repeat calls pass report as false,
// which keeps an unreadable picture from printing a message each frame.
static void ifdialog_HoldPictures(IFaceDialogObject* object, bool report)
{
    ModuleServices* phs = ifdialog_Services();
    if (object->pictureName && !object->picture.resource) {
        if (iface_HoldPicture(object->pictureName, &object->picture) != 0 && report)
            phs->statusPrint("IFACE: Unable to read Dialog PCX!\n");
        // inputPaused makes pauseInput run once per hold; ifdialog_ReleasePictures makes the
        // matching resumeInput call.
        if (object->picture.resource && !object->inputPaused) {
            IFace_host.pauseInput();
            object->inputPaused = 1;
        }
    }
    if (object->highlightName && !object->highlight.resource) {
        if (iface_HoldPicture(object->highlightName, &object->highlight) != 0 && report)
            phs->statusPrint("IFACE: Unable to read Dialog PCX!\n");
    }
}

// The picture names stay in the object, which is what lets ifdialog_HoldPictures load them again
// later.
static void ifdialog_ReleasePictures(IFaceDialogObject* object)
{
    if (object->inputPaused) {
        IFace_host.resumeInput();
        object->inputPaused = 0;
    }
    iface_ReleasePicture(&object->picture);
    iface_ReleasePicture(&object->highlight);
}

static void ifdialog_SetupPalette(IFaceDialogObject* object)
{
    // Starts from the palette on display, so a dialog with no picture, or one whose palette cannot
    // be loaded, keeps the current colours.
    Display_GetPaletteRange(&object->palette, 0, 256);
    if (object->pictureName && iface_LoadPalette(object->pictureName, &object->palette) == 0) {
        object->palette.entries[218] = IFaceRgb(127, 127, 127);
        object->palette.entries[219] = IFaceRgb(255, 255, 255);
        Display_ClearPaletteProtection();
    }
    // Keeps the original highlight colours, because the pulse in IFace_ProcessDialog overwrites
    // them in object->palette every frame.
    for (int i = 0; i < 8; ++i)
        object->savedHighlight.entries[IFACE_TEXT_HIGHLIGHT + i] = object->palette.entries[IFACE_TEXT_HIGHLIGHT + i];
}

static void ifdialog_CreateControls(IFaceDialogObject* object)
{
    ModuleServices* phs = ifdialog_Services();
    IFACE_CONTROLS* rows = object->head.ic;
    // The control pointers are written into the caller's own table, so one table can serve only
    // one open dialog at a time and must outlive it.
    for (int32_t i = 0; rows && rows[i].ictType != 0; ++i) {
        auto* control = static_cast<IFACE_CONTROL_DATA*>(phs->memAlloc(sizeof(IFACE_CONTROL_DATA)));
        MR_ASSERT(phs, control != nullptr && "ifdialog");
        memset(control, 0, sizeof *control);
        control->ict = rows[i].ictType;
        control->iControlID = rows[i].iControlID;
        control->bIsVisible = 1;
        ifdialog_SetFont(control, IFace_GetFont(IFACE_FONT_INFO));
        control->irArea = rows[i].irRect;
        control->irBorder = rows[i].irBorderRect;
        control->idd = &object->head;
        control->idhParent = object->procedure;
        rows[i].icReserved = control;
        // Sent last, when the common fields and the table slot are filled in, so the control's
        // procedure can rely on them while it sets itself up.
        ifdialog_Send(control, IFACE_CM_CREATE, 0, 0);
    }
}

static void ifdialog_Open(IFaceDialogObject* object, IFACE_DIALOG_HANDLER procedure, IFACE_CONTROLS* controls,
                          const char* picture, const char* highlight, bool modal)
{
    // Taken before any control of this dialog can claim the focus; ifdialog_End restores this
    // pair.
    object->savedFocus = ifdialog_focus;
    object->savedFocusProc = ifdialog_focusProc;
    object->previousButtons = 0;
    object->captured = -1;
    object->procedure = procedure;
    object->modal = modal;
    object->head.ic = controls;
    object->head.bKeepGoing = 1;
    object->head.dwReturn = 0;
    object->head.bDirtyPalette = 1;
    object->head.vpDialogData = object;
    ifdialog_focusLock = 0;
    // Only IFace_CloseDialog puts this palette back, so a modal dialog has no need of it.
    if (!modal)
        Display_GetPaletteRange(&object->savedPalette, 0, 256);
    // The name pointers are kept, not copied, and are read again when pictures are reloaded, so
    // the strings must live as long as the dialog.
    object->pictureName = picture;
    // Without a highlight picture, a modeless dialog uses its main picture instead, while a modal
    // one has no highlight.
    object->highlightName = highlight ? highlight : modal ? nullptr : picture;
    ifdialog_SetupPalette(object);
    ifdialog_HoldPictures(object, true);

    object->keys = iface_OpenKeys();
    ifdialog_open.push_back(object);
    // Controls are created before the handler gets IFACE_DM_CREATE, so the handler can already
    // send them messages. The initial focus is offered after that, in table order, and the first
    // control that accepts it ends the search.
    ifdialog_CreateControls(object);
    if (procedure)
        procedure(&object->head, IFACE_DM_CREATE, 0, 0);
    for (int32_t i = 0; controls && controls[i].ictType != 0; ++i) {
        if (ifdialog_Send(controls[i].icReserved, IFACE_CM_TAKEFOCUS, 0, 0)) {
            if (!modal)
                iface_PlayClickSound();
            break;
        }
    }
    // Records buttons already held at opening. The click that opened the dialog is thus not taken
    // for a new press on whichever control lies under the pointer.
    ifdialog_ReadMouse(object, &object->previousButtons);
}

// Returns null if the object cannot be allocated. The caller must step the dialog with
// IFace_ProcessDialog and end it with IFace_CloseDialog, which frees the object and balances the
// click sounds acquired here.
IFACE_DIALOG IFace_CreateDialog(IFACE_DIALOG_HANDLER procedure, IFACE_CONTROLS* controls, const char* picture,
                                const char* highlight)
{
    ModuleServices* phs = ifdialog_Services();
    auto* object = static_cast<IFaceDialogObject*>(phs->memAlloc(sizeof(IFaceDialogObject)));
    if (!object)
        return nullptr;
    // The zeroes matter: ifdialog_HoldPictures reads the picture resources and inputPaused to
    // decide what still has to be loaded or paused.
    memset(object, 0, sizeof *object);
    Display_SetBrightness(255);
    iface_AcquireClickSounds();
    ifdialog_Open(object, procedure, controls, picture, highlight, false);
    return &object->head;
}

// ---------------------------------------------------------------- ending

// Destroys the controls; every focus pair that points at one of them (the
// current one and those saved by other open dialogs) is cleared, so that no
// key is ever routed to a freed control.
static void ifdialog_DestroyControls(IFaceDialogObject* object)
{
    // The handler is told first, while its controls still exist and can be queried.
    if (object->procedure)
        object->procedure(&object->head, IFACE_DM_DESTROY, 0, 0);
    IFACE_CONTROLS* rows = object->head.ic;
    for (int32_t i = 0; rows && rows[i].ictType != 0; ++i) {
        IFACE_CONTROL control = rows[i].icReserved;
        if (!control)
            continue;
        ifdialog_Send(control, IFACE_CM_DESTROY, 0, 0);
        if (ifdialog_focus == control) {
            ifdialog_focus = nullptr;
            ifdialog_focusProc = nullptr;
        }
        for (IFaceDialogObject* other : ifdialog_open)
            if (other != object && other->savedFocus == control) {
                other->savedFocus = nullptr;
                other->savedFocusProc = nullptr;
            }
        IFace_Free(control);
        // With the slot cleared, a later message through the table finds no control and returns 0.
        rows[i].icReserved = nullptr;
    }
}

// The ending shared by modal and modeless dialogs; the caller still owns the object and frees it
// afterwards. Controls must go while the object's saved focus is intact, and that focus is
// restored only after them.
static void ifdialog_End(IFaceDialogObject* object, bool waitMouse)
{
    ifdialog_DestroyControls(object);
    ifdialog_ReleasePictures(object);
    if (object->keys)
        Kbd_DestroyContext(object->keys);
    object->keys = nullptr;
    // Waits for the mouse button to come up, so the click that closed this dialog does not carry
    // over to the one beneath. The quit path skips the wait.
    if (waitMouse)
        iface_WaitMouseRelease();
    // Either half may be null by now: if the dialog that owned the saved control ended first,
    // ifdialog_DestroyControls cleared this pair.
    ifdialog_focus = object->savedFocus;
    ifdialog_focusProc = object->savedFocusProc;
    ifdialog_open.erase(std::remove(ifdialog_open.begin(), ifdialog_open.end(), object), ifdialog_open.end());
}

uint32_t IFace_CloseDialog(IFACE_DIALOG dialog)
{
    IFaceDialogObject* object = ifdialog_Object(dialog);
    if (!object)
        return 0;
    ifdialog_End(object, true);
    IFace_host.blankBuffers(1, 1);
    Display_SetPaletteRange(&object->savedPalette, 0, 256);
    // Read before the free, since head is part of the object. The caller's dialog pointer is
    // invalid from here on.
    const uint32_t result = object->head.dwReturn;
    IFace_Free(object);
    iface_ReleaseClickSounds();
    return result;
}

// Blocks until the dialog ends and returns dwReturn, or 0xFFFFFFFF when the host requests a quit.
// It may be called from a handler of another modal dialog; the calls then nest, and ifdialog_modal
// grows and shrinks with them.
uint32_t IFace_RunDialog(IFACE_DIALOG_HANDLER procedure, IFACE_CONTROLS* controls, const char* picture,
                         const char* highlight)
{
    ModuleServices* phs = ifdialog_Services();
    Display_SetBrightness(255);
    iface_AcquireClickSounds();
    // The outer dialog gives up its pictures and its input pause while the inner one runs. Its own
    // loop takes them back through ifdialog_HoldPictures once control returns there.
    if (!ifdialog_modal.empty())
        ifdialog_ReleasePictures(ifdialog_modal.back());
    auto* object = static_cast<IFaceDialogObject*>(phs->memAlloc(sizeof(IFaceDialogObject)));
    MR_ASSERT(phs, object != nullptr && "ifdialog");
    memset(object, 0, sizeof *object);
    // Pushed before opening, so that a dialog started by the handler during IFACE_DM_CREATE finds
    // this one as its outer dialog.
    ifdialog_modal.push_back(object);
    ifdialog_Open(object, procedure, controls, picture, highlight, true);

    uint32_t result = 0;
    for (;;) {
        // Tested before the first frame, so a handler that clears bKeepGoing while the dialog is
        // being created closes it without a frame being processed.
        if (!object->head.bKeepGoing) {
            ifdialog_End(object, true);
            result = object->head.dwReturn;
            break;
        }
        IFace_ProcessDialog(&object->head);
        ifdialog_HoldPictures(object, false);
        IFace_host.updateSounds(phs->getTime());
        IFace_host.processMessages();
        IFace_host.serviceFrame();
        if (IFace_host.quitRequested()) {
            // The program is ending: the controls go and the focus returns,
            // so that no outer dialog routes a key to this one's controls.
            ifdialog_End(object, false);
            result = 0xFFFFFFFFu;
            break;
        }
    }
    ifdialog_modal.pop_back();
    IFace_Free(object);
    iface_ReleaseClickSounds();
    return result;
}

// ---------------------------------------------------------------- frames

static uintptr_t ifdialog_MouseWord(const IFACE_RECT& r, int32_t x, int32_t y)
{
    int32_t rx = std::max(x - r.dwLeft - 2, 0), ry = std::max(y - r.dwTop - 2, 0);
    return uintptr_t(uint32_t(rx & 0xFFFF) | uint32_t(ry & 0xFFFF) << 16);
}

// Widens with the sign kept, so a receiver that casts back to a signed type still reads -1 as -1.
static uintptr_t ifdialog_Rel(int32_t v)
{
    return uintptr_t(intptr_t(v));
}

// Runs one frame and returns bKeepGoing, so 0 tells the owner of a modeless dialog to close it. A
// null or already finished dialog also gives 0, with nothing drawn.
int IFace_ProcessDialog(IFACE_DIALOG dialog)
{
    IFaceDialogObject* object = ifdialog_Object(dialog);
    if (!object || !dialog->bKeepGoing)
        return 0;
    if (object->keys) {
        // At most one typed key is taken per frame; further ones wait for later frames.
        if (uint32_t scan = Kbd_GetTypedKey(object->keys)) {
            // 0x2A and 0x36 are the scan codes of the left and right Shift keys.
            const bool shift = (Kbd_GetKeyState(object->keys, 0x2A) & KBD_KEY_DOWN) ||
                               (Kbd_GetKeyState(object->keys, 0x36) & KBD_KEY_DOWN);
            if (ifdialog_focusProc)
                ifdialog_focusProc(ifdialog_focus, IFACE_CM_KEY, scan & 0x7F, shift ? 1 : 0);
        }
    }
    IFACE_CONTROLS* rows = dialog->ic;
    // Without a held picture there is no pulse and no mouse handling. This also covers a key
    // handler that has just run a nested modal dialog, which released this dialog's pictures.
    if (object->picture.resource && dialog->bKeepGoing) {
        const int32_t level = iface_PulseLevel(ifdialog_Services()->getTime());
        // Both ends of the blend are copies because the result is written into object->palette
        // itself. The highlight entries move between the normal text colours and the saved
        // highlight colours.
        Palette from = object->palette, to = object->palette;
        for (int i = 0; i < 8; ++i) {
            from.entries[IFACE_TEXT_HIGHLIGHT + i] = object->palette.entries[IFACE_TEXT_NORMAL + i];
            to.entries[IFACE_TEXT_HIGHLIGHT + i] = object->savedHighlight.entries[IFACE_TEXT_HIGHLIGHT + i];
        }
        iface_BlendPalette(&from, &to, &object->palette, IFACE_TEXT_HIGHLIGHT, IFACE_TEXT_HIGHLIGHT + 7, level);
        Display_SetPaletteRange(&object->palette, 0, 256);

        const int32_t oldX = object->mouseX, oldY = object->mouseY;
        int32_t buttons = 0;
        ifdialog_ReadMouse(object, &buttons);
        const int32_t x = object->mouseX, y = object->mouseY;
        // A held button sends the move message every frame even if the mouse is still, so a
        // control can repeat its action while pressed.
        if (x != oldX || y != oldY || (buttons & 7)) {
            // With no capture, every control under the pointer hears the move. During a capture
            // only the pressed control does, even when the pointer has left its rectangle.
            if (object->captured < 0) {
                for (int32_t i = 0; rows && rows[i].ictType != 0; ++i)
                    if (rows[i].icReserved && ifdialog_Inside(rows[i].irRect, x, y))
                        ifdialog_Send(rows[i].icReserved, IFACE_CM_MOUSEMOVE, ifdialog_MouseWord(rows[i].irRect, x, y),
                                      uintptr_t(buttons));
            } else if (IFACE_CONTROL captured = rows[object->captured].icReserved) {
                ifdialog_Send(captured, IFACE_CM_MOUSEMOVE,
                              ifdialog_MouseWord(rows[object->captured].irRect, x, y), uintptr_t(buttons));
            }
        }
        if (!(buttons & 1)) {
            // The left button has just come up after a press that a control accepted. That control
            // gets IFACE_CM_ENDPRESS wherever the pointer is, but IFACE_CM_RELEASE only if the
            // pointer is still over it. Press row 3, drag to row 5 and let go: row 3 gets the end
            // of the press, and neither row gets a release.
            if ((object->previousButtons & 1) && object->captured >= 0) {
                const int32_t index = object->captured;
                ifdialog_Send(rows[index].icReserved, IFACE_CM_ENDPRESS, 0, 0);
                for (int32_t i = 0; rows[i].ictType != 0; ++i) {
                    IFACE_CONTROL control = rows[i].icReserved;
                    if (!control || !ifdialog_Inside(rows[i].irRect, x, y))
                        continue;
                    // The position -1,-1 marks this press as one without a mouse point; a control
                    // that answers 0 is passed over.
                    if (!ifdialog_Send(control, IFACE_CM_PRESS, ifdialog_Rel(-1), ifdialog_Rel(-1)))
                        continue;
                    if (i == index &&
                        ifdialog_Send(control, IFACE_CM_RELEASE, ifdialog_Rel(x - rows[i].irRect.dwLeft - 2),
                                      ifdialog_Rel(y - rows[i].irRect.dwTop - 2)))
                        break;
                }
            }
            object->captured = -1;
        } else if (!(object->previousButtons & 1)) {
            for (int32_t i = 0; rows && rows[i].ictType != 0; ++i) {
                IFACE_CONTROL control = rows[i].icReserved;
                if (control && ifdialog_Inside(rows[i].irRect, x, y) &&
                    ifdialog_Send(control, IFACE_CM_PRESS, ifdialog_Rel(x - rows[i].irRect.dwLeft - 2),
                                  ifdialog_Rel(y - rows[i].irRect.dwTop - 2))) {
                    object->captured = i;
                    break;
                }
            }
        }
        // Saved after the button handling, which compares it with the new state to tell a fresh
        // press or release from a held button.
        object->previousButtons = buttons;
    }
    IFace_DrawDialog(dialog, 1);
    return dialog->bKeepGoing;
}

// Paints back to front: picture, focus highlight, controls in table order, then the pointer. If
// the screen cannot be locked the painting is skipped, but the page flip and palette update still
// follow.
void IFace_DrawDialog(IFACE_DIALOG dialog, int drawPointer)
{
    IFaceDialogObject* object = ifdialog_Object(dialog);
    if (!object)
        return;
    Bitmap screen{};
    if (IFace_host.lockScreen(&screen) == 0) {
        if (object->picture.resource)
            Graph_Blit(&screen, nullptr, 0, 0, &object->picture.locked);
        if (dialog->bKeepGoing) {
            IFACE_CONTROL focus = ifdialog_focus;
            // The highlight picture shares the background's origin and is clipped to the focused
            // control's border, so just that part changes. A border with zero width or height
            // turns the effect off.
            if (object->highlight.resource && focus && focus->irBorder.dwWidth && focus->irBorder.dwHeight) {
                ClipRect clip{focus->irBorder.dwLeft, focus->irBorder.dwTop, focus->irBorder.dwWidth,
                              focus->irBorder.dwHeight};
                Graph_Blit(&screen, &clip, 0, 0, &object->highlight.locked);
            }
            for (int32_t i = 0; dialog->ic && dialog->ic[i].ictType != 0; ++i)
                ifdialog_Send(dialog->ic[i].icReserved, IFACE_CM_DRAW, reinterpret_cast<uintptr_t>(&screen), 0);
            if (drawPointer == 1 && object->picture.resource) {
                int x = object->mouseX, y = object->mouseY;
                iface_DrawCursor(&screen, &x, &y, nullptr);
            }
        }
        IFace_host.unlockScreen(&screen);
    }
    if (object->picture.resource) {
        IFace_host.pageFlip();
        // Set to 1 at opening, so the palette is sent after the first flip. The flag stays set
        // while no picture is held.
        if (dialog->bDirtyPalette == 1) {
            Display_SetPaletteRange(&object->palette, 0, 256);
            dialog->bDirtyPalette = 0;
        }
    }
}

// Delivers to the first row with this id, so ids should be unique within a table. A result of 0
// can mean an unknown id as well as a control that answered 0.
uintptr_t IFace_SendMessage(IFACE_DIALOG dialog, int32_t id, int message, uintptr_t p1, uintptr_t p2)
{
    if (!dialog || !dialog->ic)
        return 0;
    for (int32_t i = 0; dialog->ic[i].ictType != 0; ++i)
        if (dialog->ic[i].iControlID == id)
            return ifdialog_Send(dialog->ic[i].icReserved, message, p1, p2);
    return 0;
}

// ---------------------------------------------------------------- neighbours

int32_t ifdialog_FindNeighbourControl(IFACE_CONTROLS* controls, int32_t id, int32_t direction)
{
    if (!controls)
        return -1;
    int32_t count = 0, self = -1;
    for (; controls[count].ictType != 0; ++count)
        if (self < 0 && controls[count].iControlID == id)
            self = count;
    if (self < 0)
        return -1;
    const IFACE_RECT& me = controls[self].irRect;
    int32_t width = 640, height = 480;
    IFace_host.getScreenSize(&width, &height);
    // The second pass wraps round by starting from the opposite screen edge. With centres at y
    // 100, 200 and 300 in one column, going up from 100 finds nothing at first; starting again
    // from 480 gives distances 380, 280 and 180, so the control at 300 wins.
    for (int pass = 0; pass < 2; ++pass) {
        int32_t rx = me.dwLeft + me.dwWidth / 2, ry = me.dwTop + me.dwHeight / 2;
        if (pass == 1) {
            if (direction == 1)
                ry = height;
            else if (direction == 2)
                rx = 0;
            else if (direction == 4)
                ry = 0;
            else if (direction == 8)
                rx = width;
        }
        int32_t best = -1;
        int64_t bestDistance = 3000000;
        for (int32_t i = 0; i < count; ++i) {
            // The starting control is excluded from the first pass only, so after wrapping a lone
            // control can be its own neighbour.
            if ((i == self && pass == 0) || !ifdialog_Send(controls[i].icReserved, IFACE_CM_CANFOCUS, 0, 0))
                continue;
            const IFACE_RECT& r = controls[i].irRect;
            const int32_t left = r.dwLeft, right = r.dwLeft + r.dwWidth, top = r.dwTop, bottom = r.dwTop + r.dwHeight;
            const int32_t cx = r.dwLeft + r.dwWidth / 2, cy = r.dwTop + r.dwHeight / 2;
            int64_t distance = -1;
            if (direction == 1 && cy < ry && left <= rx && rx <= right)
                distance = ry - cy;
            else if (direction == 2 && cx > rx && top <= ry && ry <= bottom)
                distance = cx - rx;
            else if (direction == 4 && cy > ry && left <= rx && rx <= right)
                distance = cy - ry;
            else if (direction == 8 && cx < rx && top <= ry && ry <= bottom)
                distance = rx - cx;
            // The strict comparison leaves a tie with the earlier table row.
            if (distance >= 0 && distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        if (best >= 0)
            return controls[best].iControlID;
    }
    return -1;
}

// Moves the focus to the next row that accepts it, or the previous one if p2 is negative, starting
// from the control whose id is p1. An unknown id starts from row 0.
void IFace_TabFocus(IFACE_DIALOG dialog, uintptr_t p1, uintptr_t p2)
{
    IFACE_CONTROLS* rows = dialog->ic;
    int32_t count = 0, at = 0;
    while (rows && rows[count].ictType)
        ++count;
    for (int32_t i = 0; i < count; ++i)
        if (rows[i].iControlID == int32_t(intptr_t(p1)))
            at = i;
    const int32_t step = intptr_t(p2) < 0 ? -1 : 1;
    for (int32_t n = 1; n < count; ++n) {
        // Adding count keeps the index from going negative: with 4 rows, stepping back from row 0
        // gives -1, then 3. Since n stops at count - 1, the starting row is not offered the focus
        // again.
        const int32_t i = ((at + step * n) % count + count) % count;
        if (IFace_SendMessage(dialog, rows[i].iControlID, IFACE_CM_TAKEFOCUS, 0, 0))
            break;
    }
}
