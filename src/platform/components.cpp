// Mesh filter and renderer, colliders and the ray cast.
#include "platform/components.h"

#include <algorithm>
#include <cmath>

namespace plat {

// ---- meshes ---------------------------------------------------------------------------------------

std::unique_ptr<Component> MeshFilter::Clone() const {
    auto c = std::make_unique<MeshFilter>();
    // The clone refers to the same mesh; no vertex data is duplicated.
    c->mesh = mesh;
    return c;
}

// Only slot 0 changes: an empty list grows to one slot, and materials in later slots stay as they
// are.
void MeshRenderer::SetMaterial(MaterialPtr m) {
    if (materials.empty())
        materials.push_back(std::move(m));
    else
        materials[0] = std::move(m);
}

Mesh* MeshRenderer::mesh() const {
    const GameObject* o = gameObject();
    if (!o) return nullptr;
    // filterKnown_ covers the first call, when the initial stamp of 0 could happen to equal the
    // object's. A search that finds nothing is remembered too, so an object without a filter is
    // not searched again until its stamp changes.
    if (!filterKnown_ || filterStamp_ != o->componentsStamp()) {
        filter_ = nullptr;
        for (auto& c : o->components())
            if (c->kind() == ComponentKind::MeshFilter && !c->removed()) {
                filter_ = static_cast<MeshFilter*>(c.get());
                break;
            }
        filterStamp_ = o->componentsStamp();
        filterKnown_ = true;
    }
    // Read through the filter on each call, so giving the filter another mesh shows at once
    // without a new stamp.
    return filter_ ? filter_->mesh.get() : nullptr;
}

// Without a mesh this is a box of no size at the object's position, or at the world origin when
// there is no object either.
Bounds MeshRenderer::bounds() const {
    Mesh* m = mesh();
    if (!m || !gameObject())
        return Bounds(gameObject() ? gameObject()->transform.position() : glm::vec3(0), glm::vec3(0));
    return m->bounds.Transformed(gameObject()->transform.WorldMatrix());
}

// Marks only the renderers found at the time of the call; ones added later keep their own flag.
void MarkScenery(GameObject& obj) {
    std::vector<MeshRenderer*> rs;
    obj.GetComponentsInChildren(rs, true);
    for (MeshRenderer* r : rs) r->scenery = true;
}

std::unique_ptr<Component> MeshRenderer::Clone() const {
    auto c = std::make_unique<MeshRenderer>();
    // The slot list is copied but the materials are shared: SetMaterial on the clone leaves the
    // source alone, while editing a material shows in both. The cached filter stays behind, since
    // the clone must look up its own.
    c->materials = materials;
    c->scenery = scenery;
    return c;
}

// ---- colliders ------------------------------------------------------------------------------------

bool BoxCollider::Intersect(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    if (!gameObject()) return false;
    const glm::mat4 world = gameObject()->transform.WorldMatrix();
    const glm::mat4 inv = glm::inverse(world);
    // The ray parameter is the same in local space (an affine map keeps it), so t stays a world distance.
    const glm::vec3 o = glm::vec3(inv * glm::vec4(ray.origin, 1));
    // Must not be normalised, or t would stop being a world distance. With a scale of 2 along z, a
    // ray from z = -5 towards +z becomes origin -2.5, direction 0.5; the unit box's face at -0.5
    // gives t = 4, and the world face is indeed at -1.
    const glm::vec3 d = glm::vec3(inv * glm::vec4(ray.direction, 0));
    const glm::vec3 lo = center - glm::abs(size) * 0.5f, hi = center + glm::abs(size) * 0.5f;
    // The ray is inside the box where its spans between the three pairs of faces overlap: tNear is
    // the latest entry so far, tFar the earliest exit.
    float tNear = -std::numeric_limits<float>::infinity(), tFar = std::numeric_limits<float>::infinity();
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces: the division below would give infinities or NaN. The
        // axis either rules the box out or sets no limit.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
        float s = -1;  // entering through the low face
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tNear) {
            tNear = t1;
            axis = i;
            sign = s;
        }
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return false;
    }
    // A negative tNear means the ray starts inside or the box lies behind it; a start exactly on
    // the entry face still hits at 0.
    if (axis < 0 || tNear < 0 || tNear > maxDistance) return false;
    glm::vec3 n(0);
    n[axis] = sign;
    hit.gameObject = gameObject();
    hit.collider = const_cast<BoxCollider*>(this);
    hit.distance = tNear;
    hit.point = ray.GetPoint(tNear);
    // The inverse transpose keeps the normal at right angles to its face under uneven scale.
    hit.normal = glm::normalize(glm::vec3(glm::transpose(inv) * glm::vec4(n, 0)));
    return true;
}

Bounds BoxCollider::bounds() const {
    if (!gameObject()) return Bounds(center, size);
    return Bounds(center, glm::abs(size)).Transformed(gameObject()->transform.WorldMatrix());
}

std::unique_ptr<Component> BoxCollider::Clone() const {
    auto c = std::make_unique<BoxCollider>();
    c->center = center;
    c->size = size;
    return c;
}

namespace {
// A sphere stays a sphere under uneven scale: radius 0.5 at scale (1, -3, 2) gives 1.5.
float WorldRadius(const GameObject* o, float r) {
    const glm::vec3 s = glm::abs(o->transform.lossyScale());
    return r * std::max({s.x, s.y, s.z});
}
}  // namespace

bool SphereCollider::Intersect(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    if (!gameObject()) return false;
    const glm::vec3 c = gameObject()->transform.TransformPoint(center);
    const float r = WorldRadius(gameObject(), radius);
    const glm::vec3 oc = ray.origin - c;
    if (glm::dot(oc, oc) <= r * r) return false;  // starts inside
    // The quadratic without its leading factor, so the direction must be unit length, as Raycast
    // makes it. From 5 units before a sphere of radius 1: b = -5, disc = 25 - 24 = 1, t = 4.
    const float b = glm::dot(oc, ray.direction);
    const float disc = b * b - (glm::dot(oc, oc) - r * r);
    if (disc < 0) return false;
    const float t = -b - std::sqrt(disc);
    if (t < 0 || t > maxDistance) return false;
    hit.gameObject = gameObject();
    hit.collider = const_cast<SphereCollider*>(this);
    hit.distance = t;
    hit.point = ray.GetPoint(t);
    hit.normal = r > 0 ? (hit.point - c) / r : glm::vec3(0, 1, 0);
    return true;
}

Bounds SphereCollider::bounds() const {
    if (!gameObject()) return Bounds(center, glm::vec3(radius * 2));
    return Bounds(gameObject()->transform.TransformPoint(center),
                  glm::vec3(WorldRadius(gameObject(), radius) * 2));
}

std::unique_ptr<Component> SphereCollider::Clone() const {
    auto c = std::make_unique<SphereCollider>();
    c->center = center;
    c->radius = radius;
    return c;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance) {
    const float len = glm::length(ray.direction);
    // Written as negated comparisons so that NaN is turned away as well.
    if (!(len > 0) || !(maxDistance >= 0)) return std::nullopt;
    Ray r = ray;
    r.direction /= len;
    std::optional<RaycastHit> best;
    const Collider* bestCol = nullptr;
    // Equal distances go to the collider made first (object, then its place on the object).
    const auto earlier = [](const Collider* a, const Collider* b) {
        const int ia = a->gameObject()->id(), ib = b->gameObject()->id();
        return ia != ib ? ia < ib : a->attachOrder() < b->attachOrder();
    };
    for (Component* c : Scene::Active().colliders()) {
        if (!c->enabled || c->removed()) continue;
        const GameObject* o = c->gameObject();
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        auto* col = static_cast<Collider*>(c);
        RaycastHit h;
        // The limit shrinks to the best hit so far. Intersect still accepts a distance equal to
        // it, which lets ties reach the comparison below.
        const float limit = best ? best->distance : maxDistance;
        if (!col->Intersect(r, limit, h)) continue;
        if (!best || h.distance < best->distance || (h.distance == best->distance && earlier(col, bestCol))) {
            best = h;
            bestCol = col;
        }
    }
    return best;
}

}  // namespace plat
