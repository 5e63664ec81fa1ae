// Own-ship prediction: the input of every fixed step, the motion model applied at once, the list of
// steps the server has not acknowledged yet, and the reconciliation with the server's snapshots.
//
//   PredictStep ........ the fixed step at sea (sail, rudder, autopilot, input, motion, hulls, pending)
//   SendInput .......... the 16-byte input message
//   Reconcile .......... replay of the unacknowledged steps on the server's state, error to bleed
//   BlockOnHulls ....... pushing the own hull out of the others
//   SetWaypoint ........ the autopilot's waypoint
//   FindNearestPort, WantSide, ReadWind and the small input queries
#include <algorithm>
#include <cmath>
#include <limits>

#include "client/sea_client.h"
#include "game/rules.h"
#include "net/commands.h"
#include "platform/time.h"
#include "ships/camera_follow.h"
#include "ships/paint.h"
#include "world/sea/sea_mesh.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {

// Nearest integer with halves to even, kept to its low 8 bits.
uint8_t LowByte(float v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(std::fmod(static_cast<double>(v), 65536.0));
    return static_cast<uint8_t>(static_cast<int64_t>(r) & 0xFF);
}

// The hull table entry of a class, the index clamped into the table; 0 without a table.
float HullSize(const std::vector<float>& table, int cls) {
    if (table.empty()) return 0;
    return table[static_cast<size_t>(std::clamp(cls, 0, static_cast<int>(table.size()) - 1))];
}

bool DrawnStepsFinite(const SteeringState& s) {
    return Motion::FiniteState(s.prevX, s.prevY, s.prevH, 0) &&
           Motion::FiniteState(s.curX, s.curY, s.curH, 0);
}

}  // namespace

// ---- the fixed step at sea ---------------------------------------------------------------------------

void SeaClient::PredictStep() {
    steer.sail = std::clamp(steer.sailWanted, 0, static_cast<int>(SailLevels.size()) - 1);
    float throttle = SailLevels[static_cast<size_t>(steer.sail)];
    float rudder = RudderIn();
    const float dt = plat::Time::fixedDeltaTime();

    if (steer.autoOn) {
        // Any rudder or change of sail takes the helm back from the autopilot.
        if (rudder == 0 && steer.sailWanted == steer.autoSail)
            Autopilot(own.myX, own.myY, own.myHeading, own.mySpeed, steer.autoX, steer.autoY, throttle,
                      rudder);
        else
            steer.autoOn = false;
    }

    SendInput(throttle, rudder, dt, FireNow());
    BleedError(dt);
    const bool held = StepShip(own.myX, own.myY, own.myHeading, own.mySpeed, throttle, rudder, dt);
    BlockOnHulls();
    if (steer.autoOn) NoteCourseHeld(held, throttle, dt);

    steer.inputSeq += 1;
    steer.pending.push_back(
        PendingStep{steer.inputSeq, dt, throttle, rudder, steer.autoOn, steer.autoX, steer.autoY});
    while (steer.pending.size() > MaxPending) steer.pending.pop_front();
    KeepStep();
}

void SeaClient::SendInput(float throttle, float rudder, float dt, bool fire) {
    PacketWriter w(C2S_Input);
    w.U32(steer.inputSeq + 1);  // the number this step gets once it is taken
    w.U8(steer.autoOn ? 1 : 0);
    w.U8(LowByte(dt * 1000.0f / 4.0f));  // units of 4 ms
    if (steer.autoOn) {
        // The server steers from the waypoint itself.
        w.F32(steer.autoX).F32(steer.autoY);
        w.U8(fire ? 1 : 0);
    } else {
        w.U8(LowByte(throttle * 100));
        w.U8(LowByte(rudder * 100));
        w.U8(fire ? 1 : 0);
        w.U8(static_cast<uint8_t>(WantSide()));
        for (int i = 0; i < 5; ++i) w.U8(0);
    }
    net.inputsSent += 1;
    Send(w.packet(), "управление");
}

MotionClass SeaClient::MyMotion() const {
    const ShipDef& me = Me();
    return MotionClass{me.maxSpeed, me.accel, me.decel, me.maxTurnRate, me.radius};
}

MotionWorld SeaClient::MyWorld() const {
    return MotionWorld{own.windDir, WindFactors{windTail, windHead, windBeam}, own.worldSize,
                       &WorldLand::Get()};
}

bool SeaClient::StepShip(float& x, float& y, float& heading, float& speed, float throttle, float rudder,
                         float dt) const {
    return Motion::Step(x, y, heading, speed, throttle, rudder, dt, MyMotion(), MyWorld());
}

// ---- reconciliation ------------------------------------------------------------------------------------

void SeaClient::Reconcile(float x, float y, float heading, float speed, uint32_t ack) {
    // The snapshot reader drops records that are no numbers; this keeps any other caller from
    // handing one to the own ship.
    if (!Motion::FiniteState(x, y, heading, speed)) return;
    auto& pending = steer.pending;
    net.pendingMax = std::max(net.pendingMax, static_cast<int>(pending.size()));
    std::erase_if(pending, [ack](const PendingStep& s) { return s.seq <= ack; });

    // The replay: the server's state, then every step it has not applied yet. Waypoint steps are
    // steered again from the replayed state, as the server steers them.
    const MotionClass cls = MyMotion();
    const MotionWorld world = MyWorld();
    for (const PendingStep& s : pending) {
        float throttle = s.throttle, rudder = s.rudder;
        if (s.autoOn) Motion::Autopilot(x, y, heading, speed, s.autoX, s.autoY, throttle, rudder);
        Motion::Step(x, y, heading, speed, throttle, rudder, s.dt, cls, world);
    }

    const float dx = x - own.myX, dy = y - own.myY;
    const float d2 = dx * dx + dy * dy;
    const float error = std::sqrt(d2);
    net.reconciles += 1;
    net.lastError = error;
    net.maxError = std::max(net.maxError, error);
    net.errorSum += error;

    // Written so that a NaN error snaps: a shown state that is no number is replaced by the
    // server's, which is.
    if (!(d2 <= SnapDistance * SnapDistance)) {
        // A shown state that was no number is gone from the drawn steps too, not blended from.
        if (!Motion::FiniteState(own.myX, own.myY, own.myHeading, own.mySpeed) || !DrawnStepsFinite(steer)) {
            steer.prevX = steer.curX = x;
            steer.prevY = steer.curY = y;
            steer.prevH = steer.curH = heading;
        }
        own.myX = x;
        own.myY = y;
        own.myHeading = heading;
        steer.errX = steer.errY = steer.errH = 0;
        net.snaps += 1;
    } else {
        // Shown where it is; the difference fades out over the next steps.
        steer.errX = dx;
        steer.errY = dy;
        steer.errH = Motion::ShortestTurn(own.myHeading, heading);
    }
    own.mySpeed = speed;
}

void SeaClient::BleedError(float dt) {
    if (steer.errX == 0 && steer.errY == 0 && steer.errH == 0) return;
    const float a = 1 - std::exp(-ErrRate * dt);
    const float ax = a * steer.errX, ay = a * steer.errY, ah = a * steer.errH;
    own.myX += ax;
    own.myY += ay;
    own.myHeading += ah;  // brought back into one turn by the motion step that follows
    steer.errX -= ax;
    steer.errY -= ay;
    steer.errH -= ah;
    if (steer.errX * steer.errX + steer.errY * steer.errY < 1e-4f && std::fabs(steer.errH) < 1e-5f)
        steer.errX = steer.errY = steer.errH = 0;
}

void SeaClient::KeepStep() {
    if (!steer.haveStep) {
        steer.prevX = steer.curX = own.myX;
        steer.prevY = steer.curY = own.myY;
        steer.prevH = steer.curH = own.myHeading;
        steer.haveStep = true;
        return;
    }
    steer.prevX = steer.curX;
    steer.prevY = steer.curY;
    steer.prevH = steer.curH;
    steer.curX = own.myX;
    steer.curY = own.myY;
    steer.curH = own.myHeading;
}

// ---- other hulls ---------------------------------------------------------------------------------------

void SeaClient::BlockOnHulls() {
    // Every test is written so that a NaN fails it: a hull whose place or size is no number is
    // never in reach and pushes nothing.
    const float len1 = HullSize(Paint::Length, own.myClass), beam1 = HullSize(Paint::Beam, own.myClass);
    if (!(len1 > 0) || !(beam1 > 0)) return;
    const float reach = len1 / 2 + MaxHullLength / 2;
    for (const auto& [id, view] : shipsState.ships) {
        if (!view.seenOnce || id == own.myId) continue;
        const float ddx = view.atX - own.myX, ddy = view.atY - own.myY;
        if (!(ddx * ddx + ddy * ddy <= reach * reach)) continue;
        const float len2 = HullSize(Paint::Length, view.cls), beam2 = HullSize(Paint::Beam, view.cls);
        if (!(len2 > 0) || !(beam2 > 0)) continue;
        Collide::PushOut(own.myX, own.myY, own.myHeading, own.mySpeed, len1, beam1, view.atX, view.atY,
                         view.atH, len2, beam2);
    }
}

// ---- waypoint and input queries -------------------------------------------------------------------------

// The server counts the same hold on the same steps and stops its autopilot with this one: the
// prediction sails on from the furled sails the server sails with.
void SeaClient::NoteCourseHeld(bool held, float throttle, float dt) {
    steer.courseHold.Note(held, throttle, own.mySpeed, dt);
    if (!steer.courseHold.Held(ShoreHold::AutopilotGiveUp)) return;
    steer.autoOn = false;
    steer.sailWanted = 1;  // furled: no way on into the shore
    steer.courseHold.Reset();
    // The server says so itself when its count ran out first; one line is enough.
    const bool told = dock.portError == Rules::CourseBlockedLine &&
                      plat::Time::time() - dock.portErrorAt < NewsErrorSeconds;
    if (!told) Say(Rules::CourseBlockedLine);
}

void SeaClient::SetWaypoint(float x, float y, const std::string& where) {
    steer.autoOn = true;
    steer.courseHold.Reset();
    steer.autoX = std::clamp(x, 0.0f, own.worldSize);
    steer.autoY = std::clamp(y, 0.0f, own.worldSize);
    if (steer.sailWanted <= 1) steer.sailWanted = 3;
    steer.autoSail = steer.sailWanted;
    Say(where.empty() ? "Идём в точку. Любое движение руля отменит"
                      : "Курс на " + where + ". Любое движение руля отменит");
}

float SeaClient::RudderIn() const {
    return std::clamp(steer.rudderWanted + steer.touchRudder, -1.0f, 1.0f);
}

bool SeaClient::FireNow() const {
    return plat::Time::time() < steer.fireUntil;
}

int SeaClient::WantSide() const {
    const CameraFollow* cam = Chase();
    return cam ? SideOfTurn(cam->turn) : 0;
}

int SeaClient::SideOfTurn(float turn) {
    if (!std::isfinite(turn)) return 0;
    // The camera swung to port looks across the ship to starboard.
    const float t = turn - std::floor((turn + 180) / 360) * 360;  // [−180, 180)
    if (t > 35 && t < 145) return 2;
    if (t > -145 && t < -35) return 1;
    return 0;
}

void SeaClient::FindNearestPort() {
    dock.nearPort = -1;
    dock.nearPortName.clear();
    dock.nearPortDist = std::numeric_limits<float>::max();
    for (const auto& port : WorldBuilder::Ports) {
        const float dist = std::hypot(port.dockX - own.myX, port.dockY - own.myY);
        if (dist < dock.nearPortDist) {  // the first of equally near ports stays
            dock.nearPort = port.id;
            dock.nearPortName = port.name;
            dock.nearPortDist = dist;
        }
    }
}

void SeaClient::ReadWind(Packet p, size_t& at) {
    const float dir = Wire::Angle(p, at);
    own.windDir = dir;
    SeaMesh::WindAngle = -dir;  // the scene's z axis runs against the game's y
}

// ---- pure rules with the tuning values in force
// ------------------------------------------------------------

void SeaClient::Autopilot(float x, float y, float heading, float speed, float tx, float ty, float& throttle,
                          float& rudder) {
    Motion::Autopilot(x, y, heading, speed, tx, ty, throttle, rudder);
}

float SeaClient::WindMult(float heading, float wind) {
    return Motion::WindMult(heading, wind, WindFactors{windTail, windHead, windBeam});
}

float SeaClient::NormAngle(float a) {
    return Motion::NormAngle(a);
}

bool SeaClient::InSafeWaters(float x, float y) {
    return Motion::InSafeWaters(x, y);
}
