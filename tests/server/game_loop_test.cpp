// The game's thread between the connections and the database: what a stop still answers and logs,
// a gold movement stored before its confirmation is handed to the connection, and a captain who
// signs in on a second device.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>

#include "net/protocol.h"
#include "server/database.h"
#include "server/fake_sea.h"
#include "server/game_loop.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A connection as the game thread sees it, recording what it is handed.
class Peer : public server::GameLoop::Peer {
  public:
    void Deliver(server::GameLoop::Batch batch) override {
        std::vector<Bytes> messages;
        batch.ForEach([&](std::span<const uint8_t> m) { messages.emplace_back(m.begin(), m.end()); });
        for (const auto& bytes : messages)
            if (onDeliver) onDeliver(bytes);
        std::lock_guard lock(mutex_);
        batches_.push_back(batch.Count());
        for (auto& bytes : messages) got_.push_back(std::move(bytes));
        cv_.notify_all();
    }
    void Kick(uint16_t code, std::string) override {
        std::lock_guard lock(mutex_);
        kicks_.push_back(code);
        cv_.notify_all();
    }
    // Waits (at most 10 s) until it was closed, and gives the codes it was closed with.
    std::vector<uint16_t> WaitKicks() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, 10s, [&] { return !kicks_.empty(); });
        return kicks_;
    }
    std::vector<uint16_t> Kicks() {
        std::lock_guard lock(mutex_);
        return kicks_;
    }
    // Waits (at most 10 s) until it was handed this message.
    bool WaitFor(const Bytes& message) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 10s, [&] { return Got(message); });
    }
    bool Has(const Bytes& message) {
        std::lock_guard lock(mutex_);
        return Got(message);
    }
    // The sizes of the batches handed over so far.
    std::vector<size_t> Batches() {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    std::function<void(const Bytes&)> onDeliver;  // on the game's thread

  private:
    bool Got(const Bytes& message) const {
        return std::find(got_.begin(), got_.end(), message) != got_.end();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Bytes> got_;
    std::vector<size_t> batches_;
    std::vector<uint16_t> kicks_;
};

class GameLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        db = server::Database::Open(dir / "server.db", error);
        ASSERT_TRUE(db) << error;
        server::Captain start;
        start.gold = 100;
        ASSERT_EQ(db->CreateAccount("one", "1@x", "Купец", "h", start, account),
                  server::Database::Created::Ok);
        log = std::make_shared<spdlog::logger>("loop",
                                               std::make_shared<spdlog::sinks::ostream_sink_mt>(logText));
        loop = std::make_unique<server::GameLoop>(std::make_unique<stest::FakeSea>(shared), *db, log);
        loop->Start();
    }
    void JoinAndWait() {
        loop->Join(1, account, peer);
        ASSERT_TRUE(peer->WaitFor({1, 1}));  // the welcome
    }
    void TearDown() override { loop.reset(); }

    test::TempDir dir{"kordavea-loop"};
    std::unique_ptr<server::Database> db;
    int64_t account = 0;
    std::ostringstream logText;
    std::shared_ptr<spdlog::logger> log;
    std::shared_ptr<stest::FakeSea::Shared> shared = std::make_shared<stest::FakeSea::Shared>();
    std::shared_ptr<Peer> peer = std::make_shared<Peer>();
    std::unique_ptr<server::GameLoop> loop;
};

// A message taken in the step the stop ends is answered and its note logged before the sessions
// leave; its captain is stored.
TEST_F(GameLoopTest, TheLastStepIsAnsweredAndLoggedAtTheStop) {
    JoinAndWait();
    loop->Message(1, {0x61});
    loop->Message(1, {0x60, 7});
    loop->Stop();
    EXPECT_TRUE(peer->Has({0x61}));
    EXPECT_TRUE(peer->Has({0x60, 7}));
    EXPECT_NE(logText.str().find("trade: captain Купец forged line"), std::string::npos) << logText.str();
    EXPECT_EQ(db->LoadCaptain(account)->gold, 700);
}

// When the confirmation of a gold movement is handed to the connection, the database already holds
// the new gold; the batch of the second is not waited for.
TEST_F(GameLoopTest, AGoldMovementIsStoredBeforeItsConfirmationGoesOut) {
    std::mutex m;
    int64_t storedAtConfirmation = -1;
    peer->onDeliver = [&](const Bytes& b) {
        if (b == Bytes{0x62, 42}) {
            std::lock_guard lock(m);
            storedAtConfirmation = db->LoadCaptain(account)->gold;
        }
    };
    JoinAndWait();
    loop->Message(1, {0x62, 42});
    ASSERT_TRUE(peer->WaitFor({0x62, 42}));
    std::lock_guard lock(m);
    EXPECT_EQ(storedAtConfirmation, 4200);
}

// What a step says to a connection is handed over at once, in order, not message by message.
TEST_F(GameLoopTest, AStepsMessagesToAConnectionAreHandedOverTogether) {
    // A loop not yet running, so that the join and the three messages are taken in its first step.
    loop.reset();
    loop = std::make_unique<server::GameLoop>(std::make_unique<stest::FakeSea>(shared), *db, log);
    peer = std::make_shared<Peer>();
    loop->Join(1, account, peer);
    loop->Message(1, {0x70, 1});
    loop->Message(1, {0x70, 2});
    loop->Message(1, {0x70, 3});
    loop->Start();
    ASSERT_TRUE(peer->WaitFor({0x70, 3}));
    loop->Stop();
    // The welcome goes out as the captain joins; the step's three echoes after it, together.
    EXPECT_EQ(peer->Batches(), (std::vector<size_t>{1, 3}));
}

// A second connection of one account: the first is closed with the code that tells its client not
// to come back (a plain close would make it reconnect and push the second out in turn), and the
// second sails on with the captain as the first left him.
TEST_F(GameLoopTest, ASecondDeviceTakesTheCaptainAndTheFirstIsToldWhy) {
    JoinAndWait();
    loop->Message(1, {0x60, 5});  // the first device's play: 500 gold
    ASSERT_TRUE(peer->WaitFor({0x60, 5}));
    auto second = std::make_shared<Peer>();
    loop->Join(2, account, second);
    EXPECT_EQ(peer->WaitKicks(), (std::vector<uint16_t>{CloseElsewhere}));
    ASSERT_TRUE(second->WaitFor({1, 2}));  // the second session's welcome
    loop->Message(1, {0x70, 1});           // the first is out of the game: not played
    loop->Message(2, {0x70, 2});
    ASSERT_TRUE(second->WaitFor({0x70, 2}));
    EXPECT_FALSE(peer->Has({0x70, 1}));
    EXPECT_FALSE(second->Has({0x70, 1}));
    {
        std::lock_guard lock(shared->mutex);
        ASSERT_EQ(shared->joined.size(), 2u);
        EXPECT_EQ(shared->joined[1].gold, 500);
    }
    loop->Stop();
    EXPECT_TRUE(second->Kicks().empty()) << "the second device was closed too";
    EXPECT_EQ(db->LoadCaptain(account)->gold, 500);
}

}  // namespace
