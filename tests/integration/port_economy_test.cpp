// The port's property services end to end, headless, against the real kordavea-server with its
// shipyard minute shortened: a newcomer moors at the home port, puts its gold into the bank and
// takes it back, buys timber and cloth at the market, builds a warehouse and stores them, lays down
// a sloop from them at the shipyard, buys shot in the magazine, claims the finished hull, and takes
// what is left in the warehouse back aboard; every step through the tab's own buttons, and every
// figure read off the screens the server's answers fill.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "server/server_process.h"
#include "support/client_process.h"
#include "support/temp_dir.h"

namespace {

TEST(PortEconomy, BankWarehouseShipyardAndMagazineThroughTheirScreens) {
    test::TempDir data("kordavea-economy");
    // A shipyard minute of 20 ms: the sloop's five minutes pass while the script walks on.
    stest::ServerProcess s(data / "server", {"--bots", "0", "--build-minute-ms", "20"});
    ASSERT_NE(s.port, 0);
    const std::string client = data / "client", script = data / "economy.txt";
    std::ofstream(script) << "await login\n"
                             "button \"Создать капитана\"\n"
                             "await text \"Почта\"\n"
                             "type \"purser\"\n"
                             "tap Tab\n"
                             "type \"purser-pass\"\n"
                             "tap Tab\n"
                             "type \"Казначей\"\n"
                             "tap Tab\n"
                             "type \"purser@example.org\"\n"
                             "tap Return\n"
                             "await sea\n"
                             "await text \"Пришвартоваться: Лебяжья Гавань\"\n"
                             "button \"Пришвартоваться: Лебяжья Гавань\"\n"
                             "await port\n"
                             "wait 1\n"
                             // The bank: the whole purse in and back.
                             "door \"Банк\"\n"
                             "await text \"Банк · Лебяжья Гавань\"\n"
                             "await text \"При себе: 1000\"\n"
                             "button \"Положить\"\n"
                             "await text \"На вкладе: 1000\"\n"
                             "await text \"При себе: 0\"\n"
                             "button \"Снять\"\n"
                             "await text \"При себе: 1000\"\n"
                             "await text \"На вкладе: 0\"\n"
                             "button \"Закрыть\"\n"
                             "wait 0.3\n"
                             // The market: ten of timber (the eighth good) and one of cloth (the seventh).
                             "door \"Рынок\"\n"
                             "await text \"Рынок · Лебяжья Гавань\"\n"
                             "button \"+10\" 8\n"
                             "await text \"Трюм: 10 из 40\"\n"
                             "button \"+1\" 7\n"
                             "await text \"Трюм: 11 из 40\"\n"
                             "button \"Закрыть\"\n"
                             "wait 0.3\n"
                             // The warehouse: built, and both goods put ashore.
                             "door \"Склад\"\n"
                             "await text \"Склада в этом порту нет. Построено 0 из 3.\"\n"
                             "button \"Построить склад\"\n"
                             "await text \"Склад 1 уровня: 0 из 200\"\n"
                             "button \"положить всё\" 2\n"
                             "await text \"Склад 1 уровня: 10 из 200\"\n"
                             "button \"положить всё\"\n"
                             "await text \"Склад 1 уровня: 11 из 200\"\n"
                             "await text \"Трюм: 0 из 40\"\n"
                             "button \"Закрыть\"\n"
                             "wait 0.3\n"
                             // The shipyard lays down a sloop from the warehouse's timber and cloth.
                             "door \"Верфь\"\n"
                             "await text \"Верфь · Лебяжья Гавань\"\n"
                             "button \"Заложить\"\n"
                             "await text \"На стапеле:\"\n"
                             "await text \"Шлюп — Лебяжья Гавань\"\n"
                             "button \"Закрыть\"\n"
                             "wait 0.3\n"
                             // Ten rounds in the magazine; its answer also says the hull is done.
                             "door \"Погреб\"\n"
                             "await text \"Погреб · Лебяжья Гавань\"\n"
                             "await text \"Погреб: 100 из 200\"\n"
                             "button \"+10\"\n"
                             "await text \"Погреб: 110 из 200\"\n"
                             "button \"Закрыть\"\n"
                             "wait 0.3\n"
                             "door \"Верфь\"\n"
                             "await text \"готов\"\n"
                             "button \"Забрать\"\n"
                             "await text \"Шлюп №1\"\n"
                             "await text \"0/30 чел.\"\n"
                             "button \"Закрыть\"\n"
                             "wait 0.3\n"
                             // What the sloop did not take goes back aboard.
                             "door \"Склад\"\n"
                             "await text \"Склад 1 уровня: 2 из 200\"\n"
                             "button \"забрать всё\"\n"
                             "await text \"Склад 1 уровня: 0 из 200\"\n"
                             "await text \"Трюм: 2 из 40\"\n"
                             "quit\n";
    const auto run =
        test::RunClient({"--headless", "--data-dir", client, "--host", "127.0.0.1:" + std::to_string(s.port),
                         "--ca-file", s.ca, "--input-script", script},
                        {{"KORDAVEA_SECURE_STORE", "file"}, {"KORDAVEA_AWAIT_SECONDS", "40"}}, 180);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Порт отказал"), std::string::npos) << run.output;
    EXPECT_EQ(s.Stop(), 0);
}

}  // namespace
