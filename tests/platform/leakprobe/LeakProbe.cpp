// A program of the sanitizer build that loses one block and ends: "ours"
// loses a block it allocates itself, "library" one that the display library
// allocates (SDL_strdup), "none" nothing. The leak check at its exit tells
// whether the build's suppressions let our own leaks through and keep the
// display library's out.
#include <cstdlib>
#include <cstring>

#include "platform/OsLibrary.h"

namespace {

void* volatile kept;

__attribute__((noinline)) void LoseABlockOfOurOwn(void)
{
    kept = std::malloc(4321);
    kept = nullptr;
}

__attribute__((noinline)) int LoseABlockOfTheDisplayLibrary(void)
{
    OsLibrary* sdl = OsLibrary_Load(MR_SDL_LIBRARY);
    if (!sdl)
        return 2;
    auto strdupOfSdl = reinterpret_cast<char* (*)(const char*)>(OsLibrary_GetProc(sdl, "SDL_strdup"));
    if (!strdupOfSdl)
        return 2;
    for (int i = 0; i < 8; ++i)
        kept = strdupOfSdl("kept by the display library");
    kept = nullptr;
    return 0;   // the library stays loaded: the leak check needs its name
}

// Clears the stack below the caller, where a lost block's address may linger
// and keep it from being taken for a leak.
__attribute__((noinline)) void ScrubTheStack(void)
{
    volatile char bytes[16384];
    for (unsigned i = 0; i < sizeof bytes; ++i)
        bytes[i] = 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* what = argc > 1 ? argv[1] : "none";
    int status = 0;
    if (std::strcmp(what, "ours") == 0)
        LoseABlockOfOurOwn();
    else if (std::strcmp(what, "library") == 0)
        status = LoseABlockOfTheDisplayLibrary();
    ScrubTheStack();
    return status;
}
