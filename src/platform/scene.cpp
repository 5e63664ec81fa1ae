// The scene graph: transforms, objects, components, the behaviour hooks and deferred destruction.
#include "platform/scene.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "platform/log.h"

namespace plat {

int NextObjectId() {
    static std::atomic<int> next{0};
    return ++next;
}

// ---- Transform -------------------------------------------------------------------------------------

glm::mat4 Transform::LocalMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1), localPosition);
    m *= glm::mat4_cast(localRotation);
    return glm::scale(m, localScale);
}

glm::mat4 Transform::WorldMatrix() const {
    glm::mat4 m = LocalMatrix();
    for (const GameObject* p = owner_ ? owner_->parent() : nullptr; p; p = p->parent())
        m = p->transform.LocalMatrix() * m;
    return m;
}

glm::vec3 Transform::position() const {
    return glm::vec3(WorldMatrix()[3]);
}

glm::quat Transform::rotation() const {
    glm::quat q = localRotation;
    for (const GameObject* p = owner_ ? owner_->parent() : nullptr; p; p = p->parent())
        q = p->transform.localRotation * q;
    return glm::normalize(q);
}

glm::vec3 Transform::lossyScale() const {
    glm::vec3 s = localScale;
    for (const GameObject* p = owner_ ? owner_->parent() : nullptr; p; p = p->parent())
        s *= p->transform.localScale;
    return s;
}

void Transform::SetPosition(const glm::vec3& world) {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    localPosition = p ? glm::vec3(glm::inverse(p->transform.WorldMatrix()) * glm::vec4(world, 1)) : world;
}

void Transform::SetRotation(const glm::quat& world) {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    localRotation = p ? glm::normalize(glm::inverse(p->transform.rotation()) * world) : world;
}

glm::vec3 Transform::forward() const {
    return rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 Transform::right() const {
    return rotation() * glm::vec3(1, 0, 0);
}
glm::vec3 Transform::up() const {
    return rotation() * glm::vec3(0, 1, 0);
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(WorldMatrix() * glm::vec4(local, 1));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(glm::inverse(WorldMatrix()) * glm::vec4(world, 1));
}

glm::vec3 Transform::TransformDirection(const glm::vec3& local) const {
    return rotation() * local;
}

// ---- GameObject ------------------------------------------------------------------------------------

GameObject::GameObject(std::string n) : name(std::move(n)), id_(NextObjectId()) {
    transform.owner_ = this;
}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void GameObject::SetParent(GameObject* p, bool keepWorld) {
    if (p == parent_) return;
    if (p) {
        for (GameObject* a = p; a; a = a->parent_)
            if (a == this) {
                log::Warn("Объект «" + name + "» не может стать потомком самого себя");
                return;
            }
        if (p->scene_ != scene_) {
            log::Warn("Объект «" + name + "» и «" + p->name + "» в разных сценах — не связываю");
            return;
        }
    }
    const glm::mat4 world = transform.WorldMatrix();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = p;
    if (p) p->children_.push_back(this);
    if (keepWorld) {
        const glm::mat4 local = p ? glm::inverse(p->transform.WorldMatrix()) * world : world;
        glm::vec3 scale, translation, skew;
        glm::vec4 perspective;
        glm::quat rot;
        if (glm::decompose(local, scale, rot, translation, skew, perspective)) {
            transform.localPosition = translation;
            transform.localRotation = glm::normalize(rot);
            transform.localScale = scale;
        }
    }
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    components_.push_back(std::move(c));
    if (scene_) scene_->behavioursDirty_ = true;
}

void GameObject::RemoveComponent(Component* c) {
    for (auto it = components_.begin(); it != components_.end(); ++it) {
        if (it->get() != c) continue;
        if (!scene_) {
            components_.erase(it);
            return;
        }
        // Deferred: a hook in progress may still hold the pointer.
        c->removed_ = true;
        c->enabled = false;
        scene_->pendingDestroy_ = true;
        scene_->behavioursDirty_ = true;
        return;
    }
}

// ---- Scene -----------------------------------------------------------------------------------------

// Both scenes live for the whole process: components still alive at exit may reach into them.
Scene& Scene::Active() {
    static Scene* s = new Scene;
    return *s;
}

Scene& Scene::Templates() {
    static Scene* s = new Scene;
    return *s;
}

Scene::~Scene() = default;

GameObject* Scene::CreateObject(const std::string& name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(name);
    GameObject* raw = obj.get();
    raw->scene_ = this;
    objects_.push_back(std::move(obj));
    if (parent) raw->SetParent(parent);
    return raw;
}

namespace {
void MarkDestroyed(GameObject* o, std::vector<GameObject*>& out) {
    out.push_back(o);
    for (auto* c : o->children()) MarkDestroyed(c, out);
}
}  // namespace

void Scene::Destroy(GameObject* obj) {
    if (!obj || obj->destroyed_) return;
    std::vector<GameObject*> tree;
    MarkDestroyed(obj, tree);
    for (auto* o : tree) o->destroyed_ = true;
    if (obj->scene_) {
        obj->scene_->pendingDestroy_ = true;
        obj->scene_->behavioursDirty_ = true;
    }
}

GameObject* Scene::Find(const std::string& name) const {
    for (auto& o : objects_)
        if (!o->destroyed_ && o->name == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

GameObject* Scene::CopyTree(const GameObject& src, GameObject* parent) {
    // The child list is taken first: a copy made under its own template must not copy itself.
    const std::vector<GameObject*> kids = src.children_;
    GameObject* obj = CreateObject(src.name, parent);
    obj->active_ = src.active_;
    obj->transform.localPosition = src.transform.localPosition;
    obj->transform.localRotation = src.transform.localRotation;
    obj->transform.localScale = src.transform.localScale;
    for (auto& c : src.components_) {
        if (c->removed_) continue;
        if (auto copy = c->Clone()) {
            copy->enabled = c->enabled;
            obj->Attach(std::move(copy));
        }
    }
    for (auto* ch : kids)
        if (!ch->destroyed_) CopyTree(*ch, obj);
    return obj;
}

GameObject* Scene::Instantiate(const GameObject& tmpl, GameObject* parent) {
    if (parent && parent->scene_ != this) {
        log::Warn("Родитель копии «" + tmpl.name + "» из другой сцены — копия без родителя");
        parent = nullptr;
    }
    return CopyTree(tmpl, parent);
}

GameObject* Instantiate(const GameObject& tmpl, GameObject* parent) {
    Scene& s = parent && parent->scene() ? *parent->scene() : Scene::Active();
    return s.Instantiate(tmpl, parent);
}

const std::vector<Behaviour*>& Scene::Behaviours() {
    if (behavioursDirty_) {
        behavioursDirty_ = false;
        behaviours_.clear();
        for (auto& o : objects_)
            for (auto& c : o->components_)
                if (!c->removed_)
                    if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours_.push_back(b);
    }
    // Stable: equal orders keep their creation order. Orders may change at any time, so sort each hook.
    std::stable_sort(behaviours_.begin(), behaviours_.end(),
                     [](const Behaviour* a, const Behaviour* b) { return a->order < b->order; });
    return behaviours_;
}

// Calls f for every live, enabled behaviour on an active object. The list is a snapshot: behaviours
// added during the hook wait for the next one, and nothing is deleted before FlushDestroyed.
template <class F>
void Scene::ForBehaviours(F&& f) {
    const std::vector<Behaviour*> list = Behaviours();
    for (Behaviour* b : list) {
        GameObject* o = b->gameObject();
        if (b->removed_ || !b->enabled || !o || o->destroyed_ || !o->activeInHierarchy()) continue;
        f(b);
    }
}

void Scene::StartPending() {
    // A Start may add behaviours; they start in the same pass, within reason.
    for (int pass = 0; pass < 16; ++pass) {
        bool any = false;
        ForBehaviours([&](Behaviour* b) {
            if (b->started_) return;
            b->started_ = true;
            any = true;
            b->Start();
        });
        if (!any || !behavioursDirty_) break;
    }
}

void Scene::FixedUpdate() {
    ForBehaviours([](Behaviour* b) {
        if (b->started_) b->FixedUpdate();
    });
}

void Scene::Update() {
    ForBehaviours([](Behaviour* b) {
        if (b->started_) b->Update();
    });
}

void Scene::LateUpdate() {
    ForBehaviours([](Behaviour* b) {
        if (b->started_) b->LateUpdate();
    });
}

void Scene::OnGUI() {
    ForBehaviours([](Behaviour* b) {
        if (b->started_) b->OnGUI();
    });
}

void Scene::Focus(bool focused) {
    ForBehaviours([focused](Behaviour* b) { b->OnApplicationFocus(focused); });
}

void Scene::Quit() {
    ForBehaviours([](Behaviour* b) { b->OnApplicationQuit(); });
}

void Scene::FlushDestroyed() {
    // OnDestroy may destroy more objects; those go in the same flush. An object put under a destroyed
    // parent after the Destroy call goes with it.
    std::unordered_set<GameObject*> notified;
    for (int pass = 0; pendingDestroy_ && pass < 64; ++pass) {
        std::vector<GameObject*> doomed;
        for (auto& o : objects_) {
            if (!o->destroyed_)
                for (GameObject* a = o->parent_; a; a = a->parent_)
                    if (a->destroyed_) {
                        o->destroyed_ = true;
                        break;
                    }
            if (o->destroyed_ && !notified.count(o.get())) doomed.push_back(o.get());
        }
        if (doomed.empty()) break;
        for (auto* o : doomed) {
            notified.insert(o);
            for (auto& c : o->components_)
                if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !c->removed_) b->OnDestroy();
        }
    }
    pendingDestroy_ = false;

    bool changed = false;
    for (auto& o : objects_) {
        if (o->destroyed_) {
            if (o->parent_ && !o->parent_->destroyed_) {
                auto& sib = o->parent_->children_;
                sib.erase(std::remove(sib.begin(), sib.end(), o.get()), sib.end());
            }
            changed = true;
            continue;
        }
        auto& comps = o->components_;
        const size_t before = comps.size();
        comps.erase(std::remove_if(comps.begin(), comps.end(), [](auto& c) { return c->removed_; }),
                    comps.end());
        changed = changed || comps.size() != before;
    }
    if (!changed) return;
    // Components are deleted before any object goes, so a component's destructor may still look at
    // the objects of its tree.
    for (auto& o : objects_)
        if (o->destroyed_) o->components_.clear();
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return o->destroyed_; }),
                   objects_.end());
    behavioursDirty_ = true;
}

void Scene::Clear() {
    for (int pass = 0; !objects_.empty() && pass < 16; ++pass) {
        for (auto& o : objects_)
            if (!o->parent_) Destroy(o.get());
        FlushDestroyed();
    }
    objects_.clear();
    behaviours_.clear();
    behavioursDirty_ = true;
    pendingDestroy_ = false;
}

}  // namespace plat
