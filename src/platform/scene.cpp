// The scene graph: transforms, objects, components, the behaviour hooks and deferred destruction.
#include "platform/scene.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <atomic>

#include "platform/log.h"

namespace plat {

int NextObjectId() {
    static std::atomic<int> next{0};
    return ++next;
}

// ---- Transform -------------------------------------------------------------------------------------

namespace {
// Grows with every change of an active flag or a parent anywhere; an object's activeInHierarchy is
// worked out again only when it has moved on.
uint64_t activationStamp = 1;
uint64_t attachCounter = 0;
}  // namespace

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    MarkDirty();
}

void Transform::SetLocalRotation(const glm::quat& q) {
    localRotation_ = q;
    MarkDirty();
}

void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    MarkDirty();
}

void Transform::MarkDirty() {
    if (dirty_) return;
    dirty_ = true;
    if (owner_)
        for (GameObject* c : owner_->children_) c->transform.MarkDirty();
}

void Transform::Refresh() const {
    if (!dirty_) return;
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    if (p) {
        const Transform& pt = p->transform;
        pt.Refresh();
        world_ = pt.world_ * LocalMatrix();
        worldRotation_ = pt.worldRotation_ * localRotation_;
        worldScale_ = pt.worldScale_ * localScale_;
    } else {
        world_ = LocalMatrix();
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    dirty_ = false;
}

glm::mat4 Transform::LocalMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

const glm::mat4& Transform::WorldMatrix() const {
    Refresh();
    return world_;
}

glm::vec3 Transform::position() const {
    return glm::vec3(WorldMatrix()[3]);
}

glm::quat Transform::rotation() const {
    Refresh();
    return glm::normalize(worldRotation_);
}

glm::vec3 Transform::lossyScale() const {
    Refresh();
    return worldScale_;
}

void Transform::SetPosition(const glm::vec3& world) {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    SetLocalPosition(p ? glm::vec3(glm::inverse(p->transform.WorldMatrix()) * glm::vec4(world, 1)) : world);
}

void Transform::SetRotation(const glm::quat& world) {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    SetLocalRotation(p ? glm::normalize(glm::inverse(p->transform.rotation()) * world) : world);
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
    if (activeStamp_ != activationStamp) {
        activeCached_ = active_ && (!parent_ || parent_->activeInHierarchy());
        activeStamp_ = activationStamp;
    }
    return activeCached_;
}

void GameObject::SetActive(bool a) {
    if (a == active_) return;
    active_ = a;
    ++activationStamp;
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
    ++activationStamp;
    transform.MarkDirty();
    if (keepWorld) {
        const glm::mat4 local = p ? glm::inverse(p->transform.WorldMatrix()) * world : world;
        glm::vec3 scale, translation, skew;
        glm::vec4 perspective;
        glm::quat rot;
        if (glm::decompose(local, scale, rot, translation, skew, perspective)) {
            transform.localPosition_ = translation;
            transform.localRotation_ = glm::normalize(rot);
            transform.localScale_ = scale;
        }
    }
    // Put under a destroyed parent: it goes with it.
    if (p && p->destroyed_ && !destroyed_) Scene::Destroy(this);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    raw->attachOrder_ = ++attachCounter;
    components_.push_back(std::move(c));
    ++componentsStamp_;
    if (scene_) scene_->Register(raw);
}

void GameObject::RemoveComponent(Component* c) {
    for (auto it = components_.begin(); it != components_.end(); ++it) {
        if (it->get() != c) continue;
        ++componentsStamp_;
        if (!scene_) {
            components_.erase(it);
            return;
        }
        // Deferred: a hook in progress may still hold the pointer.
        if (!c->removed_) scene_->trimmed_.push_back(this);
        c->removed_ = true;
        c->enabled = false;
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

// The whole tree goes; a destroyed object's descendants are all destroyed already.
void Scene::MarkDestroyed(GameObject* o) {
    o->destroyed_ = true;
    if (o->scene_) o->scene_->doomed_.push_back(o);
    for (GameObject* c : o->children_)
        if (!c->destroyed_) MarkDestroyed(c);
}

void Scene::Destroy(GameObject* obj) {
    if (!obj || obj->destroyed_) return;
    MarkDestroyed(obj);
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
    obj->SetActive(src.active_);
    obj->isStatic = src.isStatic;
    obj->transform.localPosition_ = src.transform.localPosition_;
    obj->transform.localRotation_ = src.transform.localRotation_;
    obj->transform.localScale_ = src.transform.localScale_;
    obj->transform.MarkDirty();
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

void Scene::Register(Component* c) {
    // Nothing on a destroyed object runs or is drawn again, so it need not be listed.
    if (c->owner_->destroyed_) return;
    switch (c->kind_) {
        case ComponentKind::Behaviour: {
            auto* b = static_cast<Behaviour*>(c);
            b->sortedOrder_ = b->order;
            behaviours_.push_back(b);
            behavioursDirty_ = true;
            break;
        }
        case ComponentKind::MeshRenderer:
        case ComponentKind::TextMesh:
            renderers_.push_back(c);
            break;
        case ComponentKind::Collider:
            colliders_.push_back(c);
            break;
        case ComponentKind::Plain:
        case ComponentKind::MeshFilter:
            break;
    }
}

namespace {
// By order; equal orders in creation order (object, then the component's place on it).
bool HookOrder(const Behaviour* a, const Behaviour* b) {
    if (a->order != b->order) return a->order < b->order;
    if (a->gameObject()->id() != b->gameObject()->id()) return a->gameObject()->id() < b->gameObject()->id();
    return a->attachOrder() < b->attachOrder();
}
}  // namespace

// Sorted again only when behaviours came or an order changed since the last sort.
void Scene::SortBehaviours() {
    bool dirty = behavioursDirty_;
    for (Behaviour* b : behaviours_)
        if (b->order != b->sortedOrder_) {
            b->sortedOrder_ = b->order;
            dirty = true;
        }
    if (dirty) std::sort(behaviours_.begin(), behaviours_.end(), HookOrder);
    behavioursDirty_ = false;
}

// Calls f for every live, enabled behaviour on an active object, in hook order. Behaviours added
// during the hook wait for the next one, and nothing is deleted before FlushDestroyed.
template <class F>
void Scene::ForBehaviours(F&& f) {
    const auto live = [](const Behaviour* b) {
        const GameObject* o = b->gameObject();
        return !b->removed_ && b->enabled && o && !o->destroyed_ && o->activeInHierarchy();
    };
    if (hookDepth_ > 0) {
        // A hook run from inside another: the outer one's list must not move, so this one works on
        // a sorted copy.
        std::vector<Behaviour*> list = behaviours_;
        std::sort(list.begin(), list.end(), HookOrder);
        ++hookDepth_;
        for (Behaviour* b : list)
            if (live(b)) f(b);
        --hookDepth_;
        return;
    }
    SortBehaviours();
    struct Depth {
        int& d;
        explicit Depth(int& v) : d(v) { ++d; }
        ~Depth() { --d; }
    } depth(hookDepth_);
    // By index and up to the count at the start: the list may grow (at its end) during the hook.
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n && i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i];
        if (live(b)) f(b);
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
    if (doomed_.empty() && trimmed_.empty()) return;
    // OnDestroy may destroy more objects; those go in the same flush. Each round is told in creation
    // order (object ids grow with creation).
    size_t told = 0;
    for (int pass = 0; told < doomed_.size() && pass < 64; ++pass) {
        std::sort(doomed_.begin() + static_cast<std::ptrdiff_t>(told), doomed_.end(),
                  [](const GameObject* a, const GameObject* b) { return a->id_ < b->id_; });
        const size_t end = doomed_.size();
        for (size_t i = told; i < end; ++i) {
            GameObject* o = doomed_[i];
            // By index: an OnDestroy may still add components to its object.
            for (size_t k = 0; k < o->components_.size(); ++k) {
                Component* c = o->components_[k].get();
                if (c->kind_ == ComponentKind::Behaviour && !c->removed_)
                    static_cast<Behaviour*>(c)->OnDestroy();
            }
        }
        told = end;
    }

    // From here on, what component destructors destroy or remove waits for the next flush: this one
    // works on its own copies of the two lists (swapped, so both keep their storage).
    dying_.swap(doomed_);
    doomed_.clear();
    trimming_.swap(trimmed_);
    trimmed_.clear();
    for (GameObject* o : dying_) o->dying_ = true;

    const auto gone = [](const Component* c) { return c->removed_ || c->owner_->dying_; };
    std::erase_if(behaviours_, gone);
    std::erase_if(renderers_, gone);
    std::erase_if(colliders_, gone);

    for (GameObject* o : dying_)
        if (o->parent_ && !o->parent_->dying_) {
            auto& sib = o->parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
        }
    for (GameObject* o : trimming_)
        if (!o->dying_) std::erase_if(o->components_, [](const auto& c) { return c->removed_; });
    trimming_.clear();
    if (dying_.empty()) return;
    // Components are deleted before any object goes, so a component's destructor may still look at
    // the objects of its tree.
    for (GameObject* o : dying_) {
        // Moved out first: a destructor that attaches to the object again does not touch the list
        // being emptied (what it attaches goes with the object).
        auto comps = std::move(o->components_);
        o->components_.clear();
        comps.clear();
    }
    dying_.clear();
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return o->dying_; }),
                   objects_.end());
}

size_t Scene::Adopt(Scene& from) {
    if (&from == this) return 0;
    from.FlushDestroyed();  // what was destroyed there goes there
    const size_t n = from.objects_.size();
    objects_.reserve(objects_.size() + n);
    for (auto& o : from.objects_) {
        o->scene_ = this;
        o->id_ = NextObjectId();
        objects_.push_back(std::move(o));
    }
    // In creation order, as they were attached: the hooks then run in the order they would have.
    for (Behaviour* b : from.behaviours_) behaviours_.push_back(b);
    if (!from.behaviours_.empty()) behavioursDirty_ = true;
    renderers_.insert(renderers_.end(), from.renderers_.begin(), from.renderers_.end());
    colliders_.insert(colliders_.end(), from.colliders_.begin(), from.colliders_.end());
    from.objects_.clear();
    from.behaviours_.clear();
    from.renderers_.clear();
    from.colliders_.clear();
    from.behavioursDirty_ = false;
    return n;
}

void Scene::Clear() {
    for (int pass = 0; !objects_.empty() && pass < 16; ++pass) {
        for (auto& o : objects_)
            if (!o->parent_) Destroy(o.get());
        FlushDestroyed();
    }
    objects_.clear();
    behaviours_.clear();
    renderers_.clear();
    colliders_.clear();
    doomed_.clear();
    trimmed_.clear();
    dying_.clear();
    trimming_.clear();
    behavioursDirty_ = false;
}

}  // namespace plat
