// The game's movie player: full-screen movies of the Flick format through
// the movie driver brtflick.so, bound for the length of one movie with the
// bound sound driver's stream entries (the movie's audio) and the heap.
// Its own modal loop shows the frames, draws subtitles outlined in the
// bottom band (the movie's text ids, shown when the text mode is on, the
// movie is paused, or MOVIE_FLAG_SUBTITLES), pauses on Space or Alt+P
// (showing text 1058), toggles the modes on Alt+T, Alt+V and Alt+M, and
// ends on Escape. The credits variant scrolls a text file over the movie
// from a given time on, starts the credits music script when the movie
// ends, and fades out once the text has gone. Main thread.
#pragma once

#include <cstdint>

struct MiscScroller;

// Flags of the play functions. The low four bits go to the driver's Open
// (MovieOpen_* of devices/Movie.h).
constexpr uint32_t MOVIE_FLAG_DRIVER_MASK = 0xF;
// The name came from the user (the command line): when the mounted
// directories do not hold it, it is opened as the path given. Without
// it only movies of the mounted directories play (names from content
// files never reach outside them).
constexpr uint32_t MOVIE_FLAG_ANY_PATH = 0x20000000;
constexpr uint32_t MOVIE_FLAG_SILENT = 0x40000000;      // no audio: the stream slots stay 0
constexpr uint32_t MOVIE_FLAG_SUBTITLES = 0x80000000;   // subtitles whatever the text mode

constexpr int32_t MOVIE_PAUSE_TEXT = 1058;   // the text id shown while paused
constexpr int32_t MOVIE_NAME_SIZE = 512;

// Plays the movie (looked up in the mounted directories, never in
// archives). 0 played, or
// skipped because the driver refused its memory; 1 on failure (wrong
// extension, no driver, the file does not open) after "Movie_Play: Error
// playing <name>\n".
int Movie_Play(const char* name, uint32_t flags);
// Movie_Play with the lines of textFile scrolled over the movie from delay
// milliseconds after its start ("credits.bmf" font, 37 pixels a second),
// the music script "credits.msc" once the movie ends, and a fade to black.
// 1 at once without the credits font.
int Movie_PlayCredits(const char* name, uint32_t flags, const char* textFile, uint32_t delay);
// The end movie "end.flk": it plays even after the program was asked to quit.
void Misc_PlayEndMovie(void);
// The shared movie-name buffer Misc_PlayEndMovie fills.
extern char Misc_movieName[MOVIE_NAME_SIZE];
// The frame loop of both players (scroller null for a plain movie); 0.
int misc_MovieLoop(uint32_t flags, MiscScroller* scroller, uint32_t delay);
