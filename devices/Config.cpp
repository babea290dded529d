/*
 * Looks up installed drivers by a kind label and a name, runs a driver's own configuration entry,
 * and lists driver and network transport names. Each query builds a fresh driver list, binds a
 * record only when it has to call into the driver, and frees the list before returning. The name
 * tables come from the services' allocator, so the module must be initialized before they are
 * requested, and they go back through Config_FreeNameList. The host's callbacks are shared state,
 * used while a driver is being configured.
 */
#include "devices/Config.h"

#include "devices/Control.h"
#include "devices/Drivers.h"
#include "platform/OsDialog.h"

#include <cstring>
#include <strings.h>

namespace {

ModuleLife config_life = {"Config", nullptr, false, false};
ConfigHost configHost;

struct DriverKindEntry {
    const char* label;
    const char* kind;
};
// The labels are what callers pass in and what the listing without a label returns; config_Kind
// compares them with case.
constexpr DriverKindEntry configDriverKinds[] = {
    {"Network", DRIVER_KIND_NETWORK},
    {"Music", DRIVER_KIND_MUSIC},
    {"Controls", DRIVER_KIND_INPUT},
    {"Video Playback", DRIVER_KIND_MOVIE},
};

// Records with the common entries only: enough to bind Configure.
constexpr uint32_t CONFIG_RECORD_SIZE = sizeof(DriverRecord);

const char* config_Kind(const char* label)
{
    if (!label)
        return nullptr;
    for (const DriverKindEntry& e : configDriverKinds)
        if (strcmp(e.label, label) == 0)
            return e.kind;
    return nullptr;
}

// A plain pattern must equal the name, ignoring case. After a '~' the rest is a text of excluded
// names, searched with case: "~Alpha Beta" rejects a driver called "Alpha" and accepts "Gamma". A
// record without a name matches nothing.
bool config_Matches(const DriverRecord* record, const char* pattern)
{
    const char* name = Drivers_GetName(record);
    if (!name || !pattern)
        return false;
    if (pattern[0] == '~')
        return strstr(pattern + 1, name) == nullptr;
    return strcasecmp(name, pattern) == 0;
}

// Returns a record of the list, not a copy, so the caller has to finish with it before freeing the
// list.
DriverRecord* config_FirstMatch(LIST list, const char* name)
{
    for (uint32_t n = 0;; ++n) {
        DriverRecord* record = Drivers_GetNth(list, n);
        if (!record)
            return nullptr;
        if (config_Matches(record, name))
            return record;
    }
}

char* config_Copy(const char* text)
{
    ModuleServices* phs = ModuleLife_Services(&config_life);
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(phs->memAlloc(n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

// A name table of CONFIG_NAME_SLOTS cleared slots, 0 when there is no memory.
char** config_NewTable()
{
    ModuleServices* phs = ModuleLife_Services(&config_life);
    auto** table = static_cast<char**>(phs->memAlloc(CONFIG_NAME_SLOTS * sizeof(char*)));
    // The cleared slots end the table: Config_FreeNameList stops at the first null one.
    if (table)
        memset(table, 0, CONFIG_NAME_SLOTS * sizeof(char*));
    return table;
}

// The table when it holds a name; freed (0) when it holds none.
char** config_EndTable(char** table, int32_t count)
{
    if (count > 0)
        return table;
    ModuleLife_Services(&config_life)->memFree(table);
    return nullptr;
}

}  // namespace

void Config_SetHost(const ConfigHost* host)
{
    // The struct is copied, so the caller's may go away afterwards; passing null puts the defaults
    // back. Each callback is tested before it is called.
    configHost = host ? *host : ConfigHost{};
}

const ConfigHost* Config_GetHost(void)
{
    return &configHost;
}

int Config_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&config_life, services, desc, Config_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Config_SysTerminate;
        desc->startup = Config_SysStartup;
        desc->shutdown = Config_SysShutdown;
        desc->save = Config_SysSave;
        desc->restore = Config_SysRestore;
        // There is nothing to suspend here, so pause just reports success and resume does nothing.
        desc->pause = [] { return 0; };
        desc->resume = [] {};
    }
    return 0;
}

void Config_SysTerminate(void)
{
    ModuleLife_Terminate(&config_life);
}

int Config_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&config_life) != 0)
        return 1;
    ModuleLife_Started(&config_life);
    return 0;
}

void Config_SysShutdown(void)
{
    ModuleLife_Shutdown(&config_life);
}

int Config_SysSave(SaveTransferFunc transfer)
{
    // Only a header is transferred. Config_SysRestore uses the same tag, and the two have to stay
    // equal.
    return ModuleLife_SaveHeader(&config_life, transfer, ModuleTag("CFGB"), "Saving: Config System ");
}

int Config_SysRestore(SaveTransferFunc transfer)
{
    return ModuleLife_RestoreHeader(&config_life, transfer, ModuleTag("CFGB"));
}

int Config_IsDriverInstalled(const char* label, const char* name)
{
    const char* kind = config_Kind(label);
    if (!kind)
        return 0;
    LIST list = Drivers_ListDrivers(kind, CONFIG_RECORD_SIZE);
    if (!list)
        return 0;
    // Reduced to a flag before the list is freed, so no record is touched afterwards. The driver
    // is not loaded for this answer.
    int found = config_FirstMatch(list, name) ? 1 : 0;
    Drivers_FreeList(list);
    return found;
}

void Config_ConfigureDriver(const char* label, const char* name)
{
    const char* kind = config_Kind(label);
    if (!kind)
        return;
    LIST list = Drivers_ListDrivers(kind, CONFIG_RECORD_SIZE);
    if (!list)
        return;
    ModuleServices* phs = ModuleLife_Services(&config_life);
    DriverRecord* record = config_FirstMatch(list, name);
    if (!record) {
        if (phs)
            phs->warningPrint("Config_ConfigureDriver: no %s driver is installed\n", name);
        Drivers_FreeList(list);
        // This return comes before the control drivers are paused, so there is nothing to resume.
        return;
    }
    Control_PauseDrivers();
    // Binding rewrites the display flags: keep the game's.
    int exclusive = Drivers_IsExclusiveDisplay();
    int windowed = Drivers_IsWindowedDriver();
    // Without an export table only the common entries are asked for, which is enough for
    // Configure. If loading fails, the steps after this block still run and undo the pause.
    if (Drivers_Load(record, nullptr) == 0) {
        if (record->Configure) {
            // Comparing this count after the call tells whether the driver created a dialog;
            // Configure's own result is not used.
            const uint32_t dialogs = OsDialog_CreatedCount();
            if (configHost.startTimer)
                configHost.startTimer();
            record->Configure(configHost.getMainWindow ? configHost.getMainWindow() : nullptr);
            if (configHost.processMessages)
                configHost.processMessages();
            if (configHost.stopTimer)
                configHost.stopTimer();
            if (phs && OsDialog_CreatedCount() != dialogs)
                phs->statusPrint("Config_ConfigureDriver: the %s driver's dialog was shown\n", name);
            else if (phs)
                phs->warningPrint("Config_ConfigureDriver: the %s driver showed no dialog\n", name);
        }
        Drivers_Unload(record);
    }
    // Must follow the load and unload above, so that the saved flags have the last word.
    Drivers_SetDisplayFlags(exclusive, windowed);
    Control_ResumeDrivers();
    Control_ReloadBindings();
    if (configHost.processMessages)
        configHost.processMessages();
    if (configHost.serviceFrame)
        configHost.serviceFrame();
    if (configHost.focusDisplayWindow)
        configHost.focusDisplayWindow();
    Drivers_FreeList(list);
}

char** Config_ListDriverNames(const char* label)
{
    char** table = config_NewTable();
    if (!table)
        return nullptr;
    int32_t count = 0;
    // Without a label the table lists the labels themselves, which can then be passed back to this
    // function.
    if (!label) {
        for (const DriverKindEntry& e : configDriverKinds)
            table[count++] = config_Copy(e.label);
        return table;
    }
    // An unknown label leaves the list null, the loop does not run, and the empty table is freed
    // and answered as null.
    const char* kind = config_Kind(label);
    LIST list = kind ? Drivers_ListDrivers(kind, CONFIG_RECORD_SIZE) : nullptr;
    // One slot is held back so that a full table still ends in a null entry.
    for (uint32_t n = 0; list && count < CONFIG_NAME_SLOTS - 1; ++n) {
        DriverRecord* record = Drivers_GetNth(list, n);
        if (!record)
            break;
        // A driver without a name is entered as an empty string, which keeps its place in the
        // order; a copy that fails is left out.
        if (char* copy = config_Copy(Drivers_GetName(record) ? Drivers_GetName(record) : ""))
            table[count++] = copy;
    }
    if (list)
        Drivers_FreeList(list);
    return config_EndTable(table, count);
}

// Takes the tables of both Config_ListDriverNames and Config_GetTransportNames; null is accepted.
void Config_FreeNameList(char** table)
{
    if (!table)
        return;
    ModuleServices* phs = ModuleLife_Services(&config_life);
    for (int32_t i = 0; i < CONFIG_NAME_SLOTS && table[i]; ++i)
        phs->memFree(table[i]);
    phs->memFree(table);
}

namespace {

// The network drivers' transport entries, as the configuration calls them.
typedef const char* (*ConfigGetTransportFunc)(intptr_t index);
typedef intptr_t (*ConfigSetTransportFunc)(const char* name, _AppServices* services);

// The listed network driver of that display name (ignoring case), bound;
// 0 when none is listed or it cannot be bound. The list stays the caller's.
NetworkDriverRecord* config_BindNetwork(LIST list, const char* driverName)
{
    // The list must have been made with sizeof(NetworkDriverRecord), because the record is cast to
    // that type below. The first driver with the name decides: if it cannot be bound, later ones
    // are not tried. A null driverName skips the loop.
    for (uint32_t n = 0; driverName; ++n) {
        DriverRecord* record = Drivers_GetNth(list, n);
        if (!record)
            return nullptr;
        const char* name = Drivers_GetName(record);
        if (name && strcasecmp(name, driverName) == 0)
            return Drivers_Load(record, NETWORK_DRIVER_EXPORTS) == 0 ? reinterpret_cast<NetworkDriverRecord*>(record)
                                                                     : nullptr;
    }
    return nullptr;
}

}  // namespace

// *selected is written only when a transport is marked, so the caller should set it beforehand.
// *hasConfigure is cleared first and stays 0 when the driver cannot be bound.
char** Config_GetTransportNames(const char* driverName, int* selected, int* hasConfigure)
{
    if (hasConfigure)
        *hasConfigure = 0;
    char** table = config_NewTable();
    if (!table)
        return nullptr;
    int32_t count = 0;
    LIST list = Drivers_ListDrivers(DRIVER_KIND_NETWORK, sizeof(NetworkDriverRecord));
    if (NetworkDriverRecord* driver = list ? config_BindNetwork(list, driverName) : nullptr) {
        if (hasConfigure)
            *hasConfigure = driver->common.Configure ? 1 : 0;
        auto get = reinterpret_cast<ConfigGetTransportFunc>(driver->entry.GetTransportName);
        // Each text is a marker and the name; the list holds at most 31.
        for (int32_t index = 0; get && count < CONFIG_NAME_SLOTS - 1; ++index) {
            const char* text = get(index);
            if (!text)
                break;
            // A leading '*' marks the selected transport: "*Serial" at index 2 sets *selected to 2
            // and enters "Serial" in the table. Should several be marked, the last one read wins.
            if (text[0] == '*' && selected)
                *selected = index;
            // The marker is skipped only when there is one; an empty text is copied whole, as text
            // + 1 would lie past its terminating zero.
            if (char* copy = config_Copy(text[0] ? text + 1 : text))
                table[count++] = copy;
        }
        // The names were copied above, so the table does not depend on the driver staying loaded.
        Drivers_Unload(&driver->common);
    }
    if (list)
        Drivers_FreeList(list);
    return config_EndTable(table, count);
}

int Config_SetTransportName(const char* driverName, const char* transportName)
{
    LIST list = Drivers_ListDrivers(DRIVER_KIND_NETWORK, sizeof(NetworkDriverRecord));
    int taken = 0;
    if (NetworkDriverRecord* driver = list ? config_BindNetwork(list, driverName) : nullptr) {
        auto set = reinterpret_cast<ConfigSetTransportFunc>(driver->entry.SetTransportName);
        // The driver answers nonzero when it takes the name. This function turns that round and
        // returns 0 for success, and 1 also when the driver is not found, cannot be bound or has
        // no such entry.
        if (set)
            taken = set(transportName, &appServices) != 0 ? 1 : 0;
        Drivers_Unload(&driver->common);
    }
    if (list)
        Drivers_FreeList(list);
    return taken ? 0 : 1;
}
