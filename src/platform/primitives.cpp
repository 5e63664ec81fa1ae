// Primitive meshes. Front faces wind clockwise seen from outside (the engine's convention).
#include "platform/primitives.h"

#include <cmath>

namespace plat {

namespace {

// Each face gets its own four vertices, because a corner shared by three faces needs three normals
// and three UVs. The result is 24 vertices and 36 indices.
MeshPtr MakeBox() {
    auto m = std::make_shared<Mesh>("Cube");
    std::vector<glm::vec3> v, n;
    std::vector<glm::vec2> uv;
    std::vector<uint32_t> t;
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& nn : normals) {
        // Seen from outside, u points right and w up: u = n × w gives a clockwise BL, TL, TR order.
        const glm::vec3 w = std::fabs(nn.y) > 0.5f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        // w must not be parallel to nn or this cross product is zero, hence the other choice of w
        // for the y faces. For nn = (0, 0, -1), w is +y and u comes out as +x.
        const glm::vec3 u = glm::cross(nn, w);
        // Taken before the insert, so the indices point at this face's vertices: the third face
        // has base 8 and indices 8, 9, 10, 8, 10, 11.
        const uint32_t base = static_cast<uint32_t>(v.size());
        const glm::vec3 c = nn * 0.5f;
        v.insert(v.end(), {c - u * 0.5f - w * 0.5f, c - u * 0.5f + w * 0.5f, c + u * 0.5f + w * 0.5f,
                           c + u * 0.5f - w * 0.5f});
        n.insert(n.end(), 4, nn);
        uv.insert(uv.end(), {{0, 1}, {0, 0}, {1, 0}, {1, 1}});  // v = 0 on the image's top row
        t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUVs(std::move(uv));
    m->SetTriangles(std::move(t));
    m->RecalculateBounds();
    return m;
}

// Same corner order and UVs as a box face, clockwise for a viewer on the -z side.
MeshPtr MakeQuad() {
    auto m = std::make_shared<Mesh>("Quad");
    m->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    m->SetNormals(std::vector<glm::vec3>(4, glm::vec3(0, 0, -1)));
    m->SetUVs({{0, 1}, {0, 0}, {1, 0}, {1, 1}});
    m->SetTriangles({0, 1, 2, 0, 2, 3});
    m->RecalculateBounds();
    return m;
}

}  // namespace

MeshPtr Primitives::MakeSphere(uint32_t rings, uint32_t segments, const std::string& name) {
    auto m = std::make_shared<Mesh>(name);
    std::vector<glm::vec3> v, n;
    std::vector<glm::vec2> uv;
    std::vector<uint32_t> t;
    const float pi = 3.14159265358979f;
    for (uint32_t i = 0; i <= rings; ++i) {
        const float theta = pi * static_cast<float>(i) / static_cast<float>(rings);
        for (uint32_t j = 0; j <= segments; ++j) {
            const float phi = 2 * pi * static_cast<float>(j) / static_cast<float>(segments);
            const glm::vec3 d(std::sin(theta) * std::cos(phi), std::cos(theta),
                              std::sin(theta) * std::sin(phi));
            v.push_back(d * 0.5f);
            n.push_back(d);
            uv.push_back({static_cast<float>(j) / static_cast<float>(segments),
                          static_cast<float>(i) / static_cast<float>(rings)});
        }
    }
    const uint32_t row = segments + 1;
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < segments; ++j) {
            const uint32_t a = i * row + j, b = a + 1, c = a + row, d = c + 1;
            // Rows run from the top down and columns from +x towards +z: (a, b, d) is clockwise outside.
            if (i != 0) t.insert(t.end(), {a, b, d});
            if (i != rings - 1) t.insert(t.end(), {a, d, c});
        }
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUVs(std::move(uv));
    m->SetTriangles(std::move(t));
    m->RecalculateBounds();
    return m;
}

// Built on the first call and kept for the whole run; callers share this one mesh, so changing it
// would change every object that uses it.
MeshPtr Primitives::Box() {
    static const MeshPtr m = MakeBox();
    return m;
}

MeshPtr Primitives::Sphere() {
    static const MeshPtr m = [] {
        MeshPtr full = MakeSphere(16, 24, "Sphere");
        // Balls and puffs far off: under about a dozen pixels across at 1280 × 800, where the finer
        // rings' difference is well under a pixel.
        full->SetCoarse(MakeSphere(8, 12, "Sphere (coarse)"), 0.008f);
        return full;
    }();
    return m;
}

MeshPtr Primitives::Quad() {
    static const MeshPtr m = MakeQuad();
    return m;
}

GameObject* Primitives::Create(PrimitiveType type, const std::string& name, Scene* scene) {
    Scene& s = scene ? *scene : Scene::Active();
    // Indexed by the enum's value, so the order must follow PrimitiveType.
    static const char* kNames[] = {"Cube", "Sphere", "Quad"};
    GameObject* o = s.CreateObject(name.empty() ? kNames[static_cast<int>(type)] : name);
    auto* f = o->AddComponent<MeshFilter>();
    f->mesh = type == PrimitiveType::Cube ? Box() : type == PrimitiveType::Sphere ? Sphere() : Quad();
    o->AddComponent<MeshRenderer>()->SetMaterial(Material::Default());
    if (type == PrimitiveType::Cube) o->AddComponent<BoxCollider>();
    if (type == PrimitiveType::Sphere) o->AddComponent<SphereCollider>();
    return o;
}

}  // namespace plat
