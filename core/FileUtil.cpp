/*
 * Lists a directory's entries through a record that holds a search pattern and the running OS
 * search. Opening only builds the pattern; the first read starts the search and later reads
 * advance it, until a rewind or close ends it. Records are allocated through the services table in
 * the module's shared life-cycle state, so opening yields null while that table is unset. The
 * life-cycle functions mostly delegate to the ModuleLife helpers, and saving transfers just a
 * header, as open listings are not written.
 */
#include "core/FileUtil.h"

#include <cstdio>
#include <cstring>

#include "core/ModuleLife.h"
#include "platform/OsDir.h"

static ModuleLife fileutil_life = {"FileUtil", nullptr, false, false};

static int fileutil_Pause(void)
{
    return 0;
}

static void fileutil_Resume(void) {}

int FileUtil_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&fileutil_life, services, desc, FileUtil_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = FileUtil_SysTerminate;
        desc->startup = FileUtil_SysStartup;
        desc->shutdown = FileUtil_SysShutdown;
        desc->save = FileUtil_Save;
        desc->restore = FileUtil_Restore;
        desc->pause = fileutil_Pause;
        desc->resume = fileutil_Resume;
    }
    return 0;
}

void FileUtil_SysTerminate(void)
{
    ModuleLife_Terminate(&fileutil_life);
}

int FileUtil_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&fileutil_life) != 0)
        return 1;
    ModuleLife_Started(&fileutil_life);
    return 0;
}

void FileUtil_SysShutdown(void)
{
    ModuleLife_Shutdown(&fileutil_life);
}

int FileUtil_Save(SaveTransferFunc transfer)
{
    int result = ModuleLife_SaveHeader(&fileutil_life, transfer, ModuleTag("FUTB"), "Saving: FileUtil System");
    if (result != 0) {
        ModuleLife_Failed(&fileutil_life);
        return 1;
    }
    ModuleLife_Success(&fileutil_life);
    return 0;
}

int FileUtil_Restore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&fileutil_life, transfer, ModuleTag("FUTB")) != 0)
        return 1;
    ModuleLife_Success(&fileutil_life);
    return 0;
}

FileUtilDir* FileUtil_OpenDir(const char* directory, int mode, const char* extension)
{
    ModuleServices* phs = fileutil_life.phs;
    if (!phs)
        return nullptr;
    auto* dir = static_cast<FileUtilDir*>(phs->memAlloc(sizeof(FileUtilDir)));
    if (!dir)
        return nullptr;
    memset(dir, 0, sizeof *dir);
    if (!directory)
        directory = "";
    // Stays -1 for an unknown mode, so the check below clears the pattern.
    int length = -1;
    if (mode >= 0 && mode <= 2) {
        length = snprintf(dir->pattern, sizeof dir->pattern, "%s*.*", directory);
    } else if (mode == 3) {
        if (!extension)
            extension = "";
        if (*extension == '.')
            ++extension;
        length = snprintf(dir->pattern, sizeof dir->pattern, "%s*.%s", directory, extension);
    }
    // A pattern that was cut would search somewhere else: search nothing.
    if (length < 0 || length >= int(sizeof dir->pattern))
        dir->pattern[0] = 0;
    return dir;
}

int FileUtil_ReadDir(FileUtilDir* dir, DirEntry* entry)
{
    if (!dir || !entry)
        return 0;
    OsDirEntry found;
    // The count rises even when the first search fails, so later reads see a null search and
    // return 0 instead of searching again.
    if (dir->readCount++ == 0) {
        dir->search = dir->pattern[0] ? OsDir_FindFirst(dir->pattern, &found) : nullptr;
        if (!dir->search)
            return 0;
    } else if (!dir->search || !OsDir_FindNext(dir->search, &found)) {
        return 0;
    }
    // The copy below takes the destination's size from the source, so unequal arrays would make it
    // overrun or cut the name.
    static_assert(sizeof entry->name == sizeof found.name);
    memcpy(entry->name, found.name, sizeof entry->name);
    entry->directory = found.directory ? uint32_t(FILEUTIL_DIRECTORY) : 0u;
    entry->time = found.time;
    return 1;
}

void FileUtil_RewindDir(FileUtilDir* dir)
{
    if (!dir)
        return;
    OsDir_Close(dir->search);
    dir->search = nullptr;
    // A zero count sends the next read back to OsDir_FindFirst with the pattern kept from the
    // open.
    dir->readCount = 0;
}

void FileUtil_CloseDir(FileUtilDir* dir)
{
    if (!dir)
        return;
    OsDir_Close(dir->search);
    if (fileutil_life.phs)
        fileutil_life.phs->memFree(dir);
}

int FileUtil_FindFirst(const char* directory, int mode, const char* extension, DirEntry* entry)
{
    FileUtilDir* dir = FileUtil_OpenDir(directory, mode, extension);
    if (!dir)
        return 0;
    // The entry is filled by copy, so it outlives the record closed next; a null entry gives 0 and
    // the record is still closed.
    int found = FileUtil_ReadDir(dir, entry);
    FileUtil_CloseDir(dir);
    return found;
}
