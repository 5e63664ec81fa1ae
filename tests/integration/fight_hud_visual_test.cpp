// A fight under Xvfb: the real windowed client at sea with a pirate ahead off its starboard bow, within
// its guns' range. The HUD gives the range over the salvo panel; Space fires, the loopback server
// answers with the volley and its hits on the pirate, as a game server does; a mark with the damage
// shows where they struck, plain at the chase camera's distance, and the news says what they did.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/sea_client.h"
#include "platform/secure_store.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/png_image.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"

namespace {

constexpr float kX = 9000, kY = 3000;  // open water
constexpr uint32_t kMyId = 42, kPirate = 60;
// The pirate, ahead to starboard within the starboard sector (58° off the bow) and the 6-pounder's
// range, where the chase camera sees it.
constexpr float kPx = kX + 130, kPy = kY + 210;

// The volley of the own ship as soon as an input message carries the fire flag, and at once the
// hits of two of its balls on the pirate's side facing the own ship.
test::SeaServer::OnMessage FireAndHit(std::atomic<int>& volleys) {
    return [&volleys](const std::vector<uint8_t>& in, test::GamePeer& peer, const test::ServerShip& me) {
        if (in.size() == 16 && in[0] == 1 && in[5] == 0 && in[9] == 1 && volleys == 0) {
            PacketWriter v(S2C_Volley);
            v.U32(1).U32(kMyId).F32(me.x).F32(me.y).Angle(me.h).I8(1).U8(0).U8(8).U8(1).U32(77);
            peer.Send(v.Take());
            PacketWriter h(S2C_Hits);
            h.U8(2);
            h.U32(1).U8(3).U32(kPirate).F32(kPx - 6).F32(kPy - 8).U16(9);
            h.U32(1).U8(5).U32(kPirate).F32(kPx + 6).F32(kPy - 8).U16(5);
            peer.Send(h.Take());
            ++volleys;
        }
    };
}

// The hit mark's gold: neither the sea, the sky, the arcs nor the hull are so bright and warm.
bool Mark(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    return r > 190 && g > 150 && r - b > 90;
}

int Count(const test::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += Mark(img.at(x, y)) ? 1 : 0;
    return n;
}

TEST(FightHudVisual, RangeStrikesOnTheTargetAndTheDamageInTheNews) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-fight");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-fight");

    const std::string before = dir / "before.png", struck = dir / "struck.png", news = dir / "news.png",
                      script = dir / "fight.txt";
    std::ofstream(script) << "await sea\n"
                             "await text \"Цель: 247 ед.\"\n"
                             "await text \"в секторе П\"\n"
                             "wait 1\n"
                             "shot "
                          << before
                          << "\n"
                             "tap Space\n"
                             "wait 0.3\n"
                             "shot "
                          << struck
                          << "\n"
                             "await text \"Попадание по «Соколов 1»: −14\"\n"
                             "shot "
                          << news
                          << "\n"
                             "quit\n";

    test::GameServer server;
    std::atomic<int> volleys{0};
    test::ClientRun run;
    {
        test::SeaServer::Script sea;
        sea.afterWelcome = {
            test::NamesPacket({{.id = kPirate, .tag = "", .nation = 0, .role = 3, .nick = "Соколов 1"}})};
        sea.others = [](float) { return std::vector<test::SeaShip>{{kPirate, kPx, kPy, 0, 0, 0, 0}}; };
        sea.onMessage = FireAndHit(volleys);
        test::SeaServer peer(server, {.id = kMyId, .x = kX, .y = kY}, std::move(sea));
        run = test::RunWindowedClient({"--data-dir", data, "--host", server.Host(), "--ca-file",
                                       server.CaFile(), "--size", "1280x800", "--input-script", script});
    }
    const std::string& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out;
    ASSERT_EQ(volleys.load(), 1) << "no input message carried the fire flag: " << out;

    if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS")) {  // for a look at a failing run
        for (const auto& [from, name] :
             {std::pair{before, "fight-before.png"}, std::pair{struck, "fight-struck.png"},
              std::pair{news, "fight-news.png"}})
            std::filesystem::copy_file(from, std::string(keep) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    const test::Image a = test::LoadPng(before), b = test::LoadPng(struck);
    ASSERT_EQ(a.w, 1280) << out;
    ASSERT_EQ(b.w, 1280) << out;
    // The camera looks ahead from astern: the pirate lies ahead to the right, under the top bar and
    // right of the training waters' banner.
    const int marksBefore = Count(a, 920, 60, 1280, 320), marksAfter = Count(b, 920, 60, 1280, 320);
    SCOPED_TRACE(testing::Message() << "mark pixels " << marksBefore << " → " << marksAfter);
    EXPECT_GT(marksAfter, marksBefore + 40);
}

}  // namespace
