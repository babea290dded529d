// The text scroller of the mission intro and the credits: the lines of a
// text file rise through a window over a picture. Lines are drawn into a
// ring bitmap as they come into view (only a new line is rendered, one per
// line height scrolled); each step composes the visible band over the
// picture through per-row ink spans and saves exactly the pixels it covers,
// so the picture can be put back before the next step. A line beginning with
// "~" is drawn without it in the highlight colour. Main thread only.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "devices/Graph.h"
#include "devices/Text.h"

enum : uint32_t {
    SCROLLER_SHADOW = 1,   // each line drawn first in the shadow colour, 2 pixels right and down
};

struct MiscScroller {
    char** lines;              // the file's lines, each its own copy, end of line kept
    TextContext text;          // draws into ring, centred (flags 1)
    Bitmap ring;               // view width x ring rows x line height; colour 1 is empty
    ClipRect clip;             // the ring's rectangle
    int32_t viewWidth, viewHeight;
    uint32_t lastTime;         // game clock of the last step that moved
    int32_t speed;             // pixels per second
    int32_t scroll;            // pixels into the current line; starts at one line height
    int32_t topRow;            // ring row at the window's top; starts -1
    int32_t writeRow;          // ring row of the next line; starts ring rows - 1
    int32_t nextLine;          // index of the next line to draw
    int32_t lineCount;
    int32_t ringRows;          // view height / line height + 2
    int32_t lineHeight;        // the font's, + 2 with SCROLLER_SHADOW
    uint32_t normalColour;     // 255
    uint32_t highlightColour;  // 253
    uint32_t shadowColour;     // 0
    uint32_t flags;            // SCROLLER_*
    uint32_t* spans;           // per ring pixel row: 0 no ink, else (first byte << 16) | end byte (4-pixel groups)
};

// A scroller of the text file's lines drawn with font (the caller keeps the
// font) for a view of width x height at speed pixels per second; null when
// the file does not open or memory runs out.
MiscScroller* misc_CreateScroller(const char* textFile, MHANDLE font, int32_t viewWidth, int32_t viewHeight,
                                  int32_t speed, uint32_t flags);
void misc_FreeScroller(MiscScroller* scroller);     // null does nothing
// Moves the text by the game-clock time elapsed and draws it over picture at
// (x, y), saving the covered pixels in save (same size as picture). done:
// the last line has left the window; drawn: the picture was changed (then
// misc_RestoreScroller puts it back).
void misc_StepScroller(MiscScroller* scroller, Bitmap* picture, Bitmap* save, int32_t x, int32_t y, int32_t* done,
                       int32_t* drawn);
void misc_RestoreScroller(MiscScroller* scroller, Bitmap* picture, Bitmap* save, int32_t x, int32_t y);
// The span-driven copy of the two above: the runs of inked rows within rect
// are saved from destination into save (when given) and the text view drawn
// onto destination at (x, y) skipping colour 1 (when given). rows: span
// words available from spans.
void misc_BlitSpans(Bitmap* destination, Bitmap* save, const ClipRect* rect, int32_t x, int32_t y, int32_t rows,
                    const Bitmap* textView, const uint32_t* spans);

// The fade at the end of a scroll: once the next line is three quarters of
// the ring past the last, the screen's brightness and the music volume
// (from `lowered`) fall by perMs of their full value each millisecond of the
// game clock from the first call that saw it (fade keeps that time; start it
// zeroed). True once both reached 0.
struct MiscScrollFade {
    bool fading;
    uint32_t start;
};
bool misc_FadeScroller(const MiscScroller* scroller, MiscScrollFade* fade, uint32_t now, double perMs,
                       int32_t lowered);
// One palette entry set past its protection, then protected again (the text
// colours over a picture's protected palette).
void misc_SetProtectedEntry(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
