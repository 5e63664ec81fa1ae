#pragma once
// Box, sphere and quad meshes (shared, never change) and objects made of them.
#include <cstdint>
#include <string>

#include "platform/components.h"

namespace plat {

enum class PrimitiveType { Cube, Sphere, Quad };

struct Primitives {
    static MeshPtr Box();     // unit cube around the origin, a face per side
    static MeshPtr Sphere();  // radius 0.5 around the origin
    static MeshPtr Quad();    // 1 × 1 in the xy plane around the origin, facing -z
    // A new sphere of radius 0.5 in rings from the top down and segments from +x towards +z (outside
    // faces clockwise), as Sphere() is built: for stand-ins of other detail.
    static MeshPtr MakeSphere(uint32_t rings, uint32_t segments, const std::string& name);
    // An object with a mesh filter, a renderer with the default material and, for the cube and the
    // sphere, a matching collider. In scene (default: the active one).
    static GameObject* Create(PrimitiveType type, const std::string& name = {}, Scene* scene = nullptr);
};

}  // namespace plat
