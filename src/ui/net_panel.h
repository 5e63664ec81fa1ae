#pragma once
// The network panel (F2): ping, snapshot gap and rate, render delay, inputs sent per second, pending
// steps and the reconciliation figures, with small graphs of ping and snapshot gap. Class-level like
// the frame meter, so it stays shown across a sign-out. The same figures for a whole run go to
// --net-stats as one JSON object.
#include <cstddef>
#include <string>
#include <vector>

#include "net/net_stats.h"

// Snapshot and input rates over windows of at least NetPanel::kRateWindow seconds.
struct NetRates {
    double windowStart = -1;
    long snapshotsAt = 0, inputsAt = 0;  // the counts when the window opened
    long lastSnapshots = 0;              // the count at the last sample
    float snapshotsPerSec = 0, inputsPerSec = 0;
};

struct NetPanel {
    static inline bool Shown = false;
    static constexpr size_t kPingSamples = 30;  // a minute of pings, one every 2 s
    static constexpr size_t kGapSamples = 120;  // the gaps of the last snapshots
    static constexpr double kRateWindow = 1;    // seconds

    using Rates = NetRates;
    static inline Rates rates;

    // Appends v, dropping the oldest beyond cap (no allocation once the history has grown to cap).
    static void Push(std::vector<float>& history, float v, size_t cap);
    // Once a frame at now (unscaled seconds): the rates per second (the snapshot reader keeps the gaps).
    static void Sample(NetStats& net, double now, Rates& r);
    // The run's figures: {"snapshots", "inputsSent", "snapGap", "renderDelay", "pingMs": {"last",
    // "mean"}, "reconcile": {"count", "meanError", "maxError", "snaps"}, "pendingMax"}. The ping
    // figures are null while no pong was measured.
    static std::string Json(const NetStats& net, float snapGap, float renderDelay);
};
