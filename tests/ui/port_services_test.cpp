// The tavern, residence, architect and auction tabs on a bare state, in real GUI passes: the waiting
// state and its "Спросить", the enable rules and texts from fixture records, and the exact bytes each
// button sends.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/received_state.h"
#include "net/records/json_records.h"
#include "ships/steering_state.h"
#include "support/fake_host.h"
#include "support/gui_frames.h"
#include "ui/port/auction.h"
#include "ui/port/governor.h"
#include "ui/port/port_window.h"
#include "ui/port/production.h"
#include "ui/port/tavern.h"
#include "ui/ui_state.h"

namespace gui = plat::gui;

// Records are written with designated initializers that leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Bytes = std::vector<uint8_t>;

// Draws a single tab in an area of its own, without the port window around it, and records each
// packet with its label. The tests write the records into recv by hand. The context c is built
// from the other members and therefore has to stay declared after them.
class PortServices : public GuiFrames {
  protected:
    void SetUp() override {
        width = 1280;
        height = 800;
        GuiFrames::SetUp();
        frame.uiW = width;
        frame.uiH = height;
    }
    // Passes that draw the tab in an area as wide as the window gives it.
    std::function<void()> Pass(PortTab& tab, float rowW = 582) {
        // The returned function keeps a reference to the tab, so the tab must outlive it; the
        // width is copied. The same function can be drawn any number of times and shows the state
        // as it is at each call.
        return [this, &tab, rowW] {
            gui::SetScale(1);
            // Emptied before each drawing, so that the areas of earlier passes do not pile up.
            frame.uiAreas.clear();
            tab.rowW = rowW;
            // The area is 18 wider than the rows: 582 gives 600.
            gui::BeginArea({10, 10, rowW + 18, 780});
            // The view returns its position, which is kept in the tab and passed in again at the
            // next drawing.
            tab.scroll = gui::BeginScrollView(tab.scroll);
            tab.Draw(c);
            gui::EndScrollView();
            gui::EndArea();
        };
    }
    // Presses the nth widget with this caption (the layout settles in two passes); false when there
    // is none.
    bool Press(const std::function<void()>& pass, std::string_view caption, int nth = 0) {
        // Does not look at whether the widget is enabled: a click on a disabled button still
        // returns true. The tests use this to press a button that must do nothing and then check
        // that no packet was sent. The passes drawn first also bring in any change made to the
        // records since the last drawing.
        Frames(2, pass);
        const auto w = gui::FindWidget(caption, nth);
        if (!w) return false;
        bool unused = false;
        Click(w->pixels.x + w->pixels.w / 2, w->pixels.y + w->pixels.h / 2, pass, unused);
        return true;
    }
    // Whether the nth widget of the last pass with this caption was drawn enabled.
    static std::optional<bool> Enabled(std::string_view caption, int nth = 0) {
        // A missing widget gives an empty value, which equals neither true nor false.
        // EXPECT_EQ(Enabled(x), false) therefore fails when the button is not there at all.
        const auto w = gui::FindWidget(caption, nth);
        if (!w) return std::nullopt;
        return w->enabled;
    }
    // The packets in the order of sending, without their labels; where the label matters a test
    // reads it from sent.
    std::vector<Bytes> Packets() const {
        std::vector<Bytes> out;
        for (const auto& s : sent) out.push_back(s.first);
        return out;
    }

    ReceivedState recv;
    OwnState own;
    DockState dock;
    SteeringState steer;
    std::vector<std::pair<Bytes, std::string>> sent;
    // The bytes are copied, so the record does not depend on the packet's storage after the call.
    Outbox out{[this](Outbox::Packet p, const std::string& what) {
        sent.push_back({Bytes(p.begin(), p.end()), what});
    }};
    GuiFrame frame;
    ScreenUi ui{frame};
    test::FakeHost host;
    std::map<uint32_t, glm::vec2> wrecks;
    ScreenContext c{recv, own, dock, steer, wrecks, out, ui, host};
};

// Before its message a tab says it is waiting, and "Спросить" asks again with the opening's request.
TEST_F(PortServices, EachServiceWaitsForItsStateAndAsksAgain) {
    TavernScreen tavern;
    GovernorScreen governor;
    ProductionScreen production;
    AuctionScreen auction;
    // The length of the request differs by service even with nothing to say: two bytes for the
    // governor, four for the tavern and the architect, ten for the auction.
    const struct {
        PortTab* tab;
        const char* waiting;
        Bytes request;
        const char* label;
    } cases[] = {
        {&tavern, "Состояние таверны ещё не пришло", {C2S_Tavern, TavernOp_State, 0, 0}, "таверна"},
        {&governor, "Резиденция ещё не ответила", {C2S_Governor, GovOp_State}, "губернатор"},
        {&production, "Архитектор ещё не ответил", {C2S_Production, ProdOp_State, 0, 0}, "производство"},
        {&auction, "Торг ещё не пришёл", {C2S_Auction, AuctionOp_State, 0, 0, 0, 0, 0, 0, 0, 0}, "аукцион"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.waiting);
        // The list is shared by all the rounds and holds the previous tab's packets until it is
        // cleared.
        sent.clear();
        ASSERT_TRUE(Press(Pass(*k.tab), "Спросить"));
        EXPECT_TRUE(gui::TextDrawn(k.waiting));
        // An ASSERT, because the lines below read sent[0], which does not exist in an empty list.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, k.request);
        EXPECT_EQ(sent[0].second, k.label);
        sent.clear();
        // Called directly, as no window opens the tab in this fixture.
        k.tab->OnOpen(c);
        ASSERT_EQ(sent.size(), 1u) << "the opening asks the same";
        EXPECT_EQ(sent[0].first, k.request);
    }
}

// ---- tavern --------------------------------------------------------------------------------------------

TEST_F(PortServices, TavernHiresWhatIsMissingAndNoMore) {
    TavernScreen tavern;
    // What is missing is crewMax - crew and never below 0. The first button hires at most 10 of
    // that and the second hires it all: 77 of 80 gives 3 and 3, 55 of 80 gives 10 and 25.
    const struct {
        int crew, crewMax;
        const char* all;  // the caption of "Добрать всех"
        bool enabled;
        int ten, every;  // what each button hires
    } cases[] = {
        {80, 80, "Добрать всех (0)", false, 0, 0},  // full: both disabled
        {90, 80, "Добрать всех (0)", false, 0, 0},  // above the complement: nothing missing
        {77, 80, "Добрать всех (3)", true, 3, 3},   // three short: three either way
        {55, 80, "Добрать всех (25)", true, 10, 25}, {0, 300, "Добрать всех (300)", true, 10, 300},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.all);
        TavernMsg& t = recv.tavernState.emplace();
        // emplace has just replaced the record of the previous round, so the fields not set here
        // are back at their defaults.
        t.crew = k.crew, t.crewMax = k.crewMax, t.hirePrice = 12;
        Frames(2, Pass(tavern));
        EXPECT_EQ(Enabled("Нанять 10"), k.enabled);
        EXPECT_EQ(Enabled(k.all), k.enabled);
        // Strictly below the complement: at 80 of 80 and at 90 of 80 the warning must be gone.
        EXPECT_EQ(gui::TextDrawn("неполный состав бьёт по рулю и перезарядке"), k.crew < k.crewMax);
        sent.clear();
        // Both buttons are pressed in every round, the disabled ones too, where the list must stay
        // empty.
        ASSERT_TRUE(Press(Pass(tavern), "Нанять 10"));
        ASSERT_TRUE(Press(Pass(tavern), k.all));
        if (!k.enabled) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // The number goes low byte first. The case of 300 (0x012C) needs both bytes and comes out
        // as 0x2C, 0x01.
        const auto hire = [](int n) {
            return Bytes{C2S_Tavern, TavernOp_Hire, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        };
        // A press only sends. The crew in the record stays as it was, so the second button still
        // hires the full number and not what the first one left over.
        EXPECT_EQ(Packets(), (std::vector<Bytes>{hire(k.ten), hire(k.every)}));
        EXPECT_EQ(sent[0].second, "таверна");
    }
}

TEST_F(PortServices, TavernContractsAndRumours) {
    TavernScreen tavern;
    // A record missing fields keeps their defaults: no maximum, so nobody is missing.
    recv.tavernState = MapJson<TavernMsg>(R"({"crew":5,"hirePrice":12})");
    ASSERT_TRUE(recv.tavernState);
    Frames(2, Pass(tavern));
    EXPECT_TRUE(gui::TextDrawn("Экипаж: 5 из 0      Наём — 12 золота за человека"));
    EXPECT_TRUE(gui::TextDrawn("Поручений сейчас нет — загляните позже"));
    EXPECT_FALSE(gui::TextDrawn("Слухи:"));

    TavernMsg& t = *recv.tavernState;
    t.offer = Contract{.title = "Сахар в Тортугу", .detail = "40 бочек до заката", .reward = 900};
    t.rumors = std::vector<std::string>{"В Гаване ждут серебро", "Пираты у мыса"};
    sent.clear();
    // Press draws two passes before it looks for the caption, so the offer set above is on the
    // screen without a separate pass, for the button and for the texts checked below.
    ASSERT_TRUE(Press(Pass(tavern), "Взяться"));
    for (const char* s : {"Предлагают: Сахар в Тортугу", "    40 бочек до заката", "    награда 900",
                          "Слухи:", "    В Гаване ждут серебро", "    Пираты у мыса"})
        EXPECT_TRUE(gui::TextDrawn(s)) << s;
    EXPECT_EQ(Packets(), (std::vector<Bytes>{{C2S_Tavern, TavernOp_Take, 0, 0}}));

    // A taken contract is shown over an offer; "Сдать" only where it can be handed in.
    t.contract = Contract{.title = "Ром в Порт-Ройал", .detail = "", .reward = 300};
    // The offer from above is still in the record, so the missing "Предлагают:" shows that the
    // contract takes its place.
    for (const bool canDeliver : {false, true}) {
        SCOPED_TRACE(canDeliver);
        t.canDeliver = canDeliver;
        sent.clear();
        // Succeeds in both rounds, since the button is there even when disabled; whether the press
        // had any effect shows in the packets below.
        ASSERT_TRUE(Press(Pass(tavern), "Сдать"));
        EXPECT_TRUE(gui::TextDrawn("Поручение: Ром в Порт-Ройал"));
        EXPECT_FALSE(gui::TextDrawn("Предлагают:"));
        EXPECT_EQ(Enabled("Сдать"), canDeliver);
        ASSERT_TRUE(Press(Pass(tavern), "Отказаться"));
        std::vector<Bytes> want;
        if (canDeliver) want.push_back({C2S_Tavern, TavernOp_Deliver, 0, 0});
        // Giving up the contract does not depend on canDeliver, so this packet is expected in both
        // rounds.
        want.push_back({C2S_Tavern, TavernOp_Abandon, 0, 0});
        EXPECT_EQ(Packets(), want);
    }
}

// ---- residence and flag locker ---------------------------------------------------------------------

TEST_F(PortServices, FlagLockerNamesTheFlagsAndSetsOne) {
    GovernorScreen governor;
    GovernorMsg& g = recv.govState.emplace();
    g.exists = true;
    g.nationName = "Англия";
    // No flag record: no locker.
    Frames(2, Pass(governor));
    // The governor exists and has a nation, so it is the absent flag record that hides the locker.
    EXPECT_FALSE(gui::TextDrawn("Флаг"));

    // Two names sent: the third from the table, each looked up by itself; the own nation after the
    // own flag; the flag flown marked.
    g.flag =
        GovFlag{.kind = 1, .names = std::vector<std::string>{"Королевский", "Купеческий"}, .own = "Англия"};
    // The index of the flag is also the last byte of its packet. The record keeps kind 1 through
    // the whole loop, because a press does not change it, so the mark stays on the second flag and
    // even that one can be pressed again.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        sent.clear();
        const char* caption[] = {"Королевский (Англия)", "▸ Купеческий", "Нейтральный"};
        ASSERT_TRUE(Press(Pass(governor), caption[i]));
        EXPECT_EQ(Packets(), (std::vector<Bytes>{{C2S_Governor, GovOp_SetFlag, static_cast<uint8_t>(i)}}));
        EXPECT_EQ(sent[0].second, "губернатор");
    }
    EXPECT_TRUE(gui::TextDrawn("      купеческий вымпел — патрули не задирают торговцев"))
        << "the table's hint";
    EXPECT_TRUE(gui::TextDrawn("      чужие цвета держатся до вашего первого залпа"));

    // A hint is taken by the index of the kind: with three sent, kind 2 shows the third, and with
    // a single one sent it falls back to the built-in text.
    const struct {
        int kind;
        std::optional<std::vector<std::string>> hints;
        const char* hint;  // empty: none
        bool foreign;
    } cases[] = {
        {0, std::nullopt, "      кому служите, того и цвета", false},
        {2, std::vector<std::string>{"а", "б", "никаких цветов"}, "      никаких цветов", true},
        {2, std::vector<std::string>{"а"}, "      ничьи цвета: вас не относят ни к кому", true},
        {7, std::nullopt, "", false},  // an unknown kind: no hint, no flag marked
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        g.flag->kind = k.kind;
        g.flag->hints = k.hints;
        Frames(2, Pass(governor));
        if (*k.hint) {
            EXPECT_TRUE(gui::TextDrawn(k.hint));
        }
        // The notice on foreign colours goes with kinds 1 and 2: not with the own flag (0), nor
        // with a kind that is unknown.
        EXPECT_EQ(gui::TextDrawn("чужие цвета держатся"), k.foreign);
        EXPECT_EQ(gui::TextDrawn("▸ "), k.kind >= 0 && k.kind < 3);
    }
}

TEST_F(PortServices, TheBlackFlagAsksFirstAndStaysAskedUntilAnswered) {
    GovernorScreen governor;
    GovernorMsg& g = recv.govState.emplace();
    // No governor here: the locker must work without one.
    g.exists = false;
    g.flag = GovFlag{.kind = 0, .mayPirate = true, .pirateRep = -100};
    const auto pass = Pass(governor);
    ASSERT_TRUE(Press(pass, "Поднять чёрный флаг"));
    EXPECT_TRUE(sent.empty()) << "the first press only asks";
    // Several passes without an answer, to show that the question does not lapse by being drawn
    // again.
    Frames(5, pass);
    EXPECT_TRUE(governor.locker.pirateAsked);
    EXPECT_TRUE(gui::TextDrawn("Это разрыв со всеми державами сразу. Обратной кнопки нет:"));
    EXPECT_TRUE(gui::TextDrawn("отношения придётся набирать заново, охотой и поручениями."));
    EXPECT_FALSE(gui::FindWidget("Поднять чёрный флаг"));
    ASSERT_TRUE(Press(pass, "Передумал"));
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(governor.locker.pirateAsked);
    // Draws the tab afresh after the answer, so that the checks see the first question's line back
    // in place.
    Frames(2, pass);
    EXPECT_TRUE(gui::TextDrawn("      -100 отношений со ВСЕМИ державами; пираты станут своими"));
    ASSERT_TRUE(Press(pass, "Поднять чёрный флаг"));
    ASSERT_TRUE(Press(pass, "Да, поднять"));
    // The list has not been cleared since the start of the test, so this single packet stands for
    // the whole exchange: two first presses and one refusal sent nothing.
    EXPECT_EQ(Packets(), (std::vector<Bytes>{{C2S_Governor, GovOp_Pirate}}));
    EXPECT_FALSE(governor.locker.pirateAsked);
    // The reset of the stay closes an open confirmation.
    governor.locker.pirateAsked = true;
    governor.OnReset();
    EXPECT_FALSE(governor.locker.pirateAsked);

    // Under the black flag: the line, and no way to raise it again.
    g.flag->pirate = true;
    Frames(2, pass);
    EXPECT_TRUE(gui::TextDrawn("Вы под чёрным флагом. Пираты вас не тронут, державы — тронут."));
    // mayPirate is still true, so the flag already raised is what takes the button away.
    EXPECT_FALSE(gui::FindWidget("Поднять чёрный флаг"));
}

TEST_F(PortServices, ResidenceServiceFollowsTheStanding) {
    GovernorScreen governor;
    const auto pass = Pass(governor);
    GovernorMsg& g = recv.govState.emplace();
    // No governor: the reason, or the line for none, and nothing of the service.
    g.why = "Порт во власти братства";
    Frames(2, pass);
    EXPECT_TRUE(gui::TextDrawn("Порт во власти братства"));
    EXPECT_FALSE(gui::TextDrawn("Отношение"));
    // With the reason gone the tab falls back to its own line.
    g.why.clear();
    Frames(2, pass);
    EXPECT_TRUE(gui::TextDrawn("Губернатора здесь нет"));

    g.exists = true;
    g.nationName = "Испания", g.rep = 40, g.repLabel = "терпимо", g.need = 50;
    for (const bool can : {false, true}) {
        SCOPED_TRACE(can);
        // The button follows canEnlist alone: standing 40 against the needed 50 is the same in
        // both rounds, and the tab does not compare the two itself.
        g.canEnlist = can;
        sent.clear();
        ASSERT_TRUE(Press(pass, "Поступить на службу"));
        EXPECT_TRUE(gui::TextDrawn("Испания. Отношение: 40 — терпимо"));
        EXPECT_TRUE(gui::TextDrawn("Для службы нужно отношение 50, у вас 40."));
        EXPECT_EQ(Enabled("Поступить на службу"), can);
        EXPECT_EQ(gui::TextDrawn("отношение растёт охотой на пиратов"), !can);
        // The press is made in both rounds, and in the first one the disabled button must send
        // nothing.
        EXPECT_EQ(Packets(), (can ? std::vector<Bytes>{{C2S_Governor, GovOp_Enlist}} : std::vector<Bytes>{}));
        EXPECT_FALSE(gui::TextDrawn("Поручений сейчас нет")) << "only said while serving";
    }
    // canEnlist is still true from the last round, yet serving another nation replaces the button
    // with a line.
    g.servingOther = "Франция";
    Frames(2, pass);
    EXPECT_TRUE(gui::TextDrawn("Вы уже служите: Франция. Сложите флаг, чтобы поступить сюда."));
    EXPECT_FALSE(gui::FindWidget("Поступить на службу"));

    // Serving: the bonus with at most one decimal, the flag put down, the brotherhood's allegiance.
    g.serving = true;
    g.discount = 10;
    // One decimal at most, and none when it would be zero: 5 stays "5", 7.25 is shown as 7.2, and
    // 0.04 rounds to 0.0 and is written as "0".
    const struct {
        float bonus;
        const char* text;
    } bonuses[] = {{5, "продажа дороже на 5%."},
                   {2.5f, "продажа дороже на 2.5%."},
                   {7.25f, "продажа дороже на 7.2%."},
                   {0.04f, "продажа дороже на 0%."}};
    for (const auto& k : bonuses) {
        g.sellBonus = k.bonus;
        Frames(2, pass);
        EXPECT_TRUE(gui::TextDrawn("Вы на службе. На рынке своей нации покупка дешевле на 10%, "));
        EXPECT_TRUE(gui::TextDrawn(k.text)) << k.text;
    }
    EXPECT_TRUE(gui::TextDrawn("Поручений сейчас нет"));
    // The record of the brotherhood is there, but without mine its buttons are not shown.
    g.bh = GovBh{.name = "Вольные", .tag = "ВЛ", .mine = false};
    Frames(2, pass);
    EXPECT_FALSE(gui::FindWidget("Привести братство")) << "not the player's to lead";
    g.bh->mine = true;
    Frames(2, pass);
    // An empty nation name is read as having no flag.
    EXPECT_TRUE(gui::TextDrawn("Братство [ВЛ] Вольные — без флага"));
    g.bh->nationName = "Испания";
    sent.clear();
    // The three presses follow each other on an unchanged record: putting the flag down does not
    // clear serving here, so the brotherhood's buttons are still there for the next two.
    ASSERT_TRUE(Press(pass, "Сложить флаг"));
    ASSERT_TRUE(Press(pass, "Привести братство"));
    ASSERT_TRUE(Press(pass, "Увести братство"));
    EXPECT_TRUE(gui::TextDrawn("Братство [ВЛ] Вольные — под флагом Испания"));
    EXPECT_EQ(Packets(), (std::vector<Bytes>{{C2S_Governor, GovOp_Resign},
                                             {C2S_Governor, GovOp_EnlistBh},
                                             {C2S_Governor, GovOp_ResignBh}}));

    // The crown's contracts: an offer taken; a taken one handed in only when done.
    g.offer = GovContract{.title = "Конвой в Гавану", .reward = 1500};
    sent.clear();
    ASSERT_TRUE(Press(pass, "Взяться"));
    EXPECT_TRUE(gui::TextDrawn("Предлагают: Конвой в Гавану"));
    EXPECT_TRUE(gui::TextDrawn("    награда 1500"));
    EXPECT_EQ(Packets(), (std::vector<Bytes>{{C2S_Governor, GovOp_Take}}));
    // The offer stays in the record as well. The contract now takes the place on the screen and is
    // headed differently from the tavern's.
    g.contract = GovContract{.title = "Конвой в Гавану", .detail = "два галеона", .reward = 1500};
    for (const bool done : {false, true}) {
        SCOPED_TRACE(done);
        g.contract->done = done;
        sent.clear();
        // The button is found in both rounds; until the contract is done it is disabled and the
        // press sends nothing.
        ASSERT_TRUE(Press(pass, "Сдать"));
        EXPECT_TRUE(gui::TextDrawn("Поручение короны: Конвой в Гавану"));
        EXPECT_TRUE(gui::TextDrawn("    два галеона"));
        EXPECT_EQ(Enabled("Сдать"), done);
        EXPECT_EQ(Packets(),
                  (done ? std::vector<Bytes>{{C2S_Governor, GovOp_Deliver}} : std::vector<Bytes>{}));
    }
}

// ---- architect
// ---------------------------------------------------------------------------------------------

TEST_F(PortServices, ArchitectLicenceBuildingsAndSites) {
    ProductionScreen production;
    const auto pass = Pass(production);
    ProductionMsg& p = recv.prodState.emplace();
    // Gold of 1000 and standing of 30 are the limits that the licence table below is built around.
    p.licences = 1, p.slots = 2, p.max = 5, p.victuals = 0, p.gold = 1000, p.rep = 30;
    p.settled = "За сутки склад принял 24 рома";
    // The licence's rule: gold and standing both.
    const struct {
        int price, need;
        std::optional<bool> enabled;  // none: no licence for sale, no row
    } licences[] = {
        {0, 0, std::nullopt}, {-5, 0, std::nullopt}, {1000, 30, true}, {1001, 30, false}, {900, 31, false}};
    // A price of 0 or below means that nothing is for sale. Otherwise both conditions must hold,
    // and equality is enough: 1000 gold and standing 30 pass exactly, 1001 is one gold too dear
    // and 31 one point of standing too high.
    for (const auto& k : licences) {
        SCOPED_TRACE(k.price);
        p.licencePrice = k.price, p.licenceRep = k.need;
        sent.clear();
        // Press is allowed to fail here: for a licence not on sale there is no button to find, and
        // the result itself is compared with the table.
        const bool shown = Press(pass, "Купить");
        EXPECT_EQ(shown, k.enabled.has_value());
        if (!k.enabled) continue;
        EXPECT_TRUE(gui::TextDrawn(
            fmt::format("Лицензия — {} золота (нужно отношение {}, у вас 30)", k.price, k.need)));
        EXPECT_EQ(Enabled("Купить"), *k.enabled);
        EXPECT_EQ(Packets(), (*k.enabled ? std::vector<Bytes>{{C2S_Production, ProdOp_Licence, 0, 0}}
                                         : std::vector<Bytes>{}));
    }
    EXPECT_TRUE(gui::TextDrawn("За сутки склад принял 24 рома"));
    EXPECT_TRUE(gui::TextDrawn("Лицензий: 1, мест под здания 2 из 5.   Провиант на складе: 0"));
    EXPECT_TRUE(gui::TextDrawn("    провианта нет — работа встанет"));
    EXPECT_TRUE(gui::TextDrawn("    пока нет"));
    EXPECT_TRUE(gui::TextDrawn("    этот порт ничего подходящего не производит"));

    // Buildings: upgraded and demolished only here; at the limit "предел", disabled even here.
    p.buildings = std::vector<BuildingRow>{
        {.id = 0x0102,
         .name = "Винокурня",
         .level = 2,
         .here = true,
         .perHour = 6,
         .goldPerUnit = 11,
         .upgrade = 800},
        {.id = 7,
         .name = "Лесопилка",
         .level = 1,
         .here = false,
         .portName = "Гавана",
         .perHour = 3,
         .goldPerUnit = 9,
         .upgrade = 400},
        {.id = 9, .name = "Ткацкая", .level = 5, .here = true, .perHour = 12, .goldPerUnit = 4, .upgrade = 0},
        {.id = 10,
         .name = "Кузня",
         .level = 1,
         .here = true,
         .perHour = 2,
         .goldPerUnit = 30,
         .upgrade = 1200},
    };
    // The buildings are chosen so that each has a different answer with a purse of 1000: 800 here
    // is allowed, 400 is cheap enough but in another port, 1200 here is too dear, and an upgrade
    // price of 0 means the limit.
    sent.clear();
    ASSERT_TRUE(Press(pass, "Расширить 800"));
    ASSERT_TRUE(Press(pass, "Расширить 400"));
    ASSERT_TRUE(Press(pass, "Расширить 1200"));
    ASSERT_TRUE(Press(pass, "предел"));
    // All four rows are pressed, the one in Гавана included; it is disabled, which is why three
    // demolitions and not four arrive below.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Press(pass, "Снести", i));
    for (const char* s : {"Винокурня", "Лесопилка — Гавана", "ур. 2, 6/ч", "11 зол./ед."})
        EXPECT_TRUE(gui::TextDrawn(s)) << s;
    EXPECT_FALSE(gui::TextDrawn("пока нет"));
    EXPECT_EQ(Enabled("Расширить 800"), true);
    EXPECT_EQ(Enabled("Расширить 400"), false) << "in another port";
    EXPECT_EQ(Enabled("Расширить 1200"), false) << "beyond the purse";
    EXPECT_EQ(Enabled("предел"), false);
    // Ids go low byte first: 0x0102 is sent as 2, 1. Of the four upgrade presses one gets through.
    EXPECT_EQ(Packets(), (std::vector<Bytes>{{C2S_Production, ProdOp_Upgrade, 2, 1},
                                             {C2S_Production, ProdOp_Demolish, 2, 1},
                                             {C2S_Production, ProdOp_Demolish, 9, 0},
                                             {C2S_Production, ProdOp_Demolish, 10, 0}}));

    // Sites: not one already here, within the purse, and a free place by the list of buildings.
    p.canBuild = std::vector<CanBuildRow>{
        {.good = 14, .name = "Сахароварня", .material = "тростник", .cost = 600},
        {.good = 3, .name = "Пивоварня", .material = "ячмень", .cost = 500, .already = true}};
    // The free place is slots minus the length of the buildings list, where the one in another
    // port counts too: four buildings leave one place of 5 and none of 4. A list that was not sent
    // at all disables building, even with places and gold enough. 599 is one short of the cost of
    // 600.
    const struct {
        int slots, gold;
        bool listed;
        bool enabled;
    } sites[] = {
        {5, 1000, true, true}, {4, 1000, true, false}, {5, 599, true, false}, {5, 1000, false, false}};
    for (const auto& k : sites) {
        SCOPED_TRACE(testing::Message() << k.slots << " places, " << k.gold << " gold, listed " << k.listed);
        p.slots = k.slots, p.gold = k.gold;
        // Kept as a copy, because the last case removes the list; it is put back at the end of the
        // round.
        const auto buildings = p.buildings;
        if (!k.listed) p.buildings.reset();
        sent.clear();
        ASSERT_TRUE(Press(pass, "Построить"));
        // The row already built has its own caption and is pressed in each round too, so a packet
        // from it would show up below.
        ASSERT_TRUE(Press(pass, "уже есть"));
        EXPECT_TRUE(gui::TextDrawn("600 зол."));
        EXPECT_EQ(Enabled("Построить"), k.enabled);
        EXPECT_EQ(Enabled("уже есть"), false);
        EXPECT_EQ(Packets(), (k.enabled ? std::vector<Bytes>{{C2S_Production, ProdOp_Build, 14, 0}}
                                        : std::vector<Bytes>{}));
        p.buildings = buildings;
    }
}

// ---- auction
// ------------------------------------------------------------------------------------------------

Bytes AuctionBytes(uint8_t op, int a, int n, int32_t price) {
    // Converted to unsigned first, so that the shifts below work on plain bits whatever the sign.
    // The layout is two 16-bit numbers and a 32-bit price, each low byte first: 2500 (0x9C4) ends
    // as C4, 09, 00, 00. With zeros throughout it is the same as the request for the state.
    const auto p = static_cast<uint32_t>(price);
    return {C2S_Auction,
            op,
            static_cast<uint8_t>(a),
            static_cast<uint8_t>(a >> 8),
            static_cast<uint8_t>(n),
            static_cast<uint8_t>(n >> 8),
            static_cast<uint8_t>(p),
            static_cast<uint8_t>(p >> 8),
            static_cast<uint8_t>(p >> 16),
            static_cast<uint8_t>(p >> 24)};
}

// Adds a filled auction floor to the services' fixture. With gold of 500 the first lot costs
// exactly the purse and the second one more. Side 0 is a lot and side 1 an order, and the player
// has one of each.
class AuctionTabTest : public PortServices {
  protected:
    // The base comes first, as it prepares the window and the frame.
    void SetUp() override {
        PortServices::SetUp();
        AuctionMsg& a = recv.auctionState.emplace();
        a.port = "Тортуга", a.gold = 500, a.feePercent = 5;
        a.lots = std::vector<Lot>{
            {.id = 11,
             .title = "Ром ×20",
             .detail = "из склада Тортуги",
             .price = 500,
             .side = 0,
             .seller = "Кэп"},
            {.id = 12, .title = "Сахар ×50", .price = 501, .side = 0, .seller = "Боцман"},
            {.id = 13, .title = "Пушки 12 фн", .price = 900, .side = 1, .seller = "Барон"},
            {.id = 14, .title = "Бриг", .price = 3000, .side = 1, .seller = "Я", .mine = true},
            {.id = 0x0203, .title = "Табак ×10", .price = 80, .side = 0, .seller = "Я", .mine = true},
        };
    }
    AuctionScreen auction;
};

TEST_F(AuctionTabTest, FloorOffersWhatEachLotAllows) {
    const auto pass = Pass(auction);
    recv.auctionState->hasStore = false;
    Frames(2, pass);
    EXPECT_TRUE(gui::TextDrawn("Торг в Тортуга.   Сбор за лот 5% — вперёд и невозвратно"));
    EXPECT_TRUE(gui::TextDrawn("    из склада Тортуги"));
    EXPECT_TRUE(gui::TextDrawn("500 зол."));
    // Own lots and orders: "Снять", never "Исполнить".
    EXPECT_FALSE(gui::FindWidget("Исполнить", 1));
    // Indices count equal captions: the player's own lot has no "Купить", so 0 and 1 are the lots
    // of 500 and 501.
    EXPECT_EQ(Enabled("Купить", 0), true) << "gold equals the price";
    EXPECT_EQ(Enabled("Купить", 1), false) << "a gold short";
    EXPECT_EQ(Enabled("Исполнить"), false) << "no warehouse here";
    ASSERT_TRUE(gui::FindWidget("Снять", 1));
    sent.clear();
    ASSERT_TRUE(Press(pass, "Купить", 0));
    ASSERT_TRUE(Press(pass, "Купить", 1));
    ASSERT_TRUE(Press(pass, "Исполнить"));
    ASSERT_TRUE(Press(pass, "Снять", 0));
    ASSERT_TRUE(Press(pass, "Снять", 1));
    // The same order that could not be filled a moment ago becomes fillable by the warehouse
    // alone.
    recv.auctionState->hasStore = true;
    ASSERT_TRUE(Press(pass, "Исполнить"));
    // Six presses and four packets: the lot that is too dear and the order without a warehouse
    // sent nothing. The id 0x0203 checks that both bytes are used.
    EXPECT_EQ(Packets(),
              (std::vector<Bytes>{
                  AuctionBytes(AuctionOp_Buy, 11, 0, 0), AuctionBytes(AuctionOp_Cancel, 14, 0, 0),
                  AuctionBytes(AuctionOp_Cancel, 0x0203, 0, 0), AuctionBytes(AuctionOp_Fill, 13, 0, 0)}));
    EXPECT_EQ(sent[0].second, "аукцион");
    // An order's word is tinted, a lot's not.
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
        const gui::DrawnText t = gui::DrawnTextAt(i);
        if (t.text == "заказ" || t.text == "лот") {
            // The blue channel is enough to tell the tint: 0.6 for an order, full for a lot.
            EXPECT_FLOAT_EQ(t.color.b, t.text == "заказ" ? 0.6f : 1.0f) << t.text;
        }
    }
    // The list is emptied but not removed.
    recv.auctionState->lots->clear();
    Frames(2, pass);
    EXPECT_TRUE(gui::TextDrawn("Здесь пока пусто. Торг местный — в соседнем порту свой."));
}

TEST_F(AuctionTabTest, ListingAndOrdersSendTheTypedAmounts) {
    AuctionMsg& a = *recv.auctionState;
    a.ships = std::vector<AuctionShip>{{.id = 0x0105, .name = "Ласточка", .detail = "шлюп, 8 орудий"}};
    a.orderGoods = std::vector<OrderGood>{{.good = 4, .name = "Ром", .min = 9}};
    a.orderGuns = std::vector<OrderGun>{{.cannon = 3, .name = "Каронада", .min = 150}};
    a.orderShips = std::vector<OrderShipRow>{{.cls = 2, .name = "Фрегат", .min = 9000}};
    const auto pass = Pass(auction);
    // The toolbar's cell and the rows' buttons bear the same caption. Index 0 is the cell, so the
    // rows start from index 1 in the presses below.
    ASSERT_TRUE(Press(pass, "Выставить"));  // the toolbar's cell
    EXPECT_EQ(auction.auctionTab, 1);
    // No warehouse: only ships, at the price last typed although its field is not shown.
    EXPECT_TRUE(gui::TextDrawn("Склада здесь нет. Выставляют со склада этого порта, а не из трюма."));
    auction.lotPrice = "2500";
    sent.clear();
    ASSERT_TRUE(Press(pass, "Выставить", 1));
    // A ship goes without a quantity, which is sent as 0, and with its two-byte id.
    EXPECT_EQ(Packets(), (std::vector<Bytes>{AuctionBytes(AuctionOp_ListShip, 0x0105, 0, 2500)}));
    // There is a warehouse now but no cargo list, which reads as an empty store.
    a.hasStore = true;
    Frames(2, pass);
    EXPECT_TRUE(gui::TextDrawn("На складе пусто"));
    a.cargo = std::vector<AuctionCargo>{{.good = 0x0106, .name = "Сахар", .qty = 40}};
    // The two fields are read separately, so a bad one does not spoil the other: "abc" with " 70 "
    // sends 0 and 70. A negative or unreadable value becomes 0, and the button still sends.
    const struct {
        const char *qty, *price;
        int n;
        int32_t sent;
    } typed[] = {{"10", "1000", 10, 1000}, {"abc", " 70 ", 0, 70}, {"20", "-5", 20, 0}, {"", "x1", 0, 0}};
    for (const auto& k : typed) {
        SCOPED_TRACE(testing::Message() << k.qty << " / " << k.price);
        auction.lotQty = k.qty, auction.lotPrice = k.price;
        sent.clear();
        ASSERT_TRUE(Press(pass, "Выставить", 1));  // the first cargo row
        EXPECT_TRUE(gui::TextDrawn("на складе 40"));
        // The goods are sent by the first row button, so the cargo stands above the ship, whose
        // button has the same caption.
        EXPECT_EQ(Packets(), (std::vector<Bytes>{AuctionBytes(AuctionOp_ListGoods, 0x0106, k.n, k.sent)}));
    }

    // Orders: goods with the quantity, guns and ships without; the lowest price only shown.
    auction.lotQty = "7", auction.lotPrice = "5";
    ASSERT_TRUE(Press(pass, "Заказать"));  // the toolbar's cell
    EXPECT_EQ(auction.auctionTab, 2);
    sent.clear();
    // Index 0 is the toolbar's cell again; 1 to 3 are the single rows of goods, guns and ships in
    // that order.
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(Press(pass, "Заказать", i));
    for (const char* s : {"вперёд, из своего золота", "Товары:", "Орудия:", "Корабли:", "не ниже 9000"})
        EXPECT_TRUE(gui::TextDrawn(s)) << s;
    // The price of 5 is below each of the shown minimums (9, 150 and 9000) and still goes as
    // typed. The quantity of 7 is used for the goods and sent as 0 for the other two.
    EXPECT_EQ(Packets(), (std::vector<Bytes>{AuctionBytes(AuctionOp_OrderGoods, 4, 7, 5),
                                             AuctionBytes(AuctionOp_OrderGun, 3, 0, 5),
                                             AuctionBytes(AuctionOp_OrderShip, 2, 0, 5)}));
    a.orderGuns.reset();
    Frames(2, pass);
    EXPECT_FALSE(gui::TextDrawn("Орудия:")) << "a list not sent is not shown";
}

// The sub-tab and the typed fields live with the window's stay, not with one opening.
TEST_F(AuctionTabTest, SubTabAndTypedFieldsSurviveReopening) {
    // Uses the real port window and not the bare tab of the other tests, because the stay is kept
    // by the window.
    PortDeck deck;
    dock.dockedAt = 3;
    dock.portState.emplace().goods.emplace();
    deck.OpenTab(8, c);
    // The unchecked cast relies on the auction being tab 8 of the window. The reference stays in
    // use across closing and opening again, since the window keeps the same tab object.
    auto& tab = static_cast<AuctionScreen&>(deck.Tab(8));
    const auto pass = [&] {
        gui::SetScale(1);
        deck.Draw(c);
    };
    Frames(2, pass);
    const auto cell = gui::FindWidget("Заказать");
    ASSERT_TRUE(cell);
    bool unused = false;
    Click(cell->pixels.x + cell->pixels.w / 2, cell->pixels.y + cell->pixels.h / 2, pass, unused);
    EXPECT_EQ(tab.auctionTab, 2);
    tab.lotQty = "3", tab.lotPrice = "77";
    deck.Close();
    // Leaves only what the second opening sends: it asks for the state once more, although the
    // typed fields are kept.
    sent.clear();
    deck.OpenTab(8, c);
    EXPECT_EQ(Packets(), (std::vector<Bytes>{AuctionBytes(AuctionOp_State, 0, 0, 0)}));
    EXPECT_EQ(tab.auctionTab, 2);
    EXPECT_EQ(tab.lotQty, "3");
    EXPECT_EQ(tab.lotPrice, "77");
    Frames(2, pass);
    // The sub-tab is really drawn after reopening, not just remembered as a number.
    EXPECT_TRUE(gui::TextDrawn("Плачу"));
    // Close has left everything in place; Reset is what returns the sub-tab and both fields to
    // their defaults.
    deck.Reset();
    EXPECT_EQ(tab.auctionTab, 0);
    EXPECT_EQ(tab.lotQty, "10");
    EXPECT_EQ(tab.lotPrice, "1000");
}

}  // namespace
