// The driver's exports, its pacing (frames are decoded ahead and reported
// when the movie clock says they are due) and the frame output at single
// size, with doubled lines or doubled pixels.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "drivers/common/DrvLib.h"
#include "drivers/movie/Flick.h"
#include "platform/OsClock.h"
#include "platform/OsFile.h"

// Plays one movie at a time from the shared flick state. The host calls Startup with its services,
// then Allocate and Open, and from then on ProcessFrame and UpdateFrame in turn. ProcessFrame
// decodes only while no frame is pending; the animator's callbacks fill in the palette, text id
// and decoded rectangle, which are reported once mov_frames_due says so. UpdateFrame copies that
// rectangle to the target and advances framesShown, on which the pacing depends. Close stops the
// streamer thread, and Free closes before it gives up the buffers.
FlickDriver flick;

namespace {

constexpr uint32_t MOV_SOUND_RESERVE = 153600;
constexpr uint32_t MOV_SILENT_RESERVE = 51200;
constexpr uint32_t MOV_FORCE_MS = 200;
constexpr int MOV_PUMP_WAITS = 4;   // 25 ms sleeps per ProcessFrame while the ring fills
// On a held clock the frames must not depend on how fast the streamer reads:
// the wait lasts until the data is there (at most this many sleeps, 10 s).
constexpr int MOV_HELD_CLOCK_WAITS = 400;

void mov_on_frame_start(RenderBitmap*, const AnmView*, int32_t, int32_t, int32_t, int32_t frameCount)
{
    flick.frameCount = frameCount;
}

void mov_on_frame_end(RenderBitmap*, const AnmView*, int32_t, int32_t, int32_t frame, int32_t frameCount)
{
    flick.frameCount = frameCount;
    flick.currentFrame = frame;
}

void mov_on_display(int paletteState, bool)
{
    if (paletteState != ANM_PALETTE_UNCHANGED) {
        const uint8_t* p = anm_frame_getpal();
        for (int i = 0; i < 256; ++i)
            flick.outputPalette[i] = p[3 * i] | (uint32_t{p[3 * i + 1]} << 8) | (uint32_t{p[3 * i + 2]} << 16);
        flick.paletteReport = paletteState == ANM_PALETTE_REPLACED ? 2 : 1;
    }
    flick.pending = true;
}

void mov_pump_animator(void)
{
    // Frames may be dropped only when playback is late and the last call was not short of data.
    // The retries below pass 0, so a frame that had to be waited for is decoded in full.
    int flags = flick.behind && flick.lastResult != ANM_RESULT_WAIT ? BLOCKY_FLAG_DROPPABLE : 0;
    uint16_t result = anm_animator_render(flags);
    // The wait for the ring is bounded per call, so a starved stream never
    // holds the game; the next call tries again.
    const int limit = OsClock_IsManual() ? MOV_HELD_CLOCK_WAITS : MOV_PUMP_WAITS;
    for (int waits = 0; result == ANM_RESULT_WAIT && waits < limit; ++waits) {
        OsClock_Sleep(25);
        result = anm_animator_render(0);
    }
    flick.lastResult = result;
    if (result & ANM_RESULT_END_BIT)
        flick.ended = true;
    if (result == ANM_RESULT_ERROR)
        flick.failed = true;   // a damaged file: the movie ends with the error result
}

void mov_palette_fade_step(void)
{
    if (flick.fadeRemaining <= 0 || flick.fadeLength <= 0)
        return;
    // The blend follows the frame number and not the count of steps, so skipped frames do not slow
    // the fade. With length 10 and t = 3, a component going from 100 to 200 becomes (7 x 100 + 3 x
    // 200) / 10 = 130.
    int64_t t = std::clamp<int64_t>(static_cast<int64_t>(flick.currentFrame) - flick.fadeStart, 0, flick.fadeLength);
    int64_t g = flick.fadeLength - t;
    for (int i = 0; i < 256; ++i) {
        uint32_t colour = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            int64_t s = (flick.fadeSource[i] >> shift) & 0xFF;
            int64_t d = (flick.fadeTarget[i] >> shift) & 0xFF;
            colour |= static_cast<uint32_t>((g * s + t * d) / flick.fadeLength) << shift;
        }
        flick.outputPalette[i] = colour;
    }
    flick.paletteReport = 1;
    --flick.fadeRemaining;
}

void mov_stop_thread(void)
{
    // Without a thread nobody would set the flag back to 0, and the wait below would never end.
    if (!flick.threadRunning)
        return;
    flick.stop.store(1, std::memory_order_release);
    // The stop flag is a handshake: 1 asks the streamer to stop, and its return to 0 is the answer
    // awaited before the join.
    while (flick.stop.load(std::memory_order_acquire) != 0)
        OsClock_Sleep(1);
    flick.thread.join();
    flick.threadRunning = false;
}

// One output row: n source pixels scaled by hs into dst.
void mov_CopyRow(uint8_t* dst, const uint8_t* src, int32_t n, int hs)
{
    if (hs == 1) {
        memcpy(dst, src, static_cast<size_t>(n));
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        dst[2 * i] = dst[2 * i + 1] = src[i];
}

}  // namespace

// ---- Shared helpers ----

void msc_error_show(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sharedAppServices.errorPrint("%s\n", text);   // one line of the host's log
}

void* mem_buffer_alloc(size_t size)
{
    if (!flick.host.allocate)
        return nullptr;
    void* block = flick.host.allocate(size);
    // Blocks are handed out cleared, and a refusal by the host is passed on as null.
    if (block)
        memset(block, 0, size);
    return block;
}

void mem_buffer_free(void* block)
{
    if (block && flick.host.free)
        flick.host.free(block);
}

void anm_play_setrate(int32_t rate)
{
    flick.rate = rate;
    // Moves the clock's start so that the frames already shown match the new rate. With 24 shown,
    // a change from 12 to 15 sets the start 1600 ms back, and 1600 x 15 / 1000 - 24 leaves none
    // due; keeping the old 2000 ms would make 6 due at once.
    if (!flick.firstFrame)
        flick.clockStart = mov_audio_time(&flick.stream) -
                           static_cast<uint32_t>(static_cast<int64_t>(flick.framesShown) * 1000 / rate);
}

void gra_blit_rect_raw(const uint8_t* frame, int32_t x, int32_t y, int32_t leftOffset, int32_t topOffset,
                       int32_t width, int32_t height, int32_t rowLength)
{
    // Only a pointer into the codec's buffer is kept, with no copy of the pixels. The picture must
    // therefore be used before the next decode or the release of the buffers.
    flick.decoded.pixels = frame + static_cast<size_t>(topOffset) * rowLength + leftOffset;
    flick.decoded.rowLength = rowLength;
    flick.decoded.x = x;
    flick.decoded.y = y;
    flick.decoded.width = width;
    flick.decoded.height = height;
}

void txt_resource_getstring(int32_t id)
{
    flick.textId = id;
}

int64_t mov_frames_due(void)
{
    if (flick.firstFrame)
        return 1;
    int64_t elapsed = static_cast<int64_t>(mov_audio_time(&flick.stream)) - flick.clockStart;
    if (elapsed < 0)
        elapsed = 0;
    // The division rounds down: at rate 12 with none shown, 83 ms gives 0 and 84 ms gives 1. The
    // result is negative while the frames shown are ahead of the clock.
    return elapsed * flick.rate / 1000 - flick.framesShown;
}

// ---- Exports ----

DRIVER_EXPORT int Initialize(_AppServices* services)
{
    if (!services)
        return 1;
    if (flick.initialised)
        return 1;
    DrvLib_CopyServices(services);
    flick.initialised = true;
    return 0;
}

DRIVER_EXPORT void Terminate(void)
{
    flick.initialised = false;
}

DRIVER_EXPORT int Startup(void* table)
{
    if (table)
        memcpy(&flick.host, table, sizeof flick.host);
    else
        flick.host = MovieHostServices{};
    return 0;
}

DRIVER_EXPORT void Shutdown(void)
{
}

DRIVER_EXPORT int Save(void)
{
    return 0;
}

DRIVER_EXPORT int Restore(void)
{
    return 0;
}

DRIVER_EXPORT int Configure(OsWindow)
{
    return 0;
}

DRIVER_EXPORT void* Allocate(uint32_t budget, int32_t width, int32_t height)
{
    if (flick.allocated || width <= 0 || height <= 0 || width > 4096 || height > 4096 || !flick.host.allocate)
        return nullptr;
    // The size limit of 4096 keeps width x height within 32 bits. For 640 x 480 with sound the
    // reserve is 307200 + 153600 = 460800 bytes, and the test below then needs a budget of twice
    // that plus one FLE_UNIT.
    uint32_t reserve = static_cast<uint32_t>(width * height) +
                       (flick.host.startStream ? MOV_SOUND_RESERVE : MOV_SILENT_RESERVE);
    // The ring must hold a chunk of the reserve's size with the writer's gap to spare.
    uint64_t ring = budget > reserve ? (budget - reserve) / FLE_UNIT * FLE_UNIT : 0;
    if (ring < static_cast<uint64_t>(reserve) + FLE_UNIT)
        return nullptr;
    if (fle_streamer_initialize(static_cast<uint32_t>(ring), reserve) != 0)
        return nullptr;
    // Each failure from here on undoes the steps that succeeded, in reverse order.
    if (anm_animator_initialize(mov_on_frame_start, mov_on_frame_end, width, height) != 0) {
        fle_streamer_terminate();
        return nullptr;
    }
    if (anm_frame_initialize(mov_on_iact, 0, 0) != 0) {
        anm_animator_terminate();
        fle_streamer_terminate();
        return nullptr;
    }
    anm_frame_setdisplay(mov_on_display);
    fob_decode_initialize(width, height);
    flick.width = width;
    flick.height = height;
    flick.allocated = true;
    return fle_streamer_get_pointer();
}

DRIVER_EXPORT void Free(void)
{
    if (!flick.allocated)
        return;
    // The streamer thread must be stopped before the ring and the animator are taken down.
    Close();
    fob_decode_terminate();
    anm_frame_terminate();
    anm_animator_terminate();
    fle_streamer_terminate();
    flick.allocated = false;
}

DRIVER_EXPORT int Open(const char* path, uint32_t flags)
{
    if (!flick.allocated)
        return 1;
    if (flick.threadRunning || flick.stream.pData)
        Close();   // a second Open never starts a second streamer on the same ring
    // The file is opened once as a test, so a bad path fails before any stream or animator state
    // is reset. A movie that was already open has been closed by then.
    if (path) {
        OsFile* file = OsFile_Open(path, "rb");
        if (!file)
            return 1;
        OsFile_Close(file);
    }
    flick.stream = SoundStreamBuffer{};
    flick.stream.size = MOV_AUDIO_RING;
    movAudio.collected = 0;
    movAudio.writePosition = 0;
    movAudio.mark = 0;
    movAudio.clockBase = 0;
    movAudio.clockBaseSet = false;
    if (mov_audio_open(22050, 2, 16, &flick.stream) != 0) {
        // A null pData is how Open and ProcessFrame recognise that no stream is open.
        flick.stream.pData = nullptr;
        return 1;
    }
    anm_animator_reset();
    anm_cmd_newanim(path ? path : "", 0, -1, -1, nullptr);
    if (path)
        fle_streamer_acquire(FLE_THREAD_STEP);
    else
        fle_streamer_max_out();
    flick.paused = false;
    flick.ended = false;
    flick.failed = false;
    flick.openFlags = flags;
    flick.pending = false;
    flick.paletteReport = 0;
    flick.textId = 0;
    memset(flick.outputPalette, 0, sizeof flick.outputPalette);
    flick.pacingPaused = false;
    flick.clockStart = 0;
    flick.framesShown = 0;
    // frameCount starts at 1 and framesShown at 0, so the end test in ProcessFrame (framesShown >=
    // frameCount - 1) already holds here. This flag keeps the movie from finishing before
    // UpdateFrame has run.
    flick.updated = false;
    flick.currentFrame = 0;
    flick.frameCount = 1;
    flick.firstFrame = true;
    flick.behind = false;
    flick.skipCount = 0;
    flick.rate = 12;
    flick.fadeRemaining = 0;
    flick.fadeLength = 0;
    flick.lastReport = OsClock_GetTime();
    flick.lastResult = 0;
    flick.decoded = MovDecodedFrame{};
    if (path) {
        // The flag must read 0 before the thread starts, or the thread would find a stop request.
        // The thread comes last, after the rest of the playback state has been set.
        flick.stop.store(0, std::memory_order_release);
        flick.thread = std::thread(StreamerThread, &flick.stop);
        flick.threadRunning = true;
    } else {
        flick.stop.store(1, std::memory_order_release);
    }
    return 0;
}

DRIVER_EXPORT int Close(void)
{
    mov_stop_thread();
    // From here ProcessFrame decodes nothing more and reports the movie as finished.
    flick.ended = true;
    if (flick.stream.pData)
        mov_audio_close(&flick.stream);
    return 0;
}

// 0; 1 once the movie ended on a frame the driver refused (finished is 1 then too).
DRIVER_EXPORT int ProcessFrame(int32_t* newFrame, int32_t* finished, int32_t* textId, int32_t* paletteChanged,
                               Palette** palette)
{
    *newFrame = *finished = *textId = *paletteChanged = 0;
    *palette = nullptr;
    if (flick.paused)
        return 0;
    if (!flick.allocated || !flick.stream.pData) {
        *finished = 1;
        return 0;
    }
    if (!flick.pending && !flick.ended) {
        // A text id may arrive in a call that completes no frame. It is put back if the next try
        // yields neither a frame nor a new id, so it lasts until it is reported; a completed frame
        // without text clears it.
        int32_t keptText = flick.textId;
        flick.textId = 0;
        // movAudio borrows the ring's write position during the decoding, and the position is
        // taken back before the feed so that the feed sees where the decoding left it.
        movAudio.writePosition = flick.stream.in;
        mov_pump_animator();
        if (!flick.pending && flick.textId == 0)
            flick.textId = keptText;
        flick.stream.in = movAudio.writePosition;
        mov_audio_feed(&flick.stream);
    }
    uint32_t now = OsClock_GetTime();
    // After more than 200 ms without a report one is forced, even if the movie clock stands still.
    // The unsigned difference stays right when the clock wraps.
    int64_t due = now - flick.lastReport > MOV_FORCE_MS ? 1 : mov_frames_due();
    // Sound is held once more than half a second of frames is due (7 or more at rate 12) and let
    // go only when none is due, so it does not switch back and forth around one threshold.
    if (flick.rate / 2 < due && !flick.pacingPaused)
        mov_audio_pause(&flick.stream);
    else if (due < 1 && flick.pacingPaused)
        mov_audio_resume(&flick.stream);
    if (due > 0) {
        // Must come before the results are filled in, because it rewrites outputPalette and sets
        // paletteReport.
        mov_palette_fade_step();
        *newFrame = flick.pending ? 1 : 0;
        *paletteChanged = flick.paletteReport;
        *palette = reinterpret_cast<Palette*>(flick.outputPalette);
        *textId = flick.textId;
        flick.paletteReport = 0;
        flick.pending = false;
        flick.lastReport = now;
        // The clock starts with the first report and not in Open, so the time spent opening and
        // filling the ring does not count as lateness.
        if (flick.firstFrame) {
            flick.firstFrame = false;
            flick.clockStart = mov_audio_time(&flick.stream);
        }
    }
    // The last frame counts as shown once UpdateFrame has run for it.
    *finished = flick.ended || (flick.updated && flick.framesShown >= flick.frameCount - 1) ? 1 : 0;
    return flick.failed ? 1 : 0;
}

DRIVER_EXPORT int GetFrameBitmap(Bitmap* bitmap)
{
    if (!bitmap)
        return 0;
    bitmap->bits = const_cast<uint8_t*>(flick.decoded.pixels);
    // This is the distance between rows, not the clipped width: a 320-wide frame cut to 310 still
    // gives 320, which a reader needs to step from row to row.
    bitmap->width = flick.decoded.rowLength;
    bitmap->height = flick.decoded.height;
    bitmap->bytesPerPixel = 1;
    return 0;
}

DRIVER_EXPORT int UpdateFrame(BufferInfo* target)
{
    // Measured before framesShown moves on, so it counts the frame being shown now; above 1 means
    // playback is late.
    int64_t due = mov_frames_due();
    flick.framesShown = flick.currentFrame;
    flick.updated = true;
    const MovDecodedFrame& frame = flick.decoded;
    bool copy = target && frame.pixels && target->bits;
    if (copy && !(flick.openFlags & MOV_OPEN_COPY_ALWAYS) && due > 1) {
        // Up to three late frames go uncopied, and the next late one is copied so that the picture
        // keeps moving. An uncopied frame still counts as shown.
        if (flick.skipCount < 3) {
            ++flick.skipCount;
            copy = false;
        } else {
            flick.skipCount = 0;
        }
    }
    if (copy) {
        uint32_t flags = flick.openFlags;
        if (flags & MOV_OPEN_AUTO_ZOOM) {
            // The zoom is chosen anew from the target's size. A 320-wide frame in 640 visible
            // columns doubles its pixels; in 512 columns it only doubles its lines, provided the
            // target is taller than the frame.
            flags &= ~(MOV_OPEN_DOUBLE_LINES | MOV_OPEN_DOUBLE_PIXELS);
            if (target->visibleWidth / 2 >= frame.width)
                flags |= MOV_OPEN_DOUBLE_PIXELS;
            else if (target->visibleHeight > frame.height)
                flags |= MOV_OPEN_DOUBLE_LINES;
        }
        int hs = (flags & MOV_OPEN_DOUBLE_PIXELS) ? 2 : 1;
        int vs = (flags & (MOV_OPEN_DOUBLE_LINES | MOV_OPEN_DOUBLE_PIXELS)) ? 2 : 1;
        // The visible area of the target, kept inside its rows and pitch.
        int32_t left = std::max(target->x, 0);
        int32_t top = std::max(target->y, 0);
        int32_t right = std::min(target->x + target->visibleWidth, target->width);
        int32_t bottom = std::min(target->y + target->visibleHeight, target->height);
        int32_t x0 = hs * frame.x, y0 = vs * frame.y;
        // Source columns and rows whose scaled pixels fall inside the area.
        int32_t sx0 = std::max<int32_t>(0, (left - x0 + hs - 1) / hs);
        int32_t sx1 = std::min<int32_t>(frame.width, (right - x0) / hs);
        int32_t sy0 = std::max<int32_t>(0, (top - y0 + vs - 1) / vs);
        int32_t sy1 = std::min<int32_t>(frame.height, (bottom - y0) / vs);
        if (left - x0 < 0)
            sx0 = 0;
        if (top - y0 < 0)
            sy0 = 0;
        for (int32_t sy = sy0; sy < sy1 && sx0 < sx1; ++sy) {
            const uint8_t* src = frame.pixels + static_cast<size_t>(sy) * frame.rowLength + sx0;
            for (int r = 0; r < vs; ++r) {
                int32_t dy = y0 + vs * sy + r;
                // x0 may be negative for a frame starting left of the target, but x0 + hs x sx0 is
                // never below left.
                uint8_t* dst = target->bits + static_cast<size_t>(dy) * target->width + x0 + hs * sx0;
                mov_CopyRow(dst, src, sx1 - sx0, hs);
            }
        }
    }
    due = mov_frames_due();
    // Two or more frames still due after this one lets mov_pump_animator drop frames, and exactly
    // 0 ends that. At 1 the state stays as it was, which avoids flipping on every frame.
    if (due >= 2)
        flick.behind = true;
    else if (due == 0)
        flick.behind = false;
    return 0;
}

DRIVER_EXPORT int Pause(void)
{
    // The guard makes repeated calls harmless: the sound is paused once and resumed once.
    // lastReport is not moved during a pause, so after a pause of more than 200 ms the next
    // ProcessFrame reports at once.
    if (!flick.paused) {
        flick.paused = true;
        mov_audio_pause(&flick.stream);
    }
    return 0;
}

DRIVER_EXPORT int Resume(void)
{
    if (flick.paused) {
        flick.paused = false;
        mov_audio_resume(&flick.stream);
    }
    return 0;
}
