#pragma once
// One valid sample packet of every server opcode the client handles: the seeds of the packet
// fuzzer and the inputs of the tests that check each handler takes its sample cleanly.
//
// Each subsystem adds its opcodes in its own section of sample_packets.cpp. This file must stay
// free of gtest: the fuzzer's seed writer links it on its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test {

using Bytes = std::vector<uint8_t>;

// (name, packet) pairs; the name starts with the opcode, e.g. "11-port-state".
std::vector<std::pair<std::string, Bytes>> SamplePackets();

// Large packets that are hard on searches and parsers: unknown opcodes full of brackets for the
// probe, a state message nested far too deep. Seeds of the fuzzer, with room to grow.
std::vector<std::pair<std::string, Bytes>> LargePackets();

// A JSON-framed packet: the opcode, a uint16 length, the UTF-8 text.
Bytes JsonPacket(uint8_t op, std::string_view json);

// The JSON text of the state-message sample of an opcode (11, 12, 14–16, 18, 20–22, 25–27, 30–36),
// with every key of its record present; empty for another opcode.
std::string StateSampleJson(uint8_t op);
// The opcodes of the JSON-framed state messages, in opcode order.
std::vector<uint8_t> StateJsonOpcodes();

}  // namespace test
