#pragma once
// The renderer's draw lists, built on the CPU: every visible sub-mesh of the active scene's enabled
// mesh renderers and 3D texts on active objects, opaque ones grouped by shader and material, blended
// ones from far to near. The lists keep their storage from frame to frame.
#include <glm/glm.hpp>

#include <vector>

#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/scene.h"

namespace plat::render {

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
};

struct DrawLists {
    std::vector<DrawItem> opaque, blended;
};

struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& viewProjection);
    bool Visible(const Bounds& b) const;
};

// Refills lists for a camera at cameraPos with that view-projection matrix.
void CollectDrawLists(const Scene& scene, const glm::mat4& viewProjection, const glm::vec3& cameraPos,
                      DrawLists& lists);

}  // namespace plat::render
