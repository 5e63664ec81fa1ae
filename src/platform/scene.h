#pragma once
// The scene graph: objects with a name, an active flag, a parent and children, a transform and
// components. Behaviours are components with engine hooks. Objects are owned by the scene; game code
// holds plain pointers and never deletes them (Destroy removes an object at the end of the frame).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace plat {

class GameObject;
class Scene;

class Component {
public:
    virtual ~Component() = default;
    GameObject* gameObject() const { return owner_; }
    bool enabled = true;

private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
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
    glm::quat rotation() const;  // world
    void SetPosition(const glm::vec3& world);
    void SetRotation(const glm::quat& world);
    glm::vec3 forward() const;  // world +z of the object
    glm::vec3 right() const;
    glm::vec3 up() const;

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

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool a) { active_ = a; }

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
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
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    void RemoveComponent(Component* c);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Scene;
    void Attach(std::unique_ptr<Component> c);
    int id_ = 0;
    bool active_ = true;
    bool destroyed_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

class Scene {
public:
    static Scene& Active();

    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
    // Removes the object and its children at the end of the frame.
    static void Destroy(GameObject* obj);
    GameObject* Find(const std::string& name) const;  // first active root-or-child of that name
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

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
    template <class F>
    void ForBehaviours(F&& f);
    std::vector<std::unique_ptr<GameObject>> objects_;
};

}  // namespace plat
