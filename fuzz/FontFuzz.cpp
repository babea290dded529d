// Feeds arbitrary bytes to both font readers and draws with what they accept.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Services.h"
#include "fuzz/FuzzServices.h"
#include "devices/Text.h"

static void fontfuzz_Setup(void)
{
    static ModuleServices services;
    static bool ready;
    if (ready)
        return;
    FuzzServices_Fill(&services);
    FuzzServices_UseMallocHandles(&services);
    Text_SysInitialize(&services, nullptr);
    Text_SysStartup();
    ready = true;
}

// Draws every code, wrapped and centred with a fill, into a small bitmap
// whose clip reaches past its edges.
static void fontfuzz_Draw(MHANDLE font)
{
    std::vector<uint8_t> pixels(40 * 30);
    Bitmap bitmap{};
    bitmap.bits = pixels.data();
    bitmap.width = 40;
    bitmap.height = 30;
    bitmap.bytesPerPixel = 1;
    ClipRect clip = {-5, -5, 50, 40};
    char text[257];
    for (int i = 0; i < 256; ++i)
        text[i] = char(i == 0 ? ' ' : i);
    text[256] = 0;
    TextContext context;
    Text_InitContext(&context, &bitmap, &clip);
    context.font = font;
    context.x = 20;
    context.y = 10;
    context.flags = TEXT_WORDWRAP | TEXT_CENTER | TEXT_FILL;
    Text_DrawText(&context, text);
    Text_GetStringWidth(&context, text);
    for (int code = 0; code < 256; ++code)
        Text_DrawChar(&context, code);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fontfuzz_Setup();
    MHANDLE font;
    if (Text_ParseNfnt(data, size, &font) == 0) {
        fontfuzz_Draw(font);
        Text_FreeFont(font);
    }
    if (Text_ParseSpit(data, size, &font) == 0) {
        fontfuzz_Draw(font);
        Text_FreeFont(font);
    }
    return 0;
}
