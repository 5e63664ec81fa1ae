#pragma once
// The renderer's draw lists, built on the CPU: every visible sub-mesh of the active scene's enabled
// mesh renderers and 3D texts on active objects, opaque ones grouped by shader and material, blended
// ones from far to near. The lists keep their storage from frame to frame.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/scene.h"

namespace plat::render {

struct DrawItem;
struct DrawLists;

struct Frustum {
    glm::vec4 planes[6] = {};  // none by default: everything is in view
    Frustum() = default;
    explicit Frustum(const glm::mat4& viewProjection);
    bool Visible(const Bounds& b) const;
};

struct DrawItem {
    Mesh* mesh;
    int sub;
    Material* material;
    const glm::mat4* model;  // the object's cached world matrix: valid until its pose next changes
    float depth;             // distance of the bounds centre from the camera
    // Where the renderer stands in creation order (object, then its place on the object): equal keys
    // keep that order.
    int object;
    uint64_t component;
    const GameObject* owner;  // the object drawn (for the draw dump)
    bool fogged;              // scenery in the lit program, so hidden beyond the fog's end (DrawLists)
    // Opaque items: the material's id, or for a tintable material the lowest id of the tintable ones
    // that draw alike but for their colour, so copies of one part in different paints make one run
    // (0: not given, the material alone counts).
    int look = 0;
};

struct DrawLists {
    std::vector<DrawItem> opaque, blended;
    Frustum view;  // what they were culled against (InstanceRuns culls a batch's pieces by it too)
    glm::vec3 eye{0};
    float fogEnd = 0;  // fogged items wholly beyond this distance from the eye are left out (0: none)
    // Whether a fogged item (or a batch's piece) with these world bounds is left out.
    bool InFog(const Bounds& b) const;
    // Scratch of CollectDrawLists: the opaque list's tintable materials with their looks.
    std::vector<std::pair<const Material*, int>> looks;
};

// What draws cost: calls, and triangles (an instanced draw's count times its instances).
struct DrawTally {
    int calls = 0;
    int64_t triangles = 0;
    void Add(int64_t indices, int instances) {
        ++calls;
        triangles += indices / 3 * (instances > 0 ? instances : 1);
    }
};

// Runs of the opaque list that one instanced call can draw: consecutive items of one material and one
// sub-mesh of one plain mesh (or static batches of that sub-mesh whose matrices are at hand), drawn by
// a built-in program, whose objects turn and scale evenly (so their normals turn with their matrix),
// or are stretched along their own axes with every normal along one of them (boxes: dashes, slabs).
// Harbour towns repeat their models island after island (buildings, forts, buoys, flag poles, each
// island's batch of palms), and each copy keeps its object, its pose and its renderer's materials: a
// lit door, a dressed flag or another fort level is another material or mesh, so another run. A run
// of one plain item is drawn as before, by its own model matrix. Only the pieces of a batch whose own
// bounds lie in view are listed (a batch covers a whole island, most of it behind or beside the
// camera), and a run left with none is no run.
// Items whose tintable materials differ only in colour (a ship's paint) share a run: each instance
// then takes its item's colour as its tint, and the run's first material gives the rest.
struct InstanceRun {
    size_t first = 0, count = 0;  // items of lists.opaque
    bool listed = false;          // drawn from the matrix list: a run of several items, or a batch
    size_t matrices = 0;          // listed: where its matrices start in the matrix list
    size_t instances = 0;         // and how many (a batch gives one per piece in view)
    // Listed: the matrices' frame, the lone batch's own model matrix (its pieces keep the matrices
    // they are drawn with alone); none: they are world matrices.
    const glm::mat4* frame = nullptr;
};
// The plain mesh and sub-mesh an item draws: its own, or a batch's source.
inline const Mesh* DrawnMesh(const DrawItem& it) {
    return it.mesh->instanced() ? it.mesh->instanceSource().get() : it.mesh;
}
inline int DrawnSub(const DrawItem& it) {
    return it.mesh->instanced() ? it.mesh->instanceSubMesh() : it.sub;
}
// Refills runs and matrices (each listed run's copies as 3×4s, in order) for the opaque list; tints,
// when given, gets each of those copies' material colour beside its matrix.
void InstanceRuns(const DrawLists& lists, std::vector<InstanceRun>& runs, std::vector<glm::mat4x3>& matrices,
                  std::vector<glm::vec4>* tints = nullptr);

// World-space labels: two or more consecutive items of the blended list (far to near) that are 3D
// text in one font material draw as one mesh, each vertex carrying its label's world matrix, in the same
// order, so the blending is as if drawn one by one. Anything else blended is a run of its own.
// Consecutive copies of one plain part in tintable materials alike but for colour (puffs of one mask)
// are one instanced call, their instances in the list's order.
struct BlendedRun {
    size_t first = 0, count = 0;  // items of lists.blended
    bool merged = false;          // drawn from LabelVertices
    bool listed = false;          // copies drawn instanced, `instances` matrices from `matrices` on
    size_t matrices = 0, instances = 0;
};
// Whether an item of the blended list may share such a mesh.
bool Mergeable(const DrawItem& it);
// matrices and tints, when given, get each listed run's world matrices and colours appended (after
// InstanceRuns' own).
void BlendedRuns(const DrawLists& lists, std::vector<BlendedRun>& runs,
                 std::vector<glm::mat4x3>* matrices = nullptr, std::vector<glm::vec4>* tints = nullptr);
// One merged label vertex: its place in the label's own frame, normal, uv, colour, and the label's
// world matrix as a 3×4, the way an instanced draw takes it.
struct LabelVertex {
    glm::vec3 position, normal;
    glm::vec2 uv;
    glm::vec4 color;
    glm::mat4x3 world;
};
// Refills vertices and (32-bit) indices with the run's labels, in order.
void LabelVertices(const DrawLists& lists, const BlendedRun& run, std::vector<LabelVertex>& vertices,
                   std::vector<uint32_t>& indices);

// The triangles one item draws, from the CPU arrays (an instanced mesh's source sub-mesh times its
// instances); a mesh whose arrays went to the GPU counts 0.
int64_t TrianglesOf(const DrawItem& item);
// The calls and triangles of the lists as the renderer draws them: a call per run of the opaque list
// (InstanceRuns: a listed run's triangles are its part's times its instances) and per run of the
// blended one (BlendedRuns).
DrawTally TallyOf(const DrawLists& lists);

// Refills lists for a camera at cameraPos with that view-projection matrix; fogEnd: where the distance
// fog hides everything (0: no fog).
void CollectDrawLists(const Scene& scene, const glm::mat4& viewProjection, const glm::vec3& cameraPos,
                      DrawLists& lists, float fogEnd = 0);

}  // namespace plat::render
