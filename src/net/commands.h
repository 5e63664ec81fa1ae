#pragma once
// Client-to-server opcodes and the sub-operations of the opcodes that carry one. The builders
// themselves are SeaClient methods (net/commands.cpp).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// ---- opcodes ---------------------------------------------------------------------------------------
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

// Text limits of the text packets, in UTF-8 bytes.
inline constexpr size_t ChatLimit = 200;
inline constexpr size_t RenameLimit = 24;
inline constexpr size_t PaintLimit = 7;
inline constexpr size_t MailLimit = 200;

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

// ---- JSON bodies -----------------------------------------------------------------------------------

// One key of a JSON body: a number (written as a decimal integer) or a text (escaped, quoted).
struct JsonField {
    std::string_view key;
    std::variant<int64_t, std::string> value;
    JsonField(std::string_view k, int64_t v) : key(k), value(v) {}
    JsonField(std::string_view k, int v) : key(k), value(int64_t{v}) {}
    JsonField(std::string_view k, std::string v) : key(k), value(std::move(v)) {}
    JsonField(std::string_view k, const char* v) : key(k), value(std::string(v)) {}
};

// A JSON object without white space, {"name":"…","id":7}; no fields gives {}.
std::string JsonBody(std::initializer_list<JsonField> fields = {});

// The label a command's failure warning names ("ремонт", …); empty for an opcode the client never
// sends. Opcode 10 has two: "покупка орудия" here, "перевооружение" for a re-arm.
std::string_view CommandLabel(uint8_t op);
