// Costumes held by the interface's screens with one instance each.
#include "ui/UiCostume.h"

#include "content/Wax.h"
#include "core/Res.h"

void UiCostume_Load(const char* name, int32_t chor, intptr_t* costume, WaxInstance** instance)
{
    // Only the costume is tested, so a second call with another name or chor changes nothing until
    // UiCostume_Free.
    if (*costume)
        return;
    *costume = Res_Alloc(ResType("WAXF"), name);
    *instance = *costume ? Wax_CreateInstance(*costume) : nullptr;
    if (*instance)
        Wax_SetChor(*instance, uint32_t(chor));
}

void UiCostume_Free(intptr_t* costume, WaxInstance** instance)
{
    // The instance was made from the costume, so it goes first, while the costume is still held.
    if (*instance)
        Wax_FreeInstance(*instance);
    if (*costume)
        Res_Free(*costume);
    *instance = nullptr;
    *costume = 0;
}
