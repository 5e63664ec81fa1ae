// Game space, the snapshot reader and the views of the other ships: their lifecycle, the
// interpolation in the past, the render delay, and ships riding the waves.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <limits>

#include <cmath>

#include "platform/rigidbody.h"
#include "ships/game_space.h"
#include "ships/ship_control.h"
#include "ships/ship_fixture.h"
#include "ui/net_panel.h"
#include "world/sea/floating.h"

using test::ShipRecord;

namespace {

constexpr float kDeg = 0.017453292f;

bool Near(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
    return glm::length(a - b) < eps;
}

// ---- game space ------------------------------------------------------------------------------------

TEST(GameSpace, MapsGameUnitsAndHeadingsIntoTheScene) {
    EXPECT_TRUE(Near(GameSpace::Point(1000, 2000, 3), {700, 3, -1400}));
    EXPECT_TRUE(Near(glm::vec3(GameSpace::ToGame({700, 9, -1400}), 0), {1000, 2000, 0}));
    EXPECT_TRUE(Near(GameSpace::Meters(5, 6, 7), {5, 7, -6}));
    // Heading 0 faces scene +x; a quarter turn to starboard faces game +y, scene −z.
    EXPECT_TRUE(Near(GameSpace::Facing(0) * glm::vec3(0, 0, 1), {1, 0, 0}));
    EXPECT_TRUE(Near(GameSpace::Facing(90 * kDeg) * glm::vec3(0, 0, 1), {0, 0, -1}));
    EXPECT_TRUE(Near(GameSpace::FaceDirection(0, 1) * glm::vec3(0, 0, 1), {0, 0, 1}));
    EXPECT_TRUE(Near(GameSpace::FaceDirection(-1, 0) * glm::vec3(0, 0, 1), {1, 0, 0}));
    EXPECT_EQ(GameSpace::FaceDirection(0, 0), glm::quat(1, 0, 0, 0));
}

TEST(GameSpace, HeadingsBlendTheShortWayRound) {
    struct Case {
        float from, to, f, want;  // degrees
    } cases[] = {
        {350, 10, 0.5f, 0}, {350, 10, 0.25f, 355}, {350, 10, 1, 10},
        {10, 350, 0.5f, 0}, {0, 180, 0.5f, 90},    {90, 45, 1, 45},
        {0, 0, 0.7f, 0},    {200, 20, 0.5f, 290},  {359.9f, 0.1f, 0, 359.9f},
    };
    for (const Case& c : cases) {
        const float h = GameSpace::BlendHeading(c.from * kDeg, c.to * kDeg, c.f);
        EXPECT_GE(h, 0) << c.from << "→" << c.to;
        EXPECT_LT(h, 6.2831853f) << c.from << "→" << c.to;
        // Compare on the circle: 0° and 360° are one heading.
        const float diff = std::remainder(h / kDeg - c.want, 360.f);
        EXPECT_NEAR(diff, 0, 0.01f) << c.from << "→" << c.to << " at " << c.f;
    }
}

// ---- reading ---------------------------------------------------------------------------------------

class SnapshotTest : public test::ShipClient {};

TEST_F(SnapshotTest, OwnRecordSetsTheOwnShipAndOthersGetLabelledViews) {
    client.own.amSunk = true;
    ShipRecord mine{.id = 1, .x = 10, .y = 20, .hp = 55, .maxHp = 80, .cls = 2, .flags = 1};
    Snapshot({mine, {.id = 7, .x = 1000, .y = 2000, .heading = 1.5f, .cls = 1}});

    EXPECT_EQ(client.own.myClass, 2);
    EXPECT_EQ(client.own.myHp, 55);
    EXPECT_EQ(client.own.myMaxHp, 80);
    EXPECT_TRUE(client.own.inCombat);
    EXPECT_FALSE(client.own.amSunk);
    EXPECT_EQ(client.net.snapshots, 1);
    ASSERT_EQ(client.shipsState.ships.size(), 1u);  // the own ship has no view

    const ShipView& v = View(7);
    ASSERT_NE(v.tr, nullptr);
    EXPECT_EQ(v.tr->name, "Ship_7");
    ASSERT_NE(v.label, nullptr);
    EXPECT_EQ(v.label->name, "Подпись 7");
    EXPECT_NE(v.label->parent(), v.tr);
    ASSERT_NE(v.text, nullptr);
    EXPECT_EQ(v.text->fontSize, 48);
    EXPECT_FLOAT_EQ(v.text->characterSize, 1.4f);
    EXPECT_EQ(v.text->anchor, plat::TextAnchor::LowerCenter);
    EXPECT_EQ(v.text->alignment, plat::TextAlignment::Center);
    EXPECT_NE(v.label->GetComponent<Billboard>(), nullptr);
    EXPECT_EQ(v.cls, 1);
    EXPECT_EQ(v.renderers.size(), 1u);
    EXPECT_EQ(v.body, v.renderers[0]);
    EXPECT_NEAR(v.labelUp, 6 + 4, 1e-3f);  // the box is 6 high

    // The first sample stands for both: the ship is drawn at rest where the server put it.
    EXPECT_TRUE(v.seenOnce);
    EXPECT_EQ(v.fromX, 1000);
    EXPECT_EQ(v.toY, 2000);
    EXPECT_NEAR(v.toH, 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(v.toAt, plat::Time::time());
    EXPECT_FLOAT_EQ(v.fromAt, plat::Time::time() - 0.1f);

    // Sinking or without hull points the own ship stays sunk.
    for (const ShipRecord& r : {ShipRecord{.id = 1, .hp = 0}, ShipRecord{.id = 1, .hp = 5, .flags = 2}}) {
        client.own.amSunk = true;
        Snapshot({r});
        EXPECT_TRUE(client.own.amSunk);
        EXPECT_FALSE(client.own.inCombat);
    }
}

TEST_F(SnapshotTest, SpeedIsASignedWordAtOffsetFourteen) {
    const auto bytes = test::SnapshotPacket(0, {{.id = 9, .speed = -30}});
    ASSERT_EQ(bytes.size(), 11u + 22u);
    EXPECT_EQ(bytes[11 + 14], 0xE2);
    EXPECT_EQ(bytes[11 + 15], 0xFF);
}

TEST_F(SnapshotTest, ViewsFollowTheListedShips) {
    Snapshot({{.id = 7, .cls = 1}, {.id = 8, .cls = 1}});
    ShipView first = View(7);
    const ShipView eight = View(8);

    // Another class: a new model and a new label; the old ones are hidden at once.
    Snapshot({{.id = 7, .x = 50, .cls = 3}, {.id = 8, .cls = 1}});
    const ShipView& again = View(7);
    EXPECT_FALSE(first.tr->activeSelf());
    EXPECT_FALSE(first.label->activeSelf());
    EXPECT_NE(again.tr, first.tr);
    EXPECT_FALSE(again.tr->destroyed());
    EXPECT_TRUE(again.tr->activeSelf());
    EXPECT_EQ(again.tr->name, "Ship_7");
    EXPECT_EQ(again.cls, 3);
    EXPECT_EQ(again.fromX, 50);  // samples start afresh
    EXPECT_EQ(View(8).tr, eight.tr);
    EXPECT_FALSE(eight.tr->destroyed());

    // Dropped from the list: hidden at once.
    Snapshot({{.id = 7, .cls = 3}});
    EXPECT_EQ(client.shipsState.ships.count(8), 0u);
    EXPECT_FALSE(eight.tr->activeSelf());
    EXPECT_FALSE(eight.label->activeSelf());

    // An empty snapshot empties the sea but is still counted.
    const ShipView seven = View(7);
    Snapshot({});
    EXPECT_TRUE(client.shipsState.ships.empty());
    EXPECT_FALSE(seven.tr->activeSelf());
    EXPECT_EQ(client.net.snapshots, 4);

    // A newcomer takes a hidden view of its model, named and shown for it, without a sample of the
    // ship it showed before.
    Snapshot({{.id = 30, .x = 5, .cls = 3}});
    const ShipView& reused = View(30);
    EXPECT_EQ(reused.tr, seven.tr);
    EXPECT_TRUE(reused.tr->activeSelf());
    EXPECT_TRUE(reused.label->activeSelf());
    EXPECT_EQ(reused.tr->name, "Ship_30");
    EXPECT_EQ(reused.label->name, "Подпись 30");
    EXPECT_EQ(reused.fromX, 5);

    // Views unused for a while are released.
    Frame(SeaClient::PoolKeepSeconds + 1);
    Snapshot({{.id = 30, .cls = 3}});
    for (const ShipView* gone : {static_cast<const ShipView*>(&first), &eight})
        EXPECT_TRUE(gone->tr->destroyed() && gone->label->destroyed());
    EXPECT_EQ(client.shipsState.pooled, 0u);
    EXPECT_FALSE(reused.tr->destroyed());
}

TEST_F(SnapshotTest, ACrowdShowsItsNearestShipsAndComesInAFewViewsASnapshot) {
    client.steer.curX = 5000;
    client.steer.curY = 5000;
    // 1,200 ships at 10 + i units, listed farthest first; one with no position at all.
    std::vector<ShipRecord> crowd;
    for (int i = 1199; i >= 0; --i)
        crowd.push_back({.id = uint32_t(100 + i), .x = 5010 + float(i), .y = 5000, .cls = uint8_t(i % 3)});
    crowd[600].x = std::nanf("");
    const auto shownFarthest = [&] {
        uint32_t far = 0;
        for (const auto& [id, v] : client.shipsState.ships) far = std::max(far, id);
        return far;
    };
    size_t expected = 0;
    for (int k = 0; k < 12; ++k) {
        Snapshot(crowd);
        // Views are made afresh at most NewViewsPerSnapshot at a time, and never past the cap.
        expected = std::min(expected + SeaClient::NewViewsPerSnapshot, SeaClient::MaxShipsShown);
        ASSERT_EQ(client.shipsState.ships.size(), expected) << k;
        // The nearest thousand with a position: ids up to 1100, the one with none left out.
        ASSERT_LE(shownFarthest(), 100u + SeaClient::MaxShipsShown) << k;
    }
    EXPECT_EQ(client.shipsState.ships.count(100 + 599), 0u) << "the ship with no position is the farthest";
    EXPECT_EQ(client.shipsState.pooled, 0u);
}

TEST_F(SnapshotTest, TheLabelClearsTheMastsOfAModelMadeOfParts) {
    plat::GameObject* model = test::MakeModel("Ships/Frigate", {"Hull", "Flag"});  // a hull 6 high
    plat::GameObject* mast = plat::Scene::Templates().CreateObject("мачта", model);
    mast->transform.SetLocalPosition({0, 13, 0});
    mast->transform.SetLocalScale({1, 20, 1});  // from 3 to 23 above the waterline
    mast->AddComponent<plat::MeshFilter>()->mesh = plat::Primitives::Box();
    mast->AddComponent<plat::MeshRenderer>()->materials = {plat::Material::Create()};
    models["Ships/Frigate"] = model;
    Snapshot({{.id = 5, .cls = 2}});
    EXPECT_NEAR(View(5).labelUp, 26 + 4, 1e-3f);  // from the keel at −3 to the masthead
}

TEST_F(SnapshotTest, ViewsLoseTheModelsOwnPhysicsAndController) {
    plat::GameObject* model = test::MakeModel("Ships/Brig", {"Hull", "Flag"});
    model->AddComponent<plat::Rigidbody>();
    model->AddComponent<ShipControl>();
    models["Ships/Brig"] = model;
    Snapshot({{.id = 7, .cls = 1}});
    plat::GameObject* tr = View(7).tr;
    plat::Scene::Active().FlushDestroyed();
    EXPECT_EQ(tr->GetComponent<plat::Rigidbody>(), nullptr);
    EXPECT_EQ(tr->GetComponent<ShipControl>(), nullptr);
    EXPECT_NE(model->GetComponent<ShipControl>(), nullptr) << "the template keeps them";
}

TEST_F(SnapshotTest, AShortMessageKeepsWhatItReadAndRemovesNothing) {
    Snapshot({{.id = 7, .x = 1}, {.id = 8, .x = 2}});
    auto bytes = test::SnapshotPacket(0, {{.id = 7, .x = 100}, {.id = 9, .x = 300}});
    bytes.resize(bytes.size() - 5);  // the second record is cut
    Receive(bytes);

    EXPECT_TRUE(Logged("Не разобрал пакет: опкод 2, длина"));
    EXPECT_EQ(View(7).toX, 100);  // applied
    EXPECT_EQ(View(8).toX, 2);    // not listed, yet kept
    EXPECT_FALSE(View(8).tr->destroyed());
    EXPECT_EQ(client.shipsState.ships.count(9), 0u);  // a half record is never applied
}

// A place that is no number would stay so for good (in the prediction, the hull pushes, the camera):
// such a record counts as not listed, own or other, and the log says so once, not per record.
TEST_F(SnapshotTest, RecordsWhosePlaceIsNoNumberCountAsAbsentAndAreToldOnce) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    client.own.myX = 10;
    client.own.myY = 20;
    client.own.myHp = 50;
    Snapshot({{.id = 7, .x = 1000, .y = 2000}, {.id = 8, .x = 100}});
    const ShipView seven = View(7), eight = View(8);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Snapshot({{.id = 1, .x = nan, .y = 20, .hp = 5, .cls = 2},
                  {.id = 7, .x = inf, .y = 2000},
                  {.id = 8, .x = 100, .y = -inf},
                  {.id = 9, .x = nan, .y = nan},
                  {.id = 10, .x = 3000, .y = 3e38f}});
        EXPECT_EQ(client.own.myX, 10);
        EXPECT_EQ(client.own.myHp, 50);
        EXPECT_EQ(client.own.myClass, 0);
        EXPECT_EQ(client.net.reconciles, 0);
        // Their views are hidden at once and parked: the newcomer 10 may wear one of them.
        ASSERT_EQ(client.shipsState.ships.count(10), 1u);
        for (const ShipView* v : {&seven, &eight}) EXPECT_TRUE(!v->tr->activeSelf() || v->tr == View(10).tr);
        EXPECT_EQ(client.shipsState.ships.count(7), 0u);
        EXPECT_EQ(client.shipsState.ships.count(8), 0u);
        EXPECT_EQ(client.shipsState.ships.count(9), 0u);
        ASSERT_EQ(client.shipsState.ships.count(10), 1u);  // huge but a number: taken as sent
        EXPECT_EQ(View(10).toY, 3e38f);
    }
    int told = 0;
    for (const std::string& line : Lines()) told += line.find("положение не число") != std::string::npos;
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Logged("Снимок: у судна №1 положение не число (nan, 20) — запись пропускаю"));

    // A sound own record is taken again.
    Snapshot({{.id = 1, .x = 40, .y = 20, .hp = 5}});
    EXPECT_EQ(client.own.myHp, 5);
    EXPECT_EQ(client.net.reconciles, 1);
}

// ---- drawing -----------------------------------------------------------------------------------------

TEST_F(SnapshotTest, OtherShipsAreInterpolatedInThePastWithoutExtrapolation) {
    Snapshot({{.id = 7, .x = 1000, .y = 1000, .heading = 350 * kDeg}});
    client.MoveShips();
    const ShipView& v = View(7);
    EXPECT_EQ(v.atX, 1000);  // seen once: at rest on its sample
    EXPECT_TRUE(Near(v.tr->transform.position(), GameSpace::Point(1000, 1000, 0)));

    Frame(0.2);
    Snapshot({{.id = 7, .x = 1100, .y = 900, .heading = 10 * kDeg}});
    const float delay = client.shipsState.renderDelay;
    ASSERT_GT(delay, 0.05f);
    // Half way between the samples in drawn time.
    Frame(delay - 0.1);
    client.MoveShips();
    EXPECT_NEAR(v.atX, 1050, 0.05f);
    EXPECT_NEAR(v.atY, 950, 0.05f);
    EXPECT_NEAR(std::remainder(v.atH / kDeg, 360.f), 0, 0.01f);  // 350° → 10° turns through 0°
    EXPECT_TRUE(Near(v.tr->transform.position(), GameSpace::Point(1050, 950, 0), 0.05f));
    EXPECT_TRUE(Near(v.tr->transform.rotation() * glm::vec3(0, 0, 1), {1, 0, 0}, 1e-3f));
    EXPECT_TRUE(Near(v.label->transform.position(), v.tr->transform.position() + glm::vec3(0, v.labelUp, 0)));

    // Long after the newest sample the ship waits on it.
    Frame(2);
    client.MoveShips();
    EXPECT_EQ(v.atX, 1100);
    EXPECT_EQ(v.atY, 900);
}

TEST_F(SnapshotTest, SamplesOfOneInstantDrawTheNewerOne) {
    Snapshot({{.id = 7, .x = 1000}});
    Snapshot({{.id = 7, .x = 2000}});  // same game time
    const ShipView& v = View(7);
    ASSERT_EQ(v.fromAt, v.toAt);
    client.MoveShips();
    EXPECT_EQ(v.atX, 2000);
}

TEST_F(SnapshotTest, RenderDelayFollowsTheMeanGapWithinItsBounds) {
    auto& s = client.shipsState;
    client.NoteSnapshot();
    EXPECT_FLOAT_EQ(s.snapGap, 0.25f);  // the first one has no gap

    struct Step {
        double gap;
        float wantGap;
    } steps[] = {
        {0.01, 0.25f},                         // a burst
        {3.0, 0.25f},                          // a stall
        {0.5, 0.25f + (0.5f - 0.25f) * 0.2f},  // a real gap moves the mean a fifth of the way
    };
    for (const Step& st : steps) {
        Frame(st.gap);
        client.NoteSnapshot();
        EXPECT_NEAR(s.snapGap, st.wantGap, 1e-4f) << st.gap;
        EXPECT_NEAR(s.renderDelay, std::clamp(s.snapGap * 1.25f, 0.08f, 0.4f), 1e-6f);
    }
    for (int i = 0; i < 40; ++i) {
        Frame(1.9);
        client.NoteSnapshot();
    }
    EXPECT_FLOAT_EQ(s.renderDelay, SeaClient::DelayMax);
    for (int i = 0; i < 60; ++i) {
        Frame(0.03);
        client.NoteSnapshot();
    }
    EXPECT_FLOAT_EQ(s.renderDelay, SeaClient::DelayMin);

    // The graph keeps about the last ten seconds of gaps, the newest last.
    float total = 0;
    for (float g : client.net.gapHistory) total += g;
    EXPECT_LE(total, SeaClient::GapHistorySeconds + 1e-3f);
    EXPECT_GT(total, SeaClient::GapHistorySeconds - 2);
    EXPECT_NEAR(client.net.gapHistory.back(), 0.03f, 1e-3f);
    EXPECT_EQ(client.net.snapshots, 104);

    // A flood of snapshots keeps no more gaps than the graph shows.
    for (int i = 0; i < 2000; ++i) {
        Frame(0.0005);
        client.NoteSnapshot();
    }
    EXPECT_EQ(client.net.gapHistory.size(), NetPanel::kGapSamples);
}

TEST_F(SnapshotTest, ShipsRideTheMeanOfTheWavesAndLeanAtMostTwelveDegrees) {
    glm::quat rock;
    const glm::quat facing = GameSpace::Facing(0);
    const glm::vec3 flat = SeaClient::Afloat({70, 5, -30}, facing, 10, rock);  // no sea: level water
    EXPECT_TRUE(Near(flat, {70, 0, -30}));
    EXPECT_LT(
        glm::length(glm::vec4(rock.x - facing.x, rock.y - facing.y, rock.z - facing.z, rock.w - facing.w)),
        1e-5f);

    // One steep wave running along scene x, the way the ship faces.
    const auto saved = SeaMesh::Parts;
    for (auto& part : SeaMesh::Parts) part = {.length = 10, .height = 0, .dx = 1, .dy = 0};
    SeaMesh::Parts[0] = {.length = 80, .height = 12, .dx = 1, .dy = 0};
    SeaMesh::ready = true;
    struct Probe {
        float x, radius;
    } probes[] = {{0, 10}, {20, 10}, {-20, 10}, {10, 1}, {5, 20}};
    bool sawClamp = false;
    for (const Probe& p : probes) {
        const glm::vec3 at(p.x, 0, 0);
        const glm::vec3 pos = SeaClient::Afloat(at, facing, p.radius, rock);
        const float r = std::max(p.radius, 4.f);
        const float bow = SeaMesh::HeightAt(p.x + r, 0), stern = SeaMesh::HeightAt(p.x - r, 0);
        const float mean =
            (bow + stern + 2 * SeaMesh::HeightAt(p.x, 0)) / 4;  // the side samples lie across the wave
        EXPECT_NEAR(pos.y, mean, 1e-3f) << p.x;
        const glm::vec3 fwd = rock * glm::vec3(0, 0, 1);
        const float lean = glm::degrees(std::asin(std::clamp(fwd.y, -1.f, 1.f)));
        EXPECT_LE(std::fabs(lean), 12.001f) << p.x;
        // The bow rises where the water ahead stands higher.
        if (std::fabs(bow - stern) > 0.5f) {
            EXPECT_EQ(lean > 0, bow > stern) << p.x;
        }
        const float pitch = glm::degrees(std::atan2(bow - stern, 2 * r));
        if (std::fabs(pitch) > 12) {
            sawClamp = true;
            EXPECT_NEAR(std::fabs(lean), 12, 0.01f) << p.x;
        }
    }
    EXPECT_TRUE(sawClamp);
    SeaMesh::Parts = saved;
}

TEST_F(SnapshotTest, OwnShipIsDrawnBetweenTheLastTwoFixedSteps) {
    client.ShowMyShip();  // without an own ship nothing happens
    plat::GameObject* ship = plat::Scene::Active().CreateObject("Моё судно");
    ship->AddComponent<plat::MeshFilter>()->mesh = plat::Primitives::Box();
    auto* placeholder = ship->AddComponent<plat::MeshRenderer>();
    client.config.myShip = ship;

    auto& s = client.steer;
    s.prevX = 100, s.prevY = 200, s.prevH = 350 * kDeg;
    s.curX = 110, s.curY = 180, s.curH = 30 * kDeg;
    s.haveStep = true;
    plat::Time::SetFixedTime(plat::Time::time() - plat::Time::fixedDeltaTime() / 4);
    client.ShowMyShip();
    EXPECT_TRUE(Near(ship->transform.position(), GameSpace::Point(102.5f, 195, 0)));
    EXPECT_TRUE(Near(ship->transform.rotation() * glm::vec3(0, 0, 1),
                     GameSpace::Facing(0) * glm::vec3(0, 0, 1)));  // 350° + 10°

    // The hull of the own class sits under the ship and the placeholder box goes dark.
    ASSERT_NE(client.look.myHull, nullptr);
    EXPECT_EQ(client.look.myHull->name, "Корпус");
    EXPECT_EQ(client.look.myHull->parent(), ship);
    EXPECT_FALSE(placeholder->enabled);
    plat::GameObject* hull = client.look.myHull;
    client.ShowMyShip();
    EXPECT_EQ(client.look.myHull, hull);  // the same class keeps its hull
    client.own.myClass = 3;
    client.ShowMyShip();
    EXPECT_TRUE(hull->destroyed());
    EXPECT_NE(client.look.myHull, hull);

    // Without a step yet the newer sample is drawn.
    s.haveStep = false;
    client.ShowMyShip();
    EXPECT_TRUE(Near(ship->transform.position(), GameSpace::Point(110, 180, 0)));
}

TEST_F(SnapshotTest, WelcomePlacesTheOwnShipAtOnce) {
    plat::GameObject* ship = plat::Scene::Active().CreateObject("Моё судно");
    client.config.myShip = ship;
    PacketWriter w(1);
    w.U32(42).F32(6000).F32(4800).Angle(1.25f).U8(0).F32(25000).U8(2).U8(1).U16(900).U32(1500).Str("Бывалый");
    Receive(w);
    EXPECT_TRUE(Near(ship->transform.position(), GameSpace::Point(6000, 4800, 0), 0.01f));
    EXPECT_NE(client.look.myHull, nullptr);
    EXPECT_EQ(client.look.myHullCls, 2);
}

}  // namespace
