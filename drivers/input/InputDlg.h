// What the configuration dialogs of the input drivers share: rows of a
// label and one or two read-only fields spread over three pages chosen by
// radio buttons, conflict marks between equal fields (drawn white on dark
// red, with the page buttons of the pages that hold them), and the template
// pieces of that layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/OsDialog.h"

enum : int32_t {
    INPUTDLG_PAGE_FIRST_ID = 1007,   // radio buttons 1007, 1008, 1009 choose pages 1, 2, 3
    INPUTDLG_PAGES = 3,
    INPUTDLG_GROUP_ID = 5000,        // + row index: the row's group box
    INPUTDLG_LABEL_ID = 6000,        // + row index: the row's label
    INPUTDLG_WIDTH = 500,            // base size of the dialogs
    INPUTDLG_HEIGHT = 375,
};

// Conflicting fields: white text on dark red.
constexpr uint32_t INPUTDLG_CONFLICT_TEXT = 0xFFFFFF;
constexpr uint32_t INPUTDLG_CONFLICT_BACKGROUND = 0x800000;

struct InputDlgRow {
    const char* label;
    int32_t page;           // 1..3
    int32_t fields[2];      // field ids; fields[1] is 0 for a row of one field
};

// The items of the page buttons and of every row (group box, label, fields),
// rows laid out in two columns of nine per page below the page buttons.
void InputDlg_AddPageItems(std::vector<OsDialogItem>& items);
void InputDlg_AddRowItems(std::vector<OsDialogItem>& items, const InputDlgRow* rows, int32_t count);

// Checks the page's button, clears the others, shows the page's rows and hides the rest.
void InputDlg_ShowPage(OsDialog dialog, const InputDlgRow* rows, int32_t count, int32_t page);

struct InputDlgConflicts {
    std::vector<int32_t> fields;    // marked field ids
    bool page[INPUTDLG_PAGES + 1] = {};
    bool any = false;
};
// Compares every non-empty field with every later one, ignoring case; marks
// both of an equal pair and the pages of their rows; redraws the dialog.
void InputDlg_MarkConflicts(OsDialog dialog, const InputDlgRow* rows, int32_t count, InputDlgConflicts& marks);
// Fills colours for a marked field or the button of a marked page: 1, else 0.
int InputDlg_Colour(const InputDlgConflicts& marks, int32_t id, OsDialogColours* colours);

// The row whose fields include id, -1 for none.
int32_t InputDlg_RowOfField(const InputDlgRow* rows, int32_t count, int32_t id);
