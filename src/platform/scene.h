#pragma once
// The scene graph: objects with a name, an active flag, a parent and children, a transform and
// components. Behaviours are components with engine hooks. Objects are owned by the scene; game code
// holds plain pointers and never deletes them (Destroy removes an object at the end of the frame).
//
// Templates (loaded models, the fallback box) live in Scene::Templates(), a scene that is never run,
// drawn or ray cast and survives scene restarts; Instantiate copies a template into the active scene.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace plat {

class GameObject;
class Scene;

// Unique positive ids for objects, components' assets (meshes, materials, textures): cache keys.
int NextObjectId();

// What the scene keeps lists of, fixed by the engine's component classes at construction, so the
// frame finds its behaviours, renderers and colliders without a cast per component.
enum class ComponentKind : uint8_t { Plain, Behaviour, MeshFilter, MeshRenderer, TextMesh, Collider };

class Component {
  public:
    Component() = default;
    virtual ~Component() = default;
    GameObject* gameObject() const { return owner_; }
    bool enabled = true;
    bool removed() const { return removed_; }  // RemoveComponent was called; gone at the end of the frame
    ComponentKind kind() const { return kind_; }
    // Grows with every component attached anywhere: with the object's id, the creation order.
    uint64_t attachOrder() const { return attachOrder_; }

    // The copy Instantiate puts on the new object; nothing means the component is not copied.
    // Engine components copy themselves; a behaviour that should travel with a template overrides this.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }

  protected:
    explicit Component(ComponentKind k) : kind_(k) {}

  private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    uint64_t attachOrder_ = 0;
    ComponentKind kind_ = ComponentKind::Plain;
    bool removed_ = false;
};

// A component with the engine's hooks. Start runs once before the first Update.
class Behaviour : public Component {
  public:
    Behaviour() : Component(ComponentKind::Behaviour) {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnGUI() {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}
    virtual void OnDestroy() {}
    // The engine calls behaviours in this order inside each hook (lower first; the client uses -100).
    int order = 0;
    bool started() const { return started_; }

  private:
    friend class Scene;
    bool started_ = false;
    int sortedOrder_ = 0;  // the order the scene's list was sorted with
};

// Local pose through setters: the world pose is cached and recomputed only after a change of this
// transform, an ancestor's or the parent itself.
class Transform {
  public:
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& q);
    void SetLocalScale(const glm::vec3& s);

    glm::mat4 LocalMatrix() const;
    const glm::mat4& WorldMatrix() const;
    glm::vec3 position() const;  // world
    glm::quat rotation() const;  // world (scale ignored)
    glm::vec3 lossyScale() const;
    void SetPosition(const glm::vec3& world);
    void SetRotation(const glm::quat& world);
    glm::vec3 forward() const;  // world +z of the object
    glm::vec3 right() const;    // world +x
    glm::vec3 up() const;       // world +y

    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 TransformDirection(const glm::vec3& local) const;  // rotation only

  private:
    friend class GameObject;
    friend class Scene;
    // A dirty transform's descendants are all dirty too, so marking stops at the first dirty one.
    void MarkDirty();
    void Refresh() const;
    GameObject* owner_ = nullptr;
    glm::vec3 localPosition_{0};
    glm::quat localRotation_{1, 0, 0, 0};
    glm::vec3 localScale_{1};
    mutable glm::mat4 world_{1};
    mutable glm::quat worldRotation_{1, 0, 0, 0};  // the product of the local rotations
    mutable glm::vec3 worldScale_{1};              // the product of the local scales
    mutable bool dirty_ = true;
};

class GameObject {
  public:
    explicit GameObject(std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    Transform transform;
    // Never moves, turns or changes its mesh after the build: StaticBatch may merge what it draws
    // (static_batch.h). Instantiate copies the mark.
    bool isStatic = false;
    int id() const { return id_; }  // unique per process, for cache keys
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool a);
    bool destroyed() const { return destroyed_; }  // Destroy was called; gone at the end of the frame

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    // Objects of different scenes are never linked, and an object never becomes its own descendant.
    // keepWorld: the world position, rotation and scale stay as they are.
    void SetParent(GameObject* p, bool keepWorld = false);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->removed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    // This object and its descendants, depth first; includeInactive false skips inactive branches.
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !active_) return;
        for (auto& c : components_)
            if (!c->removed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto* ch : children_) ch->GetComponentsInChildren(out, includeInactive);
    }
    // The component stops being found at once and is deleted at the end of the frame.
    void RemoveComponent(Component* c);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Changes whenever a component is attached or removed: a key for lookups cached on the object.
    uint32_t componentsStamp() const { return componentsStamp_; }

  private:
    friend class Scene;
    friend class Transform;
    void Attach(std::unique_ptr<Component> c);
    int id_ = 0;
    uint32_t componentsStamp_ = 0;
    bool active_ = true;
    bool destroyed_ = false;
    bool dying_ = false;  // deleted by the flush in progress
    mutable bool activeCached_ = false;
    mutable uint64_t activeStamp_ = 0;  // the activation stamp activeCached_ was worked out at
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

class Scene {
  public:
    Scene() = default;
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene& Active();
    static Scene& Templates();

    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
    // Removes the object and its children at the end of the frame.
    static void Destroy(GameObject* obj);
    GameObject* Find(const std::string& name) const;  // first active root-or-child of that name
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    // The scene's mesh renderers and 3D texts, and its colliders, in the order they were attached;
    // removed ones (and those of destroyed objects) stay listed until the end of the frame.
    const std::vector<Component*>& renderers() const { return renderers_; }
    const std::vector<Component*>& colliders() const { return colliders_; }

    // A deep copy of tmpl (any scene) with its children and copyable components, in this scene, under
    // parent (nothing: a root object). The copy keeps the template's local transform and active flags.
    GameObject* Instantiate(const GameObject& tmpl, GameObject* parent = nullptr);

    // Engine hooks, in the frame order.
    void StartPending();
    void FixedUpdate();
    void Update();
    void LateUpdate();
    void OnGUI();
    void Focus(bool focused);
    void Quit();
    void FlushDestroyed();
    void Clear();  // scene restart: destroys everything
    // Moves every object of from (a scene built on another thread, say) into this one, as it stands:
    // the same objects, parents and components, listed here as if made here now. They get new ids in
    // their old order, so hooks and draws order them after this scene's own objects, as objects made
    // now would be. from is left empty. Returns how many objects came.
    size_t Adopt(Scene& from);

  private:
    friend class GameObject;
    template <class F>
    void ForBehaviours(F&& f);
    void SortBehaviours();
    void Register(Component* c);
    static void MarkDestroyed(GameObject* o);
    GameObject* CopyTree(const GameObject& src, GameObject* parent);
    std::vector<std::unique_ptr<GameObject>> objects_;
    // Every behaviour of the scene, by order, then by creation; new ones wait at the end (unsorted)
    // until the next hook begins.
    std::vector<Behaviour*> behaviours_;
    bool behavioursDirty_ = false;
    int hookDepth_ = 0;  // hooks in progress (a hook may run another)
    std::vector<Component*> renderers_, colliders_;
    // Destroyed objects, in the order Destroy reached them, and objects with removed components:
    // everything the end of the frame has to deal with.
    std::vector<GameObject*> doomed_, trimmed_;
    std::vector<GameObject*> dying_, trimming_;  // what the flush in progress deletes
};

// Instantiate into the active scene (or parent's scene when a parent is given).
GameObject* Instantiate(const GameObject& tmpl, GameObject* parent = nullptr);

}  // namespace plat
