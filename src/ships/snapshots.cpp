// Snapshots and the views of the other ships: reading opcode 2, the render delay, drawing the other
// ships interpolated a little in the past and the own ship between fixed steps, both afloat.
//
//   ReadSnapshot, NoteSnapshot ...... the message and the snapshot clock; UsableRecord
//   MakeShip, DropShip .............. the views' scene objects
//   MoveShips, ShowMyShip, Afloat ... drawing
#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "platform/components.h"
#include "platform/log.h"
#include "platform/time.h"
#include "ships/game_space.h"
#include "ships/ship_control.h"
#include "ui/net_panel.h"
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

void SeaClient::ReadSnapshot(Packet p, size_t& at) {
    NoteSnapshot();
    Wire::U32(p, at);  // not used by the client
    const uint32_t ack = Wire::U32(p, at);
    const int count = Wire::U16(p, at);
    auto& ships = shipsState.ships;
    const uint32_t number = ++shipsState.snapshotNo;
    // Servers list their ships in the same order every time, usually by id: the view after the last
    // one found is tried first, so a listing in id order costs no search.
    auto next = ships.begin();
    for (int i = 0; i < count; ++i) {
        // A record is applied only once all of it is there; a short message throws before the removal.
        const uint32_t id = Wire::U32(p, at);
        const float x = Wire::F32(p, at);
        const float y = Wire::F32(p, at);
        const float heading = Wire::Angle(p, at);
        const auto speed = static_cast<int16_t>(Wire::U16(p, at));  // negative going astern
        const int hp = Wire::U16(p, at);
        const int maxHp = Wire::U16(p, at);
        const int cls = Wire::U8(p, at);
        const uint8_t flags = Wire::U8(p, at);
        if (!UsableRecord(id, x, y)) continue;

        if (id == own.myId) {
            own.myClass = cls;
            own.myHp = hp;
            own.myMaxHp = maxHp;
            if (hp != 0 && !(flags & FlagSinking)) own.amSunk = false;
            own.inCombat = (flags & FlagInCombat) != 0;
            Reconcile(x, y, heading, static_cast<float>(speed), ack);
            continue;
        }

        auto it = next != ships.end() && next->first == id ? next : ships.find(id);
        if (it == ships.end()) {
            MakeShip(id, cls);
            it = ships.find(id);
        }
        next = std::next(it);
        ShipView* v = &it->second;
        if (v->cls != cls) {
            DropShip(*v);
            v = &MakeShip(id, cls);
        }
        const float now = plat::Time::time();
        if (v->seenOnce) {
            v->fromX = v->toX;
            v->fromY = v->toY;
            v->fromH = v->toH;
            v->fromAt = v->toAt;
        } else {
            v->fromX = x;
            v->fromY = y;
            v->fromH = heading;
            v->fromAt = now - kFirstSampleAge;
            v->seenOnce = true;
        }
        v->toX = x;
        v->toY = y;
        v->toH = heading;
        v->toAt = now;
        v->seenIn = number;
        DressShip(id, *v, flags);
        if (net.trackOthers) {
            auto [seen, fresh] = net.others.try_emplace(id);
            if (fresh) seen->second.firstX = x, seen->second.firstY = y;
            seen->second.lastX = x;
            seen->second.lastY = y;
            ++seen->second.snapshots;
            if (v->names && !v->names->nick.empty()) seen->second.nick = v->names->nick;
        }
    }

    // A snapshot lists everything this client may see: whoever is not in it is gone.
    for (auto it = ships.begin(); it != ships.end();) {
        if (it->second.seenIn == number) {
            ++it;
            continue;
        }
        DropShip(it->second);
        it = ships.erase(it);
    }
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
    const std::string number = std::to_string(id);
    plat::GameObject* tr = nullptr;
    if (const plat::GameObject* model = ModelFor(cls))
        tr = plat::Instantiate(*model);
    else
        tr = plat::Scene::Active().CreateObject({});  // no model and no box: an empty place holder
    tr->name = "Ship_" + number;
    // Views are moved only by MoveShips: a model's own physics body or steering controller goes.
    StripPhysics(*tr);

    plat::GameObject* label = plat::Scene::Active().CreateObject("Подпись " + number);
    auto* text = label->AddComponent<plat::TextMesh>();
    text->fontSize = 48;
    text->characterSize = 1.4f;
    text->anchor = plat::TextAnchor::LowerCenter;
    text->alignment = plat::TextAlignment::Center;
    WorldLabel::Apply(*text);
    label->AddComponent<Billboard>();

    ShipView v;
    v.tr = tr;
    v.label = label;
    v.text = text;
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
    stored = std::move(v);
    return stored;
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
