#pragma once
// The 3D scene drawn at a fraction of the window's resolution: an offscreen colour texture and depth
// target that the scene pass renders into and that is then stretched (linear filter) over the whole
// window as the first, unblended quad of the interface's own draw data, so the interface is drawn on
// top at full resolution. (Going through the interface's textured-quad pipeline costs a software
// renderer one more shader variant; a framebuffer blit costs it a whole blitter of its own, tens of
// milliseconds of shader compiling at start.) Software renderers shade every pixel on
// the processor, so fewer scene pixels is the cheapest frame; the text and widgets stay crisp.
//
// Only the SDL back end uses it, with its GL context current.
#include <cstdint>
#include <string>

namespace plat {

struct SceneScale {
    static constexpr float Min = 0.25f;
    static constexpr float Software = 0.5f;  // the default on a software renderer

    // Renderer names (GL_RENDERER) of drivers that rasterise on the processor.
    static bool IsSoftwareRenderer(const std::string& glRenderer);
    // The scale to draw with: the one asked for (> 0), else Software on a software renderer, else 1.
    static float Choose(float asked, const std::string& glRenderer);
    // Target size for a framebuffer side at a scale: at least one pixel, never above the side.
    static int Side(int framebufferSide, float scale);
};

class SceneTarget {
  public:
    SceneTarget() = default;
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;
    ~SceneTarget();  // Release() must have run while the context existed

    // Makes or resizes the storage for the scale of the framebuffer size. false (logged once) when
    // the driver refuses the target: draw directly then.
    bool Prepare(int framebufferW, int framebufferH, float scale);
    // Binds the prepared target for the scene pass.
    void Bind() const;
    uint32_t colorTexture() const { return color_; }  // linear filter, clamped at the edges
    void Release();

    int width() const { return w_; }
    int height() const { return h_; }

  private:
    uint32_t fbo_ = 0, color_ = 0, depth_ = 0;
    int w_ = 0, h_ = 0;
    bool failed_ = false;
};

}  // namespace plat
