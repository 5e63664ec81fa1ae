// The HUD at sea under Xvfb: the real windowed client against the loopback server, which sends the
// wind, the reload of the broadsides, the players online and a few chat lines after the welcome.
// The shot shows the captain card, the status bar, the salvo panel and the news list as dark panels
// with light text in their boxes of a 1280 × 800 desktop, and leaves the sea between them alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/sea_client.h"
#include "net/wire.h"
#include "platform/secure_store.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/png_image.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"

namespace {

struct Tally {
    int dark = 0, light = 0, all = 0;
};

// Panels are the interface's ink over the scene: dark. Text on them is white, gold or grey: light.
Tally Look(const test::Image& img, int x0, int y0, int x1, int y1) {
    Tally t;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = img.at(x, y);
            const int hi = std::max({p[0], p[1], p[2]});
            t.dark += hi < 70 ? 1 : 0;
            t.light += p[0] > 150 && p[1] > 150 ? 1 : 0;
            ++t.all;
        }
    return t;
}

TEST(HudVisual, PanelsAndTextsInTheirBoxes) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    test::TempDir dir("kordavea-hud");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-hud");

    const std::string shot = dir / "hud.png", script = dir / "look.txt";
    std::ofstream(script) << "await sea\nwait 1.5\nshot " << shot << "\nquit\n";

    std::vector<std::vector<uint8_t>> after;
    after.push_back(PacketWriter(19).Angle(2.4f).Take());      // the wind
    after.push_back(PacketWriter(8).U16(6400).U16(0).Take());  // port side reloading
    after.push_back(PacketWriter(24).U16(37).U16(5).Take());   // at sea
    for (const char* line : {"Привет, капитан", "Ветер крепчает", "Вижу парус на горизонте"})
        after.push_back(PacketWriter(6).Str("Бонни").Str(line).Take());
    test::GameServer server;
    test::ServerShip me;
    me.id = 42;
    me.x = 9000;
    me.y = 3000;
    std::optional<test::SeaServer> sea;
    sea.emplace(server, me, after);
    const auto run =
        test::RunWindowedClient({"--data-dir", data, "--host", server.Host(), "--ca-file", server.CaFile(),
                                 "--size", "1280x800", "--input-script", script});
    sea.reset();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS"))
        std::filesystem::copy_file(shot, std::string(keep) + "/hud.png",
                                   std::filesystem::copy_options::overwrite_existing);
    const test::Image img = test::LoadPng(shot);
    ASSERT_EQ(img.w, 1280) << run.output;
    ASSERT_EQ(img.h, 800) << run.output;

    // The desktop boxes at 1280 × 800: card (12, 12, 250, 78), status bar (310, 744, 660, 44),
    // salvo panel (1128, 648, 132, 132), news bottom-aligned in (840, 490, 420, 150).
    const struct {
        const char* what;
        int x0, y0, x1, y1;
    } panels[] = {{"captain card", 12, 12, 262, 90},
                  {"status bar", 310, 744, 970, 788},
                  {"salvo panel", 1128, 648, 1260, 780},
                  {"news", 840, 586, 1260, 640}};
    for (const auto& p : panels) {
        const Tally t = Look(img, p.x0, p.y0, p.x1, p.y1);
        SCOPED_TRACE(testing::Message()
                     << p.what << ": dark " << t.dark << ", light " << t.light << " of " << t.all);
        EXPECT_GT(t.dark, t.all / 2);
        EXPECT_GT(t.light, 60) << "no text on it";
    }
    // The sea between the status bar and the salvo panel stays the scene's.
    const Tally sea0 = Look(img, 990, 700, 1110, 790);
    EXPECT_LT(sea0.dark, sea0.all / 4);
}

}  // namespace
