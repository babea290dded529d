// The Screen module's state shared between its files.
#pragma once

#include <cstdint>

#include "core/ModuleLife.h"
#include "ui/Screen.h"
#include "ui/ScreenHooks.h"

struct Level;

struct ScreenState {
    ModuleLife life{"Screen", nullptr, false, false};
    int32_t opened = 0;
    int32_t barBuilt = 0;             // the status bar exists (between open and close)
    StatusBar bar{};
    InventoryStrip strip{};
    intptr_t infoFont = 0;            // 'NFNT'
    int32_t lineHeight = 0;           // the font's line height - 2
    int32_t charWidth = 0;            // the width of "0"
    intptr_t mapBackground = 0;       // "MAPBACK.PCX" behind the in-bar score table
    intptr_t borderTexture = 0;
    char redName[100] = {};
    char blueName[100] = {};
    char lobbyPrefix[100] = {};
    intptr_t starCostume = 0;
    WaxInstance* starInstance = nullptr;
    int32_t badgeClear = 0;
    intptr_t rankCostume = 0;
    WaxInstance* rankInstance = nullptr;
    intptr_t crossCostume = 0;
    WaxInstance* crossInstance = nullptr;
    uint32_t scoreDeadline = 0;
    int32_t scoreRedraw = 2;
    int32_t screenWidth = 0, screenHeight = 0;
};
extern ScreenState screen_state;

inline ModuleServices* screen_Services(void)
{
    return ModuleLife_Services(&screen_state.life);
}
uint32_t screen_Now(void);

// Values read of the shell, with the hooks' plain defaults.
uint32_t screen_GameFlags(void);
void screen_SetGameFlags(uint32_t set, uint32_t clear);
int screen_GameType(void);
int screen_GameClass(void);
int32_t screen_BorderRedraw(void);

// The camera actor's player record of a view, 0 none.
void* screen_ViewPlayer(const View* view);

// The first layer's cel size of a frame; 0 when there is none.
int screen_CelSize(const CostumeFrame* frame, int32_t* width, int32_t* height);
// The first layer's insertion offsets of a frame.
void screen_CelOffsets(const CostumeFrame* frame, int32_t* x, int32_t* y);
// The current frame of an instance; 0 when there is one.
int screen_Frame(const WaxInstance* instance, CostumeFrame* out);
// (value x scale) >> 16 in 64 bits.
inline int32_t screen_Scale(int32_t value, int32_t scale)
{
    return int32_t((int64_t(value) * int64_t(scale)) >> 16);
}
// Reports a rectangle dirty to the display.
void screen_Dirty(const ClipRect* rect);

// Part builders and per-frame routines (ScreenWeapon.cpp).
void screen_UpdateWeaponPanel(StatusBar* bar, void* player, int32_t slot, const ScreenWeapon* weapon, uint32_t now);
void screen_BuildWeaponPanel(StatusBar* bar, void* player, int32_t slot, const ScreenWeapon* weapon);
void screen_FreeWeaponPanel(StatusBar* bar);
void screen_UpdateItemPanels(StatusBar* bar, void* player, const ScreenItem* item, uint32_t now);
void screen_FreeItemPanel(StatusBar* bar);
int32_t screen_OverlayHeight(void);

// The inventory strip's resources (ScreenDraw.cpp).
void screen_FreeStrip(void);
void screen_FreeLazyCostumes(void);

// Score lines (ScreenScores.cpp).
void screen_DrawPlayerScore(TextContext* t, int32_t x, int32_t y, int32_t maxWidth, const char* name, char letter,
                            int32_t score);
void screen_DrawPlayerTime(TextContext* t, int32_t x, int32_t y, int32_t maxWidth, const char* name, char letter,
                           int32_t score, int32_t time);

// Starts a chor on a panel's instance (nothing for a panel without one).
inline void screen_SetChor(ScreenPanel* panel, int32_t chor)
{
    if (panel && panel->instance)
        Wax_SetChor(panel->instance, uint32_t(chor));
}
