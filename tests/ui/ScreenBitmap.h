// A bitmap of the 640 x 480 screen over a test's own pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/Graph.h"

namespace ui_test {

inline Bitmap ScreenBitmap(std::vector<uint8_t>& pixels)
{
    Bitmap bitmap{};
    bitmap.bits = pixels.data();
    bitmap.width = 640;
    bitmap.height = 480;
    bitmap.bytesPerPixel = 1;
    return bitmap;
}

}  // namespace ui_test
