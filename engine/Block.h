// Three small services of the engine: the processor test that chooses the
// block copy and the wide span path, the block copies and word fill of the
// traversal's per-column arrays, and the frame profiler of the debug screen.
#pragma once

#include <cstdint>

typedef void (*BlockCopyFunc)(void* dst, const void* src, int32_t n);

// The chosen block copy; copies n bytes, nothing when dst equals src or n <= 0.
extern BlockCopyFunc Tarn_BlockCopy;
// Tests the processor once: SSE2 (the wide copy and spans) and AVX2. Sets the
// wide flag and Tarn_BlockCopy; returns the flag (1 when SSE2 is present).
int32_t Tarn_DetectMMX(void);
int32_t Tarn_GetWideFlag(void);
int32_t Tarn_HasAvx2(void);
// The plain copy (bytes, forward) and the wide one (the C library's, which
// moves 16 bytes and more per step). Both copy exactly n bytes.
void Tarn_CopyPlain(void* dst, const void* src, int32_t n);
void Tarn_CopyWide(void* dst, const void* src, int32_t n);
// Writes the 32-bit value into count consecutive words (nothing for count <= 0).
void Tarn_FillWords(uint32_t* dst, uint32_t value, int32_t count);

// Frame profiler in game-clock ticks. The load figures are means over the
// last ten calls of the section's share of the frame (or of the time since
// the previous call), in percent.
void Prof_Reset(void);
void Prof_FrameStart(void);
void Prof_SectionStart(void);
void Prof_SectionEnd(void);
void Prof_FrameEnd(void);
int32_t Prof_GetLoad(void);
int32_t Prof_GetLoadSinceLast(void);
