#include "core/Module.h"

#include <cstring>

static ModuleServices* PHS;
static bool module_initialised;
static bool module_started;
static ModuleNode* module_head;   // oldest
static ModuleNode* module_tail;   // newest

int Module_SysInitialize(ModuleServices* services)
{
    services->statusPrint("Initialize: Module System ");
    if (module_initialised) {
        // Refused: the registry keeps the table it was started with.
        services->statusPrint("(Fail)\n");
        services->errorPrint("Module_SysInitialize: Attempt to reinitialize Module system\n");
        return 1;
    }
    PHS = services;
    module_initialised = true;
    PHS->statusPrint("(Success)\n");
    return 0;
}

ModuleServices* Module_GetServices(void)
{
    return PHS;
}

int Module_SysStartup(void)
{
    if (!module_initialised) {
        if (PHS)
            PHS->errorPrint("Module_SysStartup: Attempt to Startup a uninitialized module.\n");
        return 1;
    }
    PHS->statusPrint("Startup: Module System ");
    if (module_started) {
        PHS->statusPrint("(Fail)\n");
        PHS->errorPrint("Module_SysStartup: Attempt to restart Module system\n");
        return 1;
    }
    module_started = true;
    PHS->statusPrint("(Success)\n");
    return 0;
}

void Module_SysShutdown(void)
{
    if (!PHS)
        return;
    PHS->statusPrint("Shutdown: Module System.\n");
    if (!module_started)
        PHS->errorPrint("Module_SysShutdown: Attempt to shutdown stopped Module module\n");
    for (ModuleNode* node = module_tail; node; node = node->prev)
        if ((node->flags & MODULE_STARTED) && node->desc.shutdown)
            node->desc.shutdown();
    module_started = false;
}

void Module_SysTerminate(void)
{
    if (!PHS)
        return;
    PHS->statusPrint("Terminate: Module System.\n");
    if (!module_initialised)
        PHS->errorPrint("Module_SysTerminate: Attempt to terminate non-initialized Module module\n");
    ModuleNode* node = module_tail;
    while (node) {
        ModuleNode* prev = node->prev;
        if ((node->flags & MODULE_INITIALISED) && node->desc.terminate)
            node->desc.terminate();
        node->id = nullptr;
        PHS->memFree(node);
        node = prev;
    }
    module_head = module_tail = nullptr;
    module_initialised = false;
    module_started = false;
}

void Module_ClearDesc(ModuleDesc* desc)
{
    std::memset(desc, 0, sizeof *desc);
}

MODULE Module_Register(const ModuleDesc* desc)
{
    auto* node = static_cast<ModuleNode*>(PHS->memAlloc(sizeof(ModuleNode)));
    if (!node)
        return nullptr;
    node->next = nullptr;
    node->prev = module_tail;
    node->id = node;
    node->desc = *desc;
    node->flags = MODULE_INITIALISED;
    if (module_tail)
        module_tail->next = node;
    else
        module_head = node;
    module_tail = node;
    return node;
}

// A handle is looked up from the oldest node by its id; 0 when not registered.
static ModuleNode* module_Find(MODULE handle)
{
    for (ModuleNode* node = module_head; node; node = node->next)
        if (node->id == handle)
            return node;
    return nullptr;
}

int Module_Unregister(MODULE handle)
{
    ModuleNode* node = handle ? module_Find(handle) : nullptr;
    if (!node)
        return 1;
    if (node->prev)
        node->prev->next = node->next;
    else
        module_head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        module_tail = node->prev;
    node->id = nullptr;
    PHS->memFree(node);
    return 0;
}

uint32_t Module_GetFlags(MODULE handle, uint32_t mask)
{
    ModuleNode* node = handle ? module_Find(handle) : nullptr;
    if (!node)
        return 0;
    return node->flags & mask & (MODULE_INITIALISED | MODULE_STARTED | MODULE_PAUSED);
}

MODULE Module_FindByInit(ModuleInitFunc initialize)
{
    for (ModuleNode* node = module_head; node; node = node->next)
        if (node->desc.initialize == initialize)
            return node;
    return nullptr;
}

// Startup and pause raise a flag: oldest first, over the nodes that have the
// entry and not the flag; a result of 0 raises it. One handle answers 0 when
// nothing was called; every module answers the result of the last call.
static int module_RaisePass(MODULE handle, uint32_t flag, ModuleIntFunc ModuleDesc::*entry)
{
    if (handle) {
        ModuleNode* node = module_Find(handle);
        if (!node || (node->flags & flag) || !(node->desc.*entry))
            return 0;
        int result = (node->desc.*entry)();
        if (result == 0)
            node->flags |= flag;
        return result;
    }
    int result = 0;
    for (ModuleNode* node = module_head; node; node = node->next) {
        if ((node->flags & flag) || !(node->desc.*entry))
            continue;
        result = (node->desc.*entry)();
        if (result == 0)
            node->flags |= flag;
        else if (PHS && flag == MODULE_STARTED)
            PHS->warningPrint("Module_Startup: a module failed to start (%d)\n", result);
    }
    return result;
}

// Shutdown, terminate and resume lower a flag: newest first, over the nodes
// that have the entry and the flag. One handle answers 1 when nothing was
// called; every module answers 0.
static int module_LowerPass(MODULE handle, uint32_t flag, ModuleVoidFunc ModuleDesc::*entry)
{
    if (handle) {
        ModuleNode* node = module_Find(handle);
        if (!node || !(node->flags & flag) || !(node->desc.*entry))
            return 1;
        (node->desc.*entry)();
        node->flags &= ~flag;
        return 0;
    }
    for (ModuleNode* node = module_tail; node; node = node->prev) {
        if (!(node->flags & flag) || !(node->desc.*entry))
            continue;
        (node->desc.*entry)();
        node->flags &= ~flag;
    }
    return 0;
}

// A startup pass over every module goes on after a failure and reports the
// result of the last startup it called.
int Module_Startup(MODULE handle)
{
    return module_RaisePass(handle, MODULE_STARTED, &ModuleDesc::startup);
}

int Module_Shutdown(MODULE handle)
{
    return module_LowerPass(handle, MODULE_STARTED, &ModuleDesc::shutdown);
}

int Module_Terminate(MODULE handle)
{
    return module_LowerPass(handle, MODULE_INITIALISED, &ModuleDesc::terminate);
}

// Save and restore call every node with the entry, whatever its flags.
static int module_Transfer(MODULE handle, SaveTransferFunc transfer, bool save)
{
    auto entryOf = [save](ModuleNode* node) { return save ? node->desc.save : node->desc.restore; };
    if (handle) {
        ModuleNode* node = module_Find(handle);
        if (!node || !entryOf(node))
            return 0;
        return entryOf(node)(transfer);
    }
    int result = 0;
    for (ModuleNode* node = module_head; node; node = node->next)
        if (ModuleTransferFunc entry = entryOf(node))
            result = entry(transfer);
    return result;
}

int Module_Save(MODULE handle, SaveTransferFunc transfer)
{
    return module_Transfer(handle, transfer, true);
}

int Module_Restore(MODULE handle, SaveTransferFunc transfer)
{
    return module_Transfer(handle, transfer, false);
}

int Module_Pause(MODULE handle)
{
    return module_RaisePass(handle, MODULE_PAUSED, &ModuleDesc::pause);
}

int Module_Resume(MODULE handle)
{
    return module_LowerPass(handle, MODULE_PAUSED, &ModuleDesc::resume);
}
