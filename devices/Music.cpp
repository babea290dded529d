// The Music module: every music driver loaded together, pieces addressed by
// driver position and piece id.
#include "devices/Music.h"

#include "core/List.h"
#include "core/Module.h"
#include "core/ModuleLife.h"
#include "devices/Drivers.h"

namespace {
// Routes piece requests to the loaded music drivers through one shared list. Startup builds that
// list, Music_OpenDriver loads its libraries and sets music_loaded, and piece calls fail until
// then. Music_OpenPiece packs a driver's position and piece id into a handle, which music_ForPiece
// takes apart again for the calls on that piece. Music_GetMessage builds its handles the same way,
// so a message can be matched to the piece that was opened. Shutdown unloads the libraries and
// frees the list.
ModuleLife music_life = {"Music", nullptr, false, false};
LIST music_list;
bool music_loaded;
int32_t music_pauseCount;
uint32_t music_startupArgument;
void (*music_applyVolumes)(void);

MusicDriverRecord* music_Record(uint32_t position)
{
    // The cast relies on Music_SysStartup having asked for list entries of
    // sizeof(MusicDriverRecord).
    return reinterpret_cast<MusicDriverRecord*>(Drivers_GetNth(music_list, position));
}

// The driver that a piece handle names, and the driver's own piece id.
MusicDriverRecord* music_ForPiece(uint32_t piece, int32_t* id)
{
    if (!music_loaded || piece == 0)
        return nullptr;
    // For example 0x02000005 gives position 2, so the record at index 1, and id 5. Position 0 is
    // never handed out, so a handle without one is rejected.
    uint32_t position = piece >> 24;
    if (position == 0)
        return nullptr;
    MusicDriverRecord* r = music_Record(position - 1);
    if (!r || !r->common.hModule)
        return nullptr;
    *id = static_cast<int32_t>(piece & 0xFFFFFFu);
    return r;
}

void music_Unload()
{
    if (!music_loaded)
        return;
    for (uint32_t i = 0; MusicDriverRecord* r = music_Record(i); ++i) {
        if (!r->common.hModule)
            continue;
        // Shutdown is code inside the library, so it has to run before the library is unloaded.
        if (r->common.Shutdown)
            r->common.Shutdown();
        Drivers_Unload(&r->common);
    }
    music_loaded = false;
}
}  // namespace

int Music_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&music_life, services, desc, Music_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Music_SysTerminate;
        desc->startup = Music_SysStartup;
        desc->shutdown = Music_SysShutdown;
        // Null because this module saves nothing itself; MuScript has save and restore functions
        // of its own.
        desc->save = nullptr;
        desc->restore = nullptr;
        desc->pause = Music_Pause;
        desc->resume = Music_Resume;
    }
    return 0;
}

void Music_SysTerminate(void)
{
    // Does nothing after a normal shutdown, since music_loaded is already false by then.
    music_Unload();
    ModuleLife_Terminate(&music_life);
}

int Music_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&music_life) != 0)
        return 1;
    // Only lists the drivers; no library is loaded before Music_OpenDriver.
    music_list = Drivers_ListDrivers(DRIVER_KIND_MUSIC, sizeof(MusicDriverRecord));
    music_pauseCount = 0;
    ModuleLife_Started(&music_life);
    return 0;
}

void Music_SysShutdown(void)
{
    // Read before ModuleLife_Shutdown is handed the record, so the test below sees the state on
    // entry.
    bool started = music_life.started;
    ModuleLife_Shutdown(&music_life);
    if (!started)
        return;
    // Must come before the list is freed, because unloading walks its records.
    music_Unload();
    if (music_list)
        Drivers_FreeList(music_list);
    music_list = 0;
}

int Music_Pause(void)
{
    if (!music_loaded)
        return 0;
    // Only the outermost pause reaches the drivers. Two pauses and two resumes take the count
    // through 1, 2, 1, 0, and the drivers resume at the last step.
    if (music_pauseCount == 0)
        for (uint32_t i = 0; MusicDriverRecord* r = music_Record(i); ++i)
            if (r->common.hModule && r->common.Pause)
                r->common.Pause();
    ++music_pauseCount;
    return 0;
}

void Music_Resume(void)
{
    if (music_pauseCount == 0)
        return;
    // The count drops even when the drivers have been closed meanwhile, so it can still return to
    // 0.
    if (--music_pauseCount == 0 && music_loaded)
        for (uint32_t i = 0; MusicDriverRecord* r = music_Record(i); ++i)
            if (r->common.hModule && r->common.Resume)
                r->common.Resume();
}

int Music_OpenDriver(void)
{
    if (music_loaded)
        return 0;
    for (uint32_t i = 0; MusicDriverRecord* r = music_Record(i); ++i) {
        // A driver that fails to load is skipped but keeps its place in the list, so the positions
        // used in handles don't shift.
        if (Drivers_Load(&r->common, MUSIC_DRIVER_EXPORTS) != 0)
            continue;
        // Reset for each driver, so none sees a value left by the one before. Being static, it
        // also outlives the Startup call that gets its address.
        music_startupArgument = 0;
        if (r->common.Startup)
            r->common.Startup(&music_startupArgument);
        music_loaded = true;
    }
    // Runs after every driver's Startup, and even when none loaded, but not when the module was
    // already open.
    if (music_applyVolumes)
        music_applyVolumes();
    return music_loaded ? 0 : 1;
}

void Music_CloseDriver(void)
{
    music_Unload();
}

int Music_IsOpen(void)
{
    return music_loaded ? 1 : 0;
}

uint32_t Music_OpenPiece(int32_t type, const char* name, uint32_t track, uint32_t reserved)
{
    if (!music_loaded)
        return 0;
    if (type != 0 && type != 1) {
        ModuleLife_Services(&music_life)->errorPrint("Music_OpenPiece: Unsupported music type %d\n", type);
        return 0;
    }
    // Lives on the stack and borrows the caller's name, so it is valid only during the MusicOpen
    // calls below.
    MusicPieceDesc desc{reserved, static_cast<uint32_t>(type), name, track};
    for (uint32_t i = 0; MusicDriverRecord* r = music_Record(i); ++i) {
        if (!r->common.hModule || !r->entry.MusicOpen)
            continue;
        int32_t id = r->entry.MusicOpen(&desc);
        // The refusal test uses the full id, before it is masked. Only ids from 0 to 0xFFFFFF come
        // back to the driver unchanged; the second driver's id 5 becomes 0x02000005.
        if (id != MUSIC_PIECE_REFUSED)
            return (i + 1) << 24 | (static_cast<uint32_t>(id) & 0xFFFFFFu);
    }
    return 0;
}

int Music_ClosePiece(uint32_t piece)
{
    int32_t id;
    MusicDriverRecord* r = music_ForPiece(piece, &id);
    // A bad handle, a missing driver function and a nonzero answer all end up as 1.
    return r && r->entry.MusicClose && r->entry.MusicClose(id) == 0 ? 0 : 1;
}

int Music_PlayPiece(uint32_t piece)
{
    int32_t id;
    MusicDriverRecord* r = music_ForPiece(piece, &id);
    return r && r->entry.MusicPlay && r->entry.MusicPlay(id) == 0 ? 0 : 1;
}

int Music_StopPiece(uint32_t piece)
{
    int32_t id;
    MusicDriverRecord* r = music_ForPiece(piece, &id);
    return r && r->entry.MusicStop && r->entry.MusicStop(id) == 0 ? 0 : 1;
}

int Music_SetParam(uint32_t piece, int32_t parameter, int32_t count, float* values)
{
    int32_t id;
    MusicDriverRecord* r = music_ForPiece(piece, &id);
    return r && r->entry.MusicSetParam && r->entry.MusicSetParam(id, parameter, count, values) == 0 ? 0 : 1;
}

int Music_SetFadeParam(uint32_t piece, int32_t parameter, int32_t count, float* values)
{
    int32_t id;
    MusicDriverRecord* r = music_ForPiece(piece, &id);
    return r && r->entry.MusicSetFadeParam && r->entry.MusicSetFadeParam(id, parameter, count, values) == 0 ? 0
                                                                                                             : 1;
}

int Music_GetParam(uint32_t piece, int32_t parameter, int32_t count, float* values)
{
    int32_t id;
    MusicDriverRecord* r = music_ForPiece(piece, &id);
    return r && r->entry.MusicGetParam && r->entry.MusicGetParam(id, parameter, count, values) == 0 ? 0 : 1;
}

int Music_GetVolume(int32_t* volume)
{
    // Volume goes through the first listed driver alone; if that one isn't loaded the call fails,
    // even when others are.
    MusicDriverRecord* r = music_loaded ? music_Record(0) : nullptr;
    if (!r || !r->common.hModule || !r->entry.MusicGetVolume)
        return 1;
    if (volume)
        *volume = r->entry.MusicGetVolume();
    return 0;
}

int Music_SetVolume(int32_t volume)
{
    MusicDriverRecord* r = music_loaded ? music_Record(0) : nullptr;
    if (!r || !r->common.hModule || !r->entry.MusicSetVolume)
        return 1;
    r->entry.MusicSetVolume(volume);
    return 0;
}

int Music_GetMessage(uint32_t* piece, int32_t* type, int32_t* value)
{
    if (!music_loaded)
        return 1;
    for (uint32_t i = 0; MusicDriverRecord* r = music_Record(i); ++i) {
        if (!r->common.hModule || !r->entry.MusicGetMessage)
            continue;
        int32_t id = 0, t = 0, v = 0;
        // Drivers are asked in list order and one message is returned per call, so a later driver
        // is heard only when the earlier ones have nothing. The locals let callers pass null for
        // values they don't need.
        if (r->entry.MusicGetMessage(&id, &t, &v) == 0) {
            if (piece)
                *piece = (i + 1) << 24 | (static_cast<uint32_t>(id) & 0xFFFFFFu);
            if (type)
                *type = t;
            if (value)
                *value = v;
            return 0;
        }
    }
    return 1;
}

void Music_SetApplyVolumes(void (*apply)(void))
{
    // Only stored here; it takes effect at the next Music_OpenDriver that really loads, and
    // shutdown leaves it in place.
    music_applyVolumes = apply;
}

MusicApplyVolumes Music_GetApplyVolumes(void)
{
    return music_applyVolumes;
}
