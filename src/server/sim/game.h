#pragma once
// The game the server runs: every ship at sea, the ports' markets, the wind, and one session per
// connected player. Single-threaded: the network side hands it each message in order and takes
// what it has to send after each call. It knows nothing of sockets, TLS or the database.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "server/sim/estate.h"
#include "server/sim/sim_ship.h"
#include "server/sim/town.h"

struct Land;

namespace server {

// What of a captain outlives a connection and a restart of the server.
struct Captain {
    int64_t accountId = 0;
    std::string nick;
    int64_t gold = 0;
    int shipClass = 0;
    int cannon = 0;
    std::map<int, int> cargo;  // good id → quantity
    int tutorialStep = 0;
    int lastPort = -1;   // the port docked at last (the home port until then): where the ship returns
    int64_t xp = 0;      // experience: trade earns it; the level follows from it (LevelOf)
    Estate estate;       // the hull, the fleet, the slipways, and the bank and warehouse of each port
    TownCaptain town;    // crew, livery, flag, service, contracts, buildings and store (town.h)
    CareerState career;  // statistics, skills, achievements, tokens, the daily reward (society.h)
};

// The captain's level for an amount of experience, from 1, and the experience its next level needs.
int LevelOf(int64_t xp);
int64_t XpForLevel(int level);

struct GameConfig {
    std::string worldFile;  // the world description (JSON)
    std::string worldText;  // the description itself, read instead of worldFile when not empty
    int bots = 24;
    int snapshotHz = 10;
    // Ships a snapshot lists at most, the receiver's own among them: the nearest within the view
    // radius. In a crowd it bounds what each client is sent.
    int viewCap = 128;
    // Threads writing a step's snapshots (1: the game's own thread alone); what is sent is the same.
    int snapshotThreads = 1;
    uint32_t seed = 1;
    // Real milliseconds a shipyard minute lasts (shorter for tests), and the wall clock in
    // milliseconds since the epoch (the system's when not set): the slipways, contract deadlines
    // and hours of production run on it across restarts.
    int64_t buildMinuteMs = 60000;
    std::function<int64_t()> clock;
    int64_t productionHourMs = 3'600'000;  // real milliseconds a production hour lasts
};

class Game {
  public:
    using SessionId = uint64_t;
    struct Outgoing {
        SessionId session = 0;
        std::vector<uint8_t> bytes;  // one binary WebSocket message
    };

    explicit Game(const GameConfig& config);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // False when the world file could not be read (the reason is in Error()).
    bool Ready() const;
    const std::string& Error() const;

    // A signed-in player's connection: its ship is put to sea (or in port) and the welcome queued.
    SessionId Join(const Captain& captain);
    void Leave(SessionId session);
    // One binary message of the session. False: the session must be closed (malformed, flooding);
    // the reason is in Why().
    bool Receive(SessionId session, std::span<const uint8_t> message);
    const std::string& Why() const;

    // One fixed step of 20 ms.
    void Tick();

    // Everything queued for sending since the last call, in order per session.
    void TakeOutgoing(std::vector<Outgoing>& out);
    // Messages taken and sent: their buffers serve the next ones (the list is left empty).
    void GiveBack(std::vector<Outgoing>& used);
    // Captains changed since the last call (gold, cargo, ship, tutorial step, port), to be stored.
    void TakeChangedCaptains(std::vector<Captain>& out);
    // Of those, the ones whose gold or cargo moved (trades, repairs, prizes), taken out of the
    // changed ones: the owner stores them before it sends what is queued, so a crash never undoes
    // what a player was told.
    void TakeSettledCaptains(std::vector<Captain>& out);
    // The auction's lots and what is owed to captains, as stored; before the first Join.
    void RestoreTown(const TownWorld& world);
    // The rows of those changed since the last call; the owner stores them in the transaction of
    // the settled captains taken with them (the society's rows among them).
    void TakeTownChanges(TownChanges& out);
    // The known captains, friends, requests, letters and notices, as stored; before the first Join.
    void RestoreSociety(const SocietyWorld& world);
    // The brotherhoods, their stances, ports held and sieges, as stored; before the first Join.
    void RestoreGuild(const std::vector<GuildRow>& rows);
    // Where a new name is stored before the captain is told; without one, names are checked against
    // the captains this game knows.
    void UseRenamer(Renamer renamer);
    // Lines for the server's log since the last call: sinkings and trades (never a secret).
    void TakeNotes(std::vector<std::string>& lines);

    // A ship id no other ship has or had: for the computers' ships, so they never share a player's.
    uint32_t NewShipId();
    // The name a computer's ship shows (role: a row of the client's role names), told to everyone at
    // sea now and to every captain who joins later.
    void Name(uint32_t shipId, const std::string& nick, int role);

    // Every ship at sea or in port, players' and computers' alike (for the combat and the computer
    // captains, and for tests).
    std::vector<SimShip>& Ships();
    // This sea's land, from its world file: no other sea's land moves its ships.
    const Land& SeaLand() const;
    // Game time in fixed steps since the start.
    uint64_t Steps() const;

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace server
