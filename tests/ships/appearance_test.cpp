// Ship appearance: models with their fallback, the dressing of other ships and of the own ship,
// the shared material copies, labels, and the flags of harbours and forts.
#include <gtest/gtest.h>

#include "client/game_scene.h"
#include "ships/flags.h"
#include "ships/paint.h"
#include "ships/ship_fixture.h"
#include "support/sample_packets.h"
#include "world/world_builder.h"

using test::ShipRecord;

namespace {

class AppearanceTest : public test::ShipClient {
  protected:
    void SetUp() override {
        ShipClient::SetUp();
        // Class 1 is new-style (paint parts and a flag), class 0 old-style (one plain material).
        models["Ships/Brig"] = test::MakeModel("Бриг", {"Hull_main", "Deck", "Sail", "Flag", "Rigging"});
        models["Ships/Sloop"] = test::MakeModel("Шлюп", {"Wood", "Rope"});
        for (const char* name : {"Ships/flag_neutral", "Ships/flag_spain", "Ships/flag_england",
                                 "Ships/flag_pirate", "Ships/sail_2"})
            textures[name] = Texture();
    }

    void Name(uint32_t id, const std::string& record) {
        PacketWriter w(10);
        w.U8(1).U32(id).Str(record);
        Receive(w);
    }
    static const std::vector<plat::MaterialPtr>& Mats(const ShipView& v) {
        return v.renderers.at(0)->materials;
    }
};

TEST_F(AppearanceTest, MissingModelsFallBackToTheBoxOncePerClass) {
    EXPECT_EQ(client.ModelFor(1), models["Ships/Brig"]);
    EXPECT_EQ(client.ModelFor(4), box);
    EXPECT_EQ(client.ModelFor(4), box);
    EXPECT_EQ(client.ModelFor(99), box);  // clamped to the last class
    EXPECT_EQ(client.ModelFor(-3), models["Ships/Sloop"]);
    EXPECT_EQ(modelLoads["Ships/Fluyt"], 1);
    EXPECT_EQ(modelLoads["Ships/ShipOfTheLine"], 1);
    EXPECT_EQ(modelLoads["Ships/Brig"], 1);
    int warnings = 0;
    for (const std::string& line : Lines())
        if (line == "Нет модели Ships/Fluyt — беру коробку") ++warnings;
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(Logged("Нет модели Ships/Brig"));
}

TEST_F(AppearanceTest, LabelsShowTheNameTagAndRoleInTheRightColour) {
    Name(7,
         "ЧП\x01"
         "2\x01"
         "1\x01"
         "0000000\x01"
         "Бывалый");
    Name(8,
         "\x01"
         "9\x01"
         "4\x01"
         "\x01"
         "Тихий");
    Snapshot({{.id = 7, .cls = 0}, {.id = 8, .cls = 0}, {.id = 9, .cls = 0}});
    EXPECT_EQ(View(7).text->text, "[ЧП] Бывалый\nПатруль");
    EXPECT_EQ(View(7).text->color, SeaClient::NationColors[2]);
    EXPECT_EQ(View(8).text->text, "Тихий");                      // no tag, the empty role
    EXPECT_EQ(View(8).text->color, SeaClient::NationColors[7]);  // nation clamped into the table
    EXPECT_EQ(View(9).text->text, "");                           // no names yet
    EXPECT_EQ(View(9).text->color, SeaClient::NationColors[0]);

    // Allies are green; a sinking ship darkens to 45 %, its opacity too, and so does its tint.
    Snapshot({{.id = 7, .cls = 0, .flags = SeaClient::FlagAlly},
              {.id = 8, .cls = 0, .flags = SeaClient::FlagSinking},
              {.id = 9, .cls = 0, .flags = SeaClient::FlagAlly | SeaClient::FlagSinking}});
    EXPECT_EQ(View(7).text->color, glm::vec4(0.45f, 0.95f, 0.5f, 1));
    const glm::vec4 dark = SeaClient::NationColors[7] * 0.45f;
    EXPECT_EQ(View(8).text->color, dark);
    EXPECT_FLOAT_EQ(View(8).text->color.a, 0.45f);
    EXPECT_EQ(Mats(View(8))[0]->color, dark);
    EXPECT_EQ(View(9).text->color, glm::vec4(0.45f, 0.95f, 0.5f, 1) * 0.45f);
}

TEST_F(AppearanceTest, ShipsAreRedressedOnlyWhenTheirKeyChanges) {
    Name(7,
         "\x01"
         "1\x01"
         "4\x01"
         "0000000\x01"
         "Флинт");
    Snapshot({{.id = 7, .cls = 0}});
    ShipView& v = View(7);
    EXPECT_EQ(v.shownRev, 4);  // rev 1 · 4
    v.text->text = "тронуто";
    Snapshot({{.id = 7, .cls = 0}});
    EXPECT_EQ(v.text->text, "тронуто");  // same key: left alone

    const std::pair<uint8_t, int> flags[] = {{SeaClient::FlagAlly, 5},
                                             {SeaClient::FlagSinking | SeaClient::FlagInCombat, 6},
                                             {SeaClient::FlagAlly | SeaClient::FlagSinking, 7},
                                             {SeaClient::FlagInCombat, 4}};
    for (const auto& [f, key] : flags) {
        v.text->text = "тронуто";
        Snapshot({{.id = 7, .cls = 0, .flags = f}});
        EXPECT_EQ(v.shownRev, key);
        EXPECT_EQ(v.text->text, "Флинт");
    }

    // A names message marks the view out of date at once and dresses it at the next snapshot.
    Name(7,
         "\x01"
         "1\x01"
         "4\x01"
         "0000000\x01"
         "Флинт Второй");
    EXPECT_EQ(v.shownRev, -1);
    EXPECT_EQ(v.text->text, "Флинт");
    Snapshot({{.id = 7, .cls = 0}});
    EXPECT_EQ(v.shownRev, 8);
    EXPECT_EQ(v.text->text, "Флинт Второй");
}

TEST_F(AppearanceTest, LikeShipsShareTheirMaterialCopies) {
    Name(7,
         "\x01"
         "1\x01"
         "0\x01"
         "5000002\x01"
         "А");
    Name(8,
         "\x01"
         "1\x01"
         "0\x01"
         "5000002\x01"
         "Б");
    Name(9,
         "\x01"
         "2\x01"
         "0\x01"
         "5000002\x01"
         "В");
    Name(10,
         "\x01"
         "1\x01"
         "0\x01"
         "0000000\x01"
         "Г");
    Name(11,
         "\x01"
         "1\x01"
         "0\x01"
         "0000000\x01"
         "Д");
    Snapshot({{.id = 7, .cls = 1},
              {.id = 8, .cls = 1},
              {.id = 9, .cls = 1},
              {.id = 10, .cls = 0},
              {.id = 11, .cls = 0}});
    const auto& model = models["Ships/Brig"]->children()[0]->GetComponent<plat::MeshRenderer>()->materials;
    const auto& a = Mats(View(7));
    const auto& b = Mats(View(8));
    const auto& c = Mats(View(9));
    ASSERT_EQ(a.size(), 5u);
    EXPECT_TRUE(View(7).hasFlag);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;  // the same nation and paint

    // Hull dyed white (5), deck unpainted, sails patterned but not dyed, the flag of nation 1,
    // the unknown "Rigging" left as the model has it.
    EXPECT_NE(a[0], model[0]);
    EXPECT_EQ(a[0]->name, "Hull_main");
    EXPECT_EQ(a[0]->color, glm::vec4(Paint::ColorRgb[4], 1));
    EXPECT_EQ(a[1], model[1]);
    EXPECT_EQ(a[2]->mainTexture, textures["Ships/sail_2"]);
    EXPECT_EQ(a[2]->color, model[2]->color);
    EXPECT_EQ(a[3]->mainTexture, textures["Ships/flag_spain"]);
    EXPECT_EQ(a[3]->color, glm::vec4(1));
    EXPECT_EQ(a[4], model[4]);
    // Another nation: another flag, the same paint.
    EXPECT_EQ(c[3]->mainTexture, textures["Ships/flag_england"]);
    EXPECT_EQ(c[0], a[0]);
    // Old-style models take the nation colour on their first material, shared too.
    EXPECT_EQ(Mats(View(10))[0], Mats(View(11))[0]);
    EXPECT_EQ(Mats(View(10))[0]->color, SeaClient::NationColors[1]);
    EXPECT_EQ(Mats(View(10))[1]->name, "Rope");
    EXPECT_EQ(Mats(View(10))[1],
              models["Ships/Sloop"]->children()[0]->GetComponent<plat::MeshRenderer>()->materials[1]);

    // A repaint starts from the model's own look: unpainted parts go back to it, and a ship
    // repainted like another shares that one's copies.
    Name(7,
         "\x01"
         "2\x01"
         "0\x01"
         "0000000\x01"
         "А");
    Snapshot({{.id = 7, .cls = 1},
              {.id = 8, .cls = 1},
              {.id = 9, .cls = 1},
              {.id = 10, .cls = 0},
              {.id = 11, .cls = 0}});
    EXPECT_EQ(a[0], model[0]);
    EXPECT_EQ(a[2], model[2]);
    EXPECT_EQ(a[3], c[3]);
    EXPECT_EQ(textureLoads["Ships/flag_spain"], 1);  // textures are loaded once
}

TEST_F(AppearanceTest, MaterialCopiesAreCachedByTheirKeys) {
    auto tmpl = plat::Material::Create();
    tmpl->name = "Hull";
    // Alpha is not part of the tint key.
    const auto t1 = client.Tinted({0.2f, 0.4f, 0.6f, 1}, tmpl);
    EXPECT_EQ(client.Tinted({0.2f, 0.4f, 0.6f, 0.3f}, tmpl), t1);
    EXPECT_NE(client.Tinted({0.2f, 0.4f, 0.61f, 1}, tmpl), t1);
    EXPECT_EQ(t1->name, "Hull");
    EXPECT_EQ(t1->color, glm::vec4(0.2f, 0.4f, 0.6f, 1));
    // A copy used as the template stands for its model material.
    EXPECT_EQ(client.Tinted({0.2f, 0.4f, 0.6f, 1}, t1), t1);

    const auto tex = Texture();
    const auto l = client.Livery(3, tex, tmpl);
    EXPECT_EQ(client.Livery(3, tex, tmpl), l);
    EXPECT_NE(client.Livery(3, nullptr, tmpl), l);
    EXPECT_NE(client.Livery(4, tex, tmpl), l);
    EXPECT_EQ(l->mainTexture, tex);
    EXPECT_EQ(l->color, glm::vec4(Paint::ColorRgb[2], 1));
    EXPECT_EQ(client.Livery(0, tex, tmpl)->color, tmpl->color);

    const auto f = client.Dressed(tex, tmpl);
    EXPECT_EQ(client.Dressed(tex, l), f);
    EXPECT_EQ(f->mainTexture, tex);
    EXPECT_EQ(client.look.hullMats.size(), 2u);
    EXPECT_EQ(client.look.liveryMats.size(), 4u);
    EXPECT_EQ(client.look.flagMats.size(), 1u);
}

TEST_F(AppearanceTest, PartsAndFlagsAreFoundByMaterialName) {
    const std::pair<const char*, int> parts[] = {
        {"Hull", 0},  {"Hull_02", 0}, {"Deck", 1},  {"Portlids", 2}, {"Trim", 3}, {"Mast_fore", 4},
        {"Sails", 5}, {"Flag", -1},   {"hull", -1}, {"", -1},        {"Hul", -1}};
    for (const auto& [name, part] : parts) EXPECT_EQ(SeaClient::PartOfMaterial(name), part) << name;

    auto* flagged = test::MakeModel("с флагом", {"Hull", "Flag_stern"})
                        ->children()[0]
                        ->GetComponent<plat::MeshRenderer>();
    auto* plain =
        test::MakeModel("без флага", {"Hull", "flag"})->children()[0]->GetComponent<plat::MeshRenderer>();
    plain->materials.push_back(nullptr);
    EXPECT_TRUE(SeaClient::HasFlag({plain, flagged}));
    EXPECT_FALSE(SeaClient::HasFlag({plain}));
    EXPECT_FALSE(SeaClient::HasFlag({}));
}

TEST_F(AppearanceTest, FlagAndSailTexturesAreLoadedOnceEvenWhenMissing) {
    EXPECT_EQ(client.FlagOf(2), textures["Ships/flag_england"]);
    EXPECT_EQ(client.FlagOf(2), textures["Ships/flag_england"]);
    EXPECT_EQ(textureLoads["Ships/flag_england"], 1);
    EXPECT_EQ(client.FlagOf(12), textures["Ships/flag_neutral"]);  // outside the table: neutral
    EXPECT_EQ(client.FlagOf(7), nullptr);
    EXPECT_EQ(client.FlagOf(7), nullptr);
    EXPECT_EQ(textureLoads["Ships/flag_trade"], 1);
    EXPECT_EQ(client.SailOf(2), textures["Ships/sail_2"]);
    EXPECT_EQ(client.SailOf(3), nullptr);
    EXPECT_EQ(client.SailOf(3), nullptr);
    EXPECT_EQ(textureLoads["Ships/sail_3"], 1);
}

TEST_F(AppearanceTest, OwnShipShowsItsNationAndTheShownPaint) {
    plat::GameObject* ship = plat::Scene::Active().CreateObject("Моё судно");
    client.config.myShip = ship;
    client.own.myClass = 1;
    client.own.myPaint = "5000000";
    client.own.paintDraft = "7000000";
    client.FitMyHull();
    std::vector<plat::MeshRenderer*> rs;
    client.look.myHull->GetComponentsInChildren(rs, true);
    ASSERT_EQ(rs.size(), 1u);
    const auto& mats = rs[0]->materials;
    EXPECT_EQ(mats[0]->color, glm::vec4(Paint::ColorRgb[4], 1));
    EXPECT_EQ(mats[3]->mainTexture, textures["Ships/flag_neutral"]);
    EXPECT_EQ(client.look.dressedNation, 0);

    // The dyeworks tab shows the draft; closing it the paid scheme again.
    client.portDeck.portTab = SeaClient::TabPaint;
    EXPECT_EQ(client.ShownPaint(), "7000000");
    client.DressMyShip();
    EXPECT_EQ(mats[0]->color, glm::vec4(Paint::ColorRgb[6], 1));
    client.portDeck.portTab = -1;
    client.DressMyShip();
    EXPECT_EQ(mats[0]->color, glm::vec4(Paint::ColorRgb[4], 1));

    // The names message of the own id and the captain message dress the own ship at once.
    Name(1,
         "\x01"
         "5\x01"
         "3\x01"
         "0000000\x01"
         "Я");
    EXPECT_EQ(client.look.dressedNation, 5);
    EXPECT_EQ(mats[3]->mainTexture, textures["Ships/flag_pirate"]);
    Receive(test::JsonPacket(16, R"({"paint":"0000000"})"));
    EXPECT_EQ(client.look.dressedPaint, "0000000");
    EXPECT_EQ(mats[0]->name, "Hull_main");
    EXPECT_EQ(mats[0], models["Ships/Brig"]->children()[0]->GetComponent<plat::MeshRenderer>()->materials[0]);
}

// While the dyeworks is open every draft the tab sets repaints the own hull at once, through the
// shared livery copies; "Сбросить" (the confirmed livery as the draft) brings the hull back as at once.
TEST_F(AppearanceTest, TheDyeworksDraftRepaintsTheOwnHullAtOnce) {
    plat::GameObject* ship = plat::Scene::Active().CreateObject("Моё судно");
    client.config.myShip = ship;
    client.own.myClass = 1;
    client.own.myPaint = client.own.paintDraft = "5000000";
    client.FitMyHull();
    std::vector<plat::MeshRenderer*> rs;
    client.look.myHull->GetComponentsInChildren(rs, true);
    ASSERT_EQ(rs.size(), 1u);
    const auto& mats = rs[0]->materials;
    client.OpenTab(SeaClient::TabPaint);
    client.SetPaintDraft("7000002");
    EXPECT_EQ(mats[0]->color, glm::vec4(Paint::ColorRgb[6], 1));
    EXPECT_EQ(mats[2]->mainTexture, textures["Ships/sail_2"]);
    const plat::MaterialPtr seven = mats[0];
    client.SetPaintDraft("5000000");
    EXPECT_EQ(mats[0]->color, glm::vec4(Paint::ColorRgb[4], 1));
    client.SetPaintDraft("7000000");
    EXPECT_EQ(mats[0], seven) << "one copy per colour and template";
    // A draft is cleaned before it is worn.
    client.SetPaintDraft("zz");
    EXPECT_EQ(client.own.paintDraft, "aa00000");
    EXPECT_EQ(mats[0]->color, glm::vec4(Paint::ColorRgb[9], 1));
    // Elsewhere in port the ship wears the confirmed livery.
    client.OpenTab(0);
    client.DressMyShip();
    EXPECT_EQ(mats[0]->color, glm::vec4(Paint::ColorRgb[4], 1));
}

TEST_F(AppearanceTest, HarbourFlagsFollowTheirFort) {
    const auto savedFlags = WorldBuilder::Flags;
    const auto savedNations = WorldBuilder::FlagNation;
    plat::GameObject* a = plat::Instantiate(*test::MakeModel("флаг А", {"Flag", "Pole"}));
    plat::GameObject* b = plat::Instantiate(*test::MakeModel("флаг Б", {"Flag"}));
    plat::GameObject* c = plat::Instantiate(*test::MakeModel("флаг В", {"Flag"}));
    WorldBuilder::Flags = {{1, a}, {2, b}, {3, c}};
    WorldBuilder::FlagNation = {{1, 2}, {2, 2}};  // port 3 has no nation in the world file

    Receive(test::JsonPacket(18, R"([{"id":1,"nation":1},{"id":2,"nation":1,"ownerBh":4}])"));
    auto flagOf = [](plat::GameObject* root) {
        return root->children()[0]->GetComponent<plat::MeshRenderer>()->materials[0];
    };
    EXPECT_EQ(flagOf(a)->mainTexture, textures["Ships/flag_spain"]);
    EXPECT_EQ(flagOf(b)->mainTexture, textures["Ships/flag_pirate"]);
    EXPECT_EQ(flagOf(c)->mainTexture, textures["Ships/flag_neutral"]);
    EXPECT_EQ(a->children()[0]->GetComponent<plat::MeshRenderer>()->materials[1]->mainTexture, nullptr);

    // The fort of port 1 is gone: the flag of the world description again.
    Receive(test::JsonPacket(18, R"([])"));
    EXPECT_EQ(flagOf(a)->mainTexture, textures["Ships/flag_england"]);
    WorldBuilder::Flags = savedFlags;
    WorldBuilder::FlagNation = savedNations;
}

TEST_F(AppearanceTest, TheGameSceneGivesTheOwnShipAPlaceholderAndShipsAFallbackBox) {
    GameSceneSetup setup;
    SeaClient* game = BuildGameScene(plat::Scene::Active(), plat::Options{}, setup);
    plat::GameObject* ship = game->config.myShip;
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->name, "Моё судно");
    ASSERT_NE(ship->GetComponent<plat::MeshRenderer>(), nullptr);
    EXPECT_TRUE(ship->GetComponent<plat::MeshRenderer>()->enabled);
    ASSERT_NE(game->look.boxModel, nullptr);
    EXPECT_EQ(game->look.boxModel->scene(), &plat::Scene::Templates());
    // Built again (a scene restart), the same template serves.
    GameSceneSetup again;
    EXPECT_EQ(BuildGameScene(plat::Scene::Active(), plat::Options{}, again)->look.boxModel,
              game->look.boxModel);

    // No model files here: every class is the box, tinted in the nation colour, labelled above it.
    game->own.myId = 1;
    game->OnPacket(Packet(test::SnapshotPacket(0, {{.id = 5, .cls = 2}})));
    const ShipView& v = game->shipsState.ships.at(5);
    ASSERT_NE(v.body, nullptr);
    EXPECT_NEAR(v.labelUp, 6 + 4, 1e-3f);
    EXPECT_EQ(v.body->materials[0]->color, SeaClient::NationColors[0]);
    game->ShowMyShip();
    EXPECT_FALSE(ship->GetComponent<plat::MeshRenderer>()->enabled);
    ASSERT_NE(game->look.myHull, nullptr);
    EXPECT_EQ(game->look.myHull->parent(), ship);
}

TEST(FlagsTable, KindsAndTheirTexts) {
    EXPECT_EQ(Flags::Kinds, 3);
    EXPECT_EQ(Flags::Names[Flags::Trade], "Торговый");
    EXPECT_EQ(Flags::Hints[Flags::None], "ничьи цвета: вас не относят ни к кому");
    EXPECT_EQ(SeaClient::NationFlags[Flags::TradeFlag], "flag_trade");
    EXPECT_EQ(SeaClient::NationFlags[Flags::Pirates], "flag_pirate");
    EXPECT_EQ(Flags::PirateRep, -100);
}

}  // namespace
