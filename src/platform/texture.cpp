// Textures: CPU pixels, PNG loading through stb_image, the lazy GL copy and the GUI id registry.
#include "platform/texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// Set by the window's thread while another may be building the world (and its textures).
std::atomic<bool> glAvailable{false};

// Registry ids sit above any GL texture name, so the two kinds never meet in FromGuiId.
constexpr uintptr_t kRegistryBase = uintptr_t(1) << (sizeof(uintptr_t) > 4 ? 40 : 30);

// Textures are made on the world's build thread while the window's thread makes its own.
struct Registry {
    std::mutex mutex;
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
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    r.all.insert(this);
}

Texture::~Texture() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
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
        std::lock_guard lock(r.mutex);
        registryId_ = r.next++;
        r.byGuiId[registryId_] = this;
    }
    return registryId_;
}

Texture* Texture::FromGuiId(uintptr_t id) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    if (auto it = r.byGuiId.find(id); it != r.byGuiId.end()) return it->second;
    if (id && id < kRegistryBase)
        for (Texture* t : r.all)
            if (t->gl_ == id) return t;
    return nullptr;
}

namespace {

// The mipmap chain made here by averaging 2 × 2 texels (an odd last row or column is repeated), not
// by glGenerateMipmap: a software renderer runs that through a blitter whose shaders it compiles at
// the first call, some 60 ms of a start.
void UploadMipmaps(int w, int h, const std::vector<uint8_t>& base) {
    std::vector<uint8_t> from = base, to;
    for (int level = 1; w > 1 || h > 1; ++level) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        to.assign(static_cast<size_t>(nw) * nh * 4, 0);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x) {
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                for (int c = 0; c < 4; ++c) {
                    const auto at = [&](int xx, int yy) {
                        return static_cast<int>(from[(static_cast<size_t>(yy) * w + xx) * 4 + c]);
                    };
                    to[(static_cast<size_t>(y) * nw + x) * 4 + c] =
                        static_cast<uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, to.data());
        from.swap(to);
        w = nw;
        h = nh;
    }
}

}  // namespace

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
        UploadMipmaps(width_, height_, pixels_);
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
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    for (Texture* t : r.all) {
        if (t->gl_ && glAvailable) glDeleteTextures(1, &t->gl_);
        t->gl_ = 0;
        t->uploaded_ = 0;
    }
}

}  // namespace plat
