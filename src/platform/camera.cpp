// Cameras: the main camera, projections and screen rays.
#include "platform/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/input.h"

namespace plat {

namespace {
// Every live camera in creation order; main() looks here rather than through the whole scene.
std::vector<Camera*>& Cameras() {
    // Allocated once and never freed, so a camera destroyed during program exit can still
    // unregister itself here.
    static auto* v = new std::vector<Camera*>;
    return *v;
}
}  // namespace

Camera::Camera() {
    Cameras().push_back(this);
}

Camera::~Camera() {
    auto& v = Cameras();
    // std::remove keeps the order of the remaining cameras, and main() depends on that order to
    // pick the first one.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Scans the list on each call and stores no result, so disabling a camera or switching the active
// scene takes effect at once. Returns null when no camera qualifies.
Camera* Camera::main() {
    Scene& active = Scene::Active();
    for (Camera* c : Cameras()) {
        GameObject* o = c->gameObject();
        if (c->enabled && !c->removed() && o && o->scene() == &active && !o->destroyed() &&
            o->activeInHierarchy())
            return c;
    }
    return nullptr;
}

int Camera::pixelWidth() const {
    // Width and height fall back to the screen separately, when their own override is zero or
    // negative. The floor of 1 keeps aspect() from dividing by zero.
    return std::max(1, pixelW_ > 0 ? pixelW_ : Screen::width());
}
int Camera::pixelHeight() const {
    return std::max(1, pixelH_ > 0 ? pixelH_ : Screen::height());
}

void Camera::SetPixelSize(int w, int h) {
    pixelW_ = w;
    pixelH_ = h;
}

float Camera::aspect() const {
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

glm::mat4 Camera::worldToCameraMatrix() const {
    glm::vec3 pos(0);
    glm::quat rot(1, 0, 0, 0);
    if (gameObject()) {
        pos = gameObject()->transform.position();
        rot = gameObject()->transform.rotation();
    }
    // Built from position and rotation only, so the object's scale never stretches the view.
    const glm::mat4 camToWorld = glm::translate(glm::mat4(1), pos) * glm::mat4_cast(rot);
    // The camera looks along its +z; GL view space looks along -z.
    return glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * glm::inverse(camToWorld);
}

glm::mat4 Camera::ProjectionFor(float a) const {
    // The limits keep the matrix finite: with both planes at 0, near becomes 0.0001 and far lands
    // just beyond it.
    const float n = std::max(nearClipPlane, 1e-4f);
    const float f = std::max(farClipPlane, n * 1.001f);
    return glm::perspective(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)), a > 0 ? a : 1.0f, n, f);
}

glm::mat4 Camera::projectionMatrix() const {
    return ProjectionFor(aspect());
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    glm::vec3 pos(0);
    glm::quat rot(1, 0, 0, 0);
    if (gameObject()) {
        pos = gameObject()->transform.position();
        rot = gameObject()->transform.rotation();
    }
    const glm::vec3 local = glm::inverse(rot) * (world - pos);
    // Half the view's height at distance 1. With a 90 degree field t is 1, so on a 600 pixel high
    // screen a local point (0, 1, 2) gets ndcY 0.5 and y 450.
    const float t = std::tan(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)) * 0.5f);
    const float z = local.z;
    // Keeps the division finite in the camera's own plane. Behind the camera z stays negative and
    // mirrors x and y, so callers must check z before using them.
    const float div = std::fabs(z) > 1e-30f ? z : 1e-30f;
    const float ndcX = local.x / (div * t * aspect());
    const float ndcY = local.y / (div * t);
    return {(ndcX * 0.5f + 0.5f) * pixelWidth(), (ndcY * 0.5f + 0.5f) * pixelHeight(), z};
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
    glm::vec3 pos(0);
    glm::quat rot(1, 0, 0, 0);
    if (gameObject()) {
        pos = gameObject()->transform.position();
        rot = gameObject()->transform.rotation();
    }
    const float t = std::tan(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)) * 0.5f);
    const float ndcX = screen.x / pixelWidth() * 2 - 1, ndcY = screen.y / pixelHeight() * 2 - 1;
    const glm::vec3 local(ndcX * t * aspect(), ndcY * t, 1);  // the point at distance 1 in front
    Ray r;
    r.direction = glm::normalize(rot * local);
    // local has z 1, so scaling it by the near distance puts the origin on the near plane.
    // Distances along the ray therefore count from there, not from the eye.
    r.origin = pos + rot * (local * std::max(nearClipPlane, 0.0f));
    return r;
}

std::unique_ptr<Component> Camera::Clone() const {
    // The constructor registers the copy at the end of the camera list, so main() prefers its
    // source while both qualify.
    auto c = std::make_unique<Camera>();
    c->fieldOfView = fieldOfView;
    c->nearClipPlane = nearClipPlane;
    c->farClipPlane = farClipPlane;
    c->pixelW_ = pixelW_;
    c->pixelH_ = pixelH_;
    return c;
}

}  // namespace plat
