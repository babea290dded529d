/*
 * Runs a modal loop that scrolls text over a held picture while music plays, then puts volume and
 * brightness back. Misc_PlayIntroText takes music, font, picture and scroller in that order and
 * releases them in reverse, each nested in the success of the one it needs. In between, intro_Run
 * steps the scroller, shows the picture with its text and restores the pixels beneath, until the
 * fade reports its end or the user or program stops it. Screen, messages and quit requests go
 * through the hooks of Misc_present, which are tested for null before use.
 */
#include "game/MiscIntro.h"

#include "core/Res.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "devices/MuScript.h"
#include "devices/Music.h"
#include "devices/Sound.h"
#include "devices/Text.h"
#include "game/MiscModes.h"
#include "game/ScrollText.h"
#include "platform/OsClock.h"
#include "ui/IFace.h"

namespace {

constexpr int32_t INTRO_WIDTH = 640, INTRO_HEIGHT = 480;
// At this speed a line of text needs about 18.5 seconds to cross the 480 rows.
constexpr int32_t INTRO_SPEED = 26;                  // pixels a second
// A brightness of 1.0 would be used up after about 4615 milliseconds at this rate.
constexpr double INTRO_FADE = 0.00021668473;         // brightness lost per millisecond
// The product is cut to a whole number: a stream volume of 99 gives 59.
constexpr double INTRO_MUSIC_SHARE = 0.6;            // music volume, of the stream volume
constexpr uint32_t INTRO_KEY_ESCAPE = 0x01;
constexpr int32_t INTRO_RECIPE_QUIET = 2;            // the recipe module's mode that shows no intro

// Palette indices for the text. The first two get their colours in Misc_PlayIntroText.
enum : uint8_t {
    INTRO_NORMAL = 254,
    INTRO_HIGHLIGHT = 255,
    INTRO_SHADOW = 251,
};

void intro_ClearScreens(void)
{
    if (Misc_present.clearScreens)
        Misc_present.clearScreens();
}

// The picture (text included) onto the screen.
void intro_Show(const Bitmap* picture)
{
    // A lock that fails means there is no screen, so the show hook, which also unlocks, must not
    // be called.
    Bitmap screen{};
    ClipRect visible{};
    if (!Misc_present.lockScreen || Misc_present.lockScreen(&screen, &visible) != 0)
        return;
    Graph_Blit(&screen, &visible, visible.x, visible.y, picture);
    if (Misc_present.showScreen)
        Misc_present.showScreen();
}

// The scroll over the held picture until the text has gone and the screen
// has faded, or Escape.
void intro_Run(MiscScroller* scroller, Bitmap* picture, intptr_t music, int32_t lowered)
{
    ModuleServices* phs = Misc_PresentServices();
    // Holds the picture's pixels from under the text, so that each step can draw on a clean
    // picture.
    Bitmap save{};
    if (Graph_CreateBitmap(INTRO_WIDTH, INTRO_HEIGHT, &save) != 0)
        return;
    intro_Show(picture);
    KbdContext* keys = Kbd_CreateContext();
    if (keys) {
        Kbd_ClearMask(keys, STATE_OUT);
        Kbd_ClearMask(keys, BUFFER_OUT);
    }
    bool done = false;
    MiscScrollFade fade{};
    while (!done) {
        int32_t scrolledOut = 0, drawn = 0;
        misc_StepScroller(scroller, picture, &save, 0, 0, &scrolledOut, &drawn);
        if (drawn) {
            intro_Show(picture);
            // Must follow the show, since the text is drawn into the picture itself. When nothing
            // was drawn there is nothing to put back.
            misc_RestoreScroller(scroller, picture, &save, 0, 0);
        } else {
            OsClock_Sleep(1);   // nothing moved yet
        }
        if (Misc_present.processMessages)
            Misc_present.processMessages();
        if (keys && Kbd_GetTypedKeyEx(keys) == INTRO_KEY_ESCAPE) {
            phs->statusPrint("Misc_PlayIntroText: stopped by the user\n");
            // Leaves the loop without finishing the fade. The cleanup below still runs, and the
            // caller resets the brightness.
            break;
        }
        if (Misc_present.quitRequested && Misc_present.quitRequested())
            break;
        // The loop blocks its caller, so the music has to be serviced from here.
        if (music)
            Music_SysProcess(reinterpret_cast<MHANDLE>(music));
        done = misc_FadeScroller(scroller, &fade, phs->getTime(), INTRO_FADE, lowered);
    }
    Kbd_DestroyContext(keys);
    Graph_FreeBitmap(&save);
}

}  // namespace

void Misc_PlayIntroText(const char* textFile, const char* pictureName)
{
    if (Misc_present.recipeMode && Misc_present.recipeMode() == INTRO_RECIPE_QUIET)
        return;
    ModuleServices* phs = Misc_PresentServices();
    int32_t savedVolume = 0;
    // Read before the volume is lowered and set again at the end, also when font, picture or text
    // could not be loaded.
    Music_GetVolume(&savedVolume);
    const int32_t lowered = int32_t(INTRO_MUSIC_SHARE * Sound_GetStreamVolume());
    Music_SetVolume(lowered);
    const intptr_t music = Res_Alloc(MUSCRIPT_RESOURCE_TYPE, "intro.msc");
    if (music)
        MuScript_Start(reinterpret_cast<MHANDLE>(music));
    const intptr_t font = Res_Alloc(TEXT_TYPE_NFNT, "text.bmf");
    if (font) {
        Palette colours{};
        if (iface_LoadPalette(pictureName, &colours) == 0) {
            // The old screen contents are blanked before the new palette goes in, so they do not
            // appear in the picture's colours.
            Display_UnprotectPaletteRange(0, 256);
            Display_SetZeroPalette();
            intro_ClearScreens();
            Display_SetPaletteRange(&colours, 0, 256);
            Display_ProtectPaletteRange(0, 256);
        }
        IFaceHeldPicture picture{};
        if (iface_HoldPicture(pictureName, &picture) == 0) {
            MiscScroller* scroller = misc_CreateScroller(textFile, reinterpret_cast<MHANDLE>(font), INTRO_WIDTH,
                                                         INTRO_HEIGHT, INTRO_SPEED, SCROLLER_SHADOW);
            if (scroller) {
                // These entries come after the picture's palette, which covers all 256 entries and
                // would overwrite them.
                misc_SetProtectedEntry(INTRO_NORMAL, 245, 215, 0);
                misc_SetProtectedEntry(INTRO_HIGHLIGHT, 225, 225, 225);
                scroller->normalColour = INTRO_NORMAL;
                scroller->highlightColour = INTRO_HIGHLIGHT;
                scroller->shadowColour = INTRO_SHADOW;
                phs->statusPrint("Misc_PlayIntroText: <%s> over <%s>\n", textFile, pictureName);
                intro_Run(scroller, &picture.locked, music, lowered);
                misc_FreeScroller(scroller);
            } else {
                phs->warningPrint("Misc_PlayIntroText: no text from <%s>\n", textFile ? textFile : "");
            }
            iface_ReleasePicture(&picture);
        }
        Res_Free(font);
    }
    if (music) {
        MuScript_Stop(reinterpret_cast<MHANDLE>(music));
        Res_Free(music);
    }
    Music_SetVolume(savedVolume);
    if (font) {
        // The screens are cleared before the brightness goes back up, otherwise the faded picture
        // could flash into view again.
        intro_ClearScreens();
        Display_SetBrightness(255);
    }
}
