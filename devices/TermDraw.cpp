// The console's surfaces and the text drawn on them.
#include "devices/TermDraw.h"

#include "core/Term.h"
#include "devices/Graph.h"
#include "devices/Text.h"

// Keeps the console's text on a surface of its own and brings it to the game screen through hooks
// handed to the Term module. Text is drawn on the surface alone; presenting then composes it into
// the locked back buffer and flips, while the overlay draws it into a frame the caller supplies.
// The overlay also saves that frame, so that a later present can put the game picture under the
// text again. All state is static, so there is one console.
static TermDrawDisplay termdraw_display;
static Bitmap termdraw_surface;       // the console lines, colour 0 transparent
static Bitmap termdraw_backing;       // the last game frame under the console
static ClipRect termdraw_screen;      // the full screen: the text context's clip
static TextContext termdraw_context;
// The context points at the surface and screen variables, whose addresses stay the same, so it
// outlives a change of size and is made once until TermDraw_Remove.
static bool termdraw_contextMade;

// Without a display the size is 0 by 0, which gives an empty clip, and then no text pixels are
// drawn.
static void termdraw_GetScreenSize(int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    if (termdraw_display.getScreenSize)
        termdraw_display.getScreenSize(width, height);
}

static void termdraw_FreeSurfaces(void)
{
    Graph_FreeBitmap(&termdraw_surface);
    Graph_FreeBitmap(&termdraw_backing);
}

// Fails only when the console surface can't be had. The backing copy is optional, and its users
// test its bits first.
static int termdraw_CreateSurfaces(int32_t width, int32_t height)
{
    termdraw_FreeSurfaces();
    if (Graph_CreateBitmap(width, height, &termdraw_surface) != 0)
        return 1;
    Graph_Clear(&termdraw_surface, nullptr, 0);
    if (Graph_CreateBitmap(width, height, &termdraw_backing) == 0) {
        Graph_Clear(&termdraw_backing, nullptr, 0);
        int32_t screenWidth, screenHeight;
        termdraw_GetScreenSize(&screenWidth, &screenHeight);
        termdraw_screen = {0, 0, screenWidth, screenHeight};
        if (!termdraw_contextMade) {
            Text_InitContext(&termdraw_context, &termdraw_surface, &termdraw_screen);
            termdraw_contextMade = true;
        }
    }
    return 0;
}

static int32_t termdraw_FontMetric(bool ascent)
{
    MHANDLE handle = Text_GetSystemFont();
    Font* font = Text_LockFont(handle);
    if (!font)
        return 0;
    int32_t value = ascent ? font->ascent : font->lineHeight;
    Text_UnlockFont(handle);
    return value;
}

static int32_t termdraw_FontHeight(void)
{
    return termdraw_FontMetric(false);
}

static int32_t termdraw_FontOffset(void)
{
    return termdraw_FontMetric(true);
}

static void termdraw_Clear(void)
{
    if (termdraw_surface.bits)
        Graph_Clear(&termdraw_surface, nullptr, 0);
}

static void termdraw_DrawText(int32_t x, int32_t y, const char* text, uint8_t colour)
{
    // Text_DrawText treats a context without a font as a fatal error, so that case is turned away
    // here.
    if (!termdraw_contextMade || !termdraw_surface.bits || !termdraw_context.font)
        return;
    termdraw_context.x = x;
    termdraw_context.y = y;
    termdraw_context.foreground = colour;
    termdraw_context.background = 0;
    Text_DrawText(&termdraw_context, text);
}

// The console over the frame: alone, or over the backing copy with colour 0
// transparent.
static void termdraw_Compose(Bitmap* frame, int consoleOnly)
{
    if (consoleOnly) {
        Graph_Blit(frame, nullptr, 0, 0, &termdraw_surface);
        return;
    }
    // The saved frame goes down first and covers the old picture; the console then goes over it.
    if (termdraw_backing.bits)
        Graph_Blit(frame, nullptr, 0, 0, &termdraw_backing);
    Graph_BlitTransparent(frame, nullptr, 0, 0, &termdraw_surface, 0);
}

static void termdraw_Present(int consoleOnly)
{
    if (!termdraw_surface.bits || !termdraw_display.lockBack)
        return;
    Bitmap frame{};
    if (termdraw_display.lockBack(&frame) != 0)
        return;
    // Nothing may return between the lock and the unlock, or the back buffer would stay locked.
    termdraw_Compose(&frame, consoleOnly);
    if (termdraw_display.unlockAndFlip)
        termdraw_display.unlockAndFlip();
}

static void termdraw_Overlay(Bitmap* frame, int consoleOnly)
{
    if (!frame || !termdraw_surface.bits)
        return;
    // The frame must be saved before the console is drawn on it, or the old text would be part of
    // the backing copy and show through later.
    if (!consoleOnly && termdraw_backing.bits)
        Graph_Blit(&termdraw_backing, nullptr, 0, 0, frame);
    if (consoleOnly)
        Graph_Blit(frame, nullptr, 0, 0, &termdraw_surface);
    else
        Graph_BlitTransparent(frame, nullptr, 0, 0, &termdraw_surface, 0);
}

const TermDrawDisplay* TermDraw_GetDisplay(void)
{
    return &termdraw_display;
}

void TermDraw_SetDisplay(const TermDrawDisplay* display)
{
    termdraw_display = display ? *display : TermDrawDisplay{};
}

void TermDraw_Install(const TermDrawDisplay* display)
{
    if (display)
        termdraw_display = *display;
    TermDrawHooks hooks{};
    hooks.getScreenSize = termdraw_GetScreenSize;
    hooks.createSurfaces = termdraw_CreateSurfaces;
    hooks.freeSurfaces = termdraw_FreeSurfaces;
    hooks.fontHeight = termdraw_FontHeight;
    hooks.fontOffset = termdraw_FontOffset;
    hooks.clear = termdraw_Clear;
    hooks.drawText = termdraw_DrawText;
    hooks.present = termdraw_Present;
    hooks.overlay = termdraw_Overlay;
    Term_SetDrawHooks(&hooks);
}

void TermDraw_Remove(void)
{
    // The hooks go first, so the Term module can't draw through them once the surfaces are freed.
    Term_SetDrawHooks(nullptr);
    termdraw_FreeSurfaces();
    termdraw_display = TermDrawDisplay{};
    // Makes the next installation build a new context, which picks up the system font of that
    // time.
    termdraw_contextMade = false;
}

const Bitmap* TermDraw_GetSurface(void)
{
    return termdraw_surface.bits ? &termdraw_surface : nullptr;
}

const Bitmap* TermDraw_GetBacking(void)
{
    return termdraw_backing.bits ? &termdraw_backing : nullptr;
}
