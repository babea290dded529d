// The movie named on the command line ("mr intro.flk"), played full screen
// before the title frame: the movie module binds the movie driver, and each
// pass of the program's loop asks it for the frame that is due, sends a
// changed palette to the display and copies a new frame into the back
// buffer (doubled when the display is twice the movie's size). Escape ends
// the movie early. Without a movie driver, or when the file cannot be
// opened, the program goes on to the title frame at once.
#pragma once

#include <cstdint>

struct MovieHostServices;

// The movie player's host services: the sound driver's stream entries when
// it has them (zeros: the movie plays silent on the system clock), and the
// memory entries. The shell's sound wiring may install its own filler.
void MainMovie_SetStreamSource(void (*fill)(MovieHostServices* services));

// Binds the driver and opens the movie. 0 playing; 1 when it cannot play.
int MainMovie_Open(const char* path);
// One pass: 1 while the movie goes on, 0 once it has finished (then it is
// closed and the driver released).
int MainMovie_Pass(void);
// Ends the movie early (nothing when none plays).
void MainMovie_Close(void);
int MainMovie_IsPlaying(void);
