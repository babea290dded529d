// The control tables of the options, volume and game-option dialogs: where
// each control lies on the 640 x 480 dialog picture. The dialogs run on
// them, and the interface's content generator draws the dialog pictures
// from them (a panel around the controls, slider tracks and button faces).
#include "ui/IFaceOptions.h"

// Arguments run top, left, height, width, not x before y: (217, 220, 30, 280) starts at x 220, y
// 217 and ends at x 500.
#define IFOPT_RECT(t, l, h, w) {t, l, h, w}
// The all-zero rectangle fills the second slot of controls that have none, and both slots of the
// closing row.
#define IFOPT_NONE {0, 0, 0, 0}

// Each text label ends exactly where its slider starts: 11 covers x 40 to 220 and slider 10 begins
// at 220, while 15 ends at 252 where slider 14 begins. Move or widen them together. The bottom
// buttons step by 145 with a width of 124, so 21 pixels stay free between them.
IFACE_CONTROLS iface_optionsControls[] = {
    {IFACE_CT_FRAME, 12, IFOPT_RECT(200, 514, 64, 86), IFOPT_RECT(197, 510, 70, 96), nullptr},
    {IFACE_CT_FRAME, 13, IFOPT_RECT(201, 515, 63, 85), IFOPT_RECT(197, 510, 70, 96), nullptr},
    {IFACE_CT_TEXT, 0, IFOPT_RECT(20, 0, 100, 640), IFOPT_NONE, nullptr},
    {IFACE_CT_TEXT, 11, IFOPT_RECT(217, 40, 30, 180), IFOPT_NONE, nullptr},
    {IFACE_CT_SLIDER, 10, IFOPT_RECT(217, 220, 30, 280), IFOPT_NONE, nullptr},
    {IFACE_CT_BUTTON, 4, IFOPT_RECT(300, 72, 23, 207), IFOPT_RECT(297, 67, 27, 217), nullptr},
    {IFACE_CT_BUTTON, 5, IFOPT_RECT(333, 72, 23, 207), IFOPT_RECT(330, 67, 26, 217), nullptr},
    {IFACE_CT_BUTTON, 6, IFOPT_RECT(300, 362, 23, 207), IFOPT_RECT(297, 357, 26, 217), nullptr},
    {IFACE_CT_BUTTON, 7, IFOPT_RECT(333, 362, 23, 207), IFOPT_RECT(330, 357, 26, 217), nullptr},
    {IFACE_CT_TEXT, 15, IFOPT_RECT(378, 72, 30, 180), IFOPT_NONE, nullptr},
    {IFACE_CT_SLIDER, 14, IFOPT_RECT(378, 252, 30, 322), IFOPT_NONE, nullptr},
    {IFACE_CT_BUTTON, 8, IFOPT_RECT(430, 37, 23, 124), IFOPT_NONE, nullptr},
    {IFACE_CT_BUTTON, 9, IFOPT_RECT(430, 182, 23, 124), IFOPT_NONE, nullptr},
    {IFACE_CT_BUTTON, IFACE_ID_CANCEL, IFOPT_RECT(430, 327, 23, 124), IFOPT_NONE, nullptr},
    {IFACE_CT_BUTTON, IFACE_ID_OK, IFOPT_RECT(430, 472, 23, 124), IFOPT_NONE, nullptr},
    {0, 0, IFOPT_NONE, IFOPT_NONE, nullptr},
};

// Expands to two table rows, the label and then its slider, with no comma after the second, so the
// use has to supply it. Both rectangles of a row are the same here. The label ends at x 218, 23
// pixels short of the slider at 241.
#define IFOPT_VOLUME_ROW(label, slider, top)                                                         \
    {IFACE_CT_TEXT, label, IFOPT_RECT(top, 42, 30, 176), IFOPT_RECT(top, 42, 30, 176), nullptr},     \
    {                                                                                                \
        IFACE_CT_SLIDER, slider, IFOPT_RECT(top, 241, 30, 357), IFOPT_RECT(top, 241, 30, 357), nullptr \
    }

// The row macro takes the label's id first. In the first row the label is 1 and the slider 3, but
// below that the slider's id is one less than the label's, as in 18 and 17. The order of arguments
// matters, since swapped ids would still compile.
IFACE_CONTROLS iface_volumeControls[] = {
    {IFACE_CT_TEXT, 0, IFOPT_RECT(20, 0, 100, 640), IFOPT_RECT(20, 0, 100, 640), nullptr},
    IFOPT_VOLUME_ROW(1, 3, 174),
    IFOPT_VOLUME_ROW(18, 17, 233),
    IFOPT_VOLUME_ROW(20, 19, 279),
    IFOPT_VOLUME_ROW(22, 21, 325),
    IFOPT_VOLUME_ROW(24, 23, 369),
    {IFACE_CT_BUTTON, IFACE_ID_CANCEL, IFOPT_RECT(426, 320, 21, 130), IFOPT_RECT(421, 314, 30, 140), nullptr},
    {IFACE_CT_BUTTON, IFACE_ID_OK, IFOPT_RECT(426, 476, 21, 130), IFOPT_RECT(421, 470, 30, 140), nullptr},
    {0, 0, IFOPT_NONE, IFOPT_NONE, nullptr},
};

// An on/off button and its label: left column (button at 64, label at 122)
// or right column (347, 408); the label stands 2 pixels higher.
#define IFOPT_LEFT(button, label, top)                                                                \
    {IFACE_CT_BUTTON, button, IFOPT_RECT(top, 64, 21, 45), IFOPT_RECT(top + 15, 59, 28, 55), nullptr}, \
    {                                                                                                 \
        IFACE_CT_TEXT, label, IFOPT_RECT(top - 2, 122, 23, 220), IFOPT_NONE, nullptr                  \
    }
// Here the button's id comes first and the label's second, the reverse of the volume rows. Labels
// of the left column end at x 342 (122 + 220), just before this column's buttons at 347, so there
// is no room to widen them.
#define IFOPT_RIGHT(button, label, top)                                                                \
    {IFACE_CT_BUTTON, button, IFOPT_RECT(top, 347, 21, 45), IFOPT_RECT(top + 15, 343, 28, 55), nullptr}, \
    {                                                                                                  \
        IFACE_CT_TEXT, label, IFOPT_RECT(top - 2, 408, 23, 220), IFOPT_NONE, nullptr                   \
    }

// In every pair the label's id is the button's plus one, but ids don't follow the screen order:
// the row at 277 holds 39 and 41, the row at 310 holds 37 and 43. Look up a control by its id, not
// by its place in the table.
IFACE_CONTROLS iface_gameOptionControls[] = {
    {IFACE_CT_TEXT, 0, IFOPT_RECT(20, 0, 100, 640), IFOPT_NONE, nullptr},
    IFOPT_LEFT(25, 26, 177),
    IFOPT_RIGHT(27, 28, 177),
    IFOPT_LEFT(29, 30, 210),
    IFOPT_RIGHT(31, 32, 210),
    IFOPT_LEFT(33, 34, 243),
    IFOPT_RIGHT(35, 36, 243),
    IFOPT_LEFT(39, 40, 277),
    IFOPT_RIGHT(41, 42, 277),
    IFOPT_LEFT(37, 38, 310),
    IFOPT_RIGHT(43, 44, 310),
    IFOPT_LEFT(45, 46, 343),
    {IFACE_CT_BUTTON, IFACE_ID_CANCEL, IFOPT_RECT(437, 322, 21, 130), IFOPT_NONE, nullptr},
    {IFACE_CT_BUTTON, IFACE_ID_OK, IFOPT_RECT(437, 476, 21, 130), IFOPT_NONE, nullptr},
    {0, 0, IFOPT_NONE, IFOPT_NONE, nullptr},
};
