// The Level module: its life cycle (the two grammars), the free callbacks,
// the current palette and colour map, the alternate colour maps and the
// point sounds.
#include <cstdio>
#include <cstring>

#include "content/ContentName.h"
#include "content/Level.h"
#include "content/LevelPrivate.h"
#include "content/Texture.h"
#include "devices/MuScript.h"
#include "core/Path.h"
#include "world/Dbm.h"
#include "world/MechHooks.h"
#include "world/Sector.h"
#include "world/Wall.h"
#include "core/List.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "core/Tokenize.h"

// Created on the first Level_AddFreeCallback, so null simply means that no callback was added.
// Level_SysStartup resets the pointer and Level_SysShutdown destroys the list, so callbacks have
// to be added again after each startup.
static LIST level_freeCallbacks;
// Held as a handle, not a pointer; code that needs the Level itself locks the handle for the
// duration of its work and unlocks it again.
static MHANDLE level_current;
// The point sounds are looked at every 500 ms of game time; a level made
// current (a load, a restore that set the game clock back) or a module
// started again looks at once.
static uint32_t level_nextPtSoundUpdate;
// False means level_nextPtSoundUpdate holds no usable time, so the next Level_UpdatePtSounds
// ignores it and checks the sounds whatever the clock says.
static bool level_ptSoundsTimed;

// The list stores items of one fixed size, so the function pointer is wrapped in a record that
// List_AddItem can hand out for filling in.
struct LevelFreeCallback {
    void (*callback)(Level* level);
};

void Level_SetCurrent(MHANDLE level)
{
    level_current = level;
    level_ptSoundsTimed = false;
}

MHANDLE Level_GetCurrent(void)
{
    return level_current;
}

// The life-cycle entry points are filled in only when a descriptor is passed and the common
// initialization succeeded; a null descriptor still counts as success.
int Level_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&level_life, services, desc, Level_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Level_SysTerminate;
        desc->startup = Level_SysStartup;
        desc->shutdown = Level_SysShutdown;
        desc->save = Level_SysSave;
        desc->restore = Level_SysRestore;
    }
    return 0;
}

void Level_SysTerminate(void)
{
    ModuleLife_Terminate(&level_life);
}

int Level_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&level_life) != 0)
        return 1;
    level_freeCallbacks = nullptr;
    level_current = nullptr;
    level_ptSoundsTimed = false;
    // Both grammars are tried even if the first one fails, and a failure of either one unregisters
    // both names, so a failed startup does not leave half of the parsers in place.
    int failed = Tokenize_RegisterParser(LEVEL_PARSER_LVT, Level_lvtGrammar, Level_lvtGrammarCount);
    failed |= Tokenize_RegisterParser(LEVEL_PARSER_OBT, Level_obtGrammar, Level_obtGrammarCount);
    if (failed) {
        Tokenize_UnregisterParser(LEVEL_PARSER_LVT);
        Tokenize_UnregisterParser(LEVEL_PARSER_OBT);
        ModuleLife_Failed(&level_life);
        return 1;
    }
    ModuleLife_Started(&level_life);
    return 0;
}

void Level_SysShutdown(void)
{
    ModuleLife_Shutdown(&level_life);
    level_current = nullptr;
    level_ptSoundsTimed = false;
    // The list exists only if a callback was added. Clearing the pointer lets a later
    // Level_AddFreeCallback create a fresh list instead of using the destroyed one.
    if (level_freeCallbacks) {
        List_Destroy(level_freeCallbacks);
        level_freeCallbacks = nullptr;
    }
    Tokenize_UnregisterParser(LEVEL_PARSER_LVT);
    Tokenize_UnregisterParser(LEVEL_PARSER_OBT);
}

int Level_AddFreeCallback(void (*callback)(Level* level))
{
    if (!level_freeCallbacks)
        level_freeCallbacks = List_Create(sizeof(LevelFreeCallback), 4);
    auto* item = static_cast<LevelFreeCallback*>(List_AddItem(level_freeCallbacks));
    if (!item)
        return 1;
    item->callback = callback;
    return 0;
}

void level_RunFreeCallbacks(Level* level)
{
    if (!level_freeCallbacks)
        return;
    // List_GetNext gets only the list, so the position of the walk is kept there and not in this
    // loop. A callback must not walk or change this list while it is being run.
    for (auto* item = static_cast<LevelFreeCallback*>(List_GetFirst(level_freeCallbacks)); item;
         item = static_cast<LevelFreeCallback*>(List_GetNext(level_freeCallbacks)))
        if (item->callback)
            item->callback(level);
}

// ---------------------------------------------------------------- palettes

int Level_ChangePalette(MHANDLE hLevel, int32_t index, int fallBack)
{
    ModuleServices* phs = Level_Services();
    if (!hLevel)
        return 1;
    // From here on every path runs to the single unlock at the end, so an early return added in
    // between would leave the level locked.
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));
    // Stays 1 unless a palette is really loaded: asking for the index that is already set also
    // returns 1, and a successful fallback to mrpal.pcx returns 0.
    int result = 1;
    if (index != level->paletteIndex) {
        intptr_t palette = 0;
        // An index outside the list skips the load and leaves palette at 0, so it takes the same
        // error and fallback path as a file that fails to load.
        if (index >= 0 && index < level->paletteCount)
            palette = Res_Alloc(ResType("PCXP"), level->paletteNames[index]);
        if (!palette) {
            phs->errorPrint("Level_ChangePalette:  Failed to set level palette <%d>...", int(index));
            if (fallBack) {
                phs->errorPrint("Loading mrpal.pcx\n");
                palette = Res_Alloc(ResType("PCXP"), "mrpal.pcx");
                if (!palette)
                    phs->errorPrint("Level_ChangePalette:  Failed to load default level palette file...\n");
            } else {
                phs->errorPrint("\n");
            }
        }
        if (palette) {
            // The old palette is released only once its replacement is in hand, so a failed load
            // keeps the level's previous colours.
            if (level->hPalette)
                Res_Free(level->hPalette);
            level->hPalette = palette;
            result = 0;
        }
        // Runs after a failed load too, handing the palette the level still holds to the hook once
        // more.
        if (level->hPalette && Level_hooks.setPaletteRange) {
            auto h = reinterpret_cast<MHANDLE>(level->hPalette);
            auto* entries = static_cast<uint32_t*>(phs->handleLock(h));
            Level_hooks.setPaletteRange(entries, 16, 240);
            phs->handleUnlock(h);
        }
        // The requested index is recorded even when its load failed or the fallback was used. If
        // palette 3 fails, a second request for 3 finds the index equal and returns 1 without
        // trying the file again.
        level->paletteIndex = uint8_t(index);
    }
    phs->handleUnlock(hLevel);
    return result;
}

int Level_ChangeCMap(MHANDLE hLevel, int32_t index)
{
    ModuleServices* phs = Level_Services();
    if (!hLevel)
        return 1;
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));
    int result = 1;
    // Same scheme as Level_ChangePalette, but without a fallback or a display hook. The colour map
    // shares its name with the palette and differs only in the resource type it is requested
    // under.
    if (index != level->curCMap) {
        // Colour maps are named by the palette list; a level with more colour
        // maps than palettes has no name for the others.
        if (index >= 0 && index < level->cmapCount && index < level->paletteCount) {
            intptr_t cmap = Res_Alloc(ResType("CMPF"), level->paletteNames[index]);
            if (!cmap) {
                phs->errorPrint("Level_ChangeCMap:  Failed to set level cmap <%d>...\n", int(index));
            } else {
                if (level->hCMap)
                    Res_Free(level->hCMap);
                level->hCMap = cmap;
                result = 0;
            }
        }
        // Recorded on failure as well, so the same index is not tried again until another one has
        // been requested; hCMap then still holds the earlier map.
        level->curCMap = uint8_t(index);
    }
    phs->handleUnlock(hLevel);
    return result;
}

// Copies the second, third and fourth quarters of the current colour map into three separate
// buffers. It needs both a colour map and a palette, otherwise it does nothing, and it returns 0
// in every case.
int Level_LoadAltColorMaps(MHANDLE hLevel)
{
    ModuleServices* phs = Level_Services();
    if (!hLevel)
        return 0;
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));
    if (level->hCMap && level->hPalette) {
        // Colour maps are registered only at their full 256 x 128 size.
        auto h = reinterpret_cast<MHANDLE>(level->hCMap);
        auto* maps = static_cast<const uint8_t*>(phs->handleLock(h));
        // With the full size of 256 x 128 = 32768 bytes a part is 8192 bytes, so the three copies
        // start at offsets 8192, 16384 and 24576. The last one ends exactly at the end of the map.
        const uint32_t part = TEXTURE_CMAP_BYTES / 4;
        for (int i = 0; i < 3; ++i) {
            // Buffers from an earlier call are reused and only overwritten, so calling this again
            // after a colour map change refreshes them. A quarter whose allocation fails is
            // skipped and the others are still copied.
            if (!level->hAltCMaps[i])
                level->hAltCMaps[i] = phs->handleAlloc(part);
            if (!level->hAltCMaps[i])
                continue;
            void* target = phs->handleLock(level->hAltCMaps[i]);
            memcpy(target, maps + part * uint32_t(i + 1), part);
            phs->handleUnlock(level->hAltCMaps[i]);
        }
        phs->handleUnlock(h);
    }
    phs->handleUnlock(hLevel);
    return 0;
}

// ---------------------------------------------------------------- point sounds

PtSound* Level_AddPtSound(Level* level, const char* name, float x, float y, float z, float layer, int32_t priority,
                          int32_t active)
{
    ModuleServices* phs = Level_Services();
    char file[LEVEL_NAME_SIZE + 8];
    // At most 32 characters of the name are used before the extension; a null name gives ".wav".
    snprintf(file, sizeof file, "%.32s.wav", name ? name : "");
    // A missing hook yields 0 and is treated like a failed registration, so no list item is made
    // without a registered sound.
    intptr_t sound = Level_hooks.registerDigi ? Level_hooks.registerDigi(file, priority) : 0;
    if (!sound) {
        phs->errorPrint("Level_AddPtSound: Registering <%s> failed!\n", file);
        return nullptr;
    }
    auto* item = static_cast<PtSound*>(List_AddItem(level->ptSounds));
    // Without a list item nothing would remember the registration, so it is given back here.
    if (!item) {
        if (Level_hooks.unregisterDigi)
            Level_hooks.unregisterDigi(sound);
        return nullptr;
    }
    *item = PtSound{sound, 0, layer, x, y, z, active};
    return item;
}

// Rounds halves away from zero, since the cast cuts off the fraction: 2.5 becomes 3, -2.5 becomes
// -3, and -0.4 becomes -0.9 and then 0.
static int32_t level_Nearest(float v)
{
    return int32_t(v < 0 ? v - 0.5f : v + 0.5f);
}

int Level_UpdatePtSounds(MHANDLE hLevel)
{
    ModuleServices* phs = Level_Services();
    if (!hLevel)
        return 0;
    uint32_t now = phs->getTime();
    // The signed difference keeps working when the 32-bit clock wraps. With the next check due at
    // 100 and now 16 ms before the wrap, the difference is -116, so the call still waits.
    if (level_ptSoundsTimed && int32_t(now - level_nextPtSoundUpdate) < 0)
        return 0;
    level_ptSoundsTimed = true;
    level_nextPtSoundUpdate = now + 500;
    int32_t playerLayer = Level_hooks.playerLayer ? Level_hooks.playerLayer() : 0;
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));
    for (auto* s = static_cast<PtSound*>(List_GetFirst(level->ptSounds)); s;
         s = static_cast<PtSound*>(List_GetNext(level->ptSounds))) {
        // Only the layer decides whether a sound plays; its position is not compared with the
        // player's.
        bool here = level_Nearest(s->layer) == playerLayer;
        // A start that returns 0 leaves instance at 0, so it is tried again at the next check. A
        // nonzero instance marks the sound as playing and prevents a second start.
        if (here && !s->instance && Level_hooks.startPtSound) {
            s->instance = Level_hooks.startPtSound(s);
            if (s->instance && Mech_hooks.trace)
                Mech_hooks.trace("Mech: point sound at (%.2f, %.2f, %.2f) starts\n", double(s->x), double(s->y),
                                 double(s->z));
        } else if (!here && s->instance) {
            if (Level_hooks.stopPtSound)
                Level_hooks.stopPtSound(s->instance);
            // Cleared even without a stop hook, so the sound can start again when the player
            // returns to its layer.
            s->instance = 0;
            if (Mech_hooks.trace)
                Mech_hooks.trace("Mech: point sound at (%.2f, %.2f, %.2f) stops\n", double(s->x), double(s->y),
                                 double(s->z));
        }
    }
    phs->handleUnlock(hLevel);
    return 0;
}

// ---------------------------------------------------------------- save

static int level_TransferByte(SaveTransferFunc transfer, uint8_t* value)
{
    return transfer(value, 1);
}

// Moves the flag words of a sector or wall, written back into the record.
static int level_TransferFlags(SaveTransferFunc transfer, uint32_t* flags1, uint32_t* flags2)
{
    // The caller's own words are passed by address, so this one helper serves both directions:
    // saving reads from them and restoring fills them.
    int result = ModuleLife_TransferDword(transfer, flags1);
    result |= ModuleLife_TransferDword(transfer, flags2);
    return result;
}

// Writes the header, the level name, the sectors each followed by its walls, and then the music.
// Level_SysRestore reads the same sequence without any markers between the parts, so a change to
// the order or to a condition here must be made there too.
int Level_SysSave(SaveTransferFunc transfer)
{
    ModuleServices* phs = Level_Services();
    int result = ModuleLife_SaveHeader(&level_life, transfer, ModuleTag("LevB"), "Saving: Level System ");
    MHANDLE hLevel = level_current;
    if (!hLevel || result != 0) {
        ModuleLife_Failed(&level_life);
        return 1;
    }
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));
    char name[260], base[260];
    Res_GetName(intptr_t(hLevel), name, sizeof name);
    // The name stored in the level is used only when the resource system has none for the handle.
    if (!name[0])
        snprintf(name, sizeof name, "%s", level->name);
    Path_GetBaseName(name, base, sizeof base);
    // The length has to fit in one byte, so a longer name is cut at 255 characters. No terminator
    // is written; the restore adds its own.
    uint8_t length = uint8_t(strnlen(base, 255));
    if (level_TransferByte(transfer, &length) == 0)
        result |= transfer(base, length);
    else
        result = 1;
    for (int32_t i = 0; i < level->sectorCount && result == 0; ++i) {
        Sector* sector = &level->sectors[i];
        result |= level_TransferFlags(transfer, &sector->flags1, &sector->flags2);
        // The flags go out first because the restore reads this bit from them to know whether a
        // sector record follows. Unchanged sectors cost only their two flag words.
        if (sector->flags2 & SECTOR_F2_CHANGED)
            result |= Sector_SaveSector(transfer, sector);
        for (int32_t w = 0; w < sector->wallCount && result == 0; ++w) {
            Wall* wall = &sector->walls[w];
            result |= level_TransferFlags(transfer, &wall->flags1, &wall->flags2);
            if (wall->flags2 & WALL_F2_CHANGED)
                result |= Wall_SaveWall(transfer, sector, wall);
        }
    }
    // The level's music script with its place.
    uint8_t music = level->hMusicScript ? 1 : 0;
    result |= level_TransferByte(transfer, &music);
    if (music)
        result |= MuScript_SaveScript(transfer, reinterpret_cast<MHANDLE>(level->hMusicScript));
    phs->handleUnlock(hLevel);
    if (result != 0) {
        ModuleLife_Failed(&level_life);
        return 1;
    }
    ModuleLife_Success(&level_life);
    return 0;
}

// Loads the named level afresh and then lays the saved changes over it. The sector and wall counts
// come from the loaded level and not from the save, so the level must have the same layout as when
// it was saved.
int Level_SysRestore(SaveTransferFunc transfer)
{
    ModuleServices* phs = Level_Services();
    if (ModuleLife_RestoreHeader(&level_life, transfer, ModuleTag("LevB")) != 0)
        return 1;
    uint8_t length = 0;
    // Room for the longest possible length, 255, plus the terminator at name[255].
    char name[256] = {};
    if (level_TransferByte(transfer, &length) != 0 || transfer(name, length) != 0) {
        ModuleLife_Failed(&level_life);
        return 1;
    }
    name[length] = 0;
    // The name comes from the saved game: only a plain level name is loaded.
    MHANDLE hLevel = nullptr;
    if (Content_IsPlainName(name, 64) && Level_restoreHooks.loadLevelForRestore)
        hLevel = Level_restoreHooks.loadLevelForRestore(name, 1);
    else
        phs->errorPrint("Level_SysRestore: <%s> is not a level name\n", name);
    if (!hLevel) {
        ModuleLife_Failed(&level_life);
        return 1;
    }
    if (Level_hooks.loadProgress)
        Level_hooks.loadProgress(10);
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));
    // A missing palette hook counts as success.
    int result = Level_restoreHooks.loadPalettes ? Level_restoreHooks.loadPalettes(hLevel) : 0;
    for (int32_t i = 0; i < level->sectorCount && result == 0; ++i) {
        // The load screen is refreshed at sectors 0, 16, 32 and so on, not for each one.
        if (i % 16 == 0 && Level_restoreHooks.refreshLoadScreen)
            Level_restoreHooks.refreshLoadScreen(level->sectorCount, i);
        Sector* sector = &level->sectors[i];
        // The saved flags replace the loaded ones before they are tested, so the tests below
        // follow the state at the time of the save.
        result |= level_TransferFlags(transfer, &sector->flags1, &sector->flags2);
        if (result == 0 && (sector->flags2 & SECTOR_F2_CHANGED))
            result |= Sector_RestoreSector(transfer, sector, level);
        // Checked after the sector record was restored: a sector marked as having a net id but
        // still holding 0 gets a new local one. The walls below are treated the same way.
        if ((sector->flags2 & SECTOR_F2_NID_ASSIGNED) && !sector->netId)
            Dbm_NewLocalObjectID(sector);
        for (int32_t w = 0; w < sector->wallCount && result == 0; ++w) {
            Wall* wall = &sector->walls[w];
            result |= level_TransferFlags(transfer, &wall->flags1, &wall->flags2);
            if (result == 0 && (wall->flags2 & WALL_F2_CHANGED))
                result |= Wall_RestoreWall(transfer, sector, wall, level);
            if ((wall->flags2 & WALL_F2_NID_ASSIGNED) && !wall->netId)
                Dbm_NewLocalObjectID(wall);
        }
    }
    if (result == 0) {
        uint8_t music = 0;
        result |= level_TransferByte(transfer, &music);
        if (result == 0 && music == 1) {
            // A script that no longer loads leaves the level without music.
            MHANDLE script = nullptr;
            result |= MuScript_RestoreScript(transfer, &script);
            // script starts out null, so the level does not keep the handle it was loaded with if
            // the restore supplies none.
            level->hMusicScript = reinterpret_cast<intptr_t>(script);
        } else if (result == 0) {
            // The save was made without music, so whatever script handle the freshly loaded level
            // carries is dropped.
            level->hMusicScript = 0;
        }
    }
    phs->handleUnlock(hLevel);
    if (result != 0) {
        ModuleLife_Failed(&level_life);
        return 1;
    }
    ModuleLife_Success(&level_life);
    return 0;
}

