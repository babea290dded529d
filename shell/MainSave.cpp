// Save, restore, push and pop of a game in the "MRSB" format (see
// MainSave.h). A saved game or push file is written beside its slot and
// renamed over it only when complete; a restore reads and checks the whole
// raw head before it changes anything of the running game.
#include "shell/MainSave.h"

#include <cstdio>
#include <cstring>

#include "content/Level.h"
#include "core/GameClock.h"
#include "core/Module.h"
#include "core/Path.h"
#include "core/Res.h"
#include "devices/Graph.h"
#include "devices/MuScript.h"
#include "platform/OsFile.h"
#include "shell/Main.h"
#include "shell/MainLevel.h"
#include "shell/Platform.h"
#include "shell/Rcp.h"
#include "game/Player.h"
#include "ui/Screen.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/Sector.h"
#include "world/Wall.h"
#include "world/WorldTypes.h"

// Writes the running game into one stream and rebuilds it from that stream, for saved games and
// for the single pushed game. Main_SaveGame and main_PushGame open the file and call Main_Save;
// Main_RestoreGame and main_PopGame call Main_Restore. Both sides must go through the same
// sections in the same order: raw head, recipe, packed module data, spawn client, statistics.
// Fields share one stream whose failure is remembered, so it is tested after groups of fields.
// GAMEFLAG_PUSHED and pushOrigin in Main_status tie a push to its later pop.
uint32_t Main_lastDifficulty;

namespace {

// The highest disc number a restore accepts: 9 passes, 10 is refused. Main_Save stores 0 when
// Main_GetMountedDisc gives a negative number.
enum : int32_t { MAINSAVE_MAX_DISC = 9 };

ModuleServices* mainSave_Services(void)
{
    return &Main_services;
}

// The statistics words in file order.
const int mainSave_statOrder[MAINSAVE_STATS] = {14, 12, 13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Moves the statistics through either the write or the read function, so both directions share one
// order: stats[14], stats[12] and stats[13] come first, then 0 to 11. The callers here ignore the
// result and test MainSave_StreamFailed afterwards.
int mainSave_TransferStats(SaveTransferFunc transfer, int32_t* stats)
{
    int result = 0;
    for (int i : mainSave_statOrder)
        result |= Main_TransferInt(transfer, &stats[i]);
    return result;
}

// "<path>.tmp" into buffer; false when it does not fit.
bool mainSave_TempPath(const char* path, char* buffer, size_t size)
{
    // snprintf returns the full length without the terminator, so a result equal to size already
    // means a cut name. With a 620-byte buffer a path of 615 characters gives 619 and fits; one of
    // 616 gives 620 and is refused.
    return snprintf(buffer, size, "%s.tmp", path) < int(size);
}

// The embedded push file of a saved game: the pushed-game byte, and when a
// push file can be read its size and bytes. A push file that cannot be read
// is left out (pushed game 0) rather than announced with no bytes behind it.
void mainSave_WritePushed(void)
{
    ModuleServices* phs = mainSave_Services();
    uint8_t pushed = (Main_status.gameFlags & GAMEFLAG_PUSHED) ? 1 : 0;
    char path[600];
    MFILE push = nullptr;
    // The size stays negative until a push file is found, and the file is opened only for a size
    // of 0 or more, so the later conversion to an unsigned length cannot wrap.
    int32_t size = -1;
    if (pushed && MainSave_PushPath(path, sizeof path)) {
        size = phs->fileSize(path);
        if (size >= 0)
            push = phs->fileOpen(path, "rb");
    }
    // This must be settled before the byte goes out: a restore that reads 1 expects a size and
    // that many bytes straight after it.
    if (pushed && !push) {
        phs->warningPrint("Main_Save: the pushed game <%s> cannot be read; saved without it\n", MAINSAVE_PUSH_FILE);
        pushed = 0;
    }
    Main_TransferBool(main_SaveWrite, &pushed);
    if (!pushed)
        return;
    uint32_t length = uint32_t(size);
    Main_TransferDword(main_SaveWrite, &length);
    uint8_t piece[MAINSAVE_COPY_PIECE];
    while (length) {
        // Copies in pieces of at most MAINSAVE_COPY_PIECE bytes; the last piece is whatever
        // remains. The length is already in the stream, so a short read cannot be made good and
        // has to fail the whole save.
        uint32_t n = length < MAINSAVE_COPY_PIECE ? length : MAINSAVE_COPY_PIECE;
        int32_t got = phs->fileRead(push, piece, int32_t(n));
        if (got != int32_t(n)) {
            // The file shrank under us: the stream is broken, the save fails.
            MainSave_SetFailed();
            break;
        }
        main_SaveWrite(piece, n);
        length -= n;
    }
    // Reached after a broken copy as well, so the push file is closed on each path that opened it.
    phs->fileClose(push);
}

// The object that asked for the push, as the spawn-client record.
void mainSave_WriteSpawnClient(bool pushFile)
{
    uint32_t type = 0;
    uint32_t data[2] = {0, 0};
    int words = 0;
    // Only a push file names its origin. A saved game, or an origin that no longer resolves,
    // writes type 0 with no words behind it, which the restore reads as no origin.
    void* origin = pushFile && Main_status.pushOrigin ? Dbm_ResolveNID(Main_status.pushOrigin) : nullptr;
    if (origin) {
        switch (World_ClassOf(origin)) {
        case WORLD_TAG_WALL: {
            auto* wall = static_cast<Wall*>(origin);
            type = WORLD_TAG_WALL;
            // A wall is named by its sector's index and its own index within that sector, since
            // pointers mean nothing after a reload. mainSave_ReadSpawnClient reads the two words
            // in this order.
            data[0] = wall->pSectorOwner ? uint32_t(wall->pSectorOwner->index) : 0;
            data[1] = uint32_t(wall->wallIndex);
            words = 2;
            break;
        }
        case WORLD_TAG_SECTOR:
            type = WORLD_TAG_SECTOR;
            data[0] = uint32_t(static_cast<Sector*>(origin)->index);
            words = 1;
            break;
        case WORLD_TAG_ACTOR:
            type = WORLD_TAG_ACTOR;
            data[0] = static_cast<Actor*>(origin)->number;
            words = 1;
            break;
        default:
            // The type is still 0 here, so the record stays well formed and the pop simply finds
            // no origin.
            mainSave_Services()->statusPrint("Main_Save: Unknown spawnclient type in save.\n");
            break;
        }
    }
    Main_TransferDword(main_SaveWrite, &type);
    for (int i = 0; i < words; ++i)
        Main_TransferDword(main_SaveWrite, &data[i]);
}

// The level's resource name without directory and extension ("" without a level).
void mainSave_LevelBaseName(char* buffer, int32_t size)
{
    // Set first, so that the early return without a level leaves a valid empty string.
    buffer[0] = 0;
    MHANDLE level = Main_GetLevel();
    if (!level)
        return;
    char name[512];
    Res_GetName(intptr_t(level), name, sizeof name);
    Path_GetBaseName(name, buffer, size);
}

uint8_t mainSave_PaletteIndex(void)
{
    MHANDLE h = Main_GetLevel();
    if (!h)
        return 0;
    auto* level = static_cast<Level*>(mainSave_Services()->handleLock(h));
    // The index is copied out while the level is locked; the record is not touched after the
    // unlock.
    uint8_t index = level->paletteIndex;
    mainSave_Services()->handleUnlock(h);
    return index;
}

// What the raw head of a file holds, read and checked before the game changes.
struct SavedHead {
    uint32_t disc;
    // The base name of the loaded level's resource, whereas levelName below is the text of
    // Main_status.levelName. The two are checked separately.
    char levelBase[256];
    uint32_t words[10];    // debug word .. previous scenario state
    uint32_t clock;
    // Stored as a full word although the level keeps it in one byte, hence the check against 255.
    uint32_t paletteIndex;
    char levelName[256];
    bool pushCopied;       // a pushed game was copied beside the push file
    // Names an existing file only while pushCopied is true. Main_Restore then either renames it
    // over the push file or removes it.
    char pushTemp[620];
};

// Returns false so that a failed check can report and leave in one statement.
bool mainSave_Refuse(const char* what)
{
    mainSave_Services()->errorPrint("Main_Restore: %s\n", what);
    return false;
}

// The game-flow words of the head (game type, game state and scenario state)
// hold values the state machine runs; anything else would leave a restored
// game that cannot go on. (The previous states are only shown.)
bool mainSave_GameFlowRuns(const uint32_t words[10])
{
    // The positions follow the words array in Main_Save: 5 is the game type, 6 the game state, 8
    // the scenario state. A change of order there must be made here and in Main_Restore too. The
    // values are compared unsigned, so a stored -1 reads as 4294967295 and fails the upper limit.
    const uint32_t type = words[5], state = words[6], scenario = words[8];
    return type <= GAMETYPE_NETOTHER && state <= GAMESTATE_LEAVE && state != GAMESTATE_UNUSED &&
           scenario <= SCENARIO_PICK;
}

// Reads the head up to and including the recipe section. False with a
// message when any field is out of range or the file ends early.
bool mainSave_ReadHead(MFILE file, int pop, SavedHead* head)
{
    ModuleServices* phs = mainSave_Services();
    char magic[4];
    uint32_t version = 0, format = 0;
    main_SaveRead(magic, 4);
    Main_TransferDword(main_SaveRead, &version);
    Main_TransferDword(main_SaveRead, &format);
    // The stream test stands first because magic has no initial value: after a failed read the
    // comparison is never reached.
    if (MainSave_StreamFailed() || std::memcmp(magic, MAINSAVE_MAGIC, 4) != 0 || version != MAINSAVE_VERSION ||
        format != MAINSAVE_FORMAT) {
        phs->statusPrint("(Fail)\n");
        return mainSave_Refuse("not a saved game of this version");
    }
    // Only a saved game has a description and a thumbnail. pop must therefore match how the file
    // was written, or the fields that follow are read from the wrong place.
    if (!pop) {
        uint32_t width = 0, height = 0;
        if (phs->fileSeek(file, MAINSAVE_DESCRIPTION, 1) != 0)
            return mainSave_Refuse("the file ends in its description");
        Main_TransferDword(main_SaveRead, &width);
        Main_TransferDword(main_SaveRead, &height);
        if (MainSave_StreamFailed() || width > MAINSAVE_MAX_THUMBNAIL || height > MAINSAVE_MAX_THUMBNAIL)
            return mainSave_Refuse("bad thumbnail size");
        // The product is formed in 64 bits, so it cannot wrap before it is tested. A thumbnail
        // saved as 0 by 0 has no bytes and needs no seek.
        const uint64_t skip = uint64_t(width) * height;
        if (skip && phs->fileSeek(file, int32_t(skip), 1) != 0)
            return mainSave_Refuse("the file ends in its thumbnail");
    }
    Main_TransferDword(main_SaveRead, &head->disc);
    if (head->disc > MAINSAVE_MAX_DISC)
        return mainSave_Refuse("bad disc number");
    if (Main_TransferString(main_SaveRead, head->levelBase, sizeof head->levelBase) != 0)
        return mainSave_Refuse("the level name cannot be read");
    if (!Main_IsBareLevelName(head->levelBase))
        return mainSave_Refuse("the saved level is not a plain level name");
    for (uint32_t& word : head->words)
        Main_TransferDword(main_SaveRead, &word);
    if (!mainSave_GameFlowRuns(head->words))
        return mainSave_Refuse("the game's type, state or scenario is not one the game can run");
    Main_TransferDword(main_SaveRead, &head->clock);
    Main_TransferDword(main_SaveRead, &head->paletteIndex);
    if (head->paletteIndex > 255)
        return mainSave_Refuse("bad palette index");
    if (Main_TransferString(main_SaveRead, head->levelName, sizeof head->levelName) != 0)
        return mainSave_Refuse("the level name cannot be read");
    // An empty name is accepted here, since Main_status.levelName may be empty when the game is
    // saved; the level base name above is tested without this exception.
    if (head->levelName[0] && !Main_IsBareLevelName(head->levelName))
        return mainSave_Refuse("the saved level is not a plain level name");
    if (MainSave_StreamFailed())
        return mainSave_Refuse("the file is cut short");
    if (!pop) {
        uint8_t pushed = 0;
        Main_TransferBool(main_SaveRead, &pushed);
        if (pushed) {
            uint32_t size = 0;
            Main_TransferDword(main_SaveRead, &size);
            if (MainSave_StreamFailed() || size > MAINSAVE_MAX_PUSH_BYTES)
                return mainSave_Refuse("bad pushed game size");
            char path[600];
            if (!MainSave_PushPath(path, sizeof path) || !mainSave_TempPath(path, head->pushTemp, sizeof head->pushTemp))
                return mainSave_Refuse("the push file's name is too long");
            // The copy goes to a temporary file because a later check may still refuse the saved
            // game, and the push file already there may belong to the running one.
            MFILE out = phs->fileOpen(head->pushTemp, "wb");
            if (!out)
                return mainSave_Refuse("the push file cannot be written");
            uint8_t piece[MAINSAVE_COPY_PIECE];
            bool written = true;
            // Stops at the first failed read. A failed write does not stop the loop but stays
            // recorded in written, and either one removes the copy below.
            while (size && !MainSave_StreamFailed()) {
                uint32_t n = size < MAINSAVE_COPY_PIECE ? size : MAINSAVE_COPY_PIECE;
                main_SaveRead(piece, n);
                written &= phs->fileWrite(out, piece, int32_t(n)) == int32_t(n);
                size -= n;
            }
            phs->fileClose(out);
            if (MainSave_StreamFailed() || !written) {
                OsFile_Remove(head->pushTemp);
                return mainSave_Refuse("the pushed game is cut short");
            }
            // From here on the copy is the caller's to clean up, even when this function refuses
            // the file further down.
            head->pushCopied = true;
        }
    }
    uint8_t recipe = 0;
    Main_TransferBool(main_SaveRead, &recipe);
    if (recipe) {
        // The restored recipe replaces the running one; the same recipe only
        // gains and loses one use.
        const intptr_t previous = Main_status.recipe;
        const int failed = Rcp_RestoreFile(main_SaveRead, &Main_status.recipe);
        if (previous)
            Res_Free(previous);
        if (failed)
            return mainSave_Refuse("the recipe section cannot be restored");
    }
    if (MainSave_StreamFailed())
        return mainSave_Refuse("the file is cut short");
    return true;
}

// The spawn-client record: the object is looked up in the restored level and
// taken only when its indexes lie inside it.
void mainSave_ReadSpawnClient(void)
{
    ModuleServices* phs = mainSave_Services();
    uint32_t type = 0;
    Main_TransferDword(main_SaveRead, &type);
    // Cleared before anything else, so an origin from the game that ran before cannot survive a
    // record of type 0.
    Main_status.pushOrigin = 0;
    if (type == 0)
        return;
    Level* level = nullptr;
    MHANDLE h = Main_GetLevel();
    if (h)
        level = static_cast<Level*>(phs->handleLock(h));
    void* origin = nullptr;
    uint32_t a = 0, b = 0;
    if (type == WORLD_TAG_WALL) {
        Main_TransferDword(main_SaveRead, &a);
        Main_TransferDword(main_SaveRead, &b);
        Sector* sector = Level_SectorAt(level, a);
        // Both indexes come from the file. The unsigned comparison also turns away a stored -1,
        // and with 4 walls only 0 to 3 are taken.
        if (sector && b < uint32_t(sector->wallCount))
            origin = &sector->walls[b];
    } else if (type == WORLD_TAG_SECTOR) {
        Main_TransferDword(main_SaveRead, &a);
        origin = Level_SectorAt(level, a);
    } else if (type == WORLD_TAG_ACTOR) {
        Main_TransferDword(main_SaveRead, &a);
        // Number 0 stands for no actor and is not looked up.
        origin = a ? Actor_FindByNumber(a) : nullptr;
    }
    if (h)
        phs->handleUnlock(h);
    // An object that cannot be found does not fail the restore: the game goes on with no origin,
    // and main_PopGame then posts no event.
    if (!origin)
        phs->statusPrint("Main_Restore: Unknown SpawnClient type in restore.\n");
    // The object is kept by its NID (one is given to it when it has none).
    Main_status.pushOrigin = origin ? MainSave_ObjectNID(origin) : 0;
}

}  // namespace

// Gives the record's network id, handing out a new local one when it has none. For walls, sectors
// and actors the new id is stored in the record, so that the next call finds it instead of taking
// another.
uint32_t MainSave_ObjectNID(void* record)
{
    uint32_t nid = DB_GetNID(record);
    if (nid || !record)
        return nid;
    nid = Dbm_NewLocalObjectID(record);
    switch (World_ClassOf(record)) {
    case WORLD_TAG_WALL:
        static_cast<Wall*>(record)->netId = nid;
        break;
    case WORLD_TAG_SECTOR:
        static_cast<Sector*>(record)->netId = nid;
        break;
    case WORLD_TAG_ACTOR:
        static_cast<Actor*>(record)->netId = nid;
        break;
    default:
        break;
    }
    return nid;
}

// Builds the push file's full name behind the save directory. False when Platform_MakeSaveDir
// fails or the name does not fit; the buffer must not be used then.
bool MainSave_PushPath(char* buffer, uint32_t size)
{
    char directory[520];
    if (Platform_MakeSaveDir(directory, sizeof directory) != 0)
        return false;
    return snprintf(buffer, size, "%s%s", directory, MAINSAVE_PUSH_FILE) < int(size);
}

// Writes the whole stream to an open file and returns 0 on success. The thumbnail picks the
// format: with one it is a saved game with description, embedded push file and totals; with null
// it is a push file, which has none of these but names the origin. The caller opens and closes the
// file and discards it on failure.
int Main_Save(MFILE file, const char* description, const Bitmap* thumbnail)
{
    ModuleServices* phs = mainSave_Services();
    GameClock_Pause(1);
    MainSave_BeginStream(file, true);
    const bool savedGame = thumbnail != nullptr;

    char magic[4];
    std::memcpy(magic, MAINSAVE_MAGIC, 4);
    main_SaveWrite(magic, 4);
    uint32_t version = MAINSAVE_VERSION, format = MAINSAVE_FORMAT;
    Main_TransferDword(main_SaveWrite, &version);
    Main_TransferDword(main_SaveWrite, &format);
    if (savedGame) {
        // The buffer is zeroed because the field has a fixed length: the bytes behind a short
        // description go into the file too.
        char text[512] = {};
        snprintf(text, sizeof text, "%s", description ? description : "");
        main_SaveWrite(text, MAINSAVE_DESCRIPTION);
        uint32_t width = uint32_t(thumbnail->width > 0 ? thumbnail->width : 0);
        uint32_t height = uint32_t(thumbnail->height > 0 ? thumbnail->height : 0);
        // A missing or oversized picture is saved as 0 by 0 rather than failing the save; no rows
        // follow, and the restore has nothing to skip.
        if (!thumbnail->bits || width > MAINSAVE_MAX_THUMBNAIL || height > MAINSAVE_MAX_THUMBNAIL)
            width = height = 0;
        Main_TransferDword(main_SaveWrite, &width);
        Main_TransferDword(main_SaveWrite, &height);
        // Rows are written without padding, so the bytes come to exactly width times height, the
        // amount the restore skips: 6 for a picture of 3 by 2.
        for (uint32_t row = 0; row < height; ++row)
            main_SaveWrite(thumbnail->bits + size_t(row) * uint32_t(thumbnail->width), width);
    }
    int32_t disc = Main_GetMountedDisc();
    uint32_t discWord = disc < 0 ? 0 : uint32_t(disc);
    Main_TransferDword(main_SaveWrite, &discWord);
    char base[256];
    mainSave_LevelBaseName(base, sizeof base);
    Main_TransferString(main_SaveWrite, base, sizeof base);
    GameStatus& g = Main_status;
    // The difficulty goes out twice: on restore the first word goes to Main_lastDifficulty and the
    // second to the status. The order is part of the format.
    uint32_t words[10] = {g.difficulty,           g.difficulty,          uint32_t(g.badge),
                          uint32_t(g.levelOutcome), uint32_t(g.outcomeDetail), uint32_t(g.gameType),
                          uint32_t(g.gameState),  uint32_t(g.prevGameState), uint32_t(g.scenarioState),
                          uint32_t(g.prevScenarioState)};
    for (uint32_t& word : words)
        Main_TransferDword(main_SaveWrite, &word);
    uint32_t clock = phs->getTime();
    Main_TransferDword(main_SaveWrite, &clock);
    uint32_t palette = mainSave_PaletteIndex();
    Main_TransferDword(main_SaveWrite, &palette);
    Main_TransferString(main_SaveWrite, g.levelName, sizeof g.levelName);
    if (savedGame)
        mainSave_WritePushed();
    uint8_t recipe = Main_status.recipe ? 1 : 0;
    Main_TransferBool(main_SaveWrite, &recipe);
    if (recipe && Rcp_SaveFile(main_SaveWrite, reinterpret_cast<MHANDLE>(Main_status.recipe)) != 0)
        MainSave_SetFailed();

    // Packing starts right after the recipe section. Main_Restore switches it on at the same
    // point, and the two must stay together or the module data cannot be read back.
    MainSave_SetPacking(1);
    int result = MainSave_StreamFailed() ? 1 : Module_Save(nullptr, main_SaveWrite);
    mainSave_WriteSpawnClient(!savedGame);
    // A push file leaves the totals out on purpose of its format: the pop then keeps the totals as
    // they stand at that moment.
    uint32_t totalsPresent = savedGame ? 1 : 0;
    Main_TransferDword(main_SaveWrite, &totalsPresent);
    if (savedGame)
        mainSave_TransferStats(main_SaveWrite, g.totals);
    mainSave_TransferStats(main_SaveWrite, g.levelStats);
    // The flush comes before the last test, so that a failure in writing the remaining bytes still
    // fails the save.
    main_SaveFlush();
    if (MainSave_StreamFailed())
        result = 1;
    MainSave_EndStream();
    GameClock_Pause(0);
    phs->statusPrint(result == 0 ? "Save Game Succeded:" : "Save Game Failed:");
    return result;
}

// Replaces the running game with the one in the file and returns 0 on success. A refused head
// skips the whole replacement, so the level that was running stays loaded; a failure after that
// unloads everything. Both ways pass through the common end, which closes the load screen,
// restarts the clock and ends the stream.
int Main_Restore(MFILE file, int pop)
{
    ModuleServices* phs = mainSave_Services();
    GameClock_Pause(1);
    Main_OpenLoadScreen(100);
    MainSave_BeginStream(file, false);
    SavedHead head{};
    // Failure is assumed until Module_Restore reports success, so a refused head or a level that
    // does not start needs no assignment of its own.
    int result = 1;
    if (mainSave_ReadHead(file, pop, &head)) {
        // From here on the running game gives way to the saved one.
        Main_UnloadLevel();
        Main_status.gameFlags &= ~GAMEFLAG_LEVELLOADED;
        Main_OpenResources(int32_t(head.disc));
        GameStatus& g = Main_status;
        Main_lastDifficulty = head.words[0];
        g.difficulty = head.words[1];
        g.badge = int32_t(head.words[2]);
        g.levelOutcome = int32_t(head.words[3]);
        g.outcomeDetail = int32_t(head.words[4]);
        g.gameType = int32_t(head.words[5]);
        g.gameState = int32_t(head.words[6]);
        g.prevGameState = int32_t(head.words[7]);
        g.scenarioState = int32_t(head.words[8]);
        g.prevScenarioState = int32_t(head.words[9]);
        snprintf(g.levelName, sizeof g.levelName, "%s", head.levelName);
        GameClock_Set(head.clock);
        // A saved game brings its own pushed game or none: a push file left
        // by the game that ran before belongs to that game.
        if (!pop)
            g.gameFlags &= ~GAMEFLAG_PUSHED;
        // Only now, with the head accepted, does the copied push file replace the old one. If that
        // fails the restore still goes on, but without a pushed game. Clearing pushCopied keeps
        // the clean-up further down from removing a file already dealt with.
        if (head.pushCopied) {
            char path[600];
            if (MainSave_PushPath(path, sizeof path) && OsFile_Rename(head.pushTemp, path) == 0)
                g.gameFlags |= GAMEFLAG_PUSHED;
            else
                OsFile_Remove(head.pushTemp);
            head.pushCopied = false;
        }
        Main_RedrawLoadScreen();
        phs->statusPrint("(Success)\n");
        // The level's content and modules must be open before the modules read their own data from
        // the stream.
        if (Main_StartLevelContent() && Main_OpenLevelModules() == 0) {
            MainSave_SetPacking(1);
            result = Module_Restore(nullptr, main_SaveRead);
            // A success without a level counts as a failure, because the code at the end locks the
            // level without testing it again.
            if (result == 0 && !Main_GetLevel())
                result = 1;
            if (result == 0) {
                // The origin is looked up among the sectors, walls and actors just restored, so
                // this cannot come before Module_Restore.
                mainSave_ReadSpawnClient();
                uint32_t totalsPresent = 0;
                Main_TransferDword(main_SaveRead, &totalsPresent);
                int32_t totals[MAINSAVE_STATS], stats[MAINSAVE_STATS];
                // The current totals are the starting value: with a mark of 0 they come through
                // unchanged. Both sets are read into local arrays and copied to the status only
                // when the stream held to its end.
                std::memcpy(totals, g.totals, sizeof totals);
                if (totalsPresent > 1) {
                    phs->errorPrint("Main_Restore: bad totals mark\n");
                    result = 1;
                } else if (totalsPresent == 1) {
                    mainSave_TransferStats(main_SaveRead, totals);
                }
                mainSave_TransferStats(main_SaveRead, stats);
                if (MainSave_StreamFailed())
                    result = 1;
                if (result == 0) {
                    std::memcpy(g.totals, totals, sizeof totals);
                    std::memcpy(g.levelStats, stats, sizeof stats);
                }
            }
        }
        if (result == 0) {
            g.gameFlags |= GAMEFLAG_LEVELLOADED;
        } else {
            // Nothing half-restored stays behind.
            g.pushOrigin = 0;
            Main_UnloadLevel();
        }
    }
    // Still set only when the head was refused after the pushed game had been copied.
    if (head.pushCopied)
        OsFile_Remove(head.pushTemp);

    Main_UpdateLoadScreen(0, 0, 100, 100);
    if (result == 0) {
        Main_SetGameDisplayMode();
        Screen_Invalidate();
        Main_StartSpawnFade();
    }
    Main_CloseLoadScreen();
    GameClock_Pause(0);
    // Runs after a failure too: when the head was refused, this is the level that was already
    // loaded, and its music script is started again.
    MHANDLE level = Main_GetLevel();
    if (level) {
        auto* record = static_cast<Level*>(phs->handleLock(level));
        intptr_t script = record->hMusicScript;
        phs->handleUnlock(level);
        if (script)
            MuScript_Start(reinterpret_cast<MHANDLE>(script));
    }
    if (result != 0) {
        phs->statusPrint("Restore/Pop Game Failed:");
    } else {
        phs->statusPrint("Restore/Pop Game Succeded:");
        auto* record = static_cast<Level*>(phs->handleLock(level));
        // The restored record may already hold the wanted index. With 255 in its place, a saved
        // index of 3 reaches Level_ChangePalette as a change from 255 to 3.
        record->paletteIndex = 255;
        phs->handleUnlock(level);
        Level_ChangePalette(level, int32_t(head.paletteIndex), 1);
    }
    MainSave_EndStream();
    Main_ResetCheatState();
    return result;
}

// Saves to "<path>.tmp" and renames it over path. Returns 0 on success; on any failure the
// temporary file is removed and an earlier save at path is left as it was.
int Main_SaveGame(const char* path, const char* description, Bitmap* thumbnail)
{
    ModuleServices* phs = mainSave_Services();
    char temp[620];
    if (!path || !*path || !mainSave_TempPath(path, temp, sizeof temp))
        return 1;
    MFILE file = phs->fileOpen(temp, "wb");
    if (!file) {
        phs->errorPrint("Main_SaveGame: Unable to create save game file %s!\n", path);
        return 1;
    }
    int result = Main_Save(file, description, thumbnail);
    // Closed before the rename, so path never names a file that is still being written.
    phs->fileClose(file);
    if (result == 0 && OsFile_Rename(temp, path) != 0) {
        phs->errorPrint("Main_SaveGame: cannot replace <%s>\n", path);
        result = 1;
    }
    if (result != 0)
        OsFile_Remove(temp);
    return result;
}

int Main_RestoreGame(const char* path)
{
    MFILE file = path ? mainSave_Services()->fileOpen(path, "rb") : nullptr;
    if (!file)
        return 1;
    int result = Main_Restore(file, 0);
    mainSave_Services()->fileClose(file);
    return result;
}

// Sets the running game aside in the push file so that main_PopGame can bring it back. Only one
// game can be pushed: a second call returns 1 and changes nothing, as do a name that does not fit
// and a file that cannot be created. A failed write or rename also shows a message and falls back
// to the menu.
int main_PushGame(void)
{
    ModuleServices* phs = mainSave_Services();
    if (Main_status.gameFlags & GAMEFLAG_PUSHED)
        return 1;
    char path[600], temp[620];
    if (!MainSave_PushPath(path, sizeof path) || !mainSave_TempPath(path, temp, sizeof temp))
        return 1;
    MFILE file = phs->fileOpen(temp, "wb");
    if (!file)
        return 1;
    // The null thumbnail selects the push format; the description given here is not written in it.
    int result = Main_Save(file, MAINSAVE_PUSH_FILE, nullptr);
    phs->fileClose(file);
    if (result == 0 && OsFile_Rename(temp, path) != 0)
        result = 1;
    if (result == 0) {
        Main_status.gameFlags |= GAMEFLAG_PUSHED;
        return 0;
    }
    OsFile_Remove(temp);
    Main_ShowMessage("&6150", "&6151");
    Main_FallBackToMenu();
    return result;
}

// Gives the badge and item of each rank the score has reached. A score between the sheriff's and
// the marshal's passes the first two rows, so both items are given and the badge ends as
// BADGE_SHERIFF. A score below the first row leaves the badge alone.
void Main_GiveRankItems(PlayerRecord* player, int32_t score)
{
    static const struct {
        int32_t score, badge;
        const char* item;
    } ranks[] = {{SCORE_DEPUTY, BADGE_DEPUTY, "idep"},
                 {SCORE_SHERIFF, BADGE_SHERIFF, "isher"},
                 {SCORE_MARSHAL, BADGE_MARSHAL, "imarsh"}};
    for (const auto& rank : ranks) {
        // Stopping at the first rank out of reach relies on the table running from the lowest
        // score to the highest.
        if (score < rank.score)
            break;
        Main_status.badge = rank.badge;
        // An item the player already carries is not given again, so repeated pops add no copies.
        // Without a player the badge is still set.
        if (player && !Player_FindItem(player, rank.item))
            Player_PickupItem(player, rank.item, 0);
    }
}

// Brings the pushed game back and tells the object that caused the push how the level in between
// ended. It returns 1 in each case, also with nothing pushed or after a failed restore, so the
// result says nothing about success.
int main_PopGame(void)
{
    ModuleServices* phs = mainSave_Services();
    if (Main_status.gameFlags & GAMEFLAG_PUSHED) {
        char path[600];
        MFILE file = MainSave_PushPath(path, sizeof path) ? phs->fileOpen(path, "rb") : nullptr;
        // Taken before the restore, which overwrites levelOutcome with the value the pushed game
        // had.
        const int32_t outcome = Main_status.levelOutcome;
        int result = 1;
        if (file) {
            result = Main_Restore(file, 1);
            phs->fileClose(file);
        }
        if (result == 0) {
            if (void* origin = Main_status.pushOrigin ? Dbm_ResolveNID(Main_status.pushOrigin) : nullptr) {
                static const uint32_t masks[3] = {0x10000, 0x20000, 0x40000};
                // Outcome 0 posts 0x10000, 1 posts 0x20000 and 2 posts 0x40000. Any other outcome
                // posts no event and keeps the index inside the table.
                if (outcome >= 0 && outcome <= 2)
                    DB_PostEvent(origin, nullptr, 2006, masks[outcome], 0, 0);
            }
            // Must follow the restore, which sets the badge and the player from the file. The
            // totals are those from before the pop, so a rank earned in between counts here.
            Main_GiveRankItems(Main_status.player, Main_ComputeScore(Main_status.totals));
            Main_status.gameState = 1;
        } else {
            Main_ShowMessage("&6112", "&6113");
            Main_FallBackToMenu();
        }
    }
    // Cleared after a failed pop as well, so the same push file is not tried again and a new push
    // is possible.
    Main_status.gameFlags &= ~GAMEFLAG_PUSHED;
    return 1;
}
