// The top-level chunk state machine: the header chunk, then one frame chunk
// per call of anm_animator_render, each run through the sub-chunk
// interpreter between the frame-start and frame-end callbacks.
#include <cstring>

#include "core/ByteOrder.h"
#include "drivers/movie/Flick.h"

// Plays a movie by pulling chunks from the streamer, one picture per render call, with all
// progress kept in this one shared object. anm_animator_initialize has to run first, since it
// makes the bitmap that frames are drawn into, and anm_cmd_newanim then names the stream. Each
// render call alternates between an 8-byte chunk header and its payload, with anm.state holding
// the tag of the payload still due, so a call that had to wait resumes at the same read.
AnmAnimator anm;

namespace {

// The palette takes 768 bytes from offset 6, so the rate directly behind it sits at 6 + 768 = 774.
constexpr uint32_t ANM_HEADER_PALETTE = 6;
constexpr uint32_t ANM_HEADER_RATE = 774;

uint32_t anm_GetBE32(const uint8_t* p)
{
    // Each byte is widened before its shift, so a top byte of 128 or more does not land in the
    // sign bit of an int.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Asks the streamer for n bytes. A restart (first call after a new start)
// puts the frame counter before the first frame.
FleStatus anm_read_chunk(uint32_t n)
{
    // The pointer is kept without copying the bytes. A wait or an error changes nothing in anm, so
    // the same request can be made again.
    const uint8_t* chunk = nullptr;
    FleStatus status = fle_streamer_dispense(n, &chunk);
    if (status == FLE_RESTART) {
        anm.frameCounter = -1;
        anm.newStart = false;
    } else if (status == FLE_DATA) {
        anm.chunk = chunk;
        anm.chunkSize = n;
    }
    return status;
}

// Header payload: palette, frame count and rate, each only when the payload
// holds it; a frame count of 0 counts as 1.
void anm_parse_header(const uint8_t* payload, uint32_t size)
{
    if (size >= ANM_HEADER_PALETTE + 768)
        anm_frame_setpal(payload + ANM_HEADER_PALETTE, true);
    if (size >= 4) {
        int32_t count = ByteOrder_GetU16(payload + 2);
        anm.frameCount = count > 0 ? count : 1;
    }
    if (size >= ANM_HEADER_RATE + 2 && payload[0] >= 2) {
        int32_t rate = ByteOrder_GetU16(payload + ANM_HEADER_RATE);
        if (rate != 0)
            anm_play_setrate(rate);
    }
    anm_reset_view();
}

// False when the frame held something the driver refuses (reported where it
// was found): the movie ends with the error result.
bool anm_render_frame(int32_t x, int32_t y, int flags)
{
    if (anm.frameStart)
        anm.frameStart(anm.bitmap, &anm.view, x, y, anm.frameCounter, anm.frameCount);
    const uint16_t result = anm_frame_render(anm.bitmap, &anm.view, x, y, anm.chunk, anm.chunkSize, flags);
    if (result == ANM_RESULT_ERROR)
        return false;
    // A nonzero result other than the error still finishes and displays this frame; the quit
    // result comes from the next render call.
    if (result != 0)
        anm.quit = true;
    if (anm.frameEnd)
        anm.frameEnd(anm.bitmap, &anm.view, x, y, anm.frameCounter, anm.frameCount);
    anm_frame_display();
    return true;
}

uint16_t anm_StatusResult(FleStatus status)
{
    return status == FLE_WAIT ? ANM_RESULT_WAIT : ANM_RESULT_ERROR;
}

}  // namespace

int anm_animator_initialize(AnmFrameCallback frameStart, AnmFrameCallback frameEnd, int32_t width, int32_t height)
{
    // Calls are counted: just the first one sets things up, and later ones have their callbacks
    // and size ignored.
    if (anm.initCount++ > 0)
        return 0;
    anm_animator_reset();
    anm.frameStart = frameStart;
    anm.frameEnd = frameEnd;
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // One allocation holds the struct and the pixels behind it, so a single free releases both.
    auto* bitmap = static_cast<RenderBitmap*>(mem_buffer_alloc(sizeof(RenderBitmap) + pixels));
    if (!bitmap) {
        msc_error_show("Cannot allocate render bitmap.");
        anm.initCount = 0;
        return 1;
    }
    bitmap->bits = reinterpret_cast<uint8_t*>(bitmap + 1);
    bitmap->width = static_cast<int16_t>(width);
    bitmap->height = static_cast<int16_t>(height);
    bitmap->size = static_cast<int32_t>(pixels);
    anm.bitmap = bitmap;
    // The reset above ran before this bitmap was in place, so the view is set again from its size.
    anm_reset_view();
    return 0;
}

void anm_animator_terminate(void)
{
    if (anm.initCount <= 0 || --anm.initCount > 0)
        return;
    anm.frameStart = anm.frameEnd = nullptr;
    if (anm.bitmap)
        mem_buffer_free(anm.bitmap);
    anm.bitmap = nullptr;
}

void anm_reset_view(void)
{
    anm.view = {0, 0, anm.bitmap ? anm.bitmap->width : int16_t{320}, anm.bitmap ? anm.bitmap->height : int16_t{200}};
    anm.offsetX = anm.offsetY = 0;
    anm_togglet_reset(0);
}

void anm_animator_reset(void)
{
    anm_togglet_reset(0);
    fle_streamer_reset();
    anm.frameCounter = 0;
    anm.startFlags = 0;
    anm.state = 0;
    anm.newStart = false;
    anm.offsetX = anm.offsetY = 0;
    anm.quit = false;
    anm.frameCount = 1;
    anm.chunk = nullptr;
    anm.chunkSize = 0;
    anm_reset_view();
}

void anm_cmd_newanim(const char* name, int32_t flags, int32_t, int32_t, void*)
{
    // The state is left alone here: a restart seen during a payload read, or new data seen in
    // state 'e', takes it back to 0.
    anm.startFlags = flags;
    fle_streamer_start(name, 8);
    anm.newStart = true;
}

void anm_cmd_quit(void)
{
    anm.quit = true;
}

uint16_t anm_animator_render(int flags)
{
    // Clearing the flag makes one request give one quit result; the call after it renders again.
    if (anm.quit) {
        anm.quit = false;
        return ANM_RESULT_QUIT;
    }
    for (;;) {
        switch (anm.state) {
        case 0: {
            FleStatus status = anm_read_chunk(8);
            if (status == FLE_RESTART)
                continue;
            if (status != FLE_DATA)
                return anm_StatusResult(status);
            anm.state = anm.chunk[0];
            // This counts the payload alone, as the 8 header bytes are already consumed.
            anm.pendingSize = anm_GetBE32(anm.chunk + 4);
            break;
        }
        case 'A': {
            FleStatus status = anm_read_chunk(anm.pendingSize);
            if (status != FLE_DATA && status != FLE_RESTART)
                return anm_StatusResult(status);
            anm.state = 0;
            if (status == FLE_DATA)
                anm_parse_header(anm.chunk, anm.chunkSize);
            break;
        }
        case 'F': {
            FleStatus status = anm_read_chunk(anm.pendingSize);
            if (status != FLE_DATA && status != FLE_RESTART)
                return anm_StatusResult(status);
            anm.state = 0;
            // The restart delivered no payload, so the loop goes on to read a chunk header.
            if (status == FLE_RESTART)
                continue;
            // From the restart value of -1 the first frame becomes number 0, which is what the
            // callbacks see.
            ++anm.frameCounter;
            if (!anm_render_frame(anm.offsetX, anm.offsetY, flags))
                return ANM_RESULT_ERROR;
            // With 10 frames, number 9 is the last. If the streamer has nothing more, state 'e'
            // takes over.
            if (anm.frameCounter >= anm.frameCount - 1)
                anm.state = fle_streamer_check() ? 0 : 'e';
            return anm.frameCounter < 10 ? ANM_RESULT_FRAME_EARLY : ANM_RESULT_FRAME_LATE;
        }
        case 'e':
            ++anm.frameCounter;
            // No read happens in this state, so anm.chunk is still the last frame's payload and is
            // drawn again.
            if (anm.chunk && !anm_render_frame(anm.offsetX, anm.offsetY, flags))
                return ANM_RESULT_ERROR;
            if (fle_streamer_check())
                anm.state = 0;
            return ANM_RESULT_REPEAT;
        default:
            msc_error_show("Read invalid frame header -- CD may be dirty or damaged.");
            return ANM_RESULT_ERROR;
        }
    }
}
