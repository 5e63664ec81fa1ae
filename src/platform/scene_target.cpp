/*
 * Chooses the scale for the scene, turns it into a pixel size and keeps an offscreen framebuffer
 * of that size. Prepare has to succeed before Bind is of use: it creates the GL objects on the
 * first call and allocates storage again only when the computed size changes. A framebuffer the
 * driver refuses is remembered, so later calls return false without trying again.
 */
#include "platform/scene_target.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/log.h"

namespace plat {

bool SceneScale::IsSoftwareRenderer(const std::string& glRenderer) {
    std::string r = glRenderer;
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* name : {"llvmpipe", "softpipe", "swr", "swiftshader", "software rasterizer"})
        if (r.find(name) != std::string::npos) return true;
    return false;
}

float SceneScale::Choose(float asked, const std::string& glRenderer) {
    // Zero or less means no scale was asked for; 0.1 becomes 0.25 and 2 becomes 1.
    if (asked > 0) return std::clamp(asked, Min, 1.0f);
    return IsSoftwareRenderer(glRenderer) ? Software : 1.0f;
}

int SceneScale::Side(int framebufferSide, float scale) {
    if (framebufferSide <= 0) return 0;
    // 1365 at 0.5 is 682.5 and rounds to 683; 1 at 0.25 rounds to 0 and is clamped back to 1.
    const int s = static_cast<int>(std::lround(static_cast<double>(framebufferSide) * scale));
    return std::clamp(s, 1, framebufferSide);
}

SceneTarget::~SceneTarget() = default;

bool SceneTarget::Prepare(int framebufferW, int framebufferH, float scale) {
    if (failed_) return false;
    const int w = SceneScale::Side(framebufferW, scale), h = SceneScale::Side(framebufferH, scale);
    // An empty framebuffer does not set failed_, so a later call with a real size can still
    // succeed.
    if (w <= 0 || h <= 0) return false;
    if (fbo_ && w == w_ && h == h_) return true;
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &color_);
        glGenRenderbuffers(1, &depth_);
    }
    // A resize keeps the same GL names and replaces only their storage, so colorTexture() stays
    // the same.
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log::Warn("Рендер: сцена в уменьшенном разрешении недоступна (кадровый буфер " + std::to_string(w) +
                  "x" + std::to_string(h) + " не собрался, код " + std::to_string(status) +
                  ") — рисую в полном");
        // Release does not reset failed_, so the refusal lasts as long as this object.
        Release();
        failed_ = true;
        return false;
    }
    w_ = w;
    h_ = h;
    return true;
}

void SceneTarget::Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

void SceneTarget::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteTextures(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    // Zeroed names make a second Release harmless and let Prepare create the objects anew.
    fbo_ = color_ = depth_ = 0;
    w_ = h_ = 0;
}

}  // namespace plat
