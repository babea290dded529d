// The program entry, for now: fills the services table, brings up the
// registry, the memory module and the global handle heap, initialises and
// starts the core modules, and takes them down again: shutdown in reverse
// order at the end of the run, terminate at process exit.
#include <cstring>

#include "core/GameClock.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Services.h"
#include "core/Task.h"

static ModuleServices main_services;

// The global handle heap: 6000 KB with room for 8192 handles.
enum : uint32_t { MAIN_HEAP_KB = 6000, MAIN_HEAP_HANDLES = 8192, MAIN_PURGE_THRESHOLD = 262144 };

static void main_InitModule(ModuleInitFunc init)
{
    ModuleDesc desc;
    Module_ClearDesc(&desc);
    if (init(&main_services, &desc) == 0)
        Module_Startup(Module_Register(&desc));
}

static void main_Initialize(void)
{
    Services_FillDefaults(&main_services);
    GameClock_Reset();
    main_services.statusPrint("Timer Rate set at %f ticks/sec\n", double(main_services.fTimerRate));
    if (Module_SysInitialize(&main_services) != 0)
        main_services.assertFail("result == SUCCESS", __FILE__, __LINE__);
    main_services.atExit(Module_SysTerminate);
    Module_SysStartup();

    ModuleDesc desc;
    Module_ClearDesc(&desc);
    if (Memory_SysInitialize(&main_services, &desc) != 0)
        main_services.assertFail("Memory Init Failure", __FILE__, __LINE__);
    if (Module_Startup(Module_Register(&desc)) != 0)
        main_services.assertFail("Initalization Failure", __FILE__, __LINE__);

    void* heapData = Memory_Alloc(MAIN_HEAP_KB * 1024);
    if (!heapData)
        main_services.assertFail("Handle Heap Init Failure", __FILE__, __LINE__);
    HandleHeap* heap = Memory_CreateHeap(heapData, MAIN_HEAP_KB * 1024, MAIN_HEAP_HANDLES);
    Memory_SetPurgeThreshold(heap, MAIN_PURGE_THRESHOLD);
    Memory_SetGlobalHeap(heap);
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "-ds") || !std::strcmp(argv[i], "/ds") || !std::strcmp(argv[i], "-df") ||
            !std::strcmp(argv[i], "/df"))
            Services_debugFlags |= DEBUGFLAG_LOG;
    main_Initialize();

    main_InitModule(List_SysInitialize);
    main_InitModule(Task_SysInitialize);

    Module_Startup(nullptr);
    Module_Shutdown(nullptr);
    Module_SysShutdown();
    return 0;
}
