// The program's wiring of the presentation (the game's movie player, the
// text scroller's screens and the presentation modes): the preferences of
// the current user, the window pump, the quit request and the display's
// back buffer for Misc_present; the movie, end-movie, intro and autoplay
// slots of the gameplay hooks; the mode toggles of the window pump.
//
// The opening of a run (its movies and the demo's mission intro) plays in
// full when someone may watch. An unattended run (MR_RUN_FRAMES, or
// headless) gives each of its screens at most as long as its passes would
// take, and never more than two seconds, so that scripted runs stay short.
#pragma once

#include <cstdint>

void Main_WirePresentation(void);
void Main_UnwirePresentation(void);

// Around one screen of the opening: its time limit in an unattended run;
// the palette, its protection and the brightness are as before afterwards.
void MainPresent_BeginOpening(void);
void MainPresent_EndOpening(void);
