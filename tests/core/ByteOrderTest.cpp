// The little-endian field helpers every format goes through: the low byte
// comes first whatever the machine's own order, and what is put reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/ByteOrder.h"

namespace {

TEST(ByteOrder, TheLowByteComesFirstAndEveryWordReadsBack)
{
    struct Case {
        uint32_t value;
        uint8_t bytes[4];
    };
    for (const Case& c : {Case{0x04030201u, {1, 2, 3, 4}}, Case{0x80FF007Fu, {0x7F, 0, 0xFF, 0x80}},
                          Case{0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}}, Case{0u, {0, 0, 0, 0}}}) {
        uint8_t out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        ByteOrder_PutU32(out + 1, c.value);
        EXPECT_EQ(std::memcmp(out + 1, c.bytes, 4), 0) << std::hex << c.value;
        EXPECT_EQ(out[0], 0xAA);   // nothing outside the field is written
        EXPECT_EQ(out[5], 0xAA);
        EXPECT_EQ(ByteOrder_GetU32(c.bytes), c.value) << std::hex << c.value;

        ByteOrder_PutU16(out + 1, c.value);
        EXPECT_EQ(std::memcmp(out + 1, c.bytes, 2), 0) << std::hex << c.value;
        EXPECT_EQ(out[3], c.bytes[2]);   // the word's upper half is left as it was
        EXPECT_EQ(ByteOrder_GetU16(c.bytes), uint16_t(c.value)) << std::hex << c.value;
    }
    // A float travels as its bits: 1.0 is 3F800000, -2.5 is C0200000.
    struct FloatCase {
        float value;
        uint8_t bytes[4];
    };
    for (const FloatCase& c : {FloatCase{1.0f, {0, 0, 0x80, 0x3F}}, FloatCase{-2.5f, {0, 0, 0x20, 0xC0}}}) {
        uint8_t out[4];
        ByteOrder_PutF32(out, c.value);
        EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0) << c.value;
        EXPECT_EQ(ByteOrder_GetF32(c.bytes), c.value);
    }
}

}  // namespace
