// The harbour town in one colonial style: plastered walls in warm tints on stone plinths, terracotta
// roofs, dark timber, shuttered windows; each building's trade told by what stands around it.
//
//   shared parts (style, house, door, barrels, crates, cannon)
//   the twelve service buildings and the small house
//   pier, forts, buoy and flag pole
#include "assetgen/harbour.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

#include "assetgen/kit.h"
#include "assetgen/ships.h"

namespace assetgen {

namespace {

using glm::vec2;
using glm::vec3;
constexpr float kPi = glm::pi<float>();

// ---- shared parts ------------------------------------------------------------------------------

struct Style {
    int wall, stone, roof, frame, glass, shutter, door, wood;
};

Style MakeStyle(Kit& k, const vec3& wall, const vec3& shutter, const vec3& roof = {0.66f, 0.31f, 0.2f}) {
    Style s{};
    s.wall = k.M("Wall", wall);
    s.stone = k.M("Stone", {0.6f, 0.58f, 0.53f}, 1.0f);
    s.roof = k.M("Roof", roof);
    s.frame = k.M("Frame", {0.88f, 0.86f, 0.8f});
    s.glass = k.M("Glass", {0.12f, 0.14f, 0.18f}, 0.3f);
    s.shutter = k.M("Shutter", shutter);
    s.door = k.M("Door", {0.4f, 0.24f, 0.13f});
    s.wood = k.M("Wood", {0.42f, 0.29f, 0.17f});
    return s;
}

// A plastered block on a plinth, walls from 0.25 to h, under a gable (or hip) roof with a cornice.
void House(Kit& k, const Style& s, const vec3& at, float w, float d, float h, float rise, bool hip = false) {
    const float hx = w * 0.5f, hz = d * 0.5f;
    k.Span(s.stone, at + vec3(-hx - 0.12f, -0.6f, -hz - 0.12f), at + vec3(hx + 0.12f, 0.25f, hz + 0.12f));
    k.Span(s.wall, at + vec3(-hx, 0.25f, -hz), at + vec3(hx, h, hz));
    k.Span(s.frame, at + vec3(-hx - 0.06f, h - 0.18f, -hz - 0.06f), at + vec3(hx + 0.06f, h, hz + 0.06f));
    if (hip)
        k.Hip(s.roof, at + vec3(0, h, 0), hx, hz, rise, 0.35f);
    else
        k.Gable(s.roof, s.wall, at + vec3(0, h, 0), hx, hz, rise, 0.35f);
}

// A row of windows across a front at z (centres xs, height y).
void Windows(Kit& k, const Style& s, const std::vector<float>& xs, float y, float z, float w = 0.55f,
             float h = 0.75f, int glass = -1) {
    for (float x : xs) k.Window(glass < 0 ? s.glass : glass, s.shutter, {x, y, z}, w, h);
}

// The door (its own node): a leaf in a frame with a lintel, on a wall whose face is at z.
void Door(Kit& k, const Style& s, const vec3& bottom, float w, float h, float yaw = 0) {
    k.Group("Дверь");
    {
        Kit::Place at(k, bottom, yaw);
        k.Span(s.door, {-w * 0.5f, 0.25f, -0.05f}, {w * 0.5f, h, 0.06f});
        k.Span(s.frame, {-w * 0.5f - 0.12f, 0.25f, -0.04f}, {-w * 0.5f, h + 0.12f, 0.1f});
        k.Span(s.frame, {w * 0.5f, 0.25f, -0.04f}, {w * 0.5f + 0.12f, h + 0.12f, 0.1f});
        k.Span(s.frame, {-w * 0.5f - 0.16f, h, -0.04f}, {w * 0.5f + 0.16f, h + 0.2f, 0.12f});
        k.Span(s.stone, {-w * 0.5f - 0.2f, 0, 0}, {w * 0.5f + 0.2f, 0.25f, 0.4f});  // the step
    }
    k.Group("Здание");
}

// A barrel standing (or lying along x) on the ground: two frustums bulging at the middle.
void Barrel(Kit& k, int m, const vec3& foot, float r = 0.28f, float h = 0.7f, bool lying = false) {
    const vec3 axis = lying ? vec3(1, 0, 0) : vec3(0, 1, 0);
    const vec3 a = lying ? foot + vec3(-h * 0.5f, r, 0) : foot;
    k.Cyl(m, a, a + axis * (h * 0.5f), r * 0.85f, r, 6, true, false);
    k.Cyl(m, a + axis * (h * 0.5f), a + axis * h, r, r * 0.85f, 6, false, true);
}

void Crate(Kit& k, int m, const vec3& foot, float size, float yaw = 0) {
    k.Box(m, foot + vec3(0, size * 0.5f, 0), vec3(size * 0.5f), yaw);
}

// A cannon on its carriage, muzzle towards +z turned by yaw; a fortress gun sits on a plain sledge.
void Cannon(Kit& k, int metal, int wood, const vec3& foot, float yaw, float len = 1.5f, bool wheels = true) {
    Kit::Place at(k, foot, yaw);
    k.Span(wood, {-0.3f, wheels ? 0.12f : 0.0f, -0.6f}, {0.3f, 0.42f, 0.45f});
    if (wheels)
        for (float x : {-0.34f, 0.34f})
            for (float z : {-0.4f, 0.3f})
                k.Cyl(wood, {x, 0.2f, z}, {x + (x > 0 ? 0.08f : -0.08f), 0.2f, z}, 0.2f, 0.2f, 5, false,
                      true);
    k.Cyl(metal, {0, 0.55f, -0.75f}, {0, 0.58f, -0.75f + len}, 0.2f, 0.12f, 6, false, true);
    k.Ball(metal, {0, 0.55f, -0.8f}, 0.14f);
}

void BallPile(Kit& k, int metal, const vec3& foot) {
    const float r = 0.13f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            k.Ball(metal, foot + vec3((float(i) - 1) * 2 * r, r, (float(j) - 0.5f) * 2 * r), r);
    k.Ball(metal, foot + vec3(-r, 2.4f * r, 0), r);
    k.Ball(metal, foot + vec3(r, 2.4f * r, 0), r);
}

// A striped awning sloping from the wall (z0, y0) out to (z1, y1) between x0 and x1.
void Awning(Kit& k, int a, int b, float x0, float x1, float z0, float y0, float z1, float y1, int strips) {
    for (int i = 0; i < strips; ++i) {
        const float u0 = x0 + (x1 - x0) * float(i) / float(strips),
                    u1 = x0 + (x1 - x0) * float(i + 1) / float(strips);
        k.Quad2(i % 2 ? b : a, {u0, y0, z0}, {u1, y0, z0}, {u1, y1, z1}, {u0, y1, z1});
        // The scalloped hem.
        k.Tri(i % 2 ? b : a, {u0, y1, z1}, {u1, y1, z1}, {(u0 + u1) * 0.5f, y1 - 0.18f, z1 + 0.01f},
              {0, 0, 1});
    }
}

// A market stall: table, four posts and a striped awning, its front towards +z.
void Stall(Kit& k, int wood, int a, int b, const std::vector<int>& goods, const vec3& at, float yaw) {
    Kit::Place p(k, at, yaw);
    k.Span(wood, {-0.9f, 0.0f, -0.45f}, {0.9f, 0.75f, 0.45f});
    for (float x : {-0.85f, 0.85f})
        for (float z : {-0.45f, 0.45f}) k.Beam(wood, {x, 0.75f, z}, {x, z < 0 ? 2.1f : 1.8f, z}, 0.09f);
    Awning(k, a, b, -1.0f, 1.0f, -0.55f, 2.15f, 0.75f, 1.75f, 4);
    for (size_t i = 0; i < goods.size(); ++i)
        k.Span(goods[i], {-0.75f + 0.5f * float(i), 0.75f, -0.3f}, {-0.35f + 0.5f * float(i), 0.98f, 0.3f});
}

}  // namespace

// ---- the service buildings ------------------------------------------------------------------------

Document Market() {
    Kit k;
    const Style s = MakeStyle(k, {0.91f, 0.82f, 0.56f}, {0.2f, 0.45f, 0.4f});
    const int red = k.M("Awning", {0.78f, 0.18f, 0.14f}, 1.0f, true);
    const int white = k.M("Canvas", {0.94f, 0.91f, 0.84f}, 1.0f, true);
    const int fruit = k.M("Fruit", {0.9f, 0.55f, 0.12f}), greens = k.M("Greens", {0.35f, 0.6f, 0.2f}),
              fish = k.M("Fish", {0.7f, 0.74f, 0.78f});
    // The hall at the back, its arcaded front at z = 0.
    House(k, s, {0, 0, -2.6f}, 9.0f, 4.4f, 3.1f, 1.4f, true);
    Windows(k, s, {-3.2f, -1.7f, 1.7f, 3.2f}, 1.6f, -0.4f);
    Door(k, s, {0, 0, -0.4f}, 1.3f, 1.9f);
    // A long awning over the hall's front, on posts.
    Awning(k, red, white, -4.4f, 4.4f, -0.4f, 2.9f, 1.1f, 2.45f, 8);
    for (float x : {-4.3f, -1.5f, 1.5f, 4.3f}) k.Beam(s.wood, {x, 0, 1.1f}, {x, 2.45f, 1.1f}, 0.12f);
    // Stalls in the square before it, and the goods about them.
    Stall(k, s.wood, red, white, {fruit, greens, fish}, {-3.0f, 0, 3.6f}, 0.15f);
    Stall(k, s.wood, white, red, {greens, fruit, fruit}, {3.0f, 0, 3.6f}, -0.15f);
    Crate(k, s.wood, {-0.6f, 0, 3.4f}, 0.6f, 0.3f);
    Crate(k, s.wood, {0.4f, 0, 3.7f}, 0.5f, -0.2f);
    k.Cyl(fruit, {-4.8f, 0, 2.2f}, {-4.8f, 0.45f, 2.2f}, 0.3f, 0.35f, 6);
    k.Cyl(greens, {4.8f, 0, 2.0f}, {4.8f, 0.45f, 2.0f}, 0.3f, 0.35f, 6);
    return k.Done("Рынок");
}

Document Tavern() {
    Kit k;
    const Style s = MakeStyle(k, {0.85f, 0.66f, 0.42f}, {0.45f, 0.2f, 0.15f});
    const int lamp = k.M("Lamp", {0.98f, 0.8f, 0.42f}, 0.5f);
    const int sign = k.M("Sign", {0.82f, 0.65f, 0.25f}), metal = k.M("Metal", {0.18f, 0.18f, 0.19f}, 0.5f);
    const int cask = k.M("Cask", {0.55f, 0.38f, 0.2f});
    House(k, s, {0, 0, -0.5f}, 8.0f, 6.0f, 3.4f, 1.7f);
    // The chimney at the back gable.
    k.Span(s.stone, {2.6f, 3.0f, -2.4f}, {3.3f, 5.9f, -1.7f});
    // Warm windows below, glass above, timber beams across the front.
    Windows(k, s, {-2.8f, 1.2f, 2.8f}, 1.15f, 2.5f, 0.65f, 0.7f, lamp);
    Windows(k, s, {-2.8f, -0.9f, 1.2f, 2.8f}, 2.65f, 2.5f, 0.55f, 0.65f);
    k.Span(s.wood, {-4.05f, 1.9f, 2.45f}, {4.05f, 2.05f, 2.6f});
    Door(k, s, {-0.9f, 0, 2.5f}, 1.0f, 1.55f);
    // The sign on its iron bracket over the door, turned to the street.
    k.Beam(metal, {0.1f, 2.35f, 2.5f}, {0.1f, 2.35f, 3.6f}, 0.07f);
    k.Beam(metal, {0.1f, 1.95f, 2.5f}, {0.1f, 2.35f, 3.1f}, 0.05f);
    k.Box(sign, {0.1f, 1.85f, 3.25f}, {0.06f, 0.38f, 0.34f}, 0.5f);
    k.Box(cask, {0.1f, 1.85f, 3.25f}, {0.08f, 0.16f, 0.12f}, 0.5f);
    // Barrels by the wall and a bench.
    Barrel(k, cask, {-3.2f, 0, 3.2f});
    Barrel(k, cask, {-2.6f, 0, 3.25f});
    Barrel(k, cask, {-2.9f, 0.7f, 3.2f}, 0.26f, 0.62f);
    Barrel(k, cask, {3.0f, 0, 3.4f}, 0.3f, 0.75f, true);
    k.Span(s.wood, {1.0f, 0.35f, 2.75f}, {2.6f, 0.47f, 3.15f});
    for (float x : {1.15f, 2.45f}) k.Span(s.wood, {x - 0.05f, 0, 2.8f}, {x + 0.05f, 0.35f, 3.1f});
    return k.Done("Таверна");
}

Document Warehouse() {
    Kit k;
    const Style s = MakeStyle(k, {0.74f, 0.66f, 0.55f}, {0.35f, 0.28f, 0.2f}, {0.55f, 0.3f, 0.22f});
    const int crate = k.M("Crate", {0.62f, 0.47f, 0.28f}), sack = k.M("Sack", {0.8f, 0.72f, 0.54f}),
              rope = k.M("Rope", {0.5f, 0.42f, 0.3f});
    House(k, s, {0, 0, -1.0f}, 9.6f, 6.8f, 3.8f, 1.3f);
    // Stone quoins at the corners.
    for (float x : {-4.85f, 4.85f}) k.Span(s.stone, {x - 0.2f, 0.25f, 2.2f}, {x + 0.2f, 3.6f, 2.5f});
    // The big double doors with their braces.
    Door(k, s, {0, 0, 2.4f}, 2.8f, 2.6f);
    k.Group("Дверь");
    k.Span(s.wood, {-0.04f, 0.3f, 2.45f}, {0.04f, 2.6f, 2.55f});
    k.Beam(s.wood, {-1.3f, 0.45f, 2.52f}, {-0.1f, 2.45f, 2.52f}, 0.1f);
    k.Beam(s.wood, {1.3f, 0.45f, 2.52f}, {0.1f, 2.45f, 2.52f}, 0.1f);
    k.Group("Здание");
    // The loft door and its hoist beam with a bale on the rope.
    k.Span(s.wood, {-0.5f, 2.95f, 2.38f}, {0.5f, 3.7f, 2.5f});
    k.Beam(s.wood, {0, 4.15f, 1.8f}, {0, 4.15f, 3.5f}, 0.18f);
    k.Beam(rope, {0, 4.1f, 3.35f}, {0, 2.6f, 3.35f}, 0.04f);
    k.Box(sack, {0, 2.35f, 3.35f}, {0.3f, 0.25f, 0.25f});
    Windows(k, s, {-3.4f, 3.4f}, 2.4f, 2.4f, 0.6f, 0.6f);
    // Crates and sacks stacked on both sides.
    Crate(k, crate, {-2.6f, 0, 3.4f}, 0.9f, 0.05f);
    Crate(k, crate, {-3.6f, 0, 3.3f}, 0.9f, -0.1f);
    Crate(k, crate, {-3.1f, 0.9f, 3.35f}, 0.8f, 0.2f);
    Crate(k, crate, {-4.3f, 0, 4.3f}, 0.7f, 0.4f);
    Crate(k, crate, {2.6f, 0, 3.5f}, 0.8f, 0.1f);
    Crate(k, crate, {3.5f, 0, 3.3f}, 0.9f, 0);
    for (int i = 0; i < 3; ++i)
        k.Box(sack, {3.0f + 0.55f * float(i), 0.2f, 4.4f}, {0.28f, 0.2f, 0.22f}, 0.2f * float(i));
    return k.Done("Склад");
}

Document Shipyard() {
    Kit k;
    const Style s = MakeStyle(k, {0.8f, 0.72f, 0.58f}, {0.3f, 0.35f, 0.45f}, {0.5f, 0.34f, 0.24f});
    const int timber = k.M("Timber", {0.66f, 0.5f, 0.3f}), plank = k.M("Planking", {0.55f, 0.4f, 0.24f});
    // The shed on one side, its door to the front.
    {
        Kit::Place turn(k, {3.2f, 0, -1.2f}, kPi * 0.5f);  // ridge along the shed's length
        House(k, s, {0, 0, 0}, 6.0f, 3.6f, 2.4f, 1.1f);
    }
    for (float z : {-3.0f, -0.6f}) k.Window(s.glass, s.shutter, {1.4f, 1.4f, z}, 0.6f, 0.7f, -kPi * 0.5f);
    Door(k, s, {3.2f, 0, 1.8f}, 1.3f, 1.6f);
    // The slipway: a plank ramp running down towards the water (−z), on sleepers.
    const float sx = -1.6f;
    auto rampY = [](float z) { return 0.45f + (z - 4.6f) * 0.06f; };
    for (float z = -4.5f; z <= 4.6f; z += 1.8f)
        k.Span(s.wood, {sx - 1.3f, rampY(z) - 0.4f, z - 0.15f}, {sx + 1.3f, rampY(z) - 0.25f, z + 0.15f});
    for (float x : {sx - 0.7f, sx + 0.7f})
        k.Beam(s.wood, {x, rampY(-5.0f) - 0.2f, -5.0f}, {x, rampY(4.8f) - 0.2f, 4.8f}, 0.2f, true);
    // The hull in frame on the ways: keel, stem, sternpost and ribs, propped by shores.
    const float keelLo = -3.6f, keelHi = 3.4f;
    k.Beam(timber, {sx, rampY(keelLo) - 0.1f, keelLo}, {sx, rampY(keelHi) - 0.1f, keelHi}, 0.22f, true);
    k.Beam(timber, {sx, rampY(keelLo) - 0.1f, keelLo}, {sx, rampY(keelLo) + 2.4f, keelLo - 0.9f}, 0.18f);
    k.Beam(timber, {sx, rampY(keelHi) - 0.1f, keelHi}, {sx, rampY(keelHi) + 2.1f, keelHi + 0.4f}, 0.18f);
    // Frames: bottom planked from the keel to the bilge, bare ribs above, a ribband along their heads.
    constexpr int kFrames = 5;
    vec3 keel[kFrames], bilge[2][kFrames], head[2][kFrames];
    for (int i = 0; i < kFrames; ++i) {
        const float z = keelLo + 0.7f + float(i) * 1.4f, y = rampY(z) - 0.1f;
        const float half = 1.15f * std::sin(kPi * (0.25f + 0.6f * float(i) / float(kFrames - 1))) + 0.1f;
        keel[i] = {sx, y, z};
        for (int sd = 0; sd < 2; ++sd) {
            const float side = sd ? 1.0f : -1.0f;
            bilge[sd][i] = {sx + side * half, y + 0.8f, z};
            head[sd][i] = {sx + side * half * 0.9f, y + 2.1f, z};
            k.Beam(timber, bilge[sd][i], head[sd][i], 0.12f);
            if (i > 0) k.Quad2(plank, keel[i - 1], bilge[sd][i - 1], bilge[sd][i], keel[i]);
        }
    }
    for (int sd = 0; sd < 2; ++sd) {
        k.Beam(timber, head[sd][0], head[sd][kFrames / 2], 0.1f);
        k.Beam(timber, head[sd][kFrames / 2], head[sd][kFrames - 1], 0.1f);
    }
    // Shores holding her upright, and a stack of timber.
    for (int i : {1, 3})
        for (int sd = 0; sd < 2; ++sd)
            k.Beam(s.wood, bilge[sd][i] + vec3(sd ? 1.0f : -1.0f, -bilge[sd][i].y, 0), bilge[sd][i], 0.12f);
    for (int i = 0; i < 4; ++i) {
        const float x = 2.4f + 0.42f * float(i % 3) + (i == 3 ? 0.2f : 0), y = i == 3 ? 0.55f : 0.2f;
        k.Cyl(timber, {x, y, 2.8f}, {x, y, 4.9f}, 0.2f, 0.2f, 5, false, true);
    }
    return k.Done("Верфь");
}

Document Armory() {
    Kit k;
    const Style s = MakeStyle(k, {0.66f, 0.64f, 0.6f}, {0.3f, 0.32f, 0.28f}, {0.42f, 0.3f, 0.26f});
    const int metal = k.M("Metal", {0.16f, 0.16f, 0.17f}, 0.45f),
              carriage = k.M("Carriage", {0.48f, 0.3f, 0.16f});
    House(k, s, {0, 0, -1.0f}, 8.6f, 6.0f, 3.2f, 1.3f, true);
    // Heavy stone bands and buttresses.
    for (float side : {-1.0f, 1.0f})  // broken for the door
        k.Span(s.stone, {side > 0 ? 0.85f : -4.35f, 0.25f, 1.95f}, {side > 0 ? 4.35f : -0.85f, 0.9f, 2.15f});
    for (float x : {-2.2f, 2.2f}) k.Span(s.stone, {x - 0.25f, 0.25f, 2.0f}, {x + 0.25f, 2.6f, 2.5f});
    Windows(k, s, {-3.3f, -1.1f, 1.1f, 3.3f}, 2.1f, 2.0f, 0.4f, 0.5f);
    Door(k, s, {0, 0, 2.0f}, 1.2f, 1.8f);
    k.Group("Дверь");
    for (float y : {0.7f, 1.4f}) k.Span(metal, {-0.6f, y, 2.06f}, {0.6f, y + 0.08f, 2.1f});
    k.Group("Здание");
    // Guns along the wall, muzzles out, and shot piled between them.
    Cannon(k, metal, carriage, {-3.3f, 0, 3.0f}, 0.0f);
    Cannon(k, metal, carriage, {-1.4f, 0, 3.3f}, 0.1f);
    Cannon(k, metal, carriage, {3.2f, 0, 3.0f}, -0.1f);
    BallPile(k, metal, {1.5f, 0, 3.1f});
    return k.Done("Оружейная");
}

Document Magazine() {
    Kit k;
    const Style s = MakeStyle(k, {0.62f, 0.6f, 0.55f}, {0.3f, 0.3f, 0.3f});
    const int earth = k.M("Earth", {0.42f, 0.5f, 0.28f}), metal = k.M("Metal", {0.16f, 0.16f, 0.17f}, 0.45f);
    const int powder = k.M("Powder", {0.35f, 0.25f, 0.15f}),
              danger = k.M("Banner", {0.75f, 0.15f, 0.12f}, 1.0f, true);
    // The earth mound over the vault: only the front and the roof's crown show.
    const float lo = -0.4f, top = 1.9f;
    const vec3 b0(-4.6f, lo, -4.4f), b1(4.6f, lo, -4.4f), b2(4.6f, lo, 1.6f), b3(-4.6f, lo, 1.6f);
    const vec3 t0(-2.6f, top, -2.6f), t1(2.6f, top, -2.6f), t2(2.6f, top, 0.2f), t3(-2.6f, top, 0.2f);
    k.Quad(earth, b3, b2, t2, t3, {0, 1, 1});
    k.Quad(earth, b1, b0, t0, t1, {0, 1, -1});
    k.Quad(earth, b2, b1, t1, t2, {1, 1, 0});
    k.Quad(earth, b0, b3, t3, t0, {-1, 1, 0});
    k.Quad(earth, t0, t1, t2, t3, {0, 1, 0});
    // The barrel vault's stone face coming out of the mound, half below ground.
    const int sides = 8;
    for (int i = 0; i < sides; ++i) {
        const float a0 = kPi * float(i) / float(sides), a1 = kPi * float(i + 1) / float(sides);
        const vec3 p0(2.0f * std::cos(a0), 2.0f * std::sin(a0) - 0.3f, 0),
            p1(2.0f * std::cos(a1), 2.0f * std::sin(a1) - 0.3f, 0);
        k.Quad(s.stone, p0 + vec3(0, 0, -1.0f), p1 + vec3(0, 0, -1.0f), p1 + vec3(0, 0, 2.4f),
               p0 + vec3(0, 0, 2.4f), (p0 + p1) * 0.5f + vec3(0, 0.3f, 0));
        k.Tri(s.wall, {0, -0.3f, 2.4f}, p0 + vec3(0, 0, 2.4f), p1 + vec3(0, 0, 2.4f), {0, 0, 1});
    }
    k.Span(s.stone, {-2.1f, -0.6f, -1.0f}, {2.1f, -0.3f, 2.5f});
    // Wing walls holding back the earth.
    for (float x : {-1.0f, 1.0f}) k.Box(s.stone, {x * 3.0f, 0.3f, 1.9f}, {1.1f, 0.6f, 0.18f}, x * 0.35f);
    // The heavy door, iron-bound, and a red warning flag.
    Door(k, s, {0, 0, 2.4f}, 1.1f, 1.35f);
    k.Group("Дверь");
    for (float y : {0.5f, 1.0f}) k.Span(metal, {-0.56f, y, 2.46f}, {0.56f, y + 0.09f, 2.5f});
    for (float x : {-0.3f, 0.3f}) k.Span(metal, {x - 0.04f, 0.3f, 2.46f}, {x + 0.04f, 1.3f, 2.5f});
    k.Group("Здание");
    k.Span(s.stone, {-0.35f, top - 0.1f, -1.6f}, {0.35f, top + 0.7f, -0.9f});  // the vent
    k.Beam(s.wood, {2.5f, 0, 2.6f}, {2.5f, 2.8f, 2.6f}, 0.08f);
    k.Cloth(danger, {2.55f, 2.75f, 2.6f}, 0.9f, 0.55f, 0.1f, 2, 1);
    Barrel(k, powder, {-2.3f, 0, 2.9f}, 0.24f, 0.55f);
    Barrel(k, powder, {-1.75f, 0, 3.1f}, 0.24f, 0.55f);
    return k.Done("Погреб");
}

Document Auction() {
    Kit k;
    const Style s = MakeStyle(k, {0.93f, 0.88f, 0.74f}, {0.2f, 0.3f, 0.5f});
    const int bronze = k.M("Bell", {0.8f, 0.6f, 0.25f}, 0.4f);
    const int banner = k.M("Banner", {0.62f, 0.12f, 0.16f}, 1.0f, true),
              gilt = k.M("Gilt", {0.88f, 0.7f, 0.26f}, 0.5f);
    // The hall with its gable to the front (a pediment over the door).
    {
        Kit::Place turn(k, {0, 0, -0.9f}, kPi * 0.5f);
        House(k, s, {0, 0, 0}, 6.4f, 7.6f, 3.6f, 1.8f);
    }
    k.Span(s.frame, {-3.85f, 3.42f, 2.25f}, {3.85f, 3.6f, 2.4f});
    for (float x : {-2.6f, 2.6f}) k.Span(s.frame, {x - 0.25f, 0.25f, 2.2f}, {x + 0.25f, 3.42f, 2.45f});
    Windows(k, s, {-1.6f, 1.6f}, 2.0f, 2.3f, 0.6f, 1.1f);
    Door(k, s, {0, 0, 2.3f}, 1.3f, 2.0f);
    k.Span(s.stone, {-1.8f, 0, 2.3f}, {1.8f, 0.15f, 3.4f});
    // The bell cote on the ridge over the front.
    const vec3 cote(0, 5.8f, 1.6f);
    k.Span(s.wall, cote + vec3(-0.55f, -0.75f, -0.55f), cote + vec3(0.55f, 0.2f, 0.55f));
    for (float x : {-0.45f, 0.45f})
        for (float z : {-0.45f, 0.45f})
            k.Beam(s.frame, cote + vec3(x, 0.2f, z), cote + vec3(x, 1.3f, z), 0.12f);
    k.Hip(s.roof, cote + vec3(0, 1.3f, 0), 0.6f, 0.6f, 0.6f, 0.1f);
    k.Cyl(bronze, cote + vec3(0, 0.45f, 0), cote + vec3(0, 1.15f, 0), 0.35f, 0.14f, 8);
    k.Ball(gilt, cote + vec3(0, 2.05f, 0), 0.12f);
    // Banners hanging either side of the door, gold hems.
    for (float x : {-2.6f, 2.6f}) {
        k.Beam(gilt, {x - 0.55f, 3.2f, 2.55f}, {x + 0.55f, 3.2f, 2.55f}, 0.06f);
        k.Cloth(banner, {x - 0.45f, 3.15f, 2.55f}, 0.9f, 1.8f, 0.05f, 1, 2);
        k.Tri(banner, {x - 0.45f, 1.35f, 2.56f}, {x + 0.45f, 1.35f, 2.56f}, {x, 0.95f, 2.56f}, {0, 0, 1});
        k.Tri(banner, {x - 0.45f, 1.35f, 2.56f}, {x + 0.45f, 1.35f, 2.56f}, {x, 0.95f, 2.56f}, {0, 0, -1});
    }
    return k.Done("Аукцион");
}

Document Workshop() {
    Kit k;
    const Style s = MakeStyle(k, {0.84f, 0.6f, 0.5f}, {0.25f, 0.35f, 0.25f});
    const int brick = k.M("Brick", {0.55f, 0.28f, 0.2f}), metal = k.M("Metal", {0.2f, 0.2f, 0.22f}, 0.45f);
    const int grind = k.M("Grindstone", {0.7f, 0.68f, 0.62f});
    House(k, s, {-1.3f, 0, -0.8f}, 6.6f, 6.0f, 2.8f, 1.4f);
    // The forge chimney at the gable, tall and square.
    k.Span(brick, {-5.3f, 0, -1.6f}, {-4.3f, 6.4f, -0.6f});
    k.Span(brick, {-5.4f, 6.2f, -1.7f}, {-4.2f, 6.5f, -0.5f});
    Windows(k, s, {-3.4f, 0.8f}, 1.5f, 2.2f, 0.7f, 0.7f);
    Door(k, s, {-1.3f, 0, 2.2f}, 1.1f, 1.6f);
    // The open lean-to with the grindstone, and the workbench and anvil out in the yard before it.
    const float x0 = 2.0f, x1 = 4.9f;
    for (float z : {-2.8f, 0.9f}) k.Beam(s.wood, {x1, 0, z}, {x1, 2.0f, z}, 0.16f);
    k.Quad2(s.roof, {x0, 2.7f, -3.1f}, {x1 + 0.3f, 2.0f, -3.1f}, {x1 + 0.3f, 2.0f, 1.2f}, {x0, 2.7f, 1.2f});
    k.Span(s.wood, {2.6f, 0.8f, 2.0f}, {4.5f, 0.95f, 2.9f});
    for (float x : {2.7f, 4.4f})
        for (float z : {2.1f, 2.8f}) k.Span(s.wood, {x - 0.05f, 0, z - 0.05f}, {x + 0.05f, 0.8f, z + 0.05f});
    k.Span(metal, {3.0f, 0.95f, 2.3f}, {3.6f, 1.05f, 2.6f});
    k.Span(s.wood, {3.3f, 0, 3.5f}, {3.8f, 0.5f, 4.0f});
    k.Span(metal, {3.25f, 0.5f, 3.55f}, {3.85f, 0.75f, 3.95f});
    k.Cyl(grind, {2.5f, 0.6f, -0.5f}, {2.72f, 0.6f, -0.5f}, 0.45f, 0.45f, 8);
    k.Span(s.wood, {2.45f, 0, -0.6f}, {2.8f, 0.3f, -0.4f});
    // Planks leaning on the wall.
    for (int i = 0; i < 3; ++i)
        k.Beam(s.wood, {-4.4f + 0.3f * float(i), 0, 2.9f}, {-4.5f + 0.3f * float(i), 1.9f, 2.35f}, 0.12f);
    return k.Done("Мастерская");
}

Document Bank() {
    Kit k;
    const Style s = MakeStyle(k, {0.92f, 0.9f, 0.84f}, {0.22f, 0.3f, 0.38f}, {0.5f, 0.52f, 0.55f});
    const int gilt = k.M("Gilt", {0.88f, 0.7f, 0.26f}, 0.5f),
              marble = k.M("Marble", {0.96f, 0.95f, 0.92f}, 0.6f);
    // A stepped stone podium and the strong block behind a portico.
    for (int i = 0; i < 3; ++i) {
        const float e = 0.3f * float(i);
        k.Span(s.stone, {-4.7f + e, -0.6f, -4.2f + e * 0.2f}, {4.7f - e, 0.2f + 0.2f * float(i), 3.9f - e});
    }
    k.Span(s.wall, {-4.0f, 0.6f, -3.6f}, {4.0f, 3.6f, 1.4f});
    k.Span(s.frame, {-4.15f, 3.6f, -3.75f}, {4.15f, 3.85f, 1.55f});
    k.Span(s.wall, {-4.0f, 3.85f, -3.6f}, {4.0f, 4.25f, 1.4f});  // the parapet
    Windows(k, s, {-3.0f, 3.0f}, 2.0f, 1.4f, 0.55f, 1.0f);
    Door(k, s, {0, 0.35f, 1.4f}, 1.2f, 1.95f);
    // Four columns carrying the entablature and the pediment with a golden coin.
    for (float x : {-2.4f, -0.85f, 0.85f, 2.4f}) {
        k.Span(marble, {x - 0.3f, 0.6f, 2.6f}, {x + 0.3f, 0.8f, 3.2f});
        k.Cyl(marble, {x, 0.8f, 2.9f}, {x, 3.3f, 2.9f}, 0.24f, 0.2f, 8, false, false);
        k.Span(marble, {x - 0.3f, 3.3f, 2.6f}, {x + 0.3f, 3.45f, 3.2f});
    }
    k.Span(marble, {-3.0f, 3.45f, 1.4f}, {3.0f, 3.95f, 3.3f});
    const vec3 l(-3.1f, 3.95f, 3.3f), r(3.1f, 3.95f, 3.3f), apex(0, 5.0f, 3.3f);
    k.Tri(marble, l, r, apex, {0, 0, 1});
    k.Quad(s.roof, l, apex, apex + vec3(0, 0, -1.9f), l + vec3(0, 0, -1.9f), {-1, 1, 0});
    k.Quad(s.roof, r, apex, apex + vec3(0, 0, -1.9f), r + vec3(0, 0, -1.9f), {1, 1, 0});
    k.Cyl(gilt, {0, 4.35f, 3.3f}, {0, 4.35f, 3.4f}, 0.35f, 0.35f, 8);
    // Gilded urns on the parapet corners.
    for (float x : {-3.8f, 3.8f}) k.Cyl(gilt, {x, 4.25f, 1.2f}, {x, 4.75f, 1.2f}, 0.18f, 0.1f, 6);
    return k.Done("Банк");
}

Document Governor() {
    Kit k;
    const Style s = MakeStyle(k, {0.95f, 0.93f, 0.88f}, {0.2f, 0.35f, 0.6f});
    const int banner = k.M("Banner", {0.85f, 0.72f, 0.3f}, 1.0f, true),
              pole = k.M("Pole", {0.9f, 0.9f, 0.88f}), gilt = k.M("Gilt", {0.88f, 0.7f, 0.26f}, 0.5f);
    // A two-storey residence with a hip roof and a projecting centre under a pediment.
    House(k, s, {0, 0, -1.2f}, 10.0f, 5.6f, 4.4f, 1.8f, true);
    {
        Kit::Place turn(k, {0, 0, 1.7f}, kPi * 0.5f);  // its gable to the front
        House(k, s, {0, 0, 0}, 1.4f, 3.6f, 4.6f, 1.1f);
    }
    Windows(k, s, {-4.0f, -2.7f, 2.7f, 4.0f}, 1.4f, 1.62f, 0.55f, 0.85f);
    Windows(k, s, {-4.0f, -2.7f, 2.7f, 4.0f}, 3.2f, 1.62f, 0.55f, 0.85f);
    Windows(k, s, {-0.9f, 0.9f}, 3.3f, 2.42f, 0.55f, 0.85f);
    // The balcony over the door.
    k.Span(s.frame, {-1.5f, 2.3f, 2.4f}, {1.5f, 2.42f, 3.1f});
    k.Span(s.frame, {-1.5f, 2.42f, 3.0f}, {1.5f, 2.85f, 3.1f});
    Door(k, s, {0, 0.45f, 2.4f}, 1.3f, 1.8f);
    // Broad steps up to it.
    for (int i = 0; i < 3; ++i)
        k.Span(s.stone, {-2.2f + 0.2f * float(i), -0.6f, 2.4f},
               {2.2f - 0.2f * float(i), 0.15f * float(i + 1), 4.4f - 0.5f * float(i)});
    // The flag on the roof.
    k.Cyl(pole, {0, 5.2f, -1.2f}, {0, 8.6f, -1.2f}, 0.07f, 0.05f, 5);
    k.Ball(gilt, {0, 8.65f, -1.2f}, 0.12f);
    k.Cloth(banner, {0.06f, 8.5f, -1.2f}, 1.6f, 1.0f, 0.15f, 3, 1);
    return k.Done("Резиденция");
}

Document Architect() {
    Kit k;
    const Style s = MakeStyle(k, {0.88f, 0.8f, 0.62f}, {0.4f, 0.25f, 0.2f});
    const int pole = k.M("Scaffold", {0.6f, 0.48f, 0.3f}), plank = k.M("Plank", {0.72f, 0.6f, 0.4f}),
              rope = k.M("Rope", {0.5f, 0.42f, 0.3f}), paper = k.M("Paper", {0.92f, 0.9f, 0.82f});
    // The office.
    House(k, s, {-1.8f, 0, -0.6f}, 5.6f, 5.4f, 3.0f, 1.5f);
    Windows(k, s, {-3.6f, 0.0f}, 1.6f, 2.1f, 0.7f, 0.8f);
    Door(k, s, {-1.8f, 0, 2.1f}, 1.0f, 1.6f);
    // A tower going up beside it: unfinished walls in scaffolding, a jib hoisting a stone.
    const float cx = 3.0f, cz = 0.4f, e = 1.75f;
    k.Span(s.stone, {cx - 1.5f, -0.6f, cz - 1.5f}, {cx + 1.5f, 0.25f, cz + 1.5f});
    k.Span(s.wall, {cx - 1.3f, 0.25f, cz - 1.3f}, {cx + 1.3f, 4.6f, cz - 0.9f});
    k.Span(s.wall, {cx - 1.3f, 0.25f, cz - 0.9f}, {cx - 0.9f, 5.3f, cz + 1.3f});
    k.Span(s.wall, {cx + 0.9f, 0.25f, cz - 0.9f}, {cx + 1.3f, 3.3f, cz + 1.3f});
    k.Span(s.wall, {cx - 0.9f, 0.25f, cz + 0.9f}, {cx + 0.9f, 1.6f, cz + 1.3f});
    for (float x : {-e, e})
        for (float z : {-e, e}) k.Beam(pole, {cx + x, 0, cz + z}, {cx + x, 5.9f, cz + z}, 0.1f);
    for (float y : {1.8f, 3.6f}) {
        for (float z : {-e, e}) k.Beam(pole, {cx - e, y, cz + z}, {cx + e, y, cz + z}, 0.08f);
        for (float x : {-e, e}) k.Beam(pole, {cx + x, y, cz - e}, {cx + x, y, cz + e}, 0.08f);
        k.Span(plank, {cx - e, y + 0.04f, cz + 1.35f}, {cx + e, y + 0.1f, cz + e + 0.1f});
        k.Span(plank, {cx + 1.35f, y + 0.04f, cz - e}, {cx + e + 0.1f, y + 0.1f, cz + e});
    }
    k.Beam(pole, {cx - e, 0, cz + e}, {cx + e, 3.6f, cz + e}, 0.07f);
    k.Beam(pole, {cx + e, 0, cz - e}, {cx + e, 3.6f, cz + e}, 0.07f);
    k.Beam(pole, {cx + e, 5.7f, cz + e}, {cx + e, 5.7f, cz + e + 1.6f}, 0.1f);
    k.Beam(pole, {cx + e, 4.4f, cz + e}, {cx + e, 5.7f, cz + e + 1.2f}, 0.07f);
    k.Beam(rope, {cx + e, 5.65f, cz + e + 1.5f}, {cx + e, 1.3f, cz + e + 1.5f}, 0.04f);
    k.Span(s.stone, {cx + e - 0.3f, 0.95f, cz + e + 1.25f}, {cx + e + 0.3f, 1.3f, cz + e + 1.75f});
    // Plans on a trestle table before the office.
    k.Span(s.wood, {-0.6f, 0.8f, 3.1f}, {0.8f, 0.88f, 3.9f});
    for (float x : {-0.5f, 0.7f}) k.Span(s.wood, {x - 0.04f, 0, 3.2f}, {x + 0.04f, 0.8f, 3.8f});
    k.Quad(paper, {-0.4f, 0.9f, 3.2f}, {0.5f, 0.9f, 3.2f}, {0.5f, 0.9f, 3.8f}, {-0.4f, 0.9f, 3.8f},
           {0, 1, 0});
    return k.Done("Архитектор");
}

Document Dyeworks() {
    Kit k;
    const Style s = MakeStyle(k, {0.78f, 0.74f, 0.82f}, {0.3f, 0.22f, 0.4f});
    const glm::vec3 dyes[5] = {{0.78f, 0.16f, 0.14f},
                               {0.16f, 0.3f, 0.66f},
                               {0.93f, 0.74f, 0.16f},
                               {0.2f, 0.52f, 0.28f},
                               {0.5f, 0.2f, 0.55f}};
    const char* names[5] = {"DyeRed", "DyeBlue", "DyeYellow", "DyeGreen", "DyePurple"};
    int dye[5];
    for (int i = 0; i < 5; ++i) dye[i] = k.M(names[i], dyes[i], 1.0f, true);
    // The dye house at the back.
    House(k, s, {0, 0, -2.6f}, 9.0f, 4.4f, 2.5f, 1.2f);
    Windows(k, s, {-3.0f, 3.0f}, 1.4f, -0.4f, 0.7f, 0.6f);
    Door(k, s, {0, 0, -0.4f}, 1.1f, 1.6f);
    k.Span(s.stone, {2.8f, 2.2f, -3.4f}, {3.4f, 4.6f, -2.8f});
    // Two drying frames in the yard with cloths in every dye.
    for (int f = 0; f < 2; ++f) {
        const float z = 1.6f + 2.0f * float(f);
        for (float x : {-4.3f, 4.3f}) k.Beam(s.wood, {x, 0, z}, {x, 2.7f, z}, 0.14f);
        k.Beam(s.wood, {-4.4f, 2.6f, z}, {4.4f, 2.6f, z}, 0.1f);
        for (int c = 0; c < 4; ++c) {  // a lane left free before the door
            const float x = (c < 2 ? -4.1f : 0.6f) + 1.8f * float(c % 2);
            const float drop = 1.4f + 0.3f * float((c + f) % 3);
            k.Cloth(dye[(c + 2 * f) % 5], {x, 2.55f, z}, 1.7f, drop, 0.12f, 2, 2);
        }
    }
    // Vats of dye by the door.
    for (int v = 0; v < 3; ++v) {
        const vec3 at(-3.6f + 1.1f * float(v), 0, 0.5f);
        k.Cyl(s.wood, at, at + vec3(0, 0.7f, 0), 0.45f, 0.5f, 8, false, false);
        k.Cyl(dye[v], at + vec3(0, 0.62f, 0), at + vec3(0, 0.63f, 0), 0.47f, 0.47f, 8, false, true);
    }
    return k.Done("Красильня");
}

Document HouseSmall() {
    Kit k;
    const Style s = MakeStyle(k, {0.9f, 0.85f, 0.72f}, {0.3f, 0.45f, 0.5f});
    House(k, s, {0, 0, -0.5f}, 5.6f, 4.4f, 2.4f, 1.3f);
    k.Span(s.stone, {1.6f, 2.0f, -1.9f}, {2.1f, 4.2f, -1.4f});
    Windows(k, s, {-1.6f, 1.6f}, 1.4f, 1.7f, 0.6f, 0.7f);
    Door(k, s, {0, 0, 1.7f}, 0.9f, 1.5f);
    return k.Done("Дом");
}

const std::vector<BuildingDef>& Buildings() {
    static const std::vector<BuildingDef> defs = {
        {"Market", Market}, {"Tavern", Tavern},     {"Warehouse", Warehouse}, {"Shipyard", Shipyard},
        {"Armory", Armory}, {"Magazine", Magazine}, {"Auction", Auction},     {"Workshop", Workshop},
        {"Bank", Bank},     {"Governor", Governor}, {"Architect", Architect}, {"Dyeworks", Dyeworks},
    };
    return defs;
}

// ---- pier, forts, buoy, flag pole ----------------------------------------------------------------

Document PierSection() {
    Kit k;
    const int deck = k.M("Deck", {0.6f, 0.47f, 0.32f}), deck2 = k.M("Plank", {0.52f, 0.4f, 0.27f}),
              pile = k.M("Pile", {0.32f, 0.24f, 0.16f}), rope = k.M("Rope", {0.55f, 0.47f, 0.33f}),
              iron = k.M("Metal", {0.15f, 0.15f, 0.16f}, 0.5f);
    k.Group("Причал");
    const float hw = 1.3f, h = kPierSection * 0.5f;
    // The deck, its boards across in two tones, on stringers and cross beams, all on four piles.
    k.Span(deck, {-hw, -0.12f, -h}, {hw, -0.01f, h});  // the boards stand a little proud of it
    for (int i = 1; i < 8; i += 2) {
        const float z0 = -h + kPierSection * float(i) / 8.0f, z1 = z0 + kPierSection / 8.0f;
        k.Quad(deck2, {-hw, 0, z0}, {hw, 0, z0}, {hw, 0, z1}, {-hw, 0, z1}, {0, 1, 0});
    }
    for (float x : {-0.9f, 0.9f}) k.Span(pile, {x - 0.1f, -0.36f, -h}, {x + 0.1f, -0.12f, h});
    for (float z : {-1.5f, 1.5f}) {
        k.Span(pile, {-hw - 0.1f, -0.5f, z - 0.12f}, {hw + 0.1f, -0.36f, z + 0.12f});
        for (float x : {-1.15f, 1.15f})
            k.Cyl(pile, {x, -2.6f, z}, {x, 0.25f, z}, 0.14f, 0.14f, 5, false, true);
    }
    // A bollard with a coiled rope on one side.
    k.Cyl(iron, {1.05f, 0, 0}, {1.05f, 0.35f, 0}, 0.11f, 0.13f, 6, false, true);
    k.Cyl(rope, {-0.9f, 0, 0.4f}, {-0.9f, 0.08f, 0.4f}, 0.3f, 0.3f, 6, false, true);
    return k.Done("Секция причала");
}

namespace {

// A wall between two points of an outline (x, z), from y 0 to h, with merlons on top.
void Rampart(Kit& k, int stone, int cap, const vec2& a, const vec2& b, float h, float t, int merlons) {
    const vec2 d = b - a;
    const float len = glm::length(d), yaw = std::atan2(-d.y, d.x);
    const vec2 m = (a + b) * 0.5f;
    k.Box(stone, {m.x, (h - 1.0f) * 0.5f, m.y}, {len * 0.5f + t * 0.5f, (h + 1.0f) * 0.5f, t * 0.5f}, yaw);
    for (int i = 0; i < merlons; ++i) {
        const float f = (float(i) + 0.5f) / float(merlons);
        const vec2 p = a + d * f;
        k.Box(cap, {p.x, h + 0.25f, p.y}, {len / float(merlons) * 0.25f, 0.25f, t * 0.5f}, yaw);
    }
}

}  // namespace

Document Fort(int level) {
    Kit k;
    const int stone = k.M("Stone", {0.62f, 0.6f, 0.55f}, 1.0f),
              cap = k.M("Coping", {0.72f, 0.7f, 0.64f}, 1.0f), yard = k.M("Yard", {0.55f, 0.5f, 0.4f}, 1.0f),
              metal = k.M("Metal", {0.15f, 0.15f, 0.16f}, 0.45f),
              wood = k.M("Carriage", {0.45f, 0.3f, 0.17f}), roof = k.M("Roof", {0.6f, 0.3f, 0.2f}),
              wall = k.M("Wall", {0.86f, 0.8f, 0.66f}),
              // Named for flag dressing: the fort flies its owner's colours like the port's pole.
        banner = k.M("Flag", {0.9f, 0.88f, 0.82f}, 1.0f, true), pole = k.M("Pole", {0.4f, 0.3f, 0.2f});
    k.Group(level == 1 ? "Редут" : level == 2 ? "Батарея" : "Крепость");
    // Outline: a square redoubt, an octagonal battery, a star fort of four bastions.
    std::vector<vec2> outline;
    const float r = level == 1 ? 7.0f : level == 2 ? 10.0f : 14.0f;
    const float h = level == 1 ? 2.2f : level == 2 ? 3.0f : 4.0f;
    const int corners = level == 1 ? 4 : 8;
    for (int i = 0; i < corners; ++i) {
        const float a = 2 * kPi * (float(i) + 0.5f) / float(corners);
        float rr = r;
        if (level == 3) rr = i % 2 ? r * 0.62f : r * 1.12f;  // bastion points and curtain corners
        outline.push_back(
            {rr * std::cos(a + (level == 3 ? -kPi / 8 : 0)), rr * std::sin(a + (level == 3 ? -kPi / 8 : 0))});
    }
    const float inner = level == 3 ? r * 0.62f : r * std::cos(kPi / float(corners));
    // The rampart walls with their merlons round a raised gun platform (a plinth below ground).
    for (size_t i = 0; i < outline.size(); ++i)
        Rampart(k, stone, cap, outline[i], outline[(i + 1) % outline.size()], h, 1.0f, level == 1 ? 3 : 2);
    const float deck = h - 0.45f;  // guns fire over the parapet
    {
        std::vector<vec2> fill;
        for (const auto& p : outline) fill.push_back(p * 0.94f);
        k.Extrude(yard, fill, -1.0f, deck);
    }
    const int guns = level == 1 ? 4 : level == 2 ? 8 : 12;
    for (int g = 0; g < guns; ++g) {
        float a = 2 * kPi * float(g) / float(guns);
        float dist = inner * 0.74f;
        if (level == 3) {  // three guns on each bastion
            a = kPi * 0.5f * float(g / 3) + (float(g % 3) - 1) * 0.3f;
            dist = r * 0.66f;
        }
        Cannon(k, metal, wood, {dist * std::cos(a), deck, dist * std::sin(a)},
               std::atan2(std::cos(a), std::sin(a)), 1.6f, false);
    }
    // The keep on the platform: a blockhouse, a round tower, or a keep with corner turrets and a flag.
    if (level == 1) {
        k.Span(wall, {-1.8f, deck, -1.5f}, {1.8f, deck + 2.2f, 1.5f});
        k.Hip(roof, {0, deck + 2.2f, 0}, 1.8f, 1.5f, 1.1f, 0.25f);
    } else if (level == 2) {
        k.Cyl(stone, {0, deck, 0}, {0, deck + 4.0f, 0}, 2.8f, 2.5f, 10, false, true);
        for (int i = 0; i < 8; ++i) {
            const float a = 2 * kPi * float(i) / 8.0f;
            k.Box(cap, {2.45f * std::cos(a), deck + 4.3f, 2.45f * std::sin(a)}, {0.45f, 0.3f, 0.25f},
                  -a + kPi * 0.5f);
        }
        k.Span(wall, {2.6f, deck, -5.6f}, {5.6f, deck + 1.9f, -3.4f});
        k.Gable(roof, wall, {4.1f, deck + 1.9f, -4.5f}, 1.5f, 1.1f, 0.8f, 0.2f);
    } else {
        const float top = deck + 4.5f;
        k.Span(stone, {-3.5f, deck, -3.5f}, {3.5f, top, 3.5f});
        for (float x : {-3.5f, 3.5f})
            for (float z : {-3.5f, 3.5f}) {
                k.Cyl(stone, {x, deck, z}, {x, top + 1.2f, z}, 1.1f, 1.0f, 8, false, true);
                k.Cyl(roof, {x, top + 1.2f, z}, {x, top + 2.6f, z}, 1.2f, 0.05f, 8, false, false);
            }
        for (int i = 0; i < 4; ++i) {
            const float a = kPi * 0.5f * float(i);
            k.Box(cap, {2.2f * std::cos(a), top + 0.3f, 2.2f * std::sin(a)}, {0.5f, 0.3f, 0.3f},
                  -a + kPi * 0.5f);
        }
        k.Cyl(pole, {0, top, 0}, {0, top + 5.0f, 0}, 0.1f, 0.07f, 5);
        k.Cloth(banner, {0.08f, top + 4.9f, 0}, 2.4f, 1.5f, 0.2f, 3, 1);
    }
    if (level < 3) {  // a flagstaff in the middle of the yard
        const float top = deck + (level == 1 ? 5.0f : 6.0f);
        k.Cyl(pole, {0, deck, 0}, {0, top, 0}, 0.1f, 0.07f, 5);
        k.Cloth(banner, {0.08f, top - 0.1f, 0}, 2.0f, 1.25f, 0.2f, 3, 1);
    }
    return k.Done(std::string("Форт ") + std::to_string(level));
}

Document Buoy() {
    Kit k;
    const int red = k.M("Paint", {0.78f, 0.14f, 0.12f}, 0.6f),
              white = k.M("Band", {0.93f, 0.92f, 0.88f}, 0.6f),
              iron = k.M("Metal", {0.18f, 0.18f, 0.2f}, 0.5f), lamp = k.M("Lamp", {1.0f, 0.85f, 0.4f}, 0.3f);
    k.Group("Буй");
    // A can buoy: a rounded foot under water, red below and a white band at the waterline (0.4).
    k.Cyl(red, {0, 0, 0}, {0, 0.2f, 0}, 0.25f, 0.5f, 8, true, false);
    k.Cyl(red, {0, 0.2f, 0}, {0, 0.55f, 0}, 0.5f, 0.5f, 8, false, false);
    k.Cyl(white, {0, 0.55f, 0}, {0, 0.8f, 0}, 0.5f, 0.48f, 8, false, false);
    k.Cyl(red, {0, 0.8f, 0}, {0, 0.95f, 0}, 0.48f, 0.3f, 8, false, true);
    // An iron cage carrying a lamp and a top mark.
    for (int i = 0; i < 3; ++i) {
        const float a = 2 * kPi * float(i) / 3.0f;
        k.Beam(iron, {0.3f * std::cos(a), 0.92f, 0.3f * std::sin(a)}, {0, 1.8f, 0}, 0.05f);
    }
    k.Cyl(lamp, {0, 1.45f, 0}, {0, 1.7f, 0}, 0.1f, 0.1f, 6);
    k.Cyl(red, {0, 1.8f, 0}, {0, 2.1f, 0}, 0.22f, 0.0f, 6, true, false);
    return k.Done("Буй");
}

Document FlagPole() {
    Kit k;
    const int stone = k.M("Stone", {0.62f, 0.6f, 0.55f}, 1.0f),
              pole = k.M("Pole", {0.92f, 0.91f, 0.87f}, 0.6f), gilt = k.M("Gilt", {0.88f, 0.7f, 0.26f}, 0.5f),
              rope = k.M("Rope", {0.6f, 0.55f, 0.45f});
    k.Group("Флагшток");
    // A stepped stone base, the white pole with a gilt truck, and the halyard.
    k.Span(stone, {-0.8f, -0.6f, -0.8f}, {0.8f, 0.25f, 0.8f});
    k.Span(stone, {-0.5f, 0.25f, -0.5f}, {0.5f, 0.6f, 0.5f});
    const float top = 7.6f;
    k.Cyl(pole, {0, 0.6f, 0}, {0, top, 0}, 0.11f, 0.07f, 6, false, true);
    k.Ball(gilt, {0, top + 0.1f, 0}, 0.16f);
    k.Beam(rope, {0.09f, 1.1f, 0.04f}, {0.09f, top - 0.05f, 0.04f}, 0.025f);
    k.Span(pole, {0.05f, 1.0f, -0.05f}, {0.25f, 1.2f, 0.05f});
    // The cloth: hoist at the pole, flying along +x; a flag texture's proportions (128 × 80).
    k.Group("Флаг");
    const int flag = k.M("Flag", {1, 1, 1}, 1.0f);
    const float len = 2.6f, height = len * 80.0f / 128.0f;
    Part cloth;
    cloth.Cloth(
        [=](float u, float v) {
            const float ripple = 0.08f * len * u * std::sin(kPi * 2.5f * u + 0.4f);
            return vec3(0.08f + len * u, top - 0.1f - height * v - 0.12f * u * u, ripple);
        },
        8, 2);
    k.Add(flag, cloth);
    Document doc = k.Done("Флагшток");
    // The flag shows the neutral flag until the game dresses it with the port's own.
    const Image neutral = assetgen::Flag(0);
    doc.images.push_back({"flag_neutral", Png(neutral.width, neutral.height, neutral.rgba)});
    for (auto& m : doc.materials)
        if (m.name == "Flag") m.image = 0;
    return doc;
}

}  // namespace assetgen
