#pragma once
// Real Dear ImGui frames without a window: the GUI layer's context, a screen of fixed size, and a
// mouse driven by hand. Each Frame runs PrepareFonts, NewFrame, the pass body and Render.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "platform/gui.h"
#include "platform/gui_backend.h"
#include "platform/input.h"

class GuiFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(plat::gui::detail::Init(error)) << error;
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
        io.MousePos = ImVec2(-1, -1);
        plat::Input::State() = plat::InputState{};
    }
    void TearDown() override {
        plat::Input::State() = plat::InputState{};
        plat::gui::detail::Shutdown();
    }

    // One frame; the returned flag says whether PrepareFonts rebuilt the atlas before it.
    bool Frame(const std::function<void()>& body) {
        const bool rebuilt = plat::gui::detail::PrepareFonts();
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        plat::gui::detail::BeginPass();
        body();
        plat::gui::detail::EndPass();
        ImGui::Render();
        return rebuilt;
    }
    void Frames(int n, const std::function<void()>& body) {
        for (int i = 0; i < n; ++i) Frame(body);
    }

    // The colour of the last filled rectangle drawn exactly over r (pixels at scale 1), if any.
    static std::optional<plat::gui::Color> FillOver(const plat::gui::Rect& r) {
        std::optional<plat::gui::Color> found;
        const ImDrawData* data = ImGui::GetDrawData();
        if (!data) return found;
        auto near = [](ImVec2 a, float x, float y) {
            return std::fabs(a.x - x) < 0.01f && std::fabs(a.y - y) < 0.01f;
        };
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
            for (int i = 0; i + 3 < v.Size; ++i) {
                if (near(v[i].pos, r.x, r.y) && near(v[i + 1].pos, r.x + r.w, r.y) &&
                    near(v[i + 2].pos, r.x + r.w, r.y + r.h) && near(v[i + 3].pos, r.x, r.y + r.h) &&
                    v[i].col == v[i + 2].col) {
                    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(v[i].col);
                    found = plat::gui::Color{c.x, c.y, c.z, c.w};
                }
            }
        }
        return found;
    }

    static void Mouse(float x, float y, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
    }

    // Moves to (x, y) in pixels, presses and releases over three frames; counts frames in which
    // pressed() said true (body must set it).
    int Click(float x, float y, const std::function<void()>& body, const bool& pressed) {
        int count = 0;
        for (bool down : {false, true, false, false}) {
            Mouse(x, y, down);
            Frame(body);
            count += pressed ? 1 : 0;
        }
        return count;
    }

    int width = 800, height = 600;
};
