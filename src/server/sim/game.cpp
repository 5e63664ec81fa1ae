// The server's game: sessions, their ships moved by the shared motion model from the players'
// inputs, snapshots, the wind, docking and the ports' markets.
//   setup        the world, the tables, spawning
//   sessions     Join, Leave, what a new session is told
//   receive      one client message: checks, then its handler
//   tick         inputs applied, motion, hulls, snapshots, the wind, the markets
#include "server/sim/game.h"

#include "server/sim/bots.h"
#include "server/sim/brotherhood.h"
#include "server/sim/combat.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

#include "game/rules.h"
#include "game/ship_tables.h"
#include "game/table_rows.h"
#include "net/protocol.h"
#include "net/wire.h"
#include "platform/json_text.h"
#include "server/sim/market.h"
#include "server/sim/port_services.h"
#include "server/sim/ship_grid.h"
#include "server/sim/town_services.h"
#include "server/sim/work_pool.h"
#include "server/text_rules.h"
#include "ships/motion.h"
#include "world/land.h"
#include "world/world_file.h"

namespace server {

namespace {

using json = nlohmann::json;

constexpr float kStep = 0.02f;  // one fixed step, seconds
constexpr int kStepsPerSecond = 50;
constexpr float kViewRadius = 3200;  // ships farther away are not listed to a client
// The ships' grids: cells about a hull's length for blocking, wider ones for what a captain sees.
constexpr float kHullCell = 64;
constexpr float kSightCell = 256;
constexpr float kLandPad = 256;  // the widest pad the land's lookups answer from its index (hulls, routes)
constexpr size_t kRecordBytes = 22;  // one ship of a snapshot
constexpr int kInputsPerStep = 2;    // inputs applied, and credited on receipt, per fixed step
constexpr int kInputBurst = 25;      // inputs that may arrive at once after a network stall (half a second)
constexpr size_t kInputQueue = 25;   // received inputs waiting to be applied
constexpr float kMaxInputDt = 0.1f;  // a longer step length is cut to this
constexpr float kStepCreditCap = 0.5f;   // seconds of steps a ship may catch up at once
constexpr int kMessagesPerSecond = 300;  // more from one client in a second is a flood
constexpr int kCoastAfterSteps = 50;     // a ship without inputs this long lowers its sails
constexpr int kWindEverySteps = 10 * kStepsPerSecond;
constexpr int kMarketEverySteps = 5 * kStepsPerSecond;
constexpr int kOnlineEverySteps = 10 * kStepsPerSecond;
constexpr float kChatInterval = 0.5f;  // seconds between two chat lines of one player
constexpr uint64_t kDryEverySteps =
    2 * kStepsPerSecond;  // a held fire key hears of an empty magazine this often
constexpr int kRepairGoldPerHp = 2;
// A client stops its own autopilot on the server's count and says so; one still steering for the
// course this long after the server gave it up is told by the server.
constexpr float kCourseLineAfter = 0.5f;
const char* const kNotInPractice = "Недоступно в режиме практики: этой службы на учебном сервере нет";

// One checked control step of a client. With waypoint set, tx and ty count and the autopilot finds
// throttle and rudder; otherwise the two are used as sent. ReadInput has put the values in range
// before one is queued.
struct Input {
    uint32_t seq = 0;
    float dt = 0;
    bool waypoint = false;
    float tx = 0, ty = 0;
    float throttle = 0, rudder = 0;
    bool fire = false;
    int side = 0;
};

struct Session {
    Captain captain;
    uint32_t shipId = 0;
    uint32_t lastSeq = 0;      // newest input sequence received
    uint32_t ack = 0;          // newest input applied
    std::deque<Input> inputs;  // received, not yet applied
    float inputCredit = kInputBurst;
    float stepCredit = kStepCreditCap;
    int idleSteps = 0;
    int messagesThisSecond = 0;
    // The wall clock of the last look for hulls finished on a slipway (0: not looked yet).
    int64_t ordersSeenMs = 0;
    uint64_t lastChatStep = 0;
    bool chatted = false;
    // Land holding the ship: under the captain's own sail, and on the autopilot's course.
    ShoreHold shore, course;
    float courseX = -1, courseY = -1;  // the waypoint the course count is for
    bool courseGivenUp = false;        // that course ran into land: its inputs sail no more
    float givenUpFor = 0;              // seconds of its inputs since
    bool courseTold = false;
    // Of the step's combat news, what this captain hears (indices into the step's lists, in order).
    std::vector<uint32_t> heardVolleys, heardHits, heardSinkings;
    uint32_t slotHint = 0;     // where its ship was in the list when last looked up
    int64_t joinedMs = 0;      // the wall clock at the join: the time at sea counts from here
    uint64_t dryToldStep = 0;  // when the captain was last told the magazine is empty (0 never)
    uint64_t joinedStep = 0;   // its snapshots fall a whole number of rounds after it
};

// The clamp comes before the cast, because a float outside the range of int16 has no defined
// conversion. Rounding is to the nearest whole unit.
int16_t WireSpeed(float v) {
    const float r = std::nearbyint(std::clamp(v, -32768.f, 32767.f));
    return static_cast<int16_t>(r);
}

constexpr int kMaxLevel = Career::MaxLevel;

}  // namespace

int64_t XpForLevel(int level) {
    // 100 for level 2, then each level a little dearer than the last.
    const int64_t l = std::clamp(level, 1, kMaxLevel + 1) - 1;
    // Level 1 needs 0, level 2 needs 50 × 1 × 2 = 100, level 3 needs 50 × 2 × 3 = 300, level 4
    // needs 600. The clamp lets one level past kMaxLevel through, so the step after the top level
    // still has a width.
    return 50 * l * (l + 1);
}

// Counts up until the next threshold is out of reach: 299 points are level 2, 300 are level 3. The
// result stays within 1 and kMaxLevel, and negative experience gives level 1.
int LevelOf(int64_t xp) {
    int level = 1;
    while (level < kMaxLevel && xp >= XpForLevel(level + 1)) ++level;
    return level;
}

struct Game::Impl {
    GameConfig config;
    bool ready = false;
    std::string error;
    std::string why;

    WorldFile::WorldData world;
    std::vector<WorldFile::PortRef> ports;
    Land land;  // this sea's own: the motion, the combat and the captains read no other
    float worldSize = 25000;
    std::vector<ShipDef> shipTable = ShipTables::Ships();
    std::vector<CannonDef> cannonTable = ShipTables::Cannons();
    std::vector<float> hullLength = ShipTables::Length();
    std::vector<float> hullBeam = ShipTables::Beam();
    std::vector<int> hullMasts = ShipTables::Masts();
    std::vector<int> gunsPerSide = ShipTables::GunsPerSide();
    float maxHullLength = TableRows::MaxHullLength;

    std::vector<uint8_t> tablesMessage;
    std::vector<SimShip> ships;
    std::map<SessionId, Session> sessions;
    std::map<int, Market> markets;         // port id → market
    std::optional<PortServices> services;  // the ship, magazine, armoury, warehouse, bank, yard, workshop
    SessionId nextSession = 1;
    // Starts at 1 because 0 stands for no ship, as in the sunk record's by. Computer ships count
    // from Bots::FirstId, a range of their own.
    uint32_t nextShipId = 1;
    uint64_t steps = 0;

    float windDir = 0;
    float windDrift = 0.02f;  // radians per wind change
    uint32_t rng = 1;

    Combat combat;
    Bots bots;
    CombatOut combatOut;

    std::vector<Outgoing> out;
    TownWorld town;           // the auction's lots and what is owed, shared by the captains
    TownChanges townChanges;  // its rows changed since the owner last took them
    std::vector<TownPort> townPorts;
    std::map<int64_t, Captain> changed;  // the newest state of every changed captain
    std::set<int64_t> settled;           // of those, the ones whose gold or cargo moved
    SocietyWorld society;                // who is known, friends, requests, letters, notices
    SocietyChanges societyChanges;       // its rows changed since the owner last took them
    People::SentTimes lettersSent;
    Ratings ratings;
    Renamer renamer;
    GuildWorld guild;  // brotherhoods, their stances, ports held, sieges

    // ---- setup --------------------------------------------------------------------------------------

    explicit Impl(const GameConfig& c)
        : config(c),
          rng(c.seed ? c.seed : 1),
          combat(c.seed),
          bots(c.bots - TargetsOf(c.bots), c.seed ^ 0x9E3779B9u, land) {
        std::string text = config.worldText;
        if (text.empty()) {
            std::ifstream f(config.worldFile, std::ios::binary);
            if (!f) {
                error = fmt::format("Не открыл файл мира: {}", config.worldFile);
                return;
            }
            std::ostringstream s;
            s << f.rdbuf();
            text = s.str();
        }
        std::string readError;
        if (!WorldFile::Read(text, world, {}, [&](const std::string& line) { readError = line; })) {
            error = readError.empty() ? "Файл мира не читается" : readError;
            return;
        }
        if (world.worldSizeUnits > 0) worldSize = world.worldSizeUnits;
        hulls.Reset(worldSize, kHullCell);
        sights.Reset(worldSize, kSightCell);
        combat.SetWorldSize(worldSize);
        land = WorldFile::LandOf(world);
        land.Index(kLandPad);
        ports = WorldFile::PortsOf(world);
        for (const auto& p : ports) {
            markets[p.id] = MarketFor(p.id);
            townPorts.push_back({p.id, p.name, p.nation, p.dockX, p.dockY});
        }
        std::map<int, Harbour> yards;
        for (const auto& p : ports) yards[p.id] = {p.name, p.shipyard};
        services.emplace(std::move(yards), config.buildMinuteMs);
        for (float l : hullLength) maxHullLength = std::max(maxHullLength, l);
        // The same for every session and every game on the built-in tables: made once.
        static const std::vector<uint8_t> builtIn = Tables();
        tablesMessage = builtIn;
        windDir = AsSent(static_cast<float>(NextRandom() % 6283) / 1000.f);
        ready = true;
        std::vector<BotPort> harbours;
        for (const auto& p : ports) harbours.push_back({p.id, p.dockX, p.dockY, p.nation});
        bots.SetWorldSize(worldSize);
        bots.Spawn(ships, harbours);
        bots.SpawnTargets(ships, TargetsOf(config.bots));
        NameNewBots();
    }

    // The first few computer ships are practice targets in the training waters.
    static int TargetsOf(int bots) { return std::clamp(bots, 0, Bots::Targets); }

    // Computer ships are named once, when they first sail (Bots adds replacements as it goes).
    void NameNewBots() {
        static constexpr const char* kNames[] = {"Бойков", "Ветров",  "Гордеев", "Дымов",   "Жаров",
                                                 "Зорин",  "Котов",   "Лютов",   "Морозов", "Орлов",
                                                 "Рябов",  "Соколов", "Тучков",  "Чайкин",  "Шквалов"};
        for (const SimShip& ship : ships) {
            if (!ship.bot || shipNames.count(ship.id)) continue;
            if (ship.role == Bots::Target) {
                Name(ship.id, fmt::format("Учебная цель {}", ++targetsNamed), ship.role);
                continue;
            }
            const uint32_t n = ship.id - Bots::FirstId;
            Name(ship.id, fmt::format("{} {}", kNames[n % std::size(kNames)], n / std::size(kNames) + 1),
                 ship.role);
        }
    }

    int targetsNamed = 0;

    // What the combat of a step said: the messages, and the sinkings with their prizes. Volleys,
    // hits and sinkings go to the captains who have them in view, and to the ships' own captains.
    void ApplyCombat() {
        const bool any = !combatOut.volleys.empty() || !combatOut.hits.empty() || !combatOut.sinkings.empty();
        TownAfterVolleys();
        Magazines();
        if (any) Hear();
        if (any || !combatOut.broadcast.empty())
            for (auto& [sid, s] : sessions) {
                if (any) TellNear(sid, s);
                for (const auto& bytes : combatOut.broadcast) Send(sid, bytes);
            }
        for (const auto& m : combatOut.owner)
            if (const Aboard* a = CaptainOf(m.ship)) Send(a->id, m.bytes);
        for (const auto& sunk : combatOut.sunk) {
            const Aboard* winner = CaptainOf(sunk.by);
            if (winner) TownAfterSinking(*winner->s, sunk.ship);
            const int64_t bonus = winner ? CareerAfterSinking(*winner, sunk.ship, sunk.prizeGold) : 0;
            if (winner && sunk.prizeGold + bonus > 0) {
                winner->s->captain.gold += sunk.prizeGold + bonus;
                Settled(winner->s->captain);
                Send(winner->id, Purse(winner->s->captain));
            }
            notes.push_back(sunk.by ? fmt::format("Потоплен корабль {}: его потопил {}, добыча {} золота",
                                                  Called(sunk.ship), Called(sunk.by), sunk.prizeGold)
                                    : fmt::format("Потоплен корабль {}", Called(sunk.ship)));
        }
    }

    // The rounds each captain's volley used, into the magazine kept; a captain who would fire with
    // none loaded hears so (through the port result the news line shows), now and then while trying.
    void Magazines() {
        for (const auto& v : combatOut.volleys)
            if (const Aboard* a = CaptainOf(v.ship))
                if (const SimShip* ship = ShipById(v.ship); ship && PortServices::Fired(a->s->captain, *ship))
                    Changed(a->s->captain);
        for (const uint32_t id : combatOut.dry)
            if (const Aboard* a = CaptainOf(id)) {
                Session& s = *a->s;
                if (s.dryToldStep != 0 && steps - s.dryToldStep < kDryEverySteps) continue;
                s.dryToldStep = std::max<uint64_t>(1, steps);
                Send(a->id, Result(false, PortServices::EmptyMagazine(s.captain)));
            }
    }

    // Whether a session's view holds the place (x, y): within the view radius of its ship.
    static bool InView(const SimShip& me, float x, float y) {
        const float dx = x - me.x, dy = y - me.y;
        return dx * dx + dy * dy <= kViewRadius * kViewRadius;
    }

    // Who hears of each piece of the step's combat news: the captains of the ships it names and those
    // whose view holds its place, found among the ships near it rather than by asking every captain.
    void Hear() {
        captainAt.assign(ships.size(), nullptr);
        for (auto& [sid, s] : sessions) {
            s.heardVolleys.clear();
            s.heardHits.clear();
            s.heardSinkings.clear();
            if (const SimShip* me = ShipById(s.shipId))
                captainAt[static_cast<size_t>(me - ships.data())] = &s;
        }
        const ShipGrid& grid = Sights();
        const auto tell = [&](uint32_t index, uint32_t a, uint32_t b, float x, float y,
                              std::vector<uint32_t> Session::*list) {
            const auto add = [&](Session& s) {
                auto& heard = s.*list;
                if (heard.empty() || heard.back() != index) heard.push_back(index);
            };
            for (const uint32_t named : {a, b})
                if (named != 0)
                    if (const Aboard* c = CaptainOf(named); c && ShipById(named)) add(*c->s);
            grid.ForEachNear(x, y, kViewRadius, [&](uint32_t slot) {
                if (Session* s = captainAt[slot]; s && InView(ships[slot], x, y)) add(*s);
            });
        };
        for (uint32_t k = 0; k < combatOut.volleys.size(); ++k) {
            const auto& v = combatOut.volleys[k];
            tell(k, v.ship, 0, v.x, v.y, &Session::heardVolleys);
        }
        for (uint32_t k = 0; k < combatOut.hits.size(); ++k) {
            const auto& h = combatOut.hits[k];
            tell(k, h.ship, h.shooter, h.x, h.y, &Session::heardHits);
        }
        for (uint32_t k = 0; k < combatOut.sinkings.size(); ++k) {
            const auto& n = combatOut.sinkings[k];
            tell(k, n.ship, n.other, n.x, n.y, &Session::heardSinkings);
        }
    }
    std::vector<Session*> captainAt;  // scratch of Hear: by slot, the session whose ship it is

    // What Hear found for the session, in the news' order: volleys, hits, sinkings.
    void TellNear(SessionId sid, Session& s) {
        // Out of order within a kind, the list is no step's: the same piece told twice cannot happen.
        for (const uint32_t k : s.heardVolleys) Send(sid, combatOut.volleys[k].bytes);
        if (!s.heardHits.empty()) {
            seenHits.clear();
            for (const uint32_t k : s.heardHits) seenHits.push_back(combatOut.hits[k]);
            hitMessages.clear();
            // Written into buffers given back, as every other message of the step.
            Combat::HitsMessages(seenHits, hitMessages, [this](size_t bytes) { return Spare(bytes); });
            for (auto& m : hitMessages) Send(sid, std::move(m));
        }
        for (const uint32_t k : s.heardSinkings) Send(sid, combatOut.sinkings[k].bytes);
    }
    std::vector<CombatOut::Hit> seenHits;           // scratch of TellNear
    std::vector<std::vector<uint8_t>> hitMessages;  // scratch of TellNear

    // A ship's captain for the log: a player's name, a computer's, else its number.
    std::string Called(uint32_t shipId) const {
        if (const auto it = aboard.find(shipId); it != aboard.end()) return it->second.s->captain.nick;
        if (const auto it = shipNames.find(shipId); it != shipNames.end())
            return it->second.substr(it->second.rfind('\x01') + 1);
        return fmt::format("№{}", shipId);
    }

    // Lines for the server's log since the owner last asked: sinkings and trades.
    std::vector<std::string> notes;

    // The wind as the clients read it off the wire, so their prediction sails in the same wind.
    static float AsSent(float radians) {
        PacketWriter w;
        w.Angle(radians);
        size_t at = 0;
        return Wire::Angle(w.packet(), at);
    }

    // A state of 0 would stay 0 for ever in this generator, which is why the constructor turns a
    // zero seed into 1.
    uint32_t NextRandom() {
        // xorshift32: the wind's wanderings repeat for the same seed.
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    }

    const ShipDef& Row(int cls) const {
        return shipTable[static_cast<size_t>(std::clamp(cls, 0, static_cast<int>(shipTable.size()) - 1))];
    }
    MotionClass MotionOf(int cls) const {
        const ShipDef& r = Row(cls);
        return {r.maxSpeed, r.accel, r.decel, r.maxTurnRate, r.radius};
    }
    MotionWorld MotionWorldNow() const {
        MotionWorld w;
        w.windDir = windDir;
        w.worldSize = worldSize;
        w.land = &land;
        return w;
    }
    static int HullPointsOf(int cls) { return Combat::ClassHp(cls); }
    const WorldFile::PortRef* PortById(int id) const {
        for (const auto& p : ports)
            if (p.id == id) return &p;
        return nullptr;
    }
    // The harbour of the training waters (the port nearest their centre): where a new captain
    // starts, and where one whose last port is unknown comes back.
    const WorldFile::PortRef* HomePort() const {
        const WorldFile::PortRef* best = nullptr;
        float bestD = 0;
        for (const auto& p : ports) {
            const float d = std::hypot(p.dockX - Motion::SafeCenterX, p.dockY - Motion::SafeCenterY);
            if (!best || d < bestD) best = &p, bestD = d;
        }
        return best;
    }
    const WorldFile::PortRef* PortOrHome(int id) const {
        const auto* p = PortById(id);
        return p ? p : HomePort();
    }

    // Clear of land by the hull's radius and of every other ship by a hull's length.
    bool Clear(float x, float y, float radius, uint32_t self) {
        if (land.IsLand(x, y, radius)) return false;
        bool clear = true;
        Hulls().ForEachNear(x, y, maxHullLength, [&](uint32_t slot) {
            const SimShip& o = ships[slot];
            if (o.id != self && std::hypot(o.x - x, o.y - y) < maxHullLength) clear = false;
        });
        return clear;
    }

    // The nearest clear point to (x, y), searched on rings around it.
    std::pair<float, float> FreeSpot(float x, float y, float radius, uint32_t self) {
        if (Clear(x, y, radius, self)) return {x, y};
        for (float r = 20; r < 3000; r += 20)
            for (int k = 0; k < 24; ++k) {
                const float a = Motion::TwoPi * static_cast<float>(k) / 24;
                const float px = std::clamp(x + std::cos(a) * r, 0.f, worldSize);
                const float py = std::clamp(y + std::sin(a) * r, 0.f, worldSize);
                if (Clear(px, py, radius, self)) return {px, py};
            }
        return {x, y};
    }

    // Where a captain's ship is put to sea: off the last port's pier, or in the training waters.
    void PlaceAt(SimShip& s, int lastPort) {
        float x = Motion::SafeCenterX, y = Motion::SafeCenterY;
        s.heading = 0;
        if (const auto* p = PortOrHome(lastPort)) {
            x = p->dockX;
            y = p->dockY;
            // Bows out of the bay, away from the town: sails up takes the ship to sea, not aground.
            // The heading is the one the welcome carries, so the client predicts from the same.
            if (std::hypot(p->dockX - p->x, p->dockY - p->y) > 1)
                s.heading = AsSent(Motion::NormAngle(std::atan2(p->dockY - p->y, p->dockX - p->x)));
        }
        const auto [fx, fy] = FreeSpot(x, y, Row(s.cls).radius, s.id);
        s.x = fx;
        s.y = fy;
        s.speed = 0;
        s.throttle = s.rudder = 0;
        s.waypoint = false;
        s.fire = false;
        s.dockedAt = -1;
        s.sinking = false;
        s.hp = s.maxHp = HullPointsOf(s.cls);
        ShipsChanged();
    }

    // The session's ship. A player's ship taken off the list (by the combat, say) comes back as a
    // wreck at its last port, waiting for the respawn, so its session goes on.
    SimShip& ShipOf(Session& s) {
        if (s.slotHint < ships.size() && ships[s.slotHint].id == s.shipId) return ships[s.slotHint];
        if (SimShip* ship = ShipById(s.shipId)) {
            s.slotHint = static_cast<uint32_t>(ship - ships.data());
            return *ship;
        }
        SimShip ship;
        ship.id = s.shipId;
        ship.cls = s.captain.shipClass;
        PortServices::Fit(ship, s.captain);
        PlaceAt(ship, s.captain.lastPort);
        ship.hp = 0;
        ship.sinking = true;
        ships.push_back(ship);
        ShipsChanged();
        return ships.back();
    }

    // ---- the ships by id and by place --------------------------------------------------------------
    // The list is changed by the computer captains, by joins and leaves, and by anyone holding Ships():
    // the index and the grids are checked or built afresh rather than trusted across such changes.

    std::unordered_map<uint32_t, uint32_t> slotOf;  // ship id → its place in the list, when last indexed
    struct Aboard {
        SessionId id;
        Session* s;
    };
    std::unordered_map<uint32_t, Aboard> aboard;  // a player's ship id → the session sailing it

    SimShip* ShipById(uint32_t id) {
        if (const auto it = slotOf.find(id);
            it != slotOf.end() && it->second < ships.size() && ships[it->second].id == id)
            return &ships[it->second];
        // The list has changed since it was indexed (or the ship is gone): a look through it.
        for (auto& s : ships)
            if (s.id == id) {
                IndexShips();
                return &s;
            }
        return nullptr;
    }
    void IndexShips() {
        // Written over rather than made anew: the ships that stay keep their entries (no allocation
        // each time the list changes); the gone ones' are turned away on use, and cleared when many.
        if (slotOf.size() > 2 * ships.size() + 64) slotOf.clear();
        for (uint32_t k = 0; k < ships.size(); ++k) slotOf.insert_or_assign(ships[k].id, k);
    }
    const Aboard* CaptainOf(uint32_t shipId) const {
        const auto it = aboard.find(shipId);
        return it == aboard.end() ? nullptr : &it->second;
    }

    ShipGrid hulls;   // blocking and free spots: it follows each ship's move within a step
    ShipGrid sights;  // snapshots and combat news: built when asked after ships have moved
    bool hullsFresh = false, sightsFresh = false;

    // Ships came, went or were moved where the grids did not follow: they are built afresh when next used.
    void ShipsChanged() { hullsFresh = sightsFresh = false; }
    const ShipGrid& Hulls() {
        if (!hullsFresh) hulls.Build(ships);
        hullsFresh = true;
        return hulls;
    }
    const ShipGrid& Sights() {
        if (!sightsFresh) sights.Build(ships);
        sightsFresh = true;
        return sights;
    }
    // A ship of the list has moved in the step: the hulls' grid follows it.
    void Moved(const SimShip& s) {
        sightsFresh = false;
        if (hullsFresh) hulls.Move(static_cast<uint32_t>(&s - ships.data()), s.x, s.y);
    }
    Session* SessionOf(SessionId id) {
        const auto it = sessions.find(id);
        return it == sessions.end() ? nullptr : &it->second;
    }

    void Send(SessionId to, std::vector<uint8_t>&& bytes) { out.push_back({to, std::move(bytes)}); }
    // A copy of a message that goes to many: into a buffer the owner gave back.
    void Send(SessionId to, std::span<const uint8_t> bytes) {
        std::vector<uint8_t> copy = Spare(bytes.size());
        copy.assign(bytes.begin(), bytes.end());
        out.push_back({to, std::move(copy)});
    }
    void Send(SessionId to, const std::vector<uint8_t>& bytes) { Send(to, std::span<const uint8_t>(bytes)); }
    void SendAll(const std::vector<uint8_t>& bytes) {
        for (const auto& [id, s] : sessions) Send(id, bytes);
    }

    // Message buffers given back once sent, small and large apart: a step's thousands of messages
    // need no allocation of their own.
    static constexpr size_t kSmallSpare = 256;
    static constexpr size_t kSparesKept = 4096;
    static constexpr size_t kLargestSpare = 16 * 1024;  // a snapshot fits; a join's burst is not kept
    std::vector<std::vector<uint8_t>> smallSpares, largeSpares;
    std::vector<uint8_t> Spare(size_t bytes) {
        auto& pool = bytes <= kSmallSpare ? smallSpares : largeSpares;
        if (pool.empty()) return {};
        std::vector<uint8_t> v = std::move(pool.back());
        pool.pop_back();
        return v;
    }
    void GiveBack(std::vector<Outgoing>& used) {
        for (auto& o : used) {
            const size_t cap = o.bytes.capacity();
            auto& pool = cap <= kSmallSpare ? smallSpares : largeSpares;
            if (cap == 0 || cap > kLargestSpare || pool.size() >= kSparesKept) continue;
            o.bytes.clear();
            pool.push_back(std::move(o.bytes));
        }
        used.clear();
    }
    static std::vector<uint8_t> Framed(uint8_t op, const json& j) {
        PacketWriter w(op);
        w.Str16(j.dump());
        return w.Take();
    }
    void Changed(const Captain& c) {
        changed[c.accountId] = c;
        Know(c);
    }
    // Gold or cargo moved: the owner stores the captain on its own before the player is told.
    void Settled(const Captain& c) {
        Changed(c);
        settled.insert(c.accountId);
    }
    // The captain as the rankings and the mail know him.
    void Know(const Captain& c) {
        if (society.Know(c.accountId, Career::KnownOf(c))) ratings.Dirty();
    }

    // ---- messages to clients -----------------------------------------------------------------------

    std::vector<uint8_t> Welcome(const Session& s, const SimShip& ship) const {
        PacketWriter w(S2C_Welcome);
        w.U32(ship.id).F32(ship.x).F32(ship.y).Angle(ship.heading).U8(0).F32(worldSize);
        w.U8(static_cast<uint8_t>(ship.cls)).U8(static_cast<uint8_t>(ship.cannon));
        w.U16(static_cast<uint32_t>(ship.maxHp));
        w.U32(static_cast<uint32_t>(std::clamp<int64_t>(s.captain.gold, 0, 0xFFFFFFFFll)));
        w.Str(s.captain.nick);
        return w.Take();
    }

    std::vector<uint8_t> Tables() const {
        json shipsJ = json::array(), cannonsJ = json::array();
        for (size_t k = 0; k < shipTable.size(); ++k) {
            const ShipDef& r = shipTable[k];
            shipsJ.push_back({{"name", r.name},
                              {"maxSpeed", r.maxSpeed},
                              {"accel", r.accel},
                              {"decel", r.decel},
                              {"maxTurnRate", r.maxTurnRate},
                              {"radius", r.radius},
                              {"gunsPerSide", r.gunsPerSide},
                              {"cargoCap", r.cargoCap},
                              {"length", k < hullLength.size() ? hullLength[k] : 0.f},
                              {"beam", k < hullBeam.size() ? hullBeam[k] : 0.f},
                              {"masts", k < hullMasts.size() ? hullMasts[k] : 0}});
        }
        for (const CannonDef& c : cannonTable)
            cannonsJ.push_back(
                {{"range", c.range}, {"ballSpeed", c.ballSpeed}, {"spread", c.spread}, {"span", c.span}});
        const WindFactors wf;
        return Framed(S2C_Tables, {{"v", Rules::TablesVersion},
                                   {"ships", shipsJ},
                                   {"cannons", cannonsJ},
                                   {"windTail", wf.tail},
                                   {"windHead", wf.head},
                                   {"windBeam", wf.beam},
                                   {"dockRadius", Rules::DockRadius}});
    }

    std::vector<uint8_t> Wind() const {
        PacketWriter w(S2C_Wind);
        w.Angle(windDir);
        return w.Take();
    }

    std::vector<uint8_t> Online() const {
        int bots = 0;
        for (const auto& s : ships) bots += s.bot ? 1 : 0;
        PacketWriter w(S2C_Online);
        w.U16(static_cast<uint32_t>(sessions.size())).U16(static_cast<uint32_t>(bots));
        return w.Take();
    }

    static std::vector<uint8_t> Purse(const Captain& c) {
        PacketWriter w(S2C_Purse);
        w.U32(static_cast<uint32_t>(std::clamp<int64_t>(c.gold, 0, 0xFFFFFFFFll)));
        w.U16(static_cast<uint32_t>(std::clamp(c.career.tokens, 0, 0xFFFF)));
        return w.Take();
    }

    // The nick as every client shows it: no control character (a U+0001 would also split the record).
    static std::string NameRecord(const SimShip& ship, const std::string& nick, int role = -1,
                                  const std::string& paint = "0000000") {
        return fmt::format("\x01{}\x01{}\x01{}\x01{}", ship.nation, role, paint,
                           TextRules::StripControls(nick));
    }

    std::map<uint32_t, std::string> shipNames;  // computers' ships: their names records

    // A name for a ship not in the list is dropped, as the record needs the ship's nation. The
    // record is kept for later joiners and sent to those present, each in a message of one entry.
    void Name(uint32_t shipId, const std::string& nick, int role) {
        const SimShip* ship = ShipById(shipId);
        if (!ship) return;
        const std::string record = NameRecord(*ship, nick, role);
        shipNames[shipId] = record;
        for (const auto& [sid, s] : sessions) SendNames(sid, {{shipId, record}});
    }

    // The names of the given ships, in messages of at most 255 entries.
    void SendNames(SessionId to, const std::vector<std::pair<uint32_t, std::string>>& entries) {
        for (size_t at = 0; at < entries.size(); at += 255) {
            const size_t n = std::min<size_t>(255, entries.size() - at);
            PacketWriter w(S2C_Names);
            w.U8(static_cast<uint8_t>(n));
            for (size_t k = at; k < at + n; ++k) w.U32(entries[k].first).Str(entries[k].second);
            Send(to, w.Take());
        }
    }

    std::vector<uint8_t> Docked(int portId) const {
        PacketWriter w(S2C_Docked);
        w.I16(static_cast<int16_t>(portId));
        return w.Take();
    }

    static std::vector<uint8_t> Result(bool ok, const std::string& err = {}, uint8_t op = S2C_PortResult) {
        json j = {{"ok", ok}};
        if (!err.empty()) j["error"] = err;
        if (op == S2C_SiegeEvent) return Framed(op, json{{"result", j}});
        return Framed(op, j);
    }

    // The captain's goods and a contract's cargo.
    static int CargoUsed(const Captain& c) {
        int used = Town::ContractCargo(c.town);
        for (const auto& [g, q] : c.cargo) used += q;
        return used;
    }

    std::vector<uint8_t> PortState(const Session& s, const SimShip& ship) const {
        const auto* port = PortById(ship.dockedAt);
        const auto mit = markets.find(ship.dockedAt);
        json goods = json::array();
        if (mit != markets.end())
            for (const Good& g : Goods()) {
                const auto lit = mit->second.lots.find(g.id);
                if (lit == mit->second.lots.end()) continue;
                const Market::Lot& lot = lit->second;
                const auto held = s.captain.cargo.find(g.id);
                goods.push_back({{"id", g.id},
                                 {"name", g.name},
                                 {"buy", Market::BuyPrice(g, lot, lot.stock)},
                                 {"sell", Market::SellPrice(g, lot, lot.stock)},
                                 {"stock", lot.stock},
                                 {"held", held == s.captain.cargo.end() ? 0 : held->second},
                                 {"role", RoleWord(lot.role)},
                                 {"kind", "goods"}});
            }
        const int missing = std::max(0, ship.maxHp - ship.hp);
        const int64_t affordable = std::max<int64_t>(0, s.captain.gold) / kRepairGoldPerHp;
        const int repairHp = static_cast<int>(std::min<int64_t>(missing, affordable));
        json j = {{"goods", goods},
                  {"gold", std::clamp<int64_t>(s.captain.gold, 0, std::numeric_limits<int32_t>::max())},
                  {"cargoUsed", CargoUsed(s.captain)},
                  {"cargoCap", Row(ship.cls).cargoCap},
                  {"hp", ship.hp},
                  {"maxHp", ship.maxHp},
                  {"repair", {{"hp", repairHp}, {"cost", repairHp * kRepairGoldPerHp}}}};
        services->Fill(j, s.captain, ship, NowMs());
        if (port)
            j["port"] = {{"id", port->id},
                         {"name", port->name},
                         {"nation", WorldFile::NationWords[static_cast<size_t>(std::clamp(
                                        port->nation, 0, int(WorldFile::NationWords.size()) - 1))]},
                         {"shipyard", port->shipyard}};
        return Framed(S2C_PortState, j);
    }

    // Practice ports keep the nation the world gives them.
    static const std::string& OwnerOf(const WorldFile::PortRef& p) {
        const auto& words = WorldFile::NationWords;
        return words[static_cast<size_t>(std::clamp(p.nation, 0, static_cast<int>(words.size()) - 1))];
    }

    // Every port with what its market has plenty of and what it needs, for the traders' map.
    std::vector<uint8_t> WorldMap() const {
        json list = json::array();
        for (const auto& p : ports) {
            json surplus = json::array(), deficit = json::array();
            if (const auto m = markets.find(p.id); m != markets.end())
                for (const auto& [good, lot] : m->second.lots) {
                    const Good* g = FindGood(good);
                    if (!g) continue;
                    if (lot.role == GoodRole::Produces) surplus.push_back(g->name);
                    if (lot.role == GoodRole::Demands) deficit.push_back(g->name);
                }
            list.push_back({{"id", p.id},
                            {"name", p.name},
                            {"x", p.x},
                            {"y", p.y},
                            {"nation", p.nation},
                            {"owner", OwnerOf(p)},
                            {"shipyard", p.shipyard},
                            {"surplus", surplus},
                            {"deficit", deficit}});
        }
        return Framed(S2C_WorldMap, json{{"ports", list}});
    }

    json CaptainState(const Session& s, const SimShip& ship) const {
        json j = CaptainCard(s, ship);
        Career::Fill(j, s.captain, static_cast<int>(ports.size()), NowMs() - s.joinedMs);
        const Brotherhood* bh = guild.Of(s.captain.accountId);
        j["bhId"] = bh ? bh->id : 0;
        return j;
    }
    json CaptainCard(const Session& s, const SimShip& ship) const {
        const int guns = ship.gunsPort + ship.gunsStarboard;
        const int level = LevelOf(s.captain.xp);
        const int64_t from = XpForLevel(level), to = XpForLevel(level + 1);
        const int64_t cur = s.captain.xp - from, need = to - from;
        return {{"nick", s.captain.nick},
                {"accountId", s.captain.accountId},
                {"level", level},
                {"maxLevel", kMaxLevel},
                {"xp", s.captain.xp},
                {"xpCur", level >= kMaxLevel ? 0 : cur},
                {"xpNeed", level >= kMaxLevel ? 0 : need},
                {"xpRatio", level >= kMaxLevel ? 1.f : static_cast<float>(cur) / static_cast<float>(need)},
                {"gold", std::clamp<int64_t>(s.captain.gold, 0, std::numeric_limits<int32_t>::max())},
                {"ship", Row(ship.cls).name},
                {"shipClass", ship.cls},
                {"hp", ship.hp},
                {"maxHp", ship.maxHp},
                {"guns", {{"now", guns}, {"max", Row(ship.cls).gunsPerSide * 2}}},
                {"gunsPort", ship.gunsPort},  // the salvo panel's sides before any port state
                {"gunsStarboard", ship.gunsStarboard},
                {"crew", {{"now", PortServices::Crew(s.captain)}, {"max", PortServices::CrewMax(ship.cls)}}},
                {"paint", s.captain.town.paint}};
    }

    // ---- sessions ----------------------------------------------------------------------------------

    SessionId Join(const Captain& c) {
        ShipsChanged();
        const SessionId id = nextSession++;
        Session& s = sessions[id];
        s.captain = c;
        s.joinedStep = steps;
        if (!PortById(c.lastPort))
            if (const auto* home = HomePort()) {
                s.captain.lastPort = home->id;
                Changed(s.captain);
            }
        s.captain.shipClass = std::clamp(c.shipClass, 0, static_cast<int>(shipTable.size()) - 1);
        s.captain.cannon = std::clamp(c.cannon, 0, static_cast<int>(cannonTable.size()) - 1);
        SimShip ship;
        ship.id = nextShipId++;
        ship.cls = s.captain.shipClass;
        ship.cannon = s.captain.cannon;
        // What was bought or filled while away, and the buildings' hours.
        if (Auction::Collect(s.captain, town, townChanges)) Settled(s.captain);
        if (Production::FoldStore(s.captain)) Settled(s.captain);  // the store's goods into the warehouses
        s.joinedMs = NowMs();
        if (Career::PayLevels(s.captain)) Changed(s.captain);  // levels reached before there were points
        Know(s.captain);
        ship.nation = Town::ShownNation(s.captain.town, HomeNation(s.captain));
        PlaceAt(ship, c.lastPort);
        PortServices::Board(s.captain, ship);
        s.shipId = ship.id;
        ships.push_back(ship);
        ShipsChanged();
        aboard[ship.id] = {id, &s};

        Send(id, Welcome(s, ship));
        Send(id, tablesMessage);
        Send(id, Wind());
        Send(id, Purse(s.captain));
        Send(id, Framed(S2C_Captain, CaptainState(s, ship)));  // the card's level, crew and guns
        Send(id, combat.WrecksMessage());
        // The newcomer learns every captain's name; everyone else learns the newcomer's.
        std::vector<std::pair<uint32_t, std::string>> all;
        for (const auto& [sid, other] : sessions)
            if (const SimShip* os = ShipById(other.shipId))
                all.emplace_back(os->id, NameRecord(*os, other.captain.nick, -1, other.captain.town.paint));
        std::erase_if(shipNames, [&](const auto& n) { return !ShipById(n.first); });
        for (const auto& [shipId, record] : shipNames) all.emplace_back(shipId, record);
        SendNames(id, all);
        for (const auto& [sid, other] : sessions)
            if (sid != id)
                SendNames(sid, {{ship.id, NameRecord(ship, s.captain.nick, -1, s.captain.town.paint)}});
        SendAll(Online());
        // A captain who has not finished the tutorial is led through it from the start.
        if (s.captain.tutorialStep < 1)
            Send(id, Framed(S2C_PortResult, json{{"ok", true}, {"tutorial", true}}));
        // The mail that came while away, and whether today's reward waits.
        if (People::HasAny(society, c.accountId))
            Send(id, Framed(S2C_Social, People::State(society, societyChanges, c.accountId, false)));
        Send(id, Framed(S2C_Daily, Daily::State(s.captain, NowMs())));
        // Who holds each port, and an invitation that waits.
        Send(id, Framed(S2C_Forts, Sieges::Forts(guild, GuildEnvNow())));
        Brotherhoods::SeeRep(guild, s.captain);
        if (!guild.Of(c.accountId)) {
            const json bh = Brotherhoods::State(guild, GuildEnvNow(), s.captain);
            if (bh.contains("invite")) Send(id, Framed(S2C_BhState, bh));
        }
        Snapshot(id, s);
        return id;
    }

    void Leave(SessionId id) {
        const auto it = sessions.find(id);
        if (it == sessions.end()) return;
        const uint32_t shipId = it->second.shipId;
        aboard.erase(shipId);
        // The hull's points go with the captain; one that sank comes back whole, as at a respawn.
        {
            Captain& c = it->second.captain;
            c.career.seconds += std::max<int64_t>(0, NowMs() - it->second.joinedMs) / 1000;
            Changed(c);
        }
        if (const SimShip* ship = ShipById(shipId)) {
            Captain& c = it->second.captain;
            const int hp = ship->hp > 0 && !ship->sinking ? ship->hp : -1;
            if (c.estate.hull.hp != hp) {
                c.estate.hull.hp = hp;
                Changed(c);
            }
        }
        sessions.erase(it);
        std::erase_if(ships, [&](const SimShip& s) { return s.id == shipId; });
        ShipsChanged();
        std::erase_if(out, [&](const Outgoing& o) { return o.session == id; });
        SendAll(Online());
    }

    // ---- receive -----------------------------------------------------------------------------------

    bool Fail(std::string reason) {
        why = std::move(reason);
        return false;
    }

    bool Receive(SessionId id, Packet p) {
        why.clear();
        ShipsChanged();  // the ships may have been changed by hand since the last call
        Session* s = SessionOf(id);
        if (!s) return Fail("нет такого сеанса");
        SimShip* ship = &ShipOf(*s);
        if (p.empty()) return Fail("пустое сообщение");
        if (++s->messagesThisSecond > kMessagesPerSecond)
            return Fail(fmt::format("поток сообщений: больше {} в секунду", kMessagesPerSecond));
        try {
            return Handle(id, *s, *ship, p);
        } catch (const WireError& e) {
            return Fail(fmt::format("опкод {}, длина {}: {}", p[0], p.size(), e.what()));
        }
    }

    // One received message, for its handler.
    struct Msg {
        SessionId id;
        Session& s;
        SimShip& ship;
        Packet p;  // opcode first; its length already fits the protocol's layout
    };
    // False refuses the message (Why says why), and the session is closed.
    using Handler = bool (Impl::*)(const Msg&);
    using HandlerTable = std::array<Handler, 256>;

    static const HandlerTable& Handlers() {
        static const HandlerTable table = [] {
            HandlerTable t{};
            t[C2S_Input] = &Impl::OnInput;
            t[C2S_Chat] = &Impl::OnChat;
            t[C2S_Ping] = &Impl::OnPing;
            t[C2S_Respawn] = &Impl::OnRespawn;
            t[C2S_Dock] = &Impl::OnDock;
            t[C2S_Undock] = &Impl::OnUndock;
            t[C2S_Trade] = &Impl::OnTrade;
            t[C2S_Repair] = &Impl::OnRepair;
            t[C2S_Brotherhood] = &Impl::OnBrotherhood;
            t[C2S_TutorialDone] = &Impl::OnTutorialDone;
            t[C2S_Captain] = &Impl::OnCaptain;
            t[C2S_Siege] = &Impl::OnSiege;
            t[C2S_Rename] = &Impl::OnRename;
            t[C2S_SpendSkill] = &Impl::OnSpendSkill;
            t[C2S_Social] = &Impl::OnSocial;
            t[C2S_Rating] = &Impl::OnRating;
            t[C2S_Daily] = &Impl::OnDaily;
            t[C2S_WorldMap] = &Impl::OnWorldMap;
            t[C2S_Diplomacy] = &Impl::OnDiplomacy;
            for (const uint8_t op : {C2S_CapitalRepair, C2S_ScrapWreck, C2S_BuyAmmo, C2S_SetAmmo,
                                     C2S_BuyCannon, C2S_Store, C2S_Bank, C2S_OrderShip, C2S_ClaimShip,
                                     C2S_SwitchShip, C2S_MoveCrew, C2S_Craft, C2S_CastGun, C2S_CastAmmo})
                t[op] = &Impl::OnPortService;
            t[C2S_Tavern] = &Impl::OnTavern;
            t[C2S_Governor] = &Impl::OnGovernor;
            t[C2S_Production] = &Impl::OnProduction;
            t[C2S_Auction] = &Impl::OnAuction;
            t[C2S_Paint] = &Impl::OnPaint;
            // Every other command of the protocol leads to a port service this server does not run.
            for (const protocol::Message& m : protocol::C2SMessages)
                if (!t[m.op]) t[m.op] = &Impl::OnServiceNotRun;
            return t;
        }();
        return table;
    }

    // One length check from the protocol's table, then the opcode's handler.
    bool Handle(SessionId id, Session& s, SimShip& ship, Packet p) {
        const uint8_t op = p[0];
        const Handler handler = Handlers()[op];
        const protocol::Message& m = protocol::C2S[op];
        if (!handler || m.layout.shape == protocol::Shape::None)
            return Fail(fmt::format("неизвестный опкод {}", op));
        if (!protocol::Fits(m.layout, p.subspan(1)))
            return Fail(fmt::format("{} (опкод {}) длиной {}: не по образцу", m.label, op, p.size()));
        return (this->*handler)(Msg{id, s, ship, p});
    }

    bool OnInput(const Msg& m) {
        ReadInput(m.s, m.p);
        return true;
    }
    bool OnChat(const Msg& m) {
        // The limit is on the bytes sent: broken UTF-8 grows when it is mended.
        if (m.p[1] > ChatLimit) return Fail("строка чата длиннее 200 байт");
        size_t at = 1;
        Chat(m.id, m.s, Wire::Str(m.p, at));
        return true;
    }
    bool OnPing(const Msg& m) {
        size_t at = 1;
        PacketWriter w(S2C_Pong);
        w.U32(Wire::U32(m.p, at));
        Send(m.id, w.Take());
        return true;
    }
    bool OnRespawn(const Msg& m) {
        Respawn(m.id, m.s, m.ship);
        return true;
    }
    bool OnDock(const Msg& m) {
        Dock(m.id, m.s, m.ship);
        return true;
    }
    bool OnUndock(const Msg& m) {
        Undock(m.id, m.s, m.ship);
        return true;
    }
    bool OnTrade(const Msg& m) {
        size_t at = 1;
        const int good = Wire::U16(m.p, at);
        const int32_t qty = Wire::I32(m.p, at);
        DoTrade(m.id, m.s, m.ship, good, qty);
        return true;
    }
    bool OnRepair(const Msg& m) {
        Repair(m.id, m.s, m.ship);
        return true;
    }
    bool OnTutorialDone(const Msg& m) {
        if (m.s.captain.tutorialStep < 1) {
            m.s.captain.tutorialStep = 1;
            Changed(m.s.captain);
        }
        return true;
    }
    bool OnCaptain(const Msg& m) {
        Send(m.id, Framed(S2C_Captain, CaptainState(m.s, m.ship)));
        return true;
    }
    bool OnWorldMap(const Msg& m) {
        Send(m.id, WorldMap());
        return true;
    }
    // Sub-op, then the uint16-framed JSON body from byte 4.
    bool OnBrotherhood(const Msg& m) {
        Brotherhoods::SeeRep(guild, m.s.captain);
        const TownReply r =
            Brotherhoods::Do(guild, GuildEnvNow(), m.s.captain, m.p[1], BodyOf(m.p.subspan(4)));
        GuildAnswer(m, r, S2C_BhResult);
        Send(m.id, Framed(S2C_BhState, Brotherhoods::State(guild, GuildEnvNow(), m.s.captain)));
        TellGuild(r.others, m.id);
        return true;
    }
    bool OnSiege(const Msg& m) {
        const Sieges::Reply r = Sieges::Do(guild, GuildEnvNow(), m.s.captain, BoatOf(m.s, m.ship), m.p[1],
                                           BodyOf(m.p.subspan(4)));
        GuildAnswer(m, r.town, S2C_SiegeEvent);
        Send(m.id, Framed(S2C_Siege, Sieges::State(guild, GuildEnvNow(), m.s.captain, BoatOf(m.s, m.ship))));
        TellGuild(r.town.others, m.id);
        if (r.forts) SendAll(Framed(S2C_Forts, Sieges::Forts(guild, GuildEnvNow())));
        return true;
    }
    bool OnDiplomacy(const Msg& m) {
        size_t at = 2;
        const int target = Wire::U16(m.p, at);
        Brotherhoods::SeeRep(guild, m.s.captain);
        const TownReply r = Diplomacy::Do(guild, GuildEnvNow(), m.s.captain, m.p[1], target);
        if (m.p[1] != DiploOp_State || !r.ok) Send(m.id, Result(r.ok, r.error));
        Send(m.id, Framed(S2C_Diplomacy, Diplomacy::State(guild, GuildEnvNow(), m.s.captain)));
        TellGuild(r.others, m.id);
        return true;
    }
    // ---- brotherhoods --------------------------------------------------------------------------------

    GuildEnv GuildEnvNow() const {
        GuildEnv e;
        e.ports = &townPorts;
        e.society = &society;
        e.nowMs = NowMs();
        return e;
    }
    static json BodyOf(Packet body) {
        auto j =
            plat::TryParseJsonText(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        return j && j->is_object() ? *j : json::object();
    }
    Sieges::Boat BoatOf(const Session& s, const SimShip& ship) const {
        return {ship.dockedAt, ship.x, ship.y, PortServices::Crew(s.captain)};
    }
    // A command's result (gold moved: stored first, the purse told), for the news line.
    void GuildAnswer(const Msg& m, const TownReply& r, uint8_t op) {
        if (r.settled) Settled(m.s.captain);
        if (m.p[1] != 0 || !r.ok) Send(m.id, Result(r.ok, r.error, op));
        if (r.ok && r.settled) {
            Send(m.id, Purse(m.s.captain));
            Send(m.id, Framed(S2C_Captain, CaptainState(m.s, m.ship)));
        }
    }
    // Every other captain at sea the change concerns sees his brotherhood, its stances and its sieges
    // as they are now, without asking.
    void TellGuild(const std::vector<int64_t>& accounts, SessionId except) {
        const std::set<int64_t> told(accounts.begin(), accounts.end());
        if (told.empty()) return;
        const GuildEnv env = GuildEnvNow();
        for (auto& [sid, o] : sessions) {
            if (sid == except || !told.count(o.captain.accountId)) continue;
            Send(sid, Framed(S2C_BhState, Brotherhoods::State(guild, env, o.captain)));
            if (const SimShip* os = ShipById(o.shipId)) {
                Send(sid, Framed(S2C_Captain, CaptainState(o, *os)));
                if (guild.Of(o.captain.accountId)) {
                    Send(sid, Framed(S2C_Diplomacy, Diplomacy::State(guild, env, o.captain)));
                    Send(sid, Framed(S2C_Siege, Sieges::State(guild, env, o.captain, BoatOf(o, *os))));
                }
            }
        }
    }
    // Sieges run out and upkeep falls due, once a second.
    void StepGuild() {
        std::vector<int64_t> others;
        const bool forts = Sieges::Step(guild, GuildEnvNow(), others);
        TellGuild(others, 0);
        if (forts) SendAll(Framed(S2C_Forts, Sieges::Forts(guild, GuildEnvNow())));
    }
    // ---- the society ---------------------------------------------------------------------------------

    // A new name: the sign-up's rules, free among all captains, for its price; everyone sees it.
    bool OnRename(const Msg& m) {
        const std::string typed(reinterpret_cast<const char*>(m.p.data()) + 2, m.p[1]);
        Captain& c = m.s.captain;
        const std::string before = c.nick;
        const SocietyReply r = Career::Rename(c, typed, society, renamer);
        if (!r.ok) {
            Send(m.id, Result(false, r.error));
            return true;
        }
        notes.push_back(fmt::format("Новое имя: {} теперь {}", before, c.nick));
        Settled(c);
        Send(m.id, Result(true));
        Send(m.id, Purse(c));
        Send(m.id, Framed(S2C_Captain, CaptainState(m.s, m.ship)));
        const std::string record = NameRecord(m.ship, c.nick, -1, c.town.paint);
        for (const auto& [sid, o] : sessions) SendNames(sid, {{m.ship.id, record}});
        return true;
    }
    bool OnSpendSkill(const Msg& m) {
        const SocietyReply r = Career::Spend(m.s.captain, m.p[1]);
        if (r.ok) Settled(m.s.captain);
        Send(m.id, Result(r.ok, r.error));
        Send(m.id, Framed(S2C_Captain, CaptainState(m.s, m.ship)));
        return true;
    }
    // Sub-op, int32 target, then the uint8-framed text.
    bool OnSocial(const Msg& m) {
        size_t at = 2;
        const int op = m.p[1];
        const int64_t target = Wire::I32(m.p, at);
        const std::string text(reinterpret_cast<const char*>(m.p.data()) + 7, m.p[6]);
        const int64_t me = m.s.captain.accountId;
        const SocietyReply r = People::Do(society, societyChanges, lettersSent, me, op, target, text, Now());
        if (op != SocialOp_State || !r.ok) Send(m.id, Result(r.ok, r.error));
        // The state asked for shows what is new once; one sent after a command leaves it new.
        Send(m.id, Framed(S2C_Social, People::State(society, societyChanges, me, op == SocialOp_State)));
        for (const int64_t other : r.others) TellSocial(other);
        return true;
    }
    // A captain at sea sees his mail and friends change without asking.
    void TellSocial(int64_t account) {
        for (auto& [sid, o] : sessions)
            if (o.captain.accountId == account)
                Send(sid, Framed(S2C_Social, People::State(society, societyChanges, account, false)));
    }
    bool OnRating(const Msg& m) {
        PacketWriter w(S2C_Rating);
        w.Str16(ratings.Message(society, m.s.captain.accountId, steps, static_cast<int>(ports.size()),
                                Brotherhoods::Rating(guild, society).dump()));
        Send(m.id, w.Take());
        return true;
    }
    bool OnDaily(const Msg& m) {
        if (m.p[1] == 1) {
            Award award;
            const SocietyReply r = Daily::Claim(m.s.captain, NowMs(), award);
            if (r.ok) Settled(m.s.captain);
            Send(m.id, Result(r.ok, r.error));
            if (r.ok) {
                Send(m.id, Purse(m.s.captain));
                TellAward(m.id, m.s, award);
                Send(m.id, Framed(S2C_Captain, CaptainState(m.s, m.ship)));
            }
        }
        Send(m.id, Framed(S2C_Daily, Daily::State(m.s.captain, NowMs())));
        return true;
    }
    // Experience, a level or achievements: said to the captain, stored before.
    void TellAward(SessionId id, Session& s, const Award& a) {
        if (a.empty()) return;
        Settled(s.captain);
        Send(id, Framed(S2C_Award, a.ToJson()));
        if (a.gold > 0) Send(id, Purse(s.captain));
        for (const auto& row : a.achievements)
            People::Notify(society, societyChanges, s.captain.accountId,
                           fmt::format("Достижение: {}", row.value("name", "")), Now());
    }

    // A command of the ship's and the property's services: stored before the player hears of it.
    bool OnPortService(const Msg& m) {
        // The buildings' hours so far are in the warehouse the command may use.
        if (Production::Run(EnvOf(m.s, m.ship), m.s.captain)) Settled(m.s.captain);
        const PortServices::Done d = services->Command(m.s.captain, m.ship, m.p, NowMs());
        if (!d.ok()) {
            Send(m.id, Result(false, d.error));
            return true;
        }
        if (d.quiet) {
            Send(m.id, StoreState(m.s, m.ship));
            return true;
        }
        Settled(m.s.captain);
        Send(m.id, Result(true));
        Send(m.id, PortState(m.s, m.ship));
        if (d.store) Send(m.id, StoreState(m.s, m.ship));
        Send(m.id, Purse(m.s.captain));
        Send(m.id, Framed(S2C_Captain, CaptainState(m.s, m.ship)));
        return true;
    }
    std::vector<uint8_t> StoreState(const Session& s, const SimShip& ship) const {
        return Framed(S2C_Store, services->Store(s.captain, ship));
    }
    int64_t NowMs() const {
        if (config.clock) return config.clock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // ---- town services ------------------------------------------------------------------------------

    int64_t Now() const { return NowMs() / 1000; }  // Unix seconds
    int HomeNation(const Captain& c) const {
        const auto* p = PortOrHome(c.lastPort);
        return p ? p->nation : 0;
    }
    TownEnv EnvOf(const Session& s, const SimShip& ship) {
        TownEnv e;
        e.ports = &townPorts;
        e.markets = &markets;
        e.nowMs = NowMs();
        e.now = e.nowMs / 1000;
        e.hourMs = config.productionHourMs;
        e.dockedAt = ship.dockedAt;
        e.shipClass = ship.cls;
        e.cargoCap = Row(ship.cls).cargoCap;
        e.cargoUsed = CargoUsed(s.captain);
        e.crewMax = PortServices::CrewMax(ship.cls);
        e.homeNation = HomeNation(s.captain);
        e.online = [this](int64_t account) -> Captain* {
            for (auto& [sid, o] : sessions)
                if (o.captain.accountId == account) return &o.captain;
            return nullptr;
        };
        return e;
    }

    // A town command's answer: the result, the service's state, and what else the change touches.
    void TownAnswer(const Msg& m, const TownReply& r, std::vector<uint8_t> state) {
        if (r.settled) Settled(m.s.captain);
        for (const int64_t account : r.others)
            for (auto& [sid, o] : sessions)
                if (o.captain.accountId == account) {
                    Settled(o.captain);
                    Send(sid, Purse(o.captain));
                }
        if (m.p[1] != 0 || !r.ok) Send(m.id, Result(r.ok, r.error));
        Send(m.id, std::move(state));
        if (!r.ok) return;
        if (r.settled) {
            Send(m.id, Purse(m.s.captain));
            if (m.ship.dockedAt >= 0) Send(m.id, PortState(m.s, m.ship));
        }
        if (r.looks) {
            Changed(m.s.captain);
            ShowLooks(m.s, m.ship);
        }
        if (r.card || r.looks) Send(m.id, Framed(S2C_Captain, CaptainState(m.s, m.ship)));
    }
    // The colours and livery of a captain's ship, told to everyone at sea.
    void ShowLooks(const Session& s, SimShip& ship) {
        ship.nation = Town::ShownNation(s.captain.town, HomeNation(s.captain));
        const std::string record = NameRecord(ship, s.captain.nick, -1, s.captain.town.paint);
        for (const auto& [sid, o] : sessions) SendNames(sid, {{ship.id, record}});
    }
    bool OnTavern(const Msg& m) {
        size_t at = 2;
        const int arg = Wire::U16(m.p, at);
        const TownEnv env = EnvOf(m.s, m.ship);
        const int64_t goldBefore = m.s.captain.gold;
        const int units = m.s.captain.town.contract ? m.s.captain.town.contract->qty : 0;
        const TownReply r = Tavern::Do(env, m.s.captain, m.p[1], arg);
        TownAnswer(m, r, Framed(S2C_Tavern, Tavern::State(EnvOf(m.s, m.ship), m.s.captain)));
        if (r.ok && m.p[1] == TavernOp_Deliver)
            TellAward(m.id, m.s, Career::Delivered(m.s.captain, m.s.captain.gold - goldBefore, units));
        return true;
    }
    bool OnGovernor(const Msg& m) {
        const int arg = m.p.size() > 2 ? m.p[2] : 0;
        const int64_t goldBefore = m.s.captain.gold;
        const TownReply r = Governor::Do(EnvOf(m.s, m.ship), m.s.captain, m.p[1], arg);
        if (r.ok && m.p[1] == GovOp_Deliver)
            TellAward(m.id, m.s, Career::Delivered(m.s.captain, m.s.captain.gold - goldBefore, 0));
        if (r.ok && m.p[1] != GovOp_State && !r.settled) Changed(m.s.captain);
        TownAnswer(m, r, Framed(S2C_Governor, Governor::State(EnvOf(m.s, m.ship), m.s.captain)));
        return true;
    }
    bool OnProduction(const Msg& m) {
        size_t at = 2;
        const int arg = Wire::U16(m.p, at);
        const TownEnv env = EnvOf(m.s, m.ship);
        const TownReply r = Production::Do(env, m.s.captain, m.p[1], arg);
        const bool made = Production::Run(env, m.s.captain);
        auto state = Framed(S2C_Production, Production::State(env, m.s.captain));  // says once what was made
        if (made) Settled(m.s.captain);  // the hours' output is in the warehouse
        TownAnswer(m, r, std::move(state));
        return true;
    }
    bool OnAuction(const Msg& m) {
        size_t at = 2;
        const int a = Wire::U16(m.p, at);
        const int n = Wire::U16(m.p, at);
        const int64_t price = Wire::I32(m.p, at);
        const TownEnv env = EnvOf(m.s, m.ship);
        if (Production::Run(env, m.s.captain)) Settled(m.s.captain);  // what the buildings made, to list
        if (Auction::Collect(m.s.captain, town, townChanges)) Settled(m.s.captain);  // owed, now with room
        const auto lot = town.lots.find(a);
        const std::optional<AuctionLot> taken =
            (m.p[1] == AuctionOp_Buy || m.p[1] == AuctionOp_Fill) && lot != town.lots.end()
                ? std::optional<AuctionLot>(lot->second)
                : std::nullopt;
        const TownReply r = Auction::Do(env, m.s.captain, town, townChanges, m.p[1], a, n, price);
        TownAnswer(m, r, Framed(S2C_Auction, Auction::State(env, m.s.captain, town)));
        if (r.ok && taken) NoticeLotTaken(m.s.captain, *taken);
        if (r.ok && r.settled) {
            notes.push_back(fmt::format("Торг: {}, операция {}, лот или товар №{}, в порту №{}",
                                        m.s.captain.nick, m.p[1], a, m.ship.dockedAt));
            // Whoever else has this port's floor open sees it change.
            for (auto& [sid, o] : sessions)
                if (sid != m.id)
                    if (const SimShip* os = ShipById(o.shipId); os && os->dockedAt == m.ship.dockedAt)
                        Send(sid, Framed(S2C_Auction, Auction::State(EnvOf(o, *os), o.captain, town)));
        }
        return true;
    }
    bool OnPaint(const Msg& m) {
        const std::string code(reinterpret_cast<const char*>(m.p.data()) + 2, m.p[1]);
        const TownReply r = PaintShop::Do(EnvOf(m.s, m.ship), m.s.captain, code);
        if (r.settled) Settled(m.s.captain);
        Send(m.id, Result(r.ok, r.error));
        if (!r.ok) return true;
        Send(m.id, Purse(m.s.captain));
        ShowLooks(m.s, m.ship);
        Send(m.id, Framed(S2C_Captain, CaptainState(m.s, m.ship)));
        if (m.ship.dockedAt >= 0) Send(m.id, PortState(m.s, m.ship));
        return true;
    }

    // A captain's ship sank another: a pirate counts for the nations and the crown's errand.
    void TownAfterSinking(Session& winner, uint32_t sunkShip) {
        const SimShip* sunk = ShipById(sunkShip);
        if (!sunk || !sunk->bot || sunk->role != Bots::Pirate) return;
        if (Town::PirateSunk(winner.captain.town, static_cast<int>(WorldFile::NationWords.size())))
            Changed(winner.captain);
    }
    // The winner's sinking and experience, and the loser's loss; the prize's share of the skill.
    int64_t CareerAfterSinking(const Aboard& winner, uint32_t sunkShip, int64_t prize) {
        const SimShip* sunk = ShipById(sunkShip);
        if (const Aboard* lost = CaptainOf(sunkShip)) {
            Career::Lost(lost->s->captain);
            Changed(lost->s->captain);
        }
        int64_t bonus = 0;
        const Award a = Career::Sank(winner.s->captain, sunk ? sunk->cls : 0, prize, bonus);
        Changed(winner.s->captain);
        TellAward(winner.id, *winner.s, a);
        return bonus;
    }
    // The owner of a lot bought or an order filled hears of it, at sea or when he joins.
    void NoticeLotTaken(const Captain& by, const AuctionLot& lot) {
        const std::string what = Auction::Title(lot);
        People::Notify(society, societyChanges, lot.owner,
                       lot.side == 0
                           ? fmt::format("{} купил ваш лот: {} за {} золота", by.nick, what, lot.price)
                           : fmt::format("{} исполнил ваш заказ: {}", by.nick, what),
                       Now());
        TellSocial(lot.owner);
    }
    // A volley under borrowed colours shows the ship's own.
    void TownAfterVolleys() {
        for (const auto& v : combatOut.volleys)
            for (auto& [sid, s] : sessions)
                if (s.shipId == v.ship && Town::Fired(s.captain.town)) {
                    Changed(s.captain);
                    if (SimShip* ship = ShipById(s.shipId)) ShowLooks(s, *ship);
                    Send(sid, NewsLine("Залп поднял ваши собственные цвета"));
                }
    }

    bool OnServiceNotRun(const Msg& m) {
        Send(m.id, Result(false, kNotInPractice));
        return true;
    }

    // A step that cannot be used is dropped without an error, since late or repeated inputs are
    // normal on a network. lastSeq and the credit change just when an input is queued, so a
    // dropped one costs nothing and does not block the numbers after it.
    void ReadInput(Session& s, Packet p) {
        size_t at = 1;
        Input in;
        in.seq = Wire::U32(p, at);
        in.waypoint = Wire::U8(p, at) == 1;
        // Units of 4 ms: 5 are 0.02 s, and the largest byte, 255, would be 1.02 s and is cut to
        // kMaxInputDt.
        const int units = Wire::U8(p, at);
        if (in.seq <= s.lastSeq) return;  // a step going backwards, or a repeat
        if (units == 0) return;           // no step to take
        // Received faster than the simulation runs: beyond the burst, dropped.
        if (s.inputCredit < 1 || s.inputs.size() >= kInputQueue) return;
        // In milliseconds first: 5 units give exactly the 0.02f a client steps with.
        in.dt = std::min(static_cast<float>(units * 4) / 1000.f, kMaxInputDt);
        if (in.waypoint) {
            in.tx = Wire::F32(p, at);
            in.ty = Wire::F32(p, at);
            // clamp does not catch NaN, which would then spread into the ship's position through
            // the autopilot.
            if (!std::isfinite(in.tx) || !std::isfinite(in.ty)) return;
            in.tx = std::clamp(in.tx, 0.f, worldSize);
            in.ty = std::clamp(in.ty, 0.f, worldSize);
            in.fire = Wire::U8(p, at) == 1;
        } else {
            // The byte is read as signed hundredths: 100 is 1.0, and 206 is −50, so −0.5.
            in.throttle = std::clamp(static_cast<float>(static_cast<int8_t>(Wire::U8(p, at))) / 100.f,
                                     Motion::MinThrottle, Motion::MaxThrottle);
            in.rudder =
                std::clamp(static_cast<float>(static_cast<int8_t>(Wire::U8(p, at))) / 100.f, -1.f, 1.f);
            in.fire = Wire::U8(p, at) == 1;
            in.side = Wire::U8(p, at);
            // 0 lets Combat choose the side. Waypoint inputs carry no side and keep this default.
            if (in.side > 2) in.side = 0;
        }
        s.inputCredit -= 1;
        s.lastSeq = in.seq;
        s.inputs.push_back(in);
    }

    void Chat(SessionId id, Session& s, const std::string& raw) {
        // Every player's client logs the line: a line break or an escape in it would forge lines in
        // their logs and reach their terminals.
        const std::string clean = TextRules::StripControls(raw);
        const auto first = clean.find_first_not_of(' ');
        if (first == std::string::npos) return;
        const std::string text = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
        if (s.chatted && steps - s.lastChatStep < static_cast<uint64_t>(kChatInterval * kStepsPerSecond)) {
            PacketWriter w(S2C_ServerError);
            w.Str("Не так часто: одно сообщение в полсекунды");
            Send(id, w.Take());
            return;
        }
        s.chatted = true;
        s.lastChatStep = steps;
        PacketWriter w(S2C_Chat);
        w.Str(TextRules::StripControls(s.captain.nick)).Str(text);
        SendAll(w.Take());
    }

    void Respawn(SessionId id, Session& s, SimShip& ship) {
        if (ship.hp > 0 && !ship.sinking) {
            Send(id, Result(false, "Корабль на плаву — возрождаться незачем"));
            return;
        }
        PlaceAt(ship, s.captain.lastPort);
        // Orders given to the lost ship must not steer the new one. lastSeq stays as it is, so the
        // client has to go on counting upward.
        s.inputs.clear();
        Snapshot(id, s);
    }

    // Measured to the harbour point. Without ports the result is null and dist the largest float,
    // so a distance test fails as well.
    const WorldFile::PortRef* NearestPort(float x, float y, float& dist) const {
        const WorldFile::PortRef* best = nullptr;
        dist = std::numeric_limits<float>::max();
        for (const auto& p : ports) {
            const float d = std::hypot(p.dockX - x, p.dockY - y);
            if (d < dist) {
                dist = d;
                best = &p;
            }
        }
        return best;
    }

    void Dock(SessionId id, Session& s, SimShip& ship) {
        if (ship.dockedAt >= 0) {
            Send(id, Docked(ship.dockedAt));
            return;
        }
        if (ship.hp <= 0 || ship.sinking) {
            Send(id, Result(false, "Тонущий корабль не пришвартовать"));
            return;
        }
        float dist = 0;
        const auto* port = NearestPort(ship.x, ship.y, dist);
        if (!port || dist > Rules::DockRadius) {
            Send(id, Result(false, "Далеко до причала — подойдите ближе"));
            return;
        }
        if (std::abs(ship.speed) > Rules::DockMaxSpeed) {
            Send(id, Result(false, "Слишком быстро — уберите паруса, чтобы пришвартоваться"));
            return;
        }
        ship.dockedAt = port->id;
        ship.speed = 0;
        ship.throttle = ship.rudder = 0;
        ship.waypoint = false;
        ship.fire = false;
        s.inputs.clear();
        Career::Visited(s.captain.career, port->id);  // stored with the next change, the leave at the latest
        if (s.captain.lastPort != port->id) {
            s.captain.lastPort = port->id;
            Changed(s.captain);
        }
        if (PortServices::Moored(s.captain, ship)) Changed(s.captain);
        Send(id, Docked(port->id));
        Send(id, PortState(s, ship));
    }

    void Undock(SessionId id, const Session& s, SimShip& ship) {
        if (ship.dockedAt < 0) {
            Send(id, Docked(-1));
            return;
        }
        if (const std::string refusal = PortServices::UndockRefusal(s.captain); !refusal.empty()) {
            Send(id, Result(false, refusal));
            return;
        }
        ship.dockedAt = -1;
        Send(id, Docked(-1));
    }

    void DoTrade(SessionId id, Session& s, SimShip& ship, int good, int32_t qty) {
        if (ship.dockedAt < 0) {
            Send(id, Result(false, "Торговать можно только в порту"));
            return;
        }
        auto& market = markets[ship.dockedAt];
        const int held = s.captain.cargo.count(good) ? s.captain.cargo[good] : 0;
        const int freeHold = std::max(0, Row(ship.cls).cargoCap - CargoUsed(s.captain));
        TradeOutcome t = Trade(market, good, qty, s.captain.gold, held, freeHold);
        if (!t.ok) {
            Send(id, Result(false, t.error));
            return;
        }
        t.gold = Governor::TradeGold(EnvOf(s, ship), s.captain, t.gold);  // the favour of the nation served
        t.gold = Career::SaleGold(s.captain, t.gold);
        s.captain.gold += t.gold;
        Sieges::Taxed(guild, ship.dockedAt, t.gold);  // the holders' share of the port's trade
        const int now = held + t.quantity;
        if (now > 0) {
            s.captain.cargo[good] = now;
        } else {
            s.captain.cargo.erase(good);
        }
        const Award award = t.quantity < 0 ? Career::Sold(s.captain, -t.quantity, t.gold) : Award{};
        Settled(s.captain);
        notes.push_back(fmt::format("Торговля: {} {} товар №{}, {} шт., в порту №{}, {} золота",
                                    s.captain.nick, t.quantity > 0 ? "купил" : "продал", good,
                                    std::abs(t.quantity), ship.dockedAt, std::abs(t.gold)));
        Send(id, Result(true));
        Send(id, PortState(s, ship));
        Send(id, Purse(s.captain));
        TellAward(id, s, award);
    }

    void Repair(SessionId id, Session& s, SimShip& ship) {
        if (ship.dockedAt < 0) {
            Send(id, Result(false, "Чинятся только в порту"));
            return;
        }
        if (!PortServices::Repairable(s.captain)) {
            Send(id, Result(false, "Корпус разбит — его берёт только капитальный ремонт"));
            return;
        }
        const int missing = std::max(0, ship.maxHp - ship.hp);
        if (missing == 0) {
            Send(id, Result(false, "Корпус цел — чинить нечего"));
            return;
        }
        const int hp = static_cast<int>(
            std::min<int64_t>(missing, std::max<int64_t>(0, s.captain.gold) / kRepairGoldPerHp));
        if (hp == 0) {
            Send(id, Result(false, "Не хватает золота на ремонт"));
            return;
        }
        ship.hp += hp;
        s.captain.estate.hull.hp = ship.hp;
        s.captain.gold -= static_cast<int64_t>(hp) * kRepairGoldPerHp;
        Settled(s.captain);
        Send(id, Result(true));
        Send(id, PortState(s, ship));
        Send(id, Purse(s.captain));
    }

    // ---- tick --------------------------------------------------------------------------------------

    void StepPlayer(SessionId id, Session& s, SimShip& ship) {
        s.inputCredit = std::min<float>(kInputBurst, s.inputCredit + kInputsPerStep);
        s.stepCredit = std::min(kStepCreditCap, s.stepCredit + kStep);
        if (ship.dockedAt >= 0 || ship.hp <= 0 || ship.sinking) {
            // No way in port; a sinking hull takes no orders.
            s.inputs.clear();
            ship.fire = false;
            if (ship.dockedAt >= 0) ship.speed = 0;
            return;
        }
        int applied = 0;
        ship.fire = false;
        const MotionClass cls = MotionOf(ship.cls);
        const MotionWorld world = MotionWorldNow();
        while (applied < kInputsPerStep && !s.inputs.empty() && s.inputs.front().dt <= s.stepCredit + 1e-6f) {
            const Input in = s.inputs.front();
            s.inputs.pop_front();
            s.stepCredit -= in.dt;
            float throttle = in.throttle, rudder = in.rudder;
            if (in.waypoint && !CourseGivenUp(s, in))
                Motion::Autopilot(ship.x, ship.y, ship.heading, ship.speed, in.tx, in.ty, throttle, rudder);
            ship.throttle = throttle;
            ship.rudder = rudder;
            ship.waypoint = in.waypoint;
            ship.targetX = in.tx;
            ship.targetY = in.ty;
            ship.fire = ship.fire || in.fire;
            if (in.fire) ship.fireSide = in.side;
            const bool held =
                Motion::Step(ship.x, ship.y, ship.heading, ship.speed, throttle, rudder, in.dt, cls, world);
            BlockOnHulls(ship);
            NoteShore(id, s, in, throttle, held, ship.speed);
            s.ack = in.seq;
            ++applied;
        }
        if (applied > 0) {
            s.idleSteps = 0;
            return;
        }
        // A silent client's ship does not sail on at full sail forever: it lowers its sails.
        if (++s.idleSteps >= kCoastAfterSteps) {
            ship.throttle = 0;
            ship.rudder = 0;
            Motion::Step(ship.x, ship.y, ship.heading, ship.speed, 0, 0, kStep, cls, world);
            BlockOnHulls(ship);
        }
    }

    // Whether the input steers for a course the autopilot gave up; a new waypoint starts afresh.
    static bool CourseGivenUp(Session& s, const Input& in) {
        if (in.tx != s.courseX || in.ty != s.courseY) {
            s.courseX = in.tx;
            s.courseY = in.ty;
            s.course.Reset();
            s.courseGivenUp = false;
        }
        return s.courseGivenUp;
    }

    // After an input's step: a captain's ship held by land under sail is told so once a grounding;
    // the autopilot's course held by land for AutopilotGiveUp is given up, the sails furled.
    void NoteShore(SessionId id, Session& s, const Input& in, float throttle, bool held, float speed) {
        if (!in.waypoint) {
            s.course.Reset();
            s.courseGivenUp = false;
            s.courseX = s.courseY = -1;
            s.shore.Note(held, throttle, speed, in.dt);
            if (s.shore.NewGrounding()) Send(id, NewsLine(Rules::AgroundLine));
            return;
        }
        s.shore.Note(false, 0, speed, in.dt);  // the course's own line speaks for the autopilot
        if (s.courseGivenUp) {
            s.givenUpFor += in.dt;
            if (!s.courseTold && s.givenUpFor >= kCourseLineAfter) {
                s.courseTold = true;
                Send(id, NewsLine(Rules::CourseBlockedLine));
            }
            return;
        }
        s.course.Note(held, throttle, speed, in.dt);
        if (s.course.Held(ShoreHold::AutopilotGiveUp)) {
            s.courseGivenUp = true;
            s.givenUpFor = 0;
            s.courseTold = false;
        }
    }

    // A line for the captain's news list.
    static std::vector<uint8_t> NewsLine(const char* text) {
        PacketWriter w(S2C_ServerError);
        w.Str(text);
        return w.Take();
    }

    // Uses the controls Bots::Think has just set, through the same motion and hull rules as
    // players. Autopilot results stay in local copies. With no input queue, a bot moves exactly
    // kStep each tick.
    void StepBot(SimShip& ship) {
        if (ship.dockedAt >= 0 || ship.sinking) return;
        float throttle = ship.throttle, rudder = ship.rudder;
        if (ship.waypoint)
            Motion::Autopilot(ship.x, ship.y, ship.heading, ship.speed, ship.targetX, ship.targetY, throttle,
                              rudder);
        Motion::Step(ship.x, ship.y, ship.heading, ship.speed, throttle, rudder, kStep, MotionOf(ship.cls),
                     MotionWorldNow());
        BlockOnHulls(ship);
    }

    float LengthOf(int cls) const {
        return hullLength.empty()
                   ? 0
                   : hullLength[static_cast<size_t>(std::clamp(cls, 0, int(hullLength.size()) - 1))];
    }
    float BeamOf(int cls) const {
        return hullBeam.empty() ? 0
                                : hullBeam[static_cast<size_t>(std::clamp(cls, 0, int(hullBeam.size()) - 1))];
    }

    // The moved ship is pushed out of every hull it overlaps, losing the way it had into them, as
    // the client pushes its own ship.
    // The others are taken in the list's order, each where it is now (those moved earlier in the step
    // at their new places), from the hulls' grid. A push moves the ship: the grid is asked a little
    // wider than the reach, and asked again from the new place once the ship has gone farther.
    void BlockOnHulls(SimShip& me) {
        const float l1 = LengthOf(me.cls), b1 = BeamOf(me.cls);
        if (l1 <= 0 || b1 <= 0) {
            Moved(me);
            return;
        }
        constexpr float kDrift = 32;
        const float reach = l1 / 2 + maxHullLength / 2;
        const ShipGrid& grid = Hulls();
        const uint32_t self = static_cast<uint32_t>(&me - ships.data());
        float fromX = me.x, fromY = me.y;
        grid.Near(fromX, fromY, reach + kDrift, hullsNear);
        for (size_t k = 0; k < hullsNear.size(); ++k) {
            const uint32_t slot = hullsNear[k];
            if (slot == self || slot >= ships.size()) continue;
            const SimShip& o = ships[slot];
            if (o.id == me.id || o.dockedAt >= 0 || o.sinking) continue;
            const float dx = o.x - me.x, dy = o.y - me.y;
            if (dx * dx + dy * dy > reach * reach) continue;
            const float l2 = LengthOf(o.cls), b2 = BeamOf(o.cls);
            if (l2 <= 0 || b2 <= 0) continue;
            if (!Collide::PushOut(me.x, me.y, me.heading, me.speed, l1, b1, o.x, o.y, o.heading, l2, b2))
                continue;
            const float gx = me.x - fromX, gy = me.y - fromY;
            if (gx * gx + gy * gy <= kDrift * kDrift) continue;
            fromX = me.x;
            fromY = me.y;
            grid.Near(fromX, fromY, reach + kDrift, hullsNear);
            // On with the ships after this one in the list.
            k = static_cast<size_t>(std::upper_bound(hullsNear.begin(), hullsNear.end(), slot) -
                                    hullsNear.begin());
            --k;
        }
        me.x = std::clamp(me.x, 0.f, worldSize);
        me.y = std::clamp(me.y, 0.f, worldSize);
        Moved(me);
    }
    std::vector<uint32_t> hullsNear;  // scratch of BlockOnHulls

    // The ships in the session's view, nearest first (ties by id, so equal distances keep their
    // order), up to the cap: the own ship always, then the others within the view radius. A ship
    // inside the radius and the cap is in every snapshot; the client drops one that is not listed.
    void Snapshot(SessionId id, const Session& s) {
        snapshotJobs.clear();
        Due(id, s);
        Snapshots();
    }
    // The step's snapshots are written apart, on the pool's threads, each into its own buffer; they
    // only read the ships, the sights' grid and the records, all made ready before. They are sent in
    // the order they were asked for, whatever the threads: every client gets the same bytes as from one.
    struct SnapshotJob {
        SessionId id;
        uint32_t ack;
        uint32_t slot;
        std::vector<uint8_t> bytes;
    };
    std::vector<SnapshotJob> snapshotJobs;
    struct Hand {  // a thread's own scratch
        std::vector<ShipGrid::Nearby> nearby;
        ShipGrid::Scratch scratch;
    };
    WorkPool pool{config.snapshotThreads};
    std::vector<Hand> hands = std::vector<Hand>(static_cast<size_t>(pool.Threads()));
    void Due(SessionId id, const Session& s) {
        const SimShip* me = ShipById(s.shipId);
        if (!me) return;
        // A buffer given back: a snapshot in a crowd is past the small ones.
        snapshotJobs.push_back({id, s.ack, static_cast<uint32_t>(me - ships.data()), Spare(kSmallSpare + 1)});
    }
    void Snapshots() {
        if (snapshotJobs.empty()) return;
        Sights().Ready(ships, kViewRadius);
        WriteRecords();
        pool.Run(snapshotJobs.size(), [this](size_t k, int hand) {
            WriteSnapshot(snapshotJobs[k], hands[static_cast<size_t>(hand)]);
        });
        for (SnapshotJob& j : snapshotJobs) Send(j.id, std::move(j.bytes));
        snapshotJobs.clear();
    }
    void WriteSnapshot(SnapshotJob& job, Hand& hand) const {
        const SimShip& me = ships[job.slot];
        const size_t cap = static_cast<size_t>(std::clamp(config.viewCap, 1, 0xFFFF));
        sights.Nearest(ships, me.x, me.y, kViewRadius, cap - 1, me.id, hand.nearby, hand.scratch);
        const size_t others = hand.nearby.size();
        std::vector<uint8_t>& bytes = job.bytes;
        bytes.clear();
        bytes.reserve(kSnapshotHead + (others + 1) * kRecordBytes);
        PacketWriter w(std::move(bytes));
        w.U8(S2C_Snapshot)
            .U32(static_cast<uint32_t>(steps))
            .U32(job.ack)
            .U16(static_cast<uint32_t>(others + 1));
        bytes = w.Take();
        PutRecord(bytes, job.slot, true);
        for (const auto& n : hand.nearby) PutRecord(bytes, n.slot, false);
    }
    static constexpr size_t kSnapshotHead = 11;  // the op, the step, the input acknowledged, the count

    static void Record(PacketWriter& w, const SimShip& o, bool own) {
        uint8_t flags = 0;
        if (o.combatFor > 0) flags |= 1;
        if (o.sinking) flags |= 2;
        if (own) flags |= 4;
        w.U32(o.id).F32(o.x).F32(o.y).Angle(o.heading);
        w.I16(WireSpeed(o.speed));
        w.U16(static_cast<uint32_t>(std::clamp(o.hp, 0, 0xFFFF)));
        w.U16(static_cast<uint32_t>(std::clamp(o.maxHp, 0, 0xFFFF)));
        w.U8(static_cast<uint8_t>(o.cls)).U8(flags);
    }
    // Within a step every ship's record is the same for all its snapshots: each ship's written once
    // before them, by slot, then copied. The own ship's differs in its last byte, the flags.
    std::vector<uint8_t> records;
    bool recordsReady = false;
    void WriteRecords() {
        records.clear();
        PacketWriter w(std::move(records));
        for (const SimShip& o : ships) Record(w, o, false);
        records = w.Take();
        recordsReady =
            records.size() == ships.size() * kRecordBytes;  // never copied at a size it was not made for
    }
    void PutRecord(std::vector<uint8_t>& to, uint32_t slot, bool own) const {
        if (recordsReady) {
            const auto from = records.begin() + static_cast<std::ptrdiff_t>(slot * kRecordBytes);
            to.insert(to.end(), from, from + kRecordBytes);
            if (own) to.back() |= 4;
            return;
        }
        PacketWriter w(std::move(to));
        Record(w, ships[slot], own);
        to = w.Take();
    }

    void Tick() {
        ++steps;
        ShipsChanged();
        bots.Think(ships, kStep);
        ShipsChanged();
        NameNewBots();

        for (auto& [id, s] : sessions) StepPlayer(id, s, ShipOf(s));
        for (SimShip& ship : ships)
            if (ship.bot) StepBot(ship);

        combatOut.Clear();
        combat.Step(ships, land, kStep, combatOut);
        ApplyCombat();

        if (steps % static_cast<uint64_t>(kStepsPerSecond) == 0) {
            const int64_t now = NowMs();
            for (auto& [id, s] : sessions) {
                s.messagesThisSecond = 0;
                // A hull finished on a slipway while its captain is in port: the shipyard shows it
                // ready without waiting for the captain's next command. What was ready before the
                // first look, the port state of the mooring showed.
                bool finished = false;
                if (s.ordersSeenMs > 0)
                    for (const ShipOrder& o : s.captain.estate.orders)
                        finished = finished || (o.readyAtMs > s.ordersSeenMs && o.readyAtMs <= now);
                s.ordersSeenMs = now;
                if (!finished) continue;
                const SimShip& ship = ShipOf(s);
                if (ship.dockedAt >= 0) Send(id, PortState(s, ship));
            }
            StepGuild();
        }
        const int hz = std::clamp(config.snapshotHz, 1, kStepsPerSecond);
        const uint64_t every = static_cast<uint64_t>(kStepsPerSecond / hz);
        // Each session a whole round after the step it joined in (it had one on joining), at the same
        // rate: as captains come at different steps, a round's snapshots spread over its steps instead
        // of all falling on one.
        snapshotJobs.clear();
        for (auto& [id, s] : sessions)
            if ((steps - s.joinedStep) % every == 0) Due(id, s);
        Snapshots();
        if (steps % kWindEverySteps == 0) {
            // The wind veers slowly: a small turn that itself wanders from change to change.
            const float nudge = (static_cast<float>(NextRandom() % 2001) / 1000.f - 1.f) * 0.01f;
            windDrift = std::clamp(windDrift + nudge, -0.04f, 0.04f);
            windDir = AsSent(windDir + windDrift);
            SendAll(Wind());
        }
        if (steps % kMarketEverySteps == 0)
            for (auto& [pid, m] : markets) m.Recover();
        if (steps % kOnlineEverySteps == 0) SendAll(Online());
    }
};

Game::Game(const GameConfig& config) : impl_(new Impl(config)) {}
Game::~Game() {
    delete impl_;
}
bool Game::Ready() const {
    return impl_->ready;
}
const std::string& Game::Error() const {
    return impl_->error;
}
Game::SessionId Game::Join(const Captain& captain) {
    return impl_->Join(captain);
}
void Game::Leave(SessionId session) {
    impl_->Leave(session);
}
bool Game::Receive(SessionId session, std::span<const uint8_t> message) {
    return impl_->Receive(session, message);
}
const std::string& Game::Why() const {
    return impl_->why;
}
void Game::Tick() {
    impl_->Tick();
}
void Game::TakeOutgoing(std::vector<Outgoing>& out) {
    if (out.empty()) {
        out.swap(impl_->out);
    } else {
        for (auto& o : impl_->out) out.push_back(std::move(o));
    }
    impl_->out.clear();
}
void Game::GiveBack(std::vector<Outgoing>& used) {
    impl_->GiveBack(used);
}
void Game::RestoreTown(const TownWorld& world) {
    impl_->town = world;
    for (const auto& [id, lot] : world.lots) impl_->town.nextLot = std::max(impl_->town.nextLot, id + 1);
    for (const auto& [id, o] : world.owed) impl_->town.nextOwed = std::max(impl_->town.nextOwed, id + 1);
}
void Game::RestoreSociety(const SocietyWorld& world) {
    impl_->society = world;
    impl_->ratings.Dirty();
}
void Game::RestoreGuild(const std::vector<GuildRow>& rows) {
    impl_->guild = Guild::FromRows(rows);
}
void Game::UseRenamer(Renamer renamer) {
    impl_->renamer = std::move(renamer);
}
void Game::TakeTownChanges(TownChanges& out) {
    out.society.Append(std::move(impl_->societyChanges));
    Guild::TakeRows(impl_->guild, out.guild);
    auto& c = impl_->townChanges;
    for (auto& l : c.lots) out.lots.push_back(std::move(l));
    for (int id : c.lotsGone) out.lotsGone.push_back(id);
    for (auto& o : c.owed) out.owed.push_back(std::move(o));
    for (int64_t id : c.owedGone) out.owedGone.push_back(id);
    c = TownChanges{};
}
void Game::TakeNotes(std::vector<std::string>& lines) {
    for (auto& n : impl_->notes) lines.push_back(std::move(n));
    impl_->notes.clear();
}
void Game::TakeChangedCaptains(std::vector<Captain>& out) {
    for (auto& [id, c] : impl_->changed) out.push_back(std::move(c));
    impl_->changed.clear();
    impl_->settled.clear();
}
void Game::TakeSettledCaptains(std::vector<Captain>& out) {
    for (const int64_t id : impl_->settled)
        if (const auto it = impl_->changed.find(id); it != impl_->changed.end()) {
            out.push_back(std::move(it->second));
            impl_->changed.erase(it);
        }
    impl_->settled.clear();
}
std::vector<SimShip>& Game::Ships() {
    impl_->ShipsChanged();  // whoever holds the list may change it
    return impl_->ships;
}
const Land& Game::SeaLand() const {
    return impl_->land;
}
void Game::Name(uint32_t shipId, const std::string& nick, int role) {
    impl_->Name(shipId, nick, role);
}
uint32_t Game::NewShipId() {
    return impl_->nextShipId++;
}
uint64_t Game::Steps() const {
    return impl_->steps;
}

}  // namespace server
