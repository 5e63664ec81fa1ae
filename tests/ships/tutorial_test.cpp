// The tutorial: its nine steps as a table of facts, the start, restart and skip rules, the fixed
// step's notice to the server, the trade results it learns from, and the training waters' banner.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/time.h"
#include "platform/websocket.h"
#include "support/client_env.h"
#include "support/gui_frames.h"
#include "support/playing_client.h"
#include "support/sample_packets.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {

// Each row changes the facts, then one Update; the step it must stand at afterwards.
struct Row {
    const char* what;
    std::function<void(Tutorial::Ctx&)> change;
    int stepAfter;
};

TEST(Tutorial, StepsPassOnTheirFactsInOrder) {
    Tutorial t;
    t.Start();
    const std::vector<Row> rows = {
        {"astern is not sailing", [](Tutorial::Ctx& c) { c.sail = 0; }, 0},
        {"furled is not sailing", [](Tutorial::Ctx& c) { c.sail = Tutorial::Furled; }, 0},
        {"one step up", [](Tutorial::Ctx& c) { c.sail = 2; }, 1},
        {"turning at 12 exactly", [](Tutorial::Ctx& c) { c.speed = 12, c.rudder = 1; }, 1},
        {"fast without turning", [](Tutorial::Ctx& c) { c.speed = 20, c.rudder = 0; }, 1},
        {"turning astern at 13", [](Tutorial::Ctx& c) { c.speed = -13, c.rudder = -0.5f; }, 2},
        {"a sinking before its step", [](Tutorial::Ctx& c) { c.sank = true; }, 2},
        {"a course", [](Tutorial::Ctx& c) { c.waypoint = true; }, 3},
        {"a port broadside passes one step", [](Tutorial::Ctx& c) { c.firedVolley = c.firedPort = true; }, 4},
        // The sinking seen early counts now; docked is not yet.
        {"the second broadside", [](Tutorial::Ctx& c) { c.firedStarboard = true; }, 6},
        {"docked", [](Tutorial::Ctx& c) { c.dockedAt = 3; }, 7},
        {"sold before buying", [](Tutorial::Ctx& c) { c.sold = true; }, 7},
        {"bought: the last two pass at once", [](Tutorial::Ctx& c) { c.bought = true; }, 9},
    };
    for (const Row& r : rows) {
        r.change(t.ctx);
        const bool finished = t.Update();
        EXPECT_EQ(t.step, r.stepAfter) << r.what;
        EXPECT_EQ(finished, r.stepAfter == Tutorial::Total()) << r.what;
    }
    EXPECT_FALSE(t.Running());
    EXPECT_FALSE(t.Update());  // only the finishing call says so
    EXPECT_EQ(t.Current(), nullptr);
}

TEST(Tutorial, StartRestartFinishAndVolleys) {
    Tutorial t;
    EXPECT_FALSE(t.Running());
    t.ctx.sail = 3;
    EXPECT_FALSE(t.Update());  // never started: nothing passes
    EXPECT_EQ(t.step, -1);
    EXPECT_FALSE(t.Finish());  // was not started
    t.Start();                 // a finished tutorial is not started again
    EXPECT_EQ(t.step, Tutorial::Total());

    t.Restart();
    EXPECT_EQ(t.step, 0);
    EXPECT_EQ(t.Number(), 1);
    ASSERT_NE(t.Current(), nullptr);
    EXPECT_STREQ(t.Current()->text, "Поднимите паруса");

    t.NoteVolley(0);
    EXPECT_TRUE(t.ctx.firedVolley);
    EXPECT_FALSE(t.ctx.firedPort || t.ctx.firedStarboard);
    t.NoteVolley(-1);
    t.NoteVolley(2);
    EXPECT_TRUE(t.ctx.firedPort && t.ctx.firedStarboard);
    t.ctx.sank = t.ctx.bought = t.ctx.sold = t.ctx.waypoint = true;
    t.Restart();  // the lessons' facts are forgotten, the ship's state is not touched
    EXPECT_FALSE(t.ctx.firedVolley || t.ctx.firedPort || t.ctx.firedStarboard || t.ctx.sank || t.ctx.bought ||
                 t.ctx.sold || t.ctx.waypoint);
    EXPECT_EQ(t.ctx.sail, 3);
    EXPECT_TRUE(t.Finish());
    EXPECT_EQ(t.step, Tutorial::Total());
}

// A client after the welcome, with a connection object that is never opened: the send tap keeps
// every packet.
class TutorialClient : public ClientEnv, public test::PlayingClient {
  protected:
    void SetUp() override {
        ClientEnv::SetUp();
        savedPorts_ = WorldBuilder::Ports;
        WorldBuilder::Ports.clear();
        WorldLand::Set({});
        AtSea(7, 6000, 6000);
        NeverOpenConnection();
    }
    void TearDown() override {
        WorldBuilder::Ports = savedPorts_;
        client.conn.ws.reset();
        ClientEnv::TearDown();
    }
    // Frames of at most 0.1 s, so the game clock takes the whole time.
    static void Frame(double dt) {
        for (; dt > 1e-9; dt -= 0.1) {
            const double step = std::min(dt, 0.1);
            plat::Time::AdvanceManual(step);
            plat::Time::BeginFrame(plat::Time::ManualNow(), static_cast<float>(step));
        }
    }
    int Notices() const {
        int n = 0;
        for (const test::SentPacket& s : sent)
            if (s.bytes == std::vector<uint8_t>{C2S_TutorialDone} && s.what == "обучение пройдено") ++n;
        return n;
    }
    bool Said(const std::string& line) const {
        for (const std::string& l : client.status.log)
            if (l.find(line) != std::string::npos) return true;
        return false;
    }

  private:
    std::vector<WorldBuilder::PortRef> savedPorts_;
};

TEST_F(TutorialClient, FixedStepFinishesOnceAndTellsTheServer) {
    client.UpdateTutorial();
    EXPECT_EQ(Notices(), 0);  // never started: nothing sent
    EXPECT_FALSE(client.tutorial.Running());

    client.OnPacket(Packet(test::JsonPacket(12, R"({"ok":true,"tutorial":true})")));
    ASSERT_TRUE(client.tutorial.Running());
    client.steer.sailWanted = 2;
    client.UpdateTutorial();
    EXPECT_EQ(client.tutorial.step, 1);

    // Everything else already true: the rest passes in one fixed step, announced once.
    client.own.mySpeed = 20;
    client.steer.touchRudder = 0.5f;
    client.steer.autoOn = true;
    client.tutorial.ctx.firedVolley = client.tutorial.ctx.firedPort = client.tutorial.ctx.firedStarboard =
        true;
    client.tutorial.ctx.sank = true;
    client.dock.dockedAt = 4;
    client.dock.tradeWaiting = 5;
    client.OnPacket(Packet(test::JsonPacket(12, R"({"ok":true})")));
    client.dock.tradeWaiting = -2;
    client.OnPacket(Packet(test::JsonPacket(12, R"({"ok":true})")));
    EXPECT_EQ(client.dock.tradeWaiting, 0);
    client.UpdateTutorial();
    EXPECT_EQ(client.tutorial.step, Tutorial::Total());
    EXPECT_EQ(Notices(), 1);
    EXPECT_TRUE(Said("Обучение пройдено. Доброй охоты"));
    client.UpdateTutorial();
    EXPECT_EQ(Notices(), 1);
}

// The fight's steps say where the practice targets sail: off the harbour of the training waters
// (the one nearest their middle), when finding an enemy begins and again at the sinking.
TEST_F(TutorialClient, TheFightsStepsSayWhereThePracticeTargetsSail) {
    auto port = [](int id, const char* name, float x, float y) {
        WorldBuilder::PortRef p;
        p.id = id;
        p.name = name;
        p.x = p.dockX = x;
        p.y = p.dockY = y;
        return p;
    };
    WorldBuilder::Ports = {port(2, "Белозорск", 17716, 22463), port(3, "Дальняя", 7200, 7300),
                           port(1, "Лебяжья Гавань", 6000, 4633)};
    const std::string line = "Учебные цели ходят у выхода из гавани «Лебяжья Гавань»";
    EXPECT_EQ(SeaClient::TargetsLine(), line);
    auto count = [&] { return std::count(client.status.log.begin(), client.status.log.end(), line); };
    client.tutorial.Restart();
    client.steer.sailWanted = 2;
    client.own.mySpeed = 20;
    client.steer.rudderWanted = 1;
    client.UpdateTutorial();
    EXPECT_EQ(client.tutorial.step, 2);
    EXPECT_EQ(count(), 0);
    client.steer.autoOn = true;
    client.UpdateTutorial();
    EXPECT_EQ(client.tutorial.step, 3);  // "Найдите противника"
    EXPECT_EQ(count(), 1);
    client.UpdateTutorial();
    EXPECT_EQ(count(), 1) << "said once a step";
    client.tutorial.NoteVolley(-1);
    client.UpdateTutorial();
    client.tutorial.NoteVolley(1);
    client.UpdateTutorial();
    EXPECT_EQ(client.tutorial.step, 5);  // "Потопите его"
    EXPECT_NE(client.status.log.back().find(line), std::string::npos);

    WorldBuilder::Ports = {port(2, "Белозорск", 17716, 22463)};
    EXPECT_EQ(SeaClient::TargetsLine(), "Учебные цели ходят в учебных водах");
}

TEST_F(TutorialClient, RefusedTradesTeachNothingAndDockingCountsOnlyWhileDocked) {
    client.tutorial.Restart();
    client.dock.tradeWaiting = 5;
    client.OnPacket(Packet(test::JsonPacket(12, R"({"ok":false,"error":"Нет денег"})")));
    EXPECT_FALSE(client.tutorial.ctx.bought);
    client.dock.dockedAt = 2;
    client.UpdateTutorial();
    EXPECT_EQ(client.tutorial.ctx.dockedAt, 2);
    client.dock.dockedAt = -1;  // left port before the docking step came
    client.UpdateTutorial();
    EXPECT_EQ(client.tutorial.ctx.dockedAt, -1);
}

TEST_F(TutorialClient, CrossingTheTrainingWatersEdgeShowsTheBanner) {
    const HudBox zone{380, 224, 520, 34};  // where the layout puts it on a 1280 × 800 desktop
    client.frame.hud.zone = zone;

    client.UpdateTutorial();  // starting inside: no greeting
    EXPECT_TRUE(client.training.zoneWarn.empty());
    EXPECT_FALSE(client.ZoneBannerShown());

    client.own.myY = 8001;
    client.UpdateTutorial();
    EXPECT_EQ(client.training.zoneWarn, "ОПАСНЫЕ ВОДЫ — вас могут потопить и забрать груз");
    EXPECT_TRUE(Said(client.training.zoneWarn));
    EXPECT_TRUE(client.ZoneBannerShown());
    client.frame.hud.zone = {};
    EXPECT_FALSE(client.ZoneBannerShown());  // no box, no banner
    client.frame.hud.zone = zone;
    Frame(4.4);
    EXPECT_TRUE(client.ZoneBannerShown());
    Frame(0.2);
    EXPECT_FALSE(client.ZoneBannerShown());

    client.own.myY = 7000;
    client.UpdateTutorial();
    EXPECT_EQ(client.training.zoneWarn, "Учебные воды — здесь игроки не могут вас атаковать");
    EXPECT_TRUE(client.training.wasSafe);
    EXPECT_TRUE(client.ZoneBannerShown());
}

// The card's skip button ends the tutorial with one notice to the server and no spoken line.
class TutorialCard : public GuiFrames, public test::PlayingClient {
  protected:
    void SetUp() override {
        GuiFrames::SetUp();
        NeverOpenConnection();
        client.frame.uiScale = 1;
        client.frame.uiW = width;
        client.frame.uiH = height;
    }
    void TearDown() override {
        client.conn.ws.reset();
        GuiFrames::TearDown();
    }
};

TEST_F(TutorialCard, SkipSendsTheNoticeOnce) {
    const HudBox card{120, 70, 560, 76};
    client.frame.hud.tutorial = card;
    const auto body = [&] {
        plat::gui::SetScale(1);
        client.DrawTutorial();
    };
    Frame(body);
    EXPECT_FALSE(plat::gui::TextDrawn("Пропустить"));  // never started: no card

    client.tutorial.Restart();
    Frame(body);
    EXPECT_TRUE(plat::gui::TextDrawn("1 / 9"));
    EXPECT_TRUE(plat::gui::TextDrawn("Поднимите паруса"));
    bool unused = false;
    Click(card.x + card.w - 56, card.y + 37, body, unused);
    Frames(3, body);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>{C2S_TutorialDone});
    EXPECT_EQ(sent[0].what, "обучение пройдено");
    EXPECT_FALSE(client.tutorial.Running());
    EXPECT_TRUE(client.status.log.empty());
}

// A touch screen has no keys: the card never tells the player to press one.
TEST_F(TutorialCard, TouchHintsNameNoKeys) {
    client.frame.hud.tutorial = {120, 70, 560, 76};
    const auto body = [&] {
        plat::gui::SetScale(1);
        client.DrawTutorial();
    };
    const struct {
        int step;
        bool touch;
        const char* shown;
        const char* hidden;
    } cases[] = {
        {0, false, "Стрелка вверх", ""},      {0, true, "Кнопка ▲", "Стрелка вверх"},
        {2, false, "Откройте карту (K)", ""}, {2, true, "Откройте «Карта»", "(K)"},
        {3, true, "«Л» и «П»", ""},
    };
    for (const auto& k : cases) {
        plat::Input::State().touchSupported = k.touch;
        client.tutorial.step = k.step;
        Frame(body);
        EXPECT_TRUE(plat::gui::TextDrawn(k.shown)) << k.step << " " << k.touch;
        if (*k.hidden) {
            EXPECT_FALSE(plat::gui::TextDrawn(k.hidden)) << k.step << " " << k.touch;
        }
    }
    // Every hint that names a key or the arrows has its touch wording.
    for (const Tutorial::Step& s : Tutorial::Steps) {
        const std::string hint = s.hint;
        if (hint.find("(K)") != std::string::npos || hint.find("Стрелка") != std::string::npos) {
            EXPECT_TRUE(s.touchHint) << hint;
        }
        if (s.touchHint) {
            const std::string touch = s.touchHint;
            EXPECT_EQ(ScreenUi::WithoutKey(touch), touch);
            EXPECT_EQ(touch.find("Стрелка"), std::string::npos);
        }
    }
}

}  // namespace
