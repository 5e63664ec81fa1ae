// World-space labels drawn together: every 3D text in the font material that lies next to another in
// the far-to-near order is one call, each vertex carrying its label's matrix, so what is drawn and
// where is what each label would draw alone; anything else blended in between keeps its place.
#include <gtest/gtest.h>
#include <imgui.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/draw_list.h"

namespace plat::render {
namespace {

class LabelDraws : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx = ImGui::CreateContext();
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        const char* noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
        if (std::filesystem::exists(noto))
            atlas->AddFontFromFileTTF(noto, 20.0f, nullptr, atlas->GetGlyphRangesCyrillic());
        else
            atlas->AddFontDefault();
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        atlas->GetTexDataAsRGBA32(&px, &w, &h);
        scene.Clear();
        auto* camObj = scene.CreateObject("camera");
        cam = camObj->AddComponent<Camera>();
        cam->SetPixelSize(800, 600);
        cam->farClipPlane = 5000;
    }
    void TearDown() override {
        scene.Clear();
        ImGui::DestroyContext(ctx);
    }

    // A label as the game makes them: a billboard-like turn, the font material, its own colour.
    TextMesh* Label(const std::string& text, glm::vec3 at, float turn, glm::vec4 color, float scale = 1) {
        auto* o = scene.CreateObject("Подпись " + text);
        o->transform.SetPosition(at);
        o->transform.SetRotation(glm::angleAxis(turn, glm::normalize(glm::vec3(0.2f, 1, 0.1f))));
        o->transform.SetLocalScale(glm::vec3(scale));
        auto* t = o->AddComponent<TextMesh>();
        t->text = text;
        t->fontSize = 48;
        t->characterSize = 1.4f;
        t->anchor = TextAnchor::LowerCenter;
        t->alignment = TextAlignment::Center;
        t->color = color;
        t->material = TextMesh::FontMaterial();
        return t;
    }
    void Collect() {
        CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(),
                         cam->gameObject()->transform.position(), lists);
    }

    ImGuiContext* ctx = nullptr;
    Scene& scene = Scene::Active();
    Camera* cam = nullptr;
    DrawLists lists;
};

// Thirty names of ships and ports at every distance, turn, size and colour: one call, the triangles of
// all of them.
TEST_F(LabelDraws, ManyLabelsAreOneCall) {
    int64_t quads = 0;
    for (int i = 0; i < 30; ++i) {
        TextMesh* t =
            Label((i % 3 == 0 ? "[БР] Кэп " : "Лебяжья Гавань ") + std::to_string(i),
                  {-30.0f + 2.0f * i, 5.0f * (i % 7), 120.0f + 37.0f * i}, 0.1f * i,
                  {0.2f + 0.02f * i, 0.9f, 0.5f, i % 4 == 0 ? 0.45f : 1.0f}, i % 5 == 0 ? 2.0f : 1.0f);
        quads += t->quadCount();
    }
    Collect();
    ASSERT_EQ(lists.blended.size(), 30u);
    const DrawTally t = TallyOf(lists);
    EXPECT_EQ(t.calls, 1);
    EXPECT_EQ(t.triangles, quads * 2);
}

// The merged mesh holds each label's own vertices, uv and colours, in the far-to-near order, and each
// vertex's matrix puts it where the label's own matrix would.
TEST_F(LabelDraws, TextAndPlacementAreEachLabelsOwn) {
    Label("Альфа", {-40, 0, 300}, 0.3f, {1, 0.85f, 0.55f, 1});
    Label("[ЧБ] Бета\nКапер", {10, 12, 120}, -0.7f, {0.45f, 0.95f, 0.5f, 0.45f}, 3);
    Label("Гамма", {60, -5, 600}, 1.9f, {1, 1, 1, 1});
    Collect();
    std::vector<BlendedRun> runs;
    BlendedRuns(lists, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].merged);
    std::vector<LabelVertex> vertices;
    std::vector<uint32_t> indices;
    LabelVertices(lists, runs[0], vertices, indices);
    size_t at = 0, indexAt = 0;
    ASSERT_EQ(lists.blended.size(), 3u);
    for (const DrawItem& it : lists.blended) {
        const Mesh& m = *it.mesh;
        SCOPED_TRACE(it.owner->name);
        ASSERT_LE(at + m.vertices().size(), vertices.size());
        for (size_t v = 0; v < m.vertices().size(); ++v) {
            const LabelVertex& lv = vertices[at + v];
            EXPECT_EQ(lv.position, m.vertices()[v]);
            EXPECT_EQ(lv.uv, m.uv()[v]);
            EXPECT_EQ(lv.color, m.colors()[v]);
            const glm::vec3 placed = glm::mat4(lv.world) * glm::vec4(lv.position, 1);
            const glm::vec3 own = *it.model * glm::vec4(m.vertices()[v], 1);
            EXPECT_NEAR(glm::length(placed - own), 0, 1e-3f);
        }
        for (uint32_t i : m.GetTriangles(0)) EXPECT_EQ(indices[indexAt++], at + i);
        at += m.vertices().size();
    }
    EXPECT_EQ(at, vertices.size());
    EXPECT_EQ(indexAt, indices.size());
    // Far to near, as each would have been drawn.
    EXPECT_EQ(lists.blended[0].owner->name, "Подпись Гамма");
    EXPECT_EQ(lists.blended[2].owner->name, "Подпись [ЧБ] Бета\nКапер");
}

// A blended piece between two labels (smoke drifting in front of a far name) is drawn between them:
// the labels around it are runs of their own, a label alone draws as before, and other blended
// things are never merged.
TEST_F(LabelDraws, OtherBlendedThingsKeepTheirPlace) {
    auto quad = std::make_shared<Mesh>("quad");
    quad->SetVertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    quad->SetTriangles({0, 1, 2, 0, 2, 3});
    quad->RecalculateBounds();
    auto smoke = Material::Create(Shader::Unlit());
    smoke->blend = BlendMode::Alpha;
    for (float z : {200.0f, 210.0f}) {
        auto* o = scene.CreateObject("Дым");
        o->transform.SetPosition({0, 0, z});
        o->AddComponent<MeshFilter>()->mesh = quad;
        o->AddComponent<MeshRenderer>()->SetMaterial(smoke);
    }
    Label("Далеко", {0, 0, 400}, 0, glm::vec4(1));
    Label("Дальше", {0, 0, 500}, 0, glm::vec4(1));
    Label("Близко", {0, 0, 100}, 0, glm::vec4(1));
    Collect();
    std::vector<BlendedRun> runs;
    BlendedRuns(lists, runs);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].count, 2u);
    EXPECT_TRUE(runs[0].merged);
    for (size_t r = 1; r < 4; ++r) {
        EXPECT_EQ(runs[r].count, 1u) << r;
        EXPECT_FALSE(runs[r].merged) << r;
    }
    EXPECT_EQ(lists.blended[runs[3].first].owner->name, "Подпись Близко");
    EXPECT_EQ(TallyOf(lists).calls, 4);
}

}  // namespace
}  // namespace plat::render
