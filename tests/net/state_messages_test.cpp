// The state messages through the real dispatcher: what each message stores and triggers, the
// mapping rules of the JSON records, and the failures that must leave the earlier state alone.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/records/json_records.h"
#include "platform/time.h"
#include "platform/utf8.h"
#include "support/client_env.h"
#include "support/sample_packets.h"
#include "world/world_builder.h"

using nlohmann::json;

namespace {

// Fixture for the tests that go through the dispatcher. A test hands whole packets to its client,
// then compares the client's fields and the log lines with what the message should have done. The
// port list of WorldBuilder is shared by the whole program, so the fixture lends it to the test
// empty and puts it back afterwards.
class StateMessagesTest : public ClientEnv {
  protected:
    void SetUp() override {
        ClientEnv::SetUp();
        // Saved before the clearing, so TearDown can give later tests the same list. Starting
        // empty means a port has a name only where the test itself supplies one.
        savedPorts = WorldBuilder::Ports;
        WorldBuilder::Ports.clear();
        // The results test expects portErrorAt to equal the current time for a shown refusal and
        // -99 otherwise. It can tell the two apart only while the clock stands elsewhere.
        plat::Time::BeginFrame(plat::Time::ManualNow(), 0.25f);  // game time away from the initial −99
    }
    void TearDown() override {
        WorldBuilder::Ports = savedPorts;
        ClientEnv::TearDown();
    }

    // The bytes start with the opcode, and the call takes the same entry as a received packet, so
    // a failed handler shows up as a log line and not as an exception in the test.
    void Deliver(const test::Bytes& packet) { client.OnPacket(Packet(packet)); }
    void Json(uint8_t op, std::string_view text) { Deliver(test::JsonPacket(op, text)); }
    void Sample(uint8_t op) { Json(op, test::StateSampleJson(op)); }

    // The count runs over the whole log of the test and never goes back. A test with several bad
    // packets therefore compares it with an earlier count, or expects the sum at the end.
    int PacketErrors() const {
        int n = 0;
        // rfind with position 0 can match only at the very start, which makes it a prefix test: a
        // line that merely quotes the phrase further on is not counted.
        for (const auto& line : Lines())
            if (line.rfind("Не разобрал пакет: опкод ", 0) == 0) ++n;
        return n;
    }

    // A member, so each test begins with a client in its default state, because googletest builds
    // a new fixture object for each test. Tests that need a clean client per case make their own
    // inside the loop.
    SeaClient client;
    std::vector<WorldBuilder::PortRef> savedPorts;
};

// The state a message of the opcode stores, as JSON, so tests can compare before and after.
json StateOf(const SeaClient& c, uint8_t op) {
    // An empty optional turns into JSON null, which is how the tests see that no record is stored.
    // Opcodes that keep no record of their own, such as the results 12, 15 and 21, fall to the
    // default and give null too. Forts, overview and map ports are kept by id, so their JSON is
    // not the array that was sent.
    switch (op) {
        case 11:
            return c.dock.portState;
        case 14:
            return c.recv.bhState;
        case 16:
            return c.recv.captain;
        case 18:
            return c.recv.forts;
        case 20:
            return c.recv.siegeState;
        case 22:
            return c.recv.overview;
        case 25:
            return c.recv.ratingState;
        case 26:
            return c.recv.tavernState;
        case 27:
            return c.dock.storeState;
        case 30:
            return c.recv.govState;
        case 31:
            return c.recv.diploState;
        case 32:
            return c.recv.auctionState;
        case 33:
            return c.recv.mapPorts;
        case 34:
            return c.recv.socialState;
        case 35:
            return c.recv.prodState;
        case 36:
            return c.recv.dailyState;
        default:
            return nullptr;
    }
}

// The sample mapped onto its record and written back.
json RoundTrip(uint8_t op) {
    const std::string text = test::StateSampleJson(op);
    // Each case must name the record type the handler of that opcode maps to. 12 and 15 share one
    // record, while 21 carries its result inside an event.
    switch (op) {
        case 11:
            return MapJson<PortStateMsg>(text);
        case 12:
        case 15:
            return MapJson<PortResultMsg>(text);
        case 14:
            return MapJson<BhStateMsg>(text);
        case 16:
            return MapJson<CaptainMsg>(text);
        case 18:
            // The message is a bare array and the wrapper exists only for the mapping. Taking the
            // items out again gives a value that can be compared directly with the sample text.
            return MapWrapped<FortsWrap>(text)->items;
        case 20:
            return MapJson<SiegeMsg>(text);
        case 21:
            return MapJson<SiegeEventMsg>(text);
        case 22:
            return MapWrapped<OverviewWrap>(text)->items;
        case 25:
            return MapJson<RatingMsg>(text);
        case 26:
            return MapJson<TavernMsg>(text);
        case 27:
            return MapJson<StoreMsg>(text);
        case 30:
            return MapJson<GovernorMsg>(text);
        case 31:
            return MapJson<DiplomacyMsg>(text);
        case 32:
            return MapJson<AuctionMsg>(text);
        case 33:
            return MapJson<MapMsg>(text);
        case 34:
            return MapJson<SocialMsg>(text);
        case 35:
            return MapJson<ProductionMsg>(text);
        case 36:
            return MapJson<DailyMsg>(text);
        // An opcode added to the samples but not here gives null, so the comparison with its
        // sample object or array fails and points at the missing case.
        default:
            return nullptr;
    }
}

}  // namespace

// ---- records and their mapping ------------------------------------------------------------------------

// The samples hold every key of their records: a key the mapping misses, or maps with the wrong
// type, comes back different.
TEST(StateRecordsTest, EveryKeyOfEveryRecordMapsAndComesBackUnchanged) {
    // Both sides are compared as parsed values, so the order of keys and the spacing of the sample
    // text do not matter. The trace names the opcode, since the loop goes on after a mismatch.
    for (const uint8_t op : test::StateJsonOpcodes()) {
        SCOPED_TRACE("opcode " + std::to_string(op));
        EXPECT_EQ(RoundTrip(op), json::parse(test::StateSampleJson(op)));
    }
}

// Three ways of being absent lead to the same empty optional: port is sent as null, repair is not
// sent at all, and guns is missing inside a cast that is sent. A plain field such as a good's name
// falls back to its default instead.
TEST(StateRecordsTest, AbsentOrNullObjectsAndArraysAreNotSentAndUnknownKeysIgnored) {
    const auto ps = MapJson<PortStateMsg>(R"({"gold":5,"port":null,"zzz":{"a":[1]},
        "goods":[{"id":1,"extra":[1,2]}],"cast":{"iron":2}})");
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->gold, 5);
    EXPECT_FALSE(ps->port);
    EXPECT_FALSE(ps->repair);
    EXPECT_FALSE(ps->ammo);
    ASSERT_TRUE(ps->goods);
    EXPECT_EQ(ps->goods->at(0).id, 1);
    EXPECT_EQ(ps->goods->at(0).name, "");
    ASSERT_TRUE(ps->cast);
    EXPECT_EQ(ps->cast->iron, 2);
    EXPECT_FALSE(ps->cast->guns);

    const auto gov = MapJson<GovernorMsg>(R"({"bh":{"name":"А"}})");
    ASSERT_TRUE(gov && gov->bh);
    EXPECT_FALSE(gov->bh->nationName);  // flies no nation's flag
    EXPECT_FALSE(gov->flag);

    // An empty object still gives a record, only with nothing in it, while a null text gives no
    // record at all. The handlers depend on that difference: for most state messages null drops
    // the stored record.
    const auto empty = MapJson<TavernMsg>("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->contract);
    EXPECT_FALSE(empty->rumors);
    EXPECT_FALSE(MapJson<TavernMsg>("null"));
}

TEST(StateRecordsTest, WrongTypesAndMalformedTextThrow) {
    // The first six are well-formed JSON of the wrong type: text for a number, an object for a
    // list, a number for a name or a flag, a list for an object. The last two do not parse. The
    // check is therefore for json::exception, the common base of type and parse errors.
    const std::vector<std::string> bad = {
        R"({"gold":"много"})",
        R"({"goods":{"id":1}})",
        R"({"goods":[{"name":5}]})",
        R"({"wrecked":1})",
        R"({"port":[]})",
        R"([1,2])",
        R"({"gold":)",
        "",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(MapJson<PortStateMsg>(text), json::exception);
    }
    // The wrapper takes an array and nothing else; a single fort sent without its brackets is
    // refused, not read as a list of one.
    EXPECT_THROW(MapWrapped<FortsWrap>(R"({"id":1})"), json::exception);
}

// An integer its field cannot hold is a wrong type: the library would keep its low bits without a
// word (4294967297 into an int is 1). In every record, nested or listed, and in lists of numbers.
TEST(StateRecordsTest, IntegersBeyondTheirFieldAreWrongTypes) {
    // Each value would look harmless after losing its high bits. Cut to 32 bits, 4294967296 and
    // -9223372036854775808 become 0 and 18446744073709551615 becomes -1. The second and third
    // values are just one step outside the int range.
    const std::vector<std::string> bad = {
        R"({"cargoUsed":4294967297})",
        R"({"gold":2147483648})",
        R"({"bank":-2147483649})",
        R"({"goods":[{"id":1},{"id":4294967296}]})",
        R"({"port":{"id":-9223372036854775808}})",
        R"({"cannons":[{"type":18446744073709551615}]})",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(MapJson<PortStateMsg>(text), json::type_error);
    }
    // msLeft has 64 bits, so its limit is tested separately: 9223372036854775808 is one more than
    // the largest int64_t. The lists of numbers follow, where 4294967299 would otherwise turn into
    // a second 3.
    EXPECT_THROW(MapJson<SiegeMsg>(R"({"sieges":[{"msLeft":9223372036854775808}]})"), json::type_error);
    EXPECT_THROW(MapWrapped<OverviewWrap>(R"([{"id":1,"deficit":[3,4294967299]}])"), json::type_error);
    EXPECT_THROW(MapWrapped<OverviewWrap>(R"([{"surplus":[-2147483649]}])"), json::type_error);
    EXPECT_EQ(
        MapWrapped<OverviewWrap>(R"([{"surplus":[-2147483648,2147483647]}])")->items->at(0).surplus->at(1),
        2147483647);

    // The edges themselves fit.
    const auto ps = MapJson<PortStateMsg>(
        R"({"gold":2147483647,"bank":-2147483648,"goods":[{"id":65536,"held":0}],"cargoUsed":1.9})");
    // 65536 shows that ids are not held to 16 bits, and 1.9 shows that a fraction is cut and not
    // rounded, since rounding would give 2.
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->gold, 2147483647);
    EXPECT_EQ(ps->bank, -2147483647 - 1);
    EXPECT_EQ(ps->goods->at(0).id, 65536);
    EXPECT_EQ(ps->cargoUsed, 1);  // fractions are cut towards zero, as before
    const auto siege = MapJson<SiegeMsg>(R"({"sieges":[{"msLeft":-9223372036854775808}]})");
    EXPECT_EQ(siege->sieges->at(0).msLeft, std::numeric_limits<int64_t>::min());
}

// The one reader every field goes through, for the field types the records do not use yet.
TEST(StateRecordsTest, UnsignedFieldsTakeNoNegativeNumbers) {
    // fits tells whether the text is read or refused with a type_error; value is looked at only
    // when it is read.
    struct Case {
        std::string text;
        bool fits;
        uint32_t value;
    };
    // A fraction is cut before the range is judged: -0.5 becomes 0 and passes, -1.0 stays -1 and
    // is refused. 3.9 gives 3. A number in quotes is text and is not converted.
    const std::vector<Case> cases = {
        {"0", true, 0},      {"4294967295", true, 4294967295u},
        {"-1", false, 0},    {"4294967296", false, 0},
        {"-0.5", true, 0},   {"3.9", true, 3},
        {"-1.0", false, 0},  {"4294967296.0", false, 0},
        {"\"7\"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const json j = json::parse(c.text);
        if (c.fits) {
            EXPECT_EQ(ReadJson<uint32_t>(j), c.value);
        } else {
            EXPECT_THROW(ReadJson<uint32_t>(j), json::type_error);
        }
    }
    // The same rule at the edges of narrower types: 255 is the last value of uint8_t and 256 the
    // first refused, and -32769 is one below the least int16_t.
    EXPECT_EQ(ReadJson<uint8_t>(json::parse("255")), 255);
    EXPECT_THROW(ReadJson<uint8_t>(json::parse("256")), json::type_error);
    EXPECT_THROW(ReadJson<int16_t>(json::parse("-32769")), json::type_error);
}

// A fractional number beyond the integer range must not be converted out of range (undefined):
// it is clamped; integer literals map as they are.
TEST(StateRecordsTest, HugeFractionalNumbersAreClampedIntoTheIntegerRange) {
    // 2.5e9 is the near case, only a little above 2147483647, and 1e300 the far one. Unlike an
    // oversized integer literal, neither makes the signed field throw. 12.0 is whole and within
    // range, so it arrives as 12.
    const auto ps = MapJson<PortStateMsg>(R"({"gold":1e300,"bank":-1e300,"hp":2.5e9,"crew":12.0})");
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->gold, 2147483647);
    EXPECT_EQ(ps->bank, -2147483647 - 1);
    EXPECT_EQ(ps->hp, 2147483647);
    EXPECT_EQ(ps->crew, 12);
    // 5000000000 does not fit 32 bits, so this also proves that msLeft keeps its full width on the
    // way through the reader.
    const auto siege = MapJson<SiegeMsg>(R"({"sieges":[{"msLeft":5000000000}]})");
    EXPECT_EQ(siege->sieges->at(0).msLeft, 5000000000);
    // Fort strength is a float and keeps its fraction, 0.75. 1e40 is beyond even the range of a
    // float, yet it ends at the same upper limit as the integer fields.
    const auto forts = MapWrapped<FortsWrap>(R"([{"hp":0.75,"maxHp":1e40}])");
    EXPECT_EQ(forts->items->at(0).hp, 0.75f);
    EXPECT_EQ(forts->items->at(0).maxHp, 2147483647.0f);
}

// ---- every sample through the dispatcher ------------------------------------------------------------

TEST_F(StateMessagesTest, EverySamplePacketIsTakenWithoutAnError) {
    // One client takes the samples one after another, so each handler also runs on the state left
    // by those before it. The count must still be 0 after each, and the trace names the first
    // sample to break that.
    for (const auto& [name, bytes] : test::SamplePackets()) {
        SCOPED_TRACE(name);
        Deliver(bytes);
        EXPECT_EQ(PacketErrors(), 0);
    }
}

// A null where a plain value or an object is expected counts as absent: the field keeps its
// default instead of failing the whole message.
TEST_F(StateMessagesTest, NullMembersCountAsAbsent) {
    // The nulls stand at two depths, in the record itself and in a row of its list. The row's id 4
    // and stored 2 must survive next to its null name.
    Json(27, R"({"exists":null,"gold":null,"hold":null,"goods":[{"id":4,"name":null,"stored":2}]})");
    EXPECT_EQ(PacketErrors(), 0);
    const json store = StateOf(client, 27);
    ASSERT_FALSE(store.is_null());
    EXPECT_EQ(store.at("goods").at(0).at("id"), 4);
    EXPECT_EQ(store.at("goods").at(0).at("stored"), 2);
    Json(16, R"({"crew":null,"nick":null})");
    EXPECT_EQ(PacketErrors(), 0);
}

// These opcodes replace their record whole and drop it on null. Forts, overview and map ports keep
// what they have when null comes, and so does the captain; 11 and 14 do drop theirs, but have
// further effects and tests of their own.
TEST_F(StateMessagesTest, PlainMessagesStoreTheirRecordAndNullStoresNone) {
    for (const uint8_t op : {20, 25, 26, 27, 30, 31, 32, 34, 35, 36}) {
        SCOPED_TRACE("opcode " + std::to_string(op));
        Sample(op);
        EXPECT_EQ(StateOf(client, op), RoundTrip(op));
        Json(op, "null");
        EXPECT_TRUE(StateOf(client, op).is_null());  // the screen goes back to waiting
    }
    EXPECT_EQ(PacketErrors(), 0);
}

// A failing mapping reports the packet and leaves what the previous message stored.
TEST_F(StateMessagesTest, BadPayloadReportsThePacketAndKeepsTheEarlierState) {
    struct Case {
        uint8_t op;
        std::string text;
    };
    // The bad value often sits deep inside an otherwise valid message, so the handler must finish
    // the mapping before it stores anything. The captain's level -4294967295 would pass for 1 if
    // it were cut to 32 bits.
    const std::vector<Case> cases = {
        {11, R"({"gold":"много","goods":[{"id":1,"name":"x"}]})"},
        {11, R"({"cargoUsed":4294967297,"goods":[{"id":1,"name":"x"}]})"},
        {16, R"({"gold":1,"level":-4294967295})"},
        {14, R"({"invite":"Морган"})"},
        {16, R"({"crew":40})"},
        {18, R"({"id":3})"},
        {18, R"([{"id":3,"hp":"полно"}])"},
        {20, R"({"sieges":[{"msLeft":"скоро"}]})"},
        {22, R"([{"id":3,"surplus":"ром"}])"},
        {25, R"({"players":[]})"},
        {26, R"({"rumors":[1]})"},
        {27, R"({"exists":"да"})"},
        {30, R"({"flag":{"names":"Свой"}})"},
        {31, R"({"canAct":"нет"})"},
        {32, R"({"lots":[{"id":"a"}]})"},
        {33, R"({"ports":{"id":3}})"},
        {34, R"({"dialogs":[{"messages":[{"text":7}]}]})"},
        {35, R"({"buildings":{}})"},
        {36, R"({"can":"yes"})"},
        {36, R"({"can":true)"},                                                    // cut short
        {16, "{\"crew\":" + std::string(300, '[') + std::string(300, ']') + "}"},  // nested too deep
        {11, std::string(100000, '{')},                                            // far too deep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The sample goes first so there is a stored state to lose; without it, a handler that
        // wiped the record on failure would look the same as one that kept it.
        Sample(c.op);
        const json before = StateOf(client, c.op);
        const int errors = PacketErrors();
        const test::Bytes packet = test::JsonPacket(c.op, c.text);
        Deliver(packet);
        EXPECT_EQ(PacketErrors(), errors + 1);
        // The reported length is that of the whole packet, opcode and text length included, not of
        // the JSON text alone.
        EXPECT_TRUE(Logged("Не разобрал пакет: опкод " + std::to_string(c.op) + ", длина " +
                           std::to_string(packet.size()) + ". "));
        EXPECT_EQ(StateOf(client, c.op), before);
    }
}

TEST_F(StateMessagesTest, TextLongerThanThePacketFailsTheHandler) {
    Sample(16);
    test::Bytes packet = test::JsonPacket(16, R"({"level":99})");
    // The closing brace goes, but the length in front of the text still counts it. Reading the
    // text fails before any mapping, so the level stays at the sample's 7 and does not become 99.
    packet.pop_back();
    Deliver(packet);
    EXPECT_EQ(PacketErrors(), 1);
    EXPECT_EQ(client.own.myLevel, 7);
}

// ---- port state ------------------------------------------------------------------------------------------

TEST_F(StateMessagesTest, PortStateUpdatesTheOwnCaptainGoodNamesAndTheFirstOwnedCannon) {
    // Beyond storing the record, a port state feeds the captain's own gold and guns, the names of
    // goods and the chosen cannon, which the checks below follow one by one.
    Sample(11);
    ASSERT_TRUE(client.dock.portState);
    EXPECT_EQ(client.dock.portState->port->name, "Тортуга");
    EXPECT_EQ(client.own.myGold, 1500);
    EXPECT_EQ(client.own.myGuns, 8);
    EXPECT_EQ(client.own.myGunSlots, 12);
    EXPECT_EQ(client.own.myGunsPort, 4);
    EXPECT_EQ(client.own.myGunsStarboard, 4);
    EXPECT_EQ(client.own.myCannon, 3);  // two rows are owned: the first wins
    EXPECT_EQ(client.GoodName(1), "Ром");
    EXPECT_EQ(client.GoodName(4), "Сахар");
    // A good no message has named yet is shown by its number, so the caller always gets some text
    // for it here.
    EXPECT_EQ(client.GoodName(42), "№42");
    EXPECT_FALSE(Logged("Состояние порта разобрано пустым"));

    // Names are added or overwritten, never removed or blanked; no owned row keeps the cannon.
    Json(11, R"({"goods":[{"id":1,"name":""},{"id":9,"name":"Железо"},{"id":4,"name":"Сахар-сырец"}],
                 "gold":70,"cannons":[{"type":1,"owned":false}]})");
    // Good 1 came with an empty name and keeps the old one, 4 is renamed and 9 is new: the names
    // gather over several port states.
    EXPECT_EQ(client.GoodName(1), "Ром");
    EXPECT_EQ(client.GoodName(4), "Сахар-сырец");
    EXPECT_EQ(client.GoodName(9), "Железо");
    EXPECT_EQ(client.own.myCannon, 3);
    EXPECT_EQ(client.own.myGold, 70);
    // guns was not sent, so the record holds 0, and a port state with goods copies that over the 8
    // from the sample. The captain message differs: it keeps the earlier guns when they are
    // missing.
    EXPECT_EQ(client.own.myGuns, 0);
}

// A missing or empty list of goods marks the port state as empty. The record is still stored, with
// gold 99, but the captain's own gold stays at 1500, so the two may differ after such a message.
TEST_F(StateMessagesTest, PortStateWithoutGoodsIsStoredButTouchesNothingAndWarns) {
    struct Case {
        std::string text;
        bool stored;  // a record (not none) is kept
    };
    const std::vector<Case> cases = {
        {R"({"gold":99,"guns":1,"goods":[]})", true},
        {R"({"gold":99,"guns":1})", true},
        {"null", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Sent again for each case, so that the stored record and the captain's 1500 gold and 8
        // guns are in place before the empty state arrives.
        Sample(11);
        Json(11, c.text);
        EXPECT_EQ(client.dock.portState.has_value(), c.stored);
        if (c.stored) {
            EXPECT_EQ(client.dock.portState->gold, 99);
        }
        EXPECT_EQ(client.own.myGold, 1500);
        EXPECT_EQ(client.own.myGuns, 8);
        EXPECT_TRUE(Logged("Состояние порта разобрано пустым. Первые знаки: " + c.text));
    }
    EXPECT_EQ(PacketErrors(), 0);
}

// The limit counts characters, not bytes. The text opens with 10 single-byte characters, so 200
// characters are those and 190 letters, 390 bytes in all. A cut at 200 bytes would end after only
// 105 characters. The text has no goods, which is what brings up the warning.
TEST_F(StateMessagesTest, EmptyPortStateWarningCutsTheTextAtTwoHundredCharacters) {
    std::string word;
    for (int i = 0; i < 300; ++i) word += "ж";  // two bytes each
    const std::string text = R"({"owner":")" + word + R"("})";
    Json(11, text);
    const std::string expected =
        "Состояние порта разобрано пустым. Первые знаки: " + std::string(plat::utf8::FirstChars(text, 200));
    // Makes sure the text really is longer than the limit; a shorter one would be logged whole and
    // the test would prove nothing about the cut.
    ASSERT_EQ(plat::utf8::Chars(plat::utf8::FirstChars(text, 200)), 200u);
    bool found = false;
    // Compares whole lines, because a match of the beginning alone would also accept a line that
    // runs on past the 200th character.
    for (const auto& line : Lines()) found |= line == expected;
    EXPECT_TRUE(found);
}

// ---- results --------------------------------------------------------------------------------------------

TEST_F(StateMessagesTest, ResultsSetTheRefusalOnlyWhenRefusedWithAText) {
    struct Case {
        uint8_t op;
        std::string text;
        bool shown;   // portError set
        bool logged;  // "Порт отказал: " line
        int tradeWaitingAfter;
    };
    // The trade result 12 ends the waiting whenever a record arrives, even a refusal without text,
    // and is the only one that logs. 15 and 21 leave the waiting at 5. A null 12 carries no record
    // and changes nothing.
    const std::vector<Case> cases = {
        {12, R"({"ok":false,"error":"Нет денег"})", true, true, 0},
        {12, R"({"ok":false,"error":""})", false, false, 0},
        {12, R"({"ok":true,"error":"Нет денег"})", false, false, 0},
        {12, "null", false, false, 5},
        {15, R"({"ok":false,"error":"Нет денег"})", true, false, 5},
        {15, R"({"ok":true,"error":"Нет денег"})", false, false, 5},
        {21, R"({"result":{"ok":false,"error":"Нет денег"}})", true, false, 5},
        {21, R"({"result":{"ok":true,"error":"Нет денег"}})", false, false, 5},
        {21, R"({"error":"Нет денег"})", false, false, 5},  // no result: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " " + c.text);
        // A new client for each case, because a refusal stays in portError and would otherwise be
        // seen by the cases after it.
        SeaClient fresh;
        fresh.dock.tradeWaiting = 5;
        const test::Bytes packet = test::JsonPacket(c.op, c.text);
        // The log is shared by all the cases, so a line counts only if the log has grown and the
        // line is the last one; the refusal of an earlier case cannot pass for a new one.
        const size_t linesBefore = Lines().size();
        fresh.OnPacket(Packet(packet));
        EXPECT_EQ(fresh.dock.portError, c.shown ? "Нет денег" : "");
        EXPECT_EQ(fresh.dock.portErrorAt, c.shown ? plat::Time::time() : -99.0f);
        EXPECT_EQ(fresh.dock.tradeWaiting, c.tradeWaitingAfter);
        const auto lines = Lines();
        const bool logged = lines.size() > linesBefore && lines.back() == "Порт отказал: Нет денег";
        EXPECT_EQ(logged, c.logged);
    }
    EXPECT_EQ(PacketErrors(), 0);
}

// ---- docking ---------------------------------------------------------------------------------------------

TEST_F(StateMessagesTest, MooringStopsTheShipAndNamesThePort) {
    // Id 0 is a real port, so only a negative id may mean being at sea. 77 is left out of the list
    // on purpose, to reach the name made from the number.
    WorldBuilder::Ports = {{.id = 0, .name = "Тортуга"}, {.id = 5, .name = "Гавана"}};
    struct Case {
        int16_t id;
        std::string name;
    };
    for (const Case& c : std::vector<Case>{{0, "Тортуга"}, {5, "Гавана"}, {77, "порт №77"}}) {
        SCOPED_TRACE(c.id);
        // Everything mooring has to undo is set first: speed, sails, autopilot and a steering step
        // not yet confirmed. A client at its defaults would pass most of the checks without the
        // handler doing anything.
        client.own.mySpeed = 6;
        client.steer.sailWanted = 3;
        client.steer.autoOn = true;
        client.steer.pending.push_back(PendingStep{.seq = 4});
        // The port state comes before the mooring message here, so the handler must not clear it
        // as a leftover of the previous port.
        Sample(11);
        Deliver(PacketWriter(13).I16(c.id).Take());
        EXPECT_EQ(client.dock.dockedAt, c.id);
        EXPECT_EQ(client.dock.dockedName, c.name);
        EXPECT_EQ(client.own.mySpeed, 0);
        EXPECT_EQ(client.steer.sailWanted, 1);
        EXPECT_TRUE(client.steer.pending.empty());
        EXPECT_FALSE(client.steer.autoOn);
        EXPECT_TRUE(client.dock.portState);  // mooring keeps the port state
        EXPECT_EQ(Lines().back(), "Пришвартовались: " + c.name);
    }
}

TEST_F(StateMessagesTest, LeavingPortClearsOnlyThePortState) {
    // Any negative id means the ship has left, and dockedAt is then set to -1 and not to the
    // number sent, so -300 also reads back as -1.
    for (const int16_t id : {int16_t{-1}, int16_t{-300}}) {
        SCOPED_TRACE(id);
        Deliver(PacketWriter(13).I16(4).Take());
        Sample(11);
        Sample(27);
        // Set after mooring, which itself puts the sails to 1. The 3 that survives shows that
        // leaving gives no sail order of its own.
        client.steer.sailWanted = 3;
        Deliver(PacketWriter(13).I16(id).Take());
        EXPECT_EQ(client.dock.dockedAt, -1);
        EXPECT_EQ(client.dock.dockedName, "");
        EXPECT_FALSE(client.dock.portState);
        EXPECT_TRUE(client.dock.storeState);
        EXPECT_EQ(client.GoodName(1), "Ром");
        EXPECT_EQ(client.steer.sailWanted, 3);
        EXPECT_EQ(Lines().back(), "Отшвартовались");
    }
}

TEST_F(StateMessagesTest, DockingMessageWithoutItsIdFailsAndKeepsTheDock) {
    Deliver(PacketWriter(13).I16(2).Take());
    // One byte where the id needs two: the read fails before the dock is touched, so port 2 from
    // the first message stays.
    Deliver(PacketWriter(13).U8(0xFF).Take());
    EXPECT_EQ(PacketErrors(), 1);
    EXPECT_EQ(client.dock.dockedAt, 2);
}

// ---- brotherhood -----------------------------------------------------------------------------------------

TEST_F(StateMessagesTest, BrotherhoodInvitationIsSaidWithEveryStateThatCarriesIt) {
    Sample(14);
    ASSERT_TRUE(client.recv.bhState);
    EXPECT_EQ(client.recv.bhState->treasury, 12000);
    EXPECT_EQ(client.status.log.back(), "Приглашение в «Береговое братство» от Морган");
    Sample(14);
    // The log does not add a second equal line but marks the last one with a count, so the
    // repeated invitation shows as "×2".
    EXPECT_EQ(client.status.log.back(), "Приглашение в «Береговое братство» от Морган  ×2");

    // Cleared so that the emptiness check sees only what the next two messages say: one has an
    // invitation without a brotherhood name, the other has none at all.
    client.status.log.clear();
    Json(14, R"({"invite":{"name":"","from":"Морган"}})");
    Json(14, R"({"gold":5})");
    EXPECT_TRUE(client.status.log.empty());
    Json(14, "null");
    EXPECT_FALSE(client.recv.bhState);
}

// ---- captain ---------------------------------------------------------------------------------------------

TEST_F(StateMessagesTest, CaptainUpdatesTheOwnCaptainsFields) {
    Sample(16);
    ASSERT_TRUE(client.recv.captain);
    EXPECT_EQ(client.own.myNick, "Флинт");
    EXPECT_EQ(client.own.myLevel, 7);
    EXPECT_EQ(client.own.myXpCur, 300);
    EXPECT_EQ(client.own.myXpNeed, 1200);
    EXPECT_EQ(client.own.myXpRatio, 0.25f);
    EXPECT_EQ(client.own.myGold, 3200);
    EXPECT_EQ(client.own.myTokens, 6);
    EXPECT_EQ(client.own.myCrew, 40);
    EXPECT_EQ(client.own.myCrewMax, 60);
    EXPECT_EQ(client.own.myGuns, 16);
    EXPECT_EQ(client.own.myGunSlots, 20);
    EXPECT_EQ(client.own.myPaint, "5130a02");
    EXPECT_EQ(client.own.paintDraft, "5130a02");
}

TEST_F(StateMessagesTest, PartialCaptainKeepsTheSixGapFilledValues) {
    Sample(16);
    // Changed by hand so the later 40 can only come from the crew filled into the new record, not
    // from a value nobody touched.
    client.own.myCrew = 1;
    Json(16, R"({"nick":"","level":8,"gold":10,"reputation":[],"shipClass":3})");
    const CaptainMsg& c = *client.recv.captain;
    // The six are crew, guns, reputation, the price of renaming, the brotherhood id and the paint.
    // An empty reputation list counts as not sent, so the old row for Испания stays.
    ASSERT_TRUE(c.crew && c.guns && c.reputation);
    EXPECT_EQ(c.crew->now, 40);
    EXPECT_EQ(c.guns->max, 20);
    ASSERT_EQ(c.reputation->size(), 1u);
    EXPECT_EQ(c.reputation->at(0).nation, "Испания");
    EXPECT_EQ(c.renameCost, 500);
    EXPECT_EQ(c.bhId, 4);
    EXPECT_EQ(c.paint, "5130a02");
    // What is not gap-filled is replaced.
    EXPECT_EQ(c.level, 8);
    EXPECT_EQ(c.shipClass, 3);
    EXPECT_EQ(c.brotherhood, "");
    EXPECT_FALSE(c.skills);
    // An empty nick is not taken over, while level and gold, which were sent, are.
    EXPECT_EQ(client.own.myNick, "Флинт");
    EXPECT_EQ(client.own.myLevel, 8);
    EXPECT_EQ(client.own.myGold, 10);
    EXPECT_EQ(client.own.myCrew, 40);  // from the filled-in crew
    EXPECT_EQ(client.own.myPaint, "5130a02");

    // Values that are sent replace the old ones.
    Json(16, R"({"crew":{"now":2,"max":3},"renameCost":900,"bhId":6,"paint":"1000000",
                 "reputation":[{"nation":"Англия"}]})");
    // Read through the client again and not through c, since that reference looks into the record
    // this message has just replaced.
    EXPECT_EQ(client.recv.captain->renameCost, 900);
    EXPECT_EQ(client.recv.captain->bhId, 6);
    EXPECT_EQ(client.recv.captain->reputation->at(0).nation, "Англия");
    EXPECT_EQ(client.own.myCrew, 2);
    EXPECT_EQ(client.own.myCrewMax, 3);
    EXPECT_EQ(client.own.myGuns, 16);  // guns kept from the first message
    EXPECT_EQ(client.own.myPaint, "1000000");
}

// A captain at sea before any port state learns his guns per side from the captain record, so the
// salvo panel does not say "no guns"; a later record without them leaves a port state's sides alone.
TEST_F(StateMessagesTest, CaptainGivesTheGunsOfEachSide) {
    Json(16, R"({"guns":{"now":12,"max":12},"gunsPort":6,"gunsStarboard":6})");
    EXPECT_EQ(client.own.myGunsPort, 6);
    EXPECT_EQ(client.own.myGunsStarboard, 6);
    client.own.myGunsPort = 4;  // as a port state after a sale of guns sets it
    Json(16, R"({"level":3})");
    EXPECT_EQ(client.own.myGunsPort, 4);
    EXPECT_EQ(client.own.myGunsStarboard, 6);
    // A negative count of guns is raised to 0 and not stored as it came, while the other side
    // takes its 5 in the same message.
    Json(16, R"({"gunsPort":-2,"gunsStarboard":5})");
    EXPECT_EQ(client.own.myGunsPort, 0);
    EXPECT_EQ(client.own.myGunsStarboard, 5);
}

TEST_F(StateMessagesTest, FirstCaptainHasNothingToFillAndNullKeepsTheRecord) {
    client.own.myCrew = 9;
    Json(16, R"({"level":2})");
    EXPECT_FALSE(client.recv.captain->crew);
    EXPECT_EQ(client.own.myCrew, 9);
    EXPECT_EQ(client.own.myPaint, "0000000");
    // Unlike the plain state messages, null does not take the captain away: the record with level
    // 2 remains for later messages to fill their gaps from.
    Json(16, "null");
    ASSERT_TRUE(client.recv.captain);
    EXPECT_EQ(client.recv.captain->level, 2);
}

TEST_F(StateMessagesTest, CaptainPaintIsCleanedAndSparesADraftOnThePaintTab) {
    struct Case {
        int portTab;
        std::string paint, myPaint, draft;
    };
    // A paint has seven characters. In the first case z comes out as a in the first six places and
    // as 5 in the last; in the second the short 51 is filled up with zeros. The third is valid,
    // but with the paint tab open only myPaint follows it and the player's draft stays.
    const std::vector<Case> cases = {
        {-1, "zzzzzzz", "aaaaaa5", "aaaaaa5"},
        {0, "51", "5100000", "5100000"},
        {SeaClient::TabPaint, "5130a02", "5130a02", "3300001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paint);
        SeaClient fresh;
        fresh.portDeck.portTab = c.portTab;
        // Differs from each of the expected paints, so a draft that was kept cannot be mistaken
        // for one that was replaced.
        fresh.own.paintDraft = "3300001";
        fresh.OnPacket(Packet(test::JsonPacket(16, json{{"paint", c.paint}}.dump())));
        EXPECT_EQ(fresh.own.myPaint, c.myPaint);
        EXPECT_EQ(fresh.own.paintDraft, c.draft);
    }
}

// ---- forts, overview, world map ---------------------------------------------------------------------

TEST_F(StateMessagesTest, FortsAreRebuiltWholeFromTheWrappedArray) {
    Sample(18);
    ASSERT_EQ(client.recv.forts.size(), 2u);
    EXPECT_EQ(client.recv.forts.at(3).ownerBh, 4);
    EXPECT_EQ(client.recv.forts.at(7).level, 1);
    EXPECT_FLOAT_EQ(client.FortShare(3), 0.5f);
    EXPECT_FLOAT_EQ(client.FortShare(7), 0.25f);

    // The new array is the whole set and is not merged into the old one: fort 3 is gone, and its
    // share becomes -1, the answer for an unknown fort.
    Json(18, R"([{"id":9,"hp":1,"maxHp":2}])");
    EXPECT_EQ(client.recv.forts.size(), 1u);
    EXPECT_EQ(client.FortShare(3), -1);

    Json(18, "null");  // no items: nothing changes
    EXPECT_EQ(client.recv.forts.size(), 1u);
    Json(18, "[]");
    EXPECT_TRUE(client.recv.forts.empty());
    EXPECT_EQ(PacketErrors(), 0);
}

TEST_F(StateMessagesTest, FortShareIsClampedAndMinusOneWhenUnknown) {
    struct Case {
        float hp, maxHp, share;
    };
    // 25 of 100 gives 0.25, 150 is held at 1 and -5 at 0. With a greatest strength of zero or less
    // there is no share to work out, and the answer is -1 as for a fort not in the list.
    const std::vector<Case> cases = {
        {25, 100, 0.25f}, {100, 100, 1}, {150, 100, 1}, {-5, 100, 0}, {10, 0, -1}, {10, -4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hp) + "/" + std::to_string(c.maxHp));
        // The inner braces, a list of key and value pairs, become one object, and json::array
        // makes the outer ones a list, because message 18 must be an array even for a single fort.
        Json(18, json::array({{{"id", 2}, {"hp", c.hp}, {"maxHp", c.maxHp}}}).dump());
        EXPECT_FLOAT_EQ(client.FortShare(2), c.share);
        EXPECT_EQ(client.FortShare(3), -1);
    }
}

TEST_F(StateMessagesTest, OverviewAndWorldMapAreRebuiltWholeByEachMessage) {
    Sample(22);
    Sample(33);
    ASSERT_EQ(client.recv.overview.size(), 2u);
    EXPECT_EQ(client.recv.overview.at(8).owner, "[ЧП] Чёрные паруса");
    EXPECT_EQ(client.recv.overview.at(3).deficit, (std::vector<int>{4, 5}));
    ASSERT_EQ(client.recv.mapPorts.size(), 1u);
    EXPECT_EQ(client.recv.mapPorts.at(3).taxPercent, 12.5f);

    // Without their array nothing changes.
    Json(22, "null");
    Json(33, R"({"ports":null})");
    Json(33, "{}");
    EXPECT_EQ(client.recv.overview.size(), 2u);
    EXPECT_EQ(client.recv.mapPorts.size(), 1u);

    // Port 5 comes without a surplus and must not inherit one: entries start afresh with each
    // message, and ids missing from it, such as 3 on the map, disappear.
    Json(22, R"([{"id":5,"owner":"Испания"}])");
    Json(33, R"({"ports":[{"id":6},{"id":7}]})");
    EXPECT_EQ(client.recv.overview.size(), 1u);
    EXPECT_EQ(client.recv.overview.at(5).owner, "Испания");
    EXPECT_FALSE(client.recv.overview.at(5).surplus);
    EXPECT_EQ(client.recv.mapPorts.size(), 2u);
    EXPECT_EQ(client.recv.mapPorts.count(3), 0u);

    // An array that is there but empty is a real answer and clears the map, unlike the absent
    // array above, which leaves it alone.
    Json(22, "[]");
    Json(33, R"({"ports":[]})");
    EXPECT_TRUE(client.recv.overview.empty());
    EXPECT_TRUE(client.recv.mapPorts.empty());
    EXPECT_EQ(PacketErrors(), 0);
}

// The array is parsed by itself: text around it cannot slip keys into the wrapper.
TEST_F(StateMessagesTest, WrappedArrayMustBeExactlyOneArray) {
    Sample(22);
    // Simply pasted behind an items key, the first text would still form valid JSON, with a second
    // items key holding port 1. The second text is the wrapper itself and thus an object, not an
    // array. Both must fail and leave the two ports of the sample.
    for (const std::string text : {R"([], "items": [{"id":1}])", R"({"items":[{"id":1}]})"}) {
        SCOPED_TRACE(text);
        Json(22, text);
        EXPECT_EQ(client.recv.overview.size(), 2u);
    }
    EXPECT_EQ(PacketErrors(), 2);
}

// ---- daily ----------------------------------------------------------------------------------------------

TEST_F(StateMessagesTest, DailyHintIsSaidOncePerRun) {
    const std::string hint = "Награда за вход ждёт — клавиша N";
    // Nothing to collect yet, so nothing is said, and the one hint of the run is not used up.
    Json(36, R"({"can":false,"streak":1})");
    EXPECT_TRUE(client.status.log.empty());
    Sample(36);
    // Null drops the daily record but not the note that the hint was said, so the sample after it
    // stores its state again without repeating the hint.
    Json(36, "null");
    EXPECT_FALSE(client.recv.dailyState);
    Sample(36);
    ASSERT_EQ(client.status.log.size(), 1u);
    EXPECT_EQ(client.status.log[0], hint);  // not "×2": said once
    EXPECT_TRUE(client.win.dailySaid);
    EXPECT_EQ(client.recv.dailyState->streak, 3);
}
