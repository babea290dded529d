// The controls that hold a value: slider, edit box and edit line, list box,
// and the text list that shows lines a dialog procedure feeds it.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "devices/Kbd.h"
#include "ui/IFaceDialogPrivate.h"
#include "ui/IFaceHost.h"

// Answers dialog messages for controls that hold a value. Each procedure offers a message to
// ifvalue_Standard first, which makes and frees the record in vpData and settles font and focus;
// the rest reaches the procedure's own switch. SET fills the zeroed record, keys and presses
// change it, and ifdialog_Notify reports changes to the dialog. Edit text, list items and titles
// stay the caller's and must outlive their use here, while a text list owns its lines. Drawing can
// change state too: it cuts text, scrolls lists and drops lines.
static ModuleServices* ifvalue_Services(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

// The record is zeroed, so between CREATE and the first SET a control has null pointers, a count
// of 0 and no drag under way, and the handlers can test for that.
static void* ifvalue_Record(size_t size)
{
    ModuleServices* phs = ifvalue_Services();
    void* record = phs->memAlloc(size);
    MR_ASSERT(phs, record != nullptr && "ifdialog");
    memset(record, 0, size);
    return record;
}

// Widened through the signed type, so a negative id keeps its sign in the message parameter.
static uintptr_t ifvalue_Id(IFACE_CONTROL control)
{
    return uintptr_t(intptr_t(control->iControlID));
}

// The messages the value controls answer alike: the control's record of
// recordSize bytes made and freed, the font, and for a focusable control the
// focus questions. True when the message was one of them (*result: the
// answer).
static bool ifvalue_Standard(IFACE_CONTROL control, int message, uintptr_t p1, size_t recordSize, bool focusable,
                             uintptr_t* result)
{
    *result = 0;
    switch (message) {
    case IFACE_CM_CREATE:
        // The procedures read vpData before they call here, so their data pointer is stale for
        // this message and for DESTROY; returning true keeps them from using it.
        control->vpData = ifvalue_Record(recordSize);
        return true;
    case IFACE_CM_DESTROY:
        IFace_Free(control->vpData);
        control->vpData = nullptr;
        return true;
    case IFACE_CM_SETFONT:
        // A zero font leaves the present one in place.
        if (p1)
            ifdialog_SetFont(control, reinterpret_cast<MHANDLE>(p1));
        return true;
    case IFACE_CM_TAKEFOCUS:
        // A hidden control answers 0 and so does not take the focus. When the control is not
        // focusable the function returns false, and the message runs into the default of the
        // caller's switch.
        if (focusable && control->bIsVisible)
            *result = ifdialog_TakeFocusMessage(control);
        return focusable;
    case IFACE_CM_CANFOCUS:
        *result = control->bIsVisible ? 1 : 0;
        return focusable;
    default:
        return false;
    }
}

// A press takes the focus and holds it while the button is down.
static void ifvalue_Grab(IFACE_CONTROL control)
{
    ifdialog_TakeFocus(control);
    ifdialog_focusLock = 1;
}

// ---------------------------------------------------------------- slider

namespace {
// The limits and the value are signed 16-bit numbers, because SET receives both limits packed into
// one parameter. dragging is set by a press and cleared by ENDPRESS.
struct SliderData {
    int16_t minimum;
    int16_t maximum;
    int16_t value;
    int32_t dragging;
};
}  // namespace

// Turns a mouse x into a value. The knob is 16 pixels wide, so its left edge travels over the
// width less 16; 8 is taken off to hold the knob by its middle, and half a step is added to round
// to the nearest value. With width 116, range 0..10 and x = 58: track 100, p = 58 + 5 - 8 = 55,
// value 10 * 55 / 100 = 5.
static void ifvalue_Drag(IFACE_CONTROL control, SliderData* data, int32_t x)
{
    const int32_t track = control->irArea.dwWidth - 16;
    const int32_t range = int32_t(data->maximum) - int32_t(data->minimum);
    // With equal limits or no room to travel, the divisions below would have no usable divisor, so
    // the minimum is taken.
    if (range == 0 || track <= 0) {
        data->value = data->minimum;
        return;
    }
    int32_t p = x + ((track / range) / 2) - 8;
    // A mouse dragged past either end stays at that end's value.
    p = p < 0 ? 0 : p > track ? track : p;
    data->value = int16_t(int32_t(data->minimum) + int32_t(int64_t(range) * p / track));
}

uintptr_t ifdialog_SliderProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    auto* data = static_cast<SliderData*>(control->vpData);
    uintptr_t result;
    if (ifvalue_Standard(control, message, p1, sizeof(SliderData), true, &result))
        return result;
    switch (message) {
    case IFACE_CM_SET:
        // The minimum is in the low half of p1 and the maximum in the high half, both signed:
        // 0x0064FF9C means -100..100.
        data->minimum = int16_t(uint32_t(p1) & 0xFFFF);
        data->maximum = int16_t(uint32_t(p1) >> 16);
        data->value = int16_t(uint32_t(p2) & 0xFFFF);
        // Setting a value is reported like a change by the player, so the dialog's handler runs
        // during set-up too.
        ifdialog_Notify(control, IFACE_DM_CHANGED, ifvalue_Id(control), uintptr_t(intptr_t(data->value)));
        return 0;
    case IFACE_CM_GET:
        return uintptr_t(intptr_t(data->value));
    case IFACE_CM_PRESS:
        if (control->bIsVisible == 0)
            return 0;
        // A press whose p1 is not positive is still answered with 1, but takes no focus and starts
        // no drag.
        if (IFaceWord(p1) > 0) {
            ifvalue_Grab(control);
            data->dragging = 1;
        }
        return 1;
    case IFACE_CM_ENDPRESS:
        data->dragging = 0;
        return 0;
    case IFACE_CM_MOUSEMOVE:
        if (data->dragging) {
            // Only the low 16 bits of p1 are the x position. Each move during a drag is reported,
            // even when the value stays the same.
            ifvalue_Drag(control, data, int32_t(uint32_t(p1) & 0xFFFF));
            ifdialog_Notify(control, IFACE_DM_CHANGED, ifvalue_Id(control), uintptr_t(intptr_t(data->value)));
        } else {
            ifdialog_Hover(control);
        }
        return 0;
    case IFACE_CM_KEY: {
        const uint32_t scan = uint32_t(p1);
        // ifdialog_CommonKey gets the key first; the value is left alone when it has dealt with
        // it. The notification below is sent in both cases.
        if (!ifdialog_CommonKey(control, scan, p2, 1 | 4)) {
            int32_t value = data->value, step = 0;
            if (scan == IFACE_KEY_HOME)
                value = data->minimum;
            else if (scan == IFACE_KEY_END)
                value = data->maximum;
            else if (scan == IFACE_KEY_LEFT)
                step = -1;
            else if (scan == IFACE_KEY_RIGHT)
                step = 1;
            else if (scan == IFACE_KEY_PGUP)
                step = -5;
            else if (scan == IFACE_KEY_PGDN)
                step = 5;
            // The sum is made in 32 bits and limited before it goes back into the 16-bit field:
            // PGDN at 98 in a range of 0..100 gives 103, which becomes 100.
            if (step < 0) {
                value += step;
                if (value < data->minimum)
                    value = data->minimum;
            } else if (step > 0) {
                value += step;
                if (value > data->maximum)
                    value = data->maximum;
            }
            data->value = int16_t(value);
        }
        ifdialog_Notify(control, IFACE_DM_CHANGED, ifvalue_Id(control), uintptr_t(intptr_t(data->value)));
        return 0;
    }
    case IFACE_CM_DRAW: {
        if (control->bIsVisible == 0)
            return 0;
        auto* target = reinterpret_cast<Bitmap*>(p1);
        const IFACE_RECT& a = control->irArea;
        const int32_t track = a.dwWidth - 16;
        const int32_t range = int32_t(data->maximum) - int32_t(data->minimum);
        // The reverse of ifvalue_Drag: value 5 of 0..10 on a track of 100 puts the knob at 50. The
        // product is 64 bits wide so it cannot overflow, and an empty range puts the knob at the
        // left end.
        const int32_t p = range ? int32_t(int64_t(int32_t(data->value) - data->minimum) * track / range) : 0;
        const int32_t kx = a.dwLeft + p, m = a.dwTop + a.dwHeight / 2;
        const uint8_t white = ifdialog_Colour(IFaceRgb(255, 255, 255)), black = ifdialog_Colour(0);
        // Just the knob is painted, with light edges at the top and left and dark ones at the
        // bottom and right; the area behind it is not cleared here. The short line in its middle
        // turns white while the control is active.
        Graph_FillRect(target, nullptr, kx + 1, m - 4, 15, 8, ifdialog_Colour(IFaceRgb(206, 154, 92)));
        Graph_DrawHLine(target, nullptr, kx, m - 5, 16, white);
        Graph_DrawHLine(target, nullptr, kx, m + 4, 16, black);
        Graph_DrawVLine(target, nullptr, kx, m - 5, 10, white);
        Graph_DrawVLine(target, nullptr, kx + 16, m - 5, 10, black);
        Graph_DrawHLine(target, nullptr, kx + 4, m - 1, 9, control->bIsActive ? white : black);
        return 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- edit box and edit line

namespace {
struct EditData {
    int32_t capacity;   // bytes of the buffer, its zero included
    char* text;         // the caller's buffer
};
}  // namespace

// Serves both the edit box and the edit line, which differ only in how DRAW frames and colours
// them. Typing works at the end of the text, directly in the caller's buffer, so the caller sees
// each change without a GET.
static uintptr_t ifvalue_Edit(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    auto* data = static_cast<EditData*>(control->vpData);
    uintptr_t result;
    if (ifvalue_Standard(control, message, p1, sizeof(EditData), true, &result))
        return result;
    switch (message) {
    case IFACE_CM_SET:
        data->text = reinterpret_cast<char*>(p1);
        data->capacity = IFaceWord(p2);
        // A buffer of no size is no buffer; a text longer than the buffer is cut.
        if (data->capacity < 1)
            data->text = nullptr;
        // The zero lands at index capacity - 1 at the latest: a buffer of 15 bytes keeps up to 14
        // characters.
        if (data->text)
            data->text[strnlen(data->text, size_t(data->capacity - 1))] = 0;
        return 0;
    case IFACE_CM_GET:
        return reinterpret_cast<uintptr_t>(data->text);
    case IFACE_CM_PRESS:
        if (control->bIsVisible == 0)
            return 0;
        ifvalue_Grab(control);
        // The last parameter tells the two commands of this control apart: 1 for a press, 0 for
        // the enter key.
        ifdialog_Notify(control, IFACE_DM_COMMAND, ifvalue_Id(control), 1);
        return 1;
    case IFACE_CM_MOUSEMOVE:
        ifdialog_Hover(control);
        return 0;
    case IFACE_CM_KEY: {
        // Without a buffer no key is handled, not even the common ones.
        if (!data->text)
            return 0;
        const uint32_t scan = uint32_t(p1);
        if (ifdialog_CommonKey(control, scan, p2, 15))
            return 0;
        if (scan == IFACE_KEY_ENTER) {
            ifdialog_Notify(control, IFACE_DM_COMMAND, ifvalue_Id(control), 0);
            // Gives up the lock that ifvalue_Grab set on the press, after the dialog has had the
            // command.
            ifdialog_focusLock = 0;
            return 0;
        }
        // Bit 0 of p2 stands for the shift key and is merged into the scan code before the
        // conversion.
        const int ch = Kbd_ScanToAscii(scan | ((p2 & 1) ? uint32_t(KBD_MOD_SHIFT) : 0u));
        const size_t length = strlen(data->text);
        // 8 is the ASCII backspace; on an empty text it changes nothing.
        if (ch == 8) {
            if (length)
                data->text[length - 1] = 0;
        } else if (ch >= 32 && ch < 256 && length < size_t(data->capacity - 1)) {
            data->text[length] = char(ch);
            data->text[length + 1] = 0;
        }
        // Sent for every key that gets this far, also when the text stayed the same.
        ifdialog_Notify(control, IFACE_DM_CHANGED, ifvalue_Id(control), reinterpret_cast<uintptr_t>(data->text));
        return 0;
    }
    case IFACE_CM_DRAW: {
        if (control->bIsVisible == 0)
            return 0;
        auto* target = reinterpret_cast<Bitmap*>(p1);
        const IFACE_RECT& a = control->irArea;
        uint8_t privateMap[256];
        uint8_t* map;
        ClipRect area;
        if (control->ict == IFACE_CT_EDITBOX) {
            Graph_FillRect(target, nullptr, a.dwLeft, a.dwTop, a.dwWidth, a.dwHeight,
                           ifdialog_Colour(control->bIsActive ? IFaceRgb(255, 255, 255) : IFaceRgb(64, 64, 64)));
            Graph_FillRect(target, nullptr, a.dwLeft + 2, a.dwTop + 2, a.dwWidth - 4, a.dwHeight - 4,
                           ifdialog_Colour(0));
            // The shared map is rewritten at each draw, since the list controls put their own
            // colours into the same two entries. The edit line uses a map on the stack instead,
            // which is valid for this draw only.
            map = IFace_state.dialogHighlightMap;
            map[0] = ifdialog_Colour(0);
            map[255] = ifdialog_Colour(IFaceRgb(255, 255, 255));
            area = ClipRect{a.dwLeft + 4, a.dwTop + 4, a.dwWidth - 8, a.dwHeight - 8};
        } else {
            ifdialog_PrivateMap(privateMap,
                                ifdialog_Colour(control->bIsActive ? IFaceRgb(255, 255, 255) : IFaceRgb(0, 0, 0)));
            map = privateMap;
            area = ClipRect{a.dwLeft + 2, a.dwTop + 2, a.dwWidth - 4, a.dwHeight - 4};
        }
        // A control too small for its border, or without a buffer, shows just its frame or
        // nothing.
        if (!data->text || area.width <= 0 || area.height <= 0)
            return 0;
        TextContext text;
        ifdialog_InitText(&text, control, target, &area);
        text.colorMap = map;
        size_t length = strlen(data->text);
        // Text wider than the area is cut from the end in the caller's buffer itself, so drawing
        // limits what can be typed to what fits. No notification is sent for the cut, and the
        // cursor is not part of the measured width.
        while (length && Text_GetStringWidth(&text, data->text) > area.width)
            data->text[--length] = 0;
        text.x = area.x;
        // Centres the line and moves from its top to the baseline: an area from 10 to 30 with font
        // height 12 and ascent 9 gives 10 + 10 + 9 - 6 = 23, so the letters take up 14 to 26.
        text.y = area.y + area.height / 2 + control->iFontAscent - control->iFontHeight / 2;
        Text_DrawText(&text, data->text);
        // x is not set again, so the underscore follows the text as a cursor.
        Text_DrawText(&text, "_");
        return 0;
    }
    default:
        return 0;
    }
}

uintptr_t ifdialog_EditBoxProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    return ifvalue_Edit(control, message, p1, p2);
}

uintptr_t ifdialog_EditLineProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    return ifvalue_Edit(control, message, p1, p2);
}

// ---------------------------------------------------------------- list box

namespace {
// items is the caller's null-terminated array and is not copied; count is found by SET. first is
// the item at the top of the view, which drawing adjusts. alwaysFocused affects only the colours.
struct ListData {
    int32_t count;
    const char* const* items;
    const char* title;
    int32_t selected;
    int32_t first;
    int32_t alwaysFocused;
};
}  // namespace

// Valid only for i from 0 to count - 1 with items set. A '~' as the very first character hides an
// item; one behind a ')' does not, and the drawing shows that item in grey.
static bool ifvalue_Hidden(const ListData* data, int32_t i)
{
    return !data->items[i] || data->items[i][0] == '~';
}

// Walks down the rows as ifvalue_DrawList lays them out, starting from first and giving hidden
// items no height. With font height 10 and no title, a press at 30 leaves 28; taking off 11 twice
// leaves 6, so the third visible item is chosen. A press below the last item changes nothing and
// is not reported.
static void ifvalue_ListPress(IFACE_CONTROL control, ListData* data, int32_t relativeY)
{
    const int32_t row = control->iFontHeight + 1;
    int32_t y = relativeY - 2;
    if (data->title)
        y -= control->iFontHeight + 3;
    int32_t i = data->first;
    while (i < data->count && ifvalue_Hidden(data, i))
        ++i;
    while (i < data->count && y > row) {
        ++i;
        while (i < data->count && ifvalue_Hidden(data, i))
            ++i;
        y -= row;
    }
    if (i >= data->count)
        return;
    data->selected = i;
    ifdialog_Notify(control, IFACE_DM_CHANGED, ifvalue_Id(control), uintptr_t(intptr_t(i)));
}

// Besides painting, this keeps selected and first consistent, so both may differ after a draw from
// what the last message set.
static void ifvalue_DrawList(IFACE_CONTROL control, ListData* data, Bitmap* target)
{
    const IFACE_RECT& a = control->irArea;
    const bool lit = control->bIsActive || data->alwaysFocused;
    const uint8_t L = ifdialog_Colour(lit ? IFaceRgb(255, 255, 255) : IFaceRgb(127, 127, 127));
    const uint8_t T = ifdialog_Colour(lit ? IFaceRgb(0, 0, 255) : IFaceRgb(127, 127, 127));
    const uint8_t black = ifdialog_Colour(0), white = ifdialog_Colour(IFaceRgb(255, 255, 255));
    const uint8_t grey = ifdialog_Colour(IFaceRgb(127, 127, 127));
    Graph_FillRect(target, nullptr, a.dwLeft, a.dwTop, a.dwWidth, a.dwHeight, black);
    uint8_t* map = IFace_state.dialogHighlightMap;
    const int32_t fh = control->iFontHeight, V = control->iFontAscent;
    int32_t itemTop = a.dwTop + 2, itemHeight = a.dwHeight;
    if (data->title) {
        ClipRect area{a.dwLeft, a.dwTop, a.dwWidth, a.dwHeight};
        TextContext text;
        ifdialog_InitText(&text, control, target, &area);
        map[0] = T;
        map[255] = white;
        text.colorMap = map;
        text.flags = TEXT_CENTER | TEXT_FILL;
        text.x = a.dwLeft + a.dwWidth / 2;
        text.y = a.dwTop + 1 + V;
        char bar[300];
        // The 40 blanks on each side let the filled, centred text colour the bar beyond the title
        // itself; the clip area cuts off what is too wide.
        snprintf(bar, sizeof bar, "%40s%s%40s", "", data->title, "");
        Text_DrawText(&text, bar);
        Graph_DrawHLine(target, nullptr, a.dwLeft, a.dwTop + fh + 1, a.dwWidth, L);
        itemTop = a.dwTop + fh + 6;
        itemHeight = a.dwHeight - fh - 3;
    }
    if (!data->items || data->count <= 0)
        return;
    // Scrolling up happens at once: a selection above the view becomes its first row.
    if (data->selected < data->first)
        data->first = data->selected;
    // A selection that is out of range or hidden moves to the first visible item, or to 0 when
    // there is none. This is also how a list whose item 0 is hidden gets a proper selection after
    // SET. The dialog is not notified.
    if (data->selected < 0 || data->selected >= data->count || ifvalue_Hidden(data, data->selected)) {
        int32_t i = 0;
        while (i < data->count && ifvalue_Hidden(data, i))
            ++i;
        data->selected = i < data->count ? i : 0;
        if (data->selected < data->first)
            data->first = data->selected;
    }
    // The clip area ends a few pixels above the bottom edge, so the last row may be cut off.
    ClipRect area{a.dwLeft + 2, itemTop, a.dwWidth - 4, itemHeight - 4};
    TextContext text;
    ifdialog_InitText(&text, control, target, &area);
    text.colorMap = map;
    text.flags = TEXT_FILL;
    int32_t y = itemTop;
    for (int32_t i = data->first; i < data->count; ++i) {
        if (ifvalue_Hidden(data, i))
            continue;
        const bool selected = i == data->selected;
        // The selected row swaps text and background colour.
        map[0] = selected ? L : black;
        map[255] = selected ? black : L;
        const char* item = data->items[i];
        // Leading ')' and '~' characters are marks and are not drawn: ")~Name" appears as a grey
        // "Name", ")Name" as a normal one. The grey replaces the text colour of a selected row as
        // well.
        size_t marks = strspn(item, ")~");
        if (memchr(item, '~', marks))
            map[255] = grey;
        text.x = a.dwLeft + 2;
        text.y = y + V;
        Text_DrawText(&text, item + marks);
        y += fh + 1;
        // Scrolling down goes one item per draw: when the selected row is the last that fits,
        // first moves on and the next draw shows one more below it. With rows of 10 in a height of
        // 60, the sixth row brings y to 60, past the limit of 56, and ends the loop.
        if (y >= itemTop + itemHeight - 4) {
            if (selected)
                data->first += 1;
            break;
        }
    }
}

uintptr_t ifdialog_ListProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    auto* data = static_cast<ListData*>(control->vpData);
    uintptr_t result;
    if (ifvalue_Standard(control, message, p1, sizeof(ListData), true, &result))
        return result;
    switch (message) {
    case IFACE_CM_SET: {
        data->items = reinterpret_cast<const char* const*>(p1);
        data->title = reinterpret_cast<const char*>(p2);
        data->count = 0;
        // The array must end with a null pointer; a null array counts as empty.
        while (data->items && data->items[data->count])
            ++data->count;
        data->selected = data->first = 0;
        ifdialog_Notify(control, IFACE_DM_CHANGED, ifvalue_Id(control), 0);
        return 0;
    }
    case IFACE_CM_GET: {
        char* buffer = reinterpret_cast<char*>(p1);
        // Copying the text is optional, and it comes with its leading marks. The index is returned
        // either way; it is 0 for an empty list as well as for the first item.
        const int32_t size = IFaceWord(p2);
        if (buffer && size > 0 && data->items && data->selected >= 0 && data->selected < data->count)
            snprintf(buffer, size_t(size), "%s", data->items[data->selected]);
        return uintptr_t(intptr_t(data->selected));
    }
    case IFACE_CM_SETSEL:
        // An index outside the items is ignored.
        if (IFaceWord(p1) >= 0 && IFaceWord(p1) < data->count)
            data->selected = IFaceWord(p1);
        return 0;
    case IFACE_CM_OPTION:
        // Only bit 0 counts; it keeps the list in its bright colours without the focus.
        data->alwaysFocused = int32_t(p1 & 1);
        return 0;
    case IFACE_CM_PRESS:
        if (control->bIsVisible == 0)
            return 0;
        // As with the slider, a press that is not positive is answered with 1 and otherwise
        // ignored.
        if (IFaceWord(p1) > 0) {
            ifvalue_Grab(control);
            if (data->items)
                ifvalue_ListPress(control, data, IFaceWord(p2));
        }
        return 1;
    case IFACE_CM_MOUSEMOVE:
        ifdialog_Hover(control);
        return 0;
    case IFACE_CM_KEY: {
        const uint32_t scan = uint32_t(p1);
        if (ifdialog_CommonKey(control, scan, p2, 2 | 8) || !data->items)
            return 0;
        if (scan == IFACE_KEY_UP || scan == IFACE_KEY_DOWN) {
            const int32_t step = scan == IFACE_KEY_UP ? -1 : 1;
            // Steps over hidden items: with "A", "~B", "C", down goes from 0 to 2. When no visible
            // item lies that way the selection stays, but the dialog is notified all the same.
            for (int32_t i = data->selected + step; i >= 0 && i < data->count; i += step)
                if (!ifvalue_Hidden(data, i)) {
                    data->selected = i;
                    break;
                }
            ifdialog_Notify(control, IFACE_DM_CHANGED, ifvalue_Id(control), uintptr_t(intptr_t(data->selected)));
        }
        return 0;
    }
    case IFACE_CM_DRAW:
        if (control->bIsVisible)
            ifvalue_DrawList(control, data, reinterpret_cast<Bitmap*>(p1));
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- text list

namespace {
// The record owns the chain: lines and their texts are freed with the control or when they fall
// out of view, so both must come from the allocator IFace_Free serves.
struct TextListData {
    IFACE_TEXTLINE* first;
    int32_t direction;   // 0 top-down, otherwise bottom-up
};
}  // namespace

static void ifvalue_FreeLines(IFACE_TEXTLINE* line)
{
    while (line) {
        // The link is read before the line that holds it is freed.
        IFACE_TEXTLINE* next = line->pNext;
        IFace_Free(line->szText);
        IFace_Free(line);
        line = next;
    }
}

static IFACE_TEXTLINE* ifvalue_NewLine(char code, const char* text)
{
    ModuleServices* phs = ifvalue_Services();
    auto* line = static_cast<IFACE_TEXTLINE*>(phs->memAlloc(sizeof(IFACE_TEXTLINE)));
    size_t length = strlen(text);
    // Two bytes more than the text: one for the colour code in front, one for the closing zero.
    // "abc" takes 5.
    char* copy = static_cast<char*>(phs->memAlloc(length + 2));
    // Either block may be missing, so both are released and the caller gets null instead of half a
    // line.
    if (!line || !copy) {
        IFace_Free(line);
        IFace_Free(copy);
        return nullptr;
    }
    copy[0] = code;
    memcpy(copy + 1, text, length + 1);
    line->szText = copy;
    line->pNext = nullptr;
    return line;
}

// Breaks a line wider than width into one line per piece, in place in the
// chain (top-down: this line keeps the first piece; bottom-up: the last, the
// others following it in reverse).
static void ifvalue_WrapLine(IFACE_TEXTLINE* line, int32_t width, MHANDLE font, bool bottomUp)
{
    char* body = line->szText + 1;
    // Lines are handled up to 199 characters after their colour code.
    if (strlen(body) > size_t(IFACE_WRAP_SIZE - 1))
        body[IFACE_WRAP_SIZE - 1] = 0;
    // The text is split in place, each piece ending in its own zero, which is why the loop below
    // finds the next one just behind the last.
    const int32_t pieces = iface_WrapText(body, width, font);
    if (pieces <= 1)
        return;
    const char* starts[IFACE_WRAP_SIZE];
    const char* p = body;
    for (int32_t k = 0; k < pieces; ++k) {
        starts[k] = p;
        p += strlen(p) + 1;
    }
    // Kept before the links change, so the rest of the chain can be joined on again behind the new
    // lines.
    IFACE_TEXTLINE* after = line->pNext;
    IFACE_TEXTLINE* tail = line;
    const char code = line->szText[0];
    for (int32_t n = 1; n < pieces; ++n) {
        // With pieces A, B, C a bottom-up line keeps C and is followed by B and A; drawn upwards,
        // they still read A, B, C from the top.
        const char* piece = bottomUp ? starts[pieces - 1 - n] : starts[n];
        IFACE_TEXTLINE* extra = ifvalue_NewLine(code, piece);
        // Without memory the remaining pieces are lost, but the chain is still closed properly
        // below.
        if (!extra)
            break;
        tail->pNext = extra;
        tail = extra;
    }
    tail->pNext = after;
    // Must come last, since it overwrites the first pieces, which the new lines have copied by
    // now. The two ranges lie in one buffer and may overlap, hence memmove.
    if (bottomUp)
        memmove(body, starts[pieces - 1], strlen(starts[pieces - 1]) + 1);
}

// The chain starts at the top edge, or at the bottom edge when direction is not 0, and is
// shortened to the lines that fit.
static void ifvalue_DrawTextList(IFACE_CONTROL control, TextListData* data, Bitmap* target)
{
    const IFACE_RECT& a = control->irArea;
    Graph_FillRect(target, nullptr, a.dwLeft, a.dwTop, a.dwWidth, a.dwHeight, ifdialog_Colour(IFaceRgb(64, 64, 64)));
    Graph_FillRect(target, nullptr, a.dwLeft + 2, a.dwTop + 2, a.dwWidth - 4, a.dwHeight - 4, ifdialog_Colour(0));
    uint8_t* map = IFace_state.dialogHighlightMap;
    map[0] = ifdialog_Colour(0);
    ClipRect area{a.dwLeft + 4, a.dwTop + 4, a.dwWidth - 8, a.dwHeight - 8};
    if (area.width <= 0 || area.height <= 0 || control->iFontHeight <= 0)
        return;
    TextContext text;
    ifdialog_InitText(&text, control, target, &area);
    text.colorMap = map;
    const bool bottomUp = data->direction != 0;
    int32_t y = bottomUp ? area.y + area.height - control->iFontHeight : area.y;
    // Kept across lines: one whose first character is no known colour code takes the colour of the
    // line before it. That character is not drawn in either case.
    uint32_t colour = IFaceRgb(255, 255, 255);
    for (IFACE_TEXTLINE* line = data->first; line; line = line->pNext) {
        if (!line->szText || !line->szText[0])
            continue;
        switch (toupper(uint8_t(line->szText[0]))) {
        case 'R': colour = IFaceRgb(255, 0, 0); break;
        case 'G': colour = IFaceRgb(0, 255, 0); break;
        case 'B': colour = IFaceRgb(0, 0, 255); break;
        case 'W': colour = IFaceRgb(255, 255, 255); break;
        default: break;
        }
        map[255] = ifdialog_Colour(colour);
        // The split stays in the chain, so at the next draw the pieces already fit. The new pieces
        // are reached through pNext as the loop goes on.
        if (Text_GetStringWidth(&text, line->szText + 1) > area.width)
            ifvalue_WrapLine(line, area.width, text.font, bottomUp);
        text.x = area.x;
        text.y = y + control->iFontAscent;
        Text_DrawText(&text, line->szText + 1);
        y += bottomUp ? -control->iFontHeight : control->iFontHeight;
        // Once the next line would start outside the area, everything behind the current one is
        // freed for good. With height 40 and font height 10, top-down, that is after the fourth
        // line. Pointers to later lines must not be kept across a draw.
        if (bottomUp ? y < area.y : y >= area.y + area.height) {
            ifvalue_FreeLines(line->pNext);
            line->pNext = nullptr;
            break;
        }
    }
}

uintptr_t ifdialog_TextListProc(IFACE_CONTROL control, int message, uintptr_t p1, uintptr_t p2)
{
    auto* data = static_cast<TextListData*>(control->vpData);
    // The lines go first, because ifvalue_Standard frees the record that holds the only pointer to
    // them.
    if (message == IFACE_CM_DESTROY && data)
        ifvalue_FreeLines(data->first);
    uintptr_t result;
    if (ifvalue_Standard(control, message, p1, sizeof(TextListData), false, &result))
        return result;
    switch (message) {
    case IFACE_CM_SET:
        // The control takes over the chain but does not free the one it had. A dialog can thus
        // fetch the chain with GET, link a line in and set it again; whoever puts in an unrelated
        // chain has to free the old one.
        data->first = reinterpret_cast<IFACE_TEXTLINE*>(p1);
        data->direction = IFaceWord(p2);
        return 0;
    case IFACE_CM_GET:
        return reinterpret_cast<uintptr_t>(data->first);
    case IFACE_CM_DRAW:
        if (control->bIsVisible)
            ifvalue_DrawTextList(control, data, reinterpret_cast<Bitmap*>(p1));
        return 0;
    default:
        return 0;
    }
}
