// The town services against the real kordavea-server, headless, each case a captain of its own
// moored at the home port: new sails painted at the dyeworks (the price the dyeworks' own) and a
// tavern contract taken and given up; crew hired up to the complement; a contract taken at home
// and delivered at its port for its reward. And on a real window: the hull's sails and sides dyed,
// seen on the own ship at sea before and after, and by another captain who comes out beside it.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "ships/paint.h"
#include "support/png_image.h"
#include "support/port_world.h"

namespace {

using TownServices = test::PortWorldSuite;

// A port's name by its id, from the world the server runs.
std::string PortName(int64_t id) {
    std::ifstream in(std::string(KORDAVEA_SOURCE_DIR) + "/resources/world.json");
    const auto world = nlohmann::json::parse(in, nullptr, false);
    if (world.is_object() && world.contains("ports"))
        for (const auto& p : world["ports"])
            if (p.value("id", -1) == id) return p.value("name", "");
    return {};
}

TEST_F(TownServices, PaintTheSailsAndTakeAndGiveUpATavernContract) {
    const auto run =
        world->Play(0,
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
                    "quit\n");
    EXPECT_TRUE(test::Played(run));
    const std::string& out = run.output;
    EXPECT_NE(out.find("Дверь «Красильня»: вкладка порта 12"), std::string::npos) << out;
    EXPECT_NE(out.find("Дверь «Таверна»: вкладка порта 7"), std::string::npos) << out;
    EXPECT_EQ(world->CaptainNumber(0, "gold"), 1000 - 416);
}

TEST_F(TownServices, CrewHiredTenAndThenUpToTheComplement) {
    ASSERT_TRUE(world->SignUp(1)) << world->Why();
    ASSERT_TRUE(world->SetHull(1, "crew", "5")) << world->Why();  // the rest went ashore
    const auto run = world->Play(1,
                                 "door \"Таверна\"\n"
                                 "await text \"Экипаж: 5 из 30      Наём — 20 золота за человека\"\n"
                                 "button \"Нанять 10\"\n"
                                 "await text \"Экипаж: 15 из 30\"\n"
                                 "button \"Добрать всех (15)\"\n"
                                 "await text \"Экипаж: 30 из 30\"\n"
                                 "await text \"Добрать всех (0)\"\n"
                                 "quit\n");
    ASSERT_TRUE(test::Played(run));
    EXPECT_EQ(world->CaptainNumber(1, "gold"), 1000 - 25 * 20);
}

TEST_F(TownServices, AContractTakenAtHomeIsDeliveredAtItsPortForItsRewardOnce) {
    auto run = world->Play(2,
                           "door \"Таверна\"\n"
                           "await text \"Предлагают: Доставить\"\n"
                           "button \"Взяться\"\n"
                           "await text \"Поручение: Доставить\"\n"
                           "quit\n");
    ASSERT_TRUE(test::Played(run));
    ASSERT_EQ(world->StopServer(), 0);
    const std::string town =
        "(SELECT state FROM captain_town WHERE account_id = " + std::to_string(world->AccountId(2)) + ")";
    const auto to = world->Number("SELECT json_extract(" + town + ", '$.contract.to')");
    const auto reward = world->Number("SELECT json_extract(" + town + ", '$.contract.reward')");
    const auto qty = world->Number("SELECT json_extract(" + town + ", '$.contract.qty')");
    ASSERT_TRUE(to && reward && qty);
    ASSERT_GT(*reward, 0);
    const std::string port = PortName(*to);
    ASSERT_FALSE(port.empty()) << *to;
    // The nearest port is more than a minute's sailing away: the captain is put to sea off the
    // contract's port instead, as after the voyage.
    ASSERT_TRUE(world->Exec("UPDATE captains SET last_port = " + std::to_string(*to) +
                            " WHERE account_id = " + std::to_string(world->AccountId(2))))
        << world->Why();
    ASSERT_TRUE(world->StartServer());
    const std::string moor = "Пришвартоваться: " + port, held = "Трюм: " + std::to_string(*qty) + " из 40";
    run = world->Play(2,
                      "await sea\n"
                      "await text \"" +
                          moor +
                          "\"\n"
                          "button \"" +
                          moor +
                          "\"\n"
                          "await port\n"
                          "wait 1\n"
                          "door \"Таверна\"\n"
                          "await text \"Поручение: Доставить\"\n"
                          "await text \"" +
                          held +
                          "\"\n"
                          "button \"Сдать\"\n"
                          "await text \"Предлагают: Доставить\"\n"  // the next one, nothing to hand in
                          "await text \"Трюм: 0 из 40\"\n"
                          "quit\n",
                      {.moor = false});
    ASSERT_TRUE(test::Played(run));
    EXPECT_EQ(world->CaptainNumber(2, "gold"), 1000 + *reward);
    ASSERT_EQ(world->StopServer(), 0);
    EXPECT_EQ(world->Text("SELECT json_extract(" + town + ", '$.contract')"), std::nullopt);
    EXPECT_EQ(world->Number("SELECT json_extract(" + town + ", '$.done')"), 1);
    ASSERT_TRUE(world->StartServer());
}

// Pixels of the dyeworks' red ("Кровавый", 0.62 0.17 0.13) in the box, in the sun or in the shade
// of the sails' back (about 65 15 15): red at least twice the green and the blue.
int RedPixels(const test::Image& im, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1 && y < im.h; ++y)
        for (int x = x0; x < x1 && x < im.w; ++x) {
            const uint8_t* p = im.at(x, y);
            n += p[0] > 35 && p[0] > 2 * p[1] && p[0] > 2 * p[2] ? 1 : 0;
        }
    return n;
}

TEST_F(TownServices, TheHullDyedRedAtTheDyeworksShowsRedOnTheOwnShipAtSea) {
    const std::string before = world->File("undyed.png"), after = world->File("dyed.png");
    // The chase camera looks down on the own ship off the pier, in the middle of the window: its
    // sails and deck fill the box, with the sea around them.
    const auto run =
        world->Play(3,
                    "await sea\n"
                    "wait 2\n"
                    "shot " +
                        before + "\n" + test::PortWorld::MoorLines() +
                        "door \"Красильня\"\n"
                        "await text \"Ливрея капитана\"\n"
                        // Every part in the wood: colour c of part p is the (10p + c)th blank cell.
                        "button \" \" 52\n"  // the sails, red
                        "button \" \" 2\n"   // the sides, red
                        "click 1150 217\n"
                        "wheel -20\n"
                        "await text \"К оплате: \"\n"
                        "button \"Покрасить\"\n"
                        "await text \"Ничего не изменилось\"\n"
                        "button \"Закрыть\"\n"
                        "wait 0.3\n"
                        "button \"Отшвартоваться от Лебяжья Гавань\"\n"
                        "await sea\n"
                        "wait 2\n"
                        "shot " +
                        after + "\n" + "quit\n",
                    {.moor = false, .windowed = true});
    ASSERT_TRUE(test::Played(run));
    const test::Image a = test::LoadPng(before), b = test::LoadPng(after);
    ASSERT_EQ(a.w, 1280);
    ASSERT_EQ(b.w, 1280);
    const int redBefore = RedPixels(a, 560, 290, 720, 430), redAfter = RedPixels(b, 560, 290, 720, 430);
    EXPECT_LT(redBefore, 50);
    EXPECT_GT(redAfter, 600) << "red pixels on the own ship: " << redBefore << " before, " << redAfter
                             << " after";
    // The livery is the server's now, paid at the dyeworks' own price.
    const std::string wood = Paint::Pack({0, 0, 0, 0, 0, 0}, 0), dyed = Paint::Pack({2, 0, 0, 0, 0, 2}, 0);
    EXPECT_EQ(world->CaptainNumber(3, "gold"), 1000 - Paint::Cost(0, wood, dyed));
    ASSERT_EQ(world->StopServer(), 0);
    EXPECT_EQ(world->Text("SELECT json_extract(state, '$.paint') FROM captain_town WHERE account_id = " +
                          std::to_string(world->AccountId(3))),
              dyed);
    ASSERT_TRUE(world->StartServer());
}

TEST_F(TownServices, TheDyedSailsShowRedToAnotherCaptainAtSea) {
    constexpr int kPainter = 4, kViewer = 5;
    auto run = world->Play(kPainter,
                           "door \"Красильня\"\n"
                           "await text \"Ливрея капитана\"\n"
                           "button \" \" 52\n"  // the sails, red
                           "click 1150 217\n"
                           "wheel -20\n"
                           "await text \"К оплате: \"\n"
                           "button \"Покрасить\"\n"
                           "await text \"Ничего не изменилось\"\n"
                           "quit\n");
    ASSERT_TRUE(test::Played(run));
    ASSERT_TRUE(world->SignUp(kViewer)) << world->Why();
    // The painter waits off the pier until the viewer has come and gone; the viewer, put to sea
    // beside it, looks.
    const std::string shot = world->File("beside.png");
    test::ClientRun painter;
    std::thread waiting([&] {
        painter = world->Play(kPainter, "await sea\nawait text \"2 в море\"\nawait text \"1 в море\"\nquit\n",
                              {.moor = false});
    });
    const auto viewer =
        world->Play(kViewer, "await sea\nawait text \"2 в море\"\nwait 2\nshot " + shot + "\nquit\n",
                    {.moor = false, .windowed = true});
    waiting.join();
    ASSERT_TRUE(test::Played(viewer));
    ASSERT_TRUE(test::Played(painter));
    const test::Image im = test::LoadPng(shot);
    ASSERT_EQ(im.w, 1280);
    // The scene between the minimap and the broadside panel: the viewer's own ship is in the wood.
    EXPECT_GT(RedPixels(im, 270, 150, 1120, 700), 500);
}

}  // namespace
