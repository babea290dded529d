#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceTestServices.h"
#include "core/Term.h"
#include "devices/Graph.h"
#include "devices/TermDraw.h"
#include "devices/Text.h"

namespace {

constexpr int32_t SCREEN_WIDTH = 40;
constexpr int32_t SCREEN_HEIGHT = 35;   // five console rows of 7 pixels

struct FakeScreen {
    std::vector<uint8_t> back = std::vector<uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    int flips = 0;
};
FakeScreen screen;

void ScreenSize(int32_t* width, int32_t* height)
{
    *width = SCREEN_WIDTH;
    *height = SCREEN_HEIGHT;
}
int LockBack(Bitmap* frame)
{
    frame->bits = screen.back.data();
    frame->width = SCREEN_WIDTH;
    frame->height = SCREEN_HEIGHT;
    frame->bytesPerPixel = 1;
    return 0;
}
void Flip(void)
{
    ++screen.flips;
}

// The left four columns of a picture, '.' for 0, otherwise the value as a
// hexadecimal digit.
std::vector<std::string> LeftColumns(const uint8_t* pixels)
{
    std::vector<std::string> rows;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        std::string row;
        for (int x = 0; x < 4; ++x) {
            uint8_t v = pixels[y * SCREEN_WIDTH + x];
            row += v == 0 ? '.' : "0123456789ABCDEF"[v & 15];
        }
        rows.push_back(row);
    }
    return rows;
}

class TermDrawTest : public ::testing::Test {
protected:
    ModuleServices termServices{};
    uint32_t savedFlags = 0;
    void SetUp() override
    {
        // The Text module keeps its table for the process; it may have been
        // started by another test already.
        static ModuleServices textServices;
        if (!Text_GetSystemFont()) {
            devtest::Reset(&textServices);
            Text_SysInitialize(&textServices, nullptr);
            Text_SysStartup();
        }
        ASSERT_NE(Text_GetSystemFont(), nullptr);
        // The surfaces come from the Graph module, whose table may be that of
        // a finished test: point it at one that lives on.
        static ModuleServices graphServices;
        Services_FillDefaults(&graphServices);
        if (Graph_SysInitialize(&graphServices, nullptr) == 0)
            Graph_SysTerminate();
        savedFlags = Services_debugFlags;
        Services_debugFlags = DEBUGFLAG_LOG;
        Services_FillDefaults(&termServices);
        Term_MarkLines();   // keeps the terminal quiet; the lines are not read
        ASSERT_EQ(Term_SysInitialize(&termServices, nullptr), 0);
        screen = FakeScreen{};
        TermDrawDisplay display = {ScreenSize, LockBack, Flip};
        TermDraw_Install(&display);
        Term_ClearConsole();
    }
    void TearDown() override
    {
        Term_SysTerminate();
        TermDraw_Remove();
        Term_ClearMark();
        Services_debugFlags = savedFlags;
    }
};

TEST_F(TermDrawTest, ConsoleLinesShowInTheirPrefixColoursOverTheFrame)
{
    ASSERT_EQ(Term_Open(nullptr, 1, nullptr), 0);
    EXPECT_EQ(Term_GetVisibleRows(), 5);
    Term_Print("(E) E\n");
    Term_Print("(D) D\n");
    Term_Print("(W) W\n");
    Term_Print("I\n");

    std::vector<uint8_t> pixels(SCREEN_WIDTH * SCREEN_HEIGHT, 3);
    Bitmap frame{};
    frame.bits = pixels.data();
    frame.width = SCREEN_WIDTH;
    frame.height = SCREEN_HEIGHT;
    frame.bytesPerPixel = 1;
    Term_DrawConsole(&frame);
    const std::vector<std::string> expected = {
        "CCC3", "C333", "CC33", "C333", "CCC3", "3333", "3333",   // error line, colour 12
        "AA33", "A3A3", "A3A3", "A3A3", "AA33", "3333", "3333",   // debug line, colour 10
        "F3F3", "F3F3", "FFF3", "FFF3", "F3F3", "3333", "3333",   // warning line, colour 15
        "FFF3", "3F33", "3F33", "3F33", "FFF3", "3333", "3333",   // plain line, colour 15
        "3333", "3333", "3333", "3333", "FFF3", "3333", "3333",   // the cursor below them
    };
    EXPECT_EQ(LeftColumns(pixels.data()), expected);
    for (int x = 4; x < SCREEN_WIDTH; ++x)
        EXPECT_EQ(pixels[x], 3) << "nothing drawn right of the text, x " << x;

    // The frame was kept under the console: the next print shows the console
    // over it on the back buffer and flips.
    int flips = screen.flips;
    Term_Print("(E) X\n");
    EXPECT_EQ(screen.flips, flips + 1);
    auto shown = LeftColumns(screen.back.data());
    EXPECT_EQ(shown[0], "AA33");   // the view moved up one line
    EXPECT_EQ(shown[5], "3333");
    EXPECT_EQ(shown[21], "C3C3");
    EXPECT_EQ(screen.back[SCREEN_WIDTH * SCREEN_HEIGHT - 1], 3);
}

TEST_F(TermDrawTest, ConsoleOnlyDrawsTheSurfaceWithoutTheFrame)
{
    ASSERT_EQ(Term_Open(nullptr, 1, nullptr), 0);
    Term_Print("(D) D\n");
    Services_debugFlags |= TERM_DEBUGFLAG_CONSOLEONLY;
    std::vector<uint8_t> pixels(SCREEN_WIDTH * SCREEN_HEIGHT, 3);
    Bitmap frame{};
    frame.bits = pixels.data();
    frame.width = SCREEN_WIDTH;
    frame.height = SCREEN_HEIGHT;
    frame.bytesPerPixel = 1;
    Term_DrawConsole(&frame);
    auto rows = LeftColumns(pixels.data());
    EXPECT_EQ(rows[0], "AA..");
    EXPECT_EQ(rows[7], "....");
    EXPECT_EQ(rows[11], "FFF.");   // the cursor on the next row
    EXPECT_EQ(pixels[SCREEN_WIDTH * SCREEN_HEIGHT - 1], 0);
    ASSERT_NE(TermDraw_GetBacking(), nullptr);
    EXPECT_EQ(TermDraw_GetBacking()->bits[0], 0) << "the frame is not kept in console-only mode";
}

TEST_F(TermDrawTest, SmallerRectangleMakesSmallerSurfaces)
{
    TermRect rect = {0, 0, 16, 100};
    ASSERT_EQ(Term_Open(nullptr, 1, &rect), 0);
    const Bitmap* surface = TermDraw_GetSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->width, 16);
    EXPECT_EQ(surface->height, SCREEN_HEIGHT);
    Term_Print("a long line that does not fit\n");   // clipped to the surface
    Term_Close();
    EXPECT_EQ(TermDraw_GetSurface(), nullptr);
}

}   // namespace
