// What automated runs see of the client: the conditions of the input script's awaits, the network
// panel's bookkeeping and the --net-stats file written at quit.
//
//   RegisterAutomation / UnregisterAutomation ... "await sea", "await port", "await login", "door"
//   NetFrame, NotePing .......................... F2, the rates and the ping and gap histories
//   WriteNetStats ............................... the run's figures as JSON
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/log.h"
#include "platform/private_files.h"
#include "platform/time.h"
#include "ui/net_panel.h"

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
    net.trackOthers = !plat::App::options().netStats.empty();
    // The histories reach their length without allocating again.
    net.pingHistory.reserve(NetPanel::kPingSamples);
    net.gapHistory.reserve(NetPanel::kGapSamples);
}

void SeaClient::UnregisterAutomation() {
    plat::InputScript::RemoveConditions(this);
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
