#pragma once
// Every command the client builds, with its exact bytes and label. The client's tests run each
// builder and compare; the server's tests feed the same bytes to the server's game, so a command
// one end builds is a command the other end takes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SeaClient;

struct CommandSample {
    const char* name;
    // The builder call, on a fresh client of a ClientEnv test (its manual clock at 100 s).
    std::function<void(SeaClient&)> send;
    std::vector<uint8_t> bytes;  // the whole packet, opcode first
    std::string label;
};

// At least one sample per client-to-server opcode of the protocol.
const std::vector<CommandSample>& CommandSamples();
