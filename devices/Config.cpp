#include "devices/Config.h"

#include "devices/Control.h"
#include "devices/Drivers.h"

#include <cstring>
#include <strings.h>

namespace {

ModuleLife config_life = {"Config", nullptr, false, false};
ConfigHost configHost;

struct DriverKindEntry {
    const char* label;
    const char* kind;
};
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

bool config_Matches(const DriverRecord* record, const char* pattern)
{
    const char* name = Drivers_GetName(record);
    if (!name || !pattern)
        return false;
    if (pattern[0] == '~')
        return strstr(pattern + 1, name) == nullptr;
    return strcasecmp(name, pattern) == 0;
}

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

}  // namespace

void Config_SetHost(const ConfigHost* host)
{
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
    DriverRecord* record = config_FirstMatch(list, name);
    if (!record) {
        Drivers_FreeList(list);
        return;
    }
    Control_PauseDrivers();
    // Binding rewrites the display flags: keep the game's.
    int exclusive = Drivers_IsExclusiveDisplay();
    int windowed = Drivers_IsWindowedDriver();
    if (Drivers_Load(record, nullptr) == 0) {
        if (record->Configure) {
            if (configHost.startTimer)
                configHost.startTimer();
            record->Configure(configHost.getMainWindow ? configHost.getMainWindow() : nullptr);
            if (configHost.processMessages)
                configHost.processMessages();
            if (configHost.stopTimer)
                configHost.stopTimer();
        }
        Drivers_Unload(record);
    }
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
    ModuleServices* phs = ModuleLife_Services(&config_life);
    char** table = static_cast<char**>(phs->memAlloc(CONFIG_NAME_SLOTS * sizeof(char*)));
    if (!table)
        return nullptr;
    memset(table, 0, CONFIG_NAME_SLOTS * sizeof(char*));
    int32_t count = 0;
    if (!label) {
        for (const DriverKindEntry& e : configDriverKinds)
            table[count++] = config_Copy(e.label);
        return table;
    }
    const char* kind = config_Kind(label);
    LIST list = kind ? Drivers_ListDrivers(kind, CONFIG_RECORD_SIZE) : nullptr;
    for (uint32_t n = 0; list && count < CONFIG_NAME_SLOTS - 1; ++n) {
        DriverRecord* record = Drivers_GetNth(list, n);
        if (!record)
            break;
        if (char* copy = config_Copy(Drivers_GetName(record) ? Drivers_GetName(record) : ""))
            table[count++] = copy;
    }
    if (list)
        Drivers_FreeList(list);
    if (count == 0) {
        phs->memFree(table);
        return nullptr;
    }
    return table;
}

void Config_FreeNameList(char** table)
{
    if (!table)
        return;
    ModuleServices* phs = ModuleLife_Services(&config_life);
    for (int32_t i = 0; i < CONFIG_NAME_SLOTS && table[i]; ++i)
        phs->memFree(table[i]);
    phs->memFree(table);
}
