// Static batching: collect the static pieces under a root, group their opaque sub-meshes by source
// mesh, sub-mesh and material, give each group an instanced mesh of the pieces' matrices in the
// root's frame, then take what was batched off the pieces.
#include "platform/static_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/components.h"
#include "platform/mesh.h"
#include "platform/shader.h"

namespace plat {

namespace {

struct Piece {
    MeshRenderer* renderer;
    int sub;
    glm::mat4 toRoot;
};

// Rotation (mirrors too) and uniform scale only: normals turn with the matrix and stay
// perpendicular, which the built-in programs rely on.
bool Conformal(const glm::mat3& m) {
    const float a = glm::dot(m[0], m[0]), b = glm::dot(m[1], m[1]), c = glm::dot(m[2], m[2]);
    const float tol = 1e-5f * std::max({a, b, c});
    return std::fabs(a - b) <= tol && std::fabs(a - c) <= tol && std::fabs(glm::dot(m[0], m[1])) <= tol &&
           std::fabs(glm::dot(m[0], m[2])) <= tol && std::fabs(glm::dot(m[1], m[2])) <= tol && a > 0;
}

bool Instanceable(const Material* mat) {
    return mat && mat->blend == BlendMode::Opaque && (!mat->shader || mat->shader->drawsInstances());
}

// A list the renderer would refuse stays with its piece (checked while the arrays are at hand).
bool Drawable(const Mesh& mesh, int sub) {
    if (mesh.released()) return true;
    const auto& tris = mesh.GetTriangles(sub);
    const auto count = static_cast<uint32_t>(mesh.vertices().size());
    return !tris.empty() && tris.size() % 3 == 0 &&
           std::none_of(tris.begin(), tris.end(), [&](uint32_t i) { return i >= count; });
}

void Collect(GameObject& obj, bool inherited, const glm::mat4& rootInverse, std::vector<Piece>& out) {
    for (GameObject* child : obj.children()) {
        if (child->destroyed() || !child->activeSelf()) continue;
        const bool isStatic = inherited || child->isStatic;
        if (isStatic) {
            const glm::mat4 m = rootInverse * child->transform.WorldMatrix();
            if (Conformal(glm::mat3(m)))
                for (const auto& c : child->components()) {
                    if (c->kind() != ComponentKind::MeshRenderer || c->removed() || !c->enabled) continue;
                    auto* r = static_cast<MeshRenderer*>(c.get());
                    const Mesh* mesh = r->mesh();
                    if (!mesh || mesh->instanced() || mesh->vertexCount() == 0) continue;
                    const int subs = std::min(mesh->subMeshCount(), static_cast<int>(r->materials.size()));
                    for (int s = 0; s < subs; ++s)
                        if (Instanceable(r->materials[static_cast<size_t>(s)].get()) && Drawable(*mesh, s))
                            out.push_back({r, s, m});
                }
        }
        Collect(*child, isStatic, rootInverse, out);
    }
}

// The shared pointer to the mesh a renderer draws (its object's first filter's).
MeshPtr SourceOf(const MeshRenderer& r) {
    for (const auto& c : r.gameObject()->components())
        if (c->kind() == ComponentKind::MeshFilter && !c->removed())
            if (auto* f = static_cast<MeshFilter*>(c.get()); f->mesh.get() == r.mesh()) return f->mesh;
    return nullptr;
}

}  // namespace

// What Gather found and Merge made: the pieces, their groups and each group's matrices.
struct StaticBatch::Work {
    GameObject* root = nullptr;
    std::string name;
    std::vector<Piece> pieces;
    struct Group {
        MeshPtr source;
        int sub = 0;
        MaterialPtr material;
        bool scenery = false;  // its pieces' renderers', which the batch's keeps
        std::vector<const Piece*> pieces;
        std::vector<glm::mat4x3> matrices;  // by Merge
    };
    std::vector<Group> groups;  // in the order first met (the same scene gives the same batches)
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
    std::map<std::tuple<const Mesh*, int, const Material*, bool>, size_t> groupOf;
    std::vector<Piece> kept;
    kept.reserve(w.pieces.size());
    std::vector<size_t> groupOfPiece;
    for (const Piece& p : w.pieces) {
        const MaterialPtr& m = p.renderer->materials[static_cast<size_t>(p.sub)];
        auto [it, fresh] =
            groupOf.try_emplace({p.renderer->mesh(), p.sub, m.get(), p.renderer->scenery}, w.groups.size());
        if (fresh) {
            MeshPtr source = SourceOf(*p.renderer);
            if (!source) {  // no filter holds it: nothing to share
                groupOf.erase(it);
                continue;
            }
            w.groups.push_back({std::move(source), p.sub, m, p.renderer->scenery, {}, {}});
        }
        kept.push_back(p);
        groupOfPiece.push_back(it->second);
    }
    w.pieces = std::move(kept);
    for (size_t i = 0; i < w.pieces.size(); ++i) w.groups[groupOfPiece[i]].pieces.push_back(&w.pieces[i]);
    return plan;
}

void StaticBatch::Merge(Plan& plan) {
    if (!plan.work) return;
    for (Work::Group& g : plan.work->groups) {
        g.matrices.reserve(g.pieces.size());
        for (const Piece* p : g.pieces) g.matrices.emplace_back(p->toRoot);
    }
}

StaticBatch::Result StaticBatch::Apply(Plan& plan) {
    Result result;
    if (!plan.work) return result;
    Work& w = *plan.work;
    Scene* scene = w.root->scene();
    if (!scene || w.root->destroyed()) return result;
    for (size_t k = 0; k < w.groups.size(); ++k) {
        Work::Group& g = w.groups[k];
        if (g.matrices.size() != g.pieces.size()) Merge(plan);  // Merge was not run
        const std::string objectName = w.name + " " +
                                       (g.material->name.empty() ? std::to_string(k) : g.material->name) +
                                       " " + g.source->name;
        auto mesh = std::make_shared<Mesh>(objectName);
        result.pieces += static_cast<int>(g.matrices.size());
        result.instances += static_cast<int>(g.matrices.size());
        // Kept readable: the renderer draws the batches of one part on several roots in view as one
        // run, from their matrices (a few bytes a piece).
        mesh->SetInstances(g.source, g.sub, std::move(g.matrices));
        // Not marked static itself, so a later pass over the same root leaves the batch alone.
        GameObject* obj = scene->CreateObject(objectName, w.root);
        obj->AddComponent<MeshFilter>()->mesh = std::move(mesh);
        auto* r = obj->AddComponent<MeshRenderer>();
        r->materials = {g.material};
        r->scenery = g.scenery;
        ++result.batches;
    }

    // What was batched is no longer drawn by its piece; a renderer with nothing left goes, and its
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
