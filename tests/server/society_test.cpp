// The captains' society on the practice server, driven as the client drives it: friends, mail and
// notices, the rankings, the daily reward with a clock of the test's own, experience, levels and skill
// points, renaming, and what of it all a restart keeps.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game_inbox.h"
#include "net/protocol.h"
#include "net/records/captain_records.h"
#include "net/records/json_records.h"
#include "net/records/people_records.h"
#include "net/records/port_records.h"
#include "net/wire.h"
#include "server/database.h"
#include "server/sim/game.h"
#include "server/sim/market.h"
#include "server/sim/society.h"
#include "support/temp_dir.h"

namespace {

using server::Captain;
using server::Game;
using Bytes = std::vector<uint8_t>;

// The smallest world these tests need: one port, id 7, which Cap names as the last port and which
// the rating counts as its total of one. Positions are given twice, in units and scaled by 0.7:
// 5000 units become 3500, and the world's 25000 become 17500.
const char* kWorld = R"({
  "worldSize": 17500, "worldSizeUnits": 25000, "scale": 0.7, "bayLength": 1000,
  "ports": [
    {"id": 7, "name": "Тихая", "nation": "Англия", "x": 3500, "z": 3500, "xUnits": 5000, "yUnits": 5000}
  ],
  "islands": []
})";

// In seconds, like the fixture's clock, so it can be added to it directly.
constexpr int64_t kDay = 86'400;

// The nick is made from the account number, and the expected lists, notices and refusals below
// spell it out: Cap(2) is "Кэп2". Changing the pattern breaks those texts.
Captain Cap(int64_t account, int64_t gold = 5000) {
    Captain c;
    c.accountId = account;
    c.nick = "Кэп" + std::to_string(account);
    c.gold = gold;
    c.lastPort = 7;
    c.tutorialStep = 1;
    return c;
}

// The length goes out as a single byte, so a text of 256 bytes or more would be sent with a
// wrapped length. The longest used here is 201 bytes, one over the mail's own bound, and still
// fits.
Bytes Social(uint8_t op, int32_t target, const std::string& text = {}) {
    PacketWriter w(C2S_Social);
    w.U8(op).I32(target).U8(static_cast<uint8_t>(text.size()));
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return w.Take();
}
Bytes Rename(const std::string& name) {
    PacketWriter w(C2S_Rename);
    w.Str(name);
    return w.Take();
}

// Each test gets a new game on a clock it moves by hand. Tests act through Do, whose result is
// compared with the refusal's text or with an empty string when the request is done, and then read
// the state back through the helpers here or through Stored, indexed by account.
class SocietyTest : public stest::GameInbox {
  protected:
    // Replaces the game with an empty one. The assertion leaves only this method: from SetUp a
    // failure keeps the test body from running, but a test that calls Make itself goes on after
    // it.
    void Make() {
        server::GameConfig c;
        c.worldText = kWorld;
        c.bots = 0;
        // The game's clock is in milliseconds and the fixture's in seconds. It reads the member at
        // each call, so moving now is enough to change the game's time.
        c.clock = [this] { return now * 1000; };
        game = std::make_unique<Game>(c);
        ASSERT_TRUE(game->Ready()) << game->Error();
    }
    void SetUp() override { Make(); }

    // Asking has an effect: the reply still shows new letters and notices as unread, and the next
    // one shows them read. A test that checks unread counts must therefore mind how many times it
    // has called this.
    SocialMsg Mail(Game::SessionId s) {
        EXPECT_TRUE(game->Receive(s, Social(SocialOp_State, 0)));
        auto m = Last<SocialMsg>(s, S2C_Social);
        EXPECT_TRUE(m);
        return m ? *m : SocialMsg{};
    }
    // Sends either a question or a claim: op 0 asks for the state without taking anything, op 1
    // takes the reward.
    DailyMsg Daily(Game::SessionId s, uint8_t op) {
        EXPECT_TRUE(game->Receive(s, Bytes{C2S_Daily, op}));
        auto m = Last<DailyMsg>(s, S2C_Daily);
        EXPECT_TRUE(m);
        return m ? *m : DailyMsg{};
    }
    CaptainMsg Book(Game::SessionId s) {
        EXPECT_TRUE(game->Receive(s, Bytes{C2S_Captain}));
        auto m = Last<CaptainMsg>(s, S2C_Captain);
        EXPECT_TRUE(m);
        return m ? *m : CaptainMsg{};
    }
    int64_t Gold(Game::SessionId s) {
        const auto purse = Take(s, S2C_Purse);
        if (purse.empty()) return -1;
        size_t at = 1;
        return Wire::U32(purse.back(), at);
    }
    // Flattens the rows to strings so that a whole list compares at once, with a mark on a friend
    // who has not answered yet. A list left out of the message and an empty one give the same
    // result.
    static std::vector<std::string> Nicks(const std::optional<std::vector<FriendRow>>& rows) {
        std::vector<std::string> out;
        if (rows)
            for (const auto& r : *rows) out.push_back(r.nick + (r.waiting ? " (ждём)" : ""));
        return out;
    }

    int64_t now = 1'699'923'600;  // unix seconds: an hour into a UTC day
};

// ---- friends -------------------------------------------------------------------------------------------

TEST_F(SocietyTest, AFriendRequestIsAcceptedOnceAndBothSeeItAtOnce) {
    const auto a = game->Join(Cap(1)), b = game->Join(Cap(2));
    // The third captain is joined only to be known to the game; the crossed requests at the end of
    // the test are sent to him.
    game->Join(Cap(3));
    Pump();
    struct Case {
        const char* name;
        Game::SessionId who;
        uint8_t op;
        int32_t target;
        const char* refusal;  // nullptr: done
        std::vector<std::string> aFriends, bFriends, bRequests;
    };
    // The rows run in order on one game, each starting from the state the row before left. A
    // refused row therefore repeats the lists of its predecessor, which shows that the refusal
    // changed nothing.
    const Case cases[] = {
        {"oneself", a, SocialOp_FriendAdd, 1, "Дружить с самим собой незачем", {}, {}, {}},
        {"nobody", a, SocialOp_FriendAdd, 99, "Нет такого капитана", {}, {}, {}},
        {"asked", a, SocialOp_FriendAdd, 2, nullptr, {"Кэп2 (ждём)"}, {}, {"Кэп1"}},
        {"asked again",
         a,
         SocialOp_FriendAdd,
         2,
         "Приглашение уже послано — ждём ответа",
         {"Кэп2 (ждём)"},
         {},
         {"Кэп1"}},
        {"accepted by the asker",
         a,
         SocialOp_FriendAccept,
         2,
         "Приглашения нет: его уже приняли или отозвали",
         {"Кэп2 (ждём)"},
         {},
         {"Кэп1"}},
        {"accepted", b, SocialOp_FriendAccept, 1, nullptr, {"Кэп2"}, {"Кэп1"}, {}},
        {"accepted twice",
         b,
         SocialOp_FriendAccept,
         1,
         "Приглашения нет: его уже приняли или отозвали",
         {"Кэп2"},
         {"Кэп1"},
         {}},
        {"asked when friends", b, SocialOp_FriendAdd, 1, "Вы уже друзья", {"Кэп2"}, {"Кэп1"}, {}},
        {"removed", b, SocialOp_FriendRemove, 1, nullptr, {}, {}, {}},
        {"removed twice",
         b,
         SocialOp_FriendRemove,
         1,
         "Этого капитана нет ни в друзьях, ни в приглашениях",
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Do(c.who, Social(c.op, c.target)), c.refusal ? c.refusal : "");
        // Done: the other captain at sea is told without asking.
        const auto other = Last<SocialMsg>(c.who == a ? b : a, S2C_Social);
        // A refusal must send the other captain nothing. This is looked at before Mail is called,
        // since Mail brings in social messages of its own.
        EXPECT_EQ(other.has_value(), c.refusal == nullptr);
        const SocialMsg am = Mail(a), bm = Mail(b);
        EXPECT_EQ(Nicks(am.friends), c.aFriends);
        EXPECT_EQ(Nicks(bm.friends), c.bFriends);
        EXPECT_EQ(Nicks(bm.requests), c.bRequests);
    }
    // Asked by each other: friends at once, with nothing left to accept.
    EXPECT_EQ(Do(a, Social(SocialOp_FriendAdd, 3)), "");
    const auto c3 = game->Join(Cap(3));  // a second session of the same account reads the same rows
    // Captain 1's request to 3 is still waiting, so asking back counts as the answer. The accept
    // tried below then finds no request left.
    EXPECT_EQ(Do(c3, Social(SocialOp_FriendAdd, 1)), "");
    EXPECT_EQ(Nicks(Mail(a).friends), std::vector<std::string>{"Кэп3"});
    EXPECT_TRUE(Nicks(Mail(a).requests).empty());
    EXPECT_EQ(Do(a, Social(SocialOp_FriendAccept, 3)), "Приглашения нет: его уже приняли или отозвали");
}

// What one captain can cost others is bounded: friends, requests asked and requests waiting.
TEST_F(SocietyTest, FriendsAndRequestsAreBounded) {
    // The limits are filled in the world itself, without some two hundred requests through the
    // game: twenty asked by captain 1, a hundred waiting for captain 2 and a hundred friends of
    // captain 4.
    server::SocietyWorld w;
    // Accounts must be known before they can be asked; this covers the ones used below, captains
    // 3, 5 and 30 included, so that a refusal comes from a limit and not from an unknown captain.
    for (int64_t id = 1; id <= 300; ++id) w.Know(id, {"Кэп" + std::to_string(id), 1, 0, 0, 0, 0, 0});
    for (int64_t k = 10; k < 30; ++k) w.AddRequest({1, k});    // captain 1 asked twenty
    for (int64_t k = 100; k < 200; ++k) w.AddRequest({k, 2});  // a hundred ask captain 2
    for (int64_t k = 200; k < 300; ++k) w.AddFriends(server::PairOf(4, k));
    // The asker comes first in the pair: captain 6 waits for captain 4, whose friends are already
    // at the limit. The last case tries to accept this request.
    w.AddRequest({6, 4});
    game->RestoreSociety(w);
    struct Case {
        const char* name;
        int64_t who;
        uint8_t op;
        int32_t target;
        const char* refusal;
    };
    // The order matters for captain 1: he is refused at twenty, takes back the request to 10,
    // which leaves nineteen, and the same request to 30 then passes.
    const Case cases[] = {
        {"a twenty-first request", 1, SocialOp_FriendAdd, 30, "Неотвеченных приглашений не больше 20"},
        {"one taken back makes room", 1, SocialOp_FriendRemove, 10, nullptr},
        {"then asked", 1, SocialOp_FriendAdd, 30, nullptr},
        {"the hundred-and-first asker", 3, SocialOp_FriendAdd, 2,
         "Этого капитана и так зовут в друзья слишком многие — подождите"},
        {"a hundred-and-first friend", 4, SocialOp_FriendAdd, 5, "Друзей не больше 100"},
        {"accepted beyond a hundred", 4, SocialOp_FriendAccept, 6, "Друзей не больше 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = game->Join(Cap(c.who));
        EXPECT_EQ(Do(s, Social(c.op, c.target)), c.refusal ? c.refusal : "");
        game->Leave(s);
    }
    // The state of the most asked and the most befriended still fits its message.
    for (const int64_t who : {2, 4}) {
        const auto s = game->Join(Cap(who));
        const SocialMsg m = Mail(s);
        // Captain 2 has a hundred requests and no friends. Captain 4 has his hundred friends and
        // the request from 6, which the refused accept left waiting, so 101.
        EXPECT_EQ(m.requests->size() + m.friends->size(), who == 2 ? 100u : 101u);
    }
}

// ---- mail ----------------------------------------------------------------------------------------------

TEST_F(SocietyTest, MailReachesACaptainAwayWhenHeJoinsAndOneAtSeaAtOnce) {
    const auto a = game->Join(Cap(1));
    Captain two = Cap(2);
    const auto b = game->Join(two);
    game->Leave(b);  // known, and away
    // The spaces around the text are dropped before the letter is kept; the recipient reads it
    // below without them.
    EXPECT_EQ(Do(a, Social(SocialOp_MailSend, 2, "  Привет, сосед!  ")), "");
    EXPECT_EQ(Do(a, Social(SocialOp_MailSend, 2, "Жду в Тихой")), "");
    // The friend request's notice goes with the mail.
    EXPECT_EQ(Do(a, Social(SocialOp_FriendAdd, 2)), "");
    const auto back = game->Join(two);
    // The state is pushed on joining, and this push does not mark anything read: the first Mail
    // after it still counts two unread.
    const auto joined = Last<SocialMsg>(back, S2C_Social);
    ASSERT_TRUE(joined);
    // Two letters and a notice are new, yet the count is two: notices have their own read mark and
    // are not part of it.
    EXPECT_EQ(joined->unread, 2);
    ASSERT_TRUE(joined->dialogs && joined->dialogs->size() == 1u);
    // A dialog is identified by the other captain's account, so its id is 1 here, and its preview
    // is the latest letter while its messages run from the oldest.
    const Dialog& d = joined->dialogs->at(0);
    EXPECT_EQ(d.id, 1);
    EXPECT_EQ(d.nick, "Кэп1");
    EXPECT_EQ(d.unread, 2);
    EXPECT_EQ(d.preview, "Жду в Тихой");
    ASSERT_TRUE(d.messages && d.messages->size() == 2u);
    EXPECT_EQ(d.messages->at(0).text, "Привет, сосед!");
    EXPECT_FALSE(d.messages->at(0).mine);
    ASSERT_TRUE(joined->notices && joined->notices->size() == 1u);
    EXPECT_EQ(joined->notices->at(0).text, "Кэп1 зовёт вас в друзья");
    EXPECT_FALSE(joined->notices->at(0).read);
    // The state asked for shows them new once; then they are read.
    EXPECT_EQ(Mail(back).unread, 2);
    const SocialMsg again = Mail(back);
    EXPECT_EQ(again.unread, 0);
    EXPECT_TRUE(again.notices->at(0).read);
    // A reply reaches the writer at sea at once, his own letters marked as his.
    EXPECT_EQ(Do(back, Social(SocialOp_MailSend, 1, "Буду")), "");
    const auto pushed = Last<SocialMsg>(a, S2C_Social);
    ASSERT_TRUE(pushed && pushed->dialogs && pushed->dialogs->size() == 1u);
    const auto& msgs = *pushed->dialogs->at(0).messages;
    // Both sides see the same three letters, but the mine mark is set for the reader: his own two
    // are marked here and the reply is not. The unread count of 1 is the reply alone.
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_TRUE(msgs[0].mine);
    EXPECT_FALSE(msgs[2].mine);
    EXPECT_EQ(msgs[2].text, "Буду");
    EXPECT_EQ(pushed->unread, 1);
    // A notice goes when its captain removes it, and only its captain.
    const int notice = again.notices->at(0).id;
    // Another captain's notice gets the same refusal as one that does not exist, and it stays
    // where it was: its owner removes it on the next line.
    EXPECT_EQ(Do(a, Social(SocialOp_MailDelete, notice)), "Такой вести нет");
    EXPECT_EQ(Do(back, Social(SocialOp_MailDelete, notice)), "");
    EXPECT_TRUE(Mail(back).notices->empty());
}

// The parts of this test build on each other through the number of letters sent and the minute
// they were sent in, so adding or removing a letter shifts the limits checked further down.
TEST_F(SocietyTest, MailOverItsBoundsIsRefused) {
    const auto a = game->Join(Cap(1));
    game->Join(Cap(2));
    const std::string longest(200, 'x');
    struct Case {
        const char* name;
        int32_t to;
        std::string text;
        const char* refusal;
    };
    // Spaces and control characters are stripped before the check for an empty letter, so text
    // made of these alone is refused. Only the last row is accepted, and it is the first letter
    // counted below.
    const Case cases[] = {
        {"to oneself", 1, "эй", "Писать самому себе незачем"},
        {"to nobody", 77, "эй", "Нет такого капитана"},
        {"empty", 2, "   ", "Пустое письмо не отправить"},
        {"only controls", 2, "\x1b\n\r", "Пустое письмо не отправить"},
        {"over 200 bytes", 2, longest + "x", "Письмо длиннее 200 байт"},
        {"200 bytes", 2, longest, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Do(a, Social(SocialOp_MailSend, c.to, c.text)), c.refusal ? c.refusal : "");
    }
    // A letter cut at its 200th byte inside a letter loses the broken piece.
    const std::string cyrillic = std::string(199, 'a') + "\xD0";
    // The byte 0xD0 opens a two-byte UTF-8 character whose second byte is missing. The letter is
    // exactly 200 bytes, so it passes the length check, and is kept as the 199 whole characters.
    EXPECT_EQ(Do(a, Social(SocialOp_MailSend, 2, cyrillic)), "");
    const SocialMsg mine = Mail(a);
    EXPECT_EQ(mine.dialogs->at(0).messages->back().text, std::string(199, 'a'));

    // Ten a minute; the eleventh waits for the minute to pass.
    for (int k = 2; k < server::People::LettersPerMinute; ++k)
        EXPECT_EQ(Do(a, Social(SocialOp_MailSend, 2, "письмо " + std::to_string(k))), "") << k;
    // Ten have gone out in this minute: one from the table, the cut one and eight from the loop, k
    // from 2 to 9. The refused rows of the table did not use up any of the ten.
    EXPECT_EQ(Do(a, Social(SocialOp_MailSend, 2, "лишнее")), "Не так часто: не больше 10 писем в минуту");
    now += 60;
    EXPECT_EQ(Do(a, Social(SocialOp_MailSend, 2, "через минуту")), "");
    // Fifty kept per pair: while the other has read none, the fifty-first is refused.
    for (int k = 11; k < static_cast<int>(server::People::LettersPerPair); ++k) {
        // Keeps the loop under the rate limit. The letter after the minute and k from 11 to 19
        // make ten; the clock then moves at 20, 30 and 40, before each further ten. The last, k =
        // 49, is the fiftieth letter.
        if (k % 10 == 0) now += 60;
        EXPECT_EQ(Do(a, Social(SocialOp_MailSend, 2, "ещё " + std::to_string(k))), "") << k;
    }
    // Without this step the next letter would be the eleventh of its minute and would meet the
    // rate limit instead of the limit on the pair.
    now += 60;
    EXPECT_EQ(Do(a, Social(SocialOp_MailSend, 2, "пятьдесят первое")),
              "В переписке 50 непрочитанных писем — дождитесь, пока их прочтут");
    // Once read, the oldest makes room: never more than fifty kept.
    const auto b = game->Join(Cap(2));
    // The target is the account at the other end of the dialog, so this marks captain 1's letters
    // as read and frees the oldest to be dropped.
    EXPECT_EQ(Do(b, Social(SocialOp_MailRead, 1)), "");
    EXPECT_EQ(Do(a, Social(SocialOp_MailSend, 2, "пятьдесят первое")), "");
    server::TownChanges changes;
    game->TakeTownChanges(changes);
    // The changes collected for the store name one letter removed, the oldest of the fifty that
    // gave way to the new one.
    EXPECT_EQ(changes.society.lettersGone.size(), 1u);
}

// The seller of a lot hears that it was bought: at sea at once, or when he joins.
TEST_F(SocietyTest, ALotBoughtIsNoticedToItsSeller) {
    // One packet layout serves each kind of request: for listing, a is the good and n the
    // quantity; for buying, a is the lot's number and the other two are zero.
    const auto auction = [](uint8_t sub, int a, int n, int32_t price) {
        PacketWriter w(C2S_Auction);
        w.U8(sub).U16(static_cast<uint32_t>(a)).U16(static_cast<uint32_t>(n)).I32(price);
        return w.Take();
    };
    Captain seller = Cap(1), buyer = Cap(2);
    for (Captain* c : {&seller, &buyer}) c->estate.ports[7].storeLevel = 1;
    // Thirty of good 1 cover the two lots listed below, of 10 and of 5.
    seller.estate.ports[7].goods = {{1, 30}};
    const auto a = game->Join(seller), b = game->Join(buyer);
    for (const auto s : {a, b}) ASSERT_TRUE(game->Receive(s, Bytes{C2S_Dock}));
    EXPECT_EQ(Do(a, auction(AuctionOp_ListGoods, 1, 10, 300)), "");
    EXPECT_EQ(Do(a, auction(AuctionOp_ListGoods, 1, 5, 200)), "");
    // Empties the seller's social messages, so that what is read after the purchase can only have
    // come from it.
    Take(a, S2C_Social);
    EXPECT_EQ(Do(b, auction(AuctionOp_Buy, 1, 0, 0)), "");
    const auto told = Last<SocialMsg>(a, S2C_Social);
    ASSERT_TRUE(told && told->notices && told->notices->size() == 1u);
    EXPECT_EQ(told->notices->at(0).text,
              std::string("Кэп2 купил ваш лот: ") + server::GoodNameOf(1) + " × 10 за 300 золота");
    // Away, the seller finds the second on joining.
    game->Leave(a);
    // Lots are numbered in the order they were listed, so 2 is the lot of 5 for 200. The price is
    // for the whole lot, not for a piece.
    EXPECT_EQ(Do(b, auction(AuctionOp_Buy, 2, 0, 0)), "");
    // He joins with the same record as at first, which holds no notice: both notices come from
    // what the game itself kept about his account.
    const auto back = game->Join(seller);
    const auto joined = Last<SocialMsg>(back, S2C_Social);
    ASSERT_TRUE(joined && joined->notices && joined->notices->size() == 2u);
    // Notices run from the newest, unlike the letters of a dialog: the second purchase is at 0 and
    // the first has moved to 1.
    EXPECT_EQ(joined->notices->at(0).text,
              std::string("Кэп2 купил ваш лот: ") + server::GoodNameOf(1) + " × 5 за 200 золота");
}

// ---- daily reward --------------------------------------------------------------------------------------

TEST_F(SocietyTest, TheDailyRewardIsTakenOnceADayAndAMissedDayBreaksTheStreak) {
    Captain c = Cap(1, 0);
    c.estate.hull.ammo = {{0, 0}};
    const auto s = game->Join(c);
    const auto first = Last<DailyMsg>(s, S2C_Daily);  // told on joining
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->can);
    ASSERT_TRUE(first->cycle);
    EXPECT_EQ(first->cycle->size(), 7u);
    struct Case {
        const char* name;
        int64_t advance;  // seconds before the claim
        const char* refusal;
        int streak, day;  // after it
        int64_t gold;
        int tokens;
    };
    // The clock starts at 01:00 UTC; the two refused claims come at 02:00 and 10:00 of the same
    // day. The gold is a running total: 200 on the first day, none on the second, 400 more on the
    // third. The fourth day gives a token. Moving two days leaves one without a claim, so the last
    // row is day 1 again and adds 200.
    const Case cases[] = {
        {"first day", 0, nullptr, 1, 1, 200, 0},
        {"again the same day", 3600, "Сегодняшняя награда уже взята — приходите завтра", 1, 1, 200, 0},
        {"late the same day", 8 * 3600, "Сегодняшняя награда уже взята — приходите завтра", 1, 1, 200, 0},
        {"the next day", kDay, nullptr, 2, 2, 200, 0},
        {"the third", kDay, nullptr, 3, 3, 600, 0},
        {"the fourth", kDay, nullptr, 4, 4, 600, 1},
        {"a day missed", 2 * kDay, nullptr, 1, 1, 800, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        now += k.advance;
        EXPECT_EQ(Do(s, Bytes{C2S_Daily, 1}), k.refusal ? k.refusal : "");
        // Asks with op 0, so reading the state after a claim cannot take a reward itself.
        const DailyMsg d = Daily(s, 0);
        EXPECT_FALSE(d.can);
        EXPECT_EQ(d.streak, k.streak);
        EXPECT_EQ(d.day, k.day);
        EXPECT_EQ(d.tokens, k.tokens);
        EXPECT_EQ(Stored()[1].gold, k.gold);
    }
    // The next day it can be taken again; a day later still the streak shows broken.
    now += kDay;
    // The day right after a claim still shows the streak, since it can be continued. Once that day
    // has passed too, the streak reads 0 and the next reward is day 1.
    EXPECT_TRUE(Daily(s, 0).can);
    EXPECT_EQ(Daily(s, 0).streak, 1);
    now += kDay;
    const DailyMsg broken = Daily(s, 0);
    EXPECT_TRUE(broken.can);
    EXPECT_EQ(broken.streak, 0);
    EXPECT_EQ(broken.day, 1);
}

// The day in the cycle and the streak are separate numbers: after the eighth claim in a row the
// day is back at 1, since (8 - 1) % 7 + 1 = 1, while the streak stands at 8.
TEST_F(SocietyTest, TheCycleOfSevenStartsAgainAndTheSeventhDayEarnsItsAchievement) {
    Captain c = Cap(1, 0);
    // Starts the count of this ammunition at zero, so the total checked at the end is what the
    // rewards gave.
    c.estate.hull.ammo = {{0, 0}};
    const auto s = game->Join(c);
    for (int day = 1; day <= 8; ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(Do(s, Bytes{C2S_Daily, 1}), "");
        EXPECT_EQ(Daily(s, 0).day, (day - 1) % 7 + 1);
        now += kDay;
    }
    const Captain kept = Stored()[1];
    EXPECT_EQ(kept.career.dailyStreak, 8);
    // One token comes by the fourth day, as the test above shows, and three more later in the
    // cycle.
    EXPECT_EQ(kept.career.tokens, 1 + 3);
    EXPECT_EQ(kept.estate.hull.ammo.at(0), 20 + 40);
    EXPECT_EQ(kept.gold,
              200 + 400 + 600 + 200 + 200);  // the eighth day is the first again; "Верность" pays 200
    EXPECT_TRUE(kept.career.achievements.count(7));
}

// ---- career --------------------------------------------------------------------------------------------

TEST_F(SocietyTest, ALevelGivesItsSkillPointOnceAndAPointIsSpentWithinTheSkillsRules) {
    Captain c = Cap(1);
    // Experience is set without its points being paid, as in a record older than skill points.
    // Joining pays what is owed: one point each for levels 2 and 3.
    c.xp = server::XpForLevel(3);  // reached before there were points
    const auto s = game->Join(c);
    CaptainMsg book = Book(s);
    EXPECT_EQ(book.level, 3);
    EXPECT_EQ(book.skillPoints, 2);
    ASSERT_TRUE(book.skills);
    EXPECT_EQ(book.skills->size(), 6u);
    // Stored as paid: the next join gives nothing more.
    game->Leave(s);
    const Captain kept = Stored()[1];
    // The highest level already paid is stored with the captain; it is what keeps the next join
    // from paying the two points again.
    EXPECT_EQ(kept.career.levelPaid, 3);
    const auto again = game->Join(kept);
    EXPECT_EQ(Book(again).skillPoints, 2);
    struct Case {
        const char* name;
        int skill;
        const char* refusal;
        int points, rank;  // after it, of skill 6
    };
    // Skills are numbered from 1, so both 0 and 200 are out of range. Refused rows leave the
    // points and the rank as they were.
    const Case cases[] = {
        {"no such skill", 0, "Нет такого навыка", 2, 0},
        {"no such skill above", 200, "Нет такого навыка", 2, 0},
        {"luck", 6, nullptr, 1, 1},
        {"luck again", 6, nullptr, 0, 2},
        {"without a point", 6, "Свободных очков нет — они приходят с уровнем", 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Do(again, Bytes{C2S_SpendSkill, static_cast<uint8_t>(k.skill)}),
                  k.refusal ? k.refusal : "");
        book = Book(again);
        EXPECT_EQ(book.skillPoints, k.points);
        // The list counts from 0 and the skills from 1, so skill 6 is at index 5. Each rank adds
        // 10 to its bonus, and spent equals the rank because no other skill was bought.
        EXPECT_EQ(book.skills->at(5).rank, k.rank);
        EXPECT_EQ(book.skills->at(5).bonus, 10 * k.rank);
        EXPECT_EQ(book.spent, k.rank);
    }
    // A full skill takes no more.
    Captain full = Stored()[1];
    // There are points to spend and the skill is at rank 3, so the refusal comes from the full
    // skill alone, and the five points stay.
    full.career.points = 5;
    full.career.skills[6] = 3;
    const auto f = game->Join(full);
    EXPECT_EQ(Do(f, Bytes{C2S_SpendSkill, 6}), "«Удача» уже в полную силу");
    EXPECT_EQ(Book(f).skillPoints, 5);
}

// Works on a captain directly, without a game: each case starts from a new captain, performs one
// deed and checks the award against what changed in the captain.
TEST(Career, ExperienceBySinkingsSalesAndContractsWithLevelsAndAchievements) {
    struct Case {
        const char* name;
        int64_t xpBefore;
        std::function<server::Award(Captain&)> act;
        int64_t xp;  // the award's, achievements' included
        int levelUp;
        std::vector<std::string> achievements;
    };
    int64_t bonus = 0;
    // Each sum is the deed's own experience plus that of the achievements it earns: a sale of 950
    // gives 9, one per full hundred, and 20 for the first sale, while a sale of 3 still gives 1.
    // The last case starts 25 short of level 5 and earns 5 + 20, so the achievement's part is what
    // carries it over. A levelUp of 0 means no new level.
    const Case cases[] = {
        {"a sloop sunk",
         0,
         [&](Captain& c) { return server::Career::Sank(c, 0, 100, bonus); },
         20 + 50,
         0,
         {"Первая победа"}},
        {"a class-3 hull sunk",
         0,
         [&](Captain& c) { return server::Career::Sank(c, 3, 0, bonus); },
         80 + 50,
         2,
         {"Первая победа"}},
        {"a sale of 950 gold",
         0,
         [](Captain& c) { return server::Career::Sold(c, 5, 950); },
         9 + 20,
         0,
         {"Первая сделка"}},
        {"a sale of nothing much",
         0,
         [](Captain& c) { return server::Career::Sold(c, 1, 3); },
         1 + 20,
         0,
         {"Первая сделка"}},
        {"a contract of 1000",
         0,
         [](Captain& c) { return server::Career::Delivered(c, 1000, 20); },
         70 + 20 + 50,
         2,
         {"Первая сделка", "Слово купца"}},
        {"to level 5 by a sale",
         server::XpForLevel(5) - 25,
         [](Captain& c) { return server::Career::Sold(c, 1, 500); },
         5 + 20,
         5,
         {"Первая сделка", "Бывалый"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Captain c = Cap(1, 0);
        c.xp = k.xpBefore;
        // Pays the points for levels the starting experience already holds. Otherwise they would
        // be paid during the deed and spoil the difference checked below.
        server::Career::PayLevels(c);
        const int pointsBefore = c.career.points;
        const server::Award a = k.act(c);
        EXPECT_EQ(a.xp, k.xp);
        EXPECT_EQ(c.xp, k.xpBefore + k.xp);
        EXPECT_EQ(a.levelUp, k.levelUp);
        std::vector<std::string> got;
        for (const auto& row : a.achievements) got.push_back(row["name"]);
        EXPECT_EQ(got, k.achievements);
        EXPECT_EQ(c.career.points - pointsBefore, server::LevelOf(c.xp) - server::LevelOf(k.xpBefore));
        // Each achievement once: the same deed again earns none.
        EXPECT_TRUE(k.act(c).achievements.empty());
    }
}

// ---- renaming ------------------------------------------------------------------------------------------

TEST_F(SocietyTest, ARenameFollowsTheSignUpsRulesCostsItsPriceAndEveryoneSeesIt) {
    // The gold pays for one rename and not for two: 1500 leaves 500, which is what the last row of
    // the table runs into.
    const auto a = game->Join(Cap(1, 1500));
    const auto b = game->Join(Cap(2));
    // Drops the names sent while joining, so the message read at the end was caused by the rename.
    Take(b, S2C_Names);
    EXPECT_EQ(Book(a).renameCost, 1000);
    struct Case {
        const char* name;
        std::string typed;
        const char* refusal;
    };
    // Length is counted in characters, not bytes: "Ян" is four bytes in UTF-8 and still too short,
    // while "Морской Волк" takes 23 and passes. Names are compared without regard to case, and
    // spaces at the ends are dropped.
    const Case cases[] = {
        {"too short", "Ян", "Имя капитана — от 3 до 16 знаков."},
        {"too long", "Капитан Длинноимённый", "Имя капитана — от 3 до 16 знаков."},
        {"a hidden character", "Кэп\u200b", "Имя не принято: в нём невидимые знаки"},
        {"the own name", "кэп1", "Это и так ваше имя"},
        {"another's, in other case", "КЭП2", "Такое имя капитана уже занято."},
        {"a free one", "  Морской Волк ", nullptr},
        {"again, without the gold", "Другой", "Не хватает золота: новое имя стоит 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Do(a, Rename(c.typed)), c.refusal ? c.refusal : "");
    }
    EXPECT_EQ(Book(a).nick, "Морской Волк");
    EXPECT_EQ(Stored()[1].gold, 500);
    EXPECT_EQ(Stored()[1].nick, "Морской Волк");
    // The other captain's names message carries the new name.
    const auto names = Take(b, S2C_Names);
    ASSERT_FALSE(names.empty());
    // Skips the two leading bytes and then a 32-bit number to reach the first record. The nick is
    // the record's last field, after the final \x01 separator.
    size_t at = 2;
    Wire::U32(names.back(), at);
    const std::string rec = Wire::Str(names.back(), at);
    EXPECT_EQ(rec.substr(rec.rfind('\x01') + 1), "Морской Волк");
    // The name is free again, and the new one taken.
    const auto c = game->Join(Cap(3));
    EXPECT_EQ(Do(c, Rename("Морской волк")), "Такое имя капитана уже занято.");
    EXPECT_EQ(Do(c, Rename("Кэп1")), "");
}

TEST_F(SocietyTest, ARenameTheStoreRefusesIsNotTakenNorPaidFor) {
    std::vector<std::string> asked;
    // Stands in for the store and notes what it is asked. It receives the gold that would be left
    // after paying, 2500 - 1000 = 1500, and its answer decides whether the rename goes through.
    game->UseRenamer([&](int64_t, const std::string& nick, int64_t gold) {
        asked.push_back(nick + " " + std::to_string(gold));
        return nick == "Занятый" ? server::Renamed::Taken : server::Renamed::Ok;
    });
    const auto a = game->Join(Cap(1, 2500));
    EXPECT_EQ(Do(a, Rename("Занятый")), "Такое имя капитана уже занято.");
    EXPECT_EQ(Book(a).nick, "Кэп1");
    EXPECT_EQ(Do(a, Rename("Свободный")), "");
    // The same 1500 both times shows that the refused attempt took no gold.
    EXPECT_EQ(asked, (std::vector<std::string>{"Занятый 1500", "Свободный 1500"}));
    EXPECT_EQ(Stored()[1].gold, 1500);
}

// ---- ratings -------------------------------------------------------------------------------------------

TEST_F(SocietyTest, TheRatingListsTheTopAndTheAskersOwnRowFromACache) {
    server::SocietyWorld w;
    for (int64_t id = 10; id < 80; ++id) {
        server::KnownCaptain k;
        k.nick = "Капитан" + std::to_string(id);
        // The figures are derived from the id so that the orders differ: by kills and by trade the
        // highest id leads, by gold earned the lowest.
        k.kills = static_cast<int>(id);
        k.level = 1 + static_cast<int>(id % 5);
        k.earned = 1000 - id;
        k.traded = id * 3;
        w.Know(id, k);
    }
    game->RestoreSociety(w);
    const auto s = game->Join(Cap(1));  // no sinkings: far below the top
    ASSERT_TRUE(game->Receive(s, Bytes{C2S_Rating}));
    auto r = Last<RatingMsg>(s, S2C_Rating);
    ASSERT_TRUE(r && r->players && r->players->kills);
    const auto& kills = *r->players->kills;
    // Fifty from the top and the asker's own row after them. With ids up to 79, index 49 holds 79
    // - 49 = 30, and index 50 is the captain who asked.
    ASSERT_EQ(kills.size(), 51u);
    EXPECT_EQ(kills[0].nick, "Капитан79");
    EXPECT_EQ(kills[0].kills, 79);
    EXPECT_EQ(kills[49].nick, "Капитан30");
    EXPECT_EQ(kills[50].nick, "Кэп1");
    EXPECT_EQ(kills[50].id, 1);
    EXPECT_EQ(r->players->gold->at(0).nick, "Капитан10");
    EXPECT_EQ(r->players->gold->at(0).earned, 990);
    EXPECT_EQ(r->players->gold->back().nick, "Кэп1");
    EXPECT_EQ(r->players->trade->at(0).traded, 79 * 3);
    ASSERT_TRUE(r->brotherhoods);
    EXPECT_TRUE(r->brotherhoods->empty());
    EXPECT_EQ(r->portsTotal, 1);
}

// ---- a restart ----------------------------------------------------------------------------------------

TEST_F(SocietyTest, ARestartKeepsMailFriendsNoticesTheCareerTheRewardAndTheNewName) {
    test::TempDir dir("kordavea-society");
    std::string error;
    auto db = server::Database::Open(dir / "server.db", error);
    ASSERT_TRUE(db) << error;
    // Pins the schema's number, so a new schema version has to change this line too.
    EXPECT_EQ(server::Database::LatestSchema(), 8);
    int64_t one = 0, two = 0, three = 0;
    ASSERT_EQ(db->CreateAccount("one", "1@x", "Кэп1", "h", Cap(0, 3000), one), server::Database::Created::Ok);
    ASSERT_EQ(db->CreateAccount("two", "2@x", "Кэп2", "h", Cap(0, 3000), two), server::Database::Created::Ok);
    // The login differs from the nick on purpose: the rename to "taken" further down must be
    // refused because of a login.
    ASSERT_EQ(db->CreateAccount("taken", "3@x", "Кэп3", "h", Cap(0, 3000), three),
              server::Database::Created::Ok);
    // Hands the game's pending changes to the database: settled captains go in one call together
    // with the town's changes, the other changed captains in a second.
    const auto store = [&] {
        std::vector<Captain> settled, changed;
        game->TakeSettledCaptains(settled);
        server::TownChanges town;
        game->TakeTownChanges(town);
        ASSERT_TRUE(db->SaveCaptains(settled, town));
        game->TakeChangedCaptains(changed);
        ASSERT_TRUE(db->SaveCaptains(changed));
    };
    // Starts a game as a restart does: an empty one, then the society from the database before
    // anyone joins, then the renamer.
    const auto start = [&] {
        Make();
        game->RestoreSociety(db->LoadSociety());
        // Holds the database variable by reference, so after the file is closed and opened again a
        // rename goes to the database then open.
        game->UseRenamer([&](int64_t account, const std::string& nick, int64_t gold) {
            return db->Rename(account, nick, gold);
        });
    };
    start();
    Captain first = *db->LoadCaptain(one);
    // Just enough experience for level 2, hence one skill point on joining, which is spent below.
    first.xp = server::XpForLevel(2);
    const auto a = game->Join(first), b = game->Join(*db->LoadCaptain(two));
    EXPECT_EQ(Do(a, Social(SocialOp_MailSend, static_cast<int32_t>(two), "Первое")), "");
    EXPECT_EQ(Do(b, Social(SocialOp_MailSend, static_cast<int32_t>(one), "Ответ")), "");
    EXPECT_EQ(Do(a, Social(SocialOp_FriendAdd, static_cast<int32_t>(two))), "");
    EXPECT_EQ(Do(b, Social(SocialOp_FriendAccept, static_cast<int32_t>(one))), "");
    EXPECT_EQ(Do(a, Social(SocialOp_FriendAdd, static_cast<int32_t>(three))), "");  // unanswered
    EXPECT_EQ(Do(a, Bytes{C2S_Daily, 1}), "");
    EXPECT_EQ(Do(a, Bytes{C2S_SpendSkill, 3}), "");
    // The store knows every login and name: another's login is taken, as at sign-up.
    EXPECT_EQ(Do(a, Rename("taken")), "Такое имя капитана уже занято.");
    EXPECT_EQ(Do(a, Rename("Флинт")), "");
    store();
    game->Leave(a);
    game->Leave(b);
    store();
    // Closes the database before it is opened again, so what follows is read from the file and not
    // from the old connection.
    db.reset();

    db = server::Database::Open(dir / "server.db", error);
    ASSERT_TRUE(db) << error;
    start();
    const Captain kept = *db->LoadCaptain(one);
    EXPECT_EQ(kept.nick, "Флинт");
    // The first day's reward added 200 and the new name cost 1000, leaving 2200.
    EXPECT_EQ(kept.gold, 3000 + 200 - 1000);
    EXPECT_EQ(kept.career.skills.at(3), 1);
    EXPECT_EQ(kept.career.points, 0);
    EXPECT_EQ(kept.career.levelPaid, 2);
    const auto again = game->Join(kept);
    const auto mail = Last<SocialMsg>(again, S2C_Social);
    ASSERT_TRUE(mail && mail->dialogs && mail->dialogs->size() == 1u);
    ASSERT_EQ(mail->dialogs->at(0).messages->size(), 2u);
    EXPECT_EQ(mail->dialogs->at(0).messages->at(0).text, "Первое");
    EXPECT_TRUE(mail->dialogs->at(0).messages->at(0).mine);
    EXPECT_EQ(mail->dialogs->at(0).nick, "Кэп2");
    EXPECT_EQ(Nicks(mail->friends), (std::vector<std::string>{"Кэп2", "Кэп3 (ждём)"}));
    // The clock has not moved across the restart, so it is still the day the reward was taken.
    EXPECT_EQ(Do(again, Bytes{C2S_Daily, 1}), "Сегодняшняя награда уже взята — приходите завтра");
    EXPECT_EQ(Book(again).skills->at(2).rank, 1);
    // The other side: his notice of the request he accepted, the letter read, the friend by his new name.
    const auto other = game->Join(*db->LoadCaptain(two));
    const auto theirs = Last<SocialMsg>(other, S2C_Social);
    ASSERT_TRUE(theirs && theirs->notices);
    EXPECT_EQ(theirs->notices->size(), 1u);
    EXPECT_EQ(Nicks(theirs->friends), std::vector<std::string>{"Флинт"});
    EXPECT_EQ(theirs->unread, 0);  // answering read it
    // The third still has the request waiting.
    const auto third = game->Join(*db->LoadCaptain(three));
    const auto asked = Last<SocialMsg>(third, S2C_Social);
    ASSERT_TRUE(asked);
    // The request was sent under the old name and is shown under the new one, so it follows the
    // account and not the nick.
    EXPECT_EQ(Nicks(asked->requests), std::vector<std::string>{"Флинт"});
}

// Asked again and again, the lists are sorted once; a change shows after a few seconds, not at once.
TEST(Ratings, AreRebuiltAtMostEveryFewSeconds) {
    server::SocietyWorld w;
    w.Know(1, {"Первый", 3, 5, 0, 0, 0, 0});
    w.Know(2, {"Вторая", 2, 9, 0, 0, 0, 0});
    server::Ratings r;
    // Gives the nick at the head of the kills list as captain 1 would see it at a given step, or
    // an empty string if the message has no such list.
    const auto first = [&](uint64_t steps) {
        const auto m = MapJson<RatingMsg>(r.Message(w, 1, steps, 3));
        return m && m->players && m->players->kills && !m->players->kills->empty()
                   ? m->players->kills->at(0).nick
                   : std::string();
    };
    EXPECT_EQ(first(0), "Вторая");
    for (uint64_t step = 1; step < 100; ++step) first(step);
    EXPECT_EQ(r.Builds(), 1u);
    // The change is made behind the ratings' back, so Dirty has to tell them. With 20 kills
    // captain 1 passes the 9 of captain 2, but the old order stays until enough steps have gone by
    // since the build at step 0.
    w.captains[1].kills = 20;
    r.Dirty();
    EXPECT_EQ(first(200), "Вторая");  // within the few seconds
    EXPECT_EQ(first(server::Ratings::RebuildSteps), "Первый");
    EXPECT_EQ(r.Builds(), 2u);
    // Without a change nothing is sorted again, however long.
    first(100000);
    // Both conditions are needed for a new build: time passed and a change reported. Here a long
    // time has passed, but Dirty was not called after the second build.
    EXPECT_EQ(r.Builds(), 2u);
}

}  // namespace
