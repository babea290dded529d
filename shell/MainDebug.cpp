// Debug keys, the information overlay with its screen shots, and the state
// dump (see MainDebug.h).
#include "shell/MainDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "content/Level.h"
#include "core/ByteOrder.h"
#include "core/Memory.h"
#include "core/Res.h"
#include "core/Services.h"
#include "core/Term.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "engine/Block.h"
#include "engine/Render.h"
#include "engine/RenderLevel.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "net/Net.h"
#include "shell/Main.h"
#include "shell/Cheats.h"
#include "shell/MainDisplay.h"
#include "shell/MainLevel.h"
#include "shell/MainSave.h"
#include "shell/MainSound.h"
#include "shell/Platform.h"
#include "world/Router.h"
#include "world/Server.h"
#include "ui/Screen.h"


namespace {

// Stepping wraps this index within the sector count, but MainDebug_SetSector stores whatever it
// gets, so a reader must bound it itself, as mainDebug_TexturePage does against the texture count.
int32_t mainDebug_sector;
// Being non-null is the only sign that the code entry waits, so destroying the context and
// clearing the pointer must stay together.
KbdContext* mainDebug_codeContext;     // between the M and the next key
// Raised before use, so the first shot of a run is number 1. It runs on across levels.
int32_t mainDebug_shotCounter;
// A quarter turn of 4096 units comes out as about 90 degrees.
constexpr double MAINDEBUG_DEGREES = 0.02197261333473958;   // 360 / 16384
constexpr uint32_t LOOPFLAG_INGAMEMENU = 0x4;
constexpr uint32_t MAINDEBUG_LEVEL_RANKBYDIFFICULTY = 0x2;   // bit 1 of the level's flag word

bool mainDebug_Developer(void)
{
    return Main_optionFlags[OPTION_DEV] != 0;
}

void mainDebug_Toggle(uint32_t bit)
{
    Services_debugFlags ^= bit;
}

// Expects an open context, so callers test the pointer first. Clearing it lets the M key open a
// new entry, which its row refuses while the pointer is set.
void mainDebug_CloseCodeContext(void)
{
    Kbd_DestroyContext(mainDebug_codeContext);
    mainDebug_codeContext = nullptr;
}

// The count is copied out while the level is locked. Without a level the result is 0, which
// mainDebug_StepSector takes as nothing to step through.
int32_t mainDebug_SectorCount(void)
{
    MHANDLE h = Main_GetLevel();
    if (!h)
        return 0;
    auto* level = static_cast<Level*>(Main_services.handleLock(h));
    int32_t count = level->sectorCount;
    Main_services.handleUnlock(h);
    return count;
}

// The view-size keys move the view box in play while the automap is not
// over the whole screen.
void mainDebug_ChangeViewBox(int32_t delta)
{
    if (Main_status.gameState == GAMESTATE_PLAY && !(Main_status.gameFlags & GAMEFLAG_FULLMAP))
        Main_SetViewBox(Main_viewBoxIndex + delta);
}

// Steps around the ends: with 5 sectors, 4 + 1 gives 0 and 0 - 1 gives 4. A stored index beyond
// the range comes back too, since 90 + 1 also gives 0.
void mainDebug_StepSector(int32_t delta)
{
    const int32_t count = mainDebug_SectorCount();
    if (count <= 0)
        return;   // no sector to step to
    int32_t next = mainDebug_sector + delta;
    if (next < 0)
        next = count - 1;
    else if (next >= count)
        next = 0;
    mainDebug_sector = next;
}

// The console key: closed -> open over the game -> alone on the screen ->
// closed. Opening needs the log switch (the printers' lines are what it
// shows); the log goes on as it is, since starting the log file afresh would
// lose the lines written so far. Closed, the status display is repainted
// over the console's last lines.
void mainDebug_CycleConsole(void)
{
    // A reference, so each change below acts on the live flags at once.
    uint32_t& flags = Services_debugFlags;
    if (!(flags & TERM_DEBUGFLAG_CONSOLEOPEN)) {
        TermRect rect = MainDisplay_VisibleRect();
        // Only a result of 0 counts as open. After any other result the flag stays clear, and the
        // next press tries to open again instead of moving on to the full-screen state.
        if (Term_OpenConsole((flags & DEBUGFLAG_LOG) ? 1 : 0, &rect) == 0)
            flags |= TERM_DEBUGFLAG_CONSOLEOPEN;
        else
            flags &= ~TERM_DEBUGFLAG_CONSOLEOPEN;
    } else if (!(flags & TERM_DEBUGFLAG_CONSOLEONLY)) {
        flags |= TERM_DEBUGFLAG_CONSOLEONLY;
    } else {
        // Both bits end up clear, so the next press starts the cycle from its first branch.
        flags &= ~TERM_DEBUGFLAG_CONSOLEONLY;
        Term_OpenConsole(0, nullptr);
        flags &= ~TERM_DEBUGFLAG_CONSOLEOPEN;
        Screen_Invalidate();
    }
}

void mainDebug_Gamma(int32_t delta)
{
    // This call is made for its result, which is taken as the current gamma. The second call then
    // sets that value plus delta.
    int32_t gamma = Display_SetGamma(-1000);
    Display_SetGamma(gamma + delta);
}

// One row of the key table: the entry, whether it needs developer mode,
// and what it does.
struct MainDebugKey {
    // Compared as a whole value, modifier bits included: F7 with Ctrl is 0x80041, while F7 with
    // Alt and left Shift is 0x50041, and each has its own row.
    uint32_t entry;
    // A row marked true still takes its key when developer mode is off; just its action is
    // skipped.
    bool developer;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must work
    // on file-level or global state.
    void (*action)(void);
};

// MainDebug_HandleKey runs the first row that matches and stops, so a second row with the same
// entry would never be reached.
const MainDebugKey mainDebug_keys[] = {
    {DEBUGKEY_ESCAPE, false,
     [] {
         // A message the player reads closes first; else the in-game menu opens.
         PlayerRecord* player = Main_status.player;
         if (!player)
             return;
         // One press does one thing: with a message up it just closes the message, and a further
         // press is needed for the menu.
         if (player->messageView)
             player->messageView = 0;
         else
             Main_status.loopFlags |= LOOPFLAG_INGAMEMENU;
     }},
    {DEBUGKEY_MINUS, false,
     [] { mainDebug_ChangeViewBox(-1); }},
    {DEBUGKEY_EQUALS, false,
     [] { mainDebug_ChangeViewBox(1); }},
    {DEBUGKEY_M, false,
     [] {
         // A second M while the entry waits is ignored; creating another context here would lose
         // the pointer to the first.
         if (mainDebug_codeContext)
             return;
         mainDebug_codeContext = Kbd_CreateContext();
         if (mainDebug_codeContext) {
             // R goes to the code entry only, not to older contexts.
             Kbd_MaskKeyOff(mainDebug_codeContext, BUFFER_OUT, DEBUGKEY_R);
             Kbd_MaskKeyOff(mainDebug_codeContext, STATE_OUT, DEBUGKEY_R);
         }
     }},
    {DEBUGKEY_R, false,
     [] {
         // Serves an R that is read from the default context while the entry waits, such as one
         // read right after the M in the same loop of main_ProcessKeys. Without a preceding M, R
         // does nothing but is still taken.
         if (!mainDebug_codeContext)
             return;
         mainDebug_CloseCodeContext();
         Cheats_StartCapture();
     }},
    {DEBUGKEY_LEFT, true,
     [] {
         // The arrows move the index only while the page that shows it is up.
         if (Services_debugFlags & DEBUG_SECTOR)
             mainDebug_StepSector(-1);
     }},
    {DEBUGKEY_RIGHT, true,
     [] {
         if (Services_debugFlags & DEBUG_SECTOR)
             mainDebug_StepSector(1);
     }},
    {DEBUGKEY_GAMMA_UP, false, [] { mainDebug_Gamma(1); }},
    {DEBUGKEY_GAMMA_DOWN, false, [] { mainDebug_Gamma(-1); }},
    {DEBUGKEY_CTRL_F1, true, [] { mainDebug_Toggle(DEBUG_FRAMERATE); }},
    {DEBUGKEY_CTRL_F2, true, [] { mainDebug_Toggle(DEBUG_STATS); }},
    {DEBUGKEY_CTRL_F3, true, [] { mainDebug_Toggle(DEBUG_SECTOR); }},
    {DEBUGKEY_CTRL_F4, true, [] { mainDebug_Toggle(DEBUG_NETWORK); }},
    {DEBUGKEY_CTRL_F6, true, mainDebug_CycleConsole},
    {DEBUGKEY_CTRL_F7, true,
     [] {
         // The bit can be changed only while the frame-rate page, which displays its state, is
         // switched on.
         if (Services_debugFlags & DEBUG_FRAMERATE)
             mainDebug_Toggle(DEBUG_NOCONVEX);
     }},
    {DEBUGKEY_CTRL_F10, true, [] { Services_debugFlags |= DEBUG_SCREENSHOT; }},
    {DEBUGKEY_ALT_LSHIFT_F7, true,
     [] {
         // off, strips, values, off
         uint32_t& f = Services_debugFlags;
         // The key goes from neither bit to 0x100, then 0x200, then neither. Should both bits be
         // set, the strips branch wins and leaves just the values bit.
         if (f & DEBUG_ZSTRIPS)
             f = (f & ~DEBUG_ZSTRIPS) | DEBUG_ZVALUES;
         else if (f & DEBUG_ZVALUES)
             f &= ~DEBUG_ZVALUES;
         else
             f |= DEBUG_ZSTRIPS;
     }},
    {DEBUGKEY_ALT_LSHIFT_F8, true, [] { mainDebug_Toggle(DEBUG_ZFTOB); }},
};

// ---- The overlay ----

struct DebugPage {
    // Position and foreground colour are overwritten for each line, so a page passes them to
    // mainDebug_Line instead of setting them here.
    TextContext context;
    // Besides limiting the text, this rectangle bounds the pixels that mainDebug_TexturePage
    // writes by hand.
    ClipRect clip;
    // Where the next line goes. The pages share it, so each one continues below the one before.
    int32_t y;
    int32_t lineHeight;
};

// The lines the overlay drew last, one per line break (MainDebug_GetPageText).
std::string mainDebug_pageText;

// Formats one line, adds it to the page text, draws it and moves page.y down. Text beyond 255
// characters is cut off, because vsnprintf keeps within the buffer and ends it with a zero.
void mainDebug_Line(DebugPage& page, int32_t x, uint32_t colour, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    mainDebug_pageText += text;
    // Some formats carry their own line break and some do not; this gives both kinds exactly one,
    // also when the cut removed it.
    if (mainDebug_pageText.empty() || mainDebug_pageText.back() != '\n')
        mainDebug_pageText += '\n';
    page.context.x = x;
    page.context.y = page.y;
    page.context.foreground = colour;
    Text_DrawText(&page.context, text);
    // The step is one line height whatever the text holds, so a line break inside a text would not
    // move the following line further down.
    page.y += page.lineHeight;
}

// The names bring their own line break because the formats that use them end in %s.
const char* mainDebug_DifficultyName(uint32_t difficulty)
{
    switch (difficulty) {
    case DIFFICULTY_NOVICE: return "Novice\n";
    case DIFFICULTY_NORMAL: return "Normal\n";
    case DIFFICULTY_ADVANCED: return "Advanced\n";
    case DIFFICULTY_EXPERT: return "Expert\n";
    default: return "Unknown\n";
    }
}

const char* mainDebug_BadgeName(int32_t badge)
{
    switch (badge) {
    case BADGE_ASSOC_DEPUTY: return "Assoc Deputy\n";
    case BADGE_DEPUTY: return "Deputy\n";
    case BADGE_SHERIFF: return "Sheriff\n";
    case BADGE_MARSHAL: return "Marshal\n";
    default: return "Unknown\n";
    }
}

// The statistics page: the directories, the global heap, the resources of
// eight types, the renderer's figures and the player's place, refreshed once
// a second of game time.
void mainDebug_StatsPage(DebugPage& page)
{
    // These statics hold the figures between frames, so the page can be drawn each frame while the
    // heap and resource counts are gathered less often.
    static uint32_t refreshed;
    static bool valid;
    static HeapStats heap;
    static MallocStats pointers;
    static uint32_t bytes[8];
    // The order must match the labels array below, as both are read with the same index.
    static const uint32_t types[8] = {ResType("TXTM"), ResType("PCXP"), ResType("CMPF"), ResType("WAXF"),
                                      ResType("WAVD"), ResType("ITEM"), ResType("PHYS"), ResType("LVTF")};
    const uint32_t now = Main_services.getTime();
    // The unsigned difference stays right when the clock wraps: with refreshed at 4294966796 and
    // now at 200 it is 700, so no refresh yet. The valid flag forces the first gathering whatever
    // the clock says.
    if (!valid || now - refreshed >= 1000) {
        valid = true;
        refreshed = now;
        // Cleared first, so that without a global heap the page shows zeros and not the figures of
        // an earlier refresh.
        heap = HeapStats{};
        Memory_GetMallocStats(&pointers);
        if (HandleHeap* global = Memory_GetGlobalHeap())
            Memory_GetHeapStats(global, &heap);
        for (int i = 0; i < 8; ++i) {
            uint32_t a = 0, b = 0, count = 0;
            // Just the byte total is kept for display; the other three results are discarded.
            bytes[i] = 0;
            Res_GetTypeStats(types[i], &a, &b, &count, &bytes[i]);
        }
    }
    char directory[512];
    Platform_GetWorkingDirectory(directory, sizeof directory);
    mainDebug_Line(page, 10, 15, "Working Directory: %s\n", directory);
    const char* program = Platform_GetProgramPath();
    mainDebug_Line(page, 10, 15, "Executable Path: %s\n", program ? program : "");
    // Start of a two-column part: the system lines run down from here at x 10, then page.y returns
    // here for the resource lines at x 160.
    const int32_t top = page.y;
    mainDebug_Line(page, 10, 4, "System:");
    mainDebug_Line(page, 10, 15, "Pointer Memory: %dK\n", int(pointers.totalAlloc / 1024));
    mainDebug_Line(page, 10, 15, "Pointers Allocated: %d\n", int(pointers.totalMallocs));
    mainDebug_Line(page, 10, 15, "Handle Memory: %dK / %dK\n", int(heap.totalAlloc / 1024), int(heap.heapSize / 1024));
    mainDebug_Line(page, 10, 15, "Handles Allocated: %d / %d\n", int(heap.totalHandles), int(heap.heapHandles));
    mainDebug_Line(page, 10, 15, "Handles Locked: %d (%d max)\n", int(heap.totalLock), int(heap.peakLock));
    mainDebug_Line(page, 10, 15, "Handle Heap Compactions: %d\n", int(heap.compactCount));
    const int32_t bottom = page.y;
    page.y = top;
    static const char* const labels[8] = {"Textures", "Palettes", "Colormaps", "Wax's",
                                          "Waves",    "Items",    "Physics",   "Level"};
    mainDebug_Line(page, 160, 4, "Resources:");
    uint32_t total = 0;
    for (int i = 0; i < 8; ++i) {
        mainDebug_Line(page, 160, 15, "%s: %d Bytes\n", labels[i], int(bytes[i]));
        total += bytes[i];
    }
    mainDebug_Line(page, 160, 15, "TOTAL: %d Bytes\n", int(total));
    // Continue below the longer column. With a line height of 10, the seven system lines end at
    // top + 70 and the ten resource lines at top + 100, so here the right column decides.
    if (page.y < bottom)
        page.y = bottom;
    // Four pairs of peak and maximum, then one single count. The call receives no size, so the
    // array must keep room for all nine.
    int32_t render[9];
    Render_GetStats(render);
    mainDebug_Line(page, 10, 4, "Render Data:\n");
    mainDebug_Line(page, 10, 15, "Windows: %4d peak %4d max\n", int(render[0]), int(render[1]));
    mainDebug_Line(page, 10, 15, "Wall Edges: %4d peak %4d max\n", int(render[2]), int(render[3]));
    mainDebug_Line(page, 10, 15, "Wall Windows: %4d peak %4d max\n", int(render[4]), int(render[5]));
    mainDebug_Line(page, 10, 15, "Sector Adjoins: %4d peak %4d max\n", int(render[6]), int(render[7]));
    mainDebug_Line(page, 10, 15, "Sectors Visited: %4d\n", int(render[8]));
    float xyz[3];
    int16_t ypr[3];
    int32_t sector;
    uint32_t id;
    // Without an actor the call returns 0 and leaves nothing to print, so both lines are omitted.
    if (Main_PlayerPlace(xyz, ypr, &sector, &id)) {
        mainDebug_Line(page, 10, 15, "Player at:  x=%9.2f,  y=%9.2f,  z=%9.2f", double(xyz[0]), double(xyz[1]),
                       double(xyz[2]));
        // Yaw and roll are masked to one turn of 16384 units, so -4096 becomes 12288 and shows as
        // 270 degrees. Pitch keeps its sign: -1024 shows as -22.50.
        mainDebug_Line(page, 10, 15, "facing:  pch=%9.2f,  yaw=%9.2f,  roll=%9.2f",
                       double(ypr[1]) * MAINDEBUG_DEGREES, double(ypr[0] & 0x3FFF) * MAINDEBUG_DEGREES,
                       double(ypr[2] & 0x3FFF) * MAINDEBUG_DEGREES);
    }
}

// The network page: the traffic record of the network module and the
// router's and server's state.
void mainDebug_NetworkPage(DebugPage& page)
{
    NetworkStats stats{};
    Network_GetStats(&stats);
    // At least 1, since the two averages below divide by it. Before the first pass the page
    // therefore reports one sampled frame.
    const uint32_t frames = stats.passes ? stats.passes : 1;
    mainDebug_Line(page, 10, 4, "Network Stats:");
    mainDebug_Line(page, 10, 15, "Network: %s", stats.active ? "ACTIVE" : "INACTIVE");
    mainDebug_Line(page, 10, 15, "Router: %s", (Main_status.gameFlags & GAMEFLAG_RUNNING) ? "ACTIVE" : "INACTIVE");
    mainDebug_Line(page, 10, 15, "Server: %s", Server_IsActive() ? "ACTIVE" : "INACTIVE");
    mainDebug_Line(page, 10, 15, "Network Address: %d", int(ByteOrder_GetU32(stats.ownAddress.bytes)));
    mainDebug_Line(page, 10, 15, "Frames sampled: %d\n", int(frames));
    mainDebug_Line(page, 10, 15, "Received packets last frame: %d", int(stats.receivedPackets));
    mainDebug_Line(page, 10, 15, "Received bytes last frame: %d", int(stats.receivedThisPass));
    mainDebug_Line(page, 10, 15, "Received bytes total: %d", int(stats.receivedTotal));
    mainDebug_Line(page, 10, 15, "Received bytes average: %d", int(stats.receivedTotal / frames));
    mainDebug_Line(page, 10, 15, "Sent packets last frame: %d", int(stats.sentPackets));
    mainDebug_Line(page, 10, 15, "Sent bytes last frame: %d", int(stats.sentThisPass));
    mainDebug_Line(page, 10, 15, "Sent bytes total: %d", int(stats.sentTotal));
    mainDebug_Line(page, 10, 15, "Sent bytes average: %d", int(stats.sentTotal / frames));
}

// The debug index's entry of the level's texture table: a still texture is
// drawn at (1, 10) over a rectangle of colour 15 of its size, with its
// number, size and use counts on top.
void mainDebug_TexturePage(DebugPage& page, Bitmap* buffer)
{
    MHANDLE h = Main_GetLevel();
    if (!h)
        return;
    const auto* level = static_cast<const Level*>(Main_services.handleLock(h));
    const int32_t index = mainDebug_sector;
    // An index outside the texture table, or a level without one, draws nothing and prints no
    // line.
    if (level->textures && index >= 0 && index < level->textureCount) {
        const LevelTexture& entry = level->textures[index];
        RenderTexture texture{};
        // For another kind of entry, or when the texture cannot be had, the size stays 0 x 0: no
        // pixels are drawn, but the number and use counts are still printed.
        const bool still = entry.kind == LEVELTEX_STILL && Render_TextureFromInfo(entry.handle, &texture);
        const int32_t width = still ? texture.width : 0, height = still ? texture.height : 0;
        if (still) {
            Graph_FillRect(buffer, &page.clip, 1, 10, width, height, 15);
            // Columns are kept bottom first, each (1 << heightShift) texels apart.
            for (int32_t x = 0; x < width; ++x)
                for (int32_t y = 0; y < height; ++y) {
                    // With heightShift 6 and height 64, x = 2 and y = 0 read texel 2 * 64 + 63 =
                    // 191, the top of the third column.
                    const int32_t tx = 1 + x, ty = 10 + y;
                    // These pixels go straight into the buffer, so every one is tested against
                    // both the clip rectangle and the buffer's edges; without the tests a large
                    // texture would write outside the buffer.
                    if (tx >= page.clip.x && ty >= page.clip.y && tx < page.clip.x + page.clip.width &&
                        ty < page.clip.y + page.clip.height && tx < buffer->width && ty < buffer->height)
                        buffer->bits[ty * buffer->width + tx] =
                            texture.pixels[(int64_t(x) << texture.heightShift) + (height - 1 - y)];
                }
        }
        // The number is shown counting from 1, while mainDebug_sector counts from 0.
        mainDebug_Line(page, 10, 15, "TEXTURE NUMBER: %d/%d SIZE: %dx%d USED:%d Vis Use:%d \n", int(index + 1),
                       int(level->textureCount), int(width), int(height), int(entry.useCount),
                       int(entry.visUseCount));
    }
    // The unlock waits until here because entry refers into the locked level.
    Main_services.handleUnlock(h);
}

// Without a level the result is 0, so a caller testing a bit finds it unset.
uint32_t mainDebug_LevelFlags(void)
{
    MHANDLE h = Main_GetLevel();
    if (!h)
        return 0;
    const uint32_t flags = static_cast<const Level*>(Main_services.handleLock(h))->flags;
    Main_services.handleUnlock(h);
    return flags;
}

void mainDebug_TakeShot(Bitmap* buffer)
{
    ModuleServices* phs = &Main_services;
    // The request is dropped before anything can fail. Otherwise a shot without a level or a
    // buffer would be tried again on each frame until one succeeded.
    Services_debugFlags &= ~DEBUG_SCREENSHOT;
    MHANDLE h = Main_GetLevel();
    if (!h || !buffer)
        return;
    char name[64];
    // The counter moves on even if no picture gets written, so the numbers on disk can have gaps.
    MainDebug_ShotName(Main_status.levelName, ++mainDebug_shotCounter, name, sizeof name);
    auto* level = static_cast<Level*>(phs->handleLock(h));
    // The picture is stored with the level's own palette; a level without one yields no file.
    if (level->hPalette) {
        auto palette = reinterpret_cast<MHANDLE>(level->hPalette);
        if (MFILE file = phs->fileOpen(name, "wb")) {
            // The palette is locked only once the file is open, so a failed open leaves nothing to
            // undo.
            Pcx_WriteImage(file, buffer, static_cast<const Palette*>(phs->handleLock(palette)));
            phs->handleUnlock(palette);
            phs->fileClose(file);
            phs->statusPrint("main_DrawDebugInfo: screen shot <%s>\n", name);
        }
    }
    phs->handleUnlock(h);
}

}  // namespace

void Main_PlayListedSound(int32_t index, Sector* sector, float x, float y, float z)
{
    if (index < 0 || index >= Main_GetListedSoundCount())
        return;
    const float point[3] = {x, y, z};
    // An index within range can still yield a null entry, which is passed over in silence.
    if (auto* sound = reinterpret_cast<DigiSound*>(Main_GetListedSound(index)))
        Misc_PlaySoundAtPosition(sound, sector, point, 64, 127, 0);
}

int32_t MainDebug_GetSector(void)
{
    return mainDebug_sector;
}

// Stores the index unchecked, as the level may not be there yet to check it against.
void MainDebug_SetSector(int32_t index)
{
    mainDebug_sector = index;
}

int MainDebug_HandleKey(uint32_t entry)
{
    for (const MainDebugKey& key : mainDebug_keys)
        if (key.entry == entry) {
            // The row counts as taken even when developer mode is off, so main_ProcessKeys does
            // not hand the key on to MainSound_Key.
            if (!key.developer || mainDebug_Developer())
                key.action();
            return 1;
        }
    return 0;
}

void MainDebug_CloseCodeEntry(void)
{
    // The helper does not test for null itself, so this makes the call harmless when no entry
    // waits.
    if (mainDebug_codeContext)
        mainDebug_CloseCodeContext();
}

int MainDebug_CodeEntryOpen(void)
{
    return mainDebug_codeContext ? 1 : 0;
}

void main_ProcessKeys(void)
{
    // Runs ahead of the key reading, so a capture started further down gets its first step here in
    // the next pass.
    Cheats_ProcessCode();
    if (mainDebug_codeContext) {
        // Whatever key is typed ends the wait, but only R starts the capture. The context is
        // closed in both cases, before Cheats_StartCapture runs.
        if (uint32_t key = Kbd_GetTypedKey(mainDebug_codeContext)) {
            mainDebug_CloseCodeContext();
            if (key == DEBUGKEY_R)
                Cheats_StartCapture();
        }
    }
    // An entry of 0 means the queue is empty, so each pass handles all the keys waiting.
    while (uint32_t entry = Kbd_GetTypedKeyEx(nullptr)) {
        if (MainDebug_HandleKey(entry))
            continue;
        MainSound_Key(entry);
    }
}

void MainDebug_ShotName(const char* levelName, int32_t counter, char* buffer, uint32_t size)
{
    // Level name "CANYON" with counter 3 gives "CANYO3.pcx", and a null name gives "3.pcx". Levels
    // that share their first five letters stay apart through the counter.
    snprintf(buffer, size, "%.5s%d.pcx", levelName ? levelName : "", int(counter));
}

void main_DrawDebugInfo(Bitmap* buffer, const ClipRect* visible)
{
    // One copy decides which pages are drawn in this call.
    const uint32_t flags = Services_debugFlags;
    const uint32_t pages = DEBUG_STATS | DEBUG_NETWORK | DEBUG_ANIMFREEZE | DEBUG_CLEARVIEW | DEBUG_FRAMERATE |
                           DEBUG_CHEAT40 | DEBUG_SECTOR;
    // These are bits of Main_status.cheatFlags. The same values in the debug flags are
    // DEBUG_FRAMERATE and DEBUG_NOCONVEX, so the two masks must not be mixed.
    const uint32_t cheatPages = 0x20 | 0x80;
    // Cleared before the test, so that MainDebug_GetPageText returns an empty text when no page is
    // up.
    mainDebug_pageText.clear();
    if (buffer && ((flags & pages) || (Main_status.cheatFlags & cheatPages))) {
        DebugPage page{};
        page.clip = visible ? *visible : ClipRect{0, 0, buffer->width, buffer->height};
        Text_InitContext(&page.context, buffer, &page.clip);
        page.context.font = Text_GetSystemFont();
        // Used when the font cannot be locked. The first line then goes to y = 8 + 10 = 18 and the
        // next ones to 28 and 38.
        int32_t fontHeight = 8;
        if (Font* font = Text_LockFont(page.context.font)) {
            fontHeight = font->lineHeight;
            Text_UnlockFont(page.context.font);
        }
        page.lineHeight = 10;
        page.y = fontHeight + 10;
        const GameStatus& g = Main_status;
        if (flags & DEBUG_STATS)
            mainDebug_StatsPage(page);
        if (flags & DEBUG_NETWORK)
            mainDebug_NetworkPage(page);
        if (flags & DEBUG_FRAMERATE) {
            mainDebug_Line(page, 10, 15, "FRAME RATE: %3.1f\n", Main_framesPerSecond);
            mainDebug_Line(page, 10, 15, "TIMED CODE REL%%: %i%%\n", int(Prof_GetLoad()));
            mainDebug_Line(page, 10, 15, "TIMED CODE ABS%%: %i%%\n", int(Prof_GetLoadSinceLast()));
            // The bit switches the feature off, so here a set bit reads OFF, unlike the lines
            // below.
            mainDebug_Line(page, 86, 15, "CONVEX SECTOR OPTS:  %s", (flags & DEBUG_NOCONVEX) ? "OFF\n" : "ON\n");
            mainDebug_Line(page, 86, 15, "DEBUG ZBUFFER STRIPS:  %s", (flags & DEBUG_ZSTRIPS) ? "ON\n" : "OFF\n");
            mainDebug_Line(page, 86, 15, "DEBUG ZBUFFER Z:  %s", (flags & DEBUG_ZVALUES) ? "ON\n" : "OFF\n");
            mainDebug_Line(page, 86, 15, "DEBUG ZBUFFER :  %s", (flags & DEBUG_ZFTOB) ? "FTOB\n" : "BTOF\n");
        }
        if (flags & DEBUG_CLEARVIEW)
            mainDebug_Line(page, 10, 15, "CLEAR BACKGROUND: ON\n");
        if (flags & DEBUG_SECTOR)
            mainDebug_TexturePage(page, buffer);
        if (g.cheatFlags & 0x20) {
            if (mainDebug_LevelFlags() & MAINDEBUG_LEVEL_RANKBYDIFFICULTY)
                mainDebug_Line(page, 10, 4, "Level type is Rank for Difficulty\n");
            mainDebug_Line(page, 10, 4, "Difficulty Level: %s", mainDebug_DifficultyName(g.difficulty));
            mainDebug_Line(page, 10, 4, "Last Difficulty Level: %s", mainDebug_DifficultyName(Main_lastDifficulty));
            mainDebug_Line(page, 10, 4, "Badge Level: %s", mainDebug_BadgeName(g.badge));
            // The places in this array are fixed: 12 and 13, 2 and 3, 6 and 7, 8 and 9 are shown
            // as a count and its total, the others alone.
            const int32_t* s = g.levelStats;
            mainDebug_Line(page, 10, 15, "Gold Found: %d / %d\n", s[12], s[13]);
            mainDebug_Line(page, 10, 15, "Shots Fired: %d\n", s[0]);
            mainDebug_Line(page, 10, 15, "Hits on Enemies: %d\n", s[1]);
            mainDebug_Line(page, 10, 15, "Enemies Killed: %d / %d \n", s[2], s[3]);
            mainDebug_Line(page, 10, 15, "Health Lost: %d\n", s[4]);
            mainDebug_Line(page, 10, 15, "Health Gained: %d\n", s[5]);
            mainDebug_Line(page, 10, 15, "Objects Found: %d / %d\n", s[6], s[7]);
            mainDebug_Line(page, 10, 15, "Secrets Found: %d / %d\n", s[8], s[9]);
        }
        if (g.cheatFlags & 0x80)
            mainDebug_Line(page, 10, 15, "Players In Game: %d\n", Router_GetClientCount());
    }
    // Done after the pages, so the picture includes the overlay. It stands outside the page test,
    // so a shot also works with no page up.
    if (Services_debugFlags & DEBUG_SCREENSHOT)
        mainDebug_TakeShot(buffer);
}

const char* MainDebug_GetPageText(void)
{
    // The pointer goes into the live string and holds only until the next main_DrawDebugInfo,
    // which clears and refills it.
    return mainDebug_pageText.c_str();
}

void Main_DumpState(void)
{
    ModuleServices* phs = &Main_services;
    MFILE file = phs->fileOpen(MAINDEBUG_DUMP_FILE, "w");
    if (!file)
        return;
    char line[256];
    // Writes one formatted text together with its terminating zero: "On level:" with its line
    // break is 10 characters and puts 11 bytes in the file. A reader of the dump must expect these
    // zeros.
    auto put = [&](const char* format, auto... args) {
        int n = snprintf(line, sizeof line, format, args...);
        if (n < 0)
            return;
        // Measured in the buffer because snprintf returns the length before cutting, which for a
        // long text would reach past the end of line.
        size_t length = strnlen(line, sizeof line - 1);
        phs->fileWrite(file, line, int32_t(length + 1));
    };
    const GameStatus& g = Main_status;
    put("%s", "On level:\n");
    // The whole array is written, including what follows the name's end. The sizeof is right only
    // while levelName is an array and not a pointer, and the same holds for recipeName.
    phs->fileWrite(file, g.levelName, int32_t(sizeof g.levelName));
    put("%s", "\nUsing Rcp:\n");
    phs->fileWrite(file, Main_args.recipeName, int32_t(sizeof Main_args.recipeName));
    put("\nGame State: %d\n", int(g.gameState));
    put("Scenario State: %d\n", int(g.scenarioState));
    put("Game Type: %d\n", int(g.gameType));
    put("Multi Game Class: %d\n", int(g.gameClass));
    put("Last Scenario State: %d\n", int(g.prevScenarioState));
    put("Last Game State: %d\n\n", int(g.prevGameState));
    float xyz[3] = {0, 0, 0};
    int16_t ypr[3] = {0, 0, 0};
    int32_t sectorIndex = -1;
    uint32_t sectorId = 0;
    // Three outcomes: no player gives the message, a player with an actor gives the place, and a
    // player without an actor adds nothing.
    if (!Main_status.player) {
        put("%s", "No selected player!\n");
    } else if (Main_PlayerPlace(xyz, ypr, &sectorIndex, &sectorId)) {
        put("%s", "Player Info:\n");
        put("X: %f Y: %f Z: %f Yaw: %f Pitch: %f Roll: %f\n", double(xyz[0]), double(xyz[1]), double(xyz[2]),
            double(ypr[0] & 0x3FFF) * MAINDEBUG_DEGREES, double(ypr[1]) * MAINDEBUG_DEGREES,
            double(ypr[2] & 0x3FFF) * MAINDEBUG_DEGREES);
        // The index is -1 for a place outside the level's sectors, and the id is then left out.
        if (sectorIndex >= 0)
            put("Is in sector: %d with AcadId: %x\n", int(sectorIndex), unsigned(sectorId));
        else
            put("%s", "Isn't in a sector!\n");
    }
    phs->fileClose(file);
}
