#pragma once
// Textures made in code or loaded from resources. Pixels stay on the CPU side too, so the headless
// back end (and its software screenshot) can use them; the GPU copy is made on first use in a GL context.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class Texture {
  public:
    // 8-bit RGBA, rows top to bottom. clamp: edges clamped instead of wrapping.
    static std::shared_ptr<Texture> Create(int width, int height, const uint8_t* rgba, bool clamp,
                                           bool linear = true);
    // "Ships/Flag" → resources/Ships/Flag.png; none when missing (or not a readable image).
    static std::shared_ptr<Texture> Load(const std::string& resourcePath);

    std::string name;
    int id() const { return id_; }  // per-process object id, for cache keys
    int width() const { return width_; }
    int height() const { return height_; }
    bool clamp() const { return clamp_; }
    bool linear() const { return linear_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Replaces the pixels (same size, RGBA); the GPU copy follows on its next use.
    void SetPixels(const uint8_t* rgba);
    uint64_t version() const { return version_; }

    // The id the GUI draws with: the GL texture name while a GL context is current,
    // otherwise a registry id that FromGuiId resolves (headless).
    uintptr_t GuiId();
    static Texture* FromGuiId(uintptr_t id);
    uint32_t GlName();  // uploads on first call (and after SetPixels); 0 without a GL context
    static void SetGlAvailable(bool available);
    static bool GlAvailable();
    // Before the GL context goes: deletes every GPU copy (they are made again in a new context).
    static void ReleaseAllGl();

    ~Texture();

  private:
    Texture();
    int id_ = 0;
    int width_ = 0, height_ = 0;
    bool clamp_ = false, linear_ = true;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 1, uploaded_ = 0;
    uint32_t gl_ = 0;
    uintptr_t registryId_ = 0;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace plat
