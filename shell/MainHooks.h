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

// ---- Level content and sector machinery ----
struct MainContentHooks {
    void (*atxTick)(void);                            // advance animated textures; 0: nothing
    void (*waxTick)(void);                            // advance sprite instances; 0: nothing
    void (*updatePtSounds)(MHANDLE level);            // the level's point sounds; 0: Level_UpdatePtSounds
    int (*createSystemDefault)(void);                 // the 7x7 "sysdef.pcx" texture; 0: nothing
    // Hands the sector and wall free callbacks of the logic modules to the
    // sector and wall modules (step 10 of the run). 0: nothing.
    void (*registerFreeCallbacks)(void);
    // Registers the resource types whose handlers live in content modules not
    // built into the program ("INFF", "RCPB", "ATXF", "WAXF", "3DOF", "WAVD").
    // 0: those types are not registered.
    void (*registerResourceTypes)(void);
    // Mission recipes ("RCPB"): load by name (0 when it does not load), free,
    // run the next story step (loads a level or falls back to the menu), and
    // the recipe module's mode (0 slot: mode 0).
    intptr_t (*rcpLoad)(const char* name);
    void (*rcpFree)(intptr_t recipe);
    int (*rcpRunNextStoryEntry)(intptr_t recipe);
    int (*rcpGetModuleMode)(void);
    void (*rcpSetModuleMode)(int mode);
};
extern MainContentHooks MainContent_hooks;

// ---- 3D renderer ----
// Until the player module drives the views, the shell's free camera
// (shell/MainView) stands in as the renderer's user.
struct MainRenderHooks {
    // Renders the world's first view into the locked back buffer, inside the
    // view rectangle. 0: the free camera's view (MainView).
    void (*renderView)(Bitmap* buffer, const ClipRect* visible, const ClipRect* view);
    // Renders the scope view into the scope buffer at (x, y). 0: no scope.
    void (*renderScope)(uint8_t* scopeBuffer, int32_t x, int32_t y);
    int (*hasScope)(void);                             // the world has a second view; 0: no
    void (*resizeView)(int32_t pitch, int32_t height, int32_t depth);   // View_Resize; 0: nothing
    void (*setViewWindow)(int32_t x, int32_t y, int32_t width, int32_t height);   // 0: nothing
    void (*setScreenSize)(int32_t pitch, int32_t height, int32_t depth);   // Tarn_SetScreenSize; 0: nothing
    int (*hasCameraActor)(void);                      // the first view has a camera actor; 0: no
};
extern MainRenderHooks MainRender_hooks;

// ---- Actors and gameplay ----
struct MainGameplayHooks {
    void (*processActors)(void);            // Actor_ProcessAll; 0: nothing
    void (*processMisc)(void);              // Misc_Process
    void (*processShots)(void);             // Shot_Process
    void (*processWeapons)(void);           // Weapon_Process
    void (*weaponReset)(void);              // Weapon_Reset (before the in-game menu)
    // Sets a display mode (Misc_SetDisplayMode); 0: the shell's own switch.
    void (*setDisplayMode)(int32_t width, int32_t height);
    void (*clearScreens)(void);             // Misc_ClearScreens; 0: nothing
    int (*playMovie)(const char* name, uint32_t flags);   // Movie_Play; 0: not played
    void (*playEndMovie)(void);             // Misc_PlayEndMovie
    void (*loadAutoplayFile)(const char* name);   // Misc_LoadAutoplayFile ("batch")
    // Creates the player from a character descriptor item file and its
    // one-letter code; the record is the player module's. 0 slot: no player.
    PlayerRecord* (*startPlayer)(const char* descriptor, char letter);
    void (*freePlayer)(PlayerRecord* player);
    Actor* (*playerActor)(PlayerRecord* player);        // its actor, 0 none
    void (*attachActor)(PlayerRecord* player, Actor* actor);
    Actor* (*detachActor)(PlayerRecord* player);        // returns the detached actor
    uint32_t (*playerFlags)(PlayerRecord* player);      // PLAYERFLAG_KILLED ...
    uint32_t (*mapFlags)(PlayerRecord* player);         // bit 0: full-screen automap
    void (*clearInventory)(PlayerRecord* player, int keep);
    int (*giveStartItems)(PlayerRecord* player);        // the weapon to select
    void (*selectWeapon)(PlayerRecord* player, int weapon);
    void (*resetSpecialMoves)(PlayerRecord* player);    // fast jump, jetpack ... all off
    void (*registerLogics)(void);           // the named functions of the gameplay modules
    void (*stopCheatCapture)(void);         // Cheats_StopCapture
};
extern MainGameplayHooks MainGameplay_hooks;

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
    // The LOCAL.MSG text of an id into out (at most size-1 characters and
    // the terminator); 0 when known. 0 slot: unknown.
    int (*getText)(int id, char* out, uint32_t size);
};
extern MainIFaceHooks MainIFace_hooks;

// ---- Network play ----
struct MainNetworkHooks {
    void (*deadReckProcessRequests)(void);
    void (*deadReckProcessShatterList)(void);
    void (*tickStats)(void);               // Network_TickStats
    void (*resetStats)(void);              // Network_ResetStats (at every level load)
    void (*closeDriver)(void);             // Network_CloseDriver
    void (*registerSymbols)(void);         // DeadReck_RegisterSymbols
    void (*markActorChanged)(Actor* actor);   // DeadReck_GetActorState + DeadReck_MarkActorChanged
};
extern MainNetworkHooks MainNetwork_hooks;

// Clears every slot of the five tables (tests, and the end of the run).
void MainHooks_Clear(void);
