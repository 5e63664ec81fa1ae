#pragma once
// The renderer's GPU copies of meshes. Only mesh.cpp and the renderer include this; the names are plain
// integers so no GL header is needed here.
#include <cstdint>
#include <vector>

#include "platform/mesh.h"

namespace plat {

struct Mesh::Gpu {
    // An instanced mesh's vbo holds its matrices; its vao reads the source's vertex and index
    // buffers, which stay the source's (ebo 0 here).
    uint32_t vao = 0, vbo = 0, ebo = 0;
    uint64_t version = 0;        // the mesh version uploaded
    uint64_t sourceVersion = 0;  // instanced: the source's version its vao was set up for
    int instances = 0;           // instanced: the matrices uploaded (0: a plain mesh)
    // A plain mesh drawn once per object of a run (render_gl.cpp): a vao over its own buffers and the
    // frame's run matrices, set up for this version of the mesh.
    uint32_t runVao = 0;
    uint64_t runVersion = 0;
    bool wide = false;  // 32-bit indices
    // Which attribute arrays the buffer holds and where in a vertex (interleaved, stride bytes a
    // vertex); a missing one is a constant at draw time.
    bool normals = false, uv = false, colors = false;
    size_t normalsAt = 0, uvAt = 0, colorsAt = 0, stride = 0;
    struct Range {
        size_t offsetBytes = 0;
        int count = 0;
        bool valid = true;
    };
    std::vector<Range> ranges;  // one per sub-mesh
    ~Gpu();                     // deletes the GL objects while a GL context exists (render_gl.cpp)
};

}  // namespace plat

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/shader.h"

namespace plat {

struct Shader::Gpu {
    uint32_t kind = 0;  // the kind of draw this program serves (render_gl.cpp, KindOf)
    std::vector<std::unique_ptr<Shader::Gpu>> others;  // in the shader's first program: its other kinds
    uint32_t program = 0;
    bool failed = false;                             // compile or link failed (logged once)
    std::unordered_map<std::string, int> locations;  // uniform name → location (-1: not in the program)
    ~Gpu();
};

}  // namespace plat
