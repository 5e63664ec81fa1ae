// Client-to-server packets: one builder per command, each building the exact bytes of its opcode
// and handing them to Send. Nothing is queued or retried; the server answers with a state message.
#include "net/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>

#include "client/sea_client.h"
#include "net/wire.h"
#include "platform/log.h"
#include "platform/utf8.h"

std::string JsonBody(std::initializer_list<JsonField> fields) {
    std::string out = "{";
    for (const JsonField& f : fields) {
        if (out.size() > 1) out += ',';
        out += '"' + SeaClient::Esc(std::string(f.key)) + "\":";
        if (const auto* number = std::get_if<int64_t>(&f.value)) {
            out += std::to_string(*number);
        } else {
            out += '"' + SeaClient::Esc(std::get<std::string>(f.value)) + '"';
        }
    }
    return out + "}";
}

std::string_view CommandLabel(uint8_t op) {
    return protocol::C2S[op].label;
}

void SeaClient::Request(uint8_t op) {
    assert(protocol::FitsPacket(protocol::C2S, std::span<const uint8_t>(&op, 1)));  // a bare request
    const uint8_t packet[] = {op};
    Send(Packet(packet), std::string(CommandLabel(op)));
}

void SeaClient::Trade(int good, int qty) {
    if (qty == 0) return;  // selling all of nothing is no trade
    // The packet carries the good in 16 bits: cut to them, a larger id would buy another good.
    if (good < 0 || good > 0xFFFF) {
        if (!conn.saidBadGood)
            plat::log::Warn(
                fmt::format("Товар №{0} не помещается в пакет торговли (0…65535): сделку не посылаю", good));
        conn.saidBadGood = true;
        return;
    }
    dock.tradeWaiting = qty;
    PacketWriter w(C2S_Trade);
    w.U16(static_cast<uint32_t>(good)).I32(qty);
    Send(w.packet(), "торговля");
}

void SeaClient::Repair() {
    Request(C2S_Repair);
}

void SeaClient::CapitalRepair() {
    Request(C2S_CapitalRepair);
}

void SeaClient::SpendSkill(int skill) {
    PacketWriter w(C2S_SpendSkill);
    w.U8(static_cast<uint8_t>(skill));
    Send(w.packet(), "вложить очко");
}

void SeaClient::MoveCrew(int fleetId, int count) {
    PacketWriter w(C2S_MoveCrew);
    w.U16(static_cast<uint32_t>(fleetId)).I16(static_cast<int16_t>(count));
    Send(w.packet(), "перевод экипажа");
}

void SeaClient::PortCmd(uint8_t op, int id, const std::string& what) {
    PacketWriter w(op);
    w.U16(static_cast<uint32_t>(id));
    Send(w.packet(), what);
}

void SeaClient::Bank(int amount) {
    PacketWriter w(C2S_Bank);
    w.I32(amount);
    Send(w.packet(), "банк");
}

void SeaClient::Make(uint8_t op, int what, int count, const std::string& label) {
    PacketWriter w(op);
    w.U8(static_cast<uint8_t>(what)).U16(static_cast<uint32_t>(count));
    Send(w.packet(), label);
}

void SeaClient::BuyAmmo(int type, int count) {
    PacketWriter w(C2S_BuyAmmo);
    w.U8(static_cast<uint8_t>(type)).U16(static_cast<uint32_t>(count));
    Send(w.packet(), "покупка ядер");
}

void SeaClient::SetAmmo(int type) {
    PacketWriter w(C2S_SetAmmo);
    w.U8(static_cast<uint8_t>(type)).U16(0);  // the server reads a fixed 4-byte packet
    Send(w.packet(), "выбор ядер");
}

void SeaClient::BuyCannon(int type, bool rearm) {
    PacketWriter w(C2S_BuyCannon);
    w.U8(static_cast<uint8_t>(type)).U8(rearm ? 1 : 0);
    Send(w.packet(), rearm ? "перевооружение" : "покупка орудия");
}

void SeaClient::Store(int op, int a, int n) {
    PacketWriter w(C2S_Store);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(a)).U16(static_cast<uint32_t>(n));
    Send(w.packet(), "склад");
}

void SeaClient::Tavern(int op, int arg) {
    PacketWriter w(C2S_Tavern);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(arg));
    Send(w.packet(), "таверна");
}

void SeaClient::Auction(int op, int a, int n, int price) {
    PacketWriter w(C2S_Auction);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(a)).U16(static_cast<uint32_t>(n));
    w.I32(std::max(price, 0));
    Send(w.packet(), "аукцион");
}

void SeaClient::Governor(int op) {
    PacketWriter w(C2S_Governor);
    w.U8(static_cast<uint8_t>(op));
    Send(w.packet(), "губернатор");
}

void SeaClient::GovernorArg(int op, int arg) {
    PacketWriter w(C2S_Governor);
    w.U8(static_cast<uint8_t>(op)).U8(static_cast<uint8_t>(arg));
    Send(w.packet(), "губернатор");
}

void SeaClient::Production(int op, int arg) {
    PacketWriter w(C2S_Production);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(arg));
    Send(w.packet(), "производство");
}

void SeaClient::Diplomacy(int op, int targetId) {
    PacketWriter w(C2S_Diplomacy);
    w.U8(static_cast<uint8_t>(op)).U16(static_cast<uint32_t>(targetId));
    Send(w.packet(), "дипломатия");
}

void SeaClient::Daily(int op) {
    PacketWriter w(C2S_Daily);
    w.U8(static_cast<uint8_t>(op));
    Send(w.packet(), "награда за вход");
}

void SeaClient::Social(int op, int32_t targetId, const std::string& text) {
    PacketWriter w(C2S_Social);
    // The server takes at most 200 bytes; a cut inside a letter would send broken UTF-8.
    w.U8(static_cast<uint8_t>(op)).I32(targetId).Str(plat::utf8::CutBytes(text, MailLimit));
    Send(w.packet(), "почта");
}

void SeaClient::Siege(int sub, const std::string& json) {
    PacketWriter w(C2S_Siege);
    w.U8(static_cast<uint8_t>(sub)).Str16(json);
    Send(w.packet(), "осада");
}

void SeaClient::Bh(int sub, const std::string& json) {
    PacketWriter w(C2S_Brotherhood);
    w.U8(static_cast<uint8_t>(sub)).Str16(json);
    Send(w.packet(), "братство");
}
