// The input script's "door" against the real kordavea-server, headless: a captain moored at the home
// port walks into the market and then the shipyard by their doors (each door's projected centre
// clicked through the town view's own picking), which open their tabs of the port window with the
// server's port state. Back at sea no door is in view, and the script fails with 3.
#include <gtest/gtest.h>

#include <string>

#include "support/port_world.h"

namespace {

using TownDoors = test::PortWorldSuite;

TEST_F(TownDoors, ADoorOpensItsTabAndADoorNotInViewFailsTheScript) {
    const auto run = world->Play(0,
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
                                 "door \"Рынок\"\n"  // line 16: at sea no door is in view
                                 "quit\n");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 3) << run.output;
    const std::string& out = run.output;
    EXPECT_NE(out.find("Дверь «Рынок»: вкладка порта 0"), std::string::npos) << out;
    EXPECT_NE(out.find("Дверь «Верфь»: вкладка порта 5"), std::string::npos) << out;
    EXPECT_NE(out.find("Сценарий, строка 16: нет в виду двери «Рынок»"), std::string::npos) << out;
    EXPECT_NE(out.find("Дверей в виду нет"), std::string::npos) << out;
    EXPECT_EQ(out.find("Сценарий выполнен"), std::string::npos) << out;
}

}  // namespace
