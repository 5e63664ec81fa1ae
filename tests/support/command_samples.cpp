// The exact bytes of every command the client builds (see command_samples.h).
#include "support/command_samples.h"

#include "client/sea_client.h"
#include "net/commands.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends tail's bytes as they are, with no length and no terminator, so head must already carry
// the length of the body. Taking head by value lets a braced byte list be passed and extended in
// place.
Bytes Cat(Bytes head, const std::string& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

// The table is built on the first call and lives to the end of the program; callers share the one
// vector. Building it sends nothing: the lambdas wait for a test to call send, and set up what
// client state they need beyond a fresh client. The bytes are written out instead of taken from
// the builders, so a change of format in a builder shows up as a mismatch.
const std::vector<CommandSample>& CommandSamples() {
    // Numbers wider than a byte go low byte first, negatives in two's complement: trading -7 gives
    // F9 FF FF FF, moving -3 crew FD FF, and 70000 becomes 70 11 01 00. Some rows pin edge cases:
    // an order at -20 goes out as price 0, the name loses its outer spaces and counts 4 UTF-8
    // bytes for 2 letters, and an 8-character paint string is cut to 7. The ping carries 100000,
    // the manual clock's 100 s in milliseconds.
    static const std::vector<CommandSample> samples = {
        {"helm input",
         [](SeaClient& c) {
             // SendInput raises the sequence number before writing it, so 41 here goes out as 42
             // in the four bytes after the opcode.
             c.steer.inputSeq = 41;
             // The fractions travel as signed hundredths in one byte: 0.35 becomes 35 and -1
             // becomes -100, which is 0x9C.
             c.SendInput(0.35f, -1, 0.02f, true);
         },
         {1, 42, 0, 0, 0, 0, 5, 35, 0x9C, 1, 0, 0, 0, 0, 0, 0},
         "управление"},
        {"waypoint input",
         [](SeaClient& c) {
             // Four different bytes make a wrong byte order visible: raised by one, this is
             // 0x01020305 and is sent as 05 03 02 01.
             c.steer.inputSeq = 0x01020304;
             c.steer.autoOn = true;
             // Both coordinates are exact in a 32-bit float, so comparing bytes needs no
             // tolerance: 1234.5 is 0x449A5000, sent as 00 50 9A 44.
             c.steer.autoX = 1234.5f;
             c.steer.autoY = 20000.25f;
             // With a waypoint set the packet carries the two coordinates; 0.7 and 0.3 leave no 70
             // or 30 in it.
             c.SendInput(0.7f, 0.3f, 0.02f, false);
             c.steer.autoOn = false;
         },
         {1, 0x05, 0x03, 0x02, 0x01, 1, 5, 0x00, 0x50, 0x9A, 0x44, 0x80, 0x40, 0x9C, 0x46, 0},
         "управление"},
        {"ping", [](SeaClient& c) { c.MaybePing(true); }, {3, 0xA0, 0x86, 0x01, 0x00}, "отклик"},
        {"chat", [](SeaClient& c) { c.SendChat("ahoy"); }, {2, 4, 'a', 'h', 'o', 'y'}, "сообщение в чат"},
        {"respawn", [](SeaClient& c) { c.Respawn(); }, {4}, "возрождение"},
        {"dock", [](SeaClient& c) { c.out.Request(C2S_Dock); }, {5}, "швартовка"},
        {"undock", [](SeaClient& c) { c.out.Request(C2S_Undock); }, {6}, "отшвартоваться"},
        {"trade buy", [](SeaClient& c) { c.Trade(0x0102, 10); }, {7, 0x02, 0x01, 10, 0, 0, 0}, "торговля"},
        {"trade sell", [](SeaClient& c) { c.Trade(3, -7); }, {7, 3, 0, 0xF9, 0xFF, 0xFF, 0xFF}, "торговля"},
        {"repair", [](SeaClient& c) { c.out.Repair(); }, {8}, "ремонт"},
        {"add guns", [](SeaClient& c) { c.out.BuyCannon(4, false); }, {10, 4, 0}, "покупка орудия"},
        {"rearm", [](SeaClient& c) { c.out.BuyCannon(6, true); }, {10, 6, 1}, "перевооружение"},
        {"bh state", [](SeaClient& c) { c.out.Bh(BhOp_State, JsonBody()); }, {11, 0, 2, 0, '{', '}'}, "братство"},
        {"bh kick",
         [](SeaClient& c) {
             // The two bytes after the operation are the length of the JSON: {"id":12} has 9
             // characters, hence 9, 0.
             c.out.Bh(BhOp_Kick, JsonBody({{"id", 12}}));
         },
         Cat({11, 6, 9, 0}, R"({"id":12})"), "братство"},
        {"tutorial done", [](SeaClient& c) { c.out.Request(C2S_TutorialDone); }, {12}, "обучение пройдено"},
        {"captain", [](SeaClient& c) { c.out.Request(C2S_Captain); }, {13}, "состояние капитана"},
        {"skill", [](SeaClient& c) { c.out.SpendSkill(9); }, {14, 9}, "вложить очко"},
        {"siege tax",
         [](SeaClient& c) {
             // The 25 counts the JSON text, and the keys must come out in the order given here for
             // the bytes to match.
             c.out.Siege(SiegeOp_SetTax, JsonBody({{"portId", 3}, {"percent", 15}}));
         },
         Cat({16, 7, 25, 0}, R"({"portId":3,"percent":15})"), "осада"},
        {"rating", [](SeaClient& c) { c.out.Request(C2S_Rating); }, {17}, "рейтинг"},
        {"tavern hire", [](SeaClient& c) { c.out.Tavern(TavernOp_Hire, 300); }, {18, 1, 0x2C, 0x01}, "таверна"},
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
        {"production", [](SeaClient& c) { c.out.Production(ProdOp_Upgrade, 9); }, {40, 3, 9, 0}, "производство"},
        {"daily state", [](SeaClient& c) { c.out.Daily(DailyOp_State); }, {41, 0}, "награда за вход"},
        {"daily claim", [](SeaClient& c) { c.out.Daily(DailyOp_Claim); }, {41, 1}, "награда за вход"},
        {"paint",
         [](SeaClient& c) { c.SendText(C2S_Paint, "5130a02x", PaintLimit, "покраска"); },
         {43, 7, '5', '1', '3', '0', 'a', '0', '2'},
         "покраска"},
    };
    return samples;
}
