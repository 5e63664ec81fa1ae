#pragma once
// Materials: a shader with its colour, main texture, render state and named parameters.
// Materials are shared by reference; Copy makes an independent one (a new id) for tinting.
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/shader.h"
#include "platform/texture.h"

namespace plat {

enum class BlendMode {
    Opaque,  // drawn first, depth written
    Alpha,   // drawn after the opaque ones, back to front, blended by alpha, depth not written
};

class Material {
  public:
    // A material of the shader (nothing: "Lit").
    static std::shared_ptr<Material> Create(std::shared_ptr<Shader> shader = nullptr);
    static std::shared_ptr<Material> Copy(const Material& from);
    static std::shared_ptr<Material> Default();  // the shared white lit material of primitives

    std::string name;
    std::shared_ptr<Shader> shader;
    glm::vec4 color{1};
    TexturePtr mainTexture;
    glm::vec2 mainTextureScale{1}, mainTextureOffset{0};
    BlendMode blend = BlendMode::Opaque;
    bool doubleSided = false;  // false: back faces are culled
    // Opaque things draw in rising queue order (then grouped by shader and material). Large surfaces
    // that much else stands on or in front of (the sea) go late: the depth test then spares the
    // pixels they would shade under the land, which a software renderer pays for dearly.
    static constexpr int QueueGeometry = 2000, QueueLate = 2500;
    int renderQueue = QueueGeometry;
    // The main texture is the GUI font atlas (3D text); mainTexture is then ignored.
    bool fontAtlas = false;
    // Copies of one mesh part drawn in this material and in other tintable ones that differ from it
    // only in colour (a ship's paint) share one instanced call, each copy tinted by its own colour.
    bool tintable = false;

    int id() const { return id_; }

    // Named parameters. "_Color" and "_MainTex" are the colour and the main texture themselves.
    void SetFloat(const std::string& name, float v);
    float GetFloat(const std::string& name, float fallback = 0) const;
    void SetVector(const std::string& name, const glm::vec4& v);
    glm::vec4 GetVector(const std::string& name, const glm::vec4& fallback = glm::vec4(0)) const;
    void SetColor(const std::string& name, const glm::vec4& c);
    glm::vec4 GetColor(const std::string& name) const;
    void SetTexture(const std::string& name, TexturePtr t);
    TexturePtr GetTexture(const std::string& name) const;
    bool HasProperty(const std::string& name) const;

    const std::vector<std::pair<std::string, float>>& floats() const { return floats_; }
    const std::vector<std::pair<std::string, glm::vec4>>& vectors() const { return vectors_; }
    const std::vector<std::pair<std::string, TexturePtr>>& textures() const { return textures_; }

    Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

  private:
    int id_ = 0;
    std::vector<std::pair<std::string, float>> floats_;
    std::vector<std::pair<std::string, glm::vec4>> vectors_;
    std::vector<std::pair<std::string, TexturePtr>> textures_;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace plat
