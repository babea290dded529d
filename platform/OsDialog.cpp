// Dialogs: the records, their placement in their window, painting, the
// dialog window's procedure and the dialogs' life cycle. The mouse and the
// keys are handled in OsDialogInput.cpp, the operations on controls are in
// OsDialogControls.cpp and drawing in OsDialogDraw.cpp.
#include "platform/OsDialog.h"

#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDialogPrivate.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Dialogs by handle: a handle is a serial number that is never reused, so a
// stale handle finds nothing instead of another dialog.
std::map<uintptr_t, std::unique_ptr<DialogRecord>> dialogRecords;
// Starts at 1, so a null handle never names a dialog.
uintptr_t dialogNextSerial = 1;
void (*dialogIdleHook)(void*);
void* dialogIdleContext;

}  // namespace

// A dialog whose destruction has begun is hidden here although its record may still exist, so
// callers treat it as gone. Code that must reach such a record, like the modal run, searches
// dialogRecords itself.
DialogRecord* dialog_Find(OsDialog dialog)
{
    auto it = dialogRecords.find(reinterpret_cast<uintptr_t>(dialog));
    return it == dialogRecords.end() || it->second->destroying ? nullptr : it->second.get();
}

// Climbs parent handles to the dialog that owns the window. The result is null when d is null or
// when a parent on the way can no longer be found.
DialogRecord* dialog_Top(DialogRecord* d)
{
    while (d && d->parent)
        d = dialog_Find(d->parent);
    return d;
}

// Returns the first control with this id, so with duplicate ids the later ones are out of reach.
// The pointer leads into the record and must not be kept past a call that may destroy the dialog.
DialogControl_* dialog_Control(DialogRecord* d, int32_t id)
{
    if (!d)
        return nullptr;
    for (DialogControl_& c : d->controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

DialogControl_* dialog_ControlOf(OsDialog dialog, int32_t id)
{
    return dialog_Control(dialog_Find(dialog), id);
}

// Only the top dialog carries the mark that painting looks at, because a paint draws the whole
// tree into one frame.
void dialog_Dirty(DialogRecord* d)
{
    if (DialogRecord* top = dialog_Top(d))
        top->dirty = true;
}

// The procedure may destroy the dialog during the call, so callers that go on using the record
// look it up again by handle afterwards.
intptr_t dialog_Send(DialogRecord* d, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!d || !d->proc)
        return 0;
    return d->proc(d->handle, message, wParam, lParam);
}

bool dialog_Focusable(const DialogControl_& c)
{
    if (!c.visible || !c.enabled || (c.style & OS_CS_NOFOCUS))
        return false;
    switch (c.kind) {
    case OS_CTL_BUTTON:
    case OS_CTL_CHECKBOX:
    case OS_CTL_RADIO:
    case OS_CTL_EDIT:
    case OS_CTL_LISTBOX:
    case OS_CTL_COMBOBOX:
    case OS_CTL_TRACKBAR:
        return true;
    default:
        return false;
    }
}

// The origin of dialog d's client area in its window, and the rectangle its
// controls are clipped to (the window, or the frame's inside for a child).
void dialog_Placement(DialogRecord* d, int32_t origin[2], int32_t clip[4])
{
    // Without a parent the dialog starts at 0,0 and may draw on its whole client area; these
    // values stay for a top dialog.
    origin[0] = origin[1] = 0;
    clip[0] = clip[1] = 0;
    clip[2] = d->width;
    clip[3] = d->height;
    DialogRecord* parent = d->parent ? dialog_Find(d->parent) : nullptr;
    if (!parent)
        return;
    int32_t parentOrigin[2], parentClip[4];
    dialog_Placement(parent, parentOrigin, parentClip);
    DialogControl_* frame = dialog_Control(parent, d->frameId);
    if (!frame) {
        // A child whose frame control is missing gets an empty clip rectangle, so none of it can
        // show.
        clip[2] = clip[3] = 0;
        return;
    }
    int32_t fx = parentOrigin[0] + frame->rect[0], fy = parentOrigin[1] + frame->rect[1];
    origin[0] = fx + d->originX;
    origin[1] = fy + d->originY;
    // The clip is the frame's inside, one pixel in on each side, cut by what the parent itself may
    // show. With the parent at 0, a frame from x 10 to 110 clips to 11..109, and an originX of 1
    // puts the child's left edge at 11. Nested children can therefore never draw outside an outer
    // frame.
    clip[0] = std::max(parentClip[0], fx + 1);
    clip[1] = std::max(parentClip[1], fy + 1);
    clip[2] = std::min(parentClip[2], parentOrigin[0] + frame->rect[2] - 1);
    clip[3] = std::min(parentClip[3], parentOrigin[1] + frame->rect[3] - 1);
    // A hidden frame hides its child by making the clip zero wide.
    if (!frame->visible)
        clip[2] = clip[0];
}

// Every dialog of the tree under top, parents before children.
void dialog_Tree(DialogRecord* d, std::vector<DialogRecord*>& out)
{
    out.push_back(d);
    for (uintptr_t child : d->children)
        if (DialogRecord* c = dialog_Find(reinterpret_cast<OsDialog>(child)))
            dialog_Tree(c, out);
}

namespace {

void dialog_Paint(DialogRecord* top)
{
    if (!top || !top->window || top->width <= 0 || top->height <= 0)
        return;
    // The mark is cleared before drawing, so one set while drawing is kept for the next paint.
    top->dirty = false;
    std::vector<uint32_t> pixels(static_cast<size_t>(top->width) * static_cast<size_t>(top->height));
    DialogDraw_Tree(top, pixels.data(), top->width, top->height);
    OsWindow_PresentFrame(top->window, pixels.data(), top->width, top->height);
}

// Input and paint messages of a dialog's window.
bool dialog_HandleWindowMessage(DialogRecord* top, const OsMessage& m)
{
    // The mouse position is packed as two 16-bit halves. The signed cast keeps positions left of
    // or above the client area negative: 0xFFFF becomes -1, not 65535.
    int32_t x = static_cast<int16_t>(OsWindow_LoWord(static_cast<uintptr_t>(m.lParam)));
    int32_t y = static_cast<int16_t>(OsWindow_HiWord(static_cast<uintptr_t>(m.lParam)));
    // Taken before the switch because a handler may destroy the dialog, after which top must not
    // be touched.
    uintptr_t handle = reinterpret_cast<uintptr_t>(top->handle);
    switch (m.message) {
    case OS_MSG_LBUTTONDOWN:
    case OS_MSG_LBUTTONDBLCLK:
        dialog_MouseDown(top, x, y, m.message == OS_MSG_LBUTTONDBLCLK);
        break;
    case OS_MSG_LBUTTONUP:
        dialog_MouseUp(top, x, y);
        break;
    case OS_MSG_MOUSEMOVE:
        dialog_MouseMove(top, x, y);
        break;
    case OS_MSG_KEYDOWN:
    case OS_MSG_SYSKEYDOWN:
        dialog_KeyDown(top, m.message, m.wParam, m.lParam);
        break;
    case OS_MSG_KEYUP:
    case OS_MSG_SYSKEYUP: {
        // Key releases skip the controls and go straight to the procedure of the dialog with the
        // focus, or to the top dialog when none has it.
        DialogRecord* d = dialog_Find(top->focusDialog);
        dialog_Send(d ? d : top, m.message, m.wParam, m.lParam);
        break;
    }
    case OS_MSG_CHAR:
        dialog_Char(top, m.wParam);
        break;
    case OS_MSG_PAINT:
        dialog_Paint(top);
        break;
    // These buttons do nothing in a dialog, but count as handled so that they do not reach the
    // default procedure.
    case OS_MSG_RBUTTONDOWN:
    case OS_MSG_RBUTTONUP:
    case OS_MSG_MBUTTONDOWN:
    case OS_MSG_MBUTTONUP:
        break;
    default:
        return false;
    }
    // Changes made by the handler are painted at once, provided the dialog survived it.
    if (DialogRecord* still = dialog_Find(reinterpret_cast<OsDialog>(handle)); still && still->dirty)
        dialog_Paint(still);
    return true;
}

// Finds its dialog through the handle in the window's slot 0. Once the dialog is being destroyed
// the lookup fails and the default procedure takes what still arrives, so the dialog's procedure
// sees nothing after its own destroy message.
intptr_t dialog_WindowProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    DialogRecord* top = dialog_Find(reinterpret_cast<OsDialog>(OsWindow_GetSlot(window, 0)));
    if (!top)
        return OsWindow_DefaultProc(window, message, wParam, lParam);
    switch (message) {
    case OS_MSG_TIMER:
        dialog_Send(top, OS_MSG_TIMER, wParam, 0);
        return 0;
    case OS_MSG_CLOSE:
        // A procedure that returns nonzero has dealt with the close itself and the dialog stays;
        // zero, also the answer of a dialog without a procedure, destroys it.
        if (!dialog_Send(top, OS_MSG_CLOSE, 0, 0))
            OsDialog_Destroy(top->handle);
        return 0;
    case OS_MSG_SIZE:
        // A minimized window keeps its last size, so the dialog's layout is not lost. Otherwise
        // the low word is the width and the high word the height: 0x01E00280 is 640 by 480.
        if (wParam != OS_SIZE_MINIMIZED) {
            top->width = static_cast<int32_t>(OsWindow_LoWord(static_cast<uintptr_t>(lParam)));
            top->height = static_cast<int32_t>(OsWindow_HiWord(static_cast<uintptr_t>(lParam)));
            top->dirty = true;
        }
        return 0;
    case OS_MSG_DESTROY:
    case OS_MSG_NCDESTROY:
    case OS_MSG_CREATE:
        return 0;
    default: {
        OsMessage m{window, message, wParam, lParam, OsClock_GetTime()};
        if (dialog_HandleWindowMessage(top, m))
            return 0;
        return OsWindow_DefaultProc(window, message, wParam, lParam);
    }
    }
}

// Builds the record from the template and registers it under the next serial. Names and texts fall
// back to empty strings, and sizes to at least 1 for the dialog and 0 for a control. The map holds
// records by pointer, so adding more dialogs does not move this one.
DialogRecord* dialog_NewRecord(const OsDialogTemplate* tmpl, OsDialogProc proc)
{
    auto record = std::make_unique<DialogRecord>();
    DialogRecord* d = record.get();
    d->handle = reinterpret_cast<OsDialog>(dialogNextSerial);
    dialogRecords[dialogNextSerial++] = std::move(record);
    d->name = tmpl->name ? tmpl->name : "";
    d->title = tmpl->title ? tmpl->title : "";
    d->proc = proc;
    d->width = std::max(1, tmpl->width);
    d->height = std::max(1, tmpl->height);
    d->fontHeight = tmpl->fontHeight > 0 ? tmpl->fontHeight : OS_DIALOG_FONT_HEIGHT;
    for (int32_t i = 0; i < tmpl->itemCount && tmpl->items; ++i) {
        const OsDialogItem& item = tmpl->items[i];
        DialogControl_ c;
        c.kind = item.kind;
        c.id = item.id;
        c.text = item.text ? item.text : "";
        c.rect[0] = item.x;
        c.rect[1] = item.y;
        // The template gives sizes, the record keeps edges: x 20 with width 50 is stored as 20 and
        // 70.
        c.rect[2] = item.x + std::max(0, item.width);
        c.rect[3] = item.y + std::max(0, item.height);
        c.style = item.style;
        c.visible = !(item.style & OS_CS_HIDDEN);
        c.enabled = !(item.style & OS_CS_DISABLED);
        // Neighbouring radio buttons form one group that begins at the first of them. For the
        // kinds edit, radio, radio the first two get the flag and the last does not, unless its
        // template style already has it.
        if (i == 0 || tmpl->items[i - 1].kind != OS_CTL_RADIO)
            c.style |= OS_CS_GROUP;
        if (c.kind == OS_CTL_TRACKBAR || c.kind == OS_CTL_SCROLLBAR)
            c.maximum = 100;
        d->controls.push_back(std::move(c));
    }
    return d;
}

void dialog_Erase(DialogRecord* d)
{
    dialogRecords.erase(reinterpret_cast<uintptr_t>(d->handle));
}

}  // namespace

// ---- Dialogs ----

static uint32_t dialog_createdCount;

uint32_t OsDialog_CreatedCount(void)
{
    return dialog_createdCount;
}

// Makes a top dialog with its own window, lets the procedure set it up and paints it before
// returning. The result is null without a template, when no window can be made, or when the
// procedure destroys the dialog during its setup.
OsDialog OsDialog_Create(const OsDialogTemplate* tmpl, OsWindow owner, OsDialogProc proc, intptr_t param)
{
    if (!tmpl)
        return nullptr;
    DialogRecord* d = dialog_NewRecord(tmpl, proc);
    d->owner = owner;
    OsWindow window = OsWindow_Create("DIALOG", d->title.c_str(), dialog_WindowProc,
                                      OS_WS_VISIBLE | OS_WS_CAPTION | OS_WS_DBLCLKS, 0, 0, d->width, d->height);
    if (!window) {
        dialog_Erase(d);
        return nullptr;
    }
    OsDialog handle = d->handle;
    // Counts top dialogs only; children are not included.
    ++dialog_createdCount;
    d->window = window;
    // Links the window to the dialog by handle, not by pointer, so a message that arrives late
    // cannot reach a freed record.
    OsWindow_SetSlot(window, 0, static_cast<intptr_t>(reinterpret_cast<uintptr_t>(handle)));
    OsWindow_SetActive(window);
    OsWindow_SetFocus(window);
    // The first control that takes the focus has it unless the procedure chooses.
    auto order = dialog_TabOrder(d);
    // Set before the init message, so a choice made by the procedure is not overwritten.
    if (!order.empty()) {
        d->focusDialog = handle;
        d->focusId = order.front().second;
    }
    dialog_Send(d, OS_MSG_INITDIALOG, 0, param);
    if ((d = dialog_Find(handle)) == nullptr)
        return nullptr;
    d->dirty = true;
    dialog_Paint(d);
    return handle;
}

// A child has no window of its own: it is drawn inside a frame control of its parent and gets its
// input through the top dialog. It is refused when the parent is gone or the control is missing or
// not a frame.
OsDialog OsDialog_CreateChild(OsDialog parent, int32_t frameId, const OsDialogTemplate* tmpl, OsDialogProc proc,
                              intptr_t param)
{
    DialogRecord* p = dialog_Find(parent);
    DialogControl_* frame = dialog_Control(p, frameId);
    if (!tmpl || !frame || frame->kind != OS_CTL_FRAME)
        return nullptr;
    DialogRecord* d = dialog_NewRecord(tmpl, proc);
    OsDialog handle = d->handle;
    d->parent = parent;
    d->frameId = frameId;
    // One pixel in from the frame's corner, which is where the child's clip rectangle begins.
    d->originX = 1;
    d->originY = 1;
    p->children.push_back(reinterpret_cast<uintptr_t>(handle));
    dialog_Send(d, OS_MSG_INITDIALOG, 0, param);
    if (!dialog_Find(handle))
        return nullptr;
    dialog_Dirty(dialog_Find(handle));
    return handle;
}

// Takes down the children first, then tells the procedure, detaches the record and destroys the
// window last. Returns 1 for a handle that names no living dialog, otherwise 0.
int OsDialog_Destroy(OsDialog dialog)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d)
        return 1;
    // Works on a copy, because each child removes itself from d->children as it goes.
    for (uintptr_t child : std::vector<uintptr_t>(d->children))
        OsDialog_Destroy(reinterpret_cast<OsDialog>(child));
    // The children's procedures have run by now and may have destroyed this dialog too, so the old
    // pointer is not relied on. The same holds after the destroy message below.
    d = dialog_Find(dialog);
    if (!d)
        return 0;
    dialog_Send(d, OS_MSG_DESTROY, 0, 0);
    d = dialog_Find(dialog);
    if (!d)
        return 0;
    d->destroying = true;
    if (DialogRecord* p = dialog_Find(d->parent)) {
        std::erase(p->children, reinterpret_cast<uintptr_t>(dialog));
        dialog_Dirty(p);
        DialogRecord* top = dialog_Top(p);
        // Focus held by this dialog is dropped, so the top dialog does not keep a handle that
        // finds nothing.
        if (top && top->focusDialog == dialog) {
            top->focusDialog = nullptr;
            top->focusId = 0;
        }
    }
    // Copied out because the record may be erased before the window is destroyed.
    OsWindow window = d->window;
    OsWindow owner = d->owner;
    // A modal dialog destroyed without OsDialog_End, for example by its close button, gives the
    // run -1.
    if (d->modal && !d->ended) {
        d->ended = true;
        d->result = -1;
    }
    // A modal run reads its result after the dialog went, so the record of a
    // modal dialog stays until the run takes it.
    if (!d->modal)
        dialog_Erase(d);
    if (window) {
        // Asked before the window goes. Focus returns to the owner only if this window had it, so
        // closing a dialog in the background does not pull the user away from another window.
        bool hadFocus = OsWindow_GetFocus() == window;
        OsWindow_Destroy(window);
        if (hadFocus && OsWindow_IsWindow(owner)) {
            OsWindow_SetActive(owner);
            OsWindow_SetFocus(owner);
        }
    }
    return 0;
}

int OsDialog_IsDialog(OsDialog dialog)
{
    return dialog_Find(dialog) ? 1 : 0;
}

OsWindow OsDialog_Window(OsDialog dialog)
{
    DialogRecord* top = dialog_Top(dialog_Find(dialog));
    return top ? top->window : nullptr;
}

OsDialog OsDialog_Parent(OsDialog dialog)
{
    DialogRecord* d = dialog_Find(dialog);
    return d ? d->parent : nullptr;
}

OsDialog OsDialog_FromWindow(OsWindow window)
{
    if (!window)
        return nullptr;
    DialogRecord* d = dialog_Find(reinterpret_cast<OsDialog>(OsWindow_GetSlot(window, 0)));
    // Slot 0 of a window that is not a dialog could happen to hold a valid serial, so the record
    // must also name this window.
    return d && d->window == window ? d->handle : nullptr;
}

// Serials grow, so walking backwards finds the newest match first. A null name matches the newest
// living dialog, children included.
OsDialog OsDialog_Find(const char* templateName)
{
    for (auto it = dialogRecords.rbegin(); it != dialogRecords.rend(); ++it) {
        DialogRecord* d = it->second.get();
        if (d->destroying)
            continue;
        if (!templateName || d->name == templateName)
            return d->handle;
    }
    return nullptr;
}

intptr_t OsDialog_SendMessage(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return dialog_Send(dialog_Find(dialog), message, wParam, lParam);
}

intptr_t OsDialog_SetUser(OsDialog dialog, intptr_t value)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d)
        return 0;
    intptr_t old = d->user;
    d->user = value;
    return old;
}

intptr_t OsDialog_GetUser(OsDialog dialog)
{
    DialogRecord* d = dialog_Find(dialog);
    return d ? d->user : 0;
}

// Accepts a child's handle as well, since the window belongs to the top dialog. Returns 0 for
// messages to other windows and for kinds the dialog leaves to normal dispatch, such as timer,
// size and close.
int OsDialog_IsDialogMessage(OsDialog dialog, const OsMessage* message)
{
    DialogRecord* top = dialog_Top(dialog_Find(dialog));
    if (!top || !message || !top->window || message->window != top->window)
        return 0;
    return dialog_HandleWindowMessage(top, *message) ? 1 : 0;
}

// Runs when a message loop finds its queue empty. It paints what is marked, then does one of three
// things: calls the hook, closes all dialogs when headless, or waits briefly for host events.
void OsDialog_Idle(void)
{
    std::vector<OsDialog> dirty;
    // Handles are gathered first and looked up again for painting, so the map is not being walked
    // meanwhile.
    for (auto& [serial, record] : dialogRecords)
        if (!record->destroying && record->window && record->dirty)
            dirty.push_back(record->handle);
    for (OsDialog handle : dirty)
        dialog_Paint(dialog_Find(handle));
    // A hook replaces everything below, so with one set a headless run can answer dialogs itself
    // and no waiting is done here.
    if (dialogIdleHook) {
        dialogIdleHook(dialogIdleContext);
        return;
    }
    if (OsBackend_Kind() == OS_BACKEND_HEADLESS) {
        // Nobody can ever answer a dialog here: close them all.
        std::vector<OsDialog> open;
        for (auto& [serial, record] : dialogRecords)
            if (!record->destroying && record->window)
                open.push_back(record->handle);
        // The close is posted, not carried out here, so it passes through the procedure like a
        // user's close and the waiting loop picks it up.
        for (OsDialog handle : open)
            if (DialogRecord* d = dialog_Find(handle); d && d->window)
                OsWindow_Post(d->window, OS_MSG_CLOSE, 0, 0);
        return;
    }
    // The wait is capped at 10 ms, which keeps the loop from spinning while it still comes round
    // often.
    OsBackend_Ops()->waitEvents(10);
}

void OsDialog_SetIdleHook(void (*hook)(void* context), void* context)
{
    dialogIdleHook = hook;
    dialogIdleContext = context;
}

// Returns 1 with a message for the caller to deliver, or 0 once the dialog is gone. It idles while
// the queue is empty and checks the dialog again before each new look.
int OsDialog_NextMessage(OsDialog dialog, OsMessage* message)
{
    while (OsDialog_IsDialog(dialog)) {
        if (!OsWindow_Peek(message, nullptr, 0, 0, OS_PEEK_KEEP)) {
            OsDialog_Idle();
            continue;
        }
        int got = OsWindow_Get(message, nullptr, 0, 0);
        if (got > 0)
            return 1;
        // The quit message was taken from the queue here, so it is posted again with its exit code
        // for the loop outside. The dialog is then destroyed, as it also is when the read fails.
        if (got == 0)
            OsWindow_PostQuit(static_cast<int>(message->wParam));
        OsDialog_Destroy(dialog);
        return 0;
    }
    return 0;
}

void OsDialog_Deliver(OsDialog dialog, const OsMessage* message)
{
    if (!OsDialog_IsDialogMessage(dialog, message)) {
        OsWindow_Translate(message);
        OsWindow_Dispatch(message);
    }
}

void OsDialog_RunModeless(OsDialog dialog)
{
    OsMessage m;
    while (OsDialog_NextMessage(dialog, &m))
        OsDialog_Deliver(dialog, &m);
}

// Creates the dialog and handles messages until it is ended or destroyed, then returns the result
// given to OsDialog_End. Returns -1 when creation fails or the dialog goes without a result.
intptr_t OsDialog_RunModal(const OsDialogTemplate* tmpl, OsWindow owner, OsDialogProc proc, intptr_t param)
{
    OsDialog dialog = OsDialog_Create(tmpl, owner, proc, param);
    if (!dialog)
        return -1;
    auto it = dialogRecords.find(reinterpret_cast<uintptr_t>(dialog));
    // From here on OsDialog_Destroy leaves the record in the map, so this function has to erase
    // it.
    if (it != dialogRecords.end())
        it->second->modal = true;
    for (;;) {
        // Looked up anew on each pass and directly in the map, because dialog_Find would hide a
        // destroyed dialog whose result is still to be read.
        auto rec = dialogRecords.find(reinterpret_cast<uintptr_t>(dialog));
        if (rec == dialogRecords.end())
            return -1;
        if (rec->second->ended || rec->second->destroying)
            break;
        OsMessage m;
        if (!OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_KEEP)) {
            OsDialog_Idle();
            continue;
        }
        if (OsWindow_Get(&m, nullptr, 0, 0) == 0) {
            OsWindow_PostQuit(static_cast<int>(m.wParam));   // the program's loop ends after the dialog
            // Only marks the dialog as ended; the next pass sees the mark and leaves the loop.
            OsDialog_End(dialog, -1);
            continue;
        }
        if (!OsDialog_IsDialogMessage(dialog, &m)) {
            OsWindow_Translate(&m);
            OsWindow_Dispatch(&m);
        }
    }
    auto rec = dialogRecords.find(reinterpret_cast<uintptr_t>(dialog));
    // Read before the cleanup, which frees the record.
    intptr_t result = rec->second->ended ? rec->second->result : -1;
    if (!rec->second->destroying) {
        // An ended dialog still has its window. With the modal mark off, OsDialog_Destroy also
        // erases the record, and the erase below then finds nothing; it matters when the dialog
        // was destroyed during the loop.
        rec->second->modal = false;
        OsDialog_Destroy(dialog);
    }
    dialogRecords.erase(reinterpret_cast<uintptr_t>(dialog));
    return result;
}

// Stores the result and lets the modal run take the dialog down after the current message, so a
// procedure can go on using its dialog after this call. A child's handle ends the whole top
// dialog. Returns 1 when that dialog is not being run modally.
int OsDialog_End(OsDialog dialog, intptr_t result)
{
    DialogRecord* d = dialog_Top(dialog_Find(dialog));
    if (!d || !d->modal)
        return 1;
    d->result = result;
    d->ended = true;
    return 0;
}

int OsDialog_GetClientSize(OsDialog dialog, int32_t* width, int32_t* height)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d)
        return 1;
    // Either pointer may be null when the caller wants only one of the sizes.
    if (width)
        *width = d->width;
    if (height)
        *height = d->height;
    return 0;
}

// A child has no window, so only its record changes; a top dialog's window is resized with it.
// Sizes of zero or less are refused and leave everything as it was.
int OsDialog_SetClientSize(OsDialog dialog, int32_t width, int32_t height)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d || width <= 0 || height <= 0)
        return 1;
    d->width = width;
    d->height = height;
    if (d->window)
        OsWindow_SetClientSize(d->window, width, height);
    dialog_Dirty(d);
    return 0;
}

// Moves a child's contents within its frame while the clip stays put, which is how it scrolls.
// With y at -40 the child's row 41 is the first one visible under the frame's top edge. Top
// dialogs are refused.
int OsDialog_SetOrigin(OsDialog dialog, int32_t x, int32_t y)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d || !d->parent)
        return 1;
    d->originX = x;
    d->originY = y;
    dialog_Dirty(d);
    return 0;
}

int32_t OsDialog_GetFontHeight(OsDialog dialog)
{
    DialogRecord* d = dialog_Find(dialog);
    return d ? d->fontHeight : 0;
}

int OsDialog_SetFontHeight(OsDialog dialog, int32_t height)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d || height <= 0)
        return 1;
    // Capped at 200, so a request for 500 gives 200.
    d->fontHeight = std::min(height, 200);
    dialog_Dirty(d);
    return 0;
}

// Timers belong to windows, so a child is refused. With no callback given, the tick reaches the
// dialog's procedure as OS_MSG_TIMER through dialog_WindowProc.
int OsDialog_SetTimer(OsDialog dialog, uintptr_t id, uint32_t periodMs)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d || !d->window)
        return 1;
    return OsWindow_SetTimer(d->window, id, periodMs, nullptr) ? 0 : 1;
}

int OsDialog_KillTimer(OsDialog dialog, uintptr_t id)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d || !d->window)
        return 0;
    return OsWindow_KillTimer(d->window, id);
}

// Draws the whole tree of the top dialog into the caller's buffer, which needs width times height
// pixels. The window is not touched and a pending repaint stays pending.
int OsDialog_Render(OsDialog dialog, uint32_t* pixels, int32_t width, int32_t height)
{
    DialogRecord* top = dialog_Top(dialog_Find(dialog));
    if (!top || !pixels || width <= 0 || height <= 0)
        return 1;
    DialogDraw_Tree(top, pixels, width, height);
    return 0;
}

// Only marks the dialog; the painting happens after the next handled message or when the loop
// idles, so several calls in a row cost one paint.
void OsDialog_Redraw(OsDialog dialog)
{
    dialog_Dirty(dialog_Find(dialog));
}
