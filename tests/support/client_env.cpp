/*
 * Gives each client test its own data folder, a manually advanced clock and blank input, then
 * undoes the process-wide settings afterwards. SetUp installs a log sink that fills a list, which
 * Logged and Lines search or copy under the same mutex. The key helpers write straight into the
 * shared input state, so derived fixtures must run SetUp first.
 */
#include "support/client_env.h"

#include <cstdlib>

#include "platform/app.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/routine.h"
#include "platform/secure_store.h"
#include "platform/time.h"

void ClientEnv::SetUp() {
    temp_ = std::make_unique<test::TempDir>("kordavea-client");
    dataDir = temp_->path();
    // Set before SecureStore::Open below, so the variable is already in place when the store
    // opens.
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::App::SetDataDir(dataDir.string());
    plat::App::SetOptions(plat::Options{});
    plat::Prefs::Open((dataDir / "prefs.json").string());
    plat::SecureStore::Open(dataDir.string());
    plat::Time::SetManual(true);
    plat::Time::AdvanceManual(100);  // well past every "-99" initial time
    plat::Input::State() = plat::InputState{};
    plat::log::SetSink([this](plat::log::Level level, const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(level, line);
    });
}

void ClientEnv::TearDown() {
    plat::Routines::Clear();
    plat::Http::Shutdown();
    // The sink captures this fixture, so it must be detached before the fixture is destroyed.
    plat::log::SetSink(nullptr);
    plat::Time::SetManual(false);
    plat::Input::State() = plat::InputState{};
    temp_.reset();
}

void ClientEnv::SetArgs(const std::vector<std::string>& args) {
    // Starts from default options, so a second call replaces the earlier arguments instead of
    // adding to them.
    plat::Options o;
    o.args = args;
    for (const auto& a : args)
        if (a == "-nologin") o.nologin = true;
    plat::App::SetOptions(o);
}

void ClientEnv::Press(int key) {
    auto& s = plat::Input::State();
    // The key must not be negative: the cast would turn -1 into a huge index.
    s.down[static_cast<size_t>(key)] = true;
    s.held[static_cast<size_t>(key)] = true;
}

void ClientEnv::Hold(int key, bool held) {
    plat::Input::State().held[static_cast<size_t>(key)] = held;
}

void ClientEnv::NextFrame() {
    plat::Input::State().NewFrame();
}

bool ClientEnv::Logged(const std::string& part) const {
    std::lock_guard lock(mutex_);
    for (const auto& [level, line] : lines_)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

std::vector<std::string> ClientEnv::Lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [level, line] : lines_) out.push_back(line);
    return out;
}
