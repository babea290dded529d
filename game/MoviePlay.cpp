#include "game/MoviePlay.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/Res.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "devices/Movie.h"
#include "devices/MuScript.h"
#include "devices/Music.h"
#include "devices/Sound.h"
#include "devices/Text.h"
#include "game/MiscModes.h"
#include "game/ScrollText.h"
#include "platform/OsClock.h"
#include "ui/Info.h"

char Misc_movieName[MOVIE_NAME_SIZE];

namespace {

constexpr char MOVIE_DRIVER[] = "brtflick.so";
constexpr int32_t MOVIE_WIDTH = 640, MOVIE_HEIGHT = 480;
constexpr uint32_t MOVIE_CREDITS_OPEN = MovieOpen_CopyAlways;
constexpr int32_t MOVIE_CREDITS_SPEED = 37;           // pixels a second
constexpr double MOVIE_CREDITS_FADE = 0.00030835645;   // brightness lost per millisecond
constexpr double MOVIE_MUSIC_SHARE = 0.6;             // music volume under a movie, of the stream volume

// Typed keys of the loop (scan code | modifier bits).
enum : uint32_t {
    MOVIE_KEY_ESCAPE = 0x01,
    MOVIE_KEY_SPACE = 0x39,
    MOVIE_KEY_TEXT = 0x40014,    // Alt+T
    MOVIE_KEY_VOICE = 0x4002F,   // Alt+V
    MOVIE_KEY_MUSIC = 0x40032,   // Alt+M
    MOVIE_KEY_PAUSE = 0x40019,   // Alt+P
};

// Colours of the subtitle picture and the credits.
enum : uint8_t {
    MOVIE_CLEAR = 1,               // the subtitle picture's empty colour
    MOVIE_CREDITS_NORMAL = 167,
    MOVIE_CREDITS_HIGHLIGHT = 168,
};

// Set while the end movie plays: it goes on after the program was asked to quit.
uint32_t movie_endMovie;

// The subtitle state of the frame loop.
struct MovieSubtitles {
    TextContext text;
    intptr_t fontResource;   // 0: the system font
    Bitmap picture;          // 640 x band: the outlined text over colour 1
    Bitmap saved;            // the frame's band under it
    int32_t bandHeight;
    int32_t drawnId;         // -1: none drawn yet
    bool shown;
};
MovieSubtitles movie_sub;

ModuleServices* movie_Services(void)
{
    return Misc_PresentServices();
}

uint32_t movie_Now(void)
{
    return movie_Services()->getTime();
}

void movie_Pump(void)
{
    if (Misc_present.processMessages)
        Misc_present.processMessages();
}

bool movie_Quitting(void)
{
    return Misc_present.quitRequested && Misc_present.quitRequested();
}

void movie_ClearScreens(void)
{
    if (Misc_present.clearScreens)
        Misc_present.clearScreens();
}

// The part of a band rectangle (at x 0, y top, width x height) that lies in
// both bitmaps.
bool movie_BandClip(const Bitmap& a, const Bitmap& b, int32_t top, ClipRect* clip)
{
    const int32_t width = std::min(a.width, b.width);
    const int32_t bottom = std::min(top + b.height, a.height);
    clip->x = 0;
    clip->y = std::max(top, 0);
    clip->width = width;
    clip->height = bottom - clip->y;
    return a.bits && b.bits && clip->width > 0 && clip->height > 0;
}

// Copies the frame's band into the saved bitmap, or back (restore).
void movie_CopyBand(Bitmap* frame, int32_t top, bool restore)
{
    Bitmap& saved = movie_sub.saved;
    ClipRect clip;
    if (!movie_BandClip(*frame, saved, top, &clip))
        return;
    for (int32_t row = 0; row < clip.height; ++row) {
        uint8_t* framed = frame->bits + size_t(clip.y + row) * size_t(frame->width);
        uint8_t* kept = saved.bits + size_t(clip.y - top + row) * size_t(saved.width);
        if (restore)
            memcpy(framed, kept, size_t(clip.width));
        else
            memcpy(kept, framed, size_t(clip.width));
    }
}

void movie_FreeSubtitles(void)
{
    Graph_FreeBitmap(&movie_sub.picture);
    Graph_FreeBitmap(&movie_sub.saved);
    if (movie_sub.fontResource)
        Res_Free(movie_sub.fontResource);
    movie_sub = MovieSubtitles{};
}

// The subtitle font, context and the two band bitmaps. false when the band
// cannot be had (the movie then plays without subtitles).
bool movie_OpenSubtitles(void)
{
    movie_sub = MovieSubtitles{};
    movie_sub.drawnId = -1;
    movie_sub.fontResource = Res_Alloc(TEXT_TYPE_NFNT, "subtitle.bmf");
    MHANDLE font = movie_sub.fontResource ? reinterpret_cast<MHANDLE>(movie_sub.fontResource) : Text_GetSystemFont();
    int32_t lineHeight = 0;
    if (Font* locked = Text_LockFont(font)) {
        lineHeight = locked->lineHeight;
        Text_UnlockFont(font);
    }
    movie_sub.bandHeight = 2 * lineHeight + 10;
    if (Graph_CreateBitmap(MOVIE_WIDTH, movie_sub.bandHeight, &movie_sub.picture) != 0 ||
        Graph_CreateBitmap(MOVIE_WIDTH, movie_sub.bandHeight, &movie_sub.saved) != 0) {
        movie_FreeSubtitles();
        return false;
    }
    Text_InitContext(&movie_sub.text, &movie_sub.picture, nullptr);
    movie_sub.text.font = font;
    movie_sub.text.foreground = 255;
    movie_sub.text.background = 0;
    movie_sub.text.flags = TEXT_CENTER | TEXT_WORDWRAP;
    return true;
}

// Draws the subtitle of text id (0: none) into the subtitle picture: the
// text centred in the band with a black outline, its clip widened in steps
// of 25 pixels a side while it is taller than the band.
void movie_DrawSubtitle(int32_t id)
{
    Bitmap& picture = movie_sub.picture;
    TextContext& text = movie_sub.text;
    char unknown[64];
    const char* line = "";
    movie_sub.shown = id != 0;
    if (id != 0) {
        if (InfoText* entry = Info_FindText(id)) {
            line = entry->szText ? entry->szText : "";
        } else {
            snprintf(unknown, sizeof unknown, "<255,0,0>Unknown text ID: %d", id);
            line = unknown;
        }
    }
    Graph_Clear(&picture, nullptr, MOVIE_CLEAR);
    if (!movie_sub.shown)
        return;
    // A colour prefix "<...>" is skipped; a "<" without its ">" is text.
    if (line[0] == '<') {
        if (const char* end = strchr(line, '>'))
            line = end + 1;
    }
    ClipRect clip{100, 0, picture.width - 200, picture.height};
    text.clip = &clip;
    int32_t ascent = 0;
    if (Font* locked = Text_LockFont(text.font)) {
        ascent = locked->ascent;
        Text_UnlockFont(text.font);
    }
    text.x = picture.width / 2;
    text.y = ascent;
    int32_t height = Text_GetStringHeight(&text, line);
    movie_Services()->statusPrint("currentTextHeight vs textHeight = %d vs. %d\n", height, movie_sub.bandHeight);
    while (height > movie_sub.bandHeight && clip.x != 0) {
        clip.x -= 25;
        clip.width += 50;
        if (clip.x < 1 || clip.x + clip.width > picture.width) {
            clip.x = 0;
            clip.width = picture.width;
        }
        height = Text_GetStringHeight(&text, line);
    }
    const int32_t top = ascent + (movie_sub.bandHeight - height) / 2;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            text.foreground = 0;
            text.background = 0;
            text.x = picture.width / 2 + dx;
            text.y = top + dy;
            Text_DrawText(&text, line);
        }
    }
    text.foreground = 255;
    text.background = 0;
    text.x = picture.width / 2;
    text.y = top;
    Text_DrawText(&text, line);
    text.clip = nullptr;
}

// The frame onto the screen: through the driver (which may zoom it) or,
// with copy set, as it is.
void movie_ShowFrame(const Bitmap* copy)
{
    Bitmap screen{};
    ClipRect visible{};
    if (!Misc_present.lockScreen || Misc_present.lockScreen(&screen, &visible) != 0) {
        if (!copy)
            Movie_UpdateFrame(nullptr);
        return;
    }
    if (copy) {
        Graph_Blit(&screen, &visible, visible.x, visible.y, copy);
    } else {
        BufferInfo target{screen.bits, screen.width, screen.height, 1, visible.x, visible.y, visible.width,
                          visible.height};
        Movie_UpdateFrame(&target);
    }
    if (Misc_present.showScreen)
        Misc_present.showScreen();
}

struct MovieCredits {
    MiscScroller* scroller = nullptr;
    uint32_t delay = 0;
};

int movie_Play(const char* name, uint32_t flags, const MovieCredits* credits)
{
    ModuleServices* phs = movie_Services();
    int result = 1;
    char path[MOVIE_NAME_SIZE];
    const char* dot = name ? strrchr(name, '.') : nullptr;
    // Movies are read from the mounted directories only, never from archives
    // nor from a path a content file names.
    bool found = name && Res_FindFile(name, path, sizeof path);
    if (!found && name && (flags & MOVIE_FLAG_ANY_PATH) && strlen(name) < sizeof path) {
        snprintf(path, sizeof path, "%s", name);
        found = true;
    }
    if (found && dot && strcasecmp(dot + 1, "flk") == 0) {
        MovieHostServices services{};
        if (!(flags & MOVIE_FLAG_SILENT))
            Sound_GetStreamFunctions(&services);
        services.allocate = Movie_HostAllocate;
        services.free = Movie_HostFree;
        if (Movie_OpenDriver(MOVIE_DRIVER, &services) == 0) {
            if (!Movie_Allocate(MOVIE_BUDGET_CUTSCENE, MOVIE_WIDTH, MOVIE_HEIGHT)) {
                // Not enough memory for the driver: the movie is skipped.
                Movie_CloseDriver();
                return 0;
            }
            if (!credits) {
                Sound_StopAll();
                Music_Pause();
            }
            Palette saved{};
            Display_GetPaletteRange(&saved, 0, 256);
            misc_SetProtectedEntry(0, 0, 0, 0);
            misc_SetProtectedEntry(255, 255, 255, 255);
            movie_ClearScreens();
            movie_Pump();
            uint32_t open = flags & MOVIE_FLAG_DRIVER_MASK;
            if (credits)
                open |= MOVIE_CREDITS_OPEN;
            result = Movie_Open(path, open);
            if (result == 0) {
                phs->statusPrint("Movie_Play: playing <%s>\n", name);
                misc_MovieLoop(flags, credits ? credits->scroller : nullptr, credits ? credits->delay : 0);
                Movie_Close();
                phs->statusPrint("Movie_Play: <%s> ended\n", name);
            }
            movie_ClearScreens();
            Display_SetPaletteRange(&saved, 0, 256);
            Movie_Free();
            if (!credits)
                Music_Resume();
            Movie_CloseDriver();
        }
    }
    if (result != 0)
        phs->errorPrint("Movie_Play: Error playing <%s>\n", name ? name : "");
    return result;
}

}  // namespace

int Movie_Play(const char* name, uint32_t flags)
{
    return movie_Play(name, flags, nullptr);
}

int Movie_PlayCredits(const char* name, uint32_t flags, const char* textFile, uint32_t delay)
{
    const intptr_t font = Res_Alloc(TEXT_TYPE_NFNT, "credits.bmf");
    if (!font)
        return 1;
    MovieCredits credits;
    credits.delay = delay;
    credits.scroller = misc_CreateScroller(textFile, reinterpret_cast<MHANDLE>(font), MOVIE_WIDTH, MOVIE_HEIGHT,
                                           MOVIE_CREDITS_SPEED, SCROLLER_SHADOW);
    // Without its text the credits movie plays as a plain one.
    const int result = movie_Play(name, flags, credits.scroller ? &credits : nullptr);
    misc_FreeScroller(credits.scroller);
    Res_Free(font);
    Display_FadeOut(2000);
    Display_SetZeroPalette();
    Display_SetBrightness(255);
    return result;
}

void Misc_PlayEndMovie(void)
{
    snprintf(Misc_movieName, sizeof Misc_movieName, "%s", "end.flk");
    movie_endMovie = 1;
    Display_SetBrightness(255);
    Movie_Play(Misc_movieName, MovieOpen_AutoZoom);
}

namespace {

// What the passes of one movie loop share: the credits' scroller and its
// picture, the frame that stands, the subtitle shown, the pause, and the
// credits' start, fade and music.
struct MovieLoop {
    uint32_t flags;
    MiscScroller* scroller;
    uint32_t delay;
    uint32_t start;
    int32_t lowered;          // the music's volume while the movie plays
    Bitmap composition;
    bool subtitles;
    bool done, finished, paused, creditsStarted, repaint, fresh, moved;
    int32_t lastTextId;
    Bitmap standing;          // the last frame shown
    MiscScrollFade fade;      // the credits' fade at their end
    intptr_t music;
    bool musicTried;
    int32_t scrollTop;
};

// The driver's next frame: its palette and its text.
void movie_NextFrame(MovieLoop& m)
{
    if (m.finished)
        return;
    int32_t newFrame = 0, isFinished = 0, textId = 0, paletteChanged = 0;
    Palette* palette = nullptr;
    Movie_ProcessFrame(&newFrame, &isFinished, &textId, &paletteChanged, &palette);
    m.finished = isFinished != 0;
    if (newFrame && !m.finished) {
        if (paletteChanged == 2)
            movie_ClearScreens();
        if (paletteChanged && palette)
            Display_SetPaletteRange(palette, 0, 256);
        m.lastTextId = textId;
        m.repaint = m.fresh = true;
    }
}

// A new frame, or the frame that stands while paused once the pause began
// or ended (the driver gives no frames while paused, and the pause text
// must show), with its subtitle; a new frame is kept as the standing one.
void movie_PaintFrame(MovieLoop& m)
{
    if (!m.repaint || m.finished)
        return;
    m.repaint = false;
    m.moved = true;
    Bitmap decoded{};
    const bool haveDecoded = Movie_GetFrameBitmap(&decoded) == 0 && decoded.bits;
    // A new frame is the driver's; while paused the copy of the last
    // frame shown stands (the driver may have decoded the next one).
    Bitmap& standing = m.standing;
    const bool standingFrame = !m.fresh && standing.bits;
    Bitmap frame = standingFrame ? standing : decoded;
    const bool haveFrame = standingFrame || haveDecoded;
    const bool drawText = m.subtitles && haveFrame &&
                          ((m.flags & MOVIE_FLAG_SUBTITLES) || Misc_GetTextMode() != 0 || m.paused);
    const int32_t bandTop = frame.height - movie_sub.bandHeight;
    if (drawText) {
        movie_CopyBand(&frame, bandTop, false);
        const int32_t id = m.paused ? MOVIE_PAUSE_TEXT : m.lastTextId;
        if (id != movie_sub.drawnId) {
            movie_DrawSubtitle(id);
            movie_sub.drawnId = id;
        }
        if (movie_sub.shown) {
            ClipRect clip;
            if (movie_BandClip(frame, movie_sub.picture, bandTop, &clip))
                Graph_BlitTransparent(&frame, &clip, 0, bandTop, &movie_sub.picture, MOVIE_CLEAR);
        }
    }
    if (!m.scroller || movie_Now() - m.start < m.delay)
        movie_ShowFrame(standingFrame ? &frame : nullptr);
    else if (!standingFrame)
        Movie_UpdateFrame(nullptr);
    if (drawText)
        movie_CopyBand(&frame, bandTop, true);
    if (m.fresh && haveDecoded) {
        if (standing.width != decoded.width || standing.height != decoded.height) {
            Graph_FreeBitmap(&standing);
            Graph_CreateBitmap(decoded.width, decoded.height, &standing);
        }
        if (standing.bits)
            Graph_Blit(&standing, nullptr, 0, 0, &decoded);
    }
    m.fresh = false;
}

// The credits over the movie once their delay is over: their colours at the
// start, the text scrolled over the frame, their music and the fade that
// ends them.
void movie_StepCredits(MovieLoop& m)
{
    MiscScroller* scroller = m.scroller;
    const uint32_t now = movie_Now();
    if (!m.creditsStarted) {
        m.creditsStarted = true;
        scroller->lastTime = now;
        misc_SetProtectedEntry(MOVIE_CREDITS_NORMAL, 225, 225, 225);
        misc_SetProtectedEntry(MOVIE_CREDITS_HIGHLIGHT, 225, 195, 0);
        scroller->normalColour = MOVIE_CREDITS_NORMAL;
        scroller->highlightColour = MOVIE_CREDITS_HIGHLIGHT;
        scroller->shadowColour = 0;
    }
    Bitmap frame{};
    if (Movie_GetFrameBitmap(&frame) == 0 && frame.bits) {
        int32_t scrolledOut = 0, drawn = 0;
        misc_StepScroller(scroller, &frame, &m.composition, 0, m.scrollTop, &scrolledOut, &drawn);
        if (drawn) {
            m.moved = true;
            movie_ShowFrame(&frame);
            misc_RestoreScroller(scroller, &frame, &m.composition, 0, m.scrollTop);
        }
    }
    if (m.music)
        Music_SysProcess(reinterpret_cast<MHANDLE>(m.music));
    if (misc_FadeScroller(scroller, &m.fade, now, MOVIE_CREDITS_FADE, m.lowered))
        m.done = true;
}

// A typed key: the text, voice and music modes, the pause; true for
// Escape, which stops the movie.
bool movie_TypedKey(MovieLoop& m, uint32_t key)
{
    if (key == MOVIE_KEY_ESCAPE) {
        movie_Services()->statusPrint("misc_MovieLoop: stopped by the user\n");
        return true;
    }
    switch (key) {
    case MOVIE_KEY_TEXT:
        Misc_ToggleTextMode();
        break;
    case MOVIE_KEY_VOICE:
        Misc_ToggleVoiceMode();
        break;
    case MOVIE_KEY_MUSIC:
        Misc_ToggleMusicMode();
        break;
    case MOVIE_KEY_SPACE:
    case MOVIE_KEY_PAUSE:
        m.paused = !m.paused;
        m.repaint = true;
        if (m.paused)
            Movie_Pause();
        else
            Movie_Resume();
        break;
    default:
        break;
    }
    return false;
}

// The credits' music starts once the movie under them has ended.
void movie_StartCreditsMusic(MovieLoop& m)
{
    if (!m.finished || !m.scroller || m.music || m.musicTried)
        return;
    m.musicTried = true;   // a missing script is asked for once
    m.music = Res_Alloc(MUSCRIPT_RESOURCE_TYPE, "credits.msc");
    if (m.music) {
        MuScript_Start(reinterpret_cast<MHANDLE>(m.music));
        movie_Services()->statusPrint("misc_MovieLoop: credits music started at %u ms\n", movie_Now() - m.start);
    }
}

}  // namespace

int misc_MovieLoop(uint32_t flags, MiscScroller* scroller, uint32_t delay)
{
    int32_t savedVolume = 0;
    Music_GetVolume(&savedVolume);
    MovieLoop m{};
    m.flags = flags;
    m.delay = delay;
    m.lowered = int32_t(MOVIE_MUSIC_SHARE * Sound_GetStreamVolume());
    Music_SetVolume(m.lowered);
    m.start = movie_Now();
    if (scroller && Graph_CreateBitmap(MOVIE_WIDTH, MOVIE_HEIGHT, &m.composition) != 0)
        scroller = nullptr;   // no room to compose: the credits play without text
    m.scroller = scroller;
    Display_UnprotectPaletteRange(1, 255);
    Display_ProtectPaletteRange(0, 1);
    Display_ProtectPaletteRange(255, 1);
    KbdContext* keys = Kbd_CreateContext();
    if (keys) {
        Kbd_ClearMask(keys, STATE_OUT);
        Kbd_ClearMask(keys, BUFFER_OUT);
    }
    movie_ClearScreens();
    m.subtitles = movie_OpenSubtitles();
    m.scrollTop = scroller ? (MOVIE_HEIGHT - scroller->viewHeight) / 2 : 0;

    while (!m.done && (!movie_Quitting() || movie_endMovie)) {
        m.moved = false;
        movie_NextFrame(m);
        movie_PaintFrame(m);
        if (!scroller)
            m.done = m.finished;
        else if (movie_Now() - m.start >= delay)
            movie_StepCredits(m);
        movie_Pump();
        const uint32_t key = keys ? Kbd_GetTypedKeyEx(keys) : 0;
        if (movie_TypedKey(m, key))
            break;
        movie_StartCreditsMusic(m);
        if (!m.moved)
            OsClock_Sleep(1);   // nothing due yet: leave the processor to the driver's streamer
    }

    movie_FreeSubtitles();
    Graph_FreeBitmap(&m.standing);
    Graph_FreeBitmap(&m.composition);
    Kbd_DestroyContext(keys);
    if (m.music) {
        MuScript_Stop(reinterpret_cast<MHANDLE>(m.music));
        Res_Free(m.music);
    }
    Music_SetVolume(savedVolume);
    movie_ClearScreens();
    Display_SetBrightness(255);
    return 0;
}
