// The seams between the shell's loop and the modules around it that are
// built elsewhere: level content, the renderer, actors and gameplay, the
// interface and network play. Each table is a set of nullable function
// pointers; the module that provides a service fills its slots when it
// starts, and the shell does the plain thing noted beside a slot that is 0,
// so the loop runs (and is tested) without any of them.
//
// Tables are plain globals; a module writes its slots directly
// (`MainIFace_hooks.messageBox = IFace_MessageBox;`) and clears them when it
// shuts down. Handles and records named here stay owned by the module that
// returned them.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct Bitmap;
struct ClipRect;
struct PlayerRecord;
struct Actor;
struct StartPosition;

// ---- Interface ----
// Texts that begin with "&" are LOCAL.MSG ids; the interface looks them up.
struct MainIFaceHooks {
    int (*hostGame)(const char* playerName);                        // 0 failed
    int (*joinGame)(const char* address, const char* playerName);   // 0 failed
    void (*runFrontEnd)(void);   // sets a game up; 0 slot: the loop quits (nothing to run)
    int (*inGameMenu)(void);     // action 0 resume .. 6 quit; 0 slot: resume
    void (*runOptionsMenu)(void);
    // The save screen: the chosen file name (owned by the interface), its
    // description and thumbnail (freed by the caller); 0 when nothing chosen.
    const char* (*saveMenu)(char* description, Bitmap** thumbnail);
    const char* (*loadMenu)(void);
    int (*confirmQuit)(void);    // 0 confirmed (the quit flag is set), -1 not; 0 slot: confirmed
    int (*messageBox)(const char* const* items);   // prompt, choices, 0; -1 Escape; 0 slot: logs, 0
    void (*levelSummary)(int32_t detail, int32_t outcome);
    void (*multiplayerResults)(void);
    void* (*openPickScreen)(void);
    int (*processPickScreen)(void* pick);          // 0 when chosen
    int (*closePickScreen)(void* pick);            // the character counted from 0
    void* (*openLobby)(void);
    void (*updateLobbyPlayers)(void* lobby);
    void (*updateLobbyTitle)(void* lobby);
    void* (*createDialog)(void* procedure, void* controls);
    int (*processDialog)(void* dialog);            // non-zero while it goes on
    int (*closeDialog)(void* dialog);              // its return value
    void (*popup)(int operation, int argument);
    int (*getInvincibility)(void);                 // 0 slot: off
    // The status display and the in-view overlays.
    void (*screenDraw)(const ClipRect* visible, const ClipRect* view);
    void (*drawBorder)(Bitmap* buffer, const ClipRect* visible, const ClipRect* view);
    void (*drawMapBackground)(Bitmap* buffer, const ClipRect* visible);
    void (*drawMap)(Bitmap* buffer, const ClipRect* visible, const ClipRect* mapRect);
    void (*drawCrosshair)(Bitmap* buffer, const ClipRect* visible, const ClipRect* view);
    void (*drawInventory)(Bitmap* buffer, const ClipRect* visible, const ClipRect* view);
    void (*drawMessages)(Bitmap* buffer, const ClipRect* visible, const ClipRect* view);
    void (*drawScores)(Bitmap* buffer, const ClipRect* visible, const ClipRect* view);
    int (*setStatusBarMode)(int mode);             // the previous mode
    void (*invalidate)(void);                      // Screen_Invalidate
    void (*setBorderTexture)(intptr_t texture);
    void (*setMapBackground)(intptr_t texture);
    void (*resetMapReveal)(void);
};
extern MainIFaceHooks MainIFace_hooks;

// Clears every slot of the five tables (tests, and the end of the run).
void MainHooks_Clear(void);
