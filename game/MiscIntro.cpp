#include "game/MiscIntro.h"

void Misc_PlayIntroText(const char*, const char*) {}
