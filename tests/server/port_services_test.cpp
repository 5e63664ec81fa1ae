// The ship's and the property's port services of the server's game, driven with the client's packets
// and read back with the client's own records: each service's rules as a table of commands, the
// totals that must never grow or shrink, and the estate kept across a restart and in the database.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/records/json_records.h"
#include "net/records/port_records.h"
#include "net/wire.h"
#include "server/database.h"
#include "server/sim/combat.h"
#include "server/sim/game.h"
#include "server/sim/port_services.h"
#include "support/temp_dir.h"

namespace {

using server::Captain;
using server::Game;
using server::PortServices;
using Bytes = std::vector<uint8_t>;

// Port 7 builds ships; port 9, far off, does not.
const char* kWorld = R"({
  "worldSize": 17500, "worldSizeUnits": 25000, "scale": 0.7, "bayLength": 1000,
  "ports": [
    {"id": 7, "name": "Тихая", "nation": "Англия", "x": 3500, "z": 3500, "xUnits": 5000, "yUnits": 5000,
     "shipyard": true},
    {"id": 9, "name": "Дальняя", "nation": "Испания", "x": 14000, "z": 14000, "xUnits": 20000, "yUnits": 20000}
  ],
  "islands": []
})";

constexpr int kWood = 8, kIron = 9, kCloth = 7, kSugar = 2, kRum = 1;
constexpr int kBoards = PortServices::BoardsId, kPowder = PortServices::PowderId;
constexpr int64_t kMinuteMs = 1000;

Bytes P(uint8_t op) {
    return Bytes{op};
}
Bytes Store(int op, int a, int n) {
    return PacketWriter(C2S_Store).U8(static_cast<uint8_t>(op)).U16(a).U16(n).Take();
}
Bytes Bank(int32_t amount) {
    return PacketWriter(C2S_Bank).I32(amount).Take();
}
Bytes U8U16(uint8_t op, int a, int n) {
    return PacketWriter(op).U8(static_cast<uint8_t>(a)).U16(n).Take();
}
Bytes U16(uint8_t op, int v) {
    return PacketWriter(op).U16(v).Take();
}
Bytes Cannon(int type, int rearm) {
    return PacketWriter(C2S_BuyCannon).U8(static_cast<uint8_t>(type)).U8(static_cast<uint8_t>(rearm)).Take();
}
Bytes Crew(int id, int count) {
    return PacketWriter(C2S_MoveCrew).U16(id).I16(static_cast<int16_t>(count)).Take();
}
Bytes SetAmmo(int type) {
    return PacketWriter(C2S_SetAmmo).U8(static_cast<uint8_t>(type)).U8(0).U8(0).Take();
}

// An input of one step that holds the fire key, for either broadside.
Bytes FireInput(uint32_t seq) {
    PacketWriter w(1);
    w.U32(seq).U8(0).U8(5).I8(0).I8(0).U8(1).U8(0);
    w.U8(0).U8(0).U8(0).U8(0).U8(0);
    return w.Take();
}

Captain Cap(int64_t gold = 1000, int cls = 0) {
    Captain c;
    c.accountId = 1;
    c.nick = "Кэп";
    c.gold = gold;
    c.shipClass = cls;
    c.lastPort = 7;
    c.tutorialStep = 1;
    return c;
}

// A captain moored in port 7 of a fresh game whose clock the test moves.
class Services : public ::testing::Test {
  protected:
    void Moor(const Captain& c, int64_t shipHp = 0) {
        Start(c);
        if (shipHp > 0) Ship().hp = static_cast<int>(shipHp);
        ASSERT_TRUE(game->Receive(s, P(C2S_Dock)));
        Read();
        ASSERT_TRUE(state && state->goods);
    }
    // A captain at sea by the pier of port 7.
    void Start(const Captain& c) {
        server::GameConfig config;
        config.worldText = kWorld;
        config.bots = 0;
        config.buildMinuteMs = kMinuteMs;
        config.clock = [this] { return now; };
        game = std::make_unique<Game>(config);
        ASSERT_TRUE(game->Ready()) << game->Error();
        s = game->Join(c);
    }
    server::SimShip& Ship() {
        for (auto& ship : game->Ships())
            if (!ship.bot) return ship;
        throw std::runtime_error("no ship");
    }
    // The newest port state, warehouse and result since the last read.
    std::optional<PortResultMsg> Read() {
        std::vector<Game::Outgoing> out;
        game->TakeOutgoing(out);
        std::optional<PortResultMsg> result;
        for (const auto& o : out) {
            size_t at = 1;
            if (o.bytes[0] == S2C_PortState) state = MapJson<PortStateMsg>(Wire::Str16(o.bytes, at));
            if (o.bytes[0] == S2C_Store) store = MapJson<StoreMsg>(Wire::Str16(o.bytes, at));
            if (o.bytes[0] == S2C_PortResult) result = MapJson<PortResultMsg>(Wire::Str16(o.bytes, at));
        }
        return result;
    }
    // One command: its refusal, or "" when it was done.
    std::string Do(const Bytes& packet) {
        EXPECT_TRUE(game->Receive(s, packet)) << game->Why();
        const auto r = Read();
        EXPECT_TRUE(r);
        if (!r) return "no answer";
        return r->ok ? "" : r->error;
    }
    // A state request: answered by its state alone, without a result.
    void Ask(const Bytes& packet) {
        EXPECT_TRUE(game->Receive(s, packet)) << game->Why();
        EXPECT_FALSE(Read());
    }
    int Held(int good) const {
        const auto rows = store && store->goods ? *store->goods : std::vector<StoreGood>{};
        for (const auto& g : rows)
            if (g.id == good) return g.held;
        return 0;
    }
    int Stored(int good) const {
        const auto rows = store && store->goods ? *store->goods : std::vector<StoreGood>{};
        for (const auto& g : rows)
            if (g.id == good) return g.stored;
        return 0;
    }
    Captain Saved() {
        std::vector<Captain> changed;
        game->TakeChangedCaptains(changed);
        EXPECT_FALSE(changed.empty());
        return changed.empty() ? Captain{} : changed.back();
    }

    int64_t now = 1'700'000'000'000;
    std::unique_ptr<Game> game;
    Game::SessionId s = 0;
    std::optional<PortStateMsg> state;
    std::optional<StoreMsg> store;
};

struct Step {
    const char* name;
    Bytes packet;
    const char* refusal;  // "" when the command is done
};

// Gold in the purse and in the bank of every port together never changes, whatever is asked.
TEST_F(Services, BankDepositsAndWithdrawalsNeverCreateGold) {
    Captain c = Cap(1000);
    c.estate.ports[9].bank = 500;  // a deposit elsewhere is not this port's
    Moor(c);
    EXPECT_EQ(state->bank, 0);
    const Step steps[] = {
        {"a deposit", Bank(300), ""},
        {"more than carried", Bank(701), "При себе столько нет: 700 золота"},
        {"nothing", Bank(0), "Не указана сумма"},
        {"more than deposited", Bank(-301), "На вкладе столько нет: 300 золота"},
        {"the other port's deposit is not here", Bank(-800), "На вкладе столько нет: 300 золота"},
        {"the most negative amount", Bank(INT32_MIN), "На вкладе столько нет: 300 золота"},
        {"the most positive amount", Bank(INT32_MAX), "При себе столько нет: 700 золота"},
        {"a part back", Bank(-100), ""},
        {"the rest back", Bank(-200), ""},
        {"a second withdrawal of the same", Bank(-200), "На вкладе столько нет: 0 золота"},
        {"all of it in", Bank(1000), ""},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        EXPECT_EQ(Do(st.packet), st.refusal);
        EXPECT_EQ(state->gold + state->bank, 1000);
        EXPECT_GE(state->gold, 0);
        EXPECT_GE(state->bank, 0);
    }
    EXPECT_EQ(state->bank, 1000);
    EXPECT_EQ(Saved().estate.ports.at(9).bank, 500);
}

// Goods and guns only move between hold and warehouse, and the warehouse never holds more than
// its capacity, nor the hold more than the ship carries.
TEST_F(Services, TheWarehouseKeepsWithinItsCapacity) {
    Captain c = Cap(5000);
    c.cargo = {{kRum, 30}};
    c.estate.ports[21].storeLevel = 1;  // two warehouses elsewhere: one more may be built
    c.estate.ports[22].storeLevel = 2;
    Moor(c);
    const int cap1 = PortServices::StoreCap(1);
    const auto build = Store(StoreOp_Build, 0, 0);
    Ask(Store(StoreOp_State, 0, 0));
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->exists);
    EXPECT_TRUE(store->canBuild);
    EXPECT_EQ(store->built, 2);
    EXPECT_EQ(Do(Store(StoreOp_Put, kRum, 5)), "Склада в этом порту нет");
    EXPECT_EQ(Do(build), "");
    EXPECT_EQ(state->gold, 5000 - PortServices::StorePrice(0));
    EXPECT_TRUE(state->hasStore);
    ASSERT_TRUE(store && store->exists && store->upgrade);
    EXPECT_EQ(store->cap, cap1);
    EXPECT_FALSE(store->canBuild);  // the third of three
    EXPECT_EQ(store->upgrade->cap, PortServices::StoreCap(2));

    // Fill it to all but 10 with a stock that came from elsewhere, then try to put in 30.
    Captain full = Saved();
    full.estate.ports[7].goods[kSugar] = cap1 - 10;
    Moor(full);
    Ask(Store(StoreOp_State, 0, 0));
    const Step steps[] = {
        {"nothing", Store(StoreOp_Put, kRum, 0), "Не указано количество"},
        {"a good not held", Store(StoreOp_Put, 999, 5), "В трюме этого нет"},
        {"more than the room: what fits", Store(StoreOp_Put, kRum, 30), ""},
        {"into a full warehouse", Store(StoreOp_Put, kRum, 5), "Склад полон"},
        {"guns into a full warehouse", Store(StoreOp_PutGuns, 0, 0), "Склад полон"},
        {"a good not stored", Store(StoreOp_Take, 999, 5), "На складе этого нет"},
        {"ten back", Store(StoreOp_Take, kRum, 10), ""},
        {"the most there is", Store(StoreOp_Take, kSugar, 65535), ""},
        {"into a full hold", Store(StoreOp_Take, kSugar, 65535), "Трюм полон"},
        {"guns of a type not aboard", Store(StoreOp_PutGuns, 3, 0), "На корабле нет таких орудий"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        EXPECT_EQ(Do(st.packet), st.refusal);
        ASSERT_TRUE(store && store->hold);
        EXPECT_LE(store->used, store->cap);
        EXPECT_LE(store->hold->used, store->hold->cap);
        EXPECT_EQ(Held(kRum) + Stored(kRum), 30);
        EXPECT_EQ(Held(kSugar) + Stored(kSugar), cap1 - 10);
    }
    EXPECT_EQ(store->hold->used, store->hold->cap);  // the sloop's 40: 30 rum, 10 sugar
    EXPECT_EQ(Held(kRum), 30);

    // The guns go ashore and come back; an expansion makes room.
    EXPECT_EQ(Do(Store(StoreOp_Put, kSugar, 20)), "");
    EXPECT_EQ(Do(build), "");
    EXPECT_EQ(store->level, 2);
    EXPECT_EQ(Do(Store(StoreOp_PutGuns, 0, 0)), "");
    EXPECT_EQ(state->guns, 0);
    EXPECT_EQ(Ship().gunsPort + Ship().gunsStarboard, 0);
    ASSERT_TRUE(store->guns && store->guns->size() == 1);
    EXPECT_EQ((*store->guns)[0].stored, 8);
    EXPECT_EQ(Do(Store(StoreOp_TakeGuns, 1, 0)), "На складе нет таких орудий");
    EXPECT_EQ(Do(Store(StoreOp_TakeGuns, 0, 0)), "");
    EXPECT_EQ(state->guns, 8);
    EXPECT_EQ(Ship().gunsPort, 4);
}

TEST_F(Services, ArmouryRowsAndGunPurchasesFollowTheShipAndTheShop) {
    // A brig in the shipyard port: the middle guns are sold here, the heaviest never.
    Moor(Cap(1000, 1));
    ASSERT_TRUE(state->cannons);
    ASSERT_EQ(state->cannons->size(), 7u);
    const auto row = [&](int type) { return (*state->cannons)[static_cast<size_t>(type)]; };
    struct Expect {
        int type;
        bool allowed, inShop, owned, canAdd;
        int rearm;
    };
    // 16 guns of 6 ф aboard, all places taken: re-arming costs 16 new guns less half of the old.
    const Expect rows[] = {
        {0, true, true, true, false, 0},
        {1, true, true, false, false, 16 * 90 - 16 * 30},
        {2, true, true, false, false, 16 * 130 - 16 * 30},
        {3, false, false, false, false, 0},
        {4, false, true, false, false, 0},
        {6, false, false, false, false, 0},
    };
    for (const Expect& e : rows) {
        SCOPED_TRACE(e.type);
        EXPECT_EQ(row(e.type).allowed, e.allowed);
        EXPECT_EQ(row(e.type).inShop, e.inShop);
        EXPECT_EQ(row(e.type).owned, e.owned);
        EXPECT_EQ(row(e.type).canAdd, e.canAdd);
        EXPECT_EQ(row(e.type).rearm, e.rearm);
        EXPECT_EQ(row(e.type).damage, server::Combat::BallDamage(e.type));
    }
    const Step steps[] = {
        {"one more of a full battery", Cannon(0, 0), "Все места для орудий заняты"},
        {"a type the hull cannot carry", Cannon(4, 1), "Это орудие не встанет на Бриг"},
        {"a type no shop sells", Cannon(6, 0), "Это орудие не встанет на Бриг"},
        {"a type that does not exist", Cannon(200, 0), "Таких орудий нет"},
        {"re-arming beyond the purse", Cannon(2, 1), "Не хватает золота: перевооружение стоит 1600"},
        {"re-arming with what is aboard", Cannon(0, 1), "Эти орудия уже стоят"},
        {"re-arming with 9 ф", Cannon(1, 1), ""},
        {"a gun of another type", Cannon(0, 0),
         "На борту орудия другого калибра: смените их все или снимите на склад"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        EXPECT_EQ(Do(st.packet), st.refusal);
        EXPECT_GE(state->gold, 0);
    }
    EXPECT_EQ(state->gold, 1000 - 960);
    EXPECT_EQ(Ship().cannon, 1);
    EXPECT_TRUE(row(1).owned);

    // A sloop with a place free buys one more gun, only while its purse holds the price.
    Captain c = Cap(100);
    c.estate.hull.guns = 6;
    Moor(c);
    EXPECT_TRUE(row(0).canAdd);
    EXPECT_EQ(Do(Cannon(0, 0)), "");
    EXPECT_EQ(state->guns, 7);
    EXPECT_FALSE(row(0).canAdd);
    EXPECT_EQ(Do(Cannon(0, 0)), "Не хватает золота: орудие стоит 60");
    EXPECT_EQ(state->gold, 40);
}

TEST_F(Services, TheMagazineSellsWithinPurseAndRoom) {
    Moor(Cap(10));
    ASSERT_TRUE(state->ammo);
    EXPECT_EQ(state->ammoCap, 8 * PortServices::AmmoPerSlot);
    EXPECT_EQ(state->ammoTotal, server::Hull::NewRounds);
    const Step steps[] = {
        {"a type that does not exist", U8U16(C2S_BuyAmmo, 9, 10), "Таких ядер нет"},
        {"none", U8U16(C2S_BuyAmmo, 1, 0), "Не указано количество"},
        {"beyond the purse: what it pays for", U8U16(C2S_BuyAmmo, 1, 50), ""},
        {"with an empty purse", U8U16(C2S_BuyAmmo, 1, 50), "Не хватает золота"},
        {"loading what is loaded", SetAmmo(0), "Эти ядра уже заряжены"},
        {"loading what is not there", SetAmmo(2), "Этих ядер в погребе нет"},
        {"loading chain shot", SetAmmo(1), ""},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        EXPECT_EQ(Do(st.packet), st.refusal);
        EXPECT_GE(state->gold, 0);
        EXPECT_LE(state->ammoTotal, state->ammoCap);
    }
    EXPECT_EQ((*state->ammo)[1].held, 3);
    EXPECT_EQ(state->gold, 1);
    EXPECT_EQ(state->ammoType, 1);

    Moor(Cap(100000));
    EXPECT_EQ(Do(U8U16(C2S_BuyAmmo, 0, 65535)), "");
    EXPECT_EQ(state->ammoTotal, state->ammoCap);
    EXPECT_EQ(state->gold, 100000 - (state->ammoCap - server::Hull::NewRounds));
    EXPECT_EQ(Do(U8U16(C2S_BuyAmmo, 0, 1)), "Погреб полон");
}

// Each volley takes a round a gun from the magazine; with none of the loaded type left the ship
// fires nothing and the captain is told why, once while the key is held; what was fired stays fired
// across a restart.
TEST_F(Services, VolleysUseUpTheMagazineAndAnEmptyOneFiresNothing) {
    struct Case {
        const char* name;
        std::map<int, int> ammo;
        int loaded;
        std::vector<int> volleys;  // balls of each volley in 10 s of holding the fire key
        std::map<int, int> left;
        const char* told;  // the refusal, "" when never told
    };
    // A sloop: four guns a side, a reload of 4 s.
    const Case cases[] = {
        {"plenty", {{0, 60}}, 0, {4, 4, 4, 4, 4, 4}, {{0, 36}}, ""},
        {"the last rounds",
         {{0, 6}, {1, 3}},
         0,
         {4, 2},
         {{1, 3}},
         "Ядра кончились — в порту зарядите другие"},
        {"chain shot loaded", {{1, 8}}, 1, {4, 4}, {}, "Погреб пуст — купите ядра в порту"},
        {"an empty magazine", {}, 0, {}, {}, "Погреб пуст — купите ядра в порту"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Captain cap = Cap();
        cap.estate.hull.ammo = c.ammo;
        cap.estate.hull.ammoType = c.loaded;
        Start(cap);
        std::vector<Game::Outgoing> out;
        game->TakeOutgoing(out);
        std::vector<int> volleys;
        std::vector<std::string> told;
        for (uint32_t seq = 1; seq <= 500; ++seq) {  // 10 s
            ASSERT_TRUE(game->Receive(s, FireInput(seq))) << game->Why();
            game->Tick();
            out.clear();
            game->TakeOutgoing(out);
            for (const auto& o : out) {
                size_t at = 1;
                if (o.bytes[0] == S2C_Volley && o.bytes.size() == 27) volleys.push_back(o.bytes[21]);
                if (o.bytes[0] == S2C_PortResult)
                    if (const auto r = MapJson<PortResultMsg>(Wire::Str16(o.bytes, at)); r && !r->ok)
                        told.push_back(r->error);
            }
        }
        EXPECT_EQ(volleys, c.volleys);
        if (*c.told) {
            // Told at once, then again only every two seconds while the key is held.
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.front(), c.told);
            EXPECT_LE(told.size(), 5u);
        } else {
            EXPECT_TRUE(told.empty());
        }
        game->Leave(s);
        std::vector<Captain> changed;
        game->TakeChangedCaptains(changed);
        if (!c.volleys.empty()) {
            EXPECT_FALSE(changed.empty());  // stored when something was fired
        }
        const Captain saved = changed.empty() ? cap : changed.back();
        EXPECT_EQ(saved.estate.hull.ammo, c.left);
        // Kept as stored: the next session has what is left and no more.
        Captain back = saved;
        back.estate = server::EstateOf(server::EstateText(saved.estate));
        EXPECT_EQ(back.estate.hull.ammo, c.left);
        Start(back);
        EXPECT_EQ(Ship().rounds, c.left.count(c.loaded) ? c.left.at(c.loaded) : 0);
    }
}

// A hull ordered is ready after its minutes and not a millisecond before, is claimed once, and
// is sailed once crew has been moved aboard.
TEST_F(Services, AnOrderFinishesAfterItsTimeAndIsClaimedOnce) {
    Captain c = Cap(1000);
    c.estate.ports[7].storeLevel = 1;
    c.estate.ports[7].goods = {{kWood, 8}};
    Moor(c);
    ASSERT_TRUE(state->build && !state->build->empty());
    const BuildRow sloop = (*state->build)[0];
    EXPECT_EQ(sloop.cls, 0);
    EXPECT_EQ(sloop.gold, 200);
    ASSERT_TRUE(sloop.parts);
    EXPECT_EQ(Do(U16(C2S_OrderShip, 0)), "Не хватает на складе: Ткани — 0 из 1");
    EXPECT_EQ(Do(U16(C2S_OrderShip, 3)), "Не хватает на складе: Древесина — 8 из 160");
    EXPECT_EQ(Do(U16(C2S_OrderShip, 77)), "Такой корпус здесь не строят");

    c.estate.ports[7].goods[kCloth] = 1;
    Moor(c);
    EXPECT_EQ(Do(U16(C2S_OrderShip, 0)), "");
    EXPECT_EQ(state->gold, 800);
    EXPECT_EQ(Stored(kWood), 0);
    ASSERT_TRUE(state->orders && state->orders->size() == 1);
    const OrderRow order = (*state->orders)[0];
    EXPECT_EQ(order.leftMs, sloop.minutes * kMinuteMs);
    EXPECT_FALSE(order.ready);
    EXPECT_TRUE(order.here);
    EXPECT_EQ(order.portName, "Тихая");

    const int id = order.id;
    const int64_t ready = now + sloop.minutes * kMinuteMs;
    struct At {
        int64_t t;
        const char* refusal;
    };
    const At times[] = {
        {ready - 1001, "Корпус ещё строят: осталось 1 с"},
        {ready - 1, "Корпус ещё строят: осталось 0 с"},
        {ready, ""},
        {ready + 1, "Такого заказа нет"},  // claimed: not twice
    };
    for (const At& a : times) {
        SCOPED_TRACE(a.t - ready);
        now = a.t;
        EXPECT_EQ(Do(U16(C2S_ClaimShip, id)), a.refusal);
    }
    ASSERT_TRUE(state->fleet && state->fleet->size() == 1 && state->fleetAll);
    const FleetRow hull = (*state->fleet)[0];
    EXPECT_EQ(hull.id, id);
    EXPECT_EQ(hull.crew, 0);
    ASSERT_TRUE(hull.name.size() > std::string(" (Шлюп)").size()) << hull.name;  // a name of its own
    EXPECT_EQ(hull.name.substr(hull.name.size() - std::string(" (Шлюп)").size()), " (Шлюп)");
    EXPECT_EQ(hull.guns, 0);
    EXPECT_TRUE(state->orders->empty());

    // Crew over, then sail it: the old sloop stays here with the rest.
    const Step steps[] = {
        {"a ship not the captain's", Crew(id + 50, 10), "Такого корабля во флоте нет"},
        {"no sailors", Crew(id, 0), "Не указано, сколько людей"},
        {"none aboard to take back", Crew(id, -10), "На том корабле нет людей"},
        {"ten over", Crew(id, 10), ""},
        {"all there are: one stays aboard", Crew(id, 32767), ""},
        {"the last one", Crew(id, 1), "На своём корабле надо оставить хотя бы одного"},
        {"nine back", Crew(id, -9), ""},
        {"switching to a ship not the captain's", U16(C2S_SwitchShip, 999), "Такого корабля во флоте нет"},
        {"switching", U16(C2S_SwitchShip, id), ""},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        EXPECT_EQ(Do(st.packet), st.refusal);
        const int other = state->fleet && !state->fleet->empty() ? (*state->fleet)[0].crew : 0;
        EXPECT_EQ(state->crew + other, 30);
    }
    EXPECT_EQ(state->crew, 20);
    EXPECT_EQ(state->guns, 0);
    ASSERT_EQ(state->fleet->size(), 1u);
    // The sloop left at the pier got a name of its own, not the one of the hull now sailed.
    EXPECT_NE((*state->fleet)[0].name, hull.name);
    EXPECT_EQ(Saved().estate.shipName + " (Шлюп)", hull.name);
    EXPECT_EQ((*state->fleet)[0].crew, 10);
    EXPECT_EQ((*state->fleet)[0].guns, 8);
    EXPECT_EQ(Ship().gunsPort + Ship().gunsStarboard, 0);
}

// A captain waiting in port is told when a hull on the slipway is finished, with no command of
// its own: within a second of the moment, once, and not before.
TEST_F(Services, AFinishedHullIsShownReadyToTheCaptainInPortUnasked) {
    Captain c = Cap(1000);
    c.estate.ports[7].storeLevel = 1;
    c.estate.ports[7].goods = {{kWood, 8}, {kCloth, 1}};
    Moor(c);
    ASSERT_EQ(Do(U16(C2S_OrderShip, 0)), "");
    ASSERT_TRUE(state->orders && state->orders->size() == 1);
    const int64_t ready = now + (*state->orders)[0].leftMs;
    // A second of the game's steps (fifty) on the clock given; the newest port state, if one came.
    const auto second = [&](int64_t at) {
        now = at;
        state.reset();
        for (int k = 0; k < 50; ++k) game->Tick();
        Read();
        return state;
    };
    EXPECT_FALSE(second(ready - 1));
    const auto told = second(ready + 400);
    ASSERT_TRUE(told && told->orders && told->orders->size() == 1);
    EXPECT_TRUE((*told->orders)[0].ready);
    EXPECT_FALSE(second(ready + 1400));  // told once
}

TEST_F(Services, AShipNeedsCrewAndASoundHullToSail) {
    Captain c = Cap(1000);
    c.estate.hull.crew = 0;
    Moor(c);
    EXPECT_EQ(Do(P(C2S_Undock)), "Без команды в море не выйти — переведите людей на борт");
    EXPECT_GE(Ship().dockedAt, 0);
}

// A hull brought in below a tenth of its points is broken: only a capital repair (gold and
// materials in the hold) or scrapping it for a sloop helps.
TEST_F(Services, ABrokenHullIsRepairedCapitallyOrScrapped) {
    const int full = server::Combat::ClassHp(1);
    Moor(Cap(1000, 1), full / 10 - 1);
    EXPECT_TRUE(state->wrecked);
    ASSERT_TRUE(state->capitalRepair && state->capitalRepair->parts);
    EXPECT_EQ(state->capitalRepair->gold, full);
    EXPECT_EQ(Do(P(C2S_Repair)), "Корпус разбит — его берёт только капитальный ремонт");
    EXPECT_EQ(Do(P(C2S_Undock)), "Корпус разбит — в море на нём не выйти");
    EXPECT_EQ(Do(P(C2S_CapitalRepair)), "Не хватает в трюме: Древесина — 0 из 21");

    Captain c = Saved();
    EXPECT_TRUE(c.estate.hull.wrecked);
    c.cargo = {{kWood, 21}, {kIron, 8}, {kRum, 3}};
    c.gold = full - 1;
    Moor(c);
    EXPECT_TRUE(state->wrecked);  // the broken hull is stored as broken
    EXPECT_EQ(Do(P(C2S_CapitalRepair)), "Не хватает золота: капитальный ремонт стоит 420");
    c.gold = full;
    Moor(c);
    EXPECT_EQ(Do(P(C2S_CapitalRepair)), "");
    EXPECT_FALSE(state->wrecked);
    EXPECT_EQ(state->hp, full);
    EXPECT_EQ(state->gold, 0);
    EXPECT_EQ(state->cargoUsed, 3);
    EXPECT_EQ(Do(P(C2S_CapitalRepair)), "Корпус не разбит — хватит обычного ремонта");
    EXPECT_EQ(Do(P(C2S_ScrapWreck)), "Списать можно только разбитый корпус");

    // A broken frigate with a full hold must be unloaded before it is scrapped.
    Captain f = Cap(0, 2);
    f.estate.hull.wrecked = true;
    f.estate.hull.hp = 30;
    f.cargo = {{kRum, 41}};
    Moor(f);
    EXPECT_EQ(Do(P(C2S_ScrapWreck)), "Разгрузите трюм: на шлюп войдёт 40 из 41");
    f.cargo = {{kRum, 40}};
    Moor(f);
    EXPECT_EQ(Do(P(C2S_ScrapWreck)), "");
    EXPECT_FALSE(state->wrecked);
    EXPECT_EQ(Ship().cls, 0);
    EXPECT_EQ(state->hp, server::Combat::ClassHp(0));
    EXPECT_EQ(state->guns, 8);
    EXPECT_EQ(state->crew, 30);
    EXPECT_EQ(state->gold, 32 * 30 + server::Combat::ClassHp(2) / 4);
}

TEST_F(Services, TheWorkshopTurnsStoredMaterialsIntoGoodsGunsAndShot) {
    Captain c = Cap(1000);
    c.estate.ports[7].storeLevel = 1;
    c.estate.ports[7].goods = {{kWood, 5}, {kIron, 7}, {kPowder, 1}};
    Moor(c);
    ASSERT_TRUE(state->craft && state->cast && state->cast->guns && state->cast->ammo);
    EXPECT_EQ((*state->craft)[0].out, "Доски");
    EXPECT_EQ((*state->craft)[0].can, 2);
    EXPECT_EQ(state->cast->iron, 7);
    const Step steps[] = {
        {"a recipe that does not exist", U8U16(C2S_Craft, 200, 1), "Такого передела нет"},
        {"more than can be made: what can", U8U16(C2S_Craft, 0, 10), ""},
        {"again without the wood", U8U16(C2S_Craft, 0, 1), "Не хватает на складе: Древесина — 1 из 2"},
        {"a gun of 6 ф", U8U16(C2S_CastGun, 0, 1), ""},
        {"another without the iron", U8U16(C2S_CastGun, 0, 1), "Не хватает на складе: Железо — 2 из 5"},
        {"a gun type that does not exist", U8U16(C2S_CastGun, 99, 1), "Таких орудий нет"},
        {"a batch of round shot", U8U16(C2S_CastAmmo, 0, 1), ""},
        {"another without the iron", U8U16(C2S_CastAmmo, 0, 1), "Не хватает на складе: Железо — 0 из 2"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        EXPECT_EQ(Do(st.packet), st.refusal);
        EXPECT_GE(state->gold, 0);
    }
    EXPECT_EQ(Stored(kWood), 1);
    EXPECT_EQ(Stored(kBoards), 6 - 3);  // six made, three into the gun's carriage
    EXPECT_EQ(Stored(kIron), 0);
    ASSERT_TRUE(store->guns && store->guns->size() == 1);
    EXPECT_EQ((*store->guns)[0].stored, 1);
    EXPECT_EQ(state->ammoTotal, server::Hull::NewRounds + 50);  // a batch more
    EXPECT_EQ(state->gold, 1000 - 15 - 12);

    // Without a warehouse the workshop has nothing to work with.
    Moor(Cap(1000));
    EXPECT_FALSE(state->hasStore);
    EXPECT_EQ((*state->craft)[0].can, 0);
    EXPECT_EQ(Do(U8U16(C2S_Craft, 0, 1)), "Склада здесь нет: мастерская берёт сырьё с него");
}

// Nothing but the port's own services answer at sea, and no service takes the client's word for
// a count or an id.
TEST_F(Services, AtSeaNothingIsDoneAndNothingChanges) {
    Moor(Cap(1000));
    ASSERT_TRUE(game->Receive(s, P(C2S_Undock)));
    Read();
    for (const Bytes& p : {Bank(10), Store(StoreOp_Build, 0, 0), U8U16(C2S_BuyAmmo, 0, 10),
                           U16(C2S_OrderShip, 0), Cannon(0, 1), P(C2S_CapitalRepair)}) {
        SCOPED_TRACE(p[0]);
        EXPECT_EQ(Do(p), "Это делают только в порту");
    }
    std::vector<Captain> changed;
    game->TakeChangedCaptains(changed);
    EXPECT_TRUE(changed.empty());
}

// What a captain owns outlives the session: a fresh game from the stored captain shows it all, and
// the database keeps it beside the gold, in one transaction.
TEST_F(Services, TheEstateSurvivesARestartAndTheDatabase) {
    Captain c = Cap(3000);
    c.cargo = {{kRum, 10}};
    c.estate.ports[7].goods = {{kWood, 8}, {kCloth, 1}};
    c.estate.ports[7].storeLevel = 1;
    Moor(c);
    EXPECT_EQ(Do(Bank(1000)), "");
    EXPECT_EQ(Do(Store(StoreOp_Put, kRum, 4)), "");
    EXPECT_EQ(Do(U16(C2S_OrderShip, 0)), "");
    EXPECT_EQ(Do(U8U16(C2S_BuyAmmo, 2, 20)), "");
    Ship().hp -= 30;
    game->Leave(s);
    const Captain saved = Saved();

    test::TempDir dir("kordavea-estate");
    std::string error;
    Captain loaded;
    int64_t id = 0;
    {
        auto db = server::Database::Open(dir / "server.db", error);
        ASSERT_TRUE(db) << error;
        ASSERT_EQ(db->CreateAccount("cap", "cap@x", "Кэп", "h", Cap(), id), server::Database::Created::Ok);
        EXPECT_EQ(db->LoadCaptain(id)->estate.ports.size(), 0u);  // a new captain owns nothing yet
        Captain toStore = saved;
        toStore.accountId = id;
        ASSERT_TRUE(db->SaveCaptains({toStore}));
    }
    auto db = server::Database::Open(dir / "server.db", error);
    ASSERT_TRUE(db) << error;
    loaded = *db->LoadCaptain(id);
    EXPECT_EQ(server::EstateText(loaded.estate), server::EstateText(saved.estate));

    Moor(loaded);
    EXPECT_EQ(state->bank, 1000);
    EXPECT_EQ(state->gold, 3000 - 1000 - 200 - 40);
    EXPECT_EQ(state->hp, server::Combat::ClassHp(0) - 30);
    ASSERT_TRUE(state->orders && state->orders->size() == 1);
    EXPECT_EQ((*state->ammo)[2].held, 20);
    Ask(Store(StoreOp_State, 0, 0));
    EXPECT_EQ(Stored(kRum), 4);
    EXPECT_EQ(Held(kRum), 6);
    now += 5 * kMinuteMs;
    EXPECT_EQ(Do(U16(C2S_ClaimShip, (*state->orders)[0].id)), "");
}

TEST(Estate, ShipsStoredWithoutNamesGetNamesOfTheirOwnAndKeepThem) {
    const char* old = R"({"shipId":4,"fleet":[
        {"id":1,"cls":0,"port":7},{"id":2,"cls":1,"port":7},{"id":3,"cls":0,"port":9,"name":"Нева"},
        {"id":5,"cls":0,"port":9,"name":"Нева"}],"nextId":6})";
    const server::Estate e = server::EstateOf(old);
    ASSERT_EQ(e.fleet.size(), 4u);
    std::set<std::string> names = {e.shipName};
    for (const auto& f : e.fleet) {
        EXPECT_FALSE(f.name.empty()) << f.id;
        names.insert(f.name);
    }
    EXPECT_EQ(names.size(), 5u);         // all different, the sailed ship's too
    EXPECT_EQ(e.fleet[2].name, "Нева");  // a name stored stays; the second «Нева» is renamed
    const server::Estate again = server::EstateOf(server::EstateText(e));
    EXPECT_EQ(server::EstateText(again), server::EstateText(e));
    // A new name is never one the fleet bears, however many there are.
    server::Estate big;
    for (int k = 1; k <= 120; ++k) {
        server::FleetShip f;
        f.id = k;
        f.name = server::NewShipName(big, k);
        EXPECT_FALSE(server::NameTaken(big, f.name)) << f.name;
        big.fleet.push_back(f);
    }
}

TEST(Estate, ADamagedTextGivesNothingNegative) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"not JSON", "{fleet"},
        {"negative stocks and deposits",
         R"({"ports":{"7":{"bank":-50,"store":-1,"goods":{"1":-5,"x":3},"guns":{"0":-2}}},
             "hull":{"ammo":{"0":-10}}})"},
        {"wrong types", R"({"ports":[1,2],"fleet":{"a":1},"orders":"x","hull":5})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const server::Estate e = server::EstateOf(c.text);
        for (const auto& [port, h] : e.ports) {
            EXPECT_GE(h.bank, 0);
            EXPECT_GE(h.storeLevel, 0);
            EXPECT_TRUE(h.goods.empty());
            EXPECT_TRUE(h.guns.empty());
        }
        EXPECT_TRUE(e.fleet.empty());
        EXPECT_TRUE(e.orders.empty());
        for (const auto& [type, n] : e.hull.ammo) EXPECT_GT(n, 0);
    }
}

}  // namespace
