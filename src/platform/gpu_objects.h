#pragma once
// The renderer's GPU copies of meshes. Only mesh.cpp and the renderer include this; the names are plain
// integers so no GL header is needed here.
#include <cstdint>
#include <vector>

#include "platform/mesh.h"

namespace plat {

struct Mesh::Gpu {
    uint32_t vao = 0, vbo = 0, ebo = 0;
    uint64_t version = 0;  // the mesh version uploaded
    bool wide = false;     // 32-bit indices
    // Which attribute arrays the buffer holds; a missing one is a constant at draw time.
    bool normals = false, uv = false, colors = false;
    struct Range {
        size_t offsetBytes = 0;
        int count = 0;
        bool valid = true;
    };
    std::vector<Range> ranges;  // one per sub-mesh
    ~Gpu();                     // deletes the GL objects while a GL context exists (render_gl.cpp)
};

}  // namespace plat

#include <string>
#include <unordered_map>

#include "platform/shader.h"

namespace plat {

struct Shader::Gpu {
    uint32_t program = 0;
    bool failed = false;                             // compile or link failed (logged once)
    std::unordered_map<std::string, int> locations;  // uniform name → location (-1: not in the program)
    ~Gpu();
};

}  // namespace plat
