// The town services of the practice server, driven as the client drives them: the tavern, the
// governor and the flag locker, the architect, the auction and the dyeworks, each on its rules as a
// table, and what of them a restart keeps.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game_inbox.h"
#include "net/protocol.h"
#include "net/records/auction_records.h"
#include "net/records/captain_records.h"
#include "net/records/json_records.h"
#include "net/records/port_records.h"
#include "net/records/tavern_records.h"
#include "net/wire.h"
#include "server/database.h"
#include "server/sim/combat.h"
#include "server/sim/game.h"
#include "server/sim/port_services.h"
#include "server/sim/town_services.h"
#include "ships/paint.h"
#include "support/temp_dir.h"

namespace {

using server::Captain;
using server::Game;
using server::PortServices;
using Bytes = std::vector<uint8_t>;

// Port 7 of England at (5000, 5000), port 9 of Spain far off.
const char* kWorld = R"({
  "worldSize": 17500, "worldSizeUnits": 25000, "scale": 0.7, "bayLength": 1000,
  "ports": [
    {"id": 7, "name": "Тихая", "nation": "Англия", "x": 3500, "z": 3500, "xUnits": 5000, "yUnits": 5000},
    {"id": 9, "name": "Дальняя", "nation": "Испания", "x": 14000, "z": 14000, "xUnits": 20000, "yUnits": 20000}
  ],
  "islands": []
})";
// Nation numbers as the server keys them: they index a captain's rep map, fill the serving field
// and come back as text in the colours field of a names record.
constexpr int kEngland = 2, kSpain = 1;
// The whole refusal for building without a warehouse. Refusals are compared word for word in these
// tests, so a change in the server's wording has to be repeated here.
const char* const kNoWarehouse =
    "Сначала постройте склад: здание берёт провиант со склада и кладёт товар туда";

// The account number doubles as the key under which the stored captain is looked up later, so
// captains in one game need different ones. Accounts made through the database pass 0 here and get
// their real number from CreateAccount. lastPort is 7 because the mooring helpers dock straight
// after joining, with no sailing between.
Captain Cap(int64_t account, int64_t gold = 1000) {
    Captain c;
    c.accountId = account;
    c.nick = "Кэп" + std::to_string(account);
    c.gold = gold;
    c.lastPort = 7;
    return c;
}

// A warehouse of the first level in a port, holding these goods.
void Stock(Captain& c, int port, std::map<int, int> goods) {
    // Level 1 gives the 200 units of room that the auction tests count on: 150 units stored leave
    // 50 free, and 200 is full. The goods replace whatever the warehouse held, they are not added
    // to it.
    c.estate.ports[port].storeLevel = 1;
    c.estate.ports[port].goods = std::move(goods);
}

// A whole ship of the fleet lying in a port.
server::FleetShip Afloat(int id, const char* name, int port, int cls = 0, int guns = 0, int crew = 0) {
    // Hit points come from the class so that the ship counts as undamaged, which filling an order
    // for a ship demands. Class 0 gives the 220 and class 1 the 420 seen in the lot details.
    server::FleetShip f;
    f.id = id;
    f.name = name;
    f.cls = cls;
    f.port = port;
    f.hull.hp = server::Combat::ClassHp(cls);
    f.hull.guns = guns;
    f.hull.crew = crew;
    return f;
}
// A captain's fleet, numbered on from its ships.
void Fleet(Captain& c, std::vector<server::FleetShip> ships) {
    c.estate.fleet = std::move(ships);
    // nextId must lie above the ids in use, or a ship bought later could get the number of one
    // already here. Ships 1, 2 and 3 push it to at least 4; an empty fleet leaves it as it was,
    // and a higher value is not lowered.
    for (const auto& f : c.estate.fleet) c.estate.nextId = std::max(c.estate.nextId, f.id + 1);
}
// The captain meant to be full in the ship tests has four ships in his fleet list and is still
// refused, so the ship he sails counts towards the five as well.
std::string FleetFull() {
    return "Флот полон: больше 5 кораблей, с заложенными, не держат";
}

// Packet of a kind byte, an operation byte and a 16-bit argument, the shape the tavern and
// production requests share. Operations without an argument are sent with 0. The largest argument
// is 65535, which the hiring table uses as its huge number.
Bytes Op3(uint8_t op, uint8_t sub, int arg) {
    PacketWriter w(op);
    w.U8(sub).U16(static_cast<uint32_t>(arg));
    return w.Take();
}
// One layout serves all the auction operations, and the operation decides what the first number
// is: a good, a gun kind, a ship's id, a class, or the id of a lot. Fields an operation has no use
// for go as 0. The price is signed so that a negative one can reach the server's own check.
Bytes AuctionPacket(uint8_t sub, int a, int n, int32_t price) {
    PacketWriter w(C2S_Auction);
    w.U8(sub).U16(static_cast<uint32_t>(a)).U16(static_cast<uint32_t>(n)).I32(price);
    return w.Take();
}
// The code goes out unchecked, so that a code of wrong length or with wrong characters is judged
// by the server and not here.
Bytes PaintPacket(const std::string& code) {
    PacketWriter w(C2S_Paint);
    w.Str(code);
    return w.Take();
}

// Joins the inbox helpers to a game on the small world above with a clock the test moves by hand.
// Time stands still until a test adds to now, so deadlines and production hours come out the same
// on each run. Messages pile up per session until a test takes them, which is why many tests empty
// a queue before the step they want to watch.
class TownTest : public stest::GameInbox {
  protected:
    // Builds a fresh game in place of the present one, which is also how the tests play a restart:
    // whatever was not saved or carried over by the test is gone, and session ids from before must
    // not be used again. now, shipIds, inbox and stored belong to the fixture and stay as they
    // were.
    void Make(const server::TownWorld* world = nullptr, int64_t hourMs = 3600 * 1000) {
        server::GameConfig c;
        c.worldText = kWorld;
        c.bots = 0;
        // The lambda reads now through the fixture at each call, so adding seconds to now moves
        // the time of a game already running.
        c.clock = [this] { return now * 1000; };  // milliseconds
        c.productionHourMs = hourMs;
        game = std::make_unique<Game>(c);
        // A failed ASSERT leaves Make but not the test that called it, so a world text that does
        // not load shows here first, with the game's own error.
        ASSERT_TRUE(game->Ready()) << game->Error();
        // Without a world the town starts empty. The restart tests pass null and call RestoreTown
        // themselves with what the database holds.
        if (world) game->RestoreTown(*world);
    }
    void SetUp() override { Make(); }

    // A captain moored at port 7.
    Game::SessionId Moor(const Captain& c) {
        // Joining comes first because docking needs the session it returns. The messages sent on
        // joining, the purse among them, are left in the session's queue; a test that later wants
        // to prove that no purse was sent has to take those first.
        const auto s = game->Join(c);
        EXPECT_TRUE(game->Receive(s, Bytes{C2S_Dock})) << game->Why();
        Pump();
        return s;
    }
    // Reads the newest purse message and uses up the ones waiting, so a second call needs a new
    // purse message in between; otherwise it fails the test and gives -1. That also makes it a
    // marker: purse messages found afterwards were caused by later steps.
    int64_t Gold(Game::SessionId s) {
        const auto purse = Take(s, S2C_Purse);
        EXPECT_FALSE(purse.empty());
        // Reading starts at 1, past the byte that tells the kind of message.
        size_t at = 1;
        return purse.empty() ? -1 : Wire::U32(purse.back(), at);
    }
    // Finds the live ship of a session and returns it by reference, so a test can put it in
    // another port by writing dockedAt. It works for sessions opened with MoorAndKnow, which notes
    // the ship's id; for others the lookup yields id 0.
    server::SimShip& ShipOf(Game::SessionId s) {
        (void)s;
        for (auto& ship : game->Ships())
            if (!ship.bot && ship.id == shipIds[s]) return ship;
        // Reached when no ship matches. A reference cannot be empty, so the test is ended by the
        // exception instead.
        throw std::runtime_error("no ship");
    }
    // Does what Moor does, but takes the welcome message first and keeps the ship's id from it,
    // the four bytes after the kind byte. Needed wherever a test moves the ship or looks for it in
    // another captain's names messages. A missing welcome makes at(0) throw.
    Game::SessionId MoorAndKnow(const Captain& c) {
        const auto s = game->Join(c);
        const auto w = Take(s, S2C_Welcome);
        size_t at = 1;
        shipIds[s] = Wire::U32(w.at(0), at);
        EXPECT_TRUE(game->Receive(s, Bytes{C2S_Dock})) << game->Why();
        Pump();
        return s;
    }
    // A good port 7 produces: what a building there may make.
    int ProducedHere() {
        // Asks through a passing captain, account 99, and lets him leave, so the test's own
        // captains are not touched. The result is the first good the port offers for building, or
        // -1 when the list is missing or empty.
        const auto s = Moor(Cap(99));
        EXPECT_TRUE(game->Receive(s, Op3(C2S_Production, ProdOp_State, 0)));
        const auto st = Last<ProductionMsg>(s, S2C_Production);
        game->Leave(s);
        return st && st->canBuild && !st->canBuild->empty() ? st->canBuild->front().good : -1;
    }
    // The record of a ship in the names messages the session got.
    std::string NameOf(Game::SessionId s, uint32_t ship) {
        // Walks each names message as a count byte followed by that many pairs of ship id and
        // record. Ships other than the one asked for are read as well, since the next pair begins
        // where the last one ended. The newest record wins, and an empty string means the ship was
        // not named. The messages are used up, so the next call sees only what came after.
        std::string rec;
        for (const auto& m : Take(s, S2C_Names)) {
            size_t at = 1;
            const int n = Wire::U8(m, at);
            for (int k = 0; k < n; ++k) {
                const uint32_t id = Wire::U32(m, at);
                const std::string r = Wire::Str(m, at);
                if (id == ship) rec = r;
            }
        }
        return rec;
    }
    // Splits a record at its separator byte and keeps empty fields, so positions stay fixed: the
    // tests read the colours at 1 and the livery at 3. Starting with one empty part gives a record
    // without separators exactly one field.
    static std::vector<std::string> Parts(const std::string& rec) {
        std::vector<std::string> out(1);
        for (char ch : rec)
            if (ch == '\x01')
                out.emplace_back();
            else
                out.back().push_back(ch);
        return out;
    }

    // In seconds, while the game's clock is in milliseconds: values written straight into a
    // captain, such as a building's start, need the same factor of 1000.
    int64_t now = 1'700'000'000;
    std::map<Game::SessionId, uint32_t> shipIds;
};

// ---- tavern --------------------------------------------------------------------------------------------

TEST_F(TownTest, HiringFillsTheCrewUpToTheComplementWithinThePurse) {
    // Each row is played twice: once to learn the complement from the tavern, then with the crew
    // set below it by the row's number. The price of 20 a head can be read from the refusal, where
    // ten men cost 200.
    struct Case {
        const char* name;
        int missing;  // below the complement
        int64_t gold;
        int ask;
        const char* refusal;  // nullptr: hired
        int hired;
    };
    // The number asked is cut to the free berths before the price is worked out: 65535 men would
    // cost far more than 1000, yet with four berths free the hire goes through for 4 × 20 = 80.
    // Ten men for a purse of 100 are refused whole, not cut to the five it could pay.
    const Case cases[] = {
        {"full crew", 0, 1000, 10, "Экипаж и так полный", 0},
        {"short of three, ten asked", 3, 1000, 10, nullptr, 3},
        {"short of twenty, ten asked", 20, 1000, 10, nullptr, 10},
        {"beyond the purse", 10, 100, 10, "Не хватает золота: 10 матросов стоят 200", 0},
        {"none asked", 5, 1000, 0, "Сколько нанять? Ни одного не просили", 0},
        {"a huge number", 4, 1000, 65535, nullptr, 4},
    };
    // A new account for each row keeps the captain of one row from meeting what the game remembers
    // of another.
    int64_t account = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Captain cap = Cap(account++, c.gold);
        const auto probe = Moor(cap);
        ASSERT_TRUE(game->Receive(probe, Op3(C2S_Tavern, TavernOp_State, 0)));
        const auto before = Last<TavernMsg>(probe, S2C_Tavern);
        ASSERT_TRUE(before);
        game->Leave(probe);
        // The value -1 stands for a full crew, as the later check shows: with nobody missing the
        // tavern must report crewMax. The other rows give the number outright.
        cap.estate.hull.crew = c.missing ? before->crewMax - c.missing : -1;
        const auto s = Moor(cap);
        const std::string got = Do(s, Op3(C2S_Tavern, TavernOp_Hire, c.ask));
        // The hire is the one tavern request of this session, so this state was sent in answer to
        // it, and the ASSERT demands it after a refusal too.
        const auto after = Last<TavernMsg>(s, S2C_Tavern);
        ASSERT_TRUE(after);
        if (c.refusal) {
            EXPECT_EQ(got, c.refusal);
        } else {
            EXPECT_EQ(got, "");
            EXPECT_EQ(Gold(s), c.gold - c.hired * server::Tavern::HirePrice);
        }
        // One formula serves both outcomes, since hired is 0 in the refused rows: three short and
        // three hired gives crewMax, ten short and refused stays at crewMax - 10.
        EXPECT_EQ(after->crew, before->crewMax - c.missing + c.hired);
        const auto card = Last<CaptainMsg>(s, S2C_Captain);
        if (!c.refusal) {
            ASSERT_TRUE(card && card->crew);
            EXPECT_EQ(card->crew->now, after->crew);
        }
        game->Leave(s);
    }
}

// Follows one contract from offer to payment, with refusals tried in the states between. The world
// has two ports, so a contract offered in port 7 can lead only to port 9, which the title must
// name.
TEST_F(TownTest, AContractIsTakenIntoTheHoldAndPaysOnceAtItsPortBeforeItsDeadline) {
    const auto s = MoorAndKnow(Cap(1));
    ASSERT_TRUE(game->Receive(s, Op3(C2S_Tavern, TavernOp_State, 0)));
    const auto offered = Last<TavernMsg>(s, S2C_Tavern);
    ASSERT_TRUE(offered && offered->offer);
    EXPECT_NE(offered->offer->title.find("Дальняя"), std::string::npos) << offered->offer->title;
    // Kept from the offer, because the message sent after the delivery no longer has to carry it.
    // The payment is checked against what was promised before the contract was taken.
    const int reward = offered->offer->reward;
    EXPECT_GT(reward, 0);

    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Deliver, 0)), "Поручения нет — сдавать нечего");
    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Take, 0)), "");
    const auto taken = Last<TavernMsg>(s, S2C_Tavern);
    ASSERT_TRUE(taken && taken->contract);
    EXPECT_FALSE(taken->offer);
    EXPECT_FALSE(taken->canDeliver);
    const auto port = Last<PortStateMsg>(s, S2C_PortState);
    ASSERT_TRUE(port);
    EXPECT_GT(port->cargoUsed, 0);  // the shipper's goods take room in the hold
    // One contract at a time: a second is refused while the first is open, and the refused request
    // must leave the first in place, as the next line shows by naming its port.
    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Take, 0)), "Сначала закончите взятое поручение");
    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Deliver, 0)), "Груз ждут в Дальняя, не здесь");
    const int64_t gold = 1000;

    // The ship is put in port 9 directly. No time passes on the test's clock, so the deadline
    // cannot interfere with the delivery.
    ShipOf(s).dockedAt = 9;  // sailed there
    ASSERT_TRUE(game->Receive(s, Op3(C2S_Tavern, TavernOp_State, 0)));
    const auto there = Last<TavernMsg>(s, S2C_Tavern);
    ASSERT_TRUE(there);
    EXPECT_TRUE(there->canDeliver);
    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Deliver, 0)), "");
    EXPECT_EQ(Gold(s), gold + reward);
    // The same refusal as before the contract was taken: delivery leaves no trace that could be
    // paid again or given up.
    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Deliver, 0)), "Поручения нет — сдавать нечего");
    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Abandon, 0)), "Поручения нет — отказываться не от чего");
    // Gold above used up the purse messages of the payment, so one found here would have to come
    // from the two refused requests.
    EXPECT_TRUE(Take(s, S2C_Purse).empty());  // paid once
    EXPECT_EQ(Stored()[1].gold, gold + reward);
    EXPECT_EQ(stored[1].town.rep[kSpain], 2);  // a contract done raises the standing with its port's nation
}

// Shows that an expired contract does not vanish by itself. It stays with the captain, its cargo
// in the hold and its delivery refused, until he gives it up, and giving up remains possible after
// the deadline.
TEST_F(TownTest, AContractPastItsDeadlineIsNotPaidAndAnAbandonedOnePaysNothing) {
    const auto s = MoorAndKnow(Cap(1));
    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Take, 0)), "");
    ShipOf(s).dockedAt = 9;
    // The ship is already at the right port, so a full day on the clock leaves the deadline as the
    // reason for refusal.
    now += 24 * 3600;
    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Deliver, 0)),
              "Срок поручения вышел: груз не примут, откажитесь от него");
    EXPECT_EQ(Do(s, Op3(C2S_Tavern, TavernOp_Abandon, 0)), "");
    Take(s, S2C_Purse);
    EXPECT_EQ(Stored()[1].gold, 1000);
    EXPECT_FALSE(stored[1].town.contract);
    const auto port = Last<PortStateMsg>(s, S2C_PortState);
    ASSERT_TRUE(port);
    EXPECT_EQ(port->cargoUsed, 0);  // the goods went back to the shipper
}

// ---- governor and flags ------------------------------------------------------------------------------

TEST_F(TownTest, ServiceFlagsAndTheBlackFlagAsOthersSeeThem) {
    Captain c = Cap(1);
    c.town.rep[kEngland] = 19;
    const auto s = MoorAndKnow(c);
    const auto other = MoorAndKnow(Cap(2));
    const uint32_t ship = shipIds[s];
    // Empties the witness's queue, so that names sent while the two joined are not taken for the
    // effect of a step.
    Take(other, S2C_Names);
    EXPECT_EQ(Do(s, Bytes{C2S_Governor, GovOp_Enlist}), "Для службы нужно отношение 20, у вас 19");
    game->Leave(s);
    // The standing is changed on the local captain, who has to leave and join again for the game
    // to see it. The new session brings a new welcome, and the ship's id is read again from there.
    c.town.rep[kEngland] = 20;
    const auto s2 = MoorAndKnow(c);
    const uint32_t ship2 = shipIds[s2];
    (void)ship;
    ASSERT_TRUE(game->Receive(s2, Bytes{C2S_Governor, GovOp_State}));
    const auto gov = Last<GovernorMsg>(s2, S2C_Governor);
    ASSERT_TRUE(gov && gov->exists && gov->flag);
    EXPECT_TRUE(gov->canEnlist);
    EXPECT_EQ(gov->nationName, "Англия");

    struct Step {
        const char* name;
        Bytes packet;
        const char* refusal;  // nullptr: done
        int nation;           // the colours the other captain sees after it
    };
    // The rows build on one another and cannot be reordered: the black flag is refused while the
    // service lasts, allowed after resigning, and closes both locker and service afterwards. A
    // flag is chosen by one byte: 0 the own flag, 1 the pennant, 2 no colours; 3 is outside the
    // locker.
    const Step steps[] = {
        {"enlist", {C2S_Governor, GovOp_Enlist}, nullptr, kEngland},
        {"the merchant pennant", {C2S_Governor, GovOp_SetFlag, 1}, nullptr, server::Town::PennantNation},
        {"no colours", {C2S_Governor, GovOp_SetFlag, 2}, nullptr, 0},
        {"a flag not in the locker", {C2S_Governor, GovOp_SetFlag, 3}, "Такого флага в рундуке нет", -1},
        {"the black flag while serving",
         {C2S_Governor, GovOp_Pirate},
         "Сначала сложите флаг державы, которой служите",
         -1},
        {"resign", {C2S_Governor, GovOp_Resign}, nullptr, 0},
        {"the own flag without a service", {C2S_Governor, GovOp_SetFlag, 0}, nullptr, kEngland},
        {"the black flag", {C2S_Governor, GovOp_Pirate}, nullptr, server::Town::BlackFlagNation},
        {"any flag after it", {C2S_Governor, GovOp_SetFlag, 1}, "Под чёрным флагом других не поднимают", -1},
        {"service after it", {C2S_Governor, GovOp_Enlist}, "Пирату на службу не поступить", -1},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        const std::string got = Do(s2, st.packet);
        EXPECT_EQ(got, st.refusal ? st.refusal : "");
        // Taken after each step, which also clears the queue for the next one. A refused step must
        // send the witness nothing, so its record is empty; an accepted one must name the ship
        // with the new colours.
        const std::string rec = NameOf(other, ship2);
        if (st.nation < 0) {
            EXPECT_EQ(rec, "");
        } else {
            ASSERT_FALSE(rec.empty());
            EXPECT_EQ(Parts(rec)[1], std::to_string(st.nation));
        }
    }
    const Captain after = Stored()[1];
    EXPECT_TRUE(after.town.pirate);
    // England stood at 20 and the others had no entry in the captain that joined. The black flag
    // has to write the pirate's standing for each of these nations, and at() throws if one has no
    // entry.
    for (int n : {1, 2, 3, 4, 6}) EXPECT_EQ(after.town.rep.at(n), server::Town::PirateRep) << n;
}

// Buys the same ten units twice, without and with service to the nation that owns the port, and
// compares the two bills.
TEST_F(TownTest, ServingANationBuysCheaperInItsMarkets) {
    int64_t paid[2] = {};
    for (int serving = 0; serving < 2; ++serving) {
        // A fresh game for each run, so that the first purchase cannot influence the price the
        // second one gets.
        Make();
        Captain c = Cap(1, 5000);
        if (serving) c.town.serving = kEngland;
        const auto s = Moor(c);
        PacketWriter w(C2S_Trade);
        // Ten units of good 1; the positive count makes it a purchase, as the smaller purse
        // confirms.
        w.U16(1).I32(10);
        EXPECT_EQ(Do(s, w.Take()), "");
        paid[serving] = 5000 - Gold(s);
    }
    EXPECT_GT(paid[0], 0);
    // The discount is taken from the whole bill in whole gold. The division drops the fraction, so
    // the price is lowered by the rounded-down part: on a bill of 99, for example, 10 per cent
    // would take off 9.
    EXPECT_EQ(paid[1], paid[0] - paid[0] * server::Governor::Discount / 100);
}

// The captain already serves, which is set directly to skip enlisting. The contract asks for three
// pirates, as the refusal with 0 of 3 tells.
TEST_F(TownTest, ACrownContractPaysOnceWhenItsPiratesAreSunk) {
    Captain c = Cap(1);
    c.town.serving = kEngland;
    const auto s = Moor(c);
    EXPECT_EQ(Do(s, Bytes{C2S_Governor, GovOp_Deliver}), "Поручения короны нет — сдавать нечего");
    EXPECT_EQ(Do(s, Bytes{C2S_Governor, GovOp_Take}), "");
    EXPECT_EQ(Do(s, Bytes{C2S_Governor, GovOp_Deliver}), "Поручение не выполнено: потоплено 0 из 3");
    game->Leave(s);
    // Progress lives in the captain's own town record. The session is closed first, the record is
    // changed outside the game and the captain joins again with it, which also shows that a crown
    // contract lasts across sessions.
    Captain back = Stored()[1];
    // Five sunk against three needed: the surplus must neither hinder the delivery nor raise the
    // pay, which stays at one reward.
    for (int k = 0; k < 5; ++k) server::Town::PirateSunk(back.town, 7);
    const auto s2 = Moor(back);
    ASSERT_TRUE(game->Receive(s2, Bytes{C2S_Governor, GovOp_State}));
    const auto gov = Last<GovernorMsg>(s2, S2C_Governor);
    ASSERT_TRUE(gov && gov->contract);
    EXPECT_TRUE(gov->contract->done);
    EXPECT_EQ(Do(s2, Bytes{C2S_Governor, GovOp_Deliver}), "");
    // gov was read before the delivery, so its contract and reward are still at hand here although
    // the captain no longer holds it.
    EXPECT_EQ(Gold(s2), 1000 + gov->contract->reward);
    EXPECT_EQ(Do(s2, Bytes{C2S_Governor, GovOp_Deliver}), "Поручения короны нет — сдавать нечего");
}

// ---- production ------------------------------------------------------------------------------------

TEST_F(TownTest, BuildingsWorkWholeHoursOnVictualsOutOfTheWarehouse) {
    Captain c = Cap(1, 1000);
    const auto s = Moor(c);
    EXPECT_EQ(Do(s, Op3(C2S_Production, ProdOp_Licence, 0)), "Лицензия стоит 2000 золота");
    game->Leave(s);
    // The refused request cost nothing worth keeping, so the same local captain joins again with
    // more gold instead of the stored one.
    c.gold = 10000;
    const auto s2 = Moor(c);
    ASSERT_TRUE(game->Receive(s2, Op3(C2S_Production, ProdOp_State, 0)));
    const auto st = Last<ProductionMsg>(s2, S2C_Production);
    ASSERT_TRUE(st && st->canBuild && !st->canBuild->empty());
    const int good = st->canBuild->front().good;
    EXPECT_EQ(Do(s2, Op3(C2S_Production, ProdOp_Build, good)), "Нет свободного места: купите лицензию");
    EXPECT_EQ(Do(s2, Op3(C2S_Production, ProdOp_Licence, 0)), "");
    // Sent with a licence but no warehouse. The answer is about the good, so that check comes
    // before the one for the warehouse.
    EXPECT_EQ(Do(s2, Op3(C2S_Production, ProdOp_Build, 999)), "Этот порт такого не производит");
    EXPECT_EQ(Do(s2, Op3(C2S_Production, ProdOp_Build, good)), kNoWarehouse);
    game->Leave(s2);
    Captain withStore = Stored()[1];
    // The warehouse is put into the stored captain directly, which keeps its price out of the gold
    // counted below.
    withStore.estate.ports[7].storeLevel = 1;
    const auto s2b = Moor(withStore);
    EXPECT_EQ(Do(s2b, Op3(C2S_Production, ProdOp_Build, good)), "");
    // One licence holds one building. The second attempt fails for want of a place although the
    // good, the gold and the warehouse would do.
    EXPECT_EQ(Do(s2b, Op3(C2S_Production, ProdOp_Build, good)), "Нет свободного места: купите лицензию");
    // The licence and one building are all that was paid; the refused attempts must have taken
    // nothing.
    EXPECT_EQ(Gold(s2b), 10000 - 2000 - server::Production::BuildCost);
    game->Leave(s2b);

    // Three hours pass with victuals for two in the warehouse: two hours' output there, then the
    // building stands.
    Captain back = Stored()[1];
    back.estate.ports[7].goods[server::Town::VictualsGood] = 2;
    // The extra 100 seconds do not make a fourth hour. Three whole hours have passed, and the two
    // victuals allow two of them to be worked.
    now += 3 * 3600 + 100;
    const auto s3 = Moor(back);
    ASSERT_TRUE(game->Receive(s3, Op3(C2S_Production, ProdOp_State, 0)));
    const auto worked = Last<ProductionMsg>(s3, S2C_Production);
    ASSERT_TRUE(worked && worked->buildings && worked->buildings->size() == 1u);
    EXPECT_EQ(worked->victuals, 0);
    // Two hours at ten units each, the rate at level 1. The report names the total and not the
    // hours.
    EXPECT_NE(worked->settled.find("— 20"), std::string::npos) << worked->settled;
    EXPECT_EQ(Stored()[1].estate.ports[7].goods[good], 2 * server::Production::PerHour(1));
    ASSERT_TRUE(game->Receive(s3, Op3(C2S_Production, ProdOp_State, 0)));
    // The report goes out with the first look after the work. With no time passed since, the
    // second look has nothing to tell and the text must be empty.
    EXPECT_EQ(Last<ProductionMsg>(s3, S2C_Production)->settled, "");  // said once

    const int id = worked->buildings->front().id;
    // The building starts at level 1 and takes two upgrades, so the third request meets the limit.
    // An unknown id, one past the only building, gets a refusal of its own.
    EXPECT_EQ(Do(s3, Op3(C2S_Production, ProdOp_Upgrade, id)), "");
    EXPECT_EQ(Do(s3, Op3(C2S_Production, ProdOp_Upgrade, id)), "");
    EXPECT_EQ(Do(s3, Op3(C2S_Production, ProdOp_Upgrade, id)), "Здание уже у предела");
    EXPECT_EQ(Do(s3, Op3(C2S_Production, ProdOp_Upgrade, id + 1)), "Такого здания у вас нет");
    EXPECT_EQ(Do(s3, Op3(C2S_Production, ProdOp_Demolish, id)), "");
    EXPECT_TRUE(Stored()[1].town.buildings.empty());
}

// A building's hours, as a table: what it makes goes into the warehouse as far as there is room
// (the rest is not made, and the architect says so once), each hour eats victuals there, and the
// hour is as long as the server's option makes it.
TEST_F(TownTest, ProductionMakesOnlyWhatTheWarehouseHasRoomFor) {
    constexpr int V = server::Town::VictualsGood;
    const int good = ProducedHere();
    ASSERT_NE(good, V);
    struct Case {
        const char* name;
        int64_t hourMs;
        int storeLevel;            // 0: no warehouse
        std::map<int, int> goods;  // in the warehouse at first
        int64_t seconds;           // passing before the first look; as long again before the second
        int made, victualsLeft;    // after the first look
        bool toldFull;             // the first look says the building stood for want of room
        int madeLater;             // by the second look
    };
    const int cap = server::PortServices::StoreCap(1);
    // An hour takes one unit of victuals and makes up to ten. With cap - 11 units and 5 victuals
    // there are 6 places free; the hour's victual leaves a seventh, so 7 are made and 4 victuals
    // remain. Work stops at this first short hour, or the other two would have made 2 more. At the
    // second look one further victual frees one place, hence 1. A roof-full warehouse begins the
    // same way with 1.
    const Case cases[] = {
        {"room for all", 3'600'000, 1, {{V, 5}}, 3 * 3600 + 10, 30, 2, false, 20},
        // The hour's victuals make room for as much of its output.
        {"a full warehouse makes what fits", 3'600'000, 1, {{V, 5}, {3, cap - 11}}, 3 * 3600, 7, 4, true, 1},
        {"full to the roof", 3'600'000, 1, {{V, 5}, {3, cap - 5}}, 2 * 3600, 1, 4, true, 1},
        {"no victuals, no output", 3'600'000, 1, {{3, 4}}, 5 * 3600, 0, 0, false, 0},
        {"no warehouse", 3'600'000, 0, {}, 2 * 3600, 0, 0, true, 0},
        {"the short hour", 1000, 1, {{V, 50}}, 3, 30, 47, false, 30},
        {"under one short hour", 1000, 1, {{V, 50}}, 0, 0, 50, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The length of an hour is fixed when the game is built, so each row needs its own game.
        // The two clears that follow keep messages and captains of the row before from being read
        // as this row's.
        Make(nullptr, c.hourMs);
        inbox.clear();
        stored.clear();
        Captain cap0 = Cap(1, 100);
        cap0.town.licences = 1;
        // Id 1, port 7, the good, level 1 and the start in milliseconds. The start is the present
        // moment, so the row's seconds are the entire time the building has worked at the first
        // look.
        cap0.town.buildings.push_back({1, 7, good, 1, now * 1000});
        cap0.town.nextBuilding = 2;
        cap0.estate.ports[7].storeLevel = c.storeLevel;
        cap0.estate.ports[7].goods = c.goods;
        // The game hands over captains that changed. In a row where nothing happens Stored() would
        // otherwise find nothing under 1 and give an empty captain, whose missing victuals would
        // fail the checks.
        stored[1] = cap0;  // as it stands until something changes
        const auto s = Moor(cap0);
        now += c.seconds;
        ASSERT_TRUE(game->Receive(s, Op3(C2S_Production, ProdOp_State, 0)));
        const auto first = Last<ProductionMsg>(s, S2C_Production);
        ASSERT_TRUE(first);
        const auto goods = Stored()[1].estate.ports[7].goods;
        const auto count = [](const std::map<int, int>& g, int id) { return g.count(id) ? g.at(id) : 0; };
        // The good found by ProducedHere may be one the row has already put in the warehouse, so
        // the starting amount is added before comparing.
        EXPECT_EQ(count(goods, good), count(c.goods, good) + c.made);
        EXPECT_EQ(count(goods, V), c.victualsLeft);
        EXPECT_EQ(first->victuals, c.victualsLeft);
        int used = 0;
        for (const auto& [g, n] : goods) used += n;
        // Victuals, output and foreign goods share one limit, so the sum over all goods is checked
        // and not the output alone.
        EXPECT_LE(used, cap);
        // There are two wordings for a building that stands, one for a full warehouse and one for
        // none. Either counts as told, and the row without victuals must show neither.
        EXPECT_EQ(first->settled.find("не помещается") != std::string::npos ||
                      first->settled.find("нет склада") != std::string::npos,
                  c.toldFull)
            << first->settled;
        now += c.seconds;
        ASSERT_TRUE(game->Receive(s, Op3(C2S_Production, ProdOp_State, 0)));
        const auto second = Last<ProductionMsg>(s, S2C_Production);
        ASSERT_TRUE(second);
        // Measured from the first look and not from the start: in the first row the 2 victuals
        // left feed 2 of the 3 further hours, which gives 20 more.
        EXPECT_EQ(count(Stored()[1].estate.ports[7].goods, good), count(goods, good) + c.madeLater);
        // Standing is said once.
        EXPECT_EQ(second->settled.find("не помещается"), std::string::npos) << second->settled;
        EXPECT_EQ(second->settled.find("нет склада"), std::string::npos) << second->settled;
        game->Leave(s);
    }
}

// Goods kept in the captain's store of a port move into the warehouse there when the captain is
// loaded, as far as there is room, once: loading the stored captain again moves nothing more.
TEST_F(TownTest, TheStoreIsFoldedIntoTheWarehouseOnceOnLoad) {
    constexpr int V = server::Town::VictualsGood;
    const int cap = server::PortServices::StoreCap(1);
    struct Case {
        const char* name;
        int storeLevel;
        std::map<int, int> warehouse, store;
        std::map<int, int> warehouseAfter, storeAfter;
    };
    // In the second row 12 places are free: good 2 takes 10, victuals get the other 2, and 28 stay
    // behind in the store. In the first row the 2 units of good 3 join the 5 already there to make
    // 7.
    const Case cases[] = {
        {"all fits", 1, {{3, 5}}, {{V, 30}, {3, 2}}, {{V, 30}, {3, 7}}, {}},
        {"what fits", 1, {{3, cap - 12}}, {{2, 10}, {V, 30}}, {{2, 10}, {3, cap - 12}, {V, 2}}, {{V, 28}}},
        {"no warehouse: kept in the store", 0, {}, {{V, 30}}, {}, {{V, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        stored.clear();
        Captain cap0 = Cap(1);
        cap0.estate.ports[7].storeLevel = c.storeLevel;
        cap0.estate.ports[7].goods = c.warehouse;
        cap0.town.store[7] = c.store;
        // A store in a port without a warehouse serves as a check on the side: it must come
        // through both loads unchanged while port 7 is being folded.
        cap0.town.store[9] = {{V, 4}};  // no warehouse in that port
        stored[1] = cap0;               // as it stands until something changes
        // The second round loads what the first one left. If folded goods stayed in the store as
        // well, they would be added again here and the warehouse would hold too much.
        for (int load = 0; load < 2; ++load) {
            SCOPED_TRACE(load);
            // The first load takes the captain as the row describes him, the second takes the one
            // written back at the end of the first round.
            const auto s = Moor(load == 0 ? cap0 : stored[1]);
            game->Leave(s);
            Captain back = Stored()[1];
            // As the database keeps it.
            back.town = server::Town::FromJson(server::Town::ToJson(back.town).dump());
            back.estate = server::EstateOf(server::EstateText(back.estate));
            stored[1] = back;
            EXPECT_EQ(back.estate.ports[7].goods, c.warehouseAfter);
            const auto here = back.town.store.find(7);
            // A store emptied by the move may be kept as an empty entry or dropped altogether;
            // both are read as empty.
            const std::map<int, int> left =
                here == back.town.store.end() ? std::map<int, int>{} : here->second;
            EXPECT_EQ(left, c.storeAfter);
            EXPECT_EQ(back.town.store.at(9), (std::map<int, int>{{V, 4}}));
        }
    }
}

// ---- auction ---------------------------------------------------------------------------------------

TEST_F(TownTest, ALotBoughtOncePaysOnceAndAnOrderFilledOnceDeliversOnce) {
    Captain seller = Cap(1, 1000), buyer = Cap(2, 1000), late = Cap(3, 1000);
    Stock(seller, 7, {{1, 30}, {2, 5}});
    Stock(buyer, 7, {});
    const auto a = Moor(seller), b = Moor(buyer), c = Moor(late);
    Take(c, S2C_Purse);  // the welcome's
    // The fee is paid on listing and not on selling, and is not given back when the lot is sold.
    // The seller stands at 1000 - fee before anyone has bought.
    const int64_t fee = server::Auction::Fee(500);

    struct Step {
        const char* name;
        Game::SessionId who;
        Bytes packet;
        const char* refusal;
    };
    ASSERT_TRUE(game->Receive(a, AuctionPacket(AuctionOp_State, 0, 0, 0)));
    ASSERT_TRUE(Last<AuctionMsg>(a, S2C_Auction));
    // The refused listings come first and the valid one last, so the single lot on the floor
    // afterwards and the 20 units left at the end prove that the refusals took nothing.
    const Step listing[] = {
        {"more than stored", a, AuctionPacket(AuctionOp_ListGoods, 1, 31, 500),
         "На складе здесь 30 ед., не 31"},
        {"nothing", a, AuctionPacket(AuctionOp_ListGoods, 1, 0, 500), "Сколько? Нужно хотя бы одну единицу"},
        {"a negative price", a, AuctionPacket(AuctionOp_ListGoods, 1, 10, -5),
         "Назначьте цену от 1 золотого"},
        {"no such good", a, AuctionPacket(AuctionOp_ListGoods, 999, 10, 500), "Такого товара на торге нет"},
        {"goods not stored", b, AuctionPacket(AuctionOp_ListGoods, 1, 1, 500), "На складе здесь 0 ед., не 1"},
        {"a ship not in the fleet", a, AuctionPacket(AuctionOp_ListShip, 1, 0, 500),
         "Такого корабля во флоте нет"},
        {"ten for 500", a, AuctionPacket(AuctionOp_ListGoods, 1, 10, 500), nullptr},
    };
    for (const Step& st : listing) {
        SCOPED_TRACE(st.name);
        EXPECT_EQ(Do(st.who, st.packet), st.refusal ? st.refusal : "");
    }
    EXPECT_EQ(Gold(a), 1000 - fee);
    ASSERT_TRUE(game->Receive(b, AuctionPacket(AuctionOp_State, 0, 0, 0)));
    const auto floor = Last<AuctionMsg>(b, S2C_Auction);
    ASSERT_TRUE(floor && floor->lots && floor->lots->size() == 1u);
    const Lot lot = floor->lots->front();
    EXPECT_EQ(lot.price, 500);
    EXPECT_FALSE(lot.mine);
    EXPECT_EQ(lot.seller, "Кэп1");

    EXPECT_EQ(Do(a, AuctionPacket(AuctionOp_Buy, lot.id, 0, 0)), "Свой лот не купить — его можно снять");
    EXPECT_EQ(Do(b, AuctionPacket(AuctionOp_Buy, lot.id, 0, 0)), "");
    EXPECT_EQ(Do(c, AuctionPacket(AuctionOp_Buy, lot.id, 0, 0)),
              "Этого лота больше нет — его уже купили или сняли");
    EXPECT_EQ(Do(b, AuctionPacket(AuctionOp_Buy, lot.id, 0, 0)),
              "Этого лота больше нет — его уже купили или сняли");
    EXPECT_EQ(Gold(a), 1000 - fee + 500);
    EXPECT_EQ(Gold(b), 500);
    // The purse messages from joining were taken at the start, so an empty queue shows that the
    // failed purchase did not touch this captain.
    EXPECT_TRUE(Take(c, S2C_Purse).empty());

    // An order for five sugar at 100, paid in advance; filled once from the seller's store.
    EXPECT_EQ(Do(b, AuctionPacket(AuctionOp_OrderGoods, 2, 5, 10000)),
              "Заказ с вашим сбором стоит 10500 золота");
    // The price sent is for the whole order and the floor is per unit: 1 gold for five units is
    // below 5 × 8 = 40. The 100 of the next request is enough.
    EXPECT_EQ(Do(b, AuctionPacket(AuctionOp_OrderGoods, 2, 5, 1)), "Дешевле 8 за единицу не заказывают");
    EXPECT_EQ(Do(b, AuctionPacket(AuctionOp_OrderGoods, 2, 5, 100)), "");
    // The customer pays the price and the fee at once. The filler later receives the 100 in full,
    // and no further gold is asked of the customer.
    EXPECT_EQ(Gold(b), 500 - 100 - server::Auction::Fee(100));
    const auto orders = Last<AuctionMsg>(b, S2C_Auction);
    ASSERT_TRUE(orders && orders->lots && orders->lots->size() == 1u);
    const int order = orders->lots->front().id;
    EXPECT_EQ(Do(c, AuctionPacket(AuctionOp_Fill, order, 0, 0)),
              "Для заказа нужно 5 ед. на складе здесь, у вас 0");
    EXPECT_EQ(Do(a, AuctionPacket(AuctionOp_Fill, order, 0, 0)), "");
    // The seller has none of the good left by now, yet hears that the order is gone and not that
    // goods are short, because the order is looked up first.
    EXPECT_EQ(Do(a, AuctionPacket(AuctionOp_Fill, order, 0, 0)),
              "Этого заказа больше нет — его уже исполнили или сняли");
    EXPECT_EQ(Gold(a), 1000 - fee + 500 + 100);

    const auto all = Stored();
    // Ten of the thirty went into the lot, and good 2 was used up by the order. A good that falls
    // to zero leaves the map, so no entry of 0 may remain.
    EXPECT_EQ(all.at(1).estate.ports.at(7).goods, (std::map<int, int>{{1, 20}}));
    EXPECT_EQ(all.at(2).estate.ports.at(7).goods, (std::map<int, int>{{1, 10}, {2, 5}}));
    // No gold made: the three purses and the house's fees add up to what there was.
    EXPECT_EQ(all.at(1).gold + all.at(2).gold + fee + server::Auction::Fee(100), 2000);
}

// Seller and buyer are never in the same game here. What the seller is due has to be written down
// as owed, outlast a restart, be paid on joining and then be struck off. A last restart looks for
// a second payment.
TEST_F(TownTest, WhatReachesACaptainAwayIsHandedOverOnceAtTheNextJoinAndSurvivesARestart) {
    test::TempDir dir("kordavea-town");
    std::string error;
    auto db = server::Database::Open(dir / "server.db", error);
    ASSERT_TRUE(db) << error;
    int64_t one = 0, two = 0;
    ASSERT_EQ(db->CreateAccount("one", "1@x", "Кэп1", "h", Cap(0), one), server::Database::Created::Ok);
    ASSERT_EQ(db->CreateAccount("two", "2@x", "Кэп2", "h", Cap(0), two), server::Database::Created::Ok);
    // Saves in two steps: captains whose belongings moved go together with the changes of the town
    // in one call, so purse and lots are written side by side, and the other changed captains
    // follow. A failed ASSERT inside leaves the lambda only.
    const auto store = [&] {
        std::vector<Captain> settled, changed;
        game->TakeSettledCaptains(settled);
        server::TownChanges town;
        game->TakeTownChanges(town);
        ASSERT_TRUE(db->SaveCaptains(settled, town));
        game->TakeChangedCaptains(changed);
        ASSERT_TRUE(db->SaveCaptains(changed));
    };
    Captain seller = *db->LoadCaptain(one);
    Stock(seller, 7, {{3, 12}});
    // The livery has nothing to do with the trade. It is set to show that the rest of the town
    // record comes back whole after saving.
    seller.town.paint = "5130a02";
    const auto a = Moor(seller);
    // Two dealings are left open, one in each direction: 12 units offered for 600 and 4 units of
    // another good ordered for 200. The seller will be owed gold for the first and goods for the
    // second.
    EXPECT_EQ(Do(a, AuctionPacket(AuctionOp_ListGoods, 3, 12, 600)), "");
    EXPECT_EQ(Do(a, AuctionPacket(AuctionOp_OrderGoods, 4, 4, 200)), "");
    store();
    game->Leave(a);

    // A restart: the lots come back from the database; the buyer buys the seller's lot and fills the
    // seller's order while the seller is away.
    Make(nullptr);
    game->RestoreTown(db->LoadTown());
    Captain buyer = *db->LoadCaptain(two);
    Stock(buyer, 7, {{4, 4}});
    const auto b = Moor(buyer);
    ASSERT_TRUE(game->Receive(b, AuctionPacket(AuctionOp_State, 0, 0, 0)));
    const auto floor = Last<AuctionMsg>(b, S2C_Auction);
    ASSERT_TRUE(floor && floor->lots && floor->lots->size() == 2u);
    // side 1 marks an order, which is filled; the rest are lots for sale, which are bought.
    // Choosing by side makes the order of the list unimportant.
    for (const Lot& lot : *floor->lots)
        EXPECT_EQ(Do(b, AuctionPacket(lot.side == 1 ? AuctionOp_Fill : AuctionOp_Buy, lot.id, 0, 0)), "");
    store();
    game->Leave(b);
    // The buyer pays 600 and earns 200, which leaves 600. No fee appears, since the one who listed
    // paid both.
    EXPECT_EQ(db->LoadCaptain(two)->gold, 1000 - 600 + 200);
    EXPECT_EQ(db->LoadCaptain(two)->estate.ports.at(7).goods, (std::map<int, int>{{3, 12}}));

    // Another restart; the seller comes back and is paid and given the goods ordered, once.
    Make(nullptr);
    game->RestoreTown(db->LoadTown());
    // Loaded before joining: 1000 less the fees, less the 200 paid in advance. The 600 earned must
    // not be in it yet, so that the rise below is known to come from the join.
    const Captain away = *db->LoadCaptain(one);
    EXPECT_EQ(away.town.paint, "5130a02");
    EXPECT_EQ(away.gold, 1000 - server::Auction::Fee(600) - 200 - server::Auction::Fee(200));
    // Joining alone hands over what is owed; no docking and no visit to the auction is needed.
    const auto a2 = game->Join(away);
    store();
    game->Leave(a2);
    const Captain paid = *db->LoadCaptain(one);
    EXPECT_EQ(paid.gold, away.gold + 600);
    EXPECT_EQ(paid.estate.ports.at(7).goods, (std::map<int, int>{{4, 4}}));
    EXPECT_TRUE(db->LoadTown().lots.empty());
    EXPECT_TRUE(db->LoadTown().owed.empty());
    // The debts are struck off in the database as well. Were they kept, this third game would
    // restore them and pay the same captain again.
    Make(nullptr);
    game->RestoreTown(db->LoadTown());
    game->Join(paid);
    store();
    EXPECT_EQ(db->LoadCaptain(one)->gold, paid.gold);  // not twice
}

// Takes a ship through sale and resale of its parts: first as a lot, then one gun and one hull to
// order. The names, guns, crews and shot are chosen so that the place each ends up in can be read
// from the final numbers.
TEST_F(TownTest, AShipLotMovesOnceIntoTheBuyersFleetAndGunAndShipOrdersPayOnce) {
    Captain seller = Cap(1, 1000), buyer = Cap(2, 5000), full = Cap(3, 5000);
    Stock(seller, 7, {});
    seller.estate.ports[7].guns = {{0, 2}};
    seller.estate.hull.crew = 10;
    Fleet(seller, {Afloat(1, "Орёл", 7, 0, 4, 3), Afloat(2, "Нева", 9), Afloat(3, "Диана", 7, 0, 6, 5)});
    // Shot aboard the ship that will later fill the hull order. It must end on the seller's own
    // ship and not go with the hull.
    seller.estate.fleet[2].hull.ammo = {{0, 40}};
    Stock(buyer, 7, {});
    // The buyer's ship has the same id and the same name as the one he will buy, which forces a
    // new number and a new name on arrival.
    Fleet(buyer, {Afloat(1, "Орёл", 9)});
    // Four ships and the one he sails make this captain full. He also has no warehouse, so he can
    // be refused on both counts.
    Fleet(full, {Afloat(1, "А", 9), Afloat(2, "Б", 9), Afloat(3, "В", 9), Afloat(4, "Г", 9)});
    const auto a = Moor(seller), b = Moor(buyer), f = Moor(full);
    for (const auto s : {a, b, f}) Take(s, S2C_Purse);  // the welcomes'

    struct Step {
        const char* name;
        Game::SessionId who;
        Bytes packet;
        std::string refusal;
    };
    const auto run = [&](const std::vector<Step>& steps) {
        for (const Step& st : steps) {
            SCOPED_TRACE(st.name);
            EXPECT_EQ(Do(st.who, st.packet), st.refusal);
        }
    };
    ASSERT_TRUE(game->Receive(a, AuctionPacket(AuctionOp_State, 0, 0, 0)));
    const auto mine = Last<AuctionMsg>(a, S2C_Auction);
    ASSERT_TRUE(mine && mine->ships && mine->ships->size() == 2u);  // the two lying here
    EXPECT_EQ(mine->ships->front().name, "Орёл");
    EXPECT_EQ(mine->ships->front().detail, "Шлюп, корпус 220 из 220, 4 ор.");
    ASSERT_TRUE(mine->orderGuns && mine->orderShips);
    EXPECT_EQ(mine->orderGuns->size(), 7u);
    // The least price for an order is half of what the port asks. The literals further down follow
    // from it: 30 for the lightest gun and 100 for a sloop.
    EXPECT_EQ(mine->orderGuns->front().min, PortServices::GunPrice(0) / 2);
    EXPECT_EQ(mine->orderShips->front().min, PortServices::HullPrice(mine->orderShips->front().cls) / 2);

    // Ship ids count within one captain's fleet, so the seller's number 3 means nothing when the
    // buyer sends it. After listing, the ship has left the fleet, and the repeated request finds
    // no such ship instead of making a second lot.
    run({
        {"a ship not in the fleet", a, AuctionPacket(AuctionOp_ListShip, 99, 0, 800),
         "Такого корабля во флоте нет"},
        {"a ship in another port", a, AuctionPacket(AuctionOp_ListShip, 2, 0, 800),
         "Этот корабль стоит в другом порту"},
        {"another captain's ship", b, AuctionPacket(AuctionOp_ListShip, 3, 0, 800),
         "Такого корабля во флоте нет"},
        {"no price", a, AuctionPacket(AuctionOp_ListShip, 1, 0, 0), "Назначьте цену от 1 золотого"},
        {"listed", a, AuctionPacket(AuctionOp_ListShip, 1, 0, 800), ""},
        {"listed twice", a, AuctionPacket(AuctionOp_ListShip, 1, 0, 800), "Такого корабля во флоте нет"},
    });
    EXPECT_EQ(Gold(a), 1000 - server::Auction::Fee(800));
    const auto left = Last<AuctionMsg>(a, S2C_Auction);
    ASSERT_TRUE(left && left->ships && left->ships->size() == 1u);  // the listed one left the fleet
    EXPECT_EQ(left->ships->front().id, 3);

    ASSERT_TRUE(game->Receive(b, AuctionPacket(AuctionOp_State, 0, 0, 0)));
    const auto floor = Last<AuctionMsg>(b, S2C_Auction);
    ASSERT_TRUE(floor && floor->lots && floor->lots->size() == 1u);
    const Lot lot = floor->lots->front();
    EXPECT_EQ(lot.title, "Орёл");
    EXPECT_EQ(lot.detail, "Шлюп, корпус 220 из 220, 4 ор.");
    EXPECT_EQ(lot.price, 800);
    // The refused buyer comes first, while the lot is still there. After the sale he gets the
    // answer that it is gone, though his fleet is as full as before.
    run({
        {"into a full fleet", f, AuctionPacket(AuctionOp_Buy, lot.id, 0, 0), FleetFull()},
        {"bought", b, AuctionPacket(AuctionOp_Buy, lot.id, 0, 0), ""},
        {"bought twice", b, AuctionPacket(AuctionOp_Buy, lot.id, 0, 0),
         "Этого лота больше нет — его уже купили или сняли"},
        {"bought by another after", f, AuctionPacket(AuctionOp_Buy, lot.id, 0, 0),
         "Этого лота больше нет — его уже купили или сняли"},
        {"the seller withdraws it after", a, AuctionPacket(AuctionOp_Cancel, lot.id, 0, 0),
         "Такого лота здесь нет"},
    });
    EXPECT_TRUE(Take(f, S2C_Purse).empty());
    // Listing cost the fee on 800 and the sale brings the 800 in full; the purses are compared
    // before the next orders change them.
    EXPECT_EQ(Gold(a), 1000 - server::Auction::Fee(800) + 800);
    EXPECT_EQ(Gold(b), 5000 - 800);
    {
        const auto all = Stored();
        const auto& fleet = all.at(2).estate.fleet;
        ASSERT_EQ(fleet.size(), 2u);
        const server::FleetShip& got = fleet.back();
        EXPECT_EQ(got.port, 7);
        EXPECT_EQ(got.hull.guns, 4);
        EXPECT_EQ(got.hull.crew, 3);
        // A number is given anew from the buyer's own counter. Keeping 1 would leave two ships
        // with the same id and make later requests ambiguous.
        EXPECT_NE(got.id, fleet.front().id);
        EXPECT_FALSE(got.name.empty());
        EXPECT_NE(got.name, "Орёл");  // the buyer has an «Орёл» already
        EXPECT_EQ(all.at(1).estate.fleet.size(), 2u);
        // A captain to whom nothing happened may be absent from the stored ones, and at() would
        // throw for him.
        if (all.count(3)) {  // the refused buyer is untouched
            EXPECT_EQ(all.at(3).gold, 5000);
            EXPECT_EQ(all.at(3).estate.fleet.size(), 4u);
        }
    }

    // One gun of the lightest kind, paid in advance, filled once from a warehouse's guns.
    run({
        {"a gun below half its price", b, AuctionPacket(AuctionOp_OrderGun, 0, 0, 1),
         "Дешевле 30 за орудие не заказывают"},
        {"no such gun", b, AuctionPacket(AuctionOp_OrderGun, 99, 0, 100), "Таких орудий нет"},
        {"a gun with no warehouse to land in", f, AuctionPacket(AuctionOp_OrderGun, 0, 0, 100),
         "Склада здесь нет: заказанное привозят на склад этого порта"},
        {"a gun ordered", b, AuctionPacket(AuctionOp_OrderGun, 0, 0, 100), ""},
    });
    EXPECT_EQ(Gold(b), 5000 - 800 - 100 - server::Auction::Fee(100));
    const auto gunOrder = Last<AuctionMsg>(b, S2C_Auction);
    ASSERT_TRUE(gunOrder && gunOrder->lots && gunOrder->lots->size() == 1u);
    const Lot gun = gunOrder->lots->front();
    EXPECT_EQ(gun.side, 1);
    EXPECT_EQ(gun.title, "Орудие: 6 ф");
    // The seller had two guns of this kind ashore and gives one. The second request is refused
    // because the order is gone, although the other gun would still do.
    run({
        {"filled with no gun stored", f, AuctionPacket(AuctionOp_Fill, gun.id, 0, 0),
         "Для заказа нужно орудие «6 ф» на складе здесь"},
        {"filled", a, AuctionPacket(AuctionOp_Fill, gun.id, 0, 0), ""},
        {"filled twice", a, AuctionPacket(AuctionOp_Fill, gun.id, 0, 0),
         "Этого заказа больше нет — его уже исполнили или сняли"},
    });
    EXPECT_EQ(Gold(a), 1000 - server::Auction::Fee(800) + 800 + 100);

    // A hull of a class: the filler's ship of that class here goes, its guns ashore into the filler's
    // warehouse, its crew and shot over to the filler's own ship.
    run({
        {"a ship below half the yard's price", b, AuctionPacket(AuctionOp_OrderShip, 0, 0, 50),
         "Дешевле 100 за корабль не заказывают"},
        {"a class not built", b, AuctionPacket(AuctionOp_OrderShip, 77, 0, 5000), "Таких кораблей не строят"},
        {"into a full fleet", f, AuctionPacket(AuctionOp_OrderShip, 0, 0, 150), FleetFull()},
        {"a sloop ordered", b, AuctionPacket(AuctionOp_OrderShip, 0, 0, 150), ""},
    });
    const auto shipOrder = Last<AuctionMsg>(b, S2C_Auction);
    ASSERT_TRUE(shipOrder && shipOrder->lots && shipOrder->lots->size() == 1u);
    const Lot hull = shipOrder->lots->front();
    EXPECT_EQ(hull.title, "Корабль: Шлюп");
    // Of the seller's two remaining ships only number 3 lies in this port; number 2 is elsewhere
    // and cannot serve. The order names a class, and the server picks the ship.
    run({
        {"filled with no such ship here", f, AuctionPacket(AuctionOp_Fill, hull.id, 0, 0),
         "Для заказа нужен свой корабль класса «Шлюп» в этом порту, целый и с пустым трюмом"},
        {"filled", a, AuctionPacket(AuctionOp_Fill, hull.id, 0, 0), ""},
        {"filled twice", a, AuctionPacket(AuctionOp_Fill, hull.id, 0, 0),
         "Этого заказа больше нет — его уже исполнили или сняли"},
    });

    const auto all = Stored();
    const Captain &s1 = all.at(1), &s2 = all.at(2);
    // One gun was left after the gun order, and six came ashore from the delivered ship. The buyer
    // has the single gun he ordered.
    EXPECT_EQ(s1.estate.ports.at(7).guns, (std::map<int, int>{{0, 1 + 6}}));
    EXPECT_EQ(s2.estate.ports.at(7).guns, (std::map<int, int>{{0, 1}}));
    ASSERT_EQ(s1.estate.fleet.size(), 1u);  // «Нева» in the other port
    ASSERT_EQ(s2.estate.fleet.size(), 3u);
    const server::FleetShip& delivered = s2.estate.fleet.back();
    EXPECT_EQ(delivered.name, "Диана");
    EXPECT_EQ(delivered.hull.guns, 0);
    EXPECT_EQ(delivered.hull.crew, 0);
    EXPECT_TRUE(delivered.hull.ammo.empty());
    // Ten aboard and five from the delivered ship. The three who sailed on the ship sold as a lot
    // went with it, since a lot changes hands with its crew.
    EXPECT_EQ(s1.estate.hull.crew, 15);
    // The seller's own ship began with a new hull's rounds and takes over the 40 that lay in the
    // delivered one.
    EXPECT_EQ(s1.estate.hull.ammo.at(0), server::Hull::NewRounds + 40);
    // No gold made: the purses and the house's fees add up to what there was.
    EXPECT_EQ(
        s1.gold + s2.gold + server::Auction::Fee(800) + server::Auction::Fee(100) + server::Auction::Fee(150),
        1000 + 5000);
}

// Tries each way to trade without a warehouse, or with too little room, and then shows three times
// that nothing moved: no purse message, no captain to save, and both lots still listed.
TEST_F(TownTest, WithoutAWarehouseOrRoomInItNothingIsBoughtAndNothingMoves) {
    Captain seller = Cap(1, 1000), bare = Cap(2, 5000), tight = Cap(3, 5000);
    Stock(seller, 7, {{1, 150}});
    Stock(tight, 7, {{2, 150}});  // room for 50 more
    const auto a = Moor(seller), b = Moor(bare), t = Moor(tight);
    EXPECT_EQ(Do(a, AuctionPacket(AuctionOp_ListGoods, 1, 100, 500)), "");
    // The order is accepted with 50 places free and reserves none of them: the refusal further
    // down still speaks of 50 and not of 45.
    EXPECT_EQ(Do(t, AuctionPacket(AuctionOp_OrderGoods, 3, 5, 500)), "");
    for (const auto s : {a, b, t}) Take(s, S2C_Purse);
    // Collects the captains changed by the two listings, so that the check after the refusals
    // finds only what the refusals themselves would have caused.
    Stored();
    ASSERT_TRUE(game->Receive(b, AuctionPacket(AuctionOp_State, 0, 0, 0)));
    const auto floor = Last<AuctionMsg>(b, S2C_Auction);
    ASSERT_TRUE(floor && floor->lots && floor->lots->size() == 2u);
    EXPECT_FALSE(floor->hasStore);
    // The floor may list the two in either order, so each is found by its side: 0 for the sale, 1
    // for the order.
    const int lot = floor->lots->at(0).side == 0 ? floor->lots->at(0).id : floor->lots->at(1).id;
    const int order = floor->lots->at(0).side == 1 ? floor->lots->at(0).id : floor->lots->at(1).id;

    struct Step {
        const char* name;
        Game::SessionId who;
        Bytes packet;
        const char* refusal;
    };
    // A lot is sold whole. With 50 places for 100 units it is refused and not cut down. Filling
    // without a warehouse counts as having 0 of the good, so it gets the answer about goods.
    const Step steps[] = {
        {"listing with no warehouse", b, AuctionPacket(AuctionOp_ListGoods, 1, 1, 500),
         "Склада здесь нет: выставляют со склада этого порта"},
        {"ordering with no warehouse", b, AuctionPacket(AuctionOp_OrderGoods, 1, 1, 500),
         "Склада здесь нет: заказанное привозят на склад этого порта"},
        {"buying with no warehouse", b, AuctionPacket(AuctionOp_Buy, lot, 0, 0),
         "Склада здесь нет: купленное кладут на склад этого порта"},
        {"buying more than the warehouse holds", t, AuctionPacket(AuctionOp_Buy, lot, 0, 0),
         "На складе места на 50 ед., а в лоте 100"},
        {"filling with no warehouse", b, AuctionPacket(AuctionOp_Fill, order, 0, 0),
         "Для заказа нужно 5 ед. на складе здесь, у вас 0"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        EXPECT_EQ(Do(st.who, st.packet), st.refusal);
    }
    for (const auto s : {a, b, t}) EXPECT_TRUE(Take(s, S2C_Purse).empty());
    std::vector<Captain> moved;
    game->TakeSettledCaptains(moved);
    EXPECT_TRUE(moved.empty());
    ASSERT_TRUE(game->Receive(b, AuctionPacket(AuctionOp_State, 0, 0, 0)));
    const auto after = Last<AuctionMsg>(b, S2C_Auction);
    ASSERT_TRUE(after && after->lots);
    EXPECT_EQ(after->lots->size(), 2u);  // both still on the floor
    EXPECT_EQ(after->gold, 5000);
}

// Leaves a ship for sale, a gun order and a hull order across a restart, and lets another captain
// settle all three while their owner is away. On his return the gold and the hull reach him at
// once, but the gun waits for room.
TEST_F(TownTest, ShipLotsAndOrdersSurviveARestartAndWhatFindsNoRoomStaysOwed) {
    test::TempDir dir("kordavea-town");
    std::string error;
    auto db = server::Database::Open(dir / "server.db", error);
    ASSERT_TRUE(db) << error;
    int64_t one = 0, two = 0;
    ASSERT_EQ(db->CreateAccount("one", "1@x", "Кэп1", "h", Cap(0), one), server::Database::Created::Ok);
    ASSERT_EQ(db->CreateAccount("two", "2@x", "Кэп2", "h", Cap(0), two), server::Database::Created::Ok);
    const auto store = [&] {
        std::vector<Captain> settled, changed;
        game->TakeSettledCaptains(settled);
        server::TownChanges town;
        game->TakeTownChanges(town);
        ASSERT_TRUE(db->SaveCaptains(settled, town));
        game->TakeChangedCaptains(changed);
        ASSERT_TRUE(db->SaveCaptains(changed));
    };
    const auto restart = [&] {
        Make(nullptr);
        game->RestoreTown(db->LoadTown());
    };
    Captain seller = *db->LoadCaptain(one);
    seller.gold = 3000;
    // Level 1 holds 200, so the gun ordered below has nowhere to go. The order is accepted all the
    // same: room is asked for when the gun arrives.
    Stock(seller, 7, {{1, 200}});  // full to the roof
    Fleet(seller, {Afloat(1, "Паллада", 7, 1, 8, 0)});
    const auto a = Moor(seller);
    EXPECT_EQ(Do(a, AuctionPacket(AuctionOp_ListShip, 1, 0, 700)), "");
    EXPECT_EQ(Do(a, AuctionPacket(AuctionOp_OrderGun, 2, 0, 100)), "");
    EXPECT_EQ(Do(a, AuctionPacket(AuctionOp_OrderShip, 0, 0, 150)), "");
    store();
    game->Leave(a);

    restart();
    Captain buyer = *db->LoadCaptain(two);
    buyer.gold = 3000;
    Stock(buyer, 7, {});
    buyer.estate.ports[7].guns = {{2, 1}};
    Fleet(buyer, {Afloat(1, "Чайка", 7)});
    const auto b = Moor(buyer);
    ASSERT_TRUE(game->Receive(b, AuctionPacket(AuctionOp_State, 0, 0, 0)));
    const auto floor = Last<AuctionMsg>(b, S2C_Auction);
    ASSERT_TRUE(floor && floor->lots && floor->lots->size() == 3u);
    for (const Lot& lot : *floor->lots) {
        SCOPED_TRACE(lot.title);
        if (lot.side == 0) {
            EXPECT_EQ(lot.title, "Паллада");
            EXPECT_EQ(lot.detail, "Бриг, корпус 420 из 420, 8 ор.");
        }
        // The buyer has what both orders need, a gun of kind 2 ashore and a sloop in port, so each
        // request can succeed in whatever order the floor lists them.
        EXPECT_EQ(Do(b, AuctionPacket(lot.side == 1 ? AuctionOp_Fill : AuctionOp_Buy, lot.id, 0, 0)), "");
    }
    store();
    game->Leave(b);
    const Captain paidOut = *db->LoadCaptain(two);
    // He pays 700 for the ship and earns 100 and 150. His sloop goes to the order and the bought
    // brig takes its place, so the fleet still counts one.
    EXPECT_EQ(paidOut.gold, 3000 - 700 + 100 + 150);
    ASSERT_EQ(paidOut.estate.fleet.size(), 1u);
    EXPECT_EQ(paidOut.estate.fleet[0].name, "Паллада");
    EXPECT_EQ(paidOut.estate.fleet[0].hull.guns, 8);
    EXPECT_TRUE(paidOut.estate.ports.at(7).guns.empty());

    // The seller comes back: paid, the hull ordered in the fleet; the gun finds the warehouse full and
    // stays owed until there is room.
    restart();
    const Captain away = *db->LoadCaptain(one);
    // Fees of a twentieth, written out: 35 on the ship's 700, 100 and 5 for the gun, 150 and 8 for
    // the hull, where 7.5 is rounded up. That leaves 2702 before any debt is paid.
    EXPECT_EQ(away.gold, 3000 - 35 - 105 - 158);
    const auto a2 = MoorAndKnow(away);
    store();
    {
        const Captain back = *db->LoadCaptain(one);
        EXPECT_EQ(back.gold, away.gold + 700);
        ASSERT_EQ(back.estate.fleet.size(), 1u);
        EXPECT_EQ(back.estate.fleet[0].name, "Чайка");
        EXPECT_TRUE(back.estate.ports.at(7).guns.empty());
        const auto owed = db->LoadTown().owed;
        // Debts are settled one by one. Gold and hull are struck off, and the gun alone is kept in
        // the database with its kind, ready for a later try.
        ASSERT_EQ(owed.size(), 1u);
        EXPECT_EQ(owed.begin()->second.kind, server::LotKind::Gun);
    }
    // Ten units leave the warehouse for the new lot, which makes room. The listing itself is the
    // means here; its own lot is still on the floor at the end.
    EXPECT_EQ(Do(a2, AuctionPacket(AuctionOp_ListGoods, 1, 10, 100)), "");  // room for the gun now
    // Looking at the auction after the room was made is enough to hand over the gun, without
    // joining again.
    ASSERT_TRUE(game->Receive(a2, AuctionPacket(AuctionOp_State, 0, 0, 0)));
    store();
    EXPECT_EQ(db->LoadCaptain(one)->estate.ports.at(7).guns, (std::map<int, int>{{2, 1}}));
    EXPECT_TRUE(db->LoadTown().owed.empty());
    EXPECT_EQ(db->LoadTown().lots.size(), 1u);  // the goods just listed
    game->Leave(a2);

    restart();
    game->Join(*db->LoadCaptain(one));
    store();
    // The 700 was paid once on the earlier return, and since then only the fee for the ten units
    // was spent. A further join must add neither gold nor a second hull.
    EXPECT_EQ(db->LoadCaptain(one)->gold, away.gold + 700 - server::Auction::Fee(100));  // not twice
    EXPECT_EQ(db->LoadCaptain(one)->estate.fleet.size(), 1u);
}

// ---- paint -----------------------------------------------------------------------------------------

TEST_F(TownTest, PaintIsPricedAsTheDyeworksShowsAndOthersSeeIt) {
    struct Case {
        const char* name;
        int64_t gold;
        std::string code;
        const char* refusal;
    };
    const int cost = Paint::Cost(0, Paint::None, "1111112");
    // Pins the number because the rows repeat it: the purse of 1871 is exactly one short, and the
    // refusal names 1872. A new price list should stop here and not in the rows.
    ASSERT_EQ(cost, 1872);
    // The code of seven zeros equals the livery of an unpainted ship, so there is nothing to paint
    // and nothing to pay. The two malformed codes get one and the same answer, whether the
    // characters or the length are wrong.
    const Case cases[] = {
        {"a whole livery", 2000, "1111112", nullptr},
        {"beyond the purse", 1871, "1111112", "Покраска стоит 1872 золота"},
        {"the same livery", 2000, "0000000", "Ничего не изменилось — красить нечего"},
        {"out of range", 2000, "zzzzzzz", "Краска не по образцу: семь знаков, цвета 0–a, рисунок 0–5"},
        {"too short", 2000, "11", "Краска не по образцу: семь знаков, цвета 0–a, рисунок 0–5"},
    };
    int64_t account = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const auto other = MoorAndKnow(Cap(100));
        const auto s = MoorAndKnow(Cap(account++, c.gold));
        // The newcomer's joining may name his ship to the witness. Those messages are taken away
        // so that a record found below belongs to the painting.
        Take(other, S2C_Names);
        EXPECT_EQ(Do(s, PaintPacket(c.code)), c.refusal ? c.refusal : "");
        const std::string rec = NameOf(other, shipIds[s]);
        if (c.refusal) {
            // A refused painting must not be announced, and the remaining checks apply to a
            // painted ship only.
            EXPECT_EQ(rec, "");
            continue;
        }
        ASSERT_FALSE(rec.empty());
        EXPECT_EQ(Parts(rec)[3], c.code);
        EXPECT_EQ(Gold(s), c.gold - cost);
        const auto card = Last<CaptainMsg>(s, S2C_Captain);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->paint, c.code);
        // A captain who joins later learns the livery too.
        const auto late = MoorAndKnow(Cap(200));
        EXPECT_EQ(Parts(NameOf(late, shipIds[s]))[3], c.code);
    }
}

// A building stored when its start was kept in seconds counts on from the same moment; one stored
// now keeps its start to the millisecond and whether its standing was told.
TEST(TownText, BuildingsKeepTheirStartAcrossTheChangeToMilliseconds) {
    // The old form has since in seconds, the new one sinceMs; reading multiplies the old value by
    // 1000.
    const server::TownCaptain old = server::Town::FromJson(
        R"({"licences":1,"buildings":[{"id":1,"port":7,"good":3,"level":2,"since":1700000000}]})");
    ASSERT_EQ(old.buildings.size(), 1u);
    EXPECT_EQ(old.buildings[0].sinceMs, 1'700'000'000'000);
    EXPECT_EQ(old.buildings[0].level, 2);
    server::TownCaptain now = old;
    // The odd 123 milliseconds would be lost if the start were written in seconds again, so the
    // round trip proves the finer form is kept.
    now.buildings[0].sinceMs = 1'700'000'000'123;
    now.buildings[0].full = true;
    const server::TownCaptain back = server::Town::FromJson(server::Town::ToJson(now).dump());
    ASSERT_EQ(back.buildings.size(), 1u);
    EXPECT_EQ(back.buildings[0].sinceMs, 1'700'000'000'123);
    EXPECT_TRUE(back.buildings[0].full);
    // A damaged start is no start before the epoch nor past the clock's end.
    const server::TownCaptain bad = server::Town::FromJson(
        R"({"buildings":[{"id":1,"port":7,"good":3,"since":-99999999999999999},
                         {"id":2,"port":7,"good":4,"sinceMs":-9223372036854775807}]})");
    // Both buildings stay, and only their starts are set to 0. The first value would not fit 64
    // bits once multiplied by 1000, so it has to be bounded before that; the second is already at
    // the low end of the range.
    ASSERT_EQ(bad.buildings.size(), 2u);
    EXPECT_EQ(bad.buildings[0].sinceMs, 0);
    EXPECT_EQ(bad.buildings[1].sinceMs, 0);
}

}  // namespace
