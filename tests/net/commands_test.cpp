// Client-to-server packets: the exact bytes and label of every command, and the cuts and clamps
// that screens rely on.
#include "net/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "support/client_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Commands : public ClientEnv {
  protected:
    void SetUp() override {
        ClientEnv::SetUp();
        client.sendTap = [this](Packet p, const std::string& what) {
            sent.emplace_back(Bytes(p.begin(), p.end()), what);
        };
    }
    SeaClient client;
    std::vector<std::pair<Bytes, std::string>> sent;
};

Bytes Cat(Bytes head, const std::string& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST_F(Commands, EveryCommandBuildsItsExactBytesAndLabel) {
    const struct {
        const char* name;
        std::function<void(SeaClient&)> send;
        Bytes bytes;
        std::string label;
    } cases[] = {
        {"chat", [](SeaClient& c) { c.SendChat("ahoy"); }, {2, 4, 'a', 'h', 'o', 'y'}, "сообщение в чат"},
        {"respawn", [](SeaClient& c) { c.Respawn(); }, {4}, "возрождение"},
        {"dock", [](SeaClient& c) { c.out.Request(C2S_Dock); }, {5}, "швартовка"},
        {"undock", [](SeaClient& c) { c.out.Request(C2S_Undock); }, {6}, "отшвартоваться"},
        {"trade buy", [](SeaClient& c) { c.Trade(0x0102, 10); }, {7, 0x02, 0x01, 10, 0, 0, 0}, "торговля"},
        {"trade sell", [](SeaClient& c) { c.Trade(3, -7); }, {7, 3, 0, 0xF9, 0xFF, 0xFF, 0xFF}, "торговля"},
        {"repair", [](SeaClient& c) { c.out.Repair(); }, {8}, "ремонт"},
        {"add guns", [](SeaClient& c) { c.out.BuyCannon(4, false); }, {10, 4, 0}, "покупка орудия"},
        {"rearm", [](SeaClient& c) { c.out.BuyCannon(6, true); }, {10, 6, 1}, "перевооружение"},
        {"bh state",
         [](SeaClient& c) { c.out.Bh(BhOp_State, JsonBody()); },
         {11, 0, 2, 0, '{', '}'},
         "братство"},
        {"bh kick",
         [](SeaClient& c) {
             c.out.Bh(BhOp_Kick, JsonBody({{"id", 12}}));
         },
         Cat({11, 6, 9, 0}, R"({"id":12})"), "братство"},
        {"tutorial done", [](SeaClient& c) { c.out.Request(C2S_TutorialDone); }, {12}, "обучение пройдено"},
        {"captain", [](SeaClient& c) { c.out.Request(C2S_Captain); }, {13}, "состояние капитана"},
        {"skill", [](SeaClient& c) { c.out.SpendSkill(9); }, {14, 9}, "вложить очко"},
        {"siege tax",
         [](SeaClient& c) {
             c.out.Siege(SiegeOp_SetTax, JsonBody({{"portId", 3}, {"percent", 15}}));
         },
         Cat({16, 7, 25, 0}, R"({"portId":3,"percent":15})"), "осада"},
        {"rating", [](SeaClient& c) { c.out.Request(C2S_Rating); }, {17}, "рейтинг"},
        {"tavern hire",
         [](SeaClient& c) { c.out.Tavern(TavernOp_Hire, 300); },
         {18, 1, 0x2C, 0x01},
         "таверна"},
        {"capital repair", [](SeaClient& c) { c.out.CapitalRepair(); }, {19}, "капитальный ремонт"},
        {"scrap wreck", [](SeaClient& c) { c.out.Request(C2S_ScrapWreck); }, {20}, "списание корпуса"},
        {"switch ship",
         [](SeaClient& c) { c.out.PortCmd(C2S_SwitchShip, 513, "пересадка"); },
         {21, 1, 2},
         "пересадка"},
        {"store put", [](SeaClient& c) { c.out.Store(StoreOp_Put, 5, 260); }, {24, 2, 5, 0, 4, 1}, "склад"},
        {"crew there", [](SeaClient& c) { c.out.MoveCrew(7, 10); }, {25, 7, 0, 10, 0}, "перевод экипажа"},
        {"crew back", [](SeaClient& c) { c.out.MoveCrew(7, -3); }, {25, 7, 0, 0xFD, 0xFF}, "перевод экипажа"},
        {"craft", [](SeaClient& c) { c.out.Make(C2S_Craft, 2, 12, "передел"); }, {26, 2, 12, 0}, "передел"},
        {"rename",
         [](SeaClient& c) { c.SendText(C2S_Rename, " Ёж ", RenameLimit, "смена имени"); },
         {27, 4, 0xD0, 0x81, 0xD0, 0xB6},
         "смена имени"},
        {"deposit", [](SeaClient& c) { c.out.Bank(1000); }, {28, 0xE8, 0x03, 0, 0}, "банк"},
        {"withdraw", [](SeaClient& c) { c.out.Bank(-1000); }, {28, 0x18, 0xFC, 0xFF, 0xFF}, "банк"},
        {"buy ammo", [](SeaClient& c) { c.out.BuyAmmo(2, 50); }, {29, 2, 50, 0}, "покупка ядер"},
        {"set ammo", [](SeaClient& c) { c.out.SetAmmo(3); }, {30, 3, 0, 0}, "выбор ядер"},
        {"governor", [](SeaClient& c) { c.out.Governor(GovOp_Enlist); }, {31, 1}, "губернатор"},
        {"flag", [](SeaClient& c) { c.out.GovernorArg(GovOp_SetFlag, 2); }, {31, 7, 2}, "губернатор"},
        {"war",
         [](SeaClient& c) { c.out.Diplomacy(DiploOp_DeclareWar, 0x1234); },
         {32, 1, 0x34, 0x12},
         "дипломатия"},
        {"order hull",
         [](SeaClient& c) { c.out.PortCmd(C2S_OrderShip, 3, "заказ корпуса"); },
         {33, 3, 0},
         "заказ корпуса"},
        {"claim hull",
         [](SeaClient& c) { c.out.PortCmd(C2S_ClaimShip, 40, "выдача корпуса"); },
         {34, 40, 0},
         "выдача корпуса"},
        {"auction list",
         [](SeaClient& c) { c.out.Auction(AuctionOp_ListGoods, 4, 20, 70000); },
         {35, 1, 4, 0, 20, 0, 0x70, 0x11, 0x01, 0},
         "аукцион"},
        {"auction negative price",
         [](SeaClient& c) { c.out.Auction(AuctionOp_OrderGun, 5, 0, -20); },
         {35, 6, 5, 0, 0, 0, 0, 0, 0, 0},
         "аукцион"},
        {"world map", [](SeaClient& c) { c.out.Request(C2S_WorldMap); }, {36}, "карта мира"},
        {"friend",
         [](SeaClient& c) { c.out.Social(SocialOp_FriendAdd, 77, ""); },
         {37, 1, 77, 0, 0, 0, 0},
         "почта"},
        {"mail",
         [](SeaClient& c) { c.out.Social(SocialOp_MailSend, 5, "hi"); },
         {37, 4, 5, 0, 0, 0, 2, 'h', 'i'},
         "почта"},
        {"cast gun",
         [](SeaClient& c) { c.out.Make(C2S_CastGun, 4, 1, "отливка орудия"); },
         {38, 4, 1, 0},
         "отливка орудия"},
        {"cast ammo",
         [](SeaClient& c) { c.out.Make(C2S_CastAmmo, 1, 1, "отливка ядер"); },
         {39, 1, 1, 0},
         "отливка ядер"},
        {"production",
         [](SeaClient& c) { c.out.Production(ProdOp_Upgrade, 9); },
         {40, 3, 9, 0},
         "производство"},
        {"daily state", [](SeaClient& c) { c.out.Daily(DailyOp_State); }, {41, 0}, "награда за вход"},
        {"daily claim", [](SeaClient& c) { c.out.Daily(DailyOp_Claim); }, {41, 1}, "награда за вход"},
        {"paint",
         [](SeaClient& c) { c.SendText(C2S_Paint, "5130a02x", PaintLimit, "покраска"); },
         {43, 7, '5', '1', '3', '0', 'a', '0', '2'},
         "покраска"},
    };
    for (const auto& c : cases) {
        sent.clear();
        c.send(client);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].first, c.bytes) << c.name;
        EXPECT_EQ(sent[0].second, c.label) << c.name;
        // The label of the opcode's own table entry, save the re-arm's second label.
        if (std::string(c.name) != "rearm") {
            EXPECT_EQ(CommandLabel(sent[0].first[0]), c.label) << c.name;
        }
    }
}

TEST_F(Commands, OpcodesTheClientNeverSendsHaveNoLabel) {
    for (int op : {0, 9, 15, 22, 23, 42, 44, 255})
        EXPECT_TRUE(CommandLabel(static_cast<uint8_t>(op)).empty()) << op;
}

TEST_F(Commands, TradeRemembersTheQuantityAndSkipsAnEmptyTrade) {
    client.Trade(3, 0);  // "−всё" with nothing held
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(client.dock.tradeWaiting, 0);
    client.Trade(3, -7);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(client.dock.tradeWaiting, -7);
    client.Trade(3, 10);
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
    EXPECT_EQ(sent[0].first, (Bytes{7, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(sent[1].first, (Bytes{7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Commands, SixteenBitFieldsKeepTheirLowBits) {
    client.out.Store(StoreOp_Take, 70000, 65536 + 3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, (Bytes{24, 3, 0x70, 0x11, 3, 0}));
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
        const Bytes& p = sent[0].first;
        ASSERT_EQ(p.size(), 7 + c.bytes) << c.text;
        EXPECT_EQ(p[6], c.bytes) << c.text;
        EXPECT_EQ(std::string(p.begin() + 7, p.end()), c.text.substr(0, c.bytes));
    }
}

TEST_F(Commands, JsonBodiesEscapeTextsAndWriteNumbersPlain) {
    EXPECT_EQ(JsonBody(), "{}");
    EXPECT_EQ(JsonBody({{"name", R"(Морские "волки" \ юг)"}, {"tag", "MV"}}),
              R"({"name":"Морские \"волки\" \\ юг","tag":"MV"})");
    EXPECT_EQ(JsonBody({{"id", 7}, {"rank", 0}}), R"({"id":7,"rank":0})");
    EXPECT_EQ(JsonBody({{"amount", int64_t{-3000000000}}}), R"({"amount":-3000000000})");
}
