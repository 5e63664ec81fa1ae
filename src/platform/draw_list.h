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
};

struct DrawLists {
    std::vector<DrawItem> opaque, blended;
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

// The triangles one item draws, from the CPU arrays (an instanced mesh's source sub-mesh times its
// instances); a mesh whose arrays went to the GPU counts 0.
int64_t TrianglesOf(const DrawItem& item);
// The calls and triangles of the lists as they stand, each item one call.
DrawTally TallyOf(const DrawLists& lists);

struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& viewProjection);
    bool Visible(const Bounds& b) const;
};

// Refills lists for a camera at cameraPos with that view-projection matrix.
void CollectDrawLists(const Scene& scene, const glm::mat4& viewProjection, const glm::vec3& cameraPos,
                      DrawLists& lists);

}  // namespace plat::render
