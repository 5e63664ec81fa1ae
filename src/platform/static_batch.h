#pragma once
// Static batching: the meshes of objects marked static (GameObject::isStatic) under a root, merged
// at build time into one mesh per material, so scenery of many small pieces (palms, rocks, houses,
// pier sections) costs a few draw calls instead of one per piece and material.
//
// The merged meshes are new children of the root, in the root's own frame; every merged piece keeps
// its object (name, pose, colliders, other components) and loses only what was merged: the merged
// sub-meshes' material slots, and its MeshRenderer and MeshFilter once nothing is left to draw. So
// lookups by name still find the pieces, and what could be picked or hit still can; what had no
// collider gets none. Only opaque sub-meshes of readable meshes are merged (blended ones are drawn
// far to near, piece by piece); a batch stays under 65536 vertices, so its indices are 16-bit, and a
// single piece larger than that keeps its own 32-bit mesh.
#include <string>

#include "platform/scene.h"

namespace plat {

struct StaticBatch {
    struct Result {
        int pieces = 0;   // sub-meshes merged
        int batches = 0;  // merged meshes made
        int vertices = 0;
    };
    // Merges the enabled mesh renderers of the active static objects below root (an object counts as
    // static when it or an ancestor below root is marked). name: the merged objects' names begin with
    // it, followed by the material's name.
    static Result Combine(GameObject& root, const std::string& name = "Сборка");
};

}  // namespace plat
