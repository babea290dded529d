// The costume writer's description: the scales it takes are the ones the
// reader takes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/WaxWriter.h"

namespace {

// A scale the reader refuses (at or past a million) is refused by the writer
// at its line; past it the writer's anchors would overflow their rounding
// (a puff 8 pixels high at 2^29 lands its middle on -2^31).
TEST(WaxWriterTest, TheScaleIsTheOneTheReaderTakes)
{
    struct Case {
        const char* scale;
        bool written;
    } cases[] = {
        {"0.5", true}, {"999999", true}, {"1000000", false}, {"536870912", false}, {"inf", false}, {"0", false},
    };
    for (const char* art : {"puff", "figure"}) {
        for (const Case& c : cases) {
            const std::string text = std::string("scale ") + c.scale + "\nart " + art + " 8 8\n";
            WaxDesc desc;
            std::string error;
            const bool written = WaxWriter_Compile(text, &desc, &error);
            EXPECT_EQ(written, c.written) << art << " scale " << c.scale << ": " << error;
            if (!c.written) {
                EXPECT_EQ(error, std::string("line 1: cannot read <scale ") + c.scale + ">");
            }
        }
    }
}

}  // namespace
