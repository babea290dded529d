// The character pick screen: a full-screen picture of six portraits
// ("PICKSCRN.PCX"); the portrait under the pointer or reached with the arrow
// keys is highlighted, plays its silent portrait movie through the movie
// driver (when one is bound and the movie is mounted) and shows the
// character's name strip ("PICKNAME.NWX", one chor per entry). Enter or a
// click chooses, Esc leaves without a choice.
//
// The shell's pick scenario opens the screen, calls IFace_ProcessPickScreen
// once per pass until it returns 0, and closes it to learn the choice (the
// player's character becomes the entry + 1).
#pragma once

#include <cstdint>

struct IFacePickScreen;   // the screen's state, made by open and freed by close

// One portrait of the table.
struct IFacePickEntry {
    const char* movie;                    // the portrait movie's file name; 0 ends the table
    int32_t character;
    int32_t hotX1, hotY1, hotX2, hotY2;   // chooses when the pointer is inside (inclusive)
    int32_t picX1, picY1, picX2, picY2;   // where the portrait movie is shown (inclusive)
};

struct IFacePickTable {
    const char* picture;                  // "PICKSCRN.PCX"
    const char* nameStrip;                // "PICKNAME.NWX"
    const IFacePickEntry* entries;
};
extern const IFacePickTable IFace_pickTable;

// The movie driver library the portraits play through ("brtflick.so"); 0 or
// "" plays no portraits.
extern const char* IFace_pickMovieDriver;

enum : int32_t {
    IFACE_PORTRAIT_SIZE = 160,            // the portrait frame buffer: 160 x 160
    IFACE_PORTRAIT_BUDGET = 204800,       // the movie driver's memory budget
};

// Opens the screen (the picture, its palette, the name strip, the movie
// driver); never 0.
IFacePickScreen* IFace_OpenPickScreen(void);
// One frame: input, drawing, the flip, the portrait movie. 1 while the screen
// goes on, 0 when it is done.
int IFace_ProcessPickScreen(IFacePickScreen* screen);
// Closes and frees the screen; the chosen entry 0..5, or -1 without a choice.
int IFace_ClosePickScreen(IFacePickScreen* screen);
// The highlighted entry, -1 none (tests).
int32_t IFace_GetPickHighlight(const IFacePickScreen* screen);
