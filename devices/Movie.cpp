/*
 * Keeps a list of movie drivers, binds at most one of them and passes the movie calls on to it.
 * Start-up fills the list; Movie_OpenDriver picks a record from it, loads the library, checks its
 * entries and stores the record in movie_record, which every forwarding call tests first. Without
 * a bound driver those calls return a fixed failure value or do nothing. The bound record lives
 * inside the list, so the driver has to be let go before the list is freed.
 */
#include "devices/Movie.h"

#include "core/List.h"
#include "core/ModuleLife.h"
#include "devices/Drivers.h"

static ModuleLife movie_life = {"Movie", nullptr, false, false};
static LIST movie_list;                 // the movie drivers found at start-up
static MovieDriverRecord* movie_record; // the bound driver, 0 when none
// Pauses not yet resumed: the user's pause of a movie and the program's while
// it is away nest, and the movie goes on only when both have ended.
static int movie_pauses;

// Every entry the module calls without testing it: a library lacking one is
// not bound.
static bool movie_HasRequiredEntries(const MovieDriverRecord* r)
{
    const DriverRecord& c = r->common;
    const MovieDriverExports& e = r->entry;
    return c.Startup && c.Shutdown && c.Pause && c.Resume && e.Allocate && e.Free && e.Open && e.Close &&
           e.ProcessFrame && e.GetFrameBitmap && e.UpdateFrame;
}

static void movie_ResumeEntry(void)
{
    Movie_Resume();
}

// Drops the 1 that Movie_Pause gives when no driver is bound: having no movie to pause must not
// count as a failed pause.
static int movie_PauseEntry(void)
{
    Movie_Pause();
    return 0;
}

int Movie_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&movie_life, services, desc, Movie_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Movie_SysTerminate;
        desc->startup = Movie_SysStartup;
        desc->shutdown = Movie_SysShutdown;
        desc->save = nullptr;
        desc->restore = nullptr;
        desc->pause = movie_PauseEntry;
        desc->resume = movie_ResumeEntry;
    }
    return 0;
}

void Movie_SysTerminate(void)
{
    ModuleLife_Terminate(&movie_life);
}

int Movie_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&movie_life) != 0)
        return 1;
    // The record size asked for here covers the movie entries behind the common part; the cast in
    // Movie_OpenDriver relies on it.
    movie_list = Drivers_ListDrivers(DRIVER_KIND_MOVIE, sizeof(MovieDriverRecord));
    movie_record = nullptr;
    ModuleLife_Started(&movie_life);
    return 0;
}

void Movie_SysShutdown(void)
{
    if (!movie_life.started) {
        ModuleLife_Services(&movie_life)->statusPrint("Movie_SysShutdown: Attempt to shutdown stopped Movie module\n");
        return;
    }
    ModuleLife_Shutdown(&movie_life);
    // The driver is shut down while its record still exists; freeing the list first would leave
    // movie_record pointing at freed memory.
    if (movie_record && movie_record->common.hModule && movie_record->common.Shutdown)
        movie_record->common.Shutdown();
    movie_record = nullptr;
    Drivers_FreeList(movie_list);
    movie_list = 0;
}

int Movie_OpenDriver(const char* fileName, MovieHostServices* services)
{
    // Only one driver is bound at a time, so an earlier one is shut down and unloaded before the
    // search, even if the new one then fails to load.
    Movie_CloseDriver();
    DriverRecord* record = fileName ? Drivers_FindByName(movie_list, fileName) : nullptr;
    if (!record)
        record = Drivers_GetNth(movie_list, 0);
    if (!record)
        return 1;
    auto* movie = reinterpret_cast<MovieDriverRecord*>(record);
    if (Drivers_Load(record, MOVIE_DRIVER_EXPORTS) != 0)
        return 1;
    // The check comes before movie_record is set, so the forwarding calls can use these entries
    // without testing them one by one.
    if (!movie_HasRequiredEntries(movie)) {
        ModuleLife_Services(&movie_life)->errorPrint("Movie_OpenDriver: %s lacks a movie entry\n",
                                                     Drivers_GetPath(record));
        Drivers_Unload(record);
        return 1;
    }
    movie_record = movie;
    movie_pauses = 0;
    record->Startup(services);
    return 0;
}

int Movie_CloseDriver(void)
{
    if (!movie_record)
        return 0;
    movie_record->common.Shutdown();
    Drivers_Unload(&movie_record->common);
    movie_record = nullptr;
    movie_pauses = 0;
    return 0;
}

int Movie_IsDriverOpen(void)
{
    return movie_record ? 1 : 0;
}

void* Movie_Allocate(uint32_t budget, int32_t width, int32_t height)
{
    return movie_record ? movie_record->entry.Allocate(budget, width, height) : nullptr;
}

void Movie_Free(void)
{
    if (movie_record)
        movie_record->entry.Free();
}

int Movie_Open(const char* path, uint32_t flags)
{
    return movie_record ? movie_record->entry.Open(path, flags) : 1;
}

int Movie_Close(void)
{
    return movie_record ? movie_record->entry.Close() : 1;
}

int Movie_ProcessFrame(int32_t* newFrame, int32_t* finished, int32_t* textId, int32_t* paletteChanged,
                       Palette** palette)
{
    return movie_record ? movie_record->entry.ProcessFrame(newFrame, finished, textId, paletteChanged, palette) : 1;
}

int Movie_GetFrameBitmap(Bitmap* bitmap)
{
    return movie_record ? movie_record->entry.GetFrameBitmap(bitmap) : 1;
}

int Movie_UpdateFrame(BufferInfo* target)
{
    return movie_record ? movie_record->entry.UpdateFrame(target) : 1;
}

int Movie_Pause(void)
{
    if (!movie_record)
        return 1;
    // The count rises even if the driver's Pause reports a failure. With two pauses, the first (0
    // to 1) reaches the driver and the second (1 to 2) just returns 0.
    return movie_pauses++ == 0 ? movie_record->common.Pause() : 0;
}

int Movie_Resume(void)
{
    if (!movie_record)
        return 1;
    // After two pauses the first resume leaves 1 and returns 0; the second leaves 0 and reaches
    // the driver. A resume with no pause pending also goes to the driver, and the count never
    // drops below 0.
    if (movie_pauses > 0 && --movie_pauses > 0)
        return 0;
    return movie_record->common.Resume();
}

// The movie driver's large buffers come from the program's memory module,
// so they count with the rest of the program's memory.
void* Movie_HostAllocate(size_t size)
{
    ModuleServices* phs = ModuleLife_Services(&movie_life);
    return phs && phs->memAlloc ? phs->memAlloc(size) : nullptr;
}

void Movie_HostFree(void* block)
{
    ModuleServices* phs = ModuleLife_Services(&movie_life);
    if (block && phs && phs->memFree)
        phs->memFree(block);
}
