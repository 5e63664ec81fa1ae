// The real back end: an SDL2 window with an OpenGL 3.3 core context (libepoxy), Dear ImGui's SDL2
// and OpenGL3 back ends, the forward renderer, and SDL's keyboard, mouse and touch events.
//
// Pixels everywhere: the screen size, the mouse, touches and the GUI all use framebuffer pixels, so
// a high-density display changes only the numbers, never the coordinate system (the GUI scale
// handles density).
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <fmt/format.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__clang__)
#include <sanitizer/lsan_interface.h>
#endif
#include <algorithm>
#include <cfloat>
#include <vector>

#include "platform/app.h"
#include "platform/backend.h"
#include "platform/engine_detail.h"
#include "platform/gui_backend.h"
#include "platform/log.h"
#include "platform/renderer.h"
#include "platform/scene_target.h"
#include "platform/screenshot.h"
#include "platform/texture.h"
#include "platform/time.h"

namespace plat {

namespace {

// Mesa's drivers, which SDL loads and unloads, keep allocations from window and context creation
// that the leak checker of sanitizer builds would report as ours.
#if defined(__SANITIZE_ADDRESS__)
#define KORDAVEA_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORDAVEA_LSAN 1
#endif
#endif
#ifdef KORDAVEA_LSAN
struct DriverAllocations {
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
};
#else
struct DriverAllocations {};
#endif

constexpr int64_t kMouseFinger = -1;  // the finger id of the left button with --touch
constexpr int kVSyncFallbackRate = 60;

class SdlBackend final : public Backend {
  public:
    ~SdlBackend() override { Shutdown(); }

    bool Init(const Options& o, std::string& error) override {
        [[maybe_unused]] DriverAllocations driverAllocations;
        options_ = o;
        gui::detail::PreloadFonts(App::DataDir() + "/Fonts");
        SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error =
                fmt::format("Нет дисплея: окно не открыть ({}). Без окна клиент работает с ключом --headless",
                            SDL_GetError());
            return false;
        }
        video_ = true;
        // Without a display SDL falls back to drivers that draw nowhere; a player would get an invisible
        // game. They stay available when asked for by name (SDL_VIDEODRIVER).
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
            !(asked && SDL_strcasecmp(asked, driver) == 0)) {
            error =
                "Нет дисплея: окно не открыть (нет X11 или Wayland). Без окна клиент работает с ключом "
                "--headless";
            return false;
        }

        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

        window_ =
            SDL_CreateWindow("Кордавея", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error = fmt::format("Не открылось окно: {}", SDL_GetError());
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error = fmt::format("Нет OpenGL 3.3 core: {}", SDL_GetError());
            return false;
        }
        SDL_GL_MakeCurrent(window_, context_);
        if (epoxy_gl_version() < 33) {
            error = fmt::format("Нужен OpenGL 3.3, а драйвер даёт {}.{}", epoxy_gl_version() / 10,
                                epoxy_gl_version() % 10);
            return false;
        }
        // The swap interval is applied at the first Present, once the game has set its frame-rate
        // policy: asking for vertical sync here, before the game turns it off, only drew a
        // misleading warning on drivers that refuse it.

        if (!gui::detail::Init(error, App::DataDir() + "/Fonts")) return false;
        gui_ = true;
        ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini in the working folder
        if (!ImGui_ImplSDL2_InitForOpenGL(window_, context_) || !ImGui_ImplOpenGL3_Init("#version 330")) {
            error = "Не запустился интерфейс (Dear ImGui на SDL2 и OpenGL 3)";
            return false;
        }
        imguiBackends_ = true;
        MakeGuiDeviceObjects();

        Texture::SetGlAvailable(true);
        renderOk_ = render::Init();
        if (!renderOk_) log::Warn("Рендерер не запустился: сцена рисоваться не будет, только интерфейс");
        rendererInit_ = true;

        touchForced_ = o.touch;
        UpdateScreen();
        SDL_StartTextInput();
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        log::Info(fmt::format("Окно {}x{} пикселей, {} точек на дюйм, видео {}, OpenGL {}.{} ({})", fbW_,
                              fbH_, dpi_, driver ? driver : "?", epoxy_gl_version() / 10,
                              epoxy_gl_version() % 10, renderer ? renderer : "?"));
        sceneScale_ = SceneScale::Choose(o.sceneScale, renderer ? renderer : "");
        if (sceneScale_ < 1)
            log::Info(fmt::format("Сцена рисуется в {:g} разрешения окна{}, интерфейс — в полном",
                                  sceneScale_,
                                  o.sceneScale > 0 ? " (--scene-scale)"
                                                   : fmt::format(": программный рендерер {} (--scene-scale 1 "
                                                                 "рисует в полном)",
                                                                 renderer)));
        return true;
    }

    void PollEvents(InputState& in, FrameEvents& ev) override {
        touch_.BeginFrame(in);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (gui_) ImGui_ImplSDL2_ProcessEvent(&e);
            switch (e.type) {
                case SDL_QUIT:
                    ev.quit = true;
                    break;
                case SDL_WINDOWEVENT:
                    Window(e.window, in, ev);
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    KeyEvent(e.key, in);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    MouseButton(e.button, in);
                    break;
                case SDL_MOUSEMOTION:
                    MouseMotion(e.motion, in);
                    detail::Scripted().pointer = false;  // the real mouse takes the pointer back
                    break;
                case SDL_TEXTINPUT:
                    in.AddText(e.text.text);
                    break;
                case SDL_MOUSEWHEEL: {
                    float x = e.wheel.preciseX, y = e.wheel.preciseY;
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) x = -x, y = -y;
                    in.scrollDelta += glm::vec2(x, y);
                    break;
                }
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP:
                    Finger(e.tfinger, in);
                    break;
                default:
                    break;
            }
        }
        in.touchSupported = touchForced_ || sawFinger_ || SDL_GetNumTouchDevices() > 0;
        in.keyboardPresent = true;
        in.mousePresent = !touchForced_;
    }

    void BeginGui() override {
        if (gui::detail::PrepareFonts()) MakeFontTexture();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // ImGui's SDL back end works in window points; ours are framebuffer pixels.
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 scale = io.DisplayFramebufferScale;
        io.DisplaySize = ImVec2(static_cast<float>(fbW_), static_cast<float>(fbH_));
        io.DisplayFramebufferScale = ImVec2(1, 1);
        if (io.MousePos.x != -FLT_MAX && io.MousePos.y != -FLT_MAX)
            io.MousePos = ImVec2(io.MousePos.x * scale.x, io.MousePos.y * scale.y);
        ApplyScripted(io);
        ImGui::NewFrame();
        // The reduced scene, stretched over the window as the first thing the interface draws, without
        // blending (the scene's alpha is not coverage). It is drawn into its target in Render, before
        // the interface's draw data.
        useTarget_ = renderOk_ && sceneScale_ < 1 && sceneTarget_.Prepare(fbW_, fbH_, sceneScale_);
        if (useTarget_) {
            ImDrawList* back = ImGui::GetBackgroundDrawList();
            back->AddCallback([](const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }, nullptr);
            back->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(sceneTarget_.colorTexture())),
                           ImVec2(0, 0), io.DisplaySize, ImVec2(0, 1), ImVec2(1, 0));
            back->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        }
        gui::detail::BeginPass();
    }

    void EndGui() override {
        gui::detail::EndPass();
        ImGui::Render();
    }

    void Render() override {
        SDL_GL_GetDrawableSize(window_, &fbW_, &fbH_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, fbW_, fbH_);
        if (useTarget_) {
            // The projection keeps the window's shape, so the stretched picture lines up with the
            // window-pixel projections of the camera code. The interface's first quad shows it.
            sceneTarget_.Bind();
            render::DrawScene(sceneTarget_.width(), sceneTarget_.height(),
                              static_cast<float>(fbW_) / static_cast<float>(std::max(fbH_, 1)));
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        } else if (renderOk_) {
            render::DrawScene(fbW_, fbH_);
        } else {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        glViewport(0, 0, fbW_, fbH_);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (WantCapture()) Capture();
    }

    void Present() override {
        ApplySwapInterval();
        SDL_GL_SwapWindow(window_);
        // Vertical sync asked but refused by the driver: hold the rate it would have given.
        if (Time::VSync() && !swapOk_ && Time::TargetFrameRate() <= 0) pacer_.Wait(kVSyncFallbackRate);
    }

    bool SaveScreenshot(const std::string& pngPath, std::string& error) override {
        if (shotPixels_.empty()) {
            error = fmt::format("Снимок {}: нет нарисованного кадра", pngPath);
            return false;
        }
        return shot::WritePng(pngPath, shotW_, shotH_, shotPixels_, error);
    }

    void Shutdown() override {
        gui::detail::DropPreloadedFonts();
        if (context_) sceneTarget_.Release();
        if (rendererInit_) render::Shutdown();
        rendererInit_ = false;
        if (context_) {
            Texture::ReleaseAllGl();
            Texture::SetGlAvailable(false);
        }
        if (fontTexture_) glDeleteTextures(1, &fontTexture_);
        fontTexture_ = 0;
        if (imguiBackends_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        }
        imguiBackends_ = false;
        if (gui_) gui::detail::Shutdown();
        gui_ = false;
        CloseWindow();
    }

    void CloseForExit() override {
        gui::detail::DropPreloadedFonts();
        // The GPU copies go with the context; nothing may reach for GL after it.
        if (context_) Texture::SetGlAvailable(false);
        if (imguiBackends_) ImGui_ImplSDL2_Shutdown();  // its cursors, before the video goes
        imguiBackends_ = rendererInit_ = gui_ = false;
        CloseWindow();
    }

    bool HasGpu() const override { return true; }

    // The context, then the window, then the video subsystem.
    void CloseWindow() {
        if (context_) SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_ = false;
    }
    bool VSyncActive() const override { return vsyncActive_; }
    void CaptureThisFrame() override { captureThis_ = true; }
    void AfterScript(InputState& in) override {
        const detail::ScriptedFrame& s = detail::Scripted();
        if (!touchForced_) return;
        if (s.leftPressed) touch_.Down(in, kMouseFinger, in.mousePosition);
        if (s.leftReleased) touch_.Up(in, kMouseFinger, in.mousePosition);
    }

  private:
    // ImGui's SDL back end reads the system's mouse and SDL's events, which an input script does not
    // produce: what the script did this frame is handed to ImGui here.
    void ApplyScripted(ImGuiIO& io) {
        detail::ScriptedFrame& s = detail::Scripted();
        if (s.pointer) {
            io.MousePos = ImVec2(s.pointerPx.x, s.pointerPx.y);
            io.MouseDown[0] = s.leftHeld;
        }
        for (int i = 0; i < s.keyCount; ++i) {
            const SDL_Scancode code =
                SDL_GetScancodeFromKey(detail::SdlFromKey(s.keys[static_cast<size_t>(i)].key));
            if (code > SDL_SCANCODE_UNKNOWN && code < IM_ARRAYSIZE(io.KeysDown))
                io.KeysDown[code] = s.keys[static_cast<size_t>(i)].down;
        }
        const InputState& in = Input::State();
        if (s.textFromScript && in.textLength > 0) io.AddInputCharactersUTF8(in.text.data());
        io.MouseWheel += s.wheel;
    }

    void ApplySwapInterval() {
        const bool want = Time::VSync();
        if (swapApplied_ && want == swapWanted_) return;
        swapApplied_ = true;
        swapWanted_ = want;
        if (!want) {
            SDL_GL_SetSwapInterval(0);
            swapOk_ = true;
        } else {
            swapOk_ = SDL_GL_SetSwapInterval(1) == 0;
            if (!swapOk_) log::Warn(fmt::format("Вертикальная синхронизация недоступна: {}", SDL_GetError()));
        }
        // What was asked is not always what runs: the driver's own answer is the truth.
        vsyncActive_ = SDL_GL_GetSwapInterval() != 0;
    }

    void UpdateScreen() {
        SDL_GL_GetDrawableSize(window_, &fbW_, &fbH_);
        SDL_GetWindowSize(window_, &winW_, &winH_);
        if (fbW_ <= 0 || fbH_ <= 0) SDL_GetWindowSize(window_, &fbW_, &fbH_);
        dpi_ = options_.dpi;
        if (!(dpi_ > 0)) {
            float ddpi = 0;
            const int display = SDL_GetWindowDisplayIndex(window_);
            if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0 || !(ddpi > 0))
                ddpi = 0;  // unknown, and reported so
            dpi_ = ddpi;
        }
        Screen::Set(fbW_, fbH_, dpi_);
    }

    // Window points → framebuffer pixels with the origin at the bottom left.
    glm::vec2 ToPixels(float x, float y) const {
        const float sx = winW_ > 0 ? static_cast<float>(fbW_) / static_cast<float>(winW_) : 1.0f;
        const float sy = winH_ > 0 ? static_cast<float>(fbH_) / static_cast<float>(winH_) : 1.0f;
        return {x * sx, static_cast<float>(fbH_) - y * sy};
    }

    void Window(const SDL_WindowEvent& w, InputState& in, FrameEvents& ev) {
        switch (w.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                ev.focusGained = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // A later loss wins over an earlier gain of the same frame.
                ev.focusLost = true;
                ev.focusGained = false;
                ReleaseAll(in);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                UpdateScreen();
                break;
            case SDL_WINDOWEVENT_CLOSE:
                ev.quit = true;
                break;
            default:
                break;
        }
    }

    // Nothing is released while the window has no focus, so nothing may stay held.
    void ReleaseAll(InputState& in) {
        for (size_t k = 0; k < in.held.size(); ++k)
            if (in.held[k]) in.held[k] = false;
        for (size_t b = 0; b < in.mouseHeld.size(); ++b) {
            if (in.mouseHeld[b]) in.mouseUp[b] = true;
            in.mouseHeld[b] = false;
        }
        touch_.CancelAll(in);
    }

    void KeyEvent(const SDL_KeyboardEvent& k, InputState& in) {
        const Key key = detail::KeyFromSdl(k.keysym.sym);
        if (key == Key::None) return;
        const auto i = static_cast<size_t>(key);
        if (k.type == SDL_KEYDOWN) {
            if (!k.repeat && !in.held[i]) in.down[i] = true;  // auto-repeat is not a new press
            in.held[i] = true;
        } else {
            in.held[i] = false;
        }
    }

    void MouseButton(const SDL_MouseButtonEvent& b, InputState& in) {
        in.mousePosition = ToPixels(static_cast<float>(b.x), static_cast<float>(b.y));
        const int button = detail::MouseButtonFromSdl(b.button);
        if (button < 0) return;
        const auto i = static_cast<size_t>(button);
        const bool down = b.type == SDL_MOUSEBUTTONDOWN;
        if (down) {
            in.mouseDown[i] = true;
        } else {
            in.mouseUp[i] = true;
        }
        in.mouseHeld[i] = down;
        // With --touch the left button is the finger; real touches already arrive as finger events.
        if (touchForced_ && button == 0 && b.which != SDL_TOUCH_MOUSEID) {
            if (down) {
                touch_.Down(in, kMouseFinger, in.mousePosition);
            } else {
                touch_.Up(in, kMouseFinger, in.mousePosition);
            }
        }
    }

    void MouseMotion(const SDL_MouseMotionEvent& m, InputState& in) {
        const glm::vec2 before = in.mousePosition;
        in.mousePosition = ToPixels(static_cast<float>(m.x), static_cast<float>(m.y));
        in.mouseMotion += in.mousePosition - before;
        if (touchForced_ && (m.state & SDL_BUTTON_LMASK) && m.which != SDL_TOUCH_MOUSEID)
            touch_.Move(in, kMouseFinger, in.mousePosition);
    }

    void Finger(const SDL_TouchFingerEvent& f, InputState& in) {
        sawFinger_ = true;
        const glm::vec2 pos(f.x * static_cast<float>(fbW_), (1.0f - f.y) * static_cast<float>(fbH_));
        switch (f.type) {
            case SDL_FINGERDOWN:
                touch_.Down(in, f.fingerId, pos);
                break;
            case SDL_FINGERMOTION:
                touch_.Move(in, f.fingerId, pos);
                break;
            default:
                touch_.Up(in, f.fingerId, pos);
                break;
        }
    }

    // The frame that may be the last one is read back before the swap, while the back buffer holds it.
    bool WantCapture() const {
        if (captureThis_) return true;
        if (options_.screenshot.empty()) return false;
        if (options_.frames < 0 || App::QuitRequested()) return true;  // any frame may be the last
        return static_cast<long>(Time::frameCount()) >= options_.frames;
    }

    void Capture() {
        captureThis_ = false;
        shotW_ = fbW_;
        shotH_ = fbH_;
        shotPixels_.assign(static_cast<size_t>(shotW_) * static_cast<size_t>(shotH_) * 4, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, shotW_, shotH_, GL_RGBA, GL_UNSIGNED_BYTE, shotPixels_.data());
        shot::FlipRows(shotPixels_, shotW_, shotH_);
        shot::MakeOpaque(shotPixels_);
    }

    // ImGui's OpenGL back end makes its font texture from a four-bytes-a-pixel copy of the atlas. Ours is
    // one byte a pixel, swizzled to white with the coverage in alpha, so its shader samples the same
    // texels from a quarter of the memory, and the copy is never made. The back end's other device
    // objects are made here, while it sees a one-pixel stand-in atlas (a texture at once deleted).
    void MakeGuiDeviceObjects() {
        ImGuiIO& io = ImGui::GetIO();
        ImFontAtlas* atlas = io.Fonts;
        ImFontAtlas standIn;
        standIn.TexWidth = standIn.TexHeight = 1;
        standIn.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(4));
        *standIn.TexPixelsRGBA32 = 0xFFFFFFFFu;
        io.Fonts = &standIn;
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        io.Fonts = atlas;
        MakeFontTexture();
    }

    void MakeFontTexture() {
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
        GLint last = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
        if (!fontTexture_) glGenTextures(1, &fontTexture_);
        glBindTexture(GL_TEXTURE_2D, fontTexture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
        atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTexture_)));
    }

    GLuint fontTexture_ = 0;
    Options options_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool video_ = false, gui_ = false, imguiBackends_ = false, rendererInit_ = false, renderOk_ = false;
    int fbW_ = 0, fbH_ = 0, winW_ = 0, winH_ = 0;
    float dpi_ = 0;
    bool touchForced_ = false, sawFinger_ = false;
    detail::TouchTracker touch_;
    bool swapApplied_ = false, swapWanted_ = false, swapOk_ = true;
    bool vsyncActive_ = false;  // SDL_GL_GetSwapInterval after the last change
    detail::FramePacer pacer_;
    float sceneScale_ = 1;
    SceneTarget sceneTarget_;
    bool useTarget_ = false;    // this frame's scene goes through the target
    bool captureThis_ = false;  // an input script's shot of this frame
    std::vector<uint8_t> shotPixels_;
    int shotW_ = 0, shotH_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() {
    return std::make_unique<SdlBackend>();
}

}  // namespace plat
