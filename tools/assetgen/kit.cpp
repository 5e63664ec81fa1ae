/*
 * Gathers triangles in one buffer per pair of group and material, then packs the buffers into a
 * document. A shape is first built as a temporary Part in local coordinates, and Add carries it
 * through xf into the buffer of the current group. The current group and xf are shared state, so
 * both must be set before the shapes they should affect. Done copies what has been gathered so
 * far, so shapes added after it are absent from its result.
 */
#include "assetgen/kit.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace assetgen {

// The name alone decides: for a known name the colour, roughness and sidedness passed here are
// ignored.
int Kit::M(const std::string& name, const glm::vec3& rgb, float roughness, bool doubleSided) {
    for (size_t i = 0; i < mats_.size(); ++i)
        if (mats_[i].name == name) return static_cast<int>(i);
    // The -1 means no image. Entries are only appended, so an index handed out earlier stays
    // valid.
    mats_.push_back({name, glm::vec4(rgb, 1), -1, doubleSided, roughness});
    return static_cast<int>(mats_.size()) - 1;
}

void Kit::Group(const std::string& node) {
    // Naming an earlier group returns to it, so its shapes need not be added in one run.
    const auto it = std::find(groups_.begin(), groups_.end(), node);
    if (it != groups_.end()) {
        group_ = static_cast<int>(it - groups_.begin());
        return;
    }
    groups_.push_back(node);
    group_ = static_cast<int>(groups_.size()) - 1;
}

void Kit::Add(int mat, const Part& local) {
    // Without a group the key would hold -1, which the loop in Done does not visit, and the shape
    // would be lost.
    if (group_ < 0) Group("Здание");
    Primitive& dst = parts_[{group_, mat}].prim;
    // Normals take only the turn, not the offset. This holds for turns and moves; an uneven scale
    // in xf would tilt them wrongly.
    const glm::mat3 rot(xf);
    // The part's indices count from its own first vertex. With 24 vertices already stored, local
    // index 2 becomes 26.
    const auto base = static_cast<uint32_t>(dst.positions.size());
    for (size_t i = 0; i < local.prim.positions.size(); ++i) {
        dst.positions.push_back(glm::vec3(xf * glm::vec4(local.prim.positions[i], 1)));
        dst.normals.push_back(glm::normalize(rot * local.prim.normals[i]));
        // Missing uv are filled with zero so that the array stays as long as positions.
        dst.uv.push_back(i < local.prim.uv.size() ? local.prim.uv[i] : glm::vec2(0));
    }
    for (uint32_t i : local.prim.indices) dst.indices.push_back(base + i);
}

Kit::Place::Place(Kit& k, const glm::vec3& at, float yaw) : kit(k), saved(k.xf) {
    // The product is xf * move * turn: a point is turned about the local origin, then moved, then
    // taken through the outer placement. Nested places therefore add up.
    k.xf = glm::rotate(glm::translate(k.xf, at), yaw, glm::vec3(0, 1, 0));
}
Kit::Place::~Place() {
    kit.xf = saved;
}

void Kit::Box(int m, const glm::vec3& c, const glm::vec3& half, float yaw) {
    Part p;
    // The same sense of turn as Place, but about the box's own centre: a quarter turn takes its +z
    // side to +x.
    const glm::vec3 ax(std::cos(yaw), 0, -std::sin(yaw)), az(std::sin(yaw), 0, std::cos(yaw));
    p.Box(c, ax, {0, 1, 0}, az, half);
    Add(m, p);
}

void Kit::Beam(int m, const glm::vec3& a, const glm::vec3& b, float t, bool ends) {
    const glm::vec3 d = b - a;
    const float len = glm::length(d);
    // A beam without length has no direction to build a prism along.
    if (len < 1e-5f) return;
    Part p;
    // The prism takes a radius to its corners, which for a square of side t is t / √2: thickness
    // 0.1 gives 0.0707.
    p.Prism(a, b, t * 0.7071f, t * 0.7071f, 4, ends, ends);
    Add(m, p);
}

void Kit::Cyl(int m, const glm::vec3& a, const glm::vec3& b, float ra, float rb, int sides, bool capA,
              bool capB) {
    Part p;
    p.Prism(a, b, ra, rb, sides, capA, capB);
    Add(m, p);
}

void Kit::Ball(int m, const glm::vec3& c, float r) {
    Part p;
    const glm::vec3 ax[3] = {{r, 0, 0}, {0, r, 0}, {0, 0, r}};
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (int sz : {-1, 1}) {
                const glm::vec3 a = c + float(sx) * ax[0], b = c + float(sy) * ax[1],
                                d = c + float(sz) * ax[2];
                // One face per octant, joining three axis tips. The corner order turns over with
                // the signs, so the octant's direction is passed as the outward side.
                p.Tri(a, b, d, glm::vec3(sx, sy, sz));
            }
    Add(m, p);
}

void Kit::Tri(int m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& hint) {
    Part p;
    p.Tri(a, b, c, hint);
    Add(m, p);
}

void Kit::Quad(int m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
               const glm::vec3& hint) {
    Part p;
    p.Quad(a, b, c, d, hint);
    Add(m, p);
}

void Kit::Quad2(int m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d) {
    // Both sides get their own face, with opposite normals, so the quad shows even in a
    // single-sided material.
    const glm::vec3 n = glm::cross(b - a, c - a);
    Part p;
    p.Quad(a, b, c, d, n);
    p.Quad(a, b, c, d, -n);
    Add(m, p);
}

void Kit::Extrude(int m, const std::vector<glm::vec2>& o, float y0, float y1) {
    Part p;
    glm::vec2 mid(0);
    for (const auto& q : o) mid += q;
    mid /= static_cast<float>(o.size());
    for (size_t i = 0; i < o.size(); ++i) {
        const glm::vec2 a = o[i], b = o[(i + 1) % o.size()];
        // From the mean of the corners to the middle of the edge, which points outward on a convex
        // outline whichever way it runs.
        const glm::vec2 out = (a + b) * 0.5f - mid;
        p.Quad({a.x, y0, a.y}, {b.x, y0, b.y}, {b.x, y1, b.y}, {a.x, y1, a.y}, {out.x, 0, out.y});
        p.Tri({mid.x, y1, mid.y}, {a.x, y1, a.y}, {b.x, y1, b.y}, {0, 1, 0});
    }
    Add(m, p);
}

void Kit::Gable(int roof, int wall, const glm::vec3& b, float hx, float hz, float rise, float over) {
    const float th = 0.12f;
    const float slope = rise / hz;
    for (float s : {-1.0f, 1.0f}) {
        // The eave drops below the base so that the slope still meets the wall top at hz. With hz
        // 3, rise 2 and over 0.6 it lies 0.4 lower, at z 3.6.
        const glm::vec3 eave = b + glm::vec3(0, -over * slope, s * (hz + over)),
                        ridge = b + glm::vec3(0, rise, 0);
        const glm::vec3 along = glm::normalize(ridge - eave);
        const glm::vec3 n = glm::normalize(glm::vec3(0, hz, s * rise));
        Part p;
        // The slab is moved out by half its thickness, so its underside, not its middle, lies on
        // the line from eave to ridge.
        p.Box((eave + ridge) * 0.5f + n * (th * 0.5f), {1, 0, 0}, n, along,
              {hx + over * 0.6f, th * 0.5f, glm::length(ridge - eave) * 0.5f});
        Add(roof, p);
        // Here s picks the end in x, while above it picked the slope in z; one pass makes one of
        // each.
        Tri(wall, b + glm::vec3(s * hx, 0, hz), b + glm::vec3(s * hx, 0, -hz), b + glm::vec3(s * hx, rise, 0),
            {s, 0, 0});
    }
}

void Kit::Hip(int roof, const glm::vec3& b, float hx, float hz, float rise, float over) {
    const float ex = hx + over, ez = hz + over, y = b.y - over * rise / hz;
    // Shortening the ridge by hz at each end gives all four slopes the same pitch: hx 5 and hz 3
    // leave it from -2 to 2. When hx is not above hz it shrinks to a point and the roof is a
    // pyramid.
    const float ridge = std::max(0.0f, hx - hz);
    const glm::vec3 c0(b.x - ex, y, b.z - ez), c1(b.x + ex, y, b.z - ez), c2(b.x + ex, y, b.z + ez),
        c3(b.x - ex, y, b.z + ez);
    const glm::vec3 r0(b.x - ridge, b.y + rise, b.z), r1(b.x + ridge, b.y + rise, b.z);
    Part p;
    p.Quad(c3, c2, r1, r0, {0, 1, 1});
    p.Quad(c1, c0, r0, r1, {0, 1, -1});
    p.Tri(c2, c1, r1, {1, 1, 0});
    p.Tri(c0, c3, r0, {-1, 1, 0});
    // The underside of the eaves, so a low view does not look into the building.
    p.Quad(c0, c1, c2, c3, {0, -1, 0});
    Add(roof, p);
}

void Kit::Window(int glass, int shutter, const glm::vec3& c, float w, float h, float yaw) {
    Place at(*this, c, yaw);
    const float hw = w * 0.5f, hh = h * 0.5f;
    // Set 0.03 in front of the centre, so glass centred on the wall's face does not fight with it
    // for depth.
    Quad(glass, {-hw, -hh, 0.03f}, {hw, -hh, 0.03f}, {hw, hh, 0.03f}, {-hw, hh, 0.03f}, {0, 0, 1});
    for (float s : {-1.0f, 1.0f}) {
        // For a width of 1 the shutter runs from 0.525 to 0.975, its outer edge 0.03 further
        // forward than the inner.
        const float x0 = s * hw * 1.05f, x1 = s * (hw * 1.05f + hw * 0.9f);
        Quad(shutter, {x0, -hh, 0.05f}, {x1, -hh, 0.08f}, {x1, hh, 0.08f}, {x0, hh, 0.05f}, {0, 0, 1});
    }
}

void Kit::Cloth(int m, const glm::vec3& tl, float w, float h, float sag, int nu, int nv) {
    Part p;
    p.Cloth(
        [=](float u, float v) {
            // Zero at both side edges and largest halfway between them, growing downward: a sag of
            // 0.2 gives 0.06 at the top and 0.26 at the bottom.
            const float bulge = sag * std::sin(3.14159265f * u) * (0.3f + v);
            return tl + glm::vec3(u * w, -v * h, bulge);
        },
        nu, nv);
    Add(m, p);
}

Document Kit::Done(const std::string& rootName) {
    Document doc;
    // Copied whole, unused ones too, so the material indices in parts_ stay right.
    doc.materials = mats_;
    doc.nodes.push_back({rootName, {}, {1, 0, 0, 0}, glm::vec3(1), false, glm::mat4(1), -1, {}});
    doc.roots = {0};
    for (size_t g = 0; g < groups_.size(); ++g) {
        MeshDef mesh{groups_[g], {}};
        for (size_t m = 0; m < mats_.size(); ++m) {
            auto it = parts_.find({static_cast<int>(g), static_cast<int>(m)});
            if (it == parts_.end() || it->second.prim.indices.empty()) continue;
            Primitive prim = it->second.prim;
            prim.material = static_cast<int>(m);
            mesh.primitives.push_back(std::move(prim));
        }
        // An empty group gets neither mesh nor node, so the indices below come from the current
        // sizes and not from g.
        if (mesh.primitives.empty()) continue;
        doc.meshes.push_back(std::move(mesh));
        doc.nodes.push_back({groups_[g],
                             {},
                             {1, 0, 0, 0},
                             glm::vec3(1),
                             false,
                             glm::mat4(1),
                             static_cast<int>(doc.meshes.size()) - 1,
                             {}});
        doc.nodes[0].children.push_back(static_cast<int>(doc.nodes.size()) - 1);
    }
    return doc;
}

size_t TriangleCount(const Document& doc) {
    size_t n = 0;
    // Counts meshes, not nodes: a mesh shown by two nodes would count once.
    for (const auto& m : doc.meshes)
        for (const auto& p : m.primitives) n += p.indices.size() / 3;
    return n;
}

}  // namespace assetgen
