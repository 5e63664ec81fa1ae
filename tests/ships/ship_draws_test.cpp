// What a crowd of ships costs to draw: copies of one model part are one instanced call whatever their
// paint colours, each copy in its own colour, so a crowd adds a call per part and flag or sail
// texture, not per ship.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/draw_list.h"
#include "ships/paint.h"
#include "ships/ship_fixture.h"

using plat::render::DrawItem;
using plat::render::InstanceRun;
using test::ShipRecord;

namespace {

constexpr const char* kNations[8] = {"flag_neutral", "flag_spain",  "flag_england",  "flag_france",
                                     "flag_holland", "flag_pirate", "flag_portugal", "flag_trade"};

class ShipDraws : public test::ShipClient {
  protected:
    void SetUp() override {
        ShipClient::SetUp();
        // A new-style model in parts, as the real ones: hull, deck, sails and flag objects.
        plat::Scene& templates = plat::Scene::Templates();
        plat::GameObject* root = templates.CreateObject("Бриг");
        for (const char* part : {"Hull", "Deck", "Sail", "Flag"}) {
            plat::GameObject* o = templates.CreateObject(std::string("Бриг ") + part, root);
            o->AddComponent<plat::MeshFilter>()->mesh = plat::Primitives::Box();
            auto mat = plat::Material::Create();
            mat->name = part;
            mat->color = {0.3f, 0.2f, 0.1f, 1};
            o->AddComponent<plat::MeshRenderer>()->SetMaterial(mat);
        }
        models["Ships/Brig"] = root;
        for (const char* flag : kNations) textures[std::string("Ships/") + flag] = Texture();
        for (int p = 1; p <= Paint::Patterns; ++p) textures["Ships/" + Paint::SailTexture(p)] = Texture();
        // High over the crowd, looking straight down.
        camObj = plat::Scene::Active().CreateObject("Камера");
        cam = camObj->AddComponent<plat::Camera>();
        cam->SetPixelSize(800, 800);
        cam->farClipPlane = 20000;
        cam->fieldOfView = 120;
        camObj->transform.SetPosition({0, 3000, 0});
        camObj->transform.SetRotation(glm::quatLookAtLH(glm::vec3(0, -1, 0), glm::vec3(0, 0, 1)));
    }

    // Ship i: hull and deck dyed by i, sails in pattern i % 6, the flag of nation i % 8.
    static int HullOf(int i) { return 1 + i % Paint::Colors; }
    static int DeckOf(int i) { return 1 + (i / 3) % Paint::Colors; }
    void Crowd(int n) {
        std::vector<ShipRecord> records;
        for (int i = 0; i < n; ++i) {
            const uint32_t id = 100 + static_cast<uint32_t>(i);
            const std::string paint =
                Paint::Pack({HullOf(i), DeckOf(i), 0, 0, 0, 0}, i % (Paint::Patterns + 1));
            PacketWriter w(10);
            w.U8(1).U32(id).Str("\x01" + std::to_string(i % 8) + "\x01" + "0\x01" + paint + "\x01" +
                                "Капитан " + std::to_string(i));
            Receive(w);
            records.push_back({.id = id, .x = 40.0f * (i % 20), .y = 40.0f * (i / 20), .cls = 1});
        }
        Snapshot(records);
        Frame(0.5);
        client.MoveShips();
    }
    void Collect() {
        plat::render::CollectDrawLists(plat::Scene::Active(),
                                       cam->projectionMatrix() * cam->worldToCameraMatrix(),
                                       camObj->transform.position(), lists);
    }
    int Calls() {
        Collect();
        return plat::render::TallyOf(lists).calls;
    }

    plat::GameObject* camObj = nullptr;
    plat::Camera* cam = nullptr;
    plat::render::DrawLists lists;
};

// Forty ships of ten hull and ten deck colours, six sail patterns and eight flags: a call for the
// hulls, one for the decks, one per sail texture and one per flag; twice the crowd costs no more.
TEST_F(ShipDraws, ACrowdOfPaintsIsAFewCalls) {
    const int empty = Calls();
    Crowd(40);
    ASSERT_EQ(client.shipsState.ships.size(), 40u);
    const int crowd = Calls() - empty;
    std::printf("forty ships: %d calls\n", crowd);
    EXPECT_LE(crowd, 1 + 1 + (Paint::Patterns + 1) + 8);
    Crowd(80);
    ASSERT_EQ(client.shipsState.ships.size(), 80u);
    EXPECT_EQ(Calls() - empty, crowd);
}

// In those calls every ship keeps its own look: its copy's tint is its own part's colour (the dye of
// its paint code), it is drawn by its own matrix, and the run's material has its own texture.
TEST_F(ShipDraws, EveryShipKeepsItsColours) {
    Crowd(40);
    Collect();
    std::vector<InstanceRun> runs;
    std::vector<glm::mat4x3> matrices;
    std::vector<glm::vec4> tints;
    plat::render::InstanceRuns(lists, runs, matrices, &tints);
    ASSERT_EQ(tints.size(), matrices.size());
    int checked = 0;
    for (int i = 0; i < 40; ++i) {
        const ShipView& v = View(100 + static_cast<uint32_t>(i));
        for (const plat::MeshRenderer* r : v.renderers) {
            const plat::Material& own = *r->materials.at(0);
            SCOPED_TRACE(testing::Message() << "ship " << i << ", " << own.name);
            if (own.name == "Hull") {
                EXPECT_EQ(own.color, glm::vec4(Paint::ColorRgb[HullOf(i) - 1], 1));
            } else if (own.name == "Deck") {
                EXPECT_EQ(own.color, glm::vec4(Paint::ColorRgb[DeckOf(i) - 1], 1));
            }
            bool found = false;
            for (const InstanceRun& run : runs)
                for (size_t k = run.first; k < run.first + run.count; ++k) {
                    const DrawItem& it = lists.opaque[k];
                    if (it.owner != r->gameObject()) continue;
                    found = true;
                    ASSERT_GT(run.count, 1u);
                    const size_t at = run.matrices + (k - run.first);
                    EXPECT_EQ(tints[at], own.color);
                    EXPECT_EQ(matrices[at], glm::mat4x3(r->gameObject()->transform.WorldMatrix()));
                    EXPECT_EQ(lists.opaque[run.first].material->mainTexture, own.mainTexture);
                    ++checked;
                }
            EXPECT_TRUE(found);
        }
    }
    EXPECT_EQ(checked, 40 * 4);
}

}  // namespace
