// MRM2's mouse: binding rows that turn mouse movement and button
// combinations into controller channels, their settings under the "MOUSE"
// key, the capture of the mouse while the game owns the screen, and the
// per-tick controller state.
#pragma once

#include <cstdint>

#include "drivers/common/DriverContract.h"

enum : int32_t {
    MOUSE_ROW_COUNT = 22,
    MOUSE_SENSITIVITY_MIN = 1,
    MOUSE_SENSITIVITY_MAX = 32,
};

// Selection bits: the buttons (and modes) a row needs.
constexpr uint32_t MOUSE_SEL_LEFT = 1, MOUSE_SEL_RIGHT = 2, MOUSE_SEL_MIDDLE = 4, MOUSE_SEL_STRAFE = 8,
                   MOUSE_SEL_FREELOOK = 0x10;
constexpr uint32_t MOUSE_SEL_ALWAYS = 0;            // no button needed
constexpr uint32_t MOUSE_SEL_NONE = 0xFFFFFFFFu;    // never active
// Row flags.
constexpr uint32_t MOUSE_ROW_AXIS = 1, MOUSE_ROW_REPEAT = 2, MOUSE_ROW_INVERTED = 4, MOUSE_ROW_HELD = 8;
// Channel flag of a relative movement.
constexpr uint16_t MOUSE_FLAG_MOTION = 0x20;

inline constexpr char MOUSE_SECTION[] = "MOUSE";

struct MouseBinding {
    const char* name;           // also the setting's value name
    int32_t sensitivity;
    uint32_t selection;
    uint32_t flags;             // MOUSE_ROW_*
    int32_t function;           // the dialog's id for the row
    int32_t priority;           // set bits of the selection
    int32_t channel;
    int16_t value;
    uint32_t defaultSelection;
    int32_t defaultSensitivity;
};
extern MouseBinding Mouse_rows[MOUSE_ROW_COUNT];
int32_t Mouse_FindRow(const char* name);            // -1 for none

struct MouseState {
    int32_t useCount;
    bool initialised;
    bool active;
    bool flip;
    bool capturing;
    int32_t pauseCount;
    int64_t horizontal, vertical;   // movement since the last tick (right and up positive)
    uint32_t buttons;               // bit 0 left, 1 middle, 2 right
};
extern MouseState Mouse_state;

int Mouse_Initialize(_AppServices* services);
void Mouse_Terminate(void);
int Mouse_Startup(void);
void Mouse_Shutdown(void);
int Mouse_Pause(void);
int Mouse_Resume(void);
int Mouse_GetControllerState(CONTROLLER_STATE* state);

void Mouse_ResetRows(void);                         // every row back to its defaults, not held
void Mouse_LoadBindings(void);
void Mouse_SaveBindings(void);
void Mouse_CountBindingBits(void);                  // the rows' priorities from their selections

// The configuration dialog ("CONFIG" with "INNER_CONFIG" in its frame).
void Mouse_Configure(OsWindow parent);
enum : int32_t {
    MOUSE_ID_ACCEPT = 1, MOUSE_ID_CANCEL = 2, MOUSE_ID_DEFAULTS = 3, MOUSE_ID_HEADING_M = 10000,
    MOUSE_ID_FRAME = 2000, MOUSE_ID_SCROLL = 2010,
    MOUSE_ID_X_TURN = 1000, MOUSE_ID_X_STRAFE = 1009, MOUSE_ID_X_NOTHING = 1011,
    MOUSE_ID_Y_MOVE = 1002, MOUSE_ID_Y_LOOK = 1010, MOUSE_ID_Y_NOTHING = 1012,
    MOUSE_ID_FLIP = 1015, MOUSE_ID_X_SENSITIVITY = 1204, MOUSE_ID_Y_SENSITIVITY = 1206,
};
