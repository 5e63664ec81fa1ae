// The port's ship and property tabs and its shipyard and workshop under Xvfb, as a player sees them:
// the real windowed client is moored at Лебяжья Гавань by the loopback server, which sends one port
// state that fills every tab and answers the warehouse's request with a warehouse. The input script
// walks into each building by its door, waits for the tab's texts and takes a shot, on a desktop and
// on a phone held upright. KORDAVEA_KEEP_SHOTS=DIR keeps the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/secure_store.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/png_image.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMyId = 42;
constexpr int kPort = 1;  // Лебяжья Гавань

const char* kState = R"({"port":{"id":1,"name":"Лебяжья Гавань"},"gold":1250,"cargoUsed":7,"cargoCap":60,
  "hp":96,"maxHp":120,"crew":18,"crewMax":30,"goods":[{"id":2,"name":"Ром","buy":11,"sell":14,"stock":300}],
  "repair":{"hp":24,"cost":72},"capitalRepair":{"gold":800,"parts":[{"name":"Доски","need":20,"have":25},
    {"name":"Железо","need":10,"have":4}]},
  "ammoType":1,"ammoTotal":40,"ammoCap":120,"guns":6,"gunSlots":12,"gunsPort":3,"gunsStarboard":3,
  "ammo":[{"type":0,"name":"Ядра","price":2,"held":30},
          {"type":1,"name":"Книппели","price":5,"held":10,"note":"рвут паруса и снасти"},
          {"type":2,"name":"Картечь","price":4,"held":0}],
  "cannons":[{"type":1,"name":"Фальконет","price":150,"damage":6,"range":240,"reload":4,"owned":true,
      "allowed":true,"inShop":true,"canAdd":true},
    {"type":4,"name":"Карронада","price":450,"damage":12,"range":300,"reload":2.5,"allowed":true,
      "rearm":1200,"inShop":true},
    {"type":6,"name":"Длинная пушка","price":900,"damage":16,"range":520,"reload":6.25,"inShop":true},
    {"type":7,"name":"Мортира","price":700,"damage":20,"range":600,"reload":9,"allowed":true}],
  "hasStore":true,"bank":5000,
  "orders":[{"id":40,"name":"Бриг","portName":"Лебяжья Гавань","here":true,"leftMs":125000},
    {"id":41,"name":"Шлюп","portName":"Лебяжья Гавань","here":true,"ready":true}],
  "build":[{"cls":3,"name":"Бриг","gold":900,"minutes":30,"parts":[{"name":"Доски","need":50,"have":60},
      {"name":"Парусина","need":10,"have":10}]},
    {"cls":4,"name":"Фрегат","gold":3000,"minutes":90}],
  "fleet":[{"id":7,"name":"Ласточка","here":true,"hp":80,"maxHp":100,"guns":8,"crew":20,"crewMax":22,
      "cargo":5,"cargoCap":40}],
  "fleetAll":[{"id":7,"name":"Ласточка","here":true},{"id":9,"name":"Гром","portName":"Нассау","wrecked":true}],
  "craft":[{"index":2,"out":"Доски","count":5,"from":[{"name":"Лес","need":2,"have":9}],"can":4},
    {"index":3,"out":"Порох","count":1,"gold":15,"from":[{"name":"Сера","need":1,"have":0},
      {"name":"Уголь","need":2,"have":5}]}],
  "cast":{"iron":40,"boards":12,"powder":30,
    "guns":[{"cannon":4,"name":"Карронада","iron":20,"boards":5,"gold":100,"buyPrice":450,"can":2}],
    "ammo":[{"ammo":1,"name":"Книппели","batch":20,"iron":5,"powder":10,"gold":10,"buyPrice":100}]}})";

const char* kStore = R"({"exists":true,"gold":1250,"level":2,"used":30,"cap":200,"hold":{"used":7,"cap":60},
  "upgrade":{"price":900,"cap":400},
  "goods":[{"id":2,"name":"Ром","stored":20,"held":3},{"id":5,"name":"Сахар","stored":10,"held":0},
    {"id":9,"name":"Железо","stored":0,"held":4}],
  "onShip":{"type":1,"name":"Фальконет","guns":6,"slots":12},"guns":[{"type":4,"name":"Карронада","stored":2}]})";

struct Tab {
    const char* door;
    std::vector<const char*> texts;  // awaited in the tab
};
const Tab kTabs[] = {
    {"Погреб", {"Погреб: 40 из 120     Орудий: 6 из 12", "Книппели (заряжено)", "    рвут паруса и снасти"}},
    {"Оружейная", {"На борту: 6 из 12     Л 3 · П 3", "Сменить 1200", "    не встанет на этот класс"}},
    {"Корабль", {"Экипаж: 18 из 30", "Починить 24 прочности — 72 золота", "Починить капитально"}},
    {"Склад",
     {"Склад 2 уровня: 30 из 200      Трюм: 7 из 60", "Расширить до 400 — 900 золота", "забрать всё"}},
    {"Верфь", {"На стапеле:", "Бриг — Лебяжья Гавань", "Заложить", "Ласточка"}},
    {"Мастерская", {"Передел сырья:", "Доски ×5", "Литейная. На складе: железо 40, доски 12, порох 30"}},
    {"Банк", {"На вкладе: 5000", "Золото при себе тонет вместе с кораблём. Вклад — нет."}},
};

struct Screen {
    const char* name;
    int w, h, dpi;
    bool touch;
};

class PortTabsVisual : public testing::TestWithParam<Screen> {};

TEST_P(PortTabsVisual, EachBuildingOpensItsTabDrawnWhole) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    const Screen& s = GetParam();
    test::TempDir dir("kordavea-port-tabs");
    const std::string data = dir / "data";
    fs::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-port-tabs");

    const std::string script = dir / "tabs.txt";
    {
        std::ofstream f(script);
        f << "await port\nwait 1.5\n";
        for (const Tab& t : kTabs) {
            f << "door \"" << t.door << "\"\nawait text \"" << t.door << " · Лебяжья Гавань\"\n";
            for (const char* text : t.texts) f << "await text \"" << text << "\"\n";
            f << "wait 0.3\nshot " << (dir / (std::string(t.door) + ".png"))
              << "\nbutton \"Закрыть\"\nwait 0.3\n";
        }
        f << "quit\n";
    }
    test::GameServer server;
    const float x = 4200 / 0.7f, y = 3360 / 0.7f;  // the port's dock, game units
    test::ClientRun run;
    {
        test::SeaServer sea(
            server, {.id = kMyId, .x = x, .y = y},
            {.afterWelcome = {PacketWriter(13).I16(kPort).Take(), PacketWriter(11).Str16(kState).Take()},
             .onMessage = [](const std::vector<uint8_t>& in, test::GamePeer& peer, const test::ServerShip&) {
                 if (in.size() >= 2 && in[0] == C2S_Store && in[1] == StoreOp_State)
                     peer.Send(PacketWriter(27).Str16(kStore).Take());
             }});
        std::vector<std::string> args = {"--data-dir",     data,
                                         "--host",         server.Host(),
                                         "--ca-file",      server.CaFile(),
                                         "--size",         std::to_string(s.w) + "x" + std::to_string(s.h),
                                         "--dpi",          std::to_string(s.dpi),
                                         "--input-script", script};
        if (s.touch) args.push_back("--touch");
        run = test::RunWindowedClientOn(s.w, s.h, args);
    }
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const Tab& t : kTabs) {
        const std::string shot = dir / (std::string(t.door) + ".png");
        const test::Image img = test::LoadPng(shot);
        EXPECT_EQ(img.w, s.w) << t.door;
        EXPECT_EQ(img.h, s.h) << t.door;
        if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS"))
            fs::copy_file(shot, fs::path(keep) / (std::string("tab-") + s.name + "-" + t.door + ".png"),
                          fs::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PortTabsVisual,
                         testing::Values(Screen{"desktop", 1280, 800, 96, false},
                                         Screen{"phone", 720, 1280, 320, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
