#pragma once
// Static batching: the meshes of objects marked static (GameObject::isStatic) under a root, drawn
// instanced, so scenery of many small pieces (palms, rocks, houses, pier sections) costs one draw
// call per model part and material instead of one per piece, and nothing is copied: every model's
// mesh is uploaded once and each batch holds only a 3×4 matrix per piece.
//
// A batch is a new child of the root holding an instanced mesh (Mesh::SetInstances) of one sub-mesh
// of one source mesh with one material, its matrices in the root's frame. Every batched piece keeps
// its object (name, pose, colliders, other components) and loses only what was batched: the batched
// sub-meshes' material slots, and its MeshRenderer and MeshFilter once nothing is left to draw. So
// lookups by name still find the pieces, and what could be picked or hit still can; what had no
// collider gets none. Only opaque sub-meshes drawn by the built-in programs are batched (blended ones
// are drawn far to near, piece by piece), and only pieces that turn and scale evenly in the root's
// frame (mirrors too): one stretched unevenly keeps its own renderer. Pieces are static: a batch does
// not follow them; Mesh::SetInstance and RemoveInstance move or drop an instance (batches keep their
// matrices on the CPU: the renderer draws the batches of one part under several roots as one run, and
// of each batch only the pieces in view).
#include <memory>
#include <string>

#include "platform/scene.h"

namespace plat {

struct StaticBatch {
    struct Result {
        int pieces = 0;     // sub-meshes batched
        int batches = 0;    // instanced meshes made
        int instances = 0;  // over all batches (equals pieces)
    };
    // Batches the enabled mesh renderers of the active static objects below root (an object counts as
    // static when it or an ancestor below root is marked). name: the batches' names begin with it,
    // followed by the material's name and the source mesh's.
    static Result Combine(GameObject& root, const std::string& name = "Сборка");

    // Combine in three steps, for many roots at once: Gather and Apply belong to the main thread
    // (scene objects); Merge, which works out the matrices and bounds, touches nothing but the plan,
    // so plans of different roots may be merged on worker threads. Nothing may change the scene
    // under a root between its Gather and its Apply.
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
