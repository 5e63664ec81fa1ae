// The dispatcher: routes each received packet to the handler of its opcode.
#include <fmt/format.h>

#include <exception>

#include "client/sea_client.h"
#include "platform/log.h"
#include "platform/time.h"

const SeaClient::HandlerTable& SeaClient::Handlers() {
    // Built once. An opcode without an entry is unknown: the probe looks into it when switched on.
    static const HandlerTable table = [] {
        HandlerTable t{};
        // One line per server opcode, in opcode order.
        t[1] = &SeaClient::ReadWelcome;
        t[2] = &SeaClient::ReadSnapshot;
        t[3] = &SeaClient::ReadVolley;
        t[4] = &SeaClient::ReadHits;
        t[5] = &SeaClient::ReadSink;
        t[6] = &SeaClient::ReadChat;
        t[7] = &SeaClient::ReadPong;
        t[8] = &SeaClient::ReadReload;
        t[9] = &SeaClient::ReadServerError;
        t[10] = &SeaClient::ReadNames;
        t[11] = &SeaClient::ReadPortState;
        t[12] = &SeaClient::ReadPortResult;
        t[13] = &SeaClient::ReadDocked;
        t[14] = &SeaClient::ReadBhState;
        t[15] = &SeaClient::ReadBhResult;
        t[16] = &SeaClient::ReadCaptain;
        t[17] = &SeaClient::ReadAward;
        t[18] = &SeaClient::ReadForts;
        t[19] = &SeaClient::ReadWind;
        t[20] = &SeaClient::ReadSiege;
        t[21] = &SeaClient::ReadSiegeEvent;
        t[22] = &SeaClient::ReadOverview;
        t[24] = &SeaClient::ReadOnline;
        t[25] = &SeaClient::ReadRating;
        t[26] = &SeaClient::ReadTavern;
        t[27] = &SeaClient::ReadStore;
        t[28] = &SeaClient::ReadAllies;
        t[29] = &SeaClient::ReadWrecks;
        t[30] = &SeaClient::ReadGovernor;
        t[31] = &SeaClient::ReadDiplomacy;
        t[32] = &SeaClient::ReadAuction;
        t[33] = &SeaClient::ReadWorldMap;
        t[34] = &SeaClient::ReadSocial;
        t[35] = &SeaClient::ReadProduction;
        t[36] = &SeaClient::ReadDaily;
        t[37] = &SeaClient::ReadPurse;
        t[39] = &SeaClient::ReadTables;
        return t;
    }();
    return table;
}

void SeaClient::OnPacket(Packet packet) {
    Dispatch(packet, Handlers());
}

void SeaClient::Dispatch(Packet packet, const HandlerTable& table) {
    if (packet.empty()) return;
    // Every received packet counts as traffic for the staleness check.
    conn.lastRecvAt = plat::Time::unscaledTime();
    const uint8_t op = packet[0];
    size_t at = 1;
    // A failing handler stops at the error; whatever it assigned before stays, and the session goes on.
    auto report = [&](std::string_view why) {
        plat::log::Error(fmt::format("Не разобрал пакет: опкод {0}, длина {1}. {2}", op, packet.size(), why));
    };
    try {
        if (const Handler handler = table[op]) {
            (this->*handler)(packet, at);
        } else if (config.probeUnknown) {
            Probe(op, packet);
        }
    } catch (const std::exception& e) {  // WireError, JSON errors and the rest of the standard family
        report(e.what());
    } catch (...) {
        report("неизвестная ошибка");
    }
}
