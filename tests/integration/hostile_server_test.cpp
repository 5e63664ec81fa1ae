// The client against a server that floods it, over real TLS on loopback: whatever it sends, what the
// client keeps stays bounded (ships shown and their scene objects, names, good names, fort levels)
// and a burst of messages is handled over several frames, in order, none lost.
//
// The client runs frame by frame on a frozen manual clock; each frame ends as the engine's does,
// with the destroyed objects gone. Only counts and sizes are checked, never durations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "net/wire.h"
#include "platform/scene.h"
#include "support/playing_client.h"
#include "support/sample_packets.h"
#include "support/sea_peer.h"
#include "world/world_builder.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The client welcomed at (kMeX, kMeY); frames end with the destroyed objects gone.
class HostileServer : public test::LoopbackClient {};

TEST_F(HostileServer, AChurnOfNewShipsKeepsTheShownShipsAndTheSceneBounded) {
    auto peer = Start();
    ASSERT_TRUE(peer);
    const size_t before = plat::Scene::Active().objects().size();
    // Every snapshot lists 1,500 ships never seen before, at 100 + i units from the own ship.
    constexpr int kSnapshots = 40, kListed = 1500;
    for (int k = 0; k < kSnapshots; ++k) {
        std::vector<test::SeaShip> listed;
        for (int i = 0; i < kListed; ++i) {
            const float d = 100 + float(i), a = float(i) * 0.7f;
            listed.push_back({.id = 1000000u + uint32_t(k * kListed + i),
                              .x = kMeX + d * std::cos(a),
                              .y = kMeY + d * std::sin(a),
                              .cls = uint8_t(i % 6)});
        }
        listed.push_back({.id = kMyId, .x = kMeX, .y = kMeY});
        peer->Send(test::SnapshotOf(0, listed));
    }

    size_t mostShown = 0, mostObjects = 0, perView = 0;
    ASSERT_TRUE(Until([&] { return client.net.snapshots == kSnapshots; },
                      [&] {
                          const auto& ships = client.shipsState.ships;
                          mostShown = std::max(mostShown, ships.size());
                          mostObjects = std::max(mostObjects, plat::Scene::Active().objects().size());
                          for (const auto& [id, v] : ships) {
                              std::vector<plat::GameObject*> stack{v.tr}, parts;
                              while (!stack.empty()) {
                                  parts.push_back(stack.back());
                                  stack.pop_back();
                                  for (plat::GameObject* c : parts.back()->children()) stack.push_back(c);
                              }
                              perView = std::max(perView, parts.size() + 1);  // and its label
                          }
                      }));
    EXPECT_LE(mostShown, SeaClient::MaxShipsShown);
    EXPECT_EQ(client.shipsState.ships.size(), SeaClient::MaxShipsShown) << "a full sea once warmed up";
    EXPECT_LE(client.shipsState.pooled, SeaClient::MaxPooled);
    // Shown views and pooled ones, and nothing left of the dropped ones once the frame is over.
    ASSERT_GT(perView, 0u);
    EXPECT_LE(mostObjects, before + (SeaClient::MaxShipsShown + SeaClient::MaxPooled) * perView);
    // The nearest first: the last snapshot shows its thousand nearest ships.
    const uint32_t last = 1000000u + uint32_t((kSnapshots - 1) * kListed);
    size_t farther = 0, hidden = 0;
    for (const auto& [id, v] : client.shipsState.ships) {
        farther += id < last || id - last >= SeaClient::MaxShipsShown;
        hidden += !v.tr->activeSelf();
    }
    EXPECT_EQ(farther, 0u) << "farther ships shown instead of nearer ones";
    EXPECT_EQ(hidden, 0u);
}

TEST_F(HostileServer, ANamesFloodKeepsTheNamesTableBoundedAndTheShownShipsNamed) {
    auto peer = Start();
    ASSERT_TRUE(peer);
    peer->Send(test::NamesPacket(
        {{.id = 7, .tag = {}, .nick = "Семь"}, {.id = kMyId, .tag = {}, .nation = 3, .nick = "Я"}}));
    peer->Send(
        test::SnapshotOf(0, {{.id = kMyId, .x = kMeX, .y = kMeY}, {.id = 7, .x = kMeX + 50, .y = kMeY}}));
    ASSERT_TRUE(Until([&] { return client.shipsState.ships.count(7) == 1; }));

    // 100 messages of 255 new names each, every one with a long captain's name.
    constexpr int kMessages = 100;
    const std::string longName(200, 'x');
    for (int k = 0; k < kMessages; ++k) {
        std::vector<test::NameEntry> names;
        for (int i = 0; i < 255; ++i)
            names.push_back(
                {.id = 5000000u + uint32_t(k * 255 + i), .tag = {}, .nick = longName + std::to_string(i)});
        peer->Send(test::NamesPacket(names));
    }
    const uint32_t lastId = 5000000u + uint32_t(kMessages * 255 - 1);
    size_t most = 0;
    ASSERT_TRUE(Until([&] { return client.shipsState.shipNames.count(lastId) == 1; },
                      [&] { most = std::max(most, client.shipsState.shipNames.size()); }));
    EXPECT_LE(most, SeaClient::MaxNames);
    EXPECT_EQ(client.NickOf(7), "Семь") << "a ship shown keeps its name";
    ASSERT_EQ(client.shipsState.shipNames.count(kMyId), 1u);
    EXPECT_EQ(client.shipsState.shipNames.at(kMyId).nation, 3) << "the own ship keeps its colours";
    EXPECT_EQ(client.NickOf(lastId), longName + "254") << "the newest names are kept";
    EXPECT_EQ(client.NickOf(5000000u), "судно №5000000") << "the oldest unseen ones went";
}

TEST_F(HostileServer, FortLevelsAreKeptForTheWorldsPortsOnly) {
    struct Restore {
        std::vector<WorldBuilder::PortRef> ports = WorldBuilder::Ports;
        ~Restore() {
            WorldBuilder::Ports = ports;
            WorldBuilder::fortWanted.clear();
        }
    } restore;
    WorldBuilder::Ports = {
        {.id = 1, .name = "Гавана"}, {.id = 2, .name = "Тортуга"}, {.id = 3, .name = "Нассау"}};
    WorldBuilder::fortWanted.clear();
    WorldBuilder::strangeFortSaid = false;
    auto peer = Start();
    ASSERT_TRUE(peer);

    // Twenty forts messages, each with port 2 and 300 ports no world has.
    constexpr int kMessages = 20;
    for (int k = 0; k < kMessages; ++k) {
        std::string json = R"([{"id": 2, "level": 3, "nation": 1})";
        for (int i = 0; i < 300; ++i)
            json += R"(, {"id": )" + std::to_string(100000 + k * 300 + i) + R"(, "level": 2})";
        peer->Send(test::JsonPacket(18, json + "]"));
    }
    const int lastId = 100000 + (kMessages - 1) * 300;
    ASSERT_TRUE(Until([&] { return client.recv.forts.count(lastId) == 1; }));
    ASSERT_EQ(WorldBuilder::fortWanted.size(), 1u);
    EXPECT_EQ(WorldBuilder::fortWanted.at(2), 3);
    size_t said = 0;
    for (const auto& line : Lines()) said += line.find("такого порта в мире нет") != std::string::npos;
    EXPECT_EQ(said, 1u) << "logged once";
}

TEST_F(HostileServer, GoodNamesStayBoundedAndFollowThePortState) {
    auto peer = Start();
    ASSERT_TRUE(peer);
    constexpr int kMessages = 6, kGoods = 1200;
    for (int k = 0; k < kMessages; ++k) {
        std::string json = R"({"gold": 5, "goods": [)";
        for (int i = 0; i < kGoods; ++i) {
            const int id = k * kGoods + i;
            json += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(id) + R"(, "name": "Товар )" +
                    std::to_string(id) + "\"}";
        }
        peer->Send(test::JsonPacket(11, json + "]}"));
    }
    const int first = (kMessages - 1) * kGoods;
    size_t most = 0;
    ASSERT_TRUE(Until([&] { return client.recv.goodNames.count(first) == 1; },
                      [&] { most = std::max(most, client.recv.goodNames.size()); }));
    EXPECT_LE(most, SeaClient::MaxGoods);
    EXPECT_EQ(client.GoodName(first), "Товар " + std::to_string(first))
        << "the last port state's goods are named";
    EXPECT_EQ(client.GoodName(0), "№0") << "goods of older states made way";
}

TEST_F(HostileServer, ABurstIsHandledOverSeveralFramesInOrderWithNothingLost) {
    auto peer = Start();
    ASSERT_TRUE(peer);
    constexpr int kLines = 2000;
    for (int i = 1; i <= kLines; ++i) {
        PacketWriter w(6);
        w.Str("Кэп").Str(std::to_string(i));
        peer->Send(w.Take());
    }
    // Well over one frame's worth is waiting at the client before its next poll.
    ASSERT_TRUE(peer->WaitWritten(1 + 2 * SeaClient::MessagesPerFrame, 10s));

    const auto said = [this] {
        std::vector<int> got;
        for (const auto& line : Lines())
            if (const size_t at = line.find("Кэп: "); at != std::string::npos)
                got.push_back(std::stoi(line.substr(at + std::string("Кэп: ").size())));
        return got;
    };
    size_t before = 0, most = 0, frames = 0;
    ASSERT_TRUE(Until([&] { return said().size() == kLines; },
                      [&] {
                          const size_t now = said().size();
                          most = std::max(most, now - before);
                          before = now;
                          ++frames;
                      }));
    EXPECT_LE(most, size_t(SeaClient::MessagesPerFrame));
    EXPECT_GE(frames, size_t(kLines / SeaClient::MessagesPerFrame));
    const std::vector<int> got = said();
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(got[size_t(i)], i + 1) << "in the order sent, none lost";
}

}  // namespace
