// Mission recipes ("RCPB" resources, files *.rcp and *.rcm): a mission's
// name, its story (levels, movies, credits and intro texts, each with the
// disc it needs) and the extra directories or archives to mount. The Rcp
// module keeps the module mode (which kinds of story entries run), runs the
// story one entry at a time for the game-state machine and carries the
// recipe's place through saved games.
//
// Recipe file, read line by line (blank lines and "#" lines skipped anywhere):
//   RCP 1.0
//   NAME: <the rest of the line>
//   MODES: <letters of CTKSMD>
//   STORY:
//   BEGIN
//     LEVEL: <name> [disc]      MOVIE: <file> [disc]
//     CREDITS: <file> [disc]    TEXT: <resource> [disc]
//   END
//   PATHS: <count>
//     PATH: <dir\;archive.bmb;...>
#pragma once

#include <cstdint>

#include "core/Module.h"
#include "core/Res.h"
#include "core/Services.h"

enum : uint32_t {
    RCP_ENTRY_LEVEL = 1,
    RCP_ENTRY_MOVIE = 2,
    RCP_ENTRY_CREDITS = 3,
    RCP_ENTRY_TEXT = 4,
};

// Bits of RcpRecord::modes: the MODES letters, and the end of the story.
enum : uint32_t {
    RCP_MODE_C = 0x01,
    RCP_MODE_T = 0x02,
    RCP_MODE_K = 0x04,
    RCP_MODE_S = 0x08,
    RCP_MODE_M = 0x10,
    RCP_MODE_D = 0x20,
    RCP_STORY_FINISHED = 0x40,
};

enum : int32_t {
    RCP_NAME_SIZE = 36,        // the record's name field; NAME keeps 32 characters
    RCP_NAME_KEPT = 32,
    RCP_PATH_SIZE = 64,        // a path piece keeps at most 63 characters
    RCP_LINE_SIZE = 256,       // the line buffer of the reader
    RCP_STORY_NAME_SIZE = 512, // the game's level, movie and intro-text name buffers
    // A recipe is a user's file: its story entries (each a handle of the
    // global heap, whose handles are counted) and the paths of one list are
    // bounded, and what lies beyond is left out with the allocation message.
    RCP_MAX_STORY_ENTRIES = 1024,
    RCP_MAX_PATHS = 256,
};

// One directory or archive to mount; new entries go to the front of a list.
struct RcpPath {
    char path[RCP_PATH_SIZE];
    RcpPath* next;
};

// One story step, in a movable block of its own (the name follows the
// fixed fields).
struct RcpStoryEntry {
    uint32_t kind;      // RCP_ENTRY_*
    uint8_t disc;       // the number after the name, 0 when absent
    MHANDLE next;       // the next entry in file order, 0 after the last
    char name[1];       // zero-terminated, as long as the block allows
};

// A loaded recipe, in a movable block the resource system owns.
struct RcpRecord {
    char name[RCP_NAME_SIZE];
    uint32_t modes;     // RCP_MODE_* and RCP_STORY_FINISHED
    MHANDLE current;    // the entry being run, 0 before the first and after the last
    MHANDLE story;      // the first entry
    RcpPath* paths;     // the first path entry
};

// The resource type of recipes.
constexpr uint32_t RCP_RESOURCE_TYPE = ResType("RCPB");

// ---- Module life cycle ("Rcp"; saved section "RcpB", 1, 0) ----
int Rcp_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Rcp_SysTerminate(void);
int Rcp_SysStartup(void);       // reads (and writes back) the "RCP" "Module Mode" preference
void Rcp_SysShutdown(void);
int Rcp_Save(SaveTransferFunc transfer);
int Rcp_Restore(SaveTransferFunc transfer);
int Rcp_Pause(void);
void Rcp_Resume(void);

// The "RCPB" resource handler: load parses the named file, free frees the
// record with its story and paths, size gives the record's block size.
int Rcp_ResourceHandler(ResRequest* request);
// Parses an open recipe file into a new record (0 when the version line is
// wrong or no memory). `name` is only used in messages.
MHANDLE rcp_LoadRcpFile(MFILE file, const char* name);
// Adds every ";"-separated piece of text to the list (pieces of 64 or more
// characters are refused with a warning). 0.
int rcp_AddPath(const char* text, RcpPath** list, const char* label);
// Adds the machine preferences "MrPath" and "MrDebugPath" to the recipe's
// path list. 1.
int Rcp_AddRegistryPaths(MHANDLE recipe);
// Mount / unmount every entry of a path list in list order (an archive, or a
// directory when the path ends with a separator). 1.
int Rcp_MountPathList(RcpPath* first);
int Rcp_UnmountPathList(RcpPath* first);
// The first path entry of a recipe (0 none).
RcpPath* Rcp_GetPathList(MHANDLE recipe);

int Rcp_GetModuleMode(void);
int Rcp_SetModuleMode(int mode);   // also stores "RCP" "Module Mode"; 0

// Runs the next story entry (loads a level, plays a movie or the credits,
// shows an intro text) or, at the end of the story, falls back to the menu. 1.
int Rcp_RunNextStoryEntry(MHANDLE recipe);
// Moves the story to the LEVEL entry of that name and starts it: 0 when the
// level was started, 1 otherwise.
int Rcp_GotoStoryLevel(MHANDLE recipe, const char* levelName);
// The recipe's section of a saved game: the current disc, the recipe's
// resource name, the position of the current entry. Restore loads the recipe
// by its name (a bare file name only) into *recipe (0 when it does not load).
// 0 always.
int Rcp_SaveFile(SaveTransferFunc transfer, MHANDLE recipe);
int Rcp_RestoreFile(SaveTransferFunc transfer, intptr_t* recipe);

// The disc of the story entry started last (0xFFFFFFFF before the first).
uint32_t Rcp_GetCurrentDisc(void);
// The intro text the last TEXT entry named ("" before any).
const char* Rcp_GetIntroTextName(void);

