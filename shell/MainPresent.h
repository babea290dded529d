// The program's wiring of the presentation (the game's movie player, the
// text scroller's screens and the presentation modes): the preferences of
// the current user, the window pump, the quit request and the display's
// back buffer for Misc_present; the movie, end-movie, intro and autoplay
// slots of the gameplay hooks and the recipe module's credits and intro
// slots; the mode toggles of the window pump.
//
// Each screen (a movie, the credits, a mission intro) plays in full when
// someone may watch. An unattended run (MR_RUN_FRAMES, or headless) gives
// each at most as long as its passes would take, and never more than 1.5
// seconds, so that scripted runs stay short; a movie named on the command
// line is the whole run and always plays in full. After a screen the
// palette, its protection and the brightness are as they were before it.
#pragma once

#include <cstdint>

void Main_WirePresentation(void);
// The presentation modes' keys as the platform's hooks; the program's wiring
// (MainPlatform_Wire) takes them.
struct PlatformHooks;
void Main_FillPlatformPresentHooks(PlatformHooks* hooks);
void Main_UnwirePresentation(void);

// The game's movie, the credits over a movie and a mission's intro page
// (Movie_Play, Movie_PlayCredits, Misc_PlayIntroText) within a screen's limits.
int Main_PlayMovie(const char* name, uint32_t flags);
int Main_PlayCredits(const char* movie, uint32_t flags, const char* text, int32_t delay);
void Main_PlayIntroText(const char* text, const char* picture);
