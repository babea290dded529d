/*
 * Finds driver libraries of a given kind, reads their identity strings into records, and loads a
 * chosen one. Each record owns a handle with its path and strings, and Drivers_Load adds the
 * library handle and the entry pointers. Initialize receives the shared appServices table, through
 * which a driver calls back into the Drivers_Service functions; these forward to the module
 * services or to the host's slots. The flags a driver leaves in that table decide the display
 * state kept here. Records live inside their list, and Drivers_FreeList unloads and releases
 * whatever they still hold.
 */
#include "devices/Drivers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/ModuleLife.h"
#include "devices/DLL.h"
#include "platform/OsDir.h"
#include "platform/OsSystem.h"

// One table for all drivers: Drivers_Load rewrites its window and flags before each Initialize and
// reads the flags back afterwards.
_AppServices appServices;

namespace {
ModuleLife drivers_life = {"Drivers", nullptr, false, false};
DriversHost drivers_host;

// Set by the last successful load or by Drivers_SetDisplayFlags, and offered to the next driver as
// its starting flag.
int drivers_exclusiveDisplay;
int drivers_windowedDriver;
// A load can set this but does not clear it.
int drivers_flag4;

constexpr int32_t drivers_StringSize = 120;
// Scratch space shared by all identity reads; the next read overwrites it, so drivers_TryAdd
// copies the texts out.
char drivers_stringBuffers[DRIVER_STRING_COUNT][drivers_StringSize];
// The row order matters: drivers_TryAdd takes row 0 as the signature and row 1 as the kind, and
// stores the rows' offsets in this order.
DllStringEntry driverStringTable[DRIVER_STRING_COUNT] = {
    {int32_t(DRIVER_STRING_SIGNATURE), drivers_stringBuffers[0], drivers_StringSize},
    {int32_t(DRIVER_STRING_KIND), drivers_stringBuffers[1], drivers_StringSize},
    {int32_t(DRIVER_STRING_NAME), drivers_stringBuffers[2], drivers_StringSize},
    {int32_t(DRIVER_STRING_VERSION_TEXT), drivers_stringBuffers[3], drivers_StringSize},
    {int32_t(DRIVER_STRING_VERSION), drivers_stringBuffers[4], drivers_StringSize},
};

// Paths longer than this are skipped rather than cut.
constexpr size_t drivers_MaxPath = 4095;

ModuleServices* drivers_Services()
{
    return ModuleLife_Services(&drivers_life);
}

// Runs on a host change and on initialisation, so the table is filled whichever comes first. Slots
// copied straight from the host may be null, while the Drivers_Service wrappers test theirs at
// call time.
void drivers_FillServices()
{
    appServices.errorPrint = Drivers_ServiceErrorPrint;
    appServices.warningPrint = Drivers_ServiceWarningPrint;
    appServices.statusPrint = Drivers_ServiceStatusPrint;
    appServices.getKey = Drivers_ServiceGetKey;
    appServices.setKey = Drivers_ServiceSetKey;
    appServices.pauseSystem = Drivers_ServicePauseSystem;
    appServices.resumeSystem = Drivers_ServiceResumeSystem;
    appServices.dwAppInst = drivers_host.instance;
    appServices.lpMasterSoundVolume = drivers_host.masterVolume;
    appServices.createDialog = drivers_host.createDialog;
    appServices.processDialog = Drivers_ServiceProcessDialog;
    appServices.closeDialog = drivers_host.closeDialog;
    appServices.sendMessage = drivers_host.sendMessage;
    appServices.dwFonts = drivers_host.fonts;
    appServices.iFontHeights = drivers_host.fontHeights;
}

bool drivers_IsSeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// The common entries in record order, as an array of slots.
OsProc* drivers_CommonSlot(DriverRecord* record, int k)
{
    // Stops the build when the number of fields and the export count drift apart. The order must
    // still be kept by hand, since DRIVER_COMMON_EXPORTS[k] is stored in slot k.
    static_assert(offsetof(DriverRecord, Configure) - offsetof(DriverRecord, Initialize) ==
                  (DRIVER_COMMON_EXPORT_COUNT - 1) * sizeof(void*));
    return reinterpret_cast<OsProc*>(reinterpret_cast<char*>(record) + offsetof(DriverRecord, Initialize) +
                                     size_t(k) * sizeof(void*));
}

// Number of kind entries that fit into the record.
size_t drivers_KindSlots(const DriverRecord* record)
{
    // Without this test the unsigned subtraction below would wrap for a small record size.
    if (record->dwRecordSize <= sizeof(DriverRecord))
        return 0;
    // Kind entries follow the common record directly. With 8-byte pointers, 20 extra bytes give 2
    // slots and the remainder is unused.
    return (record->dwRecordSize - sizeof(DriverRecord)) / sizeof(void*);
}

void drivers_SetKindSlot(DriverRecord* record, size_t k, OsProc proc)
{
    // These slots lie behind the declared struct and have no field to assign to, so the pointer is
    // copied as bytes.
    memcpy(reinterpret_cast<char*>(record) + sizeof(DriverRecord) + k * sizeof(void*), &proc, sizeof proc);
}

// With names, only as many kind slots are cleared as a load with those names fills, and bytes
// behind them are left alone. A null names clears every kind slot.
void drivers_ClearEntries(DriverRecord* record, const char* const* names)
{
    for (int k = 0; k < DRIVER_COMMON_EXPORT_COUNT; ++k)
        *drivers_CommonSlot(record, k) = nullptr;
    size_t slots = drivers_KindSlots(record);
    for (size_t k = 0; k < slots && (!names || names[k]); ++k)
        drivers_SetKindSlot(record, k, nullptr);
}

// Reads the identity of path; appends a record to list when it is a driver of kind.
void drivers_TryAdd(LIST list, const std::string& path, const char* kind, uint32_t recordSize)
{
    if (path.size() > drivers_MaxPath)
        return;
    DLL_ReadStrings(path.c_str(), DRIVER_STRING_COUNT, driverStringTable);
    // Both comparisons are exact and case-sensitive; a file that fails either is passed over
    // silently.
    if (strcmp(drivers_stringBuffers[0], DRIVER_SIGNATURE) != 0 || strcmp(drivers_stringBuffers[1], kind) != 0)
        return;

    // The path and the identity strings are packed into one handle and found by offset, so the
    // record does not depend on the address MEMREF returns.
    uint32_t offsets[1 + DRIVER_STRING_COUNT];
    const char* texts[1 + DRIVER_STRING_COUNT] = {path.c_str()};
    for (int i = 0; i < DRIVER_STRING_COUNT; ++i)
        texts[1 + i] = drivers_stringBuffers[i];
    uint32_t total = 0;
    for (int i = 0; i <= DRIVER_STRING_COUNT; ++i) {
        offsets[i] = total;
        // The extra byte holds each terminator: a 3-character path puts the signature at offset 4.
        total += uint32_t(strlen(texts[i]) + 1);
    }
    ModuleServices* phs = drivers_Services();
    // Allocated before the list item, so that a failure here cannot leave a record without strings
    // in the list.
    MHANDLE strings = phs->handleAlloc ? phs->handleAlloc(total) : nullptr;
    if (!strings)
        return;   // no memory for its strings: the driver is not listed
    char* block = static_cast<char*>(MEMREF(strings));
    for (int i = 0; i <= DRIVER_STRING_COUNT; ++i)
        memcpy(block + offsets[i], texts[i], strlen(texts[i]) + 1);

    DriverRecord* record = static_cast<DriverRecord*>(List_AddItem(list));
    if (!record) {
        // No record owns the handle yet, so it has to be released here.
        phs->handleFree(strings);
        return;
    }
    // Clears the kind slots and hModule as well; Drivers_FreeList takes a non-null hModule as a
    // library to unload.
    memset(static_cast<void*>(record), 0, recordSize);
    record->dwPathOffset = offsets[0];
    record->dwSignatureOffset = offsets[1];
    record->dwKindOffset = offsets[2];
    record->dwNameOffset = offsets[3];
    record->dwVersionTextOffset = offsets[4];
    record->dwVersionOffset = offsets[5];
    // drivers_KindSlots later works out the number of kind entries from this size.
    record->dwRecordSize = recordSize;
    // From here the record owns the handle, and Drivers_FreeList releases it.
    record->hStrings = strings;
}

// Turns an empty list into null, so callers have one test for "nothing found" and for failure.
LIST drivers_Finish(LIST list)
{
    if (List_PeekFirst(list))
        return list;
    List_Destroy(list);
    return nullptr;
}

// Carries one scan's arguments through the data pointer of drivers_ListOne. It points at locals of
// Drivers_ListDrivers and is valid only during that scan.
struct ListContext {
    LIST list;
    const std::string* directory;
    const char* kind;
    uint32_t recordSize;
};

int drivers_ListOne(const char* name, void* data)
{
    ListContext* context = static_cast<ListContext*>(data);
    drivers_TryAdd(context->list, *context->directory + name, context->kind, context->recordSize);
    // Also 0 for a file that was not added, since non-zero would end the scan.
    return 0;
}

const char* drivers_String(const DriverRecord* record, uint32_t offset)
{
    // Returns a constant text instead of null, so callers can scan or compare the result directly.
    // Otherwise the pointer leads into the record's handle and ends with it.
    if (!record || !record->hStrings)
        return "";
    return static_cast<const char*>(MEMREF(record->hStrings)) + offset;
}


int drivers_Forward(PrintFunc printer, const char* format, va_list args)
{
    // Formatted here and passed on through "%s", so percent signs in the finished text are not
    // interpreted again. Text beyond 299 characters is cut.
    char text[300];
    vsnprintf(text, sizeof text, format ? format : "", args);
    if (printer)
        printer("%s", text);
    return 0;
}

// Null is a valid answer, used for APP_KEY_GAME, so ok and not the pointer tells an unknown type.
const char* drivers_UserFor(int32_t type, bool* ok)
{
    *ok = true;
    switch (type) {
    case APP_KEY_USER:
        return drivers_host.getUserName ? drivers_host.getUserName() : "";
    case APP_KEY_GAME:
        return nullptr;
    case APP_KEY_DEFAULT_USER:
        return "";
    default:
        *ok = false;
        return nullptr;
    }
}
}  // namespace

void Drivers_SetHost(const DriversHost* host)
{
    // The host is copied, and the table is refilled in place, so a driver that kept its address
    // sees the new slots.
    drivers_host = host ? *host : DriversHost{};
    drivers_FillServices();
}

const DriversHost* Drivers_GetHost(void)
{
    return &drivers_host;
}

int Drivers_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&drivers_life, services, desc, Drivers_SysInitialize) != 0)
        return 1;
    if (desc)
        desc->terminate = Drivers_SysTerminate;
    drivers_FillServices();
    return 0;
}

void Drivers_SysTerminate(void)
{
    ModuleLife_Terminate(&drivers_life);
}

int Drivers_IsExclusiveDisplay(void)
{
    return drivers_exclusiveDisplay;
}

int Drivers_IsWindowedDriver(void)
{
    return drivers_windowedDriver;
}

// The two flags are independent here, so both or neither may be set; a successful load sets
// exactly one.
void Drivers_SetDisplayFlags(int exclusiveDisplay, int windowedDriver)
{
    drivers_exclusiveDisplay = exclusiveDisplay ? 1 : 0;
    drivers_windowedDriver = windowedDriver ? 1 : 0;
}

int Drivers_GetDriverFlag4(void)
{
    return drivers_flag4;
}

// Starts from the program's own directory and adds the drivers folder, unless the machine
// preference replaces the whole path. Returns the length without the terminator, or 0 with the
// buffer untouched when the path does not fit.
int Drivers_GetDirectory(char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    std::string directory;
    char own[drivers_MaxPath + 1] = "";
    const char* program = drivers_host.getProgramPath ? drivers_host.getProgramPath() : nullptr;
    // Asked only when the host supplies no path; a result of 0 means success here.
    if (!program && OsSystem_GetProgramPath(own, sizeof own) == 0)
        program = own;
    if (program && *program) {
        directory = program;
        // Keeps the last separator: C:\game\run.exe becomes C:\game\. A path without one leaves
        // nothing, which makes the result relative.
        size_t cut = directory.find_last_of("\\/:");
        directory = cut == std::string::npos ? std::string() : directory.substr(0, cut + 1);
    }
    directory += "drivers\\";
    char preference[drivers_StringSize];
    if (drivers_host.getMachinePreference &&
        drivers_host.getMachinePreference("Drivers Directory", preference, sizeof preference) == 0) {
        preference[sizeof preference - 1] = 0;
        directory = preference;
    }
    if (!directory.empty() && !drivers_IsSeparator(directory.back()))
        directory += '\\';
    // The terminator must fit too: a 10-character directory needs a size of 11.
    if (directory.size() + 1 > size_t(size))
        return 0;
    memcpy(buffer, directory.c_str(), directory.size() + 1);
    return int(directory.size());
}

LIST Drivers_ListDrivers(const char* kind, uint32_t recordSize)
{
    // recordSize is the common record plus the kind's own entry slots, so anything smaller could
    // not hold the fields that drivers_TryAdd fills.
    if (!kind || recordSize < sizeof(DriverRecord))
        return nullptr;
    char directory[drivers_MaxPath + 1];
    if (!Drivers_GetDirectory(directory, sizeof directory))
        return nullptr;
    LIST list = List_Create(recordSize, 5);
    if (!list)
        return nullptr;
    std::string dir = directory;
    ListContext context = {list, &dir, kind, recordSize};
    std::string pattern = dir + "*." + DRIVER_FILE_EXTENSION;
    OsDirEntry entry;
    OsDir* search = OsDir_FindFirst(pattern.c_str(), &entry);
    for (bool more = search != nullptr; more; more = OsDir_FindNext(search, &entry) != 0)
        if (!entry.directory && drivers_ListOne(entry.name, &context) != 0)
            break;
    OsDir_Close(search);
    return drivers_Finish(list);
}

LIST Drivers_GetDriverInfo(const char* name, const char* kind, uint32_t recordSize)
{
    if (!name || !*name || !kind || recordSize < sizeof(DriverRecord))
        return nullptr;
    std::string path;
    // Only a bare file name gets the preferred directory; a name with a separator is taken as a
    // path. Without the preference the name is used as it stands, with no fallback to the
    // program's directory as in Drivers_GetDirectory.
    if (!strpbrk(name, "\\/:")) {
        char preference[drivers_StringSize];
        if (drivers_host.getMachinePreference &&
            drivers_host.getMachinePreference("Drivers Directory", preference, sizeof preference) == 0) {
            preference[sizeof preference - 1] = 0;
            path = preference;
            if (!path.empty() && !drivers_IsSeparator(path.back()))
                path += '\\';
        }
    }
    path += name;
    // A list even for a single driver, so that Drivers_FreeList can release the result in the same
    // way.
    LIST list = List_Create(recordSize, 1);
    if (!list)
        return nullptr;
    drivers_TryAdd(list, path, kind, recordSize);
    return drivers_Finish(list);
}

void Drivers_FreeList(LIST list)
{
    if (!list)
        return;
    ModuleServices* phs = drivers_Services();
    for (void* item = List_GetFirst(list); item; item = List_GetNext(list)) {
        DriverRecord* record = static_cast<DriverRecord*>(item);
        // Has to happen before List_Destroy, because the library handle and the Terminate pointer
        // are stored in the record.
        if (record->hModule)
            Drivers_Unload(record);
        if (record->hStrings) {
            phs->handleFree(record->hStrings);
            record->hStrings = nullptr;
        }
    }
    // Ends the records themselves, so pointers from Drivers_FindByName or Drivers_GetNth must not
    // be used afterwards.
    List_Destroy(list);
}

DriverRecord* Drivers_FindByName(LIST list, const char* fileName)
{
    if (!list || !fileName)
        return nullptr;
    for (void* item = List_GetFirst(list); item; item = List_GetNext(list)) {
        DriverRecord* record = static_cast<DriverRecord*>(item);
        const char* path = Drivers_GetPath(record);
        const char* base = path;
        // Leaves base just behind the last separator, or at the start of a path that has none.
        for (const char* p = path; *p; ++p)
            if (drivers_IsSeparator(*p))
                base = p + 1;
        // Ignores case; of several records with the same file name the first in the list wins.
        if (strcasecmp(base, fileName) == 0)
            return record;
    }
    return nullptr;
}

DriverRecord* Drivers_GetNth(LIST list, uint32_t n)
{
    return static_cast<DriverRecord*>(List_GetNth(list, n));
}

const char* Drivers_GetPath(const DriverRecord* record)
{
    // The inner test only keeps the field read off a null record; drivers_String returns before it
    // would use the 0.
    return drivers_String(record, record ? record->dwPathOffset : 0);
}

const char* Drivers_GetName(const DriverRecord* record)
{
    return drivers_String(record, record ? record->dwNameOffset : 0);
}

const char* Drivers_GetKind(const DriverRecord* record)
{
    return drivers_String(record, record ? record->dwKindOffset : 0);
}

const char* Drivers_GetVersionText(const DriverRecord* record)
{
    return drivers_String(record, record ? record->dwVersionTextOffset : 0);
}

const char* Drivers_GetVersion(const DriverRecord* record)
{
    return drivers_String(record, record ? record->dwVersionOffset : 0);
}

// Binds the library, fills the entry slots and runs Initialize. Returns 0 on success; on a failed
// load it returns 1 with hModule null and the entries cleared.
int Drivers_Load(DriverRecord* record, const char* const* names)
{
    if (!record)
        return 1;
    if (record->hModule)
        Drivers_Unload(record);   // bound twice: the first binding ends cleanly
    // Set again for each load, because the table is shared and an earlier driver may have changed
    // the flags.
    appServices.dwAppWnd = drivers_host.getMainWindow ? drivers_host.getMainWindow() : nullptr;
    appServices.dwAppFlags = drivers_exclusiveDisplay ? uintptr_t{APP_FLAG_EXCLUSIVE_DISPLAY} : uintptr_t{0};

    record->hModule = DLL_Load(Drivers_GetPath(record));
    if (!record->hModule) {
        drivers_ClearEntries(record, names);
        return 1;
    }
    for (int k = 0; k < DRIVER_COMMON_EXPORT_COUNT; ++k)
        *drivers_CommonSlot(record, k) = DLL_GetProc(record->hModule, DRIVER_COMMON_EXPORTS[k]);
    if (names) {
        size_t slots = drivers_KindSlots(record);
        // names ends with a null pointer, and names[k] belongs to kind slot k. Names beyond the
        // record's slots are not looked up.
        for (size_t k = 0; k < slots && names[k]; ++k)
            drivers_SetKindSlot(record, k, DLL_GetProc(record->hModule, names[k]));
    }
    // The library is freed directly because Drivers_Unload would call Terminate on a driver that
    // was never initialised.
    if (!record->Initialize) {
        // Every driver has one; a library without it is not usable.
        DLL_Free(record->hModule);
        record->hModule = nullptr;
        drivers_ClearEntries(record, names);
        return 1;
    }
    record->Initialize(&appServices);

    // Read only after Initialize, since the driver may have changed the flags: its answer, not the
    // value offered, decides the display state.
    uintptr_t flags = appServices.dwAppFlags;
    if (flags & APP_FLAG_DRIVER_FLAG4)
        drivers_flag4 = 1;
    if (flags & APP_FLAG_EXCLUSIVE_DISPLAY) {
        drivers_exclusiveDisplay = 1;
        drivers_windowedDriver = 0;
    } else {
        drivers_exclusiveDisplay = 0;
        drivers_windowedDriver = 1;
    }
    return 0;
}

void Drivers_Unload(DriverRecord* record)
{
    // hModule is set to null below, so a second unload does nothing.
    if (!record || !record->hModule)
        return;
    // Must run while the library is still loaded, because the pointer leads into its code.
    if (record->Terminate)
        record->Terminate();
    DLL_Free(record->hModule);
    record->hModule = nullptr;
    // The kind's entries point into the library that is gone.
    drivers_ClearEntries(record, nullptr);
}

int Drivers_Startup(DriverRecord* record, void* table)
{
    // An unloaded record and a driver without a Startup entry both give 1; otherwise the driver's
    // own result is returned.
    if (!record || !record->hModule || !record->Startup)
        return 1;
    return record->Startup(table);
}

// The variable arguments are formatted in drivers_Forward, because the module's printers take
// "..." and cannot accept a va_list.
int Drivers_ServiceErrorPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = drivers_Forward(drivers_Services()->errorPrint, format, args);
    va_end(args);
    return result;
}

int Drivers_ServiceWarningPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = drivers_Forward(drivers_Services()->warningPrint, format, args);
    va_end(args);
    return result;
}

int Drivers_ServiceStatusPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = drivers_Forward(drivers_Services()->statusPrint, format, args);
    va_end(args);
    return result;
}

int Drivers_ServiceGetKey(int32_t type, const char* section, const char* name, char* buffer, int32_t size)
{
    if (!name || !buffer || size <= 0)
        return 1;
    bool ok;
    const char* user = drivers_UserFor(type, &ok);
    // An unknown key type or a host without a preference store gives 1 and leaves the buffer
    // untouched.
    if (!ok || !drivers_host.getUserPreference)
        return 1;
    return drivers_host.getUserPreference(user, section, name, buffer, size);
}

int Drivers_ServiceSetKey(int32_t type, const char* section, const char* name, const char* data)
{
    // The host's store takes a missing text as "delete the whole section";
    // a driver only ever writes one named value, so both must be given.
    if (!name || !data)
        return 1;
    bool ok;
    const char* user = drivers_UserFor(type, &ok);
    if (!ok || !drivers_host.setUserPreference)
        return 1;
    return drivers_host.setUserPreference(user, section, name, data);
}

// Display first, then controls; Drivers_ServiceResumeSystem undoes this in the opposite order.
// Missing host slots are skipped.
int Drivers_ServicePauseSystem(void)
{
    if (drivers_host.pauseDisplay)
        drivers_host.pauseDisplay();
    if (drivers_host.pauseControls)
        drivers_host.pauseControls();
    return 0;
}

int Drivers_ServiceResumeSystem(void)
{
    if (drivers_host.resumeControls)
        drivers_host.resumeControls();
    if (drivers_host.resumeDisplay)
        drivers_host.resumeDisplay();
    return 0;
}

int Drivers_ServiceProcessDialog(AppDialog dialog)
{
    int result = drivers_host.processDialog ? drivers_host.processDialog(dialog) : 0;
    // Services one host frame per call, even without a processDialog slot, so a driver that polls
    // its dialog in a loop keeps the host running.
    if (drivers_host.serviceFrame)
        drivers_host.serviceFrame();
    return result;
}

void* Drivers_ServiceAlloc(size_t size)
{
    ModuleServices* phs = drivers_Services();
    // Null also when the services have no allocator, so the result needs a test before use.
    return phs->memAlloc ? phs->memAlloc(size) : nullptr;
}
