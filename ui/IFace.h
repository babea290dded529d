// The IFace module: the front end's shared resources and settings (menu fonts,
// pointer, popup palette, taunts, game-class names, volumes, multiplayer
// settings, the dialog colour maps), the picture-menu engine and its tree
// runner, the click sounds, and the helpers the screens share (text wrap,
// palette remap and blend, file lists).
//
// Everything runs on the window thread inside modal loops that pump the
// messages through IFace_host (ui/IFaceHost.h).
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"

struct WaxInstance;

struct ModuleDesc;
struct DigiSound;
struct TextContext;
struct KbdContext;

// The five menu fonts, in the order of the font table handed to drivers.
enum : int32_t {
    IFACE_FONT_FL3X = 0,
    IFACE_FONT_MF3X = 1,
    IFACE_FONT_SF3 = 2,
    IFACE_FONT_F24 = 3,
    IFACE_FONT_INFO = 4,
    IFACE_FONT_COUNT = 5,
};

enum : int32_t {
    IFACE_TAUNTS = 10,
    IFACE_TAUNT_SIZE = 200,
    IFACE_CLASSES = 6,
    IFACE_START_OPTIONS = 7,
    IFACE_WRAP_SIZE = 200,     // iface_WrapText's work buffer: texts up to 199 characters
    IFACE_LIST_FILES = 100,
};

// LOCAL.MSG ids the module reads.
enum : int32_t {
    IFACE_TEXT_TAUNT1 = 5000,     // .. 5009
    IFACE_TEXT_CLASS1 = 5060,     // .. 5065
    IFACE_TEXT_CHOICE_ON = 5114,
    IFACE_TEXT_CHOICE_OFF = 5115,
    IFACE_TEXT_LOBBY = 5124,
};

// Palette ranges of the front-end pictures.
enum : int32_t {
    IFACE_TEXT_NORMAL = 220,      // .. 227: text colours
    IFACE_TEXT_HIGHLIGHT = 228,   // .. 235: pulsing highlight colours
};

struct IFaceVolumes {
    int32_t master, effects, taunts, cutscene, music;
};

struct IFaceMultiplayer {
    int32_t timeLimitOn, minutes, timeLimit;    // timeLimit = minutes when on, else 0
    int32_t killLimitOn, kills, killLimit;
    int32_t maxPlayers;
    int32_t startOptions[IFACE_START_OPTIONS];
};

// The module's state (one instance).
struct IFaceState {
    ModuleServices* phs;
    int32_t initialised, started;
    char taunts[IFACE_TAUNTS + 1][IFACE_TAUNT_SIZE];   // 1..10
    // Marker ")" or "~" + the class name; handed to a list control, which
    // counts up to the null that ends it (the entry after the classes).
    char* szMasterTypeMenu[IFACE_CLASSES + 1];
    intptr_t popupPalette;                               // 'PCXP' "POP_PAL.PCX", 0 none
    intptr_t fontResources[IFACE_FONT_COUNT];            // 0 where the system font stands in
    MHANDLE dwFonts[IFACE_FONT_COUNT];
    int32_t iFontHeights[IFACE_FONT_COUNT];
    int32_t fontAscents[IFACE_FONT_COUNT];
    int32_t hasPointer;                                  // the pointer costume is loaded
    intptr_t pointerCostume;                             // 'WAXF' "CURSOR.NWX", 0 none
    WaxInstance* pointerInstance;                       // its sprite instance on chor 0
    IFaceVolumes volumes;
    IFaceMultiplayer multiplayer;
    int32_t savedGameCount;
    uint8_t dialogHighlightMap[256];                     // i -> i + 227 for 1..254
    uint8_t dialogNormalMap[256];                        // i -> i + 219 for 1..254
    char lobbyPrefix[102];
    // Shared by the menus.
    int32_t keyboardMode;
    int32_t mainMenu;
    uint32_t fadeStart;                                  // 1 = armed
    uint32_t fadeLength;                                 // armed: the length; running: the end
    int32_t clickUses;
    DigiSound* clickSounds[2];                           // "riflout.wav", "chicken1.wav"
    int32_t messageBoxBusy;
};
extern IFaceState IFace_state;

// ---- Life cycle ("IFace", save tag "IfcB") ----
int IFace_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void IFace_SysTerminate(void);
int IFace_SysStartup(void);
void IFace_SysShutdown(void);
int IFace_Save(SaveTransferFunc transfer);
int IFace_Restore(SaveTransferFunc transfer);
int IFace_AutoplayMissing(void);   // 0

// ---- Shared helpers ----
// Breaks text in place at blanks into lines that fit width pixels in the font
// (each line ends with a zero); the number of lines. Texts longer than 199
// characters are measured on their first 199.
int32_t iface_WrapText(char* text, int32_t width, MHANDLE font);
// map[i] = the entry of target nearest to source[i] among first..last.
void iface_RemapPalette(const Palette* source, uint8_t* map, int32_t first, int32_t last, const Palette* target);
// For entries first..last: out = a + (b - a) * percent / 100 per colour byte,
// clamped to 0..255. Returns 0.
int iface_BlendPalette(const Palette* a, const Palette* b, Palette* out, int32_t first, int32_t last,
                       int32_t percent);
// The pulse level of highlights at time t: 100 down to 80 and back, 200 ms.
int32_t iface_PulseLevel(uint32_t t);
// The mounted names with the pattern's extension, cut at their first ".",
// sorted without regard to case; at most 100, then a 0. The caller frees each
// name and the array through the services table. 0 without memory.
char** iface_ListFiles(const char* pattern);
// A font of the five (IFACE_FONT_*) and its heights; the system font before startup.
MHANDLE IFace_GetFont(int32_t index);
int32_t IFace_GetFontHeight(int32_t index);
int32_t IFace_GetFontAscent(int32_t index);
// Line height and top offset of any font handle.
void IFace_FontMetrics(MHANDLE font, int32_t* height, int32_t* ascent);
// A text reference "&N" resolved into buffer (size bytes, "" when N is not in
// the table); any other text copied. Returns buffer.
char* IFace_ResolveText(const char* text, char* buffer, int32_t size);

// ---- Click sounds ----
void iface_AcquireClickSounds(void);
void iface_PlayClickSound(void);        // the first sound
void iface_PlaySecondClickSound(void);
void iface_ReleaseClickSounds(void);

// ---- Keys ----
// A keyboard context of a menu or dialog of its own: every typed key comes in,
// and only the shift keys' states are kept; 0 without memory.
KbdContext* iface_OpenKeys(void);

// ---- Pointer ----
// Reads the mouse first when buttons is not 0; clamps x and y to the screen
// (written back); draws the pointer into screen unless x or y is 0, the
// pointer picture is missing or the display is windowed.
void iface_DrawCursor(Bitmap* screen, int* x, int* y, int* buttons);
void iface_WaitMouseRelease(void);
void iface_ReadMouse(int* x, int* y, int* buttons);   // clamped to the screen

// ---- Menus ----
// One item of a menu; arrays end with an item whose szName is 0 and code 0.
struct IFACE_HOTSPOT {
    const char* szName;      // "~" label, "&N" text reference
    int32_t iLeft, iTop, iRight, iBottom;   // picture coordinates, all inclusive
    int32_t iFont;           // 0 fl3x, 1 sf3, 2 mf3x, 3 info, 4 f24
    int32_t bSelectable;     // written while drawing
    int32_t code;            // list-menu templates: 1, 2 or 3 in place of a text
};

struct IFACE_MENU {
    int32_t iSelected;                 // highlighted item, written back
    int (*pfnNoPicture)(void);         // result when the picture is missing, 0: -1
    const char* szPicture;             // PCX name: 'PBMP' and 'PCXP' of that name
    IFACE_HOTSPOT* pHotSpots;
};

enum : int32_t { IFACE_MENU_NEXT = 8 };
// One node of a menu tree: the handler's result n (0 <= n < count) goes to
// next[n]; IFACE_TREE_END there ends the tree with success.
struct IFACE_MENU_NODE {
    int (*pfnHandler)(void);
    int32_t count;
    IFACE_MENU_NODE* next[IFACE_MENU_NEXT];
};
extern IFACE_MENU_NODE IFace_treeEnd;
#define IFACE_TREE_END (&IFace_treeEnd)
enum : int32_t { IFACE_TREE_DEPTH = 30 };

// Shows the menu until an item is chosen (its index) or it is left (-1).
int IFace_RunMenu(IFACE_MENU* menu);
// Blits the picture to screen at (0, 0) and draws the items.
void iface_DrawMenuItems(Bitmap* screen, TextContext* contexts, int32_t count, IFACE_HOTSPOT* items,
                         const Bitmap* picture, int32_t highlighted, uint8_t* highlightMap, uint8_t* normalMap);
// The nearest selectable item in a direction (1 up, 2 right, 4 down, 8 left)
// from the centre of item current, or from (x, y) when current < 0; -1 none.
int iface_FindNeighbourHotSpot(IFACE_HOTSPOT* items, int32_t direction, int32_t current, int32_t x, int32_t y);
// Runs a tree; 1 when an IFACE_TREE_END was reached, 0 otherwise.
int iface_RunMenuTree(IFACE_MENU_NODE* root);

// ---- Pictures held by the screens ----
// A 'PBMP' picture held with its pixels locked.
struct IFaceHeldPicture {
    intptr_t resource;   // 0 = none
    Bitmap bitmap;       // header as stored: the pixel handle
    Bitmap locked;       // the same with the locked address; all 0 when none
};
int iface_HoldPicture(const char* name, IFaceHeldPicture* picture);   // 0 held, 1 missing (all zero)
void iface_ReleasePicture(IFaceHeldPicture* picture);                  // unlock and release; nothing when none
// Copies the 'PCXP' palette of the name into out; 0 when it exists.
int iface_LoadPalette(const char* name, Palette* out);

// Frees a block of the services table; 0 does nothing.
void IFace_Free(void* block);
