// Little-endian fields of files and blocks: every format is read and written
// through these helpers, byte by byte, never by laying a struct over bytes.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t ByteOrder_GetU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t ByteOrder_GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void ByteOrder_PutU16(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

inline void ByteOrder_PutU32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

inline float ByteOrder_GetF32(const uint8_t* p)
{
    uint32_t bits = ByteOrder_GetU32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

inline void ByteOrder_PutF32(uint8_t* p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    ByteOrder_PutU32(p, bits);
}
