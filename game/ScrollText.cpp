#include "game/ScrollText.h"

MiscScroller* misc_CreateScroller(const char*, MHANDLE, int32_t, int32_t, int32_t, uint32_t)
{
    return nullptr;
}

void misc_FreeScroller(MiscScroller*) {}

void misc_StepScroller(MiscScroller*, Bitmap*, Bitmap*, int32_t, int32_t, int32_t* done, int32_t* drawn)
{
    *done = 1;
    *drawn = 0;
}

void misc_RestoreScroller(MiscScroller*, Bitmap*, Bitmap*, int32_t, int32_t) {}

void misc_BlitSpans(Bitmap*, Bitmap*, const ClipRect*, int32_t, int32_t, int32_t, const Bitmap*, const uint32_t*) {}
