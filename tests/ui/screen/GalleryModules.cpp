// The text, picture and texture modules of the gallery screen test, started
// apart from it: the X library's headers and the Text module's both name a Font.
#include <initializer_list>

#include "content/Texture.h"
#include "core/Res.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "shell/Main.h"

void gallery_StartContentModules(void)
{
    Text_SysInitialize(&Main_services, nullptr);
    Text_SysStartup();
    Res_RegisterType(TEXT_TYPE_NFNT, text_FontHandler);
    Pcx_SysInitialize(&Main_services, nullptr);
    Texture_SysInitialize(&Main_services, nullptr);
    for (uint32_t type : {ResType("PCXP"), ResType("PBMP")})
        Res_RegisterType(type, Texture_ResourceHandler);
}

void gallery_StopContentModules(void)
{
    Texture_SysTerminate();
    Pcx_SysTerminate();
    Text_SysShutdown();
    Text_SysTerminate();
}
