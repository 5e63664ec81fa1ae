// The real client, headless as a touch phone of a given size and density, signs in to a loopback
// server, puts to sea and writes its first HUD layout with --dump-hud.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "platform/secure_store.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"
#include "ui/hud.h"
#include "ui/screen_fit.h"

namespace {

struct Want {
    const char* name;
    std::vector<float> box;
};

// The dump of a headless touch client of this size and density (into dump, else a file in dir).
nlohmann::json DumpOf(const std::string& size, const std::string& dpi, test::TempDir& dir,
                      std::string& output, std::string dump = {}) {
    const std::string data = dir / ("data-" + size);
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-hud");
    const std::string script = dir / "sea.txt";
    if (dump.empty()) dump = dir / ("hud-" + size + ".json");
    std::ofstream(script) << "await sea\nwait 0.3\nquit\n";

    test::GameServer server;
    const auto run = [&] {
        test::ServerShip me;
        me.id = 42;
        me.x = 9000;
        me.y = 3000;
        test::SeaServer sea(server, me);
        return test::RunClient(
            {"--headless", "--touch", "--dpi", dpi, "--size", size, "--data-dir", data, "--host",
             server.Host(), "--ca-file", server.CaFile(), "--input-script", script, "--dump-hud", dump},
            {}, 60);
    }();
    output = run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(dump);
    return nlohmann::json::parse(in, nullptr, false);
}

void ExpectBox(const nlohmann::json& j, const Want& w) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(j[w.name].is_array());
    ASSERT_EQ(j[w.name].size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(j[w.name][i].get<float>(), w.box[i], 0.01f);
}

// The dump is the layout of its own input: the same state laid out again gives every field back.
void ExpectSelfConsistent(const nlohmann::json& j) {
    HudState s;
    s.touch = j["state"]["touch"];
    s.minimap = j["state"]["minimap"];
    s.tutorial = j["state"]["tutorial"];
    s.nearPort = j["state"]["nearPort"];
    s.docked = j["state"]["docked"];
    s.chatOpen = j["state"]["chatOpen"];
    s.barLabelW = j["state"]["barLabelW"];
    s.mmPerUnit = j["state"]["mmPerUnit"];
    Hud h;
    HudLayout::Compute(h, j["vw"], j["vh"], s);
    EXPECT_EQ(nlohmann::json::parse(HudLayout::Json(h)), j);
}

TEST(DumpHud, TouchPhoneOfAGivenSizeGetsThePhoneLayout) {
    test::TempDir dir("kordavea-hud");
    std::string output;

    // A 2400 × 1080 phone at 300 dpi: 2.6 pixels a unit, 0.22 mm a unit (no target needs enlarging).
    const nlohmann::json land = DumpOf("2400x1080", "300", dir, output);
    ASSERT_TRUE(land.is_object()) << output;
    SCOPED_TRACE(land.dump());
    EXPECT_NEAR(land["vw"].get<float>(), 923.08f, 0.01f);
    EXPECT_NEAR(land["vh"].get<float>(), 415.38f, 0.01f);
    EXPECT_EQ(land["state"]["touch"], true);
    EXPECT_EQ(land["state"]["docked"], false);
    EXPECT_NEAR(land["state"]["mmPerUnit"].get<float>(), 2.6f / 300 * 25.4f, 1e-4f);
    EXPECT_GT(land["state"]["barLabelW"].get<float>(), 20);  // measured in the interface font
    EXPECT_TRUE(land["hover"] == nlohmann::json::parse("[0, 0, 0, 0]"));
    for (const Want& w : std::vector<Want>{{"card", {12, 12, 210, 78}},
                                           {"rudderL", {18, 325.38f, 72, 72}},
                                           {"rudderR", {100, 325.38f, 72, 72}},
                                           {"sailUp", {717.08f, 269.38f, 60, 60}},
                                           {"sailDown", {717.08f, 337.38f, 60, 60}},
                                           {"sailLabel", {720.69f, 249.38f, 52.78f, 18}},
                                           {"salvo", {787.08f, 279.38f, 118, 118}},
                                           {"chat", {18, 287.38f, 72, 30}},
                                           {"status", {248.54f, 357.38f, 426, 40}},
                                           {"minimap", {12, 98, 149.54f, 149.54f}}})
        ExpectBox(land, w);
    // One row beside the card holds labels up to 70.76 wide; the font's are well under that.
    ASSERT_LE(land["state"]["barLabelW"].get<float>(), 70);
    ExpectBox(land, {"bar", {232, 12, 679.08f, 36}});
    ExpectBox(land, {"net", {775.84f, 50, 132.24f, 16}});
    if (!land["state"]["tutorial"].get<bool>()) ExpectBox(land, {"news", {561.85f, 181.38f, 349.23f, 60}});
    ExpectSelfConsistent(land);

    // The same phone held upright.
    const nlohmann::json port = DumpOf("1080x2400", "300", dir, output);
    ASSERT_TRUE(port.is_object()) << output;
    SCOPED_TRACE(port.dump());
    EXPECT_NEAR(port["vw"].get<float>(), 477.69f, 0.01f);
    EXPECT_NEAR(port["vh"].get<float>(), 1061.54f, 0.01f);
    EXPECT_EQ(port["barRows"], 2);
    EXPECT_EQ(port["statusPerRow"], 1);
    ExpectBox(port, {"bar", {12, 98, 345, 69}});
    ExpectBox(port, {"status", {12, 741.54f, 126, 184}});
    ExpectSelfConsistent(port);
}

// A file that cannot be written is one error in the log; the game goes on.
TEST(DumpHud, UnwritableFileIsOneLoggedError) {
    test::TempDir dir("kordavea-hud");
    std::string output;
    const std::string dump = (std::filesystem::path(dir / "no-such-folder") / "hud.json").string();
    DumpOf("1280x800", "160", dir, output, dump);
    EXPECT_FALSE(std::filesystem::exists(dump));
    size_t count = 0;
    for (size_t at = output.find("Не записал раскладку интерфейса"); at != std::string::npos;
         at = output.find("Не записал раскладку интерфейса", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << output;
}

}  // namespace
