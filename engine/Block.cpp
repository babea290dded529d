// Processor test, block copies, word fill and frame profiler.

#include "engine/Block.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/View.h"

// Picks a block copy from a processor test and measures how much of a frame one timed section
// takes. Tarn_DetectMMX stores the test results, repoints Tarn_BlockCopy and hands the same flag
// to the span drawers; until it runs, the pointer holds the plain copy, so calls through it
// already work. The profiler shares g_prof: the frame start clears the sums, the section and frame
// ends complete them, and the load calls then read them and feed two separate rings.
BlockCopyFunc Tarn_BlockCopy = Tarn_CopyPlain;

namespace {

int32_t g_wideFlag = 0;
int32_t g_avx2 = 0;

struct Profiler {
    int32_t sectionTime;
    int32_t frameTime;
    uint32_t lastClock;
    int32_t lastValue;
    int32_t ring[10];
    int32_t ringIndex;
    int32_t ringSince[10];
    int32_t ringSinceIndex;
} g_prof;

uint32_t Clock()
{
    return Tarn_Services()->getTime();
}

int32_t StoreInRing(int32_t* ring, int32_t* index, int32_t value)
{
    // The wrap is tested before the write, so the index may rest at 10 between calls.
    if (*index >= 10)
        *index = 0;
    ring[(*index)++] = value;
    int32_t sum = 0;
    for (int32_t i = 0; i < 10; ++i)
        sum += ring[i];
    // Divides by ten even while the ring is filling: after a reset a first value of 50 gives 5.
    return sum / 10;
}

}   // namespace

int32_t Tarn_DetectMMX(void)
{
    g_wideFlag = 0;
    g_avx2 = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2))
        g_wideFlag = 1;
    // Leaf 7 may be read only when the processor reports it as present.
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        g_avx2 = (b & bit_AVX2) ? 1 : 0;
    }
#endif
    Tarn_BlockCopy = g_wideFlag ? Tarn_CopyWide : Tarn_CopyPlain;
    Draw_SetWide(g_wideFlag);
    return g_wideFlag;
}

int32_t Tarn_GetWideFlag(void) { return g_wideFlag; }
int32_t Tarn_HasAvx2(void) { return g_avx2; }

void Tarn_CopyPlain(void* dst, const void* src, int32_t n)
{
    if (dst == src || n <= 0)
        return;
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    // With dst inside the source range, as dst = src + 1, a forward copy would overwrite bytes
    // still to be read, so that case runs from the end.
    if (d < s || d >= s + n) {
        for (int32_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        for (int32_t i = n - 1; i >= 0; --i)
            d[i] = s[i];
    }
}

void Tarn_CopyWide(void* dst, const void* src, int32_t n)
{
    if (dst == src || n <= 0)
        return;
    std::memmove(dst, src, size_t(n));
}

void Tarn_FillWords(uint32_t* dst, uint32_t value, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = value;
}

void Prof_Reset(void)
{
    std::memset(&g_prof, 0, sizeof(g_prof));
}

void Prof_FrameStart(void)
{
    g_prof.sectionTime = 0;
    g_prof.frameTime = -int32_t(Clock());
}

// Subtracting the start and adding the end lets several sections add up: 10 to 14 and 20 to 23
// give 7 ticks.
void Prof_SectionStart(void) { g_prof.sectionTime -= int32_t(Clock()); }
void Prof_SectionEnd(void) { g_prof.sectionTime += int32_t(Clock()); }
void Prof_FrameEnd(void) { g_prof.frameTime += int32_t(Clock()); }

int32_t Prof_GetLoad(void)
{
    int32_t value = 0;
    // Needs Prof_FrameEnd first: until then frameTime holds the negated start clock, not a
    // duration.
    if (g_prof.frameTime != 0)
        value = Math_FloatToInt(float(g_prof.sectionTime) / float(g_prof.frameTime) * 100.0f);
    g_prof.lastValue = value;
    return StoreInRing(g_prof.ring, &g_prof.ringIndex, value);
}

int32_t Prof_GetLoadSinceLast(void)
{
    const uint32_t now = Clock();
    int32_t value = 0;
    if (now != g_prof.lastClock)
        value = Math_FloatToInt(float(g_prof.sectionTime) / float(int32_t(now - g_prof.lastClock)) * 100.0f);
    g_prof.lastClock = now;
    return StoreInRing(g_prof.ringSince, &g_prof.ringSinceIndex, value);
}
