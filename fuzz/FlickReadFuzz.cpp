// The movie reader on arbitrary bytes: the input is a Flick file from its
// byte 8 on, handed to the driver in its buffer and played (chunk machine,
// sub-chunks, palettes, audio records, block decoder, output at 2x) on the
// manual clock until it finishes or 200 calls have passed. The first input
// byte also picks the decoder flags for a direct decode of the rest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/DisplayPalette.h"
#include "drivers/movie/Flick.h"
#include "platform/OsClock.h"

namespace {

constexpr int W = 64, H = 48;

bool fuzz_Setup(void)
{
    MovieHostServices host{};
    host.allocate = malloc;
    host.free = free;
    Startup(&host);
    OsClock_SetManual(1);
    return Allocate(204800, W, H) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = fuzz_Setup();
    if (!ready || size > fle_streamer_ring_size())
        return 0;
    uint8_t* buffer = fle_streamer_get_pointer();
    memset(buffer, 0, fle_streamer_ring_size());
    memcpy(buffer, data, size);
    Open(nullptr, MOV_OPEN_DOUBLE_PIXELS);
    std::vector<uint8_t> screen(size_t(2 * W) * 2 * H);
    BufferInfo target{screen.data(), 2 * W, 2 * H, 1, 0, 0, 2 * W, 2 * H};
    for (int call = 0; call < 200; ++call) {
        int32_t newFrame, finished, textId, paletteChanged;
        Palette* palette;
        ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
        if (finished)
            break;
        if (newFrame)
            UpdateFrame(&target);
        OsClock_Advance(call % 3 == 0 ? 250 : 40);
    }
    Close();

    // The codec alone, on the same bytes as one object.
    static BlockyCodec codec;
    static bool codecReady = Blocky_Initialize(&codec, W, H, malloc, free) == 0;
    if (codecReady && size > 2) {
        int flags = data[0] & BLOCKY_FLAG_DROPPABLE;
        int width = 8 * (1 + (data[1] & 7));
        Blocky_Decode(&codec, data + 2, size - 2, width, H, flags);
    }
    return 0;
}
