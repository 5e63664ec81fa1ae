// The dispatcher: routes each received packet to the handler of its opcode.
#include <fmt/format.h>

#include <exception>

#include "client/sea_client.h"
#include "net/protocol.h"
#include "platform/log.h"
#include "platform/time.h"

const SeaClient::HandlerTable& SeaClient::Handlers() {
    // Built once. An opcode without an entry is unknown: the probe looks into it when switched on.
    static const HandlerTable table = [] {
        HandlerTable t{};
        // One line per server opcode of the protocol's table, in its order.
        t[S2C_Welcome] = &SeaClient::ReadWelcome;
        t[S2C_Snapshot] = &SeaClient::ReadSnapshot;
        t[S2C_Volley] = &SeaClient::ReadVolley;
        t[S2C_Hits] = &SeaClient::ReadHits;
        t[S2C_Sink] = &SeaClient::ReadSink;
        t[S2C_Chat] = &SeaClient::ReadChat;
        t[S2C_Pong] = &SeaClient::ReadPong;
        t[S2C_Reload] = &SeaClient::ReadReload;
        t[S2C_ServerError] = &SeaClient::ReadServerError;
        t[S2C_Names] = &SeaClient::ReadNames;
        t[S2C_PortState] = &SeaClient::ReadPortState;
        t[S2C_PortResult] = &SeaClient::ReadPortResult;
        t[S2C_Docked] = &SeaClient::ReadDocked;
        t[S2C_BhState] = &SeaClient::ReadBhState;
        t[S2C_BhResult] = &SeaClient::ReadBhResult;
        t[S2C_Captain] = &SeaClient::ReadCaptain;
        t[S2C_Award] = &SeaClient::ReadAward;
        t[S2C_Forts] = &SeaClient::ReadForts;
        t[S2C_Wind] = &SeaClient::ReadWind;
        t[S2C_Siege] = &SeaClient::ReadSiege;
        t[S2C_SiegeEvent] = &SeaClient::ReadSiegeEvent;
        t[S2C_Overview] = &SeaClient::ReadOverview;
        t[S2C_Online] = &SeaClient::ReadOnline;
        t[S2C_Rating] = &SeaClient::ReadRating;
        t[S2C_Tavern] = &SeaClient::ReadTavern;
        t[S2C_Store] = &SeaClient::ReadStore;
        t[S2C_Allies] = &SeaClient::ReadAllies;
        t[S2C_Wrecks] = &SeaClient::ReadWrecks;
        t[S2C_Governor] = &SeaClient::ReadGovernor;
        t[S2C_Diplomacy] = &SeaClient::ReadDiplomacy;
        t[S2C_Auction] = &SeaClient::ReadAuction;
        t[S2C_WorldMap] = &SeaClient::ReadWorldMap;
        t[S2C_Social] = &SeaClient::ReadSocial;
        t[S2C_Production] = &SeaClient::ReadProduction;
        t[S2C_Daily] = &SeaClient::ReadDaily;
        t[S2C_Purse] = &SeaClient::ReadPurse;
        t[S2C_Tables] = &SeaClient::ReadTables;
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
