// The character pick screen: six portraits on one picture, the highlighted
// one playing its portrait movie, the character's name strip on top.
#include "ui/IFacePick.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "content/Wax.h"
#include "core/Res.h"
#include "devices/DisplayPalette.h"
#include "devices/Kbd.h"
#include "devices/Movie.h"
#include "engine/Cel.h"
#include "ui/IFace.h"
#include "ui/IFaceDialog.h"
#include "ui/IFaceHost.h"

// Two rows of three: after the movie name and number come the hot rectangle and then the
// portrait's rectangle, both as corner pairs. The arrow keys rely on this layout, and the null
// name ends the count.
static const IFacePickEntry iface_pickEntries[] = {
    {"PORTRT0.FLK", 0, 0, 0, 213, 240, 34, 34, 192, 192},
    {"PORTRT1.FLK", 1, 213, 0, 426, 240, 240, 34, 397, 192},
    {"PORTRT2.FLK", 2, 426, 0, 640, 240, 445, 34, 603, 192},
    {"PORTRT3.FLK", 3, 0, 240, 213, 480, 34, 259, 193, 417},
    {"PORTRT4.FLK", 4, 213, 240, 426, 480, 238, 260, 395, 417},
    {"PORTRT5.FLK", 5, 426, 240, 640, 480, 445, 259, 603, 417},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
const IFacePickTable IFace_pickTable = {"PICKSCRN.PCX", "PICKNAME.NWX", iface_pickEntries};
// A null or empty name skips the movie setup; the screen then still works, without portraits.
const char* IFace_pickMovieDriver = "brtflick.so";

// State of one open screen, created zeroed by IFace_OpenPickScreen and freed by
// IFace_ClosePickScreen, which hands back the choice.
struct IFacePickScreen {
    const IFacePickEntry* entries;
    Palette palette;
    IFaceHeldPicture picture;
    KbdContext* keys;
    int32_t count;
    int32_t firstFrame, keepGoing;
    // Indexes into entries, with -1 for none. The candidate is this pass's raw proposal and may
    // lie outside the table until it is wrapped.
    int32_t chosen, highlighted, candidate;
    int mouseX, mouseY, lastX, lastY, buttons;
    intptr_t nameCostume;
    WaxInstance* nameStrip;
    // movieReady means the driver is open and its buffers are allocated; moviePlaying means a
    // movie file is open as well.
    int32_t movieReady, moviePlaying;
};

namespace {

// The portrait frames: one 160 x 160 buffer of the module.
uint8_t ifpick_frame[IFACE_PORTRAIT_SIZE * IFACE_PORTRAIT_SIZE];

ModuleServices* ifpick_Phs(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

// Both edges count as inside, so neighbours share a border: x 213 in the top row lies in entries 0
// and 1, and the search takes the first, 0.
bool ifpick_Inside(const IFacePickEntry& e, int x, int y)
{
    return x >= e.hotX1 && x <= e.hotX2 && y >= e.hotY1 && y <= e.hotY2;
}

// The flag keeps each close paired with a successful open, so calling this with nothing playing
// does nothing.
void ifpick_StopMovie(IFacePickScreen* s)
{
    if (s->moviePlaying) {
        Movie_Close();
        s->moviePlaying = 0;
    }
}

// Paints from back to front: picture, portrait, name strip, cursor. On a change the movie isn't
// advanced, because the open one still belongs to the previous highlight.
void ifpick_Draw(IFacePickScreen* s, bool changed)
{
    Bitmap screen{};
    if (IFace_host.lockScreen(&screen) != 0)
        return;
    if (s->picture.locked.bits)
        Graph_Blit(&screen, nullptr, 0, 0, &s->picture.locked);
    if (s->highlighted >= 0 && s->highlighted < s->count) {
        const IFacePickEntry& e = s->entries[s->highlighted];
        if (s->moviePlaying && !changed) {
            int32_t newFrame = 0, finished = 0, text = 0, paletteChanged = 0;
            Palette* palette = nullptr;
            Movie_ProcessFrame(&newFrame, &finished, &text, &paletteChanged, &palette);
            // The buffer isn't cleared at the end, and the portrait is drawn whenever movieReady
            // is set, so the last frame stays up until the highlight changes.
            if (finished) {
                ifpick_StopMovie(s);
            } else if (newFrame) {
                BufferInfo target{ifpick_frame, IFACE_PORTRAIT_SIZE, IFACE_PORTRAIT_SIZE, 1,
                                  0,            0,                    IFACE_PORTRAIT_SIZE, IFACE_PORTRAIT_SIZE};
                Movie_UpdateFrame(&target);
            }
        }
        if (s->movieReady) {
            // The corners are inclusive, hence the + 1: entry 0 spans 34 to 192, which is 159
            // pixels, so the last column and row of the 160 pixel frame are cut off.
            const ClipRect clip{e.picX1, e.picY1, e.picX2 - e.picX1 + 1, e.picY2 - e.picY1 + 1};
            Bitmap portrait{};
            portrait.bits = ifpick_frame;
            portrait.width = IFACE_PORTRAIT_SIZE;
            portrait.height = IFACE_PORTRAIT_SIZE;
            portrait.bytesPerPixel = 1;
            Graph_Blit(&screen, &clip, e.picX1, e.picY1, &portrait);
        }
        CostumeFrame frame;
        if (s->nameStrip && Wax_CalcFrame(s->nameStrip, 0, &frame) == 0) {
            const ClipRect whole{0, 0, screen.width, screen.height};
            const ClipRect at{0, 0, 0, 0};
            Cel_Draw(&frame, 0, &screen, &whole, &at, nullptr, nullptr, 0);
        }
    }
    // The cursor routine gets copies, so it can't alter the stored mouse position.
    int x = s->mouseX, y = s->mouseY;
    iface_DrawCursor(&screen, &x, &y, nullptr);
    IFace_host.unlockScreen(&screen);
}

}  // namespace

IFacePickScreen* IFace_OpenPickScreen(void)
{
    ModuleServices* phs = ifpick_Phs();
    auto* s = static_cast<IFacePickScreen*>(phs->memAlloc(sizeof(IFacePickScreen)));
    MR_ASSERT(phs, s != nullptr && "ami");
    if (!s)
        return nullptr;
    // The counting loop and the cleanup flags below rely on starting from zero.
    memset(s, 0, sizeof *s);
    iface_AcquireClickSounds();
    s->entries = IFace_pickTable.entries;
    s->firstFrame = 1;
    s->keepGoing = 1;
    s->chosen = s->highlighted = s->candidate = -1;
    while (s->entries[s->count].movie)
        ++s->count;
    iface_LoadPalette(IFace_pickTable.picture, &s->palette);
    Display_ClearPaletteProtection();
    iface_HoldPicture(IFace_pickTable.picture, &s->picture);
    s->nameCostume = Res_Alloc(ResType("WAXF"), IFace_pickTable.nameStrip);
    if (s->nameCostume) {
        s->nameStrip = Wax_CreateInstance(s->nameCostume);
        if (s->nameStrip)
            Wax_SetChor(s->nameStrip, 0);
    }
    s->keys = iface_OpenKeys();
    IFace_host.pauseInput();
    // The portraits are silent: no stream slots.
    if (IFace_pickMovieDriver && IFace_pickMovieDriver[0]) {
        MovieHostServices services{};
        services.allocate = Movie_HostAllocate;
        services.free = Movie_HostFree;
        if (Movie_OpenDriver(IFace_pickMovieDriver, &services) == 0) {
            // When allocation fails the driver is closed here, since the close routine only does
            // so if movieReady is set.
            if (Movie_Allocate(IFACE_PORTRAIT_BUDGET, IFACE_PORTRAIT_SIZE, IFACE_PORTRAIT_SIZE))
                s->movieReady = 1;
            else
                Movie_CloseDriver();
        }
    }
    // Starting with equal positions keeps a resting pointer from highlighting a portrait before it
    // moves.
    iface_ReadMouse(&s->mouseX, &s->mouseY, &s->buttons);
    s->lastX = s->mouseX;
    s->lastY = s->mouseY;
    return s;
}

// Runs one pass of input, drawing and page flip. Returns nonzero while the screen should go on,
// and 0 once it has ended or for a null state.
int IFace_ProcessPickScreen(IFacePickScreen* s)
{
    if (!s)
        return 0;
    iface_ReadMouse(&s->mouseX, &s->mouseY, &s->buttons);
    s->candidate = s->highlighted;
    // Only a moved mouse proposes a portrait; otherwise a pointer at rest would take back each
    // highlight made with the keys.
    if (s->mouseX != s->lastX || s->mouseY != s->lastY)
        for (int32_t i = 0; i < s->count; ++i)
            if (ifpick_Inside(s->entries[i], s->mouseX, s->mouseY)) {
                s->candidate = i;
                break;
            }
    // Keys are read after the mouse, so an arrow key overrides a portrait proposed by movement in
    // the same pass.
    if (const uint32_t key = s->keys ? Kbd_GetTypedKey(s->keys) & 0x7F : 0) {
        if (key == IFACE_KEY_ESC) {
            s->keepGoing = 0;
        } else if (key == IFACE_KEY_ENTER) {
            if (s->highlighted >= 0) {
                s->keepGoing = 0;
                s->chosen = s->highlighted;
            }
        } else if (key == IFACE_KEY_UP || key == IFACE_KEY_DOWN) {
            // With six entries in rows of three, one step of 3 serves both directions: 1 goes to
            // 4, and 4 goes to 7, which wraps to 1.
            s->candidate = s->highlighted + 3;
        } else if (key == IFACE_KEY_LEFT) {
            s->candidate = s->highlighted - 1;
        } else if (key == IFACE_KEY_RIGHT) {
            s->candidate = s->highlighted + 1;
        }
    }
    bool changed = false;
    if (s->candidate != s->highlighted && s->count > 0) {
        int32_t c = s->candidate;
        // A single correction is enough for steps of up to 3 among six entries: left from 0 gives
        // -1 and then 5. The range check below drops whatever a smaller table would leave outside.
        if (c < 0)
            c += s->count;
        else if (c >= s->count)
            c -= s->count;
        if (c >= 0 && c < s->count && c != s->highlighted) {
            iface_PlayClickSound();
            s->highlighted = c;
            changed = true;
            if (s->nameStrip)
                Wax_SetChor(s->nameStrip, uint32_t(c));
        }
    }
    // Handled after the highlight update, so a click takes the portrait the pointer reached in
    // this very pass. Waiting for the release keeps the press from being read again afterwards.
    if (s->buttons & 1) {
        iface_WaitMouseRelease();
        s->keepGoing = 0;
        s->chosen = s->highlighted;
    }
    ifpick_Draw(s, changed);
    // The first flip happens under an all-black palette, so the picture never shows in the colours
    // of the screen before it.
    if (s->firstFrame) {
        Palette black{};
        Display_SetPaletteRange(&black, 0, 256);
        IFace_host.pageFlip();
        Display_SetPaletteRange(&s->palette, 0, 256);
        s->firstFrame = 0;
    } else {
        IFace_host.pageFlip();
    }
    // The old movie is closed before the next one opens, and the buffer is cleared of its last
    // frame. If the file is missing or won't open, the portrait area stays at colour 0.
    if (changed && s->movieReady) {
        ifpick_StopMovie(s);
        memset(ifpick_frame, 0, sizeof ifpick_frame);
        char path[256];
        if (Res_FindFile(s->entries[s->highlighted].movie, path, int32_t(sizeof path)) &&
            Movie_Open(path, 0) == 0)
            s->moviePlaying = 1;
    }
    s->lastX = s->mouseX;
    s->lastY = s->mouseY;
    return s->keepGoing;
}

// Undoes the opening and returns the chosen index, or -1 for no choice or a null state. The
// pointer is invalid afterwards.
int IFace_ClosePickScreen(IFacePickScreen* s)
{
    if (!s)
        return -1;
    if (s->movieReady) {
        ifpick_StopMovie(s);
        Movie_Free();
        Movie_CloseDriver();
    }
    IFace_host.resumeInput();
    Kbd_DestroyContext(s->keys);
    iface_WaitMouseRelease();
    // The instance was made from the costume, so it goes first.
    if (s->nameStrip)
        Wax_FreeInstance(s->nameStrip);
    iface_ReleasePicture(&s->picture);
    if (s->nameCostume)
        Res_Free(s->nameCostume);
    iface_ReleaseClickSounds();
    // Read before the state is freed.
    const int chosen = s->chosen;
    // The state is the screen's own: it goes with the close.
    IFace_Free(s);
    return chosen;
}

int32_t IFace_GetPickHighlight(const IFacePickScreen* s)
{
    return s ? s->highlighted : -1;
}
