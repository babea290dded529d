// A saved game's file taken apart for damaging it as a hostile file would:
// the raw head (with where its game-flow words stand) and the packed module
// sections unpacked into plain bytes; Join packs them again (as literal
// records, which the reader takes like any other).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "shell/MainSave.h"

namespace savefile {

struct SaveFile {
    std::string head;              // the raw part, up to the packed sections
    size_t wordsAt = 0;            // offset in head of the ten game-flow words (debug word .. previous scenario)
    std::vector<uint8_t> plain;    // the packed part, unpacked

    // The offset in `plain` of a module section's tag ("ActB"), or npos.
    size_t Find(const char tag[5]) const
    {
        for (size_t i = 0; i + 4 <= plain.size(); ++i)
            if (std::memcmp(plain.data() + i, tag, 4) == 0)
                return i;
        return std::string::npos;
    }
    // The offset of the first u32 `a` followed by the u32 `b`, or npos.
    size_t FindWords(uint32_t a, uint32_t b) const
    {
        for (size_t i = 0; i + 8 <= plain.size(); ++i)
            if (ByteOrder_GetU32(plain.data() + i) == a && ByteOrder_GetU32(plain.data() + i + 4) == b)
                return i;
        return std::string::npos;
    }
    void PutWord(size_t at, uint32_t value) { ByteOrder_PutU32(plain.data() + at, value); }
    void PutHeadWord(int word, uint32_t value)
    {
        uint8_t b[4];
        ByteOrder_PutU32(b, value);
        head.replace(wordsAt + 4 * size_t(word), 4, reinterpret_cast<const char*>(b), 4);
    }

    std::string Join() const
    {
        std::string bytes = head;
        for (size_t at = 0; at < plain.size(); at += 128) {
            const size_t n = std::min<size_t>(128, plain.size() - at);
            bytes += char(n - 1);
            for (size_t i = 0; i < n; ++i)
                bytes += char(plain[at + i] ^ MAINSAVE_MASK);
        }
        return bytes;
    }
};

// Takes a saved game (not a push file) apart; false when it is not one.
inline bool Split(const std::string& bytes, SaveFile* out)
{
    size_t at = 0;
    auto need = [&](size_t n) { return at + n <= bytes.size(); };
    auto u32 = [&]() {
        const uint32_t v = ByteOrder_GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
        at += 4;
        return v;
    };
    auto skipString = [&]() {
        if (!need(1))
            return false;
        at += 1 + uint8_t(bytes[at]);
        return need(0);
    };
    if (!need(12 + MAINSAVE_DESCRIPTION + 8) || bytes.compare(0, 4, MAINSAVE_MAGIC) != 0)
        return false;
    at = 12 + MAINSAVE_DESCRIPTION;
    const uint32_t width = u32(), height = u32();
    at += size_t(width) * height + 4;   // the thumbnail, the disc
    if (!skipString() || !need(40))
        return false;
    out->wordsAt = at;
    at += 40 + 8;   // the words, the clock, the palette index
    if (!skipString() || !need(1))
        return false;
    if (bytes[at++]) {   // a pushed game
        if (!need(4))
            return false;
        at += u32();
    }
    if (!need(1))
        return false;
    if (bytes[at++]) {   // the recipe's section: disc, name, position
        at += 4;
        if (!skipString())
            return false;
        at += 4;
    }
    if (!need(0))
        return false;
    out->head = bytes.substr(0, at);
    out->plain.clear();
    while (at < bytes.size()) {
        const uint8_t control = uint8_t(bytes[at++]);
        const size_t n = (control & 0x7F) + 1u;
        if (control & 0x80) {
            if (!need(1))
                return false;
            out->plain.insert(out->plain.end(), n, uint8_t(bytes[at++]));
        } else {
            if (!need(n))
                return false;
            for (size_t i = 0; i < n; ++i)
                out->plain.push_back(uint8_t(bytes[at++]) ^ MAINSAVE_MASK);
        }
    }
    return true;
}

}  // namespace savefile
