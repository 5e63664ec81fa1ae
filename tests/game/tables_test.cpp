// The game tables: lookups, and the merge of the server's tables message with every rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "ships/paint.h"
#include "support/client_env.h"

namespace {

// The tables are class-level and live for the whole run: every test here puts them back.
struct SavedTables {
    // The initialisers copy the tables at the moment the object is built, so it must be built
    // before a test sends its first message.
    std::vector<ShipDef> ships = SeaClient::Ships;
    std::vector<CannonDef> cannons = SeaClient::Cannons;
    float dockRadius = SeaClient::dockRadius, broadsideArc = SeaClient::broadsideArc;
    float windTail = SeaClient::windTail, windHead = SeaClient::windHead, windBeam = SeaClient::windBeam;
    // Saved separately although it derives from the hull lengths: putting Paint::Length back does
    // not recompute it.
    float maxHull = SeaClient::MaxHullLength;
    bool fromServer = SeaClient::TablesFromServer;
    std::vector<float> length = Paint::Length, beam = Paint::Beam;
    std::vector<int> masts = Paint::Masts, guns = Paint::GunsPerSide;

    // Changes nothing in the copy, so it can be called repeatedly; MergeRules does so before each
    // of its cases.
    void Restore() const {
        SeaClient::Ships = ships;
        SeaClient::Cannons = cannons;
        SeaClient::dockRadius = dockRadius;
        SeaClient::broadsideArc = broadsideArc;
        SeaClient::windTail = windTail;
        SeaClient::windHead = windHead;
        SeaClient::windBeam = windBeam;
        SeaClient::MaxHullLength = maxHull;
        SeaClient::TablesFromServer = fromServer;
        Paint::Length = length;
        Paint::Beam = beam;
        Paint::Masts = masts;
        Paint::GunsPerSide = guns;
    }
};

class Tables : public ClientEnv {
  protected:
    // GoogleTest calls this even after a failed ASSERT, so a broken test does not pass its changed
    // tables on to the next one.
    void TearDown() override {
        saved.Restore();
        ClientEnv::TearDown();
    }
    // Goes through OnPacket, so the tests cover both the reading of the packet and the merge of
    // its JSON.
    void Receive(const std::string& json) {
        PacketWriter w(39);
        w.Str16(json);
        client.OnPacket(w.packet());
    }

    // Declared before client because members are built in this order: the copy is taken before the
    // client exists.
    SavedTables saved;
    SeaClient client;
};

// A ship row: every field given, names "S<k>", hull length 10 + k.
std::string ShipRow(int k) {
    // The numbers depend on k, so a test can tell which row landed where: row 7 has speed 37, 8
    // guns a side and length 17.
    return "{\"name\":\"S" + std::to_string(k) + "\",\"maxSpeed\":" + std::to_string(30 + k) +
           ",\"accel\":5,\"decel\":6,\"maxTurnRate\":0.5,\"radius\":20,\"gunsPerSide\":" +
           std::to_string(k + 1) + ",\"cargoCap\":100,\"length\":" + std::to_string(10 + k) +
           ",\"beam\":7,\"masts\":2}";
}

// A comma goes before every row but the first, which keeps the text valid JSON for any n; zero
// rows give "[]".
std::string Rows(int n) {
    std::string out = "[";
    for (int k = 0; k < n; ++k) out += (k ? "," : "") + ShipRow(k);
    return out + "]";
}

// Ranges run from 100 upwards, below the built-in 330 of the first cannon, so a merged table is
// easy to recognise.
std::string CannonRows(int n) {
    std::string out = "[";
    for (int k = 0; k < n; ++k)
        out += std::string(k ? "," : "") + "{\"range\":" + std::to_string(100 + k) +
               ",\"ballSpeed\":300,\"spread\":0.1,\"span\":10}";
    return out + "]";
}

}  // namespace

TEST_F(Tables, BuiltInTablesAgreeWithEachOther) {
    // Ends the test on a mismatch, since the lines below index up to class 5.
    ASSERT_EQ(SeaClient::Ships.size(), 6u);
    EXPECT_EQ(SeaClient::Ships[0].name, "Шлюп");
    EXPECT_EQ(SeaClient::Ships[5].name, "Линейный корабль");
    EXPECT_EQ(SeaClient::Cannons.size(), SeaClient::CannonNames.size());
    EXPECT_EQ(SeaClient::CannonNames[3], "батарея");
    EXPECT_EQ(SeaClient::Cannons[3].range, 880);
    // The hull measures live in separate arrays indexed by ship class, so every one of them needs
    // an entry per ship.
    for (const auto* t : {&Paint::Length, &Paint::Beam}) EXPECT_EQ(t->size(), SeaClient::Ships.size());
    EXPECT_EQ(Paint::Masts.size(), SeaClient::Ships.size());
    // The gun count is held twice, in the ship table and in Paint, and the two must agree at the
    // start.
    for (size_t k = 0; k < SeaClient::Ships.size(); ++k)
        EXPECT_EQ(Paint::GunsPerSide[k], SeaClient::Ships[k].gunsPerSide) << k;
    EXPECT_EQ(SeaClient::MaxHullLength, *std::max_element(Paint::Length.begin(), Paint::Length.end()));
    // dockRadius is the value in force, which a tables message can change; before any message it
    // equals the constant.
    EXPECT_EQ(SeaClient::dockRadius, SeaClient::DockRange);
    EXPECT_NEAR(SeaClient::BroadsideArc, 40 * Wire::kPi / 180, 1e-6);
    EXPECT_EQ(SeaClient::SailLevels.front(), -0.3f);
    EXPECT_EQ(SeaClient::NationColors[5].a, 1);
}

TEST_F(Tables, RoleNamesAndTheOwnClass) {
    // Role 4 lies inside the range but has no name, and it gives the same empty string as numbers
    // outside the range.
    const std::pair<int, std::string> roles[] = {{-1, ""}, {0, "Торговец"}, {3, "Пират"},
                                                 {4, ""},  {5, "Гарнизон"}, {6, ""}};
    for (const auto& [role, name] : roles) EXPECT_EQ(SeaClient::RoleName(role), name) << role;

    // A class outside the table is moved to the nearest end: -3 gives the first ship, 99 the last.
    const std::pair<int, std::string> classes[] = {{-3, "Шлюп"}, {2, "Фрегат"}, {99, "Линейный корабль"}};
    for (const auto& [cls, name] : classes) {
        client.own.myClass = cls;
        EXPECT_EQ(client.Me().name, name) << cls;
    }
}

TEST_F(Tables, MoreShipRowsGrowTheTableAndKeepTheRussianNames) {
    // Two rows more than the client has, so the table must grow from 6 to 8.
    Receive("{\"v\":2,\"ships\":" + Rows(8) + "}");
    ASSERT_EQ(SeaClient::Ships.size(), 8u);
    // The rows carry the names S0 to S5, but known classes keep the client's own; a server name is
    // used where the client has none.
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(SeaClient::Ships[k].name, saved.ships[k].name) << k;
    EXPECT_EQ(SeaClient::Ships[6].name, "S6");
    EXPECT_EQ(SeaClient::Ships[7].name, "S7");
    // The numbers, unlike the names, do come from the row.
    EXPECT_EQ(SeaClient::Ships[0].maxSpeed, 30);
    EXPECT_EQ(SeaClient::Ships[7].gunsPerSide, 8);
    EXPECT_EQ(SeaClient::Ships[7].cargoCap, 100);
    EXPECT_EQ(Paint::Length, (std::vector<float>{10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(Paint::Beam.size(), 8u);
    EXPECT_EQ(Paint::GunsPerSide[7], 8);
    // Row 7 is the longest: 10 + 7.
    EXPECT_EQ(SeaClient::MaxHullLength, 17);
    EXPECT_TRUE(SeaClient::TablesFromServer);
    EXPECT_TRUE(Logged("Сервер знает кораблей: 8, было 6 — дорастаю"));
    EXPECT_TRUE(Logged("Таблицы с сервера: корпусов 8, орудий 0, набор v2"));
    // Both sides have version 2, so no line about differing versions appears.
    EXPECT_FALSE(Logged("Набор таблиц"));

    // Class-level: a fresh client (a scene restart) sees the merged tables, and a later message
    // merges on top of them.
    SeaClient restarted;
    // Class 7 exists only through the merge above. A client with its own copy of the tables would
    // fall back to its last built-in ship.
    restarted.own.myClass = 7;
    EXPECT_EQ(restarted.Me().name, "S7");
    // Seven rows would have been enough for the built-in six, but the count is compared with the
    // eight now in force, so the ship rows are refused.
    Receive("{\"v\":2,\"ships\":" + Rows(7) + "}");
    EXPECT_EQ(SeaClient::Ships.size(), 8u);
    EXPECT_TRUE(Logged("Классов у сервера 7, у клиента 8 — оставляю свои"));
    EXPECT_TRUE(SeaClient::TablesFromServer);  // the rows in force still are the server's
}

TEST_F(Tables, MergeRules) {
    // Each case states the tables expected after one message. 62, 330, 520 and 0.698132 are the
    // starting values, so seeing one means that part was kept. A ship list may be longer than the
    // client's but not shorter, while a cannon list must have exactly 7 rows. Tuning numbers count
    // only when positive, and by themselves do not set fromServer. A missing "v" is read as
    // version 0.
    const struct {
        const char* name;
        std::string json;
        size_t ships;        // classes afterwards
        float sloopSpeed;    // Ships[0].maxSpeed afterwards
        float cannon0Range;  // Cannons[0].range afterwards
        float dockRadius;    // afterwards
        float broadsideArc;  // afterwards
        bool fromServer;     // TablesFromServer afterwards
        std::vector<std::string> logged;
        std::vector<std::string> notLogged;
    } cases[] = {
        {"fewer ships: cannons and tuning still apply",
         "{\"v\":2,\"ships\":" + Rows(5) + ",\"cannons\":" + CannonRows(7) + ",\"dockRadius\":600}",
         6,
         62,
         100,
         600,
         0.698132f,
         true,
         {"Классов у сервера 5, у клиента 6 — оставляю свои", "корпусов 0, орудий 7, набор v2"},
         {"Орудий у сервера"}},
        {"no arrays",
         "{\"v\":2,\"broadsideArc\":0.8,\"dockRadius\":0}",
         6,
         62,
         330,
         520,
         0.8f,
         false,
         {"Классов у сервера 0, у клиента 6 — оставляю свои",
          "Орудий у сервера 0, у клиента 7 — оставляю свои", "корпусов 0, орудий 0, набор v2"},
         {}},
        {"six cannons",
         "{\"v\":2,\"cannons\":" + CannonRows(6) + "}",
         6,
         62,
         330,
         520,
         0.698132f,
         false,
         {"Орудий у сервера 6, у клиента 7 — оставляю свои"},
         {}},
        {"eight cannons",
         "{\"v\":2,\"cannons\":" + CannonRows(8) + "}",
         6,
         62,
         330,
         520,
         0.698132f,
         false,
         {"Орудий у сервера 8, у клиента 7 — оставляю свои"},
         {}},
        {"negative tuning keeps",
         "{\"v\":2,\"dockRadius\":-5,\"broadsideArc\":-1}",
         6,
         62,
         330,
         520,
         0.698132f,
         false,
         {},
         {}},
        {"newer server",
         "{\"v\":3,\"ships\":" + Rows(6) + "}",
         6,
         30,
         330,
         520,
         0.698132f,
         true,
         {"Набор таблиц v3, клиент знает v2. Сервер новее: беру, что понимаю, остальное своё.",
          "корпусов 6, орудий 0, набор v3"},
         {"дорастаю"}},
        {"older server",
         "{\"ships\":" + Rows(6) + "}",
         6,
         30,
         330,
         520,
         0.698132f,
         true,
         {"Набор таблиц v0, клиент знает v2. Сервер старее: недостающие числа остаются своими."},
         {}},
        {"malformed",
         "{\"v\":2,\"ships\":",
         6,
         62,
         330,
         520,
         0.698132f,
         false,
         {"Таблицы не разобрались — остаюсь на своих"},
         {"Таблицы с сервера"}},
        {"wrong type",
         "{\"v\":2,\"dockRadius\":\"далеко\",\"ships\":" + Rows(8) + "}",
         6,
         62,
         330,
         520,
         0.698132f,
         false,
         {"Таблицы не разобрались — остаюсь на своих"},
         {"дорастаю"}},
        {"an integer its field cannot hold",
         "{\"v\":2,\"ships\":[{\"name\":\"S\",\"cargoCap\":4294967297}]}",
         6,
         62,
         330,
         520,
         0.698132f,
         false,
         {"Таблицы не разобрались — остаюсь на своих"},
         {"дорастаю"}},
        {"not an object",
         "[1,2,3]",
         6,
         62,
         330,
         520,
         0.698132f,
         false,
         {"Таблицы не разобрались — остаюсь на своих"},
         {}},
    };
    for (const auto& c : cases) {
        // Messages merge into whatever is in force, so without this a case would start from the
        // result of the one before.
        saved.Restore();
        SCOPED_TRACE(c.name);
        // The log keeps growing over the cases. Its length is remembered so that only lines added
        // by this message are searched.
        const size_t before = Lines().size();
        Receive(c.json);
        EXPECT_EQ(SeaClient::Ships.size(), c.ships);
        // Also shows that a message which fails to parse is dropped whole: the wrong-type case
        // carries 8 good ship rows, yet the speed stays 62. The cargo value 4294967297 is 2^32 + 1
        // and would become 1 if it were cut to 32 bits, so it is refused as well.
        EXPECT_EQ(SeaClient::Ships[0].maxSpeed, c.sloopSpeed);
        EXPECT_EQ(SeaClient::Ships[0].name, "Шлюп");
        EXPECT_EQ(SeaClient::Cannons[0].range, c.cannon0Range);
        EXPECT_EQ(SeaClient::Cannons.size(), 7u);
        EXPECT_EQ(SeaClient::dockRadius, c.dockRadius);
        EXPECT_FLOAT_EQ(SeaClient::broadsideArc, c.broadsideArc);
        // One accepted list is enough: in the first case the ships are refused, but the cannons
        // alone set the flag.
        EXPECT_EQ(SeaClient::TablesFromServer, c.fromServer);
        const std::vector<std::string> all = Lines();
        // The cast gives the iterator a signed offset.
        const std::vector<std::string> lines(all.begin() + static_cast<long>(before), all.end());
        // Looks for a part of a line, so the cases need not spell out whole messages.
        auto has = [&](const std::string& part) {
            for (const auto& l : lines)
                if (l.find(part) != std::string::npos) return true;
            return false;
        };
        for (const auto& l : c.logged) EXPECT_TRUE(has(l)) << l;
        for (const auto& l : c.notLogged) EXPECT_FALSE(has(l)) << l;
        // Bad JSON inside a complete string is not a broken packet; the tables handler reports it
        // in its own words.
        EXPECT_FALSE(has("Не разобрал пакет"));
    }
}

TEST_F(Tables, HullMeasuresOfZeroOrMissingRowsKeepThePreviousOnes) {
    // Row 1 gives no hull measures, row 3 is left out, row 6 is a new class without measures.
    const std::string json = "{\"v\":2,\"ships\":[" + ShipRow(0) +
                             ",{\"name\":\"X\",\"maxSpeed\":40,\"length\":0,\"beam\":0,\"masts\":0,"
                             "\"gunsPerSide\":0}," +
                             ShipRow(2) + ",null," + ShipRow(4) + "," + ShipRow(5) +
                             ",{\"name\":\"Новый\",\"masts\":0}]}";
    Receive(json);
    // The null row still counts towards the length, which makes seven rows and adds one class.
    ASSERT_EQ(SeaClient::Ships.size(), 7u);
    // Row 1: the given number applies, the absent ones stay the client's.
    EXPECT_EQ(SeaClient::Ships[1].name, "Бриг");
    EXPECT_EQ(SeaClient::Ships[1].maxSpeed, 40);
    EXPECT_EQ(SeaClient::Ships[1].accel, saved.ships[1].accel);
    EXPECT_EQ(SeaClient::Ships[1].cargoCap, saved.ships[1].cargoCap);
    // The same 0 is treated in two ways: the ship table takes it as the number of guns, while
    // Paint, checked below, keeps its previous count for the drawn hull.
    EXPECT_EQ(SeaClient::Ships[1].gunsPerSide, 0);  // sent as 0
    EXPECT_EQ(Paint::Length[1], saved.length[1]);
    EXPECT_EQ(Paint::Beam[1], saved.beam[1]);
    EXPECT_EQ(Paint::Masts[1], saved.masts[1]);
    EXPECT_EQ(Paint::GunsPerSide[1], saved.guns[1]);
    // Row 3 was left out: the class is as it was.
    EXPECT_EQ(SeaClient::Ships[3].maxSpeed, saved.ships[3].maxSpeed);
    EXPECT_EQ(Paint::Length[3], saved.length[3]);
    EXPECT_EQ(Paint::Masts[3], saved.masts[3]);
    // The new class had no measures before: one mast, no length.
    EXPECT_EQ(SeaClient::Ships[6].name, "Новый");
    // Zero masts cannot fall back on a previous value here, so the new class gets one. Length and
    // guns have no such minimum and stay 0.
    EXPECT_EQ(Paint::Masts[6], 1);
    EXPECT_EQ(Paint::Length[6], 0);
    EXPECT_EQ(Paint::GunsPerSide[6], 0);
    EXPECT_EQ(SeaClient::MaxHullLength, saved.length[3]);  // the class left out is the longest
    // Six of the seven rows were merged; the null one is not counted.
    EXPECT_TRUE(Logged("Таблицы с сервера: корпусов 6, орудий 0, набор v2"));
}

TEST_F(Tables, CannonRowsCopyTheirNumbers) {
    // Seven entries in all, because any other count would be refused: one with two fields, one
    // null, and five with ranges 602 to 606.
    std::string json = "{\"v\":2,\"cannons\":[{\"range\":500,\"span\":9},null";
    for (int k = 2; k < 7; ++k) json += ",{\"range\":" + std::to_string(600 + k) + "}";
    Receive(json + "]}");
    EXPECT_EQ(SeaClient::Cannons[0].range, 500);
    EXPECT_EQ(SeaClient::Cannons[0].span, 9);
    // A field absent from the row keeps the client's number.
    EXPECT_EQ(SeaClient::Cannons[0].ballSpeed, saved.cannons[0].ballSpeed);
    // A null entry leaves its cannon untouched but holds its place, so the later rows still match
    // their own indices.
    EXPECT_EQ(SeaClient::Cannons[1].range, saved.cannons[1].range);
    EXPECT_EQ(SeaClient::Cannons[6].range, 606);
    // The null entry counts towards the required seven but not towards the number reported.
    EXPECT_TRUE(Logged("корпусов 0, орудий 6, набор v2"));
}

TEST_F(Tables, ShortTablesPacketFailsThroughTheDispatcher) {
    // The two bytes after the opcode give a text length of 200, low byte first, but only two bytes
    // follow. Reading the string fails before any JSON is parsed, so the dispatcher reports it and
    // not the tables handler.
    client.OnPacket(Packet(std::vector<uint8_t>{39, 200, 0, '{', '}'}));
    EXPECT_TRUE(Logged("Не разобрал пакет: опкод 39, длина 5."));
    EXPECT_EQ(SeaClient::Ships.size(), 6u);
}
