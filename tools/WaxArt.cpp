// Generated art of the costumes: a rider in a wide hat seen from eight
// directions with a walk cycle, the lantern he carries, and a badge cel.
// Colours are indexes of the level palette (tools/LevelArt.cpp): 16 + ramp *
// 16 + shade, shade 0 darkest to 15 brightest; colours 1..15 are effects.
#include <cmath>
#include <cstring>

#include "tools/WaxWriter.h"

namespace {

enum Ramp { STONE, BRICK, SAND, WOOD, MESA, WATER, SKY, CLOUD, METAL, ADOBE, MOSS, DUSK, RUST, LAMP, SAGE };

uint8_t C(Ramp r, int shade)
{
    return uint8_t(16 + int(r) * 16 + (shade < 0 ? 0 : shade > 15 ? 15 : shade));
}

struct Canvas {
    int32_t w, h;
    std::vector<uint8_t> px;
    Canvas(int32_t w_, int32_t h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_), 0) {}
    void Put(int32_t x, int32_t y, uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    // A box in fractions of the canvas (x from the centre, y from the top).
    void Box(float cx, float top, float halfWidth, float bottom, uint8_t c, uint8_t edge = 0)
    {
        const int32_t x0 = int32_t(std::lround((0.5f + cx - halfWidth) * float(w)));
        const int32_t x1 = int32_t(std::lround((0.5f + cx + halfWidth) * float(w))) - 1;
        const int32_t y0 = int32_t(std::lround(top * float(h)));
        const int32_t y1 = int32_t(std::lround(bottom * float(h))) - 1;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                Put(x, y, (edge && (x == x0 || x == x1)) ? edge : c);
    }
    void Ellipse(float cx, float cy, float rx, float ry, uint8_t c)
    {
        const float px0 = (0.5f + cx) * float(w), py0 = cy * float(h);
        const float ax = rx * float(w), ay = ry * float(h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const float dx = (float(x) + 0.5f - px0) / ax, dy = (float(y) + 0.5f - py0) / ay;
                if (dx * dx + dy * dy <= 1.0f)
                    Put(x, y, c);
            }
    }
};

}  // namespace

std::vector<uint8_t> WaxArt_Figure(int32_t w, int32_t h, int32_t view, int32_t pose, int32_t poses)
{
    Canvas cv(w, h);
    const float a = float(view) * 0.785398163f;
    const float s = std::sin(a), c = std::cos(a);
    const float front = std::fabs(c), side = std::fabs(s);
    const bool fromBehind = c < -0.3f;
    const float phase = 6.2831853f * float(pose) / float(poses > 0 ? poses : 1);
    const float swing = std::sin(phase);
    const float facing = s >= 0.0f ? 1.0f : -1.0f;   // screen direction of his nose in side views

    // Legs: apart seen from the front, one behind the other from the side;
    // the walk swings them along his facing.
    const float legApart = 0.11f * front;
    const float stride = 0.16f * side * swing;
    for (int leg = 0; leg < 2; ++leg) {
        const float sign = leg ? 1.0f : -1.0f;
        const float x = sign * legApart + sign * stride * facing;
        const float lift = (front > 0.5f) ? 0.03f * std::fabs(swing) * (sign * swing > 0 ? 1.0f : 0.0f) : 0.0f;
        cv.Box(x, 0.58f, 0.075f, 0.88f - lift, C(WATER, leg ? 4 : 6));
        cv.Box(x + 0.03f * facing * side, 0.86f - lift, 0.085f + 0.03f * side, 0.99f - lift, C(WOOD, 2));
    }
    // Arms swing against the legs; the far arm is darker.
    const float shoulder = 0.19f * front + 0.06f * side;
    for (int arm = 0; arm < 2; ++arm) {
        const float sign = arm ? 1.0f : -1.0f;
        const float x = sign * shoulder - sign * 0.10f * side * swing * facing;
        const bool far = side > 0.5f && sign * facing < 0;
        cv.Box(x, 0.30f, 0.05f, 0.58f, C(BRICK, far ? 5 : 8));
        cv.Box(x, 0.56f, 0.045f, 0.62f, C(MESA, far ? 7 : 10));
    }
    // Torso: a red shirt under a leather vest, a belt with a buckle.
    const float torso = 0.16f * front + 0.10f * side;
    cv.Box(0.0f, 0.28f, torso, 0.60f, C(BRICK, 9));
    if (!fromBehind) {
        cv.Box(-torso * 0.6f * (1.0f - 0.5f * side), 0.29f, torso * 0.35f, 0.56f, C(WOOD, 6));
        if (front > 0.3f)
            cv.Box(torso * 0.6f, 0.29f, torso * 0.35f, 0.56f, C(WOOD, 6));
    } else {
        cv.Box(0.0f, 0.29f, torso * 0.95f, 0.56f, C(WOOD, 5));
    }
    cv.Box(0.0f, 0.56f, torso, 0.60f, C(METAL, 6));
    if (!fromBehind && front > 0.3f)
        cv.Box(0.0f, 0.56f, 0.04f, 0.60f, C(LAMP, 14));
    // Head, bandana, face.
    const float headX = 0.03f * s;
    cv.Ellipse(headX, 0.19f, 0.13f, 0.085f, C(MESA, 10));
    cv.Box(headX, 0.24f, 0.11f, 0.28f, C(SAGE, 9));
    if (fromBehind) {
        cv.Ellipse(headX, 0.18f, 0.12f, 0.07f, C(WOOD, 3));
    } else {
        const float eyeY = 0.17f;
        if (front > 0.5f) {
            cv.Box(headX - 0.05f, eyeY, 0.02f, eyeY + 0.015f, C(STONE, 0));
            cv.Box(headX + 0.05f, eyeY, 0.02f, eyeY + 0.015f, C(STONE, 0));
        } else {
            cv.Box(headX + 0.06f * facing, eyeY, 0.02f, eyeY + 0.015f, C(STONE, 0));
            cv.Box(headX + 0.13f * facing, 0.18f, 0.03f, 0.21f, C(MESA, 12));   // nose
        }
    }
    // The wide hat: brim and crown with a band.
    cv.Box(headX * 0.5f, 0.10f, 0.34f * (0.75f + 0.25f * front), 0.125f, C(WOOD, 5));
    cv.Box(headX * 0.5f, 0.015f, 0.15f, 0.11f, C(WOOD, 7));
    cv.Box(headX * 0.5f, 0.08f, 0.15f, 0.10f, C(DUSK, 4));
    // A dark outline keeps the figure readable against any wall.
    std::vector<uint8_t> outlined = cv.px;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (cv.px[size_t(y) * size_t(w) + size_t(x)])
                continue;
            bool near = false;
            for (int k = 0; k < 4 && !near; ++k) {
                const int32_t nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                near = nx >= 0 && ny >= 0 && nx < w && ny < h && cv.px[size_t(ny) * size_t(w) + size_t(nx)];
            }
            if (near)
                outlined[size_t(y) * size_t(w) + size_t(x)] = C(DUSK, 1);
        }
    return outlined;
}

std::vector<uint8_t> WaxArt_Lantern(int32_t w, int32_t h)
{
    Canvas cv(w, h);
    // A glow of effect colour 14 around a metal cage with a yellow flame.
    cv.Ellipse(0.0f, 0.55f, 0.5f, 0.42f, 14);
    cv.Box(0.0f, 0.0f, 0.08f, 0.2f, C(METAL, 5));
    cv.Box(0.0f, 0.2f, 0.32f, 0.9f, C(METAL, 7), C(METAL, 3));
    cv.Ellipse(0.0f, 0.56f, 0.18f, 0.22f, C(LAMP, 15));
    return cv.px;
}

std::vector<uint8_t> WaxArt_Badge(int32_t w, int32_t h, bool effect)
{
    Canvas cv(w, h);
    // A five-pointed star with a round centre.
    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f, R = float(w < h ? w : h) * 0.48f;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float ang = std::atan2(dx, -dy);
            const float k = std::fmod(ang + 6.2831853f + 0.6283185f, 1.2566371f) - 0.6283185f;   // -pi/5..pi/5
            const float limit = R * (0.45f + 0.55f * (1.0f - std::fabs(k) / 0.6283185f));
            if (r <= limit)
                cv.Put(x, y, r < R * 0.3f ? C(LAMP, 13) : C(METAL, 9 + int(4 * (1.0f - r / R))));
        }
    if (effect)
        for (int32_t y = 0; y < h; y += 3)
            for (int32_t x = (y / 3) % 3; x < w; x += 3)
                if (cv.px[size_t(y) * size_t(w) + size_t(x)])
                    cv.Put(x, y, 15);
    return cv.px;
}

std::vector<uint8_t> WaxArt_Puff(int32_t w, int32_t h, int32_t pose, int32_t poses, const char* ramp)
{
    static const struct {
        const char* name;
        Ramp ramp;
    } ramps[] = {{"sand", SAND}, {"rust", RUST}, {"water", WATER}, {"lamp", LAMP}, {"stone", STONE},
                 {"metal", METAL}, {"cloud", CLOUD}, {"dusk", DUSK}, {"wood", WOOD}};
    Ramp r = SAND;
    for (const auto& e : ramps)
        if (ramp && std::strcmp(ramp, e.name) == 0)
            r = e.ramp;
    Canvas cv(w, h);
    // A round cloud that grows and thins out over the poses, lit from above.
    const float grow = poses > 1 ? 0.45f + 0.55f * float(pose) / float(poses - 1) : 1.0f;
    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f;
    const float R = float(w < h ? w : h) * 0.5f * grow;
    const int32_t holes = poses > 1 ? pose * 5 / poses : 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > R || ((x * 7 + y * 13) % 5) < holes)
                continue;
            const float light = 1.0f - (dy / (R > 0.0f ? R : 1.0f) + 1.0f) * 0.35f - d / (R * 3.0f + 1.0f);
            cv.Put(x, y, C(r, 4 + int(10.0f * (light < 0.0f ? 0.0f : light))));
        }
    return cv.px;
}
