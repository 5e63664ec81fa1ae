// Session messages through the real dispatcher: the state they set, what they say and log, and the
// requests they send.
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/wire.h"
#include "platform/time.h"
#include "support/client_env.h"
#include "support/playing_client.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The tests hand a packet to Receive and then compare three results: the fields of client, the
// messages gathered in sent, and the log lines found by Logged. The helpers below build the
// packets that several tests share.
class Session : public ClientEnv, public test::PlayingClient {
  protected:
    // Fields follow opcode 1 without padding, so their offsets are fixed: id at byte 1, x at 5, y
    // at 9, heading at 13, world size at 16, class at 20, cannon at 21. The short and
    // unknown-class tests cut or patch the bytes at these offsets, so a change of order here must
    // be carried over to them.
    static PacketWriter Welcome() {
        PacketWriter w(1);
        w.U32(42).F32(1234.5f).F32(5677.5f).U16(16384).U8(9).F32(25000).U8(2).U8(3).U16(900);
        // Gold is above 2147483647, so reading it as a signed 32-bit number would show up as a
        // negative purse.
        w.U32(4000000000u).Str("Капитан");
        return w;
    }
    static PacketWriter Json(uint8_t op, const std::string& json) {
        PacketWriter w(op);
        w.Str16(json);
        return w;
    }
    // True if one message under this label has exactly these bytes. It does not notice extra
    // messages, which is why the tests also check sent.size().
    bool Sent(const Bytes& bytes, const std::string& label) const {
        for (const auto& s : SentAs(label))
            if (s.bytes == bytes) return true;
        return false;
    }
};

// Counts whole strings, not bytes: 200 repeats of a two-byte Cyrillic letter give 400 bytes.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// ---- welcome -----------------------------------------------------------------------------------------

TEST_F(Session, WelcomeSetsTheSessionAndAsksForTheCaptain) {
    // Both values start away from zero so that a reset can be told from a field left alone: the
    // speed must become 0, the hit points must stay 33.
    client.own.myHp = 33;
    client.own.mySpeed = 12;
    Receive(Welcome());
    EXPECT_EQ(client.own.myId, 42u);
    EXPECT_FLOAT_EQ(client.own.myX, 1234.5f);
    EXPECT_FLOAT_EQ(client.own.myY, 5677.5f);
    // The 16-bit heading covers a full turn in 65535 steps, so 16384 is a hair over a quarter
    // turn. Dividing by 65536 instead would be off by about 0.000024, more than the tolerance
    // allows.
    EXPECT_NEAR(client.own.myHeading, 16384 / 65535.f * 2 * Wire::kPi, 1e-6);
    EXPECT_EQ(client.own.mySpeed, 0);
    EXPECT_EQ(client.own.worldSize, 25000);
    EXPECT_EQ(client.own.myClass, 2);
    EXPECT_EQ(client.own.myCannon, 3);
    EXPECT_EQ(client.own.myMaxHp, 900);
    EXPECT_EQ(client.own.myHp, 33);  // the first snapshot sets it
    EXPECT_EQ(client.own.myGold, 4000000000);
    EXPECT_EQ(client.own.myNick, "Капитан");
    // Whole units, halves to even.
    EXPECT_TRUE(Logged("Вошли. Капитан, Фрегат №42, положение 1234, 5678, мир 25000"));
    // This warning does not stop the welcome: the captain request checked below still goes out.
    EXPECT_TRUE(Logged("Не назначен myShip или cameraFollow в инспекторе"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Sent({13}, "состояние капитана"));
}

TEST_F(Session, ShortWelcomeFailsThroughTheDispatcherAndKeepsWhatItRead) {
    Bytes b = Welcome().bytes();
    // The cut falls on a field border: 1 + 4 + 4 + 4 + 2 + 1 + 4 = 20 bytes, so the next read, the
    // class, is the one that fails.
    b.resize(20);  // up to worldSize, without class, cannon, hit points, gold and name
    client.own.myClass = 4;
    client.own.myNick = "старое";
    Receive(b);
    // Fields read before the break stay stored; a short packet is not rolled back. A welcome
    // refused for its values, tested further down, behaves differently and stores nothing.
    EXPECT_EQ(client.own.myId, 42u);
    EXPECT_EQ(client.own.worldSize, 25000);
    EXPECT_EQ(client.own.myClass, 4);
    EXPECT_EQ(client.own.myNick, "старое");
    EXPECT_TRUE(Logged("Не разобрал пакет: опкод 1, длина 20."));
    // The captain request belongs to a welcome read to its end, so a broken one sends nothing.
    EXPECT_TRUE(sent.empty());
}

TEST_F(Session, WelcomeWithAnUnknownClassNamesTheNearestOne) {
    Bytes b = Welcome().bytes();
    // Byte 20 is the class.
    b[20] = 200;
    Receive(b);
    // The number is stored as received. The limit to a known class is applied at lookup, so Me()
    // gives the last ship for 200 while myClass stays 200.
    EXPECT_EQ(client.own.myClass, 200);
    EXPECT_EQ(client.Me().name, SeaClient::Ships.back().name);
    EXPECT_TRUE(Logged(", " + SeaClient::Ships.back().name + " №42"));
}

// A welcome's place or world no integer holds is logged as it is (converting it would be undefined).
TEST_F(Session, WelcomeWithHugePositionOrWorldIsLoggedAsItIs) {
    PacketWriter w(1);
    // Both coordinates are finite and so pass the check for real numbers, yet they lie far outside
    // even a 64-bit integer, which ends near 9.2e18.
    w.U32(42).F32(7.1e22f).F32(-3e20f).U16(0).U8(0);
    w.F32(3e38f).U8(0).U8(0).U16(1).U32(1).Str("Кэп");
    Receive(w);
    EXPECT_EQ(client.own.myId, 42u);
    EXPECT_TRUE(Logged("положение 7.1e+22, -3e+20, мир 3e+38")) << Lines().back();
}

// A world that is no positive number has no inside, and a place that is no number would stay so in
// the prediction: such a welcome fails as a broken packet and takes nothing, not even the id.
TEST_F(Session, WelcomeWithoutAPositiveFiniteWorldOrWithAPlaceThatIsNoNumberIsRefused) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, world;
        std::string why;
    };
    // Each row spoils one part of an otherwise good welcome, and its text is also the end of the
    // expected log line. Negative zero has its own row because it compares equal to 0, so it is
    // not positive, but prints as -0.
    const std::vector<Case> cases = {
        {100, 200, nan, "размер мира nan"},
        {100, 200, inf, "размер мира inf"},
        {100, 200, -inf, "размер мира -inf"},
        {100, 200, -25000, "размер мира -25000"},
        {100, 200, 0, "размер мира 0"},
        {100, 200, -0.0f, "размер мира -0"},
        {nan, 200, 25000, "положение (nan, 200)"},
        {100, -inf, 25000, "положение (100, -inf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh state per row keeps one case from hiding another. The values set next differ
        // from those in the packet, so any field that was taken would show.
        client.own = OwnState{};
        client.own.myX = 5;
        client.own.myY = 6;
        client.own.myClass = 4;
        client.own.myNick = "старое";
        PacketWriter w(1);
        w.U32(42).F32(c.x).F32(c.y).U16(16384).U8(9).F32(c.world).U8(2).U8(3).U16(900).U32(7).Str("Кэп");
        Receive(w);
        // The id comes first in the packet and still stays 0, which shows that the values are
        // checked before the first one is stored.
        EXPECT_EQ(client.own.myId, 0u);
        EXPECT_EQ(client.own.worldSize, 25000);
        EXPECT_EQ(client.own.myX, 5);
        EXPECT_EQ(client.own.myY, 6);
        EXPECT_EQ(client.own.myHeading, 0);
        EXPECT_EQ(client.own.myClass, 4);
        EXPECT_EQ(client.own.myMaxHp, 0);
        EXPECT_EQ(client.own.myNick, "старое");
        // The start of the line is the same as for a short packet, with the reason added after it.
        // The length includes the opcode byte.
        EXPECT_TRUE(Logged("Не разобрал пакет: опкод 1, длина " + std::to_string(w.size()) +
                           ". Приветствие не принято: " + c.why))
            << Lines().back();
        // The list is not cleared between rows, so a request sent by an earlier one would still be
        // found here.
        EXPECT_TRUE(sent.empty());  // no captain request either
    }
    // The next sound welcome is taken as usual.
    Receive(Welcome());
    EXPECT_EQ(client.own.myId, 42u);
    EXPECT_EQ(client.own.worldSize, 25000);
    EXPECT_TRUE(Sent({13}, "состояние капитана"));
}

// ---- chat, errors, online, purse, allies -------------------------------------------------------------

TEST_F(Session, ChatLineGoesToTheStatusLog) {
    PacketWriter w(6);
    w.Str("Боцман").Str("свистать всех наверх");
    Receive(w);
    // An assertion that ends the test, since back() on an empty log would be undefined.
    ASSERT_FALSE(client.status.log.empty());
    EXPECT_EQ(client.status.log.back(), "Боцман: свистать всех наверх");
}

TEST_F(Session, ServerErrorIsShownAndLogged) {
    // Starts a frame so that the game clock has left zero. With the clock at zero, a time stamp
    // that was never written could pass for a right one.
    plat::Time::BeginFrame(plat::Time::ManualNow(), 0.5f);
    const float now = plat::Time::time();
    PacketWriter w(9);
    w.Str("Нет места в трюме");
    Receive(w);
    EXPECT_EQ(client.dock.portError, "Нет места в трюме");
    EXPECT_GT(now, 0);
    EXPECT_EQ(client.dock.portErrorAt, now);  // the game clock
    EXPECT_TRUE(Logged("Сервер: Нет места в трюме"));
}

TEST_F(Session, OnlinePurseAndAllies) {
    PacketWriter online(24);
    // 65535 is the largest 16-bit count and must not turn into -1.
    online.U16(1200).U16(65535);
    Receive(online);
    EXPECT_EQ(client.recv.onlinePlayers, 1200);
    EXPECT_EQ(client.recv.onlineBots, 65535);

    PacketWriter purse(37);
    purse.U32(4294967295u).U16(70);
    Receive(purse);
    EXPECT_EQ(client.own.myGold, 4294967295);
    EXPECT_EQ(client.own.myTokens, 70);

    PacketWriter allies(28);
    // Coordinates travel in steps of 4 units: 100 becomes 400 and 6250 becomes 25000. The value
    // 65535 becomes 262140, which lies beyond the world's edge and is kept without clamping.
    allies.U8(2).U16(100).U16(6250).U16(0).U16(65535);
    Receive(allies);
    ASSERT_EQ(client.recv.allies.size(), 2u);
    EXPECT_EQ(client.recv.allies[0], glm::vec2(400, 25000));
    EXPECT_EQ(client.recv.allies[1], glm::vec2(0, 262140));

    Receive(Bytes{28, 0});  // none any more
    EXPECT_TRUE(client.recv.allies.empty());
}

TEST_F(Session, ShortAlliesKeepThePairsRead) {
    // Three old entries, so the test can see that they are dropped even when the new list breaks
    // off.
    client.recv.allies = {{1, 1}, {2, 2}, {3, 3}};
    PacketWriter w(28);
    w.U8(3).U16(10).U16(20).U16(30);  // the second pair lacks its y
    Receive(w);
    // A pair is added once both halves are read: 10 and 20 give (40, 80), while the lone 30 leaves
    // no half-filled entry.
    ASSERT_EQ(client.recv.allies.size(), 1u);
    EXPECT_EQ(client.recv.allies[0], glm::vec2(40, 80));
    EXPECT_TRUE(Logged("Не разобрал пакет: опкод 28, длина 8."));
}

// ---- names -------------------------------------------------------------------------------------------

TEST_F(Session, NamesRecordsSplitIntoTheirParts) {
    // A record is tag, nation, role, paint and nick, separated by the byte 1. The literals are
    // broken after each separator because a hex escape takes in every hex digit that follows it:
    // "\x013" would be one character, not a separator and a 3.
    const struct {
        std::string record;
        std::string tag;
        int nation, role;
        std::string paint, nick;
    } cases[] = {
        {"", "", 0, 0, "0000000", ""},
        {"ВОЛК", "ВОЛК", 0, 0, "0000000", ""},  // no separators: only the tag
        {"ВОЛК\x01"
         "3\x01"
         "1",
         "ВОЛК", 3, 1, "0000000", ""},
        {"\x01"
         "2\x01"
         "3\x01"
         "5130a02\x01"
         "Иван",
         "", 2, 3, "5130a02", "Иван"},
        {"T\x01"
         "x\x01"
         " 4 \x01"
         "\x01"
         "Ян",
         "T", 0, 4, "0000000", "Ян"},  // invalid nation, empty paint
        {"T\x01"
         "1\x01"
         "0\x01"
         "zzzzzzz\x01"
         "Ян",
         "T", 1, 0, "aaaaaa5", "Ян"},
        {"T\x01"
         "1\x01"
         "0\x01"
         "5130a02\x01"
         "Ян\x01"
         "Младший",
         "T", 1, 0, "5130a02", "Ян\x01Младший"},
    };
    // A new id per record, starting at 101, so every entry is created afresh and its revision must
    // be 1.
    uint32_t id = 100;
    for (const auto& c : cases) {
        PacketWriter w(10);
        w.U8(1).U32(++id).Str(c.record);
        Receive(w);
        // Checked before the lookup below, because operator[] would itself create a missing entry
        // and hide the failure.
        ASSERT_EQ(client.shipsState.shipNames.count(id), 1u) << c.record;
        const NameInfo& n = client.shipsState.shipNames[id];
        // Bad parts do not spoil the record: nation "x" becomes 0, " 4 " is read as 4, and the
        // paint zzzzzzz is brought into range as aaaaaa5. The split stops at the fifth part, so a
        // later separator stays inside the nick.
        EXPECT_EQ(n.tag, c.tag) << c.record;
        EXPECT_EQ(n.nation, c.nation) << c.record;
        EXPECT_EQ(n.role, c.role) << c.record;
        EXPECT_EQ(n.paint, c.paint) << c.record;
        EXPECT_EQ(n.nick, c.nick) << c.record;
        EXPECT_EQ(n.rev, 1) << c.record;
    }
}

TEST_F(Session, NamesUpdateReplacesEveryPartAndCountsRevisions) {
    PacketWriter first(10);
    first.U8(2)
        .U32(5)
        .Str(
            "A\x01"
            "2\x01"
            "3\x01"
            "1111111\x01"
            "Пётр")
        .U32(6)
        .Str("B");
    Receive(first);
    PacketWriter second(10);
    second.U8(1).U32(5).Str("C");
    Receive(second);
    const NameInfo& five = client.shipsState.shipNames[5];
    // The new record has a tag alone, and the parts it lacks return to their defaults instead of
    // keeping the old nation, paint and nick.
    EXPECT_EQ(five.tag, "C");
    EXPECT_EQ(five.nation, 0);
    EXPECT_EQ(five.paint, "0000000");
    EXPECT_EQ(five.nick, "");
    EXPECT_EQ(five.rev, 2);
    // Ship 6 is not in the second message, so its revision does not move.
    EXPECT_EQ(client.shipsState.shipNames[6].rev, 1);
}

TEST_F(Session, ShortNamesKeepTheEntriesBeforeTheBreak) {
    PacketWriter w(10);
    w.U8(2)
        .U32(5)
        .Str(
            "A\x01"
            "1\x01"
            "1\x01"
            "0\x01"
            "Анна")
        .U32(6);  // the second record is missing
    Receive(w);
    EXPECT_EQ(client.shipsState.shipNames[5].nick, "Анна");
    // The id was read but its record was not, and no empty entry is left behind. count is used
    // because operator[] would add one.
    EXPECT_EQ(client.shipsState.shipNames.count(6), 0u);
    EXPECT_TRUE(Logged("Не разобрал пакет: опкод 10"));
}

TEST_F(Session, NickOfPrefersTheOwnNameThenTheRecordThenTheNumber) {
    client.own.myId = 7;
    client.own.myNick = "Я";
    // The own ship has a record too, with another nick, to show which of the two wins.
    client.shipsState.shipNames[7].nick = "не я";
    client.shipsState.shipNames[8].nick = "Пётр";
    // A tag alone is no name, so ship 9 falls through to its number.
    client.shipsState.shipNames[9].tag = "БЕЗ ИМЕНИ";
    EXPECT_EQ(client.NickOf(7), "Я");
    EXPECT_EQ(client.NickOf(8), "Пётр");
    EXPECT_EQ(client.NickOf(9), "судно №9");
    EXPECT_EQ(client.NickOf(4000000000u), "судно №4000000000");
}

// ---- award -------------------------------------------------------------------------------------------

TEST_F(Session, AwardSaysEverythingAndAsksForTheCaptain) {
    Receive(Json(17, R"({"xp":120,"levelUp":5,"achievements":[)"
                     R"({"name":"Первая кровь","xp":50,"gold":300,"extra":1},{"name":"","xp":9}]})"));
    const std::vector<std::string> expected = {"Опыт +120", "Уровень 5!",
                                               "Достижение: Первая кровь (+50 опыта, +300 золота)"};
    // The whole log is compared, so the achievement with an empty name must add no line. The
    // unknown field "extra" does no harm.
    EXPECT_EQ(client.status.log, expected);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Sent({13}, "состояние капитана"));
}

TEST_F(Session, AwardOfAchievementsOnlySendsNoCaptainRequest) {
    // Zero experience and level give no lines of their own, while a named achievement is shown
    // even with +0 gold.
    Receive(Json(17, R"({"xp":0,"levelUp":0,"achievements":[{"name":"Мореход","xp":10,"gold":0}]})"));
    EXPECT_EQ(client.status.log, std::vector<std::string>{"Достижение: Мореход (+10 опыта, +0 золота)"});
    EXPECT_TRUE(sent.empty());
}

TEST_F(Session, AwardThatDoesNotMapIsIgnoredSilently) {
    // In turn: broken syntax, null, an array in place of the object, and two fields of the wrong
    // type.
    for (const char* json : {"{не json", "null", "[1,2]", R"({"xp":"много"})", R"({"achievements":5})"}) {
        Receive(Json(17, json));
        EXPECT_TRUE(client.status.log.empty()) << json;
        EXPECT_TRUE(sent.empty()) << json;
    }
    // The award handler deals with bad JSON itself; the dispatcher does not see a failed packet.
    EXPECT_FALSE(Logged("Не разобрал пакет"));
}

// ---- requests ----------------------------------------------------------------------------------------

TEST_F(Session, ChatIsTrimmedAndCutAtALetter) {
    // The limit is 200 bytes, not letters, applied after trimming. With one "a" in front, 100
    // two-byte letters would need 201 bytes, so 99 are sent: 1 + 198 = 199.
    const struct {
        std::string text;
        size_t bytes;  // sent, 0 = nothing sent
    } cases[] = {
        {"   \t ", 0},
        {"", 0},
        {"  привет  ", 12},
        {Repeat("ж", 200), 200},        // 400 bytes → 100 letters
        {"a" + Repeat("ж", 200), 199},  // the 100th letter would be cut in half
        {Repeat("a", 300), 200},
    };
    for (const auto& c : cases) {
        sent.clear();
        client.SendChat(c.text);
        if (c.bytes == 0) {
            EXPECT_TRUE(sent.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.text;
        const Bytes& p = sent[0].bytes;
        EXPECT_EQ(sent[0].what, "сообщение в чат");
        // Two bytes come before the text: the opcode and a one-byte length.
        ASSERT_EQ(p.size(), 2 + c.bytes) << c.text;
        EXPECT_EQ(p[0], 2);
        EXPECT_EQ(p[1], c.bytes);
        EXPECT_TRUE(Wire::ValidUtf8(std::string(p.begin() + 2, p.end()))) << c.text;
    }
    // The table above checks sizes; this checks that the spaces, not the letters, were trimmed.
    sent.clear();
    client.SendChat("  привет  ");
    EXPECT_EQ(std::string(sent[0].bytes.begin() + 2, sent[0].bytes.end()), "привет");
}

TEST_F(Session, RespawnIsOneByte) {
    client.Respawn();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Sent({4}, "возрождение"));
}
