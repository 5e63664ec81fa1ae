// The palm: a curved, ringed trunk with a swelling foot, coconuts and a crown of creased, drooping
// fronds (one face drawn from both sides). The rock: a jittered lump with a smaller stone at its side,
// lighter where its faces look up. The wrecks: broken hull pieces built from one hull section, planked
// outside and inside, with spars, cloth and debris. All jitter is fixed, so every build gives the same
// shapes.
#include "assetgen/props.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <tuple>

#include "assetgen/geometry.h"
#include "assetgen/kit.h"

namespace assetgen {

namespace {

using glm::vec3;
constexpr float kPi = glm::pi<float>();

// A fixed hash in 0…1 (the same on every build and machine).
float Hash(int a, int b) {
    uint32_t h =
        static_cast<uint32_t>(a) * 0x9E3779B1u ^ (static_cast<uint32_t>(b) + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

}  // namespace

Document Palm() {
    Kit k;
    const int bark = k.M("Trunk", {0.45f, 0.34f, 0.22f}), ring = k.M("TrunkRing", {0.36f, 0.27f, 0.18f}),
              leaf = k.M("Leaves", {0.24f, 0.52f, 0.2f}, 0.8f, true),
              leaf2 = k.M("LeavesDark", {0.17f, 0.4f, 0.16f}, 0.8f, true),
              nut = k.M("Coconut", {0.4f, 0.3f, 0.14f});
    k.Group("Пальма");
    constexpr int kSegments = 6;
    const float height = 5.2f;
    auto axis = [&](float f) { return vec3(0.7f * f * f, height * f, 0.3f * f * f); };
    for (int i = 0; i < kSegments; ++i) {
        const float f0 = float(i) / kSegments, f1 = float(i + 1) / kSegments;
        const float r0 = 0.17f - 0.06f * f0 + (i == 0 ? 0.1f : 0), r1 = 0.17f - 0.06f * f1;
        k.Cyl(i % 2 ? ring : bark, axis(f0) - vec3(0, i == 0 ? 0.3f : 0, 0), axis(f1), r0, r1, 5, false,
              i + 1 == kSegments);
    }
    const vec3 top = axis(1);
    for (int n = 0; n < 3; ++n) {
        const float a = 2 * kPi * float(n) / 3 + 0.4f;
        k.Ball(nut, top + vec3(0.16f * std::cos(a), -0.18f, 0.16f * std::sin(a)), 0.12f);
    }
    constexpr int kFronds = 8;
    for (int f = 0; f < kFronds; ++f) {
        const float a = 2 * kPi * float(f) / kFronds + 0.25f * Hash(f, 1);
        const vec3 dir(std::cos(a), 0, std::sin(a)), side(-std::sin(a), 0, std::cos(a));
        const float len = 2.5f + 0.6f * Hash(f, 2), lift = 0.6f + 0.3f * Hash(f, 3);
        auto at = [=](float u, float v) {
            const float along = v * len;
            const float width = 0.46f * std::sin(kPi * std::min(1.0f, v * 1.1f + 0.06f));
            const float crease = 0.16f * width * (1 - std::abs(u - 0.5f) * 2);
            return top + dir * along + side * ((u - 0.5f) * 2 * width) +
                   vec3(0, lift * along - 0.95f * along * along / len + crease, 0);
        };
        // Flat facets (a smooth cloth's normals turn over at the pinched tip), each one triangle that
        // the double-sided material draws from both sides, the lit shader turning its normal to the
        // side in view: half the triangles of a face per side.
        constexpr int kAlong = 3;
        for (int j = 0; j < kAlong; ++j)
            for (int i = 0; i < 2; ++i) {
                const float u0 = 0.5f * float(i), u1 = u0 + 0.5f, v0 = float(j) / kAlong,
                            v1 = float(j + 1) / kAlong;
                const vec3 a = at(u0, v0), b = at(u1, v0), c = at(u0, v1), d = at(u1, v1);
                for (const auto& [p, q, r] : {std::tuple{a, b, d}, std::tuple{a, d, c}}) {
                    const vec3 n = glm::cross(q - p, r - p);
                    k.Tri(f % 2 ? leaf2 : leaf, p, q, r, n);
                }
            }
    }
    return k.Done("Пальма");
}

Document Rock() {
    Kit k;
    const int side = k.M("Rock", {0.52f, 0.5f, 0.47f}, 1.0f),
              top = k.M("RockTop", {0.62f, 0.6f, 0.55f}, 1.0f);
    k.Group("Камень");
    // A lump of rings round a peak; every point pushed by a fixed jitter. Faces that look up are lighter.
    auto lump = [&](const vec3& at, float size, int seed, int rings, int around) {
        auto point = [&](int r, int i) {
            if (r < 0) return at + vec3(0, -0.3f * size, 0);
            if (r == rings) return at + vec3(0.1f * size, 1.45f * size, -0.05f * size);
            const float f = float(r + 1) / float(rings + 1);
            const float a = 2 * kPi * (float(i % around) + 0.5f * float(r % 2)) / float(around);
            const float rad = size * (1.05f - 0.55f * f * f) * (0.8f + 0.35f * Hash(seed + r, i % around));
            return at + vec3(std::cos(a) * rad,
                             size * (0.15f + 1.2f * f) * (0.9f + 0.2f * Hash(seed - r, i % around)),
                             std::sin(a) * rad * 0.85f);
        };
        const vec3 centre = at + vec3(0, 0.6f * size, 0);
        for (int r = -1; r < rings; ++r)
            for (int i = 0; i < around; ++i) {
                const int j = i + 1;
                const vec3 a0 = point(r, i), a1 = point(r, j), b0 = point(r + 1, i + (r + 1) % 2),
                           b1 = point(r + 1, j + (r + 1) % 2);
                auto face = [&](const vec3& p, const vec3& q, const vec3& s) {
                    const vec3 out = (p + q + s) / 3.0f - centre;
                    vec3 n = glm::cross(q - p, s - p);
                    if (glm::dot(n, out) < 0) n = -n;
                    const float up = glm::length(n) > 1e-6f ? glm::normalize(n).y : 0;
                    k.Tri(up > 0.7f ? top : side, p, q, s, out);
                };
                if (r >= 0) face(a0, a1, b0);
                face(a1, b1, b0);
                if (r == -1) face(a0, a1, b1);
            }
    };
    lump({0, 0, 0}, 1.05f, 11, 2, 7);
    lump({1.1f, 0, 0.55f}, 0.45f, 37, 1, 5);
    return k.Done("Камень");
}

namespace {

// A hull piece from t0 to t1 (0 the transom, 1 the stem) of a hull `length` long and `beam` wide,
// waterline at y 0, planked outside (hull) and inside (inner); the transom is closed when t0 is 0.
// The station at the broken end (broken: 0 none, 1 at t0, 2 at t1) has its sides torn down.
void HullPiece(Kit& k, int hull, int inner, float length, float beam, float t0, float t1, int broken) {
    auto halfBeam = [&](float t) {
        if (t < 0.5f) return beam * 0.5f * (0.72f + 0.28f * std::sin(t / 0.5f * kPi * 0.5f));
        return beam * 0.5f * std::pow(std::max(0.0f, std::cos((t - 0.5f) / 0.5f * kPi * 0.5f)), 0.6f) + 0.02f;
    };
    constexpr int kStations = 6;
    auto section = [&](int i) {
        const float t = t0 + (t1 - t0) * float(i) / kStations;
        const float w = halfBeam(t), keel = 0.75f * (t > 0.85f ? 1 - 0.6f * (t - 0.85f) / 0.15f : 1.0f);
        const float rail = 0.75f + 0.35f * (2 * t - 1) * (2 * t - 1);
        std::vector<glm::vec2> p = {{0, -keel}, {0.55f * w, -0.85f * keel}, {w, -0.1f}, {0.92f * w, rail}};
        const bool torn = (broken == 1 && i == 0) || (broken == 2 && i == kStations);
        if (torn) {
            p[3].y = 0.1f + 0.3f * Hash(i, 5);
            p[3].x = w;
        }
        return std::make_pair(t, p);
    };
    for (int i = 0; i < kStations; ++i) {
        const auto [ta, a] = section(i);
        const auto [tb, b] = section(i + 1);
        const float za = (ta - 0.5f) * length, zb = (tb - 0.5f) * length;
        for (float sd : {1.0f, -1.0f})
            for (size_t e = 0; e + 1 < a.size(); ++e) {
                const vec3 p0(sd * a[e].x, a[e].y, za), p1(sd * a[e + 1].x, a[e + 1].y, za),
                    p2(sd * b[e + 1].x, b[e + 1].y, zb), p3(sd * b[e].x, b[e].y, zb);
                const glm::vec2 d = (a[e + 1] - a[e]) + (b[e + 1] - b[e]);
                const vec3 out(sd * d.y, -d.x, 0);
                k.Quad(hull, p0, p1, p2, p3, out);
                k.Quad(inner, p0, p1, p2, p3, -out);
            }
    }
    if (t0 == 0) {
        const auto [t, p] = section(0);
        const float z = (t - 0.5f) * length;
        for (size_t e = 0; e + 1 < p.size(); ++e) {
            k.Quad2(hull, {p[e].x, p[e].y, z}, {p[e + 1].x, p[e + 1].y, z}, {-p[e + 1].x, p[e + 1].y, z},
                    {-p[e].x, p[e].y, z});
        }
    }
}

// Floating planks and a cask about a wreck, at waterline height.
void Debris(Kit& k, int wood, int cask, int seed, int planks) {
    for (int i = 0; i < planks; ++i) {
        const float a = 2 * kPi * Hash(seed, i), d = 2.6f + 1.2f * Hash(seed + 1, i);
        k.Box(wood, {d * std::cos(a), 0.02f, d * std::sin(a) * 1.3f},
              {0.12f, 0.05f, 0.6f + 0.4f * Hash(seed + 2, i)}, kPi * Hash(seed + 3, i));
    }
    k.Cyl(cask, {-1.6f, 0.0f, 3.3f}, {-1.0f, 0.05f, 3.3f}, 0.24f, 0.24f, 6);
}

}  // namespace

Document Wreck(int n) {
    Kit k;
    const int hull = k.M("Hull", {0.3f, 0.21f, 0.13f}), inner = k.M("Inside", {0.2f, 0.14f, 0.09f}),
              wood = k.M("Wood", {0.5f, 0.38f, 0.24f}), sail = k.M("Sail", {0.78f, 0.74f, 0.64f}, 1.0f, true),
              cask = k.M("Cask", {0.48f, 0.33f, 0.18f});
    k.Group("Обломки");
    const float length = 6.5f, beam = 2.2f;
    const glm::mat4 base = k.xf;
    if (n == 1) {
        // The stern half, listing to port, ribs torn at the break, the mizzen a stump.
        k.xf = glm::translate(base, vec3(0, 0.05f, 1.2f)) * glm::rotate(glm::mat4(1), 0.32f, vec3(0, 0, 1));
        HullPiece(k, hull, inner, length, beam, 0.0f, 0.55f, 2);
        const float zb = 0.05f * length;
        for (float x : {-0.8f, -0.3f, 0.4f, 0.85f})
            k.Beam(wood, {x, 0.0f, zb}, {x * 1.1f, 0.7f + 0.5f * Hash(int(x * 10), 1), zb + 0.25f}, 0.1f);
        k.Span(wood, {-0.95f, 0.35f, -2.9f}, {0.95f, 0.45f, -0.4f});
        k.Cyl(wood, {0, 0.4f, -1.6f}, {0.2f, 1.9f, -1.9f}, 0.14f, 0.11f, 5);
        k.xf = base;
        Debris(k, wood, cask, 3, 3);
    } else if (n == 2) {
        // A whole hull capsized: the bottom and keel show above the water.
        k.xf = glm::translate(base, vec3(0, 0.3f, 0)) * glm::rotate(glm::mat4(1), kPi - 0.22f, vec3(0, 0, 1));
        HullPiece(k, hull, inner, length, beam, 0.0f, 1.0f, 0);
        k.Beam(wood, {0, -0.78f, -3.3f}, {0, -0.78f, 3.0f}, 0.14f, true);
        k.Span(wood, {-0.05f, -0.1f, -3.45f}, {0.05f, -0.75f, -3.2f});
        k.xf = base;
        Debris(k, wood, cask, 7, 4);
    } else {
        // The bow going down by the stern: bowsprit up, a torn sail draped over the foremast.
        k.xf = glm::translate(base, vec3(0, -0.5f, -0.6f)) * glm::rotate(glm::mat4(1), -0.38f, vec3(1, 0, 0));
        HullPiece(k, hull, inner, length, beam, 0.45f, 1.0f, 1);
        k.Beam(wood, {0, 0.9f, 3.2f}, {0, 1.9f, 5.0f}, 0.13f, true);
        k.Span(wood, {-0.85f, 0.45f, -0.1f}, {0.85f, 0.55f, 2.6f});
        // The foremast sprung and leaning, its yard askew, the sail hanging in rags.
        k.Cyl(wood, {0, 0.5f, 1.2f}, {0.9f, 2.8f, 0.8f}, 0.13f, 0.1f, 5);
        k.Beam(wood, {-0.4f, 2.95f, 0.85f}, {1.9f, 2.3f, 0.85f}, 0.09f);
        const vec3 y0(-0.3f, 2.85f, 0.9f), y1(1.75f, 2.28f, 0.9f);
        k.Quad2(sail, y0, y1, y1 + vec3(-0.1f, -0.9f, 0.2f), y0 + vec3(0.2f, -1.3f, 0.25f));
        k.Quad2(sail, y0 + vec3(0.2f, -1.3f, 0.25f), y0 + vec3(0.9f, -1.15f, 0.22f),
                y0 + vec3(0.75f, -1.75f, 0.3f), y0 + vec3(0.35f, -1.9f, 0.3f));
        k.Tri(sail, y1 + vec3(-0.1f, -0.9f, 0.2f), y1 + vec3(-0.6f, -0.85f, 0.2f),
              y1 + vec3(-0.35f, -1.5f, 0.3f), {0, 0, 1});
        k.Tri(sail, y1 + vec3(-0.1f, -0.9f, 0.2f), y1 + vec3(-0.6f, -0.85f, 0.2f),
              y1 + vec3(-0.35f, -1.5f, 0.3f), {0, 0, -1});
        k.xf = base;
        Debris(k, wood, cask, 11, 5);
    }
    return k.Done("Обломки " + std::to_string(n));
}

}  // namespace assetgen
