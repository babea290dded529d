// Helpers of the movie tests: movies made by our encoder in memory and on
// disc, a host for the driver (allocator, an optional recording sound
// stream), and a player loop on the manual clock that records what each
// reported frame shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "drivers/movie/Flick.h"
#include "platform/OsClock.h"
#include "tools/FlickWriter.h"

namespace movietest {

// A picture of w x h: diagonal bands that move with i, a block that moves
// by (3, 2) per picture, and a two-colour edge.
inline std::vector<uint8_t> Scene(int w, int h, int i)
{
    std::vector<uint8_t> p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = uint8_t(((x + y + 2 * i) / 8) % 6 + 16);
    for (int y = 8 + 2 * i; y < 24 + 2 * i && y < h; ++y)
        for (int x = 8 + 3 * i; x < 24 + 3 * i && x < w; ++x)
            p[size_t(y) * w + x] = uint8_t(40 + (x ^ y) % 7);
    for (int y = 0; y < h && y < 40; ++y)
        for (int x = w - 16; x < w; ++x)
            p[size_t(y) * w + x] = x - (w - 16) > y % 16 ? 3 : 9;
    return p;
}

inline std::vector<uint8_t> GreyPalette()
{
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 768; ++i)
        p[i] = uint8_t(i / 3);
    return p;
}

inline std::string TempPath(const std::string& name)
{
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/mrmovie-" + std::to_string(getpid()) + "-" + name;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

// Records every call of the sound stream and plays it at the clock's pace.
struct FakeStream {
    static inline std::vector<uint8_t> played;    // bytes taken out of the ring, in order
    static inline int starts, stops, pauses, resumes;
    static inline uint32_t time;                  // the stream clock
    static inline bool consume = true;
    static void Reset()
    {
        played.clear();
        starts = stops = pauses = resumes = 0;
        time = 0;
        consume = true;
    }
    static int Start(int32_t, int32_t, int32_t, SoundStreamBuffer* s)
    {
        ++starts;
        s->pData = static_cast<uint8_t*>(calloc(s->size, 1));
        return s->pData ? 0 : 1;
    }
    static int Stop(SoundStreamBuffer* s)
    {
        ++stops;
        free(s->pData);
        s->pData = nullptr;
        return 0;
    }
    static int Pause(SoundStreamBuffer*) { return ++pauses, 0; }
    static int Resume(SoundStreamBuffer*) { return ++resumes, 0; }
    // Takes everything written so far.
    static void Process(SoundStreamBuffer* s)
    {
        if (!consume)
            return;
        while (s->out < s->in) {
            played.push_back(s->pData[s->out % s->size]);
            ++s->out;
        }
    }
    static uint32_t Time(SoundStreamBuffer*) { return time; }
};

inline MovieHostServices Host(bool sound)
{
    MovieHostServices h{};
    if (sound) {
        h.startStream = FakeStream::Start;
        h.stopStream = FakeStream::Stop;
        h.pauseStream = FakeStream::Pause;
        h.resumeStream = FakeStream::Resume;
        h.processStream = FakeStream::Process;
        h.getStreamTime = FakeStream::Time;
    }
    h.allocate = malloc;
    h.free = free;
    return h;
}

struct Shown {
    int32_t frame;              // the driver's frame number at the report
    uint64_t hash;
    int32_t paletteChanged;
    uint32_t palette[256];
    int32_t textId;
};

struct PlayResult {
    std::vector<Shown> shown;
    bool finished = false;
    int calls = 0;
};

// Plays an open movie: ProcessFrame each step, the frame read when reported,
// UpdateFrame (into target when given), the clock moved by step ms. A sound
// host's stream clock moves with it.
inline PlayResult PlayOpen(int32_t w, int32_t h, uint32_t step, int maxCalls = 2000, BufferInfo* target = nullptr)
{
    PlayResult r;
    for (; r.calls < maxCalls; ++r.calls) {
        int32_t newFrame, finished, textId, paletteChanged;
        Palette* palette;
        ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
        if (finished) {
            // A player closes the movie here (a frame reported with it repeats the last).
            r.finished = true;
            break;
        }
        if (newFrame) {
            Bitmap b{};
            GetFrameBitmap(&b);
            Shown s{flick.currentFrame, b.bits ? FlickWriter_Hash(b.bits, w, h, b.width) : 0, paletteChanged, {},
                    textId};
            if (palette)
                memcpy(s.palette, palette->entries, sizeof s.palette);
            r.shown.push_back(s);
            UpdateFrame(target);
        }
        OsClock_Advance(step);
        FakeStream::time += step;
    }
    return r;
}

// The driver around one test: started with a host, allocated for w x h.
class Driver {
public:
    Driver(bool sound, int32_t w = 320, int32_t h = 200, uint32_t budget = 1048576)
    {
        FakeStream::Reset();
        OsClock_SetManual(1);
        MovieHostServices host = Host(sound);
        Startup(&host);
        buffer = Allocate(budget, w, h);
    }
    ~Driver()
    {
        Close();
        Free();
        Shutdown();
        OsClock_SetManual(0);
    }
    void* buffer;
};

}  // namespace movietest
