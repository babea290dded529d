// The mission intro: the story text scrolls at 26 pixels a second over the
// picture (the recipes pass "hintro.pcx") with the music script "intro.msc",
// and fades to black once the text has gone. Escape ends it. Nothing is
// shown while the recipe module's mode is 2. Main thread, modal.
#pragma once

void Misc_PlayIntroText(const char* textFile, const char* pictureName);
