// The HUD at sea under Xvfb, on a desktop window and on a phone's screen in both orientations: the
// real windowed client is welcomed by the loopback server, which then sends the captain, the purse,
// the online count, the wind, both broadsides reloading and a chat line, as a game server does. The
// input script waits until the widgets show those values, dumps the layout and takes a shot; every
// box of the dump must hold its panel in the picture, and the touch layouts their touch controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "platform/secure_store.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/png_image.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kMyId = 42;
constexpr float kX = 9000, kY = 3000;  // open water, outside the training waters

std::vector<std::vector<uint8_t>> LiveValues() {
    std::vector<std::vector<uint8_t>> out;
    PacketWriter captain(16);
    captain.Str16(R"({"nick":"Кэп Тестов","level":7,"xpCur":340,"xpNeed":900,"xpRatio":0.38,)"
                  R"("gold":4321,"tokens":0,"crew":{"now":58,"max":80},"guns":{"now":14,"max":16}})");
    out.push_back(captain.Take());
    PacketWriter purse(37);
    purse.U32(4321).U16(0);
    out.push_back(purse.Take());
    PacketWriter online(24);
    online.U16(17).U16(24);
    out.push_back(online.Take());
    PacketWriter wind(19);
    wind.Angle(1.2f);
    out.push_back(wind.Take());
    PacketWriter reload(8);
    reload.U16(60000).U16(60000);  // both sides a minute from ready: the whole run
    out.push_back(reload.Take());
    PacketWriter chat(6);
    chat.Str("Боцман").Str("Паруса к ветру!");
    out.push_back(chat.Take());
    return out;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A box of the dump ([x, y, w, h] in UI units) in pixels; empty when the box is empty.
Box Pixels(const nlohmann::json& dump, const char* name, float scale) {
    const auto& b = dump.at(name);
    const float w = b.at(2).get<float>(), h = b.at(3).get<float>();
    if (w <= 0 || h <= 0) return {};
    return {int(b.at(0).get<float>() * scale) + 2, int(b.at(1).get<float>() * scale) + 2,
            int((b.at(0).get<float>() + w) * scale) - 2, int((b.at(1).get<float>() + h) * scale) - 2};
}

// The share of a box's pixels that are the dark panel ink (text and bars are a minority).
double InkShare(const test::Image& img, Box b) {
    int ink = 0, all = 0;
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, img.h); ++y)
        for (int x = std::max(b.x0, 0); x < std::min(b.x1, img.w); ++x) {
            const uint8_t* p = img.at(x, y);
            ink += std::max({p[0], p[1], p[2]}) < 70;
            ++all;
        }
    return all ? double(ink) / all : 0;
}

struct Screen {
    const char* name;
    int w, h;
    bool touch;
    std::vector<const char*> boxes;    // must hold a panel
    std::vector<const char*> awaited;  // texts the script waits for
};

class HudVisual : public testing::TestWithParam<Screen> {};

TEST_P(HudVisual, EveryBoxShowsItsWidgetWithLiveValues) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    const Screen& s = GetParam();
    test::TempDir dir("kordavea-hud");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-hud");

    const std::string shot = dir / "hud.png", dump = dir / "hud.json", script = dir / "hud.txt";
    {
        std::ofstream f(script);
        f << "await sea\n";
        for (const char* t : s.awaited) f << "await text \"" << t << "\"\n";
        f << "wait 0.5\nshot " << shot << "\nquit\n";
    }

    test::GameServer server;
    test::ServerShip me;
    me.id = kMyId;
    me.x = kX;
    me.y = kY;
    std::vector<std::string> args{"--data-dir",     data,
                                  "--host",         server.Host(),
                                  "--ca-file",      server.CaFile(),
                                  "--size",         std::to_string(s.w) + "x" + std::to_string(s.h),
                                  "--input-script", script,
                                  "--dump-hud",     dump};
    if (s.touch) {
        args.push_back("--touch");
        args.push_back("--dpi");
        args.push_back("400");
    }
    test::ClientRun run;
    {
        test::SeaServer sea(server, me, LiveValues());
        run = test::RunWindowedClientOn(s.w, s.h, args);
    }
    const std::string& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out;

    if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS"))
        std::filesystem::copy_file(shot, std::string(keep) + "/hud-" + s.name + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(dump);
    ASSERT_TRUE(in) << "no layout dump: " << out;
    const nlohmann::json hud = nlohmann::json::parse(in);
    const test::Image img = test::LoadPng(shot);
    if (s.touch) {
        EXPECT_GT(hud.at("state").at("mmPerUnit").get<float>(), 0) << "the phone's density was not used";
    }
    ASSERT_EQ(img.w, s.w) << out;
    ASSERT_EQ(img.h, s.h) << out;
    const float scale = float(s.w) / hud.at("vw").get<float>();
    for (const char* name : s.boxes) {
        Box b = Pixels(hud, name, scale);
        // The news panel stands on the box's bottom, as tall as its lines: at least one.
        if (std::string(name) == "news") b.y0 = std::max(b.y0, b.y1 - int(20 * scale));
        ASSERT_LT(b.x0, b.x1) << name << " is empty in the layout";
        EXPECT_GT(InkShare(img, b), 0.45) << name << " shows no panel";
    }
    // The desktop's layout is the reference one, box by box.
    if (!s.touch) {
        struct Want {
            const char* name;
            float x, y, w, h;
        };
        std::vector<Want> want = {{"card", 12, 12, 250, 78},          {"bar", 432, 12, 836, 30},
                                  {"hover", 1125.8f, 44, 139.2f, 18}, {"salvo", 1128, 648, 132, 132},
                                  {"status", 310, 744, 660, 44},      {"chat", 12, 760, 286, 28},
                                  {"minimap", 12, 98, 250, 250}};
        if (!hud.at("state").at("tutorial").get<bool>()) {
            want.push_back({"news", 840, 490, 420, 150});
            want.push_back({"zone", 380, 224, 520, 34});
        }
        for (const Want& w : want) {
            const auto& b = hud.at(w.name);
            EXPECT_NEAR(b.at(0).get<float>(), w.x, 0.01f) << w.name;
            EXPECT_NEAR(b.at(1).get<float>(), w.y, 0.01f) << w.name;
            EXPECT_NEAR(b.at(2).get<float>(), w.w, 0.01f) << w.name;
            EXPECT_NEAR(b.at(3).get<float>(), w.h, 0.01f) << w.name;
        }
    }
    // Between the boxes the sea and the ship are seen, not a panel.
    const Box middle{s.w / 2 - 40, s.h / 2 - 40, s.w / 2 + 40, s.h / 2 + 40};
    EXPECT_LT(InkShare(img, middle), 0.3);
}

INSTANTIATE_TEST_SUITE_P(Screens, HudVisual,
                         testing::Values(Screen{"desktop",
                                                1280,
                                                800,
                                                false,
                                                {"card", "bar", "minimap", "status", "salvo", "news", "chat"},
                                                {"Кэп Тестов", "4321", "17 в море", "58 / 80", "ЗАЛП",
                                                 "Паруса к ветру!", "Enter — чат"}},
                                         Screen{"phone-landscape",
                                                2400,
                                                1080,
                                                true,
                                                {"card", "bar", "minimap", "status", "salvo", "rudderL",
                                                 "rudderR", "sailUp", "sailDown", "chat"},
                                                {"Кэп Тестов", "4321", "ЗАЛП", "Чат", "◀", "▲"}},
                                         Screen{"phone-portrait",
                                                1080,
                                                2400,
                                                true,
                                                {"card", "bar", "status", "salvo", "rudderL", "rudderR",
                                                 "sailUp", "sailDown", "chat"},
                                                {"Кэп Тестов", "ЗАЛП", "Чат", "◀", "▲"}}),
                         [](const testing::TestParamInfo<Screen>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
