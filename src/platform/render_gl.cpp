// The OpenGL 3.3 core forward renderer.
//
//   GPU copies    meshes and programs made on first draw, released at shutdown
//   draw list     every active renderer and 3D text, culled against the view, opaque then blended
//                 (draw_list.cpp)
//   state         depth test on; front faces wind clockwise (the scene's left-handed convention)
#include <epoxy/gl.h>
#include <imgui.h>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/draw_list.h"
#include "platform/gpu_objects.h"
#include "platform/log.h"
#include "platform/render_settings.h"
#include "platform/renderer.h"
#include "platform/time.h"

namespace plat {

RenderSettings& RenderSettings::Current() {
    static RenderSettings s;
    return s;
}

namespace {

// Every live GPU copy, so shutdown can release them before the context goes.
std::unordered_set<Mesh::Gpu*>& MeshCopies() {
    static auto* s = new std::unordered_set<Mesh::Gpu*>;
    return *s;
}
std::unordered_set<Shader::Gpu*>& Programs() {
    static auto* s = new std::unordered_set<Shader::Gpu*>;
    return *s;
}

void DeleteMeshNames(Mesh::Gpu& g) {
    if (Texture::GlAvailable()) {
        if (g.vao) glDeleteVertexArrays(1, &g.vao);
        if (g.vbo) glDeleteBuffers(1, &g.vbo);
        if (g.ebo) glDeleteBuffers(1, &g.ebo);
        if (g.runVao) glDeleteVertexArrays(1, &g.runVao);
    }
    g.vao = g.vbo = g.ebo = g.runVao = 0;
    g.version = g.runVersion = 0;
}

void DeleteProgram(Shader::Gpu& g) {
    if (g.program && Texture::GlAvailable()) glDeleteProgram(g.program);
    g.program = 0;
    g.failed = false;
    g.locations.clear();
}

}  // namespace

Mesh::Gpu::~Gpu() {
    MeshCopies().erase(this);
    DeleteMeshNames(*this);
}

Shader::Gpu::~Gpu() {
    Programs().erase(this);
    DeleteProgram(*this);
}

namespace render {

namespace {

bool ready = false;
TexturePtr white;
DrawTally drawn;  // of the DrawScene in progress or last finished

// KORDAVEA_DRAW_DUMP=FILE: every frame rewrites FILE with that frame's draws grouped by what they
// draw (object, its parent, material), most calls first: where a view's draw calls go.
struct DrawDump {
    std::string path;
    struct Call {
        const DrawItem* item;  // the first of a run
        int instances;
        int64_t indices = -1;  // merged labels: the run's indices (else those of the item's sub-mesh)
    };
    std::vector<Call> calls;  // this frame's
    static DrawDump* Get() {
        static DrawDump* dump = [] {
            const char* env = std::getenv("KORDAVEA_DRAW_DUMP");
            return env && *env ? new DrawDump{env, {}} : nullptr;
        }();
        return dump;
    }
    void Write(const DrawTally& total) const;
};

// ---- programs ----------------------------------------------------------------------------------------

constexpr GLuint kTint = 8;  // a_Tint

GLuint CompileStage(GLenum type, const std::string& src, const std::string& name, std::string& error) {
    GLuint s = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        error = "шейдер " + name + (type == GL_VERTEX_SHADER ? " (вершинный)" : " (фрагментный)") +
                " не собрался: " + buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Compiles and links g's program; false when it failed (logged).
bool Compile(const Shader& shader, Shader::Gpu& g) {
    std::string error;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, shader.vertexSource(), shader.name(), error);
    GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, shader.fragmentSource(), shader.name(), error) : 0;
    if (vs && fs) {
        GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        glBindAttribLocation(p, 0, "a_Position");
        glBindAttribLocation(p, 1, "a_Normal");
        glBindAttribLocation(p, 2, "a_UV");
        glBindAttribLocation(p, 3, "a_Color");
        for (int k = 0; k < 4; ++k)
            glBindAttribLocation(p, static_cast<GLuint>(4 + k), ("a_Instance" + std::to_string(k)).c_str());
        glBindAttribLocation(p, kTint, "a_Tint");
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (ok) {
            g.program = p;
        } else {
            char buf[2048] = {};
            glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
            error = "шейдер " + shader.name() + " не связался: " + buf;
            glDeleteProgram(p);
        }
    }
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!g.program) {
        g.failed = true;
        log::Lines(log::Level::Error, "Рендер: " + error);  // the driver's log has a line per fault
        return false;
    }
    return true;
}

// A program compiled before any draw (the built-in shaders' check at start) serves the first kind
// it is drawn with.
constexpr uint32_t kUnclaimed = ~0u;

// The program of a shader for one kind of draw (KindOf), compiled on first use; nothing when the
// shader does not build (logged once, at its first kind).
Shader::Gpu* ProgramOf(Shader& shader, uint32_t kind = kUnclaimed) {
    Shader::Gpu* first = shader.gpu();
    if (!first) {
        auto g = std::make_unique<Shader::Gpu>();
        g->kind = kind;
        Programs().insert(g.get());
        shader.SetGpu(std::move(g));
        first = shader.gpu();
    }
    Shader::Gpu* g = first->kind == kind ? first : nullptr;
    for (size_t i = 0; !g && i < first->others.size(); ++i)
        if (first->others[i]->kind == kind) g = first->others[i].get();
    if (!g && first->kind == kUnclaimed) {
        first->kind = kind;
        g = first;
    }
    if (!g) {
        if (first->failed) return nullptr;
        auto made = std::make_unique<Shader::Gpu>();
        made->kind = kind;
        Programs().insert(made.get());
        g = made.get();
        first->others.push_back(std::move(made));
    }
    if (g->program) return g;
    if (g->failed) return nullptr;
    return Compile(shader, *g) ? g : nullptr;
}

GLint Loc(Shader::Gpu& g, const std::string& name) {
    auto it = g.locations.find(name);
    if (it != g.locations.end()) return it->second;
    const GLint l = glGetUniformLocation(g.program, name.c_str());
    g.locations.emplace(name, l);
    return l;
}

// ---- meshes ------------------------------------------------------------------------------------------

Mesh::Gpu* Upload(Mesh& mesh);

// Instances: the source's copy, and a vao over its buffers plus the matrices, one per instance.
Mesh::Gpu* UploadInstanced(Mesh& mesh) {
    Mesh& src = *mesh.instanceSource();
    if (src.instanced()) return nullptr;
    Mesh::Gpu* sg = Upload(src);
    if (!sg) return nullptr;
    if (auto* g = mesh.gpu(); g && g->vao && g->version == mesh.version() && g->sourceVersion == sg->version)
        return g;
    const auto& matrices = mesh.instances();
    if (matrices.empty()) return nullptr;
    if (!mesh.gpu()) {
        auto g = std::make_unique<Mesh::Gpu>();
        MeshCopies().insert(g.get());
        mesh.SetGpu(std::move(g));
    }
    Mesh::Gpu& g = *mesh.gpu();
    if (!g.vao) glGenVertexArrays(1, &g.vao);
    if (!g.vbo) glGenBuffers(1, &g.vbo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, sg->vbo);
    const auto stride = static_cast<GLsizei>(sg->stride);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    auto attr = [stride](GLuint a, GLint size, bool present, size_t at) {
        if (!present) {
            glDisableVertexAttribArray(a);
            return;
        }
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(at));
    };
    attr(1, 3, sg->normals, sg->normalsAt);
    attr(2, 2, sg->uv, sg->uvAt);
    attr(3, 4, sg->colors, sg->colorsAt);
    g.normals = sg->normals;
    g.uv = sg->uv;
    g.colors = sg->colors;
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(matrices.size() * sizeof(glm::mat4x3)),
                 matrices.data(), GL_STATIC_DRAW);
    for (GLuint k = 0; k < 4; ++k) {
        glEnableVertexAttribArray(4 + k);
        glVertexAttribPointer(4 + k, 3, GL_FLOAT, GL_FALSE, sizeof(glm::mat4x3),
                              reinterpret_cast<void*>(k * sizeof(glm::vec3)));
        glVertexAttribDivisor(4 + k, 1);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sg->ebo);
    glBindVertexArray(0);
    g.wide = sg->wide;
    const int sub = mesh.instanceSubMesh();
    g.ranges.assign(1, {});
    if (sub >= 0 && sub < static_cast<int>(sg->ranges.size()))
        g.ranges[0] = sg->ranges[static_cast<size_t>(sub)];
    else
        g.ranges[0].valid = false;
    g.instances = static_cast<int>(matrices.size());
    g.version = mesh.version();
    g.sourceVersion = sg->version;
    if (!mesh.readable()) mesh.ReleaseArrays();
    return &g;
}

// Attributes 0–3 from the bound vertex buffer: position, and normal, uv and colour where the mesh
// has them, interleaved at its stride; a missing one is disabled.
void MeshAttribs(const Mesh::Gpu& g) {
    const auto stride = static_cast<GLsizei>(g.stride);
    auto attr = [stride](GLuint a, GLint size, bool present, size_t at) {
        if (!present) {
            glDisableVertexAttribArray(a);
            return;
        }
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(at));
    };
    attr(0, 3, true, 0);
    attr(1, 3, g.normals, g.normalsAt);
    attr(2, 2, g.uv, g.uvAt);
    attr(3, 4, g.colors, g.colorsAt);
}

// The GPU copy of a mesh, uploaded again after any change; nothing for an empty mesh.
Mesh::Gpu* Upload(Mesh& mesh) {
    if (mesh.instanced()) return UploadInstanced(mesh);
    if (auto* g = mesh.gpu(); g && g->vao && g->version == mesh.version()) return g;
    const size_t n = mesh.vertices().size();
    if (n == 0) return nullptr;
    if (!mesh.gpu()) {
        auto g = std::make_unique<Mesh::Gpu>();
        MeshCopies().insert(g.get());
        mesh.SetGpu(std::move(g));
    }
    Mesh::Gpu& g = *mesh.gpu();
    if (!g.vao) glGenVertexArrays(1, &g.vao);
    if (!g.vbo) glGenBuffers(1, &g.vbo);
    if (!g.ebo) glGenBuffers(1, &g.ebo);

    // One buffer of interleaved vertices holding only the arrays the mesh has: a missing one costs no
    // memory, its attribute is disabled and takes a constant at draw time (see Draw). Interleaved, the
    // attributes' places within a vertex depend only on which arrays there are, never on the vertex
    // count, so every mesh of one layout gives the software renderer the same vertex-fetch code (with
    // the arrays laid end to end, small meshes got code of their own by their vertex count; see KindOf
    // for why every extra code per program costs later starts a compile).
    g.normals = mesh.normals().size() == n;
    g.uv = mesh.uv().size() == n;
    g.colors = mesh.colors().size() == n;
    size_t stride = sizeof(glm::vec3);
    auto place = [&stride](bool present, size_t bytes, size_t& at) {
        at = present ? stride : 0;
        if (present) stride += bytes;
    };
    place(g.normals, sizeof(glm::vec3), g.normalsAt);
    place(g.uv, sizeof(glm::vec2), g.uvAt);
    place(g.colors, sizeof(glm::vec4), g.colorsAt);
    g.stride = stride;
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    const auto bytes = static_cast<GLsizeiptr>(n * stride);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
    // Written in place where the driver lets us map the buffer, so no interleaved copy is made here.
    auto interleave = [&](uint8_t* out) {
        auto copy = [&](const void* src, size_t size, size_t at) {
            const auto* from = static_cast<const uint8_t*>(src);
            for (size_t i = 0; i < n; ++i) std::memcpy(out + i * stride + at, from + i * size, size);
        };
        copy(mesh.vertices().data(), sizeof(glm::vec3), 0);
        if (g.normals) copy(mesh.normals().data(), sizeof(glm::vec3), g.normalsAt);
        if (g.uv) copy(mesh.uv().data(), sizeof(glm::vec2), g.uvAt);
        if (g.colors) copy(mesh.colors().data(), sizeof(glm::vec4), g.colorsAt);
    };
    if (auto* out = static_cast<uint8_t*>(
            glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))) {
        interleave(out);
        glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
        std::vector<uint8_t> staged(static_cast<size_t>(bytes));
        interleave(staged.data());
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, staged.data());
    }
    MeshAttribs(g);

    g.wide = mesh.indexFormat() == IndexFormat::UInt32;
    const size_t width = g.wide ? 4 : 2;
    std::vector<uint8_t> idx;
    g.ranges.assign(static_cast<size_t>(mesh.subMeshCount()), {});
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& tris = mesh.GetTriangles(s);
        auto& r = g.ranges[static_cast<size_t>(s)];
        r.offsetBytes = idx.size();
        r.count = static_cast<int>(tris.size());
        r.valid = std::all_of(tris.begin(), tris.end(), [n](uint32_t i) { return i < n; });
        if (!r.valid) {
            log::Warn("Сетка «" + mesh.name + "»: индекс за пределами вершин в части " + std::to_string(s) +
                      " — часть не рисуется");
            r.count = 0;
            continue;
        }
        idx.resize(idx.size() + tris.size() * width);
        uint8_t* out = idx.data() + r.offsetBytes;
        for (size_t i = 0; i < tris.size(); ++i) {
            if (g.wide) {
                const uint32_t v = tris[i];
                std::memcpy(out + i * 4, &v, 4);
            } else {
                const uint16_t v = static_cast<uint16_t>(tris[i]);
                std::memcpy(out + i * 2, &v, 2);
            }
        }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size()),
                 idx.empty() ? nullptr : idx.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    g.version = mesh.version();
    if (!mesh.readable()) mesh.ReleaseArrays();
    return &g;
}

// ---- runs ----------------------------------------------------------------------------------------------

// The frame's run matrices, then their tints, one buffer written once a frame.
GLuint runBuffer = 0;
size_t runTintsAt = 0;  // bytes: where the tints start in it

// A vao reading the plain mesh's own vertex and index buffers, with the instance matrix from the run
// buffer (its place set by each run, BindRun).
GLuint RunVao(Mesh::Gpu& g) {
    if (g.runVao && g.runVersion == g.version) return g.runVao;
    if (!g.runVao) glGenVertexArrays(1, &g.runVao);
    glBindVertexArray(g.runVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    MeshAttribs(g);
    for (GLuint k = 0; k < 4; ++k) {
        glEnableVertexAttribArray(4 + k);
        glVertexAttribDivisor(4 + k, 1);
    }
    glEnableVertexAttribArray(kTint);
    glVertexAttribDivisor(kTint, 1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBindVertexArray(0);
    g.runVersion = g.version;
    return g.runVao;
}

// The run's matrices and tints, from its place in the run buffer (the vao bound).
void BindRun(size_t firstMatrix) {
    glBindBuffer(GL_ARRAY_BUFFER, runBuffer);
    for (GLuint k = 0; k < 4; ++k)
        glVertexAttribPointer(
            4 + k, 3, GL_FLOAT, GL_FALSE, sizeof(glm::mat4x3),
            reinterpret_cast<void*>(firstMatrix * sizeof(glm::mat4x3) + k * sizeof(glm::vec3)));
    glVertexAttribPointer(kTint, 4, GL_FLOAT, GL_FALSE, sizeof(glm::vec4),
                          reinterpret_cast<void*>(runTintsAt + firstMatrix * sizeof(glm::vec4)));
}

// The frame's merged labels (LabelVertices): one vertex and index buffer, rewritten for each run,
// each vertex with its label's matrix in the instance attributes.
Mesh::Gpu* labelGpu = nullptr;

Mesh::Gpu& LabelGpu() {
    if (labelGpu && labelGpu->vao) return *labelGpu;
    if (!labelGpu) {
        labelGpu = new Mesh::Gpu;  // lives as long as the process; its GL names go at Shutdown
        MeshCopies().insert(labelGpu);
    }
    Mesh::Gpu& g = *labelGpu;
    g.normals = g.uv = g.colors = true;
    g.stride = sizeof(LabelVertex);
    g.normalsAt = offsetof(LabelVertex, normal);
    g.uvAt = offsetof(LabelVertex, uv);
    g.colorsAt = offsetof(LabelVertex, color);
    g.wide = true;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    MeshAttribs(g);
    for (GLuint k = 0; k < 4; ++k) {
        glEnableVertexAttribArray(4 + k);
        glVertexAttribPointer(4 + k, 3, GL_FLOAT, GL_FALSE, sizeof(LabelVertex),
                              reinterpret_cast<void*>(offsetof(LabelVertex, world) + k * sizeof(glm::vec3)));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBindVertexArray(0);
    return g;
}

// ---- the draw list -----------------------------------------------------------------------------------

GLuint AtlasTexture() {
    if (!ImGui::GetCurrentContext() || !ImGui::GetIO().Fonts) return 0;
    const auto id = reinterpret_cast<uintptr_t>(ImGui::GetIO().Fonts->TexID);
    if (!id) return 0;
    if (Texture* t = Texture::FromGuiId(id)) return t->GlName();
    return static_cast<GLuint>(id);
}

struct FrameUniforms {
    glm::mat4 view, proj;
    glm::vec3 cameraPos;
    float time;
};

// What of a draw's state the software renderer compiles into a program's code: the vertex arrays
// (which there are, instanced or not), blending, and the kind of each texture (wrap, filter with
// mipmaps, power-of-two size; the font atlas is one byte a texel). A shader gets one GL program per
// kind it is drawn with. Within one program that renderer keys the code of its second and later
// kinds by what compiling the first did to the program, so a start that finds the first kind in the
// disk cache asks for the others under new keys and compiles one of them afresh, start after start
// until every kind is cached. One kind to a program keeps every start after the first one cached.
uint32_t TextureKind(const Texture* t) {
    if (!t) return 1;
    auto pot = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    return 2u | (t->clamp() ? 4u : 0u) | (t->linear() ? 8u : 0u) |
           (pot(t->width()) && pot(t->height()) ? 16u : 0u);
}

uint32_t KindOf(const Material& mat, const Mesh::Gpu& gm, bool blended, bool run) {
    uint32_t k = (gm.normals ? 1u : 0u) | (gm.uv ? 2u : 0u) | (gm.colors ? 4u : 0u) |
                 (gm.instances > 0 || run ? 8u : 0u) | (blended ? 16u : 0u);
    k |= (mat.fontAtlas ? 31u : TextureKind(mat.mainTexture.get())) << 5;
    // Further textures: each one's kind folded in at its own place (a hash beyond five of them).
    uint32_t shift = 10;
    for (const auto& [name, t] : mat.textures()) {
        k ^= TextureKind(t.get()) << shift;
        shift = shift >= 25 ? 10 : shift + 5;
    }
    return k;
}

// One item, or a listed run (its copies from the run buffer), or (labels ≥ 0) the merged labels of a
// blended run starting at it, that many indices in the label buffers.
void Draw(const DrawItem& it, const FrameUniforms& fu, GLuint& currentProgram, bool blended,
          const InstanceRun* listed = nullptr, int64_t labels = -1) {
    Material& mat = *it.material;
    Shader* shader = mat.shader ? mat.shader.get() : Shader::Lit().get();
    const bool run = listed != nullptr, merged = labels >= 0;
    // A run draws the plain mesh its items share (a batch's source) once per matrix.
    Mesh* drawnMesh = run ? const_cast<Mesh*>(DrawnMesh(it)) : it.mesh;
    const int sub = run ? DrawnSub(it) : it.sub;
    Mesh::Gpu* gm = merged ? &LabelGpu() : drawnMesh ? Upload(*drawnMesh) : nullptr;
    if (!gm || (!merged && sub >= static_cast<int>(gm->ranges.size()))) return;
    Shader::Gpu* prog = ProgramOf(*shader, KindOf(mat, *gm, blended, run || merged));
    if (!prog) return;
    // Only the built-in programs place instances; any other would draw them all in one spot.
    if ((gm->instances > 0 || merged) && !shader->drawsInstances()) return;
    Mesh::Gpu::Range range;
    if (merged)
        range.count = static_cast<int>(labels);
    else
        range = gm->ranges[static_cast<size_t>(sub)];
    if (!range.valid || range.count == 0) return;

    if (currentProgram != prog->program) {
        currentProgram = prog->program;
        glUseProgram(prog->program);
        const RenderSettings& rs = RenderSettings::Current();
        glUniformMatrix4fv(Loc(*prog, "u_View"), 1, GL_FALSE, glm::value_ptr(fu.view));
        glUniformMatrix4fv(Loc(*prog, "u_Proj"), 1, GL_FALSE, glm::value_ptr(fu.proj));
        glUniform3fv(Loc(*prog, "u_CameraPos"), 1, glm::value_ptr(fu.cameraPos));
        const float len = glm::length(rs.sunDirection);
        const glm::vec3 toSun = len > 0 ? -rs.sunDirection / len : glm::vec3(0, 1, 0);
        glUniform3fv(Loc(*prog, "u_SunDir"), 1, glm::value_ptr(toSun));
        glUniform3fv(Loc(*prog, "u_SunColor"), 1, glm::value_ptr(rs.sunColor));
        glUniform3fv(Loc(*prog, "u_Ambient"), 1, glm::value_ptr(rs.ambient));
        glUniform3fv(Loc(*prog, "u_FogColor"), 1, glm::value_ptr(rs.fogColor));
        glUniform1f(Loc(*prog, "u_FogStart"), rs.fog ? rs.fogStart : 0.0f);
        glUniform1f(Loc(*prog, "u_FogEnd"), rs.fog ? rs.fogEnd : 0.0f);
        glUniform1f(Loc(*prog, "u_Time"), fu.time);
        glUniform1i(Loc(*prog, "_MainTex"), 0);
    }
    // A run's objects stand where their instance matrices put them, in its frame; merged labels where
    // their vertices' matrices do.
    static const glm::mat4 identity(1);
    const glm::mat4& model = merged ? identity : !run ? *it.model : listed->frame ? *listed->frame : identity;
    glUniformMatrix4fv(Loc(*prog, "u_Model"), 1, GL_FALSE, glm::value_ptr(model));
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix3fv(Loc(*prog, "u_NormalMatrix"), 1, GL_FALSE, glm::value_ptr(normalMatrix));
    // A run's copies bring their colours as tints.
    static const glm::vec4 noTint(1);
    glUniform4fv(Loc(*prog, "_Color"), 1, glm::value_ptr(run ? noTint : mat.color));
    const glm::vec4 st(mat.mainTextureScale, mat.mainTextureOffset);
    glUniform4fv(Loc(*prog, "_MainTex_ST"), 1, glm::value_ptr(st));
    glUniform1f(Loc(*prog, "_Cutoff"), mat.GetFloat("_Cutoff", 0));
    glUniform1f(Loc(*prog, "_FlatShading"), mat.GetFloat("_FlatShading", 0));
    for (auto& [name, v] : mat.floats())
        if (GLint l = Loc(*prog, name); l >= 0) glUniform1f(l, v);
    for (auto& [name, v] : mat.vectors())
        if (GLint l = Loc(*prog, name); l >= 0) glUniform4fv(l, 1, glm::value_ptr(v));

    GLuint tex = 0;
    if (mat.fontAtlas)
        tex = AtlasTexture();
    else if (mat.mainTexture)
        tex = mat.mainTexture->GlName();
    if (!tex) tex = white->GlName();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    int unit = 1;
    for (auto& [name, t] : mat.textures()) {
        const GLint l = Loc(*prog, name);
        if (l < 0) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, t ? t->GlName() : white->GlName());
        glUniform1i(l, unit);
        if (++unit >= 16) break;
    }
    glActiveTexture(GL_TEXTURE0);

    if (mat.doubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    // Constants for the arrays this mesh lacks (the generic values are context state, not the VAO's).
    if (!gm->normals) glVertexAttrib3f(1, 0, 1, 0);
    if (!gm->uv) glVertexAttrib2f(2, 0, 0);
    if (!gm->colors) glVertexAttrib4f(3, 1, 1, 1, 1);
    const GLenum type = gm->wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    if (merged) {
        glBindVertexArray(gm->vao);
        drawn.Add(range.count, 1);
        if (DrawDump* dump = DrawDump::Get()) dump->calls.push_back({&it, 1, labels});
        glDrawElements(GL_TRIANGLES, range.count, type, nullptr);
        return;
    }
    if (run) {
        glBindVertexArray(RunVao(*gm));
        BindRun(listed->matrices);
        const auto n = static_cast<GLsizei>(listed->instances);
        drawn.Add(range.count, n);
        if (DrawDump* dump = DrawDump::Get()) dump->calls.push_back({&it, n});
        glDrawElementsInstanced(GL_TRIANGLES, range.count, type, reinterpret_cast<void*>(range.offsetBytes),
                                n);
        return;
    }
    glBindVertexArray(gm->vao);
    drawn.Add(range.count, gm->instances);
    if (DrawDump* dump = DrawDump::Get()) dump->calls.push_back({&it, std::max(1, gm->instances)});
    if (gm->instances > 0)
        glDrawElementsInstanced(GL_TRIANGLES, range.count, type, reinterpret_cast<void*>(range.offsetBytes),
                                gm->instances);
    else
        glDrawElements(GL_TRIANGLES, range.count, type, reinterpret_cast<void*>(range.offsetBytes));
}

// The labels of a merged run, in one call from the label buffers.
void DrawLabels(const DrawLists& lists, const BlendedRun& r, const FrameUniforms& fu,
                GLuint& currentProgram) {
    static std::vector<LabelVertex> vertices;  // kept between frames: no allocation once grown
    static std::vector<uint32_t> indices;
    LabelVertices(lists, r, vertices, indices);
    if (indices.empty()) return;
    Mesh::Gpu& g = LabelGpu();
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(LabelVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STREAM_DRAW);
    Draw(lists.blended[r.first], fu, currentProgram, true, nullptr, static_cast<int64_t>(indices.size()));
}

}  // namespace

bool Init() {
    if (!Texture::GlAvailable()) Texture::SetGlAvailable(true);
    const uint8_t px[4] = {255, 255, 255, 255};
    white = Texture::Create(1, 1, px, false, false);
    white->name = "white";
    bool ok = ProgramOf(*Shader::Lit()) != nullptr;
    ok = ProgramOf(*Shader::Unlit()) != nullptr && ok;
    ready = ok;
    if (!ok) log::Error("Рендер: встроенные шейдеры не собрались — сцена рисоваться не будет");
    return ok;
}

void Shutdown() {
    for (auto* g : MeshCopies()) DeleteMeshNames(*g);
    if (runBuffer && Texture::GlAvailable()) glDeleteBuffers(1, &runBuffer);
    runBuffer = 0;
    for (auto* g : Programs()) DeleteProgram(*g);
    Texture::ReleaseAllGl();
    ready = false;
}

int LastDrawCalls() {
    return drawn.calls;
}

int64_t LastTriangles() {
    return drawn.triangles;
}

namespace {

// A name without its running number ("Буй 7" → "Буй").
std::string Kind(const std::string& name) {
    size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    if (end < name.size() && end > 0 && name[end - 1] == ' ') return name.substr(0, end - 1);
    return name;
}

void DrawDump::Write(const DrawTally& total) const {
    struct Row {
        int calls = 0;
        int64_t triangles = 0;
    };
    std::map<std::string, Row> rows;
    for (const auto& [it, instances, indices] : calls) {
        const GameObject* o = it->owner;
        std::string key = Kind(o->name);
        if (o->parent()) key = Kind(o->parent()->name) + " / " + key;
        if (indices >= 0) key = "Подписи вместе";  // merged labels, whoever comes first
        key += " [" + (it->material->name.empty() ? std::string("—") : it->material->name) + "]";
        Row& r = rows[key];
        ++r.calls;
        const Mesh::Gpu* g = it->mesh->gpu();
        const int64_t n = indices >= 0 ? indices
                          : g && it->sub < static_cast<int>(g->ranges.size())
                              ? g->ranges[static_cast<size_t>(it->sub)].count
                              : 0;
        r.triangles += n / 3 * instances;
    }
    std::vector<std::pair<std::string, Row>> sorted(rows.begin(), rows.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second.calls > b.second.calls; });
    std::ofstream out(path, std::ios::trunc);
    out << "вызовов " << total.calls << ", треугольников " << total.triangles << "\n";
    for (const auto& [key, r] : sorted) out << r.calls << "\t" << r.triangles << "\t" << key << "\n";
}

}  // namespace

void DrawScene(int framebufferWidth, int framebufferHeight, float aspect) {
    drawn = {};
    DrawDump* dump = DrawDump::Get();
    if (dump) dump->calls.clear();
    const RenderSettings& rs = RenderSettings::Current();
    glViewport(0, 0, framebufferWidth, framebufferHeight);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(rs.skyColor.r, rs.skyColor.g, rs.skyColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera* cam = Camera::main();
    if (!ready || !cam || framebufferWidth <= 0 || framebufferHeight <= 0) return;

    FrameUniforms fu;
    fu.view = cam->worldToCameraMatrix();
    fu.proj = cam->ProjectionFor(
        aspect > 0 ? aspect : static_cast<float>(framebufferWidth) / static_cast<float>(framebufferHeight));
    fu.cameraPos = cam->gameObject()->transform.position();
    fu.time = Time::time();
    // Kept between frames: the lists' storage is reused.
    static DrawLists lists;
    // The lit program's fog (as set for it below) hides scenery wholly beyond its end.
    CollectDrawLists(Scene::Active(), fu.proj * fu.view, fu.cameraPos, lists,
                     rs.fog && rs.fogEnd > rs.fogStart ? rs.fogEnd : 0);
    const auto& opaque = lists.opaque;
    const auto& blended = lists.blended;

    // Every mesh is uploaded before the first draw: the CPU arrays of meshes that are not readable are
    // gone before the driver compiles the frame's shaders, rather than on top of that compile's peak.
    // Labels drawn merged are read from their arrays and need no copy of their own.
    // Runs of copies of one model part: their matrices in one buffer for the frame, a call each; the
    // blended list's runs of copies after the opaque list's.
    static std::vector<InstanceRun> runs;
    static std::vector<glm::mat4x3> runMatrices;
    static std::vector<glm::vec4> runTints;
    InstanceRuns(lists, runs, runMatrices, &runTints);
    static std::vector<BlendedRun> blendedRuns;
    BlendedRuns(lists, blendedRuns, &runMatrices, &runTints);
    for (auto& it : opaque) Upload(*it.mesh);
    for (const BlendedRun& r : blendedRuns)
        if (!r.merged)
            for (size_t k = r.first; k < r.first + r.count; ++k) Upload(*blended[k].mesh);

    // A mesh drawn once stands where its model matrix puts it: the built-in programs' instance matrix
    // (attributes 4 to 7, off outside instanced meshes) is then the identity.
    glVertexAttrib3f(4, 1, 0, 0);
    glVertexAttrib3f(5, 0, 1, 0);
    glVertexAttrib3f(6, 0, 0, 1);
    glVertexAttrib3f(7, 0, 0, 0);
    glVertexAttrib4f(kTint, 1, 1, 1, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    if (!runMatrices.empty()) {
        if (!runBuffer) glGenBuffers(1, &runBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, runBuffer);
        runTintsAt = runMatrices.size() * sizeof(glm::mat4x3);
        const size_t tintBytes = runTints.size() * sizeof(glm::vec4);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(runTintsAt + tintBytes), nullptr,
                     GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(runTintsAt), runMatrices.data());
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(runTintsAt),
                        static_cast<GLsizeiptr>(tintBytes), runTints.data());
    }
    GLuint program = 0;
    for (const InstanceRun& r : runs) Draw(opaque[r.first], fu, program, false, r.listed ? &r : nullptr);
    if (!blended.empty()) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const BlendedRun& r : blendedRuns) {
            if (r.merged) {
                DrawLabels(lists, r, fu, program);
                continue;
            }
            if (r.listed) {
                InstanceRun copies;
                copies.first = r.first;
                copies.count = r.count;
                copies.listed = true;
                copies.matrices = r.matrices;
                copies.instances = r.instances;
                Draw(blended[r.first], fu, program, true, &copies);
                continue;
            }
            for (size_t k = r.first; k < r.first + r.count; ++k) Draw(blended[k], fu, program, true);
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_DEPTH_TEST);
    if (dump) dump->Write(drawn);
}

}  // namespace render
}  // namespace plat
