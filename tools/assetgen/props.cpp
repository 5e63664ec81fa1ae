// The palm: a leaning, segmented trunk and a crown of drooping fronds (both faces). The rock: a
// squashed, jittered octahedron-like lump with a fixed jitter, so every build gives the same shape.
#include "assetgen/props.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

#include "assetgen/geometry.h"

namespace assetgen {

Document Palm() {
    Document doc;
    doc.materials = {{"Trunk", {0.45f, 0.34f, 0.22f, 1}, -1, false, 0.9f},
                     {"Leaves", {0.24f, 0.5f, 0.2f, 1}, -1, false, 0.8f}};
    Part trunk, leaves;
    constexpr int kSegments = 5;
    const float height = 5.0f;
    auto axis = [&](float f) { return glm::vec3(0.6f * f * f, height * f, 0.25f * f * f); };
    for (int i = 0; i < kSegments; ++i) {
        const float f0 = static_cast<float>(i) / kSegments, f1 = static_cast<float>(i + 1) / kSegments;
        trunk.Prism(axis(f0), axis(f1), 0.2f - 0.07f * f0, 0.17f - 0.07f * f1, 5, false, i + 1 == kSegments);
    }
    const glm::vec3 top = axis(1);
    constexpr int kFronds = 7;
    for (int k = 0; k < kFronds; ++k) {
        const float a = glm::two_pi<float>() * static_cast<float>(k) / kFronds + 0.3f;
        const glm::vec3 dir(std::cos(a), 0, std::sin(a)), side(-std::sin(a), 0, std::cos(a));
        const float len = 2.4f + 0.3f * static_cast<float>(k % 3);
        leaves.Cloth(
            [=](float u, float v) {
                const float along = v * len;
                const float width = 0.45f * std::sin(glm::pi<float>() * std::min(1.0f, v * 1.15f + 0.05f));
                return top + dir * along + side * ((u - 0.5f) * 2 * width) +
                       glm::vec3(0, 0.5f * along - 0.35f * along * along / len * 1.8f, 0) +
                       glm::vec3(0, -std::abs(u - 0.5f) * 0.3f, 0);
            },
            1, 3);
    }
    trunk.prim.material = 0;
    leaves.prim.material = 1;
    doc.meshes.push_back({"Пальма", {std::move(trunk.prim), std::move(leaves.prim)}});
    doc.nodes.push_back({"Пальма", {}, {1, 0, 0, 0}, glm::vec3(1), false, glm::mat4(1), 0, {}});
    doc.roots = {0};
    return doc;
}

Document Rock() {
    Document doc;
    doc.materials = {{"Rock", {0.52f, 0.5f, 0.47f, 1}, -1, false, 1.0f}};
    Part rock;
    // A lump of two rings and two poles, each point pushed by a fixed jitter.
    constexpr int kRing = 7;
    const float jitter[2][kRing] = {{1.0f, 0.82f, 1.12f, 0.9f, 1.05f, 0.78f, 0.95f},
                                    {0.85f, 1.0f, 0.75f, 1.1f, 0.8f, 0.95f, 1.05f}};
    auto ring = [&](int r, int i) {
        const float a =
            glm::two_pi<float>() * (static_cast<float>(i % kRing) + 0.5f * static_cast<float>(r)) / kRing;
        const float rad = (r == 0 ? 1.1f : 0.8f) * jitter[r][i % kRing];
        return glm::vec3(std::cos(a) * rad, r == 0 ? 0.35f : 1.05f, std::sin(a) * rad * 0.85f);
    };
    const glm::vec3 bottom(0, -0.3f, 0), peak(0.15f, 1.5f, -0.1f), centre(0, 0.6f, 0);
    for (int i = 0; i < kRing; ++i) {
        const glm::vec3 a0 = ring(0, i), a1 = ring(0, i + 1), b0 = ring(1, i), b1 = ring(1, i + 1);
        rock.Tri(bottom, a1, a0, (a0 + a1) * 0.5f - centre + glm::vec3(0, -1, 0));
        rock.Tri(a0, a1, b0, (a0 + a1 + b0) / 3.0f - centre);
        rock.Tri(a1, b1, b0, (a1 + b1 + b0) / 3.0f - centre);
        rock.Tri(b0, b1, peak, (b0 + b1 + peak) / 3.0f - centre);
    }
    rock.prim.material = 0;
    doc.meshes.push_back({"Камень", {std::move(rock.prim)}});
    doc.nodes.push_back({"Камень", {}, {1, 0, 0, 0}, glm::vec3(1), false, glm::mat4(1), 0, {}});
    doc.roots = {0};
    return doc;
}

}  // namespace assetgen
