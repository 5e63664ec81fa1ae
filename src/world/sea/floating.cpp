// Floating objects, view-facing labels and the label font.
#include "world/sea/floating.h"

#include <cmath>

#include "platform/camera.h"
#include "platform/log.h"
#include "world/sea/sea_mesh.h"

namespace {

plat::Transform* MainCameraTransform() {
    plat::Camera* c = plat::Camera::main();
    return c ? &c->gameObject()->transform : nullptr;
}

}  // namespace

// ---- Bobber -----------------------------------------------------------------------------------------

glm::quat Bobber::Tilt(const glm::quat& rest, float tilt, float gx, float gz) {
    // The object's up leans with the surface normal (-gx, 1, -gz), by `tilt` of its angle: about x
    // by -atan(gz) and about z by +atan(gx) in this right-handed scene; z is applied first, then x.
    const float ax = -tilt * std::atan(gz), az = tilt * std::atan(gx);
    const glm::quat qx = glm::angleAxis(ax, glm::vec3(1, 0, 0));
    const glm::quat qz = glm::angleAxis(az, glm::vec3(0, 0, 1));
    return rest * (qx * qz);
}

void Bobber::Start() {
    rest = gameObject()->transform.rotation();
    baseY = gameObject()->transform.position().y;
    known = true;
}

void Bobber::LateUpdate() {
    if (!known) return;
    const plat::Transform* cam = MainCameraTransform();
    if (!cam) return;
    plat::Transform& t = gameObject()->transform;
    const glm::vec3 p = t.position(), c = cam->position();
    const float ddx = p.x - c.x, ddz = p.z - c.z;
    if (ddx * ddx + ddz * ddz > Near * Near) return;
    t.SetPosition({p.x, baseY + SeaMesh::HeightAt(p.x, p.z) - sink, p.z});
    float gx, gz;
    SeaMesh::SlopeAt(p.x, p.z, gx, gz);
    t.SetRotation(Tilt(rest, tilt, gx, gz));
}

std::unique_ptr<plat::Component> Bobber::Clone() const {
    auto b = std::make_unique<Bobber>();
    b->enabled = enabled;
    b->order = order;
    b->tilt = tilt;
    b->sink = sink;  // the copy captures its own rest pose when it starts
    return b;
}

// ---- Billboard --------------------------------------------------------------------------------------

void Billboard::LateUpdate() {
    cam = MainCameraTransform();
    if (!cam) return;
    gameObject()->transform.SetRotation(cam->rotation());
}

std::unique_ptr<plat::Component> Billboard::Clone() const {
    auto b = std::make_unique<Billboard>();
    b->enabled = enabled;
    b->order = order;
    return b;
}

// ---- WorldLabel -------------------------------------------------------------------------------------

void WorldLabel::Apply(plat::TextMesh& text, bool font) {
    if (!font) {
        // One line is enough: every later label would say the same.
        if (!warned) plat::log::Warn("Не нашёл шрифт — подписей не будет");
        warned = true;
        return;
    }
    text.material = plat::TextMesh::FontMaterial();
}
