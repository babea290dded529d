// The level summary and the multiplayer results: pictures, counted-up
// numbers and waits that any key shortens. The screen is composed in a
// bitmap of its own and shown by a flip after each change, so both display
// buffers always hold the whole picture.
#include "ui/IFaceSummary.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/Res.h"
#include "devices/Color.h"
#include "devices/DisplayPalette.h"
#include "devices/Kbd.h"
#include "devices/Text.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceInGame.h"
#include "ui/IFacePopup.h"
#include "ui/Info.h"

namespace {

// Runs two modal sequences on one frame: register sounds, ifsum_Open, switch the palette, draw and
// wait, ifsum_Close. Open fills a SummaryScreen on the caller's stack with a work bitmap and a
// font and saves the palette; Close gives these back, so each successful Open needs one Close.
// Drawing goes to the work bitmap and becomes visible through ifsum_Show. The level summary
// carries a skip flag from wait to wait, so one key can shorten the steps after it. iface_CountUp
// finds the open screen through ifsum_current, which Open sets and Close clears.
enum : int32_t {
    IFSUM_COLUMN_X = 460,
    IFSUM_COLUMN_Y = 30,
    IFSUM_COLUMN_W = 150,
    IFSUM_COLUMN_H = 420,
    IFSUM_ROW_PITCH = 70,
    IFSUM_LABEL_X = 120,
    IFSUM_SOUND_PRIORITY = 107,
    IFSUM_NAME = 100,
};

// Indexed by boss - 1. iface_BossPictures puts one letter in front of the same name for the
// outcome picture.
const char* const ifsum_bossNames[5] = {"bossa.pcx", "bossb.pcx", "bossc.pcx", "bossd.pcx", "bosse.pcx"};
// Text numbers of the row labels, in the order of the values from iface_SummaryValues. They are
// not consecutive (2001 is left out), so a row's number cannot be computed from the first one.
const int32_t ifsum_labels[IFACE_SUMMARY_ROWS] = {2000, 2002, 2003, 2004, 2005, 2006};

// The sounds of a screen, registered for its duration.
struct SummarySounds {
    DigiSound* shot;     // "gatlshot.wav": the outcome picture
    DigiSound* tick;     // "blip1.wav": a count step
    DigiSound* row;      // "chaching.wav": a row done
    DigiSound* rank;     // "cool2.wav": the rank picture
};

// The screen being composed, the maps that colour a font, the font.
struct SummaryScreen {
    // Made in the size of the display by ifsum_Open and freed by ifsum_Close.
    Bitmap work;
    uint8_t white[256], black[256], red[256], blue[256];
    MHANDLE font;
    // Nonzero only when ifsum_Open loaded the font itself; 0 means the font came from
    // IFace_GetFont and is not freed here.
    intptr_t fontResource;
    SummarySounds sounds;
};
// iface_CountUp is given only a text context, so this is where it finds the bitmap to show and the
// tick sound. While it is null a count still draws and waits, but shows and plays nothing.
SummaryScreen* ifsum_current;

}  // namespace

static void ifsum_Play(DigiSound* sound)
{
    // A null sound plays nothing, so callers need not check whether it was registered.
    if (sound)
        IFace_host.playSound(sound);
}

// Shows the composed screen: into the back buffer, then a flip.
static void ifsum_Show(const Bitmap* work)
{
    Bitmap screen{};
    // Without a bitmap, or when the lock fails, the copy is left out but the flip still takes
    // place.
    if (work && work->bits && IFace_host.lockScreen(&screen) == 0) {
        Graph_Blit(&screen, nullptr, 0, 0, work);
        IFace_host.unlockScreen(&screen);
    }
    IFace_host.pageFlip();
}

// Waits until a key is typed (1) or the time has passed (0); a limit of 0
// waits for a key only. The clock is the platform's, which runs while the
// game is paused. A quit request ends the wait like a key. The main loop's
// service pass runs meanwhile, as under every modal screen.
static int ifsum_Wait(uint32_t milliseconds)
{
    const uint32_t start = IFace_game.platformTime();
    for (;;) {
        IFace_host.processMessages();
        IFace_host.serviceFrame();
        IFace_host.updateSounds(IFace_game.platformTime());
        if (Kbd_GetTypedKey(nullptr))
            return 1;
        if (IFace_host.quitRequested())
            return 1;
        // The unsigned difference stays right when the clock wraps: a start of 0xFFFFFFF0 and a
        // time of 0x00000010 give 32.
        if (milliseconds && IFace_game.platformTime() - start >= milliseconds)
            return 0;
    }
}

static void ifsum_Map(uint8_t* map, uint8_t colour)
{
    // Index 0 keeps its value and the other 255 become one colour, so whatever shades a font uses
    // come out flat.
    map[0] = 0;
    for (int i = 1; i < 256; ++i)
        map[i] = colour;
}

// A text with a black shadow 3 pixels right and down; (x, y) is its top-left.
static void ifsum_Shadowed(TextContext* context, int32_t x, int32_t y, const char* text, uint8_t* colour,
                           uint8_t* black)
{
    int32_t height = 0, ascent = 0;
    // The drawing calls take y as the baseline, so the ascent is added to the top edge.
    IFace_FontMetrics(context->font, &height, &ascent);
    // The shadow goes first so that the text covers it. The context keeps pointing at the last
    // map; iface_CountUp passes maps from its own stack, so a draw after it must set colorMap
    // first, as this function does.
    context->colorMap = black;
    context->x = x + 3;
    context->y = y + 3 + ascent;
    Text_DrawText(context, text);
    context->colorMap = colour;
    context->x = x;
    context->y = y + ascent;
    Text_DrawText(context, text);
}

// The step starts at the smallest power of ten not below value (at most 1000000) and is divided by
// ten as the rest shrinks: 250 shows 0, 100, 200, 210, 220, 230, 240 and then 250. A value of 0 or
// less, or skip already set, goes straight to the final number.
int iface_CountUp(TextContext* context, Bitmap* background, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t value, int skip)
{
    SummaryScreen* screen = ifsum_current;
    uint8_t white[256], black[256];
    ifsum_Map(white, 255);
    ifsum_Map(black, 0);
    int32_t step = value < 2 ? 1 : value < 11 ? 10 : value < 101 ? 100 : value < 1001 ? 1000 : value < 10001 ? 10000
                 : value < 100001 ? 100000 : 1000000;
    int64_t shown = 0;   // wide: the last step may pass a value near the top of the range
    char text[24];
    const ClipRect area{x, y, width, height};
    while (shown < value && !skip) {
        snprintf(text, sizeof text, "%lld", static_cast<long long>(shown));
        ifsum_Shadowed(context, x, y, text, white, black);
        if (screen)
            ifsum_Show(&screen->work);
        if (screen)
            ifsum_Play(screen->sounds.tick);
        // Forgets earlier keys, so that only one typed while this number is on show ends the
        // count.
        Kbd_ResetAll();
        if (ifsum_Wait(100))
            skip = 1;
        // Wipes the old number before the next is drawn. It runs after a key too, so the final
        // value does not land on top of the last step.
        if (background && background->bits && context->target)
            Graph_Blit(context->target, &area, 0, 0, background);
        // The step shrinks at most once a turn and can still overshoot: 205 goes 0, 100, 200, then
        // 210 ends the loop, and the exact value is drawn below.
        if (value - shown < step && step > 1)
            step /= 10;
        shown += step;
    }
    snprintf(text, sizeof text, "%i", value);
    ifsum_Shadowed(context, x, y, text, white, black);
    if (screen)
        ifsum_Show(&screen->work);
    return skip;
}

// Reads the level statistics and game totals as they stand, so IFace_LevelSummary stores the bonus
// and adds the level first; otherwise row 3 would lack the bonus and the game score this level.
void iface_SummaryValues(int32_t outcome, int32_t values[IFACE_SUMMARY_ROWS])
{
    const int32_t* stats = IFace_game.levelStats();
    values[0] = stats[12];
    values[1] = stats[2];
    values[2] = stats[4];
    values[3] = stats[14];
    // Any other outcome scores 0 for the level, while the game score below is computed in every
    // case.
    values[4] = outcome == 1 || outcome == 2 ? IFace_game.computeScore(stats) : 0;
    values[5] = IFace_game.computeScore(IFace_game.gameTotals());
}

int32_t iface_RankForScore(int32_t score, const char** item, const char** picture)
{
    static const struct {
        int32_t score, rank;
        const char *item, *picture;
    } ranks[] = {{15500, 4, "imarsh", "summm.pcx"}, {12400, 3, "isher", "summs.pcx"}, {9300, 2, "idep", "summd.pcx"}};
    // The first match wins, so the table must stay sorted from the highest score down: 12400 gives
    // rank 3, 12399 gives rank 2. The names handed out are string constants and must not be freed.
    for (const auto& r : ranks)
        if (score >= r.score) {
            if (item)
                *item = r.item;
            if (picture)
                *picture = r.picture;
            return r.rank;
        }
    if (item)
        *item = nullptr;
    if (picture)
        *picture = nullptr;
    return 0;
}

// Boss 2 with outcome 2 gives "bossb.pcx" and "kbossb.pcx"; boss 0 with outcome 0 gives
// "nobody.pcx" and "enobody.pcx". size is the room in each of the two buffers, and a longer name
// is cut.
void iface_BossPictures(int32_t boss, int32_t outcome, char* base, char* outcomePicture, int32_t size)
{
    const char* name = boss >= 1 && boss <= 5 ? ifsum_bossNames[boss - 1] : "nobody.pcx";
    const char letter = outcome == 1 ? 'c' : outcome == 2 ? 'k' : 'e';
    snprintf(base, size_t(size), "%s", name);
    snprintf(outcomePicture, size_t(size), "%c%s", letter, name);
}

// ---------------------------------------------------------------- shared steps

static void ifsum_RegisterSounds(SummarySounds* sounds, bool all)
{
    // Both screens use the row sound. Without all, the other pointers keep the null they have from
    // the zeroed SummaryScreen.
    sounds->row = IFace_host.registerSound("chaching.wav", IFSUM_SOUND_PRIORITY);
    if (!all)
        return;
    sounds->shot = IFace_host.registerSound("gatlshot.wav", IFSUM_SOUND_PRIORITY);
    sounds->tick = IFace_host.registerSound("blip1.wav", IFSUM_SOUND_PRIORITY);
    sounds->rank = IFace_host.registerSound("cool2.wav", IFSUM_SOUND_PRIORITY);
}

// The record is cleared at the end, so a second call finds nothing to unregister.
static void ifsum_UnregisterSounds(SummarySounds* sounds)
{
    for (DigiSound* sound : {sounds->shot, sounds->tick, sounds->row, sounds->rank})
        if (sound)
            IFace_host.unregisterSound(sound);
    *sounds = SummarySounds{};
}

// Switches to a picture's palette through black; the fixed colours when it
// has none.
static void ifsum_UsePalette(IFACE_PICTURE* picture)
{
    if (picture && picture->paletteResource) {
        ModuleServices* phs = IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
        Palette palette;
        auto handle = reinterpret_cast<MHANDLE>(picture->paletteResource);
        // Copied out so that the handle can be unlocked before the fades begin.
        memcpy(&palette, phs->handleLock(handle), sizeof palette);
        phs->handleUnlock(handle);
        // Buffers and colours are replaced while the display is faded out, so the old picture does
        // not show up in the new palette. The protection is lifted for the change and put back
        // after it. The buffers are empty afterwards, so the caller has to draw and show its
        // picture next.
        Display_FadeOut(300);
        IFace_host.blankBuffers(1, 1);
        Display_ClearPaletteProtection();
        Display_SetPaletteRange(&palette, 0, 256);
        Display_FadeIn(300);
        Display_ProtectPaletteRange(0, 256);
    } else {
        IFace_game.setFixedColors();
    }
}

static void ifsum_DrawPicture(SummaryScreen* screen, IFACE_PICTURE* picture)
{
    if (screen->work.bits)
        IFace_DrawPicture(&screen->work, nullptr, picture);
}

// Creating the bitmap is the one step that returns false, and it comes first: at that point
// neither font nor palette has been touched, and the caller has only its sounds to unregister.
static bool ifsum_Open(SummaryScreen* screen, Palette* saved, const char* fontName, int32_t fallbackFont)
{
    int32_t width = 640, height = 480;
    IFace_host.getScreenSize(&width, &height);
    if (Graph_CreateBitmap(width, height, &screen->work) != 0)
        return false;
    memset(screen->work.bits, 0, size_t(width) * size_t(height));
    screen->fontResource = Res_Alloc(TEXT_TYPE_NFNT, fontName);
    screen->font = screen->fontResource ? reinterpret_cast<MHANDLE>(screen->fontResource) : IFace_GetFont(fallbackFont);
    ifsum_Map(screen->white, 255);
    ifsum_Map(screen->black, 0);
    Display_ClearPaletteProtection();
    // Taken before a picture changes the colours; ifsum_Close puts this copy back.
    Display_GetPaletteRange(saved, 0, 256);
    Display_ProtectPaletteRange(0, 256);
    ifsum_current = screen;
    return true;
}

// Also unregisters the sounds, which the caller registered before ifsum_Open. The work bitmap is
// gone afterwards, so a text context that targets it must not be used again.
static void ifsum_Close(SummaryScreen* screen, const Palette* saved)
{
    ifsum_current = nullptr;
    if (screen->fontResource)
        Res_Free(screen->fontResource);
    ifsum_UnregisterSounds(&screen->sounds);
    Graph_FreeBitmap(&screen->work);
    Display_ClearPaletteProtection();
    Display_FadeOut(300);
    IFace_host.blankBuffers(1, 1);
    Display_SetPaletteRange(saved, 0, 256);
    Display_FadeIn(300);
}

// ---------------------------------------------------------------- level summary

void IFace_LevelSummary(int32_t boss, int32_t outcome)
{
    SummaryScreen screen{};
    Palette saved;
    ifsum_RegisterSounds(&screen.sounds, true);
    if (!ifsum_Open(&screen, &saved, "mf3s.bmf", IFACE_FONT_MF3X)) {
        ifsum_UnregisterSounds(&screen.sounds);
        return;
    }

    int32_t* stats = IFace_game.levelStats();
    if (outcome == 1 || outcome == 2) {
        // The bonus is stored before the level is added, so that it is part of what the game
        // totals receive.
        stats[14] = outcome == 1 ? 1000 : 500;
        IFace_game.addLevelStats();
    }
    int32_t values[IFACE_SUMMARY_ROWS];
    iface_SummaryValues(outcome, values);
    const char* item = nullptr;
    const char* rankPicture = nullptr;
    // The rank follows from the score of the whole game (row 5), not from that of this level.
    const int32_t rank = iface_RankForScore(values[5], &item, &rankPicture);
    bool awarded = false;
    // A badge is only raised: with badge 3 already held, a score of 9300 (rank 2) gives no item
    // and shows no rank picture.
    if (rank > IFace_game.getBadge()) {
        IFace_game.setBadge(rank);
        IFace_game.givePlayerItem(item);
        awarded = true;
    }

    char baseName[32], outcomeName[32];
    iface_BossPictures(boss, outcome, baseName, outcomeName, sizeof baseName);
    // A picture that does not load drops its own step and wait; the statistics follow in any case.
    IFACE_PICTURE* base = IFace_LoadPicture(baseName);
    IFACE_PICTURE* ending = IFace_LoadPicture(outcomeName);
    IFACE_PICTURE* rankShown = awarded ? IFace_LoadPicture(rankPicture) : nullptr;
    IFace_host.trace("Summary: boss %d, outcome %d: %s %s, %s %s%s%s%s\n", int(boss), int(outcome), baseName,
                     base ? "loaded" : "missing", outcomeName, ending ? "loaded" : "missing",
                     awarded ? ", rank picture " : "", awarded ? rankPicture : "",
                     awarded ? (rankShown ? " loaded" : " missing") : "");
    IFace_host.trace("Summary: rows %d %d %d %d %d %d\n", int(values[0]), int(values[1]), int(values[2]),
                     int(values[3]), int(values[4]), int(values[5]));
    ifsum_UsePalette(base);

    int skip = 0;
    if (base) {
        ifsum_DrawPicture(&screen, base);
        ifsum_Show(&screen.work);
        Kbd_ResetAll();
        skip = ifsum_Wait(500);
    }
    if (ending) {
        ifsum_Play(screen.sounds.shot);
        ifsum_DrawPicture(&screen, ending);
        ifsum_Show(&screen.work);
        // The second copy and flip put the ending into the other display buffer as well.
        ifsum_Show(&screen.work);
        if (!skip) {
            Kbd_ResetAll();
            skip = ifsum_Wait(2000);
        }
    }

    // The statistics over the darkened picture.
    IFace_Popup(IFACE_POPUP_OPEN, 50, 0);
    Palette current;
    // The text maps draw with indices 0 and 255, so these two entries get the picture's own
    // colours back and the letters are not darkened along with it. The other entries stay as the
    // popup left them.
    Display_GetPaletteRange(&current, 0, 256);
    if (base && base->paletteResource) {
        ModuleServices* phs = IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
        auto handle = reinterpret_cast<MHANDLE>(base->paletteResource);
        const auto* palette = static_cast<const Palette*>(phs->handleLock(handle));
        current.entries[0] = palette->entries[0];
        current.entries[255] = palette->entries[255];
        phs->handleUnlock(handle);
    }
    Display_ClearPaletteProtection();
    Display_SetPaletteRange(&current, 0, 256);
    Display_ProtectPaletteRange(0, 256);
    Bitmap frozen{};
    IFace_Popup(IFACE_POPUP_BACKGROUND, 1, reinterpret_cast<uintptr_t>(&frozen));
    if (frozen.bits)
        Graph_Blit(&screen.work, nullptr, 0, 0, &frozen);

    TextContext text;
    Text_InitContext(&text, &screen.work, nullptr);
    text.font = screen.font;
    for (int32_t row = 0; row < IFACE_SUMMARY_ROWS; ++row) {
        // A label without text is left out, but its number is still counted up in that row.
        if (!Info_FindText(ifsum_labels[row]))
            continue;
        char label[128] = "";
        Info_GetText(ifsum_labels[row], label, sizeof label);
        ifsum_Shadowed(&text, IFSUM_LABEL_X, 30 + IFSUM_ROW_PITCH * row, label, screen.white, screen.black);
    }
    ifsum_Show(&screen.work);
    ifsum_Play(screen.sounds.row);
    if (!skip) {
        Kbd_ResetAll();
        skip = ifsum_Wait(800);
    }

    Bitmap column{};
    // Keeps the number column as it looks before the first digit, at the same coordinates as in
    // the work bitmap, so iface_CountUp can copy it back with offsets 0, 0. The column holds the
    // rows exactly: 6 x 70 = 420.
    if (Graph_CreateBitmap(screen.work.width, screen.work.height, &column) == 0) {
        const ClipRect clip{IFSUM_COLUMN_X, IFSUM_COLUMN_Y, IFSUM_COLUMN_W, IFSUM_COLUMN_H};
        Graph_Blit(&column, &clip, 0, 0, &screen.work);
    }
    for (int32_t row = 0; row < IFACE_SUMMARY_ROWS; ++row) {
        // skip is passed on, so once a count is cut short the remaining rows show their final
        // values at once.
        skip = iface_CountUp(&text, &column, IFSUM_COLUMN_X, IFSUM_COLUMN_Y + IFSUM_ROW_PITCH * row, IFSUM_COLUMN_W,
                             IFSUM_ROW_PITCH, values[row], skip);
        // The last row sounds even after a skip and has no pause of its own, because the wait for
        // a key follows.
        if (row == IFACE_SUMMARY_ROWS - 1) {
            ifsum_Play(screen.sounds.row);
        } else if (!skip) {
            ifsum_Play(screen.sounds.row);
            Kbd_ResetAll();
            // A key after the first row ends only that wait.
            if (ifsum_Wait(200) && row > 0)
                skip = 1;
        }
    }
    Graph_FreeBitmap(&column);
    // Drops the key that may have skipped the counting, so that it does not close the statistics
    // too.
    Kbd_ResetAll();
    ifsum_Wait(0);

    if (rankShown) {
        ifsum_UsePalette(rankShown);
        ifsum_Play(screen.sounds.rank);
        ifsum_DrawPicture(&screen, rankShown);
        ifsum_Show(&screen.work);
        Kbd_ResetAll();
        ifsum_Wait(0);
    }

    for (IFACE_PICTURE* picture : {base, ending, rankShown})
        if (picture)
            IFace_FreePicture(picture);
    IFace_Popup(IFACE_POPUP_CLOSE, 1, 0);
    ifsum_Close(&screen, &saved);
}

// ---------------------------------------------------------------- multiplayer results

void IFace_MultiplayerResults(void)
{
    char name[IFSUM_NAME];
    int32_t team = 0, frags = 0, seconds = 0;
    // Asks for first place before anything is registered or opened; with nobody ranked there is
    // nothing to show and nothing to undo.
    if (!IFace_game.rankedPlayer(1, name, sizeof name, &team, &frags, &seconds))
        return;
    SummaryScreen screen{};
    Palette saved;
    ifsum_RegisterSounds(&screen.sounds, false);
    if (!ifsum_Open(&screen, &saved, "sf3.bmf", IFACE_FONT_SF3)) {
        ifsum_UnregisterSounds(&screen.sounds);
        return;
    }
    IFACE_PICTURE* picture = IFace_LoadPicture("mrwon.pcx");
    ifsum_UsePalette(picture);
    if (picture)
        ifsum_DrawPicture(&screen, picture);
    Palette palette;
    // Read back after the switch, so that the team colours are matched against the palette in use.
    // The search leaves out entries 0 and 255, which the black and white text maps use. The colour
    // constants carry red in the low byte.
    Display_GetPaletteRange(&palette, 0, 256);
    ifsum_Map(screen.red, uint8_t(Color_FindNearest(&palette, 1, 254, 0x0000FF)));
    ifsum_Map(screen.blue, uint8_t(Color_FindNearest(&palette, 1, 254, 0xFF0000)));

    // Bit 0 turns on team rows and team colours; bit 1 puts the time before the frags, so 125
    // seconds and 7 frags read "2:05  (7)".
    const uint32_t flags = IFace_game.classFlags();
    const bool teams = (flags & 1) != 0;
    TextContext text;
    Text_InitContext(&text, &screen.work, nullptr);
    text.font = screen.font;
    char line[64];
    int32_t y = 30;
    if (teams) {
        int32_t red = 0, blue = 0;
        IFace_game.teamScores(&red, &blue);
        char redName[IFSUM_NAME + 1] = "", blueName[IFSUM_NAME + 1] = "";
        Info_GetText(1096, redName, sizeof redName);
        Info_GetText(1097, blueName, sizeof blueName);
        // Strictly greater, so a tie lists red first.
        const bool blueFirst = blue > red;
        const struct {
            const char* name;
            int32_t score;
            uint8_t* map;
        } rows[2] = {{blueFirst ? blueName : redName, blueFirst ? blue : red, blueFirst ? screen.blue : screen.red},
                     {blueFirst ? redName : blueName, blueFirst ? red : blue, blueFirst ? screen.red : screen.blue}};
        for (int i = 0; i < 2; ++i) {
            ifsum_Shadowed(&text, 120, 30 + 40 * i, rows[i].name, rows[i].map, screen.black);
            snprintf(line, sizeof line, "%i", int(rows[i].score));
            ifsum_Shadowed(&text, 430, 30 + 40 * i, line, rows[i].map, screen.black);
        }
        // The team rows stand at 30 and 70, so the players start below them; an eighth player
        // lands at 130 + 7 x 40 = 410.
        y = 130;
    }
    int32_t shownRows = 0;
    // A rank without a player is passed over and does not end the list.
    for (int32_t rank = 1; rank <= 50 && shownRows < 8; ++rank) {
        name[0] = 0;
        if (!IFace_game.rankedPlayer(rank, name, sizeof name, &team, &frags, &seconds))
            continue;
        name[sizeof name - 1] = 0;
        // In team play, team 1 is red and every other number is blue.
        uint8_t* colour = teams ? (team == 1 ? screen.red : screen.blue) : screen.white;
        if (flags & 2)
            snprintf(line, sizeof line, "%i:%02i  (%i)", int(seconds / 60), int(seconds % 60), int(frags));
        else
            snprintf(line, sizeof line, "%i", int(frags));
        ifsum_Shadowed(&text, 120, y, name, colour, screen.black);   // a player's name is drawn as it stands
        ifsum_Shadowed(&text, 430, y, line, colour, screen.black);
        y += 40;
        ++shownRows;
    }
    ifsum_Show(&screen.work);
    ifsum_Play(screen.sounds.row);
    Kbd_ResetAll();
    ifsum_Wait(0);
    if (picture)
        IFace_FreePicture(picture);
    ifsum_Close(&screen, &saved);
}
