// Cels: scaled, clipped row-coded (and plain) pictures blitted into bitmaps.
#include "engine/Cel.h"

#include <algorithm>

#include "core/Math.h"
#include "core/Res.h"
#include "engine/Draw.h"
#include "engine/View.h"

namespace {

// Where the rows of a cel come from: decoded run-length rows, or the rows of
// a plain picture.
struct RowSource {
    const CelSource* cel;
    bool coded;
    uint8_t line[CEL_MAX_WIDTH];
    int32_t decoded = -1;   // the row in line, -1 none (reset per call)

    // Returns a pointer straight into the picture for plain cels, or to the line buffer for coded
    // ones, where it holds only until another row is decoded. The row must lie inside the cel;
    // Blit clamps it first.
    const uint8_t* Row(int32_t r)
    {
        if (!coded)
            return cel->data + size_t(r) * size_t(cel->width);
        // An enlarged cel samples the same source row for several target rows, and those reuse the
        // decoded line.
        if (r != decoded) {
            decoded = r;
            const uint32_t at = ByteOrderRow(r);
            // An offset outside the data gives a row of colour 0. Otherwise the decoder gets the
            // bytes left after the offset as its limit.
            if (at >= cel->dataSize)
                std::fill(line, line + cel->width, uint8_t(0));
            else
                RLE_DecodeLine(line, cel->data + at, cel->width, int32_t(cel->dataSize - at));
        }
        return line;
    }
    uint32_t ByteOrderRow(int32_t r) const
    {
        // The offset is put together bytewise, low byte first, so the data needs no alignment:
        // bytes 16, 1, 0, 0 give 272.
        const uint8_t* p = cel->data + 4 * size_t(r);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

// The common part of every blitter: steps, starts, rows; `put` writes one
// pixel by the blitter's rule.
template <typename Put>
void Blit(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel, bool coded, Put put)
{
    if (!target || !target->bits || !visible || !full || !cel || !cel->data)
        return;
    const int32_t w = cel->width, h = cel->height;
    if (visible->width <= 0 || visible->height <= 0 || w <= 0 || h <= 0 || full->width <= 0 || full->height <= 0)
        return;
    // A coded row has to fit the line buffer, and the whole offset table has to lie in the data
    // because ByteOrderRow reads it without a test. The 64-bit product cannot wrap.
    if (coded && (w > CEL_MAX_WIDTH || uint64_t(h) * 4 > cel->dataSize))
        return;
    if (!coded && uint64_t(w) * uint64_t(h) > cel->dataSize)
        return;
    // The visible rectangle is the caller's; it is held inside the target
    // and the full rectangle again so that no argument can write outside.
    const int64_t vx0 = std::max({int64_t(visible->x), int64_t(0), int64_t(full->x)});
    const int64_t vy0 = std::max({int64_t(visible->y), int64_t(0), int64_t(full->y)});
    const int64_t vx1 = std::min({int64_t(visible->x) + visible->width, int64_t(target->width),
                                  int64_t(full->x) + full->width});
    const int64_t vy1 = std::min({int64_t(visible->y) + visible->height, int64_t(target->height),
                                  int64_t(full->y) + full->height});
    if (vx1 <= vx0 || vy1 <= vy0)
        return;
    const int32_t vw = int32_t(vx1 - vx0), vh = int32_t(vy1 - vy0);

    // Source pixels per target pixel in 16.16: a cel 32 wide drawn 64 wide steps by 32768, half a
    // pixel.
    const int32_t uStep = Math_FloatToInt(float(w) / float(full->width) * 65536.0f);
    const int32_t vStep = Math_FloatToInt(float(h) / float(full->height) * 65536.0f);
    // Pixels of the full rectangle cut off at the left and top. The starts below skip the same
    // distance in the source, so clipping does not shift the picture.
    const int64_t dx = vx0 - full->x, dy = vy0 - full->y;
    int64_t uStart, du;
    if (cel->mirrored) {
        du = -int64_t(uStep);
        // Starts just inside the right edge and walks left. For w = 4 at its own size the start is
        // 229375, which is column 3, and the following pixels take 2, 1 and 0.
        uStart = (((dx << 16) + 32768) * du >> 16) + (int64_t(w) << 16) - 1;
    } else {
        du = uStep;
        // The added 32768 samples at the middle of the target pixel: 4 columns drawn as 8 start at
        // 0.25 and read 0, 0, 1, 1 and so on.
        uStart = ((dx << 16) + 32768) * du >> 16;
    }
    // Rows start at the upper edge of the target row, without the half pixel used for columns.
    const int64_t v = (dy << 16) * vStep >> 16;

    // The source column of every target column, computed once per call in
    // chunks of CHUNK columns: the rows then only index the decoded line.
    constexpr int32_t CHUNK = 2048;
    uint16_t columns[CHUNK];
    RowSource rows{cel, coded, {}, -1};
    // Chunks form the outer loop, so the fixed column table serves any target width. A target
    // wider than 2048 columns walks its rows once per chunk.
    for (int32_t x0 = 0; x0 < vw; x0 += CHUNK) {
        const int32_t n = vw - x0 < CHUNK ? vw - x0 : CHUNK;
        int64_t u = uStart + int64_t(x0) * du;
        for (int32_t x = 0; x < n; ++x, u += du) {
            const int64_t c = u >> 16;
            // Rounded steps can carry the position slightly past either edge; clamping repeats the
            // edge column instead of reading beyond the row.
            columns[x] = uint16_t(c < 0 ? 0 : c >= w ? w - 1 : c);
        }
        int64_t vRow = v;
        rows.decoded = -1;
        // Target rows are width bytes apart, with no padding.
        uint8_t* rowPtr = target->bits + size_t(vy0) * size_t(target->width) + size_t(vx0 + x0);
        for (int32_t y = 0; y < vh; ++y, vRow += vStep, rowPtr += target->width) {
            const int64_t rv = vRow >> 16;
            const int32_t r = rv < 0 ? 0 : rv >= h ? h - 1 : int32_t(rv);
            const uint8_t* line = rows.Row(r);
            for (int32_t x = 0; x < n; ++x)
                put(rowPtr + x, line[columns[x]]);
        }
    }
}

}  // namespace

void RLE_DrawScaledOpaque(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel)
{
    Blit(target, visible, full, cel, true, [](uint8_t* d, uint8_t p) { *d = p; });
}

void RLE_DrawScaledTransparent(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel)
{
    Blit(target, visible, full, cel, true, [](uint8_t* d, uint8_t p) {
        if (p)
            *d = p;
    });
}

void RLE_DrawScaledRemap(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel,
                         const uint8_t* remap)
{
    // Without a remap table the colours are kept, but colour 0 is still skipped.
    if (!remap)
        return RLE_DrawScaledTransparent(target, visible, full, cel);
    Blit(target, visible, full, cel, true, [remap](uint8_t* d, uint8_t p) {
        if (p)
            *d = remap[p];
    });
}

void RLE_DrawScaledTranslucent(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel,
                               const uint8_t* blend)
{
    if (!blend)
        return RLE_DrawScaledTransparent(target, visible, full, cel);
    Blit(target, visible, full, cel, true, [blend](uint8_t* d, uint8_t p) {
        // Colours 1 to 15 select a 256-byte map that is indexed by the pixel already there, so the
        // target must hold its background before this call. The highest index is 15 * 256 + 255 =
        // 4095.
        if (p >= 16)
            *d = p;
        else if (p)
            *d = blend[p * 256 + *d];
    });
}

void RLE_DrawScaledTinted(Bitmap* target, const ClipRect* visible, const ClipRect* full, const CelSource* cel,
                          const uint8_t* blend, uint32_t mode)
{
    if (!blend)
        return RLE_DrawScaledTransparent(target, visible, full, cel);
    // The tint map is fixed for the whole call: mode 1 uses bytes 768 to 1023 of blend, other
    // modes bytes 1792 to 2047.
    const uint8_t* tint = blend + (mode == 1 ? 3 : 7) * 256;
    Blit(target, visible, full, cel, true, [blend, tint](uint8_t* d, uint8_t p) {
        if (p >= 16)
            *d = tint[*d];
        else if (p)
            *d = blend[p * 256 + *d];
    });
}

void RLE_DrawScaledTranslucentRemap(Bitmap* target, const ClipRect* visible, const ClipRect* full,
                                    const CelSource* cel, const uint8_t* remap, const uint8_t* blend)
{
    // Each missing table drops only its own effect; with both missing, the remap call falls back
    // once more to the transparent blitter.
    if (!blend)
        return RLE_DrawScaledRemap(target, visible, full, cel, remap);
    if (!remap)
        return RLE_DrawScaledTranslucent(target, visible, full, cel, blend);
    Blit(target, visible, full, cel, true, [remap, blend](uint8_t* d, uint8_t p) {
        if (p >= 16)
            *d = remap[p];
        else if (p)
            *d = blend[p * 256 + *d];
    });
}

namespace {

// The part of the full rectangle F that the clip, the target and F share.
bool Visible(const Bitmap* target, const ClipRect* clip, const ClipRect& f, ClipRect* v)
{
    const int64_t cx = clip ? clip->x : 0, cy = clip ? clip->y : 0;
    const int64_t cr = clip ? cx + clip->width : target->width, cb = clip ? cy + clip->height : target->height;
    const int64_t x0 = std::max({int64_t(f.x), cx, int64_t(0)});
    const int64_t y0 = std::max({int64_t(f.y), cy, int64_t(0)});
    const int64_t x1 = std::min({cr, int64_t(f.x) + f.width, int64_t(target->width)});
    const int64_t y1 = std::min({cb, int64_t(f.y) + f.height, int64_t(target->height)});
    // An empty overlap returns false and leaves v unset, so callers must test the result before
    // using it.
    if (x1 <= x0 || y1 <= y0)
        return false;
    *v = ClipRect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
    return true;
}

}  // namespace

void Cel_Draw(const CostumeFrame* frame, uint32_t layer, Bitmap* target, const ClipRect* clip, const ClipRect* rect,
              const uint8_t* remap, const uint8_t* blend, uint32_t tintMode)
{
    // The layer is checked against the array size as well as the frame's own count, because it
    // indexes layers directly.
    if (!frame || !target || !target->bits || layer >= WAX_MAX_LAYERS || layer >= frame->layerCount)
        return;
    const FrameLayer& l = frame->layers[layer];
    // From here on the cell is locked. The code below has no early return, so the unlock at the
    // end is reached whatever is drawn; a new exit would have to unlock too.
    const CostumeCell* cell = Wax_LockCell(l.cell);
    if (!cell)
        return;
    const int32_t w = int32_t(cell->width), h = int32_t(cell->height);
    if (w > 0 && h > 0 && !(cell->flags & CELL_RLE)) {
        ClipRect f = rect ? *rect : ClipRect{0, 0, 0, 0};
        if (f.width == 0)
            f.width = w;
        if (f.height == 0)
            f.height = h;
        // Mirroring reflects the layer about the anchor pixel: with rawX 3 and width 10 it covers
        // 3 to 12, mirrored -12 to -3, so the offset is 1 - 3 - 10 = -12.
        const int64_t offX = (l.flags & LAYER_MIRROR) ? int64_t(1) - l.rawX - w : int64_t(l.rawX);
        // The offset grows with the picture: 3 pixels in a cell 10 wide drawn 20 wide become 6.
        const int64_t fx = int64_t(f.x) + offX * f.width / w;
        const int64_t fy = int64_t(f.y) + int64_t(l.rawY) * f.height / h;
        ClipRect v;
        // Negative sizes end here, and the position is tested before it is narrowed to 32 bits.
        if (f.width > 0 && f.height > 0 && fx > INT32_MIN && fx < INT32_MAX && fy > INT32_MIN && fy < INT32_MAX) {
            f.x = int32_t(fx);
            f.y = int32_t(fy);
            if (Visible(target, clip, f, &v)) {
                // The source points into the locked cell, so it may be used only before the
                // unlock.
                const CelSource src{Wax_CellData(cell), cell->dataSize, w, h, (l.flags & LAYER_MIRROR) ? 1u : 0u};
                if (tintMode)
                    RLE_DrawScaledTinted(target, &v, &f, &src, blend, tintMode);
                else if (blend && (cell->flags & CELL_EFFECT))
                    RLE_DrawScaledTranslucentRemap(target, &v, &f, &src, remap, blend);
                else if (cell->flags & CELL_TRANSPARENT)
                    RLE_DrawScaledRemap(target, &v, &f, &src, remap);
                else
                    RLE_DrawScaledOpaque(target, &v, &f, &src);
            }
        }
    }
    Wax_UnlockCell(l.cell);
}

void Cel_DrawRaw(const uint8_t* pixels, int32_t width, int32_t height, Bitmap* target, const ClipRect* clip,
                 const ClipRect* rect, int transparent)
{
    if (!pixels || !target || !target->bits || width <= 0 || height <= 0)
        return;
    ClipRect f = rect ? *rect : ClipRect{0, 0, 0, 0};
    if (f.width == 0)
        f.width = width;
    if (f.height == 0)
        f.height = height;
    ClipRect v;
    if (f.width <= 0 || f.height <= 0 || !Visible(target, clip, f, &v))
        return;
    // The size is computed from the dimensions, so the caller's buffer must really hold width
    // times height bytes.
    const CelSource src{pixels, uint32_t(width) * uint32_t(height), width, height, 0};
    if (transparent)
        Blit(target, &v, &f, &src, false, [](uint8_t* d, uint8_t p) {
            if (p)
                *d = p;
        });
    else
        Blit(target, &v, &f, &src, false, [](uint8_t* d, uint8_t p) { *d = p; });
}

intptr_t Cel_Load(const char* name)
{
    // A missing name returns 0 quietly; the message is kept for a name that fails to load.
    if (!name || !name[0])
        return 0;
    const intptr_t costume = Res_Alloc(ResType("WAXF"), name);
    if (!costume)
        Tarn_Services()->errorPrint("Cel_Load: Can't load <%s>\n", name);
    return costume;
}

void Cel_Free(intptr_t costume)
{
    // Accepts the 0 of a failed Cel_Load, so callers need no test of their own.
    if (costume)
        Res_Free(costume);
}

int Cel_GetFrame(intptr_t costume, uint32_t index, CostumeFrame* out)
{
    return Wax_GetFrame(reinterpret_cast<MHANDLE>(costume), index, out);
}
