// The input script's "door" against the real kordavea-server, headless: a newcomer moors at the home
// port, walks into the market by its door (the projected centre clicked through the town view's own
// picking) and then into the warehouse, whose state the practice server does not keep, so the tab
// waits for it and offers to ask again. Back at sea no door is in view, and the script fails with 3.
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
                             "door \"Склад\"\n"
                             "await text \"Склад · Лебяжья Гавань\"\n"
                             "await text \"Состояние склада ещё не пришло\"\n"
                             "button \"Спросить\"\n"
                             "button \"Закрыть\"\n"
                             "button \"Отшвартоваться от Лебяжья Гавань\"\n"
                             "await sea\n"
                             "door \"Рынок\"\n"  // line 28: at sea no door is in view
                             "quit\n";
    const auto run =
        test::RunClient({"--headless", "--data-dir", client, "--host", "127.0.0.1:" + std::to_string(s.port),
                         "--ca-file", s.ca, "--input-script", script},
                        {{"KORDAVEA_SECURE_STORE", "file"}, {"KORDAVEA_AWAIT_SECONDS", "40"}}, 180);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 3) << run.output;
    const std::string& out = run.output;
    EXPECT_NE(out.find("Дверь «Рынок»: вкладка порта 0"), std::string::npos) << out;
    EXPECT_NE(out.find("Дверь «Склад»: вкладка порта 4"), std::string::npos) << out;
    EXPECT_NE(out.find("Сценарий, строка 28: нет в виду двери «Рынок»"), std::string::npos) << out;
    EXPECT_EQ(out.find("Сценарий выполнен"), std::string::npos) << out;
    // The warehouse asked for its state on opening and by "Спросить": the practice server refuses.
    EXPECT_NE(out.find("Порт отказал: Недоступно в режиме практики"), std::string::npos) << out;
    EXPECT_EQ(s.Stop(), 0);
}

}  // namespace
