#pragma once
// A Game driven as the client drives it: what it sent, kept per session until a test takes it by
// opcode; one command's port result; the newest stored state of every captain. The fixtures of the
// town services and of the society derive from it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/records/json_records.h"
#include "net/records/port_records.h"
#include "net/wire.h"
#include "server/sim/game.h"

namespace stest {

class GameInbox : public ::testing::Test {
  protected:
    using Bytes = std::vector<uint8_t>;
    using SessionId = server::Game::SessionId;

    void Pump() {
        std::vector<server::Game::Outgoing> out;
        game->TakeOutgoing(out);
        for (auto& o : out) inbox[o.session].push_back(std::move(o.bytes));
    }
    // The session's messages of one opcode, oldest first; the others stay for later.
    std::vector<Bytes> Take(SessionId s, uint8_t op) {
        Pump();
        std::vector<Bytes> got, kept;
        for (auto& m : inbox[s]) (m[0] == op ? got : kept).push_back(std::move(m));
        inbox[s] = std::move(kept);
        return got;
    }
    // The newest JSON state message of one opcode, parsed.
    template <class T>
    std::optional<T> Last(SessionId s, uint8_t op) {
        auto msgs = Take(s, op);
        if (msgs.empty()) return std::nullopt;
        size_t at = 1;
        return MapJson<T>(Wire::Str16(msgs.back(), at));
    }
    // One command: its port result (the refusal's text, empty when done).
    std::string Do(SessionId s, const Bytes& packet) {
        EXPECT_TRUE(game->Receive(s, packet)) << game->Why();
        const auto r = Last<PortResultMsg>(s, S2C_PortResult);
        EXPECT_TRUE(r);
        if (!r) return "no answer";
        return r->ok ? std::string() : (r->error.empty() ? "refused" : r->error);
    }
    // The newest stored state of every captain, as the owner would store it.
    std::map<int64_t, server::Captain> Stored() {
        std::vector<server::Captain> got;
        game->TakeSettledCaptains(got);
        game->TakeChangedCaptains(got);
        for (auto& c : got) stored[c.accountId] = c;
        return stored;
    }

    std::unique_ptr<server::Game> game;
    std::map<SessionId, std::vector<Bytes>> inbox;
    std::map<int64_t, server::Captain> stored;
};

}  // namespace stest
