// The step's snapshots written on several threads: what each client is sent, and in what order, is
// the same as from the game's own thread alone; and the pool runs every job once.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "net/wire.h"
#include "server/sim/game.h"
#include "server/sim/work_pool.h"

namespace {

using server::Game;

struct Sent {
    Game::SessionId session;
    std::vector<uint8_t> bytes;
    bool operator==(const Sent&) const = default;
};

struct Voyage {
    std::vector<Sent> sent;  // every message of every step, in the order the game handed them out
    size_t snapshots = 0;
    size_t largest = 0;  // ships in the largest snapshot
};

std::vector<uint8_t> Steer(uint32_t seq, float throttle, float rudder, bool fire, int side) {
    PacketWriter w(1);
    w.U32(seq).U8(0).U8(5).I8(static_cast<int8_t>(throttle * 100)).I8(static_cast<int8_t>(rudder * 100));
    w.U8(fire ? 1 : 0).U8(static_cast<uint8_t>(side)).U8(0).U8(0).U8(0).U8(0).U8(0);
    return w.Take();
}

// A crowd out of the home port among computer ships, steering at random from a fixed seed; now and
// then one captain leaves and another joins, so the sessions, the ship list and the snapshots' steps
// all change while it sails.
Voyage Sail(int threads) {
    server::GameConfig config;
    config.worldFile = KORDAVEA_WORLD_FILE;
    config.bots = 30;
    config.seed = 3;
    config.snapshotThreads = threads;
    config.clock = [] { return int64_t{1'800'000'000'000}; };
    Game game(config);
    EXPECT_TRUE(game.Ready()) << game.Error();
    struct Helm {
        Game::SessionId session;
        float throttle = 0.8f, rudder = 0;
    };
    std::vector<Helm> helms;
    int64_t account = 0;
    const auto join = [&] {
        server::Captain c;
        c.accountId = ++account;
        c.nick = "Кэп" + std::to_string(account);
        c.tutorialStep = 99;
        helms.push_back({game.Join(c)});
    };
    for (int k = 0; k < 90; ++k) join();
    std::mt19937 rng(11);
    Voyage run;
    std::vector<Game::Outgoing> out;
    for (uint32_t step = 1; step <= 160; ++step) {
        if (step % 8 == 0) {
            const size_t gone = rng() % helms.size();
            game.Leave(helms[gone].session);
            helms.erase(helms.begin() + static_cast<std::ptrdiff_t>(gone));
            join();
        }
        for (Helm& h : helms) {
            if (rng() % 40 == 0) {
                h.throttle = static_cast<float>(rng() % 60 + 40) / 100.f;
                h.rudder = static_cast<float>(static_cast<int>(rng() % 201) - 100) / 100.f;
            }
            game.Receive(h.session,
                         Steer(step, h.throttle, h.rudder, rng() % 60 == 0, static_cast<int>(rng() % 3)));
        }
        game.Tick();
        game.TakeOutgoing(out);
        for (auto& o : out) {
            if (!o.bytes.empty() && o.bytes[0] == 2 && o.bytes.size() >= 11) {
                ++run.snapshots;
                run.largest = std::max<size_t>(run.largest, o.bytes[9] | (o.bytes[10] << 8));
            }
            run.sent.push_back({o.session, o.bytes});
        }
        game.GiveBack(out);  // the buffers circulate as they do in the server
    }
    return run;
}

TEST(SnapshotThreads, EveryClientGetsTheSameBytesInTheSameOrderAsFromOneThread) {
    const Voyage one = Sail(1);
    const Voyage four = Sail(4);
    // The crowd is one: snapshots list many ships, and there were many of them.
    EXPECT_GT(one.snapshots, 2000u);
    EXPECT_GT(one.largest, 60u);
    ASSERT_EQ(one.sent.size(), four.sent.size());
    size_t differ = 0;
    for (size_t k = 0; k < one.sent.size(); ++k)
        if (!(one.sent[k] == four.sent[k]) && differ++ == 0)
            ADD_FAILURE() << "message " << k << " of session " << one.sent[k].session << " differs";
    EXPECT_EQ(differ, 0u);
}

TEST(WorkPool, RunsEveryJobOnceOnItsHandsRunAfterRun) {
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        server::WorkPool pool(threads);
        EXPECT_EQ(pool.Threads(), threads);
        std::vector<std::atomic<int>> runs(997);
        std::atomic<bool> badHand{false};
        for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{997}}) {
            for (int round = 0; round < 50; ++round) {
                for (auto& r : runs) r = 0;
                pool.Run(count, [&](size_t k, int hand) {
                    if (hand < 0 || hand >= threads) badHand = true;
                    ++runs[k];
                });
                // Every job done once by the time Run returns, and none past the count.
                for (size_t k = 0; k < runs.size(); ++k)
                    ASSERT_EQ(runs[k].load(), k < count ? 1 : 0) << count << " " << k;
            }
        }
        EXPECT_FALSE(badHand);
    }
}

}  // namespace
