// The IFace module's life cycle, settings and shared helpers.
#include "ui/IFace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/ModuleLife.h"
#include "core/Res.h"
#include "devices/Color.h"
#include "devices/Text.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceMulti.h"
#include "ui/Info.h"
#include "ui/UiCostume.h"

// Keeps the front end's shared state in IFace_state and offers the helpers that its screens call.
// The life cycle runs initialize, startup, shutdown, terminate, with the initialised and started
// flags guarding the steps. Startup loads texts, fonts and the pointer first, then passes the
// settings through the preference store of IFace_host, using loaded texts as defaults. Shutdown
// gives the resources back and clears their fields, so that another startup can follow. The
// helpers allocate through the same services table, so a block must be freed while the table that
// supplied it is still in force.
IFaceState IFace_state;

static const char* const iface_fontNames[IFACE_FONT_COUNT] = {"fl3x.bmf", "mf3x.bmf", "sf3.bmf", "f24.bmf",
                                                              "info.bmf"};

// Falls back to the default table while no other is set, so messages and allocations work before
// initialize and after terminate.
static ModuleServices* iface_Services(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

static int iface_Zero(void)
{
    return 0;
}

static void iface_Nothing(void)
{
}

// Returns 0 on success and 1 when the module is already initialised. The table is stored before
// that test, so the printing and all later helper calls use the one passed last; services must not
// be null.
int IFace_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    IFace_state.phs = services;
    services->statusPrint("Initialize: IFace System ");
    if (IFace_state.initialised) {
        services->statusPrint("(Fail)\n");
        services->errorPrint("IFace_SysInitialize: Attempt to reinitialize IFace system\n");
        return 1;
    }
    IFace_state.initialised = 1;
    // A null desc skips only the registration of the callbacks; the module still counts as
    // initialised.
    if (desc) {
        Module_ClearDesc(desc);
        desc->initialize = IFace_SysInitialize;
        desc->terminate = IFace_SysTerminate;
        desc->startup = IFace_SysStartup;
        desc->shutdown = IFace_SysShutdown;
        desc->save = IFace_Save;
        desc->restore = IFace_Restore;
        desc->pause = iface_Zero;
        desc->resume = iface_Nothing;
    }
    services->statusPrint("(Success)\n");
    return 0;
}

// Releases no resources itself: IFace_SysShutdown has to run earlier, while the table that
// allocated the class names is still set. The table is fetched into a local first, because the
// field is cleared at the end.
void IFace_SysTerminate(void)
{
    ModuleServices* phs = iface_Services();
    phs->statusPrint("Terminate: IFace System.\n");
    if (!IFace_state.initialised)
        phs->errorPrint("IFace_SysTerminate: Attempt to terminate non-initialized IFace module\n");
    IFace_state.initialised = 0;
    IFace_state.phs = nullptr;   // the table may go; the defaults serve until the next start
}

// Reads a preference with its default and writes it straight back, so that
// the store always holds a complete set.
static void iface_Preference(const char* section, const char* name, const char* defaultValue, char* buffer,
                             int32_t size)
{
    // The default is in the buffer before the store is asked, so it stands if the store leaves the
    // buffer alone.
    snprintf(buffer, size_t(size), "%s", defaultValue);
    IFace_host.getPreference(section, name, buffer, size);
    // Ends the text at the last byte whatever the store wrote, since the write-back and the
    // callers read it as a string. This needs a size of at least 1.
    buffer[size - 1] = 0;
    IFace_host.setPreference(section, name, buffer);
}

// Reads the leading decimal number of the stored text: "58" gives 58, "12abc" gives 12, and a text
// without a number gives 0. No range is enforced here.
static int32_t iface_PreferenceNumber(const char* section, const char* name, const char* defaultValue)
{
    char buffer[64];
    iface_Preference(section, name, defaultValue, buffer, sizeof buffer);
    return int32_t(strtol(buffer, nullptr, 10));
}

// Only the first character counts. Clearing bit 0x20 folds 'y' (0x79) onto 'Y' (0x59), so "Yes"
// and "y" both give 1, while an empty text gives 0.
static int32_t iface_PreferenceYes(const char* section, const char* name)
{
    char buffer[64];
    iface_Preference(section, name, "N", buffer, sizeof buffer);
    return (buffer[0] & ~0x20) == 'Y';
}

// Fills both maps with the identity first, which leaves entries 0 and 255 unshifted; the drawing
// code of the controls puts its own colours there.
static void iface_BuildMaps(void)
{
    for (int i = 0; i < 256; ++i) {
        IFace_state.dialogHighlightMap[i] = uint8_t(i);
        IFace_state.dialogNormalMap[i] = uint8_t(i);
    }
    for (int i = 1; i <= 254; ++i) {
        // Shades 1 to 8 land on 228 to 235 here and on 220 to 227 in the normal map, the two text
        // ranges of the palette. Larger shades wrap in the byte: 29 + 227 = 256 becomes 0.
        IFace_state.dialogHighlightMap[i] = uint8_t(i + 227);
        IFace_state.dialogNormalMap[i] = uint8_t(i + 219);
    }
}

// Returns 1 when the module is not initialised or already started. A missing font, palette or
// pointer does not fail the start: fonts fall back to the system font and the other fields stay 0.
int IFace_SysStartup(void)
{
    ModuleServices* phs = iface_Services();
    phs->statusPrint("Startup: IFace System ");
    if (!IFace_state.initialised) {
        phs->statusPrint("(Fail)\n");
        phs->errorPrint("IFace_SysStartup: Attempt to Start uninitialized IFace system\n");
        return 1;
    }
    if (IFace_state.started) {
        phs->statusPrint("(Fail)\n");
        phs->errorPrint("IFace_SysStartup: Attempt to restart IFace system\n");
        return 1;
    }
    // Texts: every buffer starts empty, so a missing id gives an empty text.
    for (int n = 1; n <= IFACE_TAUNTS; ++n) {
        // Taunts count from 1, so row 0 is left alone; taunt 1 comes from id 5000 and taunt 10
        // from id 5009.
        IFace_state.taunts[n][0] = 0;
        Info_GetText(IFACE_TEXT_TAUNT1 + n - 1, IFace_state.taunts[n], IFACE_TAUNT_SIZE);
    }
    for (int i = 0; i < IFACE_CLASSES; ++i) {
        char text[256] = "";
        Info_GetText(IFACE_TEXT_CLASS1 + i, text, sizeof text);
        size_t length = strlen(text);
        // Two bytes more than the text: one for the marker in front and one for the ending zero. A
        // text of 5 characters takes 7 bytes.
        char* name = static_cast<char*>(phs->memAlloc(length + 2));
        MR_ASSERT(phs, name != nullptr && "szMasterTypeMenu[i]");
        if (!name)
            continue;
        name[0] = ')';
        memcpy(name + 1, text, length + 1);
        IFace_state.szMasterTypeMenu[i] = name;
    }

    IFace_state.popupPalette = Res_Alloc(ResType("PCXP"), "POP_PAL.PCX");
    for (int i = 0; i < IFACE_FONT_COUNT; ++i) {
        IFace_state.fontResources[i] = Res_Alloc(TEXT_TYPE_NFNT, iface_fontNames[i]);
        // The resource value doubles as the font handle. fontResources stays 0 for the system
        // font, which tells shutdown that there is nothing to release in that slot.
        IFace_state.dwFonts[i] = IFace_state.fontResources[i] ? reinterpret_cast<MHANDLE>(IFace_state.fontResources[i])
                                                              : Text_GetSystemFont();
        IFace_FontMetrics(IFace_state.dwFonts[i], &IFace_state.iFontHeights[i], &IFace_state.fontAscents[i]);
    }
    // The pointer: cel 0 of its costume; without the costume it is not drawn.
    UiCostume_Load("CURSOR.NWX", 0, &IFace_state.pointerCostume, &IFace_state.pointerInstance);
    IFace_state.hasPointer = IFace_state.pointerInstance ? 1 : 0;

    char text[256];
    for (int n = 1; n <= IFACE_TAUNTS; ++n) {
        char name[32];
        snprintf(name, sizeof name, "Taunt %d", n);
        char value[IFACE_TAUNT_SIZE];
        // The taunt loaded from the message table serves as the default, so the texts must be
        // loaded before this loop. The result goes to a separate buffer because default and
        // destination would otherwise be the same memory during the copy.
        iface_Preference("Taunts", name, IFace_state.taunts[n], value, sizeof value);
        memcpy(IFace_state.taunts[n], value, sizeof value);
    }
    iface_Preference("Cheats", "Invincibility", "N", text, sizeof text);
    IFaceVolumes& v = IFace_state.volumes;
    v.master = IFace_host.getMasterVolume();
    v.effects = iface_PreferenceNumber("SOUND", "Unscaled FX Volume", "58");
    v.taunts = iface_PreferenceNumber("SOUND", "Unscaled Taunts Volume", "58");
    v.cutscene = iface_PreferenceNumber("SOUND", "Unscaled Cutscene Volume", "127");
    v.music = iface_PreferenceNumber("SOUND", "Unscaled Music Volume", "28");

    IFaceMultiplayer& m = IFace_state.multiplayer;
    m.timeLimitOn = iface_PreferenceYes("Multiplayer", "End Game After N Minutes");
    m.minutes = iface_PreferenceNumber("Multiplayer", "Minutes To End Game", "0");
    // The limit in force is kept apart from the number entered: with the switch off and 15 minutes
    // stored, minutes stays 15 and timeLimit is 0. The kill limit works the same way.
    m.timeLimit = m.timeLimitOn ? m.minutes : 0;
    m.killLimitOn = iface_PreferenceYes("Multiplayer", "End Game After N Kills");
    m.kills = iface_PreferenceNumber("Multiplayer", "Kills To End Game", "0");
    m.killLimit = m.killLimitOn ? m.kills : 0;
    m.maxPlayers = iface_PreferenceNumber("Multiplayer", "Maximum Players", "8");

    char count[32] = "0";
    IFace_host.getPreference(nullptr, "Saved Game Count", count, sizeof count);
    count[sizeof count - 1] = 0;
    int32_t saved = int32_t(strtol(count, nullptr, 10));
    // Negative counts, zero and text without a number all end up as one full group of nine.
    if (saved < 9)
        saved = 9;
    if (saved > 9 * 1000)
        saved = 9 * 1000;
    // Rounds up to a multiple of nine: 10 becomes 18 / 9 * 9 = 18, and 18 becomes 26 / 9 * 9 = 18
    // again. The upper bound is applied first, and as 9000 is itself a multiple, rounding cannot
    // pass it.
    saved = (saved + 8) / 9 * 9;
    IFace_state.savedGameCount = saved;
    snprintf(count, sizeof count, "%d", saved);
    IFace_host.setPreference(nullptr, "Saved Game Count", count);

    char character[32];
    // The host's current character is the source here; the store is written without being read.
    snprintf(character, sizeof character, "%d", IFace_host.getCharacter());
    IFace_host.setPreference("Multiplayer", "Character", character);

    char options[64];
    // One character per option, in order, where anything but a blank means on. The text " X  X"
    // turns on options 1 and 4.
    iface_Preference("Multiplayer", "Start Options", "     ", options, sizeof options);
    for (int i = 0; i < IFACE_START_OPTIONS; ++i)
        m.startOptions[i] = 0;
    // Stops at the end of the text, so a short one leaves the remaining options at the 0 set
    // above.
    for (int i = 0; i < IFACE_START_OPTIONS && options[i]; ++i)
        m.startOptions[i] = options[i] != ' ';
    // Option 0 starts switched off whatever the store held.
    m.startOptions[0] = 0;
    IFace_host.setMultiplayerOption1(m.startOptions[1]);

    iface_BuildMaps();
    // At most 100 characters fit here; with the added blank and the ending zero they fill the 102
    // bytes of lobbyPrefix exactly.
    char lobby[101] = "";
    Info_GetText(IFACE_TEXT_LOBBY, lobby, sizeof lobby);
    snprintf(IFace_state.lobbyPrefix, sizeof IFace_state.lobbyPrefix, "%s ", lobby);

    IFace_state.started = 1;
    phs->statusPrint("(Success)\n");
    return 0;
}

// Does nothing but report when the module is not started, so a second call cannot release the same
// resources twice.
void IFace_SysShutdown(void)
{
    ModuleServices* phs = iface_Services();
    phs->statusPrint("Shutdown: IFace System.\n");
    if (!IFace_state.started) {
        phs->errorPrint("IFace_SysShutdown: Attempt to shutdown stopped IFace module\n");
        return;
    }
    if (IFace_state.popupPalette)
        Res_Free(IFace_state.popupPalette);
    IFace_state.popupPalette = 0;
    for (int i = 0; i < IFACE_FONT_COUNT; ++i) {
        // A slot that uses the system font has 0 here and is skipped; the handle is cleared in
        // either case, which sends IFace_GetFont back to the system font.
        if (IFace_state.fontResources[i])
            Res_Free(IFace_state.fontResources[i]);
        IFace_state.fontResources[i] = 0;
        IFace_state.dwFonts[i] = nullptr;
    }
    for (char*& name : IFace_state.szMasterTypeMenu) {
        IFace_Free(name);
        name = nullptr;
    }
    IFace_ResetFrontEnd();
    IFace_ResetMultiplayer();
    UiCostume_Free(&IFace_state.pointerCostume, &IFace_state.pointerInstance);
    IFace_state.hasPointer = 0;
    IFace_state.started = 0;
}

// Writes a tag, the value 1 and a 0, and no settings. Results are combined with "or", so all three
// words are transferred even after an error, and any error makes the result nonzero.
int IFace_Save(SaveTransferFunc transfer)
{
    ModuleServices* phs = iface_Services();
    phs->statusPrint("Saving: Iface System");
    uint32_t words[3] = {ModuleTag("IfcB"), 1, 0};
    int result = 0;
    for (uint32_t& word : words)
        result |= ModuleLife_TransferDword(transfer, &word);
    phs->statusPrint("(Success)\n");
    return result;
}

// Expects exactly the three words that IFace_Save writes and changes no module state. It stops at
// the first failed or different word and returns 1, so the words after it stay unread.
int IFace_Restore(SaveTransferFunc transfer)
{
    ModuleServices* phs = iface_Services();
    phs->statusPrint("Restoring: Iface System ");
    const uint32_t expected[3] = {ModuleTag("IfcB"), 1, 0};
    for (uint32_t want : expected) {
        uint32_t word = 0;
        if (ModuleLife_TransferDword(transfer, &word) != 0 || word != want) {
            phs->statusPrint("(Fail)\n");
            return 1;
        }
    }
    phs->statusPrint("(Success)\n");
    return 0;
}

int IFace_AutoplayMissing(void)
{
    return 0;
}

// ---------------------------------------------------------------- fonts and texts

void IFace_FontMetrics(MHANDLE font, int32_t* height, int32_t* ascent)
{
    *height = 0;
    *ascent = 0;
    // Both outputs are already 0, so a font that cannot be locked reports zero sizes. The lock is
    // held just for the two reads.
    if (Font* f = Text_LockFont(font)) {
        *height = f->lineHeight;
        *ascent = f->ascent;
        Text_UnlockFont(font);
    }
}

MHANDLE IFace_GetFont(int32_t index)
{
    if (index < 0 || index >= IFACE_FONT_COUNT || !IFace_state.dwFonts[index])
        return Text_GetSystemFont();
    return IFace_state.dwFonts[index];
}

// Measures the font that IFace_GetFont returns instead of reading iFontHeights, so an index that
// falls back to the system font still gets a matching height.
int32_t IFace_GetFontHeight(int32_t index)
{
    int32_t height, ascent;
    IFace_FontMetrics(IFace_GetFont(index), &height, &ascent);
    return height;
}

int32_t IFace_GetFontAscent(int32_t index)
{
    int32_t height, ascent;
    IFace_FontMetrics(IFace_GetFont(index), &height, &ascent);
    return ascent;
}

char* IFace_ResolveText(const char* text, char* buffer, int32_t size)
{
    // With no room even for the ending zero, the buffer is left untouched.
    if (size < 1)
        return buffer;
    buffer[0] = 0;
    if (!text)
        return buffer;
    // "&5114" asks for text 5114. The buffer was emptied before, so an id that is not found leaves
    // an empty text.
    if (text[0] == '&') {
        Info_GetText(int32_t(strtol(text + 1, nullptr, 10)), buffer, size);
        return buffer;
    }
    snprintf(buffer, size_t(size), "%s", text);
    return buffer;
}

// A null text or one that already fits counts as one line and is not changed. The caller finds
// line n + 1 directly behind the ending zero of line n.
int32_t iface_WrapText(char* text, int32_t width, MHANDLE font)
{
    TextContext context;
    Text_InitContext(&context, nullptr, nullptr);
    context.font = font;
    if (!text || Text_GetStringWidth(&context, text) <= width)
        return 1;
    // Trial cuts are made in this copy, because measuring needs a zero at the cut. The caller's
    // text receives a zero only once a cut is accepted.
    char work[IFACE_WRAP_SIZE];
    snprintf(work, sizeof work, "%s", text);
    const size_t length = strlen(work);
    int32_t lines = 1;
    size_t start = 0;
    for (;;) {
        if (Text_GetStringWidth(&context, work + start) <= width)
            break;
        size_t rest = length - start;
        bool broke = false;
        // Tries the blanks from the last towards the first, so the first fit is the longest line.
        // If "one two three" has room for "one two", the cut falls on index 7 and the next line
        // starts at 8. Index 0 is left out, which avoids an empty line.
        for (size_t i = rest; i-- > 1;) {
            if (work[start + i] != ' ')
                continue;
            work[start + i] = 0;
            const bool fits = Text_GetStringWidth(&context, work + start) <= width;
            if (fits) {
                text[start + i] = 0;
                start += i + 1;
                ++lines;
                broke = true;
                break;
            }
            // The cut was too wide; the blank goes back so that the next, shorter trial sees the
            // right text.
            work[start + i] = ' ';
        }
        // No blank gives a line that fits, as with one overlong word. The rest then stays together
        // as a single line, even if it contains later blanks.
        if (!broke)
            break;
    }
    return lines;
}

// ---------------------------------------------------------------- palettes

void iface_RemapPalette(const Palette* source, uint8_t* map, int32_t first, int32_t last, const Palette* target)
{
    for (int i = 0; i < 256; ++i)
        map[i] = Color_FindNearest(target, first, last, source->entries[i]);
}

// Each entry is read from both sources before it is written, so out may be the same palette as a
// or b. The top byte of a blended entry becomes 0, and entries outside the range are not touched.
int iface_BlendPalette(const Palette* a, const Palette* b, Palette* out, int32_t first, int32_t last,
                       int32_t percent)
{
    first = std::max(first, 0);
    last = std::min(last, 255);
    for (int32_t i = first; i <= last; ++i) {
        uint32_t result = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            int32_t ca = int32_t((a->entries[i] >> shift) & 0xFF);
            int32_t cb = int32_t((b->entries[i] >> shift) & 0xFF);
            // Whole-number steps from a towards b: 200 to 100 at 25 percent gives 200 + (-100 *
            // 25) / 100 = 175. A percent above 100 overshoots, for example 100 to 200 at 200
            // percent gives 300, which the clamp cuts to 255.
            int32_t c = ca + (cb - ca) * percent / 100;
            c = std::clamp(c, 0, 255);
            result |= uint32_t(c) << shift;
        }
        out->entries[i] = result;
    }
    return 0;
}

// Splits 200 time units into 40 steps of 5. The first 20 fall from 100 to 81, the others climb
// from 80 to 99: t = 50 gives k = 10 and 90, t = 100 gives k = 20 and 80. The two halves meet
// without a jump.
int32_t iface_PulseLevel(uint32_t t)
{
    uint32_t k = (t / 5) % 40;
    return k < 20 ? int32_t(100 - k) : int32_t(k + 60);
}

// ---------------------------------------------------------------- file lists

char** iface_ListFiles(const char* pattern)
{
    ModuleServices* phs = iface_Services();
    auto** names = static_cast<char**>(phs->memAlloc(sizeof(char*) * (IFACE_LIST_FILES + 1)));
    MR_ASSERT(phs, names != nullptr && "szFileMenu");
    // One slot more than the file limit, all zero, so the list ends with a null even when it is
    // full.
    memset(names, 0, sizeof(char*) * (IFACE_LIST_FILES + 1));
    if (!pattern)
        return names;
    // Leaves just the extension for the search: "*.abc" becomes "abc".
    while (*pattern == '*' || *pattern == '.')
        ++pattern;
    int32_t n = 0;
    if (ResDirSearch* search = Res_OpenDir(3, pattern)) {
        DirEntry entry;
        // The limit is tested before the read, so the last slot keeps its null.
        while (n < IFACE_LIST_FILES && Res_ReadDir(search, &entry)) {
            // Cuts at the first dot, not the last: "a.b.c" is listed as "a". A name without a dot
            // is kept whole.
            size_t length = strcspn(entry.name, ".");
            char* name = static_cast<char*>(phs->memAlloc(length + 1));
            MR_ASSERT(phs, name != nullptr && "szFileMenu[p]");
            memcpy(name, entry.name, length);
            name[length] = 0;
            names[n++] = name;
        }
        Res_CloseDir(search);
    }
    // A full sort: every later use maps the chosen index into this array.
    std::stable_sort(names, names + n, [](const char* a, const char* b) { return strcasecmp(a, b) < 0; });
    return names;
}

// ---------------------------------------------------------------- click sounds

void iface_AcquireClickSounds(void)
{
    // Counts the users so that nested screens share one registration; just the step from 0 to 1
    // registers. Each acquire needs its own release.
    if (IFace_state.clickUses++ == 0) {
        IFace_state.clickSounds[0] = IFace_host.registerSound("riflout.wav", 107);
        IFace_state.clickSounds[1] = IFace_host.registerSound("chicken1.wav", 107);
    }
}

void iface_PlayClickSound(void)
{
    // The slot is null before the first acquire and after the last release; playing is then
    // silent.
    if (IFace_state.clickSounds[0])
        IFace_host.playSound(IFace_state.clickSounds[0]);
}

void iface_PlaySecondClickSound(void)
{
    if (IFace_state.clickSounds[1])
        IFace_host.playSound(IFace_state.clickSounds[1]);
}

void iface_ReleaseClickSounds(void)
{
    // A release without a matching acquire is ignored, which keeps the count from going negative
    // and spoiling the next acquire.
    if (IFace_state.clickUses <= 0)
        return;
    if (--IFace_state.clickUses == 0) {
        for (DigiSound*& sound : IFace_state.clickSounds) {
            if (sound)
                IFace_host.unregisterSound(sound);
            sound = nullptr;
        }
    }
}

// The block must come from the services table in force now, so blocks are to be freed before
// initialize or terminate changes it.
void IFace_Free(void* block)
{
    if (block)
        iface_Services()->memFree(block);
}
