// The settings survive a restart: the real headless client, signed in with a stored token against a
// loopback server, opens the settings with F1 and changes them; a second run on the same data folder
// starts with those choices and writes what it changes on top of them, and signs out from the window.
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

namespace {

nlohmann::json ReadPrefs(const std::string& data) {
    std::ifstream in(data + "/prefs.json");
    return nlohmann::json::parse(in, nullptr, false);
}

struct Voyage {
    test::ClientRun run;
    std::vector<std::string> accountPaths;  // the account service requests, in order
};

Voyage Sail(const test::TempDir& dir, const std::string& data, const std::string& name,
            const std::string& script) {
    const std::string file = dir / (name + ".txt");
    std::ofstream(file) << script;
    test::GameServer server;
    server.On("/api/logout", [](const test::Request&) { return test::Response{200, "{}"}; });
    test::ServerShip me;
    me.id = 42;
    me.x = 9000;
    me.y = 3000;
    Voyage v;
    {
        test::SeaServer sea(server, me);
        v.run = test::RunClient({"--headless", "--data-dir", data, "--host", server.Host(), "--ca-file",
                                 server.CaFile(), "--input-script", file},
                                {{"KORDAVEA_SECURE_STORE", "file"}}, 60);
    }
    for (const test::Request& r : server.Requests()) v.accountPaths.push_back(r.path);
    return v;
}

TEST(SettingsRestart, ChoicesAreWrittenAtOnceAndReadBackAtTheNextStart) {
    test::TempDir dir("kordavea-settings-restart");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-settings");

    // First run: the top view and the minimap off, then quit at once with the window open; nothing
    // but the window's own writes keeps them.
    const auto [first, firstPaths] = Sail(dir, data, "first",
                                          "await sea\n"
                                          "tap F1\n"
                                          "await text \"Громкость: 70%\"\n"
                                          "button \"Сверху\"\n"
                                          "button \"Показывать миникарту\"\n"
                                          "wait 0.5\n"
                                          "quit\n");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const auto a = ReadPrefs(data);
    ASSERT_TRUE(a.is_object()) << first.output;
    EXPECT_EQ(a.value(SeaClient::PrefView, -1), 2) << a.dump();
    EXPECT_EQ(a.value(SeaClient::PrefMinimap, -1), 0) << a.dump();
    EXPECT_NEAR(a.value(SeaClient::PrefVolume, -1.0), 0.7, 1e-6) << a.dump();

    // Second run: the minimap switch flips back on only if it started off; the view it does not
    // touch stays the top one only if it was read back. Then the window's sign-out.
    const auto [second, secondPaths] = Sail(dir, data, "second",
                                            "await sea\n"
                                            "tap F1\n"
                                            "await text \"Громкость: 70%\"\n"
                                            "button \"Показывать миникарту\"\n"
                                            "wait 0.5\n"
                                            "button \"Выйти из учётки\"\n"
                                            "await login\n"
                                            "quit\n");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const auto b = ReadPrefs(data);
    ASSERT_TRUE(b.is_object()) << second.output;
    EXPECT_EQ(b.value(SeaClient::PrefMinimap, -1), 1) << b.dump();
    EXPECT_EQ(b.value(SeaClient::PrefView, -1), 2) << b.dump();

    EXPECT_TRUE(firstPaths.empty());
    EXPECT_EQ(secondPaths, std::vector<std::string>{"/api/logout"}) << second.output;
    plat::SecureStore::Open(data);
    EXPECT_TRUE(plat::SecureStore::Get(SeaClient::PrefToken).empty()) << "signed out: the token is gone";
}

}  // namespace
