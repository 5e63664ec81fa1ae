// Copies that one instanced call can draw beyond evenly scaled ones: boxes stretched along their own
// axes (whose normals keep their direction under the stretch), and blended copies of one part in
// tintable materials back to back in the far-to-near order. Whatever would be lit wrongly or drawn
// out of order stays a call of its own.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/draw_list.h"
#include "platform/primitives.h"

namespace plat::render {
namespace {

class CopyRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        scene.Clear();
        auto* camObj = scene.CreateObject("camera");
        cam = camObj->AddComponent<Camera>();
        cam->SetPixelSize(800, 600);
        cam->farClipPlane = 5000;
    }
    void TearDown() override { scene.Clear(); }

    GameObject* Piece(const std::string& name, const MeshPtr& mesh, const MaterialPtr& mat, glm::vec3 at,
                      float turn, glm::vec3 scale) {
        auto* o = scene.CreateObject(name);
        o->transform.SetPosition(at);
        o->transform.SetRotation(glm::angleAxis(turn, glm::vec3(0, 1, 0)));
        o->transform.SetLocalScale(scale);
        o->AddComponent<MeshFilter>()->mesh = mesh;
        o->AddComponent<MeshRenderer>()->SetMaterial(mat);
        return o;
    }
    // Copies of one material in n colours, tintable.
    static std::vector<MaterialPtr> Paints(const MaterialPtr& base, int n) {
        std::vector<MaterialPtr> out;
        for (int k = 0; k < n; ++k) {
            auto m = Material::Copy(*base);
            m->color = {0.2f + 0.3f * static_cast<float>(k), 0.5f, 0.4f, base->color.a};
            m->tintable = true;
            out.push_back(m);
        }
        return out;
    }
    void Collect() {
        CollectDrawLists(scene, cam->projectionMatrix() * cam->worldToCameraMatrix(),
                         cam->gameObject()->transform.position(), lists);
    }

    Scene& scene = Scene::Active();
    Camera* cam = nullptr;
    DrawLists lists;
};

// Thirty dashes on the water, each turned its own way and stretched to its own width and length, in
// three colours: one call, each copy by its own matrix and in its own colour. A stretched sphere or a
// sheared box would turn its normals wrongly under its matrix, so those stay a call each.
TEST_F(CopyRuns, BoxesStretchedAlongTheirAxesAreOneCall) {
    struct Case {
        const char* what;
        MeshPtr mesh;
        bool shear;
        int calls;
    };
    const Case cases[] = {
        {"boxes", Primitives::Box(), false, 1},
        {"spheres", Primitives::Sphere(), false, 30},
        {"sheared boxes", Primitives::Box(), true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.Clear();
        SetUp();
        const auto paints = Paints(Material::Default(), 3);
        std::vector<GameObject*> pieces;
        for (int i = 0; i < 30; ++i) {
            GameObject* o =
                Piece("dash", c.mesh, paints[static_cast<size_t>(i % 3)],
                      {-30.0f + 2.0f * static_cast<float>(i), -4, 60.0f + 3.0f * static_cast<float>(i)},
                      0.2f * static_cast<float>(i),
                      {i % 5 == 0 ? 2.2f : 0.9f, 0.2f, 4.0f + static_cast<float>(i % 7)});
            if (c.shear) {
                auto* child = scene.CreateObject("skewed", o);
                child->transform.SetLocalRotation(glm::angleAxis(0.7f, glm::vec3(0, 0, 1)));
                o->GetComponent<MeshFilter>()->mesh = nullptr;
                child->AddComponent<MeshFilter>()->mesh = c.mesh;
                child->AddComponent<MeshRenderer>()->SetMaterial(paints[static_cast<size_t>(i % 3)]);
                o = child;
            }
            pieces.push_back(o);
        }
        Collect();
        ASSERT_EQ(lists.opaque.size(), 30u);
        EXPECT_EQ(TallyOf(lists).calls, c.calls);
        std::vector<InstanceRun> runs;
        std::vector<glm::mat4x3> matrices;
        std::vector<glm::vec4> tints;
        InstanceRuns(lists, runs, matrices, &tints);
        if (c.calls != 1) continue;
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(matrices.size(), 30u);
        ASSERT_EQ(tints.size(), 30u);
        for (size_t k = 0; k < 30; ++k) {
            const DrawItem& it = lists.opaque[k];
            EXPECT_EQ(matrices[k], glm::mat4x3(it.owner->transform.WorldMatrix()));
            EXPECT_EQ(tints[k], it.material->color);
        }
    }
}

// Puffs of one mask in many shades drifting at every distance, with a name label among them: the puffs
// beyond the label are one call and those before it another, each in the far-to-near order with its own
// matrix and shade; the label keeps its place between them.
TEST_F(CopyRuns, BlendedCopiesInARowAreOneCallInTheirOrder) {
    auto base = Material::Create(Shader::Unlit());
    base->blend = BlendMode::Alpha;
    base->color.a = 0.6f;
    const auto shades = Paints(base, 4);
    for (int i = 0; i < 20; ++i)
        Piece("Дым " + std::to_string(i), Primitives::Box(), shades[static_cast<size_t>(i % 4)],
              {-20.0f + 2.0f * static_cast<float>(i), 0, 100.0f + 20.0f * static_cast<float>(i)}, 0,
              glm::vec3(1.0f + 0.1f * static_cast<float>(i)));
    // A plain blended piece (not tintable) stays a call of its own, as before.
    auto lone = Material::Create(Shader::Unlit());
    lone->blend = BlendMode::Alpha;
    Piece("Стекло", Primitives::Box(), lone, {0, 0, 250}, 0, glm::vec3(1));
    Collect();
    ASSERT_EQ(lists.blended.size(), 21u);
    std::vector<BlendedRun> runs;
    std::vector<glm::mat4x3> matrices(3);  // something before: the runs' matrices go after it
    std::vector<glm::vec4> tints(3);
    BlendedRuns(lists, runs, &matrices, &tints);
    // 100 + 20 i: puffs 8…19 lie beyond the glass at 250, puffs 0…7 before it.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].listed);
    EXPECT_EQ(runs[0].count, 12u);
    EXPECT_FALSE(runs[1].listed);
    EXPECT_EQ(lists.blended[runs[1].first].owner->name, "Стекло");
    EXPECT_TRUE(runs[2].listed);
    EXPECT_EQ(runs[2].count, 8u);
    EXPECT_EQ(TallyOf(lists).calls, 3);
    ASSERT_EQ(matrices.size(), 3u + 20u);
    ASSERT_EQ(tints.size(), matrices.size());
    for (const BlendedRun& r : runs) {
        if (!r.listed) continue;
        EXPECT_EQ(r.instances, r.count);
        for (size_t k = 0; k < r.count; ++k) {
            const DrawItem& it = lists.blended[r.first + k];
            EXPECT_EQ(matrices[r.matrices + k], glm::mat4x3(it.owner->transform.WorldMatrix()));
            EXPECT_EQ(tints[r.matrices + k], it.material->color);
            if (k > 0) {
                EXPECT_GE(lists.blended[r.first + k - 1].depth, it.depth);
            }
        }
    }
    EXPECT_EQ(lists.blended[runs[0].first].owner->name, "Дым 19");
}

}  // namespace
}  // namespace plat::render
