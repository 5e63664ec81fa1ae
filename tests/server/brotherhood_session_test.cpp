// Two captains at sea on the real kordavea-server, over its WebSocket: one founds a brotherhood and
// invites the other, who hears of it at once and accepts; the founder sees the new member without
// asking, and the member's deposit reaches the treasury both of them see.
#include "net/protocol.h"
#include "net/records/brotherhood_records.h"
#include "net/records/json_records.h"
#include "net/records/port_records.h"
#include "net/wire.h"
#include "server/seeded_captain.h"
#include "server/server_process.h"
#include "server/shell_fixture.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A captain at sea over one connection, signed in with a token.
struct Sailor {
    Sailor(const stest::ServerProcess& s, const std::string& token) {
        ws = std::make_unique<stest::Ws>(s.port, s.ca, "/ws?t=" + token + "&v=1");
    }
    template <class T, class F>
    std::optional<T> Next(uint8_t op, F&& wanted) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            const auto m = ws->Read(1s);
            if (ws->closed) return std::nullopt;
            if (!m || m->empty() || (*m)[0] != op) continue;
            size_t at = 1;
            if (auto got = MapJson<T>(Wire::Str16(*m, at)); got && wanted(*got)) return got;
        }
        return std::nullopt;
    }
    void Bh(uint8_t op, const std::string& body = "{}") {
        PacketWriter w(C2S_Brotherhood);
        w.U8(op).Str16(body);
        ws->Send(w.Take());
    }
    std::unique_ptr<stest::Ws> ws;
};

std::string TokenOf(const stest::ServerProcess& s, const std::string& path, const nlohmann::json& body) {
    const auto reply = nlohmann::json::parse(stest::Post(s.port, s.ca, path, body.dump()).body);
    EXPECT_EQ(reply["ok"], true) << reply;
    return reply.value("token", "");
}

TEST(BrotherhoodSession, OneFoundsInvitesTheOtherWhoAcceptsAndDepositsAndBothSeeIt) {
    test::TempDir data("kordavea-bh-session");
    const std::string dir = data / "server";
    stest::SeedCaptain(dir, "founder", "Основатель", [](server::Captain& c) { c.gold = 8000; });
    if (HasFatalFailure()) return;
    stest::ServerProcess s(dir, {"--bots", "0"});
    ASSERT_NE(s.port, 0);
    Sailor a(s, TokenOf(s, "/api/login", {{"login", "founder"}, {"password", "founder-pass"}}));
    Sailor b(s, TokenOf(s, "/api/register",
                        {{"login", "sailor"},
                         {"password", "sailor-pass"},
                         {"nick", "Матрос"},
                         {"email", "sailor@example.org"}}));

    a.Bh(BhOp_Create, R"({"name":"Морские волки","tag":"МВ"})");
    const auto founded = a.Next<BhStateMsg>(S2C_BhState, [](const BhStateMsg& m) { return m.inBrotherhood; });
    ASSERT_TRUE(founded);
    EXPECT_EQ(founded->gold, 3000);
    a.Bh(BhOp_Invite, R"({"nick":"Матрос"})");
    // The invited captain is told at sea without asking.
    const auto invited =
        b.Next<BhStateMsg>(S2C_BhState, [](const BhStateMsg& m) { return m.invite.has_value(); });
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->invite->name, "Морские волки");
    EXPECT_EQ(invited->invite->from, "Основатель");
    b.Bh(BhOp_Accept);
    ASSERT_TRUE(b.Next<BhStateMsg>(S2C_BhState, [](const BhStateMsg& m) { return m.inBrotherhood; }));
    const auto joined = a.Next<BhStateMsg>(
        S2C_BhState, [](const BhStateMsg& m) { return m.members && m.members->size() == 2; });
    ASSERT_TRUE(joined);
    // A second acceptance of the same invitation is refused with the text the news line shows.
    b.Bh(BhOp_Accept);
    const auto again = b.Next<PortResultMsg>(S2C_BhResult, [](const PortResultMsg& r) { return !r.ok; });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->error, "Вы уже состоите в братстве");
    // The member's deposit: his gold into the treasury, which the founder sees change.
    b.Bh(BhOp_Deposit, R"({"amount":400})");
    const auto paid = b.Next<BhStateMsg>(S2C_BhState, [](const BhStateMsg& m) { return m.treasury == 400; });
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->gold, 600);
    ASSERT_TRUE(a.Next<BhStateMsg>(S2C_BhState, [](const BhStateMsg& m) { return m.treasury == 400; }));
    a.ws.reset();
    b.ws.reset();
    EXPECT_EQ(s.Stop(), 0);
}

}  // namespace
