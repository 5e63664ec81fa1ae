// Static batching: collect the static pieces under a root, group their opaque sub-meshes by
// material, copy them into the root's frame in batches of at most 65535 vertices, then take what was
// merged off the pieces.
#include "platform/static_batch.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/components.h"
#include "platform/mesh.h"

namespace plat {

namespace {

constexpr size_t kShortVertices = std::numeric_limits<uint16_t>::max();  // 16-bit indices reach this many

struct Piece {
    MeshRenderer* renderer;
    const Mesh* mesh;
    int sub;
    glm::mat4 toRoot;
};

void Collect(GameObject& obj, bool inherited, const glm::mat4& rootInverse, std::vector<Piece>& out) {
    for (GameObject* child : obj.children()) {
        if (child->destroyed() || !child->activeSelf()) continue;
        const bool isStatic = inherited || child->isStatic;
        if (isStatic) {
            const glm::mat4 m = rootInverse * child->transform.WorldMatrix();
            for (const auto& c : child->components()) {
                if (c->kind() != ComponentKind::MeshRenderer || c->removed() || !c->enabled) continue;
                auto* r = static_cast<MeshRenderer*>(c.get());
                const Mesh* mesh = r->mesh();
                if (!mesh || mesh->released() || mesh->vertices().empty()) continue;
                const auto count = static_cast<uint32_t>(mesh->vertices().size());
                const int subs = std::min(mesh->subMeshCount(), static_cast<int>(r->materials.size()));
                for (int s = 0; s < subs; ++s) {
                    const Material* mat = r->materials[static_cast<size_t>(s)].get();
                    if (!mat || mat->blend != BlendMode::Opaque) continue;
                    const auto& tris = mesh->GetTriangles(s);
                    // A list the renderer would refuse stays with its piece.
                    if (tris.empty() || tris.size() % 3 != 0 ||
                        std::any_of(tris.begin(), tris.end(), [&](uint32_t i) { return i >= count; }))
                        continue;
                    out.push_back({r, mesh, s, m});
                }
            }
        }
        Collect(*child, isStatic, rootInverse, out);
    }
}

// One merged mesh in the making.
struct Batch {
    std::vector<glm::vec3> vertices, normals;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec4> colors;
    std::vector<uint32_t> triangles;
    bool withUv = false, withColors = false;  // some piece of the group has them
    bool empty() const { return vertices.empty(); }
};

// Rotation and uniform scale only: normals turn with the rotation and stay unit length.
bool Conformal(const glm::mat3& m) {
    const float a = glm::dot(m[0], m[0]), b = glm::dot(m[1], m[1]), c = glm::dot(m[2], m[2]);
    const float tol = 1e-5f * std::max({a, b, c});
    return std::fabs(a - b) <= tol && std::fabs(a - c) <= tol && std::fabs(glm::dot(m[0], m[1])) <= tol &&
           std::fabs(glm::dot(m[0], m[2])) <= tol && std::fabs(glm::dot(m[1], m[2])) <= tol && a > 0;
}

// The vertices of one piece that its triangles use (remap holds their new places, from UsedVertices),
// appended to the batch in the root's frame.
void Append(Batch& b, const Piece& p, std::vector<int32_t>& remap, size_t used) {
    const Mesh& mesh = *p.mesh;
    const auto& src = mesh.vertices();
    const bool hasNormals = mesh.normals().size() == src.size();
    const bool hasUv = mesh.uv().size() == src.size();
    const bool hasColors = mesh.colors().size() == src.size();
    const glm::mat3 linear(p.toRoot);
    const glm::vec3 offset(p.toRoot[3]);
    const bool conformal = Conformal(linear);
    const glm::mat3 normalMatrix =
        conformal ? linear / std::sqrt(glm::dot(linear[0], linear[0])) : glm::inverseTranspose(linear);
    const size_t base = b.vertices.size();
    b.vertices.resize(base + used);
    b.normals.resize(base + used);
    if (b.withUv) b.uv.resize(base + used, glm::vec2(0));
    if (b.withColors) b.colors.resize(base + used, glm::vec4(1));
    glm::vec3* vertices = b.vertices.data() + base;
    glm::vec3* normals = b.normals.data() + base;
    for (size_t i = 0; i < src.size(); ++i) {
        if (remap[i] < 0) continue;
        const size_t at = static_cast<size_t>(remap[i]);
        vertices[at] = linear * src[i] + offset;
        glm::vec3 n = normalMatrix * (hasNormals ? mesh.normals()[i] : glm::vec3(0, 1, 0));
        if (!conformal) {
            const float len = glm::length(n);
            n = len > 0 ? n / len : glm::vec3(0, 1, 0);
        }
        normals[at] = n;
        if (hasUv) b.uv[base + at] = mesh.uv()[i];
        if (hasColors) b.colors[base + at] = mesh.colors()[i];
    }
    // The winding is kept as it is, mirroring poses too: the renderer draws a piece's triangles in
    // their own order, so the merged copy shows the same faces.
    const auto& tris = mesh.GetTriangles(p.sub);
    const size_t first = b.triangles.size();
    b.triangles.resize(first + tris.size());
    for (size_t t = 0; t < tris.size(); ++t)
        b.triangles[first + t] = static_cast<uint32_t>(base + static_cast<size_t>(remap[tris[t]]));
}

// Numbers the vertices a piece's triangles use, in vertex order (-1: unused); their count.
size_t UsedVertices(const Piece& p, std::vector<int32_t>& remap) {
    remap.assign(p.mesh->vertices().size(), -1);
    for (uint32_t i : p.mesh->GetTriangles(p.sub)) remap[i] = 0;
    size_t n = 0;
    for (int32_t& r : remap)
        if (r == 0) r = static_cast<int32_t>(n++);
    return n;
}

}  // namespace

// What Gather found and Merge made: the pieces, their groups and the merged arrays.
struct StaticBatch::Work {
    GameObject* root = nullptr;
    std::string name;
    std::vector<Piece> pieces;
    std::vector<MaterialPtr> materials;             // one per group
    std::vector<std::vector<const Piece*>> groups;  // by material, in the order first met
    std::vector<std::pair<size_t, Batch>> batches;  // group, arrays
    std::vector<Bounds> bounds;                     // of each batch
    int pieceCount = 0;
};

StaticBatch::Plan::Plan() = default;
StaticBatch::Plan::~Plan() = default;
StaticBatch::Plan::Plan(Plan&&) noexcept = default;
StaticBatch::Plan& StaticBatch::Plan::operator=(Plan&&) noexcept = default;

StaticBatch::Plan StaticBatch::Gather(GameObject& root, const std::string& name) {
    Plan plan;
    if (!root.scene() || root.destroyed()) return plan;
    plan.work = std::make_unique<Work>();
    Work& w = *plan.work;
    w.root = &root;
    w.name = name;
    Collect(root, false, glm::inverse(root.transform.WorldMatrix()), w.pieces);
    // Groups by material, in the order the materials were first met (the same scene gives the same
    // batches).
    std::unordered_map<const Material*, size_t> groupOf;
    for (const Piece& p : w.pieces) {
        const MaterialPtr& m = p.renderer->materials[static_cast<size_t>(p.sub)];
        auto [it, fresh] = groupOf.try_emplace(m.get(), w.groups.size());
        if (fresh) {
            w.materials.push_back(m);
            w.groups.emplace_back();
        }
        w.groups[it->second].push_back(&p);
    }
    return plan;
}

void StaticBatch::Merge(Plan& plan) {
    if (!plan.work) return;
    Work& w = *plan.work;
    std::vector<int32_t> scratch;
    for (size_t g = 0; g < w.groups.size(); ++g) {
        const auto& group = w.groups[g];
        bool withUv = false, withColors = false;
        std::vector<size_t> used;
        used.reserve(group.size());
        size_t left = 0;
        for (const Piece* p : group) {
            withUv |= p->mesh->uv().size() == p->mesh->vertices().size();
            withColors |= p->mesh->colors().size() == p->mesh->vertices().size();
            used.push_back(UsedVertices(*p, scratch));
            left += used.back();
        }
        Batch batch;
        // Room for the whole batch at once: growing arrays of this size costs more than filling them.
        auto start = [&] {
            batch = Batch{};
            batch.withUv = withUv;
            batch.withColors = withColors;
            const size_t n = std::min(left, kShortVertices);
            batch.vertices.reserve(n);
            batch.normals.reserve(n);
            if (withUv) batch.uv.reserve(n);
            if (withColors) batch.colors.reserve(n);
        };
        auto flush = [&] {
            if (batch.empty()) return;
            glm::vec3 lo = batch.vertices.front(), hi = lo;
            for (const glm::vec3& v : batch.vertices) {
                lo = glm::min(lo, v);
                hi = glm::max(hi, v);
            }
            w.bounds.push_back(Bounds::FromMinMax(lo, hi));
            w.batches.emplace_back(g, std::move(batch));
            start();
        };
        start();
        for (size_t k = 0; k < group.size(); ++k) {
            if (!batch.empty() && batch.vertices.size() + used[k] > kShortVertices) flush();
            UsedVertices(*group[k], scratch);
            Append(batch, *group[k], scratch, used[k]);
            left -= used[k];
            ++w.pieceCount;
            // A piece too large for 16-bit indices on its own gets a mesh of its own (32-bit).
            if (batch.vertices.size() >= kShortVertices) flush();
        }
        flush();
    }
}

StaticBatch::Result StaticBatch::Apply(Plan& plan) {
    Result result;
    if (!plan.work) return result;
    Work& w = *plan.work;
    Scene* scene = w.root->scene();
    if (!scene || w.root->destroyed()) return result;
    for (size_t k = 0; k < w.batches.size(); ++k) {
        auto& [g, batch] = w.batches[k];
        const MaterialPtr& material = w.materials[g];
        const std::string objectName =
            w.name + " " + (material->name.empty() ? std::to_string(g) : material->name);
        auto mesh = std::make_shared<Mesh>(objectName);
        result.vertices += static_cast<int>(batch.vertices.size());
        mesh->SetVertices(std::move(batch.vertices));
        mesh->SetNormals(std::move(batch.normals));
        if (batch.withUv) mesh->SetUVs(std::move(batch.uv));
        if (batch.withColors) mesh->SetColors(std::move(batch.colors));
        mesh->SetTriangles(std::move(batch.triangles), 0);
        mesh->bounds = w.bounds[k];
        // Scenery is never read back: the GPU copy is enough once it is made.
        mesh->SetReadable(false);
        // Not marked static itself, so a later pass over the same root leaves the batch alone.
        GameObject* obj = scene->CreateObject(objectName, w.root);
        obj->AddComponent<MeshFilter>()->mesh = std::move(mesh);
        obj->AddComponent<MeshRenderer>()->materials = {material};
        ++result.batches;
    }
    result.pieces = w.pieceCount;

    // What was merged is no longer drawn by its piece; a renderer with nothing left goes, and its
    // filter with it when the object has no other renderer.
    for (const Piece& p : w.pieces) p.renderer->materials[static_cast<size_t>(p.sub)] = nullptr;
    std::vector<MeshRenderer*> emptied;
    for (const Piece& p : w.pieces) {
        MeshRenderer* r = p.renderer;
        if (!emptied.empty() && emptied.back() == r) continue;  // a piece's sub-meshes come together
        if (std::find(emptied.begin(), emptied.end(), r) != emptied.end()) continue;
        if (std::all_of(r->materials.begin(), r->materials.end(), [](const MaterialPtr& m) { return !m; }))
            emptied.push_back(r);
    }
    for (MeshRenderer* r : emptied) {
        GameObject* obj = r->gameObject();
        obj->RemoveComponent(r);
        if (obj->GetComponent<MeshRenderer>()) continue;
        if (auto* filter = obj->GetComponent<MeshFilter>()) obj->RemoveComponent(filter);
    }
    plan.work.reset();
    return result;
}

StaticBatch::Result StaticBatch::Combine(GameObject& root, const std::string& name) {
    Plan plan = Gather(root, name);
    Merge(plan);
    return Apply(plan);
}

}  // namespace plat
