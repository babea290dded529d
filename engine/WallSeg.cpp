// Wall segments: projection, the portal test, and the two clips.

#include "engine/WallSeg.h"

#include <cmath>

#include "core/Math.h"
#include "engine/Render.h"
#include "engine/View.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

// Stack of walls held back from drawing. PassesFilter rejects any segment whose wall is on it, so
// both clips honour it.
const Wall* g_walking[MAX_ACTIVEWINDOWS];
int32_t g_walkingCount = 0;

// Goes by the slope pointers alone and ignores the sector's slope flags; a null sector counts as
// not sloped.
bool HasSlope(const Sector* s)
{
    return s && (s->floorSlope || s->ceilingSlope);
}

float Fabs(float x)
{
    return x < 0.0f ? -x : x;
}

}   // namespace

void WallSeg_PushWalking(const Wall* wall)
{
    if (g_walkingCount < MAX_ACTIVEWINDOWS)
        g_walking[g_walkingCount++] = wall;
}

void WallSeg_PopWalking(void)
{
    if (g_walkingCount > 0)
        --g_walkingCount;
}

void WallSeg_ResetWalking(void)
{
    g_walkingCount = 0;
}

bool WallSeg_IsWalking(const Wall* wall)
{
    for (int32_t i = g_walkingCount - 1; i >= 0; --i)
        if (g_walking[i] == wall)
            return true;
    return false;
}

// Cuts the wall's view-space line to the two side edges of the view and turns its ends into
// columns. Returns 1 with every field used here filled, or 0 with the slot untouched, because
// nothing is written to seg until the last rejection has passed.
int WallSeg_Project(const View* view, Wall* wall, WallSeg* seg, int sloped)
{
    if (!wall->pViewV1 || !wall->pViewV2)
        return 0;
    float x1 = wall->pViewV1[0], z1 = wall->pViewV1[1];
    float x2 = wall->pViewV2[0], z2 = wall->pViewV2[1];
    if (z1 < 0.0f && z2 < 0.0f)
        return 0;
    // Scaling x by k turns the view's side edges into the lines kx = -z and kx = z, so the tests
    // below only compare kx with z.
    const float k = view->invTanHalfFov, t = view->tanHalfFov;
    const float f = view->focal, cc = view->centreColumnF;
    float kx1 = k * x1, kx2 = k * x2;
    if (kx1 < -z1 && kx2 < -z2)
        return 0;
    if (kx1 > z1 && kx2 > z2)
        return 0;
    float dx = x2 - x1, dz = z2 - z1;
    // A wall faces the camera when its first vertex is on the left. From (-1, 4) to (1, 4) this
    // gives 2 * 4 + 1 * 0 = 8 and the wall is kept; with the vertices swapped it is -8 and the
    // wall is rejected.
    if (dx * z1 - x1 * dz < 0.0f)
        return 0;
    float U = wall->length * 8.0f;
    float u0 = 0.0f;
    float rightValue;
    if (kx2 <= z2) {
        rightValue = cc + (f / z2) * x2;
    } else {
        // The right end lies outside the view, so it moves to where the wall meets kx = z; zc is
        // the depth there.
        const float num = kx1 * z2 - kx2 * z1;
        const float den = dz - (kx2 - kx1);
        const float zc = den == 0.0f ? num : num / den;
        float r;
        // r is the cut measured back from the right end, zero or negative, taken along the longer
        // axis for precision. With k = 1 and a wall from (0, 4) to (8, 4), zc is 4 and r is (4 -
        // 8) / 8 = -0.5, so U drops to half.
        if (Fabs(dx) < Fabs(dz))
            r = (zc - z2) / dz;
        else
            r = dx == 0.0f ? 0.0f : (zc - kx2) / (kx2 - kx1);
        x2 = zc * t;
        z2 = zc;
        if (r != 0.0f)
            U = U * r + U;
        dx = x2 - x1;
        dz = z2 - z1;
        kx2 = k * x2;
        rightValue = cc + f * t;
    }
    // Both ends get the same rounding, and the right one then steps back a column. Two walls that
    // meet at one screen position therefore neither share a column nor leave a gap.
    const int32_t rightColumn = Render_ScreenInt(rightValue + 0.5f) - 1;
    float leftValue;
    if (kx1 >= -z1) {
        leftValue = cc + (f / z1) * x1;
    } else {
        // The same cut against kx = -z. It has to follow the right-hand cut, because it works with
        // the already shortened kx2, z2, dx, dz and U.
        const float num = kx2 * z1 - kx1 * z2;
        const float den = dz + (kx2 - kx1);
        const float zc = den == 0.0f ? num : num / den;
        float q;
        if (Fabs(dx) < Fabs(dz))
            q = (zc - z1) / dz;
        else
            q = dx == 0.0f ? 0.0f : -(kx1 + zc) / (kx2 - kx1);
        x1 = -zc * t;
        z1 = zc;
        if (q != 0.0f) {
            // q is the share of the wall lost on the left. Its texels become the starting offset
            // u0, so the texture stays fixed to the wall while the visible part shrinks.
            u0 = U * q;
            U = U - u0;
        }
        dx = x2 - x1;
        dz = z2 - z1;
        leftValue = cc - f * t;
    }
    const int32_t leftColumn = Render_ScreenInt(leftValue + 0.5f);
    // A wall too narrow to own a column is dropped here.
    if (rightColumn < leftColumn)
        return 0;
    seg->wall = wall;
    // leftColumn and rightColumn keep the projected span, from which the drawers interpolate their
    // rows. Only firstColumn and lastColumn are trimmed by the clips, so a trimmed wall keeps its
    // slant.
    seg->leftColumn = seg->firstColumn = leftColumn;
    seg->rightColumn = seg->lastColumn = rightColumn;
    seg->leftDepth = z1;
    seg->rightDepth = z2;
    seg->leftX = x1;
    seg->rightX = x2;
    seg->leftU = u0;
    // World ends: the sloped planes of the wall's sectors are evaluated there.
    // They are filled for every wall, so that no drawer ever reads a
    // pool slot's leftovers.
    (void)sloped;
    {
        // Undoes the view rotation and adds the camera position. The cut ends are used, so these
        // points match leftDepth and rightDepth.
        const float cy = view->rotC, sy = view->rotS;
        seg->leftWorldX = x1 * cy - z1 * sy + view->camX;
        seg->leftWorldZ = z1 * cy + x1 * sy + view->camZ;
        seg->rightWorldX = x2 * cy - z2 * sy + view->camX;
        seg->rightWorldZ = z2 * cy + x2 * sy + view->camZ;
    }
    // Dividing by the longer axis keeps lineSlope within -1..1. uPerUnit counts texels along that
    // same axis, as ColumnGeometry's distance does: dx = 2, dz = 8 and U = 80 give slope 0.25 and
    // 10 texels per unit of depth.
    if (Fabs(dx) <= Fabs(dz)) {
        seg->depthMajor = 1;
        seg->lineSlope = dx * (1.0f / dz);
        seg->uPerUnit = (1.0f / dz) * U;
    } else {
        seg->depthMajor = 0;
        seg->lineSlope = dz * (1.0f / dx);
        seg->uPerUnit = (1.0f / dx) * U;
    }
    return 1;
}

// Fills out with the sector's visible walls in wall order and returns their number. When room runs
// out the remaining walls are left out, and the message is printed only while the frame's flag is
// clear.
int32_t WallSeg_ProjectSector(const View* view, Sector* sector, WallSeg* out, int32_t room)
{
    const int sloped = HasSlope(sector) ? 1 : 0;
    int32_t n = 0;
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        if (n >= room) {
            if (!g_frame.projectOverflowReported)
                Tarn_Services()->errorPrint("WallSeg_ProjectSector:  exceeded MAXWALLSEGS\n");
            g_frame.projectOverflowReported = 1;
            break;
        }
        // A rejected wall adds 0, so the next wall reuses its slot and the output has no holes.
        n += WallSeg_Project(view, &sector->walls[i], out + n, sloped);
    }
    return n;
}

namespace {

// Cross product giving the side of line a-b on which the point lies. For a wall from (-1, 4) to
// (1, 4) the camera at (0, 0) gives 8 and a point behind it at (0, 6) gives -4: positive is the
// camera's side of a wall facing it.
float Side(const float* a, const float* b, float x, float z)
{
    return (x - a[0]) * (b[1] - a[1]) - (z - a[1]) * (b[0] - a[0]);
}

// P in front of the line of wall L: on the camera's side (the view-space origin).
bool InFront(const Wall* line, const float* p)
{
    const MathPoint a = {line->pViewV1[0], line->pViewV1[1]};
    const MathPoint b = {line->pViewV2[0], line->pViewV2[1]};
    const MathPoint c = {p[0], p[1]};
    const MathPoint o = {0.0f, 0.0f};
    return Math_SegmentSide(&a, &b, &c, &o) != 0;
}

bool PassesFilter(const WallSeg& s, const RenderOpening* entry)
{
    const RenderState& rs = g_frame.rs;
    if (WallSeg_IsWalking(s.wall))
        return false;
    // One end deeper than the portal is enough to keep the segment.
    if (s.leftDepth <= g_frame.portalDepth && s.rightDepth <= g_frame.portalDepth)
        return false;
    if (s.firstColumn > rs.winRight || s.lastColumn < rs.winLeft)
        return false;
    return wall_IsBeyondPortal(s.wall, entry) != 0;
}

// Relies on PassesFilter having run first: a segment wholly outside the window would come out with
// its columns reversed.
void ClampToWindow(WallSeg& s)
{
    const RenderState& rs = g_frame.rs;
    if (s.firstColumn < rs.winLeft)
        s.firstColumn = rs.winLeft;
    if (s.lastColumn > rs.winRight)
        s.lastColumn = rs.winRight;
}

// Whether n is in front of o, for the containment classes.
bool FrontContained(const WallSeg& n, const WallSeg& o)
{
    // Depths come from the wall's full vertices, not from the cut ends in the segment.
    const float n1 = n.wall->pViewV1[1], n2 = n.wall->pViewV2[1];
    const float o1 = o.wall->pViewV1[1], o2 = o.wall->pViewV2[1];
    const float nMin = n1 < n2 ? n1 : n2, nMax = n1 < n2 ? n2 : n1;
    const float oMin = o1 < o2 ? o1 : o2, oMax = o1 < o2 ? o2 : o1;
    // With separate depth ranges any vertex of each wall settles the order, so the first ones are
    // compared.
    if (oMin > nMax || oMax < nMin)
        return n1 < o1;
    const bool oV1 = InFront(n.wall, o.wall->pViewV1), oV2 = InFront(n.wall, o.wall->pViewV2);
    const bool nV1 = InFront(o.wall, n.wall->pViewV1), nV2 = InFront(o.wall, n.wall->pViewV2);
    // When the ranges overlap, an N with the nearer first vertex must have O wholly behind it or
    // lie wholly in front of O. Otherwise one vertex of N in front of O and one of O behind N are
    // enough.
    if (n1 < o1)
        return (!oV1 && !oV2) || (nV1 && nV2);
    return (nV1 || nV2) && (!oV1 || !oV2);
}

bool Disjoint(const WallSeg& n, const WallSeg& o)
{
    const float n1 = n.wall->pViewV1[1], n2 = n.wall->pViewV2[1];
    const float o1 = o.wall->pViewV1[1], o2 = o.wall->pViewV2[1];
    const float nMin = n1 < n2 ? n1 : n2, nMax = n1 < n2 ? n2 : n1;
    const float oMin = o1 < o2 ? o1 : o2, oMax = o1 < o2 ? o2 : o1;
    return oMin > nMax || oMax < nMin;
}

}   // namespace

// A wall counts as beyond when a vertex lies behind the portal's line and a portal vertex lies in
// front of the wall. The margin rejects walls lying in the portal's own line, where the products
// are near zero. Without an entry every wall passes.
int wall_IsBeyondPortal(const Wall* wall, const RenderOpening* entry)
{
    if (!entry)
        return 1;
    const Wall* b = entry->seg->wall;
    const float* b1 = b->pViewV1;
    const float* b2 = b->pViewV2;
    const float* w1 = wall->pViewV1;
    const float* w2 = wall->pViewV2;
    const bool beyond = Side(b1, b2, w1[0], w1[1]) <= -0.001f || Side(b1, b2, w2[0], w2[1]) <= -0.001f;
    const bool portalInFront = Side(w1, w2, b1[0], b1[1]) >= 0.001f || Side(w1, w2, b2[0], b2[1]) >= 0.001f;
    return beyond && portalInFront ? 1 : 0;
}

// Inserts the segments one at a time, comparing each with those already accepted and giving shared
// columns to the one in front. Accepted segments may shrink, split or vanish, so out ends in no
// particular order.
int32_t WallSeg_Clip(const View* view, WallSeg* out, const WallSeg* in, int32_t inCount, int32_t room,
                     const RenderOpening* entry)
{
    (void)view;
    // Right-hand pieces of segments split in two. They wait until the input is used up, then go
    // through the same comparisons, but skip the filter and clamp their source already passed.
    // Slots are not reused within a call.
    WallSeg remainders[WALLSEG_MAX_REMAINDERS];
    int32_t remCount = 0, remNext = 0;
    int32_t outCount = 0;
    int32_t next = 0;
    while (outCount < room) {
        WallSeg n;
        if (next < inCount) {
            n = in[next++];
            if (!PassesFilter(n, entry))
                continue;
            ClampToWindow(n);
        } else if (remNext < remCount) {
            n = remainders[remNext++];
        } else {
            break;
        }
        bool dropped = false;
        for (int32_t i = 0; i < outCount && !dropped;) {
            WallSeg& o = out[i];
            if (!(n.firstColumn <= o.lastColumn && n.lastColumn >= o.firstColumn)) {
                ++i;
                continue;
            }
            const float n1 = n.wall->pViewV1[1], o1 = o.wall->pViewV1[1];
            const float n2 = n.wall->pViewV2[1], o2 = o.wall->pViewV2[1];
            if (n.firstColumn <= o.firstColumn && n.lastColumn >= o.lastColumn) {
                // O inside N.
                if (FrontContained(n, o)) {
                    // O is fully hidden; the last record fills its place.
                    out[i] = out[outCount - 1];
                    --outCount;
                    continue;   // the moved record is compared next
                }
                // Given the enclosing test, this means equal left columns. If the right columns
                // match too, N becomes empty (10..20 turns into 21..20) and is discarded after the
                // loop.
                if (n.firstColumn >= o.firstColumn) {
                    n.firstColumn = o.lastColumn + 1;
                } else if (o.lastColumn >= n.lastColumn) {
                    n.lastColumn = o.firstColumn - 1;
                } else {
                    if (remCount < WALLSEG_MAX_REMAINDERS) {
                        // O splits N: with O at 10..20 and N at 5..30, 21..30 is queued and N goes
                        // on as 5..9.
                        remainders[remCount] = n;
                        remainders[remCount].firstColumn = o.lastColumn + 1;
                        ++remCount;
                    } else {
                        dropped = true;
                    }
                    n.lastColumn = o.firstColumn - 1;
                }
            } else if ((n.firstColumn > o.firstColumn && n.lastColumn <= o.lastColumn) ||
                       (n.firstColumn == o.firstColumn && n.lastColumn < o.lastColumn)) {
                // N inside O.
                if (FrontContained(n, o)) {
                    if (n.firstColumn <= o.firstColumn) {
                        o.firstColumn = n.lastColumn + 1;
                    } else if (o.lastColumn <= n.lastColumn) {
                        o.lastColumn = n.firstColumn - 1;
                    } else {
                        if (remCount < WALLSEG_MAX_REMAINDERS) {
                            // The copy must be taken before O's lastColumn is cut, since the
                            // queued piece needs the old right end. N at 12..15 in O at 10..20
                            // leaves O 10..11 and queues 16..20.
                            remainders[remCount] = o;
                            remainders[remCount].firstColumn = n.lastColumn + 1;
                            ++remCount;
                        } else {
                            dropped = true;
                        }
                        o.lastColumn = n.firstColumn - 1;
                    }
                } else {
                    dropped = true;
                }
            } else if (n.firstColumn < o.firstColumn && n.lastColumn < o.lastColumn) {
                // N left of O.
                bool front;
                // The overlap lies at N's right end and O's left end, so those vertices decide.
                // For N 0..12 and O 10..20, either O becomes 13..20 or N becomes 0..9.
                if (Disjoint(n, o))
                    front = n2 < o1;
                else
                    front = InFront(o.wall, n.wall->pViewV2) && !InFront(n.wall, o.wall->pViewV1);
                if (front)
                    o.firstColumn = n.lastColumn + 1;
                else
                    n.lastColumn = o.firstColumn - 1;
            } else {
                // N right of O.
                bool front;
                // Mirror case: N's left vertex against O's right one.
                if (Disjoint(n, o))
                    front = n1 < o2;
                else
                    front = InFront(o.wall, n.wall->pViewV1) && !InFront(n.wall, o.wall->pViewV2);
                if (front)
                    o.lastColumn = n.firstColumn - 1;
                else
                    n.firstColumn = o.lastColumn + 1;
            }
            ++i;
        }
        if (!dropped && n.firstColumn <= n.lastColumn)
            out[outCount++] = n;
    }
    return outCount;
}

// Filters and clamps without comparing segments with each other, so overlapping input stays
// overlapping.
int32_t WallSeg_ClipSimple(const View* view, WallSeg* out, const WallSeg* in, int32_t inCount, int32_t room,
                           const RenderOpening* entry)
{
    (void)view;
    if (inCount <= 0)
        return 0;
    int32_t k = 0;
    // The list may begin partway through a left-to-right run. Walking back from the end finds
    // where that run starts: first columns 40, 80, 0, 20 start at index 2 and are visited as 0,
    // 20, 40, 80.
    if (inCount > 1 && in[inCount - 1].firstColumn < in[0].firstColumn) {
        k = inCount - 1;
        while (k > 0 && in[k - 1].firstColumn <= in[k].firstColumn)
            --k;
    }
    int32_t outCount = 0;
    for (int32_t visited = 0; visited < inCount && outCount < room; ++visited) {
        WallSeg s = in[k];
        k = (k + 1) % inCount;
        if (!PassesFilter(s, entry) || s.firstColumn > s.lastColumn)
            continue;
        ClampToWindow(s);
        out[outCount++] = s;
    }
    return outCount;
}
