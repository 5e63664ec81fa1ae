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
#include <memory>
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

    // Combine in three steps, for many roots at once: Gather and Apply belong to the main thread
    // (scene objects); Merge, which does the copying, touches nothing but the plan and reads the
    // pieces' meshes, so plans of different roots may be merged on worker threads. Nothing may
    // change the scene under a root between its Gather and its Apply.
    struct Work;
    struct Plan {
        Plan();
        ~Plan();
        Plan(Plan&&) noexcept;
        Plan& operator=(Plan&&) noexcept;
        std::unique_ptr<Work> work;
    };
    static Plan Gather(GameObject& root, const std::string& name = "Сборка");
    static void Merge(Plan& plan);
    static Result Apply(Plan& plan);
};

}  // namespace plat
