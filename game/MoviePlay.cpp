#include "game/MoviePlay.h"

char Misc_movieName[MOVIE_NAME_SIZE];

int Movie_Play(const char*, uint32_t)
{
    return 1;
}

int Movie_PlayCredits(const char*, uint32_t, const char*, uint32_t)
{
    return 1;
}

void Misc_PlayEndMovie(void) {}

int misc_MovieLoop(uint32_t, MiscScroller*, uint32_t)
{
    return 0;
}
