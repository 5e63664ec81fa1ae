// The game's own thread at a fixed 50 Hz: joins, messages and leaves come through a queue, the game
// steps behind the Sea interface, and the step's messages to a session go to its mailbox together. Captains
// are stored about once a second, a share of them each step (no step carries the whole crowd), all
// before one joins again and at the stop; a captain whose gold moved is stored in a
// transaction of its own before any outgoing message is handed on (StoreSettled), so a crash never undoes a
// confirmed trade. The stop ends the game first, then closes the connections with 1000.
#include "server/game_loop.h"

#include <algorithm>
#include <chrono>

#include "net/protocol.h"
#include "server/log_text.h"
#include "server/text_rules.h"

namespace server {

namespace {
constexpr auto kStep = std::chrono::milliseconds(20);
constexpr int kSaveEverySteps = 50;
constexpr int kReportEverySteps = 500;  // 10 s: the loop's own figures go to the log
}  // namespace

GameLoop::GameLoop(std::unique_ptr<Sea> sea, Database& db, std::shared_ptr<spdlog::logger> log)
    : sea_(std::move(sea)), db_(db), log_(std::move(log)) {
    sea_->RestoreTown(db_.LoadTown());
    sea_->RestoreSociety(db_.LoadSociety());
    sea_->RestoreGuild(db_.LoadGuild());
    // On the game thread, in a transaction of its own: a name is never told that another took first.
    sea_->UseRenamer([this](int64_t account, const std::string& nick, int64_t gold) {
        return db_.Rename(account, nick, gold);
    });
}

GameLoop::~GameLoop() {
    Stop();
}

void GameLoop::Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void GameLoop::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so it cannot fall between Run's check of stop_ and its wait, where
        // the wake-up would be lost.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void GameLoop::Join(ConnId conn, int64_t accountId, std::weak_ptr<Peer> peer) {
    std::lock_guard lock(mutex_);
    inbox_.push_back(JoinEv{conn, accountId, std::move(peer)});
}

void GameLoop::Message(ConnId conn, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    inbox_.push_back(MessageEv{conn, inboxBytes_.size(), bytes.size()});
    inboxBytes_.insert(inboxBytes_.end(), bytes.begin(), bytes.end());
}

void GameLoop::GiveBack(Batch&& batch) {
    constexpr size_t kKept = 4096;
    std::vector<uint8_t> buffer = batch.Release();
    if (buffer.capacity() == 0 || buffer.capacity() > 16 * 1024) return;  // a join's burst is not kept
    std::lock_guard lock(spareMutex_);
    if (givenBack_.size() < kKept) givenBack_.push_back(std::move(buffer));
}

void GameLoop::Leave(ConnId conn) {
    std::lock_guard lock(mutex_);
    inbox_.push_back(LeaveEv{conn});
}

void GameLoop::Run() {
    auto next = std::chrono::steady_clock::now();
    std::vector<Event> events;
    std::vector<uint8_t> bytes;
    // A step's work against its 20 ms, from its wake-up to its end: the messages received, the sea's
    // step, the hand-off of its messages to the connections (into their mailboxes: the writes are the
    // I/O threads'), the log lines and the storing. The mean, the worst and the steps that ended after
    // their deadline, so a run shows whether the loop keeps up.
    double workMs = 0, worstMs = 0;
    int late = 0;
    for (int step = 1;; ++step) {
        const auto began = std::chrono::steady_clock::now();
        bool stopping;
        {
            std::lock_guard lock(mutex_);
            events.swap(inbox_);
            bytes.swap(inboxBytes_);
            stopping = stop_;
        }
        for (auto& ev : events) Handle(ev, bytes);
        events.clear();
        bytes.clear();
        if (stopping) {
            // What the last messages did is answered and logged while their sessions are still here.
            Dispatch();
            WriteNotes();
            break;
        }
        try {
            sea_->Tick();
        } catch (const std::exception& e) {
            log_->error("game step failed: {}", e.what());
        }
        Dispatch();
        WriteNotes();
        CollectCaptains();
        FlushShare();

        next += kStep;
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - began).count();
        workMs += ms;
        worstMs = std::max(worstMs, ms);
        if (now > next) ++late;
        if (step % kReportEverySteps == 0) {
            log_->info(
                "game loop: {} steps, work {:.3f} ms a step on average, {:.2f} ms at worst, {} late; "
                "{} connections",
                kReportEverySteps, workMs / kReportEverySteps, worstMs, late, conns_.size());
            workMs = worstMs = 0;
            late = 0;
        }
        if (now > next + 10 * kStep) next = now;  // after a long stall, no burst of catch-up steps
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, next, [this] { return stop_; });
    }
    // Everyone leaves the game: their ships' last state is taken and stored.
    while (!conns_.empty()) Drop(conns_.begin()->first);
    Dispatch();
    WriteNotes();
    CollectCaptains();
    Flush();
}

void GameLoop::Handle(Event& ev, std::span<const uint8_t> bytes) {
    if (auto* j = std::get_if<JoinEv>(&ev)) {
        DoJoin(*j);
    } else if (auto* m = std::get_if<MessageEv>(&ev)) {
        const auto it = conns_.find(m->conn);
        if (it == conns_.end()) return;
        bool keep = false;
        std::string why;
        try {
            keep = sea_->Receive(it->second.session, bytes.subspan(m->at, m->size));
            if (!keep) why = sea_->Why();
        } catch (const std::exception& e) {
            why = std::string("the game failed on the message: ") + e.what();
        }
        if (!keep) {
            log_->warn("connection {} (account {}) closed: {}", m->conn, it->second.accountId,
                       LogText(why, 200));
            if (auto peer = it->second.peer.lock()) peer->Kick(1008, "refused");
            Drop(m->conn);
        }
    } else if (auto* l = std::get_if<LeaveEv>(&ev)) {
        Drop(l->conn);
    }
}

void GameLoop::DoJoin(JoinEv& ev) {
    // The same captain can sail only once: an older connection of the account gives way, with a
    // code of its own, so that its client waits instead of reconnecting and pushing this one out.
    if (const auto it = byAccount_.find(ev.accountId); it != byAccount_.end()) {
        const ConnId old = it->second;
        if (auto peer = conns_[old].peer.lock()) peer->Kick(CloseElsewhere, "signed in elsewhere");
        log_->info("connection {} replaces connection {} of account {}", ev.conn, old, ev.accountId);
        Drop(old);
    }
    auto peer = ev.peer.lock();
    if (!peer) return;  // gone before its turn
    CollectCaptains();
    Flush();  // what the game last said of this captain is what it gets back
    const auto captain = db_.LoadCaptain(ev.accountId);
    if (!captain) {
        log_->error("connection {}: no captain for account {}", ev.conn, ev.accountId);
        peer->Kick(1011, "no captain");
        return;
    }
    Game::SessionId session = 0;
    try {
        session = sea_->Join(*captain);
    } catch (const std::exception& e) {
        log_->error("connection {}: the game refused the captain: {}", ev.conn, e.what());
        peer->Kick(1011, "game error");
        return;
    }
    conns_[ev.conn] = Entry{session, ev.accountId, ev.peer};
    bySession_[session] = ev.conn;
    byAccount_[ev.accountId] = ev.conn;
    sessions_ = conns_.size();
    log_->info("connection {}: captain {} (account {}) at sea", ev.conn, LogText(captain->nick),
               ev.accountId);
    Dispatch();  // the welcome goes out at once
}

void GameLoop::Drop(ConnId conn) {
    const auto it = conns_.find(conn);
    if (it == conns_.end()) return;
    try {
        sea_->Leave(it->second.session);
    } catch (const std::exception& e) {
        log_->error("connection {}: leaving the game failed: {}", conn, e.what());
    }
    bySession_.erase(it->second.session);
    batches_.erase(conn);
    if (const auto a = byAccount_.find(it->second.accountId); a != byAccount_.end() && a->second == conn)
        byAccount_.erase(a);
    conns_.erase(it);
    sessions_ = conns_.size();
}

void GameLoop::Dispatch() {
    StoreSettled();  // before the confirmations go out
    outgoing_.clear();
    sea_->TakeOutgoing(outgoing_);
    // One hand-off per connection: its strand writes the step's messages out in one go. The sizes
    // first, so that each connection's batch is allocated once.
    targets_.clear();
    {
        std::lock_guard lock(spareMutex_);
        for (auto& b : givenBack_)
            if (spares_.size() < 4096) spares_.push_back(std::move(b));
        givenBack_.clear();
    }
    // A session's messages mostly come one after another: the last one's batch is kept at hand.
    Game::SessionId lastSession = 0;
    Batch* lastBatch = nullptr;
    bool haveLast = false;
    for (const auto& out : outgoing_) {
        if (!haveLast || out.session != lastSession) {
            const auto s = bySession_.find(out.session);
            Batch* batch = nullptr;
            if (s != bySession_.end()) {
                batch = &batches_[s->second];  // a map's entries stay where they are
                if (!batch->HasBuffer() && !spares_.empty()) {
                    batch->Reuse(std::move(spares_.back()));
                    spares_.pop_back();
                }
            }
            lastSession = out.session;
            lastBatch = batch;
            haveLast = true;
        }
        if (lastBatch) lastBatch->Expect(out.bytes.size());
        targets_.push_back(lastBatch);
    }
    for (size_t k = 0; k < outgoing_.size(); ++k)
        if (targets_[k]) targets_[k]->Add(outgoing_[k].bytes);
    sea_->GiveBack(outgoing_);
    // The entries stay from step to step (a thousand map nodes made and freed each step cost more than
    // the rest of the hand-off); a connection's goes when it is dropped.
    // Both in the connections' order: walked side by side.
    auto c = conns_.begin();
    for (auto it = batches_.begin(); it != batches_.end();) {
        while (c != conns_.end() && c->first < it->first) ++c;
        if (c == conns_.end() || c->first != it->first) {
            it = batches_.erase(it);
            continue;
        }
        if (!it->second.Empty())
            if (auto peer = c->second.peer.lock()) peer->Deliver(std::move(it->second));
        it->second = Batch{};
        ++it;
    }
}

void GameLoop::WriteNotes() {
    notes_.clear();
    sea_->TakeNotes(notes_);
    // The game's own words, but they may quote a player: no control characters reach the log.
    for (const auto& line : notes_) log_->info("{}", TextRules::StripControls(line, " "));
}

void GameLoop::StoreSettled() {
    settled_.clear();
    sea_->TakeSettledCaptains(settled_);
    // The shared rows a settled change moved (a lot bought, gold owed) go in the same transaction.
    sea_->TakeTownChanges(town_);
    if (settled_.empty() && town_.empty()) return;
    // Each is the captain's newest state: an older one waiting for the batch has nothing more to say.
    for (const auto& c : settled_) unsaved_.erase(c.accountId);
    if (!db_.SaveCaptains(settled_, town_)) {
        log_->error("{} captains whose gold moved were not stored; the batch tries again", settled_.size());
        for (auto& c : settled_) unsaved_[c.accountId] = std::move(c);
        return;  // the town's rows wait with them
    }
    town_ = TownChanges{};
}

void GameLoop::CollectCaptains() {
    StoreSettled();
    changed_.clear();
    sea_->TakeChangedCaptains(changed_);
    for (auto& c : changed_) unsaved_[c.accountId] = std::move(c);
}

void GameLoop::FlushShare() {
    if (unsaved_.empty() && town_.empty()) return;
    // Every waiting captain within kSaveEverySteps steps, the next ones after the last stored.
    const size_t share = (unsaved_.size() + kSaveEverySteps - 1) / kSaveEverySteps;
    std::vector<Captain> batch;
    batch.reserve(share);
    auto it = unsaved_.upper_bound(flushedTo_);
    while (batch.size() < share && !unsaved_.empty()) {
        if (it == unsaved_.end()) it = unsaved_.begin();
        flushedTo_ = it->first;
        batch.push_back(std::move(it->second));
        it = unsaved_.erase(it);
    }
    if (!db_.SaveCaptains(batch, town_)) {
        log_->error("{} captains were not stored; trying again", batch.size());
        for (auto& c : batch) unsaved_.try_emplace(c.accountId, std::move(c));
        return;
    }
    town_ = TownChanges{};
}

void GameLoop::Flush() {
    if (unsaved_.empty() && town_.empty()) return;
    std::vector<Captain> batch;
    batch.reserve(unsaved_.size());
    for (auto& [id, c] : unsaved_) batch.push_back(std::move(c));
    unsaved_.clear();
    if (!db_.SaveCaptains(batch, town_)) {
        log_->error("{} captains were not stored; trying again", batch.size());
        for (auto& c : batch) unsaved_.try_emplace(c.accountId, std::move(c));
        return;
    }
    town_ = TownChanges{};
}

}  // namespace server
