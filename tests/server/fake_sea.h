#pragma once
// A small game for the shell's tests: a joined session gets the welcome {1, id}; a message is
// echoed back; a message starting with 0xEE is refused; a message {0x60, n} sets the captain's gold
// to n × 100 (reported as changed), {0x62, n} likewise as a gold movement (settled); {0x61} makes a
// note for the log. It records every captain that joined.
#include <map>
#include <mutex>
#include <vector>

#include "server/sea.h"

namespace stest {

class FakeSea : public server::Sea {
  public:
    struct Shared {
        std::mutex mutex;
        std::vector<server::Captain> joined;
    };
    explicit FakeSea(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    server::Game::SessionId Join(const server::Captain& c) override {
        const auto id = next_++;
        captains_[id] = c;
        out_.push_back({id, {1, static_cast<uint8_t>(id)}});
        std::lock_guard lock(shared_->mutex);
        shared_->joined.push_back(c);
        return id;
    }
    void Leave(server::Game::SessionId id) override {
        if (captains_.count(id)) changed_.push_back(captains_[id]);
        captains_.erase(id);
    }
    bool Receive(server::Game::SessionId id, std::span<const uint8_t> m) override {
        if (!m.empty() && m[0] == 0xEE) {
            why_ = "opcode 238 is not a command";
            return false;
        }
        if (m.size() == 1 && m[0] == 0x61)
            notes_.push_back("trade: captain " + captains_[id].nick + "\nforged line");
        if (m.size() == 2 && (m[0] == 0x60 || m[0] == 0x62)) {
            captains_[id].gold = m[1] * 100;
            (m[0] == 0x62 ? settled_ : changed_).push_back(captains_[id]);
        }
        out_.push_back({id, std::vector<uint8_t>(m.begin(), m.end())});
        return true;
    }
    std::string Why() const override { return why_; }
    void Tick() override {}
    void TakeOutgoing(std::vector<server::Game::Outgoing>& out) override {
        for (auto& o : out_) out.push_back(std::move(o));
        out_.clear();
    }
    void TakeChangedCaptains(std::vector<server::Captain>& out) override {
        for (auto& c : changed_) out.push_back(std::move(c));
        changed_.clear();
    }
    void TakeSettledCaptains(std::vector<server::Captain>& out) override {
        for (auto& c : settled_) out.push_back(std::move(c));
        settled_.clear();
    }
    void TakeNotes(std::vector<std::string>& lines) override {
        for (auto& l : notes_) lines.push_back(std::move(l));
        notes_.clear();
    }
    server::Captain StartingCaptain() const override {
        server::Captain c;
        c.gold = 777;
        c.lastPort = 3;
        return c;
    }

  private:
    std::shared_ptr<Shared> shared_;
    server::Game::SessionId next_ = 1;
    std::map<server::Game::SessionId, server::Captain> captains_;
    std::vector<server::Game::Outgoing> out_;
    std::vector<server::Captain> changed_, settled_;
    std::vector<std::string> notes_;
    std::string why_;
};

}  // namespace stest
