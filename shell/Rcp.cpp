/*
 * Parses text recipes into a handle block with a name, mode bits, a list of search paths and a
 * linked story, then steps through that story to run levels, movies, credits and texts.
 * Rcp_ResourceHandler loads and frees recipes for the resource system. Rcp_RunNextStoryEntry moves
 * the record's current entry on, while Rcp_GotoStoryLevel sets it by level name; both open the
 * entry's disc before using its content. The mode and current disc belong to the module, the story
 * position to each recipe. Saved games hold the recipe's name and a 1-based position in place of
 * handles, which mean nothing in another run.
 */
#include "shell/Rcp.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/ContentName.h"
#include "content/Level.h"
#include "core/Memory.h"
#include "core/ModuleLife.h"
#include "core/Scanf.h"
#include "shell/Main.h"
#include "shell/MainPresent.h"
#include "shell/MainSave.h"
#include "shell/Platform.h"


static ModuleLife rcp_life = {"Rcp", nullptr, false, false};
// In local games 0 runs everything, 1 skips the levels, and 2 skips movies and credits. Texts run
// in any mode, and network games load their levels whatever the mode.
static int32_t rcp_moduleMode;                  // 0 at program start
// Holds this value until an entry is run or a saved game is restored. Entries keep their disc in
// one byte, so none of them can produce it.
static uint32_t rcp_currentDisc = 0xFFFFFFFFu;
static char rcp_introText[RCP_STORY_NAME_SIZE];

static ModuleServices* rcp_phs(void)
{
    return ModuleLife_Services(&rcp_life);
}

// ---- Life cycle ---------------------------------------------------------------------------------

int Rcp_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&rcp_life, services, desc, Rcp_SysInitialize) != 0)
        return 1;
    // The descriptor is optional; without one the module is set up but hands out no callbacks.
    if (desc) {
        desc->terminate = Rcp_SysTerminate;
        desc->startup = Rcp_SysStartup;
        desc->shutdown = Rcp_SysShutdown;
        desc->save = Rcp_Save;
        desc->restore = Rcp_Restore;
        desc->pause = Rcp_Pause;
        desc->resume = Rcp_Resume;
    }
    return 0;
}

void Rcp_SysTerminate(void)
{
    ModuleLife_Terminate(&rcp_life);
}

int Rcp_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&rcp_life) != 0)
        return 1;
    // The stored mode wins; without one the current mode is stored.
    char value[10];
    snprintf(value, sizeof value, "%d", int(rcp_moduleMode));
    Platform_GetUserPreference(nullptr, "RCP", "Module Mode", value, int32_t(sizeof value));
    // Ends the text even if the stored value filled all ten bytes, since it is written back and
    // parsed next.
    value[sizeof value - 1] = 0;
    Platform_SetUserPreference(nullptr, "RCP", "Module Mode", value);
    // Text that does not start with a number gives mode 0.
    rcp_moduleMode = int32_t(strtol(value, nullptr, 10));
    ModuleLife_Started(&rcp_life);
    return 0;
}

void Rcp_SysShutdown(void)
{
    ModuleLife_Shutdown(&rcp_life);
}

int Rcp_Save(SaveTransferFunc transfer)
{
    // Only the module header is written here. The recipe name, disc and story position go through
    // Rcp_SaveFile.
    if (ModuleLife_SaveHeader(&rcp_life, transfer, ModuleTag("RcpB"), "Saving: Rcp System ") != 0) {
        ModuleLife_Failed(&rcp_life);
        return 1;
    }
    ModuleLife_Success(&rcp_life);
    return 0;
}

int Rcp_Restore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&rcp_life, transfer, ModuleTag("RcpB")) != 0)
        return 1;
    ModuleLife_Success(&rcp_life);
    return 0;
}

int Rcp_Pause(void)
{
    return 0;
}

void Rcp_Resume(void) {}

// ---- Reading a recipe -----------------------------------------------------------------------------

namespace {

// The entry forms of a story block, in the order they are tried.
struct RcpEntryForm {
    // The leading blank lets a line be indented. The name ends at the first blank and holds at
    // most 255 characters, so the buffer needs 256 bytes.
    const char* format;
    uint32_t kind;
};
// The disc number may be missing: "MOVIE: intro 2" gives disc 2, while "MOVIE: intro" still
// matches and gives disc 0.
const RcpEntryForm rcp_entryForms[] = {
    {" LEVEL: %255s %d", RCP_ENTRY_LEVEL},
    {" MOVIE: %255s %d", RCP_ENTRY_MOVIE},
    {" CREDITS: %255s %d", RCP_ENTRY_CREDITS},
    {" TEXT: %255s %d", RCP_ENTRY_TEXT},
};

bool rcp_ReadLine(ModuleServices* phs, MFILE file, char* line)
{
    return Level_ParseLineWith(phs, file, line, RCP_LINE_SIZE, 0) != 0;
}

// A new story entry block, or 0 (with the allocation message).
MHANDLE rcp_NewEntry(ModuleServices* phs, uint32_t kind, int disc, const char* name)
{
    const size_t length = strnlen(name, RCP_LINE_SIZE - 1);
    // Room for the struct and the name's characters. The terminator has to fit into what the
    // struct itself sets aside for the name.
    MHANDLE handle = phs->handleAlloc(uint32_t(sizeof(RcpStoryEntry) + length));
    if (!handle) {
        phs->errorPrint("rcp_LoadRcpFile: Memory alloc failed in build story game\n");
        return 0;
    }
    auto* entry = static_cast<RcpStoryEntry*>(phs->handleLock(handle));
    entry->kind = kind;
    // One byte is kept, so a disc number above 255 wraps: 300 becomes 44.
    entry->disc = uint8_t(disc);
    entry->next = 0;
    memcpy(entry->name, name, length);
    entry->name[length] = 0;
    phs->handleUnlock(handle);
    return handle;
}

void rcp_FreeStory(ModuleServices* phs, MHANDLE entry)
{
    while (entry) {
        auto* e = static_cast<RcpStoryEntry*>(phs->handleLock(entry));
        // The link lies inside the block about to be freed, so it must be read first.
        MHANDLE next = e->next;
        phs->handleUnlock(entry);
        phs->handleFree(entry);
        entry = next;
    }
}

void rcp_FreePaths(ModuleServices* phs, RcpPath* path)
{
    while (path) {
        RcpPath* next = path->next;
        phs->memFree(path);
        path = next;
    }
}

// Reads a story block after its "STORY:" line. Entries are appended to
// `entries`, up to RCP_MAX_STORY_ENTRIES (*full is set once one was left
// out). Returns false when the block was refused; `line` then holds the
// offending line for the next test.
bool rcp_ReadStory(ModuleServices* phs, MFILE file, char* line, std::vector<MHANDLE>* entries, bool* full,
                   bool* atEnd)
{
    // A file that ends here or before END is not an error: the entries read so far are kept, and
    // *atEnd stops the caller's loop.
    if (!rcp_ReadLine(phs, file, line)) {
        *atEnd = true;
        return true;
    }
    if (!Level_MatchKeyword(line, "BEGIN")) {
        phs->errorPrint("rcp_LoadRcpFile: Expecting BEGIN, got <%s>\n", line);
        return false;
    }
    while (rcp_ReadLine(phs, file, line)) {
        if (Level_MatchKeyword(line, "END"))
            return true;
        char name[RCP_LINE_SIZE];
        for (const RcpEntryForm& form : rcp_entryForms) {
            int disc = 0;
            name[0] = 0;
            // sscanf gives 0 for a line of another form and a negative value for a blank one; both
            // go on to the next form. A line that fits none is passed over without a message.
            if (sscanf(line, form.format, name, &disc) < 1)
                continue;
            // The vector is shared by all STORY blocks of the file, so the bound counts for the
            // whole recipe and not for each block.
            if (entries->size() >= size_t(RCP_MAX_STORY_ENTRIES)) {
                // Said once per recipe: the entries past the bound are left out.
                if (!*full)
                    phs->errorPrint("rcp_LoadRcpFile: Memory alloc failed in build story game\n"
                                    "rcp_LoadRcpFile: a story holds at most %d entries; the rest is left out\n",
                                    int(RCP_MAX_STORY_ENTRIES));
                *full = true;
            } else if (MHANDLE entry = rcp_NewEntry(phs, form.kind, disc, name)) {
                entries->push_back(entry);
            }
            break;
        }
    }
    *atEnd = true;
    return true;
}

void rcp_ReadPaths(ModuleServices* phs, MFILE file, int32_t count, RcpPath** list, bool* atEnd)
{
    char line[RCP_LINE_SIZE];
    int32_t read = 0;
    // A negative count reads to the end of the file, and 0 reads nothing. Lines of another form
    // are reported but not counted: with count 2, the lines PATH, junk, PATH are all taken.
    while (count < 0 || read < count) {
        if (!rcp_ReadLine(phs, file, line)) {
            *atEnd = true;
            return;
        }
        char word[RCP_LINE_SIZE];
        // One line counts as one path here even if rcp_AddPath splits it at semicolons into
        // several.
        if (sscanf(line, " PATH: %255s", word) == 1) {
            rcp_AddPath(word, list, "RCP");
            ++read;
        } else {
            phs->errorPrint("rcp_LoadRcpFile: Unknow directive in PATHS block <%s>\n", line);
        }
    }
}

}  // namespace

MHANDLE rcp_LoadRcpFile(MFILE file, const char* name)
{
    ModuleServices* phs = rcp_phs();
    if (!name)
        name = "";
    // Taken before parsing, so a failure here or in the version test has no lists to release.
    MHANDLE handle = phs->handleAlloc(uint32_t(sizeof(RcpRecord)));
    if (!handle) {
        phs->errorPrint("rcp_LoadRcpFile: Handle Allocation failure, unable to load <%s>\n", name);
        return 0;
    }
    // Filled on the stack and copied into the block at the end, so the block need not stay locked
    // during the allocations for entries and paths.
    RcpRecord record{};

    char line[RCP_LINE_SIZE];
    int major = 0;
    int minor = 0;
    if (!rcp_ReadLine(phs, file, line) || sscanf(line, "RCP %d.%d", &major, &minor) != 2) {
        // Without a file nothing was read into the line buffer, so an empty text is printed
        // instead.
        phs->warningPrint("rcp_LoadRcpFile: Expected \"RCP %%d.%%d\", found <%s>\n", file ? line : "");
        phs->handleFree(handle);
        return 0;
    }
    if (major != 1 || minor != 0) {
        phs->warningPrint("rcp_LoadRcpFile: Version %d.%d found, only 1.0 is supported\n", major, minor);
        phs->handleFree(handle);
        return 0;
    }

    std::vector<MHANDLE> entries;
    bool full = false;
    bool atEnd = false;
    bool pending = false;   // `line` still has to go through the tests
    while (!atEnd) {
        if (!pending && !rcp_ReadLine(phs, file, line))
            break;
        pending = false;
        // Compared at the very start of the line and in upper case, unlike the entry forms, which
        // allow leading blanks.
        if (strncmp(line, "NAME:", 5) == 0) {
            char text[RCP_LINE_SIZE] = "";
            Str_Scanf(line, "NAME: %s", text, sizeof text);
            snprintf(record.name, sizeof record.name, "%.*s", int(RCP_NAME_KEPT), text);
            continue;
        }
        char word[RCP_LINE_SIZE];
        if (sscanf(line, "MODES: %255s", word) == 1) {
            // Each letter sets the bit of its place in the table, in either case: "CS" sets bits 0
            // and 3, giving 9. Unknown letters are ignored, and several MODES lines add up.
            for (const char* c = word; *c; ++c) {
                static const char letters[] = "CTKSMD";
                const char* at = strchr(letters, toupper(static_cast<unsigned char>(*c)));
                if (at && *at)
                    record.modes |= 1u << (at - letters);
            }
            continue;
        }
        if (Level_MatchKeyword(line, "STORY:")) {
            // When BEGIN is missing, the line read in its place is not lost: if it is a PATHS
            // line, its block is still read below. Any other line is dropped after that test.
            if (!rcp_ReadStory(phs, file, line, &entries, &full, &atEnd))
                pending = true;   // the refused line goes on to the PATHS test
            if (!pending)
                continue;
        }
        int32_t pathCount = 0;
        if (sscanf(line, "PATHS: %d", &pathCount) == 1)
            rcp_ReadPaths(phs, file, pathCount, &record.paths, &atEnd);
        pending = false;
    }

    // The story in file order.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        auto* e = static_cast<RcpStoryEntry*>(phs->handleLock(entries[i]));
        e->next = entries[i + 1];
        phs->handleUnlock(entries[i]);
    }
    record.story = entries.empty() ? 0 : entries[0];

    auto* stored = static_cast<RcpRecord*>(phs->handleLock(handle));
    *stored = record;
    phs->handleUnlock(handle);
    return handle;
}

int rcp_AddPath(const char* text, RcpPath** list, const char* label)
{
    ModuleServices* phs = rcp_phs();
    if (!text || !list)
        return 0;
    int32_t held = 0;
    bool full = false;
    // Paths already in the list count towards the bound, so those from the recipe file and those
    // from the registry share it.
    for (const RcpPath* path = *list; path && held < RCP_MAX_PATHS; path = path->next)
        ++held;
    const char* piece = text;
    for (;;) {
        const char* end = strchr(piece, ';');
        const size_t length = end ? size_t(end - piece) : strlen(piece);
        // Ends the loop for an empty text and for the empty rest after a closing semicolon, as in
        // "a;".
        if (!end && length == 0)
            break;
        if (held >= RCP_MAX_PATHS) {
            // Warned once per call, though every further piece is left out.
            if (!full)
                phs->warningPrint("rcp_LoadRcpFile: a path list holds at most %d paths; <%s> is left out\n",
                                  int(RCP_MAX_PATHS), text);
            full = true;
        } else if (length >= size_t(RCP_PATH_SIZE)) {
            phs->warningPrint("rcp_LoadRcpFile: max path exceeded by path: <%s>\n", text);
        } else if (auto* path = static_cast<RcpPath*>(phs->memAlloc(sizeof(RcpPath)))) {
            memcpy(path->path, piece, length);
            path->path[length] = 0;
            phs->statusPrint("Adding <%s> to %s path\n", path->path, label ? label : "");
            // New paths go to the front, so "a;b" ends up as b, a, and later calls come before
            // earlier ones. Mounting follows that order.
            path->next = *list;
            *list = path;
            ++held;
        }
        if (!end)
            break;
        piece = end + 1;
    }
    return 0;
}

int Rcp_ResourceHandler(ResRequest* request)
{
    ModuleServices* phs = rcp_phs();
    if (!request)
        return 0;
    switch (request->op) {
    case RES_OP_LOAD: {
        // The file is closed whether or not parsing worked, and nothing is registered for a recipe
        // that failed to load.
        MFILE file = phs->fileOpen(request->name, "rt");
        if (!file)
            return 0;
        MHANDLE recipe = rcp_LoadRcpFile(file, request->name);
        phs->fileClose(file);
        if (!recipe)
            return 0;
        // The handle itself is the resource's data. The free and size requests, and
        // Rcp_RestoreFile, turn it back with the same cast.
        const intptr_t data = reinterpret_cast<intptr_t>(recipe);
        Res_AddResource(request->type, request->name, data);
        Res_SetFreeOnRelease(data, 1);
        request->data = data;
        return 1;
    }
    case RES_OP_FREE: {
        MHANDLE recipe = reinterpret_cast<MHANDLE>(request->data);
        if (!recipe)
            return 0;
        auto* record = static_cast<RcpRecord*>(phs->handleLock(recipe));
        // Both lists hang on pointers inside the record, so they must go before the block itself,
        // while it is still locked.
        rcp_FreePaths(phs, record->paths);
        rcp_FreeStory(phs, record->story);
        phs->handleUnlock(recipe);
        phs->handleFree(recipe);
        return 0;
    }
    case RES_OP_SIZE:
        // Measures the record block alone; paths and story entries are separate allocations and
        // are not counted.
        request->result = Memory_GetHandleSize(reinterpret_cast<MHANDLE>(request->data));
        return 1;
    default:
        return 0;
    }
}

// ---- Paths ----------------------------------------------------------------------------------------

int Rcp_AddRegistryPaths(MHANDLE recipe)
{
    ModuleServices* phs = rcp_phs();
    if (!recipe)
        return 1;
    auto* record = static_cast<RcpRecord*>(phs->handleLock(recipe));
    struct {
        const char* name;
        const char* label;
    } const sources[] = {{"MrPath", "MESARIDER"}, {"MrDebugPath", "MESARIDER DEBUG"}};
    for (const auto& source : sources) {
        char value[255] = "";
        // A result of 0 means the value was found. As rcp_AddPath puts new paths in front, the
        // debug paths end up before the normal ones, and both before those of the recipe file.
        if (Platform_GetMachinePreference(source.name, value, int32_t(sizeof value)) == 0) {
            value[sizeof value - 1] = 0;
            rcp_AddPath(value, &record->paths, source.label);
        }
    }
    phs->handleUnlock(recipe);
    return 1;
}

int Rcp_MountPathList(RcpPath* first)
{
    for (RcpPath* path = first; path; path = path->next)
        res_FileOpen(path->path);
    // Reports success whatever became of the single paths.
    return 1;
}

int Rcp_UnmountPathList(RcpPath* first)
{
    for (RcpPath* path = first; path; path = path->next)
        res_FileClose(path->path);
    return 1;
}

RcpPath* Rcp_GetPathList(MHANDLE recipe)
{
    if (!recipe)
        return nullptr;
    ModuleServices* phs = rcp_phs();
    auto* record = static_cast<RcpRecord*>(phs->handleLock(recipe));
    // Still usable after the unlock, because the path nodes are allocated apart from the record
    // block. It ends with the recipe, when rcp_FreePaths releases them.
    RcpPath* first = record->paths;
    phs->handleUnlock(recipe);
    return first;
}

// ---- Mode -----------------------------------------------------------------------------------------

int Rcp_GetModuleMode(void)
{
    return rcp_moduleMode;
}

int Rcp_SetModuleMode(int mode)
{
    rcp_moduleMode = mode;
    // Twelve bytes hold the longest 32-bit value, "-2147483648", with its terminator. Stored at
    // once, so the next Rcp_SysStartup reads it back.
    char value[12];
    snprintf(value, sizeof value, "%d", mode);
    Platform_SetUserPreference(nullptr, "RCP", "Module Mode", value);
    return 0;
}

uint32_t Rcp_GetCurrentDisc(void)
{
    return rcp_currentDisc;
}

const char* Rcp_GetIntroTextName(void)
{
    // Points into the module's own buffer, which the next TEXT entry overwrites; it is empty until
    // the first one has run.
    return rcp_introText;
}

// ---- Running the story ----------------------------------------------------------------------------

namespace {

void rcp_CopyName(char* to, const char* name)
{
    // Longer names are cut, and the target must have room for RCP_STORY_NAME_SIZE bytes.
    snprintf(to, RCP_STORY_NAME_SIZE, "%s", name);
}

// Loads the level of a LEVEL entry for the running game type. True when it
// loaded (the scenario state moved on); false after the failure box.
bool rcp_StartLevel(const char* name, bool* skipped)
{
    rcp_CopyName(Main_status.levelName, name);
    int32_t next = SCENARIO_ASKSTART;
    int withObjects = 1;
    switch (Main_status.gameType) {
    case GAMETYPE_LOCAL:
    case GAMETYPE_LOCALSUMMARY:
    case GAMETYPE_COMMANDLINE:
        // A skipped level counts as success: nothing is loaded, and the scenario state stays as it
        // was.
        if (rcp_moduleMode != 0 && rcp_moduleMode != 2) {
            *skipped = true;
            return true;
        }
        break;
    case GAMETYPE_NETCLIENT:
        // A network client loads the level without its objects, while the other game types ask for
        // them. Hosts share the lobby state through the default case.
        withObjects = 0;
        next = SCENARIO_OPENLOBBY;
        break;
    default:
        next = SCENARIO_OPENLOBBY;
        break;
    }
    const int result = Main_LoadLevel(Main_status.levelName, withObjects);
    if (result == 0) {
        Main_SetScenarioState(next);
        return true;
    }
    if (result == MAIN_LOAD_BADCHECKSUM)
        Main_ShowMessage("&6140", "&6141");
    else
        Main_ShowMessage("&6110", "&6111");
    return false;
}

// The entry at a 1-based position of the story, 0 beyond the end.
MHANDLE rcp_EntryAt(ModuleServices* phs, MHANDLE first, uint32_t position)
{
    // Position 0 gives no entry, 1 the first, and 3 in a story of two runs off the end and gives
    // 0.
    MHANDLE entry = position ? first : 0;
    for (uint32_t n = 1; entry && n < position; ++n) {
        auto* e = static_cast<RcpStoryEntry*>(phs->handleLock(entry));
        MHANDLE next = e->next;
        phs->handleUnlock(entry);
        entry = next;
    }
    return entry;
}

}  // namespace

int Rcp_RunNextStoryEntry(MHANDLE recipe)
{
    ModuleServices* phs = rcp_phs();
    if (!recipe) {
        Main_FallBackToMenu();
        return 1;
    }
    auto* record = static_cast<RcpRecord*>(phs->handleLock(recipe));
    MHANDLE entryHandle = 0;
    if (!record->current) {
        // No current entry means either not started or over, and the finished bit tells them
        // apart. A story of A and B runs A, then B; the third call sets the bit, and later calls
        // go to the menu instead of back to A.
        if (!(record->modes & RCP_STORY_FINISHED))
            entryHandle = record->story;
    } else {
        auto* current = static_cast<RcpStoryEntry*>(phs->handleLock(record->current));
        entryHandle = current->next;
        phs->handleUnlock(record->current);
    }
    // The step is stored before the entry runs, so the record already points at this entry while
    // its level or movie is started.
    record->current = entryHandle;
    if (!entryHandle) {
        record->modes |= RCP_STORY_FINISHED;
        phs->handleUnlock(recipe);
        Main_FallBackToMenu();
        return 1;
    }

    auto* entry = static_cast<RcpStoryEntry*>(phs->handleLock(entryHandle));
    // The entry's name is copied out: the steps below may move blocks.
    char name[RCP_STORY_NAME_SIZE];
    rcp_CopyName(name, entry->name);
    const uint32_t kind = entry->kind;
    rcp_currentDisc = entry->disc;
    phs->handleUnlock(entryHandle);

    // The disc must be open before anything is loaded from it. A failure ends the story in the
    // same way as a level that will not load.
    bool failed = Main_OpenResources(int32_t(rcp_currentDisc)) == 0;
    if (!failed) {
        const bool playMedia = rcp_moduleMode == 0 || rcp_moduleMode == 1;
        switch (kind) {
        case RCP_ENTRY_LEVEL: {
            bool skipped = false;
            failed = !rcp_StartLevel(name, &skipped);
            break;
        }
        case RCP_ENTRY_MOVIE:
            if (playMedia) {
                rcp_CopyName(Main_args.movieName, name);
                phs->statusPrint("Rcp_RunNextStoryEntry: movie <%s>\n", Main_args.movieName);
                Main_PlayMovie(Main_args.movieName, 1);
            }
            break;
        case RCP_ENTRY_CREDITS:
            if (playMedia) {
                rcp_CopyName(Main_args.movieName, name);
                phs->statusPrint("Rcp_RunNextStoryEntry: credits over <%s>\n", Main_args.movieName);
                Main_PlayCredits(Main_args.movieName, 1, "CREDITS.TXT", 80000);
            }
            break;
        case RCP_ENTRY_TEXT:
            rcp_CopyName(rcp_introText, name);
            phs->statusPrint("Rcp_RunNextStoryEntry: text <%s> over <hintro.pcx>\n", rcp_introText);
            Main_PlayIntroText(rcp_introText, "hintro.pcx");
            break;
        default:
            break;
        }
    }
    if (failed)
        record->modes |= RCP_STORY_FINISHED;
    // The record is unlocked before the menu fallback, here as on the early exit above.
    phs->handleUnlock(recipe);
    if (failed)
        Main_FallBackToMenu();
    return 1;
}

int Rcp_GotoStoryLevel(MHANDLE recipe, const char* levelName)
{
    ModuleServices* phs = rcp_phs();
    if (!recipe || !levelName)
        return 1;
    auto* record = static_cast<RcpRecord*>(phs->handleLock(recipe));
    if (!record->current)
        record->current = record->story;
    MHANDLE found = 0;
    uint8_t disc = 0;
    for (MHANDLE at = record->story; at && !found;) {
        auto* e = static_cast<RcpStoryEntry*>(phs->handleLock(at));
        // The name must match exactly, case included. If a level stands in the story twice, the
        // first one is taken.
        if (e->kind == RCP_ENTRY_LEVEL && strcmp(e->name, levelName) == 0) {
            found = at;
            disc = e->disc;
        }
        MHANDLE next = e->next;
        phs->handleUnlock(at);
        at = next;
    }
    // An unknown level returns without a box or a menu fallback, and the current disc stays as it
    // was.
    if (!found) {
        phs->handleUnlock(recipe);
        return 1;
    }
    // Position and disc are set before the load, so they stay on this level even if opening or
    // loading fails.
    record->current = found;
    rcp_currentDisc = disc;
    phs->handleUnlock(recipe);

    if (Main_OpenResources(int32_t(disc)) == 0) {
        Main_FallBackToMenu();
        return 1;
    }
    rcp_CopyName(Main_status.levelName, levelName);
    switch (Main_status.gameType) {
    case GAMETYPE_LOCAL:
    case GAMETYPE_LOCALSUMMARY:
    case GAMETYPE_COMMANDLINE:
    case GAMETYPE_NETHOST:
    case GAMETYPE_NETOTHER: {
        // The level in play is released before the new one is loaded. rcp_StartLevel, by contrast,
        // loads without this step.
        Main_UnloadLevel();
        const int result = Main_LoadLevel(Main_status.levelName, 1);
        if (result == MAIN_LOAD_BADCHECKSUM)
            Main_ShowMessage("&6140", "&6141");
        if (result == 0) {
            // Hosts get this state too, whereas rcp_StartLevel sends them to the lobby. It is also
            // the only path that returns 0.
            Main_SetScenarioState(SCENARIO_ASKSTART);
            return 0;
        }
        break;
    }
    // Other game types, such as a network client, load nothing and go straight to the failure box
    // and the menu.
    default:
        break;
    }
    Main_ShowMessage("&6110", "&6111");
    Main_FallBackToMenu();
    return 1;
}

// ---- Saved games ----------------------------------------------------------------------------------

int Rcp_SaveFile(SaveTransferFunc transfer, MHANDLE recipe)
{
    ModuleServices* phs = rcp_phs();
    char name[RCP_STORY_NAME_SIZE] = "";
    Res_GetName(reinterpret_cast<intptr_t>(recipe), name, int32_t(sizeof name));
    phs->statusPrint("Saving: Rcp file %s", name);
    uint32_t disc = rcp_currentDisc;
    // The order is disc, name length, name, position. Rcp_RestoreFile reads in the same order, so
    // a change to one must be made in both.
    Main_TransferDword(transfer, &disc);
    // The bound of 255 keeps the length within the single byte it is written as.
    const size_t length = strnlen(name, 255);
    uint8_t n = uint8_t(length);
    if (transfer(&n, 1) == 0)
        transfer(name, n);
    uint32_t position = 0;
    uint32_t entries = 0;
    if (recipe) {
        auto* record = static_cast<RcpRecord*>(phs->handleLock(recipe));
        for (MHANDLE at = record->story; at;) {
            ++entries;
            // Counted after the increment, so the first entry is 1. The value 0 is left for an
            // empty story or a missing recipe.
            if (at == record->current)
                position = entries;
            auto* e = static_cast<RcpStoryEntry*>(phs->handleLock(at));
            MHANDLE next = e->next;
            phs->handleUnlock(at);
            at = next;
        }
        if (!record->current)
            position = entries;
        phs->handleUnlock(recipe);
    }
    Main_TransferDword(transfer, &position);
    phs->statusPrint(" (Success)\n");
    return 0;
}

int Rcp_RestoreFile(SaveTransferFunc transfer, intptr_t* where)
{
    ModuleServices* phs = rcp_phs();
    uint32_t disc = 0xFFFFFFFFu;
    // If the transfer fails, the current disc keeps its old value.
    if (Main_TransferDword(transfer, &disc) == 0)
        rcp_currentDisc = disc;
    char name[256] = "";
    uint8_t n = 0;
    // The length byte reaches at most 255, so the terminator still falls inside the 256-byte
    // buffer. A failed transfer leaves an empty name, which loads no recipe and gives no warning.
    if (transfer(&n, 1) == 0 && transfer(name, n) == 0)
        name[n] = 0;
    else
        name[0] = 0;
    phs->statusPrint("Restoring: Rcp file %s", name);
    intptr_t recipe = 0;
    // A name from a saved game is loaded only as a bare resource name: no
    // directory part, drive or parent step can steer the load elsewhere.
    if (Content_IsPlainName(name, 256))
        recipe = Res_Alloc(RCP_RESOURCE_TYPE, name);
    else if (name[0])
        phs->warningPrint("Rcp_RestoreFile: <%s> is not a bare recipe name; restored without a recipe\n", name);
    // Receives 0 when no recipe was loaded; the caller may pass null if it does not need the
    // handle.
    if (where)
        *where = recipe;
    uint32_t position = 0;
    // Read even without a recipe, so that whatever follows in the saved game is still found at its
    // place.
    Main_TransferDword(transfer, &position);
    if (recipe) {
        MHANDLE handle = reinterpret_cast<MHANDLE>(recipe);
        auto* record = static_cast<RcpRecord*>(phs->handleLock(handle));
        // A position past the end, for instance because the recipe now holds fewer entries, leaves
        // no current entry.
        record->current = rcp_EntryAt(phs, record->story, position);
        phs->handleUnlock(handle);
    }
    phs->statusPrint("(Success)\n");
    return 0;
}
