// A broadside under Xvfb: the real windowed client at sea presses Space from its input script; the
// loopback server sees the fire flag in the next input message and answers with a volley of the own
// ship, as a game server does. The shots before and while the balls fly show the balls and the
// muzzle smoke beside the hull.
#include <gtest/gtest.h>

#include <atomic>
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

constexpr float kX = 9000, kY = 3000;  // open water
constexpr uint32_t kMyId = 42;

// Smoke: light and without colour (the sea is blue, the sky lighter blue, the hull warm).
bool Smoke(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    return r > 120 && std::abs(r - g) < 14 && std::abs(b - r) < 16;
}
// Heated shot (ammunition 3) is orange: warm, which neither the sea, the sky nor the arcs are.
bool Hot(const uint8_t* p) {
    return p[0] > p[2] + 60 && p[0] > p[1] + 20;
}

template <class F>
int Count(const test::Image& img, F f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += f(img.at(x, y)) ? 1 : 0;
    return n;
}

// One volley of the own ship as soon as an input message carries the fire flag.
test::SeaServer::OnMessage FireOnce(std::atomic<int>& volleys) {
    return [&volleys](const std::vector<uint8_t>& in, test::GamePeer& peer, const test::ServerShip& me) {
        if (in.size() == 16 && in[0] == 1 && in[5] == 0 && in[9] == 1 && volleys == 0) {
            const int8_t side = in[10] == 1 ? -1 : 1;  // the wanted side, else starboard
            PacketWriter w(3);
            w.U32(1).U32(kMyId).F32(me.x).F32(me.y).Angle(me.h).I8(side).U8(3).U8(12).U8(3).U32(77);
            peer.Send(w.Take());
            ++volleys;
        }
    };
}

TEST(CombatVisual, BroadsideInFlightWithItsSmoke) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-combat");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-combat");

    const std::string before = dir / "before.png", during = dir / "volley.png", script = dir / "fire.txt";
    std::ofstream(script) << "await sea\nwait 1.5\nshot " << before << "\ntap Space\nwait 0.2\nshot "
                          << during << "\nquit\n";

    test::GameServer server;
    std::atomic<int> volleys{0};
    test::ClientRun run;
    {
        test::SeaServer sea(server, {.id = kMyId, .x = kX, .y = kY}, {.onMessage = FireOnce(volleys)});
        run = test::RunWindowedClient({"--data-dir", data, "--host", server.Host(), "--ca-file",
                                       server.CaFile(), "--size", "1280x800", "--input-script", script});
    }
    const std::string& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out;
    ASSERT_EQ(volleys.load(), 1) << "no input message carried the fire flag: " << out;

    if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS")) {  // for a look at a failing run
        std::filesystem::copy_file(before, std::string(keep) + "/combat-before.png",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(during, std::string(keep) + "/combat-volley.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const test::Image a = test::LoadPng(before), b = test::LoadPng(during);
    ASSERT_EQ(a.w, 1280) << out;
    ASSERT_EQ(b.w, 1280) << out;
    // The ship stands in the middle, looking ahead; starboard is to the right. The smoke hangs
    // beside the hull, the balls have flown off to the right over the water.
    const int smokeBefore = Count(a, Smoke, 560, 250, 760, 450),
              smokeDuring = Count(b, Smoke, 560, 250, 760, 450);
    const int hotBefore = Count(a, Hot, 700, 200, 1280, 600), hotDuring = Count(b, Hot, 700, 200, 1280, 600);
    SCOPED_TRACE(testing::Message() << "smoke " << smokeBefore << " → " << smokeDuring << ", balls "
                                    << hotBefore << " → " << hotDuring);
    EXPECT_GT(smokeDuring, smokeBefore + 300);
    EXPECT_GT(hotDuring, hotBefore + 40);
}

}  // namespace
