// Snapshots and the views of the other ships: reading opcode 2, the render delay, drawing the other
// ships interpolated a little in the past and the own ship between fixed steps, both afloat.
//
//   ReadSnapshot, NoteSnapshot ...... the message and the snapshot clock; UsableRecord
//   ReadShipRecord .................. one record
//   MakeShip, ShowShip, ParkShip .... the views' scene objects and their pool
//   TrimShipPool, DropShip
//   MoveShips, ShowMyShip, Afloat ... drawing
//
// A snapshot may list any number of ships; at most MaxShipsShown, the nearest, are shown. Every record
// is read first (the own one goes to Reconcile), the nearest are chosen with nth_element, and only
// then are the chosen records applied in the server's order, so nothing is made for records beyond
// the cap. A view that goes is hidden and parked in its model's pool; a newcomer of that model takes
// it back, at most NewViewsPerSnapshot are made afresh per snapshot, and views unused for
// PoolKeepSeconds are released a few at a time, so a churn of ids makes no objects once warm.
#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>

#include "client/sea_client.h"
#include "platform/components.h"
#include "platform/log.h"
#include "platform/time.h"
#include "ships/game_space.h"
#include "ships/ship_control.h"
#include "ui/net_panel.h"
#include "ui/ui_font.h"
#include "world/sea/floating.h"
#include "world/sea/sea_mesh.h"

namespace {

constexpr float kFirstSampleAge = 0.1f;  // the made-up older sample of a ship seen for the first time
constexpr float kMinSpan = 0.001f;       // samples closer than this draw the newer one
constexpr float kMaxTilt = 12;           // degrees a hull may lean either way
constexpr float kMinHullRadius = 4;

float RadiusOf(int cls) {
    const auto& ships = SeaClient::Ships;
    if (ships.empty()) return kMinHullRadius;
    return ships[static_cast<size_t>(std::clamp(cls, 0, static_cast<int>(ships.size()) - 1))].radius;
}

// prefix + the id in decimal, written into the name in place (a reused view keeps its storage).
void Numbered(std::string& name, std::string_view prefix, uint32_t id) {
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
    name.assign(prefix);
    name.append(digits, end);
}

// Puts the object afloat at game (x, y); its new world position.
glm::vec3 Place(plat::GameObject& obj, float x, float y, float heading, float radius) {
    glm::quat rock;
    const glm::vec3 at =
        SeaClient::Afloat(GameSpace::Point(x, y, 0), GameSpace::Facing(heading), radius, rock);
    obj.transform.SetPosition(at);
    obj.transform.SetRotation(rock);
    return at;
}

}  // namespace

// ---- the message -------------------------------------------------------------------------------------

SnapRecord SeaClient::ReadShipRecord(Packet p, size_t& at) {
    SnapRecord r;
    r.id = Wire::U32(p, at);
    r.x = Wire::F32(p, at);
    r.y = Wire::F32(p, at);
    r.heading = Wire::Angle(p, at);
    r.speed = static_cast<int16_t>(Wire::U16(p, at));  // negative going astern
    r.hp = Wire::U16(p, at);
    r.maxHp = Wire::U16(p, at);
    r.cls = Wire::U8(p, at);
    r.flags = Wire::U8(p, at);
    return r;
}

void SeaClient::ReadSnapshot(Packet p, size_t& at) {
    NoteSnapshot();
    Wire::U32(p, at);  // not used by the client
    const uint32_t ack = Wire::U32(p, at);
    const int count = Wire::U16(p, at);
    auto& s = shipsState;
    const uint32_t number = ++s.snapshotNo;

    // Every record is read first: the own one goes to the prediction at once, the others are only
    // noted with their distance. Whatever the server lists, only the nearest MaxShipsShown get views,
    // so a snapshot costs its reading plus a bounded number of ships.
    auto& picks = s.picks;
    picks.clear();
    picks.reserve(std::min<size_t>(static_cast<size_t>(count), (p.size() - std::min(p.size(), at)) / 22));
    const float meX = steer.curX, meY = steer.curY;
    std::exception_ptr cut;  // a message that ends inside a record: the whole records before it count
    try {
        for (int i = 0; i < count; ++i) {
            const size_t from = at;
            const SnapRecord r = ReadShipRecord(p, at);
            if (!UsableRecord(r.id, r.x, r.y)) continue;
            if (r.id == own.myId) {
                own.myClass = r.cls;
                own.myHp = r.hp;
                own.myMaxHp = r.maxHp;
                if (r.hp != 0 && !(r.flags & FlagSinking)) own.amSunk = false;
                own.inCombat = (r.flags & FlagInCombat) != 0;
                Reconcile(r.x, r.y, r.heading, static_cast<float>(r.speed), ack);
                continue;
            }
            const float dx = r.x - meX, dy = r.y - meY;
            float d2 = dx * dx + dy * dy;
            if (!(d2 <= std::numeric_limits<float>::max())) d2 = std::numeric_limits<float>::infinity();
            picks.push_back({d2, static_cast<uint32_t>(from)});
        }
    } catch (const WireError&) {
        cut = std::current_exception();
    }

    // The nearest first; those shown are then taken in the server's order (usually by id: the view
    // after the last one found is tried first, so a listing in id order costs no search).
    size_t shown = picks.size();
    if (shown > MaxShipsShown) {
        const auto nearer = [](const SnapPick& a, const SnapPick& b) {
            return a.dist2 < b.dist2 || (a.dist2 == b.dist2 && a.at < b.at);
        };
        std::nth_element(picks.begin(), picks.begin() + MaxShipsShown, picks.end(), nearer);
        shown = MaxShipsShown;
        std::sort(picks.begin(), picks.begin() + static_cast<std::ptrdiff_t>(shown),
                  [](const SnapPick& a, const SnapPick& b) { return a.at < b.at; });
    }
    const auto idAt = [&p](uint32_t from) {
        size_t q = from;
        return Wire::U32(p, q);
    };

    // A snapshot lists everything this client may see: whoever is not shown now leaves first, so
    // its view can serve a newcomer of this very snapshot. A cut message removes nothing.
    auto& ships = s.ships;
    if (!cut) {
        for (size_t i = 0; i < shown; ++i) {
            const auto it = ships.find(idAt(picks[i].at));
            if (it != ships.end()) it->second.seenIn = number;
        }
        for (auto it = ships.begin(); it != ships.end();)
            it = it->second.seenIn == number ? std::next(it) : ParkShip(it);
    }

    int made = 0;  // views made afresh in this snapshot
    auto next = ships.begin();
    for (size_t i = 0; i < shown; ++i) {
        size_t from = picks[i].at;
        const SnapRecord r = ReadShipRecord(p, from);
        auto it = next != ships.end() && next->first == r.id ? next : ships.find(r.id);
        if (it == ships.end()) {
            it = ShowShip(r.id, r.cls, made);
            if (it == ships.end()) continue;  // shown once views may be made again
        } else if (it->second.cls != r.cls) {
            // Another class: another model and label, the samples start afresh.
            auto old = ships.extract(it);
            it = ShowShip(r.id, r.cls, made);
            if (it == ships.end()) {
                it = ships.insert(std::move(old)).position;  // the old model until a new one may be made
            } else {
                ParkShip(std::move(old));
            }
        }
        next = std::next(it);
        ShipView& v = it->second;
        const float now = plat::Time::time();
        // A hull lower than in the last snapshot was hit in between: its bar shows for a while.
        if (v.seenOnce && r.hp < v.hp) v.hitAt = now;
        v.hp = r.hp;
        v.maxHp = r.maxHp;
        if (v.seenOnce) {
            v.fromX = v.toX;
            v.fromY = v.toY;
            v.fromH = v.toH;
            v.fromAt = v.toAt;
        } else {
            v.fromX = r.x;
            v.fromY = r.y;
            v.fromH = r.heading;
            v.fromAt = now - kFirstSampleAge;
            v.seenOnce = true;
        }
        v.toX = r.x;
        v.toY = r.y;
        v.toH = r.heading;
        v.toAt = now;
        v.seenIn = number;
        v.flags = r.flags;
        DressShip(r.id, v, r.flags);
        if (net.trackOthers) {
            auto [seen, fresh] = net.others.try_emplace(r.id);
            if (fresh) seen->second.firstX = r.x, seen->second.firstY = r.y;
            seen->second.lastX = r.x;
            seen->second.lastY = r.y;
            ++seen->second.snapshots;
            if (v.names && !v.names->nick.empty()) seen->second.nick = v.names->nick;
        }
    }
    TrimShipPool();
    if (cut) std::rethrow_exception(cut);
}

void SeaClient::NoteSnapshot() {
    ++net.snapshots;
    const float now = plat::Time::unscaledTime();
    auto& s = shipsState;
    if (s.lastSnapAt > 0) {
        const float gap = now - s.lastSnapAt;
        // Bursts and stalls say nothing about the server's rate.
        if (gap > 0.02f && gap < 2) s.snapGap += (gap - s.snapGap) * 0.2f;
        // The panel's graph: the gaps of about the last ten seconds, and never more than it shows (a
        // flood of snapshots must not make every one of them cost more).
        auto& history = net.gapHistory;
        NetPanel::Push(history, gap, NetPanel::kGapSamples);
        float kept = 0;
        size_t from = history.size();
        while (from > 0 && kept + history[from - 1] <= GapHistorySeconds) kept += history[--from];
        if (from == history.size()) --from;  // the newest gap stays even when it alone is longer
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(from));
    }
    s.lastSnapAt = now;
    s.renderDelay = std::clamp(s.snapGap * DelayMargin, DelayMin, DelayMax);
}

// Heading and speed come as whole numbers and are always finite; a position is a float and may be
// anything. A NaN taken in would stay for good: in the own ship's prediction, the hull pushes and
// the camera that follows them.
bool SeaClient::UsableRecord(uint32_t id, float x, float y) {
    if (std::isfinite(x) && std::isfinite(y)) return true;
    if (!conn.saidBadShip)
        plat::log::Warn(fmt::format(
            "Снимок: у судна №{0} положение не число ({1}, {2}) — запись пропускаю, как если бы его не было",
            id, x, y));
    conn.saidBadShip = true;
    return false;
}

// ---- views -------------------------------------------------------------------------------------------

ShipView& SeaClient::MakeShip(uint32_t id, int cls) {
    const plat::GameObject* model = ModelFor(cls);
    plat::GameObject* tr = nullptr;
    if (model)
        tr = plat::Instantiate(*model);
    else
        tr = plat::Scene::Active().CreateObject({});  // no model and no box: an empty place holder
    Numbered(tr->name, "Ship_", id);
    // Views are moved only by MoveShips: a model's own physics body or steering controller goes.
    StripPhysics(*tr);

    plat::GameObject* label = plat::Scene::Active().CreateObject({});
    Numbered(label->name, "Подпись ", id);
    auto* text = label->AddComponent<plat::TextMesh>();
    text->fontSize = 48;
    text->characterSize = 1.4f;
    text->anchor = plat::TextAnchor::LowerCenter;
    text->alignment = plat::TextAlignment::Center;
    WorldLabel::Apply(*text, UiFont::Get());
    label->AddComponent<Billboard>();

    ShipView v;
    v.tr = tr;
    v.label = label;
    v.text = text;
    v.model = model;
    tr->GetComponentsInChildren(v.renderers, true);
    v.body = v.renderers.empty() ? nullptr : v.renderers.front();
    v.cls = cls;
    v.hasFlag = HasFlag(v.renderers);
    // The label clears the whole model: ours are made of parts (hull, masts, sails), and the first part
    // alone, the hull, would put the name among the sails.
    if (v.body) {
        plat::Bounds all = v.body->bounds();
        for (const plat::MeshRenderer* r : v.renderers) all.Encapsulate(r->bounds());
        v.labelUp = all.size().y + 4;
    }
    ShipView& stored = shipsState.ships[id];
    DropShip(stored);  // a view it replaces goes with its objects
    stored = std::move(v);
    return stored;
}

ShipMap::iterator SeaClient::ShowShip(uint32_t id, int cls, int& made) {
    auto& s = shipsState;
    if (s.ships.size() >= MaxShipsShown) return s.ships.end();
    const plat::GameObject* model = ModelFor(cls);
    for (ShipPool& pool : s.pools) {
        if (pool.model != model || pool.idle.empty()) continue;
        ShipMap::node_type node = std::move(pool.idle.back());
        pool.idle.pop_back();
        --s.pooled;
        node.key() = id;
        ShipView& v = node.mapped();
        // As a view made now: no samples, no dressing, the model's own materials.
        Numbered(v.tr->name, "Ship_", id);
        Numbered(v.label->name, "Подпись ", id);
        for (plat::MeshRenderer* r : v.renderers)
            if (r)
                for (plat::MaterialPtr& m : r->materials)
                    if (m) m = OriginOf(m);
        v.cls = cls;
        v.shownRev = -1;
        v.fromX = v.fromY = v.fromH = v.fromAt = 0;
        v.toX = v.toY = v.toH = v.toAt = 0;
        v.seenOnce = false;
        v.atX = v.atY = v.atH = 0;
        v.hp = v.maxHp = 0;
        v.hitAt = -1;
        v.names = nullptr;
        v.tr->SetActive(true);
        v.label->SetActive(true);
        return s.ships.insert(std::move(node)).position;
    }
    if (made >= NewViewsPerSnapshot) return s.ships.end();
    ++made;
    MakeShip(id, cls);
    return s.ships.find(id);
}

ShipMap::iterator SeaClient::ParkShip(ShipMap::iterator it) {
    const auto after = std::next(it);
    ParkShip(shipsState.ships.extract(it));
    return after;
}

void SeaClient::ParkShip(ShipMap::node_type node) {
    auto& s = shipsState;
    ShipView& v = node.mapped();
    // Hidden at once, not at the frame's end: the ship has left the sea this client sees.
    if (v.tr) v.tr->SetActive(false);
    if (v.label) v.label->SetActive(false);
    v.names = nullptr;
    // Its name is the freshest of those not shown.
    if (const auto n = s.shipNames.find(node.key()); n != s.shipNames.end()) n->second.seen = ++s.nameClock;
    if (!v.tr || !v.label || s.pooled >= MaxPooled) {
        DropShip(v);
        return;
    }
    v.idleSince = plat::Time::unscaledTime();
    auto pool =
        std::find_if(s.pools.begin(), s.pools.end(), [&](const ShipPool& p) { return p.model == v.model; });
    if (pool == s.pools.end()) pool = s.pools.insert(s.pools.end(), ShipPool{v.model, {}});
    pool->idle.push_back(std::move(node));
    ++s.pooled;
}

void SeaClient::TrimShipPool() {
    auto& s = shipsState;
    const float now = plat::Time::unscaledTime();
    int released = 0;
    for (ShipPool& pool : s.pools) {
        // Oldest first; a few each time, so a crowd that sailed off is not all destroyed in one frame.
        size_t n = 0;
        while (n < pool.idle.size() && released < ReleasesPerSnapshot &&
               now - pool.idle[n].mapped().idleSince > PoolKeepSeconds) {
            DropShip(pool.idle[n].mapped());
            ++n;
            ++released;
        }
        pool.idle.erase(pool.idle.begin(), pool.idle.begin() + static_cast<std::ptrdiff_t>(n));
        s.pooled -= n;
    }
}

void SeaClient::DropShip(ShipView& v) {
    plat::Scene::Destroy(v.tr);
    plat::Scene::Destroy(v.label);
    v.tr = nullptr;
    v.label = nullptr;
    v.text = nullptr;
    v.body = nullptr;
    v.renderers.clear();
}

// ---- drawing -----------------------------------------------------------------------------------------

void SeaClient::MoveShips() {
    const float t = plat::Time::time() - shipsState.renderDelay;
    for (auto& [id, v] : shipsState.ships) {
        if (!v.tr || !v.seenOnce) continue;
        // No extrapolation: a late snapshot leaves the ship at its newest sample.
        const float span = v.toAt - v.fromAt;
        const float f = span > kMinSpan ? std::clamp((t - v.fromAt) / span, 0.f, 1.f) : 1.f;
        const float x = v.fromX + (v.toX - v.fromX) * f;
        const float y = v.fromY + (v.toY - v.fromY) * f;
        const float h = GameSpace::BlendHeading(v.fromH, v.toH, f);
        const glm::vec3 pos = Place(*v.tr, x, y, h, RadiusOf(v.cls));
        v.atX = x;
        v.atY = y;
        v.atH = h;
        if (v.label) v.label->transform.SetPosition(pos + glm::vec3(0, v.labelUp, 0));
    }
}

void SeaClient::ShowMyShip() {
    plat::GameObject* ship = config.myShip;
    if (!ship) return;
    FitMyHull();
    DressMyShip();
    // Drawn between the last two fixed steps: one step behind, smooth at any frame rate.
    float a = 1;
    const float step = plat::Time::fixedDeltaTime();
    if (steer.haveStep && step > 0)
        a = std::clamp((plat::Time::time() - plat::Time::fixedTime()) / step, 0.f, 1.f);
    const float x = steer.prevX + a * (steer.curX - steer.prevX);
    const float y = steer.prevY + a * (steer.curY - steer.prevY);
    const float h = GameSpace::BlendHeading(steer.prevH, steer.curH, a);
    Place(*ship, x, y, h, Me().radius);
}

glm::vec3 SeaClient::Afloat(const glm::vec3& at, const glm::quat& facing, float radius, glm::quat& rock) {
    const float r = std::max(radius, kMinHullRadius);
    const glm::vec3 fwd = facing * glm::vec3(0, 0, 1);
    const glm::vec3 side = facing * glm::vec3(1, 0, 0);
    auto height = [](const glm::vec3& q) { return SeaMesh::HeightAt(q.x, q.z); };
    const float bow = height(at + r * fwd);
    const float stern = height(at - r * fwd);
    const float left = height(at - (r / 2) * side);
    const float right = height(at + (r / 2) * side);
    const float pitch = glm::degrees(std::atan2(bow - stern, 2 * r));
    const float roll = glm::degrees(std::atan2(right - left, r));
    const float ex = glm::radians(-std::clamp(pitch, -kMaxTilt, kMaxTilt));
    const float ez = glm::radians(-std::clamp(roll, -kMaxTilt, kMaxTilt));
    // Euler (x, 0, z): z first, then x, in the ship's own frame.
    const glm::quat tilt = glm::angleAxis(ex, glm::vec3(1, 0, 0)) * glm::angleAxis(ez, glm::vec3(0, 0, 1));
    rock = facing * tilt;
    return {at.x, (bow + stern + left + right) / 4, at.z};
}

glm::vec4 SeaClient::NationColor(int nation) {
    return NationColors[static_cast<size_t>(
        std::clamp(nation, 0, static_cast<int>(NationColors.size()) - 1))];
}
