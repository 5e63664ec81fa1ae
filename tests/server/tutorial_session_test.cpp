// The real client against the real kordavea-server, end to end: a new captain signs up and follows
// the tutorial's card through the first fight, sinking a practice target without ever leaving the
// training waters.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "server/server_process.h"
#include "server/shell_fixture.h"
#include "support/client_process.h"

namespace {

TEST(TutorialSession, ANewCaptainSinksAPracticeTargetInTheTrainingWaters) {
    test::TempDir data("kordavea-tutorial");
    // The practice server's own sea: its default computer ships, the targets among them.
    stest::ServerProcess s(data / "server", {"--bots", "40"});
    ASSERT_NE(s.port, 0);
    const std::string client = data / "client";
    // Each step as its card asks: sails up, a turn under way, a course from the map, then the
    // fight with the target the news line points to.
    const std::string script =
        "await login\n"
        "button \"Создать капитана\"\n"
        "await text \"Почта\"\n"
        "type \"cadet\"\n"
        "tap Tab\n"
        "type \"cadet-pass\"\n"
        "tap Tab\n"
        "type \"Кадет\"\n"
        "tap Tab\n"
        "type \"cadet@example.org\"\n"
        "tap Return\n"
        "await sea\n"
        "await text \"1 / 9\"\n"
        "tap Up\n"
        "tap Up\n"
        "await step 1\n"
        "wait 3                # way enough to turn, and out of the bay\n"
        "hold Left 0.3\n"
        "await step 2\n"
        "tap K\n"
        "await text \"Святоозёрск\"\n"
        "wait 0.5\n"
        "button \"Идти\" 3       # the third row: Святоозёрск\n"
        "await step 3\n"
        "tap K\n"
        "await text \"Учебные цели ходят у выхода из гавани «Лебяжья Гавань»\"\n"
        "attack \"Учебная цель\" 80\n"
        "await step 6\n"
        "await text \"7 / 9\"\n"
        "quit\n";
    stest::WriteText(client + ".txt", script);
    const auto run =
        test::RunClient({"--headless", "--data-dir", client, "--host", "127.0.0.1:" + std::to_string(s.port),
                         "--ca-file", s.ca, "--input-script", client + ".txt"},
                        {{"KORDAVEA_SECURE_STORE", "file"}, {"KORDAVEA_AWAIT_SECONDS", "40"}}, 150);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(s.Stop(), 0);

    const std::string log = stest::ReadText(client + "/kordavea.log");
    for (int step = 1; step <= 6; ++step)
        EXPECT_NE(log.find("Обучение: пройден шаг " + std::to_string(step) + " из 9"), std::string::npos)
            << step << "\n"
            << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Потопили Учебная цель \\d: приз 0 золота, груза 0")))
        << log;
    // The whole fight inside the training waters: the edge was never crossed.
    EXPECT_EQ(log.find("ОПАСНЫЕ ВОДЫ"), std::string::npos) << log;
    EXPECT_EQ(log.find("Наш корабль потоплен"), std::string::npos) << log;
}

}  // namespace
