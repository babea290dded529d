// Moving single values through a save transfer: the same call writes the
// value when saving and replaces it when restoring, little-endian on the
// stream. Each returns the transfer's result (non-zero once anything failed).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Services.h"

inline int WorldSave_U8(SaveTransferFunc transfer, uint8_t* value)
{
    uint8_t b = *value;
    int r = transfer(&b, 1);
    *value = b;
    return r;
}

inline int WorldSave_U16(SaveTransferFunc transfer, uint16_t* value)
{
    uint8_t b[2];
    ByteOrder_PutU16(b, *value);
    int r = transfer(b, 2);
    *value = ByteOrder_GetU16(b);
    return r;
}

inline int WorldSave_U32(SaveTransferFunc transfer, uint32_t* value)
{
    uint8_t b[4];
    ByteOrder_PutU32(b, *value);
    int r = transfer(b, 4);
    *value = ByteOrder_GetU32(b);
    return r;
}

inline int WorldSave_I32(SaveTransferFunc transfer, int32_t* value)
{
    uint32_t v = uint32_t(*value);
    int r = WorldSave_U32(transfer, &v);
    *value = int32_t(v);
    return r;
}

inline int WorldSave_F32(SaveTransferFunc transfer, float* value)
{
    uint8_t b[4];
    ByteOrder_PutF32(b, *value);
    int r = transfer(b, 4);
    *value = ByteOrder_GetF32(b);
    return r;
}

// A text as one length byte and its characters without terminator. Saving
// writes at most 255 characters; restoring reads them all but keeps at most
// capacity - 1 (always terminated). Returns 1 also when the stored text did
// not fit the buffer, so that a restore never keeps a cut name.
inline int WorldSave_String(SaveTransferFunc transfer, char* text, uint32_t capacity)
{
    size_t n = strnlen(text, capacity ? capacity - 1 : 0);
    uint8_t length = uint8_t(n > 255 ? 255 : n);
    char buffer[256];
    std::memcpy(buffer, text, length);
    if (WorldSave_U8(transfer, &length) || (length && transfer(buffer, length)))
        return 1;
    if (length >= capacity)
        return 1;
    std::memcpy(text, buffer, length);
    text[length] = 0;
    return 0;
}
