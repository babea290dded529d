#include "core/Module.h"

#include <cstring>

static ModuleServices* PHS;
static bool module_initialised;
static bool module_started;
static ModuleNode* module_head;   // oldest
static ModuleNode* module_tail;   // newest

int Module_SysInitialize(ModuleServices* services)
{
    PHS = services;
    PHS->statusPrint("Initialize: Module System ");
    if (module_initialised) {
        PHS->statusPrint("(Fail)\n");
        PHS->errorPrint("Module_SysInitialize: Attempt to reinitialize Module system\n");
        return 1;
    }
    module_initialised = true;
    PHS->statusPrint("(Success)\n");
    return 0;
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

int Module_Startup(MODULE handle)
{
    if (handle) {
        ModuleNode* node = module_Find(handle);
        if (!node || (node->flags & MODULE_STARTED) || !node->desc.startup)
            return 0;
        int result = node->desc.startup();
        if (result == 0)
            node->flags |= MODULE_STARTED;
        return result;
    }
    // Every module not yet started, oldest first. The pass goes on after a
    // failure and reports the result of the last startup it called.
    int result = 0;
    for (ModuleNode* node = module_head; node; node = node->next) {
        if ((node->flags & MODULE_STARTED) || !node->desc.startup)
            continue;
        result = node->desc.startup();
        if (result == 0)
            node->flags |= MODULE_STARTED;
        else if (PHS)
            PHS->warningPrint("Module_Startup: a module failed to start (%d)\n", result);
    }
    return result;
}

int Module_Shutdown(MODULE handle)
{
    if (handle) {
        ModuleNode* node = module_Find(handle);
        if (!node || !(node->flags & MODULE_STARTED) || !node->desc.shutdown)
            return 1;
        node->desc.shutdown();
        node->flags &= ~MODULE_STARTED;
        return 0;
    }
    for (ModuleNode* node = module_tail; node; node = node->prev) {
        if (!(node->flags & MODULE_STARTED) || !node->desc.shutdown)
            continue;
        node->desc.shutdown();
        node->flags &= ~MODULE_STARTED;
    }
    return 0;
}

int Module_Terminate(MODULE handle)
{
    if (handle) {
        ModuleNode* node = module_Find(handle);
        if (!node || !(node->flags & MODULE_INITIALISED) || !node->desc.terminate)
            return 1;
        node->desc.terminate();
        node->flags &= ~MODULE_INITIALISED;
        return 0;
    }
    for (ModuleNode* node = module_tail; node; node = node->prev) {
        if (!(node->flags & MODULE_INITIALISED) || !node->desc.terminate)
            continue;
        node->desc.terminate();
        node->flags &= ~MODULE_INITIALISED;
    }
    return 0;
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
    if (handle) {
        ModuleNode* node = module_Find(handle);
        if (!node || (node->flags & MODULE_PAUSED) || !node->desc.pause)
            return 0;
        int result = node->desc.pause();
        if (result == 0)
            node->flags |= MODULE_PAUSED;
        return result;
    }
    int result = 0;
    for (ModuleNode* node = module_head; node; node = node->next) {
        if ((node->flags & MODULE_PAUSED) || !node->desc.pause)
            continue;
        result = node->desc.pause();
        if (result == 0)
            node->flags |= MODULE_PAUSED;
    }
    return result;
}

int Module_Resume(MODULE handle)
{
    if (handle) {
        ModuleNode* node = module_Find(handle);
        if (!node || !(node->flags & MODULE_PAUSED) || !node->desc.resume)
            return 1;
        node->desc.resume();
        node->flags &= ~MODULE_PAUSED;
        return 0;
    }
    for (ModuleNode* node = module_tail; node; node = node->prev) {
        if (!(node->flags & MODULE_PAUSED) || !node->desc.resume)
            continue;
        node->desc.resume();
        node->flags &= ~MODULE_PAUSED;
    }
    return 0;
}
