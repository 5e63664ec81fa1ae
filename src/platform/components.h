#pragma once
// The engine's components: mesh filter and renderer (material slots per sub-mesh), box and sphere
// colliders with ray tests, and world-space 3D text drawn with the interface font.
#include <glm/glm.hpp>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/anchor.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/scene.h"

namespace plat {

// ---- meshes ---------------------------------------------------------------------------------------

class MeshFilter : public Component {
  public:
    MeshFilter() : Component(ComponentKind::MeshFilter) {}
    MeshPtr mesh;
    std::unique_ptr<Component> Clone() const override;
};

// Draws the mesh of the object's MeshFilter: sub-mesh i with materials[i]; sub-meshes without a
// material (or with an empty slot) are not drawn.
class MeshRenderer : public Component {
  public:
    MeshRenderer() : Component(ComponentKind::MeshRenderer) {}
    std::vector<MaterialPtr> materials;  // the shared material list, one slot per sub-mesh
    // Scenery (palms, rocks, houses, buoys, …): left out where it lies wholly beyond the distance
    // fog's end, as the lit program would draw it there in the fog's colour, like the land and sea
    // around it. Ships and islands are not scenery: their silhouettes stand against the sky.
    bool scenery = false;
    MaterialPtr material() const { return materials.empty() ? nullptr : materials[0]; }
    void SetMaterial(MaterialPtr m);  // slot 0
    Mesh* mesh() const;               // the MeshFilter's mesh, or nothing
    Bounds bounds() const;            // world-space box around the mesh bounds
    std::unique_ptr<Component> Clone() const override;

  private:
    // The object's first MeshFilter, looked up again when its components change.
    mutable MeshFilter* filter_ = nullptr;
    mutable uint32_t filterStamp_ = 0;
    mutable bool filterKnown_ = false;
};

// Marks every mesh renderer of obj and its children as scenery.
void MarkScenery(GameObject& obj);

// ---- rays and colliders ---------------------------------------------------------------------------

struct Ray {
    glm::vec3 origin{0};
    glm::vec3 direction{0, 0, 1};  // unit
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Collider;

struct RaycastHit {
    GameObject* gameObject = nullptr;
    Collider* collider = nullptr;
    glm::vec3 point{0};
    glm::vec3 normal{0};
    float distance = 0;
};

class Collider : public Component {
  public:
    Collider() : Component(ComponentKind::Collider) {}
    // The nearest entry of the ray into the collider within maxDistance. A ray that starts inside
    // does not hit it.
    virtual bool Intersect(const Ray& ray, float maxDistance, RaycastHit& hit) const = 0;
    virtual Bounds bounds() const = 0;  // world space
};

class BoxCollider : public Collider {
  public:
    glm::vec3 center{0};  // local
    glm::vec3 size{1};    // local
    bool Intersect(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
    Bounds bounds() const override;
    std::unique_ptr<Component> Clone() const override;
};

class SphereCollider : public Collider {
  public:
    glm::vec3 center{0};  // local
    float radius = 0.5f;  // local, scaled by the largest axis of the object's scale
    bool Intersect(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
    Bounds bounds() const override;
    std::unique_ptr<Component> Clone() const override;
};

struct Physics {
    // The nearest hit on an enabled collider of an active object of the active scene.
    static std::optional<RaycastHit> Raycast(const Ray& ray,
                                             float maxDistance = std::numeric_limits<float>::infinity());
};

// ---- 3D text --------------------------------------------------------------------------------------

using TextAnchor = Anchor;
enum class TextAlignment { Left, Center, Right };

// World-space text in the object's local xy plane, read from the -z side (the side a camera with the
// same rotation looks at). Glyphs come from the interface font of the GUI's atlas; the mesh is laid
// out again whenever the text, its settings or the atlas change, and stays empty while there is no
// atlas (headless tests without a GUI). One font pixel is characterSize / 10 units.
class TextMesh : public Component {
  public:
    TextMesh() : Component(ComponentKind::TextMesh) {}
    std::string text;  // UTF-8, "\n" breaks lines
    int fontSize = 0;  // pixels; 0: the atlas font's own size
    float characterSize = 1;
    float lineSpacing = 1;
    TextAnchor anchor = TextAnchor::UpperLeft;
    TextAlignment alignment = TextAlignment::Left;
    glm::vec4 color{1};
    MaterialPtr material;  // nothing: FontMaterial()

    // The shared unlit, alpha-blended material that samples the font atlas.
    static MaterialPtr FontMaterial();
    static bool FontReady();  // a GUI font atlas with glyphs exists

    // The laid-out mesh (built now if out of date), or nothing without a font atlas.
    Mesh* GetMesh();
    int quadCount();  // visible glyphs in the current layout
    std::unique_ptr<Component> Clone() const override;

  private:
    struct Key {
        std::string text;
        int fontSize = 0;
        float characterSize = 0, lineSpacing = 0;
        TextAnchor anchor{};
        TextAlignment alignment{};
        glm::vec4 color{0};
        uint64_t atlas = 0;
    };
    MeshPtr mesh_;
    Key built_;
    bool hasBuilt_ = false;
};

}  // namespace plat
