// What the parts of the NetMsg module share.
#pragma once

#include <cstdint>

// Offset just past the NUL of the text starting at `at`, or 0 when the record
// holds no NUL from there on.
uint32_t netmsg_TextEnd(const uint8_t* r, uint32_t len, uint32_t at);
