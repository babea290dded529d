// The load screen with its progress bar, and the level's palettes and
// colour maps.
//
// The screen is the picture "mm220.pcx" with its own palette, a line of text
// (a LOCAL.MSG text, drawn as it is, never as a format) and a bar below it
// that grows as the loaders report progress. Every update composes the whole
// picture into the back buffer and flips, so both display buffers show it.
// Without a display (tests, tools) only the counters run.
#include <cstdio>
#include <cstring>

#include "content/Level.h"
#include "content/Texture.h"
#include "core/Res.h"
#include "devices/Color.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/MainLevel.h"
#include "shell/Platform.h"

namespace {

// Keeps one static record, mainLoad, and turns the loaders' progress counts into a bar length in
// pixels. Opening fills the record and presents a first frame; Main_AddLoadProgress marks out the
// next share of the total, and the draw calls then place the bar inside that share, presenting
// again only when the text or the pixel length changed. The last close gives the picture and the
// font back. Main_LoadPalettes stands apart from this: it works on a level record and leaves
// palette 0 and colour map 0 selected.
constexpr char mainLoad_picture[] = "mm220.pcx";
constexpr char mainLoad_font[] = "sf3.bmf";
enum : int32_t {
    MAINLOAD_PALETTE_BYTES = 769,   // marker byte and 256 colours at the file's end
    MAINLOAD_TEXT_X = 40,
    MAINLOAD_TEXT_Y = 420,
    MAINLOAD_TEXT_WIDTH = 320,
    MAINLOAD_TEXT_SIZE = 256,
};

// There is one static instance, so it starts zeroed, which means closed. The picture's handle and
// the font are held from the first open to the last close.
struct LoadScreen {
    int32_t openCount;
    bool shown;                 // a display is up and the picture was read
    Bitmap picture;             // pixels in a movable block
    Palette palette;
    intptr_t font;              // the font resource, 0: the system font
    uint8_t barColour;
    uint8_t colourMap[256];
    ClipRect text;              // the text line
    ClipRect bar;
    char textBuffer[MAINLOAD_TEXT_SIZE];
    int32_t lastTextId;
    int32_t total, current, previous;
    int32_t barDrawn;           // pixels of the bar shown
};
LoadScreen mainLoad;

ModuleServices* mainLoad_Services(void)
{
    return &Main_services;
}

MHANDLE mainLoad_Font(void)
{
    return mainLoad.font ? reinterpret_cast<MHANDLE>(mainLoad.font) : Text_GetSystemFont();
}

bool mainLoad_ReadPicture(void)
{
    ModuleServices* phs = mainLoad_Services();
    MFILE file = phs->fileOpen(mainLoad_picture, "rb");
    if (!file)
        return false;
    bool ok = Pcx_ReadImage(file, &mainLoad.picture, 0) == 0;
    // The palette takes the last 769 bytes (1 + 256 * 3), so the seek counts back from the file's
    // end. When it cannot be read the picture is freed too, and a failure leaves no handle behind.
    if (ok && (phs->fileSeek(file, -MAINLOAD_PALETTE_BYTES, 2) != 0 || Pcx_ReadPal(file, &mainLoad.palette) != 0)) {
        phs->handleFree(mainLoad.picture.handle);
        mainLoad.picture = Bitmap{};
        ok = false;
    }
    phs->fileClose(file);
    return ok;
}

// Draws the picture, the text line and the bar into the back buffer and flips.
void mainLoad_Present(void)
{
    if (!mainLoad.shown)
        return;
    Bitmap frame{};
    if (MainDisplay_LockBack(&frame) != 0)
        return;
    ModuleServices* phs = mainLoad_Services();
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    ClipRect view{0, 0, width, height};
    Graph_Clear(&frame, &view, 0);
    // The locked address goes into a local copy: the block can move once it is unlocked, and the
    // static record must not keep a stale pointer.
    Bitmap picture = mainLoad.picture;
    picture.bits = static_cast<uint8_t*>(phs->handleLock(mainLoad.picture.handle));
    Graph_Blit(&frame, &view, 0, 0, &picture);
    phs->handleUnlock(mainLoad.picture.handle);

    const ClipRect& bar = mainLoad.bar;
    Graph_DrawRect(&frame, &view, bar.x - 2, bar.y - 2, bar.width + 4, bar.height + 4, 0);
    if (mainLoad.barDrawn > 0)
        Graph_FillRect(&frame, &view, bar.x, bar.y, mainLoad.barDrawn, bar.height, mainLoad.barColour);
    if (mainLoad.textBuffer[0]) {
        TextContext context;
        ClipRect clip = mainLoad.text;
        Text_InitContext(&context, &frame, &clip);
        context.font = mainLoad_Font();
        context.flags = TEXT_CENTER;
        context.colorMap = mainLoad.colourMap;
        context.x = clip.x + clip.width / 2;
        context.y = clip.y;
        if (Font* font = Text_LockFont(context.font)) {
            // Centres the font's height in the text line. With a line of 20, minY -2 and maxY 10,
            // the offset is (20 - 12) / 2 + 2 = 6, which puts the top of the glyphs at 4 and
            // leaves 4 below them.
            context.y = clip.y + (clip.height - (font->maxY - font->minY)) / 2 - font->minY;
            Text_UnlockFont(context.font);
        }
        // Drawn as it is: a text of the table is never a format.
        Text_DrawText(&context, mainLoad.textBuffer);
    }
    MainDisplay_UnlockAndFlip();
}

}  // namespace

// The bar stands at previous plus the done part of the stage (current - previous), as a share of
// total. With total 100, previous 10, current 40, range 0..4, at 2 and width 240, that is (30 * 2
// + 10 * 4) * 240 / 400 = 60 pixels, or 25 of 100. While current is 0 the stage ends at total, so
// a loader that never adds progress still fills the whole bar. The products are 64-bit because
// 32-bit ones could overflow.
int32_t Main_LoadBarLength(int32_t total, int32_t current, int32_t previous, int32_t from, int32_t to, int32_t at,
                           int32_t width)
{
    const int64_t span = int64_t(to) - from;
    const int64_t divisor = int64_t(total) * span;
    if (divisor == 0)
        return 0;
    const int64_t c = current ? current : total;
    int64_t length = ((c - previous) * (int64_t(at) - from) + int64_t(previous) * span) * width / divisor;
    if (length < 0)
        length = 0;
    if (length > width)
        length = width;
    return int32_t(length);
}

void Main_OpenLoadScreen(int32_t total)
{
    // A nested open keeps the counters and the picture. The count also rises without a display, so
    // each open needs its own close.
    if (mainLoad.openCount++ > 0) {
        mainLoad.total = total;
        return;
    }
    mainLoad.shown = false;
    mainLoad.total = total;
    mainLoad.current = mainLoad.previous = mainLoad.barDrawn = 0;
    mainLoad.textBuffer[0] = 0;
    mainLoad.lastTextId = 0;
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    if (width <= 0 || height <= 0)
        return;
    if (!mainLoad_ReadPicture())
        Platform_FatalError("Unable to open the load screen!");
    mainLoad.font = Res_Alloc(TEXT_TYPE_NFNT, mainLoad_font);
    Display_UnprotectPaletteRange(0, 256);
    // The palette is zeroed before the screens are cleared and the new colours set, so what was on
    // the screen does not flash up in the wrong colours.
    Display_SetZeroPalette();
    MainDisplay_ClearScreens();
    Display_SetPaletteRange(&mainLoad.palette, 0, 256);
    Display_ProtectPaletteRange(0, 256);
    mainLoad.barColour = Color_FindNearest(&mainLoad.palette, 1, 254, 0x000060);
    for (int i = 0; i < 256; ++i)
        mainLoad.colourMap[i] = uint8_t(i);
    mainLoad.colourMap[255] = mainLoad.barColour;   // the font's letters
    mainLoad.colourMap[1] = 0;                       // and their shadows
    int32_t textHeight = 10;
    if (Font* font = Text_LockFont(mainLoad_Font())) {
        textHeight = font->lineHeight;
        Text_UnlockFont(mainLoad_Font());
    }
    mainLoad.text = ClipRect{MAINLOAD_TEXT_X, MAINLOAD_TEXT_Y, MAINLOAD_TEXT_WIDTH, textHeight};
    mainLoad.bar = ClipRect{MAINLOAD_TEXT_X + 40, MAINLOAD_TEXT_Y + textHeight + 5, MAINLOAD_TEXT_WIDTH - 80, 5};
    mainLoad.shown = true;
    mainLoad_Services()->statusPrint("Main_OpenLoadScreen: %s %dx%d, font %s\n", mainLoad_picture,
                                     mainLoad.picture.width, mainLoad.picture.height,
                                     mainLoad.font ? mainLoad_font : "(system)");
    mainLoad_Present();
}

void Main_CloseLoadScreen(void)
{
    // A close without an open is ignored, and a nested one only lowers the count; the last one
    // releases what the first open took.
    if (mainLoad.openCount <= 0 || --mainLoad.openCount > 0)
        return;
    if (!mainLoad.shown)
        return;
    mainLoad.shown = false;
    if (mainLoad.picture.handle)
        mainLoad_Services()->handleFree(mainLoad.picture.handle);
    mainLoad.picture = Bitmap{};
    if (mainLoad.font)
        Res_Free(mainLoad.font);
    mainLoad.font = 0;
    MainDisplay_ClearScreens();
    Display_UnprotectPaletteRange(0, 256);
}

int Main_LoadScreenOpen(void)
{
    return mainLoad.openCount;
}

void Main_AddLoadProgress(int32_t amount)
{
    // The old end becomes the start of the new stage: adding 10 and then 30 gives a stage from 10
    // to 40. Nothing is redrawn until the next update.
    mainLoad.previous = mainLoad.current;
    mainLoad.current += amount;
}

void Main_RedrawLoadScreen(void)
{
    mainLoad_Present();
}

void Main_UpdateLoadScreen(int32_t textId, int32_t from, int32_t to, int32_t at)
{
    Main_ServiceFrame();
    Main_DrawLoadScreen(textId, from, to, at);
}

void Main_DrawLoadScreen(int32_t textId, int32_t from, int32_t to, int32_t at)
{
    if (mainLoad.openCount <= 0)
        return;
    bool changed = false;
    // The id is remembered even when the lookup fails, so a missing text shows as an empty line
    // and is not looked up again on every update.
    if (textId && textId != mainLoad.lastTextId) {
        mainLoad.lastTextId = textId;
        mainLoad.textBuffer[0] = 0;
        if (Main_GetText(textId, mainLoad.textBuffer, sizeof mainLoad.textBuffer) != 0)
            mainLoad.textBuffer[0] = 0;
        mainLoad.textBuffer[sizeof mainLoad.textBuffer - 1] = 0;
        // The log follows the load's stages.
        if (mainLoad.textBuffer[0])
            mainLoad_Services()->statusPrint("Main_UpdateLoadScreen: %d <%s>\n", int(textId), mainLoad.textBuffer);
        changed = true;
    }
    if (to != from) {
        int32_t length = Main_LoadBarLength(mainLoad.total, mainLoad.current, mainLoad.previous, from, to, at,
                                            mainLoad.shown ? mainLoad.bar.width : MAINLOAD_TEXT_WIDTH - 80);
        // Small steps often round to the same pixel length; comparing lengths avoids composing and
        // flipping the whole picture for them.
        if (length != mainLoad.barDrawn) {
            mainLoad.barDrawn = length;
            changed = true;
        }
    }
    if (changed)
        mainLoad_Present();
}

int Main_LoadPalettes(MHANDLE h)
{
    ModuleServices* phs = mainLoad_Services();
    if (!h)
        return 0;
    auto* level = static_cast<Level*>(phs->handleLock(h));
    for (int32_t i = 0; i < level->paletteCount; ++i)
        Res_Get(ResType("PCXP"), level->paletteNames[i]);
    // Colour maps are fetched by the palettes' names, so the count must also stay within
    // paletteCount.
    for (int32_t i = 0; i < level->cmapCount && i < level->paletteCount; ++i)
        Res_Get(ResType("CMPF"), level->paletteNames[i]);
    Texture_CreateDefaultDepthMap("defdmp.pcx");
    if (level->hDepthMap)
        Res_Free(level->hDepthMap);
    level->hDepthMap = Res_Alloc(ResType("DMPF"), "defdmp.pcx");
    if (!level->hDepthMap)
        phs->errorPrint("Main_LoadPalettes:  Failed to create depth map \n");
    char palette[LEVEL_NAME_SIZE];
    snprintf(palette, sizeof palette, "%s", level->paletteCount ? level->paletteNames[0] : "");
    // 0xff differs from the index 0 asked for below, so neither current index already reads as 0
    // when the two change calls run.
    level->paletteIndex = 0xff;
    level->curCMap = 0xff;
    phs->handleUnlock(h);
    if (Level_ChangePalette(h, 0, 1) == 0)
        phs->statusPrint("Main_LoadLevel: level palette <%s> set\n", palette);
    Level_ChangeCMap(h, 0);
    return 0;
}
