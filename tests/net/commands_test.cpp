// Client-to-server packets: the exact bytes and label of every command, and the cuts and clamps
// that screens rely on.
#include "net/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/sea_client.h"
#include "support/client_env.h"
#include "support/command_samples.h"
#include "support/playing_client.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Commands : public ClientEnv, public test::PlayingClient {};

// n counts copies, not bytes: 200 copies of a Cyrillic letter make 400 bytes in UTF-8.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// The samples are the ones the server's tests feed to the server.
TEST_F(Commands, EveryCommandBuildsItsExactBytesAndLabel) {
    for (const CommandSample& c : CommandSamples()) {
        SCOPED_TRACE(c.name);
        sent.clear();
        c.send(client);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, c.bytes);
        EXPECT_EQ(sent[0].what, c.label);
        // The protocol's layout and label of the opcode, save the re-arm's second label.
        EXPECT_TRUE(protocol::FitsPacket(protocol::C2S, sent[0].bytes));
        if (std::string(c.name) != "rearm") {
            EXPECT_EQ(CommandLabel(sent[0].bytes[0]), c.label);
        }
    }
}

TEST_F(Commands, OpcodesTheClientNeverSendsHaveNoLabel) {
    // 9, 15, 22, 23 and 42 are gaps between the opcodes of the command table above, 44 lies just
    // past its highest, and 0 and 255 are the ends of the byte. A new command that takes one of
    // these numbers must leave this list.
    for (int op : {0, 9, 15, 22, 23, 42, 44, 255})
        EXPECT_TRUE(CommandLabel(static_cast<uint8_t>(op)).empty()) << op;
}

TEST_F(Commands, TradeRemembersTheQuantityAndSkipsAnEmptyTrade) {
    client.Trade(3, 0);  // "−всё" with nothing held
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(client.dock.tradeWaiting, 0);
    // The waiting quantity keeps its sign, so a sale is remembered as a negative number.
    client.Trade(3, -7);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(client.dock.tradeWaiting, -7);
    client.Trade(3, 10);
    // The later trade replaces the waiting quantity and is not added to it: 10, where a sum would
    // give 3.
    EXPECT_EQ(client.dock.tradeWaiting, 10);
}

// Cut to 16 bits a good id would name another good: such a trade is not sent, nor remembered.
TEST_F(Commands, TradeOfAGoodBeyondSixteenBitsSendsNothing) {
    client.dock.tradeWaiting = 4;
    for (const int good : {65536, 65536 + 3, -1, -65536, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(good);
        client.Trade(good, 1);
        client.Trade(good, -3);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(client.dock.tradeWaiting, 4);
    }
    int warnings = 0;
    for (const auto& line : Lines())
        warnings += line.find("не помещается в пакет торговли") != std::string::npos;
    EXPECT_EQ(warnings, 1) << "said once";
    EXPECT_TRUE(Logged("Товар №65536 не помещается в пакет торговли (0…65535): сделку не посылаю"));
    client.Trade(0, 1);
    client.Trade(65535, -1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, (Bytes{7, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(sent[1].bytes, (Bytes{7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Commands, SixteenBitFieldsKeepTheirLowBits) {
    client.out.Store(StoreOp_Take, 70000, 65536 + 3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (Bytes{24, 3, 0x70, 0x11, 3, 0}));
}

TEST_F(Commands, MailTextIsCutToTwoHundredBytes) {
    const struct {
        std::string text;
        size_t bytes;
    } cases[] = {
        {Repeat("ж", 200), 200},        // 400 bytes → the first 100 letters
        {"a" + Repeat("ж", 200), 199},  // never half a letter
        {Repeat("a", 250), 200},
        {"short", 5},
    };
    for (const auto& c : cases) {
        sent.clear();
        client.out.Social(SocialOp_MailSend, 1, c.text);
        ASSERT_EQ(sent.size(), 1u);
        const Bytes& p = sent[0].bytes;
        ASSERT_EQ(p.size(), 7 + c.bytes) << c.text;
        EXPECT_EQ(p[6], c.bytes) << c.text;
        EXPECT_EQ(std::string(p.begin() + 7, p.end()), c.text.substr(0, c.bytes));
    }
}

TEST_F(Commands, JsonBodiesEscapeTextsAndWriteNumbersPlain) {
    EXPECT_EQ(JsonBody(), "{}");
    // Quotes and backslashes gain a backslash, Cyrillic stays as plain UTF-8, and the keys keep
    // the order in which they were given.
    EXPECT_EQ(JsonBody({{"name", R"(Морские "волки" \ юг)"}, {"tag", "MV"}}),
              R"({"name":"Морские \"волки\" \\ юг","tag":"MV"})");
    EXPECT_EQ(JsonBody({{"id", 7}, {"rank", 0}}), R"({"id":7,"rank":0})");
    // This amount does not fit 32 bits, so the number has to stay 64-bit all the way into the
    // text.
    EXPECT_EQ(JsonBody({{"amount", int64_t{-3000000000}}}), R"({"amount":-3000000000})");
}
