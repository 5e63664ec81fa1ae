// Coarse stand-ins of ship parts: vertex clustering on a grid.
#include "ships/ship_lod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/components.h"
#include "platform/primitives.h"
#include "platform/scene.h"

namespace ShipLod {

namespace {

// Which of the six axis directions a normal leans to most: faces meeting at a sharp edge (a deck and
// the side below it) stay apart.
uint64_t Facing(const glm::vec3& n) {
    // The sign of the normal is dropped so the largest component alone picks the axis; the sign
    // then picks the side. Ties go to x, then y: (0.6, 0.6, 0.5) gives 0, and a zero normal also
    // gives 0.
    const glm::vec3 a = glm::abs(n);
    if (a.x >= a.y && a.x >= a.z) return n.x >= 0 ? 0 : 1;
    if (a.y >= a.z) return n.y >= 0 ? 2 : 3;
    return n.z >= 0 ? 4 : 5;
}

size_t TriangleCount(const plat::Mesh& m) {
    size_t n = 0;
    for (int sub = 0; sub < m.subMeshCount(); ++sub) n += m.GetTriangles(sub).size() / 3;
    return n;
}

}  // namespace

// Averages the vertices of each cluster into one, re-points the triangles at the clusters and
// drops those that collapse. The full mesh is only read; a null result means it should go on being
// drawn as it is.
std::shared_ptr<plat::Mesh> Coarse(const plat::Mesh& full, int cells) {
    const auto& pos = full.vertices();
    const size_t n = pos.size();
    if (n == 0 || full.released() || full.instanced() || cells < 1) return nullptr;
    const bool normals = full.normals().size() == n, uv = full.uv().size() == n,
               colors = full.colors().size() == n;
    const glm::vec3 lo = full.bounds.min();
    const float side = 2 * std::max({full.bounds.extents.x, full.bounds.extents.y, full.bounds.extents.z});
    // Written as a negation so that NaN is refused too. A mesh shrunk to a point has side 0 and
    // would give a cell of zero size to divide by.
    if (!(side > 0) || !std::isfinite(side)) return nullptr;
    const float cell = side / static_cast<float>(cells);

    // Each vertex to its cluster: grid cell and facing.
    std::unordered_map<uint64_t, uint32_t> clusterOf;
    std::vector<uint32_t> remap(n);
    struct Sum {
        glm::vec3 p{0}, nrm{0};
        glm::vec2 t{0};
        glm::vec4 c{0};
        float count = 0;
    };
    std::vector<Sum> sums;
    for (size_t i = 0; i < n; ++i) {
        // A vertex on the far face of the longest side lands on index cells itself, so there can
        // be cells + 1 layers. The lower clamp matters because turning a negative float into an
        // unsigned integer is undefined.
        const glm::vec3 g = glm::clamp(glm::floor((pos[i] - lo) / cell), glm::vec3(0), glm::vec3(cells));
        // Sixteen bits per axis, facing above them: cell (3, 0, 1) facing 2 is 3 | 1 << 32 | 2 <<
        // 48. The fields stay apart only while cells is below 65536.
        const uint64_t key = static_cast<uint64_t>(g.x) | static_cast<uint64_t>(g.y) << 16 |
                             static_cast<uint64_t>(g.z) << 32 |
                             (normals ? Facing(full.normals()[i]) : 0) << 48;
        // The next free index is offered; an existing key keeps its old one. The sum must be
        // appended when the key is fresh, so that the index matches its place in sums.
        const auto [it, fresh] = clusterOf.emplace(key, static_cast<uint32_t>(sums.size()));
        if (fresh) sums.emplace_back();
        remap[i] = it->second;
        Sum& s = sums[it->second];
        s.p += pos[i];
        if (normals) s.nrm += full.normals()[i];
        if (uv) s.t += full.uv()[i];
        if (colors) s.c += full.colors()[i];
        s.count += 1;
    }

    // Triangles whose corners fall into fewer than three clusters cover nothing.
    size_t before = 0, after = 0;
    std::vector<std::vector<uint32_t>> lists(static_cast<size_t>(full.subMeshCount()));
    for (int sub = 0; sub < full.subMeshCount(); ++sub) {
        const auto& tris = full.GetTriangles(sub);
        auto& out = lists[static_cast<size_t>(sub)];
        before += tris.size() / 3;
        // A trailing group of fewer than three indices is ignored.
        for (size_t k = 0; k + 2 < tris.size(); k += 3) {
            if (tris[k] >= n || tris[k + 1] >= n || tris[k + 2] >= n)
                return nullptr;  // a broken part stays as it is
            const uint32_t a = remap[tris[k]], b = remap[tris[k + 1]], c = remap[tris[k + 2]];
            if (a == b || b == c || a == c) continue;
            out.insert(out.end(), {a, b, c});
        }
        after += out.size() / 3;
    }
    if (before == 0 || static_cast<float>(after) > (1 - MinSaving) * static_cast<float>(before))
        return nullptr;

    // Only the clusters some triangle still uses.
    std::vector<uint32_t> kept(sums.size(), UINT32_MAX);
    std::vector<glm::vec3> v, nv;
    std::vector<glm::vec2> tv;
    std::vector<glm::vec4> cv;
    for (auto& list : lists)
        for (uint32_t& i : list) {
            // Vertices are numbered in order of first use across all sub-meshes, so sub-meshes
            // sharing a cluster share its vertex.
            if (kept[i] == UINT32_MAX) {
                kept[i] = static_cast<uint32_t>(v.size());
                const Sum& s = sums[i];
                v.push_back(s.p / s.count);
                if (normals) {
                    const float len = glm::length(s.nrm);
                    // A zero sum has no direction, so it becomes straight up instead of a division
                    // by zero.
                    nv.push_back(len > 0 ? s.nrm / len : glm::vec3(0, 1, 0));
                }
                if (uv) tv.push_back(s.t / s.count);
                if (colors) cv.push_back(s.c / s.count);
            }
            // The list entry is a reference: the cluster index is overwritten in place by the
            // final vertex index.
            i = kept[i];
        }
    auto coarse = std::make_shared<plat::Mesh>(full.name + " (дальний)");
    coarse->SetVertices(std::move(v));
    if (normals) coarse->SetNormals(std::move(nv));
    if (uv) coarse->SetUVs(std::move(tv));
    if (colors) coarse->SetColors(std::move(cv));
    coarse->SetSubMeshCount(full.subMeshCount());
    for (int sub = 0; sub < full.subMeshCount(); ++sub)
        coarse->SetTriangles(std::move(lists[static_cast<size_t>(sub)]), sub);
    // The full part's box: the switch and the culling see the same part whichever is drawn.
    coarse->bounds = full.bounds;
    return coarse;
}

void Apply(const plat::GameObject& model) {
    std::vector<plat::MeshRenderer*> parts;
    model.GetComponentsInChildren(parts, true);
    for (const plat::MeshRenderer* r : parts) {
        plat::Mesh* mesh = r ? r->mesh() : nullptr;
        if (!mesh || mesh->coarse()) continue;  // a mesh shared by two parts (the flags) is done once
        const int divisors[] = {1, 2, 3, 4, 6};
        for (size_t d = 0; d < std::size(divisors); ++d) {
            auto coarse = Coarse(*mesh, Cells / divisors[d]);
            if (!coarse) continue;
            // Twice as far, a grid of half the cells: kept when it saves as much again.
            const int farther = 2 * divisors[d];
            if (auto far = Coarse(*mesh, Cells / farther);
                far && static_cast<float>(TriangleCount(*far)) <=
                           (1 - MinSaving) * static_cast<float>(TriangleCount(*coarse)))
                coarse->SetCoarse(std::move(far), Below / static_cast<float>(farther));
            mesh->SetCoarse(std::move(coarse), Below / static_cast<float>(divisors[d]));
            break;
        }
    }
}

std::shared_ptr<plat::Mesh> BallSphere() {
    static const std::shared_ptr<plat::Mesh> sphere = [] {
        const plat::MeshPtr& built = plat::Primitives::Sphere();
        auto m = std::make_shared<plat::Mesh>(built->name);
        m->SetVertices(built->vertices());
        m->SetNormals(built->normals());
        m->SetUVs(built->uv());
        m->SetColors(built->colors());
        m->SetSubMeshCount(built->subMeshCount());
        for (int sub = 0; sub < built->subMeshCount(); ++sub) m->SetTriangles(built->GetTriangles(sub), sub);
        m->bounds = built->bounds;
        auto middle = plat::Primitives::MakeSphere(BallRings, BallSegments, built->name + " (средний)");
        // The pointer refers to the built-in coarse mesh but shares ownership of the whole
        // built-in sphere, which keeps that mesh's owner alive as long as the middle one uses it.
        if (built->coarse())
            middle->SetCoarse(std::shared_ptr<plat::Mesh>(built, built->coarse()), built->coarseBelow());
        m->SetCoarse(std::move(middle), BallBelow);
        return m;
    }();
    return sphere;
}

}  // namespace ShipLod
