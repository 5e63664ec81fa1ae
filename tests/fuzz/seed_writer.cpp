// Writes one valid sample packet of every handled opcode into a folder: the fuzzer's seed corpus.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/sample_packets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    int n = 0;
    for (const auto& [name, bytes] : test::SamplePackets()) {
        std::ofstream out(std::filesystem::path(argv[1]) / ("seed-" + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ++n;
    }
    // Large packets too, so the fuzzer meets (and grows) inputs where a search that is not linear
    // in the packet's length shows as a timeout.
    for (const auto& [name, bytes] : test::LargePackets()) {
        std::ofstream out(std::filesystem::path(argv[1]) / ("large-" + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ++n;
    }
    std::printf("%d seeds\n", n);
    return n > 0 ? 0 : 1;
}
