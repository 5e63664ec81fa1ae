#pragma once
// Box, sphere and quad meshes (shared, never change) and objects made of them.
#include <string>

#include "platform/components.h"

namespace plat {

enum class PrimitiveType { Cube, Sphere, Quad };

struct Primitives {
    static MeshPtr Box();     // unit cube around the origin, a face per side
    static MeshPtr Sphere();  // radius 0.5 around the origin
    static MeshPtr Quad();    // 1 × 1 in the xy plane around the origin, facing -z
    // An object with a mesh filter, a renderer with the default material and, for the cube and the
    // sphere, a matching collider. In scene (default: the active one).
    static GameObject* Create(PrimitiveType type, const std::string& name = {}, Scene* scene = nullptr);
};

}  // namespace plat
