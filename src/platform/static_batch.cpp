// Static batching: collect the static pieces under a root, group their opaque sub-meshes by
// material, copy them into the root's frame in batches of at most 65535 vertices, then take what was
// merged off the pieces.
#include "platform/static_batch.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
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
    bool anyUv = false, anyColor = false;
    bool empty() const { return vertices.empty(); }
};

// The vertices of one piece that its triangles use, appended to the batch in the root's frame.
void Append(Batch& b, const Piece& p, std::vector<int32_t>& remap) {
    const Mesh& mesh = *p.mesh;
    const auto& src = mesh.vertices();
    const bool hasNormals = mesh.normals().size() == src.size();
    const bool hasUv = mesh.uv().size() == src.size();
    const bool hasColors = mesh.colors().size() == src.size();
    const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(p.toRoot));
    remap.assign(src.size(), -1);
    const auto& tris = mesh.GetTriangles(p.sub);
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        uint32_t corner[3];
        for (int k = 0; k < 3; ++k) {
            const uint32_t i = tris[t + static_cast<size_t>(k)];
            if (remap[i] < 0) {
                remap[i] = static_cast<int32_t>(b.vertices.size());
                b.vertices.push_back(glm::vec3(p.toRoot * glm::vec4(src[i], 1)));
                const glm::vec3 n = normalMatrix * (hasNormals ? mesh.normals()[i] : glm::vec3(0, 1, 0));
                const float len = glm::length(n);
                b.normals.push_back(len > 0 ? n / len : glm::vec3(0, 1, 0));
                b.uv.push_back(hasUv ? mesh.uv()[i] : glm::vec2(0));
                b.colors.push_back(hasColors ? mesh.colors()[i] : glm::vec4(1));
            }
            corner[k] = static_cast<uint32_t>(remap[i]);
        }
        // The winding is kept as it is, mirroring poses too: the renderer draws a piece's triangles
        // in their own order, so the merged copy shows the same faces.
        b.triangles.insert(b.triangles.end(), corner, corner + 3);
    }
    b.anyUv |= hasUv;
    b.anyColor |= hasColors;
}

size_t UsedVertices(const Piece& p, std::vector<int32_t>& seen) {
    seen.assign(p.mesh->vertices().size(), 0);
    size_t n = 0;
    for (uint32_t i : p.mesh->GetTriangles(p.sub))
        if (!seen[i]) {
            seen[i] = 1;
            ++n;
        }
    return n;
}

}  // namespace

StaticBatch::Result StaticBatch::Combine(GameObject& root, const std::string& name) {
    Result result;
    Scene* scene = root.scene();
    if (!scene || root.destroyed()) return result;
    std::vector<Piece> pieces;
    Collect(root, false, glm::inverse(root.transform.WorldMatrix()), pieces);
    if (pieces.empty()) return result;

    // Groups by material, in the order the materials were first met (the same scene gives the same
    // batches).
    std::vector<MaterialPtr> materials;
    std::vector<std::vector<const Piece*>> groups;
    std::unordered_map<const Material*, size_t> groupOf;
    for (const Piece& p : pieces) {
        const MaterialPtr& m = p.renderer->materials[static_cast<size_t>(p.sub)];
        auto [it, fresh] = groupOf.try_emplace(m.get(), groups.size());
        if (fresh) {
            materials.push_back(m);
            groups.emplace_back();
        }
        groups[it->second].push_back(&p);
    }

    std::vector<int32_t> scratch;
    for (size_t g = 0; g < groups.size(); ++g) {
        const MaterialPtr& material = materials[g];
        const std::string objectName =
            name + " " + (material->name.empty() ? std::to_string(g) : material->name);
        Batch batch;
        auto flush = [&] {
            if (batch.empty()) return;
            auto mesh = std::make_shared<Mesh>(objectName);
            result.vertices += static_cast<int>(batch.vertices.size());
            mesh->SetVertices(std::move(batch.vertices));
            mesh->SetNormals(std::move(batch.normals));
            if (batch.anyUv) mesh->SetUVs(std::move(batch.uv));
            if (batch.anyColor) mesh->SetColors(std::move(batch.colors));
            mesh->SetTriangles(std::move(batch.triangles), 0);
            mesh->RecalculateBounds();
            // Scenery is never read back: the GPU copy is enough once it is made.
            mesh->SetReadable(false);
            // Not marked static itself, so a later pass over the same root leaves the batch alone.
            GameObject* obj = scene->CreateObject(objectName, &root);
            obj->AddComponent<MeshFilter>()->mesh = std::move(mesh);
            obj->AddComponent<MeshRenderer>()->materials = {material};
            ++result.batches;
            batch = Batch{};
        };
        for (const Piece* p : groups[g]) {
            const size_t used = UsedVertices(*p, scratch);
            if (!batch.empty() && batch.vertices.size() + used > kShortVertices) flush();
            Append(batch, *p, scratch);
            ++result.pieces;
            // A piece too large for 16-bit indices on its own gets a mesh of its own (32-bit).
            if (batch.vertices.size() >= kShortVertices) flush();
        }
        flush();
    }

    // What was merged is no longer drawn by its piece; a renderer with nothing left goes, and its
    // filter with it when the object has no other renderer.
    for (const Piece& p : pieces) p.renderer->materials[static_cast<size_t>(p.sub)] = nullptr;
    std::vector<MeshRenderer*> emptied;
    for (const Piece& p : pieces) {
        MeshRenderer* r = p.renderer;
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
    return result;
}

}  // namespace plat
