#pragma once
// The sea side of a loopback game server for tests: the welcome, names and snapshot messages as the
// server sends them, and the server's copy of the own ship, moved by the shared motion model from
// each input message the client sends.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/sea_client.h"
#include "net/wire.h"
#include "ships/motion.h"
#include "support/game_server.h"

namespace test {

inline std::vector<uint8_t> WelcomeAt(uint32_t id, float x, float y, uint8_t cls = 0) {
    PacketWriter w(1);
    w.U32(id).F32(x).F32(y).U16(0).U8(cls).F32(25000).U8(0).U8(0).U16(100).U32(500).Str("Кэп");
    return w.Take();
}

// One names entry: brotherhood tag, nation, role, paint code and captain's name.
struct NameEntry {
    uint32_t id = 0;
    std::string tag;
    int nation = 0, role = -1;
    std::string paint = "0000000", nick;
};

inline std::vector<uint8_t> NamesPacket(const std::vector<NameEntry>& names) {
    PacketWriter w(10);
    w.U8(static_cast<uint8_t>(names.size()));
    for (const NameEntry& n : names)
        w.U32(n.id).Str(n.tag + "\x01" + std::to_string(n.nation) + "\x01" + std::to_string(n.role) + "\x01" +
                        n.paint + "\x01" + n.nick);
    return w.Take();
}

// One ship as a snapshot lists it.
struct SeaShip {
    uint32_t id = 0;
    float x = 0, y = 0, h = 0, v = 0;
    uint8_t cls = 0, flags = 0;
    uint16_t hp = 100, maxHp = 100;
};

inline std::vector<uint8_t> SnapshotOf(uint32_t ack, const std::vector<SeaShip>& ships) {
    PacketWriter w(2);
    w.U32(0).U32(ack).U16(static_cast<uint32_t>(ships.size()));
    for (const SeaShip& s : ships) {
        const auto angle =
            static_cast<uint32_t>(std::lround(double(s.h) / 6.283185307179586 * 65535)) % 65536;
        const auto speed = static_cast<uint16_t>(static_cast<int16_t>(std::lround(s.v)));
        w.U32(s.id).F32(s.x).F32(s.y).U16(angle).U16(speed).U16(s.hp).U16(s.maxHp).U8(s.cls).U8(s.flags);
    }
    return w.Take();
}

// The server's copy of the own ship.
struct ServerShip {
    uint32_t id = 0;
    float x = 0, y = 0, h = 0, v = 0;
    uint32_t ack = 0;
    float speedFactor = 1;  // ≠ 1: a server whose model disagrees with the client's

    static uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    }
    static float F32At(const std::vector<uint8_t>& b, size_t at) {
        const uint32_t u = U32At(b, at);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // One input message: its step is applied and acknowledged; anything else is ignored.
    void Apply(const std::vector<uint8_t>& in, const MotionClass& cls, const MotionWorld& world) {
        if (in.size() != 16 || in[0] != 1) return;
        const uint32_t seq = U32At(in, 1);
        const float dt = float(in[6]) * 0.004f;
        float throttle = 0, rudder = 0;
        if (in[5] == 1) {
            Motion::Autopilot(x, y, h, v, F32At(in, 7), F32At(in, 11), throttle, rudder);
        } else {
            throttle = float(int8_t(in[7])) / 100;
            rudder = float(int8_t(in[8])) / 100;
        }
        MotionClass c = cls;
        c.maxSpeed *= speedFactor;
        Motion::Step(x, y, h, v, throttle, rudder, dt, c, world);
        ack = seq;
    }
    SeaShip Record() const { return SeaShip{id, x, y, h, v, 0, 0}; }
};

// The server's side of one game connection on a thread of its own, until it is destroyed or the
// client leaves: the welcome of `me` and the messages after it, then a short poll of what the client
// sends. Each input message moves the server's ship by the client's own class-0 motion numbers; each
// message of any kind then goes to the hook, which may answer on the peer (from this thread). Ten
// times a second a snapshot lists the own ship and the others of that moment (t: seconds since the
// welcome).
class SeaServer {
  public:
    using Others = std::function<std::vector<SeaShip>(float t)>;
    // One message from the client, with the server's ship after it was applied.
    using OnMessage =
        std::function<void(const std::vector<uint8_t>& in, GamePeer& peer, const ServerShip& me)>;
    struct Script {
        std::vector<std::vector<uint8_t>> afterWelcome{};
        Others others{};
        OnMessage onMessage{};
    };

    SeaServer(GameServer& server, ServerShip me, Script script)
        : thread_([this, &server, me, script = std::move(script)] { Serve(server, me, script); }) {}
    SeaServer(GameServer& server, ServerShip me, std::vector<std::vector<uint8_t>> afterWelcome = {},
              Others others = {})
        : SeaServer(server, me, Script{std::move(afterWelcome), std::move(others), {}}) {}
    ~SeaServer() {
        stop_ = true;
        thread_.join();
    }
    SeaServer(const SeaServer&) = delete;
    SeaServer& operator=(const SeaServer&) = delete;

  private:
    static constexpr auto kPoll = std::chrono::milliseconds(20);
    static constexpr int kPollsPerSnapshot = 5;

    void Serve(GameServer& server, ServerShip me, const Script& script) {
        auto peer = server.WaitConnection(std::chrono::seconds(60));
        if (!peer) return;
        peer->Send(WelcomeAt(me.id, me.x, me.y));
        for (const auto& m : script.afterWelcome) peer->Send(m);
        // An unchanged server moves the ship as the client's tables say.
        const ShipDef& row = SeaClient::Ships.at(0);
        const MotionClass cls{row.maxSpeed, row.accel, row.decel, row.maxTurnRate, row.radius};
        const MotionWorld world;
        float t = 0;
        for (int poll = 0; !stop_ && !peer->Closed(); ++poll) {
            for (const auto& in : peer->Drain()) {
                me.Apply(in, cls, world);
                if (script.onMessage) script.onMessage(in, *peer, me);
            }
            if (poll % kPollsPerSnapshot == 0) {
                t += 0.1f;
                std::vector<SeaShip> listed = script.others ? script.others(t) : std::vector<SeaShip>{};
                listed.push_back(me.Record());
                peer->Send(SnapshotOf(me.ack, listed));
            }
            std::this_thread::sleep_for(kPoll);
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace test
