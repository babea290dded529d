// Driver discovery and binding, the host side of the driver contract
// (drivers/common/DriverContract.h).
//
// Listing finds the libraries of the drivers directory whose identity
// strings name a kind, without running any of their code, and keeps one
// DriverRecord per driver in a list. Binding loads a record's library, looks
// up the ten common exports and the kind's export list by name (a missing
// export stays 0) and calls Initialize with the host services table
// appServices. The modules that front a kind own their lists and call
// Startup (with their kind's table), their kind's entries and Shutdown
// themselves.
//
// Calling order for one driver: Drivers_ListDrivers (or Drivers_GetDriverInfo)
// -> pick a record -> Drivers_Load -> Startup -> use -> Shutdown ->
// Drivers_Unload -> Drivers_FreeList. Everything runs on the game's thread.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Module.h"
#include "drivers/common/DriverContract.h"

// What the Drivers module needs of the modules above and beside it. The
// program entry installs it; every slot may be 0 (its service then fails
// softly: a read finds nothing, a pause does nothing).
struct DriversHost {
    // Machine-wide preference name into buffer -> 0 when found (buffer untouched otherwise).
    int (*getMachinePreference)(const char* name, char* buffer, int32_t size);
    // user 0 = game-wide, "" = the default user -> 0 when found (buffer untouched otherwise).
    int (*getUserPreference)(const char* user, const char* section, const char* name, char* buffer,
                             int32_t size);
    int (*setUserPreference)(const char* user, const char* section, const char* name, const char* data);
    const char* (*getUserName)(void);        // the current user's name
    const char* (*getProgramPath)(void);     // the program file's path (its directory holds drivers/); 0: the running program
    OsWindow (*getMainWindow)(void);         // the display's window for each bind
    void (*pauseDisplay)(void);              // the display module's pause and resume
    void (*resumeDisplay)(void);
    void (*pauseControls)(void);             // nestable pause and resume of the input drivers
    void (*resumeControls)(void);
    int (*processDialog)(AppDialog dialog);  // one frame of the dialog engine: non-zero while it goes on
    void (*serviceFrame)(void);              // one service pass of the game
    // Copied into appServices as they are.
    void* instance;
    int32_t* masterVolume;
    AppService_CreateDialog createDialog;
    AppService_CloseDialog closeDialog;
    AppService_SendMessage sendMessage;
    void* const* fonts;
    const int32_t* fontHeights;
};
// The slots by name, for the wiring check (core/HookTable.h).
#define DRIVERS_HOST_SLOTS(X) \
    X(getMachinePreference) X(getUserPreference) X(setUserPreference) X(getUserName) X(getProgramPath) \
    X(getMainWindow) X(pauseDisplay) X(resumeDisplay) X(pauseControls) X(resumeControls) X(processDialog) \
    X(serviceFrame) X(instance) X(masterVolume) X(createDialog) X(closeDialog) X(sendMessage) X(fonts) \
    X(fontHeights)

// The host's one services table, handed to every driver's Initialize.
extern _AppServices appServices;

// Installs the host links (copied; 0 removes them) and refills appServices.
void Drivers_SetHost(const DriversHost* host);
const DriversHost* Drivers_GetHost(void);   // never 0

// Life cycle ("Drivers"): only initialize and terminate. Fills appServices.
int Drivers_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Drivers_SysTerminate(void);

// Host words that every bind rewrites: the exclusive-display flag (the bound
// driver takes the screen) and the windowed-driver flag (it does not).
int Drivers_IsExclusiveDisplay(void);
int Drivers_IsWindowedDriver(void);
// Puts both words back (for a module that binds drivers only for a while).
void Drivers_SetDisplayFlags(int exclusiveDisplay, int windowedDriver);
// Driver flag 4: set once any bound driver raised APP_FLAG_DRIVER_FLAG4; never cleared.
int Drivers_GetDriverFlag4(void);

// The drivers directory with its trailing separator: the machine preference
// "Drivers Directory" when set, else the program's directory followed by
// "drivers\". Returns its length, 0 when it does not fit.
int Drivers_GetDirectory(char* buffer, int32_t size);

// A list of the drivers of kind (compared exactly) in the drivers directory,
// items of recordSize bytes (at least sizeof(DriverRecord)), in directory
// order; 0 when there is none. The caller frees it with Drivers_FreeList.
LIST Drivers_ListDrivers(const char* kind, uint32_t recordSize);
// The same test for one library: a name holding "\", "/" or ":" is the path,
// else it is taken in the "Drivers Directory" preference (current directory
// when unset). A list with that record, or 0.
LIST Drivers_GetDriverInfo(const char* name, const char* kind, uint32_t recordSize);
// Unloads every still loaded record (Terminate first), frees the strings and the list.
void Drivers_FreeList(LIST list);
// The first record whose file name (after the last "\", "/" or ":") equals
// fileName without regard to case, or 0.
DriverRecord* Drivers_FindByName(LIST list, const char* fileName);
DriverRecord* Drivers_GetNth(LIST list, uint32_t n);   // 0-based; 0 past the end

// The record's strings (owned by the record; "" for a record without them).
const char* Drivers_GetPath(const DriverRecord* record);
const char* Drivers_GetName(const DriverRecord* record);
const char* Drivers_GetKind(const DriverRecord* record);
const char* Drivers_GetVersionText(const DriverRecord* record);
const char* Drivers_GetVersion(const DriverRecord* record);

// Binds the record: loads its library, binds the ten common entries and, when
// names (a null-terminated list, a kind's *_DRIVER_EXPORTS) is given, entry k
// of the kind's table to names[k] (names past the record's size are not
// bound); calls Initialize(&appServices) and reads the display flags back.
// 0 bound; 1 when the library cannot be loaded or exports no Initialize (then
// every entry is 0 and the display flags are unchanged).
int Drivers_Load(DriverRecord* record, const char* const* names);
// Unbinds a loaded record: Terminate, free the library, zero the common and
// the kind's entries. Nothing for a record that is not loaded.
void Drivers_Unload(DriverRecord* record);
// Calls the bound Startup with the kind's table; 1 when the record has none.
int Drivers_Startup(DriverRecord* record, void* table);

// The service functions behind appServices.
int Drivers_ServiceErrorPrint(const char* format, ...);
int Drivers_ServiceWarningPrint(const char* format, ...);
int Drivers_ServiceStatusPrint(const char* format, ...);
// Preferences: 1 without reaching the store for an unknown type, a missing
// name, buffer or text (never a whole-section delete), or size <= 0.
int Drivers_ServiceGetKey(int32_t type, const char* section, const char* name, char* buffer, int32_t size);
int Drivers_ServiceSetKey(int32_t type, const char* section, const char* name, const char* data);
int Drivers_ServicePauseSystem(void);     // display, then input drivers; 0
int Drivers_ServiceResumeSystem(void);    // input drivers, then display; 0
int Drivers_ServiceProcessDialog(AppDialog dialog);
void* Drivers_ServiceAlloc(size_t size);  // through the services table's memAlloc
