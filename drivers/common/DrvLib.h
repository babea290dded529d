// The support library linked into every driver library: the driver's copy of
// the host services (sharedAppServices) with do-nothing defaults until the
// host's table arrives, the identity strings, the usual results of the common
// exports, a string-table reader for the driver's own strings, and the
// rescaling of configuration dialogs over the host's window.
//
// It keeps no state apart from sharedAppServices, starts no thread and takes
// no lock. Each driver library links its own copy, so every driver has its
// own sharedAppServices.
#pragma once

#include <cstdint>

#include "drivers/common/DriverContract.h"
#include "platform/OsStrings.h"

// Declares a driver's five identity strings (at namespace scope, once per
// library): the signature, then kind (a DRIVER_KIND_* text), name, version
// text and short version (string literals).
#define DRIVER_IDENTITY(kind, name, versionText, version)  \
    OS_STRING(DRIVER_STRING_SIGNATURE, DRIVER_SIGNATURE);   \
    OS_STRING(DRIVER_STRING_KIND, kind);                    \
    OS_STRING(DRIVER_STRING_NAME, name);                    \
    OS_STRING(DRIVER_STRING_VERSION_TEXT, versionText);     \
    OS_STRING(DRIVER_STRING_VERSION, version)

// ---- Host services ---------------------------------------------------------------

// The driver's copy of the host table. Until the host's Initialize call it
// holds the stubs below (window, flags, instance and the later slots 0), so a
// driver can be loaded and asked for its identity without a host.
extern _AppServices sharedAppServices;

// The stubs do nothing and report failure (1). Stub_GetKey leaves the buffer
// as it was, so the caller keeps its default.
int Stub_ErrorPrint(const char* format, ...);
int Stub_WarningPrint(const char* format, ...);
int Stub_StatusPrint(const char* format, ...);
int Stub_GetKey(int32_t type, const char* section, const char* name, char* buffer, int32_t size);
int Stub_SetKey(int32_t type, const char* section, const char* name, const char* data);
int Stub_PauseSystem(void);
int Stub_ResumeSystem(void);

// What a driver's Initialize does with the host table: copies it whole
// (sizeof) into sharedAppServices, then puts the stubs back into any printer,
// preference or pause slot the host left 0, so the driver never calls through
// a null service. Returns 0; 1 with nothing changed for a null table.
int DrvLib_CopyServices(const _AppServices* services);
// Puts the defaults back into sharedAppServices (as at load).
void DrvLib_ResetServices(void);

// This library's instance: an address inside it, from which the platform
// finds its file (CopyResourceString takes it).
const void* DrvLib_GetInstance(void);

// The usual results of the common exports for a driver that has nothing to
// do in them: Startup, Pause, Resume, Save and Restore answer 0.
int DrvLib_DefaultResult(void);

// Newly allocated copy (malloc; the caller frees it with free()) of string id
// of the library that holds instance, cut at 299 characters; 0 when the
// string is missing or empty (nothing allocated).
char* CopyResourceString(const void* instance, uint32_t id);

// ---- Dialog rescaling ----------------------------------------------------------

// A font as a dialog uses it: the text metrics the rescaler scales and the
// attributes it keeps.
struct DialogFont {
    int32_t height;                 // character cell height
    int32_t averageWidth;           // average character width
    int32_t weight;                 // 400 normal, 700 bold
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    uint8_t pitchAndFamily;
    int32_t escapement;
    int32_t orientation;
    char face[32];
};

// A control of a dialog layout: rect in the dialog's client coordinates.
struct DialogControl {
    int32_t id;
    char className[80];
    DriverRect rect;
    const DialogFont* font;         // 0: the dialog's font
};

// A dialog layout, without drawing: where the dialog sits in its parent, the
// width of its frame on each side (outer rectangle minus client area), its
// font and its controls in z order. The controls belong to the caller.
struct DialogLayout {
    DriverRect window;              // outer rectangle in the parent's coordinates
    DriverRect frame;               // frame widths: left, top, right, bottom
    DialogFont font;                // the dialog's current font
    DialogControl* controls;
    int32_t controlCount;
};

// Client rectangle (0, 0, width, height) of a dialog: never negative.
DriverRect DrvLib_ClientRect(const DialogLayout* dialog);

// Moves the dialog to (x, y, width, height) of its parent and fits its old
// layout into the new client area, keeping the aspect ratio (centred on the
// free axis): every control is rescaled and given the new font. Returns the
// new font (the caller frees it with DrvLib_DeleteFont when the dialog goes);
// the old client area of zero width or height is not scaled (the controls
// stay, the font is a copy of the current one). 0 only without memory or dialog.
DialogFont* RescaleDialogBox(DialogLayout* dialog, int32_t x, int32_t y, int32_t width, int32_t height);
void DrvLib_DeleteFont(DialogFont* font);
// Maps the control's rectangle linearly from oldBox into newBox (integer
// divisions truncate); nothing when oldBox has no width or height.
void RescaleChildPosition(DialogControl* control, const DriverRect* oldBox, const DriverRect* newBox);
// Shifts every control by (dx, dy); 1 (done), 0 without a dialog.
int MoveDialogControls(DialogLayout* dialog, int32_t dx, int32_t dy);
// The older rescaler: moves the dialog, then moves every control by half the
// change of the client size (absolute values, so right and down even when
// the dialog shrinks). Creates no font; returns 0.
int RescaleDialogBoxOld(DialogLayout* dialog, int32_t x, int32_t y, int32_t width, int32_t height);
void MoveChildBy(DialogControl* control, int32_t dx, int32_t dy);   // keeps the size

// ---- Dialogs of the platform layer ------------------------------------------------

typedef struct OsDialogTag* OsDialog;

// Fits a platform dialog over the parent's client area with RescaleDialogBox:
// the dialog takes the parent's client size (or stays as it is without a
// parent) and its controls and font are scaled into the centred box of the
// old aspect ratio. Returns the font the dialog now uses (free it with
// DrvLib_DeleteFont when the dialog goes), 0 without a dialog.
DialogFont* DrvLib_FitDialog(OsDialog dialog, OsWindow parent);
// The same into a box of width x height (a child dialog in its frame).
DialogFont* DrvLib_FitDialogTo(OsDialog dialog, int32_t width, int32_t height);
// Fits a platform dialog over the parent's client area with the older
// rescaler (RescaleDialogBoxOld): the dialog takes the parent's client size
// and its controls keep their size and move by half the change, so the
// layout sits in the middle; the font stays. 0 ok, 1 without a dialog.
int DrvLib_FitDialogOld(OsDialog dialog, OsWindow parent);
// The loop of a configuration dialog that has work to do on every turn, also
// while no message comes (OsDialog_RunModeless waits for the next message):
// until the dialog is gone, each turn delivers every waiting message
// (OsDialog_Deliver), idles the dialogs once when none was waiting, then
// calls pass(context) (0: none). A quit message destroys the dialog and is
// posted again for the host's loop. Returns 1 when a quit ended it, else 0.
int DrvLib_RunDialog(OsDialog dialog, void (*pass)(void* context), void* context);
// Shifts every control of the dialog by (dx, dy) through MoveDialogControls.
int DrvLib_MoveDialogControls(OsDialog dialog, int32_t dx, int32_t dy);
// The largest bottom edge of the dialog's controls: the height its contents need.
int32_t DrvLib_DialogContentHeight(OsDialog dialog);
