// Driver configuration: finds a driver of a labelled kind by its display
// name, binds it a second time, runs its own configuration dialog over the
// game's main window while the game keeps ticking, unbinds it, and brings
// the game's state back in line (input drivers resumed, key bindings read
// again). Also answers whether such a driver is installed and lists names.
#pragma once

#include <cstdint>

#include "core/ModuleLife.h"
#include "platform/OsWindow.h"

// What the module needs of the shell. Every slot may be 0.
struct ConfigHost {
    void (*startTimer)(void);          // one level of the nestable window timer that keeps the game ticking
    void (*stopTimer)(void);
    OsWindow (*getMainWindow)(void);   // the dialog's parent
    void (*processMessages)(void);     // pumps the waiting window messages once
    void (*serviceFrame)(void);        // one full service pass of the game
    void (*focusDisplayWindow)(void);  // gives the keyboard focus back to the display's window
};
// The slots by name, for the wiring check (core/HookTable.h).
#define CONFIG_HOST_SLOTS(X) \
    X(startTimer) X(stopTimer) X(getMainWindow) X(processMessages) X(serviceFrame) X(focusDisplayWindow)
void Config_SetHost(const ConfigHost* host);   // copied; 0 removes it
const ConfigHost* Config_GetHost(void);        // never 0

// Life cycle ("Config", save tag "CFGB"; pause and resume answer 0).
int Config_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Config_SysTerminate(void);
int Config_SysStartup(void);
void Config_SysShutdown(void);
int Config_SysSave(SaveTransferFunc transfer);
int Config_SysRestore(SaveTransferFunc transfer);

// Labels: "Network", "Music", "Controls" (input drivers), "Video Playback",
// compared exactly. Names: a driver's display name ignoring case, or
// "~text": every driver whose display name does not occur in text.
int Config_IsDriverInstalled(const char* label, const char* name);   // 1 when one matches
// Runs the Configure of the first matching driver; nothing when none matches.
void Config_ConfigureDriver(const char* label, const char* name);

enum : int32_t { CONFIG_NAME_SLOTS = 32 };   // room for 31 names and the end mark
// With label 0: copies of the four labels; with a label: copies of the
// display names of that kind's drivers, in listing order (cut at 31). The
// table ends with 0; 0 when the label is unknown or no driver exists.
char** Config_ListDriverNames(const char* label);
void Config_FreeNameList(char** table);     // every name and the table; nothing for 0

// The transports of the network driver with that display name (ignoring
// case), from its "GetTransportName" (asked with 0, 1, 2, ... until it gives
// 0; each text is a marker, "*" for the one in use, and the name): a table as
// Config_ListDriverNames gives, 0 when there is none. *selected becomes the
// index of the one in use (left alone without one); *hasConfigure whether the
// driver has its own dialog (0 when the driver is not found).
char** Config_GetTransportNames(const char* driverName, int* selected, int* hasConfigure);
// Hands the transport name and the host services table to that driver's
// "SetTransportName": 0 when the driver took it, 1 otherwise.
int Config_SetTransportName(const char* driverName, const char* transportName);
