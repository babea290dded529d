// Dialogs: the mouse and the keys (hit testing, focus, presses, scrolling,
// lists, tab order) and the actions they share with the operations on
// controls; the test helpers that click controls.
#include "platform/OsDialog.h"

#include "platform/OsDialogPrivate.h"
#include "platform/OsKeyboard.h"
#include "platform/OsMouse.h"

#include <algorithm>

namespace {

// A hit without a control leaves both pointers null. `control` points into the dialog's
// `controls`, so it holds only until those change; dialog_MouseDown therefore looks the control up
// again after sending a notification.
struct Hit {
    DialogRecord* dialog = nullptr;
    DialogControl_* control = nullptr;
    int32_t x = 0, y = 0;   // the point in the dialog's client coordinates
};

// The control under window point (x, y): children are above their frames,
// later controls above earlier ones.
Hit dialog_HitTest(DialogRecord* top, int32_t x, int32_t y)
{
    std::vector<DialogRecord*> tree;
    dialog_Tree(top, tree);
    Hit hit;
    for (DialogRecord* d : tree) {
        int32_t origin[2], clip[4];
        dialog_Placement(d, origin, clip);
        // The clip box is in window coordinates and half-open: a point on its right or bottom edge
        // is outside.
        if (x < clip[0] || y < clip[1] || x >= clip[2] || y >= clip[3])
            continue;
        int32_t lx = x - origin[0], ly = y - origin[1];
        for (DialogControl_& c : d->controls) {
            // A group box encloses other controls, so letting it match could take clicks meant for
            // the buttons inside it.
            if (!c.visible || c.kind == OS_CTL_GROUPBOX)
                continue;
            if (lx >= c.rect[0] && lx < c.rect[2] && ly >= c.rect[1] && ly < c.rect[3]) {
                // The search goes on after a match, and each later match replaces the earlier one,
                // which is what makes the topmost control win. Disabled controls match too, so
                // they shield whatever lies beneath them. A child dialog with no control at the
                // point leaves a match from its parent standing.
                hit.dialog = d;
                hit.control = &c;
                hit.x = lx;
                hit.y = ly;
            }
        }
    }
    return hit;
}

// Where a scroll bar's parts are: the two arrow squares and the thumb.
struct ScrollParts {
    int32_t start, end;        // the track between the arrows, along the bar
    int32_t thumb0, thumb1;    // the thumb
    int32_t along;             // the point's coordinate along the bar
};

// Lays out the bar along its long axis. Example: a vertical bar 16 wide from y 0 to 200, range 0
// to 100, position 50. The arrows take 16 each, the track runs from 16 to 184 (168), the thumb is
// 168 / 5 = 33 long, and its offset is 50 * 135 / 100 = 67, so it covers 83 to 116.
ScrollParts dialog_ScrollParts(const DialogControl_& c, int32_t x, int32_t y)
{
    bool vertical = c.style & OS_CS_VERTICAL;
    int32_t a0 = vertical ? c.rect[1] : c.rect[0], a1 = vertical ? c.rect[3] : c.rect[2];
    int32_t thick = vertical ? c.rect[2] - c.rect[0] : c.rect[3] - c.rect[1];
    // On a bar shorter than three times its thickness the arrows shrink to a third of the length
    // each, so that they can't overlap.
    int32_t arrow = std::min(thick, (a1 - a0) / 3);
    ScrollParts p;
    p.start = a0 + arrow;
    p.end = a1 - arrow;
    int32_t track = std::max(0, p.end - p.start);
    // The thumb is a fifth of the track but at least as long as an arrow, and never longer than
    // the track.
    int32_t thumb = std::min(track, std::max(arrow, track / 5));
    // 64 bits, because both the difference of two 32-bit limits and its product with pixels can
    // overflow 32. An empty or reversed range puts the thumb at the start of the track.
    int64_t range = int64_t{c.maximum} - c.minimum;
    int64_t offset = range > 0 ? (int64_t{c.position} - c.minimum) * (track - thumb) / range : 0;
    p.thumb0 = p.start + static_cast<int32_t>(offset);
    p.thumb1 = p.thumb0 + thumb;
    p.along = vertical ? y : x;
    return p;
}

// The inverse of dialog_ScrollParts: turns a dragged thumb back into a position. `grab` is how far
// from the thumb's start it was seized. With the example bar, seized at 90 (grab 7) and dragged to
// 100: (100 - 7 - 16) * 100 / 135 = 57.
int32_t dialog_ThumbPosition(const DialogControl_& c, int32_t along, int32_t grab)
{
    // Only the track and thumb are used here, so the point passed in doesn't matter.
    ScrollParts p = dialog_ScrollParts(c, 0, 0);
    int32_t travel = (p.end - p.start) - (p.thumb1 - p.thumb0);
    // A thumb that fills the track can't move, and dividing by its travel would be a division by
    // zero.
    if (travel <= 0)
        return c.minimum;
    int64_t range = int64_t{c.maximum} - c.minimum;
    return dialog_Clamp(c, c.minimum + (int64_t{along} - grab - p.start) * range / travel);
}

// The scale is inset 4 pixels from both ends of the control. Half the length is added before
// dividing, which rounds to the nearest step. Example: a control from 0 to 108 with range 0 to 10
// has its scale from 4 to 104; x = 27 gives (230 + 50) / 100 = 2, x = 30 gives 3. Points beyond
// the ends are brought back by the clamp.
int32_t dialog_TrackbarPosition(const DialogControl_& c, int32_t x, int32_t y)
{
    bool vertical = c.style & OS_CS_VERTICAL;
    int32_t a0 = (vertical ? c.rect[1] : c.rect[0]) + 4, a1 = (vertical ? c.rect[3] : c.rect[2]) - 4;
    int32_t along = vertical ? y : x;
    if (a1 <= a0)
        return c.minimum;
    int64_t range = int64_t{c.maximum} - c.minimum;
    return dialog_Clamp(c, c.minimum + ((int64_t{along} - a0) * range + (a1 - a0) / 2) / (a1 - a0));
}

}  // namespace

void dialog_SetFocus(DialogRecord* top, DialogRecord* d, int32_t id)
{
    if (!top)
        return;
    // Setting the focus where it already is sends no notifications.
    if (top->focusDialog == d->handle && top->focusId == id)
        return;
    DialogRecord* old = dialog_Find(top->focusDialog);
    int32_t oldId = top->focusId;
    // The new focus is stored before either notification goes out, so a handler that reads it sees
    // the new state. The old control hears of its loss first; id 0 stands for no control and gets
    // no message.
    top->focusDialog = d->handle;
    top->focusId = id;
    dialog_Dirty(top);
    if (old && oldId)
        dialog_Send(old, OS_MSG_NOTIFY, static_cast<uintptr_t>(oldId), OS_NM_KILLFOCUS);
    if (id)
        dialog_Send(d, OS_MSG_NOTIFY, static_cast<uintptr_t>(id), OS_NM_SETFOCUS);
}

void dialog_Command(DialogRecord* d, int32_t id, uint32_t code)
{
    // The id takes the low 16 bits and the code the bits above: id 5 with code 1 is sent as
    // 0x10005. Higher bits of the id are lost.
    dialog_Send(d, OS_MSG_COMMAND, (static_cast<uintptr_t>(id) & 0xFFFF) | (uintptr_t{code} << 16), 0);
}

void dialog_Scroll(DialogRecord* d, const DialogControl_& c, uint32_t code, int32_t position)
{
    uint32_t message = (c.style & OS_CS_VERTICAL) ? OS_MSG_VSCROLL : OS_MSG_HSCROLL;
    // Only the low 16 bits of the position fit in the message, so -1 travels as 0xFFFF. This sends
    // the message and leaves c.position alone.
    uintptr_t w = code | (static_cast<uintptr_t>(static_cast<uint16_t>(position)) << 16);
    dialog_Send(d, message, w, c.id);
}

int32_t dialog_Clamp(const DialogControl_& c, int64_t v)
{
    // std::clamp requires low <= high. With a maximum below the minimum the upper bound becomes
    // the minimum, and the result is the minimum. The 64-bit argument lets callers pass unbounded
    // intermediate results.
    return static_cast<int32_t>(std::clamp<int64_t>(v, c.minimum, std::max(c.minimum, c.maximum)));
}

// Checks radio button c and clears the others of its group (the run of
// radio buttons between two group starts).
void dialog_CheckInGroup(DialogRecord* d, DialogControl_* c)
{
    // `c` must be an element of d->controls, since its index comes from pointer subtraction.
    size_t index = static_cast<size_t>(c - d->controls.data());
    size_t first = index;
    // Walks back to the radio button that carries the group style, or to the first one after a
    // control of another kind.
    while (first > 0 && !(d->controls[first].style & OS_CS_GROUP) && d->controls[first - 1].kind == OS_CTL_RADIO)
        --first;
    for (size_t i = first; i < d->controls.size() && d->controls[i].kind == OS_CTL_RADIO; ++i) {
        // A group style on a later button starts the next group. Example: A (group), B, C (group),
        // D. Pressing B finds A as first, updates A and B, and stops at C.
        if (i != first && (d->controls[i].style & OS_CS_GROUP))
            break;
        d->controls[i].checked = i == index;
    }
    dialog_Dirty(d);
}

// A click (or Space) on a button, box or radio button.
void dialog_Press(DialogRecord* d, DialogControl_* c, uint32_t code)
{
    int32_t id = c->id;
    // Without the auto style the check mark is left to the dialog, which gets the command either
    // way. The state changes before the command is sent, so the handler reads the new one.
    if (c->kind == OS_CTL_CHECKBOX && (c->style & OS_CS_AUTO))
        c->checked = !c->checked;
    else if (c->kind == OS_CTL_RADIO && (c->style & OS_CS_AUTO))
        dialog_CheckInGroup(d, c);
    dialog_Dirty(d);
    dialog_Command(d, id, code);
}

void dialog_SetPosition(DialogRecord* d, DialogControl_* c, int32_t position, uint32_t code)
{
    // The clamped value is stored before the message goes out and is the one sent. The message is
    // sent even when the position didn't change.
    int32_t clamped = dialog_Clamp(*c, position);
    c->position = clamped;
    dialog_Dirty(d);
    dialog_Scroll(d, *c, code, clamped);
}

void dialog_SelectString(DialogRecord* d, DialogControl_* c, int32_t index)
{
    // Callers rely on this check: they pass rows computed from a click below the last string, or
    // the unchanged selection, and nothing happens or is sent.
    if (index < 0 || index >= static_cast<int32_t>(c->strings.size()) || index == c->selection)
        return;
    c->selection = index;
    // Scrolls just enough to show the selected row. With 5 rows visible from top 0, selecting 7
    // sets top to 7 - 5 + 1 = 3.
    int32_t rows = DialogDraw_ListRows(*c, d->fontHeight);
    if (index < c->top)
        c->top = index;
    else if (rows > 0 && index >= c->top + rows)
        c->top = index - rows + 1;
    dialog_Dirty(d);
    dialog_Command(d, c->id, c->kind == OS_CTL_COMBOBOX ? OS_CBN_SELCHANGE : OS_LBN_SELCHANGE);
}

void dialog_MouseDown(DialogRecord* top, int32_t x, int32_t y, bool doubleClick)
{
    // An open drop-down list takes the click first.
    if (DialogRecord* owner = dialog_Find(top->droppedDialog)) {
        DialogControl_* combo = dialog_Control(owner, top->droppedId);
        // The list closes before the choice is handled, so the handler of the selection message
        // finds it closed. A click outside the list only closes it and doesn't reach the control
        // underneath.
        top->droppedDialog = nullptr;
        top->droppedId = 0;
        dialog_Dirty(top);
        if (combo) {
            int32_t origin[2], clip[4];
            dialog_Placement(owner, origin, clip);
            int32_t list[4];
            DialogDraw_DropRect(*combo, owner->fontHeight, top->height, origin, list);
            if (x >= list[0] && x < list[2] && y >= list[1] && y < list[3]) {
                int32_t row = (y - list[1]) / std::max(1, DialogDraw_RowHeight(owner->fontHeight));
                dialog_SelectString(owner, combo, row);
            }
        }
        return;
    }
    Hit hit = dialog_HitTest(top, x, y);
    // Clicking a disabled control or empty space leaves the focus where it is.
    if (!hit.control || !hit.control->enabled)
        return;
    DialogRecord* d = hit.dialog;
    DialogControl_* c = hit.control;
    int32_t id = c->id;
    if (dialog_Focusable(*c))
        dialog_SetFocus(top, d, id);
    c = dialog_Control(d, id);   // the focus notification may have changed the controls
    if (!c)
        return;
    switch (c->kind) {
    case OS_CTL_BUTTON:
    case OS_CTL_CHECKBOX:
    case OS_CTL_RADIO:
        // The press is kept as handle and id rather than pointers, as controls can change before
        // the release. The command is sent by dialog_MouseUp.
        top->pressedDialog = d->handle;
        top->pressedId = id;
        c->pressed = true;
        dialog_Dirty(d);
        break;   // a double click presses a button twice
    case OS_CTL_LISTBOX: {
        // Rows start 2 pixels below the control's top edge and count from the first visible one.
        // Example: top 3, row height 16, control at y 10, click at y 45: 3 + 33 / 16 = row 5.
        int32_t row = c->top + (hit.y - c->rect[1] - 2) / std::max(1, DialogDraw_RowHeight(d->fontHeight));
        dialog_SelectString(d, c, row);
        if (doubleClick)
            dialog_Command(d, id, OS_LBN_DBLCLK);
        break;
    }
    case OS_CTL_COMBOBOX:
        // This only opens the list; the next mouse press picks a row in the branch at the start of
        // this function.
        top->droppedDialog = d->handle;
        top->droppedId = id;
        dialog_Dirty(d);
        break;
    case OS_CTL_TRACKBAR:
        // The position jumps to the click at once, and the drag that begins here continues from
        // dialog_MouseMove.
        top->trackingDialog = d->handle;
        top->trackingId = id;
        dialog_SetPosition(d, c, dialog_TrackbarPosition(*c, hit.x, hit.y), OS_SB_THUMBTRACK);
        break;
    case OS_CTL_SCROLLBAR: {
        // Arrows step, the track on either side of the thumb pages, and the thumb starts a drag.
        // The step and page messages carry the unchanged position; moving it is up to the
        // receiver.
        ScrollParts p = dialog_ScrollParts(*c, hit.x, hit.y);
        if (p.along < p.start)
            dialog_Scroll(d, *c, OS_SB_LINEUP, c->position);
        else if (p.along >= p.end)
            dialog_Scroll(d, *c, OS_SB_LINEDOWN, c->position);
        else if (p.along < p.thumb0)
            dialog_Scroll(d, *c, OS_SB_PAGEUP, c->position);
        else if (p.along >= p.thumb1)
            dialog_Scroll(d, *c, OS_SB_PAGEDOWN, c->position);
        else {
            top->trackingDialog = d->handle;
            top->trackingId = id;
            // Remembering where the thumb was seized keeps it from jumping under the pointer on
            // the first move.
            top->trackingGrab = p.along - p.thumb0;
        }
        break;
    }
    default:
        break;
    }
}

void dialog_MouseMove(DialogRecord* top, int32_t x, int32_t y)
{
    DialogRecord* d = dialog_Find(top->trackingDialog);
    DialogControl_* c = dialog_Control(d, top->trackingId);
    if (!c)
        return;
    int32_t origin[2], clip[4];
    // There is no hit test during a drag, so the pointer may leave the control; the clamp keeps
    // the position in range. A trackbar stores the new position itself, while a scroll bar only
    // reports it.
    dialog_Placement(d, origin, clip);
    int32_t lx = x - origin[0], ly = y - origin[1];
    if (c->kind == OS_CTL_TRACKBAR)
        dialog_SetPosition(d, c, dialog_TrackbarPosition(*c, lx, ly), OS_SB_THUMBTRACK);
    else if (c->kind == OS_CTL_SCROLLBAR)
        dialog_Scroll(d, *c, OS_SB_THUMBTRACK,
                      dialog_ThumbPosition(*c, (c->style & OS_CS_VERTICAL) ? ly : lx, top->trackingGrab));
}

void dialog_MouseUp(DialogRecord* top, int32_t x, int32_t y)
{
    if (DialogRecord* d = dialog_Find(top->trackingDialog)) {
        DialogControl_* c = dialog_Control(d, top->trackingId);
        // The drag ends before the final message is sent. `trackingGrab` isn't reset, because the
        // scroll bar branch still needs it.
        top->trackingDialog = nullptr;
        top->trackingId = 0;
        if (c && c->kind == OS_CTL_TRACKBAR) {
            dialog_Scroll(d, *c, OS_SB_THUMBPOSITION, c->position);
        } else if (c && c->kind == OS_CTL_SCROLLBAR) {
            int32_t origin[2], clip[4];
            dialog_Placement(d, origin, clip);
            int32_t along = (c->style & OS_CS_VERTICAL) ? y - origin[1] : x - origin[0];
            dialog_Scroll(d, *c, OS_SB_THUMBPOSITION, dialog_ThumbPosition(*c, along, top->trackingGrab));
        }
        return;
    }
    DialogRecord* d = dialog_Find(top->pressedDialog);
    DialogControl_* c = dialog_Control(d, top->pressedId);
    // Cleared whatever happens next, so one press yields at most one click.
    top->pressedDialog = nullptr;
    top->pressedId = 0;
    if (!c)
        return;
    c->pressed = false;
    dialog_Dirty(d);
    Hit hit = dialog_HitTest(top, x, y);
    // Releasing elsewhere cancels the click. Comparing pointers works because no message is sent
    // between looking up `c` and the hit test.
    if (hit.control == c && c->enabled)
        dialog_Press(d, c, OS_BN_CLICKED);
}

// Every focusable control of the tree, in tab order.
std::vector<std::pair<DialogRecord*, int32_t>> dialog_TabOrder(DialogRecord* top)
{
    std::vector<DialogRecord*> tree;
    dialog_Tree(top, tree);
    std::vector<std::pair<DialogRecord*, int32_t>> order;
    for (DialogRecord* d : tree) {
        int32_t origin[2], clip[4];
        dialog_Placement(d, origin, clip);
        // A dialog clipped away entirely can't be seen, so Tab passes over its controls.
        if (clip[2] <= clip[0] || clip[3] <= clip[1])
            continue;
        for (const DialogControl_& c : d->controls)
            if (dialog_Focusable(c))
                order.emplace_back(d, c.id);
    }
    return order;
}

void dialog_Tab(DialogRecord* top, bool backward)
{
    auto order = dialog_TabOrder(top);
    if (order.empty())
        return;
    // The size of the list marks a focus that isn't in it; Tab then goes to the first control and
    // Shift+Tab to the last.
    size_t at = order.size();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].first->handle == top->focusDialog && order[i].second == top->focusId)
            at = i;
    size_t next;
    if (at == order.size())
        next = backward ? order.size() - 1 : 0;
    else
        next = backward ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
    dialog_SetFocus(top, order[next].first, order[next].second);
}

constexpr uint32_t SCAN_ESCAPE = 0x01, SCAN_BACK = 0x0E, SCAN_TAB = 0x0F, SCAN_ENTER = 0x1C, SCAN_SPACE = 0x39,
                   SCAN_UP = 0x48, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_DOWN = 0x50, SCAN_HOME = 0x47,
                   SCAN_END = 0x4F, SCAN_PAGEUP = 0x49, SCAN_PAGEDOWN = 0x51;

void dialog_KeyDown(DialogRecord* top, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    DialogRecord* d = dialog_Find(top->focusDialog);
    if (!d)
        d = top;
    // The dialog sees the key first, and a nonzero answer suppresses the built-in handling below.
    if (dialog_Send(d, message, wParam, lParam))
        return;
    if (!dialog_Find(top->handle))
        return;
    uint32_t scan = OsKeyboard_ScanCode(lParam);
    DialogControl_* c = dialog_Control(d, top->focusId);
    switch (scan) {
    case SCAN_TAB:
        dialog_Tab(top, OsKeyboard_Modifiers() & OS_KEYMOD_SHIFT);
        return;
    case SCAN_ESCAPE:
        // With a list open, Escape closes it and goes no further; it takes another press to send
        // the command.
        if (top->droppedDialog) {
            top->droppedDialog = nullptr;
            top->droppedId = 0;
            dialog_Dirty(top);
            return;
        }
        // Goes to the top dialog directly, without checking that a control with this id exists.
        dialog_Command(top, 2, OS_BN_CLICKED);
        return;
    case SCAN_ENTER:
        if (c && c->kind == OS_CTL_BUTTON) {
            dialog_Press(d, c, OS_BN_CLICKED);
            return;
        }
        // Enter on anything but a button presses the first usable default button. Only the top
        // dialog's own controls are searched, not those of its children.
        for (DialogControl_& b : top->controls)
            if (b.kind == OS_CTL_BUTTON && (b.style & OS_CS_DEFAULT) && b.visible && b.enabled) {
                dialog_Press(top, &b, OS_BN_CLICKED);
                return;
            }
        return;
    case SCAN_SPACE:
        if (c && (c->kind == OS_CTL_BUTTON || c->kind == OS_CTL_CHECKBOX || c->kind == OS_CTL_RADIO))
            dialog_Press(d, c, OS_BN_CLICKED);
        return;
    default:
        break;
    }
    if (!c)
        return;
    int step = 0;
    if (scan == SCAN_UP || scan == SCAN_LEFT)
        step = -1;
    else if (scan == SCAN_DOWN || scan == SCAN_RIGHT)
        step = 1;
    else if (scan == SCAN_PAGEUP)
        step = -5;
    else if (scan == SCAN_PAGEDOWN)
        step = 5;
    if (c->kind == OS_CTL_LISTBOX || c->kind == OS_CTL_COMBOBOX) {
        int32_t count = static_cast<int32_t>(c->strings.size());
        if (count == 0)
            return;
        // Starting from the current selection makes other keys harmless: dialog_SelectString
        // ignores an unchanged index.
        int32_t target = c->selection;
        if (scan == SCAN_HOME)
            target = 0;
        else if (scan == SCAN_END)
            target = count - 1;
        else if (step)
            target = std::clamp(c->selection < 0 ? 0 : c->selection + step, 0, count - 1);
        dialog_SelectString(d, c, target);
    } else if (c->kind == OS_CTL_TRACKBAR) {
        // The position may step past the limits here, as dialog_SetPosition clamps it. The code
        // tells the receiver which kind of step was made.
        if (scan == SCAN_HOME)
            dialog_SetPosition(d, c, c->minimum, OS_SB_TOP);
        else if (scan == SCAN_END)
            dialog_SetPosition(d, c, c->maximum, OS_SB_BOTTOM);
        else if (step)
            dialog_SetPosition(d, c, c->position + step,
                               step < 0 ? (step == -1 ? OS_SB_LINEUP : OS_SB_PAGEUP)
                                        : (step == 1 ? OS_SB_LINEDOWN : OS_SB_PAGEDOWN));
    } else if (c->kind == OS_CTL_EDIT && !(c->style & OS_CS_READONLY) && scan == SCAN_BACK && !c->text.empty()) {
        // Drops the last character (a whole UTF-8 sequence).
        size_t n = c->text.size() - 1;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte. For C3 A9 it moves from
        // A9 to C3, and both go.
        while (n > 0 && (static_cast<unsigned char>(c->text[n]) & 0xC0) == 0x80)
            --n;
        c->text.resize(n);
        dialog_Dirty(d);
        dialog_Command(d, c->id, OS_EN_CHANGE);
    }
}

void dialog_Char(DialogRecord* top, uintptr_t character)
{
    DialogRecord* d = dialog_Find(top->focusDialog);
    if (!d)
        d = top;
    if (dialog_Send(d, OS_MSG_CHAR, character, 0))
        return;
    DialogControl_* c = dialog_Control(d, top->focusId);
    // Control characters are ignored, so Backspace edits the text only through its scan code in
    // dialog_KeyDown.
    if (!c || c->kind != OS_CTL_EDIT || (c->style & OS_CS_READONLY) || character < 32 || character == 127)
        return;
    // The limit counts bytes, not characters, and is tested before appending: a three-byte
    // character added at 1023 makes 1026.
    if (c->text.size() >= 1024)
        return;
    // The character as UTF-8.
    uint32_t cp = static_cast<uint32_t>(character);
    // U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC. Values from 0x10000 up are dropped without
    // a change notification.
    if (cp < 0x80) {
        c->text += static_cast<char>(cp);
    } else if (cp < 0x800) {
        c->text += static_cast<char>(0xC0 | (cp >> 6));
        c->text += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        c->text += static_cast<char>(0xE0 | (cp >> 12));
        c->text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        c->text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        return;
    }
    dialog_Dirty(d);
    dialog_Command(d, c->id, OS_EN_CHANGE);
}

// ---- Test helpers ----

int OsDialog_ClickItemAt(OsDialog dialog, int32_t id, int32_t fx, int32_t fy)
{
    DialogRecord* d = dialog_Find(dialog);
    DialogControl_* c = dialog_Control(d, id);
    DialogRecord* top = dialog_Top(d);
    // Returns 1 when there is nothing to click and 0 once the click is injected. A 0 doesn't mean
    // the control reacted: the click takes the normal mouse path, so a disabled or covered control
    // may ignore it.
    if (!c || !c->visible || !top || !top->window)
        return 1;
    int32_t origin[2], clip[4];
    dialog_Placement(d, origin, clip);
    // Only the part of the control inside the clip box counts, so the click never lands on a
    // hidden part.
    int32_t left = std::max(origin[0] + c->rect[0], clip[0]), right = std::min(origin[0] + c->rect[2], clip[2]);
    int32_t topY = std::max(origin[1] + c->rect[1], clip[1]), bottom = std::min(origin[1] + c->rect[3], clip[3]);
    if (left >= right || topY >= bottom)
        return 1;
    // `fx` and `fy` are thousandths of the visible part. The right edge is exclusive, hence the -
    // 1: from 10 to 110, 500 gives 10 + 49 = 59 and 1000 gives 109, the last pixel.
    int32_t x = left + static_cast<int32_t>(int64_t{right - left - 1} * std::clamp(fx, 0, 1000) / 1000);
    int32_t y = topY + static_cast<int32_t>(int64_t{bottom - topY - 1} * std::clamp(fy, 0, 1000) / 1000);
    OsMouse_InjectMove(top->window, x, y);
    OsMouse_InjectButton(top->window, OS_BUTTON_LEFT, 1);
    OsMouse_InjectButton(top->window, OS_BUTTON_LEFT, 0);
    return 0;
}

int OsDialog_ClickItem(OsDialog dialog, int32_t id)
{
    return OsDialog_ClickItemAt(dialog, id, 500, 500);
}

int OsDialog_DoubleClickItem(OsDialog dialog, int32_t id)
{
    // Two complete clicks, each with its own lookup, so the second fails if the first one closed
    // the dialog or hid the control.
    if (OsDialog_ClickItem(dialog, id) != 0)
        return 1;
    return OsDialog_ClickItem(dialog, id);
}
