#include "platform/scene_target.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/log.h"

namespace plat {

bool SceneScale::IsSoftwareRenderer(const std::string& glRenderer) {
    std::string r = glRenderer;
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* name : {"llvmpipe", "softpipe", "swr", "swiftshader", "software rasterizer"})
        if (r.find(name) != std::string::npos) return true;
    return false;
}

float SceneScale::Choose(float asked, const std::string& glRenderer) {
    if (asked > 0) return std::clamp(asked, Min, 1.0f);
    return IsSoftwareRenderer(glRenderer) ? Software : 1.0f;
}

int SceneScale::Side(int framebufferSide, float scale) {
    if (framebufferSide <= 0) return 0;
    const int s = static_cast<int>(std::lround(static_cast<double>(framebufferSide) * scale));
    return std::clamp(s, 1, framebufferSide);
}

SceneTarget::~SceneTarget() = default;

bool SceneTarget::Bind(int framebufferW, int framebufferH, float scale) {
    if (failed_) return false;
    const int w = SceneScale::Side(framebufferW, scale), h = SceneScale::Side(framebufferH, scale);
    if (w <= 0 || h <= 0) return false;
    if (!fbo_ || w != w_ || h != h_) {
        if (!fbo_) {
            glGenFramebuffers(1, &fbo_);
            glGenRenderbuffers(1, &color_);
            glGenRenderbuffers(1, &depth_);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            log::Warn("Рендер: сцена в уменьшенном разрешении недоступна (кадровый буфер " +
                      std::to_string(w) + "x" + std::to_string(h) + " не собрался, код " +
                      std::to_string(status) + ") — рисую в полном");
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            Release();
            failed_ = true;
            return false;
        }
        w_ = w;
        h_ = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
}

void SceneTarget::BlitToWindow(int framebufferW, int framebufferH) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, w_, h_, 0, 0, framebufferW, framebufferH, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SceneTarget::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
    w_ = h_ = 0;
}

}  // namespace plat
