// The architect end to end: the real client against the real kordavea-server with its production
// hour shortened. A captain with gold and a warehouse holding one hour's victuals moors at the home
// port, buys a licence and puts up a building through the architect's own buttons, and after the
// hour sees its output in the warehouse and the architect's notice of it.
#include <gtest/gtest.h>

#include <string>

#include "server/database.h"
#include "server/seeded_captain.h"
#include "server/server_process.h"
#include "server/shell_fixture.h"
#include "server/sim/town.h"
#include "support/client_process.h"

namespace {

TEST(ProductionSession, ABuildingMakesItsHourIntoTheWarehouse) {
    test::TempDir data("kordavea-architect");
    const std::string serverDir = data / "server";
    static constexpr int kHome = 1;  // Лебяжья Гавань
    // Gold for a licence and a building, and a warehouse with victuals for one hour.
    stest::SeedCaptain(serverDir, "builder", "Зодчий", [](server::Captain& c) {
        c.gold = 5000;
        c.lastPort = kHome;
        c.estate.ports[kHome].storeLevel = 1;
        c.estate.ports[kHome].goods = {{server::Town::VictualsGood, 1}};
    });
    if (HasFatalFailure()) return;
    stest::ServerProcess s(serverDir, {"--bots", "0", "--production-hour-ms", "1000"});
    ASSERT_NE(s.port, 0);
    const std::string client = data / "client";
    stest::WriteText(client + ".txt",
                     "await sea\n"
                     "await text \"Пришвартоваться: Лебяжья Гавань\"\n"
                     "button \"Пришвартоваться: Лебяжья Гавань\"\n"
                     "await port\n"
                     "wait 1\n"
                     "door \"Архитектор\"\n"
                     "await text \"Провиант на складе: 1\"\n"
                     "button \"Купить\"\n"
                     "await text \"Лицензий: 1\"\n"
                     "button \"Построить\"\n"
                     "await text \"ур. 1, 10/ч\"\n"
                     "button \"Закрыть\"\n"
                     "wait 2.5\n"  // past the hour; the victuals last one hour only, so one hour's output
                     "door \"Склад\"\n"
                     "await text \"на складе 10\"\n"
                     "button \"Закрыть\"\n"
                     "wait 0.3\n"
                     "door \"Архитектор\"\n"
                     "await text \"— 10\"\n"
                     "await text \"Провиант на складе: 0\"\n"
                     "await text \"провианта нет — работа встанет\"\n"
                     "quit\n");
    const auto run =
        test::RunClient({"--headless", "--data-dir", client, "--host", "127.0.0.1:" + std::to_string(s.port),
                         "--ca-file", s.ca, "--input-script", client + ".txt"},
                        {{"KORDAVEA_SECURE_STORE", "file"},
                         {"KORDAVEA_LOGIN", "builder"},
                         {"KORDAVEA_PASSWORD", "builder-pass"},
                         {"KORDAVEA_AWAIT_SECONDS", "40"}},
                        150);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(s.Stop(), 0);

    std::string error;
    auto db = server::Database::Open(serverDir + "/server.db", error);
    ASSERT_TRUE(db) << error;
    const auto c = db->LoadCaptain(1);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->town.buildings.size(), 1u);
    const auto& goods = c->estate.ports.at(kHome).goods;
    EXPECT_EQ(goods, (std::map<int, int>{{c->town.buildings[0].good, 10}}));
    EXPECT_EQ(c->gold, 5000 - 2000 - 1500);
}

}  // namespace
