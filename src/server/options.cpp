/*
 * Turns the command line into an Options, or into one error sentence for the caller to print.
 * Arguments are read once, left to right; numbers and the listen address are checked before they
 * reach their fields, and the first bad argument ends the parse without a result. Options not
 * given keep the defaults Options starts with, and a repeated one takes its last value. The usage
 * text is separate from the parser, so a new option has to be added to both.
 */
#include "server/options.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace server {

namespace {

// The whole text must be one number within lo and hi, both included: "24x" stops at the x and is
// refused, as are an empty text, a leading space and a plus sign. A number too large for T is an
// error, not a wrapped value. On failure out keeps what it had.
template <class T>
bool Number(const std::string& text, T& out, T lo, T hi) {
    T v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// "ADDR:PORT", "[ADDR]:PORT" for IPv6, or ":PORT".
bool ListenAddress(const std::string& text, std::string& host, uint16_t& port) {
    std::string h, p;
    if (!text.empty() && text[0] == '[') {
        // With "[::1]:4000" the bracket closes at index 4, so the host is the 3 characters after
        // the opening one and the port starts at index 6. The colons inside the brackets are never
        // taken for the separator.
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else {
        // The last colon separates the port, so a host that itself contains colons stays whole in
        // front of it.
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
    }
    // Without a host the server listens on loopback only, not on every interface.
    if (h.empty()) h = "127.0.0.1";
    // The host is written only after the port has passed, so a refused address changes neither
    // output. Port 0 is allowed and asks for a free port.
    return Number<uint16_t>(p, port, 0, 65535) && (host = h, true);
}

}  // namespace

int DefaultSnapshotThreads() {
    // The library may answer 0 when the number of cores is unknown; the clamp then gives 1. With 4
    // cores the result is 2, and from 6 cores on it stays at 4.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 2, 1, 4);
}

// Only the snapshot thread default is computed for this machine. The other defaults are plain text
// here and must be changed along with the values they describe.
std::string Usage() {
    return "kordavea-server " KORDAVEA_VERSION
           ": a small game server and account service of Kordavea for practice and development.\n"
           "It is not a production server: one process, one machine, computer ships for company.\n"
           "\n"
           "  --listen ADDR:PORT  where to listen (default 127.0.0.1:0, a free port; [::1]:PORT for IPv6)\n"
           "  --data-dir DIR      accounts database, certificates and log (default the user's data folder)\n"
           "  --bots N            computer ships at sea (default 24)\n"
           "  --snapshot-hz N     snapshots a second to each client (default 10)\n"
           "  --view-cap N        ships a snapshot lists at most, the nearest first (default 128)\n"
           "  --snapshot-threads N\n"
           "                      threads writing the snapshots (default " +
           std::to_string(DefaultSnapshotThreads()) +
           ", from the cores; 1: the game's thread alone)\n"
           "  --seed N            seed of the computer ships and the wind (default 1)\n"
           "  --world FILE        the world file (default the client's resources/world.json)\n"
           "  --build-minute-ms N real milliseconds of a shipyard minute (default 60000; less for tests)\n"
           "  --production-hour-ms N\n"
           "                      real milliseconds of a production hour (default 3600000; less for tests)\n"
           "  --max-connections N connections held at once, in all (default 512)\n"
           "  --hash-threads N    threads hashing passwords (default 2; each hash takes 64 MiB)\n"
           "  --load-test         no per-address limits on connections and account requests, for load\n"
           "                      tests on this machine: refused unless --listen is a loopback address\n"
           "  --help              this text\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& argv, std::string& error) {
    Options o;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // Takes the next argument as the value and moves i past it, so the loop doesn't read it as
        // an option. Whatever stands there is taken, even if it begins with dashes.
        auto value = [&](std::string& out) {
            if (i + 1 >= argv.size()) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a bad argument later on the line still gives an error
            // instead of the help.
            o.help = true;
        } else if (a == "--listen") {
            if (!value(v)) return std::nullopt;
            if (!ListenAddress(v, o.listenHost, o.listenPort)) {
                error = "--listen wants ADDR:PORT, not " + v;
                return std::nullopt;
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (a == "--bots") {
            if (!value(v)) return std::nullopt;
            if (!Number(v, o.bots, 0, 1000)) {
                error = "--bots wants 0 to 1000, not " + v;
                return std::nullopt;
            }
        } else if (a == "--snapshot-hz") {
            if (!value(v)) return std::nullopt;
            if (!Number(v, o.snapshotHz, 1, 50)) {
                error = "--snapshot-hz wants 1 to 50, not " + v;
                return std::nullopt;
            }
        } else if (a == "--view-cap") {
            if (!value(v)) return std::nullopt;
            if (!Number(v, o.viewCap, 1, 4096)) {
                error = "--view-cap wants 1 to 4096, not " + v;
                return std::nullopt;
            }
        } else if (a == "--snapshot-threads") {
            if (!value(v)) return std::nullopt;
            if (!Number(v, o.snapshotThreads, 1, 64)) {
                error = "--snapshot-threads wants 1 to 64, not " + v;
                return std::nullopt;
            }
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            // The type is named because the two limits, an int and an unsigned constant, would
            // otherwise deduce different types for T.
            if (!Number<uint32_t>(v, o.seed, 0, UINT32_MAX)) {
                error = "--seed wants a number, not " + v;
                return std::nullopt;
            }
        } else if (a == "--build-minute-ms") {
            if (!value(v)) return std::nullopt;
            if (!Number(v, o.buildMinuteMs, 1, 3600000)) {
                error = "--build-minute-ms wants 1 to 3600000, not " + v;
                return std::nullopt;
            }
        } else if (a == "--production-hour-ms") {
            if (!value(v)) return std::nullopt;
            if (!Number(v, o.productionHourMs, 1, 3600000)) {
                error = "--production-hour-ms wants 1 to 3600000, not " + v;
                return std::nullopt;
            }
        } else if (a == "--world") {
            if (!value(o.world)) return std::nullopt;
        } else if (a == "--max-connections") {
            if (!value(v)) return std::nullopt;
            if (!Number(v, o.maxConnections, 1, 10000)) {
                error = "--max-connections wants 1 to 10000, not " + v;
                return std::nullopt;
            }
        } else if (a == "--hash-threads") {
            if (!value(v)) return std::nullopt;
            if (!Number(v, o.hashThreads, 1, 64)) {
                error = "--hash-threads wants 1 to 64, not " + v;
                return std::nullopt;
            }
        } else if (a == "--load-test") {
            o.loadTest = true;
        } else {
            error = "unknown argument " + a + " (see --help)";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace server
