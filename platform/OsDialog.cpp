// Dialogs: records, the per-control operations and the input handling.
// Drawing lives in OsDialogDraw.cpp.
#include "platform/OsDialog.h"

#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDialogPrivate.h"
#include "platform/OsKeyboard.h"
#include "platform/OsMouse.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Dialogs by handle: a handle is a serial number that is never reused, so a
// stale handle finds nothing instead of another dialog.
std::map<uintptr_t, std::unique_ptr<DialogRecord>> dialogRecords;
uintptr_t dialogNextSerial = 1;
void (*dialogIdleHook)(void*);
void* dialogIdleContext;

DialogRecord* dialog_Find(OsDialog dialog)
{
    auto it = dialogRecords.find(reinterpret_cast<uintptr_t>(dialog));
    return it == dialogRecords.end() || it->second->destroying ? nullptr : it->second.get();
}

DialogRecord* dialog_Top(DialogRecord* d)
{
    while (d && d->parent)
        d = dialog_Find(d->parent);
    return d;
}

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

void dialog_Dirty(DialogRecord* d)
{
    if (DialogRecord* top = dialog_Top(d))
        top->dirty = true;
}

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
        clip[2] = clip[3] = 0;
        return;
    }
    int32_t fx = parentOrigin[0] + frame->rect[0], fy = parentOrigin[1] + frame->rect[1];
    origin[0] = fx + d->originX;
    origin[1] = fy + d->originY;
    clip[0] = std::max(parentClip[0], fx + 1);
    clip[1] = std::max(parentClip[1], fy + 1);
    clip[2] = std::min(parentClip[2], parentOrigin[0] + frame->rect[2] - 1);
    clip[3] = std::min(parentClip[3], parentOrigin[1] + frame->rect[3] - 1);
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
        if (x < clip[0] || y < clip[1] || x >= clip[2] || y >= clip[3])
            continue;
        int32_t lx = x - origin[0], ly = y - origin[1];
        for (DialogControl_& c : d->controls) {
            if (!c.visible || c.kind == OS_CTL_GROUPBOX)
                continue;
            if (lx >= c.rect[0] && lx < c.rect[2] && ly >= c.rect[1] && ly < c.rect[3]) {
                hit.dialog = d;
                hit.control = &c;
                hit.x = lx;
                hit.y = ly;
            }
        }
    }
    return hit;
}

void dialog_SetFocus(DialogRecord* top, DialogRecord* d, int32_t id)
{
    if (!top)
        return;
    if (top->focusDialog == d->handle && top->focusId == id)
        return;
    DialogRecord* old = dialog_Find(top->focusDialog);
    int32_t oldId = top->focusId;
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
    dialog_Send(d, OS_MSG_COMMAND, (static_cast<uintptr_t>(id) & 0xFFFF) | (uintptr_t{code} << 16), 0);
}

void dialog_Scroll(DialogRecord* d, const DialogControl_& c, uint32_t code, int32_t position)
{
    uint32_t message = (c.style & OS_CS_VERTICAL) ? OS_MSG_VSCROLL : OS_MSG_HSCROLL;
    uintptr_t w = code | (static_cast<uintptr_t>(static_cast<uint16_t>(position)) << 16);
    dialog_Send(d, message, w, c.id);
}

int32_t dialog_Clamp(const DialogControl_& c, int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, c.minimum, std::max(c.minimum, c.maximum)));
}

// Checks radio button c and clears the others of its group (the run of
// radio buttons between two group starts).
void dialog_CheckInGroup(DialogRecord* d, DialogControl_* c)
{
    size_t index = static_cast<size_t>(c - d->controls.data());
    size_t first = index;
    while (first > 0 && !(d->controls[first].style & OS_CS_GROUP) && d->controls[first - 1].kind == OS_CTL_RADIO)
        --first;
    for (size_t i = first; i < d->controls.size() && d->controls[i].kind == OS_CTL_RADIO; ++i) {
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
    if (c->kind == OS_CTL_CHECKBOX && (c->style & OS_CS_AUTO))
        c->checked = !c->checked;
    else if (c->kind == OS_CTL_RADIO && (c->style & OS_CS_AUTO))
        dialog_CheckInGroup(d, c);
    dialog_Dirty(d);
    dialog_Command(d, id, code);
}

// Where a scroll bar's parts are: the two arrow squares and the thumb.
struct ScrollParts {
    int32_t start, end;        // the track between the arrows, along the bar
    int32_t thumb0, thumb1;    // the thumb
    int32_t along;             // the point's coordinate along the bar
};

ScrollParts dialog_ScrollParts(const DialogControl_& c, int32_t x, int32_t y)
{
    bool vertical = c.style & OS_CS_VERTICAL;
    int32_t a0 = vertical ? c.rect[1] : c.rect[0], a1 = vertical ? c.rect[3] : c.rect[2];
    int32_t thick = vertical ? c.rect[2] - c.rect[0] : c.rect[3] - c.rect[1];
    int32_t arrow = std::min(thick, (a1 - a0) / 3);
    ScrollParts p;
    p.start = a0 + arrow;
    p.end = a1 - arrow;
    int32_t track = std::max(0, p.end - p.start);
    int32_t thumb = std::min(track, std::max(arrow, track / 5));
    int64_t range = int64_t{c.maximum} - c.minimum;
    int64_t offset = range > 0 ? (int64_t{c.position} - c.minimum) * (track - thumb) / range : 0;
    p.thumb0 = p.start + static_cast<int32_t>(offset);
    p.thumb1 = p.thumb0 + thumb;
    p.along = vertical ? y : x;
    return p;
}

int32_t dialog_ThumbPosition(const DialogControl_& c, int32_t along, int32_t grab)
{
    ScrollParts p = dialog_ScrollParts(c, 0, 0);
    int32_t travel = (p.end - p.start) - (p.thumb1 - p.thumb0);
    if (travel <= 0)
        return c.minimum;
    int64_t range = int64_t{c.maximum} - c.minimum;
    return dialog_Clamp(c, c.minimum + (int64_t{along} - grab - p.start) * range / travel);
}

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

void dialog_SetPosition(DialogRecord* d, DialogControl_* c, int32_t position, uint32_t code)
{
    int32_t clamped = dialog_Clamp(*c, position);
    c->position = clamped;
    dialog_Dirty(d);
    dialog_Scroll(d, *c, code, clamped);
}

void dialog_SelectString(DialogRecord* d, DialogControl_* c, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(c->strings.size()) || index == c->selection)
        return;
    c->selection = index;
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
        top->pressedDialog = d->handle;
        top->pressedId = id;
        c->pressed = true;
        dialog_Dirty(d);
        break;   // a double click presses a button twice
    case OS_CTL_LISTBOX: {
        int32_t row = c->top + (hit.y - c->rect[1] - 2) / std::max(1, DialogDraw_RowHeight(d->fontHeight));
        dialog_SelectString(d, c, row);
        if (doubleClick)
            dialog_Command(d, id, OS_LBN_DBLCLK);
        break;
    }
    case OS_CTL_COMBOBOX:
        top->droppedDialog = d->handle;
        top->droppedId = id;
        dialog_Dirty(d);
        break;
    case OS_CTL_TRACKBAR:
        top->trackingDialog = d->handle;
        top->trackingId = id;
        dialog_SetPosition(d, c, dialog_TrackbarPosition(*c, hit.x, hit.y), OS_SB_THUMBTRACK);
        break;
    case OS_CTL_SCROLLBAR: {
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
    top->pressedDialog = nullptr;
    top->pressedId = 0;
    if (!c)
        return;
    c->pressed = false;
    dialog_Dirty(d);
    Hit hit = dialog_HitTest(top, x, y);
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
        if (top->droppedDialog) {
            top->droppedDialog = nullptr;
            top->droppedId = 0;
            dialog_Dirty(top);
            return;
        }
        dialog_Command(top, 2, OS_BN_CLICKED);
        return;
    case SCAN_ENTER:
        if (c && c->kind == OS_CTL_BUTTON) {
            dialog_Press(d, c, OS_BN_CLICKED);
            return;
        }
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
        int32_t target = c->selection;
        if (scan == SCAN_HOME)
            target = 0;
        else if (scan == SCAN_END)
            target = count - 1;
        else if (step)
            target = std::clamp(c->selection < 0 ? 0 : c->selection + step, 0, count - 1);
        dialog_SelectString(d, c, target);
    } else if (c->kind == OS_CTL_TRACKBAR) {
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
    if (!c || c->kind != OS_CTL_EDIT || (c->style & OS_CS_READONLY) || character < 32 || character == 127)
        return;
    if (c->text.size() >= 1024)
        return;
    // The character as UTF-8.
    uint32_t cp = static_cast<uint32_t>(character);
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

void dialog_Paint(DialogRecord* top)
{
    if (!top || !top->window || top->width <= 0 || top->height <= 0)
        return;
    top->dirty = false;
    std::vector<uint32_t> pixels(static_cast<size_t>(top->width) * static_cast<size_t>(top->height));
    DialogDraw_Tree(top, pixels.data(), top->width, top->height);
    OsWindow_PresentFrame(top->window, pixels.data(), top->width, top->height);
}

// Input and paint messages of a dialog's window.
bool dialog_HandleWindowMessage(DialogRecord* top, const OsMessage& m)
{
    int32_t x = static_cast<int16_t>(OsWindow_LoWord(static_cast<uintptr_t>(m.lParam)));
    int32_t y = static_cast<int16_t>(OsWindow_HiWord(static_cast<uintptr_t>(m.lParam)));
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
    case OS_MSG_RBUTTONDOWN:
    case OS_MSG_RBUTTONUP:
    case OS_MSG_MBUTTONDOWN:
    case OS_MSG_MBUTTONUP:
        break;
    default:
        return false;
    }
    if (DialogRecord* still = dialog_Find(reinterpret_cast<OsDialog>(handle)); still && still->dirty)
        dialog_Paint(still);
    return true;
}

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
        if (!dialog_Send(top, OS_MSG_CLOSE, 0, 0))
            OsDialog_Destroy(top->handle);
        return 0;
    case OS_MSG_SIZE:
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
        c.rect[2] = item.x + std::max(0, item.width);
        c.rect[3] = item.y + std::max(0, item.height);
        c.style = item.style;
        c.visible = !(item.style & OS_CS_HIDDEN);
        c.enabled = !(item.style & OS_CS_DISABLED);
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

// ---- Used by the drawing unit ----

DialogRecord* DialogPrivate_Find(OsDialog dialog)
{
    return dialog_Find(dialog);
}

void DialogPrivate_Placement(DialogRecord* d, int32_t origin[2], int32_t clip[4])
{
    dialog_Placement(d, origin, clip);
}

intptr_t DialogPrivate_Send(DialogRecord* d, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return dialog_Send(d, message, wParam, lParam);
}

// ---- Dialogs ----

static uint32_t dialog_createdCount;

uint32_t OsDialog_CreatedCount(void)
{
    return dialog_createdCount;
}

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
    ++dialog_createdCount;
    d->window = window;
    OsWindow_SetSlot(window, 0, static_cast<intptr_t>(reinterpret_cast<uintptr_t>(handle)));
    OsWindow_SetActive(window);
    OsWindow_SetFocus(window);
    // The first control that takes the focus has it unless the procedure chooses.
    auto order = dialog_TabOrder(d);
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
    d->originX = 1;
    d->originY = 1;
    p->children.push_back(reinterpret_cast<uintptr_t>(handle));
    dialog_Send(d, OS_MSG_INITDIALOG, 0, param);
    if (!dialog_Find(handle))
        return nullptr;
    dialog_Dirty(dialog_Find(handle));
    return handle;
}

int OsDialog_Destroy(OsDialog dialog)
{
    DialogRecord* d = dialog_Find(dialog);
    if (!d)
        return 1;
    for (uintptr_t child : std::vector<uintptr_t>(d->children))
        OsDialog_Destroy(reinterpret_cast<OsDialog>(child));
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
        if (top && top->focusDialog == dialog) {
            top->focusDialog = nullptr;
            top->focusId = 0;
        }
    }
    OsWindow window = d->window;
    OsWindow owner = d->owner;
    if (d->modal && !d->ended) {
        d->ended = true;
        d->result = -1;
    }
    // A modal run reads its result after the dialog went, so the record of a
    // modal dialog stays until the run takes it.
    if (!d->modal)
        dialog_Erase(d);
    if (window) {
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
    return d && d->window == window ? d->handle : nullptr;
}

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

int OsDialog_IsDialogMessage(OsDialog dialog, const OsMessage* message)
{
    DialogRecord* top = dialog_Top(dialog_Find(dialog));
    if (!top || !message || !top->window || message->window != top->window)
        return 0;
    return dialog_HandleWindowMessage(top, *message) ? 1 : 0;
}

void OsDialog_Idle(void)
{
    std::vector<OsDialog> dirty;
    for (auto& [serial, record] : dialogRecords)
        if (!record->destroying && record->window && record->dirty)
            dirty.push_back(record->handle);
    for (OsDialog handle : dirty)
        dialog_Paint(dialog_Find(handle));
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
        for (OsDialog handle : open)
            if (DialogRecord* d = dialog_Find(handle); d && d->window)
                OsWindow_Post(d->window, OS_MSG_CLOSE, 0, 0);
        return;
    }
    OsBackend_Ops()->waitEvents(10);
}

void OsDialog_SetIdleHook(void (*hook)(void* context), void* context)
{
    dialogIdleHook = hook;
    dialogIdleContext = context;
}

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

intptr_t OsDialog_RunModal(const OsDialogTemplate* tmpl, OsWindow owner, OsDialogProc proc, intptr_t param)
{
    OsDialog dialog = OsDialog_Create(tmpl, owner, proc, param);
    if (!dialog)
        return -1;
    auto it = dialogRecords.find(reinterpret_cast<uintptr_t>(dialog));
    if (it != dialogRecords.end())
        it->second->modal = true;
    for (;;) {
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
            OsDialog_End(dialog, -1);
            continue;
        }
        if (!OsDialog_IsDialogMessage(dialog, &m)) {
            OsWindow_Translate(&m);
            OsWindow_Dispatch(&m);
        }
    }
    auto rec = dialogRecords.find(reinterpret_cast<uintptr_t>(dialog));
    intptr_t result = rec->second->ended ? rec->second->result : -1;
    if (!rec->second->destroying) {
        rec->second->modal = false;
        OsDialog_Destroy(dialog);
    }
    dialogRecords.erase(reinterpret_cast<uintptr_t>(dialog));
    return result;
}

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
    if (width)
        *width = d->width;
    if (height)
        *height = d->height;
    return 0;
}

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
    d->fontHeight = std::min(height, 200);
    dialog_Dirty(d);
    return 0;
}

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

int OsDialog_Render(OsDialog dialog, uint32_t* pixels, int32_t width, int32_t height)
{
    DialogRecord* top = dialog_Top(dialog_Find(dialog));
    if (!top || !pixels || width <= 0 || height <= 0)
        return 1;
    DialogDraw_Tree(top, pixels, width, height);
    return 0;
}

void OsDialog_Redraw(OsDialog dialog)
{
    dialog_Dirty(dialog_Find(dialog));
}

// ---- Controls ----

int32_t OsDialog_ItemCount(OsDialog dialog)
{
    DialogRecord* d = dialog_Find(dialog);
    return d ? static_cast<int32_t>(d->controls.size()) : 0;
}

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
    std::string value = text ? text : "";
    if (c->kind == OS_CTL_COMBOBOX || c->kind == OS_CTL_LISTBOX) {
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
    if (!buffer || size <= 0)
        return 0;
    size_t n = std::min(strlen(text), static_cast<size_t>(size - 1));
    memcpy(buffer, text, n);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

int OsDialog_SetItemInt(OsDialog dialog, int32_t id, int32_t value)
{
    return OsDialog_SetItemText(dialog, id, std::to_string(value).c_str());
}

int OsDialog_SetCheck(OsDialog dialog, int32_t id, int checked)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c)
        return 1;
    c->checked = checked != 0;
    dialog_Dirty(dialog_Find(dialog));
    return 0;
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
    for (DialogControl_& c : d->controls)
        if (c.id >= first && c.id <= last && (c.kind == OS_CTL_RADIO || c.kind == OS_CTL_CHECKBOX))
            c.checked = c.id == id;
    dialog_Dirty(d);
    return 0;
}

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
    c->data.push_back(0);
    dialog_Dirty(dialog_Find(dialog));
    return static_cast<int32_t>(c->strings.size() - 1);
}

int OsDialog_ResetContent(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_List(dialog, id);
    if (!c)
        return 1;
    c->strings.clear();
    c->data.clear();
    c->selection = -1;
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
    c->data[static_cast<size_t>(index)] = data;
    return 0;
}

intptr_t OsDialog_GetItemData(OsDialog dialog, int32_t id, int32_t index)
{
    DialogControl_* c = dialog_List(dialog, id);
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
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c)
        return 1;
    c->enabled = enabled != 0;
    dialog_Dirty(dialog_Find(dialog));
    return 0;
}

int OsDialog_IsEnabled(OsDialog dialog, int32_t id)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    return c && c->enabled ? 1 : 0;
}

int OsDialog_Show(OsDialog dialog, int32_t id, int shown)
{
    DialogControl_* c = dialog_ControlOf(dialog, id);
    if (!c)
        return 1;
    c->visible = shown != 0;
    dialog_Dirty(dialog_Find(dialog));
    return 0;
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
    dialog_SetFocus(dialog_Top(d), d, id);
    return 0;
}

int32_t OsDialog_GetFocusItem(OsDialog dialog)
{
    DialogRecord* d = dialog_Find(dialog);
    DialogRecord* top = dialog_Top(d);
    if (!top || top->focusDialog != dialog)
        return 0;
    return top->focusId;
}

OsDialog OsDialog_GetFocusDialog(int32_t* id)
{
    if (id)
        *id = 0;
    OsDialog top = OsDialog_FromWindow(OsWindow_GetFocus());
    DialogRecord* d = dialog_Find(top);
    if (!d || !dialog_Find(d->focusDialog) || !d->focusId)
        return nullptr;
    if (id)
        *id = d->focusId;
    return d->focusDialog;
}

// ---- Test helpers ----

int OsDialog_ClickItemAt(OsDialog dialog, int32_t id, int32_t fx, int32_t fy)
{
    DialogRecord* d = dialog_Find(dialog);
    DialogControl_* c = dialog_Control(d, id);
    DialogRecord* top = dialog_Top(d);
    if (!c || !c->visible || !top || !top->window)
        return 1;
    int32_t origin[2], clip[4];
    dialog_Placement(d, origin, clip);
    int32_t left = std::max(origin[0] + c->rect[0], clip[0]), right = std::min(origin[0] + c->rect[2], clip[2]);
    int32_t topY = std::max(origin[1] + c->rect[1], clip[1]), bottom = std::min(origin[1] + c->rect[3], clip[3]);
    if (left >= right || topY >= bottom)
        return 1;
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
    if (OsDialog_ClickItem(dialog, id) != 0)
        return 1;
    return OsDialog_ClickItem(dialog, id);
}
