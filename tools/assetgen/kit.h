#pragma once
// A modelling kit for the harbour's buildings and props: named materials, meshes grouped into child
// nodes (a building's body and its door), and placed shapes (boxes, beams, cylinders, roofs, windows)
// written through a placement transform of translation and a turn about +y. glTF coordinates: +y up,
// +z the model's front, origin at its foot.
#include <glm/glm.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assetgen/geometry.h"
#include "assetgen/glb.h"

namespace assetgen {

class Kit {
  public:
    // The index of the material of that name, added with the colour the first time.
    int M(const std::string& name, const glm::vec3& rgb, float roughness = 0.9f, bool doubleSided = false);
    // Shapes go into this child node from now on (made on first use, in order).
    void Group(const std::string& node);
    // Appends a shape built in local coordinates, through the placement.
    void Add(int mat, const Part& local);

    // Placement: an offset and a turn (radians, counter-clockwise seen from above) applied to shapes.
    glm::mat4 xf{1};
    struct Place {
        Place(Kit& k, const glm::vec3& at, float yaw = 0);
        ~Place();
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        Kit& kit;
        glm::mat4 saved;
    };

    void Box(int m, const glm::vec3& centre, const glm::vec3& half, float yaw = 0);
    void Span(int m, const glm::vec3& lo, const glm::vec3& hi) { Box(m, (lo + hi) * 0.5f, (hi - lo) * 0.5f); }
    // A square beam of thickness t from a to b (open ends: they are hidden in joints).
    void Beam(int m, const glm::vec3& a, const glm::vec3& b, float t, bool ends = false);
    void Cyl(int m, const glm::vec3& a, const glm::vec3& b, float ra, float rb, int sides, bool capA = true,
             bool capB = true);
    void Ball(int m, const glm::vec3& c, float r);  // an octahedron
    void Tri(int m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& hint);
    void Quad(int m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
              const glm::vec3& hint);
    void Quad2(int m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d);
    // A convex outline (x, z, counter-clockwise or not) raised from y0 to y1, with its top.
    void Extrude(int m, const std::vector<glm::vec2>& outline, float y0, float y1);
    // A gable roof over the rectangle ±hx × ±hz at height y (ridge along x, rise above y, eaves
    // overhanging by over); the gable ends in the wall material.
    void Gable(int roof, int wall, const glm::vec3& base, float hx, float hz, float rise, float over);
    // A hip roof: four slopes to a ridge along x.
    void Hip(int roof, const glm::vec3& base, float hx, float hz, float rise, float over);
    // A window in a wall whose outside faces +z turned by yaw: glass and two open shutters.
    void Window(int glass, int shutter, const glm::vec3& centre, float w, float h, float yaw = 0);
    // A cloth hanging in the plane x–y from its top edge (both faces, uv 0…1), swaying by sag along z.
    void Cloth(int m, const glm::vec3& topLeft, float w, float h, float sag, int nu = 2, int nv = 2);

    // The document: one root node named rootName with a child node per group.
    Document Done(const std::string& rootName);

  private:
    std::vector<MaterialDef> mats_;
    std::vector<std::string> groups_;
    int group_ = -1;
    std::map<std::pair<int, int>, Part> parts_;  // (group, material)
};

// Triangles of a document (for budgets).
size_t TriangleCount(const Document& doc);

}  // namespace assetgen
