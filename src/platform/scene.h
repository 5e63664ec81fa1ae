#pragma once
// The scene graph: objects with a name, an active flag, a parent and children, a transform and
// components. Behaviours are components with engine hooks. Objects are owned by the scene; game code
// holds plain pointers and never deletes them (Destroy removes an object at the end of the frame).
//
// Templates (loaded models, the fallback box) live in Scene::Templates(), a scene that is never run,
// drawn or ray cast and survives scene restarts; Instantiate copies a template into the active scene.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace plat {

class GameObject;
class Scene;

// Unique positive ids for objects, components' assets (meshes, materials, textures): cache keys.
int NextObjectId();

class Component {
  public:
    virtual ~Component() = default;
    GameObject* gameObject() const { return owner_; }
    bool enabled = true;
    bool removed() const { return removed_; }  // RemoveComponent was called; gone at the end of the frame

    // The copy Instantiate puts on the new object; nothing means the component is not copied.
    // Engine components copy themselves; a behaviour that should travel with a template overrides this.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }

  private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    bool removed_ = false;
};

// A component with the engine's hooks. Start runs once before the first Update.
class Behaviour : public Component {
  public:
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
};

class Transform {
  public:
    glm::vec3 localPosition{0};
    glm::quat localRotation{1, 0, 0, 0};
    glm::vec3 localScale{1};

    glm::mat4 LocalMatrix() const;
    glm::mat4 WorldMatrix() const;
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
    GameObject* owner_ = nullptr;
};

class GameObject {
  public:
    explicit GameObject(std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    Transform transform;
    int id() const { return id_; }  // unique per process, for cache keys
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool a) { active_ = a; }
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

  private:
    friend class Scene;
    void Attach(std::unique_ptr<Component> c);
    int id_ = 0;
    bool active_ = true;
    bool destroyed_ = false;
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

  private:
    friend class GameObject;
    template <class F>
    void ForBehaviours(F&& f);
    const std::vector<Behaviour*>& Behaviours();
    GameObject* CopyTree(const GameObject& src, GameObject* parent);
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Behaviour*> behaviours_;
    bool behavioursDirty_ = true;
    bool pendingDestroy_ = false;
};

// Instantiate into the active scene (or parent's scene when a parent is given).
GameObject* Instantiate(const GameObject& tmpl, GameObject* parent = nullptr);

}  // namespace plat
