/*
 * Checks the display-surface layer on the headless back end: who holds the screen, which modes are
 * offered, and how pixels get from a buffer to the shown frame. The fixture starts the back end
 * and gives each test a 320 x 240 window and one display object. Exclusive() brings that display
 * to the state the flip, fill, palette and loss tests start from. Those tests write with Lock or
 * Fill to the back buffer, may Flip it to the front, and look at the outcome with ReadBuffer,
 * ReadFrame or a new Lock. The list of test modes outlives a display, so it is cleared before and
 * after each test.
 */
#include "platform/OsBackend.h"
#include "platform/OsMouse.h"
#include "platform/OsSurface.h"
#include "platform/OsWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsBackend_StartKind(OS_BACKEND_HEADLESS);
        OsSurface_SetTestModes(nullptr, 0);
        window = OsWindow_Create("Test", "Surface", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, 320, 240);
        ASSERT_NE(window, nullptr);
        uint32_t result = 1;
        display = OsSurface_CreateDisplay(0, &result);
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(result, OS_SURFACE_OK);
    }
    void TearDown() override
    {
        // Google Test also runs this when an ASSERT in SetUp has failed, so display may still be
        // null here. The count must then be zero, which means a test that creates a second display
        // has to release it itself.
        OsSurface_ReleaseDisplay(display);
        EXPECT_EQ(OsSurface_DisplayCount(), 0);
        OsSurface_SetTestModes(nullptr, 0);
        OsBackend_Stop();
    }
    // Exclusive use at 640 x 480 x 8 with the flipping pair.
    void Exclusive()
    {
        // The order matters: SetMode is refused without exclusive use, and CreateBuffers in
        // exclusive use is refused without a mode. A failed ASSERT returns from this helper only;
        // the calling test goes on.
        ASSERT_EQ(OsSurface_SetCooperation(display, window, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN), OS_SURFACE_OK);
        ASSERT_EQ(OsSurface_SetMode(display, 640, 480, 8), OS_SURFACE_OK);
        ASSERT_EQ(OsSurface_CreateBuffers(display, 0, 0, 0), OS_SURFACE_OK);
    }
    OsWindow window = nullptr;
    OsDisplay display = nullptr;
};

// The user pointer must be a vector of OsDisplayModeDesc, as the cast is unchecked. Returning 1
// lets the enumeration go on to the next mode.
int CollectMode(const OsDisplayModeDesc* mode, void* user)
{
    static_cast<std::vector<OsDisplayModeDesc>*>(user)->push_back(*mode);
    return 1;
}

TEST_F(SurfaceTest, HeadlessHasOnePrimaryDevice)
{
    std::vector<OsDisplayDeviceInfo> devices;
    OsSurface_EnumDevices(
        [](const OsDisplayDeviceInfo* d, void* user) {
            static_cast<std::vector<OsDisplayDeviceInfo>*>(user)->push_back(*d);
            return 1;
        },
        &devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].primary, 1);
    EXPECT_GT(strlen(devices[0].description), 0u);
    EXPECT_STREQ(devices[0].driverName, "display");
    uint32_t result = 0;
    // Device 0 is the only one, so index 1 is the first that does not exist. The null return says
    // that it failed, result says why.
    EXPECT_EQ(OsSurface_CreateDisplay(1, &result), nullptr);
    EXPECT_EQ(result, OS_SURFACE_ERR_NODEVICE);
}

TEST_F(SurfaceTest, ModesAreBuiltInOrReplacedByTests)
{
    std::vector<OsDisplayModeDesc> modes;
    ASSERT_EQ(OsSurface_EnumModes(display, CollectMode, &modes), OS_SURFACE_OK);
    bool found = false;
    for (const auto& m : modes)
        if (m.width == 640 && m.height == 480 && m.bpp == 8) {
            found = true;
            // An 8-bit mode needs the palette flag, other depths must have no flag at all. 8-bit
            // modes of other sizes pass through unchecked.
            EXPECT_EQ(m.caps, OS_MODE_PALETTE);
        } else if (m.bpp != 8) {
            EXPECT_EQ(m.caps, 0u);
        }
    EXPECT_TRUE(found);

    const OsDisplayModeDesc only[] = {{800, 600, 8, OS_MODE_PALETTE}, {512, 384, 16, 0}};
    // The list replaces the built-in one rather than adding to it: two modes come back in the
    // order given, and 640 x 480 x 8, listed a moment ago, is now refused.
    OsSurface_SetTestModes(only, 2);
    modes.clear();
    OsSurface_EnumModes(display, CollectMode, &modes);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[1].width, 512);
    ASSERT_EQ(OsSurface_SetCooperation(display, window, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN), OS_SURFACE_OK);
    EXPECT_EQ(OsSurface_SetMode(display, 640, 480, 8), OS_SURFACE_ERR_INVALIDMODE);
    EXPECT_EQ(OsSurface_SetMode(display, 512, 384, 16), OS_SURFACE_OK);
}

TEST_F(SurfaceTest, ExclusiveUseBelongsToOneObject)
{
    // Three refusals before the claim succeeds: a mode without exclusive use, exclusive without
    // the full-screen flag, and exclusive without a window.
    EXPECT_EQ(OsSurface_SetMode(display, 640, 480, 8), OS_SURFACE_ERR_NOEXCLUSIVE);
    EXPECT_EQ(OsSurface_SetCooperation(display, window, OS_COOP_EXCLUSIVE), OS_SURFACE_ERR_INVALIDPARAMS);
    EXPECT_EQ(OsSurface_SetCooperation(display, nullptr, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN),
              OS_SURFACE_ERR_NOWINDOW);
    ASSERT_EQ(OsSurface_SetCooperation(display, window, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN), OS_SURFACE_OK);

    // Two objects may exist for the same device; it is the claim on the screen that only one can
    // hold. The result pointer may be null.
    OsDisplay other = OsSurface_CreateDisplay(0, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(OsSurface_SetCooperation(other, window, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN),
              OS_SURFACE_ERR_EXCLUSIVEHELD);
    ASSERT_EQ(OsSurface_SetMode(display, 640, 480, 8), OS_SURFACE_OK);
    int w = 0, h = 0;
    OsSurface_GetScreenSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    // Giving the screen back forgets the mode and frees it for the other.
    ASSERT_EQ(OsSurface_SetCooperation(display, window, OS_COOP_NORMAL), OS_SURFACE_OK);
    OsDisplayModeDesc mode;
    EXPECT_EQ(OsSurface_GetMode(display, &mode), OS_SURFACE_ERR_NOMODE);
    EXPECT_EQ(OsSurface_SetCooperation(other, window, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN), OS_SURFACE_OK);
    // Releasing a display that holds the screen also frees the screen, so the first display can
    // claim it again at the end. The second release shows that a released handle is refused.
    EXPECT_EQ(OsSurface_ReleaseDisplay(other), OS_SURFACE_OK);
    EXPECT_EQ(OsSurface_ReleaseDisplay(other), OS_SURFACE_ERR_INVALIDPARAMS);
    EXPECT_EQ(OsSurface_SetCooperation(display, window, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN), OS_SURFACE_OK);
}

TEST_F(SurfaceTest, BuffersTakeTheModeOrTheWindowedSize)
{
    EXPECT_EQ(OsSurface_SetCooperation(display, window, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN), OS_SURFACE_OK);
    EXPECT_EQ(OsSurface_CreateBuffers(display, 0, 0, 0), OS_SURFACE_ERR_NOMODE);
    ASSERT_EQ(OsSurface_SetMode(display, 512, 384, 16), OS_SURFACE_OK);
    // Zeros mean "take the mode's size and depth". Here 640 x 480 x 8 contradicts the 512 x 384 x
    // 16 mode and is refused, leaving no buffers behind, so the next call still succeeds.
    EXPECT_EQ(OsSurface_CreateBuffers(display, 640, 480, 8), OS_SURFACE_ERR_INVALIDPARAMS);
    ASSERT_EQ(OsSurface_CreateBuffers(display, 0, 0, 0), OS_SURFACE_OK);
    EXPECT_EQ(OsSurface_CreateBuffers(display, 0, 0, 0), OS_SURFACE_ERR_BUFFERSEXIST);
    OsSurfaceDesc desc{};
    // Describe gives the layout without a lock, hence the null bits. Pitch is in bytes: 512 pixels
    // of 2 bytes each make 1024.
    ASSERT_EQ(OsSurface_Describe(display, OS_BUFFER_BACK, &desc), OS_SURFACE_OK);
    EXPECT_EQ(desc.bits, nullptr);
    EXPECT_EQ(desc.width, 512);
    EXPECT_EQ(desc.pitch, 1024);
    EXPECT_EQ(desc.bpp, 16);

    // Beside other windows: the size asked for, always 8 bits, pitch = width.
    OsSurface_ReleaseBuffers(display);
    ASSERT_EQ(OsSurface_SetCooperation(display, window, OS_COOP_NORMAL), OS_SURFACE_OK);
    // The accepted case must stay last: once it has made a pair, further calls would report that
    // buffers exist, and the Lock below needs that pair. Its depth of 0 stands for 8 bits.
    struct Case { int w, h, bpp; uint32_t result; } cases[] = {
        {0, 240, 8, OS_SURFACE_ERR_INVALIDPARAMS},   {320, -1, 8, OS_SURFACE_ERR_INVALIDPARAMS},
        {320, 240, 16, OS_SURFACE_ERR_INVALIDPARAMS}, {100000, 2, 8, OS_SURFACE_ERR_INVALIDPARAMS},
        {321, 241, 0, OS_SURFACE_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsSurface_CreateBuffers(display, c.w, c.h, c.bpp), c.result) << c.w << "x" << c.h;
    ASSERT_EQ(OsSurface_Lock(display, OS_BUFFER_BACK, &desc), OS_SURFACE_OK);
    EXPECT_EQ(desc.pitch, 321);
    EXPECT_EQ(desc.height, 241);
    // Index 321 * 241 - 1 = 77360 is the last byte of the buffer, and it reads 0 because new
    // buffers start cleared.
    EXPECT_EQ(desc.bits[321 * 241 - 1], 0);
}

TEST_F(SurfaceTest, FlipReallySwapsTheBuffers)
{
    Exclusive();
    OsSurfaceDesc back{}, front{};
    // Each buffer has its own lock, so both can be held at once. Flip is refused while either is
    // held, which is why it fails again after only the back one is unlocked.
    ASSERT_EQ(OsSurface_Lock(display, OS_BUFFER_BACK, &back), OS_SURFACE_OK);
    ASSERT_EQ(OsSurface_Lock(display, OS_BUFFER_FRONT, &front), OS_SURFACE_OK);
    EXPECT_NE(back.bits, front.bits);
    memset(back.bits, 7, 640 * 480);
    memset(front.bits, 3, 640 * 480);
    // Kept in a separate variable because back is passed to Lock again on the next line.
    uint8_t* oldBack = back.bits;
    EXPECT_EQ(OsSurface_Lock(display, OS_BUFFER_BACK, &back), OS_SURFACE_ERR_LOCKED);
    EXPECT_EQ(OsSurface_Flip(display), OS_SURFACE_ERR_LOCKED);
    ASSERT_EQ(OsSurface_Unlock(display, OS_BUFFER_BACK), OS_SURFACE_OK);
    EXPECT_EQ(OsSurface_Unlock(display, OS_BUFFER_BACK), OS_SURFACE_ERR_NOTLOCKED);
    EXPECT_EQ(OsSurface_Flip(display), OS_SURFACE_ERR_LOCKED);
    ASSERT_EQ(OsSurface_Unlock(display, OS_BUFFER_FRONT), OS_SURFACE_OK);
    ASSERT_EQ(OsSurface_Flip(display), OS_SURFACE_OK);

    std::vector<uint8_t> pixels(640 * 480);
    OsSurface_ReadBuffer(display, OS_BUFFER_FRONT, pixels.data(), static_cast<int>(pixels.size()));
    EXPECT_EQ(pixels.front(), 7);
    EXPECT_EQ(pixels.back(), 7);
    OsSurface_ReadBuffer(display, OS_BUFFER_BACK, pixels.data(), static_cast<int>(pixels.size()));
    EXPECT_EQ(pixels[1000], 3);
    ASSERT_EQ(OsSurface_Lock(display, OS_BUFFER_FRONT, &front), OS_SURFACE_OK);
    EXPECT_EQ(front.bits, oldBack);   // the same memory, now shown
    EXPECT_EQ(OsSurface_Lock(display, 2, &front), OS_SURFACE_ERR_INVALIDPARAMS);
}

TEST_F(SurfaceTest, FillIsClippedToTheBuffer)
{
    Exclusive();
    // Right and bottom edges are exclusive. The first case is cut to x 0..1 and y 0..2, 2 * 3 = 6
    // pixels; the second to the last 2 x 2 corner, 4 pixels. An empty rectangle or one wholly
    // outside draws nothing and still succeeds.
    struct Case { int x0, y0, x1, y1; int inside; } cases[] = {
        {-10, -10, 2, 3, 6}, {638, 478, 900, 900, 4}, {5, 5, 5, 9, 0}, {700, 0, 800, 10, 0}, {0, 0, 640, 480, 640 * 480},
    };
    std::vector<uint8_t> pixels(640 * 480);
    for (const Case& c : cases) {
        // Wipes the previous case's pixels, which would otherwise be counted again.
        OsSurface_Fill(display, OS_BUFFER_BACK, 0, 0, 640, 480, 0);
        ASSERT_EQ(OsSurface_Fill(display, OS_BUFFER_BACK, c.x0, c.y0, c.x1, c.y1, 9), OS_SURFACE_OK);
        OsSurface_ReadBuffer(display, OS_BUFFER_BACK, pixels.data(), static_cast<int>(pixels.size()));
        int count = 0;
        for (uint8_t p : pixels)
            count += p == 9;
        EXPECT_EQ(count, c.inside) << c.x0 << "," << c.y0;
    }
    OsSurface_ReadBuffer(display, OS_BUFFER_FRONT, pixels.data(), static_cast<int>(pixels.size()));
    EXPECT_EQ(pixels[0], 0);   // the front buffer was never touched
}

TEST_F(SurfaceTest, PaletteConvertsTheShownFrame)
{
    Exclusive();
    OsPaletteEntry entries[256] = {};
    ASSERT_EQ(OsSurface_CreatePalette(display, entries), OS_SURFACE_OK);
    const OsPaletteEntry red{0xFF, 0x10, 0x01, 0};
    // The range must end at 256 or before: 255 + 2 = 257 is too far, while 256 + 0 is an empty
    // range at the end and accepted. No accepted case reads more than one entry, so the single red
    // is enough. The last case puts red at index 5 for the frame below.
    struct Case { int first, count; uint32_t result; } cases[] = {
        {-1, 1, OS_SURFACE_ERR_INVALIDPARAMS}, {255, 2, OS_SURFACE_ERR_INVALIDPARAMS},
        {0, -1, OS_SURFACE_ERR_INVALIDPARAMS}, {256, 0, OS_SURFACE_OK}, {5, 1, OS_SURFACE_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsSurface_SetPaletteEntries(display, c.first, c.count, &red), c.result) << c.first;
    // Colours just the pixel at x 1, y 0. After the flip, ReadFrame looks its index 5 up in the
    // palette and packs FF, 10, 01 into 0xFF1001; pixel 0 has index 0, which is still black.
    OsSurface_Fill(display, OS_BUFFER_BACK, 1, 0, 2, 1, 5);
    OsSurface_Flip(display);
    std::vector<uint32_t> frame(640 * 480);
    int w = 0, h = 0;
    ASSERT_EQ(OsSurface_ReadFrame(display, frame.data(), static_cast<int>(frame.size()), &w, &h), OS_SURFACE_OK);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(frame[0], 0u);
    EXPECT_EQ(frame[1], 0xFF1001u);

    OsSurface_ReleasePalette(display);
    EXPECT_EQ(OsSurface_SetPaletteEntries(display, 5, 1, &red), OS_SURFACE_ERR_NOPALETTE);
    // frame[1] holds 0xFF1001 from the earlier read, so the zero proves that this read wrote it,
    // even with room for only two pixels and no size wanted.
    OsSurface_ReadFrame(display, frame.data(), 2, nullptr, nullptr);
    EXPECT_EQ(frame[1], 0u);   // no palette: every index shows black
}

TEST_F(SurfaceTest, LostBuffersRefuseUntilRestored)
{
    Exclusive();
    OsSurface_Fill(display, OS_BUFFER_BACK, 0, 0, 1, 1, 4);
    ASSERT_EQ(OsSurface_InjectLost(display), OS_SURFACE_OK);
    OsSurfaceDesc desc{};
    EXPECT_EQ(OsSurface_Lock(display, OS_BUFFER_BACK, &desc), OS_SURFACE_ERR_LOST);
    EXPECT_EQ(OsSurface_Flip(display), OS_SURFACE_ERR_LOST);
    // This refused fill would have set the pixel to 0. Reading 4 after Restore shows that it
    // changed nothing and that the contents came through the loss.
    EXPECT_EQ(OsSurface_Fill(display, OS_BUFFER_BACK, 0, 0, 1, 1, 0), OS_SURFACE_ERR_LOST);
    ASSERT_EQ(OsSurface_Restore(display), OS_SURFACE_OK);
    ASSERT_EQ(OsSurface_Lock(display, OS_BUFFER_BACK, &desc), OS_SURFACE_OK);
    EXPECT_EQ(desc.bits[0], 4);
}

TEST_F(SurfaceTest, ConvertFrameFollowsPitchAndPalette)
{
    OsPaletteEntry palette[256] = {};
    palette[1] = {1, 2, 3, 1};
    palette[255] = {0xAA, 0xBB, 0xCC, 0};
    // The two 9s are row padding. If the pitch were ignored, out[2] would come from the first 9
    // and be black instead of 0xAABBCC. The fourth member of palette[1] is 1 and leaves no trace
    // in the colour.
    const uint8_t pixels[] = {1, 255, 9, 255, 1, 9};   // 2 x 2 with a pitch of 3
    uint32_t out[4] = {};
    OsSurface_ConvertFrame(pixels, 3, 2, 2, palette, out);
    EXPECT_EQ(out[0], 0x010203u);
    EXPECT_EQ(out[1], 0xAABBCCu);
    EXPECT_EQ(out[2], 0xAABBCCu);
    EXPECT_EQ(out[3], 0x010203u);
}

TEST_F(SurfaceTest, CursorCountCrossesZeroOnce)
{
    // Each call moves the count by one and returns the new value. Two hides and two shows bring it
    // back to 0, where it started.
    EXPECT_EQ(OsMouse_ShowCursor(0), -1);
    EXPECT_EQ(OsMouse_ShowCursor(0), -2);
    EXPECT_EQ(OsMouse_ShowCursor(1), -1);
    EXPECT_EQ(OsMouse_ShowCursor(1), 0);
}

}  // namespace
