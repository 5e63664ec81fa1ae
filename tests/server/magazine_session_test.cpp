// The magazine end to end: the real client against the real kordavea-server. A captain whose
// magazine is empty fires at sea: no volley leaves the ship and the news line says why; in port he
// buys round shot, and the next broadside fires and takes its rounds.
#include <gtest/gtest.h>

#include <string>

#include "server/database.h"
#include "server/seeded_captain.h"
#include "server/server_process.h"
#include "server/shell_fixture.h"
#include "support/client_process.h"

namespace {

TEST(MagazineSession, AnEmptyMagazineFiresNothingAndSaysWhyUntilShotIsBought) {
    test::TempDir data("kordavea-magazine");
    const std::string serverDir = data / "server";
    stest::SeedCaptain(serverDir, "gunner", "Канонир", [](server::Captain& c) {
        c.lastPort = 1;  // Лебяжья Гавань
        c.estate.hull.ammo.clear();
    });
    if (HasFatalFailure()) return;
    stest::ServerProcess s(serverDir, {"--bots", "0"});
    ASSERT_NE(s.port, 0);
    const std::string client = data / "client";
    stest::WriteText(client + ".txt",
                     "await sea\n"
                     "wait 1\n"
                     "tap Space\n"
                     "await text \"Погреб пуст — купите ядра в порту\"\n"
                     "await text \"Пришвартоваться: Лебяжья Гавань\"\n"
                     "button \"Пришвартоваться: Лебяжья Гавань\"\n"
                     "await port\n"
                     "wait 1\n"
                     "door \"Погреб\"\n"
                     "await text \"Погреб: 0 из 200\"\n"
                     "button \"+10\"\n"
                     "await text \"Погреб: 10 из 200\"\n"
                     "button \"Закрыть\"\n"
                     "wait 0.3\n"
                     "button \"Отшвартоваться от Лебяжья Гавань\"\n"
                     "await sea\n"
                     "wait 1\n"
                     "tap Space\n"
                     "wait 1\n"
                     "quit\n");
    const auto run =
        test::RunClient({"--headless", "--data-dir", client, "--host", "127.0.0.1:" + std::to_string(s.port),
                         "--ca-file", s.ca, "--input-script", client + ".txt"},
                        {{"KORDAVEA_SECURE_STORE", "file"},
                         {"KORDAVEA_LOGIN", "gunner"},
                         {"KORDAVEA_PASSWORD", "gunner-pass"},
                         {"KORDAVEA_AWAIT_SECONDS", "40"}},
                        150);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(s.Stop(), 0);

    // The key held after the purchase fires a broadside or both: four guns, four rounds of the ten
    // each.
    std::string error;
    auto db = server::Database::Open(serverDir + "/server.db", error);
    ASSERT_TRUE(db) << error;
    const auto c = db->LoadCaptain(1);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->estate.hull.ammo.size(), 1u);
    const int left = c->estate.hull.ammo.at(0);
    EXPECT_TRUE(left == 6 || left == 2) << left;
}

}  // namespace
