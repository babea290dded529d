// Music scripts: parsing into one movable block, running cues and commands,
// the message pump, and the script reference in saved games.
#include "devices/MuScript.h"

#include "core/Memory.h"
#include "core/Module.h"
#include "core/ModuleLife.h"
#include "devices/Drivers.h"
#include "devices/Music.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
ModuleLife muscript_life = {"MuScript", nullptr, false, false};
bool muscript_opened;
uint32_t muscript_volume = 26;
MHANDLE muscript_current;        // the script started last, for volume changes
// Set only when the resource system accepted this module's handler, so that shutdown does not
// remove a handler registered by someone else.
bool muscript_ownsHandler;

// Includes the terminating zero, so a line holds at most 255 characters, its line end among them.
constexpr int32_t kLineSize = 256;

ModuleServices* phs()
{
    return ModuleLife_Services(&muscript_life);
}

// A source of text lines: fgets-like.
struct LineSource {
    // Returns null at the end of the text. A complete line keeps its newline, by which
    // muScript_ReadLine tells it from one cut by the buffer.
    char* (*gets)(void* context, char* buffer, int32_t size);
    void* context;
};

// A read position in text owned by the caller; left counts the bytes still to come, so the text
// needs no terminating zero.
struct MemoryText {
    const char* p;
    int32_t left;
};

char* memory_Gets(void* context, char* buffer, int32_t size)
{
    auto* m = static_cast<MemoryText*>(context);
    // A size of 1 has room for the zero alone; going on would hand out empty lines for ever
    // without using up any text.
    if (m->left <= 0 || size <= 1)
        return nullptr;
    int32_t n = 0;
    while (n < size - 1 && m->left > 0) {
        char c = *m->p++;
        --m->left;
        buffer[n++] = c;
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    return buffer;
}

char* file_Gets(void* context, char* buffer, int32_t size)
{
    return phs()->fileGets(static_cast<MFILE>(context), buffer, size);
}

// The next line that is not blank or a comment, without its line end; false at the end.
bool muScript_ReadLine(LineSource& source, char* line)
{
    for (;;) {
        if (!source.gets(source.context, line, kLineSize))
            return false;
        size_t n = strlen(line);
        // A full buffer without a newline means the line goes on. A line of 254 characters and its
        // newline also fills 255 places, but ends in the newline and passes whole.
        if (n > 0 && line[n - 1] != '\n' && n == kLineSize - 1) {
            // Longer than the line buffer: the rest is dropped.
            phs()->warningPrint("muScript_Load: line too long, cut to %d characters\n", kLineSize - 1);
            char rest[kLineSize];
            // The remainder has to be read away here, or the next call would take it for a line of
            // its own.
            while (source.gets(source.context, rest, kLineSize)) {
                size_t r = strlen(rest);
                if (r > 0 && rest[r - 1] == '\n')
                    break;
            }
        }
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        // Leading blanks are skipped only for this test and stay in the buffer. The cue and
        // command patterns allow for them; the header patterns do not, so header lines must start
        // in the first column.
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == 0 || *p == '#')
            continue;
        return true;
    }
}

// Compares the start of the line only, so any text may follow the word.
bool muScript_Begins(const char* line, const char* word)
{
    while (*line == ' ' || *line == '\t')
        ++line;
    return strncmp(line, word, strlen(word)) == 0;
}

// Reads the header first, then the cues into growing vectors, since the number of commands is
// known only at the end, and finally copies everything into one block. A bad header gives null; a
// bad line in the body is reported and skipped. The source stays open for the caller to close.
MHANDLE muScript_Load(LineSource source)
{
    ModuleServices* s = phs();
    char line[kLineSize];
    // Header errors are collected rather than returned at once, so a single load reports all of
    // them.
    bool bad = false;
    bool more = muScript_ReadLine(source, line);
    int major = 0, minor = 0;
    if (!more || sscanf(line, "MSC %d.%d", &major, &minor) != 2) {
        s->warningPrint("muScript_Load: Expecting 'MSC (major#).(minor#)'\n");
        s->warningPrint("got <%s>\n", more ? line : "");
        bad = true;
    } else if (major != 1 || minor != 0) {
        s->warningPrint("muScript_Load: Invalid version # <%d,%d> supported version is: <%d.%d>\n", major, minor, 1,
                        0);
        bad = true;
    }
    more = muScript_ReadLine(source, line);
    unsigned flags = 0;
    // The next line is read only on a match. If FLAGS is missing, the same line is tried as
    // START_CUE, and one missing line does not cause errors for those after it.
    if (more && sscanf(line, "FLAGS: %u", &flags) == 1) {
        more = muScript_ReadLine(source, line);
    } else {
        s->warningPrint("muScript_Load: Expecting 'FLAGS: FLAGS'\n");
        s->warningPrint("got <%s>\n", more ? line : "");
        bad = true;
    }
    int startCue = 0;
    if (more && sscanf(line, "START_CUE: %d", &startCue) == 1) {
        more = muScript_ReadLine(source, line);
    } else {
        s->warningPrint("muScript_Load: Expecting 'START_CUE: CUE#'\n");
        s->warningPrint("got <%s>\n", more ? line : "");
        bad = true;
    }
    int cueCount = 0;
    if (!more || sscanf(line, "CUES: %d", &cueCount) != 1) {
        s->warningPrint("muScript_Load: Expecting 'CUES: CUE_COUNT'\n");
        s->warningPrint("got <%s>\n", more ? line : "");
        bad = true;
    } else if (cueCount < 1 || cueCount > MUSCRIPT_MAX_CUES) {
        s->warningPrint("muScript_Load: cue count %d outside 1..%d\n", cueCount, MUSCRIPT_MAX_CUES);
        bad = true;
    }
    // Must come before the vectors: cueCount may still be negative or huge here, and it sets the
    // size of the first one.
    if (bad)
        return nullptr;

    std::vector<MusicCue> cues(static_cast<size_t>(cueCount), MusicCue{0, -1, -1});
    // Commands of all cues share this array and link to each other by index. Indexes stay right
    // when the vector grows and when the commands are copied into the block, where pointers would
    // not.
    std::vector<MusicCommand> commands;
    while (muScript_ReadLine(source, line)) {
        int number = 0;
        if (sscanf(line, " CUE %d", &number) != 1) {
            s->errorPrint("muScript_LoadMuScriptFile: Expecting CUE #, got <%s>\n", line);
            continue;
        }
        // The 0-based index in 64 bits: the lowest number has no int below it.
        const int64_t wide = int64_t(number) - 1;
        // After a rejected cue number the lines of its block are read by this outer loop, which
        // reports and skips each until the next CUE line, so they never end up in another cue.
        if (wide < 0 || wide >= cueCount) {
            s->errorPrint("muScript_LoadMuScriptFile: Cue index %lld out of range.\n", static_cast<long long>(wide));
            continue;
        }
        const int index = int(wide);
        if (!muScript_ReadLine(source, line))
            break;
        if (!muScript_Begins(line, "BEGIN")) {
            s->errorPrint("muScript_LoadMuScriptFile: Expecting BEGIN, got <%s>\n", line);
            continue;
        }
        int32_t blockFirst = -1, blockLast = -1;
        // The end of the text closes a block as END does; the commands read so far are kept.
        while (muScript_ReadLine(source, line) && !muScript_Begins(line, "END")) {
            char a[17] = "", b[17] = "", c[17] = "", d[17] = "";
            MusicCommand cmd{};
            cmd.target = -1;
            cmd.next = -1;
            if (sscanf(line, " CD_TRACK %16s %16s %16s %16s", a, b, c, d) >= 2) {
                char* end = nullptr;
                long track = strtol(b, &end, 10);
                // The track is stored in one byte, so it is checked while still a long: 256 would
                // otherwise become track 0.
                if (end == b || track < 0 || track > 255) {
                    s->errorPrint("muScript_Load: Unrecognized command: <%s>\n", line);
                    continue;
                }
                cmd.command = MUSCRIPT_CD_TRACK;
                snprintf(cmd.name, sizeof cmd.name, "%s", a);
                cmd.argument = static_cast<uint8_t>(track);
            } else if (sscanf(line, " GOTO_CUE %16s %16s %16s %16s", a, b, c, d) >= 1) {
                // A number that names no cue (0, negative, past the largest
                // script, not a number) keeps -1: the jump stops the script.
                char* end = nullptr;
                const long number = strtol(a, &end, 10);
                cmd.command = MUSCRIPT_GOTO_CUE;
                // Cues count from 1 in the text and from 0 in memory: GOTO_CUE 3 gives target 2. A
                // number above this script's own cue count can still pass here; muScript_RunCue
                // tests it against cueCount.
                cmd.target = end != a && number >= 1 && number <= MUSCRIPT_MAX_CUES ? int32_t(number - 1) : -1;
            } else {
                s->errorPrint("muScript_Load: Unrecognized command: <%s>\n", line);
                continue;
            }
            if (static_cast<int32_t>(commands.size()) >= MUSCRIPT_MAX_COMMANDS) {
                s->errorPrint("muScript_Load: more than %d commands\n", MUSCRIPT_MAX_COMMANDS);
                // Reading goes on past the limit so that END is still found and the following cues
                // are parsed in step.
                continue;
            }
            commands.push_back(cmd);
            int32_t at = static_cast<int32_t>(commands.size()) - 1;
            if (blockLast >= 0)
                commands[static_cast<size_t>(blockLast)].next = at;
            else
                blockFirst = at;
            blockLast = at;
        }
        // The block's commands go in front of any the cue already had.
        if (blockFirst >= 0) {
            // If a cue's first block made commands 0 and 1 and a second one makes 2 and 3, command
            // 3 now leads to 0 and the cue starts at 2, giving the order 2, 3, 0, 1. For a cue
            // without commands the old first index ends the chain.
            commands[static_cast<size_t>(blockLast)].next = cues[static_cast<size_t>(index)].first;
            cues[static_cast<size_t>(index)].first = blockFirst;
        }
    }

    uint32_t bytes = static_cast<uint32_t>(sizeof(MusicScript) + cues.size() * sizeof(MusicCue) +
                                           commands.size() * sizeof(MusicCommand));
    MHANDLE h = s->handleAlloc(bytes);
    if (!h) {
        s->errorPrint("muScript_LoadMuScriptFile: Memory handle Allocation failure\n");
        return nullptr;
    }
    auto* script = static_cast<MusicScript*>(s->handleLock(h));
    // Zeroing also sets piece to 0, which means that no music piece is open.
    memset(script, 0, bytes);
    script->flags = flags & 0xFFFFu;   // the upper bits are the script's own state
    // Has to be set before MuScript_Commands is called below, which finds the commands by skipping
    // this many cues.
    script->cueCount = cueCount;
    // A start cue that names no cue is kept as -1 (the lowest number has no int below it).
    script->startCue = startCue >= 1 && startCue <= cueCount ? startCue - 1 : -1;
    script->commandCount = static_cast<int32_t>(commands.size());
    memcpy(MuScript_Cues(script), cues.data(), cues.size() * sizeof(MusicCue));
    // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
    if (!commands.empty())
        memcpy(MuScript_Commands(script), commands.data(), commands.size() * sizeof(MusicCommand));
    s->handleUnlock(h);
    return h;
}

// Every successful lock needs a muScript_Unlock with the same handle. Both accept a null handle,
// so callers can pass muscript_current untested.
MusicScript* muScript_Lock(MHANDLE h)
{
    return h ? static_cast<MusicScript*>(phs()->handleLock(h)) : nullptr;
}

void muScript_Unlock(MHANDLE h)
{
    if (h)
        phs()->handleUnlock(h);
}

bool muScript_CueValid(const MusicScript* s, int32_t cue)
{
    return cue >= 0 && cue < s->cueCount;
}

// Gives null for an index outside the command array; the -1 that ends a chain is handled this way,
// without a test of its own.
MusicCommand* muScript_Command(MusicScript* s, int32_t index)
{
    return index >= 0 && index < s->commandCount ? &MuScript_Commands(s)[index] : nullptr;
}

// The cue index must already be checked. Each entry into a cue goes through here, so a cue that is
// visited again starts from its first command.
void muScript_ResetCue(MusicScript* s, int32_t cue)
{
    MusicCue& c = MuScript_Cues(s)[cue];
    c.current = c.first;
}

// Clearing the id makes a second call harmless and marks the script as having no piece.
void muScript_ClosePiece(MusicScript* s)
{
    if (!s->piece)
        return;
    Music_StopPiece(s->piece);
    Music_ClosePiece(s->piece);
    s->piece = 0;
}

// Runs the current command of the current cue. A chain of jumps that reaches
// no track stops the script after as many jumps as it has cues.
int muScript_RunCue(MusicScript* s)
{
    // Two cues that only jump to each other show the limit: jumps 0 and 1 are followed, and at
    // jumps = 2 the third GOTO_CUE stops the script. By then every cue has had its chance to reach
    // a track.
    for (int32_t jumps = 0;; ++jumps) {
        if (!muScript_CueValid(s, s->currentCue))
            return 1;
        MusicCommand* cmd = muScript_Command(s, MuScript_Cues(s)[s->currentCue].current);
        if (!cmd)
            return 1;
        if (cmd->command == MUSCRIPT_CD_TRACK) {
            // The old piece goes first, so if opening or playing the new one fails, the script is
            // left with no piece rather than an outdated id.
            muScript_ClosePiece(s);
            uint32_t piece = Music_OpenPiece(0, cmd->name, cmd->argument, 0);
            if (!piece)
                return 1;
            float volume = static_cast<float>(muscript_volume);
            // Set before playing, so the track starts at the current volume.
            Music_SetParam(piece, 1, 1, &volume);
            int result = Music_PlayPiece(piece);
            // The script keeps the id only of a piece that plays; one that fails to start is
            // closed here, as nothing else would know its id.
            if (result == 0)
                s->piece = piece;
            else
                Music_ClosePiece(piece);
            return result;
        }
        if (cmd->command != MUSCRIPT_GOTO_CUE)
            return 1;
        const int32_t target = cmd->target;
        // An invalid target is a quiet stop, while too many jumps are also reported. Either way
        // the cleared playing flag keeps later messages from running the cue again.
        if (!muScript_CueValid(s, target) || jumps >= s->cueCount) {
            if (jumps >= s->cueCount)
                phs()->errorPrint("muScript_RunCue: GOTO_CUE loop without a track; the script stops\n");
            s->flags &= ~MUSCRIPT_PLAYING;
            return 1;
        }
        s->currentCue = target;
        muScript_ResetCue(s, target);
    }
}

// Steps to the next command of the cue, or else to the first command of the following cue, and
// runs it. Past the last cue the script stops playing; its piece stays open until MuScript_Stop,
// MuScript_FreeScript or another track closes it. Returns 0 only when a new track has started.
int muScript_NextCue(MusicScript* s)
{
    if (!muScript_CueValid(s, s->currentCue)) {
        s->flags &= ~MUSCRIPT_PLAYING;
        return 1;
    }
    MusicCue& cue = MuScript_Cues(s)[s->currentCue];
    MusicCommand* cmd = muScript_Command(s, cue.current);
    if (cmd && muScript_Command(s, cmd->next)) {
        cue.current = cmd->next;
    } else {
        int32_t next = s->currentCue + 1;
        if (!muScript_CueValid(s, next)) {
            s->flags &= ~MUSCRIPT_PLAYING;
        } else {
            s->currentCue = next;
            muScript_ResetCue(s, next);
        }
    }
    if ((s->flags & MUSCRIPT_PLAYING) && muScript_CueValid(s, s->currentCue) &&
        muScript_Command(s, MuScript_Cues(s)[s->currentCue].current))
        return muScript_RunCue(s);
    return 1;
}
}  // namespace

MusicCue* MuScript_Cues(MusicScript* script)
{
    // The block is the script header, then the cues, then the commands. The pointer is good only
    // while the script is locked.
    return reinterpret_cast<MusicCue*>(script + 1);
}

MusicCommand* MuScript_Commands(MusicScript* script)
{
    return reinterpret_cast<MusicCommand*>(MuScript_Cues(script) + script->cueCount);
}

// ---- Life cycle ----

int MuScript_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&muscript_life, services, desc, MuScript_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = MuScript_SysTerminate;
        desc->startup = MuScript_SysStartup;
        desc->shutdown = MuScript_SysShutdown;
        desc->save = MuScript_SysSave;
        desc->restore = MuScript_SysRestore;
        desc->pause = [] { return 0; };
        desc->resume = [] {};
    }
    return 0;
}

void MuScript_SysTerminate(void)
{
    ModuleLife_Terminate(&muscript_life);
}

int MuScript_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&muscript_life) != 0)
        return 1;
    muscript_opened = false;
    char text[20];
    snprintf(text, sizeof text, "%d", static_cast<int>(muscript_volume));
    Drivers_ServiceGetKey(APP_KEY_USER, "Music", "Volume", text, sizeof text);
    text[sizeof text - 1] = 0;
    Drivers_ServiceSetKey(APP_KEY_USER, "Music", "Volume", text);
    muscript_ownsHandler = Res_RegisterType(MUSCRIPT_RESOURCE_TYPE, MuScript_LoadResource) == 1;
    ModuleLife_Started(&muscript_life);
    return 0;
}

void MuScript_SysShutdown(void)
{
    ModuleLife_Shutdown(&muscript_life);
    if (muscript_ownsHandler)
        Res_UnregisterType(MUSCRIPT_RESOURCE_TYPE);
    muscript_ownsHandler = false;
    // Scripts are not freed here; forgetting the handle keeps MuScript_SetVolume from locking one
    // that may be gone later.
    muscript_current = nullptr;
}

int MuScript_SysSave(SaveTransferFunc transfer)
{
    // Writes just the module's header; a script's name and cue are stored separately by
    // MuScript_SaveScript.
    return ModuleLife_SaveHeader(&muscript_life, transfer, ModuleTag("MscB"), "Saving: MuScript System ");
}

int MuScript_SysRestore(SaveTransferFunc transfer)
{
    return ModuleLife_RestoreHeader(&muscript_life, transfer, ModuleTag("MscB"));
}

int MuScript_SysOpen(void)
{
    ModuleServices* s = phs();
    s->statusPrint("Open: MuScript System ");
    // The flag serves to pair open with close; loading and running scripts do not test it.
    if (muscript_opened) {
        s->statusPrint("(Fail)\n");
        s->errorPrint("MuScript_SysStartup: Attempt to reopen MuScript system\n");
        return 1;
    }
    muscript_opened = true;
    s->statusPrint("(Success)\n");
    return 0;
}

int MuScript_SysClose(void)
{
    ModuleServices* s = phs();
    s->statusPrint("Close: MuScript System ");
    if (!muscript_opened) {
        s->statusPrint("(Fail)\n");
        return 1;
    }
    muscript_opened = false;
    s->statusPrint("(Success)\n");
    return 0;
}

// ---- Resources ----

MHANDLE MuScript_ParseText(const char* text, int32_t size)
{
    MemoryText m{text, size};
    return muScript_Load(LineSource{memory_Gets, &m});
}

void MuScript_FreeScript(MHANDLE h)
{
    if (!h)
        return;
    MusicScript* s = muScript_Lock(h);
    // The piece id is stored in the block, so the music must be closed before the block is freed.
    muScript_ClosePiece(s);
    muScript_Unlock(h);
    if (muscript_current == h)
        muscript_current = nullptr;
    phs()->handleFree(h);
}

// Returns 1 when the request was carried out and 0 when it was not. The resource's data value is
// the script handle itself.
int MuScript_LoadResource(ResRequest* request)
{
    if (request->type != MUSCRIPT_RESOURCE_TYPE)
        return 0;
    switch (request->op) {
    case RES_OP_LOAD: {
        MFILE file = phs()->fileOpen(request->name, "rb");
        if (!file)
            return 0;
        MHANDLE h = muScript_Load(LineSource{file_Gets, file});
        int result = 0;
        if (h) {
            if (Res_AddResource(request->type, request->name, reinterpret_cast<intptr_t>(h)) == 1) {
                Res_SetFreeOnRelease(reinterpret_cast<intptr_t>(h), 1);
                result = 1;
            } else {
                // Without an entry in the resource table nobody else holds the handle. A plain
                // free is enough, since a script just parsed has no piece open.
                phs()->handleFree(h);
            }
        }
        phs()->fileClose(file);
        return result;
    }
    case RES_OP_FREE:
        MuScript_FreeScript(reinterpret_cast<MHANDLE>(request->data));
        return 1;
    case RES_OP_SIZE:
        request->result = request->data ? Memory_GetHandleSize(reinterpret_cast<MHANDLE>(request->data)) : 0;
        return 1;
    default:
        return 0;
    }
}

// ---- Running ----

int MuScript_Start(MHANDLE h)
{
    MusicScript* s = muScript_Lock(h);
    if (!s)
        return 0;
    s->flags &= ~MUSCRIPT_STARTED;
    s->flags |= MUSCRIPT_PLAYING;
    // A restored script goes on at the cue from the saved game instead of its start cue. The flag
    // is used up by this, so the next start begins at the start cue again.
    if (!(s->flags & MUSCRIPT_RESTORED)) {
        if (muScript_CueValid(s, s->startCue)) {
            s->currentCue = s->startCue;
            muScript_ResetCue(s, s->startCue);
        } else {
            s->flags &= ~(MUSCRIPT_PLAYING | MUSCRIPT_STARTED);
        }
    } else {
        s->flags &= ~MUSCRIPT_RESTORED;
    }
    // A fresh script has currentCue 0, which is a valid cue; it is the playing flag that keeps a
    // script without a start cue silent.
    if (muScript_CueValid(s, s->currentCue) && (s->flags & MUSCRIPT_PLAYING))
        muScript_RunCue(s);
    muScript_Unlock(h);
    muscript_current = h;
    return 0;
}

int MuScript_Stop(MHANDLE h)
{
    MusicScript* s = muScript_Lock(h);
    if (!s)
        return 0;
    muScript_ClosePiece(s);
    s->flags &= ~MUSCRIPT_PLAYING;
    muScript_Unlock(h);
    if (muscript_current == h)
        muscript_current = nullptr;
    return 0;
}

int Music_SysProcess(MHANDLE h)
{
    uint32_t piece = 0;
    int32_t type = 0, value = 0;
    if (!h) {
        // Messages are drained even without a script, so that old ones do not pile up and reach a
        // script started later.
        while (Music_GetMessage(&piece, &type, &value) == 0) {
        }
        return 1;
    }
    int result = 1;
    MusicScript* s = muScript_Lock(h);
    while (Music_GetMessage(&piece, &type, &value) == 0) {
        // Running a cue inside this loop can replace the piece. Messages still queued for the old
        // one are dropped here, so they cannot move the script on a second time.
        if (piece != s->piece) {
            phs()->errorPrint("Music_SysProcess: Unrecognized music piece id <%d>.\n", static_cast<int>(piece));
            continue;
        }
        switch (type) {
        // Types 1 and 2 both move the script on, 3 changes nothing, and 4 runs the current command
        // again, which closes the piece and opens it anew. With several messages waiting, the
        // result is that of the last one that ran something.
        case 1:
        case 2:
            result = muScript_NextCue(s);
            break;
        case 3:
            break;
        case 4:
            if (muScript_CueValid(s, s->currentCue) && (s->flags & MUSCRIPT_PLAYING))
                result = muScript_RunCue(s);
            break;
        default:
            phs()->errorPrint("Music_SysProcess: Unrecognized music message from the dll <%d>.\n", type);
            break;
        }
    }
    muScript_Unlock(h);
    return result;
}

int MuScript_SaveScript(SaveTransferFunc transfer, MHANDLE h)
{
    ModuleServices* s = phs();
    char name[512] = "";
    Res_GetName(reinterpret_cast<intptr_t>(h), name, sizeof name);
    s->statusPrint("Saving: MuScript file %s", name);
    size_t length = strlen(name);
    // The length is stored in one byte, so a name of 300 characters is saved as its first 255. The
    // record is this byte, the name and the cue index; the position inside the cue is not saved.
    uint8_t n = static_cast<uint8_t>(length > 255 ? 255 : length);
    int r = transfer(&n, 1);
    r |= transfer(name, n);
    MusicScript* script = muScript_Lock(h);
    uint32_t cue = script ? static_cast<uint32_t>(script->currentCue) : 0;
    muScript_Unlock(h);
    r |= ModuleLife_TransferDword(transfer, &cue);
    s->statusPrint(" (Success)\n");
    return r ? 1 : 0;
}

int MuScript_RestoreScript(SaveTransferFunc transfer, MHANDLE* out)
{
    ModuleServices* s = phs();
    uint8_t n = 0;
    char name[256] = "";
    int r = transfer(&n, 1);
    r |= transfer(name, n);
    // n is at most 255, the last place of the buffer, so the terminating zero fits.
    name[n] = 0;
    s->statusPrint("Restoring: MuScript file %s", name);
    uint32_t cue = 0;
    r |= ModuleLife_TransferDword(transfer, &cue);
    if (r) {
        s->statusPrint("(Fail)\n");
        return 1;
    }
    // The whole record has been read by now, so even if the script cannot be loaded, the save data
    // stands at the next item.
    auto h = reinterpret_cast<MHANDLE>(Res_Alloc(MUSCRIPT_RESOURCE_TYPE, name));
    if (out)
        *out = h;
    // A script that no longer loads is skipped: there is nothing to resume.
    if (h) {
        MusicScript* script = muScript_Lock(h);
        script->flags |= MUSCRIPT_RESTORED;
        int32_t c = static_cast<int32_t>(cue);
        // The script is loaded afresh from its resource and may have fewer cues than when the game
        // was saved. A valid cue resumes at its first command, and nothing plays until
        // MuScript_Start.
        if (muScript_CueValid(script, c)) {
            script->currentCue = c;
            muScript_ResetCue(script, c);
        } else {
            script->flags &= ~MUSCRIPT_PLAYING;
        }
        muScript_Unlock(h);
    }
    s->statusPrint("(Success)\n");
    return 0;
}

uint32_t MuScript_GetVolume(void)
{
    return muscript_volume;
}

void MuScript_SetVolume(uint32_t volume)
{
    muscript_volume = volume;
    char text[20];
    snprintf(text, sizeof text, "%d", static_cast<int>(volume));
    Drivers_ServiceSetKey(APP_KEY_USER, "Music", "Volume", text);
    // Only a piece that is already open needs the change now; muScript_RunCue gives later tracks
    // the stored volume. With no current script, lock and unlock both do nothing.
    MusicScript* s = muScript_Lock(muscript_current);
    if (s && s->piece) {
        float v = static_cast<float>(volume);
        Music_SetParam(s->piece, 1, 1, &v);
    }
    muScript_Unlock(muscript_current);
}
