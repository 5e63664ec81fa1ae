// Ships at sea under Xvfb: the real windowed client signs in with a stored token, is welcomed by the
// loopback server in open water and driven by an input script; the server moves the own ship by the
// shared motion model and lists three other ships ahead. The shots show the own sloop from the chase
// camera, the other ships beyond it, and the camera pulled back by the wheel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

using namespace std::chrono_literals;

// Open water: the nearest land is over 2000 units away.
constexpr float kX = 9000, kY = 3000;
constexpr uint32_t kMyId = 42;

// Painted wood, ochre ports and flags: warm colours that neither the sea nor the sky has.
bool Warm(const uint8_t* p) {
    return p[0] > p[2] + 25 && p[0] >= p[1];
}

int CountWarm(const test::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += Warm(img.at(x, y));
    return n;
}

TEST(ShipsVisual, OwnShipAndOthersFromTheChaseCamera) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-ships");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-visual");

    const std::string near = dir / "near.png", far = dir / "far.png", script = dir / "sail.txt";
    std::ofstream(script) << "await sea\n"
                             "tap Up\n"
                             "wait 2.5\n"
                             "shot "
                          << near
                          << "\n"
                             "wheel -1\nwheel -1\nwheel -1\nwheel -1\nwheel -1\nwheel -1\nwheel -1\n"
                             "wait 1.5\n"
                             "shot "
                          << far << "\nquit\n";

    test::GameServer server;
    const auto run = [&] {
        test::ServerShip me;
        me.id = kMyId;
        me.x = kX;
        me.y = kY;
        const auto names =
            test::NamesPacket({{.id = 7, .tag = "", .nation = 1, .nick = "Альфа"},
                               {.id = 8, .tag = "БР", .nation = 2, .role = 1, .nick = "Бета"},
                               {.id = 9, .tag = "", .nation = 5, .paint = "5130a02", .nick = "Гамма"}});
        // Three ships ahead of the own bow (heading 0 is +x), one to each side and one beyond.
        test::SeaServer sea(server, me, {names}, [](float t) {
            return std::vector<test::SeaShip>{{7, kX + 170 + t, kY - 70, 0, 1, 1, 0},
                                              {8, kX + 210 + t, kY + 75, 0.1f, 1, 2, 0},
                                              {9, kX + 320 + t, kY, 3.1f, 1, 3, 0}};
        });
        return test::RunWindowedClient({"--data-dir", data, "--host", server.Host(), "--ca-file",
                                        server.CaFile(), "--size", "1280x800", "--input-script", script});
    }();
    const std::string& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out;
    EXPECT_NE(out.find("Вошли. Кэп"), std::string::npos) << out;
    EXPECT_EQ(out.find("беру коробку"), std::string::npos) << "every ship has its model: " << out;

    const test::Image a = test::LoadPng(near), b = test::LoadPng(far);
    ASSERT_EQ(a.w, 1280) << out;
    ASSERT_EQ(b.w, 1280) << out;
    // The own ship stands in the middle of the picture, the others between it and the horizon.
    const int ownNear = CountWarm(a, 440, 300, 840, 620);
    const int othersNear = CountWarm(a, 0, 60, 1280, 290);
    const int ownFar = CountWarm(b, 440, 300, 840, 620);
    SCOPED_TRACE(testing::Message() << "own ship " << ownNear << " warm pixels near, " << ownFar
                                    << " zoomed out; others " << othersNear);
    EXPECT_GT(ownNear, 400);
    EXPECT_GT(othersNear, 150);
    // Zoomed out, the own ship is smaller.
    EXPECT_LT(ownFar, ownNear * 2 / 3);
    EXPECT_GT(ownFar, 100);
    // The sea is all around: no more than the ships are warm.
    EXPECT_LT(CountWarm(a, 0, 0, a.w, a.h), a.w * a.h / 10);
}

}  // namespace
