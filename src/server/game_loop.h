#pragma once
// The game's own thread: a fixed 50 Hz step. Connections hand it joins, messages and leaves
// through a queue; after each step it hands each connection the step's messages to it at once, and stores
// the changed captains, batched (every second, before a captain joins again, and at the stop).
// A captain whose gold or cargo moved (a trade, a repair, a prize) is stored on his own before
// anything queued is handed out, so a crash never takes back what a player was told.
#include <spdlog/logger.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "server/database.h"
#include "server/sea.h"

namespace server {

class GameLoop {
  public:
    using ConnId = uint64_t;

    // A connection as the game thread sees it. Both calls must be safe from any thread and must not
    // block (they post to the connection's own strand).
    class Peer {
      public:
        virtual ~Peer() = default;
        // The messages of one step to this connection, in order: each one binary WebSocket message,
        // all of them sent together.
        virtual void Deliver(std::vector<std::vector<uint8_t>> messages) = 0;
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
    void Message(ConnId conn, std::vector<uint8_t> bytes);
    void Leave(ConnId conn);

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
        std::vector<uint8_t> bytes;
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
    void Handle(Event& ev);
    void DoJoin(JoinEv& ev);
    void Drop(ConnId conn);  // the session leaves the game
    void StoreSettled();     // the captains whose gold moved, each write before their news goes out
    void CollectCaptains();
    void Flush();
    void Dispatch();
    void WriteNotes();

    std::unique_ptr<Sea> sea_;
    Database& db_;
    std::shared_ptr<spdlog::logger> log_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Event> inbox_;
    bool stop_ = false;
    std::thread thread_;

    // Game thread only.
    std::map<ConnId, Entry> conns_;
    std::map<Game::SessionId, ConnId> bySession_;
    std::map<int64_t, ConnId> byAccount_;
    std::map<int64_t, Captain> unsaved_;
    TownChanges town_;  // shared rows of the town services not yet stored
    std::vector<Game::Outgoing> outgoing_;
    std::map<ConnId, std::vector<std::vector<uint8_t>>> batches_;  // of one Dispatch, per connection
    std::vector<Captain> changed_, settled_;
    std::vector<std::string> notes_;
    std::atomic<size_t> sessions_{0};
};

}  // namespace server
