// Dialogs: the operations on one control (rectangles, texts, checks, lists,
// ranges, enabling, showing and the focus).
#include "platform/OsDialog.h"

#include "platform/OsDialogPrivate.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// Sets one of a control's switches (checked, enabled, visible) and paints
// again: 0, or 1 without such a control.
static int dialog_SetState(OsDialog dialog, int32_t id, bool DialogControl_::*state, bool on)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c)
        return 1;
    // The switch is picked by a pointer to member, so OsDialog_SetCheck, OsDialog_Enable and
    // OsDialog_Show share one lookup and one redraw. Nothing else about the control changes here,
    // and no notification is sent from here.
    c->*state = on;
    dialog_Dirty(dialog_Find(dialog));
    return 0;
}

int32_t OsDialog_ItemCount(OsDialog dialog)
{
    DialogRecord* d = dialog_Find(dialog);
    return d ? static_cast<int32_t>(d->controls.size()) : 0;
}

// The index is the position in the dialog's control list, which is also the drawing order: of two
// controls that overlap, the later one is painted on top. Group boxes are the exception, being
// painted before the rest.
int32_t OsDialog_ItemIdAt(OsDialog dialog, int32_t index)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d || index < 0 || index >= static_cast<int32_t>(d->controls.size()))
        return 0;
    return d->controls[static_cast<size_t>(index)].id;
}

int32_t OsDialog_GetItemKind(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    return c ? c->kind : 0;
}

int OsDialog_GetItemRect(OsDialog dialog, int32_t id, int32_t rect[4])
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c || !rect)
        return 1;
    std::copy_n(c->rect, 4, rect);
    return 0;
}

int OsDialog_SetItemRect(OsDialog dialog, int32_t id, const int32_t rect[4])
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c || !rect)
        return 1;
    std::copy_n(rect, 4, c->rect);
    // A reversed rectangle is collapsed rather than refused: {50, 10, 40, 30} is stored as {50,
    // 10, 50, 30}. Its width is then 0 and draw_Control passes it by.
    c->rect[2] = std::max(c->rect[2], c->rect[0]);
    c->rect[3] = std::max(c->rect[3], c->rect[1]);
    dialog_Dirty(dialog_Find(dialog));
    return 0;
}

int OsDialog_GetItemRectAt(OsDialog dialog, int32_t index, int32_t rect[4])
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d || !rect || index < 0 || index >= static_cast<int32_t>(d->controls.size()))
        return 1;
    std::copy_n(d->controls[static_cast<size_t>(index)].rect, 4, rect);
    return 0;
}

int OsDialog_SetItemRectAt(OsDialog dialog, int32_t index, const int32_t rect[4])
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d || !rect || index < 0 || index >= static_cast<int32_t>(d->controls.size()))
        return 1;
    DialogControl_& c = d->controls[static_cast<size_t>(index)];
    std::copy_n(rect, 4, c.rect);
    c.rect[2] = std::max(c.rect[2], c.rect[0]);
    c.rect[3] = std::max(c.rect[3], c.rect[1]);
    dialog_Dirty(d);
    return 0;
}

int OsDialog_SetItemText(OsDialog dialog, int32_t id, const char* text)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c)
        return 1;
    // Copied before anything is assigned, so a caller may pass back the pointer it got from
    // OsDialog_ItemText for this same control.
    std::string value = text ? text : "";
    if (c->kind == OS_CTL_COMBOBOX || c->kind == OS_CTL_LISTBOX) {
        // For a list the text picks the first string that is exactly equal, case included. Without
        // a match the old selection stays and the answer is still 0. The top row is left alone;
        // OsDialog_SetSelection is the call that scrolls.
        for (size_t i = 0; i < c->strings.size(); ++i)
            if (c->strings[i] == value) {
                c->selection = static_cast<int32_t>(i);
                break;
            }
    } else {
        c->text = value;
    }
    dialog_Dirty(dialog_Find(dialog));
    return 0;
}

const char* OsDialog_ItemText(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c)
        return nullptr;
    if (c->kind == OS_CTL_COMBOBOX || c->kind == OS_CTL_LISTBOX) {
        // A list without a selection answers an empty string, which keeps the null answer for a
        // missing control alone. OsDialog_GetItemText relies on that difference to return -1.
        if (c->selection < 0 || c->selection >= static_cast<int32_t>(c->strings.size()))
            return "";
        return c->strings[static_cast<size_t>(c->selection)].c_str();
    }
    return c->text.c_str();
}

int32_t OsDialog_GetItemText(OsDialog dialog, int32_t id, char* buffer, int32_t size)
{
    const char* text = OsDialog_ItemText(dialog, id);
    if (!text)
        return -1;
    // Must come before the subtraction below: a size of 0 would give -1, which turns into a huge
    // count once cast to size_t.
    if (!buffer || size <= 0)
        return 0;
    // One byte is kept for the terminator: "Hello" into a buffer of 4 copies "Hel" and returns 3.
    // The cut counts bytes, not characters.
    size_t n = std::min(strlen(text), static_cast<size_t>(size - 1));
    memcpy(buffer, text, n);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

// Goes by way of the text, so on a list or combo box it selects the string with these digits: with
// "10" and "20" in the list, 20 selects index 1.
int OsDialog_SetItemInt(OsDialog dialog, int32_t id, int32_t value)
{
    return OsDialog_SetItemText(dialog, id, std::to_string(value).c_str());
}

int OsDialog_SetCheck(OsDialog dialog, int32_t id, int checked)
{
    // Only this control changes. Other radio buttons keep their checks, so a program that switches
    // a group uses OsDialog_CheckRadio.
    return dialog_SetState(dialog, id, &DialogControl_::checked, checked != 0);
}

int OsDialog_GetCheck(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    return c && c->checked ? 1 : 0;
}

int OsDialog_CheckRadio(OsDialog dialog, int32_t first, int32_t last, int32_t id)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d)
        return 1;
    // Membership goes by id value, not by position, and check boxes in the range are treated like
    // radio buttons. With first 10, last 12 and id 11, controls 10 and 12 are cleared, 11 is
    // checked and 13 is untouched. An id outside the range clears them all and still returns 0.
    for (DialogControl_& c : d->controls)
        if (c.id >= first && c.id <= last && (c.kind == OS_CTL_RADIO || c.kind == OS_CTL_CHECKBOX))
            c.checked = c.id == id;
    dialog_Dirty(d);
    return 0;
}

// Looks a control up and lets only the two kinds with strings through. The list operations below
// start here, so a wrong kind fails just as a missing control does.
static DialogControl_* dialog_List(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    return c && (c->kind == OS_CTL_LISTBOX || c->kind == OS_CTL_COMBOBOX) ? c : nullptr;
}

int32_t OsDialog_AddString(OsDialog dialog, int32_t id, const char* text)
{
    DialogControl_* c = dialog_List(dialog, id);
    if (!c)
        return -1;
    c->strings.emplace_back(text ? text : "");
    // The strings and their data words are parallel arrays: whatever adds or removes a string must
    // do the same at the same index in data, or later words belong to the wrong strings.
    c->data.push_back(0);
    dialog_Dirty(dialog_Find(dialog));
    return static_cast<int32_t>(c->strings.size() - 1);
}

int32_t OsDialog_InsertString(OsDialog dialog, int32_t id, int32_t index, const char* text)
{
    DialogControl_* c = dialog_List(dialog, id);
    if (!c || index < -1 || index > static_cast<int32_t>(c->strings.size()))
        return -1;
    const size_t at = index < 0 ? c->strings.size() : static_cast<size_t>(index);
    c->strings.insert(c->strings.begin() + static_cast<std::ptrdiff_t>(at), text ? text : "");
    c->data.insert(c->data.begin() + static_cast<std::ptrdiff_t>(at), 0);
    // Keeps the same string selected after the shift: with selection 2, inserting at 1 makes it 3,
    // while inserting at 3 leaves it. No selection (-1) is below every index and so stays -1.
    if (c->selection >= static_cast<int32_t>(at))
        ++c->selection;
    dialog_Dirty(dialog_Find(dialog));
    return static_cast<int32_t>(at);
}

int32_t OsDialog_DeleteString(OsDialog dialog, int32_t id, int32_t index)
{
    DialogControl_* c = dialog_List(dialog, id);
    if (!c || index < 0 || index >= static_cast<int32_t>(c->strings.size()))
        return -1;
    c->strings.erase(c->strings.begin() + index);
    c->data.erase(c->data.begin() + index);
    // Deleting the selected string leaves no selection instead of moving to a neighbour. A
    // selection further down follows its string: selection 3 becomes 2 when index 1 goes.
    if (c->selection == index)
        c->selection = -1;
    else if (c->selection > index)
        --c->selection;
    dialog_Dirty(dialog_Find(dialog));
    return static_cast<int32_t>(c->strings.size());
}

int OsDialog_ResetContent(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_List(dialog, id);
    if (!c)
        return 1;
    c->strings.clear();
    c->data.clear();
    c->selection = -1;
    // The scroll position must go back too: with an old top of 5, a list refilled with three
    // strings would draw no rows at all.
    c->top = 0;
    dialog_Dirty(dialog_Find(dialog));
    return 0;
}

int32_t OsDialog_GetStringCount(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_List(dialog, id);
    return c ? static_cast<int32_t>(c->strings.size()) : -1;
}

int32_t OsDialog_GetString(OsDialog dialog, int32_t id, int32_t index, char* buffer, int32_t size)
{
    DialogControl_* c = dialog_List(dialog, id);
    if (!c || index < 0 || index >= static_cast<int32_t>(c->strings.size()))
        return -1;
    const std::string& s = c->strings[static_cast<size_t>(index)];
    if (!buffer || size <= 0)
        return 0;
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

int OsDialog_SetSelection(OsDialog dialog, int32_t id, int32_t index)
{
    DialogControl_* c = dialog_List(dialog, id);
    if (!c || index < -1 || index >= static_cast<int32_t>(c->strings.size()))
        return 1;
    c->selection = index;
    DialogRecord* d = dialog_Find(dialog);
    // Scrolls just far enough to show the selected row, using the row count the drawing uses. With
    // 5 rows and top 0, selecting index 7 sets top to 3, which shows rows 3 to 7. The index >= 0
    // tests keep a cleared selection (-1) from becoming the top row.
    int32_t rows = DialogDraw_ListRows(*c, d->fontHeight);
    if (index >= 0 && index < c->top)
        c->top = index;
    else if (index >= 0 && rows > 0 && index >= c->top + rows)
        c->top = index - rows + 1;
    dialog_Dirty(d);
    return 0;
}

int32_t OsDialog_GetSelection(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_List(dialog, id);
    return c ? c->selection : -1;
}

int OsDialog_SetItemData(OsDialog dialog, int32_t id, int32_t index, intptr_t data)
{
    DialogControl_* c = dialog_List(dialog, id);
    if (!c || index < 0 || index >= static_cast<int32_t>(c->data.size()))
        return 1;
    // No redraw is asked for, because the data words are never drawn.
    c->data[static_cast<size_t>(index)] = data;
    return 0;
}

intptr_t OsDialog_GetItemData(OsDialog dialog, int32_t id, int32_t index)
{
    DialogControl_* c = dialog_List(dialog, id);
    // A bad index answers 0, the same as a string whose word was never set.
    if (!c || index < 0 || index >= static_cast<int32_t>(c->data.size()))
        return 0;
    return c->data[static_cast<size_t>(index)];
}

int OsDialog_SetRange(OsDialog dialog, int32_t id, int32_t minimum, int32_t maximum)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c)
        return 1;
    c->minimum = minimum;
    // A maximum below the minimum collapses the range to one value: 10 and 3 give 10 to 10. Both
    // limits are stored before the position is clamped, since the clamp takes the control and not
    // the limits.
    c->maximum = std::max(minimum, maximum);
    c->position = dialog_Clamp(*c, c->position);
    dialog_Dirty(dialog_Find(dialog));
    return 0;
}

int OsDialog_GetRange(OsDialog dialog, int32_t id, int32_t* minimum, int32_t* maximum)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c)
        return 1;
    if (minimum)
        *minimum = c->minimum;
    if (maximum)
        *maximum = c->maximum;
    return 0;
}

int OsDialog_SetPos(OsDialog dialog, int32_t id, int32_t position)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c)
        return 1;
    c->position = dialog_Clamp(*c, position);
    dialog_Dirty(dialog_Find(dialog));
    return 0;
}

int32_t OsDialog_GetPos(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    return c ? c->position : 0;
}

int OsDialog_Enable(OsDialog dialog, int32_t id, int enabled)
{
    return dialog_SetState(dialog, id, &DialogControl_::enabled, enabled != 0);
}

int OsDialog_IsEnabled(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    return c && c->enabled ? 1 : 0;
}

int OsDialog_Show(OsDialog dialog, int32_t id, int shown)
{
    return dialog_SetState(dialog, id, &DialogControl_::visible, shown != 0);
}

int OsDialog_IsVisible(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    return c && c->visible ? 1 : 0;
}

int OsDialog_SetFocusItem(OsDialog dialog, int32_t id)
{
    DialogRecord* d = dialog_Find(dialog);
    DialogControl_* c = dialog_Control(d, id);
    if (!c)
        return 1;
    // The focus is recorded once for a whole window, in its top dialog, as a pair of dialog handle
    // and control id. That is why a child's control is focused through the top record.
    dialog_SetFocus(dialog_Top(d), d, id);
    return 0;
}

int32_t OsDialog_GetFocusItem(OsDialog dialog)
{
    DialogRecord* d = dialog_Find(dialog);
    DialogRecord* top = dialog_Top(d);
    // The pair must name this very dialog: while a child's control has the focus, the parent
    // answers 0.
    if (!top || top->focusDialog != dialog)
        return 0;
    return top->focusId;
}

OsDialog OsDialog_GetFocusDialog(int32_t* id)
{
    // Cleared first, so that each early return leaves the caller with id 0.
    if (id)
        *id = 0;
    OsDialog top = OsDialog_FromWindow(OsWindow_GetFocus());
    DialogRecord* d = dialog_Find(top);
    // The handle kept in the top dialog is looked up again before it is handed out, so a child
    // that no longer exists is not reported. A focusId of 0 means that no control has the focus.
    if (!d || !dialog_Find(d->focusDialog) || !d->focusId)
        return nullptr;
    if (id)
        *id = d->focusId;
    return d->focusDialog;
}
