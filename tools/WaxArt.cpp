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
    // A band from row `top` to row `bottom` (fractions of the height) whose
    // centre and half width run linearly from (cx0, half0) at the top to
    // (cx1, half1) at the bottom; its side pixels in `edge` when given.
    void Taper(float top, float cx0, float half0, float bottom, float cx1, float half1, uint8_t c, uint8_t edge = 0)
    {
        const int32_t y0 = int32_t(std::lround(top * float(h))), y1 = int32_t(std::lround(bottom * float(h))) - 1;
        for (int32_t y = y0; y <= y1; ++y) {
            const float t = y1 > y0 ? float(y - y0) / float(y1 - y0) : 0.0f;
            const float cx = cx0 + (cx1 - cx0) * t, half = half0 + (half1 - half0) * t;
            const int32_t x0 = int32_t(std::lround((0.5f + cx - half) * float(w)));
            const int32_t x1 = int32_t(std::lround((0.5f + cx + half) * float(w))) - 1;
            for (int32_t x = x0; x <= x1; ++x)
                Put(x, y, (edge && (x == x0 || x == x1)) ? edge : c);
        }
    }
    // The picture with every empty pixel next to a drawn one in `colour`.
    std::vector<uint8_t> Outlined(uint8_t colour) const
    {
        std::vector<uint8_t> out = px;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (px[size_t(y) * size_t(w) + size_t(x)])
                    continue;
                bool near = false;
                for (int k = 0; k < 4 && !near; ++k) {
                    const int32_t nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h && px[size_t(ny) * size_t(w) + size_t(nx)];
                }
                if (near)
                    out[size_t(y) * size_t(w) + size_t(x)] = colour;
            }
        return out;
    }
};

}  // namespace

namespace {

// A ramp by its name in a description; `fallback` for none or an unknown one.
Ramp RampNamed(const char* name, Ramp fallback)
{
    static const struct {
        const char* name;
        Ramp ramp;
    } ramps[] = {{"sand", SAND}, {"rust", RUST}, {"water", WATER}, {"lamp", LAMP}, {"stone", STONE},
                 {"metal", METAL}, {"cloud", CLOUD}, {"dusk", DUSK}, {"wood", WOOD}, {"brick", BRICK},
                 {"moss", MOSS}, {"sage", SAGE}, {"sky", SKY}, {"mesa", MESA}, {"adobe", ADOBE}};
    for (const auto& e : ramps)
        if (name && std::strcmp(name, e.name) == 0)
            return e.ramp;
    return fallback;
}

}  // namespace

std::vector<uint8_t> WaxArt_Figure(int32_t w, int32_t h, int32_t view, int32_t pose, int32_t poses, const char* shirt)
{
    const Ramp shirtRamp = RampNamed(shirt, BRICK);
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
        cv.Box(x, 0.30f, 0.05f, 0.58f, C(shirtRamp, far ? 5 : 8));
        cv.Box(x, 0.56f, 0.045f, 0.62f, C(MESA, far ? 7 : 10));
    }
    // Torso: a red shirt under a leather vest, a belt with a buckle.
    const float torso = 0.16f * front + 0.10f * side;
    cv.Box(0.0f, 0.28f, torso, 0.60f, C(shirtRamp, 9));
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
    return cv.Outlined(C(DUSK, 1));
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

namespace {

// The shooting arm of every first-person weapon: a blue sleeve with a pale
// cuff rising from the bottom edge a little right of the middle, and the
// hand at its end, its thumb over the grip and its knuckles shaded.
void WeaponArm(Canvas& cv, float handX, float handY, float handW, float handH)
{
    const float wrist = handY + handH * 0.6f;
    cv.Taper(wrist, handX + 0.02f, handW * 0.85f, 1.0f, handX + 0.14f, handW * 1.35f, C(WATER, 7), C(WATER, 3));
    cv.Taper(wrist, handX + 0.02f, handW * 0.85f, wrist + 0.04f, handX + 0.025f, handW * 0.9f, C(CLOUD, 12));
    cv.Ellipse(handX, handY, handW, handH, C(ADOBE, 11));
    cv.Ellipse(handX + handW * 0.2f, handY + handH * 0.3f, handW * 0.75f, handH * 0.55f, C(ADOBE, 8));
    for (int k = -1; k <= 1; ++k)
        cv.Box(handX + handW * 0.45f * float(k), handY - handH * 0.2f, 0.006f, handY + handH * 0.5f, C(ADOBE, 6));
    cv.Ellipse(handX - handW * 0.7f, handY - handH * 0.55f, handW * 0.3f, handH * 0.45f, C(ADOBE, 12));
}

// The other arm, reaching in from the lower left to hold a long gun's fore end.
void WeaponSupportArm(Canvas& cv, float handX, float handY)
{
    cv.Taper(handY, handX - 0.02f, 0.07f, 1.0f, -0.40f, 0.14f, C(WATER, 6), C(WATER, 2));
    cv.Ellipse(handX, handY, 0.10f, 0.055f, C(ADOBE, 10));
}

// A gun barrel seen from behind: it narrows toward its muzzle at `top`,
// with a bright line along its top and a front sight.
void WeaponBarrel(Canvas& cv, float cx, float top, float bottom, float halfTop, float halfBottom, int shade)
{
    cv.Taper(top, cx, halfTop, bottom, cx, halfBottom, C(METAL, shade), C(METAL, shade - 4));
    cv.Taper(top, cx, halfTop * 0.25f, bottom, cx, halfBottom * 0.25f, C(METAL, shade + 4));
    cv.Box(cx, top - 0.025f, 0.012f, top + 0.005f, C(METAL, 13));
}

void WeaponFlash(Canvas& cv, float cx, float cy)
{
    cv.Ellipse(cx, cy, 0.20f, 0.075f, C(LAMP, 12));
    cv.Ellipse(cx, cy, 0.12f, 0.05f, C(LAMP, 15));
}

}  // namespace

std::vector<uint8_t> WaxArt_Weapon(const std::string& shape, int32_t w, int32_t h, int32_t pose)
{
    Canvas cv(w, h);
    const bool firing = pose > 0;
    if (shape == "rifle" || shape == "shotgun") {
        // A long gun: the stock in the shooting hand at the bottom, the fore
        // end held by the other hand, the barrel (two for the shotgun)
        // running up to the muzzle.
        const bool two = shape == "shotgun";
        const float muzzle = two ? 0.16f : 0.10f;
        cv.Taper(0.56f, 0.0f, 0.11f, 1.0f, 0.06f, 0.22f, C(WOOD, 6), C(WOOD, 3));
        cv.Box(0.0f, 0.44f, 0.10f, 0.58f, C(METAL, 5), C(METAL, 2));
        if (two) {
            WeaponBarrel(cv, -0.035f, muzzle, 0.46f, 0.026f, 0.04f, 6);
            WeaponBarrel(cv, 0.035f, muzzle, 0.46f, 0.026f, 0.04f, 6);
        } else {
            WeaponBarrel(cv, 0.0f, muzzle, 0.46f, 0.025f, 0.045f, 7);
        }
        cv.Taper(0.26f, 0.0f, two ? 0.085f : 0.06f, 0.44f, 0.0f, two ? 0.11f : 0.08f, C(WOOD, 7), C(WOOD, 4));
        WeaponSupportArm(cv, -0.02f, 0.34f);
        WeaponArm(cv, 0.10f, 0.78f, 0.17f, 0.09f);
        if (firing)
            WeaponFlash(cv, 0.0f, muzzle - 0.06f);
    } else if (shape == "dbshotgun" || shape == "sawed") {
        // Two barrels side by side over a wide breech: long for the
        // double-barrelled gun, cut short with a bare pistol grip for the
        // sawed-off (no fore end, one hand under the breech).
        const bool sawed = shape == "sawed";
        const float muzzle = sawed ? 0.34f : 0.14f;
        if (sawed)
            cv.Box(0.0f, 0.56f, 0.08f, 0.74f, C(WOOD, 5), C(WOOD, 2));
        else
            cv.Taper(0.56f, 0.0f, 0.12f, 1.0f, 0.06f, 0.24f, C(WOOD, 5), C(WOOD, 2));
        cv.Box(0.0f, 0.44f, 0.13f, 0.58f, C(METAL, 4), C(METAL, 1));
        WeaponBarrel(cv, -0.05f, muzzle, 0.46f, 0.034f, 0.048f, 6);
        WeaponBarrel(cv, 0.05f, muzzle, 0.46f, 0.034f, 0.048f, 6);
        if (!sawed) {
            cv.Taper(0.28f, 0.0f, 0.10f, 0.44f, 0.0f, 0.13f, C(WOOD, 6), C(WOOD, 3));
            WeaponSupportArm(cv, -0.02f, 0.36f);
        }
        WeaponArm(cv, 0.10f, sawed ? 0.74f : 0.78f, 0.17f, 0.09f);
        if (firing) {
            WeaponFlash(cv, -0.05f, muzzle - 0.06f);
            WeaponFlash(cv, 0.05f, muzzle - 0.06f);
        }
    } else if (shape == "gatling") {
        // A ring of six barrels round a brass hub on a heavy breech, the
        // crank at its right; the barrels turn a sixth between poses.
        cv.Box(0.0f, 0.50f, 0.20f, 0.74f, C(LAMP, 6), C(LAMP, 3));
        cv.Box(0.0f, 0.44f, 0.15f, 0.52f, C(LAMP, 9), C(LAMP, 5));
        for (int k = 0; k < 6; ++k) {
            const float a = (float(k) + (firing ? 0.5f : 0.0f)) * 1.0472f;
            WeaponBarrel(cv, 0.075f * std::cos(a), 0.12f + 0.02f * std::sin(a), 0.46f, 0.018f, 0.026f, 5);
        }
        cv.Box(0.0f, 0.16f, 0.13f, 0.19f, C(LAMP, 10));
        cv.Box(0.27f, 0.56f, 0.06f, 0.60f, C(METAL, 6));
        WeaponArm(cv, 0.30f, 0.66f, 0.14f, 0.08f);
        WeaponSupportArm(cv, -0.12f, 0.62f);
        if (firing)
            WeaponFlash(cv, 0.0f, 0.08f);
    } else if (shape == "knife") {
        // A blade pointing up out of the fist, its edge catching the light.
        cv.Taper(0.06f, 0.0f, 0.004f, 0.52f, 0.0f, 0.075f, C(METAL, 10), C(METAL, 14));
        cv.Taper(0.10f, 0.02f, 0.002f, 0.52f, 0.025f, 0.02f, C(METAL, 13));
        cv.Box(0.0f, 0.52f, 0.13f, 0.56f, C(METAL, 5), C(METAL, 2));
        cv.Box(0.0f, 0.56f, 0.05f, 0.70f, C(WOOD, 4));
        WeaponArm(cv, 0.02f, 0.70f, 0.16f, 0.10f);
        if (firing)
            cv.Ellipse(0.0f, 0.07f, 0.05f, 0.03f, C(LAMP, 15));
    } else if (shape == "fist") {
        // A clenched fist, its knuckles toward the view.
        WeaponArm(cv, 0.04f, 0.46f, 0.30f, 0.22f);
        cv.Taper(0.26f, 0.04f, 0.22f, 0.30f, 0.04f, 0.26f, C(ADOBE, 13));
    } else if (shape == "tnt") {
        // A red stick of dynamite with its fuse, held up to be thrown.
        cv.Box(0.0f, 0.26f, 0.075f, 0.66f, C(RUST, 9), C(RUST, 5));
        cv.Box(0.0f, 0.36f, 0.075f, 0.40f, C(WOOD, 11));
        cv.Box(0.02f, 0.12f, 0.008f, 0.26f, C(WOOD, 2));
        WeaponArm(cv, 0.03f, 0.66f, 0.16f, 0.10f);
        if (firing)
            cv.Ellipse(0.02f, 0.11f, 0.06f, 0.04f, C(LAMP, 15));
    } else {
        // A six-shooter: grip in the hand, the cylinder above it and the
        // barrel running up to the muzzle.
        cv.Box(0.0f, 0.44f, 0.07f, 0.58f, C(WOOD, 5), C(WOOD, 2));
        cv.Box(0.0f, 0.32f, 0.13f, 0.46f, C(METAL, 6), C(METAL, 3));
        for (int k = -1; k <= 1; ++k)
            cv.Box(0.07f * float(k), 0.33f, 0.01f, 0.45f, C(METAL, 3));
        WeaponBarrel(cv, 0.0f, 0.14f, 0.34f, 0.035f, 0.06f, 8);
        WeaponArm(cv, 0.02f, 0.58f, 0.17f, 0.10f);
        if (firing)
            WeaponFlash(cv, 0.0f, 0.07f);
    }
    return cv.Outlined(C(DUSK, 1));
}

std::vector<uint8_t> WaxArt_ShotIcon(const std::string& shape, int32_t w, int32_t h, bool lit)
{
    Canvas cv(w, h);
    const int bright = lit ? 4 : 0;
    if (shape == "shotgun" || shape == "dbshotgun" || shape == "sawed") {
        // A shell: a red paper case on a brass base.
        cv.Box(0.0f, 0.0f, 0.45f, 0.75f, C(BRICK, 6 + bright));
        cv.Box(0.0f, 0.75f, 0.5f, 1.0f, C(LAMP, 7 + bright));
    } else if (shape == "tnt") {
        cv.Box(0.0f, 0.15f, 0.4f, 1.0f, C(RUST, 6 + bright));
        cv.Box(0.1f, 0.0f, 0.08f, 0.15f, C(WOOD, 3 + bright));
    } else {
        // A cartridge: a brass case under a round lead bullet.
        cv.Box(0.0f, 0.4f, 0.45f, 1.0f, C(LAMP, 6 + bright));
        cv.Ellipse(0.0f, 0.4f, 0.4f, 0.35f, C(METAL, 5 + bright));
        cv.Box(0.0f, 0.4f, 0.45f, 1.0f, C(LAMP, 6 + bright));
        cv.Box(0.0f, 0.88f, 0.5f, 1.0f, C(LAMP, 4 + bright));
    }
    return cv.px;
}

std::vector<uint8_t> WaxArt_Puff(int32_t w, int32_t h, int32_t pose, int32_t poses, const char* ramp)
{
    const Ramp r = RampNamed(ramp, SAND);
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
