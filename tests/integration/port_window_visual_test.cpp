// The port window end to end, under Xvfb: the real windowed client is welcomed at the dock of
// Лебяжья Гавань, the loopback server says it is moored and sends a port state; the input script
// opens the market with M, waits for its texts, takes a shot, buys ten of a good with "+10", and the
// server answers the trade with a port result and a new state that the window then shows. On a
// desktop window the market is wide (one row a good), on a narrow one three lines a good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "ui/screen_fit.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMyId = 42;
constexpr int kPort = 1;  // Лебяжья Гавань

std::string StateJson(int gold, int rumHeld) {
    return R"({"port":{"id":1,"name":"Лебяжья Гавань","nation":"Англия"},"gold":)" + std::to_string(gold) +
           R"(,"cargoUsed":)" + std::to_string(rumHeld + 4) +
           R"(,"cargoCap":60,"hp":96,"maxHp":120,"goods":[)"
           R"({"id":2,"name":"Ром","buy":11,"sell":14,"stock":300,"held":)" +
           std::to_string(rumHeld) +
           R"(,"role":"produces"},)"
           R"({"id":5,"name":"Сахар","buy":20,"sell":26,"stock":45,"held":0,"role":"demands"},)"
           R"({"id":9,"name":"Железо","buy":30,"sell":41,"stock":80,"held":4,"role":"other"},)"
           R"({"id":11,"name":"Табак","buy":17,"sell":22,"stock":120,"held":0},)"
           R"({"id":14,"name":"Пряности","buy":60,"sell":75,"stock":9,"held":0,"role":"demands"}]})";
}

std::vector<uint8_t> StatePacket(int gold, int rumHeld) {
    return PacketWriter(11).Str16(StateJson(gold, rumHeld)).Take();
}

// The server's side of the market: a trade is recorded and answered as the game server answers it.
class Market {
  public:
    test::SeaServer::OnMessage Answer() {
        return [this](const std::vector<uint8_t>& in, test::GamePeer& peer, const test::ServerShip&) {
            if (in.empty() || in[0] != C2S_Trade) return;
            {
                std::lock_guard<std::mutex> lock(mu_);
                trades_.push_back(in);
            }
            peer.Send(PacketWriter(12).Str16(R"({"ok":true,"error":""})").Take());
            peer.Send(StatePacket(1250 - 140, 13));
        };
    }
    std::vector<std::vector<uint8_t>> Trades() {
        std::lock_guard<std::mutex> lock(mu_);
        return trades_;
    }

  private:
    std::mutex mu_;
    std::vector<std::vector<uint8_t>> trades_;
};

// The share of a rectangle's pixels that are dark (the window's box; its text is a minority).
double DarkShare(const test::Image& img, int x0, int y0, int x1, int y1) {
    int dark = 0, all = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, img.h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, img.w); ++x) {
            const uint8_t* p = img.at(x, y);
            dark += std::max({p[0], p[1], p[2]}) < 70;
            ++all;
        }
    return all ? double(dark) / all : 0;
}

struct Screen {
    const char* name;
    int w, h;
    std::vector<const char*> awaited;  // texts of this layout the script waits for
};

class PortWindowVisual : public testing::TestWithParam<Screen> {};

TEST_P(PortWindowVisual, TheMarketShowsThePortStateAndBuys) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    const Screen& s = GetParam();
    test::TempDir dir("kordavea-port-window");
    const std::string data = dir / "data";
    fs::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-port");

    const std::string shot = dir / "market.png", after = dir / "bought.png", script = dir / "market.txt";
    {
        std::ofstream f(script);
        f << "await port\ntap M\n"
             "await text \"Рынок · Лебяжья Гавань\"\n"
             "await text \"Золото: 1250     Трюм: 7 из 60     Корпус: 96 из 120\"\n";
        for (const char* t : s.awaited) f << "await text \"" << t << "\"\n";
        f << "wait 0.5\nshot " << shot
          << "\n"
             "button \"+10\"\n"
             "await text \"Золото: 1110     Трюм: 17 из 60\"\n"
             "wait 0.3\nshot "
          << after << "\nquit\n";
    }

    test::GameServer server;
    const float x = 4200 / 0.7f, y = 3360 / 0.7f;  // the port's dock, game units
    test::ClientRun run;
    Market market;
    {
        // Welcomed at the dock and moored at once, with the port's state.
        test::SeaServer sea(server, {.id = kMyId, .x = x, .y = y},
                            {.afterWelcome = {PacketWriter(13).I16(kPort).Take(), StatePacket(1250, 3)},
                             .onMessage = market.Answer()});
        run = test::RunWindowedClientOn(
            s.w, s.h,
            {"--data-dir", data, "--host", server.Host(), "--ca-file", server.CaFile(), "--size",
             std::to_string(s.w) + "x" + std::to_string(s.h), "--dpi", "96", "--input-script", script});
    }
    const std::vector<std::vector<uint8_t>> trades = market.Trades();
    const std::string& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out;
    if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS")) {
        fs::copy_file(shot, fs::path(keep) / (std::string("market-") + s.name + ".png"),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(after, fs::path(keep) / (std::string("market-") + s.name + "-bought.png"),
                      fs::copy_options::overwrite_existing);
    }
    // "+10" on the first good: one trade of ten of good 2.
    ASSERT_EQ(trades.size(), 1u) << out;
    EXPECT_EQ(trades[0], (std::vector<uint8_t>{C2S_Trade, 2, 0, 10, 0, 0, 0}));

    // The window's box stands at the right edge below the top bar, the screen left of it is the town.
    const test::Image img = test::LoadPng(shot);
    ASSERT_EQ(img.w, s.w) << out;
    ASSERT_EQ(img.h, s.h) << out;
    const float ui = ScreenFit::Scale(s.w, s.h, 96, false);
    const float vw = s.w / ui, vh = s.h / ui;
    const float w = std::min(SeaClient::PortTabW[0], vw - 24), h = std::min(SeaClient::PortTabH[0], vh - 70);
    const float wx = vw - w - 12;
    const int x0 = int((wx + 4) * ui), x1 = int((wx + w - 4) * ui), y0 = int(52 * ui),
              y1 = int((48 + h - 4) * ui);
    EXPECT_GT(DarkShare(img, x0, y0, x1, y1), 0.6) << "no window box; picture in " << shot;
}

INSTANTIATE_TEST_SUITE_P(Screens, PortWindowVisual,
                         testing::Values(Screen{"wide",
                                                1280,
                                                800,
                                                {"Товар", "в трюме", "−всё",
                                                 "Зелёное — порт производит, жёлтое — нуждается"}},
                                         Screen{"narrow", 600, 720, {"куплю 11", "в трюме 3", "запас 300"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
