// The port's property services end to end, headless, against the real kordavea-server with its
// shipyard minute shortened, each case a captain of its own moored at the home port and every step
// through the tab's own buttons: the bank, the market, the warehouse, the shipyard and the magazine
// in one walk (every figure read off the screens the server's answers fill); buying and selling back
// at the market; shot of another kind bought and loaded; a damaged hull repaired at the pier. What
// the server stored is read back from its database.
#include <gtest/gtest.h>

#include <string>

#include "support/port_world.h"

namespace {

using PortEconomy = test::PortWorldSuite;

TEST_F(PortEconomy, BankWarehouseShipyardAndMagazineThroughTheirScreens) {
    ASSERT_TRUE(world->SignUp(0)) << world->Why();
    ASSERT_TRUE(world->SetHull(0, "ammo", R"({"0": 50})")) << world->Why();  // fifty round shot aboard
    // A shipyard minute of 20 ms: the sloop's five minutes pass while the script walks on.
    const auto run =
        world->Play(0,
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
                    "await text \"Погреб: 50 из 200\"\n"
                    "button \"+10\"\n"
                    "await text \"Погреб: 60 из 200\"\n"
                    "button \"Закрыть\"\n"
                    "wait 0.3\n"
                    "door \"Верфь\"\n"
                    "await text \"готов\"\n"
                    "button \"Забрать\"\n"
                    "await text \"(Шлюп)\"\n"
                    "await text \"0/30 чел.\"\n"
                    "button \"Закрыть\"\n"
                    "wait 0.3\n"
                    // What the sloop did not take goes back aboard.
                    "door \"Склад\"\n"
                    "await text \"Склад 1 уровня: 2 из 200\"\n"
                    "button \"забрать всё\"\n"
                    "await text \"Склад 1 уровня: 0 из 200\"\n"
                    "await text \"Трюм: 2 из 40\"\n"
                    "quit\n");
    EXPECT_TRUE(test::Played(run));
}

TEST_F(PortEconomy, TimberBoughtAndSoldBackCostsTheSpreadAndLeavesTheHoldEmpty) {
    const auto run = world->Play(1,
                                 "door \"Рынок\"\n"
                                 "await text \"Золото: 1000     Трюм: 0 из 40\"\n"
                                 "button \"+10\" 8\n"
                                 "await text \"Трюм: 10 из 40\"\n"
                                 "button \"−всё\" 8\n"
                                 "await text \"Трюм: 0 из 40\"\n"
                                 "quit\n");
    ASSERT_TRUE(test::Played(run));
    // Gold that moved is stored at once. Ten of timber cost about a hundred; sold back they bring
    // most of it, never all of it.
    const auto gold = world->CaptainNumber(1, "gold");
    ASSERT_TRUE(gold);
    EXPECT_LT(*gold, 1000);
    EXPECT_GT(*gold, 900);
    EXPECT_EQ(world->CaptainNumber(1, "json_extract(cargo, '$.\"8\"')"), std::nullopt);
}

TEST_F(PortEconomy, ChainShotBoughtAndLoadedInTheMagazine) {
    ASSERT_TRUE(world->SignUp(2)) << world->Why();
    ASSERT_TRUE(world->SetHull(2, "ammo", R"({"0": 40})")) << world->Why();  // forty round shot aboard
    const auto run = world->Play(2,
                                 "door \"Погреб\"\n"
                                 "await text \"Ядра (заряжено)\"\n"
                                 "await text \"Погреб: 40 из 200\"\n"
                                 "button \"+10\" 2\n"  // the second kind: chain shot, 3 gold a round
                                 "await text \"в погребе 10\"\n"
                                 "await text \"Погреб: 50 из 200\"\n"
                                 "button \"Зарядить\" 2\n"
                                 "await text \"Книппели (заряжено)\"\n"
                                 "quit\n");
    ASSERT_TRUE(test::Played(run));
    EXPECT_EQ(world->CaptainNumber(2, "gold"), 1000 - 30);
    ASSERT_EQ(world->StopServer(), 0);  // stores the rest of what the captain did
    const std::string estate =
        "(SELECT state FROM estates WHERE account_id = " + std::to_string(world->AccountId(2)) + ")";
    EXPECT_EQ(world->Number("SELECT json_extract(" + estate + ", '$.hull.ammoType')"), 1);
    EXPECT_EQ(world->Number("SELECT json_extract(" + estate + ", '$.hull.ammo.\"1\"')"), 10);
    EXPECT_EQ(world->Number("SELECT json_extract(" + estate + ", '$.hull.ammo.\"0\"')"), 40);
    ASSERT_TRUE(world->StartServer());
}

TEST_F(PortEconomy, ADamagedHullIsRepairedAtThePierForTwoGoldAPoint) {
    ASSERT_TRUE(world->SignUp(3)) << world->Why();
    // The hull comes home a hundred points short.
    ASSERT_TRUE(world->SetHull(3, "hp", "100")) << world->Why();
    const auto run = world->Play(3,
                                 "door \"Корабль\"\n"
                                 "await text \"Корпус: 100 из\"\n"
                                 "await text \"прочности — \"\n"
                                 "button \"Починить\"\n"
                                 "await text \"Корпус цел, чинить нечего\"\n"
                                 "quit\n");
    ASSERT_TRUE(test::Played(run));
    ASSERT_EQ(world->StopServer(), 0);
    const std::string estate =
        "(SELECT state FROM estates WHERE account_id = " + std::to_string(world->AccountId(3)) + ")";
    const auto hp = world->Number("SELECT json_extract(" + estate + ", '$.hull.hp')");
    ASSERT_TRUE(hp);
    EXPECT_GT(*hp, 100);
    EXPECT_EQ(world->CaptainNumber(3, "gold"), 1000 - 2 * (*hp - 100));
    ASSERT_TRUE(world->StartServer());
}

TEST_F(PortEconomy, AHullLaidDownShowsReadyAtTheShipyardWhileTheCaptainWaitsThere) {
    const auto run = world->Play(4,
                                 "door \"Рынок\"\n"
                                 "await text \"Рынок · Лебяжья Гавань\"\n"
                                 "button \"+10\" 8\n"
                                 "await text \"Трюм: 10 из 40\"\n"
                                 "button \"+1\" 7\n"
                                 "await text \"Трюм: 11 из 40\"\n"
                                 "button \"Закрыть\"\n"
                                 "wait 0.3\n"
                                 "door \"Склад\"\n"
                                 "await text \"Склада в этом порту нет\"\n"
                                 "button \"Построить склад\"\n"
                                 "await text \"Склад 1 уровня: 0 из 200\"\n"
                                 "button \"положить всё\" 2\n"
                                 "await text \"Склад 1 уровня: 10 из 200\"\n"
                                 "button \"положить всё\"\n"
                                 "await text \"Склад 1 уровня: 11 из 200\"\n"
                                 "button \"Закрыть\"\n"
                                 "wait 0.3\n"
                                 "door \"Верфь\"\n"
                                 "await text \"Верфь · Лебяжья Гавань\"\n"
                                 "button \"Заложить\"\n"
                                 "await text \"На стапеле:\"\n"
                                 // Five of the shipyard's minutes pass in a tenth of a second; the captain
                                 // stays at the shipyard, sending nothing, and the hull is shown ready.
                                 "await text \"готов\"\n"
                                 "button \"Забрать\"\n"
                                 "await text \"0/30 чел.\"\n"
                                 "quit\n");
    EXPECT_TRUE(test::Played(run));
}

}  // namespace
