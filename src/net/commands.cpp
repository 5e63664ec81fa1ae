// Client-to-server packets: one builder per command, each building the exact bytes of its opcode
// and handing them to Send. Nothing is queued or retried; the server answers with a state message.
#include "net/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>

#include "client/text.h"
#include "net/outbox.h"
#include "net/wire.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/utf8.h"

// Fields come out in list order, and a repeated key is written twice. For example {{"id", 7},
// {"name", "x"}} gives {"id":7,"name":"x"}.
std::string JsonBody(std::initializer_list<JsonField> fields) {
    std::string out = "{";
    for (const JsonField& f : fields) {
        // The opening brace alone makes the size 1, so the first field gets no comma.
        if (out.size() > 1) out += ',';
        out += '"' + plat::JsonEscape(f.key) + "\":";
        if (const auto* number = std::get_if<int64_t>(&f.value)) {
            out += std::to_string(*number);
        } else {
            out += '"' + plat::JsonEscape(std::get<std::string>(f.value)) + '"';
        }
    }
    return out + "}";
}

// Indexes the table directly with no range check, so the table must have an entry for whatever op
// is passed.
std::string_view CommandLabel(uint8_t op) {
    return protocol::C2S[op].label;
}

// With no sink set the packet is dropped silently, and builders get no result either way. The sink
// runs before Send returns, while the builder's local buffer still exists.
void Outbox::Send(Packet packet, const std::string& what) const {
    if (sink_) sink_(packet, what);
}

void Outbox::Request(uint8_t op) {
    // Compiled out under NDEBUG, where an opcode that needs a payload would go out as one bare
    // byte.
    assert(protocol::FitsPacket(protocol::C2S, std::span<const uint8_t>(&op, 1)));  // a bare request
    const uint8_t packet[] = {op};
    Send(Packet(packet), std::string(CommandLabel(op)));
}

// True means the packet was handed to Send, not that it was delivered. SeaClient::Trade marks a
// trade as waiting only on true, so a refusal must send nothing.
bool Outbox::Trade(int good, int qty) {
    if (qty == 0) return false;  // selling all of nothing is no trade
    // The packet carries the good in 16 bits: a larger id cut to them would trade another good.
    if (good < 0 || good > 0xFFFF) return false;
    PacketWriter w(C2S_Trade);
    // The quantity keeps its sign. Unchecked, good 70000 would be cut to 4464.
    w.U16(static_cast<uint32_t>(good)).I32(qty);
    Send(w.packet(), "торговля");
    return true;
}

void Outbox::Repair() {
    Request(C2S_Repair);
}

void Outbox::CapitalRepair() {
    Request(C2S_CapitalRepair);
}

void Outbox::SpendSkill(int skill) {
    PacketWriter w(C2S_SpendSkill);
    w.U8(static_cast<uint8_t>(skill));
    Send(w.packet(), "вложить очко");
}

// The count travels as a signed 16-bit number, so negatives survive but the range is -32768 to
// 32767: 40000 would arrive as -25536.
void Outbox::MoveCrew(int fleetId, int count) {
    PacketWriter w(C2S_MoveCrew);
    w.U16(static_cast<uint32_t>(fleetId)).I16(static_cast<int16_t>(count));
    Send(w.packet(), "перевод экипажа");
}

void Outbox::PortCmd(uint8_t op, int id, const std::string& what) {
    PacketWriter w(op);
    w.U16(static_cast<uint32_t>(id));
    Send(w.packet(), what);
}

void Outbox::Bank(int amount) {
    PacketWriter w(C2S_Bank);
    w.I32(amount);
    Send(w.packet(), "банк");
}

// Here op is the packet's opcode; in Store, Tavern and the like it is a sub-operation byte behind
// a fixed opcode.
void Outbox::Make(uint8_t op, int what, int count, const std::string& label) {
    PacketWriter w(op);
    w.U8(static_cast<uint8_t>(what)).U16(static_cast<uint32_t>(count));
    Send(w.packet(), label);
}

void Outbox::BuyAmmo(int type, int count) {
    PacketWriter w(C2S_BuyAmmo);
    w.U8(static_cast<uint8_t>(type)).U16(static_cast<uint32_t>(count));
    Send(w.packet(), "покупка ядер");
}

void Outbox::SetAmmo(int type) {
    PacketWriter w(C2S_SetAmmo);
    w.U8(static_cast<uint8_t>(type)).U16(0);  // the server reads a fixed 4-byte packet
    Send(w.packet(), "выбор ядер");
}

// One opcode serves both actions and the last byte tells them apart. The label is picked here
// because CommandLabel holds a single text per opcode.
void Outbox::BuyCannon(int type, bool rearm) {
    PacketWriter w(C2S_BuyCannon);
    w.U8(static_cast<uint8_t>(type)).U8(rearm ? 1 : 0);
    Send(w.packet(), rearm ? "перевооружение" : "покупка орудия");
}

void Outbox::Store(int op, int a, int n) {
    PacketWriter w(C2S_Store);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(a)).U16(static_cast<uint32_t>(n));
    Send(w.packet(), "склад");
}

void Outbox::Tavern(int op, int arg) {
    PacketWriter w(C2S_Tavern);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(arg));
    Send(w.packet(), "таверна");
}

void Outbox::Auction(int op, int a, int n, int price) {
    PacketWriter w(C2S_Auction);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(a)).U16(static_cast<uint32_t>(n));
    // A negative price goes out as 0, so -5 becomes 0; the field is written for every
    // sub-operation.
    w.I32(std::max(price, 0));
    Send(w.packet(), "аукцион");
}

void Outbox::Governor(int op) {
    PacketWriter w(C2S_Governor);
    w.U8(static_cast<uint8_t>(op));
    Send(w.packet(), "губернатор");
}

// Same opcode as Governor but one byte longer; the argument has 8 bits, so 256 would arrive as 0.
void Outbox::GovernorArg(int op, int arg) {
    PacketWriter w(C2S_Governor);
    w.U8(static_cast<uint8_t>(op)).U8(static_cast<uint8_t>(arg));
    Send(w.packet(), "губернатор");
}

void Outbox::Production(int op, int arg) {
    PacketWriter w(C2S_Production);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(arg));
    Send(w.packet(), "производство");
}

void Outbox::Diplomacy(int op, int targetId) {
    PacketWriter w(C2S_Diplomacy);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(targetId));
    Send(w.packet(), "дипломатия");
}

void Outbox::Daily(int op) {
    PacketWriter w(C2S_Daily);
    w.U8(static_cast<uint8_t>(op));
    Send(w.packet(), "награда за вход");
}

// The target takes 32 bits here, not 16 as in Diplomacy. Unlike Text, spaces around the message
// are kept.
void Outbox::Social(int op, int32_t targetId, const std::string& text) {
    PacketWriter w(C2S_Social);
    // The server takes at most 200 bytes; a cut inside a letter would send broken UTF-8.
    w.U8(static_cast<uint8_t>(op)).I32(targetId).Str(plat::utf8::CutBytes(text, MailLimit));
    Send(w.packet(), "почта");
}

// The body is passed on as given, without trimming or cutting: a shortened JSON object would no
// longer parse.
void Outbox::Siege(int sub, const std::string& json) {
    PacketWriter w(C2S_Siege);
    w.U8(static_cast<uint8_t>(sub)).Str16(json);
    Send(w.packet(), "осада");
}

void Outbox::Bh(int sub, const std::string& json) {
    PacketWriter w(C2S_Brotherhood);
    w.U8(static_cast<uint8_t>(sub)).Str16(json);
    Send(w.packet(), "братство");
}

// Trimming comes first, so outer spaces don't use up the limit. The limit counts bytes, not
// letters: with 5, a Cyrillic word keeps two letters (4 bytes). Text that trims to nothing is
// still sent.
void Outbox::Text(uint8_t op, std::string_view text, size_t limit, const std::string& what) {
    const std::string bytes = text::Trim(text);
    PacketWriter w(op);
    w.Str(plat::utf8::CutBytes(bytes, limit));  // never ends in a partial character
    Send(w.packet(), what);
}
