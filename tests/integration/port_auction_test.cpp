// The auction between two captains end to end, headless, against the real kordavea-server: one buys
// timber at the market, puts it in a warehouse of its own and lists it at the auction from there;
// the other, with a warehouse of its own, buys the lot, which lands in that warehouse. The seller,
// away meanwhile, is paid when it next joins, once.
#include <gtest/gtest.h>

#include <string>

#include "support/port_world.h"

namespace {

using PortAuction = test::PortWorldSuite;

constexpr int kSeller = 0, kBuyer = 1;

TEST_F(PortAuction, ALotListedFromOneWarehouseIsBoughtIntoAnotherAndPaidOnce) {
    auto run = world->Play(kSeller,
                           "door \"Рынок\"\n"
                           "await text \"Рынок · Лебяжья Гавань\"\n"
                           "button \"+10\" 8\n"  // timber
                           "await text \"Трюм: 10 из 40\"\n"
                           "button \"Закрыть\"\n"
                           "wait 0.3\n"
                           "door \"Склад\"\n"
                           "await text \"Склада в этом порту нет\"\n"
                           "button \"Построить склад\"\n"
                           "await text \"Склад 1 уровня: 0 из 200\"\n"
                           "button \"положить всё\"\n"
                           "await text \"Склад 1 уровня: 10 из 200\"\n"
                           "button \"Закрыть\"\n"
                           "wait 0.3\n"
                           "door \"Аукцион\"\n"
                           "await text \"Торг в Лебяжья Гавань\"\n"
                           "button \"Выставить\"\n"  // the floor's second page
                           "await text \"на складе 10\"\n"
                           "button \"Выставить\" 2\n"  // ten of timber, at the thousand the price field holds
                           "await text \"На складе пусто\"\n"
                           "button \"Торг\"\n"
                           "await text \"Древесина × 10\"\n"
                           "await text \"1000 зол.\"\n"
                           "await text \"Снять\"\n"  // the seller's own lot
                           "quit\n");
    ASSERT_TRUE(test::Played(run));
    const auto sellerGold = world->CaptainNumber(kSeller, "gold");
    ASSERT_TRUE(sellerGold);

    // The buyer brings the price of a warehouse and of the lot.
    ASSERT_TRUE(world->SignUp(kBuyer)) << world->Why();
    ASSERT_TRUE(world->ExecStopped("UPDATE captains SET gold = 2000 WHERE account_id = " +
                                   std::to_string(world->AccountId(kBuyer))))
        << world->Why();
    run = world->Play(kBuyer,
                      "door \"Склад\"\n"
                      "await text \"Склада в этом порту нет\"\n"
                      "button \"Построить склад\"\n"
                      "await text \"Склад 1 уровня: 0 из 200\"\n"
                      "button \"Закрыть\"\n"
                      "wait 0.3\n"
                      "door \"Аукцион\"\n"
                      "await text \"Древесина × 10\"\n"
                      "button \"Купить\"\n"
                      "await text \"Здесь пока пусто\"\n"
                      "button \"Закрыть\"\n"
                      "wait 0.3\n"
                      "door \"Склад\"\n"
                      "await text \"Склад 1 уровня: 10 из 200\"\n"
                      "quit\n");
    ASSERT_TRUE(test::Played(run));
    EXPECT_EQ(world->CaptainNumber(kBuyer, "gold"), 2000 - 400 - 1000);
    EXPECT_EQ(world->Number("SELECT count(*) FROM auction_lots"), 0);
    const std::string owedToSeller =
        "SELECT sum(gold) FROM town_owed WHERE account_id = " + std::to_string(world->AccountId(kSeller));
    EXPECT_EQ(world->Number(owedToSeller), 1000);  // the seller was away
    EXPECT_EQ(world->CaptainNumber(kSeller, "gold"), *sellerGold);

    // Joining, the seller is handed the price; joining again, nothing more.
    for (int join = 0; join < 2; ++join) {
        run = world->Play(kSeller, "await sea\nquit\n", {.moor = false});
        ASSERT_TRUE(test::Played(run));
        EXPECT_EQ(world->CaptainNumber(kSeller, "gold"), *sellerGold + 1000) << "join " << join;
        EXPECT_EQ(world->Number(owedToSeller), std::nullopt) << "join " << join;
    }
}

}  // namespace
