#pragma once
// What the network side needs of the game: the calls of server::Game, behind an interface so the
// shell can run (and be tested) with any game behind it.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "server/sim/game.h"

namespace server {

class Sea {
  public:
    virtual ~Sea() = default;
    virtual Game::SessionId Join(const Captain& captain) = 0;
    virtual void Leave(Game::SessionId session) = 0;
    virtual bool Receive(Game::SessionId session, std::span<const uint8_t> message) = 0;
    virtual std::string Why() const = 0;
    virtual void Tick() = 0;
    virtual void TakeOutgoing(std::vector<Game::Outgoing>& out) = 0;
    // Messages taken and sent, for their buffers to be used again; the list is left empty.
    virtual void GiveBack(std::vector<Game::Outgoing>& used) { used.clear(); }
    virtual void TakeChangedCaptains(std::vector<Captain>& out) = 0;
    // The changed captains whose gold or cargo moved: stored at once, before the outgoing messages
    // are sent.
    virtual void TakeSettledCaptains(std::vector<Captain>& out) { (void)out; }
    // The shared state of the town services, as stored, and its changed rows since the last call
    // (stored with the settled captains taken just before).
    virtual void RestoreTown(const TownWorld& world) { (void)world; }
    virtual void TakeTownChanges(TownChanges& out) { (void)out; }
    virtual void RestoreSociety(const SocietyWorld& world) { (void)world; }
    // The brotherhoods, their stances, the ports they hold and the sieges, as stored.
    virtual void RestoreGuild(const std::vector<GuildRow>& rows) { (void)rows; }
    virtual void UseRenamer(Renamer renamer) { (void)renamer; }
    // Lines for the server's log since the last call: sinkings, trades and the like.
    virtual void TakeNotes(std::vector<std::string>& lines) { (void)lines; }
    // What a captain who never sailed starts with.
    virtual Captain StartingCaptain() const { return Captain{}; }
};

// The real game (server::Game) for the world file; none with the reason when it cannot start.
std::unique_ptr<Sea> MakeGameSea(const GameConfig& config, std::string& error);

}  // namespace server
