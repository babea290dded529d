// One frame chunk's sub-chunks: picture objects through the decoder table,
// interaction records (audio, fades), palettes (NPAL, XPAL), subtitle ids,
// and the togglets that switch the next sub-chunk on or off. Every
// sub-chunk must lie inside the frame payload, and every record is read only
// when it is as long as its fields.
#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "drivers/movie/Flick.h"

// Walks the tagged sub-chunks of one frame and applies them to two shared objects, anmFrame and
// fobBlocky. anm_frame_render sends pictures to fob_decode_render, which decodes into fobBlocky's
// buffers and records the clipped result through gra_blit_rect_raw, while palette records update
// anmFrame.palette and paletteState. anm_frame_display then passes the palette state and the
// noShow mark to the display callback. Pictures are decoded only after fob_decode_initialize has
// obtained the codec's buffers; without them the other sub-chunks still take effect.
AnmFrame anmFrame;
BlockyCodec fobBlocky;
// True only while fobBlocky owns buffers. It decides whether fob_decode_render may decode and
// whether fob_decode_terminate has anything to release.
bool fobBlockyRegistered;

namespace {

constexpr uint32_t TAG(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

constexpr uint32_t TAG_FOBJ = TAG('F', 'O', 'B', 'J');
constexpr uint32_t TAG_GOST = TAG('G', 'O', 'S', 'T');
constexpr uint32_t TAG_IACT = TAG('I', 'A', 'C', 'T');
constexpr uint32_t TAG_NPAL = TAG('N', 'P', 'A', 'L');
constexpr uint32_t TAG_XPAL = TAG('X', 'P', 'A', 'L');
constexpr uint32_t TAG_TRES = TAG('T', 'R', 'E', 'S');
constexpr uint32_t TAG_SKIP = TAG('S', 'K', 'I', 'P');
constexpr uint32_t TAG_VMSK = TAG('V', 'M', 'S', 'K');

constexpr uint32_t FOBJ_HEADER = 14;
constexpr uint32_t XPAL_SETUP = 4 + 768 * 2;
constexpr uint32_t XPAL_SETUP_PALETTE = XPAL_SETUP + 768;

uint32_t frm_GetBE32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The accepted range '0' to 'Z' covers digits, capitals and the punctuation between them. A space
// or a lower-case letter fails, and anm_frame_render then ends the movie.
bool frm_TagIsPlain(uint32_t tag)
{
    for (int i = 0; i < 4; ++i) {
        uint8_t c = static_cast<uint8_t>(tag >> (24 - 8 * i));
        if (c < '0' || c > 'Z')
            return false;
    }
    return true;
}

// Modes 0 and 0x200 load 768 deltas and restart the accumulators; any other mode advances one
// step. An accumulator holds a component times 128, so a fade can move by fractions. The unsigned
// 16-bit sum wraps, which makes negative deltas work: component 100 gives 12800, delta 0xFF80
// (-128) gives 12672, and the shift by 7 yields 99.
void frm_Xpal(const uint8_t* payload, uint32_t size)
{
    if (size < 4)
        return;
    uint16_t mode = ByteOrder_GetU16(payload + 2);
    if (mode == 0 || mode == 0x200) {
        // Mode 0 fades from the palette already in place and needs 1540 bytes; mode 0x200 carries
        // its own starting palette after the deltas and needs 2308.
        if (size < (mode == 0 ? XPAL_SETUP : XPAL_SETUP_PALETTE))
            return;
        if (mode == 0x200)
            memcpy(anmFrame.palette, payload + XPAL_SETUP, 768);
        for (int i = 0; i < 768; ++i) {
            anmFrame.accumulators[i] = static_cast<uint16_t>(anmFrame.palette[i] << 7);
            anmFrame.deltas[i] = ByteOrder_GetU16(payload + 4 + 2 * i);
        }
        return;
    }
    for (int i = 0; i < 768; ++i) {
        anmFrame.accumulators[i] = static_cast<uint16_t>(anmFrame.accumulators[i] + anmFrame.deltas[i]);
        anmFrame.palette[i] = static_cast<uint8_t>(anmFrame.accumulators[i] >> 7);
    }
    anmFrame.paletteState = ANM_PALETTE_STEPPED;
}

}  // namespace

int anm_frame_initialize(AnmIactHandler handler, uint32_t, uint32_t)
{
    // Calls are counted: only the first installs its handler, and later ones succeed but their
    // handler is ignored. The matching last terminate clears both callbacks.
    if (anmFrame.initCount++ > 0)
        return 0;
    anmFrame.iact = handler;
    return 0;
}

void anm_frame_terminate(void)
{
    if (anmFrame.initCount <= 0 || --anmFrame.initCount > 0)
        return;
    anmFrame.iact = nullptr;
    anmFrame.display = nullptr;
}

void anm_frame_setpal(const uint8_t* palette, bool mark)
{
    // A caller may pass the pointer from anm_frame_getpal to mark the palette again; memcpy must
    // not be given overlapping blocks.
    if (palette != anmFrame.palette)
        memcpy(anmFrame.palette, palette, 768);
    anmFrame.paletteState = mark ? ANM_PALETTE_REPLACED : ANM_PALETTE_STEPPED;
}

const uint8_t* anm_frame_getpal(void)
{
    return anmFrame.palette;
}

void anm_frame_setdisplay(AnmDisplayCallback callback)
{
    anmFrame.display = callback;
}

void anm_frame_display(void)
{
    int state = anmFrame.paletteState;
    // Cleared before the callback runs, so a palette change made inside the callback stays marked
    // for the next display.
    anmFrame.paletteState = ANM_PALETTE_UNCHANGED;
    if (anmFrame.display)
        anmFrame.display(state, anmFrame.noShow);
    anmFrame.rendered = false;
}

// Togglets count from 1, with the highest bit of each byte first: number 10 is byte 1, mask 0x40.
// Numbers outside 1..1024 read as off, whereas set and reset take 0 or less to mean the whole
// table.
bool anm_togglet_test(int n)
{
    if (n < 1 || n > 1024)
        return false;
    return (anmFrame.togglets[(n - 1) / 8] >> (7 - (n - 1) % 8)) & 1;
}

void anm_togglet_set(int n)
{
    if (n <= 0) {
        memset(anmFrame.togglets, 0xFF, sizeof anmFrame.togglets);
    } else if (n <= 1024) {
        anmFrame.togglets[(n - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((n - 1) % 8));
    }
}

void anm_togglet_reset(int n)
{
    if (n <= 0) {
        memset(anmFrame.togglets, 0, sizeof anmFrame.togglets);
    } else if (n <= 1024) {
        anmFrame.togglets[(n - 1) / 8] &= static_cast<uint8_t>(~(0x80 >> ((n - 1) % 8)));
    }
}

uint16_t anm_frame_render(RenderBitmap* bitmap, const AnmView* view, int32_t x, int32_t y, const uint8_t* payload,
                          uint32_t size, int flags)
{
    anmFrame.rendered = true;
    anmFrame.noShow = false;
    uint32_t previousTag = 0;
    bool skipNext = false;
    const uint8_t* lastObject = nullptr;
    uint32_t lastObjectSize = 0;
    uint32_t pos = 0;
    // pos never passes size, because each length is checked against what remains, so the unsigned
    // subtraction cannot wrap. Four or fewer trailing bytes are ignored.
    while (size - pos > 4) {
        // Skips the pad byte after a sub-chunk of odd length: a body of 5 bytes ends at 13, and
        // the next header starts at 14. If the byte at an odd position is not zero, the header is
        // read right there.
        if ((pos & 1) && payload[pos] == 0) {
            ++pos;
            continue;
        }
        if (size - pos < 8)
            return ANM_RESULT_QUIT;     // a header that does not fit
        const uint8_t* header = payload + pos;
        uint32_t tag = frm_GetBE32(header);
        uint32_t length = frm_GetBE32(header + 4);
        if (length > size - pos - 8)
            return ANM_RESULT_QUIT;     // a payload that runs past the frame
        const uint8_t* body = header + 8;
        bool afterSkip = previousTag == TAG_SKIP;
        // The mark is used up by whichever sub-chunk comes next, whatever its tag. A skipped
        // picture does not become lastObject, so a later GOST repeats the one before it.
        if (skipNext) {
            skipNext = false;
        } else if (tag == TAG_FOBJ) {
            lastObject = body;
            lastObjectSize = length;
            int result = fob_decode_render(bitmap, view, x + anm.offsetX, y + anm.offsetY, flags, body, length);
            if (result == BLOCKY_TOO_LARGE || result == BLOCKY_RUN_TOO_LONG)
                return ANM_RESULT_ERROR;    // reported by the decoder's caller; the movie ends
            // 0xFFFF means the object was not decoded, for another codec or for lack of buffers.
            // That hides the frame only when the object directly follows a SKIP; a dropped frame
            // (1) hides it in both cases.
            if (afterSkip ? result != 0 : (result > 0 && result != 0xFFFF))
                anmFrame.noShow = true;
        } else if (tag == TAG_GOST) {
            if (lastObject && length >= 6) {
                int16_t mode = static_cast<int16_t>(ByteOrder_GetU16(body));
                int16_t dx = static_cast<int16_t>(ByteOrder_GetU16(body + 2));
                int16_t dy = static_cast<int16_t>(ByteOrder_GetU16(body + 4));
                int extra = mode == 0 ? 0x2000 : mode == 1 ? 0x4000 : mode == 2 ? 0x6000 : 0;
                int result = fob_decode_render(bitmap, view, x + anm.offsetX + dx, y + anm.offsetY + dy,
                                               flags | extra, lastObject, lastObjectSize);
                if (result == BLOCKY_TOO_LARGE || result == BLOCKY_RUN_TOO_LONG)
                    return ANM_RESULT_ERROR;
            }
        } else if (tag == TAG_IACT) {
            // A record the handler refuses (and reports) ends the movie.
            if (anmFrame.iact && anmFrame.iact(bitmap, view, x + anm.offsetX, y + anm.offsetY, body, length, flags))
                return ANM_RESULT_ERROR;
        } else if (tag == TAG_NPAL) {
            if (length >= 768)
                anm_frame_setpal(body, true);
        } else if (tag == TAG_XPAL) {
            frm_Xpal(body, length);
        } else if (tag == TAG_TRES) {
            if (length >= 18)
                txt_resource_getstring(static_cast<int16_t>(ByteOrder_GetU16(body + 16)));
        } else if (tag == TAG_VMSK) {
            anmFrame.noShow = true;
        } else if (tag == TAG_SKIP) {
            if (length >= 4) {
                int a = ByteOrder_GetU16(body);
                int b = ByteOrder_GetU16(body + 2);
                // With two numbers the next sub-chunk is skipped when their togglets differ; with
                // b zero it is skipped when a is on. If 5 and 6 are both on, the pair (5, 6) keeps
                // it and (5, 0) skips it.
                skipNext = b != 0 ? anm_togglet_test(a) != anm_togglet_test(b) : anm_togglet_test(a);
            }
        } else if (!frm_TagIsPlain(tag)) {
            msc_error_show("Bad IFF Header found %lx at %lx", static_cast<unsigned long>(tag),
                           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(header)));
            return ANM_RESULT_QUIT;
        }
        // Other plain tags (TEXT, PSAD, SAUD, STOR, FTCH, LOAD, ...) have no effect here.
        previousTag = tag;
        pos += 8 + length;
    }
    return 0;
}

int fob_decode_initialize(int32_t width, int32_t height)
{
    fob_decode_terminate();
    // Failure to get the buffers is kept in the flag and not returned. The movie can still play
    // its other records, and objects then yield 0xFFFF.
    fobBlockyRegistered = Blocky_Initialize(&fobBlocky, width, height, mem_buffer_alloc, mem_buffer_free) == 0;
    return 0;
}

void fob_decode_terminate(void)
{
    if (fobBlockyRegistered)
        Blocky_Terminate(&fobBlocky);
    fobBlockyRegistered = false;
}

int fob_decode_render(RenderBitmap*, const AnmView* view, int32_t x, int32_t y, int flags, const uint8_t* object,
                      uint32_t size)
{
    if (size < FOBJ_HEADER)
        return 0;
    int codec = object[0];
    int16_t objectX = static_cast<int16_t>(ByteOrder_GetU16(object + 2));
    int16_t objectY = static_cast<int16_t>(ByteOrder_GetU16(object + 4));
    int32_t width = ByteOrder_GetU16(object + 6);
    int32_t height = ByteOrder_GetU16(object + 8);
    // Flag 1 ignores the object's own position, and flag 2 centres the picture on the point: a
    // width of 320 at x = 160 starts at 0.
    if (!(flags & 1)) {
        x += objectX;
        y += objectY;
    }
    if (flags & 2) {
        x -= width / 2;
        y -= height / 2;
    }
    if (codec != BLOCKY_CODEC || !fobBlockyRegistered)
        return 0xFFFF;
    int result = Blocky_Decode(&fobBlocky, object + FOBJ_HEADER, size - FOBJ_HEADER, width, height, flags);
    if (result == BLOCKY_TOO_LARGE) {
        msc_error_show("Codec 47: picture of %ldx%ld refused, the buffers hold %ldx%ld",
                       static_cast<long>(width), static_cast<long>(height), static_cast<long>(fobBlocky.maxWidth),
                       static_cast<long>(fobBlocky.maxHeight));
        return result;
    }
    if (result == BLOCKY_RUN_TOO_LONG) {
        msc_error_show("Codec 47: run-length picture of %ldx%ld refused, its runs go past its buffer",
                       static_cast<long>(width), static_cast<long>(height));
        return result;
    }
    if (result == BLOCKY_DROPPED)
        return result;
    if (!fobBlocky.displayed)
        return 0;
    // Clip the shown frame against the view and record it for output.
    int32_t w = fobBlocky.displayedWidth;
    int32_t h = fobBlocky.displayedHeight;
    int32_t left = 0, top = 0;
    // Cutting at the left or top moves the source start by the same amount. With the view at 0, a
    // 320-wide frame at x = -10 gets left = 10, w = 310 and x = 0.
    if (x < view->x) {
        left = view->x - x;
        w -= left;
        x = view->x;
    }
    if (y < view->y) {
        top = view->y - y;
        h -= top;
        y = view->y;
    }
    w = std::min<int32_t>(w, view->x + view->w - x);
    h = std::min<int32_t>(h, view->y + view->h - y);
    if (w <= 0 || h <= 0)
        return 0;
    // The row length stays the full displayed width, since clipping narrows what is shown but not
    // the distance between rows in the buffer.
    gra_blit_rect_raw(fobBlocky.displayed, x, y, left, top, w, h, fobBlocky.displayedWidth);
    return result;
}
