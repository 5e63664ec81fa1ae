#pragma once
// Building blocks of the generated models, in glTF coordinates: flat-shaded triangles oriented by
// an outward hint, quads, boxes, prisms and two-faced cloth grids.
#include <glm/glm.hpp>

#include <functional>

#include "assetgen/glb.h"

namespace assetgen {

struct Part {
    Primitive prim;

    // A flat triangle whose front (counter-clockwise) faces along hint; degenerate ones are dropped.
    void Tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, const glm::vec3& hint, glm::vec2 ua = {},
             glm::vec2 ub = {}, glm::vec2 uc = {});
    // The quad a-b-c-d (in order round its edge) facing along hint.
    void Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
              const glm::vec3& hint);
    // A box around centre with half extents along the three (orthogonal, unit) axes.
    void Box(const glm::vec3& centre, const glm::vec3& ax, const glm::vec3& ay, const glm::vec3& az,
             const glm::vec3& half);
    // A tapered prism from a to b (radii ra, rb) with the given number of sides, capped at the ends
    // asked for (segments of one trunk leave their inner ends open).
    void Prism(const glm::vec3& a, const glm::vec3& b, float ra, float rb, int sides, bool capA = true,
               bool capB = true);
    // A cloth surface p(u, v) over a grid of nu × nv cells, with both faces: smooth normals, uv (u, v).
    void Cloth(const std::function<glm::vec3(float, float)>& p, int nu, int nv);
};

}  // namespace assetgen
