// The real client against the real kordavea-server, end to end, driven by input scripts: a newcomer
// signs up in the client, sails out, docks at the home port, buys, undocks, and finds purse and hold
// as they were after the server restarts; two players see each other sail; and the client's own ship
// follows the server's with next to no correction.
#include <nlohmann/json.hpp>

#include <optional>
#include <regex>
#include <thread>

#include "server/database.h"
#include "server/server_process.h"
#include "server/shell_fixture.h"
#include "server/sim/town_services.h"
#include "support/client_process.h"

namespace {

// One headless client run on its own data folder, with the network figures written at the end.
test::ClientRun Play(const std::string& dir, const std::string& script, uint16_t port, const std::string& ca,
                     std::map<std::string, std::string> env = {}) {
    stest::WriteText(dir + ".txt", script);
    env["KORDAVEA_SECURE_STORE"] = "file";
    env.try_emplace("KORDAVEA_AWAIT_SECONDS", "40");
    return test::RunClient(
        {"--headless", "--data-dir", dir, "--host", "127.0.0.1:" + std::to_string(port), "--ca-file", ca,
         "--input-script", dir + ".txt", "--net-stats", dir + "/net.json"},
        env, 180);
}

nlohmann::json NetStats(const std::string& dir) {
    return nlohmann::json::parse(stest::ReadText(dir + "/net.json"));
}

// The own ship as the server moved it: replays of the pending inputs land where the server says.
void ExpectCloseReconciliation(const nlohmann::json& net) {
    const auto& r = net.at("reconcile");
    EXPECT_GT(r.at("count").get<int>(), 20) << net;
    EXPECT_LT(r.at("meanError").get<double>(), 0.5) << net;
    EXPECT_LT(r.at("maxError").get<double>(), 5.0) << net;
    EXPECT_EQ(r.at("snaps"), 0) << net;
}

TEST(GameSession, ANewcomerSignsUpSailsDocksTradesAndFindsItAllAfterARestart) {
    test::TempDir data("kordavea-session");
    const std::string client = data / "client";
    uint16_t port = 0;
    int gold = 0, spent = 0;
    {
        stest::ServerProcess s(data / "server", {"--bots", "0"});
        ASSERT_NE(s.port, 0);
        port = s.port;
        const auto run = Play(client,
                              "await login\n"
                              "button \"Создать капитана\"\n"
                              "await text \"Почта\"\n"
                              "type \"newbie\"\n"
                              "tap Tab\n"
                              "type \"newbie-pass\"\n"
                              "tap Tab\n"
                              "type \"Новичок\"\n"
                              "tap Tab\n"
                              "type \"newbie@example.org\"\n"
                              "tap Return\n"
                              "await sea\n"
                              "await text \"30 / 30\"   # the crew came with the welcome\n"
                              "tap Up\n"
                              "tap Up\n"
                              "await text \"2 / 9\"   # the tutorial saw the sails go up\n"
                              "wait 3\n"
                              "tap Down\n"
                              "tap Down\n"
                              "await text \"Пришвартоваться: Лебяжья Гавань\"\n"
                              "button \"Пришвартоваться: Лебяжья Гавань\"\n"
                              "await port\n"
                              "tap M\n"
                              "await text \"Золото: 1000\"\n"
                              "button \"+10\"\n"
                              "await text \"Трюм: 10 из 40\"\n"
                              "button \"Отшвартоваться от Лебяжья Гавань\"\n"
                              "await sea\n"
                              "wait 1\n"
                              "quit\n",
                              port, s.ca);
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ExpectCloseReconciliation(NetStats(client));
        EXPECT_EQ(s.Stop(), 0);

        const std::string log = stest::ReadText(data / "server/server.log");
        EXPECT_NE(log.find("captain \"Новичок\" (account 1) at sea"), std::string::npos) << log;
        std::smatch m;
        const std::regex trade(
            "Торговля: Новичок купил товар №\\d+, 10 шт\\., в порту №(\\d+), (\\d+) золота");
        ASSERT_TRUE(std::regex_search(log, m, trade)) << log;
        spent = std::stoi(m[2]);
        EXPECT_GT(spent, 0);
        gold = 1000 - spent;
        EXPECT_EQ(log.find("newbie-pass"), std::string::npos) << "a password in the log";
    }

    // The same data folder and port again: the client signs in with the token it kept, comes back at
    // the pier of its last port, and the purse and the hold are what the first run left.
    stest::ServerProcess again(data / "server", {"--bots", "0"}, port);
    ASSERT_EQ(again.port, port);
    const auto run = Play(client,
                          "await sea\n"
                          "await text \"Пришвартоваться: Лебяжья Гавань\"\n"
                          "button \"Пришвартоваться: Лебяжья Гавань\"\n"
                          "await port\n"
                          "tap M\n"
                          "await text \"Золото: " +
                              std::to_string(gold) +
                              "\"\n"
                              "await text \"Трюм: 10 из 40\"\n"
                              "quit\n",
                          port, again.ca);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(again.Stop(), 0);
}

TEST(GameSession, TwoPlayersSeeEachOtherSail) {
    test::TempDir data("kordavea-session");
    // Snapshots written on a pool of threads, whatever the machine's cores.
    stest::ServerProcess s(data / "server", {"--bots", "0", "--snapshot-threads", "3"});
    ASSERT_NE(s.port, 0);
    const char* nicks[] = {"Первый", "Вторая"};
    for (int k = 0; k < 2; ++k) {
        const auto reg = nlohmann::json::parse(
            stest::Post(s.port, s.ca, "/api/register",
                        nlohmann::json{{"login", "sailor" + std::to_string(k)},
                                       {"password", "sailor-pass"},
                                       {"nick", nicks[k]},
                                       {"email", "s" + std::to_string(k) + "@example.org"}}
                            .dump())
                .body);
        ASSERT_EQ(reg["ok"], true) << reg;
    }
    // Each waits until both are at sea, then sails off the pier (the town lies to port), turning
    // away from the land for longer or shorter so that they part, and stops after some seconds with
    // the other in sight.
    const auto script = [](const char* turn) {
        return std::string(
                   "await sea\n"
                   "await text \"2 в море\"\n"
                   "tap Up\n"
                   "tap Up\n"
                   "tap Up\n"
                   "hold ") +
               turn +
               "\n"
               "wait 5\n"
               "quit\n";
    };
    test::ClientRun runs[2];
    std::thread players[2];
    for (int k = 0; k < 2; ++k)
        players[k] = std::thread([&, k] {
            runs[k] = Play(
                data / ("client" + std::to_string(k)), script(k == 0 ? "Right 1" : "Right 3"), s.port, s.ca,
                {{"KORDAVEA_LOGIN", "sailor" + std::to_string(k)}, {"KORDAVEA_PASSWORD", "sailor-pass"}});
        });
    for (auto& p : players) p.join();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(nicks[k]);
        ASSERT_FALSE(runs[k].timedOut) << runs[k].output;
        ASSERT_EQ(runs[k].exitCode, 0) << runs[k].output;
        const auto net = NetStats(data / ("client" + std::to_string(k)));
        ExpectCloseReconciliation(net);
        const auto& others = net.at("others");
        ASSERT_EQ(others.size(), 1u) << net;  // no computer ships: the other player alone
        const auto& o = others[0];
        EXPECT_EQ(o.at("nick"), nicks[1 - k]);
        EXPECT_GT(o.at("snapshots").get<int>(), 20);
        const double moved = std::hypot(o.at("last")[0].get<double>() - o.at("first")[0].get<double>(),
                                        o.at("last")[1].get<double>() - o.at("first")[1].get<double>());
        EXPECT_GT(moved, 50) << o;
    }
    EXPECT_EQ(s.Stop(), 0);
}

// Two captains moored at the home port: one lists a ship of his fleet lying there at the auction, the
// other sees it reach the open floor, buys it, and finds it under its name in the shipyard's fleet;
// the ship and the gold moved once, as the database keeps them.
TEST(GameSession, OneCaptainListsAFleetShipAtTheAuctionAndTheOtherBuysIt) {
    test::TempDir data("kordavea-session");
    uint16_t port = 0;
    const char* logins[] = {"seller", "buyer"};
    {
        stest::ServerProcess s(data / "server", {"--bots", "0"});
        ASSERT_NE(s.port, 0);
        port = s.port;
        for (int k = 0; k < 2; ++k) {
            const auto reg = nlohmann::json::parse(
                stest::Post(s.port, s.ca, "/api/register",
                            nlohmann::json{{"login", logins[k]},
                                           {"password", "sailor-pass"},
                                           {"nick", k == 0 ? "Продавец" : "Покупатель"},
                                           {"email", std::string(logins[k]) + "@example.org"}}
                                .dump())
                    .body);
            ASSERT_EQ(reg["ok"], true) << reg;
        }
        EXPECT_EQ(s.Stop(), 0);
    }
    // The seller owns a sloop lying at the home port; the buyer has the gold for it.
    const auto world = nlohmann::json::parse(stest::ReadText(KORDAVEA_WORLD_FILE));
    int home = -1;
    for (const auto& p : world.at("ports"))
        if (p.at("name") == "Лебяжья Гавань") home = p.at("id").get<int>();
    ASSERT_GE(home, 0);
    std::string error;
    int64_t ids[2] = {};
    {
        auto db = server::Database::Open(data / "server/server.db", error);
        ASSERT_TRUE(db) << error;
        std::vector<server::Captain> seeded;
        for (int k = 0; k < 2; ++k) {
            ids[k] = db->FindByLogin(logins[k])->id;
            server::Captain c = *db->LoadCaptain(ids[k]);
            c.lastPort = home;
            c.gold = k == 0 ? 1000 : 3000;
            if (k == 0) {
                server::FleetShip f;
                f.id = c.estate.nextId++;
                f.name = "Орёл";
                f.port = home;
                f.hull.hp = 220;
                f.hull.guns = 4;
                f.hull.crew = 0;
                c.estate.fleet.push_back(f);
            }
            seeded.push_back(c);
        }
        ASSERT_TRUE(db->SaveCaptains(seeded));
    }

    stest::ServerProcess s(data / "server", {"--bots", "0"}, port);
    ASSERT_EQ(s.port, port);
    const std::string moor =
        "await sea\n"
        "await text \"Пришвартоваться: Лебяжья Гавань\"\n"
        "button \"Пришвартоваться: Лебяжья Гавань\"\n"
        "await port\n"
        "wait 1\n"
        "door \"Аукцион\"\n"
        "await text \"Торг в Лебяжья Гавань\"\n";
    const std::string scripts[] = {
        moor +
            "button \"Выставить\"\n"  // the listing sub-tab
            "await text \"Шлюп, корпус 220 из 220, 4 ор.\"\n"
            "button \"Выставить\" 2\n"  // the ship's row, at the price typed (1000)
            "button \"Торг\"\n"
            "await text \"Снять\"\n"             // the own lot on the floor
            "await text \"Здесь пока пусто\"\n"  // bought
            "quit\n",
        moor +
            "await text \"Орёл\"\n"  // the lot reaches the open floor
            "await text \"Купить\"\n"
            "button \"Купить\"\n"
            "await text \"Здесь пока пусто\"\n"
            "button \"Закрыть\"\n"
            "wait 0.3\n"
            "door \"Верфь\"\n"
            "await text \"Орёл (Шлюп)\"\n"
            "quit\n",
    };
    test::ClientRun runs[2];
    std::thread players[2];
    for (int k = 0; k < 2; ++k)
        players[k] = std::thread([&, k] {
            runs[k] = Play(data / logins[k], scripts[k], s.port, s.ca,
                           {{"KORDAVEA_LOGIN", logins[k]}, {"KORDAVEA_PASSWORD", "sailor-pass"}});
        });
    for (auto& p : players) p.join();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(logins[k]);
        ASSERT_FALSE(runs[k].timedOut) << runs[k].output;
        ASSERT_EQ(runs[k].exitCode, 0) << runs[k].output;
        EXPECT_EQ(runs[k].output.find("Порт отказал"), std::string::npos) << runs[k].output;
    }
    EXPECT_EQ(s.Stop(), 0);

    auto db = server::Database::Open(data / "server/server.db", error);
    ASSERT_TRUE(db) << error;
    const server::Captain seller = *db->LoadCaptain(ids[0]), buyer = *db->LoadCaptain(ids[1]);
    EXPECT_TRUE(seller.estate.fleet.empty());
    EXPECT_EQ(seller.gold, 1000 - server::Auction::Fee(1000) + 1000);
    ASSERT_EQ(buyer.estate.fleet.size(), 1u);
    EXPECT_EQ(buyer.estate.fleet[0].name, "Орёл");
    EXPECT_EQ(buyer.estate.fleet[0].port, home);
    EXPECT_EQ(buyer.estate.fleet[0].hull.guns, 4);
    EXPECT_EQ(buyer.gold, 3000 - 1000);
    EXPECT_TRUE(db->LoadTown().lots.empty());
}

// Two captains at sea at once, each through the windows as a player: one founds a brotherhood and
// invites the other, who sees the invitation arrive and accepts it; the founder sees him join and pays
// into the treasury, which the other sees too; the recruit takes the day's reward and finds both in
// the rating. Then the database holds it all.
TEST(GameSession, OneCaptainFoundsABrotherhoodTheOtherJoinsAndBothSeeTheTreasury) {
    test::TempDir data("kordavea-session");
    uint16_t port = 0;
    const char* logins[] = {"ataman", "yunga"};
    const char* nicks[] = {"Атаман", "Юнга"};
    {
        stest::ServerProcess s(data / "server", {"--bots", "0"});
        ASSERT_NE(s.port, 0);
        port = s.port;
        for (int k = 0; k < 2; ++k) {
            const auto reg = nlohmann::json::parse(
                stest::Post(s.port, s.ca, "/api/register",
                            nlohmann::json{{"login", logins[k]},
                                           {"password", "sailor-pass"},
                                           {"nick", nicks[k]},
                                           {"email", std::string(logins[k]) + "@example.org"}}
                                .dump())
                    .body);
            ASSERT_EQ(reg["ok"], true) << reg;
        }
        EXPECT_EQ(s.Stop(), 0);
    }
    std::string error;
    int64_t ids[2] = {};
    {
        auto db = server::Database::Open(data / "server/server.db", error);
        ASSERT_TRUE(db) << error;
        for (int k = 0; k < 2; ++k) ids[k] = db->FindByLogin(logins[k])->id;
        server::Captain founder = *db->LoadCaptain(ids[0]);
        founder.gold = 10000;  // a brotherhood costs more than a newcomer's purse
        ASSERT_TRUE(db->SaveCaptains({founder}));
    }

    stest::ServerProcess s(data / "server", {"--bots", "0"}, port);
    ASSERT_EQ(s.port, port);
    const std::string scripts[] = {
        "await sea\n"
        "tap B\n"
        "await text \"Основать своё братство — 5000 золота (у вас 10000)\"\n"
        "focus \"bhName\"\n"
        "type \"Вольные\"\n"
        "focus \"bhTag\"\n"
        "type \"ВЛ\"\n"
        "button \"Основать\"\n"
        "await text \"[ВЛ] Вольные\"\n"
        "button \"Состав\"\n"
        "focus \"bhInviteNick\"\n"
        "type \"Юнга\"\n"
        "button \"Пригласить\"\n"
        "await text \"Состав: 2 из 30\"\n"  // the recruit accepted
        "button \"Главное\"\n"
        "button \"Внести\"\n"  // the amount the field starts with: 1000
        "await text \"Казна: 1000      Своё золото: 4000\"\n"
        "wait 1\n"
        "quit\n",
        "await sea\n"
        "tap B\n"
        "await text \"Приглашение в «Вольные» от Атаман\"\n"
        "button \"Принять\"\n"
        "await text \"[ВЛ] Вольные\"\n"
        "await text \"Казна: 1000\"\n"  // the founder's deposit, seen without asking
        "tap B\n"
        "tap N\n"
        "await text \"Цепочка:\"\n"
        "button \"Забрать\"\n"
        "await text \"уже взято\"\n"
        "tap N\n"
        "tap P\n"
        "await text \"Атаман\"\n"
        "await text \"Юнга\"\n"
        "quit\n",
    };
    test::ClientRun runs[2];
    std::thread players[2];
    for (int k = 0; k < 2; ++k)
        players[k] = std::thread([&, k] {
            runs[k] = Play(data / logins[k], scripts[k], s.port, s.ca,
                           {{"KORDAVEA_LOGIN", logins[k]}, {"KORDAVEA_PASSWORD", "sailor-pass"}});
        });
    for (auto& p : players) p.join();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(logins[k]);
        ASSERT_FALSE(runs[k].timedOut) << runs[k].output;
        ASSERT_EQ(runs[k].exitCode, 0) << runs[k].output;
    }
    EXPECT_EQ(s.Stop(), 0);

    auto db = server::Database::Open(data / "server/server.db", error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->LoadCaptain(ids[0])->gold, 10000 - 5000 - 1000);
    EXPECT_EQ(db->LoadCaptain(ids[1])->gold, 1000 + 200);  // the first day's reward
}

// A new captain opens each career and social window by its key or its top-bar button: each shows its
// frame with its close button, and closing it (by the button or the key) brings the tutorial card back.
TEST(GameSession, EachCareerWindowOpensDrawnAndClosingItBringsTheTutorialBack) {
    test::TempDir data("kordavea-session");
    stest::ServerProcess s(data / "server", {"--bots", "0"});
    ASSERT_NE(s.port, 0);
    const auto reg = nlohmann::json::parse(
        stest::Post(s.port, s.ca, "/api/register",
                    R"({"login":"reader","password":"reader-pass","nick":"Книжник","email":"r@example.org"})")
            .body);
    ASSERT_EQ(reg["ok"], true) << reg;
    std::string script =
        "await sea\n"
        "await text \"1 / 9\"\n"
        "tap C\n"
        "await text \"Закрыть (C)\"\n"
        "await text \"Навыки\"\n"  // the book shows the server's captain record
        "button \"Закрыть (C)\"\n"
        "await text \"1 / 9\"\n"
        "button \"Капитан\"   # the top-bar button opens it too\n"
        "await text \"Закрыть (C)\"\n"
        "tap C\n"
        "await text \"1 / 9\"\n";
    for (const char* key : {"B", "L", "O", "P", "N"})
        script += std::string("tap ") + key + "\nawait text \"Закрыть (" + key + ")\"\nbutton \"Закрыть (" +
                  key + ")\"\nawait text \"1 / 9\"\n";
    // The day's reward, claimed once: the button turns into "уже взято".
    script +=
        "tap N\n"
        "await text \"Цепочка:\"\n"
        "button \"Забрать\"\n"
        "await text \"уже взято\"\n"
        "button \"Закрыть (N)\"\n"
        "quit\n";
    const auto run = Play(data / "client", script, s.port, s.ca,
                          {{"KORDAVEA_LOGIN", "reader"}, {"KORDAVEA_PASSWORD", "reader-pass"}});
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(s.Stop(), 0);
}

}  // namespace

namespace {

// The server's log, once it holds `what` (none after about ten seconds).
std::optional<std::string> LogOnce(const std::string& file, const std::string& what) {
    for (int i = 0; i < 200; ++i) {
        const std::string log = stest::ReadText(file);
        if (log.find(what) != std::string::npos) return log;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

}  // namespace

// Someone sails with the captain's session while the owner resets the password: the new password
// signs every device out, and the one at sea is back at the login window at once.
TEST(GameSession, APasswordResetSendsTheCaptainAtSeaBackToTheLogin) {
    test::TempDir data("kordavea-session");
    stest::ServerProcess s(data / "server", {"--bots", "0"});
    ASSERT_NE(s.port, 0);
    const auto reg = nlohmann::json::parse(stest::Post(s.port, s.ca, "/api/register",
                                                       nlohmann::json{{"login", "owner"},
                                                                      {"password", "owner-pass"},
                                                                      {"nick", "Хозяин"},
                                                                      {"email", "owner@example.org"}}
                                                           .dump())
                                               .body);
    ASSERT_EQ(reg["ok"], true) << reg;

    std::string resetBy;  // what the owner's side saw, for the failure message
    std::thread owner([&] {
        const std::string log = data / "server/server.log";
        if (!LogOnce(log, "captain \"Хозяин\" (account 1) at sea")) return void(resetBy = "never at sea");
        stest::Post(s.port, s.ca, "/api/reset/request", R"({"login":"owner"})");
        const auto withCode = LogOnce(log, "password reset code for");
        if (!withCode) return void(resetBy = "no code");
        std::smatch m;
        if (!std::regex_search(*withCode, m, std::regex("captain [^)]*\\): (\\w+) \\(valid")))
            return void(resetBy = "no code in the log");
        resetBy = stest::Post(s.port, s.ca, "/api/reset/confirm",
                              nlohmann::json{{"code", m[1].str()}, {"password", "new-owner-pass"}}.dump())
                      .body;
    });
    const auto run = Play(data / "client",
                          "await sea\n"
                          "await text \"30 / 30\"\n"
                          "await login\n"
                          "await text \"Сеанс истёк — войдите снова.\"\n"
                          "quit\n",
                          s.port, s.ca, {{"KORDAVEA_LOGIN", "owner"}, {"KORDAVEA_PASSWORD", "owner-pass"}});
    owner.join();
    EXPECT_NE(resetBy.find("\"ok\":true"), std::string::npos) << resetBy;
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(s.Stop(), 0);
}

namespace {

// Waits up to a minute for a line of a log file that holds `what`.
bool LogSays(const std::string& file, const std::string& what) {
    for (int i = 0; i < 1200; ++i) {
        if (stest::ReadText(file).find(what) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

// The captain moors, the server restarts on the same port and puts the ship at sea again: the client
// reconnects, leaves the town view it was in, and sails.
TEST(GameSession, AServerRestartWhileMooredEndsAtSeaWithTheShipSailing) {
    test::TempDir data("kordavea-session");
    std::optional<stest::ServerProcess> s;
    s.emplace(data / "server", std::vector<std::string>{"--bots", "0"});
    ASSERT_NE(s->port, 0);
    const uint16_t port = s->port;
    const std::string ca = s->ca;
    const auto reg = nlohmann::json::parse(stest::Post(port, ca, "/api/register",
                                                       nlohmann::json{{"login", "moored"},
                                                                      {"password", "moored-pass"},
                                                                      {"nick", "Причал"},
                                                                      {"email", "moored@example.org"}}
                                                           .dump())
                                               .body);
    ASSERT_EQ(reg["ok"], true) << reg;

    const std::string client = data / "client";
    std::optional<test::ClientRun> run;
    std::thread player([&] {
        run = Play(client,
                   "await sea\n"
                   "await text \"Пришвартоваться: Лебяжья Гавань\"\n"
                   "button \"Пришвартоваться: Лебяжья Гавань\"\n"
                   "await port\n"
                   "await sea   # the restarted server has the ship at sea\n"
                   "tap Up\n"
                   "tap Up\n"
                   "await text \"Сбросьте ход\"   # under way, faster than a mooring allows\n"
                   "quit\n",
                   port, ca, {{"KORDAVEA_LOGIN", "moored"}, {"KORDAVEA_PASSWORD", "moored-pass"}});
    });
    const bool moored = LogSays(client + "/kordavea.log", "Пришвартовались: Лебяжья Гавань");
    EXPECT_EQ(s->Stop(), 0);
    s.reset();
    if (moored) {
        s.emplace(data / "server", std::vector<std::string>{"--bots", "0"}, port);
        EXPECT_EQ(s->port, port);
    }
    player.join();
    ASSERT_TRUE(moored) << (run ? run->output : std::string());
    ASSERT_TRUE(run);
    ASSERT_FALSE(run->timedOut) << run->output;
    EXPECT_EQ(run->exitCode, 0) << run->output;
    const std::string log = stest::ReadText(client + "/kordavea.log");
    EXPECT_NE(log.find("Связь восстановлена"), std::string::npos) << log;
    EXPECT_NE(log.find("Вид гавани закрыт"), std::string::npos) << log;
    EXPECT_EQ(s->Stop(), 0);
}

namespace {

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// One captain signed in on two devices: the second takes the ship, the first goes back to the login
// window and says why, and neither pushes the other out again.
TEST(GameSession, ASecondDeviceTakesTheCaptainAndTheFirstWaitsAtTheLogin) {
    test::TempDir data("kordavea-session");
    stest::ServerProcess s(data / "server", {"--bots", "0"});
    ASSERT_NE(s.port, 0);
    const auto reg = nlohmann::json::parse(stest::Post(s.port, s.ca, "/api/register",
                                                       nlohmann::json{{"login", "twice"},
                                                                      {"password", "twice-pass"},
                                                                      {"nick", "Двойник"},
                                                                      {"email", "twice@example.org"}}
                                                           .dump())
                                               .body);
    ASSERT_EQ(reg["ok"], true) << reg;
    const std::map<std::string, std::string> env{
        {"KORDAVEA_LOGIN", "twice"}, {"KORDAVEA_PASSWORD", "twice-pass"}, {"KORDAVEA_AWAIT_SECONDS", "20"}};
    const std::string serverLog = data / "server/server.log";

    // The first device waits at the login window for a while: a client that reconnected would be at
    // sea again by then (and would have pushed the second out).
    std::optional<test::ClientRun> first;
    std::thread one([&] {
        first = Play(data / "first",
                     "await sea\n"
                     "await text \"30 / 30\"\n"
                     "await login\n"
                     "await text \"Вы вошли в игру с другого устройства\"\n"
                     "wait 3\n"
                     "await login\n"
                     "await text \"Вы вошли в игру с другого устройства\"\n"
                     "quit\n",
                     s.port, s.ca, env);
    });
    const bool firstAtSea = LogOnce(serverLog, "captain \"Двойник\" (account 1) at sea").has_value();
    std::optional<test::ClientRun> second;
    if (firstAtSea)
        second = Play(data / "second",
                      "await sea\n"
                      "await text \"30 / 30\"\n"
                      "wait 4\n"
                      "await sea\n"
                      "await text \"Двойник\"\n"
                      "quit\n",
                      s.port, s.ca, env);
    one.join();
    ASSERT_TRUE(firstAtSea);
    ASSERT_TRUE(first && second);
    ASSERT_FALSE(first->timedOut) << first->output;
    EXPECT_EQ(first->exitCode, 0) << first->output;
    ASSERT_FALSE(second->timedOut) << second->output;
    EXPECT_EQ(second->exitCode, 0) << second->output;
    EXPECT_EQ(s.Stop(), 0);

    const std::string log = stest::ReadText(serverLog);
    EXPECT_EQ(Occurrences(log, "replaces connection"), 1) << log;
    EXPECT_EQ(Occurrences(log, "captain \"Двойник\" (account 1) at sea"), 2) << log;
    const std::string firstLog = stest::ReadText(data / "first/kordavea.log");
    EXPECT_NE(firstLog.find("Соединение закрыто, код: 4003"), std::string::npos) << firstLog;
    EXPECT_EQ(firstLog.find("переподключаюсь"), std::string::npos) << firstLog;
    const std::string secondLog = stest::ReadText(data / "second/kordavea.log");
    EXPECT_EQ(secondLog.find("Соединение закрыто"), std::string::npos) << secondLog;
}
