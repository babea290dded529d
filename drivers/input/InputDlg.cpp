/*
 * Lays out, pages and colours a dialog of labelled fields from a caller's array of rows. The
 * control ids of a row's group box and label come from its index in that array, so building,
 * showing and marking need the same rows in the same order. No state is kept here: the conflict
 * scan fills a marks struct owned by the caller and asks for a redraw, and the colour query reads
 * that struct for one control at a time.
 */
#include "drivers/input/InputDlg.h"

#include <algorithm>
#include <strings.h>

namespace {
constexpr int32_t ROWS_PER_COLUMN = 9;
constexpr int32_t ROW_TOP = 34;
constexpr int32_t ROW_HEIGHT = 30;
constexpr int32_t COLUMN_WIDTH = 240;
constexpr int32_t COLUMN_LEFT[2] = {8, 252};
}  // namespace

void InputDlg_AddPageItems(std::vector<OsDialogItem>& items)
{
    static const char* const labels[INPUTDLG_PAGES] = {"Movement Control", "Weapon/Action Control", "Miscellaneous"};
    static const int32_t lefts[INPUTDLG_PAGES] = {10, 160, 340};
    static const int32_t widths[INPUTDLG_PAGES] = {130, 160, 120};
    for (int32_t p = 0; p < INPUTDLG_PAGES; ++p)
        items.push_back({OS_CTL_RADIO, INPUTDLG_PAGE_FIRST_ID + p, labels[p], lefts[p], 8, widths[p], 18, 0});
}

void InputDlg_AddRowItems(std::vector<OsDialogItem>& items, const InputDlgRow* rows, int32_t count)
{
    int32_t onPage[INPUTDLG_PAGES + 1] = {};
    for (int32_t i = 0; i < count; ++i) {
        const InputDlgRow& row = rows[i];
        int32_t page = std::clamp(row.page, 1, int32_t{INPUTDLG_PAGES});
        // Slots are counted separately for each page, so rows of different pages share positions
        // and rely on InputDlg_ShowPage to hide the others. Slot 10 lands second in the right
        // column: x 252, y 34 + 1 * 30 = 64.
        int32_t slot = onPage[page]++;
        // The cap at 1 keeps the index inside the two entries of COLUMN_LEFT.
        int32_t x = COLUMN_LEFT[std::min(1, slot / ROWS_PER_COLUMN)];
        int32_t y = ROW_TOP + (slot % ROWS_PER_COLUMN) * ROW_HEIGHT;
        items.push_back({OS_CTL_GROUPBOX, INPUTDLG_GROUP_ID + i, nullptr, x, y, COLUMN_WIDTH, ROW_HEIGHT - 2, 0});
        items.push_back({OS_CTL_STATIC, INPUTDLG_LABEL_ID + i, row.label, x + 6, y + 9, 100, 14, 0});
        // Two fields of 64 with a gap of 2 take the same 130 units as a single field.
        if (row.fields[1]) {
            items.push_back({OS_CTL_EDIT, row.fields[0], nullptr, x + 106, y + 7, 64, 17, OS_CS_READONLY});
            items.push_back({OS_CTL_EDIT, row.fields[1], nullptr, x + 172, y + 7, 64, 17, OS_CS_READONLY});
        } else {
            items.push_back({OS_CTL_EDIT, row.fields[0], nullptr, x + 106, y + 7, 130, 17, OS_CS_READONLY});
        }
    }
}

void InputDlg_ShowPage(OsDialog dialog, const InputDlgRow* rows, int32_t count, int32_t page)
{
    for (int32_t p = 1; p <= INPUTDLG_PAGES; ++p)
        OsDialog_SetCheck(dialog, INPUTDLG_PAGE_FIRST_ID + p - 1, p == page);
    for (int32_t i = 0; i < count; ++i) {
        int shown = rows[i].page == page;
        OsDialog_Show(dialog, INPUTDLG_GROUP_ID + i, shown);
        OsDialog_Show(dialog, INPUTDLG_LABEL_ID + i, shown);
        for (int32_t f : rows[i].fields)
            if (f)
                OsDialog_Show(dialog, f, shown);
    }
}

void InputDlg_MarkConflicts(OsDialog dialog, const InputDlgRow* rows, int32_t count, InputDlgConflicts& marks)
{
    marks = InputDlgConflicts{};
    // The fields in list order: the rows' first fields and second fields as the rows give them.
    std::vector<std::pair<int32_t, int32_t>> fields;   // id, page
    for (int32_t i = 0; i < count; ++i)
        for (int32_t f : rows[i].fields)
            if (f)
                fields.emplace_back(f, rows[i].page);
    // Written as a + 1 < size() because size() - 1 would wrap to a huge value for an empty list.
    for (size_t a = 0; a + 1 < fields.size(); ++a) {
        const char* first = OsDialog_ItemText(dialog, fields[a].first);
        if (!first || !*first)
            continue;
        for (size_t b = a + 1; b < fields.size(); ++b) {
            const char* second = OsDialog_ItemText(dialog, fields[b].first);
            if (!second || strcasecmp(first, second) != 0)
                continue;
            // With three equal fields, later pairs meet ids that are already marked; the search
            // keeps each id in the list once.
            for (const auto& f : {fields[a], fields[b]}) {
                if (std::find(marks.fields.begin(), marks.fields.end(), f.first) == marks.fields.end())
                    marks.fields.push_back(f.first);
                if (f.second >= 1 && f.second <= INPUTDLG_PAGES)
                    marks.page[f.second] = true;
            }
            marks.any = true;
        }
    }
    OsDialog_Redraw(dialog);
}

int InputDlg_Colour(const InputDlgConflicts& marks, int32_t id, OsDialogColours* colours)
{
    bool marked = std::find(marks.fields.begin(), marks.fields.end(), id) != marks.fields.end();
    // Id 1008 gives page 2. Ids of other controls fall outside 1..3 and must not reach the page
    // array as an index.
    int32_t page = id - INPUTDLG_PAGE_FIRST_ID + 1;
    if (page >= 1 && page <= INPUTDLG_PAGES && marks.page[page])
        marked = true;
    if (!marked || !colours)
        return 0;
    colours->text = INPUTDLG_CONFLICT_TEXT;
    colours->background = INPUTDLG_CONFLICT_BACKGROUND;
    return 1;
}

int32_t InputDlg_RowOfField(const InputDlgRow* rows, int32_t count, int32_t id)
{
    // Id 0 is refused because a row of one field holds 0 in fields[1] and would otherwise match.
    for (int32_t i = 0; i < count; ++i)
        if (id && (rows[i].fields[0] == id || rows[i].fields[1] == id))
            return i;
    return -1;
}
