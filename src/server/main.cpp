// kordavea-server: the command line, the data folder, the game and the TLS port; runs until SIGINT
// or SIGTERM, then closes every connection and stores the captains.
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "server/options.h"
#include "server/sea.h"
#include "server/server.h"

namespace {

namespace fs = std::filesystem;

// --world, else world.json of the client's resources: $KORDAVEA_RESOURCES, beside the build's
// client, or the build's resource folder.
std::string WorldFile(const server::Options& o) {
    if (!o.world.empty()) return o.world;
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("KORDAVEA_RESOURCES"); env && *env) candidates.emplace_back(env);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(exe.parent_path() / "resources");
        candidates.push_back(exe.parent_path().parent_path().parent_path() / "resources");
    }
    candidates.emplace_back(KORDAVEA_BUILD_RESOURCES);
    for (const auto& dir : candidates)
        if (fs::is_regular_file(dir / "world.json", ec)) return (dir / "world.json").string();
    return (fs::path(KORDAVEA_BUILD_RESOURCES) / "world.json").string();
}

// Every connection is a descriptor: a soft limit below the cap (often 1024) is raised as far as the
// hard limit allows, so that accepting fails no sooner than the cap refuses.
void RaiseFileLimit(int maxConnections) {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    const rlim_t want = static_cast<rlim_t>(maxConnections) + 64;  // the database, the log, the pipes
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < want) {
        r.rlim_cur = r.rlim_max == RLIM_INFINITY ? want : std::min(want, r.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = server::ParseOptions(std::vector<std::string>(argv, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "kordavea-server: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(server::Usage().c_str(), stdout);
        return 0;
    }

    // The stop signals are taken by this thread only (sigwait below), never by the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    server::GameConfig game;
    game.worldFile = WorldFile(*options);
    game.bots = options->bots;
    game.snapshotHz = options->snapshotHz;
    game.viewCap = options->viewCap;
    game.snapshotThreads = options->snapshotThreads;
    game.seed = options->seed;
    game.buildMinuteMs = options->buildMinuteMs;
    game.productionHourMs = options->productionHourMs;
    auto sea = server::MakeGameSea(game, error);
    if (!sea) {
        std::fprintf(stderr, "kordavea-server: the game did not start (%s): %s\n", game.worldFile.c_str(),
                     error.c_str());
        return 1;
    }

    server::ServerConfig config;
    config.listenHost = options->listenHost;
    config.listenPort = options->listenPort;
    config.dataDir = options->dataDir;
    config.maxConnections = options->maxConnections;
    config.hashThreads = options->hashThreads;
    config.loadTest = options->loadTest;
    RaiseFileLimit(config.maxConnections);
    server::Server srv(config, std::move(sea));
    if (!srv.Start(error)) {
        std::fprintf(stderr, "kordavea-server: %s\n", error.c_str());
        return 1;
    }
    spdlog::set_default_logger(srv.Log());
    srv.Log()->info(
        "world {}, {} computer ships, {} snapshots a second of at most {} ships on {} threads, seed {}",
        game.worldFile, game.bots, game.snapshotHz, game.viewCap, game.snapshotThreads, game.seed);
    std::printf("CA: %s\n", srv.CaFile().c_str());
    std::printf("listening on %s\n", srv.Address().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    srv.Log()->info("signal {}: stopping", signal);
    srv.Stop();
    return 0;
}
