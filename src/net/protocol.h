#pragma once
// The game protocol as both ends speak it: every opcode of each direction by name, the layout rule
// of its payload and its label, plus the text limits and the sub-operations of the commands that
// carry one. The client's dispatcher and command builders and the server's handler read these
// tables, so a message cannot be one length at one end and another at the other.
//   opcodes          C2S_* (client to server), S2C_* (server to client)
//   close codes      Close* (the server's own codes that end a session)
//   layouts          the payload rules and Fits
//   tables           C2SMessages, S2CMessages and their opcode-indexed copies
//   sub-operations   the first payload byte of the commands that have one
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// ---- opcodes: client to server ---------------------------------------------------------------------
inline constexpr uint8_t C2S_Input = 1;
inline constexpr uint8_t C2S_Chat = 2;
inline constexpr uint8_t C2S_Ping = 3;
inline constexpr uint8_t C2S_Respawn = 4;
inline constexpr uint8_t C2S_Dock = 5;
inline constexpr uint8_t C2S_Undock = 6;
inline constexpr uint8_t C2S_Trade = 7;
inline constexpr uint8_t C2S_Repair = 8;
inline constexpr uint8_t C2S_BuyCannon = 10;
inline constexpr uint8_t C2S_Brotherhood = 11;
inline constexpr uint8_t C2S_TutorialDone = 12;
inline constexpr uint8_t C2S_Captain = 13;
inline constexpr uint8_t C2S_SpendSkill = 14;
inline constexpr uint8_t C2S_Siege = 16;
inline constexpr uint8_t C2S_Rating = 17;
inline constexpr uint8_t C2S_Tavern = 18;
inline constexpr uint8_t C2S_CapitalRepair = 19;
inline constexpr uint8_t C2S_ScrapWreck = 20;
inline constexpr uint8_t C2S_SwitchShip = 21;
inline constexpr uint8_t C2S_Store = 24;
inline constexpr uint8_t C2S_MoveCrew = 25;
inline constexpr uint8_t C2S_Craft = 26;
inline constexpr uint8_t C2S_Rename = 27;
inline constexpr uint8_t C2S_Bank = 28;
inline constexpr uint8_t C2S_BuyAmmo = 29;
inline constexpr uint8_t C2S_SetAmmo = 30;
inline constexpr uint8_t C2S_Governor = 31;
inline constexpr uint8_t C2S_Diplomacy = 32;
inline constexpr uint8_t C2S_OrderShip = 33;
inline constexpr uint8_t C2S_ClaimShip = 34;
inline constexpr uint8_t C2S_Auction = 35;
inline constexpr uint8_t C2S_WorldMap = 36;
inline constexpr uint8_t C2S_Social = 37;
inline constexpr uint8_t C2S_CastGun = 38;
inline constexpr uint8_t C2S_CastAmmo = 39;
inline constexpr uint8_t C2S_Production = 40;
inline constexpr uint8_t C2S_Daily = 41;
inline constexpr uint8_t C2S_Paint = 43;

// ---- opcodes: server to client ---------------------------------------------------------------------
inline constexpr uint8_t S2C_Welcome = 1;
inline constexpr uint8_t S2C_Snapshot = 2;
inline constexpr uint8_t S2C_Volley = 3;
inline constexpr uint8_t S2C_Hits = 4;
inline constexpr uint8_t S2C_Sink = 5;
inline constexpr uint8_t S2C_Chat = 6;
inline constexpr uint8_t S2C_Pong = 7;
inline constexpr uint8_t S2C_Reload = 8;
inline constexpr uint8_t S2C_ServerError = 9;
inline constexpr uint8_t S2C_Names = 10;
inline constexpr uint8_t S2C_PortState = 11;
inline constexpr uint8_t S2C_PortResult = 12;
inline constexpr uint8_t S2C_Docked = 13;
inline constexpr uint8_t S2C_BhState = 14;
inline constexpr uint8_t S2C_BhResult = 15;
inline constexpr uint8_t S2C_Captain = 16;
inline constexpr uint8_t S2C_Award = 17;
inline constexpr uint8_t S2C_Forts = 18;
inline constexpr uint8_t S2C_Wind = 19;
inline constexpr uint8_t S2C_Siege = 20;
inline constexpr uint8_t S2C_SiegeEvent = 21;
inline constexpr uint8_t S2C_Overview = 22;
inline constexpr uint8_t S2C_Online = 24;
inline constexpr uint8_t S2C_Rating = 25;
inline constexpr uint8_t S2C_Tavern = 26;
inline constexpr uint8_t S2C_Store = 27;
inline constexpr uint8_t S2C_Allies = 28;
inline constexpr uint8_t S2C_Wrecks = 29;
inline constexpr uint8_t S2C_Governor = 30;
inline constexpr uint8_t S2C_Diplomacy = 31;
inline constexpr uint8_t S2C_Auction = 32;
inline constexpr uint8_t S2C_WorldMap = 33;
inline constexpr uint8_t S2C_Social = 34;
inline constexpr uint8_t S2C_Production = 35;
inline constexpr uint8_t S2C_Daily = 36;
inline constexpr uint8_t S2C_Purse = 37;
inline constexpr uint8_t S2C_Tables = 39;

// Close codes of the game connection beside WebSocket's own: each ends the session for good (the
// client returns to the login window and does not reconnect); any other code is a lost connection.
inline constexpr uint16_t CloseAuth = 4001;        // the token is not (or no longer) valid
inline constexpr uint16_t CloseOldVersion = 4002;  // the server speaks another protocol version
inline constexpr uint16_t CloseElsewhere = 4003;   // the captain signed in on another device

// Text limits of the text packets, in UTF-8 bytes (their frames would allow 255).
inline constexpr size_t ChatLimit = 200;
inline constexpr size_t RenameLimit = 24;
inline constexpr size_t PaintLimit = 7;
inline constexpr size_t MailLimit = 200;

namespace protocol {

// ---- layouts ---------------------------------------------------------------------------------------

// How long a payload (the bytes after the opcode) may be. Every rule but AtLeast fixes the length
// from the payload itself, so a payload that does not fit is malformed whatever its fields say.
enum class Shape : uint8_t {
    None,       // no such message
    Fixed,      // exactly `head` bytes
    Optional,   // `head` bytes, then up to `unit` more
    Text8,      // `head` bytes, then a uint8 length n and exactly n bytes
    Text16,     // `head` bytes, then a uint16 length n and exactly n bytes
    Records8,   // `head` bytes ending in a uint8 count n, then exactly n records of `unit` bytes
    Records16,  // the same with a uint16 count
    AtLeast,    // `head` bytes or more; the handler reads the variable rest
};

struct Layout {
    Shape shape = Shape::None;
    uint16_t head = 0;
    uint16_t unit = 0;
};

constexpr Layout Fixed(uint16_t n) {
    return {Shape::Fixed, n, 0};
}
constexpr Layout Optional(uint16_t head, uint16_t more) {
    return {Shape::Optional, head, more};
}
constexpr Layout Text8(uint16_t before = 0) {
    return {Shape::Text8, before, 0};
}
constexpr Layout Text16(uint16_t before = 0) {
    return {Shape::Text16, before, 0};
}
constexpr Layout Records8(uint16_t head, uint16_t record) {
    return {Shape::Records8, head, record};
}
constexpr Layout Records16(uint16_t head, uint16_t record) {
    return {Shape::Records16, head, record};
}
constexpr Layout AtLeast(uint16_t n) {
    return {Shape::AtLeast, n, 0};
}

// Whether a payload has the length its layout allows.
constexpr bool Fits(const Layout& l, std::span<const uint8_t> payload) {
    const size_t n = payload.size();
    switch (l.shape) {
        case Shape::None:
            return false;
        case Shape::Fixed:
            return n == l.head;
        case Shape::Optional:
            return n >= l.head && n <= size_t{l.head} + l.unit;
        case Shape::Text8:
            return n >= size_t{l.head} + 1 && n == size_t{l.head} + 1 + payload[l.head];
        case Shape::Text16:
            return n >= size_t{l.head} + 2 &&
                   n == size_t{l.head} + 2 + (size_t{payload[l.head]} | size_t{payload[l.head + 1]} << 8);
        case Shape::Records8:
            return l.head >= 1 && n >= l.head && n == l.head + size_t{payload[l.head - 1]} * l.unit;
        case Shape::Records16:
            return l.head >= 2 && n >= l.head &&
                   n == l.head + (size_t{payload[l.head - 2]} | size_t{payload[l.head - 1]} << 8) * l.unit;
        case Shape::AtLeast:
            return n >= l.head;
    }
    return false;
}

// The fewest payload bytes a layout allows (an empty text, no records).
constexpr size_t Shortest(const Layout& l) {
    switch (l.shape) {
        case Shape::Text8:
            return size_t{l.head} + 1;
        case Shape::Text16:
            return size_t{l.head} + 2;
        default:
            return l.head;
    }
}

// ---- tables ----------------------------------------------------------------------------------------

struct Message {
    uint8_t op = 0;
    Layout layout;
    // Client to server: the Russian label a failed send names. Server to client: a short name for
    // logs and tests.
    std::string_view label;
};

// Client to server, in opcode order. Opcodes 9, 15, 22, 23, 42 and above 43 are not used.
inline constexpr Message C2SMessages[] = {
    {C2S_Input, Fixed(15), "управление"},  // seq, waypoint flag, step units, then 9 bytes either way
    {C2S_Chat, Text8(), "сообщение в чат"},
    {C2S_Ping, Fixed(4), "отклик"},
    {C2S_Respawn, Fixed(0), "возрождение"},
    {C2S_Dock, Fixed(0), "швартовка"},
    {C2S_Undock, Fixed(0), "отшвартоваться"},
    {C2S_Trade, Fixed(6), "торговля"},  // uint16 good, int32 quantity
    {C2S_Repair, Fixed(0), "ремонт"},
    {C2S_BuyCannon, Fixed(2), "покупка орудия"},  // a re-arm is sent as "перевооружение"
    {C2S_Brotherhood, Text16(1), "братство"},     // sub-op, JSON
    {C2S_TutorialDone, Fixed(0), "обучение пройдено"},
    {C2S_Captain, Fixed(0), "состояние капитана"},
    {C2S_SpendSkill, Fixed(1), "вложить очко"},
    {C2S_Siege, Text16(1), "осада"},  // sub-op, JSON
    {C2S_Rating, Fixed(0), "рейтинг"},
    {C2S_Tavern, Fixed(3), "таверна"},  // sub-op, uint16 argument
    {C2S_CapitalRepair, Fixed(0), "капитальный ремонт"},
    {C2S_ScrapWreck, Fixed(0), "списание корпуса"},
    {C2S_SwitchShip, Fixed(2), "пересадка"},
    {C2S_Store, Fixed(5), "склад"},               // sub-op, uint16 a, uint16 n
    {C2S_MoveCrew, Fixed(4), "перевод экипажа"},  // uint16 fleet ship, int16 count
    {C2S_Craft, Fixed(3), "передел"},             // recipe, uint16 count
    {C2S_Rename, Text8(), "смена имени"},
    {C2S_Bank, Fixed(4), "банк"},
    {C2S_BuyAmmo, Fixed(3), "покупка ядер"},
    {C2S_SetAmmo, Fixed(3), "выбор ядер"},         // ammo type, two zero bytes
    {C2S_Governor, Optional(1, 1), "губернатор"},  // sub-op, and the flag's index for SetFlag
    {C2S_Diplomacy, Fixed(3), "дипломатия"},       // sub-op, uint16 target
    {C2S_OrderShip, Fixed(2), "заказ корпуса"},
    {C2S_ClaimShip, Fixed(2), "выдача корпуса"},
    {C2S_Auction, Fixed(9), "аукцион"},  // sub-op, uint16 a, uint16 n, int32 price
    {C2S_WorldMap, Fixed(0), "карта мира"},
    {C2S_Social, Text8(5), "почта"},  // sub-op, int32 target, text
    {C2S_CastGun, Fixed(3), "отливка орудия"},
    {C2S_CastAmmo, Fixed(3), "отливка ядер"},
    {C2S_Production, Fixed(3), "производство"},  // sub-op, uint16 argument
    {C2S_Daily, Fixed(1), "награда за вход"},
    {C2S_Paint, Text8(), "покраска"},
};

// Server to client, in opcode order. Opcodes 0, 23, 38 and above 39 are not used.
inline constexpr Message S2CMessages[] = {
    // id, place, heading, a spare byte, world size, class, cannon, hull, gold, then the nick
    {S2C_Welcome, Text8(27), "приветствие"},
    {S2C_Snapshot, Records16(10, 22), "снимок"},  // step, ack, count, ship records
    {S2C_Volley, Fixed(26), "залп"},
    {S2C_Hits, Records8(1, 19), "попадания"},
    {S2C_Sink, Fixed(14), "потопление"},
    {S2C_Chat, AtLeast(2), "строка чата"},  // author, line: two short texts
    {S2C_Pong, Fixed(4), "ответ на отклик"},
    {S2C_Reload, Fixed(4), "перезарядка"},
    {S2C_ServerError, Text8(), "ошибка сервера"},
    {S2C_Names, AtLeast(1), "имена"},  // count, then id and short text each
    {S2C_PortState, Text16(), "состояние порта"},
    {S2C_PortResult, Text16(), "итог в порту"},
    {S2C_Docked, Fixed(2), "швартовка"},
    {S2C_BhState, Text16(), "братство"},
    {S2C_BhResult, Text16(), "итог братства"},
    {S2C_Captain, Text16(), "капитан"},
    {S2C_Award, Text16(), "награда"},
    {S2C_Forts, Text16(), "форты"},
    {S2C_Wind, Fixed(2), "ветер"},
    {S2C_Siege, Text16(), "осады"},
    {S2C_SiegeEvent, Text16(), "событие осады"},
    {S2C_Overview, Text16(), "обзор портов"},
    {S2C_Online, Fixed(4), "в море"},  // players, bots
    {S2C_Rating, Text16(), "рейтинг"},
    {S2C_Tavern, Text16(), "таверна"},
    {S2C_Store, Text16(), "склад"},
    {S2C_Allies, Records8(1, 4), "союзники"},
    {S2C_Wrecks, Records8(1, 12), "обломки"},
    {S2C_Governor, Text16(), "губернатор"},
    {S2C_Diplomacy, Text16(), "дипломатия"},
    {S2C_Auction, Text16(), "аукцион"},
    {S2C_WorldMap, Text16(), "карта мира"},
    {S2C_Social, Text16(), "друзья и почта"},
    {S2C_Production, Text16(), "производство"},
    {S2C_Daily, Text16(), "награда за вход"},
    {S2C_Purse, Fixed(6), "кошелёк"},  // gold, tokens
    {S2C_Tables, Text16(), "таблицы"},
};

using Table = std::array<Message, 256>;

// A list as a table indexed by opcode; an opcode the list lacks has the empty entry (Shape::None).
template <size_t N>
constexpr Table ByOpcode(const Message (&list)[N]) {
    Table t{};
    for (const Message& m : list) t[m.op] = m;
    return t;
}

template <size_t N>
constexpr bool OrderedAndKnown(const Message (&list)[N]) {
    for (size_t k = 0; k < N; ++k) {
        if (list[k].op == 0 || list[k].layout.shape == Shape::None || list[k].label.empty()) return false;
        if (k > 0 && list[k].op <= list[k - 1].op) return false;
    }
    return true;
}
static_assert(OrderedAndKnown(C2SMessages), "one entry per opcode, in order, each with a layout and a label");
static_assert(OrderedAndKnown(S2CMessages), "one entry per opcode, in order, each with a layout and a label");

inline constexpr Table C2S = ByOpcode(C2SMessages);
inline constexpr Table S2C = ByOpcode(S2CMessages);

// Whether a whole packet (opcode first) is a message the table knows, of a length it allows.
constexpr bool FitsPacket(const Table& table, std::span<const uint8_t> packet) {
    return !packet.empty() && Fits(table[packet[0]].layout, packet.subspan(1));
}

}  // namespace protocol

// ---- sub-operations (the first payload byte; 0 always asks for the current state) -------------------

// Brotherhood, opcode 11, with a JSON body.
inline constexpr uint8_t BhOp_State = 0;     // {}
inline constexpr uint8_t BhOp_Create = 1;    // "name", "tag"
inline constexpr uint8_t BhOp_Invite = 2;    // "nick"
inline constexpr uint8_t BhOp_Accept = 3;    // {}
inline constexpr uint8_t BhOp_Decline = 4;   // {}
inline constexpr uint8_t BhOp_Leave = 5;     // {}
inline constexpr uint8_t BhOp_Kick = 6;      // "id"
inline constexpr uint8_t BhOp_SetRank = 7;   // "id", "rank"
inline constexpr uint8_t BhOp_Deposit = 8;   // "amount"
inline constexpr uint8_t BhOp_Withdraw = 9;  // "amount"
inline constexpr uint8_t BhOp_Approve = 11;  // "captainId"
inline constexpr uint8_t BhOp_Reject = 12;   // "captainId"

// Sieges, opcode 16, with a JSON body.
inline constexpr uint8_t SiegeOp_State = 0;    // {}
inline constexpr uint8_t SiegeOp_Declare = 1;  // "portId"
inline constexpr uint8_t SiegeOp_Join = 2;     // "portId"
inline constexpr uint8_t SiegeOp_Claim = 3;    // "spoil"
inline constexpr uint8_t SiegeOp_Cancel = 4;   // no screen sends it
inline constexpr uint8_t SiegeOp_Fortify = 5;  // "portId"
inline constexpr uint8_t SiegeOp_Collect = 6;  // "portId"
inline constexpr uint8_t SiegeOp_SetTax = 7;   // "portId", "percent"
inline constexpr uint8_t SiegeOp_Land = 8;     // {}

// Tavern, opcode 18, uint16 argument.
inline constexpr uint8_t TavernOp_State = 0;
inline constexpr uint8_t TavernOp_Hire = 1;  // sailors to hire
inline constexpr uint8_t TavernOp_Take = 2;
inline constexpr uint8_t TavernOp_Abandon = 3;
inline constexpr uint8_t TavernOp_Deliver = 4;

// Warehouse, opcode 24, fields a and n.
inline constexpr uint8_t StoreOp_State = 0;
inline constexpr uint8_t StoreOp_Build = 1;
inline constexpr uint8_t StoreOp_Put = 2;       // good id, quantity
inline constexpr uint8_t StoreOp_Take = 3;      // good id, quantity
inline constexpr uint8_t StoreOp_PutGuns = 4;   // cannon type on the ship
inline constexpr uint8_t StoreOp_TakeGuns = 5;  // cannon type

// Governor, opcode 31; only SetFlag carries an argument byte.
inline constexpr uint8_t GovOp_State = 0;
inline constexpr uint8_t GovOp_Enlist = 1;
inline constexpr uint8_t GovOp_Resign = 2;
inline constexpr uint8_t GovOp_Take = 3;
inline constexpr uint8_t GovOp_Deliver = 4;
inline constexpr uint8_t GovOp_EnlistBh = 5;
inline constexpr uint8_t GovOp_ResignBh = 6;
inline constexpr uint8_t GovOp_SetFlag = 7;  // argument: the flag's index
inline constexpr uint8_t GovOp_Pirate = 8;

// Diplomacy, opcode 32, target = the other party's id.
inline constexpr uint8_t DiploOp_State = 0;
inline constexpr uint8_t DiploOp_DeclareWar = 1;
inline constexpr uint8_t DiploOp_OfferPeace = 2;
inline constexpr uint8_t DiploOp_AcceptPeace = 3;
inline constexpr uint8_t DiploOp_OfferAlly = 4;
inline constexpr uint8_t DiploOp_AcceptAlly = 5;
inline constexpr uint8_t DiploOp_BreakAlly = 6;

// Auction, opcode 35, fields a, n and price.
inline constexpr uint8_t AuctionOp_State = 0;
inline constexpr uint8_t AuctionOp_ListGoods = 1;   // good id, quantity, asking price
inline constexpr uint8_t AuctionOp_ListShip = 2;    // fleet ship id, 0, asking price
inline constexpr uint8_t AuctionOp_Buy = 3;         // lot id
inline constexpr uint8_t AuctionOp_Cancel = 4;      // lot id
inline constexpr uint8_t AuctionOp_OrderGoods = 5;  // good id, quantity, offered price
inline constexpr uint8_t AuctionOp_OrderGun = 6;    // cannon type, 0, offered price
inline constexpr uint8_t AuctionOp_OrderShip = 7;   // ship class, 0, offered price
inline constexpr uint8_t AuctionOp_Fill = 8;        // lot id

// People and mail, opcode 37, int32 target and a text.
inline constexpr uint8_t SocialOp_State = 0;
inline constexpr uint8_t SocialOp_FriendAdd = 1;
inline constexpr uint8_t SocialOp_FriendAccept = 2;
inline constexpr uint8_t SocialOp_FriendRemove = 3;
inline constexpr uint8_t SocialOp_MailSend = 4;  // target: the addressee; text: the message
inline constexpr uint8_t SocialOp_MailRead = 5;  // no screen sends it
inline constexpr uint8_t SocialOp_MailDelete = 6;

// Production, opcode 40, uint16 argument.
inline constexpr uint8_t ProdOp_State = 0;
inline constexpr uint8_t ProdOp_Licence = 1;
inline constexpr uint8_t ProdOp_Build = 2;     // the good the new building makes
inline constexpr uint8_t ProdOp_Upgrade = 3;   // building id
inline constexpr uint8_t ProdOp_Demolish = 4;  // building id

// Daily reward, opcode 41.
inline constexpr uint8_t DailyOp_State = 0;
inline constexpr uint8_t DailyOp_Claim = 1;  // today's reward
