// The world map's port list sets a course that the autopilot sails: the real headless client opens
// the map with K, the loopback server answers the world-map request, the script presses "Идти" on
// the first port's row, and from then on the input messages carry the autopilot flag with that
// port as the target, while the server's copy of the ship (moved by the same motion model) closes in.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/secure_store.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/png_image.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"

namespace {

// The first port of the world file, and open water north-west of it: the welcome heads the ship
// east, so the autopilot has to turn it 45° to starboard.
constexpr float kPortX = 6000, kPortY = 4562;
constexpr float kStartX = 2500, kStartY = 1062;

struct Seen {
    std::atomic<int> mapRequests{0};
    std::atomic<int> autoInputs{0};     // input messages with the autopilot on
    std::atomic<int> wrongTargets{0};   // … whose target is not the port
    std::atomic<float> closest{1e9f};   // the server ship's least distance to the port
    std::atomic<float> atFirstAuto{0};  // its distance when the first autopilot input came
    std::atomic<float> offBearing{9};   // how far its heading is off the bearing to the port, at last
};

// Answers the world-map request and follows the autopilot inputs and the server ship's course.
test::SeaServer::OnMessage Watch(Seen& seen) {
    return [&seen](const std::vector<uint8_t>& in, test::GamePeer& peer, const test::ServerShip& me) {
        if (in.size() == 1 && in[0] == C2S_WorldMap) {
            ++seen.mapRequests;
            PacketWriter w(33);
            w.Str16(R"({"ports":[{"id":1,"name":"x","owner":"Испания","store":true,"fleet":2}]})");
            peer.Send(w.Take());
        }
        if (in.size() == 16 && in[0] == 1 && in[5] == 1) {
            const float tx = test::ServerShip::F32At(in, 7), ty = test::ServerShip::F32At(in, 11);
            if (seen.autoInputs++ == 0) seen.atFirstAuto = std::hypot(me.x - kPortX, me.y - kPortY);
            if (std::fabs(tx - kPortX) > 1 || std::fabs(ty - kPortY) > 1) ++seen.wrongTargets;
        }
        if (seen.autoInputs > 0) {
            seen.closest = std::min(seen.closest.load(), std::hypot(me.x - kPortX, me.y - kPortY));
            seen.offBearing =
                std::fabs(std::remainder(std::atan2(kPortY - me.y, kPortX - me.x) - me.h, 6.2831853f));
        }
    };
}

TEST(WorldMapCourse, GoButtonOfAPortRowSetsTheAutopilotCourseThatTheShipSails) {
    test::TempDir dir("kordavea-mapcourse");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-map");
    const std::string script = dir / "map.txt", before = dir / "map.png", after = dir / "course.png";
    const std::string sea = dir / "sea.png";
    std::ofstream(script) << "await sea\n"
                          << "tap K\n"
                          << "await text \"Испания\"\n"  // the server's world-map record is in the list
                          << "shot " << before << "\n"
                          << "button \"Идти\"\n"
                          << "await text \"идём\"\n"
                          << "wait 6\n"
                          << "shot " << after << "\n"
                          << "tap K\n"  // closed again: the minimap shows the course being sailed
                          << "wait 0.5\n"
                          << "shot " << sea << "\n"
                          << "quit\n";

    test::GameServer server;
    Seen seen;
    test::ClientRun run;
    {
        test::SeaServer sea(server, {.id = 42, .x = kStartX, .y = kStartY}, {.onMessage = Watch(seen)});
        run = test::RunClient({"--headless", "--data-dir", data, "--host", server.Host(), "--ca-file",
                               server.CaFile(), "--size", "1280x800", "--input-script", script},
                              {}, 90);
    }
    ASSERT_EQ(run.exitCode, 0) << run.output;
    if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS")) {
        for (const auto& [from, to] : {std::pair{before, "map-open.png"}, std::pair{after, "map-course.png"},
                                       std::pair{sea, "map-closed.png"}})
            std::filesystem::copy_file(from, std::string(keep) + "/" + to,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    EXPECT_EQ(seen.mapRequests.load(), 1) << "K sends one world-map request";
    ASSERT_GT(seen.autoInputs.load(), 200) << "about 50 autopilot inputs a second for 6 s: " << run.output;
    EXPECT_EQ(seen.wrongTargets.load(), 0) << "every autopilot input steers for the first port";
    // Under the autopilot's sail from a standstill: a few hundred units in 6 s.
    EXPECT_LT(seen.offBearing.load(), 0.15f) << "the ship has turned to the port";
    EXPECT_LT(seen.closest.load(), seen.atFirstAuto.load() - 150)
        << "from " << seen.atFirstAuto.load() << " to " << seen.closest.load();
    const test::Image shot = test::LoadPng(after);
    EXPECT_EQ(shot.w, 1280);
}

}  // namespace
