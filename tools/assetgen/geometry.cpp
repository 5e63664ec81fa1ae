/*
 * Builds triangle lists by appending to one Primitive. The flat shapes all go through Tri, which
 * settles winding and normal from an outward hint, while Cloth writes its own grid of shared
 * vertices. Nothing here clears the Primitive, so shapes can be stacked in one Part, and each call
 * numbers its vertices from the current size of positions.
 */
#include "assetgen/geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace assetgen {

void Part::Tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, const glm::vec3& hint, glm::vec2 ua, glm::vec2 ub,
               glm::vec2 uc) {
    glm::vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    // The cross product's length is twice the area. Dropping slivers avoids a division by zero and
    // lets a Prism end in radius 0, where half of each side quad collapses.
    if (len < 1e-7f) return;
    // With a (0,0,0), b (1,0,0), c (0,1,0) the normal is +z; a hint of -z swaps b and c, with
    // their uv, and negates it.
    if (glm::dot(n, hint) < 0) {
        std::swap(b, c);
        std::swap(ub, uc);
        n = -n;
    }
    n /= len;
    // Three new vertices per triangle, since shared ones could not hold separate flat normals.
    const auto at = static_cast<uint32_t>(prim.positions.size());
    prim.positions.insert(prim.positions.end(), {a, b, c});
    prim.normals.insert(prim.normals.end(), {n, n, n});
    prim.uv.insert(prim.uv.end(), {ua, ub, uc});
    prim.indices.insert(prim.indices.end(), {at, at + 1, at + 2});
}

// Split along a-c, so corners out of order would make the halves overlap. A bent quad shows a
// crease there.
void Part::Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                const glm::vec3& hint) {
    Tri(a, b, c, hint);
    Tri(a, c, d, hint);
}

void Part::Box(const glm::vec3& o, const glm::vec3& ax, const glm::vec3& ay, const glm::vec3& az,
               const glm::vec3& h) {
    const glm::vec3 x = ax * h.x, y = ay * h.y, z = az * h.z;
    for (int s : {-1, 1}) {
        const float f = static_cast<float>(s);
        Quad(o + f * x - y - z, o + f * x + y - z, o + f * x + y + z, o + f * x - y + z, f * ax);
        Quad(o + f * y - x - z, o + f * y + x - z, o + f * y + x + z, o + f * y - x + z, f * ay);
        Quad(o + f * z - x - y, o + f * z + x - y, o + f * z + x + y, o + f * z - x + y, f * az);
    }
}

void Part::Prism(const glm::vec3& a, const glm::vec3& b, float ra, float rb, int sides, bool capA,
                 bool capB) {
    const glm::vec3 axis = glm::normalize(b - a);
    // The helper must not be parallel to the axis, or the cross product vanishes; an upright prism
    // therefore takes x.
    const glm::vec3 helper = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 e1 = glm::normalize(glm::cross(axis, helper)), e2 = glm::cross(axis, e1);
    auto dir = [&](int i) {
        const float ang = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
        return e1 * std::cos(ang) + e2 * std::sin(ang);
    };
    for (int i = 0; i < sides; ++i) {
        const glm::vec3 d0 = dir(i), d1 = dir(i + 1);
        // The sum points out through the middle of the side, so at least 3 sides are needed:
        // opposite directions would cancel.
        const glm::vec3 hint = d0 + d1;
        Quad(a + d0 * ra, a + d1 * ra, b + d1 * rb, b + d0 * rb, hint);
        if (capB) Tri(b, b + d0 * rb, b + d1 * rb, axis);
        if (capA) Tri(a, a + d0 * ra, a + d1 * ra, -axis);
    }
}

// p is sampled only within 0..1, and nu and nv must be at least 1. A grid of 8 × 2 cells has 27
// points, stored twice because a vertex holds one normal: 54 vertices, 64 triangles.
void Part::Cloth(const std::function<glm::vec3(float, float)>& p, int nu, int nv) {
    const int cols = nu + 1, rows = nv + 1;
    std::vector<glm::vec3> pts, nrm;
    std::vector<glm::vec2> uvs;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(nu);
            const float v = static_cast<float>(j) / static_cast<float>(nv);
            // Normals from the surface's slopes; where it pinches to a point (a frond's tip), from a
            // wider step, else straight along the cloth's mean facing.
            glm::vec3 n(0);
            for (float e : {1e-3f, 0.25f / static_cast<float>(std::max(nu, nv)), 0.5f}) {
                const glm::vec3 du = p(std::min(u + e, 1.0f), v) - p(std::max(u - e, 0.0f), v);
                const glm::vec3 dv = p(u, std::min(v + e, 1.0f)) - p(u, std::max(v - e, 0.0f));
                n = glm::cross(du, dv);
                if (glm::length(n) > 1e-9f) break;
            }
            // The negated test also catches a NaN length.
            if (!(glm::length(n) > 1e-9f)) n = glm::cross(p(1, 0.5f) - p(0, 0.5f), p(0.5f, 1) - p(0.5f, 0));
            pts.push_back(p(u, v));
            nrm.push_back(glm::normalize(n));
            uvs.push_back({u, v});
        }
    for (int side = 0; side < 2; ++side) {
        const auto base = static_cast<uint32_t>(prim.positions.size());
        for (size_t k = 0; k < pts.size(); ++k) {
            prim.positions.push_back(pts[k]);
            prim.normals.push_back(side ? -nrm[k] : nrm[k]);
            prim.uv.push_back(uvs[k]);
        }
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                // With nu = 8 a row has 9 points, so cell i = 2, j = 1 has a = base + 11, b = 12,
                // c = 20, d = 21 on from base.
                const uint32_t a = base + static_cast<uint32_t>(j * cols + i), b = a + 1,
                               c = a + static_cast<uint32_t>(cols), d = c + 1;
                // cross(du, dv) is the normal of the winding a, b, d (u then v); the back face reverses it.
                if (side == 0)
                    prim.indices.insert(prim.indices.end(), {a, b, d, a, d, c});
                else
                    prim.indices.insert(prim.indices.end(), {a, d, b, a, c, d});
            }
    }
}

}  // namespace assetgen
