// The title frame: the game's title picture with its palette and two lines
// of text in the game's font, drawn every pass of the program's loop, with
// the console over it while it is open. This stands in for the game's frame
// drawing until the renderer and the game states exist; with it comes the
// one debug key the frame needs, the console cycle (Ctrl+F6 in developer
// mode).
//
// The picture and the font are read through the services table's file
// entries, so once those are switched to the resource layer they come from
// the mounted directories and archives.
#pragma once

#include <cstdint>

#include "devices/Graph.h"
#include "devices/Kbd.h"

inline constexpr char MAINFRAME_PICTURE[] = "title.pcx";
inline constexpr char MAINFRAME_FONT[] = "info.bmf";
inline constexpr char MAINFRAME_TITLE[] = "Mesarider";
inline constexpr char MAINFRAME_HINT_DEV[] = "Ctrl+F6: console";
inline constexpr char MAINFRAME_HINT[] = "Console: -dev 1 -df, Ctrl+F6";

// Palette indices of the text: white letters with a black shadow.
enum : uint8_t { MAINFRAME_TEXT_COLOUR = 15, MAINFRAME_SHADOW_COLOUR = 0 };
// The console key as the keyboard module reports it: Ctrl+F6.
constexpr uint32_t MAINFRAME_KEY_CONSOLE = KBD_MOD_CTRL | 0x40;

// Reads the picture and its palette, sends the palette to the display and
// takes the font resource (the system font when it cannot be had). 0 ok; 1
// when the picture cannot be read (with a message): the frame then shows the
// display's test pattern.
int MainFrame_Open(void);
// Frees the picture and releases the font.
void MainFrame_Close(void);
int MainFrame_HasPicture(void);            // 1 while a picture is loaded
const Bitmap* MainFrame_GetPicture(void);  // its size (bits stay in a movable block); 0 when none
int MainFrame_UsesFontFile(void);          // 1 when the font file is used, 0 for the system font
const char* MainFrame_HintText(void);      // the second line: it depends on developer mode

// Where the two lines stand on a width x height frame: the boxes that their
// letters and shadows may touch.
void MainFrame_Layout(int32_t width, int32_t height, ClipRect* title, ClipRect* hint);
// Draws the frame into a bitmap of width x height visible pixels: black,
// the picture centred, the two lines centred over it.
void MainFrame_Draw(Bitmap* frame, int32_t width, int32_t height);
// One frame on the display: locks the back buffer, draws the frame (the test
// pattern without a picture; nothing of it while the console fills the
// screen), lays the console over it while it is open, unlocks and flips.
// 0 ok, 1 when no buffer could be locked.
int MainFrame_Present(uint32_t pass);

// Reads the keys typed into the keyboard's default context; the console key
// cycles the console in developer mode, the sound keys play their effects
// (MainSound), the other keys are dropped.
void MainFrame_ProcessKeys(void);
// The console cycle: closed -> open over the frame -> alone on the screen ->
// closed. Opening needs the log switch (the printers' lines are what it shows).
void MainFrame_CycleConsole(void);
