// The town services against the real kordavea-server, headless: a newcomer moors at the home port,
// walks into the dyeworks by its door, paints new sails (the price is the dyeworks' own) and pays,
// then walks into the tavern, takes the contract on offer, and gives it up again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "server/server_process.h"
#include "support/client_process.h"
#include "support/temp_dir.h"

namespace {

TEST(TownServices, PaintTheSailsAndTakeAndGiveUpATavernContract) {
    test::TempDir data("kordavea-town");
    stest::ServerProcess s(data / "server", {"--bots", "0"});
    ASSERT_NE(s.port, 0);
    const std::string client = data / "client", script = data / "town.txt";
    std::ofstream(script) << "await login\n"
                             "button \"Создать капитана\"\n"
                             "await text \"Почта\"\n"
                             "type \"dyer\"\n"
                             "tap Tab\n"
                             "type \"dyer-pass-1\"\n"
                             "tap Tab\n"
                             "type \"Красильщик\"\n"
                             "tap Tab\n"
                             "type \"dyer@example.org\"\n"
                             "tap Return\n"
                             "await sea\n"
                             "await text \"Пришвартоваться: Лебяжья Гавань\"\n"
                             "button \"Пришвартоваться: Лебяжья Гавань\"\n"
                             "await port\n"
                             "wait 1\n"
                             "door \"Красильня\"\n"
                             "await text \"Ливрея капитана\"\n"
                             "click 1150 217\n"  // beside a part's hint: the pointer over the tab, no button
                             "wheel -20\n"       // down to the patterns and the price
                             "await text \"Ничего не изменилось\"\n"
                             "button \"Полосы\"\n"
                             "await text \"К оплате: 416\"\n"
                             "button \"Покрасить\"\n"
                             "await text \"Ничего не изменилось\"\n"  // the server took the new livery
                             "button \"Закрыть\"\n"
                             "wait 0.3\n"
                             "door \"Таверна\"\n"
                             "await text \"Предлагают: Доставить\"\n"
                             "button \"Взяться\"\n"
                             "await text \"Поручение: Доставить\"\n"
                             "button \"Отказаться\"\n"
                             "await text \"Предлагают: Доставить\"\n"
                             "quit\n";
    const auto run =
        test::RunClient({"--headless", "--data-dir", client, "--host", "127.0.0.1:" + std::to_string(s.port),
                         "--ca-file", s.ca, "--input-script", script},
                        {{"KORDAVEA_SECURE_STORE", "file"}, {"KORDAVEA_AWAIT_SECONDS", "40"}}, 180);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string& out = run.output;
    EXPECT_NE(out.find("Дверь «Красильня»: вкладка порта 12"), std::string::npos) << out;
    EXPECT_NE(out.find("Дверь «Таверна»: вкладка порта 7"), std::string::npos) << out;
    EXPECT_EQ(out.find("Порт отказал"), std::string::npos) << out;
    EXPECT_EQ(s.Stop(), 0);
}

}  // namespace
