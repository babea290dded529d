// Music scripts (resource type "MSCB", files *.msc): numbered cues, each a
// short list of commands that play a track of a music piece (CD_TRACK) or
// jump to another cue (GOTO_CUE). A script moves on whenever the music
// driver reports that the playing piece ended (Music_SysProcess).
//
// File (text; blank lines and lines whose first character after blanks is
// '#' are skipped; a line over 255 characters is cut with a warning):
//   MSC 1.0
//   FLAGS: <unsigned>
//   START_CUE: <1-based cue>
//   CUES: <count, 1..MUSCRIPT_MAX_CUES>
//   CUE <n>          (then BEGIN, commands, END; indentation allowed)
//     CD_TRACK <piece name, up to 16 characters> <track 0..255>
//     GOTO_CUE <1-based cue>
#pragma once

#include <cstdint>

#include "core/Res.h"
#include "core/Services.h"

struct ModuleDesc;

constexpr uint32_t MUSCRIPT_RESOURCE_TYPE = ResType("MSCB");
constexpr int32_t MUSCRIPT_MAX_CUES = 1024;
constexpr int32_t MUSCRIPT_MAX_COMMANDS = 8192;

enum : uint32_t {
    MUSCRIPT_PLAYING = 0x10000,
    MUSCRIPT_STARTED = 0x20000,    // cleared whenever the script starts
    MUSCRIPT_RESTORED = 0x40000,   // restored from a saved game
};

enum : uint32_t {
    MUSCRIPT_CD_TRACK = 1,
    MUSCRIPT_GOTO_CUE = 3,
};

struct MusicCommand {
    uint32_t command;          // MUSCRIPT_CD_TRACK or MUSCRIPT_GOTO_CUE
    char name[17];             // CD_TRACK's piece name
    uint8_t argument;          // CD_TRACK's track
    uint8_t reserved;
    int32_t target;            // GOTO_CUE's 0-based target cue; -1 when the number names no cue
    int32_t next;              // index of the next command of the cue, -1 at the end
};

struct MusicCue {
    uint32_t reserved;
    int32_t current;           // command being run, -1 for none
    int32_t first;             // first command, -1 for none
};

// One movable block: this header, then cueCount cues, then commandCount commands.
struct MusicScript {
    uint32_t flags;            // the file's FLAGS | MUSCRIPT_*
    int32_t cueCount;
    int32_t startCue;          // 0-based
    uint32_t piece;            // current piece handle (Music), 0 for none
    int32_t currentCue;        // 0-based
    int32_t commandCount;
};
MusicCue* MuScript_Cues(MusicScript* script);
MusicCommand* MuScript_Commands(MusicScript* script);

// ---- Life cycle ("MuScript") ----
int MuScript_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void MuScript_SysTerminate(void);
int MuScript_SysStartup(void);
void MuScript_SysShutdown(void);
int MuScript_SysSave(SaveTransferFunc transfer);
int MuScript_SysRestore(SaveTransferFunc transfer);
int MuScript_SysOpen(void);       // per level: 0, 1 when already open
int MuScript_SysClose(void);      // 0, 1 when not open

// The "MSCB" resource handler (registered by startup).
int MuScript_LoadResource(ResRequest* request);
// Parses a script from text; the block's handle, or 0 for a bad script.
MHANDLE MuScript_ParseText(const char* text, int32_t size);
// Frees a script block (stops and closes its piece).
void MuScript_FreeScript(MHANDLE script);

int MuScript_Start(MHANDLE script);   // 0
int MuScript_Stop(MHANDLE script);    // 0
// The per-frame pump: script 0 drops every message. Result of the last command run, 1 when none ran.
int Music_SysProcess(MHANDLE script);
int MuScript_SaveScript(SaveTransferFunc transfer, MHANDLE script);
int MuScript_RestoreScript(SaveTransferFunc transfer, MHANDLE* script);
uint32_t MuScript_GetVolume(void);
void MuScript_SetVolume(uint32_t volume);
