// The title frame and the console key; see MainFrame.h. A stand-in until the
// renderer, the screens and the game states draw the game's frames.
#include "shell/MainFrame.h"

#include <cstring>

#include "core/Res.h"
#include "core/Services.h"
#include "core/Term.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/MainSound.h"
#include "shell/MainView.h"

namespace {

enum : int32_t { MAINFRAME_PALETTE_BYTES = 769 };   // marker byte and 256 colours at the file's end

Bitmap mainFrame_picture;          // pixels in a movable block (handle)
bool mainFrame_hasPicture;
intptr_t mainFrame_fontResource;   // the font file's resource, 0 when not loaded
uint8_t mainFrame_colourMap[256];

ModuleServices* mainFrame_Services(void)
{
    return &Main_services;
}

MHANDLE mainFrame_Font(void)
{
    return mainFrame_fontResource ? reinterpret_cast<MHANDLE>(mainFrame_fontResource) : Text_GetSystemFont();
}

// Reads the picture and its palette from one open file. 0 ok.
int mainFrame_ReadPicture(MFILE file, Palette* palette)
{
    ModuleServices* phs = mainFrame_Services();
    if (Pcx_ReadImage(file, &mainFrame_picture, 0) != 0)
        return 1;
    if (phs->fileSeek(file, -MAINFRAME_PALETTE_BYTES, 2) != 0 || Pcx_ReadPal(file, palette) != 0) {
        phs->handleFree(mainFrame_picture.handle);
        mainFrame_picture = Bitmap{};
        return 1;
    }
    return 0;
}

void mainFrame_InitText(TextContext* context, Bitmap* frame, ClipRect* clip)
{
    Text_InitContext(context, frame, clip);
    context->font = mainFrame_Font();
    context->flags = TEXT_CENTER;
    context->colorMap = mainFrame_colourMap;
}

// The box of one centred line whose pen stands at x, y.
ClipRect mainFrame_LineBox(TextContext* context, const char* text, int32_t x, int32_t y)
{
    int32_t width = Text_GetStringWidth(context, text);
    ClipRect box{x - width / 2, y, width, 0};
    if (Font* font = Text_LockFont(context->font)) {
        // Glyphs reach from the pen's minY to its maxY; a letter's shadow
        // may stand a pixel or two beside its advance.
        box.y = y + font->minY;
        box.height = font->maxY - font->minY;
        box.x -= 2;
        box.width += 4;
        Text_UnlockFont(context->font);
    }
    return box;
}

// The pens of the two lines: the title in the upper fifth, the hint above
// the bottom edge.
void mainFrame_Pens(int32_t width, int32_t height, int32_t* x, int32_t* titleY, int32_t* hintY)
{
    int32_t ascent = 0, lineHeight = 0;
    MHANDLE handle = mainFrame_Font();
    if (Font* font = Text_LockFont(handle)) {
        ascent = font->ascent;
        lineHeight = font->lineHeight;
        Text_UnlockFont(handle);
    }
    *x = width / 2;
    *titleY = height / 5 + ascent;
    *hintY = height - 2 * lineHeight + ascent;
}

}  // namespace

int MainFrame_Open(void)
{
    MainFrame_Close();
    ModuleServices* phs = mainFrame_Services();
    for (int i = 0; i < 256; ++i)
        mainFrame_colourMap[i] = uint8_t(i);
    // The font's letters are value 255 and their shadows value 1.
    mainFrame_colourMap[255] = MAINFRAME_TEXT_COLOUR;
    mainFrame_colourMap[1] = MAINFRAME_SHADOW_COLOUR;
    mainFrame_fontResource = Res_Alloc(TEXT_TYPE_NFNT, MAINFRAME_FONT);
    if (!mainFrame_fontResource)
        phs->warningPrint("MainFrame_Open: No font %s, the system font stands in\n", MAINFRAME_FONT);

    Palette palette;
    MFILE file = phs->fileOpen(MAINFRAME_PICTURE, "rb");
    int result = file ? mainFrame_ReadPicture(file, &palette) : 1;
    if (file)
        phs->fileClose(file);
    if (result != 0) {
        phs->errorPrint("MainFrame_Open: Unable to read the title picture %s\n", MAINFRAME_PICTURE);
        return 1;
    }
    mainFrame_hasPicture = true;
    Display_SetPaletteRange(&palette, 0, 256);
    phs->statusPrint("MainFrame_Open: %s %dx%d, font %s\n", MAINFRAME_PICTURE, mainFrame_picture.width,
                     mainFrame_picture.height, mainFrame_fontResource ? MAINFRAME_FONT : "(system)");
    return 0;
}

void MainFrame_Close(void)
{
    if (mainFrame_hasPicture && mainFrame_picture.handle)
        mainFrame_Services()->handleFree(mainFrame_picture.handle);
    mainFrame_picture = Bitmap{};
    mainFrame_hasPicture = false;
    if (mainFrame_fontResource)
        Res_Free(mainFrame_fontResource);
    mainFrame_fontResource = 0;
}

int MainFrame_HasPicture(void)
{
    return mainFrame_hasPicture ? 1 : 0;
}

const Bitmap* MainFrame_GetPicture(void)
{
    return mainFrame_hasPicture ? &mainFrame_picture : nullptr;
}

int MainFrame_UsesFontFile(void)
{
    return mainFrame_fontResource ? 1 : 0;
}

const char* MainFrame_HintText(void)
{
    return Main_optionFlags[OPTION_DEV] ? MAINFRAME_HINT_DEV : MAINFRAME_HINT;
}

void MainFrame_Layout(int32_t width, int32_t height, ClipRect* title, ClipRect* hint)
{
    Bitmap none{};
    ClipRect clip{0, 0, width, height};
    TextContext context;
    mainFrame_InitText(&context, &none, &clip);
    int32_t x, titleY, hintY;
    mainFrame_Pens(width, height, &x, &titleY, &hintY);
    *title = mainFrame_LineBox(&context, MAINFRAME_TITLE, x, titleY);
    *hint = mainFrame_LineBox(&context, MainFrame_HintText(), x, hintY);
}

void MainFrame_Draw(Bitmap* frame, int32_t width, int32_t height)
{
    ClipRect view{0, 0, width, height};
    Graph_Clear(frame, &view, 0);
    if (mainFrame_hasPicture) {
        ModuleServices* phs = mainFrame_Services();
        Bitmap picture = mainFrame_picture;
        picture.bits = static_cast<uint8_t*>(phs->handleLock(mainFrame_picture.handle));
        Graph_Blit(frame, &view, (width - picture.width) / 2, (height - picture.height) / 2, &picture);
        phs->handleUnlock(mainFrame_picture.handle);
    }
    TextContext context;
    mainFrame_InitText(&context, frame, &view);
    int32_t x, titleY, hintY;
    mainFrame_Pens(width, height, &x, &titleY, &hintY);
    context.x = x;
    context.y = titleY;
    Text_DrawText(&context, MAINFRAME_TITLE);
    context.x = x;
    context.y = hintY;
    Text_DrawText(&context, MainFrame_HintText());
}

int MainFrame_Present(uint32_t pass)
{
    Bitmap frame{};
    if (MainDisplay_LockBack(&frame) != 0)
        return 1;
    int32_t width, height;
    MainDisplay_GetVisibleSize(&width, &height);
    bool consoleOpen = (Services_debugFlags & TERM_DEBUGFLAG_CONSOLEOPEN) != 0;
    if (consoleOpen && (Services_debugFlags & TERM_DEBUGFLAG_CONSOLEONLY)) {
        ClipRect view{0, 0, width, height};
        Graph_Clear(&frame, &view, 0);
    } else if (MainView_HasLevel()) {
        MainView_Draw(&frame, width, height);
    } else if (mainFrame_hasPicture) {
        MainFrame_Draw(&frame, width, height);
    } else {
        MainDisplay_DrawTestPattern(&frame, width, height, pass);
    }
    if (consoleOpen)
        Term_DrawConsole(&frame);
    MainDisplay_UnlockAndFlip();
    return 0;
}

void MainFrame_ProcessKeys(void)
{
    while (uint32_t key = Kbd_GetTypedKeyEx(nullptr)) {
        if (key == MAINFRAME_KEY_CONSOLE && Main_optionFlags[OPTION_DEV])
            MainFrame_CycleConsole();
        else
            MainSound_Key(key);
    }
}

void MainFrame_CycleConsole(void)
{
    uint32_t& flags = Services_debugFlags;
    if (!(flags & TERM_DEBUGFLAG_CONSOLEOPEN)) {
        // The log goes on as it is: opening the console does not start the
        // log file afresh, which would lose the lines written so far.
        TermRect rect = MainDisplay_VisibleRect();
        if (Term_OpenConsole((flags & DEBUGFLAG_LOG) ? 1 : 0, &rect) == 0)
            flags |= TERM_DEBUGFLAG_CONSOLEOPEN;
        else
            flags &= ~TERM_DEBUGFLAG_CONSOLEOPEN;
    } else if (!(flags & TERM_DEBUGFLAG_CONSOLEONLY)) {
        flags |= TERM_DEBUGFLAG_CONSOLEONLY;
    } else {
        flags &= ~TERM_DEBUGFLAG_CONSOLEONLY;
        Term_OpenConsole(0, nullptr);
        flags &= ~TERM_DEBUGFLAG_CONSOLEOPEN;
    }
}
