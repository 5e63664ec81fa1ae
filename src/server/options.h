#pragma once
// The command line of kordavea-server.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

// Threads writing the step's snapshots when not told: a few, leaving the I/O threads their cores.
int DefaultSnapshotThreads();

struct Options {
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 0;  // 0: a free port chosen by the system (printed when listening)
    std::string dataDir;      // empty: the user's data folder
    int bots = 24;
    int snapshotHz = 10;
    int viewCap = 128;  // ships a snapshot lists at most
    int snapshotThreads = DefaultSnapshotThreads();
    uint32_t seed = 1;
    int buildMinuteMs = 60000;       // real milliseconds a shipyard minute lasts (shorter for tests)
    int productionHourMs = 3600000;  // real milliseconds a production hour lasts (shorter for tests)
    std::string world;               // empty: the world file of the client's resources
    int maxConnections = 512;
    int hashThreads = 2;
    bool loadTest = false;  // no per-address limits; loopback only
    bool help = false;
};

// The --help text.
std::string Usage();

// Parses argv (argv[0] is the program). On a bad argument returns nothing and sets error.
std::optional<Options> ParseOptions(const std::vector<std::string>& argv, std::string& error);

}  // namespace server
