// Brotherhoods, their stances and their sieges on the practice server, driven as the client drives
// them: founding, invitations and applications taken once, ranks, a treasury that never goes below
// nothing, war and peace, a siege won that hands the port and its fort to the victors, and what of it
// all a restart keeps.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/records/brotherhood_records.h"
#include "net/records/captain_records.h"
#include "net/records/diplomacy_records.h"
#include "net/records/json_records.h"
#include "net/records/map_records.h"
#include "net/records/people_records.h"
#include "net/records/port_records.h"
#include "net/wire.h"
#include "server/database.h"
#include "server/sim/game.h"
#include "support/temp_dir.h"

namespace {

using server::Captain;
using server::Game;
using Bytes = std::vector<uint8_t>;

// Two ports are enough for the rules tested: 7 belongs to a crown and can be besieged, 8 is
// neutral and is refused.
const char* kWorld = R"({
  "worldSize": 17500, "worldSizeUnits": 25000, "scale": 0.7, "bayLength": 1000,
  "ports": [
    {"id": 7, "name": "Тихая", "nation": "Англия", "x": 3500, "z": 3500, "xUnits": 5000, "yUnits": 5000},
    {"id": 8, "name": "Ничья", "nation": "Нейтрал", "x": 9000, "z": 9000, "xUnits": 12000, "yUnits": 12000}
  ],
  "islands": []
})";

// The account number also makes the nick, so Cap(2) is Кэп2, the name invitations are addressed
// to. The default purse pays the founding price of 5000 and leaves 15000 for deposits.
Captain Cap(int64_t account, int64_t gold = 20000) {
    Captain c;
    c.accountId = account;
    c.nick = "Кэп" + std::to_string(account);
    c.gold = gold;
    c.lastPort = 7;
    c.tutorialStep = 1;
    return c;
}

Bytes Bh(uint8_t op, const std::string& body = "{}") {
    PacketWriter w(C2S_Brotherhood);
    w.U8(op).Str16(body);
    return w.Take();
}
Bytes SiegeCmd(uint8_t op, const std::string& body = "{}") {
    PacketWriter w(C2S_Siege);
    w.U8(op).Str16(body);
    return w.Take();
}
// Diplomacy carries no JSON: the target brotherhood goes as a bare 16-bit id, so an id above 65535
// would not fit.
Bytes Diplo(uint8_t op, int target) {
    PacketWriter w(C2S_Diplomacy);
    w.U8(op).U16(static_cast<uint32_t>(target));
    return w.Take();
}

// Drives a Game directly, without sockets: Receive takes a packet, and the answers wait in the
// game until Pump sorts them into inbox by session. The game's clock is nowMs, which moves only
// when a test moves it.
class BrotherhoodTest : public ::testing::Test {
  protected:
    // Also serves as the restart: a second call replaces the game and keeps nowMs. The inbox is
    // emptied so that packets from the old game cannot be taken for answers from the new one.
    void Make() {
        server::GameConfig c;
        c.worldText = kWorld;
        c.bots = 0;
        c.clock = [this] { return nowMs; };
        game = std::make_unique<Game>(c);
        ASSERT_TRUE(game->Ready()) << game->Error();
        inbox.clear();
    }
    void SetUp() override { Make(); }

    void Pump() {
        std::vector<Game::Outgoing> out;
        game->TakeOutgoing(out);
        for (auto& o : out) inbox[o.session].push_back(std::move(o.bytes));
    }
    // Hands over the packets of one kind and leaves the others, in order, for a later call. What
    // it returns is gone from the inbox, so a notice can be read only once.
    std::vector<Bytes> Take(Game::SessionId s, uint8_t op) {
        Pump();
        std::vector<Bytes> got, kept;
        for (auto& m : inbox[s]) (m[0] == op ? got : kept).push_back(std::move(m));
        inbox[s] = std::move(kept);
        return got;
    }
    template <class T>
    std::optional<T> Last(Game::SessionId s, uint8_t op) {
        // Older packets of the kind are dropped along with the newest. The record starts at byte
        // 1, after the packet's type.
        auto msgs = Take(s, op);
        if (msgs.empty()) return std::nullopt;
        size_t at = 1;
        return MapJson<T>(Wire::Str16(msgs.back(), at));
    }
    // One command: its refusal, empty when done.
    std::string Do(Game::SessionId s, const Bytes& packet, uint8_t answer = S2C_BhResult) {
        // A refusal by the rules is still a packet well received: Receive must return true, and
        // the error text arrives in the answer.
        EXPECT_TRUE(game->Receive(s, packet)) << game->Why();
        if (answer == S2C_SiegeEvent) {
            const auto e = Last<SiegeEventMsg>(s, answer);
            if (!e || !e->result) return "no answer";
            return e->result->ok ? std::string() : e->result->error;
        }
        const auto r = Last<PortResultMsg>(s, answer);
        if (!r) return "no answer";
        // A refusal without a text becomes "refused", because an empty string here means success.
        return r->ok ? std::string() : (r->error.empty() ? "refused" : r->error);
    }
    std::string DoSiege(Game::SessionId s, uint8_t op, const std::string& body = "{}") {
        return Do(s, SiegeCmd(op, body), S2C_SiegeEvent);
    }
    std::string DoDiplo(Game::SessionId s, uint8_t op, int target) {
        // Diplomacy is answered with S2C_PortResult, not with the brotherhood result that Do
        // expects by default.
        return Do(s, Diplo(op, target), S2C_PortResult);
    }
    BhStateMsg State(Game::SessionId s) {
        // Asking takes all waiting S2C_BhState packets with it. A test that wants to see a notice
        // sent unasked must call Last before State for that session.
        EXPECT_TRUE(game->Receive(s, Bh(BhOp_State)));
        auto m = Last<BhStateMsg>(s, S2C_BhState);
        EXPECT_TRUE(m);
        return m ? *m : BhStateMsg{};
    }
    SiegeMsg Sieges(Game::SessionId s) {
        EXPECT_TRUE(game->Receive(s, SiegeCmd(SiegeOp_State)));
        auto m = Last<SiegeMsg>(s, S2C_Siege);
        EXPECT_TRUE(m);
        return m ? *m : SiegeMsg{};
    }
    DiplomacyMsg Diplomacy(Game::SessionId s) {
        EXPECT_TRUE(game->Receive(s, Diplo(DiploOp_State, 0)));
        auto m = Last<DiplomacyMsg>(s, S2C_Diplomacy);
        EXPECT_TRUE(m);
        return m ? *m : DiplomacyMsg{};
    }
    std::vector<FortInfo> Forts(Game::SessionId s) {
        // Sends no request: it reads the fort list the game has sent on its own and returns an
        // empty list when none has come since the last call.
        const auto msgs = Take(s, S2C_Forts);
        if (msgs.empty()) return {};
        size_t at = 1;
        // The packet holds a bare JSON array; wrapping it as the field items lets the record
        // mapper read it.
        const auto wrap = MapJson<FortsWrap>("{\"items\":" + Wire::Str16(msgs.back(), at) + "}");
        return wrap && wrap->items ? *wrap->items : std::vector<FortInfo>{};
    }
    // A brotherhood founded by s, with the others in it as plain members.
    int Found(Game::SessionId s, const std::string& name, const std::string& tag) {
        EXPECT_EQ(Do(s, Bh(BhOp_Create, R"({"name":")" + name + R"(","tag":")" + tag + "\"}")), "");
        // Do returns only success or an error text, so the new id comes from a fresh state.
        return State(s).id;
    }
    void Enlist(Game::SessionId head, Game::SessionId s, const std::string& nick) {
        EXPECT_EQ(Do(head, Bh(BhOp_Invite, R"({"nick":")" + nick + "\"}")), "");
        EXPECT_EQ(Do(s, Bh(BhOp_Accept)), "");
    }
    static int64_t Treasury(const BhStateMsg& m) { return m.treasury; }
    static std::string Amount(int64_t n) { return "{\"amount\":" + std::to_string(n) + "}"; }

    int64_t nowMs = 1'699'923'600'000;
    std::unique_ptr<Game> game;
    std::map<Game::SessionId, std::vector<Bytes>> inbox;
};

// ---- founding --------------------------------------------------------------------------------------

TEST_F(BrotherhoodTest, FoundingTakesItsPriceAndRefusesWhatTheRulesRefuse) {
    // The third captain is one coin short of the price of 5000.
    const auto a = game->Join(Cap(1)), b = game->Join(Cap(2)), poor = game->Join(Cap(3, 4999));
    struct Case {
        const char* name;
        Game::SessionId who;
        std::string body;
        std::string error;
    };
    // The limits count characters, not bytes: the accepted name Морские волки is 13 characters but
    // 25 bytes in UTF-8, above the limit of 24. The refused long name has 26 characters and the
    // short one 2.
    const std::string rule = "Название 3–24 знака, тег 2–5 — буквы и цифры";
    // The rows share one game and run in order. The founding row has to stand before those about
    // being in a brotherhood already and about taken names, which need it to exist.
    const Case cases[] = {
        {"a name too short", a, R"({"name":"Бр","tag":"БР"})", rule},
        {"a name too long", a, R"({"name":"Братство береговых братьев","tag":"БР"})", rule},
        {"a tag too short", a, R"({"name":"Братство","tag":"Б"})", rule},
        {"a tag with a space", a, R"({"name":"Братство","tag":"Б Р"})", rule},
        {"a name with a sign", a, R"({"name":"Брат-ство","tag":"БР"})", rule},
        {"a name with two spaces", a, R"({"name":"Морские  волки","tag":"МВ"})", rule},
        {"a hidden character", a, "{\"name\":\"Бра\u2060тство\",\"tag\":\"БР\"}",
         "Название братства не принято: в нём невидимые знаки"},
        {"a tag with a control", a, R"({"name":"Братство","tag":"БР\u0007"})",
         "Тег братства не принят: в нём управляющие знаки"},
        {"not JSON", a, "{name", rule},
        {"too poor", poor, R"({"name":"Бедняки","tag":"БД"})",
         "Не хватает золота: основать братство стоит 5000"},
        {"founded", a, R"({"name":"Морские волки","tag":"МВ"})", ""},
        {"already in one", a, R"({"name":"Другое","tag":"ДР"})", "Вы уже состоите в братстве"},
        {"the name taken, in another case", b, R"({"name":"морские ВОЛКИ","tag":"МВ2"})",
         "Братство с таким названием уже есть"},
        {"the tag taken", b, R"({"name":"Чайки","tag":"мв"})", "Такой тег уже занят"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Do(c.who, Bh(BhOp_Create, c.body)), c.error);
    }
    const BhStateMsg s = State(a);
    EXPECT_TRUE(s.inBrotherhood);
    EXPECT_EQ(s.name, "Морские волки");
    EXPECT_EQ(s.tag, "МВ");
    EXPECT_EQ(s.gold, 20000 - 5000);
    // Rank 2 is the head; a deputy is 1 and a plain member 0, as the rank test uses them.
    EXPECT_EQ(s.myRank, 2);
    EXPECT_EQ(s.founder, "Кэп1");
    ASSERT_TRUE(s.members && s.members->size() == 1);
    EXPECT_EQ(s.members->at(0).rankName, "глава");
    EXPECT_FALSE(State(b).inBrotherhood);
    EXPECT_EQ(State(b).cost, 5000);
}

// ---- invitations and applications -------------------------------------------------------------------

TEST_F(BrotherhoodTest, AnInvitationReachesTheCaptainAtSeaAndIsAcceptedOnce) {
    const auto a = game->Join(Cap(1)), b = game->Join(Cap(2)), c = game->Join(Cap(3));
    Found(a, "Морские волки", "МВ");
    EXPECT_EQ(Do(a, Bh(BhOp_Invite, R"({"nick":"Никто"})")), "Капитан с таким именем не найден");
    EXPECT_EQ(Do(a, Bh(BhOp_Invite, R"({"nick":"Кэп1"})")), "Себя не приглашают");
    // Names are matched without regard to case, so this finds captain 2, and the properly spelt
    // name on the next line counts as the same captain.
    EXPECT_EQ(Do(a, Bh(BhOp_Invite, R"({"nick":"кэп2"})")), "");
    EXPECT_EQ(Do(a, Bh(BhOp_Invite, R"({"nick":"Кэп2"})")), "Этот капитан уже приглашён");
    // Told at once, without asking: the notice's record.
    const auto told = Last<BhStateMsg>(b, S2C_BhState);
    ASSERT_TRUE(told && told->invite);
    EXPECT_EQ(told->invite->name, "Морские волки");
    EXPECT_EQ(told->invite->from, "Кэп1");
    EXPECT_EQ(Do(b, Bh(BhOp_Accept)), "");
    // The founder sees the new member without asking.
    const auto seen = Last<BhStateMsg>(a, S2C_BhState);
    // Read with Last, not State: an answer to a question would hide whether the founder was told.
    ASSERT_TRUE(seen && seen->members);
    EXPECT_EQ(seen->members->size(), 2u);
    EXPECT_EQ(Do(b, Bh(BhOp_Accept)), "Вы уже состоите в братстве");
    // Accepted once: a captain who left is not a member again by the same invitation.
    EXPECT_EQ(Do(b, Bh(BhOp_Leave)), "");
    EXPECT_EQ(Do(b, Bh(BhOp_Accept)), "Приглашения нет: его уже приняли, отклонили или срок его вышел");
    EXPECT_FALSE(State(b).inBrotherhood);
    // An invitation runs out after a day.
    EXPECT_EQ(Do(a, Bh(BhOp_Invite, R"({"nick":"Кэп3"})")), "");
    nowMs += 25ll * 3'600'000;
    EXPECT_FALSE(State(c).invite);
    EXPECT_EQ(Do(c, Bh(BhOp_Accept)), "Приглашения нет: его уже приняли, отклонили или срок его вышел");
    // A declined invitation is gone too.
    EXPECT_EQ(Do(a, Bh(BhOp_Invite, R"({"nick":"Кэп3"})")), "");
    EXPECT_EQ(Do(c, Bh(BhOp_Decline)), "");
    EXPECT_EQ(Do(c, Bh(BhOp_Accept)), "Приглашения нет: его уже приняли, отклонили или срок его вышел");
}

TEST_F(BrotherhoodTest, AnApplicationIsAnsweredOnceByADeputyOrAbove) {
    const auto a = game->Join(Cap(1)), b = game->Join(Cap(2)), c = game->Join(Cap(3));
    const int id = Found(a, "Морские волки", "МВ");
    Enlist(a, b, "Кэп2");
    const std::string apply = "{\"id\":" + std::to_string(id) + "}";
    EXPECT_EQ(Do(c, Bh(10, apply)), "");
    EXPECT_EQ(Do(c, Bh(10, apply)), "Заявка уже подана");
    const auto st = State(a);
    ASSERT_TRUE(st.applications && st.applications->size() == 1);
    EXPECT_EQ(st.applications->at(0).nick, "Кэп3");
    const std::string who = "{\"captainId\":3}";
    // A refused approval leaves the application open, so the founder can still approve it on the
    // next line.
    EXPECT_EQ(Do(b, Bh(BhOp_Approve, who)), "Принимать может помощник и выше");
    EXPECT_EQ(Do(a, Bh(BhOp_Approve, who)), "");
    EXPECT_EQ(Do(a, Bh(BhOp_Approve, who)), "Заявки нет: её уже рассмотрели или срок её вышел");
    EXPECT_EQ(Do(a, Bh(BhOp_Reject, who)), "Заявки нет: её уже рассмотрели или срок её вышел");
    EXPECT_TRUE(State(c).inBrotherhood);
    EXPECT_EQ(State(a).members->size(), 3u);
}

// ---- ranks -----------------------------------------------------------------------------------------

TEST_F(BrotherhoodTest, RanksDecideWhoMayExpelAppointAndLeave) {
    const auto a = game->Join(Cap(1)), b = game->Join(Cap(2)), c = game->Join(Cap(3));
    Found(a, "Морские волки", "МВ");
    Enlist(a, b, "Кэп2");
    Enlist(a, c, "Кэп3");
    struct Case {
        const char* name;
        Game::SessionId who;
        uint8_t op;
        std::string body;
        std::string error;
    };
    // The rows build on each other: captain 2 begins as a plain member and is a deputy from the
    // row that appoints him. Expelling needs a higher rank than the other's, so rank 0 cannot
    // expel rank 0, nor rank 1 the head with 2, while rank 1 can expel rank 0.
    const Case cases[] = {
        {"a member expels no one", c, BhOp_Kick, R"({"id":2})", "Исключить можно только младшего по званию"},
        {"a member appoints no one", c, BhOp_SetRank, R"({"id":2,"rank":1})",
         "Назначать помощников может только глава"},
        {"the founder leaves last", a, BhOp_Leave, "{}",
         "Основатель уходит последним: сначала пусть уйдут или будут исключены другие"},
        {"no such rank", a, BhOp_SetRank, R"({"id":2,"rank":2})", "Такого звания дать нельзя"},
        {"the founder's own rank stays", a, BhOp_SetRank, R"({"id":1,"rank":0})",
         "Такого звания дать нельзя"},
        {"a deputy appointed", a, BhOp_SetRank, R"({"id":2,"rank":1})", ""},
        {"a deputy appoints no one", b, BhOp_SetRank, R"({"id":3,"rank":1})",
         "Назначать помощников может только глава"},
        {"a deputy does not expel the founder", b, BhOp_Kick, R"({"id":1})",
         "Исключить можно только младшего по званию"},
        {"a stranger is not expelled", b, BhOp_Kick, R"({"id":99})", "Такого капитана в братстве нет"},
        {"a deputy expels a member", b, BhOp_Kick, R"({"id":3})", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Do(k.who, Bh(k.op, k.body)), k.error);
    }
    EXPECT_FALSE(State(c).inBrotherhood);
    const auto st = State(a);
    ASSERT_TRUE(st.members);
    EXPECT_EQ(st.members->size(), 2u);
    EXPECT_EQ(st.members->at(1).rankName, "помощник");
    ASSERT_TRUE(st.deputies);
    EXPECT_EQ(st.deputies->at(0), "Кэп2");
}

// ---- the treasury ----------------------------------------------------------------------------------

TEST_F(BrotherhoodTest, TheTreasuryNeverGoesBelowNothingAndNoGoldIsMadeOrLost) {
    const auto a = game->Join(Cap(1)), b = game->Join(Cap(2, 1000));
    Found(a, "Морские волки", "МВ");
    Enlist(a, b, "Кэп2");
    struct Case {
        const char* name;
        Game::SessionId who;
        uint8_t op;
        std::string body;
        std::string error;
        // The treasury expected after the row, refused or done, so a refusal that moved gold would
        // show.
        int64_t treasury;
    };
    // Amounts stand on the edges: 1001 against a purse of 1000, then 1001 against a treasury of
    // 1000. The number with twenty digits is beyond 64 bits and must be refused, not wrapped or
    // clipped.
    const Case cases[] = {
        {"more than one has", b, BhOp_Deposit, Amount(1001), "Столько золота у вас нет", 0},
        {"nothing", b, BhOp_Deposit, Amount(0), "Сумма должна быть больше нуля", 0},
        {"less than nothing", b, BhOp_Deposit, Amount(-5), "Сумма должна быть больше нуля", 0},
        {"a fraction", b, BhOp_Deposit, R"({"amount":2.5})", "Сумма должна быть больше нуля", 0},
        {"a text", b, BhOp_Deposit, R"({"amount":"100"})", "Сумма должна быть больше нуля", 0},
        {"beyond any number", b, BhOp_Deposit, R"({"amount":99999999999999999999})",
         "Сумма должна быть больше нуля", 0},
        {"a member deposits", b, BhOp_Deposit, Amount(1000), "", 1000},
        {"a member takes nothing", b, BhOp_Withdraw, Amount(1), "Брать из казны может помощник и выше", 1000},
        {"more than is there", a, BhOp_Withdraw, Amount(1001), "В казне столько нет", 1000},
        {"a negative withdrawal", a, BhOp_Withdraw, Amount(-1000), "Сумма должна быть больше нуля", 1000},
        {"the head takes some", a, BhOp_Withdraw, Amount(400), "", 600},
        {"and the rest", a, BhOp_Withdraw, Amount(600), "", 0},
        {"then nothing is left", a, BhOp_Withdraw, Amount(1), "В казне столько нет", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Do(c.who, Bh(c.op, c.body)), c.error);
        EXPECT_EQ(Treasury(State(a)), c.treasury);
    }
    EXPECT_EQ(State(b).gold, 0);
    // The captains began with 21000 between them and 5000 went on founding, so 16000 must be left:
    // all of it with the founder, as the member's 1000 passed through the treasury to him.
    EXPECT_EQ(State(a).gold, 20000 - 5000 + 1000);
    // The stored captains carry the gold moved: settled before the players hear of it.
    std::vector<Captain> settled;
    game->TakeSettledCaptains(settled);
    std::map<int64_t, int64_t> gold;
    // If an account appears more than once, its last entry overwrites the earlier ones, so the
    // final sums are compared.
    for (const auto& c : settled) gold[c.accountId] = c.gold;
    EXPECT_EQ(gold[1], 16000);
    EXPECT_EQ(gold[2], 0);
}

// ---- diplomacy -------------------------------------------------------------------------------------

TEST_F(BrotherhoodTest, WarPeaceAndAllianceFollowTheirRulesAndBothSidesSeeThem) {
    const auto a = game->Join(Cap(1)), b = game->Join(Cap(2)), m = game->Join(Cap(3));
    const int wolves = Found(a, "Морские волки", "МВ");
    const int gulls = Found(b, "Чайки", "ЧК");
    Enlist(a, m, "Кэп3");
    // Only one side gets a treasury. The gulls stay without gold, which the row on war without
    // gold needs.
    EXPECT_EQ(Do(a, Bh(BhOp_Deposit, Amount(3000))), "");
    struct Case {
        const char* name;
        Game::SessionId who;
        uint8_t op;
        int target;
        std::string error;
    };
    // Each row starts from the stance the last one left. Once war is on, the penniless gulls are
    // told that it is already running and not that they lack gold, so the stance is checked before
    // the price.
    const Case cases[] = {
        {"a member acts for no one", m, DiploOp_DeclareWar, gulls, "Дипломатию ведёт помощник и выше"},
        {"not with oneself", a, DiploOp_DeclareWar, wolves, "Такого братства нет"},
        {"peace with no war", a, DiploOp_OfferPeace, gulls, "Войны нет — мир предлагать незачем"},
        {"no one offered alliance", b, DiploOp_AcceptAlly, wolves, "Союза никто не предлагал"},
        {"war without gold", b, DiploOp_DeclareWar, wolves, "Объявление войны стоит 1000 золота из казны"},
        {"war", a, DiploOp_DeclareWar, gulls, ""},
        {"war again", b, DiploOp_DeclareWar, wolves, "Война уже идёт"},
        {"peace offered", b, DiploOp_OfferPeace, wolves, ""},
        {"peace offered twice", b, DiploOp_OfferPeace, wolves, "Мир уже предложен, ждём ответа"},
        {"the offerer does not accept", b, DiploOp_AcceptPeace, wolves, "Мира никто не предлагал"},
        {"peace", a, DiploOp_AcceptPeace, gulls, ""},
        {"alliance offered", a, DiploOp_OfferAlly, gulls,
         "Отношения менялись недавно — снова можно через 60 мин"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DoDiplo(c.who, c.op, c.target), c.error);
    }
    // 3000 deposited less 1000 for one declaration; neither the refusals nor the peace cost
    // anything.
    EXPECT_EQ(State(a).treasury, 2000);
    // Exactly the 60 minutes named in the last refusal, and that is enough.
    nowMs += 3'600'000;
    EXPECT_EQ(DoDiplo(a, DiploOp_OfferAlly, gulls), "");
    // The other side sees the offer without asking.
    const auto theirs = Last<DiplomacyMsg>(b, S2C_Diplomacy);
    ASSERT_TRUE(theirs && theirs->brotherhoods && theirs->brotherhoods->size() == 1);
    EXPECT_EQ(theirs->brotherhoods->at(0).offerFromThem, 1);
    EXPECT_EQ(DoDiplo(b, DiploOp_AcceptAlly, wolves), "");
    const DiplomacyMsg d = Diplomacy(a);
    ASSERT_TRUE(d.brotherhoods && d.brotherhoods->size() == 1);
    EXPECT_EQ(d.brotherhoods->at(0).stance, 2);
    EXPECT_EQ(d.brotherhoods->at(0).stanceName, "союз");
    EXPECT_TRUE(d.canAct);
    EXPECT_FALSE(Diplomacy(m).canAct);
    ASSERT_TRUE(d.nations);
    EXPECT_EQ(d.nations->size(), 15u);  // six crowns, each pair once
    EXPECT_EQ(DoDiplo(a, DiploOp_DeclareWar, gulls), "Сначала разорвите союз");
}

// ---- sieges ----------------------------------------------------------------------------------------

TEST_F(BrotherhoodTest, ASiegeWonHandsThePortAndItsFortToTheVictorsForEveryone) {
    const auto a = game->Join(Cap(1)), stranger = game->Join(Cap(2)), c = game->Join(Cap(3));
    const int wolves = Found(a, "Морские волки", "МВ");
    Enlist(a, c, "Кэп3");
    // The fort list comes with joining. Reading it here also empties the inbox of it, so that a
    // list found after the siege is a new one.
    const auto before = Forts(stranger);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].ownerBh, 0);
    EXPECT_EQ(DoSiege(a, SiegeOp_Declare, R"({"portId":7})"), "Объявление осады стоит 3000 золота из казны");
    EXPECT_EQ(Do(a, Bh(BhOp_Deposit, Amount(9000))), "");
    // With 9000 in the treasury the price no longer stands in the way, so the refusals from here
    // on come from the target, the rank or the membership.
    EXPECT_EQ(DoSiege(a, SiegeOp_Declare, R"({"portId":8})"), "Нейтральный порт не осаждают");
    EXPECT_EQ(DoSiege(c, SiegeOp_Declare, R"({"portId":7})"), "Объявлять осаду может помощник и выше");
    EXPECT_EQ(DoSiege(stranger, SiegeOp_Declare, R"({"portId":7})"),
              "Осаду объявляет братство — вы не в братстве");
    EXPECT_EQ(DoSiege(a, SiegeOp_Declare, R"({"portId":7})"), "");
    EXPECT_EQ(DoSiege(a, SiegeOp_Declare, R"({"portId":7})"), "Порт уже в осаде");
    EXPECT_EQ(DoSiege(stranger, SiegeOp_Join, R"({"portId":7})"),
              "В осаде участвуют братства — вы не в братстве");
    EXPECT_EQ(DoSiege(c, SiegeOp_Join, R"({"portId":7})"), "");
    SiegeMsg s = Sieges(a);
    EXPECT_EQ(s.treasury, 6000);
    ASSERT_TRUE(s.sieges && s.sieges->size() == 1);
    const int menMax = s.sieges->at(0).garrisonMenMax;
    const int party = s.sieges->at(0).myParty;
    // ASSERT, as party divides below and a landing of no men would never take the garrison down.
    ASSERT_GT(party, 0);
    // Each landing waits for the boats; the garrison falls after enough of them.
    int landings = 0;
    // The bound of 100 keeps a siege that never ends from hanging the test.
    while (landings < 100) {
        ASSERT_EQ(DoSiege(a, SiegeOp_Land), "");
        ++landings;
        s = Sieges(a);
        // A finished siege may have left the list or show a non-zero outcome; either way its
        // garrison is not compared.
        if (s.sieges->empty() || s.sieges->at(0).outcome != 0) break;
        EXPECT_EQ(s.sieges->at(0).garrisonMen, std::max(0, menMax - landings * party));
        // The clock has not moved since the landing, so the boats cannot be back; a minute later
        // the next landing must succeed.
        ASSERT_EQ(DoSiege(a, SiegeOp_Land), "Шлюпки ещё не готовы");
        nowMs += 60'000;
    }
    // Men divided by the party, rounded up. With 100 men and parties of 30 the garrison would go
    // 70, 40, 10, 0 in (100 + 29) / 30 = 4 landings.
    EXPECT_EQ(landings, (menMax + party - 1) / party);
    // Everyone at sea sees the new owner at once: the stranger did not ask.
    const auto after = Forts(stranger);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].id, 7);
    EXPECT_EQ(after[0].ownerBh, wolves);
    EXPECT_EQ(after[0].ownerTag, "МВ");
    s = Sieges(a);
    ASSERT_TRUE(s.ports);
    EXPECT_EQ(s.ports->at(0).owner, "[МВ] Морские волки");
    EXPECT_TRUE(s.ports->at(0).mine);
    EXPECT_EQ(s.myPorts, 1);
    ASSERT_EQ(s.sieges->size(), 1u);
    EXPECT_GT(s.sieges->at(0).claimMsLeft, 0);
    // A wrong choice does not use the claim up; the valid one after it does.
    EXPECT_EQ(DoSiege(a, SiegeOp_Claim, R"({"spoil":7})"), "Такой награды нет");
    EXPECT_EQ(DoSiege(a, SiegeOp_Claim, R"({"spoil":1})"), "");
    EXPECT_EQ(DoSiege(a, SiegeOp_Claim, R"({"spoil":1})"), "Выбирать нечего: победы нет или срок вышел");
    // 6000 left after the declaration, plus the 1000 this spoil pays into the treasury.
    EXPECT_EQ(State(a).treasury, 6000 + 1000);
    ASSERT_TRUE(State(a).ports);
    EXPECT_EQ(State(a).ports->at(0).name, "Тихая");

    // Held: fortified with the treasury's gold, the trade taxed into its bank, collected by its holders.
    EXPECT_EQ(DoSiege(c, SiegeOp_Fortify, R"({"portId":7})"), "Портом распоряжается помощник и выше");
    EXPECT_EQ(DoSiege(a, SiegeOp_Fortify, R"({"portId":8})"), "Это не порт вашего братства");
    EXPECT_EQ(DoSiege(a, SiegeOp_Fortify, R"({"portId":7})"), "");
    EXPECT_EQ(Forts(stranger).at(0).level, 2);
    EXPECT_EQ(State(a).treasury, 7000 - 4000);
    EXPECT_EQ(DoSiege(a, SiegeOp_SetTax, R"({"portId":7,"percent":21})"), "Пошлина — от 0 до 20%");
    EXPECT_EQ(DoSiege(a, SiegeOp_SetTax, R"({"portId":7,"percent":10})"), "");
    // The tax is set, but nothing has been traded since, so there is nothing to collect.
    EXPECT_EQ(DoSiege(a, SiegeOp_Collect, R"({"portId":7})"), "Банк порта пуст");
}

// ---- a restart -------------------------------------------------------------------------------------

TEST_F(BrotherhoodTest, ARestartKeepsTheBrotherhoodsTheirStancesPortsAndSieges) {
    test::TempDir dir("kordavea-brotherhood");
    std::string error;
    auto db = server::Database::Open(dir / "server.db", error);
    ASSERT_TRUE(db) << error;
    int64_t ids[3] = {};
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(db->CreateAccount("l" + std::to_string(k), std::to_string(k) + "@x",
                                    "Кэп" + std::to_string(k + 1), "h", Cap(0), ids[k]),
                  server::Database::Created::Ok);
    // The rest of the test names accounts 1 to 3 outright, in LoadCaptain and in the rank command,
    // so the numbering has to start at 1.
    ASSERT_EQ(ids[0], 1);
    // Plays the part of the server's saving: the settled captains go to the database in one call
    // with the town changes, and the other changed captains follow in a second.
    const auto store = [&] {
        std::vector<Captain> settled, changed;
        game->TakeSettledCaptains(settled);
        server::TownChanges town;
        game->TakeTownChanges(town);
        ASSERT_TRUE(db->SaveCaptains(settled, town));
        game->TakeChangedCaptains(changed);
        ASSERT_TRUE(db->SaveCaptains(changed));
    };
    // The society and guild are restored before any captain joins, and nowMs stays as it was, so
    // no game time passes over the restart. The first call reads a database with no brotherhoods
    // yet.
    const auto start = [&] {
        Make();
        game->RestoreSociety(db->LoadSociety());
        game->RestoreGuild(db->LoadGuild());
    };
    start();
    const auto a = game->Join(*db->LoadCaptain(1)), b = game->Join(*db->LoadCaptain(2)),
               c = game->Join(*db->LoadCaptain(3));
    const int wolves = Found(a, "Морские волки", "МВ");
    const int gulls = Found(b, "Чайки", "ЧК");
    Enlist(a, c, "Кэп3");
    EXPECT_EQ(Do(a, Bh(BhOp_SetRank, R"({"id":3,"rank":1})")), "");
    EXPECT_EQ(Do(a, Bh(BhOp_Deposit, Amount(12000))), "");
    EXPECT_EQ(Do(b, Bh(BhOp_Deposit, Amount(2000))), "");
    EXPECT_EQ(DoDiplo(b, DiploOp_DeclareWar, wolves), "");
    EXPECT_EQ(DoSiege(a, SiegeOp_Declare, R"({"portId":7})"), "");
    store();
    game->Leave(a);
    game->Leave(b);
    game->Leave(c);
    store();
    db.reset();

    db = server::Database::Open(dir / "server.db", error);
    ASSERT_TRUE(db) << error;
    start();
    const auto a2 = game->Join(*db->LoadCaptain(1)), b2 = game->Join(*db->LoadCaptain(2));
    // 5000 for the founding and 12000 deposited leave 3000; the siege was paid from the treasury.
    EXPECT_EQ(db->LoadCaptain(1)->gold, 20000 - 5000 - 12000);
    const BhStateMsg s = State(a2);
    EXPECT_TRUE(s.inBrotherhood);
    EXPECT_EQ(s.id, wolves);
    EXPECT_EQ(s.treasury, 12000 - 3000);
    // Captain 3 has not joined again, yet counts: the member list comes from the stored society
    // and not from who is at sea.
    ASSERT_TRUE(s.members && s.members->size() == 2);
    EXPECT_EQ(s.members->at(1).rankName, "помощник");
    const DiplomacyMsg d = Diplomacy(b2);
    ASSERT_TRUE(d.brotherhoods && d.brotherhoods->size() == 1);
    EXPECT_EQ(d.brotherhoods->at(0).stance, 1);
    const SiegeMsg sg = Sieges(a2);
    ASSERT_TRUE(sg.sieges && sg.sieges->size() == 1);
    EXPECT_EQ(sg.sieges->at(0).portId, 7);
    EXPECT_TRUE(sg.sieges->at(0).mine);
    // A new brotherhood after the restart takes an id none had.
    EXPECT_EQ(Do(b2, Bh(BhOp_Leave)), "");
    EXPECT_GT(Found(b2, "Новые", "НВ"), gulls);
}

}  // namespace
