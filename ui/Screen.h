// The Screen module: the in-game status display.
//
// The display is built from screen panels: rectangles that may show one frame
// of a sprite costume, hang in a tree, slide between a minimum and a maximum
// position (a panel sinks below its rectangle as it slides out) and are drawn
// only while their redraw count runs. The display flips between two buffers,
// so a changed panel is drawn on two consecutive frames (a redraw count of 2).
// Positions and visible fractions are 16.16 fixed point; all layout is
// designed for a 640 x 480 screen and scaled by the screen scales
// ((width << 16) / 640, (height << 16) / 480).
//
// Two layers: the status-bar art across the bottom of the screen (drawn
// straight into the frame) and the overlay strip above it (hearts, the
// ammunition digits and shot icons, the current item, the fuel and armour
// gauges), drawn into an off-screen bitmap that is copied onto the frame with
// colour 0 transparent.
//
// Per frame the main loop calls Screen_Draw before rendering (panel logic and
// weapon-sprite placement), then, with the back buffer locked and after the
// 3D view: Screen_DrawMap, Screen_DrawCrosshair (skipped while the
// full-screen map is up), Screen_DrawInventory, the messages and, in network
// games, Screen_DrawScores. What the display reads of the player, the weapon
// and the shell comes through ui/ScreenHooks.h.
#pragma once

#include <cstdint>

#include "content/Wax.h"
#include "core/Services.h"
#include "devices/Graph.h"
#include "devices/Text.h"

struct ModuleDesc;
struct View;
struct Level;
struct DigiSound;
struct TaskRecord;

enum : int32_t {
    SCREEN_ONE = 0x10000,           // 1.0 in 16.16
    SCREEN_POOL_FIRST = 50,         // panels in the pool at startup
    SCREEN_POOL_GROW = 5,           // panels added when the pool is empty
    SCREEN_SHOT_ICONS = 12,
    SCREEN_HEARTS = 10,
    SCREEN_DIGITS = 3,
    SCREEN_WEAPON_SOUNDS = 11,
};

// One element of the status display.
struct ScreenPanel {
    intptr_t costume;         // 'WAXF' costume (one use owned), 0 without art
    WaxInstance* instance;    // own instance of it, 0 none
    int32_t x, y;             // anchor (the cel's insertion point) in target pixels
    int32_t width, height;    // drawn cel size
    int32_t clipX, clipY, clipWidth, clipHeight;   // own clip when both sizes are non-zero
    int32_t clear;            // fill the rectangle with colour 0 before drawing
    int32_t redraw;           // frames on which the panel is still to be drawn
    int32_t visible;          // 16.16: parent's visible x own position
    int32_t position;         // 16.16 slide position
    int32_t minimum, maximum; // 16.16 slide range (new panel: 0 .. 1.0)
    int32_t speed;            // 16.16 per ms; 0 at rest
    uint32_t lastUpdate;      // game clock ms
    int32_t shown;            // the value last displayed by the owner; -1 none
    ScreenPanel* parent;
    ScreenPanel* firstChild;
    ScreenPanel* nextSibling;
};

// The status-bar record (zeroed as a whole when built).
struct StatusBar {
    int32_t small;                    // display narrower than 512 pixels
    int32_t screenScaleX, screenScaleY;   // 16.16
    int32_t barScaleX, barScaleY;     // screen scales, doubled when small
    DigiSound* openSound;             // "cashopen.wav": the last heart goes
    DigiSound* closeSound;            // "cashcls.wav": health comes back
    Bitmap overlay;                   // width x overlay height, 8-bit
    ClipRect overlayClip;             // {0, 0, width, H}
    ClipRect overlayRect;             // where the overlay lands on the screen
    ClipRect gaugeRect;               // the gauge frame on screen
    int32_t scope;                    // the weapon's scope view is up
    CostumeFrame weaponFrame;         // the weapon sprite's current frame
    int32_t weaponFrameValid;
    intptr_t weaponCostume;           // extra use of the weapon sprite costume
    ScreenPanel* root;                // status-bar art
    ScreenPanel* gaugeFrame;
    ScreenPanel* percentBar;
    ScreenPanel* timerBar;
    ScreenPanel* overlayRoot;
    ScreenPanel* ammoGroup;
    ScreenPanel* shotRow;
    ScreenPanel* digitGroup;
    ScreenPanel* itemGroup;
    ScreenPanel* fuelGroup;
    ScreenPanel* armourGroup;
    ScreenPanel* heartGroup;
    ScreenPanel* shotIcons[SCREEN_SHOT_ICONS];
    ScreenPanel* digits[SCREEN_DIGITS];   // units, tens, hundreds
    ScreenPanel* itemIcon;
    ScreenPanel* fuelIcon;
    ScreenPanel* armourIcon;
    ScreenPanel* hearts[SCREEN_HEARTS];   // heart 0 is the rightmost
    ScreenPanel* noHealthHeart;
    ScreenPanel* weapon;              // the weapon sprite (no parent), 0 none
    int32_t shotsPerIcon;             // 1 or 10
    int32_t swayX, swayY;             // 640 x 480 pixels
    int32_t kickX, kickY;
    int32_t kickWeight;               // 0..100
    TaskRecord* kickTask;
    intptr_t weaponSounds[SCREEN_WEAPON_SOUNDS];   // held 'WAVD' uses
};

// The inventory strip shown while the player steps through the items.
struct InventoryStrip {
    int32_t laidOut;
    int32_t clear;                    // frames on which the strip area is still cleared
    uint32_t lastChange;              // game clock ms
    int32_t wasShown;
    WaxInstance* slots[3];            // next (chor 4), previous (chor 3), current (chor 2)
    ClipRect slotRects[3];
    ClipRect rect;                    // bounding rectangle + 2 pixels each side
    int32_t shownCursor, shownCount;  // -1 none
    TextContext countText;
    intptr_t countFont;               // 'NFNT'
};

// ---- Life cycle ("Screen", save section "ScrB" 1 0 alone) --------------------------------
int Screen_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Screen_SysTerminate(void);
int Screen_SysStartup(void);       // makes the panel pool
void Screen_SysShutdown(void);
int Screen_Save(SaveTransferFunc transfer);      // the 12-byte header
int Screen_Restore(SaveTransferFunc transfer);   // 0 when the header matches, else 1
int Screen_SysOpen(void);          // per level: builds the status bar; 1 when already open
int Screen_SysClose(void);         // per level: frees it; 1 when not open

// ---- Panels --------------------------------------------------------------------------------
// A new panel under parent (0: a root) showing chor `chor` of costume (a use
// taken over; 0 none); placed at the first frame's scaled insertion offsets.
// 0 when the pool cannot supply one (the costume use is then dropped).
ScreenPanel* screen_CreatePanel(ScreenPanel* parent, intptr_t costume, int32_t chor, int32_t clear, int32_t barScale);
void screen_FreePanel(ScreenPanel* panel);               // with its subtree; 0 nothing
void screen_InvalidatePanel(ScreenPanel* panel);         // redraw 2 for the subtree
void screen_InvalidateAround(ScreenPanel* panel);        // the parent's subtree (or its own)
void screen_UpdatePanel(ScreenPanel* panel, int32_t parentVisible, uint32_t now);
void screen_ShowPanel(ScreenPanel* panel, int32_t ms);
void screen_HidePanel(ScreenPanel* panel, int32_t ms);
// Starts a slide at a given speed with the one-unit nudge (speed > 0 in, < 0 out).
void screen_SlidePanel(ScreenPanel* panel, int32_t speed);
int screen_IsShown(const ScreenPanel* panel);
int screen_IsHidden(const ScreenPanel* panel);
// Draws the subtree where redraw counts run; non-zero when a cel was drawn.
int screen_DrawPanel(Bitmap* bitmap, const ClipRect* clip, const uint8_t* effect, ScreenPanel* panel);
int32_t screen_PoolFree(void);                           // panels left in the pool

void Screen_Invalidate(void);
int Screen_SetStatusBarMode(int mode);                   // the previous mode

// ---- Frame logic -----------------------------------------------------------------------------
void Screen_Draw(View* view, const ClipRect* screen, const ClipRect* viewBox);
void Screen_KickWeapon(int32_t x, int32_t y);
void Screen_SetWeaponOffset(int32_t x, int32_t y);
int Screen_IsWeaponRaised(void);
WaxInstance* Screen_GetWeaponInstance(void);
int32_t screen_WeaponKickTask(intptr_t arg);
void Screen_ResetPlayerPanels(void);

// ---- Drawing ---------------------------------------------------------------------------------
void Screen_SetBorderTexture(intptr_t texture);
void Screen_DrawBorder(Bitmap* bitmap, const ClipRect* area, const ClipRect* view);
void screen_TileTexture(Bitmap* bitmap, const ClipRect* rect, intptr_t texture);
void Screen_DrawMap(View* view, Level* level, Bitmap* bitmap, const ClipRect* screen, const ClipRect* rect);
void Screen_DrawCrosshair(View* view, Bitmap* bitmap, const ClipRect* screen, const ClipRect* viewBox);
void Screen_DrawInventory(View* view, Bitmap* bitmap, const ClipRect* screen, const ClipRect* viewBox);
void Screen_DrawScores(Bitmap* bitmap, const ClipRect* screen, const ClipRect* viewBox);

// ---- State for tests and the shell's wiring --------------------------------------------------
StatusBar* Screen_GetStatusBar(void);         // 0 while no level is open
InventoryStrip* Screen_GetInventoryStrip(void);
int32_t Screen_GetScoreRedraw(void);          // the score-area redraw count
