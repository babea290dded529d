/*
 * Wraps the platform's library loader and string-table reader for the rest of the program. The
 * library functions keep no state here, so a handle from DLL_Load belongs to its caller until
 * DLL_Free, and none of them asks whether the module was started. The life-cycle functions work
 * only on dll_life.
 */
#include "devices/DLL.h"

#include <cstdio>
#include <string>

#include "platform/OsDebug.h"
#include "platform/OsStrings.h"

static ModuleLife dll_life = {"DLL", nullptr, false, false};

int DLL_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&dll_life, services, desc, DLL_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = DLL_SysTerminate;
        desc->startup = DLL_SysStartup;
        desc->shutdown = DLL_SysShutdown;
        desc->save = DLL_SysSave;
        desc->restore = DLL_SysRestore;
        desc->pause = [] { return 0; };
        desc->resume = [] {};
    }
    return 0;
}

void DLL_SysTerminate(void)
{
    ModuleLife_Terminate(&dll_life);
}

int DLL_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&dll_life) != 0)
        return 1;
    ModuleLife_Started(&dll_life);
    return 0;
}

void DLL_SysShutdown(void)
{
    ModuleLife_Shutdown(&dll_life);
}

int DLL_SysSave(SaveTransferFunc transfer)
{
    return ModuleLife_SaveHeader(&dll_life, transfer, ModuleTag("DllB"), "Saving: DLL System ");
}

int DLL_SysRestore(SaveTransferFunc transfer)
{
    return ModuleLife_RestoreHeader(&dll_life, transfer, ModuleTag("DllB"));
}

OsLibrary* DLL_Load(const char* path)
{
    OsLibrary* module = OsLibrary_Load(path);
    // A failed load is only reported here; the caller still gets the null handle, which
    // DLL_GetProc and DLL_Free both accept.
    if (!module) {
        std::string text = "Unable to load ";
        text += path ? path : "(null)";
        text += "! (";
        text += OsLibrary_LastError();
        text += ")\n";
        OsDebug_Output(text.c_str());
    }
    return module;
}

void DLL_Free(OsLibrary* module)
{
    if (module)
        OsLibrary_Free(module);
}

OsProc DLL_GetProc(OsLibrary* module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return OsLibrary_GetProc(module, name);
}

int DLL_ReadStrings(const char* path, int32_t count, DllStringEntry* table)
{
    if (!table || count <= 0)
        return 0;
    // Emptying comes before the file is opened, so a failed open leaves empty strings and not old
    // contents. Entries with no buffer or no room are skipped in both loops.
    for (int32_t i = 0; i < count; ++i)
        if (table[i].buffer && table[i].size > 0)
            table[i].buffer[0] = 0;
    OsStringTable* strings = path ? OsStrings_Open(path) : nullptr;
    if (!strings)
        return 0;
    // Only the low 16 bits of an id select the string: 65537 asks for string 1.
    for (int32_t i = 0; i < count; ++i)
        if (table[i].buffer && table[i].size > 0)
            OsStrings_Get(strings, uint32_t(table[i].id) & 0xFFFFu, table[i].buffer, table[i].size);
    OsStrings_Close(strings);
    return 0;
}
