// The sprite module's entries of the world's hook tables: what the actor
// records and the network copies of actors ask of sprite instances.
#include "content/Wax.h"
#include "content/WaxHooks.h"
#include "world/HostHooks.h"
#include "world/WorldHooks.h"

namespace {

// Puts captureless lambdas into two hook tables; they turn the tables' untyped instance pointers
// back into WaxInstance pointers and pass the calls to the sprite functions. The setter entries
// test for null first, because those functions read the instance at once; the free, save, restore
// and chor query functions take null themselves.
WaxInstance* Inst(void* instance)
{
    return static_cast<WaxInstance*>(instance);
}

}  // namespace

void Wax_FillWorldHooks(WorldHooks* hooks)
{
    hooks->waxCreateInstance = [](intptr_t costume) -> void* { return Wax_CreateInstance(costume); };
    hooks->waxFreeInstance = [](void* instance) { Wax_FreeInstance(Inst(instance)); };
    hooks->waxSetOwner = [](void* instance, Actor* actor) { return instance ? Wax_SetOwner(Inst(instance), actor) : 1; };
    hooks->waxSetColorMap = [](void* instance, void* map) {
        return instance ? Wax_SetColorMap(Inst(instance), static_cast<MHANDLE>(map)) : 1;
    };
    hooks->waxSaveInstance = [](SaveTransferFunc transfer, void* instance) {
        return Wax_SaveInstance(transfer, Inst(instance));
    };
    hooks->waxRestoreInstance = [](SaveTransferFunc transfer, void* instance) {
        return Wax_RestoreInto(transfer, Inst(instance));
    };
}

void Wax_FillHostHooks(HostHooks* hooks)
{
    hooks->waxGetChor = [](void* instance) { return int(Wax_GetChor(Inst(instance))); };
    // The result is dropped: a chor number out of range leaves the instance as it was.
    hooks->waxSetChor = [](void* instance, uint32_t chor) {
        if (instance)
            Wax_SetChor(Inst(instance), chor);
    };
    // Wax_SetLogic stores owner and name together, so the present owner is handed back in.
    hooks->waxSetLogic = [](void* instance, const char* logic) {
        if (instance)
            Wax_SetLogic(Inst(instance), Inst(instance)->owner, logic);
    };
}
