#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Network and reconciliation figures for the F2 panel and --net-stats. Lives for the session: the
// figures add up over every connection of it.
struct NetStats {
    long snapshots = 0;   // snapshot messages read
    long inputsSent = 0;  // input messages sent
    long reconciles = 0;  // Reconcile calls
    double errorSum = 0;  // sum of the reconciliation errors (game units)
    float lastError = 0;  // distance between the replayed and the shown position, last call
    float maxError = 0;   // the largest of them
    long snaps = 0;       // 300-unit snaps
    int pendingMax = 0;   // the most pending steps seen
    double pingSum = 0;   // sum of the measured pings (ms)
    long pings = 0;       // pings measured
    float lastPingMs = 0;
    // The last seconds for the panel's graphs: ping (ms) and snapshot gap (s), newest last.
    std::vector<float> pingHistory, gapHistory;
    // Every other ship the snapshots listed, for --net-stats (kept only when it is asked for): where
    // it was first and last seen, in how many snapshots, and its captain's name once known.
    struct Seen {
        float firstX = 0, firstY = 0, lastX = 0, lastY = 0;
        long snapshots = 0;
        std::string nick;
    };
    bool trackOthers = false;
    std::map<uint32_t, Seen> others;
};
