// The multiplayer scores: a list at the top right of the screen, or a table
// in place of the status-bar art, each repainted only on a change (and the
// table at least every 5 seconds).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Res.h"
#include "ui/ScreenPrivate.h"
#include "world/Actor.h"

namespace {

// Indexed by game class: class 1 gives 1 (team game, untimed), class 2 gives 2 (timed, no teams).
// No class here has both bits set.
constexpr int screen_classFlags[7] = {0, 1, 2, 2, 1, 1, 0};   // bit 0 team game, bit 1 timed scoring

// What was last painted, kept so that a draw call can tell whether anything changed. list,
// listCount and lobbyCount belong to the list form; barCount, table and teams to the table form.
// The counts start at -1, so a first count of 0 already differs.
struct ScoreCopies {
    int32_t listCount = -1;
    uint8_t list[255] = {};
    int32_t lobbyCount = -1;
    int32_t barCount = -1;
    int16_t table[255][2] = {};
    uint32_t teams[256] = {};
} screen_scores;

int screen_ClassFlags(void)
{
    const int c = screen_GameClass();
    return c >= 0 && c <= 6 ? screen_classFlags[c] : 0;
}

struct ScoreLine {
    uint8_t colour;
    uint32_t flags;
    uint8_t background;
    char name[220];
    char letter;
};

// Colour, letter and name of one client's line.
void screen_ClientLine(uint32_t client, bool list, ScoreLine* out)
{
    const ScreenScoreHooks& s = ScreenScore_hooks;
    Actor* actor = s.clientActor ? s.clientActor(client) : nullptr;
    const int cls = screen_ClassFlags();
    uint8_t colour = 15;
    if (!actor)
        colour = 7;
    else if (cls & 1) {
        // The colours agree with screen_PrintTeams: 4 for team 1 (red), 1 for team 2 (blue), 15
        // for an actor of neither.
        const uint32_t team = actor->logicClass & LC_TEAM_MASK;
        colour = team == 1 ? 4 : team == 2 ? 1 : 15;
    } else if ((cls & 2) && (actor->logicClass & LC_TEAM_MASK) == 1)
        colour = 4;
    const int type = screen_GameType();
    if (!actor)
        out->letter = '?';
    else if (type == 4 || type == 5)
        out->letter = char(actor->playerIdentity);
    else
        out->letter = char(s.defaultLetter ? s.defaultLetter() : 'A');
    const bool own = s.ownClient && int(client) == s.ownClient();
    if (own) {
        // The own line is inverted: its colour becomes the background, and the text turns 0 on 7
        // and 15 or 15 on the others. A red player thus reads 15 on 4.
        out->flags = 8;
        out->background = colour;
        out->colour = (colour == 7 || colour == 15) ? 0 : 15;
    } else {
        out->flags = list ? 8 : 0;
        out->background = 0;
        out->colour = colour;
    }
    const char* name = s.clientName ? s.clientName(client) : "";
    const bool lobby = !actor || (actor->logicClass & LC_IN_LOBBY);
    std::snprintf(out->name, sizeof out->name, "%s%s", lobby ? screen_state.lobbyPrefix : "", name ? name : "");
}

}  // namespace

// One score line: the name right-aligned at x (shortened with "..." to fit
// maxWidth), then the number left-aligned from x.
void screen_DrawPlayerLine(TextContext* t, int32_t x, int32_t y, int32_t maxWidth, const char* name, char letter,
                           const char* number)
{
    const uint32_t kept = t->flags;
    int32_t base = 0;
    // y is the top of the line, so the font's ascent is added to reach the y the text is printed
    // at; if the font cannot be locked, y stays as given.
    if (Font* f = Text_LockFont(t->font)) {
        base = f->ascent;
        Text_UnlockFont(t->font);
    }
    char shortName[220];
    std::snprintf(shortName, sizeof shortName, "%s", name);
    char text[240];
    auto build = [&] {
        if (letter)
            std::snprintf(text, sizeof text, "%s-%c: ", shortName, letter);
        else
            std::snprintf(text, sizeof text, "%s: ", shortName);
    };
    build();
    // Shortening stops once only "..." would be left; the text then clips.
    size_t length = std::strlen(shortName);
    // Each round drops one character and writes the dots over the last three: "Maximilian" becomes
    // "Maximi...", then "Maxim...". The letter and colon stay, because build() adds them after the
    // cut.
    while (Text_GetStringWidth(t, text) > maxWidth && length > 3) {
        --length;
        shortName[length] = 0;
        std::memcpy(shortName + length - 3, "...", 3);
        build();
    }
    t->x = x;
    t->y = y + base;
    // Bit 1 makes the name end at x; with bits 0 and 1 both clear the number starts there.
    t->flags = (kept & ~1u) | 2u;
    Text_Printf(t, "%s", text);
    t->x = x;
    t->y = y + base;
    t->flags = kept & ~3u;
    Text_Printf(t, "%s", number);
    t->flags = kept;
}

void screen_DrawPlayerScore(TextContext* t, int32_t x, int32_t y, int32_t maxWidth, const char* name, char letter,
                            int32_t score)
{
    char number[32];
    std::snprintf(number, sizeof number, "%d ", int(score));
    screen_DrawPlayerLine(t, x, y, maxWidth, name, letter, number);
}

void screen_DrawPlayerTime(TextContext* t, int32_t x, int32_t y, int32_t maxWidth, const char* name, char letter,
                           int32_t score, int32_t time)
{
    char number[48];
    // time is split as seconds: a score of 7 with 125 prints "7/2:05".
    std::snprintf(number, sizeof number, "%d/%d:%02d", int(score), int(time / 60), int(time % 60));
    screen_DrawPlayerLine(t, x, y, maxWidth, name, letter, number);
}

static void screen_PrintClient(TextContext* t, uint32_t client, bool list, int32_t x, int32_t y, int32_t maxWidth)
{
    ScoreLine line{};
    screen_ClientLine(client, list, &line);
    t->foreground = line.colour;
    t->background = line.background;
    t->flags = line.flags;
    const ScreenScoreHooks& s = ScreenScore_hooks;
    const int16_t frags = s.frags ? s.frags(client) : 0;
    if (screen_ClassFlags() & 2)
        screen_DrawPlayerTime(t, x, y, maxWidth, line.name, line.letter, frags, s.holdTime ? s.holdTime(client) : 0);
    else
        screen_DrawPlayerScore(t, x, y, maxWidth, line.name, line.letter, frags);
}

static void screen_PrintTeams(TextContext* t, int32_t x, int32_t y, int32_t step, int32_t maxWidth, uint32_t flags)
{
    const ScreenScoreHooks& s = ScreenScore_hooks;
    const int16_t red = s.teamScore ? s.teamScore(1) : 0, blue = s.teamScore ? s.teamScore(2) : 0;
    // The leading team goes first and a tie puts red first: with red 3 and blue 5, i = 0 matches
    // blueFirst and prints blue.
    const bool blueFirst = red < blue;
    for (int i = 0; i < 2; ++i) {
        const bool isBlue = (i == 0) == blueFirst;
        t->foreground = isBlue ? 1 : 4;
        t->background = 0;
        t->flags = flags;
        screen_DrawPlayerScore(t, x, y + i * step, maxWidth, isBlue ? screen_state.blueName : screen_state.redName, 0,
                               isBlue ? blue : red);
    }
}

// Paints the table over the bar's place while scoreRedraw is above 0. A change or a passed
// deadline sets it to 2, so the table is painted in that call and in the next one.
static void screen_DrawBarScores(TextContext* t, const ClipRect* rect)
{
    const StatusBar& bar = screen_state.bar;
    const int type = screen_GameType();
    if ((screen_GameFlags() & SCREEN_GF_FULLMAP) || type < 4 || type > 6 || !bar.root)
        return;
    const ScreenScoreHooks& s = ScreenScore_hooks;
    const int count = s.sortedCount ? s.sortedCount() : 0;
    const uint32_t now = screen_Now();
    // The signed difference keeps the test right when the millisecond clock wraps: deadline
    // 0xFFFFFFF0 and now 5 give 21, which is past.
    bool same = count == screen_scores.barCount && int32_t(now - screen_state.scoreDeadline) < 0;
    for (uint32_t c = 0; c < 255 && same; ++c)
        same = screen_scores.table[c][0] == (s.frags ? s.frags(c) : 0) &&
               screen_scores.table[c][1] == (s.holdTime ? s.holdTime(c) : 0);
    if (!same)
        screen_state.scoreRedraw = 2;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = s.sorted ? s.sorted(i) : 0;
        Actor* a = c && s.clientActor ? s.clientActor(c) : nullptr;
        // A team change alters the colours without touching a score, so it is tracked by client
        // number apart from the table.
        if (a && c < 256 && screen_scores.teams[c] != (a->logicClass & LC_TEAM_MASK)) {
            screen_scores.teams[c] = a->logicClass & LC_TEAM_MASK;
            screen_state.scoreRedraw = 2;
        }
    }
    if (screen_state.scoreRedraw == 0)
        return;
    screen_state.scoreDeadline = now + 5000;
    --screen_state.scoreRedraw;
    screen_InvalidatePanel(bar.root);
    const int32_t rootH = bar.root->height, rootW = rect->width;
    // The lowest rootH - 1 lines of the rectangle: with y 0, height 480 and rootH 60 the area
    // covers 421 to 479.
    ClipRect area{rect->x, rect->y + rect->height - rootH + 1, rect->width, rootH - 1};
    screen_TileTexture(t->target, &area, screen_state.mapBackground);
    screen_Dirty(&area);
    screen_scores.barCount = count;
    for (uint32_t c = 0; c < 255; ++c) {
        screen_scores.table[c][0] = s.frags ? s.frags(c) : 0;
        screen_scores.table[c][1] = s.holdTime ? s.holdTime(c) : 0;
    }
    const int32_t lineH = screen_state.lineHeight;
    const int32_t cw = screen_state.charWidth > 0 ? screen_state.charWidth : 1;
    const bool timed = (screen_ClassFlags() & 2) != 0;
    if (lineH < 1)
        return;
    // The wanted cell is 15 or 23 characters wide and shrinks by 10 pixels until three columns
    // fit. With rootW 324 and cw 8 it goes 120, 110, 100; then 320 / 100 gives 3 columns, widened
    // to 106 pixels each.
    int32_t cell = (timed ? 23 : 15) * cw;
    const int32_t rows = (rootH - 4) / lineH;
    int32_t columns = 0, columnW = 0;
    for (;;) {
        columns = (rootW - 4) / cell;
        columnW = columns > 0 ? (rootW - 4) / columns : 0;
        if (columns >= 3 || cell <= cw)
            break;
        cell = std::max(cell - 10, cw);
    }
    if (rows <= 0 || columns <= 0)
        return;
    int32_t cells = rows * columns;
    // The rows are centred in the bar and y0 lies one line above the first, as a row is printed at
    // (row + 1) * lineH. With rootH 60 and lineH 10, five rows start 5 pixels below the bar's top.
    const int32_t y0 = rect->y + rect->height - rootH + (rootH - rows * lineH) / 2 - lineH;
    const int32_t field = (timed ? 8 : 3) * cw;
    int32_t x0 = rect->x + (rootW - columnW * columns) / 2 + columnW - field;
    const int32_t maxName = columnW - 4 - field;
    t->flags = 0;
    if (screen_ClassFlags() & 1) {
        screen_PrintTeams(t, x0, y0 + ((rows - 2) * lineH) / 2 + lineH, lineH, maxName, 0);
        x0 += columnW;
        --columns;
        cells -= rows;
        if (columns <= 0)
            return;
    }
    const int own = s.ownClient ? s.ownClient() : -1;
    bool ownPrinted = false;
    int32_t row = 0;
    for (int i = 0; i < count && cells > 0 && columns > 0; ++i) {
        const uint32_t c = s.sorted ? s.sorted(i) : 0;
        if (c == 0)
            continue;
        // With 6 cells and the own client ranked ninth, the first five are printed, ranks six to
        // eight are passed over and the ninth lands in the sixth cell.
        if (!ownPrinted && cells == 1 && int(c) != own)
            continue;   // the last cell stays for the own client
        ownPrinted |= int(c) == own;
        screen_PrintClient(t, c, false, x0, y0 + (row + 1) * lineH, maxName);
        --cells;
        if (++row >= rows) {
            row = 0;
            x0 += columnW;
            if (--columns <= 0)
                break;
        }
    }
}

void Screen_DrawScores(Bitmap* bitmap, const ClipRect* screen, const ClipRect* viewBox)
{
    const uint32_t flags = screen_GameFlags();
    const uint32_t mode = flags & (SCREEN_GF_SCORES_BAR | SCREEN_GF_SCORES_LIST);
    if (mode == 0 || !bitmap || !screen || !screen_state.barBuilt)
        return;
    ClipRect clip = *screen;
    TextContext t;
    Text_InitContext(&t, bitmap, &clip);
    t.font = reinterpret_cast<MHANDLE>(screen_state.infoFont);
    const StatusBar& bar = screen_state.bar;
    // With the list flag alone the list is drawn. Otherwise the table takes the place of a fully
    // shown bar, and the list steps in while the bar is hidden or sliding.
    if (mode != SCREEN_GF_SCORES_LIST && bar.root && screen_IsShown(bar.root)) {
        screen_DrawBarScores(&t, screen);
        return;
    }
    const int32_t maxName = screen->width < 512 ? 100 : 200;
    const int type = screen_GameType();
    if (type < 4 || type > 6)
        return;
    const int32_t cw = screen_state.charWidth;
    const bool timed = (screen_ClassFlags() & 2) != 0;
    // Right of x lie 3 or 9 characters for the number and one as margin: width 640 with cw 8 in a
    // timed class gives x 560.
    const int32_t x = screen->x + screen->width - cw - (timed ? 9 : 3) * cw;
    const ScreenScoreHooks& s = ScreenScore_hooks;
    const int count = s.sortedCount ? std::min(s.sortedCount(), 255) : 0;
    int32_t lobby = 0;
    uint8_t list[255] = {};
    for (int i = 0; i < count; ++i) {
        const uint32_t c = s.sorted ? s.sorted(i) : 0;
        list[i] = uint8_t(c);
        Actor* a = c && s.clientActor ? s.clientActor(c) : nullptr;
        if (a && (a->logicClass & LC_IN_LOBBY))
            ++lobby;
    }
    // The unused tail of list is zero, so the whole array can be compared, and a change of order
    // alone counts too.
    if (count != screen_scores.listCount || std::memcmp(list, screen_scores.list, sizeof list) != 0 ||
        lobby != screen_scores.lobbyCount) {
        screen_state.scoreRedraw = 2;
        screen_scores.listCount = count;
        std::memcpy(screen_scores.list, list, sizeof list);
        screen_scores.lobbyCount = lobby;
    }
    // Only the background is tied to scoreRedraw; the lines below are printed on each call. The
    // area runs from the left edge of the longest name to the end of the number field, over the
    // upper two thirds of the screen.
    if (screen_state.scoreRedraw != 0) {
        const ClipRect area{x - maxName, 0, screen->width - (x - maxName) - cw + screen->x, screen->height * 2 / 3};
        Screen_DrawBorder(bitmap, &area, viewBox);
        --screen_state.scoreRedraw;
    }
    const int32_t lineH = screen_state.lineHeight;
    int32_t y = 0;
    if (screen_ClassFlags() & 1) {
        y += lineH + 2;
        screen_PrintTeams(&t, x, y, lineH + 2, maxName, 8);
        y += lineH + 2;
        y += lineH;
    }
    for (int i = 0; i < count; ++i) {
        const uint32_t c = list[i];
        if (c == 0)
            continue;
        // Lines that would pass two thirds of the height are left out: y no longer moves, so the
        // later clients are skipped as well.
        if (y + 4 + 2 * lineH >= screen->height * 2 / 3)
            continue;
        y += lineH + 2;
        screen_PrintClient(&t, c, true, x, y, maxName);
    }
}
