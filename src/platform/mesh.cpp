// Meshes on the CPU side: arrays, sub-meshes, index width, bounds and normals.
#include "platform/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gpu_objects.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace plat {

// ---- Bounds ------------------------------------------------------------------------------------------

void Bounds::Encapsulate(const glm::vec3& p) {
    // Both corners are taken before center changes, since min() and max() are derived from it. On
    // one axis, center 0 and extent 1 with p = 3 give lo -1 and hi 3, so center 1 and extent 2. A
    // default box is a point at the origin, so growing one keeps the origin inside.
    const glm::vec3 lo = glm::min(min(), p), hi = glm::max(max(), p);
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
}

void Bounds::Encapsulate(const Bounds& b) {
    Encapsulate(b.min());
    Encapsulate(b.max());
}

bool Bounds::Contains(const glm::vec3& p) const {
    const glm::vec3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

Bounds Bounds::Transformed(const glm::mat4& m) const {
    // The extents of a box through a linear map are the absolute matrix times the extents.
    const glm::vec3 c = glm::vec3(m * glm::vec4(center, 1));
    glm::vec3 e(0);
    // Signed terms could cancel and shrink the box, hence fabs. A quarter turn about z carries
    // extents (2, 1, 0) to (1, 2, 0). glm stores columns first, so m[col][row] is the share of
    // input axis col in output axis row.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) e[row] += std::fabs(m[col][row]) * extents[col];
    Bounds b;
    b.center = c;
    b.extents = e;
    return b;
}

// ---- Mesh --------------------------------------------------------------------------------------------

Mesh::Mesh() : id_(NextObjectId()), subMeshes_(1) {}
Mesh::Mesh(std::string n) : Mesh() {
    name = std::move(n);
}
// Defined here because unique_ptr needs the complete Gpu type to delete it, and the header only
// declares that type.
Mesh::~Mesh() = default;

void Mesh::SetVertices(std::vector<glm::vec3> v) {
    // Only the positions come back: after a release the other arrays and the index lists stay
    // empty until they are set again. Bounds are not touched either; RecalculateBounds does that.
    released_ = false;
    vertices_ = std::move(v);
    MarkChanged();
}
void Mesh::SetNormals(std::vector<glm::vec3> n) {
    normals_ = std::move(n);
    MarkChanged();
}
void Mesh::SetUVs(std::vector<glm::vec2> uv) {
    uv_ = std::move(uv);
    MarkChanged();
}
void Mesh::SetColors(std::vector<glm::vec4> c) {
    colors_ = std::move(c);
    MarkChanged();
}

int Mesh::vertexCount() const {
    // Tested before released_, because an instanced mesh has no vertices of its own to remember.
    // The source's count is not multiplied by the number of instances.
    if (source_) return instanceCount() > 0 && !source_->instanced() ? source_->vertexCount() : 0;
    return released_ ? releasedVertices_ : static_cast<int>(vertices_.size());
}

void Mesh::SetInstances(std::shared_ptr<Mesh> source, int subMesh, std::vector<glm::mat4x3> matrices) {
    // Clear also raises the version, so no MarkChanged follows.
    Clear();
    source_ = std::move(source);
    sourceSub_ = subMesh;
    instances_ = std::move(matrices);
    if (source_ && !instances_.empty()) {
        // The first instance seeds the box. Starting from the default one would stretch it to the
        // origin, even for instances that all stand around x = 100.
        bounds = source_->bounds.Transformed(glm::mat4(instances_[0]));
        for (size_t i = 1; i < instances_.size(); ++i)
            bounds.Encapsulate(source_->bounds.Transformed(glm::mat4(instances_[i])));
    }
}

void Mesh::SetInstance(size_t i, const glm::mat4x3& m) {
    if (!source_ || released_ || i >= instances_.size()) return;
    instances_[i] = m;
    // The old position is not taken out, so after many moves the box may be loose, but it still
    // holds every instance.
    bounds.Encapsulate(source_->bounds.Transformed(glm::mat4(m)));
    MarkChanged();
}

void Mesh::RemoveInstance(size_t i) {
    if (!source_ || released_ || i >= instances_.size()) return;
    // Order is not kept: removing 1 of four instances makes number 3 the new number 1, so a caller
    // that stores indices must update them. Bounds do not shrink.
    instances_[i] = instances_.back();
    instances_.pop_back();
    MarkChanged();
}

bool Mesh::NormalsAlongAxes() const {
    // axesVersion_ starts at 0 and version_ at 1, so the first call computes. ReleaseArrays leaves
    // the version alone, which is why an answer found earlier outlives the arrays.
    if (axesVersion_ == version_) return alongAxes_;
    axesVersion_ = version_;
    alongAxes_ = false;
    if (released_ || instanced() || vertices_.empty()) return false;
    if (normals_.size() != vertices_.size()) return alongAxes_ = true;  // all drawn straight up
    alongAxes_ = std::all_of(normals_.begin(), normals_.end(), [](const glm::vec3& n) {
        // Exact comparison: (0, -1, 0) has two zeros and passes, while a rounding leftover such as
        // 1e-8 in a second component fails. A zero normal has three and passes as well.
        const int zeros = (n.x == 0) + (n.y == 0) + (n.z == 0);
        return zeros >= 2;
    });
    return alongAxes_;
}

void Mesh::ReleaseArrays() {
    // A second run would overwrite the remembered counts with zeros.
    if (released_) return;
    releasedVertices_ = static_cast<int>(vertices_.size());
    releasedInstances_ = static_cast<int>(instances_.size());
    released_ = true;
    // Swapping with a temporary gives the memory back; clear() would keep the capacity. The index
    // lists are emptied one by one so that subMeshes_ keeps its length, the sub-mesh count.
    std::vector<glm::mat4x3>().swap(instances_);
    std::vector<glm::vec3>().swap(vertices_);
    std::vector<glm::vec3>().swap(normals_);
    std::vector<glm::vec2>().swap(uv_);
    std::vector<glm::vec4>().swap(colors_);
    for (auto& list : subMeshes_) std::vector<uint32_t>().swap(list);
}

void Mesh::SetSubMeshCount(int n) {
    subMeshes_.resize(static_cast<size_t>(std::max(1, n)));
    MarkChanged();
}

void Mesh::SetTriangles(std::vector<uint32_t> triangles, int subMesh) {
    if (subMesh < 0) return;
    // Lists in between are added empty: setting sub-mesh 3 on a fresh mesh leaves 1 and 2 without
    // triangles.
    if (subMesh >= subMeshCount()) subMeshes_.resize(static_cast<size_t>(subMesh) + 1);
    if (triangles.size() % 3 != 0) {
        log::Warn("Сетка «" + name + "»: число индексов не кратно трём — лишние отброшены");
        // Integer division rounds down: 8 indices become 6.
        triangles.resize(triangles.size() / 3 * 3);
    }
    subMeshes_[static_cast<size_t>(subMesh)] = std::move(triangles);
    MarkChanged();
}

const std::vector<uint32_t>& Mesh::GetTriangles(int subMesh) const {
    // The method returns a reference, so a bad index needs an empty list that outlives the call.
    static const std::vector<uint32_t> none;
    if (subMesh < 0 || subMesh >= subMeshCount()) return none;
    return subMeshes_[static_cast<size_t>(subMesh)];
}

void Mesh::SetIndexFormat(IndexFormat f) {
    explicitFormat_ = true;
    format_ = f;
    // This only warns. The request is stored as given, and indexFormat() settles the width from
    // the vertex count at the time it is asked.
    if (f == IndexFormat::UInt16 && vertices_.size() > 65536)
        log::Warn("Сетка «" + name + "»: 16-битных индексов мало для " + std::to_string(vertices_.size()) +
                  " вершин — беру 32-битные");
    MarkChanged();
}

void Mesh::SetAutoIndexFormat() {
    explicitFormat_ = false;
    MarkChanged();
}

IndexFormat Mesh::indexFormat() const {
    // 16-bit indices address vertices 0..65535.
    const bool fits16 = vertices_.size() <= 65536;
    if (explicitFormat_)
        return format_ == IndexFormat::UInt16 && fits16 ? IndexFormat::UInt16 : IndexFormat::UInt32;
    // The two modes differ at exactly 65536 vertices: automatic picks 32 bits, an explicit 16-bit
    // request is still honoured.
    return vertices_.size() > 65535 ? IndexFormat::UInt32 : IndexFormat::UInt16;
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds = Bounds();
        return;
    }
    // The upper corner starts at -max, since numeric_limits<float>::min() is the smallest positive
    // normal value and would be wrong for all-negative coordinates.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (auto& v : vertices_) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds = Bounds::FromMinMax(lo, hi);
}

std::vector<glm::vec3> Mesh::NormalsOf(const std::vector<glm::vec3>& vertices,
                                       const std::vector<std::vector<uint32_t>>& lists) {
    std::vector<glm::vec3> n(vertices.size(), glm::vec3(0));
    const size_t count = vertices.size();
    for (auto& tris : lists)
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            const uint32_t a = tris[i], b = tris[i + 1], c = tris[i + 2];
            if (a >= count || b >= count || c >= count) continue;
            // Front faces wind clockwise seen from the front (the engine's left-handed convention).
            const glm::vec3 f = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
            // The cross product is as long as twice the triangle's area, so adding it unnormalised
            // gives larger faces more weight. Vertices are joined by index, across sub-meshes too;
            // two at the same place with different indices keep separate normals, and so a hard
            // edge.
            n[a] += f;
            n[b] += f;
            n[c] += f;
        }
    for (auto& v : n) {
        const float len = glm::length(v);
        // Vertices that no triangle uses, or whose faces cancel out, have almost no length; they
        // point up instead of being divided by zero.
        v = len > 1e-20f ? v / len : glm::vec3(0, 1, 0);
    }
    return n;
}

void Mesh::RecalculateNormals() {
    normals_ = NormalsOf(vertices_, subMeshes_);
    MarkChanged();
}

void Mesh::Clear() {
    released_ = false;
    source_.reset();
    sourceSub_ = 0;
    instances_.clear();
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    colors_.clear();
    subMeshes_.assign(1, {});
    bounds = Bounds();
    MarkChanged();
}

void Mesh::SetGpu(std::unique_ptr<Gpu> g) {
    // The mesh owns the copy, and the previous one is destroyed here. The version stays, as the
    // CPU data has not changed.
    gpu_ = std::move(g);
}

}  // namespace plat
