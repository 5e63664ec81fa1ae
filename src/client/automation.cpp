// What automated runs see of the client: the conditions of the input script's awaits, the network
// panel's bookkeeping and the --net-stats file written at quit.
//
//   RegisterAutomation / UnregisterAutomation ... "await sea", "await port", "await login", "await step",
//                                                 "door"
//   AttackFrame ................................. the drive of "attack \"NAME\""
//   NetFrame, NotePing .......................... F2, the rates and the ping and gap histories
//   WriteNetStats ............................... the run's figures as JSON
#include <fmt/format.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/attack_plan.h"
#include "client/sea_client.h"
#include "game/table_rows.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/log.h"
#include "platform/private_files.h"
#include "platform/time.h"
#include "ships/camera_follow.h"
#include "ui/net_panel.h"
#include "world/world_land.h"

namespace fs = std::filesystem;

// ---- script conditions ------------------------------------------------------------------------------

void SeaClient::RegisterAutomation() {
    using plat::InputScript;
    // At sea: signed in, welcomed by the server and not docked.
    InputScript::SetCondition("sea", this, [this] {
        return account.screen == Screen_::Playing && own.myId != 0 && dock.dockedAt < 0;
    });
    InputScript::SetCondition("port", this, [this] {
        return account.screen == Screen_::Playing && own.myId != 0 && dock.dockedAt >= 0;
    });
    InputScript::SetCondition("login", this, [this] { return account.screen == Screen_::Login; });
    InputScript::SetDoorFinder(
        this, [this](std::string_view name) { return DoorInView(name); }, [this] { return DoorsInView(); });
    // The tutorial has passed step n (a finished one has passed them all).
    InputScript::SetCountCondition("step", this, [this](int n) { return tutorial.step >= n; });
    InputScript::SetDrive("attack", this,
                          [this](std::string_view aim, bool first, plat::DriveInput& in, std::string& why) {
                              return AttackFrame(aim, first, in, why);
                          });
    net.trackOthers = !plat::App::options().netStats.empty();
    // The histories reach their length without allocating again.
    net.pingHistory.reserve(NetPanel::kPingSamples);
    net.gapHistory.reserve(NetPanel::kGapSamples);
}

void SeaClient::UnregisterAutomation() {
    plat::InputScript::RemoveConditions(this);
}

// ---- "attack" ---------------------------------------------------------------------------------------

plat::DriveState SeaClient::AttackFrame(std::string_view aim, bool first, plat::DriveInput& in,
                                        std::string& why) {
    using plat::DriveState;
    using plat::Key;
    constexpr float LookFor = 5;  // seconds a ship so named may take to come into sight
    const float now = plat::Time::time();
    if (first) {
        scriptTarget = 0;
        scriptEngaged = scriptFiredPort = scriptFiredStarboard = false;
        scriptLookingSince = now;
    }
    if (scriptTarget != 0 && combat.lastSunk == scriptTarget) return DriveState::Done;
    if (account.screen != Screen_::Playing || own.myId == 0 || dock.dockedAt >= 0 || own.amSunk) {
        why = own.amSunk ? "наш корабль потоплен" : "корабль не в море";
        return DriveState::Failed;
    }
    if (scriptTarget == 0) {
        // The nearest ship shown whose name holds the text.
        float best = 0;
        for (const auto& [id, v] : shipsState.ships) {
            if (!v.seenOnce || NickOf(id).find(aim) == std::string::npos) continue;
            const float d2 = (v.atX - own.myX) * (v.atX - own.myX) + (v.atY - own.myY) * (v.atY - own.myY);
            if (scriptTarget == 0 || d2 < best) {
                scriptTarget = id;
                best = d2;
            }
        }
        if (scriptTarget == 0) {
            if (now - scriptLookingSince < LookFor) return DriveState::Running;
            why = "не видно такого корабля";
            return DriveState::Failed;
        }
        plat::log::Info(fmt::format("Сценарий: атакуем «{}»", NickOf(scriptTarget)));
    }
    const auto it = shipsState.ships.find(scriptTarget);
    if (it == shipsState.ships.end()) {
        why = "корабль пропал из виду, не потонув";
        return DriveState::Failed;
    }
    const ShipView& v = it->second;
    const CameraFollow* cam = Chase();
    const CannonDef gun =
        Cannons.empty()
            ? CannonDef{}
            : Cannons[static_cast<size_t>(std::clamp(own.myCannon, 0, static_cast<int>(Cannons.size()) - 1))];
    const TableRows::Ship& row = TableRows::ShipOf(v.cls);
    AttackSight s;
    s.myX = own.myX;
    s.myY = own.myY;
    s.myHeading = own.myHeading;
    s.mySpeed = own.mySpeed;
    s.sail = steer.sailWanted;
    s.camTurn = cam ? cam->turn : 0;
    s.reloadPort = combat.reloadPort;
    s.reloadStarboard = combat.reloadStarboard;
    s.gunsPort = own.myGunsPort;
    s.gunsStarboard = own.myGunsStarboard;
    if (gun.range > 0) {
        s.range = gun.range;
        s.ballSpeed = gun.ballSpeed;
        s.span = gun.span;
    }
    s.tx = v.atX;
    s.ty = v.atY;
    s.tHeading = v.atH;
    const float gap = v.toAt - v.fromAt;
    s.tSpeed = gap > 1e-3f ? std::hypot(v.toX - v.fromX, v.toY - v.fromY) / gap : 0;
    s.tLength = row.length;
    s.tBeam = row.beam;
    // The shore a short sail ahead, and off each bow.
    const Land& land = WorldLand::Get();
    const float pad = Me().radius;
    auto landAt = [&](float turn, float dist) {
        return land.IsLand(own.myX + std::cos(own.myHeading + turn) * dist,
                           own.myY + std::sin(own.myHeading + turn) * dist, pad);
    };
    s.landAhead = landAt(0, 60) || landAt(0, 120) || landAt(-0.5f, 90) || landAt(0.5f, 90);
    s.landPort = landAt(-0.5f, 90) || landAt(-1.0f, 70);
    s.landStarboard = landAt(0.5f, 90) || landAt(1.0f, 70);
    s.engaged = scriptEngaged;
    if (combat.lastSalvoAt >= scriptLookingSince) {
        if (combat.lastSalvoSide < 0) scriptFiredPort = true;
        if (combat.lastSalvoSide > 0) scriptFiredStarboard = true;
    }
    s.firedPort = scriptFiredPort;
    s.firedStarboard = scriptFiredStarboard;

    const AttackMove m = AttackPlan::Plan(s);
    scriptEngaged = m.engaged;
    if (m.rudder < 0) in.Hold(Key::LeftArrow);
    if (m.rudder > 0) in.Hold(Key::RightArrow);
    if (m.sail > steer.sailWanted) in.Tap(Key::UpArrow);
    if (m.sail < steer.sailWanted) in.Tap(Key::DownArrow);
    if (m.fire) in.Tap(Key::Space);
    // The camera swings round by a right-button drag, a quarter of a degree a pixel.
    const float err = std::remainder(m.turn - s.camTurn, 360.0f);
    // Not while a shot is still asked for: the side looked at is the side it fires.
    if (cam && !FireNow() && std::fabs(err) > 2) in.dragX = std::clamp(err / 0.25f, -240.0f, 240.0f);
    return DriveState::Running;
}

// ---- the network panel's bookkeeping ----------------------------------------------------------------------

void SeaClient::NetFrame() {
    if (plat::Input::GetKeyDown(plat::Key::F2)) NetPanel::Shown = !NetPanel::Shown;
    NetPanel::Sample(net, plat::Time::unscaledTime(), NetPanel::rates);
}

void SeaClient::NotePing(float ms) {
    net.lastPingMs = ms;
    net.pingSum += ms;
    ++net.pings;
    NetPanel::Push(net.pingHistory, ms, NetPanel::kPingSamples);
}

// ---- --net-stats ------------------------------------------------------------------------------------------

namespace {

// The file lies inside the data folder: it is written owner-only like everything there.
bool InDataDir(const std::string& path) {
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path dir = fs::weakly_canonical(plat::App::DataDir(), ec);
    if (ec || dir.empty()) return false;
    auto f = file.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++f)
        if (f == file.end() || *f != *d) return false;
    return true;
}

}  // namespace

void SeaClient::WriteNetStats() {
    const std::string& path = plat::App::options().netStats;
    if (path.empty()) return;
    const std::string json = NetPanel::Json(net, shipsState.snapGap, shipsState.renderDelay) + "\n";
    std::string error;
    bool ok = true;
    if (InDataDir(path)) {
        ok = plat::ReplacePrivateFile(path, json, false, error);
    } else {
        // A path of the user's own choosing is written as given.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << json;
        out.close();
        ok = static_cast<bool>(out);
        if (!ok) error = "файл не открылся на запись";
    }
    if (ok)
        plat::log::Info(fmt::format("Сетевые показатели записаны: {}", path));
    else
        plat::log::Error(fmt::format("Не записал сетевые показатели в {}: {}", path, error));
}
