/*
 * Puts the game itself behind the Sea interface that the game loop drives. Calls go straight to
 * the one Game held by value, and nothing is locked or queued here. The factory at the end builds
 * it and hands it out only once the game reports itself ready, so a holder of the returned pointer
 * needs no check of its own.
 */
#include <memory>

#include "server/sea.h"

namespace server {

namespace {

class GameSea final : public Sea {
  public:
    explicit GameSea(const GameConfig& config) : game_(config) {}
    bool Ready() const { return game_.Ready(); }
    const std::string& Error() const { return game_.Error(); }

    Game::SessionId Join(const Captain& captain) override { return game_.Join(captain); }
    void Leave(Game::SessionId session) override { game_.Leave(session); }
    bool Receive(Game::SessionId session, std::span<const uint8_t> message) override {
        return game_.Receive(session, message);
    }
    std::string Why() const override { return game_.Why(); }
    void Tick() override { game_.Tick(); }
    void TakeOutgoing(std::vector<Game::Outgoing>& out) override { game_.TakeOutgoing(out); }
    void GiveBack(std::vector<Game::Outgoing>& used) override { game_.GiveBack(used); }
    void TakeChangedCaptains(std::vector<Captain>& out) override { game_.TakeChangedCaptains(out); }
    void TakeSettledCaptains(std::vector<Captain>& out) override { game_.TakeSettledCaptains(out); }
    void RestoreTown(const TownWorld& world) override { game_.RestoreTown(world); }
    void TakeTownChanges(TownChanges& out) override { game_.TakeTownChanges(out); }
    void RestoreSociety(const SocietyWorld& world) override { game_.RestoreSociety(world); }
    void RestoreGuild(const std::vector<GuildRow>& rows) override { game_.RestoreGuild(rows); }
    void UseRenamer(Renamer renamer) override { game_.UseRenamer(std::move(renamer)); }
    void TakeNotes(std::vector<std::string>& lines) override { game_.TakeNotes(lines); }
    // A sloop in the home port with enough gold for a first cargo.
    Captain StartingCaptain() const override {
        // Gold alone is set here; the rest of the captain is whatever Captain's own defaults give,
        // so a change to those also changes what new captains start with.
        Captain c;
        c.gold = 1000;
        return c;
    }

  private:
    Game game_;
};

}  // namespace

std::unique_ptr<Sea> MakeGameSea(const GameConfig& config, std::string& error) {
    auto sea = std::make_unique<GameSea>(config);
    if (!sea->Ready()) {
        // The reason is copied out before the return, which destroys the game that holds it. On
        // success the caller's string is left untouched.
        error = sea->Error();
        return nullptr;
    }
    return sea;
}

}  // namespace server
