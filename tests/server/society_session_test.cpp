// Two captains at sea on the real kordavea-server, over its WebSocket: one writes to the other and
// asks him to be a friend, the other sees both at once and accepts, each takes the daily reward, and
// the rating lists both; after a restart the mail, the friendship and the reward taken are all there.
#include <set>
#include <thread>

#include "net/protocol.h"
#include "net/records/json_records.h"
#include "net/records/people_records.h"
#include "net/records/port_records.h"
#include "net/wire.h"
#include "server/server_process.h"
#include "server/shell_fixture.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

std::string TextOf(const Bytes& m) {
    size_t at = 1;
    return Wire::Str16(m, at);
}

// A captain signed up once, then at sea over one connection.
struct Sailor {
    Sailor(const stest::ServerProcess& s, const std::string& login, const std::string& nick) {
        const auto reg = nlohmann::json::parse(stest::Post(s.port, s.ca, "/api/register",
                                                           nlohmann::json{{"login", login},
                                                                          {"password", login + "-pass"},
                                                                          {"nick", nick},
                                                                          {"email", login + "@example.org"}}
                                                               .dump())
                                                   .body);
        EXPECT_EQ(reg["ok"], true) << reg;
        token = reg.value("token", "");
        Connect(s);
    }
    // Signed in before: back with the token.
    Sailor(const stest::ServerProcess& s, std::string signedIn) : token(std::move(signedIn)) { Connect(s); }
    void Connect(const stest::ServerProcess& s) {
        ws = std::make_unique<stest::Ws>(s.port, s.ca, "/ws?t=" + token + "&v=1");
        const auto captain = Next(S2C_Captain, [](const std::string&) { return true; });
        if (captain) account = nlohmann::json::parse(*captain).value("accountId", 0);
    }
    // The text of the next message of this opcode that passes the test; none after 10 s.
    template <class F>
    std::optional<std::string> Next(uint8_t op, F&& wanted) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            const auto m = ws->Read(1s);
            if (ws->closed) return std::nullopt;
            if (m && !m->empty() && (*m)[0] == op) {
                const std::string text = TextOf(*m);
                if (wanted(text)) return text;
            }
        }
        return std::nullopt;
    }
    template <class T, class F>
    std::optional<T> NextRecord(uint8_t op, F&& wanted) {
        std::optional<T> got;
        const auto found = Next(op, [&](const std::string& text) {
            got = MapJson<T>(text);
            return got && wanted(*got);
        });
        return found ? got : std::nullopt;
    }
    void Social(uint8_t op, int32_t target, const std::string& text = {}) {
        PacketWriter w(C2S_Social);
        w.U8(op).I32(target).U8(static_cast<uint8_t>(text.size()));
        w.Bytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        ws->Send(w.Take());
    }
    std::string token;
    int account = 0;
    std::unique_ptr<stest::Ws> ws;
};

bool HasLetter(const SocialMsg& m, const std::string& text) {
    if (!m.dialogs) return false;
    for (const auto& d : *m.dialogs)
        if (d.messages)
            for (const auto& l : *d.messages)
                if (l.text == text) return true;
    return false;
}

bool HasFriend(const SocialMsg& m, const std::string& nick, bool waiting) {
    if (!m.friends) return false;
    for (const auto& f : *m.friends)
        if (f.nick == nick && f.waiting == waiting) return true;
    return false;
}

TEST(SocietySession, TwoCaptainsWriteBecomeFriendsTakeTheirRewardAndFindItAllAfterARestart) {
    test::TempDir data("kordavea-society");
    uint16_t port = 0;
    std::string tokens[2];
    {
        stest::ServerProcess s(data / "server", {"--bots", "0"});
        ASSERT_NE(s.port, 0);
        port = s.port;
        Sailor a(s, "first", "Первый"), b(s, "second", "Вторая");
        ASSERT_GT(a.account, 0);
        ASSERT_GT(b.account, 0);
        tokens[0] = a.token;
        tokens[1] = b.token;

        // A letter and a friend request: the other captain sees each without asking.
        a.Social(SocialOp_MailSend, b.account, "Попутного ветра!");
        const auto letter = b.NextRecord<SocialMsg>(
            S2C_Social, [](const SocialMsg& m) { return HasLetter(m, "Попутного ветра!"); });
        ASSERT_TRUE(letter);
        EXPECT_EQ(letter->unread, 1);
        EXPECT_EQ(letter->dialogs->at(0).nick, "Первый");
        a.Social(SocialOp_FriendAdd, b.account);
        const auto asked = b.NextRecord<SocialMsg>(
            S2C_Social, [](const SocialMsg& m) { return m.requests && !m.requests->empty(); });
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->requests->at(0).nick, "Первый");
        b.Social(SocialOp_FriendAccept, a.account);
        ASSERT_TRUE(a.NextRecord<SocialMsg>(
            S2C_Social, [](const SocialMsg& m) { return HasFriend(m, "Вторая", false); }));
        // Accepted once: the second time is refused with the client's text.
        b.Social(SocialOp_FriendAccept, a.account);
        const auto again =
            b.NextRecord<PortResultMsg>(S2C_PortResult, [](const PortResultMsg& r) { return !r.ok; });
        ASSERT_TRUE(again);
        EXPECT_EQ(again->error, "Приглашения нет: его уже приняли или отозвали");

        // Each takes the day's reward once.
        for (Sailor* who : {&a, &b}) {
            who->ws->Send({C2S_Daily, 1});
            const auto d = who->NextRecord<DailyMsg>(S2C_Daily, [](const DailyMsg& m) { return !m.can; });
            ASSERT_TRUE(d);
            EXPECT_EQ(d->streak, 1);
        }
        a.ws->Send({C2S_Daily, 1});
        const auto twice =
            a.NextRecord<PortResultMsg>(S2C_PortResult, [](const PortResultMsg& r) { return !r.ok; });
        ASSERT_TRUE(twice);
        EXPECT_EQ(twice->error, "Сегодняшняя награда уже взята — приходите завтра");

        // Both captains in the rating.
        a.ws->Send({C2S_Rating});
        const auto rating = a.NextRecord<RatingMsg>(S2C_Rating, [](const RatingMsg&) { return true; });
        ASSERT_TRUE(rating && rating->players && rating->players->level);
        std::set<std::string> nicks;
        for (const auto& row : *rating->players->level) nicks.insert(row.nick);
        EXPECT_EQ(nicks, (std::set<std::string>{"Первый", "Вторая"}));
        a.ws.reset();  // closed first: a connection the server closes waits out its close handshake
        b.ws.reset();
        EXPECT_EQ(s.Stop(), 0);
    }
    // After a restart: the letter, the friendship and today's reward taken.
    stest::ServerProcess again(data / "server", {"--bots", "0"}, port);
    ASSERT_NE(again.port, 0);
    Sailor b(again, tokens[1]);
    const auto mail = b.NextRecord<SocialMsg>(S2C_Social, [](const SocialMsg& m) {
        return HasLetter(m, "Попутного ветра!") && HasFriend(m, "Первый", false);
    });
    ASSERT_TRUE(mail);
    const auto daily = b.NextRecord<DailyMsg>(S2C_Daily, [](const DailyMsg&) { return true; });
    ASSERT_TRUE(daily);
    EXPECT_FALSE(daily->can);
    EXPECT_EQ(daily->streak, 1);
    b.ws.reset();
    EXPECT_EQ(again.Stop(), 0);
}

}  // namespace
