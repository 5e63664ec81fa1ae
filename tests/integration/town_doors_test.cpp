// The input script's "door" against the real kordavea-server, headless: a newcomer moors at the home
// port and walks into the market and then the shipyard by their doors (each door's projected centre
// clicked through the town view's own picking), which open their tabs of the port window with the
// server's port state. Back at sea no door is in view, and the script fails with 3.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "server/server_process.h"
#include "support/client_process.h"
#include "support/temp_dir.h"

namespace {

TEST(TownDoors, ADoorOpensItsTabAndADoorNotInViewFailsTheScript) {
    test::TempDir data("kordavea-doors");
    stest::ServerProcess s(data / "server", {"--bots", "0"});
    ASSERT_NE(s.port, 0);
    const std::string client = data / "client", script = data / "doors.txt";
    std::ofstream(script) << "await login\n"
                             "button \"Создать капитана\"\n"
                             "await text \"Почта\"\n"
                             "type \"walker\"\n"
                             "tap Tab\n"
                             "type \"walker-pass\"\n"
                             "tap Tab\n"
                             "type \"Ходок\"\n"
                             "tap Tab\n"
                             "type \"walker@example.org\"\n"
                             "tap Return\n"
                             "await sea\n"
                             "await text \"Пришвартоваться: Лебяжья Гавань\"\n"
                             "button \"Пришвартоваться: Лебяжья Гавань\"\n"
                             "await port\n"
                             "wait 1\n"
                             "door \"Рынок\"\n"
                             "await text \"Рынок · Лебяжья Гавань\"\n"
                             "button \"Закрыть\"\n"
                             "wait 0.3\n"
                             "door \"Верфь\"\n"
                             "await text \"Верфь · Лебяжья Гавань\"\n"
                             "await text \"Флот здесь:\"\n"
                             "button \"Закрыть\"\n"
                             "button \"Отшвартоваться от Лебяжья Гавань\"\n"
                             "await sea\n"
                             "door \"Рынок\"\n"  // line 27: at sea no door is in view
                             "quit\n";
    const auto run =
        test::RunClient({"--headless", "--data-dir", client, "--host", "127.0.0.1:" + std::to_string(s.port),
                         "--ca-file", s.ca, "--input-script", script},
                        {{"KORDAVEA_SECURE_STORE", "file"}, {"KORDAVEA_AWAIT_SECONDS", "40"}}, 180);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 3) << run.output;
    const std::string& out = run.output;
    EXPECT_NE(out.find("Дверь «Рынок»: вкладка порта 0"), std::string::npos) << out;
    EXPECT_NE(out.find("Дверь «Верфь»: вкладка порта 5"), std::string::npos) << out;
    EXPECT_NE(out.find("Сценарий, строка 27: нет в виду двери «Рынок»"), std::string::npos) << out;
    EXPECT_NE(out.find("Дверей в виду нет"), std::string::npos) << out;
    EXPECT_EQ(out.find("Сценарий выполнен"), std::string::npos) << out;
    EXPECT_EQ(s.Stop(), 0);
}

}  // namespace
