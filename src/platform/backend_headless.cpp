// The headless back end: no window, no GL, no audio device. The scene and the GUI still run; the
// GUI reads the input snapshot (which tests may fill), and a screenshot is the GUI drawn in software.
#include <imgui.h>

#include <fmt/format.h>
#include <algorithm>
#include <vector>

#include "platform/app.h"
#include "platform/backend.h"
#include "platform/engine_detail.h"
#include "platform/gui_backend.h"
#include "platform/log.h"
#include "platform/render_settings.h"
#include "platform/screenshot.h"
#include "platform/texture.h"
#include "platform/time.h"

namespace plat {

namespace {

// The keys Dear ImGui needs for text fields and navigation, by our key codes (io.KeysDown is indexed
// by them, and Key::Count fits its 512 entries).
void MapKeys(ImGuiIO& io) {
    static_assert(static_cast<size_t>(Key::Count) <= sizeof(ImGuiIO::KeysDown) / sizeof(bool));
    for (int& k : io.KeyMap) k = -1;
    auto map = [&](ImGuiKey_ imguiKey, Key key) { io.KeyMap[imguiKey] = static_cast<int>(key); };
    map(ImGuiKey_Tab, Key::Tab);
    map(ImGuiKey_LeftArrow, Key::LeftArrow);
    map(ImGuiKey_RightArrow, Key::RightArrow);
    map(ImGuiKey_UpArrow, Key::UpArrow);
    map(ImGuiKey_DownArrow, Key::DownArrow);
    map(ImGuiKey_Delete, Key::Delete);
    map(ImGuiKey_Backspace, Key::Backspace);
    map(ImGuiKey_Space, Key::Space);
    map(ImGuiKey_Enter, Key::Return);
    map(ImGuiKey_Escape, Key::Escape);
    map(ImGuiKey_KeyPadEnter, Key::KeypadEnter);
    map(ImGuiKey_A, Key::A);
    map(ImGuiKey_C, Key::C);
    map(ImGuiKey_V, Key::V);
    map(ImGuiKey_X, Key::X);
    map(ImGuiKey_Y, Key::Y);
    map(ImGuiKey_Z, Key::Z);
}

class HeadlessBackend final : public Backend {
  public:
    bool Init(const Options& o, std::string& error) override {
        width_ = o.width;
        height_ = o.height;
        dpi_ = o.dpi > 0 ? o.dpi : 0.0f;  // no display: density unknown
        touch_ = o.touch;
        Texture::SetGlAvailable(false);
        if (!gui::detail::Init(error, App::DataDir() + "/Fonts")) return false;
        gui_ = true;
        ImGuiIO& io = ImGui::GetIO();
        io.BackendPlatformName = "kordavea-headless";
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
        MapKeys(io);
        Screen::Set(width_, height_, dpi_);
        log::Info(fmt::format("Без окна: {}x{}, {} точек на дюйм", width_, height_, dpi_));
        return true;
    }

    void PollEvents(InputState& in, FrameEvents&) override {
        in.touchSupported = touch_;
        in.keyboardPresent = true;
        in.mousePresent = !touch_;
        // Touches come only from a script here; without one, tests may fill the snapshot by hand.
        if (scriptedTouch_) fingers_.BeginFrame(in);
    }

    void AfterScript(InputState& in) override {
        const detail::ScriptedFrame& s = detail::Scripted();
        if (!touch_ || !(s.leftPressed || s.leftReleased || scriptedTouch_)) return;
        if (!scriptedTouch_) {
            scriptedTouch_ = true;
            fingers_.BeginFrame(in);
        }
        if (s.leftPressed) fingers_.Down(in, kScriptFinger, in.mousePosition);
        if (s.leftReleased) fingers_.Up(in, kScriptFinger, in.mousePosition);
    }

    void BeginGui() override {
        gui::detail::PrepareFonts();
        ImGuiIO& io = ImGui::GetIO();
        if (!io.Fonts->IsBuilt()) {
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        }
        io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
        io.DisplayFramebufferScale = ImVec2(1, 1);
        io.DeltaTime = std::max(Time::unscaledDeltaTime(), 1e-4f);  // ImGui refuses a zero step

        // The snapshot has y up from the bottom edge; ImGui has it down from the top.
        const InputState& in = Input::State();
        io.MousePos = ImVec2(in.mousePosition.x, static_cast<float>(height_) - in.mousePosition.y);
        for (size_t b = 0; b < 3; ++b) io.MouseDown[b] = in.mouseHeld[b] || in.mouseDown[b];
        io.MouseWheel = in.scrollDelta.y;
        io.MouseWheelH = in.scrollDelta.x;
        for (size_t k = 0; k < static_cast<size_t>(Key::Count); ++k)
            io.KeysDown[k] = in.held[k] || in.down[k];
        auto held = [&](Key k) { return in.held[static_cast<size_t>(k)]; };
        io.KeyShift = held(Key::LeftShift) || held(Key::RightShift);
        io.KeyCtrl = held(Key::LeftControl) || held(Key::RightControl);
        if (in.textLength > 0) io.AddInputCharactersUTF8(in.text.data());

        ImGui::NewFrame();
        gui::detail::BeginPass();
    }

    void EndGui() override {
        gui::detail::EndPass();
        ImGui::Render();
    }

    void Render() override {}
    void Present() override {}

    bool SaveScreenshot(const std::string& pngPath, std::string& error) override {
        const ImDrawData* data = ImGui::GetCurrentContext() ? ImGui::GetDrawData() : nullptr;
        if (!data || !data->Valid) {
            error = fmt::format("Снимок {}: нет нарисованного кадра", pngPath);
            return false;
        }
        // No scene is drawn headless: the interface goes over the sky colour, as on screen.
        const glm::vec3 sky = RenderSettings::Current().skyColor;
        std::vector<uint8_t> rgba(static_cast<size_t>(width_) * height_ * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = static_cast<uint8_t>(std::clamp(sky.r, 0.0f, 1.0f) * 255 + 0.5f);
            rgba[i + 1] = static_cast<uint8_t>(std::clamp(sky.g, 0.0f, 1.0f) * 255 + 0.5f);
            rgba[i + 2] = static_cast<uint8_t>(std::clamp(sky.b, 0.0f, 1.0f) * 255 + 0.5f);
            rgba[i + 3] = 255;
        }
        if (!gui::detail::Rasterize(data, width_, height_, rgba)) {
            error = fmt::format("Снимок {}: не удалось нарисовать интерфейс", pngPath);
            return false;
        }
        shot::MakeOpaque(rgba);
        return shot::WritePng(pngPath, width_, height_, rgba, error);
    }

    void Shutdown() override {
        if (gui_) gui::detail::Shutdown();
        gui_ = false;
    }

    bool HasGpu() const override { return false; }
    bool VSyncActive() const override { return false; }

  private:
    int width_ = 1280, height_ = 800;
    float dpi_ = 0;
    bool touch_ = false;
    bool gui_ = false;
    static constexpr int64_t kScriptFinger = -1;  // the scripted left button with --touch
    bool scriptedTouch_ = false;                  // a script has touched: the tracker runs
    detail::TouchTracker fingers_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() {
    return std::make_unique<HeadlessBackend>();
}

}  // namespace plat
