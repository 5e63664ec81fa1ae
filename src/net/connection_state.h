#pragma once
// Connection and session, the on-screen log and diagnostics.
// Lives for the session (a sign-out restarts the scene with a fresh client; a session the server
// ends is put away by ResetSession); the connection fields change on each Connect.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class WebSocket;
}

struct ConnectionState {
    std::shared_ptr<plat::WebSocket> ws;  // the current game connection, or none
    // Replaced connections finishing their close handshake; dropped once closed.
    std::vector<std::shared_ptr<plat::WebSocket>> closing;
    std::string sessionToken;  // never logged
    bool closedByUser = false;
    float lastRecvAt = 0;
    float staleLimit = 6;  // StaleSeconds
    int reconnectAttempt = 0;
    float reconnectAt = -1;
    int pingMs = -1;
    float pingSentAt = -99;
    uint32_t pingStamp = 0;
    // Warnings about what a broken server sends, said once per connection: it sends them again with
    // every message.
    bool saidBadShip = false;   // a snapshot record whose numbers are no numbers
    bool saidBadPlace = false;  // a volley, hit or wreck at a place that is no number
    bool saidBadGood = false;   // a good id the trade packet cannot carry
};

// The six-line on-screen status log with repeats collapsed, and the HUD's news lines.
struct StatusLog {
    std::vector<std::string> log;
    int sameCount = 0;
    std::vector<std::string> newsLines = [] {
        std::vector<std::string> v;
        v.reserve(8);
        return v;
    }();
};

// One record per unknown opcode seen, for the protocol probe.
struct ProbeInfo {
    int32_t seen = 0;
    float lastLog = 0;  // unscaled seconds of the last report
    int32_t dumped = 0;
};

struct Diagnostics {
    std::map<uint8_t, ProbeInfo> probes;
    float lastComplaint = -99;
    bool oldControlStripped = false;
};
