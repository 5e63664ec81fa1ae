// Island meshes and scatter.
//   Paint            plain coloured materials
//   Build            the terrain object: three sub-meshes (sand, grass, rock)
//   Scatter          seeded palms and rocks
//   templates        model templates and the stand-ins made of our own meshes
#include "world/island_mesh.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "platform/components.h"
#include "platform/mesh.h"
#include "platform/model.h"

// Turns an island's analytic shape into a drawn terrain object and dresses it with palms and
// rocks. Build runs three stages: MakeTerrain computes plain vertex and index lists, FillMesh
// moves them into a mesh, and Place puts that mesh in a scene. MakeTerrain also keeps the grid's
// sampled heights as a Surface, which Scatter can use to stand objects on the drawn triangles. Map
// y becomes scene −z throughout. The two fallback models are built from code on first use and then
// found again by name among the templates.
plat::MaterialPtr IslandMesh::templateMaterial;
const glm::vec4 IslandMesh::Sand(0.86f, 0.78f, 0.58f, 1);
const glm::vec4 IslandMesh::Grass(0.34f, 0.48f, 0.24f, 1);
const glm::vec4 IslandMesh::Rock(0.56f, 0.54f, 0.5f, 1);

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The scatter's generator: splitmix64, doubles in [0, 1). The same seed gives the same sequence on
// every machine, unlike the standard distributions.
class Uniform {
  public:
    explicit Uniform(int64_t seed) : state_(static_cast<uint64_t>(seed)) {}
    // The state advances by a fixed step with unsigned wraparound, and the mixing works on a copy.
    // The top 53 bits are scaled by 2^-53, so each result fits a double exactly and stays below 1.
    double Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }

  private:
    uint64_t state_;
};

// A terrain corner by the bits of its position.
struct CornerKey {
    uint32_t x, y, z;
    bool operator==(const CornerKey&) const = default;
};
struct CornerHash {
    size_t operator()(const CornerKey& k) const {
        uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
        h = (h ^ k.y) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ k.z) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

}  // namespace

// ---- Paint -----------------------------------------------------------------------------------------

plat::MaterialPtr IslandMesh::Paint(float r, float g, float b, float a) {
    // The lit material primitives are drawn with.
    if (!templateMaterial) templateMaterial = plat::Material::Default();
    // A copy per call, because setting the colour on the shared template would recolour whatever
    // else uses it.
    auto m = plat::Material::Copy(*templateMaterial);
    m->color = glm::vec4(r, g, b, a);
    return m;
}

// ---- Build -----------------------------------------------------------------------------------------

plat::GameObject* IslandMesh::Build(const std::string& name, float cx, float cy,
                                    const IslandShape::Circles& circles, const IslandShape::Bay& bay,
                                    const IslandShape::Profile& profile, const plat::MaterialPtr& sand,
                                    const plat::MaterialPtr& grass, const plat::MaterialPtr& rock,
                                    plat::GameObject* parent) {
    auto mesh = std::make_shared<plat::Mesh>(name);
    // The terrain is passed as a temporary, so its Surface is dropped here. A caller that needs
    // drawn heights has to run the three stages itself and keep the Surface.
    FillMesh(*mesh, MakeTerrain(cx, cy, circles, bay, profile));
    return Place(name, cx, cy, std::move(mesh), sand, grass, rock, parent);
}

IslandMesh::Terrain IslandMesh::MakeTerrain(float cx, float cy, const IslandShape::Circles& circles,
                                            const IslandShape::Bay& bay, const IslandShape::Profile& profile,
                                            float hiddenBelow) {
    // The copy's soft edge is one cell: the mesh softens the bay's rim, the scatter keeps it sharp.
    IslandShape::Profile p = profile;
    IslandShape::Grid grid = IslandShape::Mesh(circles, bay, p);

    // Vertices are kept relative to the island's centre, where the object stands. Triangles share
    // the corners that are the same point to the bit: the facets take their normals from the slope
    // of the position, so a shared corner looks the same, and the vertex stage runs once for it
    // rather than once for each of up to six triangles around it.
    Terrain t;
    const size_t corners = grid.x.size();
    t.vertices.reserve(corners / 3);
    std::unordered_map<CornerKey, uint32_t, CornerHash> seen;
    seen.reserve(corners / 3);
    std::vector<uint32_t> index(corners);
    std::vector<bool> shown(corners / 3);
    for (size_t k = 0; k < shown.size(); ++k)
        shown[k] = std::max({grid.h[3 * k], grid.h[3 * k + 1], grid.h[3 * k + 2]}) >= hiddenBelow;
    for (size_t i = 0; i < corners; ++i) {
        if (!shown[i / 3]) continue;
        const glm::vec3 v(grid.x[i] - cx, grid.h[i], -(grid.y[i] - cy));
        const auto [at, fresh] =
            seen.try_emplace(CornerKey{std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                                       std::bit_cast<uint32_t>(v.z)},
                             static_cast<uint32_t>(t.vertices.size()));
        if (fresh) t.vertices.push_back(v);
        index[i] = at->second;
    }
    t.lists.resize(3);
    for (int k = 0; k < grid.Triangles(); ++k) {
        if (!shown[static_cast<size_t>(k)]) continue;
        auto& list = t.lists[grid.slot[k] < 0 || grid.slot[k] > 2 ? 1 : grid.slot[k]];
        const size_t c = static_cast<size_t>(k) * 3;
        list.insert(list.end(), {index[c], index[c + 1], index[c + 2]});
    }
    t.surface = Surface::Of(grid);
    return t;
}

// ---- Surface ---------------------------------------------------------------------------------------

IslandMesh::Surface IslandMesh::Surface::Of(IslandShape::Grid& grid) {
    Surface s;
    // Samples sit on cell corners, so 10 by 20 cells need 11 × 21 = 231 of them. Any other count
    // returns an empty Surface, which covers no point.
    if (grid.samples.size() != static_cast<size_t>(grid.nx + 1) * static_cast<size_t>(grid.ny + 1)) return s;
    s.minX = grid.minX;
    s.minY = grid.minY;
    s.cell = grid.cell;
    s.nx = grid.nx;
    s.ny = grid.ny;
    s.heights = std::move(grid.samples);
    return s;
}

bool IslandMesh::Surface::Covers(float x, float y) const {
    // Written as a negation so that a NaN cell size is refused along with zero and negative ones.
    if (heights.empty() || !(cell > 0)) return false;
    const float u = (x - minX) / cell, v = (y - minY) / cell;
    // The far edges count as covered, which is why HeightAt has to clamp the cell index.
    return u >= 0 && v >= 0 && u <= static_cast<float>(nx) && v <= static_cast<float>(ny);
}

std::optional<float> IslandMesh::Surface::HeightAt(float x, float y) const {
    if (!Covers(x, y)) return std::nullopt;
    // The cell, and the point's place in it; a point on the far edge belongs to the last cell.
    const float gu = (x - minX) / cell, gv = (y - minY) / cell;
    // At gu = nx the floor would name a cell past the last one and read beyond the row; the clamp
    // gives nx − 1, and u then comes out as 1.
    const int i = std::clamp(static_cast<int>(std::floor(gu)), 0, nx - 1);
    const int j = std::clamp(static_cast<int>(std::floor(gv)), 0, ny - 1);
    // Within the cell, measured from the corners as the mesher placed them.
    const float x0 = minX + cell * static_cast<float>(i), y0 = minY + cell * static_cast<float>(j);
    // Rounding can put the fraction slightly outside the cell, and the clamp stops it from
    // extrapolating.
    const float u = std::clamp((x - x0) / cell, 0.0f, 1.0f), v = std::clamp((y - y0) / cell, 0.0f, 1.0f);
    const size_t row = static_cast<size_t>(nx) + 1;
    // Heights are stored row by row with nx + 1 samples each. From the cell's low corner a, b is
    // one step in x, d one step in y, and c the opposite corner.
    const size_t at = static_cast<size_t>(j) * row + static_cast<size_t>(i);
    const float a = heights[at], b = heights[at + 1], c = heights[at + row + 1], d = heights[at + row];
    // The mesher cuts each cell along A–C: (A, B, C) below the diagonal, (A, C, D) above it.
    if (v <= u) return a + u * (b - a) + v * (c - b);
    // With a = 0, b = 2, c = 4, d = 1 at u = 0.25, v = 0.75 this gives 0.75 + 0.75 = 1.5, where
    // bilinear blending would give 1.4375 and miss the drawn facet. On the diagonal both formulas
    // agree, so there is no step.
    return a + v * (d - a) + u * (c - d);
}

IslandMesh::Terrain IslandMesh::MakeFarTerrain(float cx, float cy, const IslandShape::Circles& circles,
                                               const IslandShape::Bay& bay,
                                               const IslandShape::Profile& profile, float hiddenBelow) {
    IslandShape::Profile p = profile;
    p.cells = std::max(1.0f, std::floor(profile.cells / FarDivisor));
    Terrain t = MakeTerrain(cx, cy, circles, bay, p, hiddenBelow);
    t.surface = {};  // things stand on the full terrain
    return t;
}

void IslandMesh::SetFar(plat::Mesh& mesh, Terrain far, float beyond) {
    if (!(beyond > 0) || far.vertices.empty()) return;
    auto coarse = std::make_shared<plat::Mesh>(mesh.name + " (вдали)");
    FillMesh(*coarse, std::move(far));
    if (coarse->subMeshCount() != mesh.subMeshCount()) return;
    // The renderer takes the stand-in while the largest half-extent is under `below` times the
    // distance to the bounds' centre; that distance past beyond + the half-diagonal puts every
    // point of the bounds past beyond.
    const glm::vec3 e = mesh.bounds.extents;
    const float largest = std::max({e.x, e.y, e.z});
    if (!(largest > 0)) return;
    mesh.SetCoarse(std::move(coarse), largest / (beyond + glm::length(e)));
}

void IslandMesh::FillMesh(plat::Mesh& mesh, Terrain terrain) {
    const size_t corners = terrain.vertices.size();
    // The index width depends on the vertex count, which is read before the vertices are moved
    // away. Short indices cannot address a large island's corners.
    mesh.SetIndexFormat(corners > static_cast<size_t>(MaxShortVertices) ? plat::IndexFormat::UInt32
                                                                        : plat::IndexFormat::UInt16);
    mesh.SetVertices(std::move(terrain.vertices));
    // Three sub-meshes are declared even if a list is empty, so that each keeps its place opposite
    // the material Place assigns.
    mesh.SetSubMeshCount(3);
    for (int s = 0; s < 3 && s < static_cast<int>(terrain.lists.size()); ++s)
        mesh.SetTriangles(std::move(terrain.lists[static_cast<size_t>(s)]), s);
    mesh.RecalculateBounds();
    // Terrain is never read back: the land model answers every question about the shore.
    mesh.SetReadable(false);
}

plat::GameObject* IslandMesh::Place(const std::string& name, float cx, float cy, plat::MeshPtr mesh,
                                    const plat::MaterialPtr& sand, const plat::MaterialPtr& grass,
                                    const plat::MaterialPtr& rock, plat::GameObject* parent) {
    // The object goes into its parent's scene, and the active scene serves only when there is no
    // parent or the parent has none.
    plat::Scene& scene = parent && parent->scene() ? *parent->scene() : plat::Scene::Active();
    plat::GameObject* obj = scene.CreateObject(name, parent);
    // Restores the centre that MakeTerrain subtracted: a corner at map (cx + 5, cy + 3) is stored
    // as (5, h, −3). The position is local, so it matches map coordinates only under a parent at
    // the origin.
    obj->transform.SetLocalPosition(glm::vec3(cx, 0, -cy));
    obj->AddComponent<plat::MeshFilter>()->mesh = std::move(mesh);
    // The order must match the sub-mesh order: sand, grass, rock.
    obj->AddComponent<plat::MeshRenderer>()->materials = {sand, grass, rock};
    return obj;
}

// ---- Scatter ---------------------------------------------------------------------------------------

int IslandMesh::Scatter(plat::GameObject* parent, int seed, const IslandShape::Circles& circles,
                        const IslandShape::Bay& bay, const IslandShape::Profile& profile,
                        const plat::GameObject* palm, const plat::GameObject* rock, int palms, float cx,
                        float cy, float radius, float scale, int rocks, const Surface* surface) {
    if (!palm && !rock) return 0;
    palms = std::max(0, palms);
    rocks = std::max(0, rocks);
    Uniform rnd(static_cast<int64_t>(seed) * 7919 + 13);
    const int total = palms + rocks;
    if (total <= 0) return 0;
    plat::Scene& scene = parent && parent->scene() ? *parent->scene() : plat::Scene::Active();
    int c = 0;
    const int64_t attempts = static_cast<int64_t>(total) * 40;
    for (int64_t n = 0; n < attempts && c < total; ++n) {
        const double phi = rnd.Next() * kTwoPi;
        const double rho = std::sqrt(rnd.Next()) * radius;
        const float x = static_cast<float>(cx + rho * std::cos(phi));
        const float y = static_cast<float>(cy + rho * std::sin(phi));
        const float depth = IslandShape::Depth(x, y, circles);
        if (depth < 12 || IslandShape::InBay(bay, x, y)) continue;
        const bool isPalm = c < palms;
        const plat::GameObject* tmpl = isPalm ? palm : rock;
        if (!tmpl) {
            ++c;  // the slot is used up without an object
            continue;
        }
        if (isPalm && depth > 220) continue;
        // On the drawn facet: the analytic height between grid points is not what is drawn.
        const std::optional<float> drawn = surface ? surface->HeightAt(x, y) : std::nullopt;
        const float h = drawn ? *drawn : IslandShape::Height(x, y, circles, bay, profile);
        plat::GameObject* obj = scene.Instantiate(*tmpl, parent);
        obj->name = (isPalm ? "Пальма " : "Камень ") + std::to_string(c);
        obj->isStatic = true;  // merged with the island's other scenery (StaticBatch)
        plat::MarkScenery(*obj);
        obj->transform.SetPosition(glm::vec3(x, h, -y));
        const float turn = static_cast<float>(rnd.Next() * kTwoPi);
        obj->transform.SetLocalRotation(glm::angleAxis(turn, glm::vec3(0, 1, 0)) *
                                        tmpl->transform.localRotation());
        obj->transform.SetLocalScale(glm::vec3(static_cast<float>(rnd.Next() * 0.6 + 0.75) * scale));
        ++c;
    }
    return c;
}

// ---- templates -------------------------------------------------------------------------------------

const plat::GameObject* IslandMesh::LoadTemplate(const std::string& path) {
    // Registered templates win over model files. The fallbacks are registered under names of their
    // own, so they do not answer for the real path here.
    if (const plat::GameObject* registered = plat::Scene::Templates().Find(path)) return registered;
    return plat::Models::Load(path);
}

namespace {

// Flat-shaded triangles turned to face away from a centre.
struct Facets {
    // Each triangle adds its own three corners. Sharing them would make the recalculated normals
    // blend across edges and lose the flat shading.
    std::vector<glm::vec3> verts;
    std::vector<uint32_t> tris[2];
    void Add(int sub, glm::vec3 a, glm::vec3 b, glm::vec3 c, const glm::vec3& centre) {
        // If the normal points towards the centre, swapping two corners reverses it. The centre
        // must therefore lie inside the shape, but callers need not care about corner order.
        if (glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - centre) < 0) std::swap(b, c);
        const auto at = static_cast<uint32_t>(verts.size());
        verts.insert(verts.end(), {a, b, c});
        tris[sub].insert(tris[sub].end(), {at, at + 1, at + 2});
    }
    // Both faces of a thin blade.
    void AddTwoSided(int sub, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
        // The second triangle repeats the corners in reverse order, with copies of its own so that
        // the opposite normals do not cancel out.
        const auto at = static_cast<uint32_t>(verts.size());
        verts.insert(verts.end(), {a, b, c, a, c, b});
        tris[sub].insert(tris[sub].end(), {at, at + 1, at + 2, at + 3, at + 4, at + 5});
    }
    // Moves the collected data out, so a Facets object makes one mesh. There is room for two
    // sub-meshes at most, and normals are computed only after the triangles are in.
    plat::MeshPtr Make(const std::string& name, int subs) {
        auto m = std::make_shared<plat::Mesh>(name);
        m->SetVertices(std::move(verts));
        m->SetSubMeshCount(subs);
        for (int s = 0; s < subs; ++s) m->SetTriangles(std::move(tris[s]), s);
        m->RecalculateNormals();
        m->RecalculateBounds();
        return m;
    }
};

plat::GameObject* MakeTemplate(const std::string& name, plat::MeshPtr mesh,
                               std::vector<plat::MaterialPtr> mats) {
    // The name must equal the one the caller searches for, or the model would be rebuilt on every
    // call.
    plat::GameObject* obj = plat::Scene::Templates().CreateObject(name);
    obj->AddComponent<plat::MeshFilter>()->mesh = std::move(mesh);
    obj->AddComponent<plat::MeshRenderer>()->materials = std::move(mats);
    return obj;
}

}  // namespace

// A palm about 4.4 units tall: a leaning, tapering trunk of six sides and seven drooping fronds.
const plat::GameObject* IslandMesh::FallbackPalm() {
    if (const plat::GameObject* kept = plat::Scene::Templates().Find("Замена Port/Palm")) return kept;
    {
        Facets f;
        constexpr int kRings = 5, kSides = 6;
        auto ring = [](int k, int s) {
            // The centre shifts with the square of k, bending the trunk, while the radius shrinks
            // from 0.22 at the foot to 0.12 at ring 4.
            const float lean = 0.06f * static_cast<float>(k * k), r = 0.22f - 0.025f * static_cast<float>(k);
            const double a = kTwoPi * s / kSides;
            return glm::vec3(lean + r * static_cast<float>(std::cos(a)), 1.1f * static_cast<float>(k),
                             r * static_cast<float>(std::sin(a)));
        };
        for (int k = 0; k + 1 < kRings; ++k) {
            // The point midway between two ring centres, used as the inside reference. For k = 1
            // the shift is 0.06 × 2.5 = 0.15, the mean of 0.06 and 0.24.
            const glm::vec3 axis(0.06f * static_cast<float>(k * k) + 0.06f * (2 * k + 1) * 0.5f,
                                 1.1f * (static_cast<float>(k) + 0.5f), 0);
            for (int s = 0; s < kSides; ++s) {
                const glm::vec3 a = ring(k, s), b = ring(k, s + 1), c = ring(k + 1, s + 1),
                                d = ring(k + 1, s);
                f.Add(0, a, b, c, axis);
                f.Add(0, a, c, d, axis);
            }
        }
        // The centre of the top ring, (0.96, 4.4, 0), where the fronds start.
        const glm::vec3 crown = glm::vec3(0.06f * (kRings - 1) * (kRings - 1), 1.1f * (kRings - 1), 0);
        for (int i = 0; i < 7; ++i) {
            const double a = kTwoPi * i / 7 + 0.3;
            const glm::vec3 d(static_cast<float>(std::cos(a)), 0, static_cast<float>(std::sin(a)));
            // Horizontal and at right angles to the frond, to give it width.
            const glm::vec3 side(-d.z, 0, d.x);
            // The frond rises 0.25 by its middle and then drops to 0.7 below the crown at the tip.
            // Two triangles share the wide middle edge, so it bends there.
            const glm::vec3 mid = crown + d * 1.2f + glm::vec3(0, 0.25f, 0);
            const glm::vec3 tip = crown + d * 2.4f - glm::vec3(0, 0.7f, 0);
            f.AddTwoSided(1, crown, mid + side * 0.38f, mid - side * 0.38f);
            f.AddTwoSided(1, mid + side * 0.38f, tip, mid - side * 0.38f);
        }
        // Trunk colour first and frond colour second, matching sub-meshes 0 and 1.
        return MakeTemplate(
            "Замена Port/Palm", f.Make("Пальма", 2),
            {IslandMesh::Paint(0.45f, 0.33f, 0.21f, 1), IslandMesh::Paint(0.2f, 0.47f, 0.18f, 1)});
    }
}

// A squat boulder: an icosahedron with fixed dents, its foot a little below the origin.
const plat::GameObject* IslandMesh::FallbackRock() {
    if (const plat::GameObject* kept = plat::Scene::Templates().Find("Замена Port/Rock")) return kept;
    {
        // The golden ratio, which makes the twelve points below the corners of a regular
        // icosahedron.
        const float t = (1 + std::sqrt(5.0f)) / 2;
        std::vector<glm::vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                    {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                    {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
        const float dent[12] = {0.92f, 1.05f, 0.85f, 0.97f, 1.0f, 0.8f,
                                0.95f, 1.08f, 0.88f, 1.0f,  0.9f, 1.03f};
        // Each corner is brought to unit length, dented, flattened and lifted, in that order. The
        // lowest one ends near −0.10, so the boulder sits slightly in the ground. Dents belong to
        // corners, not faces, so neighbouring faces still meet.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = glm::normalize(v[i]) * dent[i] * glm::vec3(0.9f, 0.55f, 0.75f) + glm::vec3(0, 0.35f, 0);
        const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                  {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                  {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                  {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
        Facets f;
        // The same lift as the corners received, which keeps this point inside the boulder for the
        // facing test in Add.
        const glm::vec3 centre(0, 0.35f, 0);
        for (const auto& face : faces) f.Add(0, v[face[0]], v[face[1]], v[face[2]], centre);
        return MakeTemplate("Замена Port/Rock", f.Make("Камень", 1),
                            {IslandMesh::Paint(0.5f, 0.48f, 0.45f, 1)});
    }
}
