// The draw lists: one pass over the scene's renderer list, culled against the view, then sorted.
#include "platform/draw_list.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/components.h"
#include "platform/shader.h"

namespace plat::render {

// A point is inside when its clip coordinates satisfy -w <= x, y, z <= w. Each inequality becomes
// one plane, such as row 3 + row 0 for -w <= x, with its normal pointing inward. The planes are
// not normalised, which is enough for the sign test in Visible.
Frustum::Frustum(const glm::mat4& m) {
    // glm indexes by column first, so a row is gathered across the four columns.
    const auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    planes[0] = row(3) + row(0);
    planes[1] = row(3) - row(0);
    planes[2] = row(3) + row(1);
    planes[3] = row(3) - row(1);
    planes[4] = row(3) + row(2);
    planes[5] = row(3) - row(2);
}

bool Frustum::Visible(const Bounds& b) const {
    for (auto& p : planes) {
        const glm::vec3 n(p);
        // The dot product with abs(n) is the box's reach along the normal, so this tests the
        // corner furthest inside. For n = (1,0,0), w = 1 and centre x = -3, extent 1 gives -1 and
        // is culled; extent 2 gives 0 and stays. A NaN compares false, so such a box stays too.
        if (glm::dot(n, b.center) + p.w + glm::dot(b.extents, glm::abs(n)) < 0) return false;
    }
    return true;
}

namespace {

bool CreatedBefore(const DrawItem& a, const DrawItem& b) {
    if (a.object != b.object) return a.object < b.object;
    if (a.component != b.component) return a.component < b.component;
    return a.sub < b.sub;
}

// A material without a shader sorts as program 0.
int ShaderId(const Material* m) {
    return m->shader ? m->shader->id() : 0;
}

int TextureId(const TexturePtr& t) {
    return t ? t->id() : 0;
}

// Floats by their bits: a strict order even with NaNs about.
int CompareFloat(float a, float b) {
    const auto x = std::bit_cast<uint32_t>(a), y = std::bit_cast<uint32_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

template <typename T>
int Compare(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

int CompareVec(const glm::vec4& a, const glm::vec4& b) {
    for (int k = 0; k < 4; ++k)
        if (const int c = CompareFloat(a[k], b[k])) return c;
    return 0;
}

// Everything of a material that its draws depend on but the colour (and the name).
int CompareLook(const Material& a, const Material& b) {
    int c = Compare(a.renderQueue, b.renderQueue);
    if (!c) c = Compare(ShaderId(&a), ShaderId(&b));
    if (!c) c = Compare(static_cast<int>(a.blend), static_cast<int>(b.blend));
    if (!c) c = Compare(a.doubleSided, b.doubleSided);
    if (!c) c = Compare(a.fontAtlas, b.fontAtlas);
    if (!c) c = Compare(TextureId(a.mainTexture), TextureId(b.mainTexture));
    if (!c)
        c = CompareVec(glm::vec4(a.mainTextureScale, a.mainTextureOffset),
                       glm::vec4(b.mainTextureScale, b.mainTextureOffset));
    if (!c) c = Compare(a.floats().size(), b.floats().size());
    if (!c) c = Compare(a.vectors().size(), b.vectors().size());
    if (!c) c = Compare(a.textures().size(), b.textures().size());
    for (size_t i = 0; !c && i < a.floats().size(); ++i) {
        c = a.floats()[i].first.compare(b.floats()[i].first);
        if (!c) c = CompareFloat(a.floats()[i].second, b.floats()[i].second);
    }
    for (size_t i = 0; !c && i < a.vectors().size(); ++i) {
        c = a.vectors()[i].first.compare(b.vectors()[i].first);
        if (!c) c = CompareVec(a.vectors()[i].second, b.vectors()[i].second);
    }
    for (size_t i = 0; !c && i < a.textures().size(); ++i) {
        c = a.textures()[i].first.compare(b.textures()[i].first);
        if (!c) c = Compare(TextureId(a.textures()[i].second), TextureId(b.textures()[i].second));
    }
    return c;
}

// The opaque items' looks: a material's own id, but tintable materials of one look take the lowest
// id among them, so they sort together while everything else keeps its order by material.
void NumberLooks(DrawLists& lists) {
    auto& looks = lists.looks;
    looks.clear();
    for (auto* list : {&lists.opaque, &lists.blended})
        for (DrawItem& it : *list) {
            it.look = it.material->id();
            if (it.material->tintable) looks.emplace_back(it.material, 0);
        }
    if (looks.empty()) return;
    std::sort(looks.begin(), looks.end());
    looks.erase(std::unique(looks.begin(), looks.end()), looks.end());
    // By look (then id) to number them, then back in pointer order to be found.
    std::sort(looks.begin(), looks.end(), [](const auto& a, const auto& b) {
        const int c = CompareLook(*a.first, *b.first);
        return c != 0 ? c < 0 : a.first->id() < b.first->id();
    });
    for (size_t i = 0; i < looks.size(); ++i)
        looks[i].second = i > 0 && CompareLook(*looks[i - 1].first, *looks[i].first) == 0
                              ? looks[i - 1].second
                              : looks[i].first->id();
    std::sort(looks.begin(), looks.end());
    for (auto* list : {&lists.opaque, &lists.blended})
        for (DrawItem& it : *list)
            if (it.material->tintable)
                it.look = std::lower_bound(looks.begin(), looks.end(),
                                           std::make_pair(static_cast<const Material*>(it.material), 0))
                              ->second;
}

}  // namespace

bool DrawLists::InFog(const Bounds& b) const {
    if (fogEnd <= 0) return false;
    // The box's nearest point: every fragment of it lies at least that far (a little slack for the
    // interpolated positions).
    const glm::vec3 gap = glm::max(glm::abs(eye - b.center) - b.extents, glm::vec3(0));
    return glm::length(gap) > fogEnd * 1.001f + 0.01f;
}

void CollectDrawLists(const Scene& scene, const glm::mat4& viewProjection, const glm::vec3& cameraPos,
                      DrawLists& lists, float fogEnd) {
    lists.opaque.clear();
    lists.blended.clear();
    lists.view = Frustum(viewProjection);
    lists.eye = cameraPos;
    lists.fogEnd = fogEnd;
    const Frustum& frustum = lists.view;
    const Shader* lit = Shader::Lit().get();
    const auto add = [&](const Component* c, Mesh* mesh, const MaterialPtr* mats, size_t count,
                         bool scenery) {
        if (!mesh || mesh->vertexCount() == 0) return;
        const glm::mat4& model = c->gameObject()->transform.WorldMatrix();
        const Bounds wb = mesh->bounds.Transformed(model);
        if (!frustum.Visible(wb)) return;
        const bool hidden = scenery && lists.InFog(wb);
        // A broken (NaN) pose must not upset the sort below.
        const float d = glm::length(wb.center - cameraPos), depth = std::isnan(d) ? 0.0f : d;
        // Stand-ins may have stand-ins of their own, each taken farther off (a few levels at most).
        const float largest = std::max({wb.extents.x, wb.extents.y, wb.extents.z});
        for (int level = 0; level < 4; ++level) {
            Mesh* far = mesh->coarse();
            if (!far || far->subMeshCount() != mesh->subMeshCount() ||
                !(largest < mesh->coarseBelow() * depth))
                break;
            mesh = far;
        }
        // A plain mesh's empty sub-mesh draws nothing (a coarse stand-in's lost parts): no item, no run.
        const bool arrays = !mesh->instanced() && !mesh->released();
        for (int s = 0; s < mesh->subMeshCount() && s < static_cast<int>(count); ++s) {
            Material* m = mats[s].get();
            if (!m || (arrays && mesh->GetTriangles(s).empty())) continue;
            // Only the lit program fogs; what blends shows what lies behind it.
            const bool fogged =
                scenery && m->blend == BlendMode::Opaque && (!m->shader || m->shader.get() == lit);
            if (fogged && hidden) continue;
            (m->blend == BlendMode::Opaque ? lists.opaque : lists.blended)
                .push_back({mesh, s, m, &model, depth, c->gameObject()->id(), c->attachOrder(),
                            c->gameObject(), fogged});
        }
    };
    for (Component* c : scene.renderers()) {
        if (!c->enabled || c->removed()) continue;
        const GameObject* o = c->gameObject();
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        if (c->kind() == ComponentKind::MeshRenderer) {
            const auto* r = static_cast<const MeshRenderer*>(c);
            add(c, r->mesh(), r->materials.data(), r->materials.size(), r->scenery);
        } else {
            auto* t = static_cast<TextMesh*>(c);
            if (t->text.empty()) continue;
            const MaterialPtr& mat = t->material ? t->material : TextMesh::FontMaterial();
            add(c, t->GetMesh(), &mat, 1, false);
        }
    }
    // Opaque by queue, then grouped by program and look (the material but its colour) to save state
    // changes; blended from far to near. Ties in creation order, so the order is the same every frame.
    // Within a look, by mesh and sub-mesh, so the copies of one model part come together (InstanceRuns)
    // whatever their colours.
    NumberLooks(lists);
    std::sort(lists.opaque.begin(), lists.opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.material->renderQueue != b.material->renderQueue)
            return a.material->renderQueue < b.material->renderQueue;
        const int sa = ShaderId(a.material), sb = ShaderId(b.material);
        if (sa != sb) return sa < sb;
        if (a.look != b.look) return a.look < b.look;
        const int ma = DrawnMesh(a) ? DrawnMesh(a)->id() : 0, mb = DrawnMesh(b) ? DrawnMesh(b)->id() : 0;
        if (ma != mb) return ma < mb;
        if (DrawnSub(a) != DrawnSub(b)) return DrawnSub(a) < DrawnSub(b);
        if (a.material->id() != b.material->id()) return a.material->id() < b.material->id();
        return CreatedBefore(a, b);
    });
    std::sort(lists.blended.begin(), lists.blended.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return CreatedBefore(a, b);
    });
}

namespace {

// Rotation (mirrors too) and uniform scale only.
bool Conformal(const glm::mat4& m4) {
    const glm::mat3 m(m4);
    const float a = glm::dot(m[0], m[0]), b = glm::dot(m[1], m[1]), c = glm::dot(m[2], m[2]);
    const float tol = 1e-5f * std::max({a, b, c});
    return std::fabs(a - b) <= tol && std::fabs(a - c) <= tol && std::fabs(glm::dot(m[0], m[1])) <= tol &&
           std::fabs(glm::dot(m[0], m[2])) <= tol && std::fabs(glm::dot(m[1], m[2])) <= tol && a > 0;
}

// Columns at right angles (a turn, a mirror, a stretch along the object's own axes), none of them nought.
bool Orthogonal(const glm::mat4& m4) {
    const glm::mat3 m(m4);
    const float a = glm::dot(m[0], m[0]), b = glm::dot(m[1], m[1]), c = glm::dot(m[2], m[2]);
    const float tol = 1e-5f * std::max({a, b, c});
    return std::fabs(glm::dot(m[0], m[1])) <= tol && std::fabs(glm::dot(m[0], m[2])) <= tol &&
           std::fabs(glm::dot(m[1], m[2])) <= tol && a > 0 && b > 0 && c > 0;
}

bool Instanceable(const DrawItem& it) {
    const Material& m = *it.material;
    const Mesh& mesh = *it.mesh;
    if (mesh.instanced() && (mesh.released() || !mesh.instanceSource() || mesh.instanceSource()->instanced()))
        return false;
    if (m.shader && !m.shader->drawsInstances()) return false;
    if (Conformal(*it.model)) return true;
    // A box stretched along its own axes (a dash on the water): every normal keeps its direction under
    // the matrix itself, which is all an instance's normal is turned by.
    return !mesh.instanced() && Orthogonal(*it.model) && mesh.NormalsAlongAxes();
}

bool SameRun(const DrawItem& a, const DrawItem& b) {
    // Looks are material ids: equal ones are one material, or tintable ones alike but for colour.
    const bool alike = a.material == b.material || (a.look != 0 && a.look == b.look);
    return alike && DrawnMesh(a) == DrawnMesh(b) && DrawnSub(a) == DrawnSub(b);
}

}  // namespace

void InstanceRuns(const DrawLists& lists, std::vector<InstanceRun>& runs, std::vector<glm::mat4x3>& matrices,
                  std::vector<glm::vec4>* tints) {
    runs.clear();
    matrices.clear();
    if (tints) tints->clear();
    const auto& items = lists.opaque;
    for (size_t i = 0; i < items.size();) {
        size_t end = i + 1;
        const bool instanceable = Instanceable(items[i]);
        if (instanceable)
            while (end < items.size() && SameRun(items[end], items[i]) && Instanceable(items[end])) ++end;
        InstanceRun run;
        run.first = i;
        run.count = end - i;
        // A lone batch is listed too, in its own frame, so only its pieces in view are drawn. One
        // whose matrices went with its arrays draws them all, by its own copy.
        const bool loneBatch =
            run.count == 1 && instanceable && items[i].mesh->instanced() && !items[i].mesh->released();
        if (run.count > 1 || loneBatch) {
            run.listed = true;
            run.matrices = matrices.size();
            if (loneBatch) run.frame = items[i].model;
            for (size_t k = i; k < end; ++k) {
                const glm::mat4& model = *items[k].model;
                const Mesh& mesh = *items[k].mesh;
                if (!mesh.instanced()) {  // in view: the draw list holds only what is
                    matrices.emplace_back(model);
                    if (tints) tints->push_back(items[k].material->color);
                    continue;
                }
                // A batch's pieces, from its frame into the world; only those whose own bounds are in
                // view (whatever lies wholly outside the frustum cannot cover a pixel).
                const Bounds& part = mesh.instanceSource()->bounds;
                for (const glm::mat4x3& m : mesh.instances()) {
                    const glm::mat4 world = model * glm::mat4(m);
                    const Bounds b = part.Transformed(world);
                    if (!lists.view.Visible(b) || (items[k].fogged && lists.InFog(b))) continue;
                    if (loneBatch)
                        matrices.push_back(m);
                    else
                        matrices.emplace_back(world);
                    if (tints) tints->push_back(items[k].material->color);
                }
            }
            run.instances = matrices.size() - run.matrices;
            if (run.instances == 0) {
                i = end;
                continue;
            }
        }
        runs.push_back(run);
        i = end;
    }
}

bool Mergeable(const DrawItem& it) {
    const Material& m = *it.material;
    const Mesh& mesh = *it.mesh;
    if (!m.fontAtlas || (m.shader && !m.shader->drawsInstances()) || mesh.instanced() || it.sub != 0)
        return false;
    const size_t n = mesh.vertices().size();
    return n > 0 && mesh.normals().size() == n && mesh.uv().size() == n && mesh.colors().size() == n &&
           Conformal(*it.model);
}

void BlendedRuns(const DrawLists& lists, std::vector<BlendedRun>& runs, std::vector<glm::mat4x3>* matrices,
                 std::vector<glm::vec4>* tints) {
    runs.clear();
    const auto& items = lists.blended;
    // Copies of one plain part in tintable materials of one look (puffs of one mask), back to back in
    // the list: their instances are drawn in their order, each blended over the ones before as if drawn
    // alone. Other blended things keep a call each.
    const auto copies = [&](size_t a, size_t b) {
        return items[b].material->tintable && !items[b].mesh->instanced() && SameRun(items[b], items[a]) &&
               Instanceable(items[b]);
    };
    for (size_t i = 0; i < items.size();) {
        size_t end = i + 1;
        const bool merged = Mergeable(items[i]);
        if (merged) {
            while (end < items.size() && items[end].material == items[i].material && Mergeable(items[end]))
                ++end;
        } else if (copies(i, i)) {
            while (end < items.size() && copies(i, end)) ++end;
        }
        BlendedRun run{i, end - i, merged && end - i > 1};
        // A label alone draws from its own mesh, as any other item.
        if (!merged && run.count > 1) {
            run.listed = true;
            run.instances = run.count;
            if (matrices) {
                run.matrices = matrices->size();
                for (size_t k = i; k < end; ++k) {
                    matrices->emplace_back(*items[k].model);
                    if (tints) tints->push_back(items[k].material->color);
                }
            }
        }
        runs.push_back(run);
        i = end;
    }
}

void LabelVertices(const DrawLists& lists, const BlendedRun& run, std::vector<LabelVertex>& vertices,
                   std::vector<uint32_t>& indices) {
    vertices.clear();
    indices.clear();
    for (size_t k = run.first; k < run.first + run.count; ++k) {
        const DrawItem& it = lists.blended[k];
        const Mesh& mesh = *it.mesh;
        const size_t n = mesh.vertices().size();
        const auto& tris = mesh.GetTriangles(it.sub);
        // A label with an index past its vertices is not drawn, as it would not be alone.
        if (!std::all_of(tris.begin(), tris.end(), [n](uint32_t v) { return v < n; })) continue;
        const auto base = static_cast<uint32_t>(vertices.size());
        const glm::mat4x3 world(*it.model);
        for (size_t v = 0; v < n; ++v)
            vertices.push_back(
                {mesh.vertices()[v], mesh.normals()[v], mesh.uv()[v], mesh.colors()[v], world});
        for (uint32_t v : tris) indices.push_back(base + v);
    }
}

int64_t TrianglesOf(const DrawItem& item) {
    const Mesh& m = *item.mesh;
    if (m.instanced()) {
        const Mesh* src = m.instanceSource().get();
        if (!src || src->instanced() || m.instanceSubMesh() >= src->subMeshCount()) return 0;
        return static_cast<int64_t>(src->GetTriangles(m.instanceSubMesh()).size() / 3) * m.instanceCount();
    }
    return item.sub < m.subMeshCount() ? static_cast<int64_t>(m.GetTriangles(item.sub).size() / 3) : 0;
}

DrawTally TallyOf(const DrawLists& lists) {
    DrawTally t;
    std::vector<InstanceRun> runs;
    std::vector<glm::mat4x3> matrices;
    InstanceRuns(lists, runs, matrices);
    std::vector<BlendedRun> blended;
    BlendedRuns(lists, blended);
    t.calls = static_cast<int>(runs.size() + blended.size());
    for (const InstanceRun& r : runs) {
        const DrawItem& it = lists.opaque[r.first];
        if (!r.listed) {
            t.triangles += TrianglesOf(it);
            continue;
        }
        const Mesh* mesh = DrawnMesh(it);
        const int sub = DrawnSub(it);
        if (mesh && sub < mesh->subMeshCount())
            t.triangles +=
                static_cast<int64_t>(mesh->GetTriangles(sub).size() / 3) * static_cast<int64_t>(r.instances);
    }
    for (const DrawItem& it : lists.blended) t.triangles += TrianglesOf(it);
    return t;
}

}  // namespace plat::render
