#pragma once
// The game's own thread: a fixed 50 Hz step. Connections hand it joins, messages and leaves
// through a queue; after each step it hands each connection the step's messages to it at once, and stores
// the changed captains, batched (every second, before a captain joins again, and at the stop).
// A captain whose gold or cargo moved (a trade, a repair, a prize) is stored on his own before
// anything queued is handed out, so a crash never takes back what a player was told.
#include <spdlog/logger.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "server/database.h"
#include "server/sea.h"

namespace server {

class GameLoop {
  public:
    using ConnId = uint64_t;

    // The messages of one step to one connection, in order, each one binary WebSocket message. They
    // lie end to end in one buffer, each after its length (4 bytes, little-endian): a step's hand-off to
    // another thread is one allocation, however many messages it carries.
    class Batch {
      public:
        // A message of this size will be added: the buffer is made once for all that are expected.
        void Expect(size_t bytes) { expected_ += 4 + bytes; }
        void Add(std::span<const uint8_t> message) {
            // Never less than a snapshot's step needs: a spare buffer from a quiet step serves any
            // later one without growing.
            if (bytes_.capacity() < expected_) bytes_.reserve(std::max(expected_, kLeastBuffer));
            const auto n = static_cast<uint32_t>(message.size());
            const uint8_t length[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                       static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
            bytes_.insert(bytes_.end(), length, length + 4);
            bytes_.insert(bytes_.end(), message.begin(), message.end());
            ++count_;
        }
        size_t Count() const { return count_; }
        bool Empty() const { return count_ == 0; }
        size_t Size() const { return bytes_.size(); }  // with the lengths: the end for MessageAt
        size_t PayloadBytes() const { return bytes_.size() - 4 * count_; }
        // The message at `at` (0 for the first), and `at` moved on to the next one.
        std::span<const uint8_t> MessageAt(size_t& at) const {
            uint32_t n = 0;
            for (int i = 0; i < 4; ++i)
                n |= static_cast<uint32_t>(bytes_[at + static_cast<size_t>(i)]) << (8 * i);
            const std::span<const uint8_t> m(bytes_.data() + at + 4, n);
            at += 4 + n;
            return m;
        }
        template <class F>
        void ForEach(F&& f) const {
            for (size_t at = 0; at < bytes_.size();) f(MessageAt(at));
        }
        // The buffer, emptied, for another batch; and a batch made in one given back.
        std::vector<uint8_t> Release() {
            bytes_.clear();
            count_ = expected_ = 0;
            return std::move(bytes_);
        }
        bool HasBuffer() const { return bytes_.capacity() > 0; }
        void Reuse(std::vector<uint8_t> buffer) {
            if (count_ != 0 || HasBuffer()) return;
            bytes_ = std::move(buffer);
            bytes_.clear();
        }

      private:
        static constexpr size_t kLeastBuffer = 4096;
        std::vector<uint8_t> bytes_;
        size_t count_ = 0;
        size_t expected_ = 0;
    };

    // A connection as the game thread sees it. Both calls must be safe from any thread and must not
    // block (a batch goes into the connection's mailbox, a kick to its own strand).
    class Peer {
      public:
        virtual ~Peer() = default;
        // The messages of one step to this connection, all of them sent together.
        virtual void Deliver(Batch messages) = 0;
        virtual void Kick(uint16_t code, std::string reason) = 0;
    };

    GameLoop(std::unique_ptr<Sea> sea, Database& db, std::shared_ptr<spdlog::logger> log);
    ~GameLoop();  // stops
    GameLoop(const GameLoop&) = delete;
    GameLoop& operator=(const GameLoop&) = delete;

    void Start();
    // Ends the thread after the step under way: the messages already received are handled, answered
    // and logged, then every joined session leaves and the captains are stored. Idempotent.
    void Stop();

    // From any thread, in order per connection.
    void Join(ConnId conn, int64_t accountId, std::weak_ptr<Peer> peer);
    void Message(ConnId conn, std::span<const uint8_t> bytes);
    void Message(ConnId conn, const std::vector<uint8_t>& bytes) {
        Message(conn, std::span<const uint8_t>(bytes));
    }
    void Leave(ConnId conn);
    // From any thread: a delivered batch, written out; its buffer serves a later one.
    void GiveBack(Batch&& batch);

    Captain StartingCaptain() const { return sea_->StartingCaptain(); }
    size_t Sessions() const { return sessions_.load(); }

  private:
    struct JoinEv {
        ConnId conn;
        int64_t accountId;
        std::weak_ptr<Peer> peer;
    };
    struct MessageEv {
        ConnId conn;
        size_t at, size;  // in the inbox's bytes
    };
    struct LeaveEv {
        ConnId conn;
    };
    using Event = std::variant<JoinEv, MessageEv, LeaveEv>;
    struct Entry {
        Game::SessionId session = 0;
        int64_t accountId = 0;
        std::weak_ptr<Peer> peer;
    };

    void Run();
    void Handle(Event& ev, std::span<const uint8_t> bytes);
    void DoJoin(JoinEv& ev);
    void Drop(ConnId conn);  // the session leaves the game
    void StoreSettled();     // the captains whose gold moved, each write before their news goes out
    void CollectCaptains();
    void Flush();
    // A share of the waiting captains, in turn by account, so each is stored about once a second
    // and no step carries the whole crowd's write.
    void FlushShare();
    void Dispatch();
    void WriteNotes();

    std::unique_ptr<Sea> sea_;
    Database& db_;
    std::shared_ptr<spdlog::logger> log_;

    std::mutex mutex_;
    std::condition_variable wake_;
    // The messages' bytes lie end to end beside the events: received and handed over without an
    // allocation of their own.
    std::vector<Event> inbox_;
    std::vector<uint8_t> inboxBytes_;
    bool stop_ = false;
    std::thread thread_;

    // Game thread only.
    std::map<ConnId, Entry> conns_;
    std::unordered_map<Game::SessionId, ConnId> bySession_;
    std::map<int64_t, ConnId> byAccount_;
    std::map<int64_t, Captain> unsaved_;
    int64_t flushedTo_ = 0;  // FlushShare's place: the last account it stored
    TownChanges town_;       // shared rows of the town services not yet stored
    std::vector<Game::Outgoing> outgoing_;
    std::map<ConnId, Batch> batches_;  // of one Dispatch, per connection
    std::vector<Batch*> targets_;      // of one Dispatch, by outgoing message
    // Buffers of written batches, given back by the connections' threads, for the next ones: a step's
    // hand-off to a thousand connections allocates nothing.
    std::mutex spareMutex_;
    std::vector<std::vector<uint8_t>> givenBack_;  // under spareMutex_
    std::vector<std::vector<uint8_t>> spares_;     // game thread only
    std::vector<Captain> changed_, settled_;
    std::vector<std::string> notes_;
    std::atomic<size_t> sessions_{0};
};

}  // namespace server
