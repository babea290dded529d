// The level's objects (".obt", text or tokenized) and its item file.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "content/Item.h"
#include "content/Atx.h"
#include "content/Level.h"
#include "content/LevelPrivate.h"
#include "core/Math.h"
#include "core/Path.h"
#include "core/Res.h"
#include "core/Tokenize.h"
#include "world/Sector.h"

namespace {

// Converts degrees to angle units at 16384 to a full turn: 360 * 45.5112 is about 16384, and 90
// gives 4096.
constexpr float DEGREES_TO_ANGLE = 45.5112f;

// Cuts the name to 32 characters before adding ".wav". Without a registerDigi hook the result is
// 0, which the callers store like any other sound value.
intptr_t registerSound(const char* base, int32_t priority)
{
    char file[LEVEL_NAME_SIZE + 8];
    snprintf(file, sizeof file, "%.32s.wav", base);
    return Level_hooks.registerDigi ? Level_hooks.registerDigi(file, priority) : 0;
}

// The class bit of the object filter for a network game class 1 to 6.
uint32_t classBit(int32_t gameClass)
{
    // Indexed by the class itself, with entry 0 only filling the gap. The bits do not simply
    // climb: class 1 gives 0x800000 and class 5 gives 0x8000000, but class 6 gives 0x400000, below
    // them all.
    static const uint32_t bits[7] = {0, 0x800000, 0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x400000};
    return gameClass >= 1 && gameClass <= 6 ? bits[gameClass] : 0;
}

// Moves the difficulty value eight bits up to its place in the object filter, so 0x200000 becomes
// 0x20000000. Any other value adds no bit, and a mask left at 0 lets no object through.
uint32_t difficultyBit(uint32_t difficulty)
{
    switch (difficulty) {
    case 0x100000: return 0x10000000;
    case 0x200000: return 0x20000000;
    case 0x400000: return 0x40000000;
    case 0x800000: return 0x80000000u;
    default: return 0;
    }
}

// Skips the LEVELNAME line when it is there, then reads the object count,
// bounded; false when it is missing or out of range.
bool level_ReadObjectCount(TokenState* state, int32_t* count)
{
    char name[256];
    if (Tokenize_PeekToken(state) == 1)
        Tokenize_GetToken(state, 1, name);
    // The count is tested only after one value was really read, so a failed read never gets as far
    // as the range check. Zero objects is a valid count here.
    return Tokenize_GetToken(state, 2, count) == 1 && *count >= 0 && *count <= LEVEL_MAX_OBJECTS;
}

}  // namespace

// Takes the level's settings from the item file named after the level's base name. Nothing here
// fails the level: a missing item is reported and leaves the two default win sounds, and each
// missing key is skipped or replaced by its default.
void level_LoadItemFile(const char* levelName, Level* level)
{
    ModuleServices* phs = Level_Services();
    char base[LEVEL_NAME_SIZE], name[LEVEL_NAME_SIZE + 8];
    Path_GetBaseName(levelName, base, sizeof base);
    snprintf(name, sizeof name, "%s.itm", base);
    level->hLevelItem = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("ITEM"), name));
    if (!level->hLevelItem) {
        phs->errorPrint("level_LoadItemFile: Can't find <%s>\n", name);
        level->redWonSound = registerSound("hornblo4", 107);
        level->blueWonSound = registerSound("hornblo1", 107);
        return;
    }
    MHANDLE item = level->hLevelItem;
    int32_t flags = 0;
    // The item readers return 0 when the key was found, so each test against 0 below means
    // "present".
    if (Item_GetDataInt(item, "FLAGS", &flags) == 0) {
        // Pairs of item bit and game flag. The first two cross over (0x01 gives 0x8000, 0x02 gives
        // 0x4000), so this can't become a shift. FLAGS of 0x05 gives 0x8000 | 0x10000 = 0x18000.
        // Bits 0x20 and 0x80 are left out because they go into the level's own flags below.
        static const uint32_t gameBits[][2] = {{0x01, 0x8000},  {0x02, 0x4000},  {0x04, 0x10000},
                                               {0x08, 0x20000}, {0x10, 0x40000}, {0x40, 0x80000}};
        uint32_t game = 0;
        for (const auto& b : gameBits)
            if (uint32_t(flags) & b[0])
                game |= b[1];
        // With none of the listed bits set the hook isn't called at all, so whatever game flags
        // were in force stay.
        if (game && Level_hooks.setGameFlags)
            Level_hooks.setGameFlags(game);
        if (flags & 0x20)
            level->flags |= 1;
        if (flags & 0x80)
            level->flags |= 2;
    }
    char text[129];
    if (Item_GetDataStr(item, "DEFSND_PICKUP", text, sizeof text) == 0) {
        char file[140];
        snprintf(file, sizeof file, "%s.wav", text);
        Atx_SetDefaultPickupSound(file);
    }
    // One text buffer serves every key from here on, so each value must be used up before the next
    // read. The fallbacks repeat the names of the branch without an item; keep the two in step.
    level->redWonSound = registerSound(Item_GetDataStr(item, "SND_REDWON", text, 33) == 0 ? text : "hornblo4", 107);
    level->blueWonSound = registerSound(Item_GetDataStr(item, "SND_BLUEWON", text, 33) == 0 ? text : "hornblo1", 107);
    if (Item_GetDataStr(item, "SND_DOCWON", text, 33) == 0)
        level->docWonSound = registerSound(text, 107);
    if (Item_GetDataStr(item, "SND_TAGTRANS", text, 33) == 0)
        level->tagTransSound = registerSound(text, 107);
    // An unknown word gives type 0. The hook is called with 0 first and then with the type;
    // without the key it isn't called.
    if (Item_GetDataStr(item, "TAUNT_TYPE", text, 33) == 0 && Level_hooks.setTauntType) {
        int32_t type = !strcasecmp(text, "mine") ? 1 : !strcasecmp(text, "town") ? 2 : !strcasecmp(text, "cliff") ? 3 : 0;
        Level_hooks.setTauntType(0);
        Level_hooks.setTauntType(type);
    }
    // The block is locked just long enough to copy its checksum; the handle itself stays with the
    // level in hLevelItem.
    auto* block = static_cast<ItemBlock*>(phs->handleLock(item));
    level->itemChecksum = block->checksum;
    phs->handleUnlock(item);
}

// The start places of the players (no item of their own).
static bool level_IsStart(const char* name)
{
    // Compared without regard to case. Restoring uses this list to keep start places away from
    // restoreObject, so a new kind of start must be added here as well as to the name tests in
    // level_ReadObjects.
    for (const char* start : {"player", "startpos", "flagstar", "docstart", "ballstar"})
        if (!strcasecmp(name, start))
            return true;
    return false;
}

// Reads the object file; with `pointSoundsOnly` only its point sounds and the
// objects the saved game does not bring back (restoreObject: the nodes); the
// rest of a restored level comes back with the saved game.
static int level_ReadObjects(ResRequest* request, bool pointSoundsOnly)
{
    ModuleServices* phs = Level_Services();
    MHANDLE hLevel = Level_GetCurrent();
    // These checks come before the level is locked, so this exit has nothing to undo. Every later
    // exit must unlock hLevel. The result is 0 for success and 1 for failure.
    if (!request || !request->name || !hLevel)
        return 1;
    auto* level = static_cast<Level*>(phs->handleLock(hLevel));

    char name[260];
    snprintf(name, sizeof name, "%s", request->name);
    size_t length = strlen(name);
    MFILE file = nullptr;
    if (length > 0) {
        // The tokenized file is tried first; its name differs only in the last letter, so "a.obt"
        // is looked for as "a.obB". If it can't be opened, the name is copied afresh and the text
        // file is opened instead.
        name[length - 1] = 'B';
        file = phs->fileOpen(name, "rb");
    }
    if (!file) {
        snprintf(name, sizeof name, "%s", request->name);
        file = phs->fileOpen(name, "rt");
    }
    if (!file) {
        phs->handleUnlock(hLevel);
        return 1;
    }
    phs->statusPrint("LOADING OBJECTS: %s\n", name);
    TokenState* state = Tokenize_BeginParsing(file, LEVEL_PARSER_OBT);
    int result = 1;
    int32_t major = 0, minor = 0, count = 0;
    // Each check runs only when the ones before it passed. A failed one leaves result at 1 and
    // falls through to the shared cleanup at the end.
    if (!state) {
        // nothing to read
    } else if (Tokenize_GetToken(state, 0, &major, &minor) != 2) {
        phs->warningPrint("level_LoadObjects: Expecting 'OBT (major#).(minor#)'\n");
        phs->warningPrint("got <%s>\n", "the first line");
    } else if (major != 1 || minor != 0) {
        phs->warningPrint("level_LoadObjects: Invalid version# <%d,%d> supported version is: <%d.%d>\n", major, minor,
                          1, 0);
    } else if (!level_ReadObjectCount(state, &count)) {
        phs->warningPrint("Level_LoadObjects: Unrecognized line:\n");
        phs->warningPrint("\t<%s>\n", "OBJECTS");
    } else {
        if (Level_hooks.loadProgress && !pointSoundsOnly)
            Level_hooks.loadProgress(30);
        if (!pointSoundsOnly)
            Level_ShowLoadScreen(LEVEL_TEXT_PLACING_OBJECTS, count, 0);
        const int32_t gameKind = Level_hooks.gameKind ? Level_hooks.gameKind() : 0;
        const int32_t gameClass = Level_hooks.gameClass ? Level_hooks.gameClass() : 0;
        uint32_t mask = 0;
        bool option = true;
        // Only game kinds 4 to 6 with a class of 1 to 6 add a class bit and ask for the net
        // option. In other games option stays true, so OBJMASK_NETOPTION excludes nothing.
        if (gameKind >= 4 && gameKind <= 6 && classBit(gameClass)) {
            mask |= classBit(gameClass);
            option = Level_hooks.netOption0 && Level_hooks.netOption0();
        }
        // The difficulty bit is added to the class bit, and an object needs just one of them to
        // pass. Class 2 with difficulty 0x200000 gives 0x1000000 | 0x20000000 = 0x21000000.
        mask |= difficultyBit(Level_hooks.difficulty ? Level_hooks.difficulty() : 0x200000);
        bool playerFound = false;
        int32_t left = count;
        for (; left > 0; --left) {
            // Refreshes the screen on every fourth object. With a count of 10 that is at left 8
            // and 4, shown as 2 and 6 done.
            if (left % 4 == 0 && !pointSoundsOnly)
                Level_ShowLoadScreen(0, count, count - left);
            char objectName[256] = {};
            uint32_t id = 0, sectorId = 0, flags1 = 0, flags2 = 0;
            float x, y, z, pitch, yaw, roll;
            // The whole record is read before any filtering, so that a skipped object still moves
            // the parser on to the next one. A record without all 11 values ends the loop, as the
            // place of the next one is then unknown.
            if (Tokenize_GetToken(state, 3, objectName, &id, &sectorId, &x, &y, &z, &pitch, &yaw, &roll, &flags1,
                                  &flags2) != 11) {
                phs->warningPrint("level_LoadObjects: Expecting 'NAME: (name) ID: (#) SECTOR: (#) X: (#) Y: (#) Z: "
                                  "(#) PCH: (#) YAW: (#) ROL: (#) FLAGS: (#) (#)'\n");
                phs->warningPrint("got <%s>\n", "a line of another kind");
                break;
            }
            const int16_t p16 = int16_t(Math_FloatToInt(pitch * DEGREES_TO_ANGLE));
            const int16_t y16 = int16_t(Math_FloatToInt(yaw * DEGREES_TO_ANGLE));
            const int16_t r16 = int16_t(Math_FloatToInt(roll * DEGREES_TO_ANGLE));
            // Filtering precedes the sector lookup, so objects meant for other games cause no
            // sector warnings. It applies to point sounds and start places too: a filtered start
            // does not count as found.
            if (!(flags2 & mask) || (!option && (flags2 & OBJMASK_NETOPTION)))
                continue;
            Sector* sector = Sector_FindByID(level, int32_t(sectorId));
            if (!sector) {
                phs->warningPrint("Level_LoadObjects: Could not find sector for object:\n");
                phs->warningPrint(">> %s\n", objectName);
                continue;
            }
            const float back = 1.0f / DEGREES_TO_ANGLE;
            // The flag is tested before the name and before pointSoundsOnly, so point sounds are
            // added on a fresh load and on a restore alike.
            if (flags1 & OBJFLAG_POINT_SOUND) {
                Level_AddPtSound(level, objectName, x, y, z, sector->layer, 64, 1);
            } else if (pointSoundsOnly) {
                // A restore needs no player start, so any object reaching this branch satisfies
                // the check after the loop.
                playerFound = true;
                if (Level_hooks.restoreObject && !level_IsStart(objectName))
                    Level_hooks.restoreObject(objectName, sector, x, y, z);
            } else if (!strcasecmp(objectName, "player")) {
                // In a game with a class the "player" object is dropped without a message; the
                // class's own start places are used instead.
                if (gameClass == 0) {
                    playerFound = true;
                    if (Level_hooks.setStartPosition)
                        Level_hooks.setStartPosition(sector->id, x, y, z, p16 * back, y16 * back, r16 * back);
                }
            } else if ((!strcasecmp(objectName, "startpos") && (gameClass == 2 || gameClass == 5 || gameClass == 6)) ||
                       (!strcasecmp(objectName, "flagstar") && gameClass == 1) ||
                       (!strcasecmp(objectName, "docstart") && gameClass == 4) ||
                       (!strcasecmp(objectName, "ballstar") && gameClass == 3)) {
                // Counts as found even if sector id 0 keeps the place from being added. Angles go
                // back to degrees for the start hooks, while createObject below gets the 16-bit
                // units.
                playerFound = true;
                if (sector->id != 0 && Level_hooks.addStartPosition)
                    Level_hooks.addStartPosition(sector->id, x, y, z, p16 * back, y16 * back, r16 * back);
            } else if (!strcasecmp(objectName, "startpos") || !strcasecmp(objectName, "flagstar") ||
                       !strcasecmp(objectName, "docstart") || !strcasecmp(objectName, "ballstar")) {
                // A start of another game class.
            } else if (Level_hooks.createObject) {
                Level_hooks.createObject(objectName, sector, x, y, z, (flags1 & OBJFLAG_FACTORY) ? 1 : 0, id,
                                         flags1, p16, y16, r16);
            }
        }
        // Only a break leaves left above 0, and the unreadable record is included: stopping at the
        // 4th of 10 reports 7. This alone is no failure, since the result depends on playerFound.
        if (left > 0)
            phs->warningPrint("level_LoadObjects: Load incomplete, %d objects not found \n", left);
        if (!playerFound)
            phs->errorPrint("level_LoadObjects: No player object found.\n");
        else
            result = 0;
    }
    // Parsing ends before the file it reads is closed, and while the level is still locked,
    // because the checksum is written into it.
    if (state)
        Tokenize_EndParsing(state, &level->obtChecksum);
    phs->fileClose(file);
    phs->handleUnlock(hLevel);
    return result;
}

int level_LoadObjects(ResRequest* request)
{
    return level_ReadObjects(request, false);
}

int Level_LoadObjectsForRestore(const char* objectFile)
{
    // Only the name is needed: level_ReadObjects uses no other field of the request.
    ResRequest request{};
    request.name = objectFile;
    return level_ReadObjects(&request, true);
}
