// The sea grid and its end-of-frame step.
//   queries: HeightAt, SlopeAt, Pack · geometry: Radii, AnchorFor, Build · hooks: Start, LateUpdate
#include "world/sea/sea_mesh.h"

#include <cmath>
#include <cstdint>

#include "platform/camera.h"
#include "platform/log.h"
#include "platform/render_settings.h"
#include "platform/shader.h"
#include "platform/time.h"

// ---- queries ----------------------------------------------------------------------------------------

float SeaMesh::HeightAt(float x, float z) {
    if (!ready) return 0;
    return Wave::Height(Parts, x, z, WaveTime);
}

void SeaMesh::SlopeAt(float x, float z, float& dx, float& dz) {
    if (!ready) {
        dx = 0;
        dz = 0;
        return;
    }
    Wave::Slope(Parts, x, z, WaveTime, dx, dz);
}

glm::vec4 SeaMesh::Pack(int i) {
    if (i < 0 || i >= Wave::Count) return glm::vec4(0);
    const Wave::Part& p = Parts[static_cast<size_t>(i)];
    return {p.dx, p.dy, p.length, p.height};
}

// ---- geometry ---------------------------------------------------------------------------------------

std::vector<float> SeaMesh::Radii(float near, int rings, float grow) {
    std::vector<float> r(static_cast<size_t>(rings < 0 ? 0 : rings) + 1, 0.0f);
    float w = near;
    for (size_t i = 1; i < r.size(); ++i) {
        r[i] = r[i - 1] + w;
        w *= grow;
    }
    return r;
}

glm::vec2 SeaMesh::AnchorFor(float near, float camX, float camZ) {
    // nearbyint rounds in the current mode: to nearest, halves to even.
    if (!(near > 0)) return {camX, camZ};
    return {near * std::nearbyint(camX / near), near * std::nearbyint(camZ / near)};
}

void SeaMesh::Build() {
    if (rings < 1) rings = 1;
    const std::vector<float> r = Radii(near, rings, grow);
    const int n = 2 * rings, a = n + 1;
    auto S = [&](int m) { return m >= 0 ? r[static_cast<size_t>(m)] : -r[static_cast<size_t>(-m)]; };

    verts.assign(static_cast<size_t>(a) * static_cast<size_t>(a), glm::vec3(0));
    for (int i = 0; i <= n; ++i)
        for (int k = 0; k <= n; ++k)
            verts[static_cast<size_t>(i * a + k)] = {S(k - rings), 0.0f, S(i - rings)};

    std::vector<uint32_t> tris;
    tris.reserve(static_cast<size_t>(n) * static_cast<size_t>(n) * 6);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
            const auto P = static_cast<uint32_t>(i * a + k), Q = P + 1, R = P + static_cast<uint32_t>(a),
                       T = R + 1;
            tris.insert(tris.end(), {P, R, T, P, T, Q});
        }

    if (!mesh) mesh = std::make_shared<plat::Mesh>();
    mesh->Clear();
    mesh->name = "Море";
    mesh->SetVertices(verts);
    mesh->SetNormals(std::vector<glm::vec3>(verts.size(), glm::vec3(0, 1, 0)));
    mesh->SetIndexFormat(verts.size() > 65000 ? plat::IndexFormat::UInt32 : plat::IndexFormat::UInt16);
    mesh->SetTriangles(std::move(tris));
    // The grid is never read back (the waves answer every height query): its arrays go once uploaded.
    mesh->SetReadable(false);
    // The shader lifts the surface; bounds tall enough that the raised grid is never culled.
    const float reach = r.back();
    mesh->bounds = plat::Bounds(glm::vec3(0), glm::vec3(2 * reach, 400, 2 * reach));

    auto* filter = gameObject()->GetComponent<plat::MeshFilter>();
    if (!filter) filter = gameObject()->AddComponent<plat::MeshFilter>();
    filter->mesh = mesh;
}

// ---- hooks ------------------------------------------------------------------------------------------

void SeaMesh::Start() {
    Build();
    if (!material) {
        plat::ShaderPtr shader = plat::Shader::Load(shaderPath);
        if (!shader) shader = plat::Shader::Find(shaderName);
        if (!shader) {
            plat::log::Error("Не нашёл шейдер " + shaderName + " — море будет плоским");
            enabled = false;
            return;
        }
        material = plat::Material::Create(shader);
        material->name = "Море";
        material->renderQueue = plat::Material::QueueLate;  // after the land that hides parts of it
        // Constant looks; the sky colour is the zenith of the reflection, the fog colour its horizon.
        material->SetColor("_SkyColor", glm::vec4(plat::RenderSettings::Current().skyColor, 1));
    }
    auto* renderer = gameObject()->GetComponent<plat::MeshRenderer>();
    if (!renderer) renderer = gameObject()->AddComponent<plat::MeshRenderer>();
    renderer->SetMaterial(material);
    Wave::Build(Parts, WindAngle);
    ready = true;
    Push();  // the first frame is drawn with real waves, not zero wavelengths
}

void SeaMesh::LateUpdate() {
    // Looked up every frame: a camera may be replaced or destroyed while the sea lives.
    plat::Camera* main = plat::Camera::main();
    cam = main ? &main->gameObject()->transform : nullptr;
    if (!cam || !material) return;

    WaveTime += plat::Time::deltaTime();
    Wave::Build(Parts, WindAngle);
    Push();

    const glm::vec3 c = cam->position();
    anchor = AnchorFor(near, c.x, c.z);
    gameObject()->transform.SetPosition({anchor.x, 0.0f, anchor.y});
}

void SeaMesh::Push() {
    if (!material) return;
    material->SetVector("_WaveA", Pack(0));
    material->SetVector("_WaveB", Pack(1));
    material->SetVector("_WaveC", Pack(2));
    material->SetVector("_WaveD", Pack(3));
    material->SetFloat("_WaveTime", WaveTime);
}
