// libFuzzer target: the game server's handling of client messages. The input is split into
// messages (a uint16 length, then that many bytes; a length of 0 is one fixed step of the sea) and
// fed to one joined session beside a second, well-behaved one. Nothing may crash, leak or trip a
// sanitizer; a refused message ends only its own session; every ship stays a number inside the sea.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/wire.h"
#include "server/sim/game.h"

namespace {

// Port 7 lies a little off the training waters' centre, where new captains start, so docking and
// the market are within reach of a fuzzed session.
const char* kWorld = R"({
  "worldSize": 17500, "worldSizeUnits": 25000, "scale": 0.7, "bayLength": 1000,
  "ports": [{"id": 7, "name": "Тихая", "nation": "Англия", "x": 4270, "z": 4200, "xUnits": 6100, "yUnits": 6000}],
  "islands": [
    {"portId": 0, "cx": 4900, "cz": 4200, "radius": 350, "cxUnits": 7000, "cyUnits": 6000, "radiusUnits": 500,
     "blobs": [{"x": 4900, "z": 4200, "r": 350, "xUnits": 7000, "yUnits": 6000, "rUnits": 500}]}
  ]
})";

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    server::GameConfig config;
    config.worldText = kWorld;
    config.snapshotHz = 25;
    config.bots = 4;  // a few computer ships, so their combat runs beside the fuzzed captain
    server::Game game(config);
    Check(game.Ready());
    server::Captain fuzzed, bystander;
    fuzzed.accountId = 1;
    fuzzed.nick = "Кэп";
    fuzzed.gold = 5000;
    bystander.accountId = 2;
    bystander.nick = "Сосед";
    auto session = game.Join(fuzzed);
    const auto other = game.Join(bystander);
    std::vector<server::Game::Outgoing> out;
    std::vector<server::Captain> captains;
    uint32_t otherSeq = 0;
    int ticks = 0;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = size_t{data[at]} | size_t{data[at + 1]} << 8;
        at += 2;
        if (n == 0) {
            // Enough steps for the markets' recovery and the wind to run, not so many that one
            // input takes seconds.
            if (++ticks > 3000) continue;
            PacketWriter in(1);
            in.U32(++otherSeq).U8(0).U8(5).I8(100).I8(30).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
            Check(game.Receive(other, in.packet()));
            game.Tick();
        } else {
            const size_t len = std::min(n, size - at);
            if (!game.Receive(session, std::span<const uint8_t>(data + at, len))) {
                Check(!game.Why().empty());
                game.Leave(session);
                session = game.Join(fuzzed);
            }
            at += len;
        }
        game.TakeOutgoing(out);
        for (const auto& o : out) Check(!o.bytes.empty());
        out.clear();
        game.TakeSettledCaptains(captains);
        game.TakeChangedCaptains(captains);
        for (const auto& c : captains) Check(c.gold >= 0);
        captains.clear();
    }
    for (const auto& s : game.Ships()) {
        Check(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.heading) && std::isfinite(s.speed));
        Check(s.x >= 0 && s.x <= 25000 && s.y >= 0 && s.y <= 25000);
    }
    size_t players = 0;
    for (const auto& s : game.Ships()) players += s.bot ? 0 : 1;
    Check(players == 2);
    return 0;
}
