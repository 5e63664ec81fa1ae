// Flags and sail patterns: simple shapes drawn with 4×4 supersampling, so edges stay clean when the
// textures are seen small and far away. Designs are our own: bands, crosses and emblems in strong
// colours that read at a distance.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

#include "assetgen/ships.h"

namespace assetgen {

const char* const kFlagNames[8] = {"flag_neutral", "flag_spain",  "flag_england",  "flag_france",
                                   "flag_holland", "flag_pirate", "flag_portugal", "flag_trade"};

namespace {

using Colour = glm::vec3;
// A design: the colour at (u, v), both 0…1 (u across from the hoist or the left, v down).
using Design = std::function<Colour(float, float)>;

Image Draw(int w, int h, const Design& d) {
    Image im{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4)};
    constexpr int kSub = 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Colour sum(0);
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx)
                    sum += d((static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSub) /
                                 static_cast<float>(w),
                             (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSub) /
                                 static_cast<float>(h));
            sum /= static_cast<float>(kSub * kSub);
            uint8_t* p =
                &im.rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::lround(std::clamp(sum[c], 0.0f, 1.0f) * 255));
            p[3] = 255;
        }
    return im;
}

// Shapes in a frame where the flag is `aspect` wide and 1 high (x = u · aspect, y = v).
bool Band(float v, float from, float to) {
    return v >= from && v < to;
}
bool Cross(float x, float y, float cx, float cy, float half) {
    return std::abs(x - cx) < half || std::abs(y - cy) < half;
}
bool Saltire(float u, float v, float half) {
    return std::abs(u - v) < half || std::abs(u + v - 1) < half;
}
bool Disc(float x, float y, float cx, float cy, float r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
}
// A five-pointed star of outer radius r.
bool Star(float x, float y, float cx, float cy, float r) {
    const float dx = x - cx, dy = y - cy;
    const float rad = std::sqrt(dx * dx + dy * dy);
    if (rad > r) return false;
    const float a = std::atan2(dx, -dy);
    const float sector = 2.0f * 3.14159265f / 5.0f;
    const float f = std::abs(std::fmod(a + 10 * sector, sector) - sector * 0.5f) / (sector * 0.5f);
    return rad < r * (0.42f + 0.58f * f * f);
}
// A skull with crossed bones, centred at (cx, cy) with size s; `hole` is true in the eyes and nose.
bool Skull(float x, float y, float cx, float cy, float s, bool* hole) {
    const float dx = (x - cx) / s, dy = (y - cy) / s;
    *hole = Disc(dx, dy, -0.17f, -0.05f, 0.11f) || Disc(dx, dy, 0.17f, -0.05f, 0.11f) ||
            (dy > 0.1f && dy < 0.2f && std::abs(dx) < 0.05f * (1 - (dy - 0.1f) / 0.1f) + 0.02f);
    const bool cranium = Disc(dx, dy, 0, -0.08f, 0.36f);
    const bool jaw = dy > 0.1f && dy < 0.38f && std::abs(dx) < 0.2f;
    const bool teethGap = dy > 0.27f && dy < 0.38f && std::fmod(dx + 1.0f, 0.1f) < 0.025f;
    // Bones: two bars crossing under the skull, knobbed at the ends.
    auto bone = [&](float sgn) {
        const float bx = dx, by = dy - 0.62f;
        const float along = (bx + sgn * by) / std::sqrt(2.0f), across = (by - sgn * bx) / std::sqrt(2.0f);
        if (std::abs(along) < 0.5f && std::abs(across) < 0.05f) return true;
        for (float e : {-0.5f, 0.5f})
            for (float o : {-0.05f, 0.05f})
                if (Disc(along, across, e, o, 0.06f)) return true;
        return false;
    };
    return ((cranium || jaw) && !teethGap) || bone(1) || bone(-1);
}

Colour Mix(const Colour& a, const Colour& b, float f) {
    return a + (b - a) * f;
}

const Colour kWhite(0.95f, 0.94f, 0.9f), kRed(0.74f, 0.12f, 0.1f), kGold(0.93f, 0.72f, 0.15f),
    kBlue(0.12f, 0.22f, 0.55f), kBlack(0.06f, 0.06f, 0.07f), kGreen(0.1f, 0.42f, 0.24f),
    kOrange(0.93f, 0.47f, 0.1f), kGrey(0.55f, 0.56f, 0.58f);

Colour FlagAt(int nation, float u, float v) {
    const float aspect = 1.6f, x = u * aspect, y = v;
    switch (nation) {
        case 1:  // gold field, red saltire, a gold band at the hoist
            if (u < 0.08f) return kRed;
            return Saltire(u, v, 0.09f) ? kRed : kGold;
        case 2:  // white field, red cross, a blue hoist stripe
            if (u < 0.1f) return kBlue;
            return Cross(x, y, aspect * 0.5f, 0.5f, 0.1f) ? kRed : kWhite;
        case 3:  // blue field, white border, a gold star
            if (u < 0.06f || u > 0.94f || v < 0.09f || v > 0.91f) return kWhite;
            return Star(x, y, aspect * 0.5f, 0.5f, 0.32f) ? kGold : kBlue;
        case 4:  // orange, white and blue bands, the white one wider
            return v < 0.3f ? kOrange : (v < 0.7f ? kWhite : kBlue);
        case 5: {  // black field, white skull and bones
            bool hole = false;
            const bool s = Skull(x, y, aspect * 0.5f, 0.4f, 0.6f, &hole);
            return s && !hole ? kWhite : kBlack;
        }
        case 6:  // green at the hoist, red field, a gold disc on the divide
            if (Disc(x, y, aspect * 0.36f, 0.5f, 0.24f))
                return Disc(x, y, aspect * 0.36f, 0.5f, 0.17f) ? kRed : kGold;
            return u < 0.36f ? kGreen : kRed;
        case 7: {  // merchant pennant: long tapering stripes, red and white, a blue chevron at the hoist
            const float taper = 0.5f - 0.42f * u;  // the cloth's half height along the fly
            if (std::abs(v - 0.5f) > taper) return Mix(kWhite, kGrey, 0.35f);
            if (x < 0.28f - std::abs(v - 0.5f) * 0.4f) return kBlue;
            const float band = (v - 0.5f) / taper;  // −1…1 across the pennant
            return std::abs(band) < 0.33f ? kWhite : kRed;
        }
        default:  // neutral: plain pale grey-white with a grey band
            return Band(v, 0.42f, 0.58f) ? kGrey : kWhite;
    }
}

// Canvas: off-white with faint seams between the cloths; the pattern is painted darker.
Colour SailAt(int pattern, float u, float v) {
    const float seam = std::abs(std::fmod(u * 8.0f, 1.0f) - 0.5f) > 0.46f ? 0.94f : 1.0f;
    const Colour canvas = Colour(0.97f, 0.96f, 0.92f) * seam;
    const Colour paint(0.3f, 0.28f, 0.26f);
    bool on = false;
    switch (pattern) {
        case 1:  // three broad horizontal stripes
            on = Band(v, 0.12f, 0.26f) || Band(v, 0.43f, 0.57f) || Band(v, 0.74f, 0.88f);
            break;
        case 2:
            on = Cross(u, v, 0.5f, 0.5f, 0.07f);
            break;
        case 3:
            on = Saltire(u, v, 0.075f);
            break;
        case 4: {  // compass rose: ring and an eight-pointed star
            const float dx = u - 0.5f, dy = v - 0.5f, r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx);
            const float k = std::abs(std::cos(2.0f * a));  // 1 on the four main points
            const float q = std::abs(std::cos(2.0f * a + 3.14159265f / 2.0f));
            const float reach = std::max(0.1f + 0.3f * std::pow(k, 6.0f), 0.08f + 0.17f * std::pow(q, 6.0f));
            on = (r > 0.3f && r < 0.34f) || r < reach;
            if (r < 0.035f) on = false;
            break;
        }
        case 5: {
            bool hole = false;
            on = Skull(u, v, 0.5f, 0.38f, 0.62f, &hole) && !hole;
            break;
        }
        default:
            break;
    }
    return on ? paint * seam : canvas;
}

}  // namespace

Image Flag(int nation) {
    return Draw(128, 80, [nation](float u, float v) { return FlagAt(nation, u, v); });
}

Image Sail(int pattern) {
    return Draw(128, 128, [pattern](float u, float v) { return SailAt(pattern, u, v); });
}

Image PuffMask(bool foam) {
    constexpr int kSize = 64;
    // Lobes of the smoke's outline and the bubbles of the foam, fixed.
    const float lobes[5] = {0.035f, -0.025f, 0.04f, -0.02f, 0.025f};
    const glm::vec3 bubbles[7] = {{0.32f, 0.38f, 0.07f}, {0.62f, 0.3f, 0.06f}, {0.7f, 0.6f, 0.08f},
                                  {0.4f, 0.68f, 0.06f},  {0.52f, 0.5f, 0.05f}, {0.25f, 0.56f, 0.05f},
                                  {0.58f, 0.76f, 0.05f}};
    const Image shade = Draw(kSize, kSize, [&](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f, r = std::sqrt(dx * dx + dy * dy) * 2;
        const float a = std::atan2(dy, dx);
        float edge = 0.92f;
        if (!foam)
            for (int i = 0; i < 5; ++i) edge += lobes[i] * std::cos(float(i + 3) * a + float(i));
        float m = std::clamp(1 - r / edge, 0.0f, 1.0f);
        m = m * m * (3 - 2 * m);  // smooth to the rim
        if (foam) {
            float fleck = 0;
            for (const auto& b : bubbles) {
                const float d = std::sqrt((u - b.x) * (u - b.x) + (v - b.y) * (v - b.y));
                fleck = std::max(fleck, std::clamp(1 - std::abs(d - b.z) / 0.02f, 0.0f, 1.0f));
            }
            m = std::clamp(m * (0.8f + 0.35f * fleck), 0.0f, 1.0f);
        } else {
            m *= 0.85f + 0.15f * std::cos(7 * u + 3 * v) * std::sin(5 * v - 2 * u);
        }
        return Colour(m);
    });
    Image im{kSize, kSize, std::vector<uint8_t>(static_cast<size_t>(kSize * kSize * 4))};
    for (size_t i = 0; i < im.rgba.size(); i += 4) {
        const uint8_t m = shade.rgba[i];
        const uint8_t grey = static_cast<uint8_t>(std::lround(255 * (0.7f + 0.3f * float(m) / 255)));
        im.rgba[i] = im.rgba[i + 1] = im.rgba[i + 2] = grey;
        im.rgba[i + 3] = m;
    }
    return im;
}

}  // namespace assetgen
