// Textures: CPU pixels, PNG loading through stb_image, the lazy GL copy and the GUI id registry.
#include "platform/texture.h"

#include <epoxy/gl.h>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/app.h"
#include "platform/log.h"
#include "platform/resource_path.h"
#include "platform/scene.h"

// A private copy of the decoder: other files may link their own stb_image.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace plat {

namespace {

bool glAvailable = false;

// Registry ids sit above any GL texture name, so the two kinds never meet in FromGuiId.
constexpr uintptr_t kRegistryBase = uintptr_t(1) << (sizeof(uintptr_t) > 4 ? 40 : 30);

struct Registry {
    std::unordered_map<uintptr_t, Texture*> byGuiId;
    std::unordered_set<Texture*> all;
    uintptr_t next = kRegistryBase;
};

// Textures may outlive static destruction (cached in statics), so the registry is never destroyed.
Registry& Reg() {
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

Texture::Texture() : id_(NextObjectId()) {
    Reg().all.insert(this);
}

Texture::~Texture() {
    auto& r = Reg();
    r.all.erase(this);
    if (registryId_) r.byGuiId.erase(registryId_);
    if (gl_ && glAvailable) glDeleteTextures(1, &gl_);
}

std::shared_ptr<Texture> Texture::Create(int width, int height, const uint8_t* rgba, bool clamp,
                                         bool linear) {
    if (width <= 0 || height <= 0) {
        log::Warn("Текстура без размера " + std::to_string(width) + "×" + std::to_string(height) +
                  " не создана");
        return nullptr;
    }
    std::shared_ptr<Texture> t(new Texture);
    t->width_ = width;
    t->height_ = height;
    t->clamp_ = clamp;
    t->linear_ = linear;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (rgba)
        t->pixels_.assign(rgba, rgba + bytes);
    else
        t->pixels_.assign(bytes, 255);
    return t;
}

std::shared_ptr<Texture> Texture::Load(const std::string& resourcePath) {
    const auto file = ResolveResource(resourcePath, ".png");
    if (file.empty()) return nullptr;
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (!data) {
        log::Warn("Не прочитал текстуру " + file + ": " +
                  (stbi_failure_reason() ? stbi_failure_reason() : "?"));
        return nullptr;
    }
    auto t = Create(w, h, data, false, true);
    stbi_image_free(data);
    if (t) t->name = resourcePath;
    return t;
}

void Texture::SetPixels(const uint8_t* rgba) {
    if (!rgba) return;
    std::memcpy(pixels_.data(), rgba, pixels_.size());
    ++version_;
}

uintptr_t Texture::GuiId() {
    if (glAvailable)
        if (uint32_t n = GlName()) return n;
    if (!registryId_) {
        auto& r = Reg();
        registryId_ = r.next++;
        r.byGuiId[registryId_] = this;
    }
    return registryId_;
}

Texture* Texture::FromGuiId(uintptr_t id) {
    auto& r = Reg();
    if (auto it = r.byGuiId.find(id); it != r.byGuiId.end()) return it->second;
    if (id && id < kRegistryBase)
        for (Texture* t : r.all)
            if (t->gl_ == id) return t;
    return nullptr;
}

uint32_t Texture::GlName() {
    if (!glAvailable) return 0;
    if (gl_ && uploaded_ == version_) return gl_;
    if (!gl_) glGenTextures(1, &gl_);
    if (!gl_) return 0;
    GLint prevAlign = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevAlign);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, gl_);
    // Our rows run top to bottom and texture coordinates put v = 0 on the first row.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    const GLint wrap = clamp_ ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (linear_) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
    uploaded_ = version_;
    return gl_;
}

void Texture::SetGlAvailable(bool available) {
    glAvailable = available;
}
bool Texture::GlAvailable() {
    return glAvailable;
}

void Texture::ReleaseAllGl() {
    for (Texture* t : Reg().all) {
        if (t->gl_ && glAvailable) glDeleteTextures(1, &t->gl_);
        t->gl_ = 0;
        t->uploaded_ = 0;
    }
}

}  // namespace plat
