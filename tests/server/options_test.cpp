// The server's command line: good values in their ranges, everything else refused with a reason.
#include <gtest/gtest.h>

#include "server/options.h"

namespace {

// Parses argument lists made up in the test, so no server starts. Accepted lists are checked field
// by field, and each refused one must give no options and leave a reason in the shared error
// string.
TEST(ServerOptions, ValuesAndRefusals) {
    std::string error;
    auto o = server::ParseOptions({"kordavea-server", "--listen", "127.0.0.1:4443", "--bots", "100",
                                   "--snapshot-hz", "20", "--view-cap", "64", "--seed", "7", "--world",
                                   "w.json", "--build-minute-ms", "50", "--production-hour-ms", "250"},
                                  error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->listenHost, "127.0.0.1");
    EXPECT_EQ(o->listenPort, 4443);
    EXPECT_EQ(o->bots, 100);
    EXPECT_EQ(o->snapshotHz, 20);
    EXPECT_EQ(o->viewCap, 64);
    EXPECT_EQ(o->seed, 7u);
    EXPECT_EQ(o->world, "w.json");
    EXPECT_EQ(o->buildMinuteMs, 50);
    EXPECT_EQ(o->productionHourMs, 250);
    // Without the option an hour keeps its real length, 60 * 60 * 1000 = 3600000 ms; the table
    // below refuses one millisecond more.
    EXPECT_EQ(server::ParseOptions({"kordavea-server"}, error)->productionHourMs, 3600000);
    // The snapshots' threads: as told, or a few from the cores.
    EXPECT_EQ(server::ParseOptions({"kordavea-server", "--snapshot-threads", "3"}, error)->snapshotThreads,
              3);
    // The default depends on the machine's cores, so only its bounds, 1 to 4, can be checked.
    const int threads = server::ParseOptions({"kordavea-server"}, error)->snapshotThreads;
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, 4);

    // The brackets part an IPv6 address from the port, as the address has colons of its own; they
    // are dropped from the stored host. Port 0 is accepted here, unlike the zeros in the table
    // below.
    o = server::ParseOptions({"kordavea-server", "--listen", "[::1]:0"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->listenHost, "::1");
    EXPECT_EQ(o->listenPort, 0);

    // Each row holds what follows the program name. Numeric rows step just outside a range, as 0
    // and 51 do for --snapshot-hz, or aren't whole numbers, like 12x; a row with only a known
    // option lacks its value.
    const std::vector<std::vector<std::string>> bad = {
        {"--listen", "4443"},
        {"--listen", "host:99999"},
        {"--bots", "-1"},
        {"--bots", "12x"},
        {"--snapshot-hz", "0"},
        {"--snapshot-hz", "51"},
        {"--view-cap", "0"},
        {"--view-cap", "4097"},
        {"--snapshot-threads", "0"},
        {"--snapshot-threads", "65"},
        {"--snapshot-threads"},
        {"--seed", "abc"},
        {"--world"},
        {"--unknown-thing"},
        {"--build-minute-ms", "0"},
        {"--build-minute-ms", "x"},
        {"--production-hour-ms", "0"},
        {"--production-hour-ms", "3600001"},
        {"--production-hour-ms"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv{"kordavea-server"};
        argv.insert(argv.end(), args.begin(), args.end());
        // Emptied for each row, or the reason left by an earlier refusal would satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(server::ParseOptions(argv, error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

}  // namespace

TEST(ServerOptions, CapsHashingAndLoadTest) {
    std::string error;
    auto o = server::ParseOptions({"kordavea-server"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->maxConnections, 512);
    EXPECT_EQ(o->hashThreads, 2);
    EXPECT_FALSE(o->loadTest);
    // --load-test stands last with nothing after it: a bare switch that takes no value.
    o = server::ParseOptions(
        {"kordavea-server", "--max-connections", "1500", "--hash-threads", "8", "--load-test"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->maxConnections, 1500);
    EXPECT_EQ(o->hashThreads, 8);
    EXPECT_TRUE(o->loadTest);
    for (const auto& [option, value] :
         std::vector<std::pair<std::string, std::string>>{{"--max-connections", "0"},
                                                          {"--max-connections", "10001"},
                                                          {"--hash-threads", "0"},
                                                          {"--hash-threads", "65"},
                                                          {"--hash-threads", "two"}}) {
        // Neighbouring rows share an option, so a leftover message could already name it.
        error.clear();
        EXPECT_FALSE(server::ParseOptions({"kordavea-server", option, value}, error))
            << option << " " << value;
        // Stricter than the first table: the reason must name the option at fault.
        EXPECT_NE(error.find(option), std::string::npos) << error;
    }
}
