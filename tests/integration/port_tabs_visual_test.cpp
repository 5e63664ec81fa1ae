// Every tab of the port window under Xvfb, as a player sees it: the real windowed client is moored at
// Лебяжья Гавань by the loopback server, which sends one port state that fills every tab and leaves
// the first request of each tab with a state of its own unanswered (the tab says it is waiting) and
// answers "Спросить" with a full state. The input script opens the market with M and walks into each
// building by its door, the auction's three sub-tabs and the flag locker's confirmation too, waits
// for the tab's texts, takes a shot and writes the drawn texts at the top of the body and scrolled
// to its end, on a desktop and on a phone held upright. In every view the window's texts stay inside
// it, no two overlap and every caption fits its button, and the panels the window lies over do not
// show through it. KORDAVEA_KEEP_SHOTS=DIR keeps the pictures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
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
#include "ui/hud.h"
#include "ui/port/port_window.h"
#include "ui/screen_fit.h"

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

constexpr const char* kTavern = R"({"crew":18,"crewMax":30,"hirePrice":14,
  "contract":{"title":"Сахар в Гавану","detail":"40 бочек сахара до послезавтрашнего полудня","reward":1200},
  "canDeliver":false,"rumors":["В Гаване ждут серебряный флот","У мыса Горн видели чёрный флаг"]})";
constexpr const char* kGovernor = R"({"exists":true,"nationName":"Англия","rep":120,"repLabel":"уважают",
  "need":100,"canEnlist":true,"serving":false,"discount":10,"sellBonus":2.5,
  "flag":{"kind":1,"own":"Англия","mayPirate":true,"pirateRep":-100},
  "contract":{"title":"Конвой в Порт-Ройал","detail":"довести два галеона","reward":2500,"done":false}})";
constexpr const char* kProduction = R"({"gold":1250,"licences":1,"slots":2,"max":5,"licencePrice":4000,
  "licenceRep":50,"rep":60,"victuals":12,"settled":"За сутки на склад легло 24 бочки рома",
  "buildings":[{"id":1,"name":"Винокурня","level":2,"here":true,"perHour":6,"goldPerUnit":11,"upgrade":800},
    {"id":2,"name":"Лесопилка","level":1,"here":false,"portName":"Гавана","perHour":3,"goldPerUnit":9,"upgrade":400}],
  "canBuild":[{"good":14,"name":"Сахароварня","material":"тростник","cost":600},
    {"good":3,"name":"Пивоварня","material":"ячмень","cost":500,"already":true}]})";

// An auction floor of many lots, goods to list and orders of every kind.
std::string AuctionJson() {
    std::string lots;
    for (int i = 0; i < 60; ++i)
        lots += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i + 1) + R"(,"title":"Ром ×)" +
                std::to_string(i + 5) + R"(","detail":)" +
                (i % 3 ? R"("")" : R"("со склада Лебяжьей Гавани")") + R"(,"price":)" +
                std::to_string(100 + 7 * i) + R"(,"side":)" + std::to_string(i % 2) +
                R"(,"seller":"Барон Продавец","mine":)" + (i % 5 ? "false" : "true") + "}";
    return R"({"port":"Лебяжья Гавань","gold":1250,"feePercent":5,"hasStore":true,"lots":[)" + lots +
           R"(],"cargo":[{"good":2,"name":"Ром","qty":40},{"good":5,"name":"Сахар","qty":12}],
  "ships":[{"id":7,"name":"Ласточка","detail":"шлюп, 8 орудий"}],
  "orderGoods":[{"good":2,"name":"Ром","min":9},{"good":5,"name":"Сахар","min":14}],
  "orderGuns":[{"cannon":3,"name":"Каронада","min":150}],"orderShips":[{"cls":2,"name":"Фрегат","min":9000}]})";
}

// The server's side of the services: the first state request of each is left unanswered, so the tab
// shows that it waits; "Спросить" and every later request get the full state.
class Services {
  public:
    test::SeaServer::OnMessage Answer() {
        return [this](const std::vector<uint8_t>& in, test::GamePeer& peer, const test::ServerShip&) {
            if (in.size() < 2 || in[1] != 0) return;  // only the state requests (sub-op 0)
            struct Reply {
                uint8_t ask, reply;
                std::string json;
            };
            const Reply replies[] = {{C2S_Store, 27, kStore},
                                     {C2S_Tavern, 26, kTavern},
                                     {C2S_Governor, 30, kGovernor},
                                     {C2S_Auction, 32, AuctionJson()},
                                     {C2S_Production, 35, kProduction}};
            for (const Reply& r : replies) {
                if (in[0] != r.ask) continue;
                std::lock_guard<std::mutex> lock(mu_);
                if (asked_[r.ask]++ > 0) peer.Send(PacketWriter(r.reply).Str16(r.json).Take());
            }
        };
    }

  private:
    std::mutex mu_;
    std::map<uint8_t, int> asked_;
};

// One view of a tab: how it is reached from the one before, the texts awaited in it, and whether it
// is also looked at scrolled to the body's end.
struct View {
    std::string name;
    std::vector<std::string> steps;  // script lines that bring the view
    std::vector<std::string> texts;  // awaited
    bool end = true;
};
struct Tab {
    int tab;
    const char* door;  // nullptr: the market, opened with M
    const char* title;
    std::vector<View> views;
};

const std::vector<Tab>& Tabs() {
    static const std::vector<Tab> tabs = {
        {0, nullptr, "Рынок", {{"market", {}, {"Ром", "Зелёное — порт производит, жёлтое — нуждается"}}}},
        {1,
         "Погреб",
         "Погреб",
         {{"magazine",
           {},
           {"Погреб: 40 из 120     Орудий: 6 из 12", "Книппели (заряжено)", "    рвут паруса и снасти"}}}},
        {2,
         "Оружейная",
         "Оружейная",
         {{"armoury",
           {},
           {"На борту: 6 из 12     Л 3 · П 3", "Сменить 1200", "    не встанет на этот класс"}}}},
        {3,
         "Корабль",
         "Корабль",
         {{"ship", {}, {"Экипаж: 18 из 30", "Починить 24 прочности — 72 золота", "Починить капитально"}}}},
        {4,
         "Склад",
         "Склад",
         {{"store-waiting", {}, {"Состояние склада ещё не пришло"}, false},
          {"store",
           {"button \"Спросить\""},
           {"Склад 2 уровня: 30 из 200      Трюм: 7 из 60", "Расширить до 400 — 900 золота",
            "забрать всё"}}}},
        {5,
         "Верфь",
         "Верфь",
         {{"shipyard", {}, {"На стапеле:", "Бриг — Лебяжья Гавань", "Заложить", "Ласточка"}}}},
        {6,
         "Мастерская",
         "Мастерская",
         {{"workshop",
           {},
           {"Передел сырья:", "Доски ×5", "Литейная. На складе: железо 40, доски 12, порох 30"}}}},
        {7,
         "Таверна",
         "Таверна",
         {{"tavern-waiting", {}, {"Состояние таверны ещё не пришло"}, false},
          {"tavern", {"button \"Спросить\""}, {"Поручение: Сахар в Гавану", "    награда 1200"}}}},
        {8,
         "Аукцион",
         "Аукцион",
         {{"auction-waiting", {}, {"Торг ещё не пришёл"}, false},
          {"auction-floor", {"button \"Спросить\""}, {"Ром ×5", "Барон Продавец"}},
          {"auction-list", {"button \"Выставить\""}, {"Ласточка"}},
          {"auction-order", {"button \"Заказать\""}, {"Фрегат"}}}},
        {9,
         "Резиденция",
         "Резиденция",
         {{"residence-waiting", {}, {"Резиденция ещё не ответила"}, false},
          {"residence", {"button \"Спросить\""}, {"Поднять чёрный флаг", "Конвой в Порт-Ройал"}},
          {"residence-black-flag", {"button \"Поднять чёрный флаг\""}, {"Да, поднять", "Передумал"}}}},
        {10,
         "Архитектор",
         "Здания",
         {{"architect-waiting", {}, {"Архитектор ещё не ответил"}, false},
          {"architect", {"button \"Спросить\""}, {"За сутки на склад легло 24 бочки рома", "Сахароварня"}}}},
        {11,
         "Банк",
         "Банк",
         {{"bank", {}, {"На вкладе: 5000", "Золото при себе тонет вместе с кораблём. Вклад — нет."}}}},
        {12, "Красильня", "Красильня", {{"dyeworks", {}, {"Ливрея капитана"}}}},
    };
    return tabs;
}

struct Screen {
    const char* name;
    int w, h, dpi;
    bool touch;
};

class PortTabsVisual : public testing::TestWithParam<Screen> {};

struct Drawn {
    std::string text;
    float x, y, w, h, need;
    bool widget;
    bool Meets(const Drawn& o) const {
        const float ox = std::min(x + w, o.x + o.w) - std::max(x, o.x);
        const float oy = std::min(y + h, o.y + o.h) - std::max(y, o.y);
        return ox > 1 && oy > 1;
    }
};

std::vector<Drawn> LoadTexts(const std::string& path) {
    std::vector<Drawn> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        out.push_back(
            {j.at("text"), j.at("x"), j.at("y"), j.at("w"), j.at("h"), j.at("need"), j.at("widget")});
    }
    return out;
}

// The window's rectangle in pixels on a screen of s at tab, as the window places itself.
struct Box {
    float x0, y0, x1, y1, scale;
};
Box WindowBox(const Screen& s, int tab) {
    const float ui = ScreenFit::Scale(s.w, s.h, static_cast<float>(s.dpi), s.touch);
    const float vw = s.w / ui, vh = s.h / ui;
    // The captain card as the HUD places it in port: the window starts under it where it would cut it.
    Hud hud;
    HudState st;
    st.touch = s.touch;
    st.docked = true;
    st.mmPerUnit = s.touch ? ui / static_cast<float>(s.dpi) * 25.4f : 0;
    HudLayout::Place(hud, vw, vh, st);
    HudLayout::Settle(hud);
    const float top = PortDeck::TopBelow(vw, hud.card.xMax(), hud.card.yMax(), tab);
    const float w = std::min(SeaClient::PortTabW[static_cast<size_t>(tab)], vw - 24);
    const float h = std::min(SeaClient::PortTabH[static_cast<size_t>(tab)], vh - top - 22);
    return {(vw - w - 12) * ui, top * ui, (vw - 12) * ui, (top + h) * ui, ui};
}

// The texts of one view against its window: inside it, apart from each other, captions that fit, and
// what the window lies over hidden by it (where there is a picture).
void CheckView(const std::string& name, const Box& b, const std::vector<Drawn>& all, const test::Image& img,
               const std::string& title) {
    SCOPED_TRACE(name);
    const auto inWindow = [&](const Drawn& t) {
        return t.x < b.x1 && t.x + t.w > b.x0 && t.y < b.y1 && t.y + t.h > b.y0;
    };
    // The window draws from its title on; what came before lies under it.
    const auto first = std::find_if(all.begin(), all.end(), [&](const Drawn& t) {
        return t.text.find(title + " · ") == 0 && inWindow(t);
    });
    ASSERT_NE(first, all.end()) << "no window title";
    EXPECT_NEAR(first->y, b.y0 + 8 * b.scale, 6 * b.scale) << "the window is not where it was looked for";
    std::vector<Drawn> front, under;
    for (auto it = all.begin(); it != all.end(); ++it)
        if (inWindow(*it)) (it < first ? under : front).push_back(*it);
    ASSERT_GT(front.size(), 3u);
    float line = 1e9f;
    for (const Drawn& t : front)
        if (!t.widget) line = std::min(line, t.h);
    for (const Drawn& t : front) {
        SCOPED_TRACE(t.text);
        EXPECT_GE(t.x, b.x0 - 0.5f) << "past the window's left edge";
        EXPECT_LE(t.x + t.w, b.x1 + 0.5f) << "past the window's right edge";
        EXPECT_LE(t.y + t.h, b.y1 + 0.5f) << "below the window";
        if (t.h < line - 0.5f) continue;  // cut by the scroll view's edge
        if (t.widget) {
            EXPECT_LE(t.need, t.w - 2 * b.scale) << "the caption does not fit its button";
        } else if (t.h < 1.6f * line) {
            EXPECT_LE(t.need, t.w + 3 * b.scale) << "the text runs out of its cell";  // glyph rounding
        }
    }
    for (size_t i = 0; i < front.size(); ++i)
        for (size_t j = i + 1; j < front.size(); ++j)
            EXPECT_FALSE(front[i].Meets(front[j]))
                << "«" << front[i].text << "» overlaps «" << front[j].text << "»";
    // A text under the window, away from the window's own: nothing of it shows through the box.
    if (img.px.empty()) return;
    const int inset = static_cast<int>(std::ceil(4 * b.scale));
    for (const Drawn& t : under) {
        if (std::any_of(front.begin(), front.end(), [&](const Drawn& f) { return f.Meets(t); })) continue;
        const int x0 = std::max(static_cast<int>(t.x), static_cast<int>(b.x0) + inset);
        const int x1 = std::min(static_cast<int>(t.x + t.w), static_cast<int>(b.x1) - inset);
        const int y0 = std::max(static_cast<int>(t.y), static_cast<int>(b.y0) + inset);
        const int y1 = std::min(static_cast<int>(t.y + t.h), static_cast<int>(b.y1) - inset);
        int lo = 255, hi = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = img.at(x, y);
                lo = std::min<int>(lo, p[2]);
                hi = std::max<int>(hi, p[2]);
            }
        if (lo <= hi) {
            EXPECT_LE(hi - lo, 6) << "«" << t.text << "» shows through the window";
        }
    }
}

TEST_P(PortTabsVisual, EveryTabIsDrawnWholeInsideItsWindow) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    const Screen& s = GetParam();
    test::TempDir dir("kordavea-port-tabs");
    const std::string data = dir / "data";
    fs::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-port-tabs");

    const std::string script = dir / "tabs.txt";
    struct Taken {
        std::string name;
        int tab;
        const char* title;
        bool shot;
    };
    std::vector<Taken> taken;
    {
        std::ofstream f(script);
        f << "await port\nwait 1.5\n";
        // A view's texts, and its picture unless it is the body's end (the same panels lie under it).
        const auto take = [&](const std::string& name, int tab, const char* title, bool shot) {
            f << "wait 0.1\n";
            if (shot) f << "shot " << (dir / (name + ".png")) << "\n";
            f << "texts " << (dir / (name + ".txt")) << "\n";
            taken.push_back({name, tab, title, shot});
        };
        for (const Tab& t : Tabs()) {
            if (t.door)
                f << "door \"" << t.door << "\"\n";
            else
                f << "tap M\n";
            f << "await text \"" << t.title << " · Лебяжья Гавань\"\n";
            const Box b = WindowBox(s, t.tab);
            for (const View& v : t.views) {
                for (const std::string& step : v.steps) f << step << "\n";
                for (const std::string& text : v.texts) f << "await text \"" << text << "\"\n";
                take(v.name, t.tab, t.title, true);
                if (!v.end) continue;
                // The pointer on the title row, the wheel down to the body's end, and back up.
                f << "click " << (b.x0 / b.scale + 20) << " " << (b.y0 / b.scale + 14) << "\nwheel -400\n";
                take(v.name + "-end", t.tab, t.title, false);
                f << "wheel 800\n";
            }
            f << "button \"Закрыть\"\n";
        }
        f << "quit\n";
    }
    test::GameServer server;
    const float x = 4200 / 0.7f, y = 3360 / 0.7f;  // the port's dock, game units
    test::ClientRun run;
    Services services;
    {
        test::SeaServer sea(
            server, {.id = kMyId, .x = x, .y = y},
            {.afterWelcome = {PacketWriter(13).I16(kPort).Take(), PacketWriter(11).Str16(kState).Take()},
             .onMessage = services.Answer()});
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
    for (const Taken& t : taken) {
        test::Image img;
        if (t.shot) {
            const std::string shot = dir / (t.name + ".png");
            img = test::LoadPng(shot);
            ASSERT_EQ(img.w, s.w) << t.name;
            ASSERT_EQ(img.h, s.h) << t.name;
            if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS"))
                fs::copy_file(shot, fs::path(keep) / (std::string("tab-") + s.name + "-" + t.name + ".png"),
                              fs::copy_options::overwrite_existing);
        }
        CheckView(t.name, WindowBox(s, t.tab), LoadTexts(dir / (t.name + ".txt")), img, t.title);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PortTabsVisual,
                         testing::Values(Screen{"desktop", 1280, 800, 96, false},
                                         Screen{"phone", 720, 1280, 320, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
