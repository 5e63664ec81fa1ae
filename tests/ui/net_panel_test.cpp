/*
 * Runs NetPanel's static functions on hand-filled NetStats, with no window or client. The report
 * from Json is parsed back before checking, so key order and spacing are free to change while
 * names, values and nulls are not. Push and Sample work in place on what the caller passes: Sample
 * carries its earlier counts in NetRates, so one NetRates has to go through successive calls with
 * rising times.
 */
#include "ui/net_panel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(NetPanel, JsonHoldsEveryFigureOfTheRun) {
    NetStats net;
    net.snapshots = 412;
    net.inputsSent = 2050;
    net.reconciles = 4;
    net.errorSum = 10;
    net.lastError = 1.5f;
    net.maxError = 6.25f;
    net.snaps = 2;
    net.pendingMax = 17;
    net.pingSum = 150;
    net.pings = 3;
    net.lastPingMs = 41.5f;
    const auto j = nlohmann::json::parse(NetPanel::Json(net, 0.1f, 0.25f));
    EXPECT_EQ(j.at("snapshots"), 412);
    EXPECT_EQ(j.at("inputsSent"), 2050);
    // 0.1f widened straight to double is about 0.1000000015, too far from 0.1 for this comparison.
    EXPECT_DOUBLE_EQ(j.at("snapGap").get<double>(), 0.1) << "written as the float reads, not its binary tail";
    EXPECT_DOUBLE_EQ(j.at("renderDelay").get<double>(), 0.25);
    EXPECT_DOUBLE_EQ(j.at("pingMs").at("last").get<double>(), 41.5);
    // Means are sum over count: 150 / 3 pings here, 10 / 4 reconciles below.
    EXPECT_DOUBLE_EQ(j.at("pingMs").at("mean").get<double>(), 50);
    EXPECT_EQ(j.at("reconcile").at("count"), 4);
    EXPECT_DOUBLE_EQ(j.at("reconcile").at("meanError").get<double>(), 2.5);
    EXPECT_DOUBLE_EQ(j.at("reconcile").at("maxError").get<double>(), 6.25);
    EXPECT_EQ(j.at("reconcile").at("snaps"), 2);
    EXPECT_EQ(j.at("pendingMax"), 17);
    EXPECT_TRUE(j.at("others").empty());
    // The sizes pin the key set, so a key added to the report must be counted here too.
    EXPECT_EQ(j.size(), 8u);
    EXPECT_EQ(j.at("pingMs").size(), 2u);
    EXPECT_EQ(j.at("reconcile").size(), 4u);
}

TEST(NetPanel, JsonListsTheOtherShipsSeenWithTheirFirstAndLastPlaces) {
    NetStats net;
    // In order: first x and y, last x and y, snapshots, nick. The quotes in the nick must survive
    // JSON escaping.
    net.others[7] = {100, 200, 150.5f, 260, 12, "Шкипер \"Лис\""};
    net.others[1000001] = {5, 6, 5, 6, 1, ""};
    const auto j = nlohmann::json::parse(NetPanel::Json(net, 0.1f, 0.25f));
    const auto& o = j.at("others");
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].at("id"), 7);
    EXPECT_EQ(o[0].at("nick"), "Шкипер \"Лис\"");
    EXPECT_EQ(o[0].at("snapshots"), 12);
    EXPECT_EQ(o[0].at("first"), (nlohmann::json{100, 200}));
    EXPECT_EQ(o[0].at("last"), (nlohmann::json{150.5, 260}));
    EXPECT_EQ(o[1].at("nick"), "");
}

TEST(NetPanel, JsonOfARunWithoutPongsOrReconcilesHasNullPingsAndZeroErrors) {
    const auto j = nlohmann::json::parse(NetPanel::Json(NetStats{}, 0.25f, 0.25f));
    EXPECT_TRUE(j.at("pingMs").at("last").is_null());
    EXPECT_TRUE(j.at("pingMs").at("mean").is_null());
    EXPECT_EQ(j.at("reconcile").at("meanError"), 0);
    EXPECT_EQ(j.at("snapshots"), 0);
}

TEST(NetPanel, HistoriesKeepTheNewestUpToTheirLength) {
    std::vector<float> h;
    // With room for exactly three, Push has to drop the oldest before appending, or the vector
    // would reallocate: 4 pushes out 1, then 5 pushes out 2.
    h.reserve(3);
    for (int i = 1; i <= 5; ++i) NetPanel::Push(h, static_cast<float>(i), 3);
    EXPECT_EQ(h, (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(h.capacity(), 3u);
}

TEST(NetPanel, SampleMeasuresRatesOverASecond) {
    NetStats net;
    NetRates r;
    NetPanel::Sample(net, 10.0, r);  // opens the window
    net.snapshots = 5;
    net.inputsSent = 25;
    NetPanel::Sample(net, 10.5, r);
    EXPECT_TRUE(net.gapHistory.empty()) << "the snapshot reader keeps the gaps";
    EXPECT_EQ(r.snapshotsPerSec, 0) << "half a second is not a window yet";
    NetPanel::Sample(net, 10.7, r);
    net.snapshots = 20;
    net.inputsSent = 100;
    // The window still starts at 10.0, as the early calls did not move it: 20 snapshots and 100
    // inputs over 2 s.
    NetPanel::Sample(net, 12.0, r);
    EXPECT_FLOAT_EQ(r.snapshotsPerSec, 10);
    EXPECT_FLOAT_EQ(r.inputsPerSec, 50);
    // A fresh client's figures start again from zero.
    NetStats fresh;
    // A count below the remembered 20 restarts the rates at once, though only 0.1 s has passed.
    NetPanel::Sample(fresh, 12.1, r);
    EXPECT_EQ(r.lastSnapshots, 0);
    EXPECT_EQ(r.snapshotsPerSec, 0);
}

}  // namespace
