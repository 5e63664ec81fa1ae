#pragma once
// Meshes: vertex arrays (positions, normals, texture coordinates, colours) with sub-meshes of
// triangles, 16- or 32-bit indices and bounds. The data stays on the CPU; the renderer makes the GPU
// copy on first draw and again after any change.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// An axis-aligned box.
struct Bounds {
    glm::vec3 center{0};
    glm::vec3 extents{0};  // half the size

    Bounds() = default;
    Bounds(const glm::vec3& c, const glm::vec3& size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(const glm::vec3& lo, const glm::vec3& hi) {
        return Bounds((lo + hi) * 0.5f, hi - lo);
    }
    glm::vec3 size() const { return extents * 2.0f; }
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    void Encapsulate(const glm::vec3& p);
    void Encapsulate(const Bounds& b);
    bool Contains(const glm::vec3& p) const;
    // The box around this one carried through m (a model matrix).
    Bounds Transformed(const glm::mat4& m) const;
};

enum class IndexFormat { UInt16, UInt32 };

class Mesh {
  public:
    Mesh();
    explicit Mesh(std::string name);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;
    int id() const { return id_; }

    // Setting vertices keeps the other arrays; arrays of another length than the vertices are ignored
    // when drawing (a missing normal is straight up, a missing colour white, a missing uv zero).
    void SetVertices(std::vector<glm::vec3> v);
    void SetNormals(std::vector<glm::vec3> n);
    void SetUVs(std::vector<glm::vec2> uv);
    void SetColors(std::vector<glm::vec4> c);
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<glm::vec3>& normals() const { return normals_; }
    const std::vector<glm::vec2>& uv() const { return uv_; }
    const std::vector<glm::vec4>& colors() const { return colors_; }
    // An instanced mesh counts its source's vertices (none while it has no instances).
    int vertexCount() const;

    // A mesh that is not readable gives up its CPU arrays once a GPU back end has uploaded them: large
    // static meshes (terrain) then live in memory once, not twice. The vertex and sub-mesh counts and
    // the bounds stay; the arrays read empty, and setting vertices again starts a new readable copy.
    // Headless runs never upload, so their meshes keep everything (the screenshot rasteriser reads it).
    void SetReadable(bool r) { readable_ = r; }
    bool readable() const { return readable_; }
    bool released() const { return released_; }
    void ReleaseArrays();  // by the renderer, after an upload; not a change (the GPU copy stays valid)

    // Sub-meshes: one triangle list each (three indices a triangle). Growing the count adds empty lists.
    void SetSubMeshCount(int n);
    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    // Indices must be below the vertex count when drawn; a list with bad indices is not drawn.
    void SetTriangles(std::vector<uint32_t> triangles, int subMesh = 0);
    const std::vector<uint32_t>& GetTriangles(int subMesh = 0) const;

    // Index width. Automatic unless set: 32-bit once the vertex count exceeds 65535. An explicit 16-bit
    // format that cannot address every vertex is widened to 32 bits (with a warning) instead of
    // drawing wrapped indices.
    void SetIndexFormat(IndexFormat f);
    void SetAutoIndexFormat();
    IndexFormat indexFormat() const;  // the width actually used

    Bounds bounds;
    void RecalculateBounds();
    void RecalculateNormals();  // area-weighted face normals averaged at shared vertices
    // The same normals for bare arrays (no mesh object: safe on any thread).
    static std::vector<glm::vec3> NormalsOf(const std::vector<glm::vec3>& vertices,
                                            const std::vector<std::vector<uint32_t>>& lists);
    void Clear();  // no vertices, one empty sub-mesh

    // Instancing: the mesh draws one sub-mesh of another, source, mesh once per matrix (each from the
    // source's frame into this mesh's), in a single draw call. It has no arrays of its own (one empty
    // sub-mesh, drawn with the first material) and its bounds hold every instance. The matrices are
    // 3×4 (columns x, y, z and the offset). A source that is itself instanced draws nothing. Released
    // like the arrays once uploaded when the mesh is not readable (the count stays).
    void SetInstances(std::shared_ptr<Mesh> source, int subMesh, std::vector<glm::mat4x3> matrices);
    void SetInstance(size_t i, const glm::mat4x3& m);  // one instance moved (the bounds grow to hold it)
    void RemoveInstance(size_t i);                     // the last one takes its place
    bool instanced() const { return source_ != nullptr; }
    const std::shared_ptr<Mesh>& instanceSource() const { return source_; }
    int instanceSubMesh() const { return sourceSub_; }
    const std::vector<glm::mat4x3>& instances() const { return instances_; }
    int instanceCount() const { return released_ ? releasedInstances_ : static_cast<int>(instances_.size()); }

    // A coarser stand-in the renderer draws instead while the mesh looks small: the largest half-extent
    // of its world bounds under `below` times their distance from the eye. It must have the same
    // sub-meshes, and may have a stand-in of its own for farther off. A sphere of a few pixels needs no
    // 700 triangles.
    void SetCoarse(std::shared_ptr<Mesh> coarse, float below) {
        coarse_ = std::move(coarse);
        coarseBelow_ = below;
    }
    Mesh* coarse() const { return coarse_.get(); }
    float coarseBelow() const { return coarseBelow_; }

    // Whether every normal lies along an axis of the mesh's own frame (boxes, slabs) or there are none:
    // a stretch along those axes then keeps each normal's direction. False once the arrays are gone,
    // unless asked before; kept until the next change.
    bool NormalsAlongAxes() const;

    uint64_t version() const { return version_; }  // grows with every change
    void MarkChanged() { ++version_; }

    // The renderer's GPU copy (opaque here).
    struct Gpu;
    Gpu* gpu() const { return gpu_.get(); }
    void SetGpu(std::unique_ptr<Gpu> g);

  private:
    int id_ = 0;
    std::vector<glm::vec3> vertices_, normals_;
    std::vector<glm::vec2> uv_;
    std::vector<glm::vec4> colors_;
    std::vector<std::vector<uint32_t>> subMeshes_;
    bool readable_ = true, released_ = false;
    int releasedVertices_ = 0, releasedInstances_ = 0;
    std::shared_ptr<Mesh> source_;
    int sourceSub_ = 0;
    std::vector<glm::mat4x3> instances_;
    std::shared_ptr<Mesh> coarse_;
    float coarseBelow_ = 0;
    bool explicitFormat_ = false;
    IndexFormat format_ = IndexFormat::UInt16;
    uint64_t version_ = 1;
    mutable uint64_t axesVersion_ = 0;  // the version NormalsAlongAxes last looked at
    mutable bool alongAxes_ = false;
    std::unique_ptr<Gpu> gpu_;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace plat
